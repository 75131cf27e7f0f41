#include "app/TextSearch.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace kestrin {

struct TextMatcher::Compiled {
    // A literal looked for with regard to case needs no expression.
    std::string literal;
    std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher{literal.begin(), literal.end()};
    pcre2_code* code = nullptr;

    explicit Compiled(std::string Literal) : literal(std::move(Literal)) {}
    ~Compiled() {
        if (code)
            pcre2_code_free(code);
    }
};

TextMatcher::TextMatcher(std::unique_ptr<Compiled> Compiled) : compiled_(std::move(Compiled)) {}
TextMatcher::TextMatcher(TextMatcher&&) noexcept = default;
TextMatcher& TextMatcher::operator=(TextMatcher&&) noexcept = default;
TextMatcher::~TextMatcher() = default;

std::optional<TextMatcher> TextMatcher::Compile(const TextQuery& Query, std::string* Error) {
    if (Query.Pattern.empty()) {
        if (Error)
            *Error = "empty pattern";
        return std::nullopt;
    }
    if (!Query.Regex && !Query.IgnoreCase)
        return TextMatcher(std::make_unique<Compiled>(Query.Pattern));
    // Lines of smali are not always valid UTF-8 (a damaged file, a Latin-1 string): such bytes match
    // nothing rather than stop the search.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    // ^ and $ at every line's start and end; a literal has neither.
    options |= Query.Regex ? PCRE2_MULTILINE : PCRE2_LITERAL;
    if (Query.IgnoreCase)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Query.Pattern.data()), Query.Pattern.size(), options,
                                     &error, &offset, nullptr);
    if (!code) {
        if (Error) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(error, message, sizeof message);
            *Error = reinterpret_cast<const char*>(message) + std::string(" at offset ") + std::to_string(offset);
        }
        return std::nullopt;
    }
    // Machine code where the platform has it; the interpreter otherwise, which answers the same.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    auto compiled = std::make_unique<Compiled>(std::string());
    compiled->code = code;
    return TextMatcher(std::move(compiled));
}

std::optional<std::pair<size_t, size_t>> TextMatcher::FindFrom(std::string_view Text, size_t From, bool* Failed) const {
    if (!compiled_->code) {
        const auto found =
            std::search(Text.begin() + static_cast<std::ptrdiff_t>(From), Text.end(), compiled_->searcher);
        if (found == Text.end())
            return std::nullopt;
        return std::pair<size_t, size_t>(static_cast<size_t>(found - Text.begin()), compiled_->literal.size());
    }
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(compiled_->code, nullptr), &pcre2_match_data_free);
    const int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(Text.data()), Text.size(), From, 0,
                               data.get(), nullptr);
    if (rc < 0) {
        if (rc != PCRE2_ERROR_NOMATCH && Failed)
            *Failed = true;
        return std::nullopt;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    return std::pair<size_t, size_t>(ovector[0], ovector[1] - ovector[0]);
}

bool TextMatcher::ForEachHit(std::string_view Text, const std::function<bool(const LineHit&)>& Hit) const {
    bool failed = false;
    size_t pos = 0;        // where the next search starts: always a line's start
    size_t counted = 0;    // the line numbers are counted up to here
    size_t lineNumber = 1; // the number of the line that starts at counted
    while (pos < Text.size()) {
        bool lineFailed = false;
        std::optional<std::pair<size_t, size_t>> match = FindFrom(Text, pos, &lineFailed);
        if (lineFailed) {
            // The expression gave up somewhere after pos: try line by line until past it.
            failed = true;
            const size_t end = std::min(Text.find('\n', pos), Text.size());
            match = FindFrom(Text.substr(0, end), pos, nullptr);
            if (!match) {
                pos = end + 1;
                continue;
            }
        }
        if (!match || match->first >= Text.size())
            break;
        const size_t start = match->first;
        const size_t lineStart = start == pos ? pos : [&] {
            const size_t newline = Text.rfind('\n', start - 1);
            return newline == std::string_view::npos || newline < pos ? pos : newline + 1;
        }();
        const size_t lineEnd = std::min(Text.find('\n', start), Text.size());
        if (start + match->second > lineEnd) {
            // The match runs into the next line: the line alone decides.
            match = FindFrom(Text.substr(0, lineEnd), lineStart, nullptr);
            if (!match) {
                pos = lineEnd + 1;
                continue;
            }
        }
        lineNumber += static_cast<size_t>(std::count(Text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                     Text.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n'));
        counted = lineStart;
        std::string_view line = Text.substr(lineStart, lineEnd - lineStart);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const size_t at = std::min(match->first - lineStart, line.size());
        if (!Hit(LineHit{lineNumber, line, at, std::min(match->second, line.size() - at)}))
            return !failed;
        pos = lineEnd + 1;
    }
    return !failed;
}

} // namespace kestrin
