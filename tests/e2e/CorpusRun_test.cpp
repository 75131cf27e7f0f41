// The shared corpus through the analysis run, in process and with the default worker count: the
// model's counts against the test's own count of directive lines, every class's translated source
// readable, and the saved analysis loading back to the same counts. The run happens once for the
// suite; each test looks at it from one side.

#include "TestSupport.h"
#include "e2e/E2eSupport.h"

#include "app/Export.h"
#include "app/FullTextSearch.h"
#include "app/Navigation.h"
#include "code/unitCodeDataStruct.h"
#include "code/unitCodeObjDef.h"
#include "decompiler/DecompilerSupport.h"
#include "decompiler/unitSmaliDeCompiler.h"
#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "platform/Path.h"

#include <gtest/gtest.h>

#include <mutex>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrin::test {
namespace {

// Walks depth first and appends a class before whatever lies beneath it. The starting node itself
// is not tested, and the pointers collected still belong to the tree.
void CollectClasses(TDoubleDirLinkListItem* node, std::vector<TSmaliClass*>& classes) {
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next()) {
        if (c->ClassID() == ClassIDs::TSmaliClass)
            classes.push_back(static_cast<TSmaliClass*>(c));
        // The descent goes on below a class too, so a class held under another one is collected as
        // well.
        CollectClasses(c, classes);
    }
}

// Each record starts with its own line break, so the list can follow straight after a heading in a
// failure message and is empty when there are no errors.
std::string Listed(const std::vector<ErrorRecord>& errors) {
    std::ostringstream os;
    for (const ErrorRecord& e : errors)
        os << "\n  " << e;
    return os.str();
}

// The state is static because googletest builds a new fixture object for each test, while the
// analysis is run once in SetUpTestSuite and shared. A test that changed the model would change
// what the later ones see.
class CorpusRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const Corpus& corpus = SharedCorpus();
        // Without a corpus the pointers stay null and finished_ stays false; SetUp then skips each
        // test before anything reads them.
        if (corpus.folder.empty())
            return;
        // Created before TMPDIR changes, so these folders sit in the system's temporary folder.
        appData_ = std::make_unique<TempDir>();
        tmp_ = std::make_unique<TempDir>();
        appDataEnv_ = std::make_unique<ScopedEnv>("APPDATA", appData_->path().c_str());
        tmpEnv_ = std::make_unique<ScopedEnv>("TMPDIR", tmp_->path().c_str());
        // The run is created only after both variables point to the test's folders. The tests
        // below look for the translated sources under tmp_ and for the saved analysis under
        // appData_.
        parsed_ = std::make_unique<InProcessRun>();
        finished_ = parsed_->Analyse(corpus.folder);
    }
    static void TearDownTestSuite() {
        // Released in the reverse of the order of creation: the run goes while its folders still
        // exist, and the variables go before the folders they name. Resetting a pointer that was
        // never filled does nothing, so this also holds without a corpus.
        parsed_.reset();
        tmpEnv_.reset();
        appDataEnv_.reset();
        tmp_.reset();
        appData_.reset();
    }

    void SetUp() override {
        KESTRIN_REQUIRE_CORPUS(SharedCorpus());
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use parsed_
        // without checking that the analysis ended.
        ASSERT_TRUE(finished_) << "the analysis of the corpus did not end";
    }

    static fs::path Folder() { return SharedCorpus().folder; }

    static inline std::unique_ptr<TempDir> appData_;
    static inline std::unique_ptr<TempDir> tmp_;
    static inline std::unique_ptr<ScopedEnv> appDataEnv_;
    static inline std::unique_ptr<ScopedEnv> tmpEnv_;
    static inline std::unique_ptr<InProcessRun> parsed_;
    static inline bool finished_ = false;
};

TEST_F(CorpusRun, CountsEqualTheDirectiveLinesOfTheFiles) {
    // One list of errors serves both the message and the expected counts, so the two cannot
    // disagree. Errors do not stop the test, and the counts are still compared.
    const std::vector<ErrorRecord> errors = parsed_->Errors();
    EXPECT_TRUE(errors.empty()) << "the corpus reported errors:" << Listed(errors);
    EXPECT_EQ(parsed_->Counts(), ExpectedCounts(Folder(), errors));
}

TEST_F(CorpusRun, EveryClassReadsBackFromItsSourceFile) {
    TSmaliRoot* root = parsed_->run.Root();
    std::vector<TSmaliClass*> classes;
    CollectClasses(root->Source(), classes);
    // The tree walk and the run's own counter must agree first, otherwise the loop below would
    // check a different set of classes from the one the run reports.
    ASSERT_EQ(static_cast<int>(classes.size()), parsed_->run.ClassCount());

    // The translated sources must land in the temporary folder the run was given, nowhere else.
    const UnicodeString srcRoot = root->SrcRootPath();
    // The closing empty component makes the expected path end in a separator. Paths compare
    // component by component, so "x/src" and "x/src/" are unequal, and the ending matters because
    // the file name is appended to srcRoot as plain text below.
    EXPECT_EQ(fs::path(platform::UnicodeToAnsi(srcRoot)),
              tmp_->path() /
                  platform::UnicodeToAnsi(AnalysisRun::AnalysisKeyOf(platform::AnsiToUnicode(Folder().string()))) /
                  "src" / "");

    std::set<UnicodeString> names;
    int unreadable = 0;
    for (TSmaliClass* cls : classes) {
        const UnicodeString& name = cls->DeCompileFileName();
        // insert gives false for a name already in the set, so of two classes sharing a file the
        // first passes and the second is reported. Such a class is not read back.
        if (name.empty() || !names.insert(name).second) {
            ADD_FAILURE() << cls->FullName() << ": empty or shared .src name '" << platform::UnicodeToAnsi(name) << "'";
            continue;
        }
        auto code = MakeItem<TCodeFile>();
        code->ReadFromFile(srcRoot + name);
        const TDoubleDirLinkListItem* def = code->First();
        // The order of the tests matters: a file without a first node stops at the null check, and
        // the cast is reached only once the node's kind is known.
        const bool ok = def && def->ClassID() == ClassIDs::TCodeClassDef &&
                        static_cast<const TCodeClassDef*>(def)->CodeClassName() == cls->SmaliClassName();
        // The counter rises for each unreadable class, but only the first ten are reported one by
        // one; the final check still shows the full number.
        if (!ok && ++unreadable <= 10)
            ADD_FAILURE() << cls->FullName() << ": " << platform::UnicodeToAnsi(name)
                          << " does not read back into the class's definition";
        // A matching class name alone would let a bare heading through, so the definition must
        // also print more than one line.
        if (ok) {
            TextLines lines;
            code->Output(lines);
            EXPECT_GT(lines.Count(), 1) << cls->FullName();
        }
    }
    EXPECT_EQ(unreadable, 0);
}

// An export writes one file per class, each holding the lines that follow the description when the
// class is shown.
TEST_F(CorpusRun, ExportWritesEveryClassAsItIsShown) {
    TSmaliRoot* root = parsed_->run.Root();
    const std::vector<TSmaliClass*> classes = ClassesOf(*root);
    ASSERT_EQ(static_cast<int>(classes.size()), parsed_->run.ClassCount());
    TempDir out;
    // Stays false throughout, so the export has to run to its end and the totals below can be
    // exact.
    const std::atomic<bool> stop{false};
    size_t lastProgress = 0;
    std::mutex progressLock;
    const ExportResult result = ExportSources(*root, classes, platform::AnsiToUnicode(out.path().string()),
                                              ExportOptions{{}, false, 2}, stop, [&](size_t done, size_t total) {
                                                  // The lock lets the callback be entered from several
                                                  // threads. Reports may then arrive out of order, so
                                                  // the highest value is kept: 6 followed by 5 leaves
                                                  // 6.
                                                  std::lock_guard<std::mutex> guard(progressLock);
                                                  EXPECT_EQ(total, classes.size());
                                                  lastProgress = std::max(lastProgress, done);
                                              });
    EXPECT_TRUE(result.Failed.empty());
    EXPECT_EQ(result.Written, classes.size());
    EXPECT_EQ(lastProgress, classes.size());
    // The paths are matched to the classes by position: paths[i] is where classes[i] is looked for
    // below.
    const std::vector<UnicodeString> paths = ExportPathsOf(classes);
    size_t files = 0;
    // Counts files at any depth and leaves folders out. If two classes were written to the same
    // path, the count would fall short of the number of classes even though both writes succeeded.
    for (const auto& entry : fs::recursive_directory_iterator(out.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, classes.size());
    int differing = 0;
    for (size_t i = 0; i < classes.size(); ++i) {
        const TCodeDocument shown = DescribeClassDocument(*root, *classes[i]);
        // The first empty line ends the description. For the lines "a", "b", "", "c" the expected
        // text is "c" and a line break; with no empty line at all nothing is expected in the file.
        const auto blank = std::find_if(shown.Lines.begin(), shown.Lines.end(),
                                        [](const TCodeLine& line) { return line.Text.empty(); });
        std::string expected;
        for (auto line = blank == shown.Lines.end() ? blank : blank + 1; line != shown.Lines.end(); ++line)
            expected += platform::UnicodeToAnsi(line->Text) + "\n";
        const std::string written = ReadAll(out.path() / platform::UnicodeToAnsi(paths[i]));
        // Every differing class is counted, but only the first three are named.
        if (written != expected && ++differing <= 3)
            ADD_FAILURE() << classes[i]->FullName() << " is not written as it is shown";
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(CorpusRun, SavedAnalysisLoadsBackToTheSameCounts) {
    ASSERT_TRUE(parsed_->run.Save().Written);
    // The saved file is named by the key made from the corpus folder's path, the same key that
    // names the folder of translated sources.
    ASSERT_TRUE(fs::is_regular_file(
        appData_->path() / "Kestrin" /
        platform::UnicodeToAnsi(AnalysisRun::AnalysisKeyOf(platform::AnsiToUnicode(Folder().string())))));

    // A second run beside the first, so the loaded model can be compared with the one still held
    // in parsed_.
    InProcessRun loaded;
    // Must be set before Analyse, during which the observer is asked; the count of 1 below shows
    // that the question came exactly once.
    loaded.observer.loadSaved = true;
    ASSERT_TRUE(loaded.Analyse(Folder()));
    EXPECT_EQ(loaded.observer.asked, 1);
    // Loading starts no workers, so there is no start text, only the end text.
    EXPECT_EQ(loaded.observer.status.size(), 1u);
    EXPECT_TRUE(loaded.Errors().empty());
    EXPECT_EQ(loaded.Counts(), parsed_->Counts());
    // The loaded model must point to the same folder of translated sources as the run that wrote
    // them.
    EXPECT_EQ(loaded.run.Root()->SrcRootPath(), parsed_->run.Root()->SrcRootPath());
}

// Read a part at a time, the saved analysis shows every class as the whole model does, in both
// views (the Java view asks the model which classes exist, which reads more of them).
TEST_F(CorpusRun, SavedAnalysisReadInPartsShowsEveryClassAsTheWholeDoes) {
    // Saving here lets the test run on its own or in any order, without relying on another test
    // having saved first.
    parsed_->run.Save();
    TSmaliRoot* whole = parsed_->run.Root();
    std::vector<TSmaliClass*> classes;
    CollectClasses(whole->Source(), classes);
    InProcessRun parts;
    ASSERT_TRUE(parts.run.OpenSavedPartly(platform::AnsiToUnicode(Folder().string())));
    // Reduces a document to its printed text, so the comparison ignores the blocks and line
    // ranges, which belong to each model separately.
    const auto text = [](const TCodeDocument& document) {
        std::string out;
        for (const TCodeLine& line : document.Lines)
            out += platform::UnicodeToAnsi(line.Text) + "\n";
        return out;
    };
    int differ = 0;
    for (size_t i = 0; i < classes.size(); ++i) {
        TSmaliClass* cls = classes[i];
        TSmaliClass* read = parts.run.Root()->FindClassByName(cls->FullName());
        CodeView view;
        // Every 50th class in the Java view too: printing all of it takes minutes under the sanitizers.
        for (bool java : {false, true}) {
            // Positions 0, 50, 100 and so on are printed in both views, the others only in the
            // default one.
            if (java && i % 50 != 0)
                continue;
            view.Java = java;
            // A class the partly read model cannot find gives null and counts as a difference. A
            // class that differs in both views counts twice.
            const bool same = read && text(DescribeClassDocument(*parts.run.Root(), *read, view)) ==
                                          text(DescribeClassDocument(*whole, *cls, view));
            if (!same && ++differ <= 10)
                ADD_FAILURE() << cls->FullName() << (java ? " (Java)" : "") << " is not shown as in the whole model";
        }
    }
    EXPECT_EQ(differ, 0);
    // Asked last, after the loop has made the model read its parts.
    EXPECT_FALSE(parts.run.Root()->PartsDamaged());
}

// The saved follow index answers every follow as the whole, resolved model does: each class's
// subclasses and uses, the callers of every seventh method and the readers and writers of every
// seventh field, and the largest follow the corpus has.
TEST_F(CorpusRun, SavedFollowIndexAnswersAsTheWholeModel) {
    parsed_->run.Save();
    TSmaliRoot* whole = parsed_->run.Root();
    InProcessRun parts;
    ASSERT_TRUE(parts.run.OpenSavedPartly(platform::AnsiToUnicode(Folder().string())));
    // Flattens a follow tree into one text per node, parents before children, with depth starting
    // at 1. It also gives the tree back to the pool, so a caller must not use the tree afterwards.
    // A null tree yields an empty list, equal to an index answer without lines.
    const auto lines = [](TStringObj* tree) {
        std::vector<std::string> out;
        std::function<void(TDoubleDirLinkListItem*, int)> walk = [&](TDoubleDirLinkListItem* node, int depth) {
            for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next()) {
                const auto* element = static_cast<const TSmaliBase*>(static_cast<TStringObj*>(c)->Data());
                out.push_back(std::to_string(depth) + " " + element->Caption() + " " + element->GetKindName() + " " +
                              platform::UnicodeToAnsi(static_cast<TStringObj*>(c)->Str()));
                walk(c, depth + 1);
            }
        };
        if (tree)
            walk(tree, 1);
        GlobalObjPool().ReturnObj(tree, nullptr);
        return out;
    };
    // The members counter runs over methods and fields together and across classes. Starting from
    // 0, a class with five methods followed by four fields has its first method (0) and its third
    // field (7) asked.
    int asked = 0, differ = 0, members = 0;
    // An explicit stack instead of recursion. Only packages and classes are pushed, so members are
    // looked at but nothing beneath them is.
    std::vector<TDoubleDirLinkListItem*> pending{whole->Source()};
    while (!pending.empty()) {
        TDoubleDirLinkListItem* node = pending.back();
        pending.pop_back();
        for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next()) {
            TSmaliBase* element = TSmaliBase::AsSmali(c);
            if (!element)
                continue;
            if (element->ClassID() == ClassIDs::TSmaliPackage || element->ClassID() == ClassIDs::TSmaliClass)
                pending.push_back(c);
            // Stays empty for packages and for the members passed over, so the loop below asks
            // nothing about them.
            std::vector<TReferenceType> types;
            if (element->ClassID() == ClassIDs::TSmaliClass)
                types = {rtInherite, rtTypeDefine};
            else if (element->ClassID() == ClassIDs::TSmaliMethod && members++ % 7 == 0)
                types = {rtInvoke};
            else if (element->ClassID() == ClassIDs::TSmaliField && members++ % 7 == 0)
                types = {rtSetValue};
            for (TReferenceType type : types) {
                // A member by its place in its class: overloads share a path.
                TSmaliBase* read = nullptr;
                if (element->ClassID() == ClassIDs::TSmaliClass) {
                    read = parts.run.Root()->FindClassByName(element->FullName());
                } else if (TSmaliClass* cls = parts.run.Root()->FindClassByName(
                               static_cast<TSmaliBase*>(element->Parent())->FullName())) {
                    // Relies on both models keeping a class's children in the same order. With
                    // overloads at places 3 and 4, a search by name could return either, while the
                    // place tells them apart.
                    read = TSmaliBase::AsSmali(cls->GetItem(element->Parent()->IndexOf(element)));
                }
                std::vector<TSmaliRoot::FollowLine> found;
                std::vector<std::string> text;
                const bool answered = read && parts.run.Root()->FollowFromIndex(read, type, found);
                // Must build the same text, field by field, as the lambda above does for the whole
                // model, since the two lists are compared as strings.
                for (const TSmaliRoot::FollowLine& line : found)
                    text.push_back(std::to_string(line.Depth) + " " + line.Caption + " " + line.Kind + " " +
                                   platform::UnicodeToAnsi(line.Mark));
                ++asked;
                // The whole model is followed only if the index answered; a missing answer is
                // already a difference.
                if ((!answered || text != lines(whole->Follow(element, type))) && ++differ <= 10)
                    ADD_FAILURE() << element->FullName() << " follow " << static_cast<int>(type) << " differs";
            }
        }
    }
    EXPECT_EQ(differ, 0) << "of " << asked;
    TSearchResult check = parts.run.Root()->Search("kotlin.jvm.internal.Intrinsics/checkNotNullParameter", stMethod,
                                                   "java.lang.Object,java.lang.String");
    // Fatal because front() is used next, and a second match would leave open which method is
    // followed.
    ASSERT_EQ(check.size(), 1u);
    std::vector<TSmaliRoot::FollowLine> found;
    ASSERT_TRUE(parts.run.Root()->FollowFromIndex(check.front(), rtInvoke, found));
    // The answer has exactly as many lines as the limit allows, so this case exercises the index
    // at the limit.
    EXPECT_EQ(found.size(), static_cast<size_t>(TSmaliRoot::MaxFollowNodes));
}

// The searches that fold values and find labels answer from an index in long methods. Translated
// with the index asked at once and with walks that never stop, the biggest files of the corpus
// must give the same source files, byte for byte.
void TranslateFiles(const fs::path& apk, const std::vector<fs::path>& files, const fs::path& out) {
    fs::create_directories(out);
    test::FolderSource folder(platform::IncludeTrailingPathDelim(platform::AnsiToUnicode(apk.string())));
    // Each call starts with an empty model, so the second pass cannot draw on what the first one
    // learned.
    ItemPtr<TSmaliRoot> model = MakeItem<TSmaliRoot>();
    auto* worker = NewItem<TSmaliDeCompiler>();
    worker->SmaliRoot = model.get();
    worker->SrcRootPath = platform::IncludeTrailingPathDelim(platform::AnsiToUnicode(out.string()));
    worker->FileEnumator = &folder;
    for (const fs::path& file : files) {
        worker->DeCompileFile(platform::AnsiToUnicode(file.string()));
        EXPECT_EQ(worker->ErrCode, 0u) << file;
    }
    // The folder source is a local of this function and not the worker's to keep, so the pointer
    // is cleared before the worker is destroyed. The model goes last, because the worker points to
    // it.
    worker->FileEnumator = nullptr;
    worker->Destroy();
    GlobalObjPool().ReturnChildObj(model.get(), nullptr);
}

// Binary mode keeps line endings as they are. A file that cannot be opened reads as empty, which
// is why the caller first asserts that the twin exists.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CorpusTranslation, IndexedSearchesGiveWhatWalkingGives) {
    KESTRIN_REQUIRE_CORPUS(SharedCorpus());
    std::vector<fs::path> files = SmaliFiles(SharedCorpus().folder);
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
    // Keeps the 200 biggest files, or all of them in a smaller corpus; the minimum stops resize
    // from adding empty paths.
    files.resize(std::min<size_t>(files.size(), 200));

    TempDir out;
    // The setting is not passed to TranslateFiles but stays in force between calls, so it has to
    // be set before each pass. 1 << 30 is 1,073,741,824, more than a walk through a method will
    // reach.
    SetNearestSearchWalk(1);
    TranslateFiles(SharedCorpus().folder, files, out.path() / "indexed");
    SetNearestSearchWalk(1 << 30);
    TranslateFiles(SharedCorpus().folder, files, out.path() / "walked");
    SetNearestSearchWalk(0);

    int compared = 0;
    for (const auto& entry : fs::directory_iterator(out.path() / "indexed")) {
        const fs::path twin = out.path() / "walked" / entry.path().filename();
        ASSERT_TRUE(fs::exists(twin)) << twin;
        // Compared inside EXPECT_TRUE so that a failure names the file instead of printing both
        // contents.
        EXPECT_TRUE(Bytes(entry.path()) == Bytes(twin)) << entry.path().filename() << " differs";
        ++compared;
    }
    // One output is needed for each input, so an empty folder, or two inputs written to one file,
    // cannot pass.
    EXPECT_EQ(compared, static_cast<int>(files.size()));
}

// The command line's search of smali files gives what grep gives on a real application.
TEST(CorpusGrep, SmaliHitsAreWhatGrepFinds) {
    KESTRIN_REQUIRE_CORPUS(SharedCorpus());
    const fs::path folder = SharedCorpus().folder;
    TempDir scratch;
    // Each case states one search twice: ours holds the options for the command line tool,
    // grepOptions the matching ones for grep. The pattern goes to both unchanged.
    struct Case {
        std::vector<std::string> ours;
        std::string grepOptions;
        std::string pattern;
    };
    const Case cases[] = {
        {{}, "-F", "Lkotlin/jvm/internal/Intrinsics;->checkNotNullParameter"},
        {{}, "-F", "const-string"},
        {{"--ignore-case"}, "-F -i", "LKOTLIN/jvm/Internal/intrinsics;"},
        {{"--regex"}, "-E", "^    invoke-(static|virtual)/range \\{[pv][0-9]+ \\.\\. [pv][0-9]+\\}"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{KESTRIN_CLI, "grep", folder.string(), c.pattern, "--in", "smali"};
        args.insert(args.end(), c.ours.begin(), c.ours.end());
        const ProcessResult ours = RunProcess(args, {}, scratch.path());
        ASSERT_EQ(ours.exitCode, 0) << c.pattern << ours.err;
        // Running grep inside the folder gives relative paths, and sed removes the leading "./",
        // so "./a/B.smali:12:x" becomes "a/B.smali:12:x". The pattern stands in single quotes for
        // the shell, so a new case must not contain one.
        const ProcessResult theirs = RunProcess({"sh", "-c",
                                                 "cd '" + folder.string() + "' && grep -rn --include='*.smali' " +
                                                     c.grepOptions + " -e '" + c.pattern + "' . | sed 's|^\\./||'"},
                                                {}, scratch.path());
        std::vector<std::string> expected = SplitLines(theirs.out);
        std::vector<std::string> got = SplitLines(ours.out);
        // The shell reports the exit code of sed, not of grep, so a grep that found nothing shows
        // up only here. It also keeps two empty lists from counting as agreement.
        ASSERT_GT(expected.size(), 10u) << c.pattern;
        // Both lists are sorted because the order in which files are visited is not part of what
        // is compared; repeated lines still count.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got.size(), expected.size()) << c.pattern;
        EXPECT_TRUE(got == expected) << c.pattern;
    }
}

} // namespace
} // namespace kestrin::test
