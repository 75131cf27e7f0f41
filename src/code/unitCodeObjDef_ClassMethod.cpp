// Parameter tables, class and method definitions, and the registration of the code block classes.

#include "code/unitCodeObjDef.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitMisc.h"
#include "foundation/unitObjPool.h"

#include <mutex>

namespace kestrin {

// Holds the class and method blocks of the code tree and enters the block classes in the object
// pool. A parameter list travels as one comma-separated text: GetParamStr joins the items,
// SetParamStr cuts them, and a method saves, loads and copies its list through that pair. Reset
// gives a block its type and a method its table, and Return takes the contents away again. While a
// method holds a return label, AddCode puts new code in front of it, so RemoveItem and ClearItems
// drop that pointer when the label goes.
KESTRIN_DEFINE_CLASS(TCodeInvokParam, 0)
KESTRIN_DEFINE_CLASS(TCodeInvokeParamTable, 0)
KESTRIN_DEFINE_CLASS(TCodeClassDef, ClassIDs::TCodeClassDef)
KESTRIN_DEFINE_CLASS(TCodeMethodDef, ClassIDs::TCodeMethodDef)

// ---------------------------------------------------------------------------------------------------
// Parameter tables

AnsiString TCodeInvokeParamTable::GetParamStr() const {
    // Every item is added with a leading separator, and the first separator is cut off at the end.
    // The items (int, P0) and (no type, v1) give ", int P0, v1" and so "int P0, v1"; an empty
    // table gives an empty text.
    AnsiString text;
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next()) {
        const auto* param = static_cast<const TCodeInvokParam*>(c);
        text += ", ";
        if (!param->ParamType.empty()) {
            text += param->ParamType;
            text += ' ';
        }
        text += param->ParamName;
    }
    if (!text.empty())
        text.erase(0, 2);
    return text;
}

// Tells whether SetParamStr followed by GetParamStr would give str back unchanged, without making
// any items. "a, b" passes: a at 0, the separator at 1, b at 3, ending at the size of 4. "a,b"
// fails, as the text at 1 is no comma with a blank, and "a," fails because out ends at 1 with a
// size of 2.
bool TCodeInvokeParamTable::KeepsText(std::string_view str) {
    // The items as SetParamStr cuts them, each checked against where GetParamStr would put it.
    size_t out = 0;
    bool first = true;
    std::string_view rest = str;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = TrimBlanksView(rest.substr(0, comma));
        if (!first) {
            if (str.substr(out, 2) != ", ")
                return false;
            out += 2;
        }
        if (str.substr(out, item.size()) != item)
            return false;
        out += item.size();
        first = false;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return out == str.size();
}

// The old items are freed first, so a pointer to one of them does not outlive this call. Each
// piece goes whole into ParamName and ParamType is not filled: "int x" becomes one item named "int
// x", which prints the same way.
void TCodeInvokeParamTable::SetParamStr(std::string_view str) {
    ClearItems(true);
    for (AnsiString& item : SplitTrimmed(str, ',')) {
        auto* param = NewItem<TCodeInvokParam>();
        param->ParamName = std::move(item);
        AppendItem(param);
    }
}

// ---------------------------------------------------------------------------------------------------
// TCodeClassDef

void TCodeClassDef::Reset() {
    inherited::Reset();
    SetCodeBlockType(cbtClass);
}

void TCodeClassDef::Return() {
    inherited::Return();
    ReleaseText(FSuperClassName);
    ReleaseText(FImplIntfName);
    ReleaseText(FPackageName);
}

void TCodeClassDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeClassDef*>(Dest)) {
        dest->FPackageName = FPackageName;
        dest->FSuperClassName = FSuperClassName;
        dest->FImplIntfName = FImplIntfName;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeClassDef)

void TCodeClassDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagSuperClassName:
        ReadText(dp, FSuperClassName, Len);
        break;
    case TagImplIntfName:
        ReadText(dp, FImplIntfName, Len);
        break;
    case TagPackageName:
        ReadText(dp, FPackageName, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeClassDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagSuperClassName, FSuperClassName);
    PutAnsiStrField(dp, TagImplIntfName, FImplIntfName);
    PutAnsiStrField(dp, TagPackageName, FPackageName);
}

// ---------------------------------------------------------------------------------------------------
// TCodeMethodDef

void TCodeMethodDef::Reset() {
    inherited::Reset();
    if (!FFormalParamTable)
        FFormalParamTable = NewItem<TCodeInvokeParamTable>();
    SetCodeBlockType(cbtMethod);
}

void TCodeMethodDef::Return() {
    inherited::Return();
    // The method owns its table, so it is destroyed here and the pointer cleared, which lets the
    // next Reset make a new one. The return label is only forgotten, as it belongs to the item
    // list.
    if (FFormalParamTable)
        FFormalParamTable->Destroy();
    FFormalParamTable = nullptr;
    ReleaseText(FReturnType);
    FReturnLabel = nullptr;
}

void TCodeMethodDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // The list is copied as text, so the two methods do not share a table. An item with type int
    // and name P0 arrives as one name "int P0" and prints the same; copying a method onto itself
    // would do that to its own items, hence the check.
    if (auto* dest = dynamic_cast<TCodeMethodDef*>(Dest); dest && dest != this) {
        dest->FReturnType = FReturnType;
        if (!dest->FFormalParamTable)
            dest->FFormalParamTable = NewItem<TCodeInvokeParamTable>();
        dest->FFormalParamTable->SetParamStr(FFormalParamTable ? FFormalParamTable->GetParamStr() : AnsiString());
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeMethodDef)

void TCodeMethodDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagReturnType:
        ReadText(dp, FReturnType, Len);
        break;
    case TagFormalParamTable: {
        AnsiString text;
        ReadText(dp, text, Len);
        if (!FFormalParamTable)
            FFormalParamTable = NewItem<TCodeInvokeParamTable>();
        FFormalParamTable->SetParamStr(text);
        break;
    }
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeMethodDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagReturnType, FReturnType);
    PutAnsiStrField(dp, TagFormalParamTable, GetParamTable(false));
}

void TCodeMethodDef::RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug) {
    // The exit's label can be taken away (a loop may form on it); the method must not keep
    // inserting in front of a block it no longer holds, which may even be gone.
    if (Item && Item == FReturnLabel && Item->Parent() == this)
        FReturnLabel = nullptr;
    inherited::RemoveItem(Item, Free, Debug);
}

void TCodeMethodDef::ClearItems(bool Free) {
    // The items may be freed below, so the pointer to one of them goes first.
    FReturnLabel = nullptr;
    inherited::ClearItems(Free);
}

void TCodeMethodDef::AddCode(TCodeBlock* cb) {
    // The label counts only while it sits directly in this method. Once it has moved into another
    // block, new code goes to the end.
    if (FReturnLabel && FReturnLabel->Parent() == this)
        InsertCode(cb, FReturnLabel);
    else
        inherited::AddCode(cb);
}

AnsiString TCodeMethodDef::GetParamTable(bool) const {
    return FFormalParamTable ? FFormalParamTable->GetParamStr() : AnsiString();
}

// Value lists types alone, and the names are made here. "int, String" gives "int P0, String P1"
// for a static method and "int P1, String P2" for any other, where number 0 stays free.
void TCodeMethodDef::SetParamTable(bool StaticMethod, std::string_view Value) {
    if (!FFormalParamTable)
        FFormalParamTable = NewItem<TCodeInvokeParamTable>();
    FFormalParamTable->SetParamStr(Value);
    int i = 0;
    for (TDoubleDirLinkListItem* c = FFormalParamTable->First(); c; c = c->Next(), ++i) {
        auto* param = static_cast<TCodeInvokParam*>(c);
        // SetParamStr has left the type in ParamName, so it must move over before the name is
        // written.
        param->ParamType = std::move(param->ParamName);
        param->ParamName = "P" + std::to_string(StaticMethod ? i : i + 1);
    }
    NotifyChanged();
}

// ---------------------------------------------------------------------------------------------------

void InitCodeUnit() {
    InitSerialUnit();
    static std::once_flag once;
    // Registration happens once even when several threads arrive together; the others wait until
    // it is done.
    std::call_once(once, [] {
        TObjPool& pool = GlobalObjPool();
        for (TDDLLItemClass cls :
             {&TCodeVarDef::Meta,        &TCodeClassDef::Meta,       &TCodeMethodDef::Meta,
              &TCodeArithmeticDef::Meta, &TCodeInvokeDef::Meta,      &TCodeNewInstanceDef::Meta,
              &TCodeUnDeCompDef::Meta,   &TCodeNewArrayDef::Meta,    &TCodeFillArrayDef::Meta,
              &TCodeReturnDef::Meta,     &TCodeConditionDef::Meta,   &TCodeConditionBranchDef::Meta,
              &TCodeInternalDef::Meta,   &TCodeLabelDef::Meta,       &TCodeArrayDataDef::Meta,
              &TCodeLoopDef::Meta,       &TCodeGotoDef::Meta,        &TCodeTempConditionBlock::Meta,
              &TCodeSwitchLabels::Meta,  &TCodeThrowDef::Meta,       &TCodeTryBlockDef::Meta,
              &TCodeCatchBlockDef::Meta, &TCodeSynchronizedDef::Meta})
            pool.RegisterObjClass(cls);
        // These five are registered as label blocks on top of their entry in the list above.
        for (TDDLLItemClass cls : {&TCodeLabelDef::Meta, &TCodeTempConditionBlock::Meta, &TCodeSwitchLabels::Meta,
                                   &TCodeTryBlockDef::Meta, &TCodeCatchBlockDef::Meta})
            RegisterLabelBlockClass(cls);
    });
}

} // namespace kestrin
