// Instruction translation inside method bodies: one statement block per instruction, with the
// values of nearby definitions folded into the statements that use them. Each instruction keyword
// has a row in one table: adding an instruction is adding a row and its function.

#include "decompiler/unitSmaliDeCompiler_Translate.h"

#include "decompiler/unitSmaliDeCompiler_Annotations.h"
#include "decompiler/unitSmaliDeCompiler_Directives.h"
#include "decompiler/unitSmaliDeCompiler_Flow.h"
#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"

#include <array>
#include <charconv>

namespace kestrin {

namespace {

// The first word of an instruction split at its first "-" (else its first "/") into keyword and
// extension, both looked up in the vocabulary tables, and the text after the word.
struct Instruction {
    std::string_view keyword;
    std::string_view extension;
    TSmaliKeywordInspector ins = sckiNone;
    TSmaliKeywordInsExt ext = sckieNone;
    std::string_view operands;

    // The operands split at ",", each trimmed.
    TrimmedPieces Op() const { return TrimmedPieces(operands, ','); }
};

// Where the keyword of an instruction's word ends: at its first "-", else at a "/" before a size
// ("const/4", "goto/16", "move/from16"); any other instruction or directive with a "/" is no word
// of smali's.
size_t KeywordEnd(std::string_view word) {
    size_t cut = word.find('-');
    if (cut == std::string_view::npos) {
        cut = word.find('/');
        const bool named = !word.empty() && ((word[0] >= 'a' && word[0] <= 'z') || word[0] == '.');
        if (cut != std::string_view::npos && named) {
            const std::string_view size = word.substr(cut + 1);
            if (size != "4" && size != "16" && size != "32" && size != "high16" && size != "from16")
                cut = std::string_view::npos;
        }
    }
    return cut;
}

Instruction Classify(std::string_view word, std::string_view operands) {
    Instruction i;
    const size_t cut = KeywordEnd(word);
    i.keyword = word.substr(0, cut);
    i.extension = cut == std::string_view::npos ? std::string_view() : word.substr(cut + 1);
    i.ins = FindKeywordInspector(i.keyword);
    i.ext = FindKeywordInsExt(i.extension);
    i.operands = operands;
    return i;
}

bool IsWide(std::string_view type) {
    return type == "long" || type == "double";
}

// ---------------------------------------------------------------------------------------------------
// Names the pseudo-source marks

CodeText TypeText(std::string_view name) {
    return CodeText::Marked(name, TCodeSpanKind::TypeName);
}

AnsiString FieldTarget(const TFieldType& field) {
    AnsiString target;
    target.reserve(field.ObjClass.size() + 1 + field.FieldName.size());
    target += field.ObjClass;
    target += '.';
    target += field.FieldName;
    return target;
}

// "int(this.count)", or "int(com.a.B.count)" for a static field (whose class is a type name).
CodeText FieldAccess(const TFieldType& field, std::string_view object, bool objectIsClass) {
    CodeText access;
    access.ReserveMarks(3);
    access.AppendMarked(field.FieldType, TCodeSpanKind::TypeName) += "(";
    if (objectIsClass)
        access.AppendMarked(object, TCodeSpanKind::TypeName);
    else
        access += object;
    access += ".";
    access.AppendMarked(field.FieldName, TCodeSpanKind::FieldName, FieldTarget(field)) += ")";
    return access;
}

AnsiString MethodTarget(const TInvokType& call) {
    AnsiString target;
    target.reserve(call.ObjClass.size() + call.MethodName.size() + 16 * call.ParamTypes.size() + 3);
    target += call.ObjClass;
    target += '.';
    target += call.MethodName;
    target += '(';
    for (size_t i = 0; i < call.ParamTypes.size(); ++i) {
        if (i > 0)
            target += ',';
        target += call.ParamTypes[i];
    }
    target += ')';
    return target;
}

// ---------------------------------------------------------------------------------------------------
// Building and folding

// The new block stands for the line being read; it joins the current block.
void Append(FileTranslation& file, TCodeBlock* block) {
    file.Stand(block);
    file.Current->AddCode(block);
}

TCodeVarDef* NewVar(FileTranslation& file, const CodeText& name, CodeText value, bool assign) {
    auto* def = file.New<TCodeVarDef>();
    def->SetVarName(name);
    def->SetValue(std::move(value));
    if (assign)
        def->SetIsAssign(1);
    return def;
}

TCodeVarDef* FindAssignedVar(const FileTranslation& file, std::string_view name) {
    auto* def = As<TCodeVarDef>(file.InBlock(NearestInstance(name, LastAddedCode(file.Current))));
    return def && def->IsAssign() ? def : nullptr;
}

// What the nearest definition of reg at or before start holds; that definition then goes, and
// the lines it stood for join folded. reg itself when the nearest block mentioning reg is no
// definition.
CodeText FoldValue(FileTranslation& file, std::string_view reg, TCodeBlock* start, SmaliLineSet& folded) {
    if (auto* def = As<TCodeVarDef>(file.InBlock(NearestInstance(reg, start)))) {
        CodeText value = def->ValueCode();
        folded.Add(def->SmaliLines());
        file.Remove(def);
        return value;
    }
    return CodeText(reg);
}

// The same for a definition found by FindAssignedVar.
CodeText TakeValue(FileTranslation& file, TCodeVarDef* def, SmaliLineSet& folded) {
    CodeText value = def->ValueCode();
    folded.Add(def->SmaliLines());
    file.Remove(def);
    return value;
}

AnsiString ResolveObjectName(const FileTranslation& file, std::string_view reg, std::string_view memberClass) {
    if (reg != "p0" || !file.Method || file.Method->Specifiers().Contains(cbsStatic))
        return AnsiString(reg);
    return file.Class && memberClass == file.Class->SuperClassName() ? "Super" : "this";
}

// ---------------------------------------------------------------------------------------------------
// The rows that need no current block

bool LocalsRow(FileTranslation& file, const Instruction& i) {
    const std::optional<int32_t> count = ReadConstInteger(i.operands);
    if (!count)
        throw std::runtime_error(".locals needs a number");
    if (file.Method)
        file.Method->SetLocalVarCount(*count);
    return true;
}

bool IgnoredRow(FileTranslation&, const Instruction&) {
    return true;
}

bool SwitchDataRow(FileTranslation& file, const Instruction& i) {
    SwitchDataStart(file, i.ext);
    return true;
}

bool CatchRow(FileTranslation& file, const Instruction& i) {
    return CatchStep(file, i.ext, i.operands);
}

// ".catchall {:try_start_0 .. :try_end_0} :catchall_0": a handler of every exception.
bool CatchAllRow(FileTranslation& file, const Instruction& i) {
    return CatchStep(file, sckieNone, Concat({"Ljava/lang/Throwable; ", i.operands}));
}

// "{v3 .. v6}": the registers from the first to the last. A range that runs from the locals into
// the parameters ("{v5 .. p1}") is named as such registers are written: v below the method's
// locals count, p from there. False for a range that is not one (or longer than any call takes).
bool ExpandRegisterRange(std::string_view list, int32_t locals, std::vector<AnsiString>& out) {
    const size_t dots = list.find("..");
    if (dots == std::string_view::npos)
        return false;
    const auto parse = [](std::string_view reg, char& letter, int32_t& number) {
        reg = TrimBlanksView(reg);
        if (reg.size() < 2 || (reg[0] != 'v' && reg[0] != 'p'))
            return false;
        letter = reg[0];
        const auto [end, error] = std::from_chars(reg.data() + 1, reg.data() + reg.size(), number);
        return error == std::errc() && end == reg.data() + reg.size() && number >= 0;
    };
    char firstLetter = 0, lastLetter = 0;
    int32_t first = 0, last = 0;
    if (!parse(list.substr(0, dots), firstLetter, first) || !parse(list.substr(dots + 2), lastLetter, last))
        return false;
    const bool parameters = firstLetter == 'p' || lastLetter == 'p';
    if (firstLetter == 'p')
        first += locals;
    if (lastLetter == 'p')
        last += locals;
    constexpr int32_t kMaxRegisters = 256;
    if (last < first || last - first >= kMaxRegisters)
        return false;
    for (int32_t r = first; r <= last; ++r)
        out.push_back(parameters && r >= locals ? "p" + std::to_string(r - locals) : "v" + std::to_string(r));
    return true;
}

// A call: "{registers}, Lclass;->name(params)return". Every call is recorded on its method, whatever
// becomes of the line: the model's call references come from these records.
bool InvokeRow(FileTranslation& file, const Instruction& i) {
    const std::string_view operands = i.operands;
    const size_t brace = operands.find('}');
    const std::string_view registerList = operands.substr(0, brace == std::string_view::npos ? brace : brace + 1);
    std::string_view ref = brace == std::string_view::npos ? std::string_view() : operands.substr(brace + 1);
    if (!ref.empty())
        ref.remove_prefix(1);
    const TInvokType call = ParseMethodRef(TrimBlanksView(ref));
    if (file.Method && !file.Flat)
        file.Method->AddInvokeCode(call.ObjClass + "." + call.MethodName, JoinStrings(call.ParamTypes, ", "),
                                   call.ReturnType);
    if (!file.Current)
        return false;
    // The kind before a "/range"; a range's registers are spelled out.
    const size_t slash = i.extension.find('/');
    const bool range = slash != std::string_view::npos && i.extension.substr(slash + 1) == "range";
    const TSmaliKeywordInsExt ext = range ? FindKeywordInsExt(i.extension.substr(0, slash)) : i.ext;
    if (ext != sckieDirect && ext != sckieStatic && ext != sckieVirtual && ext != sckieInterface && ext != sckieSuper)
        return false;
    const std::string_view listed =
        registerList.size() >= 2 ? registerList.substr(1, registerList.size() - 2) : std::string_view();
    std::vector<AnsiString> expanded;
    if (range && !ExpandRegisterRange(listed, file.Method ? file.Method->LocalVarCount() : 0, expanded))
        return false;
    const TrimmedPieces pieces(range ? std::string_view() : listed, ',');
    std::vector<std::string_view> registers;
    if (range)
        registers.assign(expanded.begin(), expanded.end());
    else
        for (size_t r = 0; r < pieces.size(); ++r)
            registers.push_back(pieces[r]);
    // Only a static call has no receiver, and may have no register at all.
    if (registers.empty() && ext != sckieStatic)
        return false;

    SmaliLineSet folded;
    folded.Add(file.LineNo);
    // A static call has no receiver: it is called on its class, and its registers are all arguments.
    CodeText object;
    size_t next = 0;
    if (ext == sckieStatic) {
        object = TypeText(call.ObjClass);
    } else {
        object =
            CodeText(ext == sckieSuper ? AnsiString("Super") : ResolveObjectName(file, registers[0], call.ObjClass));
        if (TCodeVarDef* def = FindAssignedVar(file, object.Text()))
            object = TakeValue(file, def, folded);
        next = 1;
    }
    CodeText arguments;
    arguments.ReserveMarks(call.ParamTypes.size());
    for (size_t param = 0; param < call.ParamTypes.size() && next < registers.size(); ++param, ++next) {
        const AnsiString& type = call.ParamTypes[param];
        const std::string_view reg = registers[next];
        if (!arguments.Empty())
            arguments += ", ";
        if (TCodeVarDef* def = FindAssignedVar(file, reg))
            arguments += TakeValue(file, def, folded);
        else
            ((arguments.AppendMarked(type, TCodeSpanKind::TypeName) += "(") += reg) += ")";
        // A long or a double fills a register pair; the second register is no argument of its own.
        if (IsWide(type))
            ++next;
    }

    // A constructor call completes the creation just before it.
    if (call.MethodName == "<init>")
        if (auto* creation = As<TCodeNewInstanceDef>(file.InBlock(LastAddedCode(file.Current)));
            creation && creation->ClsType() == call.ObjClass) {
            creation->SetRealParamText(arguments);
            file.Stand(creation, folded);
            return true;
        }
    auto* block = file.New<TCodeInvokeDef>();
    const AnsiString name = call.MethodName == "<init>" ? GetShortClassName(call.ObjClass) : call.MethodName;
    block->SetFuncName(CodeText::Marked(name, TCodeSpanKind::MethodName, MethodTarget(call)));
    block->SetinstanceName(std::move(object));
    block->SetRealParamText(arguments);
    file.Stand(block, folded);
    file.Current->AddCode(block);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Values, moves and fields

bool ConstRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 2) {
        // A string with commas in it: the register is before the first one, the value the rest.
        const size_t comma = i.operands.find(',');
        const std::string_view value =
            comma == std::string_view::npos ? std::string_view() : TrimBlanksView(i.operands.substr(comma + 1));
        if (!value.starts_with('"'))
            return false;
        Append(file, NewVar(file, CodeText(TrimBlanksView(i.operands.substr(0, comma))), CodeText(value), true));
        return true;
    }
    Append(file, NewVar(file, CodeText(op[0]), CodeText(FormatConstValue(op[1])), true));
    return true;
}

bool MoveRow(FileTranslation& file, const Instruction& i) {
    // The exception a handler caught: the variable of its catch when it opens the handler
    // ("catch (java.io.IOException v0) {"), else "v0 = exception;".
    if (i.extension == "exception") {
        const std::string_view reg = TrimBlanksView(i.operands);
        if (auto* handler = As<TCodeCatchBlockDef>(file.Current);
            handler && !handler->First() && handler->ExceptVar().empty()) {
            handler->SetExceptVar(reg);
            file.Stand(handler);
            return true;
        }
        Append(file, NewVar(file, CodeText(reg), CodeText("exception"), false));
        return true;
    }
    if (i.ext == sckieNone || i.ext == sckieObject || i.ext == sckieWide) {
        const TrimmedPieces op = i.Op();
        if (op.size() != 2)
            return false;
        Append(file, NewVar(file, CodeText(op[0]), CodeText(op[1]), i.ext == sckieObject));
        return true;
    }
    if (i.ext == sckieResult || i.ext == sckieResultObject || i.ext == sckieResultWide) {
        if (auto* filled = As<TCodeNewArrayDef>(file.InBlock(LastAddedCode(file.Current)));
            filled && filled->instanceName().empty() && !filled->InitValue().empty()) {
            filled->SetinstanceName(TrimBlanksView(i.operands));
            file.Stand(filled);
            return true;
        }
        auto* call = As<TCodeInvokeDef>(file.InBlock(LastAddedCode(file.Current)));
        if (!call)
            return false;
        TCodeVarDef* def = NewVar(file, CodeText(i.operands), call->DoOutputCode(), false);
        file.Stand(def, call->SmaliLines());
        Append(file, def);
        file.Remove(call);
        return true;
    }
    return false;
}

// Every field read and write is recorded on its method, whatever becomes of the line: the model's
// field references come from these records.
void RecordFieldAccess(FileTranslation& file, const TFieldType& field, bool write) {
    if (file.Method && !file.Flat && !field.ObjClass.empty() && !field.FieldName.empty())
        file.Method->AddFieldAccess(field.ObjClass + "." + field.FieldName, write);
}

// Field and array rows take every width: the value is the register either way.
bool IGetRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 3)
        return false;
    const TFieldType field = ParseFieldRef(op[2]);
    RecordFieldAccess(file, field, false);
    const AnsiString object = ResolveObjectName(file, op[1], field.ObjClass);
    Append(file, NewVar(file, CodeText(op[0]), FieldAccess(field, object, false), false));
    return true;
}

// The widths the first rows took fold the stored value in; the others read the register, so that
// a value several writes use stays where those rows find it.
bool IPutRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 3)
        return false;
    const bool fold = i.ext == sckieNone || i.ext == sckieBoolean || i.ext == sckieObject || i.ext == sckieChar;
    const TFieldType field = ParseFieldRef(op[2]);
    RecordFieldAccess(file, field, true);
    CodeText name(ResolveObjectName(file, op[1], field.ObjClass));
    SmaliLineSet folded;
    CodeText value = fold ? FoldValue(file, op[0], LastAddedCode(file.Current), folded) : CodeText(op[0]);
    (name += ".").AppendMarked(field.FieldName, TCodeSpanKind::FieldName, FieldTarget(field));
    TCodeVarDef* def = NewVar(file, name, std::move(value), true);
    def->SetVarType(field.FieldType);
    file.Stand(def, folded);
    Append(file, def);
    return true;
}

bool SGetRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 2)
        return false;
    const TFieldType field = ParseFieldRef(op[1]);
    RecordFieldAccess(file, field, false);
    Append(file, NewVar(file, CodeText(op[0]), FieldAccess(field, field.ObjClass, true), false));
    return true;
}

bool SPutRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 2)
        return false;
    const TFieldType field = ParseFieldRef(op[1]);
    RecordFieldAccess(file, field, true);
    SmaliLineSet folded;
    CodeText value =
        i.ext == sckieObject ? FoldValue(file, op[0], LastAddedCode(file.Current), folded) : CodeText(op[0]);
    TCodeVarDef* def = NewVar(file, FieldAccess(field, field.ObjClass, true), std::move(value), false);
    file.Stand(def, folded);
    Append(file, def);
    return true;
}

bool APutRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() < 3)
        return false;
    SmaliLineSet folded;
    const bool fold = i.ext == sckieNone;
    CodeText value = fold ? FoldValue(file, op[0], LastAddedCode(file.Current), folded) : CodeText(op[0]);
    const CodeText index = fold ? FoldValue(file, op[2], LastAddedCode(file.Current), folded) : CodeText(op[2]);
    TCodeVarDef* def = NewVar(file, op[1] + CodeText("[") + index + "]", std::move(value), false);
    file.Stand(def, folded);
    Append(file, def);
    return true;
}

// "v0 = v1[v2];"
bool AGetRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 3)
        return false;
    Append(file, NewVar(file, CodeText(op[0]), CodeText(Concat({op[1], "[", op[2], "]"})), false));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Objects and arrays

bool NewRow(FileTranslation& file, const Instruction& i) {
    if (i.ext == sckieInstance) {
        const size_t comma = i.operands.find(',');
        auto* block = file.New<TCodeNewInstanceDef>();
        block->SetinstanceName(TrimBlanksView(i.operands.substr(0, comma)));
        block->SetClsType(TypeName(
            TrimBlanksView(comma == std::string_view::npos ? std::string_view() : i.operands.substr(comma + 1))));
        Append(file, block);
        return true;
    }
    if (i.ext != sckieArray)
        return false;
    const TrimmedPieces op = i.Op();
    if (op.size() < 3)
        return false;
    auto* block = file.New<TCodeNewArrayDef>();
    block->SetinstanceName(op[0]);
    CodeText size(op[1]);
    if (auto* def = As<TCodeVarDef>(file.InBlock(NearestInstance(op[1], LastAddedCode(file.Current))));
        def && !def->Value().empty()) {
        size = def->ValueCode();
        file.Stand(block, def->SmaliLines());
        file.Remove(def);
    }
    block->SetDimValue(size);
    block->SetArrayType(TypeName(op[2]));
    Append(file, block);
    return true;
}

bool FillRow(FileTranslation& file, const Instruction& i) {
    if (i.ext != sckieArrayData)
        return false;
    const size_t comma = i.operands.find(',');
    const std::string_view rest =
        TrimBlanksView(comma == std::string_view::npos ? std::string_view() : i.operands.substr(comma + 1));
    auto* block = file.New<TCodeFillArrayDef>();
    file.Unsettled = true;
    block->SetinstanceName(i.operands.substr(0, comma));
    block->SetArrayName(rest.starts_with(':') ? rest.substr(1) : std::string_view());
    Append(file, block);
    return true;
}

bool ArrayRow(FileTranslation& file, const Instruction& i) {
    if (i.ext == sckieData) {
        // The table's label line came just before; the data block takes its place and name (a
        // label that made a block of its own keeps it). Only ".array-data" opens one: an
        // "array-data" without its dot is no word of smali's, as the graph reads it.
        if (file.TableLabel.empty() || !file.Method || i.ins != sckiDotArray)
            return false;
        auto* data = file.New<TCodeArrayDataDef>();
        data->SetCaption(platform::AnsiToUnicode(file.TableLabel));
        if (auto* label = As<TCodeLabelDef>(LastAddedCode(file.Current));
            label && label->CodeLabel() == file.TableLabel) {
            file.Stand(data, label->SmaliLines());
            file.Remove(label);
        }
        Append(file, data);
        file.Method->SetMthAlayStep(masArray);
        return true;
    }
    if (i.ext == sckieLength) {
        const TrimmedPieces op = i.Op();
        if (op.size() != 2)
            return false;
        Append(file, NewVar(file, CodeText(op[0]), CodeText(Concat({op[1], ".length"})), false));
        return true;
    }
    return false;
}

// monitor-enter and monitor-exit as statements: "synchronized-enter(v0);", "synchronized-exit(v0);";
// the method's end makes a synchronized block of a pair that encloses a region.
bool MonitorRow(FileTranslation& file, const Instruction& i) {
    if (i.extension != "enter" && i.extension != "exit")
        return false;
    auto* block = file.New<TCodeInvokeDef>();
    block->SetFuncName(CodeText(Concat({"synchronized-", i.extension})));
    block->SetRealParamText(CodeText(TrimBlanksView(i.operands)));
    Append(file, block);
    if (i.extension == "enter")
        file.Unsettled = true;
    return true;
}

// filled-new-array {v0, v1}, [I: the array with its values, named by the move-result that follows
// ("int[] v2 = {v0, v1};"), or "new int[]{v0, v1};" when none does.
bool FilledRow(FileTranslation& file, const Instruction& i) {
    if (!i.extension.starts_with("new-array"))
        return false;
    const size_t brace = i.operands.find('}');
    if (!i.operands.starts_with('{') || brace == std::string_view::npos)
        return false;
    const std::string_view listed = i.operands.substr(1, brace - 1);
    std::vector<AnsiString> values;
    if (i.extension.ends_with("/range")) {
        if (!ExpandRegisterRange(listed, file.Method ? file.Method->LocalVarCount() : 0, values))
            return false;
    } else {
        const TrimmedPieces pieces(listed, ',');
        for (size_t k = 0; k < pieces.size(); ++k)
            values.emplace_back(pieces[k]);
    }
    const size_t comma = i.operands.find(',', brace);
    const std::string_view type =
        comma == std::string_view::npos ? std::string_view() : TrimBlanksView(i.operands.substr(comma + 1));
    if (!type.starts_with('['))
        return false;
    auto* block = file.New<TCodeNewArrayDef>();
    block->SetArrayType(TypeName(type));
    block->SetInitValue(JoinStrings(values, ", "));
    Append(file, block);
    return true;
}

bool InstanceRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (i.ext != sckieOf || op.size() != 3)
        return false;
    auto* block = file.New<TCodeInternalDef>();
    file.Unsettled = true;
    block->SetStatement(op[1] + CodeText(" is ") + TypeText(TypeName(op[2])));
    block->SetResult(op[0]);
    Append(file, block);
    return true;
}

bool CheckRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (i.ext != sckieCast || op.size() != 2)
        return false;
    auto* def = As<TCodeVarDef>(file.InBlock(LastAddedCode(file.Current)));
    if (!def) {
        // Nothing to fold into: a cast statement of the register, "v0 = T(v0);".
        Append(file, NewVar(file, CodeText(op[0]), TypeText(TypeName(op[1])) + "(" + CodeText(op[0]) + ")", false));
        return true;
    }
    def->SetValue(TypeText(TypeName(op[1])) + "(" + def->ValueCode() + ")");
    file.Stand(def);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Arithmetic

// "v0 = <value>" from an arithmetic row that gives a definition.
bool AppendOperation(FileTranslation& file, std::string_view target, const AnsiString& value) {
    Append(file, NewVar(file, CodeText(target), CodeText(value), false));
    return true;
}

// "v0 = v1 op v2;" for the three-register and literal forms, "v0 = v0 op v1;" for /2addr; operands as
// written. The first rows keep their own forms; the shapes they did not take come here.
bool BinaryOperation(FileTranslation& file, const Instruction& i, std::string_view operation) {
    const TrimmedPieces op = i.Op();
    if (op.size() == 2)
        return AppendOperation(file, op[0], Concat({op[0], " ", operation, " ", op[1]}));
    return op.size() == 3 && AppendOperation(file, op[0], Concat({op[1], " ", operation, " ", op[2]}));
}

bool AddRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 3)
        return BinaryOperation(file, i, "+");
    auto* block = file.New<TCodeArithmeticDef>();
    block->SetValue(op[0]);
    block->SetOperator1(op[1]);
    block->SetOperator2(op[2]);
    block->SetOpe("+");
    Append(file, block);
    return true;
}

bool OrRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 2)
        return BinaryOperation(file, i, "|");
    return AppendOperation(file, op[0], Concat({op[0], " | ", op[1]}));
}

bool MulRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 3)
        return BinaryOperation(file, i, "*");
    return AppendOperation(file, op[0], Concat({op[1], " * ", op[2]}));
}

bool DivRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() == 2)
        return AppendOperation(file, op[0], Concat({op[0], " / ", op[1]}));
    return op.size() == 3 && AppendOperation(file, op[0], Concat({op[1], " / ", op[2]}));
}

bool SubRow(FileTranslation& file, const Instruction& i) {
    return BinaryOperation(file, i, "-");
}
bool RemRow(FileTranslation& file, const Instruction& i) {
    return BinaryOperation(file, i, "%");
}
bool AndRow(FileTranslation& file, const Instruction& i) {
    return BinaryOperation(file, i, "&");
}
bool XorRow(FileTranslation& file, const Instruction& i) {
    return BinaryOperation(file, i, "^");
}
bool ShlRow(FileTranslation& file, const Instruction& i) {
    return BinaryOperation(file, i, "<<");
}
bool ShrRow(FileTranslation& file, const Instruction& i) {
    return BinaryOperation(file, i, ">>");
}
bool UShrRow(FileTranslation& file, const Instruction& i) {
    return BinaryOperation(file, i, ">>>");
}

// rsub-int v0, v1, lit: the literal minus the register.
bool RSubRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    return op.size() == 3 && AppendOperation(file, op[0], Concat({op[2], " - ", op[1]}));
}

bool NegRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    return op.size() == 2 && AppendOperation(file, op[0], Concat({"-", op[1]}));
}

bool NotRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    return op.size() == 2 && AppendOperation(file, op[0], Concat({"~", op[1]}));
}

// The conversions double-to-... copy the value unchanged.
bool DoubleRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    return op.size() == 2 && AppendOperation(file, op[0], AnsiString(op[1]));
}

// int-to-long and the like: "v0 = long(v1);", the typed form of the folds.
bool ConvertRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    if (op.size() != 2 || !i.extension.starts_with("to-"))
        return false;
    CodeText value = TypeText(i.extension.substr(3));
    (value += "(") += op[1];
    value += ")";
    Append(file, NewVar(file, CodeText(op[0]), std::move(value), false));
    return true;
}

// cmp-long, cmpl-float, cmpg-double: "v0 = cmpl(v1, v2);", named after the instruction, whose
// variants differ in what a NaN compares as.
bool CompareRow(FileTranslation& file, const Instruction& i) {
    const TrimmedPieces op = i.Op();
    return op.size() == 3 && AppendOperation(file, op[0], Concat({i.keyword, "(", op[1], ", ", op[2], ")"}));
}

// ---------------------------------------------------------------------------------------------------
// Leaving the method, and the control-flow lines

bool ThrowRow(FileTranslation& file, const Instruction& i) {
    auto* block = file.New<TCodeThrowDef>();
    block->SetObjName(i.operands);
    Append(file, block);
    if (file.Flat)
        NewSegment(file);
    return true;
}

bool ReturnRow(FileTranslation& file, const Instruction& i) {
    auto* block = file.New<TCodeReturnDef>();
    const bool handled = i.ext == sckieNone || i.ext == sckieVoid || i.ext == sckieObject || i.ext == sckieWide;
    // A return the rules do not know still shows that the method returns here; its line follows it
    // as text, which is what stands for the line.
    if (!handled) {
        file.Current->AddCode(block);
        return false;
    }
    block->SetinstanceName(i.operands);
    Append(file, block);
    if (auto* condition = As<TCodeConditionDef>(file.Current))
        SharedExit(file, condition, block);
    if (file.Flat)
        NewSegment(file);
    return true;
}

bool IfRow(FileTranslation& file, const Instruction& i) {
    return TestStep(file, i.ext, i.operands);
}

bool GotoRow(FileTranslation& file, const Instruction& i) {
    return JumpStep(file, i.operands);
}

bool SparseRow(FileTranslation& file, const Instruction& i) {
    return SwitchStep(file, i.ext, i.operands);
}

bool PackedSwitchDataRow(FileTranslation& file, const Instruction& i) {
    PackedSwitchDataStart(file, i.ext, i.operands);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The table

using RowFunction = bool (*)(FileTranslation&, const Instruction&);

struct InstructionRow {
    TSmaliKeywordInspector Keyword = sckiNone;
    // Rows that change the code tree need a block to put their code in.
    bool NeedsBlock = true;
    RowFunction Translate = nullptr;
};

constexpr InstructionRow kRows[] = {
    {sckiLocal, false, LocalsRow},
    {sckiPrologue, false, IgnoredRow},
    {sckiLine, false, IgnoredRow},
    {sckiNop, false, IgnoredRow},
    {sckiInvoke, false, InvokeRow},
    {sckiSparseSwitch, false, SwitchDataRow},
    {sckiDotCatch, false, CatchRow},
    {sckiConst, true, ConstRow},
    {sckiMove, true, MoveRow},
    {sckiIGet, true, IGetRow},
    {sckiIPut, true, IPutRow},
    {sckiSGet, true, SGetRow},
    {sckiSPut, true, SPutRow},
    {sckiAPut, true, APutRow},
    {sckiNew, true, NewRow},
    {sckiFill, true, FillRow},
    {sckiDotArray, true, ArrayRow},
    {sckiArray, true, ArrayRow},
    {sckiInstance, true, InstanceRow},
    {sckiCheck, true, CheckRow},
    {sckiAdd, true, AddRow},
    {sckiOr, true, OrRow},
    {sckiMul, true, MulRow},
    {sckiDiv, true, DivRow},
    {sckiNeg, true, NegRow},
    {sckiDouble, true, DoubleRow},
    {sckiThrow, true, ThrowRow},
    {sckiReturn, true, ReturnRow},
    {sckiIf, true, IfRow},
    {sckiGoto, true, GotoRow},
    {sckiSparse, true, SparseRow},
    {sckiAGet, true, AGetRow},
    {sckiSub, true, SubRow},
    {sckiRem, true, RemRow},
    {sckiAnd, true, AndRow},
    {sckiXor, true, XorRow},
    {sckiShl, true, ShlRow},
    {sckiShr, true, ShrRow},
    {sckiUShr, true, UShrRow},
    {sckiRSub, true, RSubRow},
    {sckiNot, true, NotRow},
    {sckiInt, true, ConvertRow},
    {sckiLong, true, ConvertRow},
    {sckiFloat, true, ConvertRow},
    {sckiCmp, true, CompareRow},
    {sckiCmpl, true, CompareRow},
    {sckiCmpg, true, CompareRow},
    {sckiDotCatchAll, false, CatchAllRow},
    {sckiMonitor, true, MonitorRow},
    {sckiFilled, true, FilledRow},
    {sckiPacked, true, SparseRow},
    {sckiDotPacked, false, PackedSwitchDataRow},
};

constexpr auto kRowOf = [] {
    std::array<const InstructionRow*, KeywordInspectorText.size()> rows{};
    for (const InstructionRow& row : kRows)
        rows[row.Keyword] = &row;
    return rows;
}();

// Whether a row took the line.
bool TranslateInstruction(FileTranslation& file, const Instruction& i) {
    const InstructionRow* row = kRowOf[i.ins];
    if (!row || (row->NeedsBlock && !file.Current))
        return false;
    return row->Translate(file, i);
}

// An instruction no row took: shown as written, except that the word's first "-" or "/" reads "-".
void KeepAsText(FileTranslation& file, const Instruction& i) {
    auto* text = file.New<TCodeUnDeCompDef>();
    AnsiString code(i.keyword);
    if (!i.extension.empty()) {
        code += '-';
        code += i.extension;
    }
    code += ' ';
    code += i.operands;
    text->SetCode(code);
    Append(file, text);
}

// The directives that name registers and parameters for debuggers, and the annotations of a
// method: no code, kept as text that readers see only when they ask for directives. The lines of an
// annotation are its own whatever they look like: an element named like an instruction is none.
bool IsDebugDirective(std::string_view word, std::string_view operands) {
    if (word == ".end")
        return operands.starts_with("param") || operands.starts_with("local") || operands.starts_with("annotation");
    return word == ".param" || word == ".local" || word == ".restart" || word == ".source" || word == ".annotation";
}

namespace {

bool IsJavaWord(std::string_view name) {
    // Sorted, for a binary search: every debug name of every method is looked up.
    static constexpr std::array<std::string_view, 53> words = {
        "abstract", "assert",    "boolean",   "break",  "byte",     "case",  "catch",      "char",         "class",
        "const",    "continue",  "default",   "do",     "double",   "else",  "enum",       "extends",      "false",
        "final",    "finally",   "float",     "for",    "goto",     "if",    "implements", "import",       "instanceof",
        "int",      "interface", "long",      "native", "new",      "null",  "package",    "private",      "protected",
        "public",   "return",    "short",     "static", "strictfp", "super", "switch",     "synchronized", "this",
        "throw",    "throws",    "transient", "true",   "try",      "void",  "volatile",   "while",
    };
    return std::binary_search(words.begin(), words.end(), name);
}

// A name a debugger gives that reads as a Java name; others (Kotlin's "$i$a$-let-…", a
// "<anonymous parameter 0>") leave the register as written.
bool IsUsableName(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9') || IsJavaWord(name))
        return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c >= 0x80;
    });
}

// The register a debug directive names: its operands up to the first comma or blank.
std::string_view DebugRegister(std::string_view operands) {
    return operands.substr(0, std::min(operands.find_first_of(", \t"), operands.size()));
}

// The quoted name after the register (", \"name\""), or none.
std::string_view DebugNameText(std::string_view operands) {
    const size_t comma = operands.find(", \"");
    if (comma == std::string_view::npos || operands.substr(0, comma).find('#') != std::string_view::npos)
        return {};
    const std::string_view rest = operands.substr(comma + 3);
    const size_t quote = rest.find('"');
    return quote == std::string_view::npos ? std::string_view() : rest.substr(0, quote);
}

// The register an instruction names first; a call names the object it makes first: "{v0, p1}".
std::string_view FirstOperand(std::string_view operands) {
    std::string_view target = operands.substr(0, std::min(operands.find_first_of(",}"), operands.size()));
    if (target.starts_with('{'))
        target.remove_prefix(1);
    return target;
}

TCodeDebugName* OpenName(std::vector<TCodeDebugName>& names, std::string_view reg) {
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (it->Register == reg)
            return it->Last == UINT32_MAX ? &*it : nullptr;
    return nullptr;
}

// Debug names are kept on the method for the printer: a parameter's from the start, a local's from
// the instruction that wrote it (the line before its ".local") to its ".end local", and again from
// a ".restart local".
void NoteDebugName(FileTranslation& File, std::string_view word, std::string_view operands) {
    if (!File.MethodDef)
        return;
    const uint32_t line = File.LineNo;
    const bool restart = word == ".restart" && operands.starts_with("local ");
    const bool end = word == ".end" && operands.starts_with("local ");
    if (restart || end)
        operands.remove_prefix(6);
    const std::string_view reg = DebugRegister(operands);
    if (reg.size() < 2 || (reg[0] != 'v' && reg[0] != 'p'))
        return;
    if (!restart && !end && word != ".param" && word != ".local")
        return;
    std::vector<TCodeDebugName>& names = File.MethodDef->EditDeclaration().DebugNames;
    TCodeDebugName* open = OpenName(names, reg);
    if (end) {
        if (open)
            open->Last = line;
    } else if (restart) {
        if (open)
            return;
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            if (it->Register == reg) {
                TCodeDebugName again = *it;
                again.First = line;
                again.Last = UINT32_MAX;
                names.push_back(std::move(again));
                break;
            }
    } else {
        const std::string_view name = DebugNameText(operands);
        if (open)
            open->Last = line;
        if (!IsUsableName(name))
            return;
        TCodeDebugName n;
        n.Register = reg;
        n.Name = name;
        if (word == ".param")
            n.First = 0;
        else if (File.LastInstructionLine != 0 && FirstOperand(File.LastInstructionOperands) == reg)
            n.First = File.LastInstructionLine;
        else
            n.First = line;
        names.push_back(std::move(n));
    }
}

} // namespace

void KeepDirective(FileTranslation& file, std::string_view line, std::string_view word, std::string_view operands) {
    if (file.InMethodAnnotation) {
        AnnotationLine(file, line);
        if (word == ".end" && operands.starts_with("annotation")) {
            file.InMethodAnnotation = false;
            EndAnnotation(file);
        }
    } else if (word == ".annotation") {
        file.InMethodAnnotation = true;
        BeginAnnotation(file, line, file.Flat ? nullptr : file.MethodDef);
    } else {
        // A parameter's annotations stand between its ".param" line and an ".end param" and show
        // in no head; those after a ".param" line that nothing closes are the method's.
        if (file.InParam && word == ".end" && operands.starts_with("param") && file.MethodDef &&
            file.MethodDef->Declaration()) {
            std::vector<TCodeAnnotationLine>& annotations = file.MethodDef->EditDeclaration().Annotations;
            if (annotations.size() > file.ParamAnnotationsFrom)
                annotations.resize(file.ParamAnnotationsFrom);
        }
        file.InParam = word == ".param";
        if (file.InParam)
            file.ParamAnnotationsFrom =
                file.MethodDef && file.MethodDef->Declaration() ? file.MethodDef->Declaration()->Annotations.size() : 0;
    }
    if (!file.Current)
        return;
    const Instruction i = Classify(word, operands);
    KeepAsText(file, i);
    if (auto* text = As<TCodeUnDeCompDef>(LastAddedCode(file.Current)))
        text->SetDirective(true);
}

// ---------------------------------------------------------------------------------------------------
// Array data

// The array a fill fills when it is the statement right before it (directives aside): the fill's
// values go into its creation. Anything else between would run before them in the print.
TCodeNewArrayDef* ArrayBefore(TCodeFillArrayDef* fill) {
    TDoubleDirLinkListItem* item = fill->Prev();
    while (auto* text = As<TCodeUnDeCompDef>(item)) {
        if (!text->Directive())
            return nullptr;
        item = item->Prev();
    }
    auto* array = As<TCodeNewArrayDef>(item);
    return array && array->CheckInstance(fill->instanceName()) != cbiNone ? array : nullptr;
}

void ArrayDataLine(FileTranslation& file, std::string_view word) {
    auto* data = As<TCodeArrayDataDef>(LastAddedCode(file.Current));
    if (data)
        file.Stand(data);
    if (word != ".end") {
        if (data)
            data->AddArrayData(word);
        return;
    }
    file.Method->SetMthAlayStep(masNormal);
    if (!data)
        return;
    const AnsiString name = platform::UnicodeToAnsi(data->Caption());
    TCodeFillArrayDef* fill = nullptr;
    for (TDoubleDirLinkListItem* item = data->Prev(); item && !fill; item = item->Prev())
        if (auto* candidate = As<TCodeFillArrayDef>(item); candidate && candidate->ArrayName() == name)
            fill = candidate;
    if (!fill)
        return;
    fill->SetArrayValue(data->ArrayData());
    if (auto* array = ArrayBefore(fill)) {
        file.Stand(array, fill->SmaliLines());
        fill->ArrayValueEnd(array);
        file.FoldInto(data, array);
    }
}

// ---------------------------------------------------------------------------------------------------
// What a method leaves open at its end

template <class T> std::vector<T*> BlocksOf(TCodeBlock* root) {
    std::vector<T*> found;
    for (TDoubleDirLinkListItem* node = root; node; node = node->NextInSubtree(root))
        if (auto* block = As<T>(node))
            found.push_back(block);
    return found;
}

// Puts the replacement where the block is; the block goes, its lines stay with the replacement.
void Replace(FileTranslation& file, TCodeBlock* block, TCodeBlock* replacement) {
    auto* parent = TCodeBlock::AsCode(block->Parent());
    if (!parent) {
        file.Remove(replacement);
        return;
    }
    file.Stand(replacement, block->SmaliLines());
    parent->InsertCode(replacement, block);
    file.Remove(block);
}

// A fill whose data came where it could not see it (data tables usually follow the method's last
// return, inside whatever block the flow left open): the data is looked for in the whole method.
// A fill that still finds no array is shown as its line.
void SettleFill(FileTranslation& file, TCodeMethodDef* methodDef, TCodeFillArrayDef* fill) {
    TCodeArrayDataDef* data = nullptr;
    for (TCodeArrayDataDef* candidate : BlocksOf<TCodeArrayDataDef>(methodDef))
        if (platform::UnicodeToAnsi(candidate->Caption()) == fill->ArrayName()) {
            data = candidate;
            break;
        }
    auto* array = ArrayBefore(fill);
    if (data && array) {
        fill->SetArrayValue(data->ArrayData());
        file.Stand(array, fill->SmaliLines());
        fill->ArrayValueEnd(array);
        file.FoldInto(data, array);
        return;
    }
    auto* text = file.New<TCodeUnDeCompDef>();
    text->SetCode("fill-array-data " + fill->instanceName() + ", :" + fill->ArrayName());
    Replace(file, fill, text);
}

// An instance test no zero test took in holds a value of its own: it is shown as the assignment of
// that value to its register, where it stands.
void SettleInstanceTest(FileTranslation& file, TCodeInternalDef* test) {
    Replace(file, test, NewVar(file, CodeText(test->Result()), test->StatementCode(), false));
}

} // namespace

void FinishMethod(FileTranslation& File, TCodeMethodDef* MethodDef) {
    if (!MethodDef)
        return;
    for (TCodeFillArrayDef* fill : BlocksOf<TCodeFillArrayDef>(MethodDef))
        SettleFill(File, MethodDef, fill);
    for (TCodeInternalDef* test : BlocksOf<TCodeInternalDef>(MethodDef))
        SettleInstanceTest(File, test);
    // A flat read leaves the monitors to the structure built from the graph.
    if (!File.Flat)
        SettleMonitors(File, MethodDef);
}

// ---------------------------------------------------------------------------------------------------
// Lines

bool TranslateLine(FileTranslation& File, std::string_view Line) {
    const size_t space = Line.find(' ');
    const std::string_view word = Line.substr(0, space);
    const std::string_view operands = space == std::string_view::npos ? std::string_view() : Line.substr(space + 1);

    // Inside a data table every line is data, whatever it looks like.
    const TMethodAnalyStep step = File.Method ? File.Method->MthAlayStep() : masNormal;
    if (step == masArray) {
        ArrayDataLine(File, word);
        return true;
    }
    if (step == masSwitch) {
        SwitchDataLine(File, word, operands);
        return true;
    }
    if (word == ".end" && operands == "method") {
        // An annotation the file never ended ends with its method, and says nothing.
        File.InMethodAnnotation = false;
        File.AnnotationTarget = nullptr;
        if (File.Current)
            File.Current = TCodeBlock::AsCode(File.Current->Parent());
        return false;
    }
    if (File.InMethodAnnotation || IsDebugDirective(word, operands)) {
        if (!File.InMethodAnnotation && !File.Flat)
            NoteDebugName(File, word, operands);
        KeepDirective(File, Line, word, operands);
        return true;
    }
    File.InParam = false;
    const std::string_view lastLabel = File.LastLabel;
    File.LastLabel = {};
    if (word.starts_with(':')) {
        if (!AddName(File.LabelNames, word)) {
            // Jumps go to the first place a label names; a second one stays as its line, and a
            // table right after it still belongs to the label before.
            auto* text = File.New<TCodeUnDeCompDef>();
            text->SetCode(AnsiString(Line));
            Append(File, text);
            File.LastLabel = lastLabel;
            return true;
        }
        File.LastLabel = word.substr(1);
        File.MethodLabels = true;
        File.LastInstructionLine = 0;
        File.BlockStart = File.LineNo;
        HandleLabel(File, word.substr(1));
        return true;
    }
    // Directives (.line, .catch, a table's head) are no instructions that write a register.
    if (!word.starts_with('.')) {
        File.LastInstructionLine = File.LineNo;
        File.LastInstructionOperands = operands;
        if (!File.FallsIn)
            File.MethodJumps = true; // code after a return, a throw or a jump: another basic block
        File.FallsIn = !(word.starts_with("goto") || word.starts_with("return") || word == "throw");
        if (File.EndsBlock)
            File.BlockStart = File.LineNo;
        File.EndsBlock = !File.FallsIn || word.starts_with("if-") || word == "packed-switch" || word == "sparse-switch";
    }
    const Instruction i = Classify(word, operands);
    // A switch names its table's label.
    if ((word == "packed-switch" || word == "sparse-switch") && i.Op().size() == 2 && i.Op()[1].starts_with(':'))
        File.SwitchTables.push_back(i.Op()[1].substr(1));
    File.TableLabel = lastLabel;
    if (!TranslateInstruction(File, i) && File.Current)
        KeepAsText(File, i);
    return true;
}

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

std::string_view InstructionKeyword(std::string_view Word) {
    return Word.substr(0, KeywordEnd(Word));
}

} // namespace kestrin
