#pragma once

#include <string>

namespace kestrin::platform {

// The program's version, "0.1.0", with the commit it was built from when the build had one:
// "0.1.0 (commit 1a2b3c4d5e6f)".
std::string VersionText();

} // namespace kestrin::platform
