// The code block classes must be known to the pool before any test builds or reads a tree.

#include "code/unitCodeObjDef.h"

namespace {
const bool registered = (kestrin::InitCodeUnit(), true);
} // namespace
