/*
 * Builds paths from parts and carries file names between the system's bytes and UTF-16.
 * PathFromNative turns each byte outside valid UTF-8 into a lone surrogate, NativePath turns those
 * units back into the bytes, and DisplayPath puts U+FFFD in their place. Both of the latter rely
 * on IsByteEscape to tell a kept byte from half of a real pair.
 */
#include "platform/Path.h"

#include <utf8.h>

#include <iterator>

namespace kestrin::platform {

UnicodeString PathJoin(std::u16string_view dir, std::u16string_view name) {
    UnicodeString result(dir);
    if (result.empty())
        return UnicodeString(name);
    if (result.back() != PathDelim)
        result += PathDelim;
    // "a/" and "/b" would each bring a separator, so the one in front of name goes: "a/b". An
    // empty name leaves dir with a separator at its end.
    if (!name.empty() && name.front() == PathDelim)
        name.remove_prefix(1);
    result += name;
    return result;
}

UnicodeString IncludeTrailingPathDelim(std::u16string_view path) {
    UnicodeString result(path);
    if (!result.empty() && result.back() != PathDelim)
        result += PathDelim;
    return result;
}

namespace {

// The lone surrogates that stand for bytes of a name that are not UTF-8.
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

bool IsByteEscape(std::u16string_view text, size_t i) {
    const char16_t c = text[i];
    if (c < kEscapeFirst || c > kEscapeLast)
        return false;
    // A low surrogate after a high one is half of a real character.
    return i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF;
}

} // namespace

UnicodeString PathFromNative(std::string_view native) {
    UnicodeString result;
    result.reserve(native.size());
    auto it = native.begin();
    while (it != native.end()) {
        const auto bad = utf8::find_invalid(it, native.end());
        utf8::unchecked::utf8to16(it, bad, std::back_inserter(result));
        if (bad == native.end())
            break;
        // An invalid byte is at least 0x80, so this lands in U+DC80..U+DCFF: 0xE9 becomes U+DCE9.
        // Decoding resumes at the very next byte.
        result += static_cast<char16_t>(0xDC00 | static_cast<unsigned char>(*bad));
        it = bad + 1;
    }
    return result;
}

AnsiString NativePath(std::u16string_view path) {
    AnsiString result;
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (!IsByteEscape(path, i))
            continue;
        // Kept bytes must bypass UnicodeToAnsi, which would make U+FFFD of them.
        result += UnicodeToAnsi(path.substr(start, i - start));
        result += static_cast<char>(path[i] & 0xFF);
        start = i + 1;
    }
    result += UnicodeToAnsi(path.substr(start));
    return result;
}

UnicodeString DisplayPath(std::u16string_view path) {
    UnicodeString result(path);
    for (size_t i = 0; i < result.size(); ++i)
        if (IsByteEscape(path, i))
            result[i] = 0xFFFD;
    return result;
}

} // namespace kestrin::platform
