// The decompile worker: files from the queue, through the translation, into .src files and messages.

#include "decompiler/unitSmaliDeCompiler.h"

#include "foundation/unitMisc.h"
#include "platform/File.h"

namespace kestrin {

KESTRIN_DEFINE_CLASS(TDeCompErr, 0)
KESTRIN_DEFINE_CLASS(TDeCompErrs, 0)
KESTRIN_DEFINE_CLASS(TSmaliDeCompiler, 0)

void TSmaliDeCompiler::Run() {
    ErrCode = 0;
    DeCompileCount = 0;
    // The owner counts the workers that say they are done: this one says so whatever happens to it.
    try {
        while (!StopRequested() && FileEnumator) {
            const UnicodeString path = FileEnumator->FetchFile();
            if (path.empty())
                break;
            DeCompileFile(path);
        }
    } catch (const std::exception& e) {
        DbgPrint(u"decompile worker stopped: " + platform::AnsiToUnicode(e.what()));
    } catch (...) {
        DbgPrint(u"decompile worker stopped by an unknown failure");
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
    if (!platform::ReadWholeFile(path, readBuffer_, length)) {
        ErrCode = ecReadFailed;
        ReportError(ErrCode, 0, UnicodeString(path));
        return;
    }
    // The class keeps its path relative to the analysed folder.
    const UnicodeString root = FileEnumator ? FileEnumator->RootPath() : UnicodeString();
    TranslationContext context;
    context.Model = SmaliRoot;
    context.SmaliFileName = UnicodeString(path.substr(std::min(root.size(), path.size())));
    context.Requester = this;
    SmaliTranslation result = TranslateSmaliFile(std::string_view(readBuffer_).substr(0, length), context);

    ErrCode = result.ErrCode();
    if (ErrCode != ecNone) {
        const TranslationDiagnostic& error = result.Diagnostics.front();
        // Until the class line the path is the full one, from it on the path the class keeps.
        ReportError(error.Code, error.Line, result.Class ? context.SmaliFileName : UnicodeString(path));
    }
    if (!result.Code || result.SrcName.empty())
        return;
    try {
        result.Code->WriteToFile(SrcRootPath + result.SrcName, false);
    } catch (...) {
        ErrCode = ecReadFailed;
        ReportError(ErrCode, 0, context.SmaliFileName);
    }
}

} // namespace kestrin
