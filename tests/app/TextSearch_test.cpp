#include "app/TextSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

// "line:text[start,length]" for every hit.
std::vector<std::string> Hits(const TextQuery& query, std::string_view text) {
    std::string error;
    const std::optional<TextMatcher> matcher = TextMatcher::Compile(query, &error);
    EXPECT_TRUE(matcher) << query.Pattern << ": " << error;
    std::vector<std::string> hits;
    if (!matcher)
        return hits;
    EXPECT_TRUE(matcher->ForEachHit(text, [&](const LineHit& hit) {
        hits.push_back(std::to_string(hit.Line) + ":" + std::string(hit.Text) + "[" + std::to_string(hit.MatchStart) +
                       "," + std::to_string(hit.MatchLength) + "]");
        return true;
    }));
    return hits;
}

using Lines = std::vector<std::string>;

TEST(TextSearch, FindsLinesAsGrepDoes) {
    const std::string text = "abc\nxabcx\nABC\n\nlast abc abc";
    struct Case {
        const char* pattern;
        bool regex;
        bool ignoreCase;
        std::string_view text;
        Lines expected;
    };
    const Case cases[] = {
        {"abc", false, false, text, {"1:abc[0,3]", "2:xabcx[1,3]", "5:last abc abc[5,3]"}},
        {"abc", false, true, text, {"1:abc[0,3]", "2:xabcx[1,3]", "3:ABC[0,3]", "5:last abc abc[5,3]"}},
        // A literal's special characters are themselves.
        {"a.c", false, false, "abc\na.c\n", {"2:a.c[0,3]"}},
        {"^a.c$", true, false, text, {"1:abc[0,3]"}},
        {"[A-Z]+", true, false, text, {"3:ABC[0,3]"}},
        // Never across a line's end, as grep.
        {"c\\nx", true, false, text, {}},
        {"c\\s+x", true, false, text, {}},
        {"b.*", true, false, "ab\nb\n", {"1:ab[1,1]", "2:b[0,1]"}},
        // An empty match matches every line; the end of the text after its last line end is no line.
        {"x*", true, false, "a\n\nb\n", {"1:a[0,0]", "2:[0,0]", "3:b[0,0]"}},
        {"$", true, false, "", {}},
        // A '\r' before the line end is not shown.
        {"cd", false, false, "ab\r\ncd\r\n", {"2:cd[0,2]"}},
        // Letters beyond ASCII, either case.
        {"ärger", false, true, "kein Ärger\nÄRGER\narger\n", {"1:kein Ärger[5,6]", "2:ÄRGER[0,6]"}},
        // Bytes that are no UTF-8 match nothing, and the search goes on past them.
        {"abc", false, true, "\xff\xfe abc\nab\xc3\nABC", {"1:\xff\xfe abc[3,3]", "3:ABC[0,3]"}},
        {"a.c", true, false, "\xc3\xa9\xff\nabc", {"2:abc[0,3]"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hits({c.pattern, c.regex, c.ignoreCase}, c.text), c.expected)
            << c.pattern << (c.regex ? " (regex)" : "");
}

TEST(TextSearch, BadPatternsAreRefusedWithTheReason) {
    std::string error;
    EXPECT_FALSE(TextMatcher::Compile({"", false, false}, &error));
    EXPECT_EQ(error, "empty pattern");
    EXPECT_FALSE(TextMatcher::Compile({"(abc", true, false}, &error));
    EXPECT_EQ(error, "missing closing parenthesis at offset 4");
    // The same text as a literal is fine.
    EXPECT_EQ(Hits({"(abc", false, false}, "x(abc\n"), Lines{"1:x(abc[1,4]"});
}

TEST(TextSearch, StopsWhenTold) {
    const std::optional<TextMatcher> matcher = TextMatcher::Compile({"a", false, false}, nullptr);
    ASSERT_TRUE(matcher);
    int seen = 0;
    matcher->ForEachHit("a\na\na\n", [&](const LineHit&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
}

TEST(TextSearch, AnExpressionThatGivesUpFailsTheSearchButNotTheOtherLines) {
    // Nested repetition backtracks without end on a long line that almost matches.
    const std::optional<TextMatcher> matcher = TextMatcher::Compile({"^(a+)+$", true, false}, nullptr);
    ASSERT_TRUE(matcher);
    const std::string text = "aaa\n" + std::string(5000, 'a') + "b\naa\n";
    std::vector<size_t> lines;
    const bool complete = matcher->ForEachHit(text, [&](const LineHit& hit) {
        lines.push_back(hit.Line);
        return true;
    });
    EXPECT_EQ(lines, (std::vector<size_t>{1, 3}));
    EXPECT_FALSE(complete);
}

} // namespace
} // namespace kestrin
