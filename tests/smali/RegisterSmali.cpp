// The model's classes must be known to the pool before any test builds or reads a tree.

#include "smali/unitSmaliClasses.h"

namespace {
const bool registered = (kestrin::InitSmaliUnit(), true);
} // namespace
