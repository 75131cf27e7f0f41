// The configuration file: what a first start writes, what a later start reads back, when nothing is
// rewritten, the open history's rules, the record layout, and damaged files.

#include "app/unitAppConfig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Each test runs on its own temporary folder, with APPDATA pointing into it, so that
// configurations made one after the other in a test share one file and tests do not see each
// other's.
class AppConfigTest : public ::testing::Test {
protected:
    fs::path ConfigFile() const { return dir_.path() / "appdata" / "Kestrin" / "Kestrin.config"; }

    // Reads the entries in list order. The cast holds because the children of the history node are
    // string objects.
    std::vector<UnicodeString> HistoryOf(TAppConfig& config) {
        std::vector<UnicodeString> entries;
        for (TDoubleDirLinkListItem* c = config.OpenHistory()->First(); c; c = c->Next())
            entries.push_back(static_cast<TStringObj*>(c)->Str());
        return entries;
    }

    // Must stay before appData_, whose initializer reads its path. Members are destroyed in
    // reverse, so the variable's guard also goes before the folder does.
    test::TempDir dir_;
    test::ScopedEnv appData_{"APPDATA", (dir_.path() / "appdata").c_str()};
};

// The first start counts as modified even before any setter runs, because the history node is new;
// saving clears the flag. The second object then starts from the file alone and must come up
// unmodified, or every start would lead to a rewrite.
TEST_F(AppConfigTest, FirstStartCreatesTheFolderAndAFileWithAnEmptyHistory) {
    auto config = MakeItem<TAppConfig>();
    config->LoadConfig();
    EXPECT_EQ(config->MainWndWidth(), 0);
    EXPECT_TRUE(HistoryOf(*config).empty());
    EXPECT_TRUE(config->Modifyed()) << "the history node had to be created";
    config->SetMainWndLeft(10);
    config->SetMainWndTop(20);
    config->SetMainWndWidth(1033);
    config->SetMainWndHeight(600);
    config->SaveConfig();
    ASSERT_TRUE(fs::exists(ConfigFile()));
    EXPECT_FALSE(config->Modifyed());

    auto again = MakeItem<TAppConfig>();
    again->LoadConfig();
    EXPECT_EQ(again->MainWndLeft(), 10);
    EXPECT_EQ(again->MainWndTop(), 20);
    EXPECT_EQ(again->MainWndWidth(), 1033);
    EXPECT_EQ(again->MainWndHeight(), 600);
    EXPECT_TRUE(HistoryOf(*again).empty());
    EXPECT_FALSE(again->Modifyed()) << "the history node was read from the file";
}

TEST_F(AppConfigTest, AStartAndAnExitWithoutChangesRewriteNothing) {
    {
        // The block ends this configuration's life, so that the one below can know the values only
        // from the file.
        auto config = MakeItem<TAppConfig>();
        config->SetMainWndWidth(800);
        config->AddOpenHistory(u"/data/app");
        config->SaveConfig();
    }
    const auto written = fs::last_write_time(ConfigFile());
    // Sets the file's time back by an hour. A rewrite within the same clock tick could otherwise
    // leave an equal time and go unnoticed.
    fs::last_write_time(ConfigFile(), written - std::chrono::hours(1));
    auto config = MakeItem<TAppConfig>();
    config->LoadConfig();
    // Setting the value already held and adding a path already listed are no changes, so the flag
    // stays clear and SaveConfig leaves the file alone.
    config->SetMainWndWidth(800);
    config->AddOpenHistory(u"/data/app");
    EXPECT_FALSE(config->Modifyed());
    config->SaveConfig();
    EXPECT_EQ(fs::last_write_time(ConfigFile()), written - std::chrono::hours(1));
}

TEST_F(AppConfigTest, HistoryKeepsFirstAdditionOrderWithoutDuplicatesAndWithCase) {
    auto config = MakeItem<TAppConfig>();
    config->LoadConfig();
    // Six additions leave three entries: the empty path is dropped, the second "/b/app" and
    // "/a/app" neither add nor move anything, and "/B/app" counts as another path because case
    // matters.
    for (const char16_t* path : {u"/b/app", u"/a/app", u"", u"/b/app", u"/B/app", u"/a/app"})
        config->AddOpenHistory(path);
    const std::vector<UnicodeString> expected{u"/b/app", u"/a/app", u"/B/app"};
    EXPECT_EQ(HistoryOf(*config), expected);
    config->SaveConfig();

    auto again = MakeItem<TAppConfig>();
    again->LoadConfig();
    EXPECT_EQ(HistoryOf(*again), expected);
    // The history node is itself a string object; its own text stays empty, and the paths are only
    // in its children.
    EXPECT_TRUE(again->OpenHistory()->Str().empty());
}

TEST_F(AppConfigTest, GeometryIsOneRecordOfFourIntegersBeforeTheHistoryNode) {
    auto config = MakeItem<TAppConfig>();
    config->SetMainWndLeft(-5);
    config->SetMainWndTop(7);
    config->SetMainWndWidth(1033);
    config->SetMainWndHeight(570);
    // Called for its effect alone: the node has to exist to be written after the geometry.
    config->OpenHistory();
    config->SaveConfig();

    std::ifstream in(ConfigFile(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 16 is the byte length of the four 32-bit integers after it: left -5, top 7, width 1033
    // and height 570. The order is part of the file format, so changing it would break reading of
    // files already saved.
    const int32_t expected[] = {-3, 0, -2, 1, 16, -5, 7, 1033, 570, -3};
    // Guards the memcpy below, which takes 40 bytes whatever the file holds.
    ASSERT_GE(bytes.size(), sizeof expected);
    int32_t actual[std::size(expected)];
    std::memcpy(actual, bytes.data(), sizeof actual);
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "word " << i;
}

TEST_F(AppConfigTest, DamagedFilesGiveAnEmptyConfiguration) {
    fs::create_directories(ConfigFile().parent_path());
    const std::vector<std::string> contents{
        std::string("not a pack at all"),
        std::string("\xfd\xff\xff\xff\x00\x00\x00\x00\xfe\xff\xff\xff\x01\x00\x00\x00\xff\xff\xff\x7f", 20),
        std::string(),
    };
    // For each content the file is replaced as a whole, and loading must end with the same values
    // as a configuration that was never saved.
    for (const std::string& content : contents) {
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before LoadConfig opens it.
        std::ofstream(ConfigFile(), std::ios::binary | std::ios::trunc) << content;
        auto config = MakeItem<TAppConfig>();
        config->LoadConfig();
        EXPECT_EQ(config->MainWndWidth(), 0);
        EXPECT_TRUE(HistoryOf(*config).empty());
    }
}

// A configuration that writes any text as its code font, as a damaged file may hold.
class RawFontConfig : public TAppConfig {
public:
    AnsiString Raw;
    // Writes the normal fields first and then the raw text under the font's own tag, so that it
    // bypasses whatever SetCodeFont would do to it.
    void WriteFields(TIOCPDataCollecter* dp) override {
        TAppConfig::WriteFields(dp);
        PutAnsiStrField(dp, TagCodeFont, Raw);
    }
};

TEST_F(AppConfigTest, CodeFontIsKeptAndADamagedOneLeavesTheDefault) {
    auto config = MakeItem<TAppConfig>();
    config->SetCodeFont(u"DejaVu Sans Mono", 11);
    config->SaveConfig();
    auto again = MakeItem<TAppConfig>();
    again->LoadConfig();
    EXPECT_EQ(again->CodeFontFamily(), u"DejaVu Sans Mono");
    EXPECT_EQ(again->CodeFontSize(), 11);

    // A font is stored as "size,family". The cases lack the comma, the size or the family, have a
    // size that is no number, or one out of range: 3 is too small, 201 too large, and 99999999999
    // does not fit in 32 bits.
    for (const char* raw : {"", "11", "x,Mono", "11,", "3,Mono", "201,Mono", "99999999999,Mono", ",Mono"}) {
        SCOPED_TRACE(raw);
        auto damaged = MakeItem<RawFontConfig>();
        damaged->Raw = raw;
        damaged->SetMainWndWidth(800);
        damaged->SaveConfig();
        auto read = MakeItem<TAppConfig>();
        read->LoadConfig();
        // The width shows that the rest of the record was read: a bad font costs only itself, and
        // family and size fall back together.
        EXPECT_EQ(read->MainWndWidth(), 800);
        EXPECT_EQ(read->CodeFontFamily(), u"");
        EXPECT_EQ(read->CodeFontSize(), 0);
    }
}

TEST_F(AppConfigTest, LanguageIsKeptAndTheDefaultOneWritesNoRecord) {
    auto config = MakeItem<TAppConfig>();
    config->SetLanguage("en");
    // SaveConfig answers 0 when the file was written.
    ASSERT_EQ(config->SaveConfig(), 0);
    auto english = MakeItem<TAppConfig>();
    english->LoadConfig();
    EXPECT_EQ(english->Language(), "en");

    // The change is made on a loaded configuration, so the save has to drop a record that the file
    // already had.
    english->SetLanguage("");
    ASSERT_EQ(english->SaveConfig(), 0);
    std::ifstream in(ConfigFile(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches the whole file for the two bytes, not just one record, so nothing else saved in
    // this test may contain "en".
    EXPECT_EQ(bytes.find("en"), std::string::npos);
    auto chinese = MakeItem<TAppConfig>();
    chinese->LoadConfig();
    EXPECT_EQ(chinese->Language(), "");
}

} // namespace
} // namespace kestrin
