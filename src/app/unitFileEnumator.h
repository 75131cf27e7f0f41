#pragma once
// The file queue of a run: every file with one extension below a root folder, listed once on the
// enumeration thread, then served first in, first out to the workers, except the large files: they
// are served first, largest first, as long as the large files being read stay within a budget.
// A large file takes a worker many times as long as a small one, and its translation needs about
// ten times its size in memory: served at the end, one would be the run's last quarter on one
// worker; served together, they would be the run's peak of memory.

#include "decompiler/unitSmaliDeCompiler.h"

#include <atomic>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrin {

class TFileEnumator : public TCriticalDDLLItem, public TSmaliFileSource {
    KESTRIN_CLASS(TFileEnumator, TCriticalDDLLItem)
public:
    static constexpr uint64_t LargeFile = 256u << 10;
    // Large files in the workers' hands at once, in bytes; a larger one is served when it is alone.
    static constexpr uint64_t LargeFileBudget = 8u << 20;

    // Ignored while enumerating. A separator is appended when missing; the queue is emptied and an
    // abort is forgotten.
    void SetRootPath(std::u16string_view Value);
    UnicodeString RootPath() const override;
    // Ignored while enumerating. "." and ".." give the empty extension; a leading "." is added when
    // the value has none; the queue is emptied.
    void SetFileExt(std::u16string_view Value);
    UnicodeString FileExt() const;

    // Lists the whole tree on the calling thread; returns when done.
    void StartEnum();
    // Queues the given files (relative to the root) instead of listing the tree; the total is
    // their number.
    void QueueFiles(const std::vector<UnicodeString>& Files);
    // Makes a running StartEnum stop at the next entry, or the next StartEnum list nothing, until
    // the root is set again (for a run stopped early).
    void Abort() { FAbort.store(true); }
    // The next queued file's full path, or the empty text. The thread asking is done with the file
    // it was served before.
    UnicodeString FetchFile() override;

    int32_t TotalFileCount() const { return FTotalFileCount.load(); }
    uint32_t ErrCode() const { return FErrCode; }
    bool InEnumator() const { return FInEnumator.load(); }

    void Destroy() override;

private:
    void Enumerate(const UnicodeString& Folder, std::vector<platform::FileIdentity>& Visited,
                   std::vector<std::pair<uint64_t, UnicodeString>>& Large);
    void EmptyQueue();

    // The queue's first items are the large files (largest first), with their sizes here.
    std::unordered_map<const TDoubleDirLinkListItem*, uint64_t> FLargeSizes;
    uint64_t FLargeInHand = 0;
    // Told apart from the files of earlier queues, which a thread may still hold.
    uint64_t FQueueNumber = 0;

    std::atomic<bool> FInEnumator{false};
    UnicodeString FFileExt;
    uint32_t FErrCode = 0;
    std::atomic<int32_t> FTotalFileCount{0};
    UnicodeString FRootPath;
    std::atomic<bool> FAbort{false};
};

// The .smali files below Folder (full paths), as an analysis of it lists them.
std::vector<UnicodeString> SmaliFilesBelow(std::u16string_view Folder);

} // namespace kestrin
