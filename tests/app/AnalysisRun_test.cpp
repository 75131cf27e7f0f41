// Whole analysis runs driven as a front end drives them: open a folder, hand the posted messages
// back to the run until it has finished, then read the output lines and the counts; saving and
// loading the analysis; opening while a run goes on; stopping a run early.

#include "app/AnalysisRunSupport.h"

#include "app/Navigation.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>

namespace kestrin {
namespace {

using namespace test;

TEST_F(AnalysisRunTest, CleanRunListsNoErrorAndTheCounts) {
    MakeApp(dir_.path() / "demo");
    ASSERT_TRUE(Analyse(dir_.path() / "demo"));
    EXPECT_EQ(Output(), kCleanOutput);
    EXPECT_EQ(run_.ClassCount(), 3);
    EXPECT_EQ(run_.MethodCount(), 4);
    EXPECT_EQ(run_.FieldCount(), 3);
    EXPECT_FALSE(run_.InDecompile());
    EXPECT_FALSE(observer_.timerRunning);
    // Nothing was saved yet, so nobody was asked.
    EXPECT_TRUE(observer_.questions.empty());

    // The references are resolved at the end of the run.
    auto* child = static_cast<TSmaliClass*>(run_.Root()->FindSmaliClass("com.a.Child"));
    ASSERT_TRUE(SameClassID(child, &TSmaliClass::Meta));
    ASSERT_NE(child->SuperClassRef(), nullptr);
    EXPECT_EQ(child->SuperClassRef()->SmaliObj(), run_.Root()->FindSmaliClass("com.a.Base"));

    // Each class's .src file lies in the temporary folder, below the folder's key.
    const fs::path src = dir_.path() / "tmp" / Key(dir_.path() / "demo") / "src";
    for (const char* name : {"com.a.Base.src", "com.a.Child.src", "Top.src"})
        EXPECT_TRUE(fs::is_regular_file(src / name)) << name;
}

TEST_F(AnalysisRunTest, TwoErrorsGiveSevenLines) {
    const fs::path app = dir_.path() / "broken";
    MakeApp(app);
    Write(app / "smali/Bad.smali", "# no class line\n.super Ljava/lang/Object;\n");
    Write(app / "smali/Twice.smali", ".class public LTwice;\n.field public x:I\n.class public LAgain;\n");
    ASSERT_TRUE(Analyse(app));

    const std::vector<std::string> lines = Output();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[6], "错误总计：2 个");
    // Records come in the order the workers finished their files; compare them as a set.
    using Record = std::array<std::string, 3>;
    std::vector<Record> records = {{lines[0], lines[1], lines[2]}, {lines[3], lines[4], lines[5]}};
    std::sort(records.begin(), records.end());
    const std::string root = fs::canonical(app).string() + "/";
    std::vector<Record> expected = {
        {"发生错误的文件: " + root + "smali/Bad.smali", "  位于文件行数: 2", "  错误 ID     : 8 (未定义类)"},
        {"发生错误的文件: smali/Twice.smali", "  位于文件行数: 3", "  错误 ID     : 4 (Smali 文件中重复定义 class)"},
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records, expected);
    EXPECT_EQ(run_.ErrorCount(), 2);
    // The statistics are counted, only not listed: the class read before the second .class is in.
    EXPECT_EQ(run_.ClassCount(), 4);
}

TEST_F(AnalysisRunTest, FolderWithoutSmaliFilesEndsWithZeroCounts) {
    Write(dir_.path() / "empty" / "apktool.yml", "version: 2.9.3\n");
    ASSERT_TRUE(Analyse(dir_.path() / "empty"));
    EXPECT_EQ(Output(), (std::vector<std::string>{"没有错误发生", "  读取的类数量: 0 方法数量: 0 字段数量: 0"}));
}

// The classes of the shown model by name, to tell two applications apart.
bool Holds(const AnalysisRun& run, const char* name) {
    return run.Root()->FindSmaliClass(name) != nullptr;
}

TEST_F(AnalysisRunTest, SavedAnalysisIsLoadedOnYesAndParsedAgainOnNo) {
    const fs::path app = dir_.path() / "demo";
    MakeApp(app);
    ASSERT_TRUE(Analyse(app));
    ASSERT_TRUE(run_.Save().Written);
    ASSERT_TRUE(fs::is_regular_file(SavedFile(Key(app))));
    // The folder changes after saving: the loaded analysis is brought up to date with it.
    Write(app / "smali/Extra.smali", ".class public LExtra;\n.field public x:I\n");
    const std::vector<std::string> withExtra = {"没有错误发生", "  读取的类数量: 4 方法数量: 4 字段数量: 4"};

    observer_.answer = true;
    ASSERT_TRUE(Analyse(app));
    ASSERT_EQ(observer_.questions.size(), 1u);
    EXPECT_EQ(observer_.questions[0].first, "您指定的APK包已经解析过，是否直接读取解析文件？");
    EXPECT_EQ(observer_.questions[0].second, "确认是否重新解析");
    EXPECT_EQ(Output(), withExtra);
    auto* child = static_cast<TSmaliClass*>(run_.Root()->FindSmaliClass("com.a.Child"));
    ASSERT_TRUE(SameClassID(child, &TSmaliClass::Meta));
    EXPECT_EQ(child->SuperClassRef()->SmaliObj(), run_.Root()->FindSmaliClass("com.a.Base"));

    observer_.answer = false;
    ASSERT_TRUE(Analyse(app));
    EXPECT_EQ(observer_.questions.size(), 2u);
    EXPECT_EQ(Output(), withExtra);
    // Each open announces the release of the model shown so far, after its question and before
    // anything of that model is gone.
    EXPECT_EQ(observer_.events,
              (std::vector<std::string>{"release empty", "ask", "release full", "ask", "release full"}));
}

// The progress texts that say how many files a run parses.
std::vector<std::string> ParsingTexts(const std::vector<std::string>& progress) {
    std::vector<std::string> parsing;
    for (const std::string& text : progress)
        if (text.starts_with("正在反编译所有 Smali 文件"))
            parsing.push_back(text);
    return parsing;
}

// Reopening a folder whose saved analysis is older than its smali files: only the files that
// changed or appeared are parsed, the classes of the files that went are gone, and the model is the
// one a whole run makes, element by element.
TEST_F(AnalysisRunTest, ReopeningParsesWhatChangedAndGivesTheModelOfAWholeRun) {
    const fs::path app = dir_.path() / "demo";
    MakeApp(app);
    Write(app / "smali/com/a/User.smali", R"(.class public Lcom/a/User;
.super Ljava/lang/Object;

.method public use(Lcom/a/Child;)V
    .locals 1
    iget v0, p1, Lcom/a/Child;->count:I
    invoke-virtual {p1}, Lcom/a/Child;->run()V
    return-void
.end method
)");
    ASSERT_TRUE(Analyse(app));
    ASSERT_TRUE(run_.Save().Written);

    // Changed: Child loses run() and gains a field (User's call now reaches nothing); appeared: a
    // subclass of Child in a new package; gone: Top.
    Write(app / "smali/com/a/Child.smali", R"(.class public final Lcom/a/Child;
.super Lcom/a/Base;

.field private extra:J

.method public constructor <init>()V
    .locals 0
.end method
)");
    Write(app / "smali/com/b/Grandchild.smali", R"(.class public Lcom/b/Grandchild;
.super Lcom/a/Child;

.method public grow()V
    .locals 1
    iput-wide v0, p0, Lcom/a/Child;->extra:J
    return-void
.end method
)");
    fs::remove(app / "smali/Top.smali");

    observer_.answer = true;
    observer_.progressTexts.clear();
    ASSERT_TRUE(Analyse(app));
    EXPECT_EQ(ParsingTexts(observer_.progressTexts),
              std::vector<std::string>{"正在反编译所有 Smali 文件(总计 2 个)，请稍候"});
    const std::vector<std::string> reopened = ModelText(*run_.Root());
    const std::vector<std::string> reopenedOutput = Output();
    EXPECT_TRUE(run_.Root()->Modifyed());
    EXPECT_EQ(run_.SavedAnalysisOfModel(), u"") << "the saved file no longer is the model";
    EXPECT_FALSE(Holds(run_, "Top"));

    observer_.answer = false;
    ASSERT_TRUE(Analyse(app));
    EXPECT_EQ(reopened, ModelText(*run_.Root()));
    EXPECT_EQ(reopenedOutput, Output());

    // Saved once brought up to date, the next open parses nothing and changes nothing.
    observer_.answer = true;
    ASSERT_TRUE(Analyse(app));
    ASSERT_TRUE(run_.Save().Written);
    observer_.progressTexts.clear();
    ASSERT_TRUE(Analyse(app));
    EXPECT_TRUE(ParsingTexts(observer_.progressTexts).empty());
    EXPECT_FALSE(run_.Root()->Modifyed());
    EXPECT_EQ(A(run_.SavedAnalysisOfModel()), SavedFile(Key(app)).string());
    EXPECT_EQ(reopened, ModelText(*run_.Root()));

    // A file written again with another time counts as changed, even at the same size.
    fs::last_write_time(app / "smali/com/a/Base.smali",
                        fs::last_write_time(app / "smali/com/a/Base.smali") + std::chrono::seconds(2));
    observer_.progressTexts.clear();
    ASSERT_TRUE(Analyse(app));
    EXPECT_EQ(ParsingTexts(observer_.progressTexts),
              std::vector<std::string>{"正在反编译所有 Smali 文件(总计 1 个)，请稍候"});
    EXPECT_EQ(reopened, ModelText(*run_.Root()));
}

// What the saved analysis cannot vouch for is parsed again: the classes whose code files are gone
// (a cleared temporary folder), a file that had errors, and everything of an analysis saved before
// file stamps were kept.
TEST_F(AnalysisRunTest, ReopeningParsesWhatTheSavedAnalysisCannotVouchFor) {
    const fs::path app = dir_.path() / "demo";
    MakeApp(app);
    Write(app / "smali/Broken.smali", ".class public LBroken;\n.field public x:I\n.class public LAgain;\n");
    ASSERT_TRUE(Analyse(app));
    const std::vector<std::string> whole = ModelText(*run_.Root());
    const std::vector<std::string> wholeOutput = Output();
    ASSERT_EQ(wholeOutput.back(), "错误总计：1 个");
    ASSERT_TRUE(run_.Save().Written);
    observer_.answer = true;

    fs::remove_all(dir_.path() / "tmp" / Key(app) / "src");
    observer_.progressTexts.clear();
    ASSERT_TRUE(Analyse(app));
    EXPECT_EQ(ParsingTexts(observer_.progressTexts),
              std::vector<std::string>{"正在反编译所有 Smali 文件(总计 4 个)，请稍候"});
    EXPECT_EQ(ModelText(*run_.Root()), whole);
    EXPECT_EQ(Output(), wholeOutput) << "the broken file's error is shown again";

    // Parsed again at each open while it has errors, and only it.
    ASSERT_TRUE(run_.Save().Written);
    observer_.progressTexts.clear();
    ASSERT_TRUE(Analyse(app));
    EXPECT_EQ(ParsingTexts(observer_.progressTexts),
              std::vector<std::string>{"正在反编译所有 Smali 文件(总计 1 个)，请稍候"});
    EXPECT_EQ(Output(), wholeOutput);

    // Saved before stamps were kept: it still loads, and is made again whole.
    {
        auto earlier = MakeItem<TSmaliRoot>();
        earlier->ReadFromFile(platform::AnsiToUnicode(SavedFile(Key(app)).string()));
        earlier->SetStampsKnown(false);
        ASSERT_TRUE(earlier->WriteToFile(platform::AnsiToUnicode(SavedFile(Key(app)).string()), true));
        TSmaliRoot::FileStamps stamps;
        ASSERT_FALSE(TSmaliRoot::StoredFileStamps(platform::AnsiToUnicode(SavedFile(Key(app)).string()), stamps));
    }
    observer_.progressTexts.clear();
    ASSERT_TRUE(Analyse(app));
    EXPECT_EQ(ParsingTexts(observer_.progressTexts),
              std::vector<std::string>{"正在反编译所有 Smali 文件(总计 4 个)，请稍候"});
    EXPECT_EQ(ModelText(*run_.Root()), whole);
    ASSERT_TRUE(run_.Save().Written);
    TSmaliRoot::FileStamps stamps;
    ASSERT_TRUE(TSmaliRoot::StoredFileStamps(platform::AnsiToUnicode(SavedFile(Key(app)).string()), stamps));
    EXPECT_EQ(stamps.size(), 3u) << "the three classes without errors";
    const std::vector<UnicodeString> files = SmaliFilesBelow(platform::AnsiToUnicode(app.string()));
    EXPECT_FALSE(AnalysisRun::SavedAnalysisIsCurrent(platform::AnsiToUnicode(SavedFile(Key(app)).string()),
                                                     platform::AnsiToUnicode(app.string()), files))
        << "the broken file is not vouched for";
    fs::remove(app / "smali/Broken.smali");
    EXPECT_TRUE(AnalysisRun::SavedAnalysisIsCurrent(platform::AnsiToUnicode(SavedFile(Key(app)).string()),
                                                    platform::AnsiToUnicode(app.string()),
                                                    SmaliFilesBelow(platform::AnsiToUnicode(app.string()))));
}

// A saved analysis is read a part at a time only when the whole reading would take it as it is; then
// a class found by its path is described as in the whole model, and the model is not marked changed.
TEST_F(AnalysisRunTest, AnalysisReadInPartsOnlyWhenNothingIsToBeBroughtUpToDate) {
    const fs::path app = dir_.path() / "demo";
    const UnicodeString folder = platform::AnsiToUnicode(app.string());
    MakeApp(app);
    EXPECT_FALSE(run_.OpenSavedPartly(folder)) << "nothing saved";
    ASSERT_TRUE(Analyse(app));
    ASSERT_TRUE(run_.Save().Written);
    const auto described = [this](std::string_view path) {
        TSmaliClass* cls = run_.Root()->FindClassByName(path);
        if (!cls)
            return std::string("none");
        std::string text;
        for (const TCodeLine& line : DescribeClassDocument(*run_.Root(), *cls).Lines)
            text += A(line.Text) + "\n";
        return text;
    };
    const std::string child = described("com.a.Child");

    ASSERT_TRUE(run_.OpenSavedPartly(folder));
    EXPECT_TRUE(run_.Root()->Partial());
    EXPECT_EQ(described("com.a.Child"), child);
    EXPECT_EQ(described("com.a.Nothing"), "none");
    EXPECT_TRUE(run_.Root()->Partial()) << "Base and Top are not read";
    EXPECT_FALSE(run_.Root()->Modifyed());
    EXPECT_EQ(A(run_.SavedAnalysisOfModel()), SavedFile(Key(app)).string());

    // Each of these makes the saved analysis one to bring up to date, and is undone after.
    const fs::path base = app / "smali/com/a/Base.smali";
    const fs::path code = dir_.path() / "tmp" / Key(app) / "src" / "com.a.Base.src";
    const fs::path added = app / "smali/com/a/Added.smali";
    std::string baseText, codeText;
    ASSERT_TRUE(platform::ReadWholeFile(platform::AnsiToUnicode(base.string()), baseText));
    ASSERT_TRUE(platform::ReadWholeFile(platform::AnsiToUnicode(code.string()), codeText));
    const auto baseTime = fs::last_write_time(base);
    const std::vector<std::tuple<const char*, std::function<void()>, std::function<void()>>> changes = {
        {"a file written again", [&] { fs::last_write_time(base, baseTime + std::chrono::seconds(2)); },
         [&] {
             fs::last_write_time(base, baseTime);
         }},
        {"a file gone", [&] { fs::remove(base); },
         [&] {
             Write(base, baseText);
             fs::last_write_time(base, baseTime);
         }},
        {"a file added", [&] { Write(added, ".class public Lcom/a/Added;\n.super Ljava/lang/Object;\n"); },
         [&] {
             fs::remove(added);
         }},
        {"a code file gone", [&] { fs::remove(code); },
         [&] {
             Write(code, codeText);
         }},
    };
    for (const auto& [what, change, undo] : changes) {
        SCOPED_TRACE(what);
        change();
        EXPECT_FALSE(run_.OpenSavedPartly(folder));
        undo();
        EXPECT_TRUE(run_.OpenSavedPartly(folder));
    }

    // Saved before the stamps were kept.
    auto earlier = MakeItem<TSmaliRoot>();
    earlier->ReadFromFile(platform::AnsiToUnicode(SavedFile(Key(app)).string()));
    earlier->SetStampsKnown(false);
    ASSERT_TRUE(earlier->WriteToFile(platform::AnsiToUnicode(SavedFile(Key(app)).string()), true));
    EXPECT_FALSE(run_.OpenSavedPartly(folder));
}

// Runs a scope in another working folder.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(before_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path before_;
};

TEST_F(AnalysisRunTest, SavedFileIsNamedAfterTheFolderHoweverItIsWritten) {
    MakeApp(dir_.path() / "demo");
    WorkingFolder cd(dir_.path());
    for (const std::string& path : {(dir_.path() / "demo").string() + "/", std::string("./demo")}) {
        SCOPED_TRACE(path);
        fs::remove_all(dir_.path() / "appdata");
        ASSERT_TRUE(run_.OpenApkDir(platform::AnsiToUnicode(path)));
        ASSERT_TRUE(Finish());
        EXPECT_EQ(Output(), kCleanOutput);
        ASSERT_TRUE(run_.Save().Written);
        EXPECT_TRUE(fs::is_regular_file(SavedFile(Key(dir_.path() / "demo"))));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "appdata" / "Kestrin"), fs::directory_iterator()),
                  1);
        EXPECT_TRUE(fs::is_directory(dir_.path() / "tmp" / Key(dir_.path() / "demo") / "src"));
    }
}

// Two folders of one name in different places (APKTool's usual "out"): each has its own saved
// analysis and its own translated files, whichever is saved or opened first.
TEST_F(AnalysisRunTest, FoldersOfOneNameKeepTheirOwnAnalyses) {
    const fs::path a = dir_.path() / "a" / "out";
    const fs::path b = dir_.path() / "b" / "out";
    MakeApp(a);
    MakeApp(b);
    Write(a / "smali/OnlyA.smali", ".class public LOnlyA;\n");
    Write(b / "smali/OnlyB.smali", ".class public LOnlyB;\n");
    for (const auto& [first, second, firstClass, secondClass] :
         {std::tuple{a, b, "OnlyA", "OnlyB"}, std::tuple{b, a, "OnlyB", "OnlyA"}}) {
        SCOPED_TRACE(first.string());
        fs::remove_all(dir_.path() / "appdata");
        observer_.questions.clear();
        observer_.answer = true;
        ASSERT_TRUE(Analyse(first));
        const UnicodeString firstSrc = run_.Root()->SrcRootPath();
        ASSERT_TRUE(run_.Save().Written);
        // The other folder is not offered the first one's analysis.
        ASSERT_TRUE(Analyse(second));
        EXPECT_TRUE(observer_.questions.empty());
        EXPECT_TRUE(Holds(run_, secondClass));
        EXPECT_FALSE(Holds(run_, firstClass));
        EXPECT_NE(run_.Root()->SrcRootPath(), firstSrc);
        ASSERT_TRUE(run_.Save().Written);
        EXPECT_TRUE(fs::is_regular_file(SavedFile(Key(first))));
        EXPECT_TRUE(fs::is_regular_file(SavedFile(Key(second))));
        // Each loads its own.
        for (const auto& [folder, own, other] :
             {std::tuple{first, firstClass, secondClass}, std::tuple{second, secondClass, firstClass}}) {
            const size_t asked = observer_.questions.size();
            ASSERT_TRUE(Analyse(folder));
            EXPECT_EQ(observer_.questions.size(), asked + 1);
            EXPECT_TRUE(Holds(run_, own));
            EXPECT_FALSE(Holds(run_, other));
            EXPECT_EQ(run_.Root()->SourceFolder(), platform::AnsiToUnicode(fs::canonical(folder).string()));
        }
    }
}

// An analysis saved under the folder's plain name, as earlier versions kept it, still loads for its
// own folder and for no other; saved again, it goes under the folder's key.
TEST_F(AnalysisRunTest, AnAnalysisSavedUnderThePlainNameLoadsOnlyForItsFolder) {
    const fs::path a = dir_.path() / "a" / "out";
    const fs::path b = dir_.path() / "b" / "out";
    MakeApp(a);
    MakeApp(b);
    Write(a / "smali/OnlyA.smali", ".class public LOnlyA;\n");
    ASSERT_TRUE(Analyse(a));
    ASSERT_TRUE(run_.Save().Written);
    {
        // What an earlier version wrote: the same model, no folder named, under the plain name.
        auto earlier = MakeItem<TSmaliRoot>();
        earlier->ReadFromFile(platform::AnsiToUnicode(SavedFile(Key(a)).string()));
        earlier->SetSourceFolder(u"");
        ASSERT_TRUE(earlier->WriteToFile(platform::AnsiToUnicode(SavedFile("out").string()), true));
        fs::remove(SavedFile(Key(a)));
        ASSERT_EQ(TSmaliRoot::StoredSourceFolder(platform::AnsiToUnicode(SavedFile("out").string())), u"");
    }
    observer_.answer = true;
    ASSERT_TRUE(Analyse(b));
    EXPECT_TRUE(observer_.questions.empty()) << "b lacks OnlyA.smali: the analysis is not b's";
    EXPECT_FALSE(Holds(run_, "OnlyA"));

    ASSERT_TRUE(Analyse(a));
    EXPECT_EQ(observer_.questions.size(), 1u);
    EXPECT_TRUE(Holds(run_, "OnlyA"));
    EXPECT_EQ(Output(), (std::vector<std::string>{"没有错误发生", "  读取的类数量: 4 方法数量: 4 字段数量: 3"}));
    const AnalysisRun::SaveResult saved = run_.Save();
    EXPECT_TRUE(saved.Written);
    EXPECT_EQ(A(saved.File), SavedFile(Key(a)).string());
    EXPECT_EQ(TSmaliRoot::StoredSourceFolder(saved.File), platform::AnsiToUnicode(fs::canonical(a).string()));

    // A plain-named file that names another folder is that folder's.
    fs::remove(SavedFile(Key(a)));
    fs::rename(SavedFile("out"), SavedFile("keep"));
    auto other = MakeItem<TSmaliRoot>();
    other->ReadFromFile(platform::AnsiToUnicode(SavedFile("keep").string()));
    other->SetSourceFolder(u"/somewhere/else/out");
    ASSERT_TRUE(other->WriteToFile(platform::AnsiToUnicode(SavedFile("out").string()), true));
    const size_t asked = observer_.questions.size();
    ASSERT_TRUE(Analyse(a));
    EXPECT_EQ(observer_.questions.size(), asked);
}

// A save the system refuses names the file and the reason, and leaves the saved analysis as it was.
TEST_F(AnalysisRunTest, ASaveThatFailsSaysWhyAndKeepsTheSavedAnalysis) {
    const fs::path app = dir_.path() / "demo";
    MakeApp(app);
    ASSERT_TRUE(Analyse(app));
    ASSERT_TRUE(run_.Save().Written);
    const fs::path file = SavedFile(Key(app));
    std::ifstream in(file, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), {});

    Write(app / "smali/Extra.smali", ".class public LExtra;\n");
    observer_.answer = false;
    ASSERT_TRUE(Analyse(app));
    AnalysisRun::SaveResult failed;
    {
        ScopedFileSizeLimit limit(before.size() / 2);
        failed = run_.Save();
    }

    EXPECT_FALSE(failed.Written);
    EXPECT_EQ(failed.Error, EFBIG);
    EXPECT_EQ(A(failed.File), file.string());
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file left";
    EXPECT_TRUE(run_.Root()->Modifyed()) << "still to be saved";
    EXPECT_TRUE(run_.Save().Written);

    // An application-data folder that cannot be made.
    test::ScopedEnv blocked("APPDATA", (dir_.path() / "apk-file").c_str());
    Write(dir_.path() / "apk-file", "a file where the folder should be");
    Write(app / "smali/More.smali", ".class public LMore;\n");
    ASSERT_TRUE(Analyse(app));
    const AnalysisRun::SaveResult refused = run_.Save();
    EXPECT_FALSE(refused.Written);
    EXPECT_EQ(refused.Error, ENOTDIR);
}

// The pseudo-source shown for a class is its own or a line saying why it is not there: never what
// another run of the folder wrote for other smali text, nor nothing without a word.
TEST_F(AnalysisRunTest, ACodeFileThatIsMissingOrOfOtherTextIsNotShown) {
    const fs::path app = dir_.path() / "demo";
    MakeApp(app);
    ASSERT_TRUE(Analyse(app));
    ASSERT_TRUE(run_.Save().Written);
    const auto described = [this](const char* name) {
        TextLines lines;
        DescribeClass(*run_.Root(), *static_cast<TSmaliClass*>(run_.Root()->FindSmaliClass(name)), lines);
        return A(lines.Texts().back());
    };
    EXPECT_EQ(described("com.a.Base"), "  }");

    // Base's code file replaced by another class's (the smali file unchanged, so it is not parsed again).
    const std::string src = A(run_.Root()->SrcRootPath());
    fs::copy_file(src + "com.a.Child.src", src + "com.a.Base.src", fs::copy_options::overwrite_existing);
    observer_.answer = true;
    ASSERT_TRUE(Analyse(app));
    EXPECT_EQ(described("com.a.Base"),
              "// 伪代码文件 " + src + "com.a.Base.src 与本次分析的 smali 文件不符，请重新解析");
    EXPECT_EQ(described("com.a.Child"), "  }") << "an unchanged class shows its code";
    fs::remove(src + "Top.src");
    EXPECT_EQ(described("Top"), "// 伪代码文件 " + src + "Top.src 无法读取：No such file or directory");
}

// Analysing a folder again leaves a code file whose translation is the same as it is, and replaces
// one whose smali file changed and one that holds something else.
TEST_F(AnalysisRunTest, AnalysingAgainRewritesOnlyTheCodeFilesThatDiffer) {
    const fs::path app = dir_.path() / "demo";
    MakeApp(app);
    ASSERT_TRUE(Analyse(app));
    const fs::path src = dir_.path() / "tmp" / Key(app) / "src";
    const auto ReadAll = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const auto inode = [&](const char* name) {
        struct stat st {};
        EXPECT_EQ(::stat((src / name).c_str(), &st), 0) << name;
        return st.st_ino;
    };
    const auto child = inode("com.a.Child.src"), base = inode("com.a.Base.src"), top = inode("Top.src");
    const std::string childText = ReadAll(src / "com.a.Child.src"), baseText = ReadAll(src / "com.a.Base.src");

    Write(app / "smali/com/a/Base.smali", R"(.class public Lcom/a/Base;
.super Ljava/lang/Object;

.field protected total:J
)");
    fs::copy_file(src / "com.a.Child.src", src / "Top.src", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(Analyse(app));

    EXPECT_EQ(inode("com.a.Child.src"), child) << "the same translation: left as it was";
    EXPECT_NE(inode("com.a.Base.src"), base);
    EXPECT_NE(ReadAll(src / "com.a.Base.src"), baseText);
    EXPECT_NE(inode("Top.src"), top);
    EXPECT_NE(ReadAll(src / "Top.src"), childText);
    for (const char* name : {"com.a.Base", "com.a.Child", "Top"}) {
        TextLines lines;
        DescribeClass(*run_.Root(), *static_cast<TSmaliClass*>(run_.Root()->FindSmaliClass(name)), lines);
        EXPECT_EQ(A(lines.Texts().back()), "  }") << name << " shows its code";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(src), {}), 3) << "no temporary left behind";
}

// Code files that cannot be written: each file is reported, and its class says why instead of code.
TEST_F(AnalysisRunTest, CodeFilesThatCannotBeWrittenAreReportedAndExplained) {
    const fs::path app = dir_.path() / "demo";
    MakeApp(app);
    Write(dir_.path() / "tmp" / Key(app) / "src", "a file where the folder should be");
    ASSERT_TRUE(Analyse(app));
    const std::vector<std::string> lines = Output();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.back(), "错误总计：3 个");
    for (size_t i = 0; i < 9; i += 3) {
        EXPECT_EQ(lines[i + 2], "  错误 ID     : 14 (伪代码文件写入失败)");
    }
    TextLines description;
    DescribeClass(*run_.Root(), *static_cast<TSmaliClass*>(run_.Root()->FindSmaliClass("Top")), description);
    EXPECT_EQ(A(description.Texts().back()),
              "// 伪代码文件 " + A(run_.Root()->SrcRootPath()) + "Top.src 未能写入：Not a directory");
}

TEST_F(AnalysisRunTest, OpenIsRefusedWhileARunGoesOn) {
    MakeApp(dir_.path() / "demo");
    MakeApp(dir_.path() / "other");
    Write(dir_.path() / "other/smali/Extra.smali", ".class public LExtra;\n");
    EXPECT_FALSE(run_.OpenApkDir(u""));
    ASSERT_TRUE(run_.OpenApkDir(platform::AnsiToUnicode((dir_.path() / "demo").string())));
    EXPECT_TRUE(run_.InDecompile());
    EXPECT_FALSE(run_.OpenApkDir(platform::AnsiToUnicode((dir_.path() / "other").string())));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Output(), kCleanOutput);
    EXPECT_EQ(A(run_.SourcePath()), fs::canonical(dir_.path() / "demo").string());
}

TEST_F(AnalysisRunTest, StopEndsTheRunAndLeavesNoThreads) {
    // Enough files that the run is still going when it is stopped.
    const fs::path big = dir_.path() / "big";
    std::string body = ".class public Lbig/C;\n.super Ljava/lang/Object;\n";
    for (int m = 0; m < 50; ++m)
        body += ".method public m" + std::to_string(m) + "(IJ)V\n    .locals 2\n    monitor-enter p0\n.end method\n";
    for (int i = 0; i < 600; ++i)
        Write(big / "smali" / ("C" + std::to_string(i) + ".smali"), body);
    // Listed first, so its error record is posted before the stop.
    Write(big / "smali" / "Bad.smali", ".super Ljava/lang/Object;\n");
    MakeApp(dir_.path() / "demo");
    run_.Stop(); // idle: nothing to stop
    const size_t threadsBefore = ThreadCount();

    // Stopped while enumerating, and once the workers have started.
    for (const bool waitForWorkers : {false, true}) {
        SCOPED_TRACE(waitForWorkers ? "translating" : "enumerating");
        observer_.progressTexts.clear();
        const int finishedBefore = observer_.finished;
        ASSERT_TRUE(run_.OpenApkDir(platform::AnsiToUnicode(big.string())));
        if (waitForWorkers) {
            const auto started = [&] {
                return std::any_of(observer_.progressTexts.begin(), observer_.progressTexts.end(),
                                   [](const std::string& t) { return t.starts_with("正在反编译所有 Smali 文件"); });
            };
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (!started() && std::chrono::steady_clock::now() < deadline) {
                platform::PostedMessage m;
                if (queue_.Wait(m, 100ms))
                    run_.HandleMessage(m.Msg, m.WParam, m.LParam);
            }
            ASSERT_TRUE(started());
        }
        run_.Stop();
        EXPECT_FALSE(run_.InDecompile());
        EXPECT_FALSE(observer_.timerRunning);
        EXPECT_EQ(observer_.finished, finishedBefore);

        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (ThreadCount() > threadsBefore && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_LE(ThreadCount(), threadsBefore);

        // The stopped run's late messages, its error record among them, change nothing; the next
        // run counts only its own.
        ASSERT_TRUE(Analyse(dir_.path() / "demo"));
        EXPECT_EQ(Output(), kCleanOutput);
    }
}

} // namespace
} // namespace kestrin
