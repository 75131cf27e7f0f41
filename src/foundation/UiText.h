#pragma once
// Texts the user reads in the window, written below the window's layer (the run's progress and
// output lines, the follow chains' names, the error messages). Each is written in its own language,
// Chinese, and marked with its context so that the window's translation tools find it. The window
// installs a translator; the command line never does, so its texts stay exactly as written
// (scripts read them).

#include "platform/Text.h"

namespace kestrin {

// Gives Source (UTF-8) of Context in the user's language; an empty text leaves it as written. Called
// from whichever thread asks for a text.
using TextTranslator = UnicodeString (*)(const char* Context, const char* Source);

// Installs the translator (none: every text as written).
void SetTextTranslator(TextTranslator Translator);

// The text Source of Context in the user's language: its translation when the translator gives
// one, otherwise Source itself. A literal Source is found by the translation tools where it stands;
// a text chosen at run time must be marked with KESTRIN_TEXT_NOOP where it is written.
UnicodeString UiText(const char* Context, const char* Source);

} // namespace kestrin

// Marks a literal as a text of Context without translating it where it stands.
#define KESTRIN_TEXT_NOOP(Context, Source) Source
