// Every stored class must be known to the pool before any test builds or reads a tree.

#include "app/AnalysisRun.h"

namespace {
const bool started = (kestrin::KestrinStartUp(), true);
} // namespace
