#pragma once
// The translation of one smali file as a function: its text in, the class mounted into the model,
// the class's code tree and what went wrong out. No thread, file or queue: the workers, the tests
// and the fuzzer all call it the same way.

#include "decompiler/unitSmaliDeCompiler_State.h"

#include <vector>

namespace kestrin {

struct TranslationDiagnostic {
    uint32_t Code = ecNone;
    // The 1-based line at which it arose, counting every line of the file; 0 for none.
    uint32_t Line = 0;
    AnsiString Message;
};

struct SmaliTranslation {
    // The class of the file's .class line, mounted into the model; none before that line.
    TSmaliClass* Class = nullptr;
    // The class's code tree; none without a .class line, or when reading failed (ecReadFailed).
    ItemPtr<TCodeFile> Code;
    // The name of the class's .src file.
    UnicodeString SrcName;
    // At most one: an error ends the file.
    std::vector<TranslationDiagnostic> Diagnostics;
    FlowFigures Flow;

    uint32_t ErrCode() const { return Diagnostics.empty() ? ecNone : Diagnostics.front().Code; }
};

struct TranslationContext {
    // The shared model the class is mounted into; its lock guards the mounting.
    TSmaliRoot* Model = nullptr;
    // The file's path relative to the analysed folder, kept on the class.
    UnicodeString SmaliFileName;
    // On whose behalf pooled objects are asked for and handed back.
    TDoubleDirLinkListItem* Requester = nullptr;
};

SmaliTranslation TranslateSmaliFile(std::string_view Text, const TranslationContext& Context);

// The .src file name of a class: its full name followed by ".src", or, when that is no usable file
// name here (a separator, a control character, a "~", too long, "." or ".."), a safe name made from it
// with a hash of the whole name so that it stays unique.
UnicodeString SrcFileNameFor(std::string_view FullName);
// A name made safe as a file name the same way, with an extension ("" for a folder's name): as it is
// when it can be, otherwise its plain characters and "~" with a hash of the whole name.
UnicodeString SafeFileNameFor(std::string_view Name, std::string_view Extension);

} // namespace kestrin
