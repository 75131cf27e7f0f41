#pragma once
// Finding text line by line, as grep does: a literal or a regular expression (PCRE2, compiled to
// machine code where the platform allows), with or without regard to case, over UTF-8 text.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

struct TextQuery {
    std::string Pattern; // UTF-8
    bool Regex = false;
    bool IgnoreCase = false;
};

// One line that matched: its number (from 1), its text without the line end, and where the first
// match in it starts and how long it is (bytes).
struct LineHit {
    size_t Line = 0;
    std::string_view Text;
    size_t MatchStart = 0;
    size_t MatchLength = 0;
};

class TextMatcher {
public:
    // A matcher for the query, or none with the reason in Error (an empty pattern, a regular
    // expression that does not compile: "missing closing parenthesis at offset 3").
    static std::optional<TextMatcher> Compile(const TextQuery& Query, std::string* Error);

    TextMatcher(TextMatcher&&) noexcept;
    TextMatcher& operator=(TextMatcher&&) noexcept;
    ~TextMatcher();

    // Calls Hit for every line of Text that holds a match, in order; stops early when Hit returns
    // false. Lines end at '\n'; a '\r' before it is not part of the line. A match never spans lines.
    // False when the expression gave up on a line (too much backtracking), after the other lines.
    bool ForEachHit(std::string_view Text, const std::function<bool(const LineHit&)>& Hit) const;

private:
    struct Compiled;
    explicit TextMatcher(std::unique_ptr<Compiled> Compiled);
    // The first match at or after From: its start and length, or none.
    std::optional<std::pair<size_t, size_t>> FindFrom(std::string_view Text, size_t From, bool* Failed) const;

    std::unique_ptr<Compiled> compiled_;
};

} // namespace kestrin
