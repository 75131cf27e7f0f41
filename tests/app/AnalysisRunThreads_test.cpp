// Runs over folders that try to break the threads of a run: entries that are no files, names that
// are not UTF-8, a listing thread that fails. Each run must end, and say what it could not read.

#include "app/AnalysisRunSupport.h"

#include "app/FullTextSearch.h"

#include "platform/File.h"

#include <algorithm>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrin {
namespace {

using namespace test;

// A socket file at path, as a process listening on it leaves.
void MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Resolving on several threads gives the model one thread gives, down to the order of each
// element's list of references: 700 classes in seven packages that inherit from one another, take
// each other as parameters and fields, call each other (also methods they inherit) and read and
// write each other's fields.
TEST_F(AnalysisRunTest, ReferencesResolvedOnSeveralThreadsAreThoseOfOne) {
    constexpr int kClasses = 700;
    const auto name = [](int i) {
        return "Lp" + std::to_string(i % 7) + "/C" + std::to_string(i) + ";";
    };
    const auto parameterOf = [&](int i) {
        return name((i * 13 + 5) % kClasses);
    };
    const fs::path app = dir_.path() / "app";
    for (int i = 0; i < kClasses; ++i) {
        const int other = (i * 13 + 5) % kClasses;
        std::string text = ".class public " + name(i) + "\n.super " +
                           (i == 0 ? std::string("Ljava/lang/Object;") : name((i - 1) / 2)) + "\n\n" +
                           ".field public f:I\n.field public o:" + name(other) + "\n\n" + ".method public m(" +
                           parameterOf(i) + "I)V\n    .locals 1\n" + "    iget v0, p0, " + name((i + 1) % kClasses) +
                           "->f:I\n" + "    iput v0, p1, " + parameterOf(i) + "->f:I\n" +
                           "    invoke-virtual {p1, p0, v0}, " + name(other) + "->m(" + parameterOf(other) + "I)V\n" +
                           "    invoke-virtual {p0}, " + name(i) + "->base()V\n    return-void\n.end method\n";
        if (i == 0)
            text += "\n.method public base()V\n    .locals 0\n    return-void\n.end method\n";
        Write(app / "smali" / ("p" + std::to_string(i % 7)) / ("C" + std::to_string(i) + ".smali"), text);
    }
    ASSERT_TRUE(Analyse(app));
    ASSERT_EQ(run_.ErrorCount(), 0);
    ASSERT_TRUE(run_.Save().Written);
    const UnicodeString saved = run_.Save().File;
    std::vector<std::vector<std::string>> models;
    for (const int threads : {1, 2, 4}) {
        auto root = MakeItem<TSmaliRoot>();
        root->ReadFromFile(saved);
        root->ResolveAllRef(threads);
        models.push_back(ModelText(*root));
    }
    const std::vector<std::string>& one = models.front();
    // The model really has what the threads had to agree on.
    const auto lines = [&one](std::string_view text) {
        return std::count_if(one.begin(), one.end(),
                             [text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(lines("calls p0.C0.base (resolved)"), kClasses) << "each call of base() reaches C0's";
    EXPECT_GT(std::count_if(one.begin(), one.end(),
                            [](const std::string& line) { return line.find("<- ") != std::string::npos; }),
              4 * kClasses);
    EXPECT_EQ(models[1], one);
    EXPECT_EQ(models[2], one);
}

// Every kind of entry in one folder: each unreadable one is one error of code 3 naming it, the
// readable ones are classes, and the run ends.
TEST_F(AnalysisRunTest, AFolderOfEveryKindOfEntryEndsWithOneErrorPerUnreadableEntry) {
    const fs::path app = dir_.path() / "app";
    MakeApp(app);
    const fs::path smali = app / "smali";
    ASSERT_EQ(::mkfifo((smali / "Fifo.smali").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", smali / "Zero.smali");
    fs::create_symlink("nowhere.smali", smali / "Dangling.smali");
    MakeSocket(smali / "S.smali");
    Write(dir_.path() / "elsewhere" / "linked.txt", ".class public LLinked;\n");
    fs::create_symlink(dir_.path() / "elsewhere" / "linked.txt", smali / "Linked.smali");
    Write(smali / "Bad\xff.smali", ".class public LNotUtf8Name;\n.field public x:I\n");
    fs::create_directory_symlink(app, smali / "loop");

    ASSERT_TRUE(Analyse(app));
    const std::string root = fs::canonical(app).string() + "/smali/";
    std::vector<std::string> files;
    for (TDoubleDirLinkListItem* c = run_.Errors().First(); c; c = c->Next()) {
        const auto* err = static_cast<const TDeCompErr*>(c);
        EXPECT_EQ(err->ErrCode, 3u) << A(err->ErrFile);
        EXPECT_EQ(err->ErrLineNo, 0u);
        files.push_back(A(err->ErrFile));
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{root + "Dangling.smali", root + "Fifo.smali", root + "S.smali",
                                               root + "Zero.smali"}));
    EXPECT_EQ(run_.ClassCount(), 5);
    auto* named = static_cast<TSmaliClass*>(run_.Root()->FindSmaliClass("NotUtf8Name"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(platform::NativePath(named->SmaliFileName()), "smali/Bad\xff.smali");
    EXPECT_NE(run_.Root()->FindSmaliClass("Linked"), nullptr);
    // Shown, the name that is not UTF-8 has a replacement character.
    Write(smali / "Broken\xfe.smali", "# no class line\n.super Ljava/lang/Object;\n");
    ASSERT_TRUE(Analyse(app));
    const std::vector<std::string> lines = Output();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "发生错误的文件: " + root + "Broken\uFFFD.smali"), lines.end());
}

// A listing thread that fails is an error of the folder; the run still ends.
TEST_F(AnalysisRunTest, AFailingEnumerationEndsTheRunWithAnError) {
    MakeApp(dir_.path() / "demo");
    DebugCapture debug;
    run_.SetEnumerationHook([] { throw std::runtime_error("listing failed"); });
    ASSERT_TRUE(Analyse(dir_.path() / "demo"));
    EXPECT_EQ(Output(), (std::vector<std::string>{"发生错误的文件: " + fs::canonical(dir_.path() / "demo").string(),
                                                  "  位于文件行数: 0", "  错误 ID     : 15 (处理时发生意外错误)",
                                                  "错误总计：1 个"}));
    EXPECT_EQ(run_.ClassCount(), 0);
    EXPECT_FALSE(run_.InDecompile());
    const std::vector<UnicodeString> logged = debug.lines();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const UnicodeString& line) {
        return line.find(u"listing failed") != UnicodeString::npos;
    }));
    // The next run is a normal one.
    run_.SetEnumerationHook({});
    ASSERT_TRUE(Analyse(dir_.path() / "demo"));
    EXPECT_EQ(Output(), kCleanOutput);
}

// The full-text search prints classes on several threads at once and hands the hits over in order:
// the same hits as one thread finds, for smali files and pseudo-source alike.
TEST_F(AnalysisRunTest, TheSearchOnManyThreadsFindsWhatOneFinds) {
    const fs::path app = dir_.path() / "app";
    MakeApp(app);
    for (int i = 0; i < 40; ++i)
        Write(app / "smali" / ("com/b/C" + std::to_string(i) + ".smali"),
              ".class public Lcom/b/C" + std::to_string(i) +
                  ";\n.super Ljava/lang/Object;\n\n"
                  ".method public run()V\n    .locals 1\n    const/4 v0, 0x" +
                  std::to_string(i % 8) + "\n    return-void\n.end method\n");
    ASSERT_TRUE(Analyse(app));
    std::vector<SearchUnit> units;
    for (UnicodeString& file : SmaliFilesBelow(run_.SourcePath()))
        units.push_back(SearchUnit{std::move(file), nullptr, {}, std::nullopt});
    for (TSmaliClass* cls : ClassesOf(*run_.Root()))
        units.push_back(SearchUnit{{}, cls, cls->FullName(), std::nullopt});
    const std::optional<TextMatcher> matcher = TextMatcher::Compile({"0x[1-3]|v0 = ", true, false}, nullptr);
    ASSERT_TRUE(matcher);
    const auto search = [&](int threads) {
        std::vector<std::string> hits;
        const std::atomic<bool> stop{false};
        EXPECT_TRUE(SearchUnits(units, *matcher, run_.Root(), CodeView{}, threads, stop,
                                [&](const SearchUnit& unit, std::vector<FoundLine>& lines) {
                                    for (const FoundLine& line : lines)
                                        hits.push_back(unit.ClassName + A(unit.SmaliFile) + ":" +
                                                       std::to_string(line.Line) + ":" + line.Text);
                                    return true;
                                }));
        return hits;
    };
    const std::vector<std::string> one = search(1);
    EXPECT_GT(one.size(), 40u);
    EXPECT_EQ(search(4), one);

    // Told to stop, it ends early and says so.
    std::atomic<bool> stop{false};
    size_t handed = 0;
    EXPECT_FALSE(
        SearchUnits(units, *matcher, run_.Root(), CodeView{}, 3, stop, [&](const SearchUnit&, std::vector<FoundLine>&) {
            if (++handed == 2)
                stop.store(true);
            return true;
        }));
    EXPECT_EQ(handed, 2u);
}

} // namespace
} // namespace kestrin
