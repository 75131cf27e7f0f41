#include "platform/Path.h"

namespace kestrin::platform {

UnicodeString PathJoin(std::u16string_view dir, std::u16string_view name) {
    UnicodeString result(dir);
    if (result.empty())
        return UnicodeString(name);
    if (result.back() != PathDelim)
        result += PathDelim;
    if (!name.empty() && name.front() == PathDelim)
        name.remove_prefix(1);
    result += name;
    return result;
}

UnicodeString IncludeTrailingPathDelim(std::u16string_view path) {
    UnicodeString result(path);
    if (!result.empty() && result.back() != PathDelim)
        result += PathDelim;
    return result;
}

AnsiString NativePath(std::u16string_view path) {
    return UnicodeToAnsi(path);
}

} // namespace kestrin::platform
