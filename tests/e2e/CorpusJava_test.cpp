// The Java view over the whole shared corpus: every class printed as Java parses with javac's own
// parser, loses no instruction line and runs as its smali does, in well under the design view's
// statement lines; and the Java of the view's samples parses too.

#include "TestSupport.h"
#include "e2e/E2eSupport.h"

#include "code/CodePrinter.h"
#include "decompiler/JavaView.h"
#include "decompiler/unitSmaliDeCompiler_Coverage.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "foundation/unitObjPool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>

namespace kestrin::test {
namespace {

const fs::path& Parser() {
    static const fs::path tool = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "e2e" / "JavaParse.java";
    return tool;
}

// javac's parser over a folder of .java files ("java JavaParse.java DIR").
ProcessResult ParseJava(const fs::path& folder, const fs::path& scratch) {
    return RunProcess({"java", Parser().string(), folder.string()}, {}, scratch);
}

#define KESTRIN_REQUIRE_JAVA(result)                                                                                   \
    do {                                                                                                               \
        if ((result).exitCode == -1 && (result).err.starts_with("cannot start"))                                       \
            GTEST_SKIP() << "no java on PATH (scripts/install-deps.sh installs it): " << (result).err;                 \
    } while (false)

void Write(const fs::path& file, const TCodeDocument& document) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (const TCodeLine& line : document.Lines)
        out << platform::UnicodeToAnsi(line.Text) << '\n';
}

// Lines that stand for smali and are more than a closing brace: the statements and heads a reader
// reads.
size_t StatementLines(const TCodeDocument& document) {
    size_t count = 0;
    for (const TCodeLine& line : document.Lines) {
        const size_t first = line.Text.find_first_not_of(u' ');
        count += line.HasRange() && first != UnicodeString::npos && line.Text[first] != u'}' ? 1 : 0;
    }
    return count;
}

TEST(JavaView, SamplesParseAsJava) {
    TempDir dir;
    const fs::path samples = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "decompiler" / "java";
    fs::create_directories(dir.path() / "java");
    size_t copied = 0;
    for (const auto& entry : fs::directory_iterator(samples)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".java.expected"))
            continue;
        fs::copy_file(entry.path(), dir.path() / "java" / name.substr(0, name.size() - 9));
        ++copied;
    }
    ASSERT_GT(copied, 0u);
    const ProcessResult parsed = ParseJava(dir.path() / "java", dir.path());
    KESTRIN_REQUIRE_JAVA(parsed);
    EXPECT_EQ(parsed.exitCode, 0) << parsed.out << parsed.err;
}

TEST(CorpusJava, EveryClassParsesLosesNothingAndRunsAsItsSmali) {
    KESTRIN_REQUIRE_CORPUS(SharedCorpus());
    TempDir dir;
    const fs::path out = dir.path() / "java";
    ItemPtr<TSmaliRoot> model = MakeItem<TSmaliRoot>();
    std::map<std::string, std::pair<int, std::string>> faults;
    size_t files = 0, design = 0, java = 0;
    for (const fs::path& file : SmaliFiles(SharedCorpus().folder)) {
        const std::string text = ReadAll(file);
        const std::string where = fs::relative(file, SharedCorpus().folder).string();
        // The design view, as the reader sees it by default.
        {
            TranslationContext context;
            context.Model = model.get();
            SmaliTranslation result = TranslateSmaliFile(text, context);
            ASSERT_TRUE(result.Code) << file;
            TCodeDocument document;
            document.WithSpans = false;
            PrintCode(*result.Code, document);
            design += StatementLines(document);
        }
        TCodeDocument document;
        document.WithSpans = false;
        for (const FlowFault& fault : FindJavaFlowFaults(text, document)) {
            auto& [count, first] = faults[std::string("flow ") + FlowFaultName(fault.What)];
            if (count++ == 0)
                first = where + ":" + std::to_string(fault.Line) + ": " + fault.Text;
        }
        for (const LineCoverageFault& fault : FindPrintedLineFaults(text, document)) {
            auto& [count, first] = faults[fault.What == LineCoverageFault::Lost ? "lost" : "twice"];
            if (count++ == 0)
                first = where + ":" + std::to_string(fault.Line) + ": " + fault.Text;
        }
        java += StatementLines(document);
        Write(out / fs::path(where).replace_extension(".java"), document);
        ++files;
    }
    GlobalObjPool().ReturnChildObj(model.get(), nullptr);
    std::ostringstream report;
    for (const auto& [kind, seen] : faults)
        report << "  " << kind << ": " << seen.first << " (first " << seen.second << ")\n";
    EXPECT_TRUE(faults.empty()) << files << " classes; faults:\n" << report.str();

    // Statement lines against the design view's.
    ASSERT_GT(design, 0u);
    const double ratio = static_cast<double>(java) / static_cast<double>(design);
    std::cout << "Java view: " << java << " statement lines against " << design << " in the design view ("
              << static_cast<int>(ratio * 1000 + 0.5) / 10.0 << " %)\n";
    EXPECT_LE(ratio, 0.60);

    // Every class parses as Java; the parser lists the ones that do not.
    const ProcessResult parsed = ParseJava(out, dir.path());
    KESTRIN_REQUIRE_JAVA(parsed);
    const std::vector<std::string> said = SplitLines(parsed.out);
    std::cout << "Java view: " << (said.empty() ? parsed.err : said.back()) << "\n";
    EXPECT_EQ(parsed.exitCode, 0) << "classes that do not parse:\n" << parsed.out << parsed.err;
}

} // namespace
} // namespace kestrin::test
