#pragma once
// The path separator of this platform and the one helper that builds paths from parts.

#include "platform/Text.h"

namespace kestrin::platform {

#ifdef _WIN32
inline constexpr char16_t PathDelim = u'\\';
// Characters of the root part ("X:\") that folder-chain creation skips.
inline constexpr int PathRootLength = 3;
#else
inline constexpr char16_t PathDelim = u'/';
inline constexpr int PathRootLength = 1;
#endif

// Either kind of separator: names that come from files written on another platform may hold both.
inline bool IsAnyPathDelim(char16_t c) {
    return c == u'/' || c == u'\\';
}

// dir and name joined by exactly one separator; an empty dir gives name unchanged.
UnicodeString PathJoin(std::u16string_view dir, std::u16string_view name);

// The path with one separator at its end (an empty path stays empty).
UnicodeString IncludeTrailingPathDelim(std::u16string_view path);

// File names are bytes to the operating system, in whatever encoding they were made. A name read
// from the system becomes UTF-16 with every byte that is not part of valid UTF-8 kept as a lone
// surrogate U+DC80..U+DCFF, so that it leads back to the same bytes; NativePath undoes that.
UnicodeString PathFromNative(std::string_view native);
// The 8-bit form handed to the operating system.
AnsiString NativePath(std::u16string_view path);
// A path as shown to people: the kept bytes of a name that is not UTF-8 become U+FFFD.
UnicodeString DisplayPath(std::u16string_view path);

} // namespace kestrin::platform
