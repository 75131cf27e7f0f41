// The Java view: every class in tests/decompiler/java beside its exact Java (<topic>.java.expected);
// over those and the pseudo-source's samples, every instruction line standing in exactly one Java
// line and the structure the view prints running as the smali does; the lines and names a printed
// line keeps.

#include "decompiler/DecompilerSupport.h"
#include "decompiler/JavaView.h"
#include "decompiler/unitSmaliDeCompiler_Coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::LineDiff;
using test::Lines;
using test::ReadText;
using test::SplitLines;

const fs::path& JavaDir() {
    static const fs::path dir = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "decompiler" / "java";
    return dir;
}

std::vector<fs::path> SmaliIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".smali")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

Lines JavaLines(const std::string& smali) {
    TCodeDocument document;
    document.WithSpans = false;
    PrintJava(smali, document);
    Lines lines;
    for (const TCodeLine& line : document.Lines)
        lines.push_back(test::A(line.Text));
    return lines;
}

// What the view owes every class: each instruction line in one Java line, and a structure that runs
// as the smali does. Empty when it holds.
std::string ViewFaults(const std::string& smali) {
    TCodeDocument document;
    std::string faults;
    for (const FlowFault& fault : FindJavaFlowFaults(smali, document))
        faults += std::to_string(fault.Line) + ": flow " + FlowFaultName(fault.What) + ": " + fault.Text + "\n";
    for (const LineCoverageFault& fault : FindPrintedLineFaults(smali, document))
        faults += std::to_string(fault.Line) + (fault.What == LineCoverageFault::Lost ? ": lost: " : ": twice: ") +
                  fault.Text + "\n";
    return faults;
}

std::vector<std::string> Topics() {
    std::vector<std::string> topics;
    for (const fs::path& file : SmaliIn(JavaDir()))
        topics.push_back(file.stem().string());
    return topics;
}

class JavaSample : public testing::TestWithParam<std::string> {};

TEST_P(JavaSample, PrintsTheExpectedJava) {
    const std::string topic = GetParam();
    const fs::path expectedFile = JavaDir() / (topic + ".java.expected");
    ASSERT_TRUE(fs::exists(expectedFile)) << expectedFile << " is missing";
    const std::string smali = ReadText(JavaDir() / (topic + ".smali"));
    const Lines expected = SplitLines(ReadText(expectedFile));
    const Lines printed = JavaLines(smali);
    EXPECT_TRUE(printed == expected) << topic << ".java.expected (-) against the printed lines (+):\n"
                                     << LineDiff(expected, printed);
    EXPECT_EQ(ViewFaults(smali), "");
}

INSTANTIATE_TEST_SUITE_P(Java, JavaSample, testing::ValuesIn(Topics()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(JavaSamples, AreFound) {
    EXPECT_GE(Topics().size(), 5u) << "no .smali samples in " << JavaDir();
}

// The pseudo-source's samples hold every structure the translation makes (loops of each form,
// switches falling through, handlers, monitors, gotos): the Java view of each loses nothing and
// runs as its smali does.
TEST(JavaView, HoldsForEveryPseudoSourceSample) {
    const std::vector<fs::path> files = SmaliIn(fs::path(KESTRIN_SOURCE_DIR) / "tests" / "decompiler" / "samples");
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files)
        EXPECT_EQ(ViewFaults(ReadText(file)), "") << file.filename();
}

// A line keeps the smali lines of everything that went into it, and its names lead to their
// elements.
TEST(JavaView, LinesKeepTheirSmaliAndNames) {
    const std::string smali = ReadText(JavaDir() / "expressions.smali");
    TCodeDocument document;
    PrintJava(smali, document);
    const auto line = std::find_if(document.Lines.begin(), document.Lines.end(), [](const TCodeLine& l) {
        return test::A(l.Text) == "        return new File(dir, \"name.txt\");";
    });
    ASSERT_NE(line, document.Lines.end());
    // new-instance, const-string, the constructor call and the return, with the blank lines between.
    const Lines text = SplitLines(smali);
    std::vector<std::string> covered;
    const auto add = [&](uint32_t first, uint32_t last) {
        for (uint32_t n = first; n <= last; ++n)
            if (const size_t start = text[n - 1].find_first_not_of(' '); start != std::string::npos)
                covered.push_back(text[n - 1].substr(start));
            else
                covered.push_back("");
    };
    if (line->Ranges.empty())
        add(line->First, line->Last);
    for (const TSmaliLineRange& r : line->Ranges)
        add(r.First, r.Last);
    EXPECT_EQ(covered, (std::vector<std::string>{
                           "new-instance v0, Ljava/io/File;",
                           "",
                           "const-string v1, \"name.txt\"",
                           "",
                           "invoke-direct {v0, p1, v1}, Ljava/io/File;-><init>(Ljava/io/File;Ljava/lang/String;)V",
                           "",
                           "return-object v0",
                       }));
    std::vector<std::pair<std::string, std::string>> names;
    for (const TCodeSpan& span : line->Spans)
        if (!span.Target.empty())
            names.emplace_back(test::A(line->Text.substr(span.Start, span.Length)), span.Target);
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                         {"File", "java.io.File.<init>(java.io.File,java.lang.String)"}}));
}

} // namespace
} // namespace kestrin
