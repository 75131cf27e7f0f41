// Instruction translation inside method bodies.

#include "decompiler/unitSmaliDeCompiler.h"

#include "foundation/unitObjPool.h"

#include <charconv>

namespace kestrin {

namespace {

// The first word of a line split at its first "-" (else its first "/") into keyword and extension.
struct Instruction {
    std::string_view keyword;
    std::string_view extension;
    std::string_view operands;
    TSmaliKeywordInspector ins = sckiNone;
    TSmaliKeywordInsExt ext = sckieNone;
};

Instruction Classify(std::string_view line) {
    Instruction i;
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    i.operands = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    size_t cut = word.find('-');
    if (cut == std::string_view::npos)
        cut = word.find('/');
    i.keyword = word.substr(0, cut);
    i.extension = cut == std::string_view::npos ? std::string_view() : word.substr(cut + 1);
    i.ins = FindKeywordInspector(i.keyword);
    i.ext = FindKeywordInsExt(i.extension);
    return i;
}

// Every call is recorded on its method, whatever becomes of the line: the model's call references
// come from these records. The operands are "{registers}, Lclass;->name(params)return".
void RecordCall(TSmaliMethod* method, std::string_view operands) {
    if (!method)
        return;
    const size_t brace = operands.find('}');
    std::string_view ref = brace == std::string_view::npos ? std::string_view() : operands.substr(brace + 1);
    if (!ref.empty())
        ref.remove_prefix(1);
    while (!ref.empty() && ref.front() == ' ')
        ref.remove_prefix(1);
    while (!ref.empty() && ref.back() == ' ')
        ref.remove_suffix(1);
    const TInvokType call = ParseMethodRef(ref);
    AnsiString params;
    for (const AnsiString& type : call.ParamTypes) {
        if (!params.empty())
            params += ", ";
        params += type;
    }
    method->AddInvokeCode(call.ObjClass + "." + call.MethodName, params, call.ReturnType);
}

} // namespace

bool TSmaliDeCompiler::TranslateLine(TSmaliClass*, TSmaliMethod* method, TCodeBlock*& current, std::string_view line) {
    const Instruction i = Classify(line);
    if (i.keyword == ".end" && i.extension.empty() && i.operands == "method") {
        if (current)
            current = TCodeBlock::AsCode(current->Parent());
        return false;
    }
    switch (i.ins) {
    case sckiLocal: {
        int32_t count = 0;
        const auto [end, error] = std::from_chars(i.operands.data(), i.operands.data() + i.operands.size(), count);
        if (error != std::errc() || end != i.operands.data() + i.operands.size())
            throw std::runtime_error(".locals needs a number");
        if (method)
            method->SetLocalVarCount(count);
        return true;
    }
    case sckiPrologue:
    case sckiLine:
    case sckiNop:
        return true;
    case sckiInvoke:
        RecordCall(method, i.operands);
        break;
    default:
        break;
    }
    // Everything else stays as text: the keyword, "-" and the extension as written, the operands.
    if (current) {
        auto* text = GlobalObjPool().GetObj<TCodeUnDeCompDef>(this);
        AnsiString code(i.keyword);
        if (!i.extension.empty()) {
            code += '-';
            code += i.extension;
        }
        code += ' ';
        code += i.operands;
        text->SetCode(code);
        current->AddCode(text);
    }
    return true;
}

} // namespace kestrin
