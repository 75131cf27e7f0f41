#pragma once
// The debug log: the one channel for diagnostic traces. Nothing the user sees comes from here.

#include "foundation/Format.h"
#include "platform/Clock.h"

#include <cstdint>

namespace kestrin {

// Process-wide settings, set at most once before the log is used.
extern UnicodeString DbgModuleName; // shown in brackets ahead of every line; "Unknown" when empty
extern uint32_t DbgLevelMask;       // 0 lets every level through
extern bool DbgToFile;              // write to the debug file instead of the debugger channel

void DbgPrint(std::u16string_view Msg, uint32_t Level = 0);
void DbgPrintFmt(std::u16string_view Fmt, std::initializer_list<FormatArg> Args, uint32_t Level = 0);
void DbgOutput(std::u16string_view Line);
// Appends a time-stamped line to the debug file when that file exists; the log never creates it.
void DbgWriteFile(std::u16string_view Line);
UnicodeString FormatTimeStamp(const platform::LocalDateTime& Time);
// "DBG_FILE.TXT" in the user's temporary folder.
UnicodeString DbgFileName();

// Empties a string and gives its memory back: objects parked in the pool must not keep the
// capacity of the longest text they ever held.
template <class S> void ReleaseText(S& Text) {
    S().swap(Text);
}

} // namespace kestrin
