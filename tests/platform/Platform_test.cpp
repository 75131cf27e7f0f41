/*
 * These tests run the platform layer against the real system: text conversion, paths, files,
 * folders, process settings and the clock. Tests that touch the disk work in a TempDir, whose
 * u16() gives the UTF-16 name the platform calls take, while path() gives the same place to the
 * standard library or to plain system calls. Setup and checks often go through that second way, so
 * a fault in the platform code cannot hide itself by being used on both sides. Tests of folder
 * choice set environment variables through ScopedEnv, and those of the detail functions pass in
 * the folder or value that would otherwise come from the machine.
 */
#include "TestSupport.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrin::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(Text, RoundTripsAsciiAndCjk) {
    for (const std::string text : {"", "Ljava/lang/String;", "微软雅黑 – ünïcode", "emoji 😀"}) {
        const UnicodeString wide = AnsiToUnicode(text);
        EXPECT_EQ(UnicodeToAnsi(wide), text);
    }
    EXPECT_EQ(AnsiToUnicode("微软"), u"微软");
    // U+1F600 becomes the two units D83D DE00, so size() counts units and not characters.
    EXPECT_EQ(AnsiToUnicode("😀").size(), 2u) << "a code point above U+FFFF takes a surrogate pair";
}

TEST(Text, DamagedInputBecomesReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xFFb" would
    // be read as one escape. The length 3 covers a, FF and b.
    EXPECT_EQ(AnsiToUnicode(std::string("a\xFF"
                                        "b",
                                        3)),
              u"a\uFFFDb");
    // E5 BE is the start of a three-byte sequence, and the two bytes together give one U+FFFD.
    // Paths differ: there a cut sequence shows one U+FFFD for each byte, because each byte has to
    // be found again.
    EXPECT_EQ(AnsiToUnicode(std::string("\xE5\xBE", 2)), u"\uFFFD") << "a sequence cut short";
    // Both sides need an explicit length, since a string built from a bare literal would stop at
    // the NUL and compare only "a".
    EXPECT_EQ(AnsiToUnicode(std::string("a\0b", 3)), UnicodeString(u"a\0b", 3)) << "NUL is a character";
    // EF BF BD is U+FFFD in UTF-8. The unit D800 has no partner, as x is no low surrogate, so it
    // alone is replaced and x survives.
    EXPECT_EQ(UnicodeToAnsi(UnicodeString(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx") << "lone surrogate";
}

// Names are bytes to the system: whatever they hold must lead back to the same bytes, and show with
// U+FFFD where they are not UTF-8.
TEST(Path, NamesThatAreNotUtf8LeadBackToTheirBytes) {
    struct Case {
        const char* what;
        std::string native;
        UnicodeString shown;
    };
    // Damage is counted by the byte. ED B0 80 has the shape of a three-byte sequence but would
    // decode to a surrogate, which UTF-8 forbids, so it shows as three replacements, and all three
    // bytes must still come back from NativePath.
    const Case cases[] = {
        {"ascii", "out/A.smali", u"out/A.smali"},
        {"utf-8", "\xe7\x9b\xae\xe5\xbd\x95/\xf0\x9f\x98\x80.smali", u"目录/\U0001F600.smali"},
        {"a stray byte", "Bad\xff.smali", u"Bad\uFFFD.smali"},
        {"a cut sequence at the end", "x\xe7\x9b", u"x\uFFFD\uFFFD"},
        {"a lone continuation byte",
         "\x80"
         "a",
         u"\uFFFDa"},
        {"an encoded surrogate", "\xed\xb0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"latin-1",
         "caf"
         "\xe9",
         u"caf\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UnicodeString path = PathFromNative(c.native);
        // Only NativePath restores the bytes. DisplayPath and UnicodeToAnsi lose them, so their
        // results must not be used to open a file whose name is not UTF-8.
        EXPECT_EQ(NativePath(path), c.native);
        EXPECT_EQ(DisplayPath(path), c.shown);
        EXPECT_EQ(UnicodeToAnsi(path), UnicodeToAnsi(c.shown)) << "text output shows the replacement too";
    }
    // A real character above U+FFFF keeps its low surrogate: it is no kept byte.
    EXPECT_EQ(NativePath(u"\U0001DC80"), "\xf0\x9d\xb2\x80");
}

TEST(Path, JoinPutsExactlyOneSeparatorBetweenParts) {
    struct Case {
        UnicodeString dir, name, expected;
    };
    // With a separator on both sides one is dropped. An empty folder adds none, as "/a" would turn
    // a relative name into one at the root, while an empty name still leaves the folder with its
    // separator.
    const Case cases[] = {
        {u"/tmp", u"a", u"/tmp/a"}, {u"/tmp/", u"a", u"/tmp/a"}, {u"/tmp/", u"/a", u"/tmp/a"},
        {u"", u"a", u"a"},          {u"/tmp", u"", u"/tmp/"},    {u"rel", u"x/y", u"rel/x/y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathJoin(c.dir, c.name), c.expected);
    EXPECT_EQ(IncludeTrailingPathDelim(u"/a"), u"/a/");
    EXPECT_EQ(IncludeTrailingPathDelim(u"/a/"), u"/a/");
    // An empty path stays empty, for a lone "/" would mean the root folder.
    EXPECT_EQ(IncludeTrailingPathDelim(u""), u"");
}

TEST(File, WritesReadsAndSizes) {
    TempDir dir;
    const UnicodeString path = dir.u16("data.bin");
    File out;
    ASSERT_TRUE(out.Open(path, FileMode::CreateWrite));
    EXPECT_EQ(out.Write("hello world", 11), 11);
    out.Close();

    EXPECT_EQ(out.OpenedStamp(), FileStamp{}) << "only a file opened for reading knows its stamp";

    File in;
    ASSERT_TRUE(in.Open(path, FileMode::OpenRead));
    EXPECT_EQ(in.Size(), 11);
    FileStamp now;
    // Stamp() is asked for now, OpenedStamp() was kept from the opening. They agree here because
    // nothing has written to the file in between.
    ASSERT_TRUE(in.Stamp(now));
    EXPECT_EQ(in.OpenedStamp(), now) << "the stamp taken when it was opened";
    // A move takes the kept stamp along with the open file and leaves the source with an empty
    // stamp. The file then moves back into the same object, and the seek and reads below prove
    // that it is still open there.
    File moved(std::move(in));
    EXPECT_EQ(moved.OpenedStamp(), now);
    EXPECT_EQ(in.OpenedStamp(), FileStamp{});
    in = std::move(moved);
    // The buffer is zeroed and larger than the five bytes read, which gives the string comparison
    // its terminating NUL. Offset 6 in "hello world" is the w.
    char buf[16] = {};
    ASSERT_TRUE(in.Seek(6));
    EXPECT_EQ(in.Read(buf, sizeof buf), 5) << "a read past the end gives what there is";
    EXPECT_STREQ(buf, "world");
    // At the end of the file a read gives 0, which is no failure.
    EXPECT_EQ(in.Read(buf, sizeof buf), 0);
}

// Pieces go out in order however many there are (more than one call to the system takes), and a
// file is judged to hold them only when every byte and the length agree.
TEST(File, PiecesAreWrittenInOrderAndAFileHoldsThemOnlyByteForByte) {
    TempDir dir;
    std::vector<std::string> texts;
    std::string whole;
    // Linux takes at most 1024 pieces in one gathered write, so 2500 need several. Every seventh
    // is empty, to show that empty pieces neither stop the writing nor shift what follows; piece
    // 8, for example, is "8" and eight x.
    for (int i = 0; i < 2500; ++i) {
        texts.push_back(i % 7 == 0 ? std::string() : std::to_string(i) + std::string(static_cast<size_t>(i % 13), 'x'));
        whole += texts.back();
    }
    // The views point into texts, so they are made only once it is full: a growing vector moves
    // its strings, and short ones keep their characters inside themselves.
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    const UnicodeString path = dir.u16("pieces.bin");
    File out;
    ASSERT_TRUE(out.Open(path, FileMode::CreateWrite));
    EXPECT_EQ(out.Write(pieces), static_cast<int64_t>(whole.size()));
    out.Close();
    std::string back;
    ASSERT_TRUE(ReadWholeFile(path, back));
    EXPECT_EQ(back, whole);
    EXPECT_TRUE(FileHolds(path, pieces));

    // The parts are named strings because the cases below hold only views of them; a view of a
    // temporary from substr would dangle.
    const std::string head = whole.substr(0, 4000), tail = whole.substr(4000);
    struct Case {
        const char* what;
        std::vector<std::string_view> pieces;
        bool holds;
    };
    std::string changed = tail;
    // The last byte goes from x to y and the length stays the same, so only a comparison that runs
    // to the very end notices.
    changed.back() ^= 1;
    const std::string longer = tail + "!";
    const Case cases[] = {
        {"the same bytes cut elsewhere", {head, "", tail}, true},
        {"one byte different at the end", {head, changed}, false},
        {"a byte more", {head, longer}, false},
        {"a byte less", {head, std::string_view(tail).substr(1)}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileHolds(path, c.pieces), c.holds) << c.what;
    EXPECT_FALSE(FileHolds(dir.u16("missing"), {})) << "no file holds nothing";
    EXPECT_FALSE(FileHolds(dir.u16(), {})) << "a folder is not a file";
}

TEST(File, FailsOnMissingFilesAndFolders) {
    TempDir dir;
    File f;
    EXPECT_FALSE(f.Open(dir.u16("missing"), FileMode::OpenRead));
    EXPECT_NE(f.LastError(), 0);
    // The same File is used again after a failed opening, so a failure must leave it fit for
    // another Open.
    EXPECT_FALSE(f.Open(dir.u16("missing"), FileMode::AppendExisting)) << "appending never creates";
    EXPECT_FALSE(FileExists(dir.u16("missing")));
    EXPECT_FALSE(f.Open(dir.u16(), FileMode::OpenRead)) << "a folder is not a file";
    EXPECT_FALSE(ErrorText(ENOENT).empty());
}

// Reading opens regular files and links to them, nothing else, and never waits on what it refuses.
TEST(File, ReadingOpensOnlyRegularFiles) {
    TempDir dir;
    std::ofstream(dir.path() / "plain") << "text";
    ASSERT_EQ(::symlink("plain", (dir.path() / "to-plain").c_str()), 0);
    // Nobody writes to this fifo, so a plain blocking open for reading would wait forever and hang
    // the test.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    // /dev/zero never ends, so a reader that accepted it would have no end of file to stop at.
    ASSERT_EQ(::symlink("/dev/zero", (dir.path() / "to-zero").c_str()), 0);
    ASSERT_EQ(::symlink("fifo", (dir.path() / "to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir.path() / "dangling").c_str()), 0);
    ::mkdir((dir.path() / "folder").c_str(), 0700);
    struct Case {
        const char* name;
        int error; // 0: opens
    };
    // Links are judged by what they lead to: a dangling one gives ENOENT, as a missing file does.
    // A folder has its own error, EISDIR, apart from other things that are not regular files.
    // File, ReadWholeFile and MappedFile must all agree on the code.
    for (const Case& c : {Case{"plain", 0}, Case{"to-plain", 0}, Case{"fifo", NotRegularFileError},
                          Case{"to-fifo", NotRegularFileError}, Case{"to-zero", NotRegularFileError},
                          Case{"dangling", ENOENT}, Case{"folder", EISDIR}}) {
        SCOPED_TRACE(c.name);
        File f;
        EXPECT_EQ(f.Open(dir.u16(c.name), FileMode::OpenRead), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(f.LastError(), c.error);
        }
        std::string content;
        int error = 0;
        EXPECT_EQ(ReadWholeFile(dir.u16(c.name), content, &error), c.error == 0);
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(content, "text");
        }
        MappedFile mapped;
        // Cleared so that the error left by ReadWholeFile cannot pass for one reported by the
        // mapping.
        error = 0;
        EXPECT_EQ(mapped.Open(dir.u16(c.name), &error), c.error == 0);
        EXPECT_EQ(error, c.error);
        // After a failed opening the content is empty, not undefined.
        EXPECT_EQ(mapped.Content(), c.error == 0 ? "text" : "");
    }
    EXPECT_EQ(ErrorText(NotRegularFileError), u"not a regular file");

    // A reader that takes files up to a size refuses larger ones.
    std::string buffer;
    size_t length = 0;
    int error = 0;
    // The limit is inclusive: the file holds four bytes, so 3 refuses it and 4 takes it.
    EXPECT_FALSE(ReadWholeFile(dir.u16("plain"), buffer, length, 3, &error));
    EXPECT_EQ(error, FileTooLargeError);
    EXPECT_TRUE(ReadWholeFile(dir.u16("plain"), buffer, length, 4, &error));
    EXPECT_EQ(length, 4u);
}

TEST(File, AMappedFileKeepsItsContentWhenTheFileIsReplaced) {
    TempDir dir;
    // The system refuses to map zero bytes, so an empty file is a case of its own: opening
    // succeeds and the content is empty.
    std::ofstream(dir.path() / "empty");
    MappedFile empty;
    ASSERT_TRUE(empty.Open(dir.u16("empty")));
    EXPECT_EQ(empty.Content(), "");

    ASSERT_EQ(WriteWholeFile(dir.u16("f"), "first"), 0);
    MappedFile mapped;
    ASSERT_TRUE(mapped.Open(dir.u16("f")));
    // A mapping belongs to the file it was made from and not to the name, so putting new content
    // under the name must leave the bytes already mapped as they were.
    ASSERT_EQ(WriteWholeFile(dir.u16("f"), "second, longer"), 0);
    EXPECT_EQ(mapped.Content(), "first");
    MappedFile moved = std::move(mapped);
    EXPECT_EQ(moved.Content(), "first");
    EXPECT_EQ(mapped.Content(), "");
    // Opening again on an object that already holds a mapping replaces it, and only then does the
    // new content show.
    ASSERT_TRUE(moved.Open(dir.u16("f")));
    EXPECT_EQ(moved.Content(), "second, longer");
}

TEST(File, LastWriteTimeIsReadAndSetInFileTimeUnits) {
    EXPECT_EQ(FileTime::FromUnix(0, 0).Value(), 116444736000000000ULL) << "1970 in 100 ns units since 1601";
    // The digit separator marks where the value splits into its high and low 32 bits. The value is
    // no whole number of seconds, so setting it below also shows that the fraction survives.
    const FileTime t = FileTime::FromValue(0x01D3B4A5'12345670ULL);
    EXPECT_EQ(t.LowDateTime, 0x12345670u);
    EXPECT_EQ(t.HighDateTime, 0x01D3B4A5u);

    TempDir dir;
    File f;
    ASSERT_TRUE(f.Open(dir.u16("t"), FileMode::CreateWrite));
    ASSERT_TRUE(f.SetLastWriteTime(t));
    FileTime back;
    ASSERT_TRUE(f.GetLastWriteTime(back));
    EXPECT_EQ(back, t);
}

TEST(File, RenameReplacesTheTarget) {
    TempDir dir;
    std::ofstream(dir.path() / "a") << "new";
    std::ofstream(dir.path() / "b") << "old";
    ASSERT_TRUE(RenameFile(dir.u16("a"), dir.u16("b")));
    EXPECT_FALSE(FileExists(dir.u16("a")));
    std::ifstream in(dir.path() / "b");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "new");
}

TEST(File, AWholeFileIsWrittenInOneStepOrNotAtAll) {
    namespace fs = std::filesystem;
    TempDir dir;
    std::ofstream(dir.path() / "f") << "old";
    // WriteWholeFile returns an error number, with 0 for success, unlike the neighbouring calls
    // that return true.
    EXPECT_EQ(WriteWholeFile(dir.u16("f"), "new content"), 0);
    std::string content;
    ASSERT_TRUE(ReadWholeFile(dir.u16("f"), content));
    EXPECT_EQ(content, "new content");
    FileStamp stamp;
    ASSERT_TRUE(GetFileStamp(dir.u16("f"), stamp));
    EXPECT_EQ(stamp.Size, 11u);
    EXPECT_FALSE(GetFileStamp(dir.u16("missing"), stamp));

    // A new name: the file, with the permissions a file made by name gets, and no other entry.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string_view pieces[] = {"two ", "pieces"};
    EXPECT_EQ(WriteWholeFile(dir.u16("fresh"), pieces, true), 0);
    ASSERT_TRUE(ReadWholeFile(dir.u16("fresh"), content));
    EXPECT_EQ(content, "two pieces");
    // The umask can only be read by setting it, hence the two calls above. With a mask of 022 the
    // expected permissions are 0644.
    EXPECT_EQ(fs::status(dir.path() / "fresh").permissions(), static_cast<fs::perms>(0666 & ~mask));
    // Removed so that the count at the end finds just "f" and "d".
    ASSERT_TRUE(RemoveFile(dir.u16("fresh")));

    // A folder in the way and a missing folder: the error, the old file as it was, nothing left over.
    fs::create_directory(dir.path() / "d");
    EXPECT_EQ(WriteWholeFile(dir.u16("d"), "x"), EISDIR);
    EXPECT_EQ(WriteWholeFile(dir.u16("no/f"), "x"), ENOENT);
    EXPECT_TRUE(fs::is_directory(dir.path() / "d"));
    size_t entries = 0;
    // The iterator also gives hidden names, so a temporary file left by a failed write would make
    // the count three.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

TEST(Folders, ListingIncludesHiddenEntriesInNameOrder) {
    TempDir dir;
    ASSERT_TRUE(CreateFolder(dir.u16("sub")));
    EXPECT_FALSE(CreateFolder(dir.u16("sub"))) << "an existing folder is a failure";
    EXPECT_TRUE(FolderIsEmpty(dir.u16("sub")));
    EXPECT_FALSE(FolderIsEmpty(dir.u16("missing"))) << "a folder that is not there is not an empty one";
    std::ofstream(dir.path() / ".hidden");
    EXPECT_FALSE(FolderIsEmpty(dir.u16())) << "a hidden file is something";
    std::ofstream(dir.path() / "b.smali");
    std::ofstream(dir.path() / "a.smali");
    ASSERT_EQ(::symlink("sub", (dir.path() / "link").c_str()), 0);

    std::vector<DirEntry> entries;
    ASSERT_TRUE(ListDirectory(dir.u16(), entries));
    std::vector<UnicodeString> names;
    for (const DirEntry& e : entries)
        names.push_back(e.Name);
    // The files were made in another order, so this order comes from the listing; the dot sorts
    // before the letters. "." and ".." are left out. The checks by index below rely on this order.
    EXPECT_EQ(names, (std::vector<UnicodeString>{u".hidden", u"a.smali", u"b.smali", u"link", u"sub"}));
    EXPECT_FALSE(entries[1].IsDirectory);
    // IsDirectory speaks of the link's target and IsSymlink of the entry itself, so both can be
    // true. A walk that must not follow links has to look at both.
    EXPECT_TRUE(entries[3].IsDirectory && entries[3].IsSymlink);
    EXPECT_TRUE(entries[4].IsDirectory && !entries[4].IsSymlink);
    EXPECT_TRUE(DirectoryExists(dir.u16("sub")));

    EXPECT_FALSE(ListDirectory(dir.u16("missing"), entries));
    // A failed listing empties the vector, so the five entries from the call before cannot be
    // mistaken for its result.
    EXPECT_TRUE(entries.empty());
}

TEST(Folders, ListingTellsRegularFilesAndKeepsNamesThatAreNotUtf8) {
    TempDir dir;
    const std::string bad = "Bad\xff.smali";
    std::ofstream(dir.path() / bad) << "bytes";
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.smali").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(bad.c_str(), (dir.path() / "link.smali").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (dir.path() / "null.smali").c_str()), 0);

    std::vector<DirEntry> entries;
    ASSERT_TRUE(ListDirectory(dir.u16(), entries));
    ASSERT_EQ(entries.size(), 4u);
    std::vector<std::pair<std::string, bool>> regular;
    for (const DirEntry& e : entries)
        regular.emplace_back(NativePath(e.Name), e.IsRegular);
    // Names are compared as native bytes, since their shown form would hide a changed byte. The
    // capital B sorts before the small letters. IsRegular follows links, which is why the link to
    // a file is true and the link to a device is false.
    EXPECT_EQ(regular, (std::vector<std::pair<std::string, bool>>{
                           {bad, true}, {"fifo.smali", false}, {"link.smali", true}, {"null.smali", false}}));
    // Sizes when asked, of the regular files of that ending (a link's target's).
    std::ofstream(dir.path() / "other.txt") << "text";
    ASSERT_TRUE(ListDirectory(dir.u16(), entries));
    // Without an ending no sizes are gathered, so a Size of 0 need not mean an empty file.
    EXPECT_EQ(entries[0].Size, 0u);
    ASSERT_TRUE(ListDirectory(dir.u16(), entries, u".smali"));
    // The ending chooses which entries get a size; it does not filter the list, and other.txt is
    // still there.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].Size, 5u);
    EXPECT_EQ(entries[1].Size, 0u);
    // The five bytes are those of the target; the link's own size would be 10, the length of the
    // name it holds.
    EXPECT_EQ(entries[2].Size, 5u);
    EXPECT_EQ(NativePath(entries[4].Name), "other.txt");
    EXPECT_EQ(entries[4].Size, 0u) << "not of the ending asked for";
    // The listed name opens the file.
    std::string content;
    ASSERT_TRUE(ReadWholeFile(dir.u16() + u"/" + entries[0].Name, content));
    EXPECT_EQ(content, "bytes");
    EXPECT_EQ(DisplayPath(entries[0].Name), u"Bad\uFFFD.smali");
}

TEST(System, CountsPhysicalCoresFromTheTopology) {
    TempDir dir;
    // Builds one processor's folder as the system lays it out. With null siblings the topology
    // folder exists but has no list in it.
    auto cpu = [&](const std::string& name, const char* siblings) {
        std::filesystem::create_directories(dir.path() / name / "topology");
        if (siblings)
            std::ofstream(dir.path() / name / "topology" / "thread_siblings_list") << siblings << "\n";
    };
    EXPECT_EQ(detail::CountPhysicalCores(dir.path().string()), 0) << "no processors";
    EXPECT_EQ(detail::CountPhysicalCores((dir.path() / "missing").string()), 0);
    cpu("cpu0", "0,2");
    cpu("cpu1", "1,3");
    cpu("cpu2", "0,2");
    cpu("cpu3", "1,3");
    // This name starts with "cpu" but has no number after it. Its list differs from the others, so
    // counting it would give three.
    cpu("cpufreq", "9");
    cpu("cpu4", nullptr); // offline: no topology to read
    // Processors sharing a core have the same list, so the answer is the number of different
    // lists: "0,2" and "1,3" give 2 for four processors.
    EXPECT_EQ(detail::CountPhysicalCores(dir.path().string()), 2);
    // The count from the topology may be 0, but the public function gives at least 1 on whatever
    // machine runs this.
    EXPECT_GE(ProcessorCoreCount(), 1);
}

// The tunable is added to the user's own, and a start that has it (the second one, or the user's
// choice either way) does not start again.
// What the heap is started again with: each tunable once, only those the user did not set, and huge
// pages only where the system gives them; nothing to start again for when nothing is added.
TEST(System, HeapTunablesAreAskedForOnceAndNeverAgainstTheUser) {
    const std::string both = "glibc.malloc.hugetlb=1:glibc.malloc.tcache_count=1000";
    struct Case {
        const char* current;
        bool hugePages;
        std::optional<std::string> restartWith;
    };
    // A tunable counts as set by its name, whatever its value: hugetlb=0 is kept and only
    // tcache_count is added. What is added goes after the user's own text, joined by a colon, and
    // no result means there is no need to start again.
    const Case cases[] = {
        {nullptr, true, both},
        {"", true, both},
        {nullptr, false, "glibc.malloc.tcache_count=1000"},
        {"glibc.malloc.check=3", true, "glibc.malloc.check=3:" + both},
        {"glibc.malloc.hugetlb=0", true, "glibc.malloc.hugetlb=0:glibc.malloc.tcache_count=1000"},
        {"glibc.malloc.tcache_count=7", true, "glibc.malloc.tcache_count=7:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.tcache_count=7", false, std::nullopt},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2:glibc.malloc.tcache_count=0", true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::TunablesForTheHeap(c.current, c.hugePages), c.restartWith)
            << (c.current ? c.current : "(unset)") << " huge pages " << c.hugePages;
        // The second start adds nothing more.
        if (c.restartWith) {
            // Feeding the result back in must give nothing, or the program would start itself
            // again without end.
            EXPECT_EQ(detail::TunablesForTheHeap(c.restartWith->c_str(), c.hugePages), std::nullopt);
        }
    }
}

TEST(System, TempFolderIsPrivateToTheUser) {
    TempDir shared;
    const UnicodeString own = detail::PrivateTempFolderIn(shared.path().string());
    const std::string expected = (shared.path() / ("kestrin-" + std::to_string(::getuid()))).string() + "/";
    EXPECT_EQ(UnicodeToAnsi(own), expected);
    struct stat st {};
    ASSERT_EQ(::stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder that already exists is accepted when it is the user's own; the tests below cover
    // the ones that are not accepted.
    EXPECT_EQ(detail::PrivateTempFolderIn(shared.path().string()), own) << "the same folder next time";

    ScopedEnv tmpdir("TMPDIR", "/some/where");
    // TMPDIR is taken as it stands, with only the separator added, and the kestrin folder name
    // does not come into it.
    EXPECT_EQ(UserTempFolder(), u"/some/where/");
}

TEST(System, TempFolderPlantedAsALinkIsRefused) {
    TempDir shared, elsewhere, cache;
    const std::string name = "kestrin-" + std::to_string(::getuid());
    // The link's target belongs to the same user, so following the link and checking the owner
    // would find nothing amiss. The link itself has to be noticed.
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), (shared.path() / name).c_str()), 0);
    ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
    const UnicodeString folder = detail::PrivateTempFolderIn(shared.path().string());
    // When the shared place is refused, the folder comes from the user's cache folder instead, so
    // the caller still gets one it can use.
    EXPECT_EQ(UnicodeToAnsi(folder), (cache.path() / "kestrin" / "tmp").string() + "/");
    // Nothing may have been created through the link before it was refused.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST(System, TempFolderOwnedBySomeoneElseIsRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another account";
    TempDir shared, cache;
    const auto planted = shared.path() / ("kestrin-" + std::to_string(::getuid()));
    ASSERT_TRUE(std::filesystem::create_directory(planted));
    // The folder has the expected name and is a real folder; only its owner is wrong, so this
    // reaches the check that the link test does not.
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
    EXPECT_EQ(UnicodeToAnsi(detail::PrivateTempFolderIn(shared.path().string())),
              (cache.path() / "kestrin" / "tmp").string() + "/");
}

TEST(System, AppDataFolderFollowsTheEnvironment) {
    // The variables are taken away one by one to show their order: APPDATA first, then
    // XDG_DATA_HOME, then .local/share under HOME. A null value stands for an unset variable.
    ScopedEnv appdata("APPDATA", "/data/app");
    EXPECT_EQ(UserAppDataFolder(), u"/data/app/");
    ScopedEnv noAppdata("APPDATA", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", "/x/share");
    EXPECT_EQ(UserAppDataFolder(), u"/x/share/");
    ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(UserAppDataFolder(), u"/home/u/.local/share/");
    EXPECT_EQ(GetEnv("HOME"), u"/home/u");
    // An unset variable reads as an empty string, so a caller cannot tell it from one that is set
    // to nothing.
    EXPECT_EQ(GetEnv("KESTRIN_SURELY_UNSET_VARIABLE"), u"");
}

TEST(System, DebugChannelGoesToTheInstalledSink) {
    test::DebugCapture capture;
    WriteDebugChannel(u"first line");
    WriteDebugChannel(u"第二");
    // The sink gets each call as one line, in order and with no line break added.
    EXPECT_EQ(capture.lines(), (std::vector<UnicodeString>{u"first line", u"第二"}));
}

TEST(Clock, LocalTimeAndTicksAreSane) {
    const LocalDateTime now = LocalTime();
    EXPECT_GE(now.Year, 2024);
    EXPECT_TRUE(now.Month >= 1 && now.Month <= 12 && now.Day >= 1 && now.Day <= 31);
    // Seconds may reach 60, for a leap second.
    EXPECT_TRUE(now.Hour < 24 && now.Minute < 60 && now.Second < 61 && now.Millisecond < 1000);
    const uint32_t before = TickCount();
    ::usleep(20000);
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x00000004 it
    // gives 20.
    const uint32_t elapsed = TickCount() - before;
    // The sleep is 20 ms; the lower bound leaves room for coarse ticks. The upper one allows for a
    // busy machine yet would catch ticks counted in microseconds, which would give about 20000.
    EXPECT_GE(elapsed, 15u);
    EXPECT_LT(elapsed, 5000u);
}

} // namespace
} // namespace kestrin::platform
