// Whole analysis runs driven as a front end drives them: open a folder, hand the posted messages
// back to the run until it has finished, then read the output lines and the counts; saving and
// loading the analysis; opening while a run goes on; stopping a run early.

#include "TestSupport.h"

#include "app/AnalysisRun.h"
#include "foundation/unitClassIDDef.h"
#include "platform/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string A(std::u16string_view text) {
    return platform::UnicodeToAnsi(text);
}

void Write(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// Three classes with four methods and three fields, and a file that is no smali file.
void MakeApp(const fs::path& folder) {
    Write(folder / "smali/com/a/Base.smali", R"(.class public Lcom/a/Base;
.super Ljava/lang/Object;
.source "Base.java"

.field protected count:I

.method public constructor <init>()V
    .locals 0
.end method
)");
    Write(folder / "smali/com/a/Child.smali", R"(.class public final Lcom/a/Child;
.super Lcom/a/Base;
.implements Ljava/lang/Runnable;

.field private static final TAG:Ljava/lang/String; = "child"
.field private name:Ljava/lang/String;

.method public constructor <init>()V
    .locals 0
.end method

.method public run()V
    .locals 1
.end method
)");
    Write(folder / "smali/Top.smali", R"(.class LTop;
.super Ljava/lang/Object;

.method static main([Ljava/lang/String;)V
    .locals 0
.end method
)");
    Write(folder / "apktool.yml", "version: 2.9.3\n");
}

const std::vector<std::string> kCleanOutput = {"没有错误发生", "  读取的类数量: 3 方法数量: 4 字段数量: 3"};

class Observer : public AnalysisObserver {
public:
    bool answer = true;
    std::vector<std::pair<std::string, std::string>> questions;
    std::vector<std::string> progressTexts;
    bool timerRunning = false;
    int finished = 0;
    // The questions and model releases in order; a release notes whether the model it announces
    // still held its class com.a.Base.
    std::vector<std::string> events;
    const AnalysisRun* run = nullptr;

    bool AskLoadSaved(std::u16string_view Text, std::u16string_view Caption) override {
        questions.emplace_back(A(Text), A(Caption));
        events.push_back("ask");
        return answer;
    }
    void ModelReleasing() override {
        events.push_back(run && run->Root()->FindSmaliClass("com.a.Base") ? "release full" : "release empty");
    }
    void ShowProgress(const UnicodeString* Text, int, int) override {
        if (Text)
            progressTexts.push_back(A(*Text));
    }
    void SetStatusText(std::u16string_view) override {}
    void StartTimer() override { timerRunning = true; }
    void StopTimer() override { timerRunning = false; }
    void RunFinished() override { ++finished; }
};

// The threads of this process, as the kernel lists them.
size_t ThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class AnalysisRunTest : public testing::Test {
protected:
    AnalysisRunTest() {
        run_.SetThreadCount(3);
        observer_.run = &run_;
    }
    ~AnalysisRunTest() override {
        // Whatever a test left in the queue belongs to the run: error records are freed by it.
        platform::PostedMessage m;
        while (queue_.Peek(m))
            run_.HandleMessage(m.Msg, m.WParam, m.LParam);
    }

    // Hands the run its messages until it reports the end; false when that does not come in time.
    bool Finish() {
        const int before = observer_.finished;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (observer_.finished == before) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            platform::PostedMessage m;
            if (queue_.Wait(m, 100ms))
                run_.HandleMessage(m.Msg, m.WParam, m.LParam);
        }
        return true;
    }
    bool Analyse(const fs::path& folder) {
        return run_.OpenApkDir(platform::AnsiToUnicode(folder.string())) && Finish();
    }

    std::vector<std::string> Output() const {
        std::vector<std::string> lines;
        for (const UnicodeString& line : run_.OutputLines())
            lines.push_back(A(line));
        return lines;
    }
    fs::path SavedFile(const std::string& name) const { return dir_.path() / "appdata" / "Kestrin" / name; }
    // The name a folder's analysis and translated files are kept under.
    static std::string Key(const fs::path& folder) {
        return A(AnalysisRun::AnalysisKeyOf(platform::AnsiToUnicode(folder.string())));
    }

    test::TempDir dir_;
    test::ScopedEnv appData_{"APPDATA", (dir_.path() / "appdata").c_str()};
    test::ScopedEnv tmpDir_{"TMPDIR", (dir_.path() / "tmp").c_str()};
    platform::MessageQueue queue_;
    Observer observer_;
    AnalysisRun run_{&queue_, &observer_};
};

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

TEST_F(AnalysisRunTest, SavedAnalysisIsLoadedOnYesAndParsedAgainOnNo) {
    const fs::path app = dir_.path() / "demo";
    MakeApp(app);
    ASSERT_TRUE(Analyse(app));
    ASSERT_TRUE(run_.Save().Written);
    ASSERT_TRUE(fs::is_regular_file(SavedFile(Key(app))));
    // The folder changes after saving: a loaded analysis shows the saved state, a new parse the folder's.
    Write(app / "smali/Extra.smali", ".class public LExtra;\n.field public x:I\n");

    observer_.answer = true;
    ASSERT_TRUE(Analyse(app));
    ASSERT_EQ(observer_.questions.size(), 1u);
    EXPECT_EQ(observer_.questions[0].first, "您指定的APK包已经解析过，是否直接读取解析文件？");
    EXPECT_EQ(observer_.questions[0].second, "确认是否重新解析");
    EXPECT_EQ(Output(), kCleanOutput);
    auto* child = static_cast<TSmaliClass*>(run_.Root()->FindSmaliClass("com.a.Child"));
    ASSERT_TRUE(SameClassID(child, &TSmaliClass::Meta));
    EXPECT_EQ(child->SuperClassRef()->SmaliObj(), run_.Root()->FindSmaliClass("com.a.Base"));

    observer_.answer = false;
    ASSERT_TRUE(Analyse(app));
    EXPECT_EQ(observer_.questions.size(), 2u);
    EXPECT_EQ(Output(), (std::vector<std::string>{"没有错误发生", "  读取的类数量: 4 方法数量: 4 字段数量: 4"}));
    // Each open announces the release of the model shown so far, after its question and before
    // anything of that model is gone.
    EXPECT_EQ(observer_.events,
              (std::vector<std::string>{"release empty", "ask", "release full", "ask", "release full"}));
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
