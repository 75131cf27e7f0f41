// The Java view over the whole shared corpus: every class printed as Java parses with javac's own
// parser, loses no instruction line and runs as its smali does, in well under the pseudo-source's
// statement lines; and the Java of the view's samples parses too.

#include "TestSupport.h"
#include "e2e/E2eSupport.h"

#include "code/CodePrinter.h"
#include "decompiler/JavaView.h"
#include "decompiler/unitSmaliDeCompiler_Coverage.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "foundation/unitObjPool.h"
#include "smali/unitSmaliCommonFunc.h"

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

// The lines of a smali text that lie inside a method's body (after its ".method" line, up to its
// ".end method"), as a mask by line number.
std::vector<bool> BodyLines(std::string_view text) {
    std::vector<bool> body(1, false);
    bool in = false;
    for (const std::string& line : SplitLines(std::string(text))) {
        const std::string_view trimmed = TrimBlanksView(line);
        if (trimmed.starts_with(".method "))
            in = false;
        body.push_back(in);
        if (trimmed.starts_with(".method "))
            in = true;
        else if (trimmed == ".end method")
            in = false;
    }
    return body;
}

// Lines a reader reads: those that stand for smali and are more than a closing brace, as a whole
// and (the statements) where they stand for lines of a method's body.
struct Counted {
    size_t all = 0;
    size_t statements = 0;
};
void CountLines(const TCodeDocument& document, const std::vector<bool>& body, Counted& counted) {
    for (const TCodeLine& line : document.Lines) {
        const size_t first = line.Text.find_first_not_of(u' ');
        if (!line.HasRange() || first == UnicodeString::npos || line.Text[first] == u'}')
            continue;
        ++counted.all;
        // An annotation after a method's .param lines stands for lines of its body, but is no statement.
        if (line.Text[first] == u'@')
            continue;
        const uint32_t at = line.Ranges.empty() ? line.First : line.Ranges.front().First;
        counted.statements += at < body.size() && body[at] ? 1 : 0;
    }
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
    size_t files = 0;
    Counted pseudo, java;
    for (const fs::path& file : SmaliFiles(SharedCorpus().folder)) {
        const std::string text = ReadAll(file);
        const std::string where = fs::relative(file, SharedCorpus().folder).string();
        const std::vector<bool> body = BodyLines(text);
        // The pseudo-source, as the reader sees it by default.
        {
            TranslationContext context;
            context.Model = model.get();
            SmaliTranslation result = TranslateSmaliFile(text, context);
            ASSERT_TRUE(result.Code) << file;
            TCodeDocument document;
            document.WithSpans = false;
            PrintCode(*result.Code, document);
            CountLines(document, body, pseudo);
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
        CountLines(document, body, java);
        Write(out / fs::path(where).replace_extension(".java"), document);
        ++files;
    }
    GlobalObjPool().ReturnChildObj(model.get(), nullptr);
    std::ostringstream report;
    for (const auto& [kind, seen] : faults)
        report << "  " << kind << ": " << seen.first << " (first " << seen.second << ")\n";
    EXPECT_TRUE(faults.empty()) << files << " classes; faults:\n" << report.str();

    // Statement lines against the pseudo-source's.
    ASSERT_GT(pseudo.statements, 0u);
    const auto percent = [](size_t a, size_t b) {
        return static_cast<int>(1000.0 * a / b + 0.5) / 10.0;
    };
    std::cout << "Java view: " << java.statements << " statement lines in method bodies against " << pseudo.statements
              << " in the pseudo-source (" << percent(java.statements, pseudo.statements)
              << " %); with heads, fields and class lines " << java.all << " against " << pseudo.all << " ("
              << percent(java.all, pseudo.all) << " %)\n";
    EXPECT_LE(static_cast<double>(java.statements), 0.60 * static_cast<double>(pseudo.statements));

    // Every class parses as Java; the parser lists the ones that do not.
    const ProcessResult parsed = ParseJava(out, dir.path());
    KESTRIN_REQUIRE_JAVA(parsed);
    const std::vector<std::string> said = SplitLines(parsed.out);
    std::cout << "Java view: " << (said.empty() ? parsed.err : said.back()) << "\n";
    EXPECT_EQ(parsed.exitCode, 0) << "classes that do not parse:\n" << parsed.out << parsed.err;
}

} // namespace
} // namespace kestrin::test
