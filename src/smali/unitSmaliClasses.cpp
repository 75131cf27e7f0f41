// Smali elements: names, setters, pool lifecycle, field copies and pack records.

#include "smali/unitSmaliClasses.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitMisc.h"
#include "foundation/unitObjPool.h"

#include <algorithm>
#include <mutex>

namespace kestrin {

// Keeps the state of the smali tree's elements: setters change it, Return empties it for the pool,
// and it is copied between elements or read and written as tagged fields. The setters here compare
// first and call NotifyChanged just for a real change. Each reference field owns its
// TSmaliReference, while the target's FRefsToMe merely lists it; so a reference is either dropped,
// which unregisters it, or discarded, which deletes it alone when a whole tree goes. References
// are saved as names and come back unresolved, to be resolved after loading. InitSmaliUnit
// registers the classes with the pool.
KESTRIN_DEFINE_CLASS(TSmaliBase, 0)
KESTRIN_DEFINE_CLASS(TSmaliPackage, ClassIDs::TSmaliPackage)
KESTRIN_DEFINE_CLASS(TSmaliSource, ClassIDs::TSmaliSource)
KESTRIN_DEFINE_CLASS(TSmaliClass, ClassIDs::TSmaliClass)
KESTRIN_DEFINE_CLASS(TSmaliField, ClassIDs::TSmaliField)
KESTRIN_DEFINE_CLASS(TSmaliImplement, ClassIDs::TSmaliImplement)
KESTRIN_DEFINE_CLASS(TSmaliAnnotation, ClassIDs::TSmaliAnnotation)
KESTRIN_DEFINE_CLASS(TSmaliMethod, ClassIDs::TSmaliMethod)

// ---------------------------------------------------------------------------------------------------
// References by name

AnsiString GetRefName(const TSmaliReference* Ref) {
    if (!Ref)
        return {};
    // Once resolved, the name follows the target: a new caption on the target or on a package
    // above it changes what this returns. SmaliRefName keeps the text the reference was made with.
    return Ref->SmaliObj() ? Ref->SmaliObj()->GetFullName() : Ref->SmaliRefName();
}

AnsiString TSmaliReference::GetObjPath() const {
    return FSmaliObj ? FSmaliObj->GetFullName() : *FSmaliRefName;
}

// Compares through GetRefName, so a resolved reference whose target already has this full name is
// kept, still resolved. Any other name destroys the old reference. The new one is unresolved, has
// no holder and keeps the default type rtInherite until something sets them.
void TSmaliBase::SetRefName(TSmaliReference*& Field, std::string_view Name) {
    if (GetRefName(Field) == Name)
        return;
    DropRef(Field);
    // The empty name leaves the field null, which GetRefName reads back as the empty text.
    if (!Name.empty()) {
        Field = new TSmaliReference;
        Field->SetName(Name);
    }
    NotifyChanged();
}

void TSmaliBase::DropRef(TSmaliReference*& Field) {
    if (!Field)
        return;
    TSmaliBase* target = Field->FSmaliObj;
    // A reference its target lists must go through DeRef, which takes it off that list; a plain
    // delete would leave a dead pointer there. An unresolved reference, or one the target does not
    // list, is deleted directly. The search is linear in the number of references to the target.
    if (target && std::find(target->FRefsToMe.begin(), target->FRefsToMe.end(), Field) != target->FRefsToMe.end())
        target->DeRef(Field);
    else
        delete Field;
    Field = nullptr;
}

// Does not look at the target, which may already be back in the pool. If the reference was
// registered, the target's FRefsToMe holds a dead pointer until that target's own Return clears
// the list, so this is no substitute for DropRef while the target lives on.
void TSmaliBase::DiscardRef(TSmaliReference*& Field) {
    delete Field;
    Field = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// TSmaliBase

void TSmaliBase::Return() {
    inherited::Return();
    FVisible = cbvNone;
    FSpecifier = {};
    // The listed references belong to their holders, so the list is emptied without deleting them.
    // Clearing alone would keep the capacity, which can be large for an element that much of the
    // model refers to.
    FRefsToMe.clear();
    FRefsToMe.shrink_to_fit();
    // Parked elements come back nameless and unlinked from any window node or translation state.
    FData = nullptr;
    FCaption = &EmptyName();
}

void TSmaliBase::SetCaption(std::string_view Value) {
    if (*FCaption == Value)
        return;
    // The field points at the shared interned text, so copying a caption between elements copies
    // just a pointer.
    FCaption = &InternName(Value);
    NotifyChanged();
}

void TSmaliBase::SetVisible(TCodeBlockVisible Value) {
    if (FVisible == Value)
        return;
    FVisible = Value;
    NotifyChanged();
}

void TSmaliBase::SetSpecifiers(TCodeBlockSpecifierSet Value) {
    if (FSpecifier == Value)
        return;
    FSpecifier = Value;
    NotifyChanged();
}

AnsiString TSmaliBase::GetFullName() const {
    // Collect the captions up to the source (or the top), then join them once.
    const TSmaliBase* chain[64];
    std::vector<const TSmaliBase*> deep;
    size_t count = 0;
    size_t length = 0;
    // Walks upwards, so the captions are collected innermost first. The first 64 levels fit the
    // array on the stack, and deeper ones spill into the vector, which allocates nothing until
    // then.
    for (const TSmaliBase* e = this; e;) {
        if (count < 64)
            chain[count] = e;
        else
            deep.push_back(e);
        ++count;
        // Counts one character per level for the dot, one more than the result needs: com, a and
        // Foo add up to 4 + 2 + 4 = 10 for the 9 characters of com.a.Foo.
        length += e->FCaption->size() + 1;
        const TSmaliBase* parent = AsSmali(e->Parent());
        // The path ends below the source, or below a parent that is no smali element, so the
        // source's caption is not part of its descendants' names. Called on the source itself, the
        // result is its own caption.
        if (!parent || parent->ClassID() == ClassIDs::TSmaliSource)
            break;
        e = parent;
    }
    AnsiString name;
    name.reserve(length);
    // Joins from the outermost level down to this element at index 0. Level 64 is deep[0], level
    // 65 is deep[1], and so on.
    for (size_t i = count; i-- > 0;) {
        const TSmaliBase* e = i < 64 ? chain[i] : deep[i - 64];
        name += *e->FCaption;
        if (i > 0)
            name += '.';
    }
    return name;
}

const char* TSmaliBase::GetKindName() const {
    return KindNameOf(ClassID());
}

const char* TSmaliBase::KindNameOf(uint32_t ClassID) {
    // Matches the exact identifier; inheritance is not considered. The results are string
    // literals, so callers may keep the pointer.
    switch (ClassID) {
    case ClassIDs::TSmaliPackage:
        return "Package";
    case ClassIDs::TSmaliClass:
        return "Class";
    case ClassIDs::TSmaliField:
        return "Field";
    case ClassIDs::TSmaliMethod:
        return "Method";
    case ClassIDs::TSmaliImplement:
        return "Implement";
    case ClassIDs::TSmaliAnnotation:
        return "Annotation";
    case ClassIDs::TSmaliSource:
        return "Source";
    default:
        return "N/A";
    }
}

AnsiString TSmaliBase::GetSpecifierText() const {
    AnsiString text;
    // Each keyword goes in with a comma ahead of it and the first comma is cut off afterwards: x
    // and y give ",x,y" and then "x,y". The bit number is also the index into SpecifierText, so
    // the enumeration and that table must keep the same order.
    for (int bit = cbsNone; bit <= cbsVarargs; ++bit)
        if (FSpecifier.Contains(static_cast<TCodeBlockSpecifier>(bit))) {
            text += ',';
            text += SpecifierText[static_cast<size_t>(bit)];
        }
    if (!text.empty())
        text.erase(0, 1);
    return text;
}

void TSmaliBase::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // FRefsToMe and FData are left alone in the destination: references to the original do not
    // become references to the copy, and the user data stays with its own element.
    if (auto* dest = AsSmali(Dest)) {
        dest->FCaption = FCaption;
        dest->FVisible = FVisible;
        dest->FSpecifier = FSpecifier;
    }
}

void TSmaliBase::CopyFieldsFrom(TSerialObj* Source) {
    inherited::CopyFieldsFrom(Source);
    if (auto* source = AsSmali(Source)) {
        FCaption = source->FCaption;
        FVisible = source->FVisible;
        FSpecifier = source->FSpecifier;
    }
}

void TSmaliBase::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    // A derived class sees a tag first and passes on what it does not know. A derived tag with the
    // same number as one of these would hide it; these start at 10000, the derived ones at 1. The
    // fields are set directly, without NotifyChanged.
    switch (Tag) {
    case TagVisible: {
        uint8_t visible = 0;
        GetFixedField(dp, visible, Len);
        // A value outside the enumeration would index past the keyword table when printed.
        FVisible = visible <= cbvPublic ? static_cast<TCodeBlockVisible>(visible) : cbvNone;
        break;
    }
    case TagSpecifiers: {
        uint16_t bits = 0;
        GetFixedField(dp, bits, Len);
        FSpecifier = TCodeBlockSpecifierSet::FromBits(bits);
        break;
    }
    case TagCaption: {
        AnsiString caption;
        GetAnsiStrField(dp, caption, Len);
        FCaption = &InternName(caption);
        break;
    }
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TSmaliBase::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    // Default values are left out of the record. Reading does not set a missing field, so an
    // element must be in its cleared state before it is loaded, or an old value would remain.
    if (FVisible != cbvNone) {
        const uint8_t visible = FVisible;
        PutFixedField(dp, TagVisible, visible);
    }
    if (!FSpecifier.Empty()) {
        const uint16_t bits = FSpecifier.Bits();
        PutFixedField(dp, TagSpecifiers, bits);
    }
    PutAnsiStrField(dp, TagCaption, *FCaption);
}

// ---------------------------------------------------------------------------------------------------
// Packages

void TSmaliPackage::Reset() {
    inherited::Reset();
    // Return leaves the visibility at cbvNone, so it has to be set again for each use of a pooled
    // package.
    SetVisible(cbvPublic);
}

TSmaliPackage* TSmaliPackage::NewPackage(std::string_view fullPath) {
    TSmaliPackage* package = this;
    AnsiString rest(fullPath);
    // Goes down one segment per round: for com.a.b in a tree that holds just com, it reuses com
    // and creates a and b. An empty segment ends the walk, so an empty path returns this package.
    // No lock is taken here; threads sharing the tree must hold the root's lock, or two of them
    // could each create the same package.
    for (;;) {
        const AnsiString segment = SplitToken(rest, '.', false);
        if (segment.empty())
            return package;
        TSmaliPackage* next = nullptr;
        // Compares packages alone, so a class with the same caption is passed over. The scan is
        // linear in the number of children.
        for (TDoubleDirLinkListItem* c = package->First(); c; c = c->Next())
            if (c->ClassID() == ClassIDs::TSmaliPackage && static_cast<TSmaliPackage*>(c)->Caption() == segment) {
                next = static_cast<TSmaliPackage*>(c);
                break;
            }
        if (!next) {
            next = GlobalObjPool().GetObj<TSmaliPackage>(package);
            // The caption is set before AddObj, so the package enters the tree already named.
            next->SetCaption(segment);
            package->AddObj(next);
        }
        package = next;
    }
}

// ---------------------------------------------------------------------------------------------------
// Classes

void TSmaliClass::Return() {
    inherited::Return();
    ReleaseText(FSourceFileName);
    ReleaseText(FSmaliFileName);
    ReleaseText(FDeCompileFileName);
    // WriteFields omits a zero hash and a zero error, so a value left here would show up in the
    // next class loaded into this object.
    FSmaliHash = 0;
    FSrcWriteError = 0;
    FSmaliStamp = {};
    DiscardRef(FSuperClassRef);
}

void TSmaliClass::SetSmaliHash(uint64_t Value) {
    if (FSmaliHash == Value)
        return;
    FSmaliHash = Value;
    NotifyChanged();
}

void TSmaliClass::SetSrcWriteError(int32_t Value) {
    if (FSrcWriteError == Value)
        return;
    FSrcWriteError = Value;
    NotifyChanged();
}

void TSmaliClass::SetSourceFileName(std::u16string_view Value) {
    if (FSourceFileName == Value)
        return;
    FSourceFileName = Value;
    NotifyChanged();
}

void TSmaliClass::SetSmaliFileName(std::u16string_view Value) {
    if (FSmaliFileName == Value)
        return;
    FSmaliFileName = Value;
    NotifyChanged();
}

void TSmaliClass::SetDeCompileFileName(std::u16string_view Value) {
    // Converted before the comparison, since the stored form has dots: setting a/b/C.java a second
    // time must be compared as a.b.C.java to count as no change.
    UnicodeString dotted(Value);
    std::replace(dotted.begin(), dotted.end(), u'/', u'.');
    if (FDeCompileFileName == dotted)
        return;
    FDeCompileFileName = std::move(dotted);
    NotifyChanged();
}

namespace {

// Gives null for a null object or one of another kind; the copy methods then transfer just the
// inherited fields.
template <class T> T* SameKind(TSerialObj* Obj) {
    return dynamic_cast<T*>(Obj);
}

} // namespace

void TSmaliClass::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // Copying onto itself is excluded because DropRef would destroy the very reference that is
    // cloned next. The destination's old reference is dropped, not discarded, since its target may
    // stay in the model, and the clone gets dest as its holder.
    if (auto* dest = SameKind<TSmaliClass>(Dest); dest && dest != this) {
        DropRef(dest->FSuperClassRef);
        dest->FSuperClassRef = FSuperClassRef ? FSuperClassRef->Clone(dest) : nullptr;
        dest->FSourceFileName = FSourceFileName;
        dest->FSmaliFileName = FSmaliFileName;
        dest->FDeCompileFileName = FDeCompileFileName;
        dest->FSmaliHash = FSmaliHash;
        dest->FSrcWriteError = FSrcWriteError;
        dest->FSmaliStamp = FSmaliStamp;
    }
}

void TSmaliClass::CopyFieldsFrom(TSerialObj* Source) {
    // Turns the copy round, so the list of fields to copy stands in CopyFieldsTo alone. The other
    // element kinds below do the same.
    if (auto* source = SameKind<TSmaliClass>(Source))
        source->CopyFieldsTo(this);
    else
        inherited::CopyFieldsFrom(Source);
}

void TSmaliClass::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagSuperClass: {
        AnsiString name;
        GetAnsiStrField(dp, name, Len);
        // The setter turns the saved name into a new unresolved reference and destroys an earlier
        // one if the name differs.
        SetSuperClassName(name);
        break;
    }
    case TagSourceFile:
        GetStrField(dp, FSourceFileName, Len);
        break;
    case TagSmaliFile:
        GetStrField(dp, FSmaliFileName, Len);
        break;
    case TagDeCompileFile:
        GetStrField(dp, FDeCompileFileName, Len);
        break;
    case TagSmaliHash:
        GetFixedField(dp, FSmaliHash, Len);
        break;
    case TagSrcWriteError:
        GetFixedField(dp, FSrcWriteError, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TSmaliClass::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    // Saved as a name: the target's current full name when resolved, the stored name otherwise.
    // Neither the link to the target nor the reference's type is written, so both have to be set
    // up again after loading.
    PutAnsiStrField(dp, TagSuperClass, SuperClassName());
    PutStrField(dp, TagSourceFile, FSourceFileName);
    PutStrField(dp, TagSmaliFile, FSmaliFileName);
    PutStrField(dp, TagDeCompileFile, FDeCompileFileName);
    if (FSmaliHash != 0)
        PutFixedField(dp, TagSmaliHash, FSmaliHash);
    if (FSrcWriteError != 0)
        PutFixedField(dp, TagSrcWriteError, FSrcWriteError);
}

// ---------------------------------------------------------------------------------------------------
// Fields, implements, annotations

void TSmaliField::Return() {
    inherited::Return();
    ReleaseText(FFieldValue);
    DiscardRef(FFieldTypeRef);
}

void TSmaliField::SetFieldValue(std::string_view Value) {
    if (FFieldValue == Value)
        return;
    FFieldValue = Value;
    NotifyChanged();
}

void TSmaliField::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = SameKind<TSmaliField>(Dest); dest && dest != this) {
        dest->FFieldValue = FFieldValue;
        // As for a class's super class: the old reference leaves its target's list before the
        // field is overwritten, or it would leak and stay registered.
        DropRef(dest->FFieldTypeRef);
        dest->FFieldTypeRef = FFieldTypeRef ? FFieldTypeRef->Clone(dest) : nullptr;
    }
}

void TSmaliField::CopyFieldsFrom(TSerialObj* Source) {
    if (auto* source = SameKind<TSmaliField>(Source))
        source->CopyFieldsTo(this);
    else
        inherited::CopyFieldsFrom(Source);
}

void TSmaliField::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagFieldValue:
        GetAnsiStrField(dp, FFieldValue, Len);
        break;
    case TagFieldType: {
        AnsiString name;
        GetAnsiStrField(dp, name, Len);
        SetFieldType(name);
        break;
    }
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TSmaliField::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagFieldValue, FFieldValue);
    PutAnsiStrField(dp, TagFieldType, FieldType());
}

void TSmaliImplement::Return() {
    inherited::Return();
    DiscardRef(FImplClassRef);
}

void TSmaliImplement::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = SameKind<TSmaliImplement>(Dest); dest && dest != this) {
        // Unregisters the old interface before the clone takes its place.
        DropRef(dest->FImplClassRef);
        dest->FImplClassRef = FImplClassRef ? FImplClassRef->Clone(dest) : nullptr;
    }
}

void TSmaliImplement::CopyFieldsFrom(TSerialObj* Source) {
    if (auto* source = SameKind<TSmaliImplement>(Source))
        source->CopyFieldsTo(this);
    else
        inherited::CopyFieldsFrom(Source);
}

void TSmaliImplement::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagImplClass) {
        AnsiString name;
        GetAnsiStrField(dp, name, Len);
        SetImplClass(name);
    } else {
        inherited::ReadField(Tag, Len, dp);
    }
}

void TSmaliImplement::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagImplClass, ImplClass());
}

void TSmaliAnnotation::Return() {
    inherited::Return();
    ReleaseText(FTarget);
    ReleaseText(FTargetClass);
}

void TSmaliAnnotation::SetTarget(std::string_view Value) {
    if (FTarget == Value)
        return;
    FTarget = Value;
    NotifyChanged();
}

void TSmaliAnnotation::SetTargetClass(std::string_view Value) {
    if (FTargetClass == Value)
        return;
    FTargetClass = Value;
    NotifyChanged();
}

void TSmaliAnnotation::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // Needs no test for copying onto itself: there is no owned reference to destroy, and assigning
    // a string to itself changes nothing.
    if (auto* dest = SameKind<TSmaliAnnotation>(Dest)) {
        dest->FTarget = FTarget;
        dest->FTargetClass = FTargetClass;
    }
}

void TSmaliAnnotation::CopyFieldsFrom(TSerialObj* Source) {
    if (auto* source = SameKind<TSmaliAnnotation>(Source))
        source->CopyFieldsTo(this);
    else
        inherited::CopyFieldsFrom(Source);
}

void TSmaliAnnotation::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagTarget:
        GetAnsiStrField(dp, FTarget, Len);
        break;
    case TagTargetClass:
        GetAnsiStrField(dp, FTargetClass, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TSmaliAnnotation::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagTarget, FTarget);
    PutAnsiStrField(dp, TagTargetClass, FTargetClass);
}

// ---------------------------------------------------------------------------------------------------
// Methods, their parameters and invoke records

void TSmaliMethod::Reset() {
    inherited::Reset();
}

// Unregisters resolved references first when the method's targets live on (a copy into a method of
// a resolved tree); a whole tree going back to the pool skips that work.
void TSmaliMethod::ClearLists(bool Unregister) {
    // DropRef sets each pointer to null, so after this block the loops below delete nothing and
    // just empty the lists. The return type is in none of these lists; callers release it
    // themselves.
    if (Unregister) {
        for (TSmaliParamInfo& param : FParams)
            DropRef(param.FParamType);
        for (TSmaliInvokeInfo& info : FMethodCodes)
            DropRef(info.FMethodRef);
        for (TSmaliFieldAccessInfo& info : FFieldAccesses)
            DropRef(info.FFieldRef);
    }
    for (TSmaliParamInfo& param : FParams)
        DiscardRef(param.FParamType);
    FParams.clear();
    for (TSmaliInvokeInfo& info : FMethodCodes)
        DiscardRef(info.FMethodRef);
    FMethodCodes.clear();
    for (TSmaliFieldAccessInfo& info : FFieldAccesses)
        DiscardRef(info.FFieldRef);
    FFieldAccesses.clear();
}

void TSmaliMethod::ClearFieldAccesses() {
    // Unregisters each reference because the fields it points to stay in the model; their
    // FRefsToMe would otherwise keep dead pointers.
    for (TSmaliFieldAccessInfo& info : FFieldAccesses)
        DropRef(info.FFieldRef);
    FFieldAccesses.clear();
}

void TSmaliMethod::Return() {
    inherited::Return();
    ClearLists(false);
    // ClearLists empties the vectors but keeps their capacity. Swapping each with a new empty one
    // frees the memory, so a parked method does not hold on to the size of a large body.
    std::vector<TSmaliParamInfo>().swap(FParams);
    std::vector<TSmaliInvokeInfo>().swap(FMethodCodes);
    std::vector<TSmaliFieldAccessInfo>().swap(FFieldAccesses);
    DiscardRef(FReturnTypeRef);
    FLocalVarCount = 0;
    FMthAlayStep = masNormal;
}

void TSmaliMethod::SetLocalVarCount(int32_t Value) {
    if (FLocalVarCount == Value)
        return;
    FLocalVarCount = Value;
    NotifyChanged();
}

void TSmaliMethod::AddParams(std::string_view Piece) {
    std::string_view text = Piece;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return;
    // The entry exists before its name is set. The local reference stays valid because nothing
    // else is appended to FParams before the end of the method.
    TSmaliParamInfo& param = FParams.emplace_back();
    // Takes one pair off the end per round: java.lang.String[][] leaves java.lang.String with
    // FArrayDim 2. Keeping the dimensions apart lets the reference name the element type itself,
    // which is what can be found in the model.
    while (text.size() >= 2 && text.substr(text.size() - 2) == "[]") {
        text.remove_suffix(2);
        ++param.FArrayDim;
    }
    SetRefName(param.FParamType, text);
}

void TSmaliMethod::SetParamStr(std::string_view Value) {
    // Appends to the parameters already present and clears nothing. For "int,,long[]" it adds int
    // and long with one dimension, as AddParams ignores the empty piece between the commas.
    while (!Value.empty()) {
        // Without a further comma, find returns npos and substr takes all that is left.
        const size_t comma = Value.find(',');
        AddParams(Value.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        Value.remove_prefix(comma + 1);
    }
}

AnsiString TSmaliMethod::ParamsToText() const {
    AnsiString text;
    // Gives back the form SetParamStr splits: int and java.lang.String with two dimensions become
    // "int,java.lang.String[][]". The names come from GetRefName, so a resolved type shows its
    // target's full name.
    for (const TSmaliParamInfo& param : FParams) {
        if (&param != &FParams.front())
            text += ',';
        text += GetRefName(param.FParamType);
        for (int i = 0; i < param.FArrayDim; ++i)
            text += "[]";
    }
    return text;
}

void TSmaliMethod::AddInvokeCode(std::string_view mthPath, std::string_view Pars, std::string_view rt) {
    if (mthPath.empty())
        return;
    TSmaliInvokeInfo& info = FMethodCodes.emplace_back();
    SetRefName(info.FMethodRef, mthPath);
    // The parameter and return texts are interned, so many calls of one method share a single copy
    // of each.
    info.FMethodParam = &InternName(Pars);
    info.FMethodReturn = &InternName(rt);
}

void TSmaliMethod::AddFieldAccess(std::string_view FieldPath, bool Write) {
    if (FieldPath.empty())
        return;
    TSmaliFieldAccessInfo& info = FFieldAccesses.emplace_back();
    SetRefName(info.FFieldRef, FieldPath);
    // The direction is kept here; the new reference itself still has the default type.
    info.FWrite = Write;
}

AnsiString TSmaliMethod::InvokeInfoToText(const TSmaliInvokeInfo* Info) {
    // Info must not be null. The form is path, parameters and return type with bars between, such
    // as a.B.run|int,long|void, which AddInvokeFromText takes apart again.
    return GetRefName(Info->FMethodRef) + "|" + *Info->FMethodParam + "|" + *Info->FMethodReturn;
}

void TSmaliMethod::AddInvokeFromText(std::string_view Text) {
    TSmaliInvokeInfo& info = FMethodCodes.emplace_back();
    // Splits at the first two bars; whatever follows the second is the return type. Missing parts
    // stay empty: "a.B.run|int" has the parameter text int and no return type, and a text without
    // a bar is all path. Unlike AddInvokeCode, this adds an entry for an empty path too, with a
    // null reference.
    const size_t first = Text.find('|');
    SetRefName(info.FMethodRef, Text.substr(0, first));
    if (first != std::string_view::npos) {
        std::string_view rest = Text.substr(first + 1);
        const size_t second = rest.find('|');
        info.FMethodParam = &InternName(rest.substr(0, second));
        if (second != std::string_view::npos)
            info.FMethodReturn = &InternName(rest.substr(second + 1));
    }
}

void TSmaliMethod::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    auto* dest = SameKind<TSmaliMethod>(Dest);
    if (!dest || dest == this)
        return;
    // Without this the copies would be appended to what dest already holds. It unregisters because
    // dest may stand in a resolved tree whose targets live on.
    dest->ClearLists(true);
    dest->FParams.reserve(FParams.size());
    for (const TSmaliParamInfo& param : FParams) {
        TSmaliParamInfo& copy = dest->FParams.emplace_back();
        // The type can be null: a piece such as "[]" leaves an empty name and one dimension.
        copy.FParamType = param.FParamType ? param.FParamType->Clone(dest) : nullptr;
        copy.FArrayDim = param.FArrayDim;
    }
    dest->FMethodCodes.reserve(FMethodCodes.size());
    for (const TSmaliInvokeInfo& info : FMethodCodes) {
        TSmaliInvokeInfo& copy = dest->FMethodCodes.emplace_back();
        copy.FMethodRef = info.FMethodRef ? info.FMethodRef->Clone(dest) : nullptr;
        // Interned texts can be shared by pointer. The references cannot, since each record
        // deletes its own.
        copy.FMethodParam = info.FMethodParam;
        copy.FMethodReturn = info.FMethodReturn;
    }
    dest->FFieldAccesses.reserve(FFieldAccesses.size());
    for (const TSmaliFieldAccessInfo& info : FFieldAccesses) {
        TSmaliFieldAccessInfo& copy = dest->FFieldAccesses.emplace_back();
        copy.FFieldRef = info.FFieldRef ? info.FFieldRef->Clone(dest) : nullptr;
        copy.FWrite = info.FWrite;
    }
    DropRef(dest->FReturnTypeRef);
    dest->FReturnTypeRef = FReturnTypeRef ? FReturnTypeRef->Clone(dest) : nullptr;
    dest->FLocalVarCount = FLocalVarCount;
}

void TSmaliMethod::CopyFieldsFrom(TSerialObj* Source) {
    if (auto* source = SameKind<TSmaliMethod>(Source))
        source->CopyFieldsTo(this);
    else
        inherited::CopyFieldsFrom(Source);
}

void TSmaliMethod::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    // This tag occurs once per call, and each occurrence appends, so the order in the file becomes
    // the order of the list. A method that is not empty before loading would keep its old calls as
    // well.
    case TagInvoke: {
        AnsiString text;
        GetAnsiStrField(dp, text, Len);
        AddInvokeFromText(text);
        break;
    }
    case TagReturnType: {
        AnsiString name;
        GetAnsiStrField(dp, name, Len);
        SetReturnType(name);
        break;
    }
    case TagLocalVarCount:
        GetFixedField(dp, FLocalVarCount, Len);
        break;
    case TagParamStr: {
        AnsiString text;
        GetAnsiStrField(dp, text, Len);
        SetParamStr(text);
        break;
    }
    case TagFieldAccess: {
        // "r|class.field" or "w|class.field".
        AnsiString text;
        GetAnsiStrField(dp, text, Len);
        // The size test makes both index reads valid and ensures that a path follows the mark.
        // "w|a.B.count" records a write to a.B.count; a text of any other form adds nothing.
        if (text.size() > 2 && (text[0] == 'r' || text[0] == 'w') && text[1] == '|')
            AddFieldAccess(std::string_view(text).substr(2), text[0] == 'w');
        break;
    }
    case TagDropped: {
        // The text is read from dp and then let go: no member keeps it, and WriteFields does not
        // write this tag.
        AnsiString dropped;
        GetAnsiStrField(dp, dropped, Len);
        break;
    }
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TSmaliMethod::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    // Writes one field per call, in list order, because ReadField rebuilds the list by appending.
    // The field accesses below work the same way.
    for (const TSmaliInvokeInfo& info : FMethodCodes) {
        const AnsiString text = InvokeInfoToText(&info);
        PutAnsiStrField(dp, TagInvoke, text);
    }
    for (const TSmaliFieldAccessInfo& info : FFieldAccesses) {
        PutAnsiStrField(dp, TagFieldAccess, AnsiString(info.FWrite ? "w|" : "r|") + GetRefName(info.FFieldRef));
    }
    PutAnsiStrField(dp, TagReturnType, ReturnType());
    if (FLocalVarCount != 0)
        PutFixedField(dp, TagLocalVarCount, FLocalVarCount);
    PutAnsiStrField(dp, TagParamStr, ParamsToText());
}

// ---------------------------------------------------------------------------------------------------

void InitSmaliUnit() {
    // Runs at every call, outside the guard below, so the serialization layer is set up before
    // these classes are registered.
    InitSerialUnit();
    static std::once_flag once;
    // However often, and from however many threads, this is called, the classes are registered
    // once; a thread arriving meanwhile waits until that is done. TSmaliBase, defined with
    // identifier 0, is not registered.
    std::call_once(once, [] {
        TObjPool& pool = GlobalObjPool();
        pool.RegisterObjClass(&TSmaliPackage::Meta);
        pool.RegisterObjClass(&TSmaliClass::Meta);
        pool.RegisterObjClass(&TSmaliImplement::Meta);
        pool.RegisterObjClass(&TSmaliField::Meta);
        pool.RegisterObjClass(&TSmaliMethod::Meta);
        pool.RegisterObjClass(&TSmaliAnnotation::Meta);
        pool.RegisterObjClass(&TSmaliSource::Meta);
    });
}

} // namespace kestrin
