/*
 * Checks the debug log's line prefix, level filter and optional file output, and the text of its
 * time stamps. Process-wide variables steer the log; the log tests set them before printing and
 * then compare the captured lines or the file.
 */
#include "TestSupport.h"

#include "foundation/unitMisc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestrin {
namespace {

// Restores the process-wide log settings after each test.
class DebugLog : public testing::Test {
protected:
    void TearDown() override {
        DbgModuleName.clear();
        DbgLevelMask = 0;
        DbgToFile = false;
    }
    test::DebugCapture capture_;
};

TEST_F(DebugLog, LinesCarryTheModuleNameOrUnknown) {
    DbgPrint(u"hello");
    DbgModuleName = u"Kestrin";
    DbgPrintFmt(u"%s has %d items", {"list", 3});
    EXPECT_EQ(capture_.lines(), (std::vector<UnicodeString>{u"[Unknown] hello", u"[Kestrin] list has 3 items"}));
}

TEST_F(DebugLog, LevelMaskFiltersLevelsWithBitsOutsideIt) {
    // A level passes when it has no bits outside the mask: 0x4 lies within 0x6, 0x9 does not, and
    // 0x3 is dropped for its lowest bit alone. Level 0 has no bits and so passes.
    DbgLevelMask = 0x6;
    DbgPrint(u"zero", 0);
    DbgPrint(u"inside", 0x4);
    DbgPrint(u"outside", 0x9);
    DbgPrintFmt(u"%s", {"partly outside"}, 0x3);
    EXPECT_EQ(capture_.lines(), (std::vector<UnicodeString>{u"[Unknown] zero", u"[Unknown] inside"}));
}

TEST_F(DebugLog, FileOutputAppendsOnlyToAnExistingFile) {
    test::TempDir dir;
    test::ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
    DbgToFile = true;
    DbgPrint(u"lost");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "DBG_FILE.TXT")) << "the log never creates its file";
    EXPECT_TRUE(capture_.lines().empty());

    // The unnamed stream closes at the end of the statement, so the file exists with its 8 bytes
    // before the log appends.
    std::ofstream(dir.path() / "DBG_FILE.TXT") << "earlier\n";
    DbgPrint(u"kept 中文");
    std::ifstream in(dir.path() / "DBG_FILE.TXT");
    std::stringstream text;
    text << in.rdbuf();
    // "earlier", then the time stamp "[yyyy-mm-dd hh:mm:ss]" directly followed by the line.
    const std::string content = text.str();
    const std::string line = "[Unknown] kept 中文\n";
    // Sizes are in bytes: 8 for the old line, 21 for the stamp (19 characters and two brackets),
    // then the UTF-8 text.
    ASSERT_EQ(content.size(), 8 + 21 + line.size()) << content;
    EXPECT_EQ(content.substr(0, 9), "earlier\n[");
    EXPECT_EQ(content[8 + 20], ']');
    EXPECT_EQ(content.substr(8 + 21), line);
}

TEST(TimeStamp, IsZeroPaddedWithoutMilliseconds) {
    // The 999 milliseconds are dropped, not rounded up to the next second.
    EXPECT_EQ(FormatTimeStamp({2018, 3, 5, 9, 7, 2, 999}), u"[2018-03-05 09:07:02]");
    EXPECT_EQ(FormatTimeStamp({987, 12, 31, 23, 59, 59, 0}), u"[0987-12-31 23:59:59]");
}

} // namespace
} // namespace kestrin
