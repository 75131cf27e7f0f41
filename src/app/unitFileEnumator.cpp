/*
 * Lists a folder tree into a queue of relative file names and hands them out to worker threads as
 * full paths. Enumerate appends small files as it meets them and collects the large ones aside;
 * StartEnum then sorts those and puts them at the front. FetchFile picks the next item under the
 * list lock and charges large files to FLargeInHand, which the same thread's next fetch gives back
 * through tHeld. Root and extension are set before listing, because changing either empties the
 * queue.
 */
#include "app/unitFileEnumator.h"

#include "foundation/unitObjPool.h"
#include "platform/File.h"
#include "platform/Path.h"

#include <algorithm>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TFileEnumator, 0)

namespace {

// The large file the thread was served last, while it works on it.
struct HeldFile {
    const TFileEnumator* From = nullptr;
    uint64_t Queue = 0;
    uint64_t Size = 0;
};
// Per thread, so a fetch can tell which large file its caller has just finished without being
// told.
thread_local HeldFile tHeld;

// Shared by all enumerators, so two emptied queues get different numbers even if one enumerator is
// created at another's old address.
std::atomic<uint64_t> gQueues{0};

} // namespace

// Items and sizes go under one lock because the map's keys are pointers to the items. The new
// number makes FetchFile disregard a large file still held from the old queue, whose bytes are no
// longer in the zeroed count.
void TFileEnumator::EmptyQueue() {
    TListLock lock(*this);
    GlobalObjPool().ReturnChildObj(this, this);
    FLargeSizes.clear();
    FLargeInHand = 0;
    FQueueNumber = ++gQueues;
}

void TFileEnumator::Destroy() {
    EmptyQueue();
    inherited::Destroy();
}

void TFileEnumator::SetRootPath(std::u16string_view Value) {
    // Enumerate reads the root and the extension without a lock, so neither may change during a
    // listing.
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
    std::vector<std::pair<uint64_t, UnicodeString>> large;
    Enumerate(FRootPath, visited, large);
    // Equal sizes fall back to the name, which keeps the order the same from run to run.
    std::sort(large.begin(), large.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    {
        TListLock lock(*this);
        // Taken once: inserting each large file before this same item keeps them in sorted order
        // ahead of the small ones. It is null when no small file is queued, and appending then
        // gives the same order.
        TDoubleDirLinkListItem* before = First();
        for (const auto& [size, name] : large) {
            auto* queued = GlobalObjPool().GetObj<TStringObj>(this);
            queued->SetStr(name);
            if (before)
                InsertItem(queued, before);
            else
                AppendItem(queued);
            FLargeSizes.emplace(queued, size);
        }
    }
    // Stored before the flag drops, so a thread that sees the listing over reads the new total.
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
void TFileEnumator::Enumerate(const UnicodeString& Folder, std::vector<platform::FileIdentity>& Visited,
                              std::vector<std::pair<uint64_t, UnicodeString>>& Large) {
    platform::FileIdentity identity;
    // When the identity cannot be read, the folder is still listed, just without the check for a
    // repeat.
    if (platform::GetFileIdentity(Folder.empty() ? u"." : std::u16string_view(Folder), identity)) {
        if (std::find(Visited.begin(), Visited.end(), identity) != Visited.end())
            return;
        Visited.push_back(identity);
    }
    std::vector<platform::DirEntry> entries;
    // A folder that cannot be listed is skipped and the rest of the tree goes on.
    if (!platform::ListDirectory(Folder.empty() ? u"." : std::u16string_view(Folder), entries, FFileExt))
        return;
    for (const platform::DirEntry& entry : entries) {
        if (FAbort.load())
            return;
        if (entry.IsDirectory) {
            Enumerate(platform::IncludeTrailingPathDelim(Folder + entry.Name), Visited, Large);
            continue;
        }
        const size_t dot = entry.Name.rfind(u'.');
        const std::u16string_view ext =
            dot == UnicodeString::npos ? std::u16string_view() : std::u16string_view(entry.Name).substr(dot);
        if (ext != FFileExt)
            continue;
        if (entry.Size >= LargeFile) {
            // Names are kept relative: with root /a/ and folder /a/b/, c.smali becomes b/c.smali.
            // FetchFile puts the root back in front.
            Large.emplace_back(entry.Size, (Folder + entry.Name).substr(FRootPath.size()));
            continue;
        }
        auto* queued = GlobalObjPool().GetObj<TStringObj>(this);
        queued->SetStr((Folder + entry.Name).substr(FRootPath.size()));
        AppendItem(queued);
    }
}

UnicodeString TFileEnumator::FetchFile() {
    TListLock lock(*this);
    // Asking again means the previous file is done. The minimum keeps the unsigned count from
    // wrapping below zero.
    if (tHeld.From == this && tHeld.Queue == FQueueNumber)
        FLargeInHand -= std::min(FLargeInHand, tHeld.Size);
    tHeld = {};
    // The first file that is small, or large and within the budget; when only large files are left
    // and none fits, the first of them: a worker given nothing would end.
    TDoubleDirLinkListItem* chosen = nullptr;
    uint64_t size = 0;
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next()) {
        const auto large = FLargeSizes.find(c);
        if (large == FLargeSizes.end()) {
            chosen = c;
            break;
        }
        // With 5 MiB in hand and large files of 4 and 3 MiB waiting, the first would make 9 and is
        // passed over; the second makes exactly 8 and is served.
        if (FLargeInHand == 0 || FLargeInHand + large->second <= LargeFileBudget) {
            chosen = c;
            size = large->second;
            break;
        }
    }
    if (!chosen && First()) {
        chosen = First();
        const auto large = FLargeSizes.find(chosen);
        size = large == FLargeSizes.end() ? 0 : large->second;
    }
    if (!chosen)
        return {};
    // Small files leave size at 0. The map entry is erased before the item goes back to the pool,
    // or a later item at the same address could pass for a large file.
    if (size > 0) {
        FLargeSizes.erase(chosen);
        FLargeInHand += size;
        tHeld = HeldFile{this, FQueueNumber, size};
    }
    // The name is copied out before the item that holds it is returned.
    UnicodeString path = FRootPath + static_cast<TStringObj*>(chosen)->Str();
    GlobalObjPool().ReturnObj(chosen, this);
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
