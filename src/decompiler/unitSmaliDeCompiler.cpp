// The decompile worker: files from the queue, through the translation, into .src files and messages.

#include "decompiler/unitSmaliDeCompiler.h"

#include "foundation/Hash.h"
#include "foundation/unitMisc.h"
#include "platform/File.h"

#include <cerrno>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TDeCompErr, 0)
KESTRIN_DEFINE_CLASS(TDeCompErrs, 0)
KESTRIN_DEFINE_CLASS(TSmaliDeCompiler, 0)

void TSmaliDeCompiler::Run() {
    ErrCode = 0;
    DeCompileCount = 0;
    const TObjPool::ThreadShelf shelf(GlobalObjPool());
    // The owner counts the workers that say they are done: this one says so whatever happens to it.
    // A file whose handling fails unexpectedly is reported as such, and the next one is taken.
    UnicodeString path;
    for (;;) {
        try {
            if (StopRequested() || !FileEnumator)
                break;
            path.clear();
            path = FileEnumator->FetchFile();
            if (path.empty())
                break;
            DeCompileFile(path);
            // The buffer is kept for the next file, but not at the size of the largest one: a few of
            // several megabytes would stay with every worker for the rest of the run.
            if (readBuffer_.capacity() > KeptReadBuffer)
                std::string().swap(readBuffer_);
            continue;
        } catch (const std::exception& e) {
            DbgPrint(u"decompile worker failed on " + path + u": " + platform::AnsiToUnicode(e.what()));
        } catch (...) {
            DbgPrint(u"decompile worker failed on " + path);
        }
        ErrCode = ecUnexpected;
        ReportError(ecUnexpected, 0, path);
        // No file: the queue itself failed, and asking it again would fail again.
        if (path.empty())
            break;
    }
    if (MainWND)
        MainWND->PostMessage(WM_DECOMP_FINISHED, 0, RunTag);
}

void TSmaliDeCompiler::ReportError(uint32_t Code, uint32_t LineNo, const UnicodeString& File) {
    auto* err = NewItem<TDeCompErr>();
    err->ErrCode = Code;
    err->ErrLineNo = LineNo;
    err->ErrFile = File;
    if (MainWND)
        MainWND->PostMessage(WM_DECOMP_ERROR, reinterpret_cast<uintptr_t>(err), RunTag);
    else
        err->Destroy();
}

void TSmaliDeCompiler::DeCompileFile(std::u16string_view path) {
    ErrCode = ecNone;
    size_t length = 0;
    platform::FileStamp stamp;
    if (!platform::ReadWholeFile(path, readBuffer_, length, MaxSmaliFileSize, nullptr, &stamp)) {
        ErrCode = ecReadFailed;
        ReportError(ErrCode, 0, UnicodeString(path));
        return;
    }
    const std::string_view text = std::string_view(readBuffer_).substr(0, length);
    // The class keeps its path relative to the analysed folder.
    const UnicodeString root = FileEnumator ? FileEnumator->RootPath() : UnicodeString();
    TranslationContext context;
    context.Model = SmaliRoot;
    context.SmaliFileName = UnicodeString(path.substr(std::min(root.size(), path.size())));
    context.Requester = this;
    SmaliTranslation result = TranslateSmaliFile(text, context);

    ErrCode = result.ErrCode();
    if (ErrCode != ecNone) {
        const TranslationDiagnostic& error = result.Diagnostics.front();
        // Until the class line the path is the full one, from it on the path the class keeps.
        ReportError(error.Code, error.Line, result.Class ? context.SmaliFileName : UnicodeString(path));
    }
    // A class of a file with errors keeps no stamp: reopening the folder parses it again and shows
    // its errors again.
    if (result.Class && ErrCode == ecNone)
        result.Class->SetSmaliStamp(stamp);
    if (!result.Code || result.SrcName.empty())
        return;
    const uint64_t hash = StableHash64(text);
    result.Class->SetSmaliHash(hash);
    result.Code->SetSmaliHash(hash);
    const UnicodeString srcFile = SrcRootPath + result.SrcName;
    result.Code->SetMayBeOnDisk(!CodeFolderStartedEmpty);
    if (result.Code->WriteToFile(srcFile, true)) {
        result.Class->SetSrcWriteError(0);
        return;
    }
    // What an earlier run left under that name is not this text's translation: it must not be
    // shown for it. The class remembers why its code is missing.
    const int error = result.Code->WriteError();
    platform::RemoveFile(srcFile);
    result.Class->SetSrcWriteError(error != 0 ? error : EIO);
    result.Class->SetSmaliStamp({});
    DbgPrint(u"cannot write " + srcFile + u": " + platform::ErrorText(error));
    ErrCode = ecSrcWriteFailed;
    ReportError(ErrCode, 0, context.SmaliFileName);
}

} // namespace kestrin
