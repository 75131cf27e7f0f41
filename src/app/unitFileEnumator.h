#pragma once
// The file queue of a run: every file with one extension below a root folder, listed once on the
// enumeration thread, then served first in, first out to the workers.

#include "decompiler/unitSmaliDeCompiler.h"

#include <atomic>
#include <vector>

namespace kestrin {

class TFileEnumator : public TCriticalDDLLItem, public TSmaliFileSource {
    KESTRIN_CLASS(TFileEnumator, TCriticalDDLLItem)
public:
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
    // The next queued file's full path, or the empty text.
    UnicodeString FetchFile() override;

    int32_t TotalFileCount() const { return FTotalFileCount.load(); }
    uint32_t ErrCode() const { return FErrCode; }
    bool InEnumator() const { return FInEnumator.load(); }

    void Destroy() override;

private:
    void Enumerate(const UnicodeString& Folder, std::vector<platform::FileIdentity>& Visited);
    void EmptyQueue();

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
