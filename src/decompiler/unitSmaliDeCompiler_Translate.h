#pragma once
// Instruction translation inside method bodies: one statement block per instruction, with the
// values of nearby definitions folded into the statements that use them. Control-flow lines go on
// to the flow steps.

#include "decompiler/unitSmaliDeCompiler_State.h"

#include <optional>
#include <vector>

namespace kestrin {

// One line of a method body (trimmed, not empty, no comment); false for the line that ends the
// method.
bool TranslateLine(FileTranslation& File, std::string_view Line);
// At a method's end, after its catch lines: what its statements left open is settled, so that no
// instruction stays in a block that prints nothing.
void FinishMethod(FileTranslation& File, TCodeMethodDef* MethodDef);

// The keyword of an instruction's first word, as the translation looks it up: up to its first
// "-", else up to a "/" before a size ("goto/16", "const/4"); the whole word otherwise.
std::string_view InstructionKeyword(std::string_view Word);

// Reads an integer the way constants are written in smali: leading spaces, an optional sign, then
// decimal digits (at most 2147483647 before the sign) or a hexadecimal prefix ("0x", "0X", "x",
// "X" or "$") and at most eight significant hexadecimal digits, taken as a 32-bit pattern; nothing
// may follow. None when the text does not read so.
std::optional<int32_t> ReadConstInteger(std::string_view Text);
// A constant as the pseudo-source shows it: values below 10 in decimal, everything else as written.
AnsiString FormatConstValue(std::string_view Text);

// The block searches of the translation; every one stays inside the blocks it is given.
// start and then each earlier sibling whose CheckInstance(name) is not cbiNone, nearest first.
std::vector<TCodeBlock*> CollectInstanceRefs(std::string_view name, TCodeBlock* start);

} // namespace kestrin
