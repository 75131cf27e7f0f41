#pragma once
// One analysis of a decoded application folder, as the window and the command line drive it: open
// (load the saved analysis or parse), enumerate, run the workers, and at the end resolve the
// references, count the elements and list the errors. Everything here runs on the owner's thread;
// the threads of a run talk to it only through posted messages.

#include "app/unitFileEnumator.h"
#include "decompiler/unitSmaliDeCompiler.h"
#include "platform/Messages.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kestrin {

// What a front end shows of a run.
class AnalysisObserver {
public:
    virtual ~AnalysisObserver() = default;
    // The Yes/No question whether to load the saved analysis; true loads it.
    virtual bool AskLoadSaved(std::u16string_view Text, std::u16string_view Caption) = 0;
    // A new progress text (none when only the counts change) and the files done out of a total
    // (a total of 0 leaves the counts alone).
    virtual void ShowProgress(const UnicodeString* Text, int Total, int Done) = 0;
    // The status line: when the run started and when it ended.
    virtual void SetStatusText(std::u16string_view Text) = 0;
    // The one-second progress timer; its ticks come back to HandleMessage as WM_TIMER.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    // A new run is about to free the model of the last one: every reference into it must go now.
    virtual void ModelReleasing() {}
    // Parsing started: a window disables its views until the run ends.
    virtual void RunStarted() {}
    // The end-of-run steps are done: the model is resolved and counted, the output lines are ready.
    virtual void RunFinished() = 0;
};

struct FolderState;

class AnalysisRun {
public:
    AnalysisRun(platform::MessageWindow* Window, AnalysisObserver* Observer);
    ~AnalysisRun();
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;

    // Starts the analysis of a folder; false when a run is going on or the path is empty.
    bool OpenApkDir(std::u16string_view Path);
    // The owner hands every posted message of the run here, on its own thread.
    void HandleMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam);
    // Opens the saved analysis of a folder a part at a time (see TSmaliRoot::ReadPartsFromFile) when
    // it is current: made from the smali files the folder holds now, each of the size and time it had
    // then, every class's code file still there, nothing to bring up to date. Questions about a few
    // elements (a lookup by path, a class's description and code) are then answered by reading only
    // what they reach. False, with nothing changed, when there is no such analysis: OpenApkDir then
    // does what it must. Not during a run.
    bool OpenSavedPartly(std::u16string_view Path);
    // Ends a run early: asks the enumeration and the workers to stop and waits for them, so nothing
    // they use is freed under them. Messages they posted meanwhile may still arrive and are dropped.
    void Stop();
    struct SaveResult {
        UnicodeString File;   // where the folder's analysis is kept
        int Error = 0;        // 0, or the system's reason why it could not be written
        bool Written = false; // false also when nothing changed since it was last read or written
    };
    // Writes the saved analysis when the model changed since it was read or written. A failed write
    // leaves the file as it was and the model still to be saved.
    SaveResult Save();

    bool InDecompile() const { return FInDecompile; }
    TSmaliRoot* Root() const { return FSmaliRoot.get(); }
    const TDeCompErrs& Errors() const { return *FErrInfos; }
    int ErrorCount() const { return FErrInfos->Count(); }
    int ClassCount() const { return FClassCount; }
    int MethodCount() const { return FMethodCount; }
    int FieldCount() const { return FFieldCount; }
    // The folder opened last, made absolute.
    const UnicodeString& SourcePath() const { return FSmaliSourcePath; }
    // The saved analysis the model was loaded from; empty when it came from a whole run.
    const UnicodeString& LoadedFrom() const { return FLoadedFrom; }
    // The saved analysis the model is, as it was read: what text kept beside that file may stand
    // for. Empty when the model came from a whole run, or changed since it was read (brought up to
    // date with the folder and not saved yet).
    UnicodeString SavedAnalysisOfModel() const;
    int ThreadCount() const { return FDeCompilThreadCount; }
    // Whether reopening a current saved analysis reads it a part at a time (TSmaliRoot::
    // ReadPartsFromFile): what shows a tree shows it at once; what reads the whole model (the
    // command line's export and grep) keeps it off.
    void SetReadsInParts(bool Value) { FReadsInParts = Value; }
    void SetThreadCount(int Count) { FDeCompilThreadCount = Count > 0 ? Count : 1; }
    uint32_t ElapsedMs() const { return FStopTime - FStartTime; }

    // The lines of the output pane at the end of a run: the errors, or that there were none and
    // the counts.
    std::vector<UnicodeString> OutputLines() const;
    // The status line the last run ended with (when, with how many workers, how long), in the
    // user's language; empty before a run has ended.
    UnicodeString EndedStatusText() const;
    UnicodeString StatisticsLine() const;

    // The folder of the saved analyses, ending with a separator.
    static UnicodeString GetAppDataDir();
    // The folder's last path component, as the model names the application.
    static UnicodeString ApkNameOf(std::u16string_view Folder);
    // What a folder's saved analysis and its folder of translated files are named: its last path
    // component, "-" and 16 hex digits of the stable hash of its absolute path, so that folders of one
    // name in different places never meet.
    static UnicodeString AnalysisKeyOf(std::u16string_view Folder);
    // The saved analysis that belongs to a folder (absolute), or empty: the file under its key that
    // names the folder, or one saved under the folder's plain name (as earlier versions did) that
    // names it or, naming none, holds only classes whose smali files are in the folder. A file of that
    // last kind is read to tell, and handed over in Loaded so it is not read twice.
    static UnicodeString FindSavedAnalysis(std::u16string_view Folder, ItemPtr<TSmaliRoot>& Loaded);

    // Whether a saved analysis was made from the smali files a folder holds now (Files, full paths
    // as SmaliFilesBelow lists them): the same files, each of the size and time it had then.
    static bool SavedAnalysisIsCurrent(std::u16string_view SavedFile, std::u16string_view Folder,
                                       const std::vector<UnicodeString>& Files);

    // Runs on the enumeration thread before it lists the files; lets tests make that thread fail.
    void SetEnumerationHook(std::function<void()> Hook) { enumerationHook_ = std::move(Hook); }

private:
    // Brings a loaded model up to date with the folder: takes out the classes whose smali files
    // changed or are gone (every class when the saved analysis cannot tell) and returns the files
    // to parse, relative to the folder, in listing order.
    std::vector<UnicodeString> BringUpToDate(FolderState State);
    void StartDeCompilers();
    // The threads that resolve the references: the workers', but no more than processors.
    int ResolveThreads() const;
    void UpdateProgress();
    void EndOfRun();
    void ShowProgress(std::u16string_view Text, int Total = 0, int Done = 0);
    void ClearErrors();

    platform::MessageWindow* FWindow;
    AnalysisObserver* FObserver;
    ItemPtr<TSmaliRoot> FSmaliRoot;
    ItemPtr<TDeCompErrs> FErrInfos;
    ItemPtr<TFileEnumator> FAllFiles;
    int FClassCount = 0;
    int FMethodCount = 0;
    int FFieldCount = 0;
    UnicodeString FSmaliSourcePath;
    UnicodeString FLoadedFrom;
    uint32_t FStartTime = 0;
    uint32_t FStopTime = 0;
    UnicodeString FEndedAt;
    bool FInDecompile = false;
    bool FResolved = false;
    bool FReadsInParts = false;
    // The folder as OpenSavedPartly looked at it, for the OpenApkDir that follows it at once.
    std::unique_ptr<FolderState> FFolderLooked;
    int FDeCompilThreadCount = 1;
    // Workers of the current run that have not reported their end yet.
    int FOutstanding = 0;
    // Messages carry the number of the run that posted them, so a stopped run's late messages
    // never count for the next one.
    intptr_t FRunNumber = 0;
    std::atomic<bool> FStop{false};
    std::function<void()> enumerationHook_;
    platform::ThreadHandle FEnumThread;
    std::vector<platform::ThreadHandle> FWorkers;
};

// Registers every stored class with the pool, in start-up order. Call once before anything else.
void KestrinStartUp();

} // namespace kestrin
