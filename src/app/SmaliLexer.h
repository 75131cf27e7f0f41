#pragma once
// The pieces of a smali line a reader tells apart by colour: directives, instruction words,
// registers, type descriptors, strings, labels, numbers and comments.

#include "code/CodeText.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrin {

enum class SmaliTokenKind : uint8_t { Directive, Opcode, Register, Type, String, Label, Number, Comment };

struct SmaliToken {
    // UTF-16 units into the line.
    uint32_t Start = 0;
    uint32_t Length = 0;
    SmaliTokenKind Kind = SmaliTokenKind::Opcode;
    bool operator==(const SmaliToken&) const = default;
};

// One line, in order; text between the pieces is punctuation, names or blanks.
std::vector<SmaliToken> LexSmaliLine(std::u16string_view Line);

// What a name at a column of a smali line stands for, as the printer names it: a class for a type
// descriptor ("com.a.B"), a method ("com.a.B.run(int,long)") or a field ("com.a.B.count") for the
// member after "->".
struct SmaliLink {
    TCodeSpanKind Kind = TCodeSpanKind::TypeName;
    AnsiString Target;
    bool operator==(const SmaliLink&) const = default;
};
std::optional<SmaliLink> SmaliLinkAt(std::u16string_view Line, uint32_t Column);

} // namespace kestrin
