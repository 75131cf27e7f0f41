// The statement blocks: one printed line each, or nothing.

#include "code/unitCodeObjDef.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitMisc.h"
#include "foundation/unitObjPool.h"

#include <algorithm>

namespace kestrin {

// Holds the texts of single statements, copies, saves and loads them, and answers which names a
// statement touches. CheckInstance tells how a statement uses one given name, and GetInstanceNames
// lists the names for which that answer can be other than cbiNone, so the two must be changed
// together. Calls and object creations keep their arguments in a parameter table of their own,
// made in Reset and freed in Return, with the marks stored beside it. Flags and counts are written
// only when set, so a loaded block depends on Return having cleared them.
KESTRIN_DEFINE_CLASS(TCodeVarDef, ClassIDs::TCodeVarDef)
KESTRIN_DEFINE_CLASS(TCodeArithmeticDef, ClassIDs::TCodeArithmeticDef)
KESTRIN_DEFINE_CLASS(TCodeInvokeDef, ClassIDs::TCodeInvokeDef)
KESTRIN_DEFINE_CLASS(TCodeNewInstanceDef, ClassIDs::TCodeNewInstanceDef)
KESTRIN_DEFINE_CLASS(TCodeUnDeCompDef, ClassIDs::TCodeUnDeCompDef)
KESTRIN_DEFINE_CLASS(TCodeNewArrayDef, ClassIDs::TCodeNewArrayDef)
KESTRIN_DEFINE_CLASS(TCodeFillArrayDef, ClassIDs::TCodeFillArrayDef)
KESTRIN_DEFINE_CLASS(TCodeReturnDef, ClassIDs::TCodeReturnDef)
KESTRIN_DEFINE_CLASS(TCodeInternalDef, ClassIDs::TCodeInternalDef)
KESTRIN_DEFINE_CLASS(TCodeLabelDef, ClassIDs::TCodeLabelDef)
KESTRIN_DEFINE_CLASS(TCodeArrayDataDef, ClassIDs::TCodeArrayDataDef)
KESTRIN_DEFINE_CLASS(TCodeGotoDef, ClassIDs::TCodeGotoDef)
KESTRIN_DEFINE_CLASS(TCodeObjectStatement, 0)
KESTRIN_DEFINE_CLASS(TCodeThrowDef, ClassIDs::TCodeThrowDef)
KESTRIN_DEFINE_CLASS(TCodeSynchronizedDef, ClassIDs::TCodeSynchronizedDef)

// ---------------------------------------------------------------------------------------------------
// TCodeVarDef

void TCodeVarDef::Return() {
    inherited::Return();
    ReleaseText(FVarType);
    ReleaseText(FInitValue);
    ReleaseMarks(FInitValueMarks);
    ReleaseMarks(FVarNameMarks);
    // A zero is not written to the stream, so a reused block that is loaded next must find both
    // fields at zero already.
    FValueChangeCount = 0;
    FIsAssign = 0;
}

void TCodeVarDef::SetVarName(std::string_view Value) {
    // The name itself is kept in the caption, as 16-bit text. A name given as plain text has no
    // marks, so those of the old name must go, and that is reported even if the caption's text
    // turns out to be the same.
    if (!FVarNameMarks.empty()) {
        FVarNameMarks.clear();
        NotifyChanged();
    }
    SetCaption(platform::AnsiToUnicode(Value));
}

void TCodeVarDef::SetVarName(const CodeText& Value) {
    // Two names can have equal text and different marks, so the marks are compared and reported
    // apart from the caption.
    if (FVarNameMarks != Value.Marks()) {
        FVarNameMarks = Value.Marks();
        NotifyChanged();
    }
    SetCaption(platform::AnsiToUnicode(Value.Text()));
}

void TCodeVarDef::SetIsAssign(int32_t Value) {
    // Only zero against nonzero counts: setting 2 over 1 changes nothing and reports nothing.
    if ((Value != 0) == (FIsAssign != 0))
        return;
    FIsAssign = Value;
    NotifyChanged();
}

void TCodeVarDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // The name is not among these fields, as it is the block's caption.
    if (auto* dest = dynamic_cast<TCodeVarDef*>(Dest)) {
        dest->FVarType = FVarType;
        dest->FInitValue = FInitValue;
        dest->FValueChangeCount = FValueChangeCount;
        dest->FIsAssign = FIsAssign;
        dest->FInitValueMarks = FInitValueMarks;
        dest->FVarNameMarks = FVarNameMarks;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeVarDef)

void TCodeVarDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagVarType:
        ReadText(dp, FVarType, Len);
        break;
    case TagInitValue:
        ReadText(dp, FInitValue, Len);
        break;
    case TagValueChangeCount:
        GetFixedField(dp, FValueChangeCount, Len);
        break;
    case TagIsAssign:
        GetFixedField(dp, FIsAssign, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeVarDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagVarType, FVarType);
    PutAnsiStrField(dp, TagInitValue, FInitValue);
    if (FValueChangeCount != 0)
        PutFixedField(dp, TagValueChangeCount, FValueChangeCount);
    if (FIsAssign != 0)
        PutFixedField(dp, TagIsAssign, FIsAssign);
}

namespace {

// Whether the 16-bit name reads as the 8-bit one, without converting when the 8-bit one is plain
// ASCII (which register names always are): this runs for every block a search passes.
bool SameName(std::u16string_view wide, std::string_view narrow) {
    // The test on the top bit works whether char is signed or not. An empty name passes as ASCII
    // and then matches only an empty caption.
    const bool ascii = std::all_of(narrow.begin(), narrow.end(), [](char c) { return (c & 0x80) == 0; });
    // Outside ASCII one character can take several bytes, so the lengths say nothing and the
    // caption has to be converted for the comparison.
    if (!ascii)
        return platform::UnicodeToAnsi(wide) == narrow;
    // In ASCII one byte stands for one 16-bit unit, so the sizes can be compared directly. That
    // must come first: std::equal reads narrow for as long as wide lasts and would run past the
    // end of a shorter one.
    return wide.size() == narrow.size() &&
           std::equal(wide.begin(), wide.end(), narrow.begin(), [](char16_t w, char n) { return w == char16_t(n); });
}

} // namespace

TCodeBlockInstance TCodeVarDef::CheckInstance(std::string_view instanceName) {
    return SameName(Caption(), instanceName) ? cbiDefine : cbiNone;
}

void TCodeVarDef::GetInstanceNames(std::vector<AnsiString>& Names) {
    Names.push_back(VarName());
}

std::vector<TCodeMark>* TCodeVarDef::MarksOf(uint8_t Field) {
    // Field 0 is the name and 1 the initial value; any other number gives null, which the caller
    // has to expect.
    return Field == 0 ? &FVarNameMarks : Field == 1 ? &FInitValueMarks : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// TCodeArithmeticDef

void TCodeArithmeticDef::Return() {
    inherited::Return();
    ReleaseText(FOpe);
    ReleaseText(FValue);
    ReleaseText(FOperator2);
    ReleaseText(FOperator1);
}

void TCodeArithmeticDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeArithmeticDef*>(Dest)) {
        dest->FOpe = FOpe;
        dest->FValue = FValue;
        dest->FOperator2 = FOperator2;
        dest->FOperator1 = FOperator1;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeArithmeticDef)

void TCodeArithmeticDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagOpe:
        ReadText(dp, FOpe, Len);
        break;
    case TagValue:
        ReadText(dp, FValue, Len);
        break;
    case TagOperator2:
        ReadText(dp, FOperator2, Len);
        break;
    case TagOperator1:
        ReadText(dp, FOperator1, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeArithmeticDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagOpe, FOpe);
    PutAnsiStrField(dp, TagValue, FValue);
    PutAnsiStrField(dp, TagOperator2, FOperator2);
    PutAnsiStrField(dp, TagOperator1, FOperator1);
}

TCodeBlockInstance TCodeArithmeticDef::CheckInstance(std::string_view instanceName) {
    // The operands are checked before the result, so in v0 = v0 + v1 the answer for v0 is
    // cbiReference, not cbiCalcResult. There is no separate answer here for a name that is both,
    // as there is in TCodeNewArrayDef.
    if (FOperator2 == instanceName || FOperator1 == instanceName)
        return cbiReference;
    return FValue == instanceName ? cbiCalcResult : cbiNone;
}

void TCodeArithmeticDef::GetInstanceNames(std::vector<AnsiString>& Names) {
    // The three go in as they are: an operand that is not set adds an empty name, and one used
    // twice appears twice.
    Names.insert(Names.end(), {FOperator1, FOperator2, FValue});
}

// ---------------------------------------------------------------------------------------------------
// Calls and object creation

namespace {

TCodeBlockInstance MentionedAsArgument(const TCodeInvokeParamTable* table, std::string_view name) {
    // The whole text of an argument must equal the name, so v1 is not found in v10. A missing
    // table counts as one without arguments.
    for (TDoubleDirLinkListItem* c = table ? table->First() : nullptr; c; c = c->Next())
        if (static_cast<const TCodeInvokParam*>(c)->ParamName == name)
            return cbiReference;
    return cbiNone;
}

} // namespace

void TCodeInvokeDef::Reset() {
    inherited::Reset();
    MakeTable();
}

void TCodeInvokeDef::Return() {
    inherited::Return();
    ReleaseText(FFuncName);
    ReleaseText(FObjectName);
    ReleaseMarks(FFuncNameMarks);
    ReleaseMarks(FObjectNameMarks);
    ReleaseMarks(FParamMarks);
    // The table belongs to this block. Reset makes it again before the next use.
    FreeTable();
}

void TCodeInvokeDef::SetRealParamText(std::string_view Value) {
    SetTableText(Value);
    NotifyChanged();
}

void TCodeInvokeDef::SetRealParamText(const CodeText& Value) {
    // Text that comes with marks goes through SetTableCode, plain text through SetTableText. Both
    // overloads report the change, because the printed line is put together from the table.
    SetTableCode(Value);
    NotifyChanged();
}

void TCodeInvokeDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // The arguments go over as text into a table of dest's own; with a shared pointer both blocks
    // would free the same table in Return. A copy onto itself is skipped, as it would only rebuild
    // the table from its own text.
    if (auto* dest = dynamic_cast<TCodeInvokeDef*>(Dest); dest && dest != this) {
        dest->FFuncName = FFuncName;
        dest->FObjectName = FObjectName;
        dest->FFuncNameMarks = FFuncNameMarks;
        dest->FObjectNameMarks = FObjectNameMarks;
        dest->SetTableText(TableText());
        // The marks are set after the text, so that the source's marks stand whatever SetTableText
        // did to the old ones.
        dest->FParamMarks = FParamMarks;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeInvokeDef)

void TCodeInvokeDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagFuncName:
        ReadText(dp, FFuncName, Len);
        break;
    case TagObjectName:
        ReadText(dp, FObjectName, Len);
        break;
    case TagRealParamTable: {
        AnsiString text;
        ReadText(dp, text, Len);
        // The table is used right below, so it has to exist before the text is put in.
        MakeTable();
        FRealParamTable->SetParamStr(text);
        break;
    }
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeInvokeDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagFuncName, FFuncName);
    PutAnsiStrField(dp, TagObjectName, FObjectName);
    PutAnsiStrField(dp, TagRealParamTable, TableText());
}

AnsiString TCodeInvokeDef::DoOutputStatement() {
    // The plain line is taken from the marked one, so the two cannot drift apart.
    return DoOutputCode().Text();
}

CodeText TCodeInvokeDef::DoOutputCode() {
    CodeText statement;
    // The line carries the marks of the object, the function and the arguments, so room for their
    // sum is asked for once.
    statement.ReserveMarks(FObjectNameMarks.size() + FFuncNameMarks.size() + FParamMarks.size());
    // Without an object name the dot is left out as well: the object v1 and the function run give
    // "v1.run()", the function alone gives "run()".
    if (!FObjectName.empty())
        statement.Append(FObjectName, FObjectNameMarks) += ".";
    statement.Append(FFuncName, FFuncNameMarks) += "(";
    if (FRealParamTable) {
        // FParamMarks goes with the text as GetParamStr joins it, which need not be the text that
        // was set: "a,b" comes out as "a, b". KeepsText in the table tells whether a text gets
        // through unchanged.
        const AnsiString arguments = FRealParamTable->GetParamStr();
        statement.Append(arguments, FParamMarks);
    }
    statement += ")";
    return statement;
}

TCodeBlockInstance TCodeInvokeDef::CheckInstance(std::string_view instanceName) {
    return MentionedAsArgument(FRealParamTable, instanceName);
}

void TCodeInvokeDef::GetInstanceNames(std::vector<AnsiString>& Names) {
    // The names are the argument texts in call order, so a literal argument is listed like any
    // other.
    for (TDoubleDirLinkListItem* c = FRealParamTable ? FRealParamTable->First() : nullptr; c; c = c->Next())
        Names.push_back(static_cast<const TCodeInvokParam*>(c)->ParamName);
}

void TCodeNewInstanceDef::Reset() {
    inherited::Reset();
    MakeTable();
}

void TCodeNewInstanceDef::Return() {
    inherited::Return();
    ReleaseText(FClsType);
    ReleaseText(FInstanceName);
    ReleaseMarks(FParamMarks);
    FreeTable();
}

void TCodeNewInstanceDef::SetRealParamText(std::string_view Value) {
    SetTableText(Value);
    NotifyChanged();
}

void TCodeNewInstanceDef::SetRealParamText(const CodeText& Value) {
    SetTableCode(Value);
    NotifyChanged();
}

void TCodeNewInstanceDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // As with calls, the new block gets its own table, and copying onto itself is left out.
    if (auto* dest = dynamic_cast<TCodeNewInstanceDef*>(Dest); dest && dest != this) {
        dest->FClsType = FClsType;
        dest->FInstanceName = FInstanceName;
        dest->SetTableText(TableText());
        dest->FParamMarks = FParamMarks;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeNewInstanceDef)

void TCodeNewInstanceDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagClsType:
        ReadText(dp, FClsType, Len);
        break;
    case TagInstanceName:
        ReadText(dp, FInstanceName, Len);
        break;
    case TagRealParamTable: {
        AnsiString text;
        ReadText(dp, text, Len);
        MakeTable();
        FRealParamTable->SetParamStr(text);
        break;
    }
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeNewInstanceDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagClsType, FClsType);
    PutAnsiStrField(dp, TagInstanceName, FInstanceName);
    PutAnsiStrField(dp, TagRealParamTable, TableText());
}

TCodeBlockInstance TCodeNewInstanceDef::CheckInstance(std::string_view instanceName) {
    // The created object is a definition of the name, in contrast to the array, whose name is
    // reported as a calculated result.
    return FInstanceName == instanceName ? cbiDefine : cbiNone;
}

void TCodeNewInstanceDef::GetInstanceNames(std::vector<AnsiString>& Names) {
    Names.push_back(FInstanceName);
}

// ---------------------------------------------------------------------------------------------------
// Arrays

void TCodeNewArrayDef::Return() {
    inherited::Return();
    ReleaseText(FArrayBaseType);
    ReleaseText(FDimValue);
    ReleaseMarks(FDimValueMarks);
    ReleaseText(FInstanceName);
    ReleaseText(FInitValue);
    FDimCount = 0;
}

void TCodeNewArrayDef::SetArrayType(std::string_view Value) {
    // Takes the pairs of brackets off the end and counts them: "int[][]" leaves "int" with a count
    // of 2, and "int" stays as it is with 0. The count starts anew, so a second call does not add
    // to the first.
    FDimCount = 0;
    while (Value.size() >= 2 && Value.substr(Value.size() - 2) == "[]") {
        Value.remove_suffix(2);
        ++FDimCount;
    }
    FArrayBaseType = Value;
    NotifyChanged();
}

void TCodeNewArrayDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // The marks of the size go along with a copy but are not written to the stream.
    if (auto* dest = dynamic_cast<TCodeNewArrayDef*>(Dest)) {
        dest->FArrayBaseType = FArrayBaseType;
        dest->FDimCount = FDimCount;
        dest->FDimValue = FDimValue;
        dest->FDimValueMarks = FDimValueMarks;
        dest->FInstanceName = FInstanceName;
        dest->FInitValue = FInitValue;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeNewArrayDef)

void TCodeNewArrayDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagArrayBaseType:
        ReadText(dp, FArrayBaseType, Len);
        break;
    case TagDimValue:
        ReadText(dp, FDimValue, Len);
        break;
    case TagInstanceName:
        ReadText(dp, FInstanceName, Len);
        break;
    case TagDimCount:
        GetFixedField(dp, FDimCount, Len);
        break;
    case TagInitValue:
        ReadText(dp, FInitValue, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeNewArrayDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagArrayBaseType, FArrayBaseType);
    PutAnsiStrField(dp, TagDimValue, FDimValue);
    PutAnsiStrField(dp, TagInstanceName, FInstanceName);
    if (FDimCount != 0)
        PutFixedField(dp, TagDimCount, FDimCount);
    PutAnsiStrField(dp, TagInitValue, FInitValue);
}

TCodeBlockInstance TCodeNewArrayDef::CheckInstance(std::string_view instanceName) {
    // The same name can be both size and target. In v0 = new int[v0] the answer for v0 is
    // cbiRefResult; a name that is only the target gives cbiCalcResult, one that is only the size
    // gives cbiReference.
    if (FInstanceName == instanceName)
        return FDimValue == instanceName ? cbiRefResult : cbiCalcResult;
    return FDimValue == instanceName ? cbiReference : cbiNone;
}

void TCodeNewArrayDef::GetInstanceNames(std::vector<AnsiString>& Names) {
    Names.insert(Names.end(), {FInstanceName, FDimValue});
}

void TCodeFillArrayDef::Return() {
    inherited::Return();
    ReleaseText(FArrayName);
    ReleaseText(FInstanceName);
    ReleaseText(FArrayValue);
}

void TCodeFillArrayDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // FArrayValue is neither copied nor written here. It is a working value that ArrayValueEnd
    // passes on to the array.
    if (auto* dest = dynamic_cast<TCodeFillArrayDef*>(Dest)) {
        dest->FArrayName = FArrayName;
        dest->FInstanceName = FInstanceName;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeFillArrayDef)

void TCodeFillArrayDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagArrayName:
        ReadText(dp, FArrayName, Len);
        break;
    case TagInstanceName:
        ReadText(dp, FInstanceName, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeFillArrayDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagArrayName, FArrayName);
    PutAnsiStrField(dp, TagInstanceName, FInstanceName);
}

TCodeBlockInstance TCodeFillArrayDef::CheckInstance(std::string_view instanceName) {
    return FArrayName == instanceName ? cbiReference : cbiNone;
}

void TCodeFillArrayDef::GetInstanceNames(std::vector<AnsiString>& Names) {
    Names.push_back(FArrayName);
}

// Ends the fill statement by moving its values into the array's creation, after which the block
// gives itself back to the pool. The caller must not touch the block afterwards, and a loop over
// the parent's items has to fetch the next item before calling. With a null arrayDef nothing
// happens and the block stays where it is.
void TCodeFillArrayDef::ArrayValueEnd(TCodeNewArrayDef* arrayDef) {
    if (!arrayDef)
        return;
    // The values are handed over first, because the block's texts are not to be relied on once it
    // has been returned.
    arrayDef->SetInitValue(FArrayValue);
    GlobalObjPool().ReturnObj(this, Parent());
}

void TCodeArrayDataDef::Return() {
    inherited::Return();
    ReleaseText(FArrayData);
}

void TCodeArrayDataDef::AddArrayData(std::string_view data) {
    // Elements are collected in one text: "1" and then "2" give "1, 2". The separator depends on
    // the text so far being non-empty, so an empty first element leaves no trace.
    if (!FArrayData.empty())
        FArrayData += ", ";
    FArrayData += data;
}

void TCodeArrayDataDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeArrayDataDef*>(Dest))
        dest->FArrayData = FArrayData;
}

KESTRIN_COPY_FIELDS_FROM(TCodeArrayDataDef)

void TCodeArrayDataDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagArrayData)
        ReadText(dp, FArrayData, Len);
    else
        inherited::ReadField(Tag, Len, dp);
}

void TCodeArrayDataDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagArrayData, FArrayData);
}

// ---------------------------------------------------------------------------------------------------
// Returns, throws, jumps, untranslated lines, internal expressions and labels

void TCodeReturnDef::Return() {
    inherited::Return();
    ReleaseText(FInstanceName);
}

void TCodeReturnDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeReturnDef*>(Dest))
        dest->FInstanceName = FInstanceName;
}

KESTRIN_COPY_FIELDS_FROM(TCodeReturnDef)

void TCodeReturnDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagInstanceName)
        ReadText(dp, FInstanceName, Len);
    else
        inherited::ReadField(Tag, Len, dp);
}

void TCodeReturnDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagInstanceName, FInstanceName);
}

void TCodeObjectStatement::Return() {
    inherited::Return();
    ReleaseText(FObjName);
}

void TCodeObjectStatement::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeObjectStatement*>(Dest))
        dest->FObjName = FObjName;
}

KESTRIN_COPY_FIELDS_FROM(TCodeObjectStatement)

void TCodeObjectStatement::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagObjName)
        ReadText(dp, FObjName, Len);
    else
        inherited::ReadField(Tag, Len, dp);
}

void TCodeObjectStatement::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagObjName, FObjName);
}

void TCodeGotoDef::Return() {
    inherited::Return();
    ReleaseText(FCodeLabel);
    // These two are the values that WriteFields leaves out, so a stream without their tags means a
    // jump that is not shown and is a plain goto.
    FShown = false;
    FJumpKind = TCodeJumpKind::Goto;
}

void TCodeGotoDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeGotoDef*>(Dest)) {
        dest->FCodeLabel = FCodeLabel;
        dest->FShown = FShown;
        dest->FJumpKind = FJumpKind;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeGotoDef)

void TCodeGotoDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagCodeLabel) {
        ReadText(dp, FCodeLabel, Len);
    } else if (Tag == TagShown) {
        uint8_t shown = 0;
        GetFixedField(dp, shown, Len);
        FShown = shown != 0;
    } else if (Tag == TagJumpKind) {
        uint8_t kind = 0;
        GetFixedField(dp, kind, Len);
        // A byte other than 1 or 2 is read as a plain goto. WriteFields stores the enumerator's
        // own number, so Break must stay 1 and Continue 2 for saved files to load as they were.
        FJumpKind = kind == 1 ? TCodeJumpKind::Break : kind == 2 ? TCodeJumpKind::Continue : TCodeJumpKind::Goto;
    } else {
        inherited::ReadField(Tag, Len, dp);
    }
}

void TCodeGotoDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagCodeLabel, FCodeLabel);
    if (FShown) {
        const uint8_t shown = 1;
        PutFixedField(dp, TagShown, shown);
    }
    if (FJumpKind != TCodeJumpKind::Goto) {
        const auto kind = static_cast<uint8_t>(FJumpKind);
        PutFixedField(dp, TagJumpKind, kind);
    }
}

void TCodeUnDeCompDef::Return() {
    inherited::Return();
    ReleaseText(FCode);
    // Only a set flag is written, so it has to be cleared before the block is loaded again.
    FDirective = false;
}

void TCodeUnDeCompDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeUnDeCompDef*>(Dest)) {
        dest->FCode = FCode;
        dest->FDirective = FDirective;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeUnDeCompDef)

void TCodeUnDeCompDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagCode) {
        ReadText(dp, FCode, Len);
    } else if (Tag == TagDirective) {
        uint8_t directive = 0;
        GetFixedField(dp, directive, Len);
        FDirective = directive != 0;
    } else {
        inherited::ReadField(Tag, Len, dp);
    }
}

void TCodeUnDeCompDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagCode, FCode);
    if (FDirective) {
        const uint8_t directive = 1;
        PutFixedField(dp, TagDirective, directive);
    }
}

void TCodeInternalDef::Return() {
    inherited::Return();
    FStatement.Clear();
    ReleaseText(FResult);
}

void TCodeLabelDef::Return() {
    inherited::Return();
    // A label starts out as a goto label. The type goes along with a copy, but WriteFields puts
    // only the shown flag, so a label loaded into a returned block has this type until it is set.
    FLabelType = ltGoto;
    FShown = false;
}

void TCodeLabelDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeLabelDef*>(Dest)) {
        dest->FLabelType = FLabelType;
        dest->FShown = FShown;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeLabelDef)

void TCodeLabelDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagShown) {
        uint8_t shown = 0;
        GetFixedField(dp, shown, Len);
        FShown = shown != 0;
    } else {
        inherited::ReadField(Tag, Len, dp);
    }
}

void TCodeLabelDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    // A label that is not shown adds no field here, and ReadField then leaves FShown at the false
    // set in Return.
    if (FShown) {
        const uint8_t shown = 1;
        PutFixedField(dp, TagShown, shown);
    }
}

} // namespace kestrin
