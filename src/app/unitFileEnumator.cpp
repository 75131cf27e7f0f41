#include "app/unitFileEnumator.h"

#include "foundation/unitObjPool.h"
#include "platform/File.h"
#include "platform/Path.h"

#include <algorithm>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TFileEnumator, 0)

void TFileEnumator::EmptyQueue() {
    TListLock lock(*this);
    GlobalObjPool().ReturnChildObj(this, this);
}

void TFileEnumator::Destroy() {
    EmptyQueue();
    inherited::Destroy();
}

void TFileEnumator::SetRootPath(std::u16string_view Value) {
    if (FInEnumator.load())
        return;
    FRootPath = platform::IncludeTrailingPathDelim(Value);
    // A new root starts a new listing; an abort is kept until then, because a run may be stopped
    // before its enumeration thread has begun to list.
    FAbort.store(false);
    EmptyQueue();
}

UnicodeString TFileEnumator::RootPath() const {
    return FRootPath;
}

void TFileEnumator::SetFileExt(std::u16string_view Value) {
    if (FInEnumator.load())
        return;
    if (Value == u"." || Value == u"..")
        FFileExt.clear();
    else if (Value.find(u'.') == std::u16string_view::npos)
        FFileExt = u"." + UnicodeString(Value);
    else
        FFileExt = Value;
    EmptyQueue();
}

UnicodeString TFileEnumator::FileExt() const {
    return FFileExt;
}

void TFileEnumator::StartEnum() {
    FErrCode = 0;
    FInEnumator.store(true);
    std::vector<platform::FileIdentity> visited;
    Enumerate(FRootPath, visited);
    FTotalFileCount.store(Count());
    FInEnumator.store(false);
}

void TFileEnumator::QueueFiles(const std::vector<UnicodeString>& Files) {
    if (FInEnumator.load())
        return;
    EmptyQueue();
    for (const UnicodeString& file : Files) {
        auto* queued = GlobalObjPool().GetObj<TStringObj>(this);
        queued->SetStr(file);
        AppendItem(queued);
    }
    FTotalFileCount.store(Count());
}

// Depth first, each subfolder before the entries that follow it. A folder reached a second time
// (a link into its own tree) is not listed again, so a looping tree still ends.
void TFileEnumator::Enumerate(const UnicodeString& Folder, std::vector<platform::FileIdentity>& Visited) {
    platform::FileIdentity identity;
    if (platform::GetFileIdentity(Folder.empty() ? u"." : std::u16string_view(Folder), identity)) {
        if (std::find(Visited.begin(), Visited.end(), identity) != Visited.end())
            return;
        Visited.push_back(identity);
    }
    std::vector<platform::DirEntry> entries;
    if (!platform::ListDirectory(Folder.empty() ? u"." : std::u16string_view(Folder), entries))
        return;
    for (const platform::DirEntry& entry : entries) {
        if (FAbort.load())
            return;
        if (entry.IsDirectory) {
            Enumerate(platform::IncludeTrailingPathDelim(Folder + entry.Name), Visited);
            continue;
        }
        const size_t dot = entry.Name.rfind(u'.');
        const std::u16string_view ext =
            dot == UnicodeString::npos ? std::u16string_view() : std::u16string_view(entry.Name).substr(dot);
        if (ext != FFileExt)
            continue;
        auto* queued = GlobalObjPool().GetObj<TStringObj>(this);
        queued->SetStr((Folder + entry.Name).substr(FRootPath.size()));
        AppendItem(queued);
    }
}

UnicodeString TFileEnumator::FetchFile() {
    TListLock lock(*this);
    auto* first = static_cast<TStringObj*>(First());
    if (!first)
        return {};
    UnicodeString path = FRootPath + first->Str();
    GlobalObjPool().ReturnObj(first, this);
    return path;
}

std::vector<UnicodeString> SmaliFilesBelow(std::u16string_view Folder) {
    auto files = MakeItem<TFileEnumator>();
    files->SetRootPath(Folder);
    files->SetFileExt(u".smali");
    files->StartEnum();
    std::vector<UnicodeString> found;
    for (UnicodeString file = files->FetchFile(); !file.empty(); file = files->FetchFile())
        found.push_back(std::move(file));
    return found;
}

} // namespace kestrin
