#pragma once
// One copy of each name for the whole process. The names a model's references hold repeat by the
// hundred thousand ("java.lang.String", "kotlin.jvm.internal.Intrinsics"), so each is kept once,
// in a table that only grows: a name handed out stays valid until the process ends. Safe to call
// from any thread.

#include "platform/Text.h"

#include <string_view>

namespace kestrin {

const AnsiString& InternName(std::string_view Name);

// The empty name, without a look-up.
const AnsiString& EmptyName();

} // namespace kestrin
