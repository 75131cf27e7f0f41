#include "app/AnalysisRun.h"

#include "foundation/Format.h"
#include "foundation/Hash.h"
#include "foundation/UiText.h"
#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "foundation/unitWinAPI.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/System.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <optional>
#include <unordered_set>

namespace kestrin {

namespace {

UnicodeString Now() {
    const platform::LocalDateTime t = platform::LocalTime();
    return DateTimeToStr(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

// True when the model holds a class and the smali file of every class lies in the folder.
bool ClassFilesAllIn(TDoubleDirLinkListItem* Node, const UnicodeString& Folder, int& Classes) {
    for (TDoubleDirLinkListItem* c = Node->First(); c; c = c->Next()) {
        if (c->ClassID() == ClassIDs::TSmaliClass) {
            const UnicodeString& file = static_cast<TSmaliClass*>(c)->SmaliFileName();
            if (file.empty() || !platform::FileExists(platform::PathJoin(Folder, file)))
                return false;
            ++Classes;
        }
        if (c->ClassID() == ClassIDs::TSmaliClass || c->ClassID() == ClassIDs::TSmaliPackage)
            if (!ClassFilesAllIn(c, Folder, Classes))
                return false;
    }
    return true;
}

// The smali files of a folder (full paths as SmaliFilesBelow lists them) by their names relative to
// it, with their stamps now; a file gone since it was listed is left out.
std::vector<std::pair<UnicodeString, platform::FileStamp>> StampsNow(std::u16string_view Folder,
                                                                     const std::vector<UnicodeString>& Files) {
    const UnicodeString root = platform::IncludeTrailingPathDelim(Folder);
    std::vector<std::pair<UnicodeString, platform::FileStamp>> stamps;
    stamps.reserve(Files.size());
    for (const UnicodeString& path : Files) {
        platform::FileStamp stamp;
        if (platform::GetFileStamp(path, stamp))
            stamps.emplace_back(path.substr(std::min(root.size(), path.size())), stamp);
    }
    return stamps;
}

// Whether a saved analysis keeps exactly these stamps, read from the head of the file alone.
bool StoredStampsAre(std::u16string_view SavedFile,
                     const std::vector<std::pair<UnicodeString, platform::FileStamp>>& Now) {
    TSmaliRoot::FileStamps saved;
    if (!TSmaliRoot::StoredFileStamps(SavedFile, saved) || saved.size() != Now.size())
        return false;
    return std::all_of(Now.begin(), Now.end(), [&saved](const auto& file) {
        const auto found = saved.find(file.first);
        return found != saved.end() && found->second == file.second;
    });
}

// Where a run writes the code files of a folder's classes.
UnicodeString CodeFolderOf(const UnicodeString& Folder) {
    return GetTempDir() + AnalysisRun::AnalysisKeyOf(Folder) + platform::PathDelim + u"src" + platform::PathDelim;
}

} // namespace

// The smali files a folder holds now with their stamps, in listing order, and the code files its
// code folder holds.
struct FolderState {
    std::vector<std::pair<UnicodeString, platform::FileStamp>> Files;
    UnicodeString Folder;
    UnicodeString CodeFolder;
    std::unordered_set<UnicodeString> CodeFiles;
};

namespace {

FolderState ReadFolderState(const UnicodeString& Folder, const UnicodeString& CodeFolder) {
    FolderState state;
    state.Files = StampsNow(Folder, SmaliFilesBelow(Folder));
    state.Folder = Folder;
    state.CodeFolder = CodeFolder;
    // Listed once rather than looked for one by one.
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(CodeFolder, entries);
    for (platform::DirEntry& entry : entries)
        if (entry.IsRegular)
            state.CodeFiles.insert(std::move(entry.Name));
    return state;
}

} // namespace

namespace {

// Whether a saved analysis read a part at a time is one BringUpToDate would keep whole: made from
// the smali files the folder holds now, each of the size and time it had then, with every class's
// code file still there, and naming this folder and its code folder.
bool KeptWhole(TSmaliRoot& Root, const FolderState& State, std::u16string_view Folder) {
    if (!Root.StampsKnown() || !Root.FieldAccessRecorded() || Root.SourceFolder() != Folder ||
        Root.SrcRootPath() != State.CodeFolder)
        return false;
    const TSmaliRoot::FileStamps onDisk(State.Files.begin(), State.Files.end());
    const TSmaliRoot::FileStamps& stored = Root.LoadedStamps();
    std::unordered_set<std::u16string_view> kept;
    bool current = true;
    Root.ForEachStoredClass([&](std::u16string_view smaliFile, std::u16string_view codeFile) {
        const UnicodeString file(smaliFile);
        const auto now = onDisk.find(file);
        const auto then = stored.find(file);
        if (now == onDisk.end() || then == stored.end() || then->second == platform::FileStamp{} ||
            then->second != now->second || (!codeFile.empty() && !State.CodeFiles.contains(UnicodeString(codeFile))))
            current = false;
        else
            kept.insert(now->first);
    });
    return current && kept.size() == onDisk.size();
}

} // namespace

void KestrinStartUp() {
    InitSerialUnit();
    InitSmaliUnit();
    InitCodeUnit();
}

AnalysisRun::AnalysisRun(platform::MessageWindow* Window, AnalysisObserver* Observer)
    : FWindow(Window), FObserver(Observer), FSmaliRoot(MakeItem<TSmaliRoot>()), FErrInfos(MakeItem<TDeCompErrs>()),
      FAllFiles(MakeItem<TFileEnumator>()), FDeCompilThreadCount(GetProcessorCount()) {}

// The model is freed with the root, not parked in the pool: nothing reuses it after the run.
AnalysisRun::~AnalysisRun() {
    Stop();
}

UnicodeString AnalysisRun::GetAppDataDir() {
    return platform::IncludeTrailingPathDelim(platform::PathJoin(platform::UserAppDataFolder(), u"Kestrin"));
}

// The name of the analysed folder, from its absolute, normalised path, so that "out/", "./out" and
// "/home/u/out" agree and no ".." can name a folder outside ours.
UnicodeString AnalysisRun::ApkNameOf(std::u16string_view Folder) {
    const UnicodeString name = PlainFileName(ExtractName(platform::CanonicalPath(Folder)));
    return name.empty() ? UnicodeString(u"_") : name;
}

UnicodeString AnalysisRun::AnalysisKeyOf(std::u16string_view Folder) {
    const UnicodeString folder = platform::CanonicalPath(Folder);
    UnicodeString name = ApkNameOf(folder);
    // The key must stay a file name the system takes, whatever the folder's name.
    constexpr size_t kNameUnits = 100;
    if (name.size() > kNameUnits) {
        size_t cut = kNameUnits;
        if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF)
            --cut;
        name.resize(cut);
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(StableHash64(platform::NativePath(folder))));
    return name + u"-" + platform::AnsiToUnicode(hash);
}

UnicodeString AnalysisRun::FindSavedAnalysis(std::u16string_view Folder, ItemPtr<TSmaliRoot>& Loaded) {
    Loaded.reset();
    const UnicodeString keyed = GetAppDataDir() + AnalysisKeyOf(Folder);
    if (FileCanOpen(keyed) && TSmaliRoot::StoredSourceFolder(keyed) == Folder)
        return keyed;
    const UnicodeString plain = GetAppDataDir() + ApkNameOf(Folder);
    if (!FileCanOpen(plain))
        return {};
    const UnicodeString owner = TSmaliRoot::StoredSourceFolder(plain);
    if (owner == Folder)
        return plain;
    if (!owner.empty())
        return {};
    // Saved before analyses named their folder: it is this folder's only if this folder holds the
    // smali file of every class in it.
    auto root = MakeItem<TSmaliRoot>();
    root->ReadFromFile(plain);
    int classes = 0;
    if (!root->Source() || !ClassFilesAllIn(root->Source(), UnicodeString(Folder), classes) || classes == 0)
        return {};
    Loaded = std::move(root);
    return plain;
}

void AnalysisRun::ShowProgress(std::u16string_view Text, int Total, int Done) {
    const UnicodeString text(Text);
    FObserver->ShowProgress(&text, Total, Done);
}

void AnalysisRun::ClearErrors() {
    FErrInfos->ClearItems(true);
}

bool AnalysisRun::OpenApkDir(std::u16string_view Path) {
    if (FInDecompile || Path.empty())
        return false;
    const std::unique_ptr<FolderState> lookedJustNow = std::move(FFolderLooked);
    FInDecompile = true;
    ++FRunNumber;
    FClassCount = FMethodCount = FFieldCount = 0;
    FSmaliSourcePath = platform::CanonicalPath(Path);
    const UnicodeString name = ApkNameOf(FSmaliSourcePath);
    ItemPtr<TSmaliRoot> loaded;
    const UnicodeString saved = FindSavedAnalysis(FSmaliSourcePath, loaded);
    const bool load = !saved.empty() &&
                      FObserver->AskLoadSaved(UiText("AnalysisRun", "您指定的APK包已经解析过，是否直接读取解析文件？"),
                                              UiText("AnalysisRun", "确认是否重新解析"));
    FObserver->ModelReleasing();
    GlobalObjPool().ReturnChildObj(FSmaliRoot.get(), nullptr);
    FSmaliRoot->Reset();
    FLoadedFrom = load ? saved : UnicodeString();

    if (load) {
        ShowProgress(UiText("AnalysisRun", "正在加载保存的 Smali 分析文件"));
        ClearErrors();
        FStartTime = platform::TickCount();
        // The folder is looked at while the saved analysis is read, unless a partial opening that
        // found the analysis not current looked at it just now.
        std::optional<FolderState> looked;
        std::future<FolderState> folderState;
        if (lookedJustNow && lookedJustNow->Folder == FSmaliSourcePath &&
            lookedJustNow->CodeFolder == CodeFolderOf(FSmaliSourcePath))
            looked = std::move(*lookedJustNow);
        else
            folderState =
                std::async(std::launch::async, ReadFolderState, FSmaliSourcePath, CodeFolderOf(FSmaliSourcePath));
        // A window shows a current saved analysis at once, reading each class when it is looked at
        // (the folder is looked at meanwhile all the same).
        if (FReadsInParts && !loaded) {
            if (!looked)
                looked = folderState.get();
            // The stamps at the head of the file tell most changes before the file is looked through.
            auto parts = MakeItem<TSmaliRoot>();
            int classes = 0, methods = 0, fields = 0;
            if (StoredStampsAre(saved, looked->Files) && parts->ReadPartsFromFile(saved, ResolveThreads()) &&
                KeptWhole(*parts, *looked, FSmaliSourcePath) && parts->CountElements(classes, methods, fields)) {
                FSmaliRoot = std::move(parts);
                FResolved = true;
                FOutstanding = 0;
                FWindow->PostMessage(WM_DECOMP_FINISHED, 0, FRunNumber);
                return true;
            }
        }
        if (loaded) {
            FSmaliRoot = std::move(loaded);
        } else {
            FSmaliRoot = MakeItem<TSmaliRoot>();
            if (!FSmaliRoot->ReadFromFileOnThreads(saved, ResolveThreads(), TSmaliRoot::IsFrameClass))
                FSmaliRoot->ReadFromFile(saved);
        }
        // An analysis saved before analyses named their folder goes under this folder's key when it
        // is saved again.
        FSmaliRoot->SetSourceFolder(FSmaliSourcePath);
        const std::vector<UnicodeString> changed = BringUpToDate(looked ? std::move(*looked) : folderState.get());
        if (changed.empty() && !FSmaliRoot->Modifyed()) {
            FSmaliRoot->ResolveAllRef(ResolveThreads());
            FResolved = true;
            FOutstanding = 0;
            FWindow->PostMessage(WM_DECOMP_FINISHED, 0, FRunNumber);
            return true;
        }
        // Only what changed is parsed; the end of the run resolves the whole model again.
        FResolved = false;
        FObserver->StartTimer();
        FStop.store(false);
        FAllFiles->SetRootPath(FSmaliSourcePath);
        FAllFiles->SetFileExt(u".smali");
        FAllFiles->QueueFiles(changed);
        CreatePathDirs(FSmaliRoot->SrcRootPath(), platform::PathRootLength + 1);
        FObserver->RunStarted();
        FWindow->PostMessage(WM_ENUM_FINISHED, 0, FRunNumber);
        return true;
    }

    FResolved = false;
    FSmaliRoot->SetFieldAccessRecorded(true);
    FStartTime = platform::TickCount();
    FObserver->StartTimer();
    ClearErrors();
    FAllFiles->SetRootPath(FSmaliSourcePath);
    FAllFiles->SetFileExt(u".smali");
    FStop.store(false);
    auto* enumeration = NewItem<TThread>();
    TFileEnumator* files = FAllFiles.get();
    platform::MessageWindow* window = FWindow;
    const intptr_t run = FRunNumber;
    const UnicodeString folder = FSmaliSourcePath;
    enumeration->SetOnRunning([files, hook = enumerationHook_](TThread*) {
        if (hook)
            hook();
        files->StartEnum();
    });
    enumeration->SetOnTerminate([window, run](TThread*) { window->PostMessage(WM_ENUM_FINISHED, 0, run); });
    // A failed enumeration is an error of the folder, and still ends: the workers then translate
    // what the queue holds. A thread whose body failed does not free itself: the message hands its
    // object to the owner.
    enumeration->SetOnFailure([window, run, folder](TThread* thread, std::string_view) {
        auto* err = NewItem<TDeCompErr>();
        err->ErrCode = ecUnexpected;
        err->ErrFile = folder;
        window->PostMessage(WM_DECOMP_ERROR, reinterpret_cast<uintptr_t>(err), run);
        window->PostMessage(WM_ENUM_FINISHED, reinterpret_cast<uintptr_t>(thread), run);
    });
    // Released through our own handle: a thread that ends at once frees its object, so the object
    // must not be touched once the thread runs.
    FEnumThread = enumeration->Handle();
    FEnumThread.Resume();

    FSmaliRoot->SetAPKFile(name);
    FSmaliRoot->SetSourceFolder(FSmaliSourcePath);
    FSmaliRoot->SetStampsKnown(true);
    const UnicodeString src = CodeFolderOf(FSmaliSourcePath);
    CreatePathDirs(src, platform::PathRootLength + 1);
    FSmaliRoot->SetSrcRootPath(src);
    ShowProgress(UiText("AnalysisRun", "正在枚举所有 Smali 文件，请稍候"));
    FObserver->RunStarted();
    return true;
}

bool AnalysisRun::OpenSavedPartly(std::u16string_view Path) {
    if (FInDecompile || Path.empty())
        return false;
    const UnicodeString folder = platform::CanonicalPath(Path);
    ItemPtr<TSmaliRoot> loaded;
    const UnicodeString saved = FindSavedAnalysis(folder, loaded);
    // One saved before analyses named their folder is brought under this folder's key first.
    if (saved.empty() || loaded)
        return false;
    // The stamps at the head of the file tell most changes before the file is looked through.
    FolderState state = ReadFolderState(folder, CodeFolderOf(folder));
    auto root = MakeItem<TSmaliRoot>();
    if (!StoredStampsAre(saved, state.Files) || !root->ReadPartsFromFile(saved, ResolveThreads()) ||
        !KeptWhole(*root, state, folder)) {
        // What the folder holds now serves the opening that brings the analysis up to date next.
        FFolderLooked = std::make_unique<FolderState>(std::move(state));
        return false;
    }

    FObserver->ModelReleasing();
    ++FRunNumber;
    FSmaliRoot = std::move(root);
    FSmaliSourcePath = folder;
    FLoadedFrom = saved;
    FClassCount = FMethodCount = FFieldCount = 0;
    ClearErrors();
    FResolved = false;
    return true;
}

std::vector<UnicodeString> AnalysisRun::BringUpToDate(FolderState State) {
    TSmaliRoot& root = *FSmaliRoot;
    if (root.SrcRootPath().empty())
        root.SetSrcRootPath(CodeFolderOf(FSmaliSourcePath));
    // An analysis saved elsewhere keeps its code files where it said.
    if (root.SrcRootPath() != State.CodeFolder)
        State = ReadFolderState(FSmaliSourcePath, root.SrcRootPath());
    std::vector<std::pair<UnicodeString, platform::FileStamp>>& files = State.Files;
    const std::unordered_set<UnicodeString>& codeFiles = State.CodeFiles;
    TSmaliRoot::FileStamps onDisk(files.begin(), files.end());
    // An analysis that cannot tell what it was made from, or made before methods recorded their field
    // uses, is made again whole.
    const bool whole = !root.StampsKnown() || !root.FieldAccessRecorded();
    std::unordered_set<std::u16string_view> kept;
    root.DropClasses([&](TSmaliClass* cls) {
        if (whole)
            return true;
        const auto found = onDisk.find(cls->SmaliFileName());
        const bool same =
            found != onDisk.end() && cls->SmaliStamp() != platform::FileStamp{} && found->second == cls->SmaliStamp();
        // A class whose code file is gone (the temporary folder was cleared) is translated again.
        if (!same || (!cls->DeCompileFileName().empty() && !codeFiles.contains(cls->DeCompileFileName())))
            return true;
        kept.insert(found->first);
        return false;
    });
    root.SetStampsKnown(true);
    root.SetFieldAccessRecorded(true);
    std::vector<UnicodeString> changed;
    for (auto& [file, stamp] : files)
        if (!kept.contains(file))
            changed.push_back(std::move(file));
    return changed;
}

bool AnalysisRun::SavedAnalysisIsCurrent(std::u16string_view SavedFile, std::u16string_view Folder,
                                         const std::vector<UnicodeString>& Files) {
    return StoredStampsAre(SavedFile, StampsNow(Folder, Files));
}

int AnalysisRun::ResolveThreads() const {
    return std::max(1, std::min(FDeCompilThreadCount, GetProcessorCount()));
}

void AnalysisRun::HandleMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    switch (Msg) {
    case WM_TIMER:
        UpdateProgress();
        break;
    case WM_DECOMP_ERROR: {
        auto* err = reinterpret_cast<TDeCompErr*>(WParam);
        if (LParam == FRunNumber && FInDecompile)
            FErrInfos->AppendItem(err);
        else if (err)
            err->Destroy();
        break;
    }
    case WM_ENUM_FINISHED:
        // Waits for the failed thread to end, then frees it.
        if (auto* failed = reinterpret_cast<TThread*>(WParam))
            failed->Destroy();
        if (LParam == FRunNumber && FInDecompile && !FStop.load())
            StartDeCompilers();
        break;
    case WM_DECOMP_FINISHED:
        if (LParam == FRunNumber)
            EndOfRun();
        break;
    default:
        break;
    }
}

void AnalysisRun::StartDeCompilers() {
    FOutstanding = FDeCompilThreadCount;
    FWorkers.clear();
    const bool emptyCodeFolder = platform::FolderIsEmpty(FSmaliRoot->SrcRootPath());
    for (int i = 0; i < FDeCompilThreadCount; ++i) {
        auto* worker = NewItem<TSmaliDeCompiler>();
        worker->MainWND = FWindow;
        worker->FileEnumator = FAllFiles.get();
        worker->SmaliRoot = FSmaliRoot.get();
        worker->SrcRootPath = FSmaliRoot->SrcRootPath();
        worker->CodeFolderStartedEmpty = emptyCodeFolder;
        worker->StopRequest = &FStop;
        worker->RunTag = FRunNumber;
        FWorkers.push_back(worker->Handle());
        FWorkers.back().Resume();
    }
    FObserver->SetStatusText(Format(UiText("AnalysisRun", "反编译进程起始于 %s（%d 个线程），请等候进程执行完毕"),
                                    {Now(), FDeCompilThreadCount}));
    ShowProgress(
        Format(UiText("AnalysisRun", "正在反编译所有 Smali 文件(总计 %d 个)，请稍候"), {FAllFiles->TotalFileCount()}));
}

void AnalysisRun::UpdateProgress() {
    const int total = FAllFiles->TotalFileCount();
    if (total != 0)
        FObserver->ShowProgress(nullptr, total, total - FAllFiles->Count());
}

void AnalysisRun::EndOfRun() {
    if (FOutstanding > 0)
        --FOutstanding;
    if (FOutstanding != 0 || FAllFiles->Count() != 0 || !FInDecompile)
        return;
    FObserver->StopTimer();
    FInDecompile = false;
    FStopTime = platform::TickCount();
    // Every thread of the run has posted its last message and is about to end; waiting for them
    // means that nothing of the run still touches the window once the run has ended.
    FEnumThread.Wait();
    for (const platform::ThreadHandle& worker : FWorkers)
        worker.Wait();
    FWorkers.clear();
    FEndedAt = Now();
    FObserver->SetStatusText(EndedStatusText());
    ShowProgress(UiText("AnalysisRun", "正在加载所有 Smali 元素"));
    // A loaded model was resolved right after reading; resolving it again would change nothing.
    if (!FResolved) {
        FSmaliRoot->SortPackages();
        FSmaliRoot->ResolveAllRef(ResolveThreads());
    }
    FSmaliRoot->CountElements(FClassCount, FMethodCount, FFieldCount);
    FObserver->RunFinished();
}

void AnalysisRun::Stop() {
    if (!FInDecompile)
        return;
    FStop.store(true);
    FAllFiles->Abort();
    FEnumThread.Wait();
    for (const platform::ThreadHandle& worker : FWorkers)
        worker.Wait();
    FWorkers.clear();
    FObserver->StopTimer();
    FInDecompile = false;
    FOutstanding = 0;
    FAllFiles->SetRootPath(u"");
}

AnalysisRun::SaveResult AnalysisRun::Save() {
    SaveResult result;
    if (!FSmaliRoot)
        return result;
    const UnicodeString folder = FSmaliRoot->SourceFolder().empty() ? FSmaliSourcePath : FSmaliRoot->SourceFolder();
    if (folder.empty())
        return result;
    result.File = GetAppDataDir() + AnalysisKeyOf(folder);
    if (!FSmaliRoot->Modifyed())
        return result;
    if ((result.Error = ForceFolders(GetAppDataDir())) != 0)
        return result;
    // Two folders whose keys meet would overwrite each other: the one saved first keeps its file.
    const UnicodeString owner = TSmaliRoot::StoredSourceFolder(result.File);
    if (!owner.empty() && owner != folder) {
        result.Error = EEXIST;
        return result;
    }
    result.Written = FSmaliRoot->WriteToFile(result.File, false);
    result.Error = result.Written ? 0 : FSmaliRoot->WriteError();
    return result;
}

UnicodeString AnalysisRun::SavedAnalysisOfModel() const {
    return FSmaliRoot && !FSmaliRoot->Modifyed() ? FLoadedFrom : UnicodeString();
}

UnicodeString AnalysisRun::StatisticsLine() const {
    return Format(UiText("AnalysisRun", "  读取的类数量: %d 方法数量: %d 字段数量: %d"),
                  {FClassCount, FMethodCount, FFieldCount});
}

UnicodeString AnalysisRun::EndedStatusText() const {
    if (FEndedAt.empty())
        return {};
    return Format(UiText("AnalysisRun", "反编译进程结束于 %s（%d 个线程），总计花费 %d 秒"),
                  {FEndedAt, FDeCompilThreadCount, (FStopTime - FStartTime) / 1000});
}

std::vector<UnicodeString> AnalysisRun::OutputLines() const {
    std::vector<UnicodeString> lines;
    if (FErrInfos->Count() == 0) {
        lines.push_back(UiText("AnalysisRun", "没有错误发生"));
        lines.push_back(StatisticsLine());
        return lines;
    }
    for (TDoubleDirLinkListItem* c = FErrInfos->First(); c; c = c->Next()) {
        const auto* err = static_cast<const TDeCompErr*>(c);
        lines.push_back(Format(UiText("AnalysisRun", "发生错误的文件: %s"), {platform::DisplayPath(err->ErrFile)}));
        lines.push_back(Format(UiText("AnalysisRun", "  位于文件行数: %d"), {err->ErrLineNo}));
        lines.push_back(Format(UiText("AnalysisRun", "  错误 ID     : %d (%s)"),
                               {err->ErrCode, UiText("DeCompErr", GetDeCompErrMsg(err->ErrCode).c_str())}));
    }
    lines.push_back(Format(UiText("AnalysisRun", "错误总计：%d 个"), {FErrInfos->Count()}));
    return lines;
}

} // namespace kestrin
