/*
 * Checks small helpers for names, folders, files, processor count and the temporary folder by
 * calling them on real input. The tests that need the disk each work in a test::TempDir of their
 * own, and the last one changes TMPDIR only through scoped objects, so no test relies on what
 * another left behind.
 */
#include "TestSupport.h"

#include "foundation/unitWinAPI.h"
#include "platform/Path.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kestrin {
namespace {

TEST(Helpers, ExtractNameTakesTheTextAfterTheLastSeparator) {
    struct Case {
        UnicodeString path, name;
    };
    const Case cases[] = {
        {u"/home/u/apk/out", u"out"},
        {u"out", u"out"},
        {u"/home/u/out/", u""},
        {u"/out", u"/out"}, // a separator in the first position does not count
        {u"a/b", u"b"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractName(c.path), c.name);
}

TEST(Helpers, CreatePathDirsCreatesTheFoldersBeforeEachSeparator) {
    test::TempDir dir;
    const int start = platform::PathRootLength + 1;
    CreatePathDirs(dir.u16("a/b/c/"), start);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));
    CreatePathDirs(dir.u16("x/y/z"), start);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "x" / "y"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x" / "y" / "z")) << "no separator after the last part";
    CreatePathDirs(dir.u16("a/b/c/"), start); // existing folders are no failure
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));
}

TEST(Helpers, FileCanOpenOnlyExistingReadableFiles) {
    test::TempDir dir;
    std::ofstream(dir.path() / "f") << "x";
    EXPECT_TRUE(FileCanOpen(dir.u16("f")));
    EXPECT_FALSE(FileCanOpen(dir.u16("missing")));
    EXPECT_FALSE(FileCanOpen(dir.u16()));
}

TEST(Helpers, ProcessorCountIsCoresPlusOne) {
    EXPECT_EQ(GetProcessorCount(), platform::ProcessorCoreCount() + 1);
    // With one core reported the sum is 2; a core count of 0 would give 1 and fail here.
    EXPECT_GE(GetProcessorCount(), 2);
}

TEST(Helpers, TempDirEndsWithASeparatorAndDropsQuotes) {
    test::ScopedEnv quoted("TMPDIR", "\"/quoted/tmp\"");
    EXPECT_EQ(GetTempDir(), u"/quoted/tmp/");
    // From here the inner object decides TMPDIR. The fallback folder depends on the system, so
    // only its last character is checked.
    test::ScopedEnv unset("TMPDIR", nullptr);
    const UnicodeString dir = GetTempDir();
    // ASSERT, not EXPECT: back() on an empty string is undefined, so the test has to stop here.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), platform::PathDelim);
}

} // namespace
} // namespace kestrin
