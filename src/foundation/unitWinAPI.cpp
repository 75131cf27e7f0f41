/*
 * Computes the worker count and handles file-system paths: it tidies the temporary folder's name,
 * creates folder chains, cuts out file names and tests files. ForceFolders relies on
 * CreatePathDirs for the chain and then judges by what exists.
 */
#include "foundation/unitWinAPI.h"

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/System.h"

#include <cerrno>

namespace kestrin {

int GetProcessorCount() {
    return 1 + platform::ProcessorCoreCount();
}

UnicodeString GetTempDir() {
    UnicodeString dir = platform::UserTempFolder();
    // The separator goes first, to bare a closing quote before it: "/tmp"/ becomes /tmp and ends
    // as /tmp/ again. A lone separator stays.
    if (dir.size() > 1 && dir.back() == platform::PathDelim)
        dir.pop_back();
    if (!dir.empty() && dir.front() == u'"')
        dir.erase(0, 1);
    if (!dir.empty() && dir.back() == u'"')
        dir.pop_back();
    return platform::IncludeTrailingPathDelim(dir);
}

void CreatePathDirs(std::u16string_view Path, int Start) {
    for (size_t p = Start > 1 ? static_cast<size_t>(Start - 1) : 0; p < Path.size(); ++p)
        if (Path[p] == platform::PathDelim && p > 0)
            platform::CreateFolder(Path.substr(0, p));
}

int ForceFolders(std::u16string_view Folder) {
    const UnicodeString folder = platform::IncludeTrailingPathDelim(Folder);
    // CreatePathDirs makes only what precedes a separator, hence the one added above; without it,
    // /a/b would give only /a in this call.
    CreatePathDirs(folder, platform::PathRootLength + 1);
    if (platform::DirectoryExists(folder))
        return 0;
    // Once more for the last one, to learn why it cannot be made.
    return platform::CreateFolder(folder.substr(0, folder.size() - 1)) || errno == EEXIST ? 0 : errno;
}

UnicodeString ExtractName(std::u16string_view Path) {
    for (size_t i = Path.size(); i-- > 1;)
        if (Path[i] == platform::PathDelim)
            return UnicodeString(Path.substr(i + 1));
    return UnicodeString(Path);
}

bool FileCanOpen(std::u16string_view Path) {
    platform::File file;
    return file.Open(Path, platform::FileMode::OpenRead);
}

} // namespace kestrin
