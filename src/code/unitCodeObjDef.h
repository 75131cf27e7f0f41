#pragma once
// The concrete code blocks: class and method definitions with their parameter tables, the
// statements, and the control structures. Each prints Java-like lines; the exact spacing of those
// lines is the product's face and is kept as it is, odd spaces included.

#include "code/unitCodeDataStruct.h"

#include <vector>

namespace kestrin {

// ---------------------------------------------------------------------------------------------------
// Parameter tables

// One formal parameter ("int", "P1") or one actual argument (its text in ParamName).
class TCodeInvokParam : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TCodeInvokParam, TDoubleDirLinkListItem)
public:
    AnsiString ParamName;
    AnsiString ParamType;
};

// The entries of a parameter list in order; owned by the block that holds it.
class TCodeInvokeParamTable : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TCodeInvokeParamTable, TDoubleDirLinkListItem)
public:
    // "type name" or "name" per entry, joined with ", ".
    AnsiString GetParamStr() const;
    // Replaces the entries by the comma-separated, trimmed items of str.
    void SetParamStr(std::string_view str);
    // Whether GetParamStr gives str back after SetParamStr(str).
    static bool KeepsText(std::string_view str);
    TCodeInvokParam* Param(int Index) { return static_cast<TCodeInvokParam*>(GetItem(Index)); }
};

// ---------------------------------------------------------------------------------------------------
// Class and method definitions

class TCodeClassDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeClassDef, TCodeBlock)
public:
    static constexpr uint32_t TagSuperClassName = 5000;
    static constexpr uint32_t TagImplIntfName = 5001;
    static constexpr uint32_t TagPackageName = 5002;

    void Reset() override;
    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    AnsiString CodeClassName() const { return platform::UnicodeToAnsi(Caption()); }
    void SetCodeClassName(std::string_view Value) { SetCaption(platform::AnsiToUnicode(Value)); }
    const AnsiString& SuperClassName() const { return FSuperClassName; }
    void SetSuperClassName(std::string_view Value) { SetField(FSuperClassName, Value); }
    const AnsiString& ImplIntfName() const { return FImplIntfName; }
    void SetImplIntfName(std::string_view Value) { SetField(FImplIntfName, Value); }
    const AnsiString& PackageName() const { return FPackageName; }
    void SetPackageName(std::string_view Value) { SetField(FPackageName, Value); }

private:
    AnsiString FSuperClassName;
    AnsiString FImplIntfName;
    AnsiString FPackageName;
};

class TCodeMethodDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeMethodDef, TCodeBlock)
public:
    static constexpr uint32_t TagReturnType = 5000;
    static constexpr uint32_t TagFormalParamTable = 5001;

    void Reset() override;
    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    // With a return label, new code goes directly before it.
    void AddCode(TCodeBlock* cb) override;
    void RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug = false) override;
    void ClearItems(bool Free) override;

    AnsiString CodeMethodName() const { return platform::UnicodeToAnsi(Caption()); }
    void SetCodeMethodName(std::string_view Value) { SetCaption(platform::AnsiToUnicode(Value)); }
    const AnsiString& ReturnType() const { return FReturnType; }
    void SetReturnType(std::string_view Value) { SetField(FReturnType, Value); }
    TCodeInvokeParamTable* FormalParamTable() const { return FFormalParamTable; }
    // The label block of the shared exit, always a child of this method (it is forgotten when it
    // leaves); never stored.
    TLabelBlock* ReturnLabel() const { return FReturnLabel; }
    void SetReturnLabel(TLabelBlock* Value) { FReturnLabel = Value && Value->Parent() == this ? Value : nullptr; }

    AnsiString GetParamTable(bool StaticMethod) const;
    // Value is the parameter types separated by commas; the parameters are named P0, P1, ... for a
    // static method and P1, P2, ... otherwise (P0 standing for the object itself).
    void SetParamTable(bool StaticMethod, std::string_view Value);

private:
    AnsiString FReturnType;
    TCodeInvokeParamTable* FFormalParamTable = nullptr;
    TLabelBlock* FReturnLabel = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// Statements

// A variable, field or assignment target with its value.
class TCodeVarDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeVarDef, TCodeBlock)
public:
    static constexpr uint32_t TagVarType = 5000;
    static constexpr uint32_t TagInitValue = 5001;
    static constexpr uint32_t TagValueChangeCount = 5002;
    static constexpr uint32_t TagIsAssign = 5003;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    TCodeBlockInstance CheckInstance(std::string_view instanceName) override;
    void GetInstanceNames(std::vector<AnsiString>& Names) override;
    std::vector<TCodeMark>* MarksOf(uint8_t Field) override;

    AnsiString VarName() const { return platform::UnicodeToAnsi(Caption()); }
    void SetVarName(std::string_view Value);
    CodeText VarNameCode() const { return MarkedText(VarName(), FVarNameMarks); }
    void SetVarName(const CodeText& Value);
    const AnsiString& VarType() const { return FVarType; }
    void SetVarType(std::string_view Value) { SetField(FVarType, Value); }
    const AnsiString& Value() const { return FInitValue; }
    void SetValue(std::string_view Value) { SetMarkedField(FInitValue, FInitValueMarks, Value); }
    CodeText ValueCode() const { return MarkedText(FInitValue, FInitValueMarks); }
    void SetValue(const CodeText& Value) { SetMarkedField(FInitValue, FInitValueMarks, Value); }
    void SetValue(CodeText&& Value) { SetMarkedField(FInitValue, FInitValueMarks, std::move(Value)); }
    int32_t ValueChangeCount() const { return FValueChangeCount; }
    void SetValueChangeCount(int32_t Value) { SetField(FValueChangeCount, Value); }
    // A 32-bit Boolean: any value but 0 is true.
    bool IsAssign() const { return FIsAssign != 0; }
    void SetIsAssign(int32_t Value);

private:
    AnsiString FVarType;
    AnsiString FInitValue;
    int32_t FValueChangeCount = 0;
    int32_t FIsAssign = 0;
    std::vector<TCodeMark> FInitValueMarks;
    std::vector<TCodeMark> FVarNameMarks;
};

// A two-operand operation with its result: Value = Operator1 Ope Operator2.
class TCodeArithmeticDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeArithmeticDef, TCodeBlock)
public:
    static constexpr uint32_t TagOpe = 5000;
    static constexpr uint32_t TagValue = 5001;
    static constexpr uint32_t TagOperator2 = 5002;
    static constexpr uint32_t TagOperator1 = 5003;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    TCodeBlockInstance CheckInstance(std::string_view instanceName) override;
    void GetInstanceNames(std::vector<AnsiString>& Names) override;

    const AnsiString& Ope() const { return FOpe; }
    void SetOpe(std::string_view Value) { SetField(FOpe, Value); }
    const AnsiString& Value() const { return FValue; }
    void SetValue(std::string_view Value) { SetField(FValue, Value); }
    const AnsiString& Operator1() const { return FOperator1; }
    void SetOperator1(std::string_view Value) { SetField(FOperator1, Value); }
    const AnsiString& Operator2() const { return FOperator2; }
    void SetOperator2(std::string_view Value) { SetField(FOperator2, Value); }

private:
    AnsiString FOpe;
    AnsiString FValue;
    AnsiString FOperator2;
    AnsiString FOperator1;
};

// Shared by the two blocks that carry actual arguments.
class TCodeParamTableHolder {
public:
    TCodeInvokeParamTable* RealParamTable() const { return FRealParamTable; }

protected:
    void MakeTable() {
        if (!FRealParamTable)
            FRealParamTable = NewItem<TCodeInvokeParamTable>();
    }
    void FreeTable() {
        if (FRealParamTable)
            FRealParamTable->Destroy();
        FRealParamTable = nullptr;
    }
    AnsiString TableText() const { return FRealParamTable ? FRealParamTable->GetParamStr() : AnsiString(); }
    void SetTableText(std::string_view Value) {
        MakeTable();
        FRealParamTable->SetParamStr(Value);
        FParamMarks.clear();
    }
    // The arguments keep their marks when the table gives the text back as it was given (it
    // always does for the texts the translation joins with ", ").
    void SetTableCode(const CodeText& Value) {
        SetTableText(Value.Text());
        if (!Value.Marks().empty() && TCodeInvokeParamTable::KeepsText(Value.Text()))
            FParamMarks = Value.Marks();
    }
    CodeText TableCode() const {
        CodeText text(TableText());
        if (!FParamMarks.empty())
            text.SetMarks(FParamMarks);
        return text;
    }

    TCodeInvokeParamTable* FRealParamTable = nullptr;
    std::vector<TCodeMark> FParamMarks;
};

// A method call: object.FuncName(arguments).
class TCodeInvokeDef : public TCodeBlock, public TCodeParamTableHolder {
    KESTRIN_CLASS(TCodeInvokeDef, TCodeBlock)
public:
    static constexpr uint32_t TagFuncName = 5000;
    static constexpr uint32_t TagObjectName = 5001;
    static constexpr uint32_t TagRealParamTable = 5002;

    void Reset() override;
    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    AnsiString DoOutputStatement() override;
    CodeText DoOutputCode() override;
    TCodeBlockInstance CheckInstance(std::string_view instanceName) override;
    void GetInstanceNames(std::vector<AnsiString>& Names) override;
    std::vector<TCodeMark>* MarksOf(uint8_t Field) override {
        return Field == 0 ? &FFuncNameMarks : Field == 1 ? &FObjectNameMarks : Field == 2 ? &FParamMarks : nullptr;
    }

    const AnsiString& FuncName() const { return FFuncName; }
    void SetFuncName(std::string_view Value) { SetMarkedField(FFuncName, FFuncNameMarks, Value); }
    CodeText FuncNameCode() const { return MarkedText(FFuncName, FFuncNameMarks); }
    void SetFuncName(const CodeText& Value) { SetMarkedField(FFuncName, FFuncNameMarks, Value); }
    void SetFuncName(CodeText&& Value) { SetMarkedField(FFuncName, FFuncNameMarks, std::move(Value)); }
    const AnsiString& instanceName() const { return FObjectName; }
    void SetinstanceName(std::string_view Value) { SetMarkedField(FObjectName, FObjectNameMarks, Value); }
    CodeText instanceNameCode() const { return MarkedText(FObjectName, FObjectNameMarks); }
    void SetinstanceName(const CodeText& Value) { SetMarkedField(FObjectName, FObjectNameMarks, Value); }
    void SetinstanceName(CodeText&& Value) { SetMarkedField(FObjectName, FObjectNameMarks, std::move(Value)); }
    AnsiString RealParamText() const { return TableText(); }
    // Rebuilds the table from the text (split at ","), then always notifies.
    void SetRealParamText(std::string_view Value);
    CodeText RealParamCode() const { return TableCode(); }
    void SetRealParamText(const CodeText& Value);

private:
    AnsiString FFuncName;
    AnsiString FObjectName;
    std::vector<TCodeMark> FFuncNameMarks;
    std::vector<TCodeMark> FObjectNameMarks;
};

// An object creation: ClsType instance = new ShortName(arguments).
class TCodeNewInstanceDef : public TCodeBlock, public TCodeParamTableHolder {
    KESTRIN_CLASS(TCodeNewInstanceDef, TCodeBlock)
public:
    static constexpr uint32_t TagClsType = 5000;
    static constexpr uint32_t TagInstanceName = 5001;
    static constexpr uint32_t TagRealParamTable = 5002;

    void Reset() override;
    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    TCodeBlockInstance CheckInstance(std::string_view instanceName) override;
    void GetInstanceNames(std::vector<AnsiString>& Names) override;
    std::vector<TCodeMark>* MarksOf(uint8_t Field) override { return Field == 2 ? &FParamMarks : nullptr; }

    const AnsiString& ClsType() const { return FClsType; }
    void SetClsType(std::string_view Value) { SetField(FClsType, Value); }
    const AnsiString& instanceName() const { return FInstanceName; }
    void SetinstanceName(std::string_view Value) { SetField(FInstanceName, Value); }
    AnsiString RealParamText() const { return TableText(); }
    void SetRealParamText(std::string_view Value);
    CodeText RealParamCode() const { return TableCode(); }
    void SetRealParamText(const CodeText& Value);

private:
    AnsiString FClsType;
    AnsiString FInstanceName;
};

// An array creation, sized or filled from array data.
class TCodeNewArrayDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeNewArrayDef, TCodeBlock)
public:
    static constexpr uint32_t TagArrayBaseType = 5000;
    static constexpr uint32_t TagDimValue = 5001;
    static constexpr uint32_t TagInstanceName = 5002;
    static constexpr uint32_t TagDimCount = 5003;
    static constexpr uint32_t TagInitValue = 5004;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    TCodeBlockInstance CheckInstance(std::string_view instanceName) override;
    void GetInstanceNames(std::vector<AnsiString>& Names) override;
    std::vector<TCodeMark>* MarksOf(uint8_t Field) override { return Field == 1 ? &FDimValueMarks : nullptr; }

    const AnsiString& ArrayBaseType() const { return FArrayBaseType; }
    void SetArrayBaseType(std::string_view Value) { SetField(FArrayBaseType, Value); }
    int32_t DimCount() const { return FDimCount; }
    void SetDimCount(int32_t Value) { SetField(FDimCount, Value); }
    const AnsiString& DimValue() const { return FDimValue; }
    void SetDimValue(std::string_view Value) { SetMarkedField(FDimValue, FDimValueMarks, Value); }
    CodeText DimValueCode() const { return MarkedText(FDimValue, FDimValueMarks); }
    void SetDimValue(const CodeText& Value) { SetMarkedField(FDimValue, FDimValueMarks, Value); }
    const AnsiString& instanceName() const { return FInstanceName; }
    void SetinstanceName(std::string_view Value) { SetField(FInstanceName, Value); }
    const AnsiString& InitValue() const { return FInitValue; }
    void SetInitValue(std::string_view Value) { SetField(FInitValue, Value); }
    AnsiString ArrayType() const { return MakeArrayTypeName(FArrayBaseType, FDimCount); }
    // Splits "int[][]" into the element type "int" and two dimensions; always notifies.
    void SetArrayType(std::string_view Value);

private:
    AnsiString FArrayBaseType;
    int32_t FDimCount = 0;
    AnsiString FDimValue;
    AnsiString FInstanceName;
    AnsiString FInitValue;
    std::vector<TCodeMark> FDimValueMarks;
};

// A pending fill of an array from a data label; prints nothing.
class TCodeNewArrayDef;
class TCodeFillArrayDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeFillArrayDef, TCodeBlock)
public:
    static constexpr uint32_t TagArrayName = 5000;
    static constexpr uint32_t TagInstanceName = 5001;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    TCodeBlockInstance CheckInstance(std::string_view instanceName) override;
    void GetInstanceNames(std::vector<AnsiString>& Names) override;

    const AnsiString& ArrayName() const { return FArrayName; }
    void SetArrayName(std::string_view Value) { SetField(FArrayName, Value); }
    const AnsiString& instanceName() const { return FInstanceName; }
    void SetinstanceName(std::string_view Value) { SetField(FInstanceName, Value); }
    const AnsiString& ArrayValue() const { return FArrayValue; }
    void SetArrayValue(std::string_view Value) { FArrayValue = Value; }
    // Hands the values to the array's creation and this block back to the pool; the caller must not
    // use this block afterwards. Nothing without an array.
    void ArrayValueEnd(TCodeNewArrayDef* arrayDef);

private:
    AnsiString FArrayName;
    AnsiString FInstanceName;
    AnsiString FArrayValue;
};

class TCodeReturnDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeReturnDef, TCodeBlock)
public:
    static constexpr uint32_t TagInstanceName = 5000;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const AnsiString& instanceName() const { return FInstanceName; }
    void SetinstanceName(std::string_view Value) { SetField(FInstanceName, Value); }

private:
    AnsiString FInstanceName;
};

// A statement about one object, named by its register: what a throw throws, what a synchronized
// block holds the monitor of.
class TCodeObjectStatement : public TCodeBlock {
    KESTRIN_CLASS(TCodeObjectStatement, TCodeBlock)
public:
    static constexpr uint32_t TagObjName = 5000;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const AnsiString& ObjName() const { return FObjName; }
    void SetObjName(std::string_view Value) { SetField(FObjName, Value); }

private:
    AnsiString FObjName;
};

class TCodeThrowDef : public TCodeObjectStatement {
    KESTRIN_CLASS(TCodeThrowDef, TCodeObjectStatement)
};

// What a shown jump says: "goto label;", or "break;" / "continue;" with the label of the loop
// it leaves or repeats where that is not the innermost one.
enum class TCodeJumpKind : uint8_t { Goto, Break, Continue };

// A jump whose target label has not been seen yet; prints nothing. Not a label block: its label
// is a field of its own. A shown jump prints: "goto goto_0;", "break;", "continue cond_2;".
class TCodeGotoDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeGotoDef, TCodeBlock)
public:
    static constexpr uint32_t TagCodeLabel = 5000;
    static constexpr uint32_t TagShown = 5001;
    static constexpr uint32_t TagJumpKind = 5002;

    bool Shown() const { return FShown; }
    void SetShown(bool Value) { SetField(FShown, Value); }
    TCodeJumpKind JumpKind() const { return FJumpKind; }
    void SetJumpKind(TCodeJumpKind Value) { SetField(FJumpKind, Value); }

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const AnsiString& CodeLabel() const { return FCodeLabel; }
    void SetCodeLabel(std::string_view Value) { SetField(FCodeLabel, Value); }

private:
    AnsiString FCodeLabel;
    bool FShown = false;
    TCodeJumpKind FJumpKind = TCodeJumpKind::Goto;
};

// The statements a monitor-enter and its monitor-exit enclose: "synchronized (v0) {".
class TCodeSynchronizedDef : public TCodeObjectStatement {
    KESTRIN_CLASS(TCodeSynchronizedDef, TCodeObjectStatement)
};

// A smali line that was not translated, shown as it is.
class TCodeUnDeCompDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeUnDeCompDef, TCodeBlock)
public:
    static constexpr uint32_t TagCode = 5000;
    // Set on a debug directive or a line of an annotation in a method body: kept, and printed only
    // when the reader asks for directives.
    static constexpr uint32_t TagDirective = 5001;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const AnsiString& Code() const { return FCode; }
    void SetCode(std::string_view Value) { SetField(FCode, Value); }
    bool Directive() const { return FDirective; }
    void SetDirective(bool Value) { FDirective = Value; }

private:
    AnsiString FCode;
    bool FDirective = false;
};

// The values of an array-data section, joined with ", "; its Caption is the section's label.
class TCodeArrayDataDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeArrayDataDef, TCodeBlock)
public:
    static constexpr uint32_t TagArrayData = 5000;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const AnsiString& ArrayData() const { return FArrayData; }
    void AddArrayData(std::string_view data);

private:
    AnsiString FArrayData;
};

// An expression kept for later folding (e.g. "v0 is java.lang.String"); never stored or copied.
class TCodeInternalDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeInternalDef, TCodeBlock)
public:
    void Return() override;
    AnsiString DoOutputStatement() override { return FStatement.Text(); }
    CodeText DoOutputCode() override { return FStatement; }

    const AnsiString& Statement() const { return FStatement.Text(); }
    void SetStatement(std::string_view Value) { FStatement = CodeText(Value); }
    const CodeText& StatementCode() const { return FStatement; }
    void SetStatement(const CodeText& Value) { FStatement = Value; }
    // The register the expression's value goes to, for when it has to be shown as a statement.
    const AnsiString& Result() const { return FResult; }
    void SetResult(std::string_view Value) { FResult = Value; }

private:
    CodeText FStatement;
    AnsiString FResult;
};

// A plain label ("goto_0" and every label without structure). It prints nothing, unless a shown
// jump leads to it: then "goto_0:".
class TCodeLabelDef : public TLabelBlock {
    KESTRIN_CLASS(TCodeLabelDef, TLabelBlock)
public:
    static constexpr uint32_t TagShown = 5001;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    TLabelType LabelType() const { return FLabelType; }
    bool Shown() const { return FShown; }
    void SetShown(bool Value) { SetField(FShown, Value); }

private:
    TLabelType FLabelType = ltGoto;
    bool FShown = false;
};

// ---------------------------------------------------------------------------------------------------
// Control structures

// How a printed condition reads the smali tests it stands for: each test (by its line) taken as
// true when its jump is taken or when it falls through, joined with && and ||, in postfix order.
// Kept while a method is translated, so that its flow can be checked; never stored or copied.
struct TCodeTestExpr {
    enum class Op : uint8_t { Test, And, Or };
    struct Item {
        Op What = Op::Test;
        bool TrueWhenJump = false;
        uint32_t Line = 0;
    };
    std::vector<Item> Items;

    bool Empty() const { return Items.empty(); }
    static TCodeTestExpr Single(uint32_t Line, bool TrueWhenJump) {
        TCodeTestExpr e;
        e.Items.push_back({Op::Test, TrueWhenJump, Line});
        return e;
    }
    // This and Other, or this or Other; an empty side gives the other.
    void Join(const TCodeTestExpr& Other, Op How) {
        if (Other.Empty())
            return;
        const bool alone = Empty();
        Items.insert(Items.end(), Other.Items.begin(), Other.Items.end());
        if (!alone)
            Items.push_back({How, false, 0});
    }
    // The condition's opposite: every test read the other way, && and || swapped.
    void Negate() {
        for (Item& item : Items)
            if (item.What == Op::Test)
                item.TrueWhenJump = !item.TrueWhenJump;
            else
                item.What = item.What == Op::And ? Op::Or : Op::And;
    }
};

// An if or a switch; its children are its branches.
class TCodeConditionDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeConditionDef, TCodeBlock)
public:
    static constexpr uint32_t TagConditionStatement = 5000;
    static constexpr uint32_t TagConditionSwitch = 5001;

    void Reset() override;
    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    std::vector<TCodeMark>* MarksOf(uint8_t Field) override { return Field == 0 ? &FConditionStatementMarks : nullptr; }

    const AnsiString& ConditionStatement() const { return FConditionStatement; }
    void SetConditionStatement(std::string_view Value) {
        SetMarkedField(FConditionStatement, FConditionStatementMarks, Value);
    }
    CodeText ConditionStatementCode() const { return MarkedText(FConditionStatement, FConditionStatementMarks); }
    void SetConditionStatement(const CodeText& Value) {
        SetMarkedField(FConditionStatement, FConditionStatementMarks, Value);
    }
    const AnsiString& FalseBranchLabel() const { return FFalseBranchLabel; }
    void SetFalseBranchLabel(std::string_view Value) { FFalseBranchLabel = Value; }
    TSmaliKeywordInsExt ConditionType() const { return FConditionType; }
    void SetConditionType(TSmaliKeywordInsExt Value) { FConditionType = Value; }
    bool ConditionSwitch() const { return FConditionSwitch != 0; }
    void SetConditionSwitch(int32_t Value);
    // The tests an if's condition stands for (none for a switch).
    TCodeTestExpr& Tests() { return FTests; }
    const TCodeTestExpr& Tests() const { return FTests; }

private:
    TCodeTestExpr FTests;
    AnsiString FConditionStatement;
    std::vector<TCodeMark> FConditionStatementMarks;
    AnsiString FFalseBranchLabel;
    TSmaliKeywordInsExt FConditionType = sckieNone;
    int32_t FConditionSwitch = 0;
};

// One branch of a condition; its parent decides what it prints.
class TCodeConditionBranchDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeConditionBranchDef, TCodeBlock)
public:
    static constexpr uint32_t TagCaseStatement = 5000;
    // A case whose end runs on into the next case: no "break;" after it.
    static constexpr uint32_t TagFallThrough = 5001;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const AnsiString& CaseStatement() const { return FCaseStatement; }
    void SetCaseStatement(std::string_view Value) { SetField(FCaseStatement, Value); }
    const AnsiString& BranchLabel() const { return FBranchLabel; }
    void SetBranchLabel(std::string_view Value) { FBranchLabel = Value; }
    bool FallThrough() const { return FFallThrough; }
    void SetFallThrough(bool Value) { SetField(FFallThrough, Value); }

private:
    TCodeConditionDef* ConditionParent() const;

    AnsiString FCaseStatement;
    AnsiString FBranchLabel;
    bool FFallThrough = false;
};

class TCodeLoopDef : public TCodeBlock {
    KESTRIN_CLASS(TCodeLoopDef, TCodeBlock)
public:
    static constexpr uint32_t TagLoopVar = 5000;
    static constexpr uint32_t TagLoopJudge = 5001;
    static constexpr uint32_t TagIncState = 5002;
    static constexpr uint32_t TagInitValue = 5003;
    static constexpr uint32_t TagLoopForm = 5004;
    static constexpr uint32_t TagLoopLabel = 5005;

    // Where the loop tests: before each pass ("while (...) {"), or after it ("do {" ...
    // "} while (...);").
    enum Form : uint8_t { TestFirst = 0, TestLast = 1 };

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    std::vector<TCodeMark>* MarksOf(uint8_t Field) override { return Field == 1 ? &FLoopJudgeMarks : nullptr; }

    const AnsiString& LoopVar() const { return FLoopVar; }
    void SetLoopVar(std::string_view Value) { SetField(FLoopVar, Value); }
    const AnsiString& LoopJudge() const { return FLoopJudge; }
    void SetLoopJudge(std::string_view Value) { SetMarkedField(FLoopJudge, FLoopJudgeMarks, Value); }
    CodeText LoopJudgeCode() const { return MarkedText(FLoopJudge, FLoopJudgeMarks); }
    void SetLoopJudge(const CodeText& Value) { SetMarkedField(FLoopJudge, FLoopJudgeMarks, Value); }
    const AnsiString& IncState() const { return FIncState; }
    void SetIncState(std::string_view Value) { SetField(FIncState, Value); }
    const AnsiString& InitValue() const { return FInitValue; }
    void SetInitValue(std::string_view Value) { SetField(FInitValue, Value); }
    Form LoopForm() const { return FLoopForm; }
    void SetLoopForm(Form Value) { SetField(FLoopForm, Value); }
    // The name a labelled break or continue gives the loop ("cond_2: while (...) {"); empty for none.
    const AnsiString& LoopLabel() const { return FLoopLabel; }
    void SetLoopLabel(std::string_view Value) { SetField(FLoopLabel, Value); }
    // The tests the loop's condition stands for; none for "while (true)".
    TCodeTestExpr& Tests() { return FTests; }
    const TCodeTestExpr& Tests() const { return FTests; }

private:
    Form FLoopForm = TestFirst;
    AnsiString FLoopLabel;
    TCodeTestExpr FTests;
    AnsiString FLoopVar;
    AnsiString FLoopJudge;
    std::vector<TCodeMark> FLoopJudgeMarks;
    AnsiString FIncState;
    AnsiString FInitValue;
};

// A cond_ label whose condition has not been met yet; prints nothing.
class TCodeTempConditionBlock : public TLabelBlock {
    KESTRIN_CLASS(TCodeTempConditionBlock, TLabelBlock)
public:
    void Return() override;

    const AnsiString& CodeJumpLabel() const { return FCodeJumpLabel; }
    void SetCodeJumpLabel(std::string_view Value) { FCodeJumpLabel = Value; }

private:
    AnsiString FCodeJumpLabel;
};

struct TSwitchLabelValue {
    AnsiString RealValue;
    AnsiString sLabel;
};

// The start of a sparse-switch data section; prints nothing.
class TCodeSwitchLabels : public TLabelBlock {
    KESTRIN_CLASS(TCodeSwitchLabels, TLabelBlock)
public:
    void Return() override;

    const std::vector<TSwitchLabelValue>& LabelValues() const { return FLabelValues; }
    void AddValue(std::string_view real, std::string_view sLabel) {
        FLabelValues.push_back({AnsiString(real), AnsiString(sLabel)});
    }

private:
    std::vector<TSwitchLabelValue> FLabelValues;
};

class TCodeTryBlockDef : public TLabelBlock {
    KESTRIN_CLASS(TCodeTryBlockDef, TLabelBlock)
public:
};

class TCodeCatchBlockDef : public TLabelBlock {
    KESTRIN_CLASS(TCodeCatchBlockDef, TLabelBlock)
public:
    static constexpr uint32_t TagExceptClass = 5000;
    // The register the handler's move-exception names the caught exception by.
    static constexpr uint32_t TagExceptVar = 5001;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const AnsiString& ExceptClass() const { return FExceptClass; }
    void AddExceptClass(std::string_view clsName);
    const AnsiString& ExceptVar() const { return FExceptVar; }
    void SetExceptVar(std::string_view Value) { SetField(FExceptVar, Value); }

private:
    AnsiString FExceptClass;
    AnsiString FExceptVar;
};

// Registers the code block classes with the pool, then records the label-block classes; later
// calls do nothing.
void InitCodeUnit();

} // namespace kestrin
