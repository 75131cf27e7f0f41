#pragma once
// The decompile workers: each takes smali files from a shared queue, translates each one (which
// builds the file's class into the shared smali model and the class's code tree), writes the code
// tree as the class's .src file, and reports errors to its owner as posted messages.

#include "decompiler/unitSmaliDeCompiler_Directives.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "decompiler/unitSmaliDeCompiler_Flow.h"
#include "decompiler/unitSmaliDeCompiler_Translate.h"
#include "platform/Messages.h"

#include <atomic>

namespace kestrin {

// Messages between the workers and their owner.
inline constexpr uint32_t WM_TIMER = 275;
inline constexpr uint32_t WM_DECOMP_ERROR = 36901;    // WParam: a TDeCompErr, owned by the receiver
inline constexpr uint32_t WM_DECOMP_FINISHED = 36902; // a worker's loop has ended
inline constexpr uint32_t WM_ENUM_FINISHED = 37137;   // the file queue is complete; WParam: a failed
                                                      // listing thread, for the receiver to free

// One error of one file: the code, the 1-based line at which it arose, the file's path.
class TDeCompErr : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TDeCompErr, TDoubleDirLinkListItem)
public:
    uint32_t ErrCode = 0;
    uint32_t ErrLineNo = 0;
    UnicodeString ErrFile;
};

// The error records of a run, in arrival order.
class TDeCompErrs : public TCriticalDDLLItem {
    KESTRIN_CLASS(TDeCompErrs, TCriticalDDLLItem)
};

// Where workers take their files from.
class TSmaliFileSource {
public:
    virtual ~TSmaliFileSource() = default;
    // The next file's full path; empty when there is none left.
    virtual UnicodeString FetchFile() = 0;
    // The folder the files lie below, ending with a separator.
    virtual UnicodeString RootPath() const = 0;
};

class TSmaliDeCompiler : public TThread {
    KESTRIN_CLASS(TSmaliDeCompiler, TThread)
public:
    // A smali file larger than this is reported unreadable (error 3) rather than read: real classes
    // stay far below it, and each worker holds a whole file in memory.
    static constexpr uint64_t MaxSmaliFileSize = 256ull << 20;
    static constexpr size_t KeptReadBuffer = 256u << 10;

    TSmaliDeCompiler() = default;

    void Run() override;
    // Reads and translates one file, writes its .src file and reports its error, if any.
    void DeCompileFile(std::u16string_view path);

    int32_t DeCompileCount = 0;
    uint32_t ErrCode = 0;
    TSmaliFileSource* FileEnumator = nullptr;
    platform::MessageWindow* MainWND = nullptr;
    UnicodeString SrcRootPath;
    // The code folder held nothing when the run began: no code file there needs comparing before
    // it is written.
    bool CodeFolderStartedEmpty = false;
    TSmaliRoot* SmaliRoot = nullptr;
    // Set by the owner to stop every worker of a run; looked at between files, like Terminated.
    const std::atomic<bool>* StopRequest = nullptr;
    // Put into the LParam of every message, so the owner can tell the runs' messages apart.
    intptr_t RunTag = 0;

private:
    void ReportError(uint32_t Code, uint32_t LineNo, const UnicodeString& File);
    // Where the files are read into, one after another.
    std::string readBuffer_;
    bool StopRequested() const { return Terminated() || (StopRequest && StopRequest->load()); }
};

} // namespace kestrin
