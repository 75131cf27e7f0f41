#pragma once
// The two text kinds of the system: UTF-16 for everything shown or named (captions, paths, messages),
// 8-bit for smali source text and the names of the model. On this port the 8-bit code page is UTF-8.

#include <string>
#include <string_view>

namespace kestrin {

using UnicodeString = std::u16string;
using AnsiString = std::string;

} // namespace kestrin

namespace kestrin::platform {

// Invalid UTF-8 sequences become U+FFFD, so damaged input still shows as readable text.
UnicodeString AnsiToUnicode(std::string_view text);

// Unpaired surrogates become U+FFFD.
AnsiString UnicodeToAnsi(std::u16string_view text);

} // namespace kestrin::platform
