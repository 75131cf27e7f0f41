// kestrin-cli as scripts use it, on a copy of the embedded sample: the exact lines each command
// prints, its exit codes, and what it writes. Expected counts, search results and follow trees are
// worked out by the test from the sample's smali text, not taken from the program.

#include "TestSupport.h"
#include "e2e/E2eSupport.h"

#include "app/AnalysisRun.h"
#include "foundation/unitClassIDDef.h"
#include "smali/unitSmaliClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kestrin::test {
namespace {

// What the test itself reads out of a smali file: enough to predict searches and follows.
struct SampleMethod {
    // The text before the "(" of the .method line, so a constructor stays "<init>" and a static
    // initializer "<clinit>"; the show test maps both to the class's caption.
    std::string name;
    std::string descriptor;           // "(III)I"
    std::vector<std::string> invokes; // "Lcom/a/B;->run(I)V", one per invoke instruction
};

// Types and supers stay in descriptor form, as the smali writes them, so the tests can compare
// them as plain strings with invoke operands and with what Descriptor() returns. A directive the
// file lacks leaves its member empty.
struct SampleClass {
    std::string descriptor; // "Lcom/a/B;"
    std::string super;
    std::vector<std::string> implements;
    std::vector<std::pair<std::string, std::string>> fields; // name, type descriptor
    std::vector<SampleMethod> methods;
};

std::string LastWord(std::string line) {
    // Trailing blanks go first; otherwise the last blank would be the line's end and the word
    // after it empty.
    line.erase(line.find_last_not_of(' ') + 1);
    return line.substr(line.rfind(' ') + 1);
}

// Reads line by line with one piece of state: `method` is set between .method and .end method and
// null elsewhere. Inside a body only invoke instructions and the end are looked at, so nothing a
// body holds is taken for a class-level directive.
SampleClass ReadSampleClass(const fs::path& file) {
    SampleClass cls;
    // Points into cls.methods, which may move its elements when it grows. That is sound because
    // the vector grows only in the .method branch, reached while this is null, so no pointer is
    // held across a growth.
    SampleMethod* method = nullptr;
    for (const std::string& line : SplitLines(ReadAll(file))) {
        const std::string_view word = FirstWord(line);
        // An invoke line such as "invoke-static {v0, v1}, Lcom/a/B;->run(I)V" is cut three
        // characters past the start of "}, ", which leaves the bare method reference.
        // FollowInvocationListsTheCallers compares that text with the references it builds from
        // the class, name and descriptor.
        if (method) {
            // The last word matters: a body can also hold lines such as ".end annotation", and
            // taking one of those for the method's end would lose the invokes after it.
            if (word == ".end" && LastWord(line) == "method")
                method = nullptr;
            else if (word.rfind("invoke-", 0) == 0)
                method->invokes.push_back(line.substr(line.find("}, ") + 3));
        } else if (word == ".class") {
            cls.descriptor = LastWord(line);
        } else if (word == ".super") {
            cls.super = LastWord(line);
        } else if (word == ".implements") {
            cls.implements.push_back(LastWord(line));
        } else if (word == ".field") {
            // The initial value is cut off before the last word is taken, since a string value may
            // hold blanks of its own. ".field static final a:I = 5" becomes ".field static final
            // a:I" and then "a:I"; without " = ", find gives npos and the whole line is kept.
            const std::string decl = LastWord(line.substr(0, line.find(" = ")));
            // "a:I" splits at its first colon into the name "a" and the type "I".
            cls.fields.emplace_back(decl.substr(0, decl.find(':')), decl.substr(decl.find(':') + 1));
        } else if (word == ".method") {
            // ".method public static clamp(III)I" leaves "clamp(III)I". The split at "(" gives the
            // name "clamp" and the descriptor "(III)I", which keeps its parenthesis because
            // ParamElementTypes counts on one at index 0.
            const std::string decl = LastWord(line);
            method = &cls.methods.emplace_back();
            method->name = decl.substr(0, decl.find('('));
            method->descriptor = decl.substr(decl.find('('));
        }
    }
    return cls;
}

// "Lcom/a/B$C;" -> "com.a.B$C"
std::string Dotted(const std::string& descriptor) {
    // Expects a class descriptor and drops its "L" and ";": "Lcom/a/B;" has 9 characters, so the 7
    // from index 1 are kept, "com/a/B". A primitive or an array descriptor does not fit this cut.
    std::string name = descriptor.substr(1, descriptor.size() - 2);
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
}

// The name as the program's lists show it: the last dotted part, with a nested class still joined
// by "$", so "Lcom/a/B$C;" gives "B$C". A class in no package has no dot, and its whole name is
// the caption.
std::string Caption(const std::string& descriptor) {
    const std::string dotted = Dotted(descriptor);
    return dotted.substr(dotted.rfind('.') + 1);
}

// The way back from Dotted for class names: "com.a.B" becomes "Lcom/a/B;". It only rewrites text,
// so "int" would come out as "Lint;" and primitive types must not be passed.
std::string Descriptor(const std::string& dotted) {
    std::string name = dotted;
    std::replace(name.begin(), name.end(), '.', '/');
    return "L" + name + ";";
}

// What follows the ")": "(III)I" gives "I". Array brackets stay on, so a method returning
// "[Lcom/a/B;" does not equal "Lcom/a/B;" in the search and follow tests, whereas
// ParamElementTypes drops them from parameters.
std::string ReturnDescriptor(const std::string& methodDescriptor) {
    return methodDescriptor.substr(methodDescriptor.find(')') + 1);
}

// The parameter types of a method descriptor, each without its array dimensions.
std::vector<std::string> ParamElementTypes(const std::string& methodDescriptor) {
    std::vector<std::string> types;
    const std::size_t end = methodDescriptor.find(')');
    // Starts behind the "(" and moves one parameter per turn. For "([IJLcom/a/B;)V" the end is 13:
    // "[" is passed over and "I" taken at 2, "J" at 3, and "Lcom/a/B;" from 4 to 12, which puts i
    // at 13 and stops the loop. "()V" has its end at 1 and gives no types.
    for (std::size_t i = 1; i < end;) {
        while (methodDescriptor[i] == '[')
            ++i;
        const std::size_t start = i;
        // A class type runs through its ";", while a primitive is a single letter. "J" and "D" are
        // one letter too, although such values take two registers.
        i = methodDescriptor[i] == 'L' ? methodDescriptor.find(';', i) + 1 : i + 1;
        types.push_back(methodDescriptor.substr(start, i - start));
    }
    return types;
}

// The program prints this same line on standard output after a run without errors and as the last
// line on standard error, so one helper serves both checks. The two leading blanks belong to the
// line and are compared.
std::string StatisticsLine(const DirectiveCounts& c) {
    return "  读取的类数量: " + std::to_string(c.classes) + " 方法数量: " + std::to_string(c.methods) +
           " 字段数量: " + std::to_string(c.fields);
}

// Searching backwards from position 0 can match at the very start only, so the rest of a long text
// is not scanned. An empty prefix matches any text.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// For comparisons where the order is not part of what is promised. Duplicates stay, so a line
// printed once too often still fails, which a set would hide.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines that differ between two texts: "-" for a line only in `expected`, "+" for one only in
// `actual`, each with its line number in its own text and between bars (trailing blanks show), with
// `context` equal lines around each change; longer runs of equal lines read "...".
std::string LineDiff(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                     std::size_t context = 3) {
    const std::size_t n = expected.size();
    const std::size_t m = actual.size();
    // common[i][j]: the longest common subsequence of expected[i..] and actual[j..].
    std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
    // Filled from the last lines backwards, because a cell needs its neighbours at i + 1 and j +
    // 1. The extra row and column of zeros stand for an exhausted text. Testing i-- > 0 runs the
    // body for n - 1 down to 0 without an unsigned index passing below zero inside it.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] =
                expected[i] == actual[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    // One printed line of the diff. `line` counts from 1 in the text the row came from; an equal
    // line carries its number in `expected`.
    struct Row {
        char mark;
        std::size_t line;
        // Points into the caller's vectors rather than copying; both outlive the rows, which are
        // gone when LineDiff returns.
        const std::string* text;
    };
    std::vector<Row> rows;
    // Walks both texts from the top, using the table to choose which one to advance. The loop goes
    // on until both are used up, so lines left at the end of either text still get their rows.
    for (std::size_t i = 0, j = 0; i < n || j < m;) {
        if (i < n && j < m && expected[i] == actual[j]) {
            rows.push_back({' ', i + 1, &expected[i]});
            ++i;
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            // A tie takes the expected line first, so a changed line reads "-" and then "+". With
            // a,b,c against a,x,c both neighbours hold 1 at b and x: "-b" comes out, then "+x",
            // then c as equal. The test for j == m must come before the table is read, as column m
            // + 1 does not exist.
            rows.push_back({'-', i + 1, &expected[i]});
            ++i;
        } else {
            rows.push_back({'+', j + 1, &actual[j]});
            ++j;
        }
    }
    std::ostringstream out;
    // Set while a run of far-off equal lines is being skipped, so that the run prints a single
    // "..." however long it is; the next printed row clears it.
    bool elided = false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        bool nearChange = false;
        // Looks at the rows up to `context` before and after this one. The lower bound is clamped
        // because k - context would wrap below zero: with a context of 3, row 1 looks at rows 0 to
        // 4 and row 5 at rows 2 to 8, as far as there are that many.
        for (std::size_t d = k > context ? k - context : 0; d < std::min(rows.size(), k + context + 1); ++d)
            nearChange = nearChange || rows[d].mark != ' ';
        if (!nearChange) {
            if (!elided)
                out << "...\n";
            elided = true;
            continue;
        }
        elided = false;
        // The width applies to the number alone, as setw lasts for one output; the mark and the
        // text print as they are.
        out << rows[k].mark << std::setw(4) << rows[k].line << " |" << *rows[k].text << "|\n";
    }
    return std::move(out).str();
}

// Runs the real kestrin-cli as a child process against one copy of the sample shared by the suite.
// Tests must leave that copy alone: those that change smali files first copy it to a folder of
// their own, and those that save an analysis pass their own APPDATA, so the tests do not depend on
// their order.
class CliTest : public ::testing::Test {
protected:
    // The temporary folder comes first, since Sample() is a path inside it. The classes are read
    // last, from the copy the program will see, and not from the source tree.
    static void SetUpTestSuite() {
        work_ = std::make_unique<TempDir>();
        fs::copy(fs::path(KESTRIN_SOURCE_DIR) / "samples" / "demo-app", Sample(), fs::copy_options::recursive);
        fs::create_directories(work_->path() / "appdata");
        fs::create_directories(work_->path() / "tmp");
        // The list is static and the suite may be set up more than once in one process, as with
        // --gtest_repeat. Without clearing it the second round would expect every class twice.
        classes_.clear();
        for (const fs::path& file : SmaliFiles(Sample()))
            classes_.push_back(ReadSampleClass(file));
    }
    // Lets go of the folder after the suite's last test. Sample(), Env() and Scratch() dereference
    // work_, so they may be called only between the set-up and this.
    static void TearDownTestSuite() { work_.reset(); }

    static fs::path Sample() { return work_->path() / "demo-app"; }
    // The name the sample's saved analysis is kept under.
    static std::string SampleKey() {
        // The key comes from the program's own function and the folder's full path, so a copy of
        // the sample elsewhere has another key; tests that work on such a copy compute theirs the
        // same way.
        return platform::UnicodeToAnsi(AnalysisRun::AnalysisKeyOf(platform::AnsiToUnicode(Sample().string())));
    }

    // APPDATA and TMPDIR inside the test's folder, so no run writes anywhere else.
    static std::vector<std::pair<std::string, std::string>> Env(const fs::path& appData = {}) {
        // An empty `appData` stands for the folder shared by the suite. A test that saves an
        // analysis passes its own, so that a later query without one does not come upon that saved
        // file.
        return {{"APPDATA", (appData.empty() ? work_->path() / "appdata" : appData).string()},
                {"TMPDIR", (work_->path() / "tmp").string()}};
    }
    // A new folder for every call, runs/1, runs/2 and so on, so that two runs do not meet in one
    // scratch folder, even within a single test.
    static fs::path Scratch() {
        static int runs = 0;
        const fs::path scratch = work_->path() / "runs" / std::to_string(++runs);
        fs::create_directories(scratch);
        return scratch;
    }
    // `args` holds what follows the program's name, which is put in front here. It is taken by
    // value, so a test can run the same query again, for example with --fresh added.
    static ProcessResult Cli(std::vector<std::string> args, const fs::path& appData = {}) {
        args.insert(args.begin(), KESTRIN_CLI);
        return RunProcess(args, Env(appData), Scratch());
    }

    // Takes the dotted name and returns the first class with it, or null, which callers must
    // check. The pointer goes into classes_ and stays good as long as that list is not refilled.
    static const SampleClass* FindClass(const std::string& dotted) {
        for (const SampleClass& cls : classes_)
            if (Dotted(cls.descriptor) == dotted)
                return &cls;
        return nullptr;
    }

    static inline std::unique_ptr<TempDir> work_;
    // The tests' own reading of the sample, filled once by SetUpTestSuite and only read
    // afterwards. Expected results are computed from it, so an error in the program's parser
    // cannot slip into the expectations.
    static inline std::vector<SampleClass> classes_;
};

TEST_F(CliTest, AnalyzeReportsNoErrorAndTheSampleCounts) {
    // The empty list says that no file fails, so the counts cover the whole sample.
    const std::vector<std::string> expected = {"没有错误发生", StatisticsLine(ExpectedCounts(Sample(), {}))};
    for (const char* threads : {"", "1"}) {
        SCOPED_TRACE(std::string("--threads ") + threads);
        std::vector<std::string> args = {"analyze", Sample().string()};
        // The empty string is the round without --threads, which leaves the number of workers to
        // the program; the other round forces a single one. Both must print the same result.
        if (*threads)
            args.insert(args.end(), {"--threads", threads});
        const ProcessResult r = Cli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(SplitLines(r.out), expected);

        // Progress goes to standard error, so that standard output holds the two result lines and
        // nothing else. The start text must come before the end text, and the statistics must be
        // the last line.
        const std::vector<std::string> err = SplitLines(r.err);
        ASSERT_FALSE(err.empty());
        const auto started = std::find_if(err.begin(), err.end(),
                                          [](const std::string& l) { return StartsWith(l, "反编译进程起始于"); });
        const auto ended = std::find_if(err.begin(), err.end(),
                                        [](const std::string& l) { return StartsWith(l, "反编译进程结束于"); });
        ASSERT_NE(started, err.end()) << r.err;
        ASSERT_NE(ended, err.end()) << r.err;
        // Compares positions in `err`, which means something only because both were found; the two
        // assertions above make sure of that.
        EXPECT_LT(started, ended);
        if (*threads) {
            EXPECT_NE(started->find(std::string("（") + threads + " 个线程）"), std::string::npos) << *started;
        }
        EXPECT_EQ(err.back(), expected.back());
    }
}

TEST_F(CliTest, SavedAnalysisLoadsBackAndDumps) {
    // A fresh APPDATA, so the file found under the sample's key can only come from the --save run
    // below.
    TempDir appData;
    const fs::path saved = appData.path() / "Kestrin" / SampleKey();
    const ProcessResult parsed = Cli({"analyze", Sample().string(), "--save"}, appData.path());
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    ASSERT_TRUE(fs::is_regular_file(saved));

    const ProcessResult loaded = Cli({"analyze", Sample().string(), "--load"}, appData.path());
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    // A script must not be able to tell a loaded analysis from a parsed one by its standard
    // output. Standard error does differ, as the next checks show.
    EXPECT_EQ(loaded.out, parsed.out);
    // Loading skips the workers, so no start text: the counts really came from the saved file.
    EXPECT_EQ(loaded.err.find("反编译进程起始于"), std::string::npos) << loaded.err;
    ASSERT_FALSE(loaded.err.empty());
    EXPECT_EQ(SplitLines(loaded.err).back(), SplitLines(parsed.out).back());

    const std::string path = "com.kestrin.demo.model.Inventory";
    // This run gets the suite's APPDATA and no --load, so its text is made from the smali files.
    // The next one takes the same class from the saved file, and both must print alike.
    const ProcessResult shownParsed = Cli({"show", Sample().string(), path});
    const ProcessResult shownLoaded = Cli({"show", Sample().string(), path, "--load"}, appData.path());
    ASSERT_EQ(shownLoaded.exitCode, 0) << shownLoaded.err;
    EXPECT_EQ(shownLoaded.out, shownParsed.out);

    // dump-pack takes the saved file itself, not the app's folder, so it needs no APPDATA of its
    // own to find it.
    const ProcessResult dump = Cli({"dump-pack", saved.string()});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::vector<std::string> lines = SplitLines(dump.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "object 0 ?");
}

// The commands that query the model use the saved analysis, brought up to date with the smali files
// first and saved again, and give what a whole run (--fresh) gives.
TEST_F(CliTest, QueriesUseTheSavedAnalysisBroughtUpToDate) {
    TempDir appData;
    TempDir work;
    const fs::path app = work.path() / "app";
    // The test edits, adds and removes smali files, so it works on its own copy and leaves the
    // shared sample as it was.
    fs::copy(Sample(), app, fs::copy_options::recursive);
    ASSERT_EQ(Cli({"analyze", app.string(), "--save"}, appData.path()).exitCode, 0);
    const fs::path saved = appData.path() / "Kestrin" /
                           platform::UnicodeToAnsi(AnalysisRun::AnalysisKeyOf(platform::AnsiToUnicode(app.string())));
    ASSERT_TRUE(fs::is_regular_file(saved));
    // The pseudo-source text kept beside it, for the first grep below to find stale.
    ASSERT_EQ(Cli({"grep", app.string(), "clamp", "--in", "source"}, appData.path()).exitCode, 0);
    // Taken after the first grep and before the edits, so a later write time means that a query
    // wrote the analysis again.
    const auto savedAt = fs::last_write_time(saved);

    // Changed, appeared, gone.
    std::ofstream(app / "smali/com/kestrin/demo/util/MathUtil.smali", std::ios::app)
        << "\n.method public static kestrinMarker()V\n    .locals 0\n    return-void\n.end method\n";
    // Extends Shape so that the new class must show up in another class's result: following
    // Shape's inheritance has to list it. The stream is a temporary, closed at the end of the
    // statement, so the text is on disk before the next run starts.
    std::ofstream(app / "smali/com/kestrin/demo/util/Added.smali")
        << ".class public Lcom/kestrin/demo/util/Added;\n.super Lcom/kestrin/demo/model/Shape;\n";
    // A class that is gone must leave the saved analysis too; the search for Square among the
    // queries would find it if its old entry were kept.
    fs::remove(app / "smali/com/kestrin/demo/model/Square.smali");

    // The same grep stands first and last. The first meets an analysis and a kept text older than
    // the edits; the last runs after the other queries have used what the first one brought up to
    // date.
    const std::vector<std::vector<std::string>> queries = {
        {"grep", app.string(), "kestrinMarker", "--in", "source"},
        {"show", app.string(), "com.kestrin.demo.util.MathUtil"},
        {"search", app.string(), "com.kestrin.demo.model.Square"},
        {"follow", app.string(), "com.kestrin.demo.model.Shape", "--inherit"},
        {"grep", app.string(), "kestrinMarker", "--in", "source"},
    };
    for (const std::vector<std::string>& query : queries) {
        SCOPED_TRACE(query[0]);
        // Runs before the --fresh one, so nothing that a whole run might leave behind can help it.
        const ProcessResult reopened = Cli(query, appData.path());
        std::vector<std::string> whole = query;
        whole.push_back("--fresh");
        const ProcessResult fresh = Cli(whole, appData.path());
        EXPECT_EQ(reopened.exitCode, fresh.exitCode) << reopened.err;
        EXPECT_EQ(reopened.out, fresh.out);
    }
    // Equal output alone would also pass if both runs were wrong in the same way, so the three
    // edits are checked by name as well: the marker is found, Square is not, and Added is listed.
    EXPECT_NE(Cli(queries[0], appData.path()).out.find("kestrinMarker"), std::string::npos);
    EXPECT_EQ(Cli(queries[2], appData.path()).exitCode, 1) << "Square is gone";
    EXPECT_NE(Cli(queries[3], appData.path()).out.find("Added [Class]"), std::string::npos);
    EXPECT_NE(fs::last_write_time(saved), savedAt) << "saved again once brought up to date";
}

// With a current saved analysis, show, search and follow read only the classes they reach (follow
// its index of references too), and print what a whole analysis prints, for every class and view of
// the sample; the saved analysis is not written.
TEST_F(CliTest, QueriesOfACurrentSavedAnalysisPrintWhatAWholeAnalysisPrints) {
    TempDir appData;
    ASSERT_EQ(Cli({"analyze", Sample().string(), "--save"}, appData.path()).exitCode, 0);
    const fs::path saved =
        appData.path() / "Kestrin" /
        platform::UnicodeToAnsi(AnalysisRun::AnalysisKeyOf(platform::AnsiToUnicode(Sample().string())));
    const auto savedAt = fs::last_write_time(saved);
    // Collects the class names from the first line of each smali file; these names drive the
    // queries below.
    std::vector<std::string> classes;
    for (const auto& entry : fs::recursive_directory_iterator(Sample()))
        if (entry.path().extension() == ".smali") {
            std::ifstream in(entry.path());
            std::string first;
            std::getline(in, first);
            // The descriptor follows the last " L". In ".class public Lcom/a/B;", 23 characters
            // long, that is at 13, so the name starts at 15 and has 23 - 13 - 3 = 7 characters,
            // "com/a/B". The 3 are the blank, the "L" and the ";".
            const size_t l = first.rfind(" L");
            if (first.starts_with(".class") && l != std::string::npos && first.ends_with(";")) {
                std::string name = first.substr(l + 2, first.size() - l - 3);
                std::replace(name.begin(), name.end(), '/', '.');
                classes.push_back(name);
            }
        }
    // Guards against a vacuous pass: if the names were not found, the loop below would add no
    // queries per class and the test would still succeed.
    ASSERT_GT(classes.size(), 10u);
    // Queries for single views, among them some that find nothing, such as an unknown class or a
    // method given to --field, so that failures are compared as well as results.
    std::vector<std::vector<std::string>> queries = {
        {"show", Sample().string(), "com.kestrin.demo.MainActivity.onCreate", "--lines"},
        {"search", Sample().string(), "com.kestrin.demo", "--kind", "all"},
        {"search", Sample().string(), "com.kestrin.demo.MainActivity/onCreate", "--kind", "method", "--params",
         "android.os.Bundle"},
        {"search", Sample().string(), "int", "--kind", "result"},
        {"show", Sample().string(), "com.kestrin.demo.Nowhere"},
        {"follow", Sample().string(), "com.kestrin.demo.util.MathUtil.toSeconds", "--invoke"},
        {"follow", Sample().string(), "com.kestrin.demo.model.Item.count", "--field"},
        {"follow", Sample().string(), "com.kestrin.demo.model.Item.add", "--field"},
        {"follow", Sample().string(), "com.kestrin.demo", "--inherit"},
        {"follow", Sample().string(), "com.kestrin.demo.Nowhere", "--type"},
    };
    // Five more queries for each class. With 11 classes that makes 10 + 55 = 65 queries and 130
    // runs of the program, which is what to reckon with when adding a view here.
    for (const std::string& cls : classes) {
        queries.push_back({"show", Sample().string(), cls});
        queries.push_back({"show", Sample().string(), cls, "--java"});
        queries.push_back({"search", Sample().string(), cls, "--kind", "class"});
        queries.push_back({"follow", Sample().string(), cls, "--inherit"});
        queries.push_back({"follow", Sample().string(), cls, "--type"});
    }
    for (const std::vector<std::string>& query : queries) {
        SCOPED_TRACE(query[0] + " " + query[2] + (query.size() > 3 ? " " + query[3] : ""));
        // Hides the path of the same name within the loop; the check after the loop means the file
        // again.
        const ProcessResult saved = Cli(query, appData.path());
        std::vector<std::string> whole = query;
        whole.push_back("--fresh");
        const ProcessResult fresh = Cli(whole, appData.path());
        EXPECT_EQ(saved.exitCode, fresh.exitCode) << saved.err;
        EXPECT_EQ(saved.out, fresh.out);
        // Standard error has to match too, so neither run may print progress or a message that the
        // other does not.
        EXPECT_EQ(saved.err, fresh.err);
    }
    // None of the queries may have written the file, since no smali file changed after it was
    // saved.
    EXPECT_EQ(fs::last_write_time(saved), savedAt);
}

TEST_F(CliTest, BrokenFilesAreListedWithTheirLineAndCode) {
    // One broken file and the error expected for it. `message` is the text the program prints in
    // brackets behind the code.
    struct Broken {
        const char* name;
        std::vector<std::string> lines;
        uint32_t badLine;
        uint32_t code;
        const char* message;
    };
    // A second .class ends the file after its class, method and field were read; a .super before
    // any .class ends it at once and is reported with the full path, since no class named it yet.
    const std::vector<Broken> broken = {
        {"Twice.smali",
         {".class public Lcom/kestrin/demo/Twice;", ".super Ljava/lang/Object;", "", ".field private a:I", "",
          ".method public run()V", "    .locals 0", "    return-void", ".end method", "",
          ".class public Lcom/kestrin/demo/Again;", ".field private b:I"},
         11,
         4,
         "Smali 文件中重复定义 class"},
        {"Early.smali",
         {"# written by hand", ".super Ljava/lang/Object;", ".class public Lcom/kestrin/demo/Early;",
          ".field private c:I"},
         2,
         8,
         "未定义类"},
    };
    const fs::path folder = work_->path() / "broken-app";
    fs::copy(Sample(), folder, fs::copy_options::recursive);
    // The full path is expected in its canonical form, with links resolved. Where the temporary
    // folder is reached through a link, the plain path would not match the one reported.
    const fs::path root = fs::canonical(folder);
    const fs::path relFolder = fs::path("smali") / "com" / "kestrin" / "demo";
    // The same errors are handed to ExpectedCounts at the end, because a file that stops early
    // adds only what was read before its bad line.
    std::vector<ErrorRecord> records;
    std::set<std::vector<std::string>> expectedGroups;
    for (const Broken& b : broken) {
        std::string text;
        for (const std::string& line : b.lines)
            text += line + "\n";
        std::ofstream(folder / relFolder / b.name, std::ios::binary) << text;
        // Code 8 is raised before a class has named the file, so that one is expected with its
        // full path and the other relative to the app's folder.
        const std::string reported = b.code == 8 ? (root / relFolder / b.name).string() : (relFolder / b.name).string();
        records.push_back({b.code, b.badLine, reported});
        expectedGroups.insert({"发生错误的文件: " + reported, "  位于文件行数: " + std::to_string(b.badLine),
                               "  错误 ID     : " + std::to_string(b.code) + " (" + b.message + ")"});
    }

    const ProcessResult r = Cli({"analyze", folder.string()});
    // Files with errors give an exit code of their own, apart from bad usage (1) and a folder that
    // cannot be read (2). The other files are still analysed.
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::vector<std::string> out = SplitLines(r.out);
    // Three lines per broken file and the total, so 3 * 2 + 1 = 7 here. This must be asserted, as
    // the loop below reads out[i + 2] without a check of its own.
    ASSERT_EQ(out.size(), 3 * broken.size() + 1) << r.out;
    EXPECT_EQ(out.back(), "错误总计：" + std::to_string(broken.size()) + " 个");
    // Records arrive in the order the workers finish their files, so only the groups are compared.
    std::set<std::vector<std::string>> groups;
    // Steps through the groups and stops before the total: with 7 lines, i takes 0 and 3, and at 6
    // the condition 7 < 7 ends the loop.
    for (std::size_t i = 0; i + 1 < out.size(); i += 3)
        groups.insert({out[i], out[i + 1], out[i + 2]});
    EXPECT_EQ(groups, expectedGroups);
    // The statistics still reach standard error, and what the broken files read before their error
    // stays in the model.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(SplitLines(r.err).back(), StatisticsLine(ExpectedCounts(folder, records)));
}

TEST_F(CliTest, MissingFolderAndBadUsage) {
    const std::string sample = Sample().string();
    const std::string missing = (work_->path() / "no-such-folder").string();
    // A path that exists but is a file, which must be refused just like a folder that is missing.
    const std::string plainFile = (Sample() / "apktool.yml").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 2 stands for a folder that cannot be read and 1 for a command line that makes no
    // sense; grep uses 2 for both. The thread counts try a value too small, one too large, one
    // with trailing letters, one with a fraction and one left out.
    const std::vector<Case> cases = {
        {{"analyze", missing}, 2},
        {{"analyze", plainFile}, 2},
        {{"show", missing, "com.kestrin.demo.MainActivity"}, 2},
        {{}, 1},
        {{"disassemble", sample}, 1},
        {{"analyze"}, 1},
        {{"analyze", sample, "--threads", "0"}, 1},
        {{"analyze", sample, "--threads", "2x"}, 1},
        {{"analyze", sample, "--threads", "257"}, 1},
        {{"analyze", sample, "--threads"}, 1},
        {{"analyze", sample, "--fast"}, 1},
        // grep's usage errors exit 2, as grep's do.
        {{"grep", sample, "x", "--threads", "0"}, 2},
        {{"export", sample, (work_->path() / "out").string(), "--threads", "1.5"}, 1},
        {{"show", sample}, 1},
        {{"search", sample, "com", "--kind", "package"}, 1},
        {{"follow", sample, "com.kestrin.demo.model.Shape"}, 1},
        {{"follow", sample, "com.kestrin.demo.model.Shape", "--inherit", "--type"}, 1},
        {{"dump-pack"}, 1},
    };
    for (const Case& c : cases) {
        // Rebuilds the command line for the trace, so a failure in this table names the case it
        // belongs to.
        std::string shown;
        for (const std::string& a : c.args)
            shown += " " + a;
        SCOPED_TRACE("kestrin-cli" + shown);
        const ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Nothing may reach standard output when a command is refused, so a script reading it gets
        // no text it could take for a result; the explanation goes to standard error.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

// The version line names the release and, built from a clone, the commit that was built.
TEST_F(CliTest, VersionNamesTheReleaseAndTheCommitBuilt) {
    const ProcessResult r = Cli({"--version"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // "kestrin-cli 1.2.3\n", or with " (commit <12 hex digits>[-dirty])" before the line's end.
    const auto all = [](std::string_view Text, std::string_view Allowed) {
        // The test for an empty text is needed: find_first_not_of finds nothing in it either, so
        // it would otherwise count as made of allowed characters.
        return !Text.empty() && Text.find_first_not_of(Allowed) == std::string_view::npos;
    };
    std::string_view line = r.out;
    ASSERT_TRUE(line.starts_with("kestrin-cli ") && line.ends_with("\n")) << r.out;
    // "kestrin-cli " has 12 characters and the line's end one more. "kestrin-cli 1.2.3\n" is 18
    // long, so the 5 from index 12 are left, "1.2.3". These views point into r.out, which must
    // live as long as they do.
    line = line.substr(12, line.size() - 13);
    const std::string_view version = line.substr(0, line.find(' '));
    EXPECT_TRUE(all(version, "0123456789.") && std::count(version.begin(), version.end(), '.') == 2) << r.out;
    std::string_view commit = line.substr(version.size());
    if (!commit.empty()) {
        ASSERT_TRUE(commit.starts_with(" (commit ") && commit.ends_with(")")) << r.out;
        // " (commit " has 9 characters and the closing bracket is the tenth to go, which leaves
        // the digits and perhaps "-dirty".
        commit = commit.substr(9, commit.size() - 10);
        // The mark for local changes is taken off so that the bare digits can be compared with
        // what git prints.
        if (commit.ends_with("-dirty"))
            commit.remove_suffix(6);
        EXPECT_TRUE(commit.size() == 12 && all(commit, "0123456789abcdef")) << r.out;
    }
    // Asks git for the commit checked out in the source tree, cut to the same 12 digits. The
    // binary must have been built from that commit, or the comparison at the end fails.
    const ProcessResult git =
        RunProcess({"git", "-C", KESTRIN_SOURCE_DIR, "rev-parse", "--short=12", "HEAD"}, {}, work_->path());
    if (git.exitCode != 0)
        GTEST_SKIP() << "the sources are not a clone git can read: " << git.err;
    // git ends its output with a newline, so one is added here. If git knows the commit but the
    // version line names none, `commit` is empty and this fails.
    EXPECT_EQ(std::string(commit) + "\n", git.out);
}

TEST_F(CliTest, ShowPrintsTheClassDescriptionThenItsPseudoSource) {
    struct Case {
        std::string path;
        std::vector<std::string> description;
        std::string classHead;
        // The class's annotations, above its head.
        std::vector<std::string> annotations;
    };
    // Covers a plain class with an annotation, a nested class without a visibility word, and an
    // annotation type, whose specifiers show in the description as well as in the class head.
    const std::vector<Case> cases = {
        {"com.kestrin.demo.MainActivity",
         {"Name: MainActivity [Class]", "FullName: com.kestrin.demo.MainActivity", "Visible: public",
          "Specifiers: ", "Super class: android.app.Activity", "Source filename: \"MainActivity.java\"",
          "Smali filename: smali/com/kestrin/demo/MainActivity.smali"},
         "  public  class MainActivity extends android.app.Activity {",
         {"  @com.kestrin.demo.util.Tracked(\"main\")"}},
        // No visibility word on the .class line reads as private.
        {"com.kestrin.demo.MainActivity$Counter",
         {"Name: MainActivity$Counter [Class]", "FullName: com.kestrin.demo.MainActivity$Counter", "Visible: private",
          "Specifiers: ", "Super class: java.lang.Object", "Source filename: \"MainActivity.java\"",
          "Smali filename: smali/com/kestrin/demo/MainActivity$Counter.smali"},
         "  private  class MainActivity$Counter extends java.lang.Object {",
         {}},
        {"com.kestrin.demo.util.Tracked",
         {"Name: Tracked [Class]", "FullName: com.kestrin.demo.util.Tracked", "Visible: public",
          "Specifiers: interface,abstract,annotation", "Super class: java.lang.Object",
          "Source filename: \"Tracked.java\"", "Smali filename: smali/com/kestrin/demo/util/Tracked.smali"},
         "  public interface abstract annotation class Tracked extends java.lang.Object implements "
         "java.lang.annotation.Annotation {",
         {"  @java.lang.annotation.Retention(java.lang.annotation.RetentionPolicy.RUNTIME)",
          "  @java.lang.annotation.Target({java.lang.annotation.ElementType.TYPE, "
          "java.lang.annotation.ElementType.FIELD, java.lang.annotation.ElementType.METHOD})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ProcessResult r = Cli({"show", Sample().string(), c.path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = SplitLines(r.out);
        // Gives the checks below their lines: 7 of description, an empty one at index 7 and the
        // package at index 8.
        ASSERT_GT(lines.size(), 11u) << r.out;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), c.description);
        EXPECT_EQ(lines[7], "");
        const std::string package = c.path.substr(0, c.path.rfind('.'));
        EXPECT_EQ(lines[8], "  package " + package + ";");
        // Annotations start at index 10 and push the class head down: it is at 10 for Counter,
        // which has none, at 11 for MainActivity with one, and at 12 for Tracked with two.
        const size_t head = 10 + c.annotations.size();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.begin() + head), c.annotations);
        EXPECT_EQ(lines[head], c.classHead);
        EXPECT_EQ(lines.back(), "  }");

        // Method heads stand at depth 2, each after a blank line; constructors carry the class's name.
        const SampleClass* cls = FindClass(c.path);
        ASSERT_NE(cls, nullptr);
        // Every method of the class must have a head. Both kinds of constructor are expected under
        // the class's caption, since the pseudo-source gives them that name.
        std::vector<std::string> expectedHeads;
        for (const SampleMethod& m : cls->methods)
            expectedHeads.push_back(m.name == "<init>" || m.name == "<clinit>" ? Caption(cls->descriptor) : m.name);
        std::vector<std::string> heads;
        for (std::size_t i = 11; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Exactly four blanks mark depth 2: statements inside a body stand deeper, so an "if
            // (...) {" there has a blank at index 4 and is passed over. The "@" test leaves out a
            // method's annotations, and the ending separates heads from fields.
            if (StartsWith(line, "    ") && line[4] != ' ' && line[4] != '@' && line.ends_with(") {")) {
                // Annotations stand between the blank line and the head.
                size_t above = i - 1;
                while (above > 0 && StartsWith(lines[above], "    @"))
                    --above;
                EXPECT_EQ(lines[above], "") << line;
                const std::string head = line.substr(0, line.find('('));
                // The word before the "(" is the name: "    public static int clamp(" gives
                // "clamp". The modifiers and the return type before it are not checked here.
                heads.push_back(head.substr(head.rfind(' ') + 1));
            }
        }
        // Compared without regard to order, but overloads and several constructors must appear as
        // often as the smali declares them.
        EXPECT_EQ(Sorted(heads), Sorted(expectedHeads));
    }

    const ProcessResult dotted = Cli({"show", Sample().string(), "com.kestrin.demo.MainActivity"});
    // A path may be written with slashes and have blanks around it; both are to lead to the same
    // class and the same text.
    const ProcessResult slashed = Cli({"show", Sample().string(), " com/kestrin/demo/MainActivity "});
    ASSERT_EQ(slashed.exitCode, 0) << slashed.err;
    EXPECT_EQ(slashed.out, dotted.out);
}

// The sample's StockPolicy has one method per structure the translation rebuilds (if, if/else, loops
// tested at the top and at the bottom, two tests to one label, a sparse switch, a try range with two
// handlers, an array filled from its data table, folded constants and constructors). Every line of
// its golden text was worked out by hand from the smali; show prints the class's translated file
// as read back from disk, so the golden text also holds what the pack keeps of each block.
// The default view names registers by their debug names and leaves out the debug directives;
// --registers prints the registers as written, and with --directives too the code prints as it
// always did.
TEST_F(CliTest, ShowPrintsTheGoldenPseudoSourceOfStockPolicy) {
    // Pairs each golden file with the flags that produce it. A change to the pseudo-source's form
    // usually touches all three files and StockPolicy.lines.txt as well.
    for (const auto& [name, flags] :
         {std::pair{"StockPolicy.txt", std::vector<std::string>{}},
          std::pair{"StockPolicy.registers.txt", std::vector<std::string>{"--registers"}},
          std::pair{"StockPolicy.directives.txt", std::vector<std::string>{"--directives", "--registers"}}}) {
        SCOPED_TRACE(name);
        const fs::path golden = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "e2e" / "golden" / name;
        const std::vector<std::string> expected = SplitLines(ReadAll(golden));
        // An empty list means the golden file was not read. Stopping here gives that as the
        // reason, where a comparison would show every printed line as added.
        ASSERT_FALSE(expected.empty()) << "cannot read " << golden;

        std::vector<std::string> args = {"show", Sample().string(), "com.kestrin.demo.util.StockPolicy"};
        args.insert(args.end(), flags.begin(), flags.end());
        const ProcessResult r = Cli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> actual = SplitLines(r.out);
        // Compares with == and prints a line diff of its own, as EXPECT_EQ would dump both texts
        // whole. The streamed message is evaluated only on failure, so a passing run does not
        // build LineDiff's table.
        EXPECT_TRUE(actual == expected) << "kestrin-cli show differs from " << golden.string()
                                        << " (-: golden line, +: printed line):\n"
                                        << LineDiff(expected, actual);
    }
}

// The same class with --lines: each line behind the smali lines it stands for, worked out from the
// sample's smali by line number (a call with the constant it took in covers both, a switch its
// table, a catch its .catch line and its label), and "-" for descriptions, braces and blank lines.
TEST_F(CliTest, ShowLinesPutsTheSmaliLinesBeforeEachLine) {
    const fs::path golden = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "e2e" / "golden" / "StockPolicy.lines.txt";
    const std::vector<std::string> expected = SplitLines(ReadAll(golden));
    ASSERT_FALSE(expected.empty()) << "cannot read " << golden;

    const ProcessResult r = Cli({"show", Sample().string(), "com.kestrin.demo.util.StockPolicy", "--lines"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> actual = SplitLines(r.out);
    EXPECT_TRUE(actual == expected) << "kestrin-cli show --lines differs from " << golden.string()
                                    << " (-: golden line, +: printed line):\n"
                                    << LineDiff(expected, actual);

    // Without the ranges, the lines are show's own.
    const ProcessResult plain = Cli({"show", Sample().string(), "com.kestrin.demo.util.StockPolicy"});
    // Everything up to the first tab is the range column: "-\tName: model [Package]" becomes
    // "Name: model [Package]". What remains must equal plain show, so --lines may add the column
    // but change no text.
    std::vector<std::string> stripped;
    for (const std::string& line : actual)
        stripped.push_back(line.substr(line.find('\t') + 1));
    EXPECT_EQ(stripped, SplitLines(plain.out));

    // A package has no smali lines to name, so even its first line carries the "-" column; the
    // form of the output stays the same for a script that splits at the tab.
    const ProcessResult package = Cli({"show", Sample().string(), "com.kestrin.demo.model", "--lines"});
    ASSERT_EQ(package.exitCode, 0) << package.err;
    EXPECT_EQ(SplitLines(package.out).front(), "-\tName: model [Package]");
}

TEST_F(CliTest, ShowOfAMemberPackageOrUnknownPath) {
    const ProcessResult cls = Cli({"show", Sample().string(), "com.kestrin.demo.model.Item"});
    ASSERT_EQ(cls.exitCode, 0) << cls.err;
    // A path to a method or a field shows the whole class it belongs to, not just that member, so
    // both outputs must equal the class's own.
    for (const char* member : {"com.kestrin.demo.model.Item.add", "com.kestrin.demo.model.Item.price"}) {
        const ProcessResult r = Cli({"show", Sample().string(), member});
        ASSERT_EQ(r.exitCode, 0) << member << ": " << r.err;
        EXPECT_EQ(r.out, cls.out) << member;
    }

    const ProcessResult package = Cli({"show", Sample().string(), "com/kestrin/demo/model"});
    ASSERT_EQ(package.exitCode, 0) << package.err;
    // A package prints its four description lines and stops there: no super class, no file names
    // and no pseudo-source.
    EXPECT_EQ(SplitLines(package.out),
              (std::vector<std::string>{"Name: model [Package]", "FullName: com.kestrin.demo.model", "Visible: public",
                                        "Specifiers: "}));

    // An unknown path is a result of its own: exit code 1, nothing on standard output, and the
    // path repeated in the message.
    const ProcessResult missing = Cli({"show", Sample().string(), "com.kestrin.demo.Missing"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("com.kestrin.demo.Missing"), std::string::npos) << missing.err;
}

TEST_F(CliTest, SearchByPathAndByMethod) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines; // none: nothing found, exit 1
    };
    // The parameter list is part of a method's match: clamp takes three ints, so it is found
    // neither with two nor when --params is left out. Class and member paths work with dots as
    // well as slashes, and the answer is in dots either way.
    const std::vector<Case> cases = {
        {{"com.kestrin.demo.MainActivity"}, {"MainActivity [Class]\tcom.kestrin.demo.MainActivity"}},
        {{"com/kestrin/demo/MainActivity", "--kind", "class"}, {"MainActivity [Class]\tcom.kestrin.demo.MainActivity"}},
        {{"com.kestrin.demo.model.Item.price"}, {"price [Field]\tcom.kestrin.demo.model.Item.price"}},
        {{"com.kestrin.demo.util.MathUtil/clamp", "--kind", "method", "--params", "int,int,int"},
         {"clamp [Method]\tcom.kestrin.demo.util.MathUtil.clamp"}},
        {{"com/kestrin/demo/util/MathUtil/clamp", "--kind", "method", "--params", "int,int,int"},
         {"clamp [Method]\tcom.kestrin.demo.util.MathUtil.clamp"}},
        {{"com.kestrin.demo.util.MathUtil/clamp", "--kind", "method", "--params", "int,int"}, {}},
        {{"com.kestrin.demo.util.MathUtil/clamp", "--kind", "method"}, {}},
        {{"com.kestrin.demo.NoSuchClass"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args = {"search", Sample().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = Cli(args);
        // No line found means exit code 1, so a script can tell an empty result without reading
        // the output.
        EXPECT_EQ(r.exitCode, c.lines.empty() ? 1 : 0) << r.err;
        EXPECT_EQ(SplitLines(r.out), c.lines);
    }
}

TEST_F(CliTest, SearchByResultTypeListsTheMethodsReturningIt) {
    for (const std::string type : {"java.lang.String", "com.kestrin.demo.model.Item"}) {
        SCOPED_TRACE(type);
        // Built from every method the test read, one line per method, so overloads with the same
        // return type count separately. Array returns do not match, as their descriptor keeps its
        // "[".
        std::vector<std::string> expected;
        for (const SampleClass& cls : classes_)
            for (const SampleMethod& m : cls.methods)
                if (ReturnDescriptor(m.descriptor) == Descriptor(type))
                    expected.push_back(m.name + " [Method]\t" + Dotted(cls.descriptor) + "." + m.name);
        // Without a single expected line the test would prove nothing, so a sample that lost these
        // methods fails here.
        ASSERT_FALSE(expected.empty());
        const ProcessResult r = Cli({"search", Sample().string(), type, "--kind", "result"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Sorted(SplitLines(r.out)), Sorted(expected));
    }
}

TEST_F(CliTest, FollowInheritancePrintsTheSubclassTree) {
    const std::string base = "com.kestrin.demo.model.Shape";
    // The first line is the followed class by its caption alone, without the "[Class]" tag the
    // lines below it carry.
    std::vector<std::string> expected = {Caption(Descriptor(base))};
    // A std::function, because the lambda has to call itself by name. It adds a class and then at
    // once everything below it, so a subtree stands directly under its parent. It relies on the
    // sample's .super lines forming no circle.
    std::function<void(const std::string&, int)> subclasses = [&](const std::string& descriptor, int depth) {
        for (const SampleClass& cls : classes_)
            if (cls.super == descriptor) {
                // Two blanks for each level: a direct subclass at depth 1 gets two, its own
                // subclasses four.
                expected.push_back(std::string(2 * depth, ' ') + Caption(cls.descriptor) + " [Class]");
                subclasses(cls.descriptor, depth + 1);
            }
    };
    subclasses(Descriptor(base), 1);
    ASSERT_GT(expected.size(), 2u) << "the sample should have two levels of subclasses below " << base;

    const ProcessResult r = Cli({"follow", Sample().string(), base, "--inherit"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Compared in order, unlike the other follow tests: sorting would separate subclasses from the
    // parent they belong under.
    EXPECT_EQ(SplitLines(r.out), expected);

    // Square has no subclasses. That counts as nothing found: exit code 1, the message on standard
    // error, and not even the class's own caption on standard output.
    const ProcessResult leaf = Cli({"follow", Sample().string(), "com.kestrin.demo.model.Square", "--inherit"});
    EXPECT_EQ(leaf.exitCode, 1);
    EXPECT_EQ(leaf.out, "");
    EXPECT_EQ(SplitLines(leaf.err), std::vector<std::string>{"没有跟踪到结果"});
}

// Fields of the type, methods once per return or parameter of it (arrays of it count for
// parameters only), and implements elements naming it.
TEST_F(CliTest, FollowTypeListsTheUsesOfAClass) {
    for (const std::string type :
         {"com.kestrin.demo.model.Item", "com.kestrin.demo.model.Shape", "com.kestrin.demo.model.Describable"}) {
        SCOPED_TRACE(type);
        const std::string d = Descriptor(type);
        std::vector<std::string> expected;
        for (const SampleClass& cls : classes_) {
            for (const auto& [name, fieldType] : cls.fields)
                if (fieldType == d)
                    expected.push_back("  " + name + " [Field]");
            for (const SampleMethod& m : cls.methods) {
                // Parameters and return type go into one list, so a method is expected once for
                // each place that names the type. One that takes an Item and returns an Item gives
                // two equal lines, and an array of Item counts as a parameter but not as a return
                // type.
                std::vector<std::string> uses = ParamElementTypes(m.descriptor);
                uses.push_back(ReturnDescriptor(m.descriptor));
                for (const std::string& use : uses)
                    if (use == d)
                        expected.push_back("  " + m.name + " [Method]");
            }
            // An implements element has no name, so its line is the two blanks of the indent,
            // nothing, and the blank before the tag: three blanks in all.
            for (const std::string& intf : cls.implements)
                if (intf == d)
                    expected.push_back("   [Implement]");
        }
        ASSERT_FALSE(expected.empty());

        const ProcessResult r = Cli({"follow", Sample().string(), type, "--type"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = SplitLines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), Caption(d));
        // The uses below the caption are compared in any order, but each has to appear the right
        // number of times.
        EXPECT_EQ(Sorted(std::vector<std::string>(lines.begin() + 1, lines.end())), Sorted(expected));
    }
}

TEST_F(CliTest, FollowInvocationListsTheCallers) {
    // Written exactly as an invoke instruction names it, descriptor included, so calls to another
    // overload would not be counted.
    const std::string target = "Lcom/kestrin/demo/util/MathUtil;->toSeconds(J)I";
    std::vector<std::string> expected;
    // The chain of methods from the target to the one being expanded. A method already on it is
    // not expanded again, which is what ends the search when methods call each other in a circle.
    std::vector<std::string> path = {target};
    std::function<void(const std::string&, int)> callers = [&](const std::string& callee, int depth) {
        for (const SampleClass& cls : classes_)
            for (const SampleMethod& m : cls.methods)
                for (const std::string& invoke : m.invokes)
                    if (invoke == callee) {
                        // Added before the chain is checked, so a method that calls itself still
                        // gets its line, only without a further level below. It is added per
                        // invoke instruction: a method that calls the callee twice is expected
                        // twice, each with its callers.
                        expected.push_back(std::string(2 * depth, ' ') + m.name + " [Method]");
                        const std::string self = cls.descriptor + "->" + m.name + m.descriptor;
                        if (std::find(path.begin(), path.end(), self) == path.end()) {
                            path.push_back(self);
                            callers(self, depth + 1);
                            // Taken off again after its callers are done, so the same method can
                            // be expanded anew where it turns up in another branch.
                            path.pop_back();
                        }
                    }
    };
    callers(target, 1);
    ASSERT_FALSE(expected.empty()) << "the sample should call " << target;

    const ProcessResult r = Cli({"follow", Sample().string(), "com.kestrin.demo.util.MathUtil.toSeconds", "--invoke"});
    // Callers are known only through the invoke records that translating the method bodies makes.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "toSeconds");
    // Sorting sets the order aside, but the indent is part of each line, so a caller at the wrong
    // depth is still noticed.
    EXPECT_EQ(Sorted(std::vector<std::string>(lines.begin() + 1, lines.end())), Sorted(expected));
}

// Ctrl+C stops the workers and waits for them, then reports the interruption instead of results.
// What grep -rn finds in the sample's .smali files, as "file:line:text" relative to the sample.
std::vector<std::string> SystemGrep(const fs::path& folder, const std::vector<std::string>& options,
                                    const std::string& pattern, const fs::path& scratch) {
    // Searching "." from inside the folder makes grep print paths relative to it. Both the folder
    // and the pattern stand between single quotes for the shell, so neither may contain one.
    std::string command = "cd '" + folder.string() + "' && grep -rn --include='*.smali'";
    for (const std::string& option : options)
        command += " " + option;
    // The -e keeps a pattern that begins with "-" from being read as an option.
    command += " -e '" + pattern + "' .";
    const ProcessResult result = RunProcess({"sh", "-c", command}, {}, scratch);
    std::vector<std::string> lines;
    // grep puts "./" before each path because it was given "."; kestrin-cli does not, so it is cut
    // off.
    for (std::string& line : SplitLines(result.out))
        lines.push_back(line.substr(line.starts_with("./") ? 2 : 0));
    return Sorted(lines);
}

TEST_F(CliTest, GrepFindsInTheSmaliFilesWhatGrepFinds) {
    struct Case {
        std::vector<std::string> ours;
        std::vector<std::string> grepOptions;
        std::string pattern;
    };
    // Patterns that mean the same to both programs. The upper-case ones can match the sample's
    // lower-case instructions and directives only if case is ignored, and the last one needs "^"
    // and "$" to hold for each line and not for the file as a whole.
    const std::vector<Case> cases = {
        {{}, {"-F"}, "invoke-virtual"},
        {{}, {"-F"}, "Lcom/kestrin/demo/model/Item;->count:I"},
        {{"--ignore-case"}, {"-F", "-i"}, "CONST-STRING"},
        {{"--regex"}, {"-E"}, "invoke-(static|direct) \\{[pv][0-9]+"},
        {{"--regex", "--ignore-case"}, {"-E", "-i"}, "^\\.METHOD .*\\(I\\)V$"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"grep", Sample().string(), c.pattern, "--in", "smali"};
        args.insert(args.end(), c.ours.begin(), c.ours.end());
        const ProcessResult ours = Cli(args);
        const std::vector<std::string> expected = SystemGrep(Sample(), c.grepOptions, c.pattern, Scratch());
        // An expectation without lines would let a kestrin-cli that finds nothing pass, so the
        // system's grep must have found something first.
        ASSERT_FALSE(expected.empty()) << c.pattern;
        EXPECT_EQ(ours.exitCode, 0) << c.pattern << ours.err;
        EXPECT_EQ(Sorted(SplitLines(ours.out)), expected) << c.pattern;
    }
}

TEST_F(CliTest, GrepFindsInThePseudoSourceAsShowPrintsIt) {
    const ProcessResult found = Cli({"grep", Sample().string(), "item.count()", "--in", "source"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::vector<std::string> hits = SplitLines(found.out);
    ASSERT_GE(hits.size(), 2u);
    for (const std::string& hit : hits) {
        // "<class>.java:<line>:<text>": the line-th line of what show prints after the description.
        const size_t java = hit.find(".java:");
        ASSERT_NE(java, std::string::npos) << hit;
        // ".java:" has 6 characters, so the number starts 6 after it. In "com.a.B.java:12:x" that
        // text is at 7, the digits start at 13 and the next colon is at 15, which gives 15 - 7 - 6
        // = 2 digits.
        const size_t colon = hit.find(':', java + 6);
        const std::string cls = hit.substr(0, java);
        const size_t line = std::stoul(hit.substr(java + 6, colon - java - 6));
        const std::vector<std::string> shown = SplitLines(Cli({"show", Sample().string(), cls}).out);
        const auto blank = std::find(shown.begin(), shown.end(), "");
        ASSERT_LT(static_cast<size_t>(shown.end() - blank), shown.size()) << cls;
        ASSERT_LE(line, static_cast<size_t>(shown.end() - blank - 1)) << hit;
        // Line numbers count from 1 and the empty line ends the description, so the line numbered
        // n is n places after it. The text behind the second colon must match that line exactly,
        // leading blanks included.
        EXPECT_EQ(*(blank + static_cast<std::ptrdiff_t>(line)), hit.substr(colon + 1)) << hit;
    }
    // Both: the smali files' hits, then the pseudo-source's.
    const ProcessResult both = Cli({"grep", Sample().string(), "item.count()"});
    // Smali has no text "item.count()", so searching both places must give the same as searching
    // the pseudo-source alone.
    EXPECT_EQ(both.out, found.out);
    // A method's name stands in both texts, so this shows the order: hits in the smali files
    // first, hits in the pseudo-source last.
    const ProcessResult smaliToo = Cli({"grep", Sample().string(), "fillTo"});
    const std::vector<std::string> lines = SplitLines(smaliToo.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("smali/")) << lines.front();
    EXPECT_NE(lines.back().find(".java:"), std::string::npos) << lines.back();
}

TEST_F(CliTest, GrepSaysWhenNothingMatchedOrThePatternIsBad) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Exit code 1 means that nothing matched and 2 that the search could not be made, as with
    // grep. An empty `err` leaves standard error unchecked for that case.
    const std::vector<Case> cases = {
        {{"grep", Sample().string(), "no such text anywhere"}, 1, ""},
        {{"grep", Sample().string(), "(abc", "--regex"},
         2,
         "kestrin-cli: pattern '(abc': missing closing parenthesis at offset 4\n"},
        {{"grep", Sample().string(), "", "--in", "smali"}, 2, "kestrin-cli: pattern '': empty pattern\n"},
        {{"grep", Sample().string(), "abc", "--in", "java"},
         2,
         "kestrin-cli: --in takes smali, source or both, not 'java'\n"},
        {{"grep", Sample().string()}, 2, ""},
        {{"grep", (Sample() / "missing").string(), "abc"},
         2,
         "kestrin-cli: cannot read folder " + (Sample() / "missing").string() + "\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = Cli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        }
    }
}

// With a saved analysis, the first search of the pseudo-source keeps its text beside it and the
// next ones read that instead of the analysis; a cache that does not fit is made again.
TEST_F(CliTest, GrepWithASavedAnalysisKeepsThePseudoSourceText) {
    TempDir appData;
    ASSERT_EQ(Cli({"analyze", Sample().string(), "--save"}, appData.path()).exitCode, 0);
    // The kept text lies beside the saved analysis, under the same key with ".text" added.
    const fs::path cache = appData.path() / "Kestrin" / (SampleKey() + ".text");
    const std::vector<std::string> query{"grep", Sample().string(), "count", "--in", "source"};
    // Runs first, while no text has been kept, and gives the answer the later runs are compared
    // with. Its --fresh also shows that a whole run leaves no cache behind.
    const ProcessResult whole = Cli({"grep", Sample().string(), "count", "--in", "source", "--fresh"}, appData.path());
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_FALSE(fs::exists(cache)) << "a whole run does not keep the text beside the saved analysis";

    const ProcessResult first = Cli(query, appData.path());
    EXPECT_EQ(first.out, whole.out);
    ASSERT_TRUE(fs::is_regular_file(cache));
    const auto made = fs::last_write_time(cache);
    const ProcessResult second = Cli(query, appData.path());
    EXPECT_EQ(second.out, whole.out);
    // The second search must not write the file. An unchanged write time is the sign that it was
    // read, as the output alone would look the same either way.
    EXPECT_EQ(fs::last_write_time(cache), made) << "a cache that fits is read, not made again";

    // Damaged, then stale (the analysis saved again): the same answer, and a new cache.
    fs::resize_file(cache, fs::file_size(cache) / 2);
    // The cache was just cut to half its size. The damage must be noticed and the answer still be
    // complete, rather than end where the text breaks off.
    EXPECT_EQ(Cli(query, appData.path()).out, whole.out);
    EXPECT_GT(fs::file_size(cache), 0u);
    const ProcessResult intact = Cli(query, appData.path());
    EXPECT_EQ(intact.out, whole.out);
    // Leaves a gap between the write times of the files so far and those written from here on, for
    // file systems whose times advance in steps of some milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(Cli({"analyze", Sample().string(), "--save"}, appData.path()).exitCode, 0);
    EXPECT_EQ(Cli(query, appData.path()).out, whole.out);
    EXPECT_NE(fs::last_write_time(cache), made);
}

// What show prints after the description's empty line: the pseudo-source an export writes.
std::string ShownSource(const std::string& shown, bool lines) {
    const std::vector<std::string> all = SplitLines(shown);
    // Finds the empty line between the description and the pseudo-source. With --lines it is not
    // empty but has the range column, "-" and a tab. If there is none, the result is an empty
    // string.
    const auto blank = std::find(all.begin(), all.end(), lines ? "-\t" : "");
    std::string text;
    // Each line gets its newline back, the last one too, since an exported file is compared with
    // this character by character.
    for (auto line = blank == all.end() ? blank : blank + 1; line != all.end(); ++line)
        text += *line + "\n";
    return text;
}

std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder));
    // Directory iteration has no fixed order, so the list is sorted to be the same on each call.
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(CliTest, ExportWritesEveryClassAsShowPrintsIt) {
    TempDir out;
    const ProcessResult exported = Cli({"export", Sample().string(), out.path().string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // The whole message is compared, so the number of files must equal the number of classes and
    // nothing else may be printed on standard error.
    EXPECT_EQ(exported.err,
              "kestrin-cli: " + std::to_string(classes_.size()) + " files written below " + out.path().string() + "\n");
    const std::vector<fs::path> files = FilesBelow(out.path());
    ASSERT_EQ(files.size(), classes_.size());
    for (const SampleClass& cls : classes_) {
        const std::string dotted = Dotted(cls.descriptor);
        fs::path file = out.path();
        // Turns the dotted name into the file's path, one folder per package part: "com.a.B" adds
        // "com", then "a", and at the end, where no dot is left, "B.java". A nested class keeps
        // its "$" in the file name.
        for (size_t start = 0, dot = dotted.find('.');; start = dot + 1, dot = dotted.find('.', start)) {
            if (dot == std::string::npos) {
                file /= dotted.substr(start) + ".java";
                break;
            }
            file /= dotted.substr(start, dot - start);
        }
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        // An export and show must not drift apart: every file is compared with what show prints
        // for that class after its description.
        EXPECT_EQ(ReadAll(file), ShownSource(Cli({"show", Sample().string(), dotted}).out, false)) << dotted;
    }
    // With the smali lines, as show --lines prints them.
    TempDir lined;
    ASSERT_EQ(Cli({"export", Sample().string(), lined.path().string(), "--lines"}).exitCode, 0);
    const std::string policy = "com.kestrin.demo.util.StockPolicy";
    EXPECT_EQ(ReadAll(lined.path() / "com/kestrin/demo/util/StockPolicy.java"),
              ShownSource(Cli({"show", Sample().string(), policy, "--lines"}).out, true));
}

// Class names that are no file names, a class twice, and a link planted in the export folder: every
// class gets a file of its own, and nothing is written outside the folder.
TEST_F(CliTest, ExportStaysInsideItsFolder) {
    TempDir work;
    const fs::path app = work.path() / "app";
    fs::copy(Sample(), app, fs::copy_options::recursive);
    // One class name climbs out of the folder with "..", one is made of dots, one holds a
    // backslash, and the last file declares Item a second time.
    const std::pair<const char*, const char*> hostile[] = {
        {"Evil.smali", ".class public L../../../evil;\n.super Ljava/lang/Object;\n"},
        {"Dots.smali", ".class public L..;\n.super Ljava/lang/Object;\n"},
        {"Slash.smali", ".class public Lcom/a\\b/C;\n.super Ljava/lang/Object;\n"},
        {"Twice.smali", ".class public Lcom/kestrin/demo/model/Item;\n.super Ljava/lang/Object;\n"},
    };
    for (const auto& [name, text] : hostile)
        std::ofstream(app / "smali" / name) << text;
    const fs::path out = work.path() / "out";
    const ProcessResult exported = Cli({"export", app.string(), out.string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const std::vector<fs::path> files = FilesBelow(out);
    // All four added files must yield a file of their own, the second Item included. If one
    // overwrote another, the count would fall short.
    EXPECT_EQ(files.size(), classes_.size() + 4);
    // The second class of a name is told apart by "~2" before the extension.
    EXPECT_TRUE(fs::is_regular_file(out / "com/kestrin/demo/model/Item~2.java"));
    // Where a path holds "..", the first one must be followed by "~", so it is not the bare name
    // of the parent folder. A path without ".." passes, as both searches then give npos.
    for (const fs::path& file : files)
        EXPECT_EQ(file.string().find(".."), file.string().find("..~")) << file;
    // Only the sample's folder and the export folder: nothing beside them.
    std::vector<std::string> beside;
    // Lists only the first level of the work folder. An export that had climbed out through "../"
    // would have left something beside "app" and "out".
    for (const auto& entry : fs::directory_iterator(work.path()))
        beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"app", "out"}));

    // A folder of the export that is a link to elsewhere is not written through.
    const fs::path elsewhere = work.path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::remove_all(out);
    fs::create_directory(out);
    // The export folder is made anew with "com" as a link, where the sample's own classes would
    // go. The export must refuse it with exit code 4 and name the link, and the folder it points
    // to must stay empty.
    fs::create_directory_symlink(elsewhere, out / "com");
    const ProcessResult linked = Cli({"export", app.string(), out.string()});
    EXPECT_EQ(linked.exitCode, 4);
    EXPECT_NE(linked.err.find("kestrin-cli: cannot write " + (out / "com").string()), std::string::npos) << linked.err;
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(CliTest, FollowFieldListsItsReadersAndWriters) {
    const ProcessResult result = Cli({"follow", Sample().string(), "com.kestrin.demo.model.Item.count", "--field"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // add both reads and writes the field, so it is listed once for each; the constructor only
    // writes it. The kind of access follows a tab behind the usual line.
    EXPECT_EQ(
        SplitLines(result.out),
        (std::vector<std::string>{"count", "  <init> [Method]\twrite", "  add [Method]\tread", "  add [Method]\twrite",
                                  "  count [Method]\tread", "  describe [Method]\tread", "  total [Method]\tread"}));
    // A method is no field; two kinds at once are bad usage.
    EXPECT_EQ(Cli({"follow", Sample().string(), "com.kestrin.demo.model.Item.add", "--field"}).exitCode, 1);
    EXPECT_EQ(Cli({"follow", Sample().string(), "com.kestrin.demo.model.Item.count", "--field", "--invoke"}).exitCode,
              1);

    // An analysis saved before reads and writes were recorded is made again whole when it is opened,
    // and saved again with them.
    TempDir appData;
    ASSERT_EQ(Cli({"analyze", Sample().string(), "--save"}, appData.path()).exitCode, 0);
    const UnicodeString saved = (appData.path() / "Kestrin" / SampleKey()).u16string();
    {
        // Loads the saved file with the program's own model classes, takes the records of reads
        // and writes out, and writes it back. The block ends before the program runs, so the test
        // no longer holds the tree by then.
        auto root = MakeItem<TSmaliRoot>();
        root->ReadFromFile(saved);
        ASSERT_TRUE(root->FieldAccessRecorded());
        // Walks the tree from the root through children and siblings. It stops at methods, whose
        // records are cleared, and goes down into every other item, whatever its kind.
        const std::function<void(TDoubleDirLinkListItem*)> forget = [&](TDoubleDirLinkListItem* item) {
            for (TDoubleDirLinkListItem* c = item->First(); c; c = c->Next())
                if (c->ClassID() == ClassIDs::TSmaliMethod)
                    static_cast<TSmaliMethod*>(c)->ClearFieldAccesses();
                else
                    forget(c);
        };
        forget(root.get());
        // The mark has to go along with the records. Left set, it would tell the program that the
        // field accesses are complete, and the query would have no reason to analyse again.
        root->SetFieldAccessRecorded(false);
        ASSERT_TRUE(root->WriteToFile(saved, true));
    }
    const ProcessResult old =
        Cli({"follow", Sample().string(), "com.kestrin.demo.model.Item.count", "--field"}, appData.path());
    EXPECT_EQ(old.exitCode, 0) << old.err;
    EXPECT_EQ(old.out, result.out);
    auto again = MakeItem<TSmaliRoot>();
    // Read anew from disk, so the mark can only come from the file that the query saved.
    again->ReadFromFile(saved);
    EXPECT_TRUE(again->FieldAccessRecorded());
}

TEST_F(CliTest, InterruptStopsARunningAnalysis) {
    // Uses the corpus rather than the small sample, as the analysis must still be running when the
    // signal arrives.
    const Corpus& corpus = SharedCorpus();
    KESTRIN_REQUIRE_CORPUS(corpus);
    ChildProcess cli({KESTRIN_CLI, "analyze", corpus.folder.string()}, Env(), Scratch());
    // The start text comes when the workers start: the handler is in place and there is work to stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 5 ms for the start text, for at most 60 seconds. A signal sent earlier could
    // come before the handler is in place and end the process in the ordinary way.
    while (cli.ErrSoFar().find("反编译进程起始于") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Separates a run that never started its workers from one that was interrupted wrongly.
    ASSERT_NE(cli.ErrSoFar().find("反编译进程起始于"), std::string::npos) << cli.ErrSoFar();
    ASSERT_EQ(::kill(cli.pid(), SIGINT), 0);

    const ProcessResult r = cli.Wait(std::chrono::seconds(60));
    // 130 is the shell's convention for a process ended by Ctrl+C: 128 plus SIGINT's number, 2.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("kestrin-cli: interrupted"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("反编译进程结束于"), std::string::npos) << r.err;
}

// Two folders of one name: each command line sees its own folder's analysis, never the other's.
TEST_F(CliTest, FoldersOfOneNameKeepTheirOwnSavedAnalysis) {
    TempDir appData;
    TempDir places;
    // Both folders end in "out", so a key made from the last part of the path alone would give
    // them the same saved file.
    const fs::path a = places.path() / "a" / "out";
    const fs::path b = places.path() / "b" / "out";
    fs::create_directories(a.parent_path());
    fs::create_directories(b.parent_path());
    fs::copy(Sample(), a, fs::copy_options::recursive);
    fs::copy(Sample(), b, fs::copy_options::recursive);
    // A class only b has, in no package, so that its path is just "OnlyB". It also makes b's class
    // count differ from a's.
    std::ofstream(b / "smali" / "OnlyB.smali") << ".class public LOnlyB;\n.super Ljava/lang/Object;\n";

    const ProcessResult savedA = Cli({"analyze", a.string(), "--save"}, appData.path());
    ASSERT_EQ(savedA.exitCode, 0) << savedA.err;
    // b has no saved analysis: --load parses b, and finds b's own class.
    const ProcessResult shownB = Cli({"show", b.string(), "OnlyB", "--load"}, appData.path());
    // A file shared with a would have been loaded here, and OnlyB would not be in it.
    EXPECT_EQ(shownB.exitCode, 0) << shownB.err;
    const ProcessResult savedB = Cli({"analyze", b.string(), "--save"}, appData.path());
    ASSERT_EQ(savedB.exitCode, 0) << savedB.err;
    EXPECT_NE(savedA.out, savedB.out);
    // One saved file per folder and nothing else: no shared file, no leftovers.
    EXPECT_EQ(std::distance(fs::directory_iterator(appData.path() / "Kestrin"), fs::directory_iterator()), 2);

    // Loads each folder only after both were saved, so the second save is shown not to have
    // replaced the first.
    for (const auto& [folder, parsed] : {std::pair{a, savedA}, std::pair{b, savedB}}) {
        const ProcessResult loaded = Cli({"analyze", folder.string(), "--load"}, appData.path());
        ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
        EXPECT_EQ(loaded.out, parsed.out) << folder;
        EXPECT_EQ(loaded.err.find("反编译进程起始于"), std::string::npos) << "loaded, not parsed";
    }
    // The other direction: b's class must not turn up in a's analysis.
    EXPECT_EQ(Cli({"show", a.string(), "OnlyB", "--load"}, appData.path()).exitCode, 1);
}

// A disk that fills up and a folder that turns read-only while saving: exit code 4 with the file
// and the system's reason, the saved analysis as it was, no temporary file left. Needs a private
// mount namespace and a small tmpfs, so it runs where the test may mount (as root).
TEST_F(CliTest, ASaveThatFailsExitsFourAndKeepsTheSavedAnalysis) {
    TempDir appData;
    const fs::path scratch = Scratch();
    // Works as a series of steps with echoes that the test compares. Exit codes 77, 78 and 79
    // stand for a failed mount, first save and remount. The 1 MiB of zeros cannot fit into the
    // 512k tmpfs, so head fills it to the brim. "$?" is echoed directly after each save, before
    // another command replaces it, and ls -A would also show hidden leftovers.
    const std::string script = R"(
mount -t tmpfs -o size=512k tmpfs "$APPDATA" 2>/dev/null || exit 77
"$CLI" analyze "$DIR" --save > /dev/null 2> "$SCRATCH/first.err" || exit 78
cp "$SAVED" "$SCRATCH/before"
head -c 1048576 /dev/zero > "$APPDATA/fill" 2>/dev/null
"$CLI" analyze "$DIR" --save > /dev/null 2> "$SCRATCH/full.err"
echo "full $?"
cmp -s "$SAVED" "$SCRATCH/before" && echo "full kept"
ls -A "$APPDATA/Kestrin"
rm "$APPDATA/fill"
mount -o remount,ro "$APPDATA" || exit 79
"$CLI" analyze "$DIR" --save > /dev/null 2> "$SCRATCH/ro.err"
echo "ro $?"
cmp -s "$SAVED" "$SCRATCH/before" && echo "ro kept"
exit 0
)";
    const std::string key = SampleKey();
    std::vector<std::pair<std::string, std::string>> env = Env(appData.path());
    // The paths reach the script as variables and are quoted there, so blanks in them do no harm
    // and the script text needs no paths put into it.
    env.insert(env.end(), {{"CLI", KESTRIN_CLI},
                           {"DIR", Sample().string()},
                           {"SCRATCH", scratch.string()},
                           {"SAVED", (appData.path() / "Kestrin" / key).string()}});
    const ProcessResult r =
        RunProcess({"unshare", "--mount", "--propagation", "private", "sh", "-c", script}, env, Scratch());
    // Without the right to mount, or without the unshare program, there is nothing to test, and
    // the test is skipped instead of failing.
    if (r.exitCode == 77 || (r.exitCode == -1 && r.err.find("cannot start") != std::string::npos))
        GTEST_SKIP() << "no private tmpfs can be mounted here: " << r.err;
    // Any other code is a real failure; first.err is added because the script sends the first
    // save's messages there.
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << ReadAll(scratch / "first.err");
    // Both failed saves give exit code 4 and leave the file byte for byte as before. The key is
    // the one line ls prints, so a temporary file left in the folder would show up as another.
    EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"full 4", "full kept", key, "ro 4", "ro kept"}));
    const std::string full = ReadAll(scratch / "full.err");
    EXPECT_NE(full.find("kestrin-cli: cannot save the analysis to " + (appData.path() / "Kestrin" / key).string() +
                        ": No space left on device"),
              std::string::npos)
        << full;
    const std::string readOnly = ReadAll(scratch / "ro.err");
    EXPECT_NE(readOnly.find(": Read-only file system"), std::string::npos) << readOnly;
}

// Killed at any moment while it saves, a run leaves a saved analysis that is whole: the one before,
// or the new one.
TEST_F(CliTest, AKilledSaveLeavesAWholeSavedAnalysis) {
    TempDir appData;
    // Puts a whole analysis in place first, so that a run killed before it has written anything
    // still leaves a file to check.
    const ProcessResult first = Cli({"analyze", Sample().string(), "--save"}, appData.path());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const fs::path saved = appData.path() / "Kestrin" / SampleKey();
    // Times one complete run with --save, to spread the kills below over its length.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Cli({"analyze", Sample().string(), "--save"}, appData.path()).exitCode, 0);
    const auto whole = std::chrono::steady_clock::now() - started;
    for (int step = 1; step <= 20; ++step) {
        SCOPED_TRACE(step);
        ChildProcess run({KESTRIN_CLI, "analyze", Sample().string(), "--save"}, Env(appData.path()), Scratch());
        // Waits one twentieth longer in each round: if a whole run takes 400 ms, the kills come
        // after 20, 40 and so on up to 400 ms. The multiplication comes before the division, so
        // that the integer duration loses almost nothing.
        std::this_thread::sleep_for(whole * step / 20);
        ::kill(run.pid(), SIGKILL);
        // The child must be gone before the file is looked at, so that the check does not read it
        // while it could still be written.
        run.Wait();
        // dump-pack has to read the saved file through, so its exit code serves as the test of
        // whether the file is whole. Whether it is the old or the new one makes no difference.
        const ProcessResult dumped = Cli({"dump-pack", saved.string()});
        EXPECT_EQ(dumped.exitCode, 0) << dumped.out;
    }
}

} // namespace
} // namespace kestrin::test
