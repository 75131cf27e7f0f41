// Instruction translation inside method bodies: one statement block per instruction, with the
// values of nearby definitions folded into the statements that use them.

#include "decompiler/unitSmaliDeCompiler.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"

namespace kestrin {

namespace {

// The first word of an instruction split at its first "-" (else its first "/") into keyword and
// extension, both looked up in the vocabulary tables.
struct Instruction {
    std::string_view keyword;
    std::string_view extension;
    TSmaliKeywordInspector ins = sckiNone;
    TSmaliKeywordInsExt ext = sckieNone;
};

Instruction Classify(std::string_view word) {
    Instruction i;
    size_t cut = word.find('-');
    if (cut == std::string_view::npos)
        cut = word.find('/');
    i.keyword = word.substr(0, cut);
    i.extension = cut == std::string_view::npos ? std::string_view() : word.substr(cut + 1);
    i.ins = FindKeywordInspector(i.keyword);
    i.ext = FindKeywordInsExt(i.extension);
    return i;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

AnsiString TypeName(std::string_view descriptor) {
    AnsiString text(descriptor);
    return DescriptorToTypeName(text);
}

template <class T> T* As(TCodeBlock* block) {
    return SameClassID(block, &T::Meta) ? static_cast<T*>(block) : nullptr;
}

bool IsWide(std::string_view type) {
    return type == "long" || type == "double";
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Numbers

std::optional<int32_t> ReadConstInteger(std::string_view Text) {
    size_t i = 0;
    while (i < Text.size() && Text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '-' || Text[i] == '+'))
        negative = Text[i++] == '-';
    const std::string_view rest = Text.substr(i);
    uint32_t value = 0;
    size_t digits = 0;
    if (rest.starts_with("0x") || rest.starts_with("0X") || rest.starts_with('x') || rest.starts_with('X') ||
        rest.starts_with('$')) {
        const size_t prefix = (rest.front() == '0') ? 2 : 1;
        for (char c : rest.substr(prefix)) {
            int nibble;
            if (c >= '0' && c <= '9')
                nibble = c - '0';
            else if (c >= 'a' && c <= 'f')
                nibble = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                nibble = c - 'A' + 10;
            else
                return std::nullopt;
            // More than eight significant digits do not fit the 32-bit pattern.
            if (value > 0x0FFFFFFFu)
                return std::nullopt;
            value = value << 4 | static_cast<uint32_t>(nibble);
            ++digits;
        }
    } else {
        uint64_t decimal = 0;
        for (char c : rest) {
            if (c < '0' || c > '9')
                return std::nullopt;
            decimal = decimal * 10 + static_cast<uint64_t>(c - '0');
            if (decimal > 2147483647u)
                return std::nullopt;
            ++digits;
        }
        value = static_cast<uint32_t>(decimal);
    }
    if (digits == 0)
        return std::nullopt;
    const auto pattern = static_cast<int32_t>(value);
    // The negation of the smallest pattern wraps to itself, as the 32-bit arithmetic does.
    return negative ? static_cast<int32_t>(0u - value) : pattern;
}

AnsiString FormatConstValue(std::string_view Text) {
    const std::optional<int32_t> value = ReadConstInteger(Text);
    if (value && *value < 10)
        return std::to_string(*value);
    return AnsiString(Text);
}

// ---------------------------------------------------------------------------------------------------
// Searches

std::vector<TCodeBlock*> CollectInstanceRefs(std::string_view name, TCodeBlock* start) {
    std::vector<TCodeBlock*> refs;
    for (TDoubleDirLinkListItem* item = start; item; item = item->Prev())
        if (TCodeBlock* block = TCodeBlock::AsCode(item); block && block->CheckInstance(name) != cbiNone)
            refs.push_back(block);
    return refs;
}

TCodeBlock* LastAddedCode(TCodeBlock* current) {
    if (!current)
        return nullptr;
    if (auto* method = As<TCodeMethodDef>(current); method && method->ReturnLabel())
        return TCodeBlock::AsCode(method->ReturnLabel()->Prev());
    return current->LastCode();
}

TCodeVarDef* TSmaliDeCompiler::FindAssignedVar(std::string_view name, TCodeBlock* container) {
    auto* def = As<TCodeVarDef>(NearestInstance(name, LastAddedCode(container)));
    return def && def->IsAssign() ? def : nullptr;
}

AnsiString TSmaliDeCompiler::FoldValue(std::string_view reg, TCodeBlock* start) {
    if (auto* def = As<TCodeVarDef>(NearestInstance(reg, start))) {
        AnsiString value = def->Value();
        RemoveBlock(def);
        return value;
    }
    return AnsiString(reg);
}

AnsiString TSmaliDeCompiler::ResolveObjectName(std::string_view reg, std::string_view memberClass,
                                               const TSmaliClass* cls, const TSmaliMethod* method) const {
    if (reg != "p0" || !method || method->Specifiers().Contains(cbsStatic))
        return AnsiString(reg);
    return cls && memberClass == cls->SuperClassName() ? "Super" : "this";
}

void TSmaliDeCompiler::RemoveBlock(TCodeBlock* block) {
    GlobalObjPool().ReturnObj(block, this);
}

// ---------------------------------------------------------------------------------------------------
// Lines

bool TSmaliDeCompiler::TranslateLine(TSmaliClass* cls, TSmaliMethod* method, TCodeBlock*& current,
                                     std::string_view line) {
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view operands = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);

    // Inside a data table every line is data, whatever it looks like.
    const TMethodAnalyStep step = method ? method->MthAlayStep() : masNormal;
    if (step == masArray) {
        ArrayDataLine(method, current, word);
        return true;
    }
    if (step == masSwitch) {
        SwitchDataLine(method, current, word, operands);
        return true;
    }
    if (word == ".end" && operands == "method") {
        if (current)
            current = TCodeBlock::AsCode(current->Parent());
        return false;
    }
    if (word.starts_with(':')) {
        HandleLabel(current, word.substr(1));
        return true;
    }
    const Instruction i = Classify(word);
    if (!TranslateInstruction(cls, method, current, i.ins, i.ext, operands) && current) {
        // Shown as written, except that the word's first "-" or "/" reads "-".
        auto* text = GlobalObjPool().GetObj<TCodeUnDeCompDef>(this);
        AnsiString code(i.keyword);
        if (!i.extension.empty()) {
            code += '-';
            code += i.extension;
        }
        code += ' ';
        code += operands;
        text->SetCode(code);
        current->AddCode(text);
    }
    return true;
}

bool TSmaliDeCompiler::TranslateInstruction(TSmaliClass* cls, TSmaliMethod* method, TCodeBlock*& current,
                                            TSmaliKeywordInspector ins, TSmaliKeywordInsExt ext,
                                            std::string_view operands) {
    // The rows that need no block come first: they work without a current block.
    switch (ins) {
    case sckiLocal: {
        const std::optional<int32_t> count = ReadConstInteger(operands);
        if (!count)
            throw std::runtime_error(".locals needs a number");
        if (method)
            method->SetLocalVarCount(*count);
        return true;
    }
    case sckiPrologue:
    case sckiLine:
    case sckiNop:
        return true;
    case sckiInvoke:
        return TranslateCall(cls, method, current, ext, operands);
    case sckiSparseSwitch:
        SwitchDataStart(method, current, ext);
        return true;
    case sckiDotCatch:
        return CatchStep(ext, operands);
    default:
        break;
    }
    if (!current)
        return false;

    const TAnsiStringSet op = SplitTrimmed(operands, ',');
    const auto newVar = [this](std::string_view name, std::string_view value, bool assign) {
        auto* def = GlobalObjPool().GetObj<TCodeVarDef>(this);
        def->SetVarName(name);
        def->SetValue(value);
        if (assign)
            def->SetIsAssign(1);
        return def;
    };
    // Folding searches start where the new block will follow, and every name a search can find is
    // set before the block joins the tree.
    switch (ins) {
    case sckiConst:
        if (op.size() != 2)
            return false;
        current->AddCode(newVar(op[0], FormatConstValue(op[1]), true));
        return true;

    case sckiMove:
        if (ext == sckieNone || ext == sckieObject) {
            if (op.size() != 2)
                return false;
            current->AddCode(newVar(op[0], op[1], ext == sckieObject));
            return true;
        }
        if (ext == sckieResult || ext == sckieResultObject || ext == sckieResultWide) {
            auto* call = As<TCodeInvokeDef>(LastAddedCode(current));
            if (!call)
                return false;
            current->AddCode(newVar(operands, call->DoOutputStatement(), false));
            RemoveBlock(call);
            return true;
        }
        return false;

    case sckiIGet: {
        if ((ext != sckieNone && ext != sckieObject && ext != sckieWide && ext != sckieChar) || op.size() != 3)
            return false;
        const TFieldType field = ParseFieldRef(op[2]);
        const AnsiString object = ResolveObjectName(op[1], field.ObjClass, cls, method);
        current->AddCode(newVar(op[0], field.FieldType + "(" + object + "." + field.FieldName + ")", false));
        return true;
    }
    case sckiIPut: {
        if ((ext != sckieNone && ext != sckieBoolean && ext != sckieObject && ext != sckieChar) || op.size() != 3)
            return false;
        const TFieldType field = ParseFieldRef(op[2]);
        const AnsiString object = ResolveObjectName(op[1], field.ObjClass, cls, method);
        const AnsiString value = FoldValue(op[0], LastAddedCode(current));
        auto* def = newVar(object + "." + field.FieldName, value, true);
        def->SetVarType(field.FieldType);
        current->AddCode(def);
        return true;
    }
    case sckiSGet: {
        if ((ext != sckieNone && ext != sckieObject) || op.size() != 2)
            return false;
        const TFieldType field = ParseFieldRef(op[1]);
        current->AddCode(newVar(op[0], field.FieldType + "(" + field.ObjClass + "." + field.FieldName + ")", false));
        return true;
    }
    case sckiSPut: {
        if (ext != sckieObject || op.size() != 2)
            return false;
        const TFieldType field = ParseFieldRef(op[1]);
        const AnsiString value = FoldValue(op[0], LastAddedCode(current));
        current->AddCode(newVar(field.FieldType + "(" + field.ObjClass + "." + field.FieldName + ")", value, false));
        return true;
    }
    case sckiAPut: {
        if (ext != sckieNone || op.size() < 3)
            return false;
        const AnsiString value = FoldValue(op[0], LastAddedCode(current));
        const AnsiString index = FoldValue(op[2], LastAddedCode(current));
        current->AddCode(newVar(op[1] + "[" + index + "]", value, false));
        return true;
    }
    case sckiNew:
        if (ext == sckieInstance) {
            const size_t comma = operands.find(',');
            auto* block = GlobalObjPool().GetObj<TCodeNewInstanceDef>(this);
            block->SetinstanceName(Trim(operands.substr(0, comma)));
            block->SetClsType(
                TypeName(Trim(comma == std::string_view::npos ? std::string_view() : operands.substr(comma + 1))));
            current->AddCode(block);
            return true;
        }
        if (ext == sckieArray) {
            if (op.size() < 3)
                return false;
            auto* block = GlobalObjPool().GetObj<TCodeNewArrayDef>(this);
            block->SetinstanceName(op[0]);
            AnsiString size = op[1];
            if (auto* def = As<TCodeVarDef>(NearestInstance(op[1], LastAddedCode(current)));
                def && !def->Value().empty()) {
                size = def->Value();
                RemoveBlock(def);
            }
            block->SetDimValue(size);
            block->SetArrayType(TypeName(op[2]));
            current->AddCode(block);
            return true;
        }
        return false;

    case sckiFill: {
        if (ext != sckieArrayData)
            return false;
        const size_t comma = operands.find(',');
        const std::string_view rest =
            Trim(comma == std::string_view::npos ? std::string_view() : operands.substr(comma + 1));
        auto* block = GlobalObjPool().GetObj<TCodeFillArrayDef>(this);
        block->SetinstanceName(operands.substr(0, comma));
        block->SetArrayName(rest.starts_with(':') ? rest.substr(1) : std::string_view());
        current->AddCode(block);
        return true;
    }
    case sckiDotArray:
    case sckiArray:
        if (ext == sckieData) {
            // The table's label line came just before; the data block takes its place and name.
            auto* label = As<TCodeLabelDef>(LastAddedCode(current));
            if (!label || !method)
                return false;
            auto* data = GlobalObjPool().GetObj<TCodeArrayDataDef>(this);
            data->SetCaption(platform::AnsiToUnicode(label->CodeLabel()));
            RemoveBlock(label);
            current->AddCode(data);
            method->SetMthAlayStep(masArray);
            return true;
        }
        if (ext == sckieLength) {
            if (op.size() != 2)
                return false;
            current->AddCode(newVar(op[0], op[1] + ".length", false));
            return true;
        }
        return false;

    case sckiInstance: {
        if (ext != sckieOf || op.size() != 3)
            return false;
        auto* block = GlobalObjPool().GetObj<TCodeInternalDef>(this);
        block->SetStatement(op[1] + " is " + TypeName(op[2]));
        current->AddCode(block);
        return true;
    }
    case sckiCheck: {
        if (ext != sckieCast || op.size() != 2)
            return false;
        auto* def = As<TCodeVarDef>(LastAddedCode(current));
        if (!def)
            return false;
        def->SetValue(TypeName(op[1]) + "(" + def->Value() + ")");
        return true;
    }
    case sckiAdd: {
        if (op.size() != 3)
            return false;
        auto* block = GlobalObjPool().GetObj<TCodeArithmeticDef>(this);
        block->SetValue(op[0]);
        block->SetOperator1(op[1]);
        block->SetOperator2(op[2]);
        block->SetOpe("+");
        current->AddCode(block);
        return true;
    }
    case sckiOr:
        if (op.size() != 2)
            return false;
        current->AddCode(newVar(op[0], op[0] + " | " + op[1], false));
        return true;
    case sckiMul:
        if (op.size() != 3)
            return false;
        current->AddCode(newVar(op[0], op[1] + " * " + op[2], false));
        return true;
    case sckiDiv:
        if (op.size() == 2)
            current->AddCode(newVar(op[0], op[0] + " / " + op[1], false));
        else if (op.size() == 3)
            current->AddCode(newVar(op[0], op[1] + " / " + op[2], false));
        else
            return false;
        return true;
    case sckiNeg:
        if ((ext != sckieInt && ext != sckieFloat) || op.size() != 2)
            return false;
        current->AddCode(newVar(op[0], "-" + op[1], false));
        return true;
    case sckiDouble:
        if (op.size() != 2)
            return false;
        current->AddCode(newVar(op[0], op[1], false));
        return true;
    case sckiThrow: {
        auto* block = GlobalObjPool().GetObj<TCodeThrowDef>(this);
        block->SetObjName(operands);
        current->AddCode(block);
        return true;
    }
    case sckiReturn: {
        auto* block = GlobalObjPool().GetObj<TCodeReturnDef>(this);
        const bool handled = ext == sckieNone || ext == sckieVoid || ext == sckieObject;
        // A return the rules do not know still shows that the method returns here, and its line
        // follows it as text.
        if (handled)
            block->SetinstanceName(operands);
        current->AddCode(block);
        if (handled)
            if (auto* condition = As<TCodeConditionDef>(current))
                SharedExit(condition, block);
        return handled;
    }
    case sckiIf:
        return TestStep(current, ext, operands);
    case sckiGoto:
        return JumpStep(current, operands);
    case sckiSparse:
        return SwitchStep(current, ext, operands);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Calls

bool TSmaliDeCompiler::TranslateCall(TSmaliClass* cls, TSmaliMethod* method, TCodeBlock*& current,
                                     TSmaliKeywordInsExt ext, std::string_view operands) {
    // "{registers}, Lclass;->name(params)return"
    const size_t brace = operands.find('}');
    const std::string_view registerList = operands.substr(0, brace == std::string_view::npos ? brace : brace + 1);
    std::string_view ref = brace == std::string_view::npos ? std::string_view() : operands.substr(brace + 1);
    if (!ref.empty())
        ref.remove_prefix(1);
    const TInvokType call = ParseMethodRef(Trim(ref));

    // Every call is recorded on its method, whatever becomes of the line: the model's call
    // references come from these records.
    if (method)
        method->AddInvokeCode(call.ObjClass + "." + call.MethodName, JoinStrings(call.ParamTypes, ", "),
                              call.ReturnType);
    if (!current)
        return false;
    const TAnsiStringSet registers = SplitTrimmed(
        registerList.size() >= 2 ? registerList.substr(1, registerList.size() - 2) : std::string_view(), ',');
    if (registers.empty())
        return false;
    if (ext != sckieDirect && ext != sckieStatic && ext != sckieVirtual && ext != sckieInterface && ext != sckieSuper)
        return false;

    // A static call has no receiver: it is called on its class, and its registers are all arguments.
    AnsiString object;
    size_t next = 0;
    if (ext == sckieStatic) {
        object = call.ObjClass;
    } else {
        object = ext == sckieSuper ? AnsiString("Super") : ResolveObjectName(registers[0], call.ObjClass, cls, method);
        if (TCodeVarDef* def = FindAssignedVar(object, current)) {
            object = def->Value();
            RemoveBlock(def);
        }
        next = 1;
    }
    AnsiString arguments;
    for (size_t param = 0; param < call.ParamTypes.size() && next < registers.size(); ++param, ++next) {
        const AnsiString& type = call.ParamTypes[param];
        const AnsiString& reg = registers[next];
        if (!arguments.empty())
            arguments += ", ";
        if (TCodeVarDef* def = FindAssignedVar(reg, current)) {
            arguments += def->Value();
            RemoveBlock(def);
        } else {
            arguments += type + "(" + reg + ")";
        }
        // A long or a double fills a register pair; the second register is no argument of its own.
        if (IsWide(type))
            ++next;
    }

    // A constructor call completes the creation just before it.
    if (call.MethodName == "<init>")
        if (auto* creation = As<TCodeNewInstanceDef>(LastAddedCode(current));
            creation && creation->ClsType() == call.ObjClass) {
            creation->SetRealParamText(arguments);
            return true;
        }
    auto* block = GlobalObjPool().GetObj<TCodeInvokeDef>(this);
    block->SetFuncName(call.MethodName == "<init>" ? GetShortClassName(call.ObjClass) : call.MethodName);
    block->SetinstanceName(object);
    block->SetRealParamText(arguments);
    current->AddCode(block);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Array data

void TSmaliDeCompiler::ArrayDataLine(TSmaliMethod* method, TCodeBlock* current, std::string_view word) {
    auto* data = As<TCodeArrayDataDef>(LastAddedCode(current));
    if (word != ".end") {
        if (data)
            data->AddArrayData(word);
        return;
    }
    method->SetMthAlayStep(masNormal);
    if (!data)
        return;
    const AnsiString name = platform::UnicodeToAnsi(data->Caption());
    TCodeFillArrayDef* fill = nullptr;
    for (TDoubleDirLinkListItem* item = data->Prev(); item && !fill; item = item->Prev())
        if (auto* candidate = As<TCodeFillArrayDef>(TCodeBlock::AsCode(item));
            candidate && candidate->ArrayName() == name)
            fill = candidate;
    if (!fill)
        return;
    fill->SetArrayValue(data->ArrayData());
    if (auto* array = As<TCodeNewArrayDef>(NearestInstance(fill->instanceName(), TCodeBlock::AsCode(fill->Prev())))) {
        fill->ArrayValueEnd(array);
        RemoveBlock(data);
    }
}

} // namespace kestrin
