// Document lines and smali lines found from each other, and what a damaged code file's ranges may
// not do to the map.

#include "app/CodeLineMap.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TCodeLine Line(uint32_t first, uint32_t last, std::vector<TSmaliLineRange> ranges = {}) {
    TCodeLine line;
    line.First = first;
    line.Last = last;
    line.Ranges = std::move(ranges);
    return line;
}

TEST(CodeLineMap, FindsLinesBothWays) {
    TCodeDocument document;
    document.AddText(u"Name: T [Class]");                      // 0: no range
    document.Lines.push_back(Line(3, 5));                      // 1: one run
    document.Lines.push_back(Line(7, 11, {{7, 7}, {10, 11}})); // 2: two runs
    document.Lines.push_back(Line(4, 4));                      // 3: inside line 1's run
    document.Lines.push_back(Line(2, 4000000000u));            // 4: past the file's end
    const CodeLineMap map(document, 12);

    using Smali = std::vector<uint32_t>;
    EXPECT_EQ(map.SmaliLinesOf(0), Smali{});
    EXPECT_EQ(map.SmaliLinesOf(1), (Smali{3, 4, 5}));
    EXPECT_EQ(map.SmaliLinesOf(2), (Smali{7, 10, 11}));
    EXPECT_EQ(map.SmaliLinesOf(4), (Smali{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(map.SmaliLinesOf(99), Smali{});

    using Doc = std::vector<size_t>;
    EXPECT_EQ(map.DocumentLinesOf(4), (Doc{1, 3, 4}));
    EXPECT_EQ(map.DocumentLinesOf(8), (Doc{4}));
    EXPECT_EQ(map.DocumentLinesOf(10), (Doc{2, 4}));
    EXPECT_EQ(map.DocumentLinesOf(1), Doc{});
    EXPECT_EQ(map.DocumentLinesOf(0), Doc{});
    EXPECT_EQ(map.DocumentLinesOf(13), Doc{});
}

// Every line of a damaged file claiming the whole of a long smali file stays within a bound.
TEST(CodeLineMap, DamagedRangesStayBounded) {
    TCodeDocument document;
    for (int i = 0; i < 2000; ++i)
        document.Lines.push_back(Line(1, UINT32_MAX));
    const CodeLineMap map(document, 100000);
    EXPECT_LE(map.DocumentLinesOf(1).size(), 2000u);
    EXPECT_GT(map.DocumentLinesOf(1).size(), 100u);
    EXPECT_TRUE(map.SmaliLinesOf(1999).empty());
}

} // namespace
} // namespace kestrin
