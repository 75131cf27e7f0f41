/*
 * Joins the version and, when there is one, the commit in parentheses into one text.
 */
#include "platform/Version.h"

#include "kestrin_version.h"

namespace kestrin::platform {

std::string VersionText() {
    std::string text = KESTRIN_VERSION;
    if (const std::string commit = KESTRIN_COMMIT; !commit.empty())
        text += " (commit " + commit + ")";
    return text;
}

} // namespace kestrin::platform
