// The stored classes must be known to the pool before any test reads a pack.

#include "serial/unitCommonDataStruct.h"

namespace {
const bool registered = (kestrin::InitSerialUnit(), true);
} // namespace
