// The file queue of a run: which files below a folder it lists, in which order, and what it hands
// out.

#include "TestSupport.h"

#include "app/unitFileEnumator.h"
#include "platform/Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders too. The content is a few bytes, so these files count as
// small in the queue's order.
void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << ".class public LA;\n";
}

// Enumerates root for ".smali" and drains the queue: the paths relative to the root, in order.
class Listing {
public:
    // The extension is given without its dot, which SetFileExt adds. files_ already exists here,
    // as its default initializer runs before this body.
    explicit Listing(const test::TempDir& dir) : root_(dir.u16()) {
        files_->SetRootPath(root_);
        files_->SetFileExt(u"smali");
    }

    // Takes files until the empty path that marks the end of the queue. All fetches come from the
    // calling thread, so the queue sees a single worker. The root is checked before it is cut off,
    // since the cut goes by length alone.
    std::vector<std::string> Drain() {
        files_->StartEnum();
        const UnicodeString root = files_->RootPath();
        std::vector<std::string> relative;
        for (UnicodeString path = files_->FetchFile(); !path.empty(); path = files_->FetchFile()) {
            EXPECT_EQ(path.substr(0, root.size()), root);
            relative.push_back(platform::UnicodeToAnsi(path.substr(root.size())));
        }
        return relative;
    }
    TFileEnumator& files() { return *files_; }

private:
    UnicodeString root_;
    ItemPtr<TFileEnumator> files_ = MakeItem<TFileEnumator>();
};

// The separator is added only when missing, and an empty root stays empty: a lone "/" would make
// it the root of the file system.
TEST(FileEnumator, RootPathEndsWithSeparator) {
    auto files = MakeItem<TFileEnumator>();
    files->SetRootPath(u"/data/apk");
    EXPECT_EQ(files->RootPath(), u"/data/apk/");
    files->SetRootPath(u"/data/apk/");
    EXPECT_EQ(files->RootPath(), u"/data/apk/");
    files->SetRootPath(u"");
    EXPECT_EQ(files->RootPath(), u"");
}

TEST(FileEnumator, FileExtRules) {
    struct Case {
        std::u16string_view value;
        std::u16string_view ext;
    };
    // One object serves all cases, so each value must also fully replace the one before it.
    auto files = MakeItem<TFileEnumator>();
    // A plain word gets a leading dot and one that has it is kept. The odd values are fixed as
    // they are: "." and ".." become empty, the empty text becomes ".", and "tar.gz", with a dot
    // inside, gets none in front.
    for (const Case& c : std::vector<Case>{
             {u"smali", u".smali"},
             {u".smali", u".smali"},
             {u".", u""},
             {u"..", u""},
             {u"", u"."},
             {u"tar.gz", u"tar.gz"},
         }) {
        files->SetFileExt(c.value);
        EXPECT_EQ(files->FileExt(), c.ext) << platform::UnicodeToAnsi(c.value);
    }
}

TEST(FileEnumator, FetchFileAnswersRootPlusRelativePath) {
    test::TempDir dir;
    Touch(dir.path() / "smali" / "a" / "B.smali");
    Listing listing(dir);
    listing.files().StartEnum();
    EXPECT_EQ(listing.files().TotalFileCount(), 1);
    EXPECT_EQ(listing.files().FetchFile(), platform::IncludeTrailingPathDelim(dir.u16()) + u"smali/a/B.smali");
    EXPECT_EQ(listing.files().FetchFile(), u"");
    // Count is what is still queued, so it falls to 0 with the last fetch, unlike the total below.
    EXPECT_EQ(listing.files().Count(), 0);
    // The total is the last enumeration's, however far the queue has been drained.
    EXPECT_EQ(listing.files().TotalFileCount(), 1);
}

// The comparison is exact in case, and a file named just ".smali" counts as having the extension.
// The result is in name order, not in the order of creation: '.' sorts before capitals, and those
// before small letters. The file system must tell "Foo.SMALI" from "Foo.smali".
TEST(FileEnumator, OnlyTheExactExtensionIsQueued) {
    test::TempDir dir;
    for (const char* name : {"Foo.SMALI", "Foo.smali.bak", "Foo.smalix", "smali", ".smali", "Foo.smali",
                             ".hidden.smali", ".dir/In.smali", "x.smali/y.smali", "x.smali/z.txt"})
        Touch(dir.path() / name);
    // A folder named like a smali file is entered, not queued.
    EXPECT_EQ(Listing(dir).Drain(), (std::vector<std::string>{
                                        ".dir/In.smali",
                                        ".hidden.smali",
                                        ".smali",
                                        "Foo.smali",
                                        "x.smali/y.smali",
                                    }));
}

// With nothing queued the fetch has to return the empty path; a worker that waited here would
// never finish.
TEST(FileEnumator, EmptyRootGivesNothingAtOnce) {
    test::TempDir dir;
    Listing listing(dir);
    listing.files().StartEnum();
    EXPECT_EQ(listing.files().TotalFileCount(), 0);
    EXPECT_EQ(listing.files().FetchFile(), u"");
}

TEST(FileEnumator, MissingRootGivesNothing) {
    test::TempDir dir;
    auto files = MakeItem<TFileEnumator>();
    files->SetRootPath(dir.u16("absent"));
    files->SetFileExt(u".smali");
    files->StartEnum();
    EXPECT_EQ(files->TotalFileCount(), 0);
    // A root that does not exist is treated as an empty one and sets no error code.
    EXPECT_EQ(files->ErrCode(), 0u);
    EXPECT_EQ(files->FetchFile(), u"");
}

// A folder is listed at its own place among its siblings: all of "b", with "b/d" inside it, comes
// between "a.smali" and "c.smali". Putting files before folders would change the order in which a
// run takes them.
TEST(FileEnumator, SubfolderFilesComeBeforeTheEntriesAfterIt) {
    test::TempDir dir;
    for (const char* name : {"a.smali", "b/c.smali", "b/d/e.smali", "b/f.smali", "c.smali", "d/a.smali", "z.smali"})
        Touch(dir.path() / name);
    EXPECT_EQ(Listing(dir).Drain(), (std::vector<std::string>{
                                        "a.smali",
                                        "b/c.smali",
                                        "b/d/e.smali",
                                        "b/f.smali",
                                        "c.smali",
                                        "d/a.smali",
                                        "z.smali",
                                    }));
}

// Writes a file of exactly this size; only the size matters for the order.
void WriteBytes(const fs::path& file, size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << std::string(size, 'x');
}

TEST(FileEnumator, LargeFilesComeFirstLargestFirstWithinTheirBudget) {
    test::TempDir dir;
    constexpr size_t MB = 1u << 20;
    // Ties the sizes below to the budget: 5 MB and 4 MB together pass it, 5 MB and half a MB fit.
    // If the budget is changed, this fails to compile rather than letting the expected orders go
    // wrong.
    static_assert(5 * MB + 4 * MB > TFileEnumator::LargeFileBudget &&
                  5 * MB + MB / 2 <= TFileEnumator::LargeFileBudget);
    Touch(dir.path() / "a.smali");
    WriteBytes(dir.path() / "b/four.smali", 4 * MB);
    WriteBytes(dir.path() / "b/half.smali", MB / 2);
    Touch(dir.path() / "c.smali");
    WriteBytes(dir.path() / "d/five.smali", 5 * MB);
    Touch(dir.path() / "e.smali");
    // One worker, done with each file when it asks for the next: the large ones first.
    EXPECT_EQ(Listing(dir).Drain(), (std::vector<std::string>{"d/five.smali", "b/four.smali", "b/half.smali", "a.smali",
                                                              "c.smali", "e.smali"}));

    // A worker holding the largest: another gets no large file that would pass the budget with
    // it, but small files, and that one at the end rather than nothing.
    Listing listing(dir);
    listing.files().StartEnum();
    const size_t root = listing.files().RootPath().size();
    // An empty path is passed on as it is, because substr would throw for a start beyond its end.
    const auto fetch = [&] {
        const UnicodeString path = listing.files().FetchFile();
        return path.empty() ? std::string() : platform::UnicodeToAnsi(path.substr(root));
    };
    std::string busy;
    // The queue tells workers apart by their thread. This one takes a single file and never asks
    // again, so its 5 MB stay charged to the budget even after the thread has ended.
    std::thread([&] { busy = fetch(); }).join();
    EXPECT_EQ(busy, "d/five.smali");
    std::vector<std::string> other;
    // A second worker with 5 MB already in use: "b/four.smali" would make 9 MB and is passed over,
    // "b/half.smali" makes 5.5 MB and fits. The small files follow, and the 4 MB file comes last,
    // when only it is left. Joining at once keeps the order fixed.
    std::thread([&] {
        for (std::string file = fetch(); !file.empty(); file = fetch())
            other.push_back(file);
    }).join();
    EXPECT_EQ(other, (std::vector<std::string>{"b/half.smali", "a.smali", "c.smali", "e.smali", "b/four.smali"}));
    EXPECT_EQ(listing.files().TotalFileCount(), 6);
}

// One link leads from "sub" back to the root, the other from "sub" to itself. Following them
// without keeping track of the folders visited would never end, or would list "b.smali" again
// under "sub/deeper".
TEST(FileEnumator, LoopingFolderLinkEndsAndListsEachFileOnce) {
    test::TempDir dir;
    Touch(dir.path() / "a.smali");
    Touch(dir.path() / "sub" / "b.smali");
    fs::create_directory_symlink(dir.path(), dir.path() / "sub" / "loop");
    fs::create_directory_symlink(dir.path() / "sub", dir.path() / "sub" / "deeper");
    EXPECT_EQ(Listing(dir).Drain(), (std::vector<std::string>{"a.smali", "sub/b.smali"}));
}

TEST(FileEnumator, ChangingRootOrExtensionEmptiesTheQueue) {
    test::TempDir dir;
    Touch(dir.path() / "a.smali");
    Touch(dir.path() / "b.smali");
    Listing listing(dir);
    listing.files().StartEnum();
    ASSERT_EQ(listing.files().Count(), 2);
    // The value is the one already set, yet the queue is emptied: the setter does not compare, so
    // a new StartEnum is needed after each call.
    listing.files().SetFileExt(u".smali");
    EXPECT_EQ(listing.files().Count(), 0);

    listing.files().StartEnum();
    ASSERT_EQ(listing.files().Count(), 2);
    // The same holds for the root: setting it again drops both queued files, and the fetch finds
    // nothing.
    listing.files().SetRootPath(dir.u16());
    EXPECT_EQ(listing.files().FetchFile(), u"");
}

TEST(FileEnumator, AbortBeforeTheEnumerationStartsIsNotLost) {
    // A run stopped right after it was opened asks to abort before its thread has begun to list.
    test::TempDir dir;
    Touch(dir.path() / "a.smali");
    Listing listing(dir);
    // The request is kept until a root is set. StartEnum must not clear it, or a stop that came
    // before the listing would be lost and the whole folder queued.
    listing.files().Abort();
    listing.files().StartEnum();
    EXPECT_EQ(listing.files().TotalFileCount(), 0);

    // A new root is a new listing.
    listing.files().SetRootPath(dir.u16());
    listing.files().StartEnum();
    EXPECT_EQ(listing.files().TotalFileCount(), 1);
}

} // namespace
} // namespace kestrin
