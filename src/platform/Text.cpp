/*
 * Converts text between UTF-8 and UTF-16, putting U+FFFD where the input is malformed. Both
 * directions first look for pure ASCII, which is copied unit by unit, and decode only when that
 * fails.
 */
#include "platform/Text.h"

#include <utf8.h>

#include <algorithm>
#include <iterator>

namespace kestrin::platform {

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

UnicodeString AnsiToUnicode(std::string_view text) {
    UnicodeString result;
    if (IsAscii(text)) {
        result.assign(text.begin(), text.end());
        return result;
    }
    result.reserve(text.size());
    // The unchecked conversion trusts its input and could read past the end of a truncated
    // sequence, so only text that passed this test, or the repaired copy below, reaches it.
    if (utf8::find_invalid(text.begin(), text.end()) == text.end()) {
        utf8::unchecked::utf8to16(text.begin(), text.end(), std::back_inserter(result));
        return result;
    }
    std::string repaired;
    repaired.reserve(text.size() + 8);
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired), kReplacement);
    utf8::unchecked::utf8to16(repaired.begin(), repaired.end(), std::back_inserter(result));
    return result;
}

AnsiString UnicodeToAnsi(std::u16string_view text) {
    AnsiString result;
    if (IsAscii(text)) {
        result.assign(text.begin(), text.end());
        return result;
    }
    // Enough for the worst case: a single unit takes at most 3 bytes, and a surrogate pair takes 4
    // for its two units.
    result.reserve(text.size() * 3);
    auto out = std::back_inserter(result);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const uint32_t cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            out = utf8::unchecked::append(cp, out);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            out = utf8::unchecked::append(kReplacement, out);
        } else {
            out = utf8::unchecked::append(c, out);
        }
    }
    return result;
}

} // namespace kestrin::platform
