// The path-search history: stepping back and forth, where new entries go, what is never recorded.

#include "app/unitClassFindHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrin {
namespace {

// Walks the list from its first entry, without touching which one is current.
std::vector<UnicodeString> Entries(TClassFindHistory& history) {
    std::vector<UnicodeString> entries;
    for (TDoubleDirLinkListItem* c = history.First(); c; c = c->Next())
        entries.push_back(static_cast<TStringObj*>(c)->Str());
    return entries;
}

// Adding makes the new entry the current one, so stepping back from "c.C" gives "b.B". A step past
// either end answers an empty text and does not move: after the failed step back the current entry
// is still "a.A", and one step forward gives "b.B".
TEST(ClassFindHistory, StepsThroughEntriesAndStopsAtBothEnds) {
    auto history = MakeItem<TClassFindHistory>();
    EXPECT_EQ(history->prevSearch(), u"");
    EXPECT_EQ(history->nextSearch(), u"");
    history->addSearch(u"a.A");
    history->addSearch(u"b.B");
    history->addSearch(u"c.C");
    EXPECT_EQ(history->getCurrentSearch(), u"c.C");
    EXPECT_EQ(history->nextSearch(), u"");
    EXPECT_EQ(history->prevSearch(), u"b.B");
    EXPECT_EQ(history->prevSearch(), u"a.A");
    EXPECT_EQ(history->prevSearch(), u"");
    EXPECT_EQ(history->getCurrentSearch(), u"a.A");
    EXPECT_EQ(history->nextSearch(), u"b.B");
}

// Adding after a step back keeps the entries ahead: "x.X" goes between "a.A" and "b.B", and "b.B"
// can still be reached by stepping forward.
TEST(ClassFindHistory, NewEntryGoesRightAfterTheCurrentOne) {
    auto history = MakeItem<TClassFindHistory>();
    history->addSearch(u"a.A");
    history->addSearch(u"b.B");
    history->prevSearch();
    history->addSearch(u"x.X");
    EXPECT_EQ(Entries(*history), (std::vector<UnicodeString>{u"a.A", u"x.X", u"b.B"}));
    EXPECT_EQ(history->getCurrentSearch(), u"x.X");
}

// Texts are trimmed before they are compared, so "  a.A\t" and the later "a.A" are one entry, even
// with "b.B" added in between. A text with nothing left after trimming is ignored.
TEST(ClassFindHistory, RepeatedBlankOrPaddedTextsAreRecordedOnceTrimmed) {
    auto history = MakeItem<TClassFindHistory>();
    history->addSearch(u"  a.A\t");
    history->addSearch(u"b.B");
    history->addSearch(u"a.A");
    history->addSearch(u" \r\n");
    history->addSearch(u"");
    EXPECT_EQ(Entries(*history), (std::vector<UnicodeString>{u"a.A", u"b.B"}));
    EXPECT_EQ(history->getCurrentSearch(), u"b.B") << "a repeated text leaves the current entry where it is";
}

} // namespace
} // namespace kestrin
