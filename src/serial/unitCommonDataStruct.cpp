/*
 * Keeps a tree of pooled serial objects, reports changes in it towards the root, and turns it into
 * a pack and back. Writing goes depth first: WriteToPack emits an object's start, calls the
 * virtual WriteFields, then recurses into the children. Reading mirrors this: LoadFromPack takes
 * the first start marker, and ReadFromPackAt hands records to the virtual ReadField and gets
 * nested objects through GetSerialObj. Objects come from and go back to the global pool, so the
 * classes must be registered before a pack naming them is read. Setters and list operations call
 * NotifyChanged, while reading and copying fields assign members directly.
 */
#include "serial/unitCommonDataStruct.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitMisc.h"
#include "foundation/unitObjPool.h"

#include <mutex>

namespace kestrin {

// Identifier 0, used here and for TSerialFile, is refused by GetSerialObj, so a pack cannot name a
// bare object of either class and Clone on one gives none.
KESTRIN_DEFINE_CLASS(TSerialObj, 0)
KESTRIN_DEFINE_CLASS(TStringObj, ClassIDs::TStringObj)
KESTRIN_DEFINE_CLASS(TStoreList, ClassIDs::TStoreList)
KESTRIN_DEFINE_CLASS(TFileContent, ClassIDs::TFileContent)
KESTRIN_DEFINE_CLASS(TStubObj, ClassIDs::TStubObj)
KESTRIN_DEFINE_CLASS(TFuncInfo, ClassIDs::TFuncInfo)
KESTRIN_DEFINE_CLASS(TSerialFile, 0)

// An object of the class identifier from the pool, when it is a serial object; anything else the
// pool hands out (a byte-stream block named by a damaged pack, say) goes straight back.
TSerialObj* GetSerialObj(uint32_t ClassID, TDoubleDirLinkListItem* Requester) {
    // Identifier 0 is shared by every class without its own; the pool never hands it out.
    if (ClassID == 0)
        return nullptr;
    TDoubleDirLinkListItem* made = GlobalObjPool().GetObj(ClassID, Requester);
    TSerialObj* serial = TSerialObj::AsSerial(made);
    if (made && !serial)
        GlobalObjPool().ReturnObj(made, Requester);
    return serial;
}

// ---------------------------------------------------------------------------------------------------
// TSerialObj: list operations report every change upward.

void TSerialObj::ClearItems(bool Free) {
    inherited::ClearItems(Free);
    NotifyChanged();
}

void TSerialObj::AppendItem(TDoubleDirLinkListItem* Item, bool Debug) {
    inherited::AppendItem(Item, Debug);
    NotifyChanged();
}

void TSerialObj::RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug) {
    // The report follows the change and starts at this list, not at Item, which may no longer
    // exist once it was removed with Free.
    inherited::RemoveItem(Item, Free, Debug);
    NotifyChanged();
}

void TSerialObj::InsertItem(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before) {
    inherited::InsertItem(Item, Before);
    NotifyChanged();
}

void TSerialObj::MoveItem(TDoubleDirLinkListItem* Item, int Delta) {
    inherited::MoveItem(Item, Delta);
    NotifyChanged();
}

// These members are reset by direct assignment rather than through the setters, so the resets
// report no change. FUIItem is only forgotten: the object does not own what it points to.
void TSerialObj::Return() {
    inherited::Return();
    FID = 0;
    ReleaseText(FCaption);
    FUIItem = nullptr;
}

namespace {
// One flag per thread: quiet on one thread does not silence changes made on another.
thread_local bool tQuietChanges = false;
} // namespace

// The earlier value is kept so that guards can nest: an inner one saves true and restores true,
// and only the outermost brings back false. A guard must therefore end on the thread that made it,
// in reverse order of creation.
TSerialObj::QuietChanges::QuietChanges() : before_(tQuietChanges) {
    tQuietChanges = true;
}

TSerialObj::QuietChanges::~QuietChanges() {
    tQuietChanges = before_;
}

bool TSerialObj::ChangesQuiet() {
    return tQuietChanges;
}

// Climbs one parent at a time through the virtual call, so an override higher up, such as
// TSerialFile's, gets its turn. The climb stops at a parent that is not a serial object.
void TSerialObj::NotifyChanged() {
    if (tQuietChanges)
        return;
    if (TSerialObj* parent = AsSerial(Parent()))
        parent->NotifyChanged();
}

void TSerialObj::SetID(uint32_t Value) {
    // Setting the value already held must not mark the file at the root as modified.
    if (FID == Value)
        return;
    FID = Value;
    NotifyChanged();
}

void TSerialObj::SetCaption(std::u16string_view Value) {
    if (FCaption == Value)
        return;
    FCaption = Value;
    NotifyChanged();
}

// Writes the members directly and reports nothing; Assign reports once itself after copying.
void TSerialObj::CopyFieldsTo(TSerialObj* Dest) {
    if (!Dest)
        return;
    Dest->FID = FID;
    Dest->FCaption = FCaption;
}

// The qualified call pins the base version, so only the identifier and caption are copied here.
// Each override of CopyFieldsFrom adds the fields of its own class.
void TSerialObj::CopyFieldsFrom(TSerialObj* Source) {
    if (Source)
        Source->TSerialObj::CopyFieldsTo(this);
}

// Obj must survive between the two steps, hence Free is false. Both steps report a change.
void TSerialObj::MoveObj(TSerialObj* Obj, TSerialObj* Idx) {
    RemoveItem(Obj, false, false);
    InsertItem(Obj, Idx);
}

void TSerialObj::Clear() {
    GlobalObjPool().ReturnChildObj(this, this);
}

TSerialObj* TSerialObj::Clone(bool Recurrence) {
    TSerialObj* copy = GetSerialObj(ClassID(), this);
    if (!copy)
        return nullptr;
    // Children the pooled object may have come with are given back first, so that the copy holds
    // only clones of this object's children.
    GlobalObjPool().ReturnChildObj(copy, this);
    CopyFieldsTo(copy);
    if (Recurrence) {
        for (TDoubleDirLinkListItem* c = First(); c; c = c->Next()) {
            TSerialObj* child = AsSerial(c);
            TSerialObj* childCopy = child ? child->Clone(true) : nullptr;
            // A child that cannot be cloned ends the loop: the copy keeps the clones made so far
            // and lacks the later siblings.
            if (!childCopy)
                break;
            copy->AddObj(childCopy);
        }
    }
    return copy;
}

void TSerialObj::Assign(TSerialObj* Source, bool OnlySelf) {
    // Assigning an object to itself would clear the very children about to be copied. The class
    // must match exactly; a source of a derived class is ignored too.
    if (!Source || Source == this || Source->ClassID() != ClassID())
        return;
    CopyFieldsFrom(Source);
    if (!OnlySelf) {
        Clear();
        for (TDoubleDirLinkListItem* c = Source->First(); c; c = c->Next()) {
            TSerialObj* child = AsSerial(c);
            TSerialObj* made = child ? GetSerialObj(child->ClassID(), this) : nullptr;
            if (!made)
                break;
            // The nested Assign clears whatever children the pooled object brought before it fills
            // it, as Clone does with its copy.
            AddObj(made);
            made->Assign(child, false);
        }
    }
    NotifyChanged();
}

// Searches this object first, then each child's whole subtree in order, so the first match in pack
// order wins. Searching for 0 finds the first object that has no identifier set.
TSerialObj* TSerialObj::FindItem(uint32_t ID) {
    if (FID == ID)
        return this;
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next())
        if (TSerialObj* child = AsSerial(c))
            if (TSerialObj* found = child->FindItem(ID))
                return found;
    return nullptr;
}

TSerialObj* TSerialObj::FindItem(std::u16string_view Caption) {
    if (FCaption == Caption)
        return this;
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next())
        if (TSerialObj* child = AsSerial(c))
            if (TSerialObj* found = child->FindItem(Caption))
                return found;
    return nullptr;
}

TSerialObj* TSerialObj::FindItemLowerLevel(uint32_t ID) {
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next())
        if (TSerialObj* child = AsSerial(c); child && child->FID == ID)
            return child;
    return nullptr;
}

TSerialObj* TSerialObj::FindItemLowerLevel(std::u16string_view Caption) {
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next())
        if (TSerialObj* child = AsSerial(c); child && child->FCaption == Caption)
            return child;
    return nullptr;
}

UnicodeString TSerialObj::GetCaption(uint32_t ID) {
    TSerialObj* found = FindItem(ID);
    return found ? found->FCaption : UnicodeString();
}

TSerialObj* TSerialObj::Param(TDDLLItemClass ClassT) {
    return ClassT ? ParamByID(ClassT->ID) : nullptr;
}

TSerialObj* TSerialObj::ParamByID(uint32_t ClassID) {
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next())
        if (c->ClassID() == ClassID)
            return AsSerial(c);
    return nullptr;
}

// Uses List up: its children move here or merge into the direct child with the same identifier,
// and List goes back to the pool. With children 5 and 7 here and 7 and 9 in List, the two 7s merge
// and 9 is appended, giving 5, 7, 9.
void TSerialObj::Merge(TSerialObj* List) {
    if (!List || List == this)
        return;
    // The loop ends because each pass takes the first child off List: AddObj moves it here, and
    // the nested Merge gives it back to the pool.
    while (TSerialObj* child = AsSerial(List->First())) {
        if (TSerialObj* existing = FindItemLowerLevel(child->FID))
            existing->Merge(child);
        else
            AddObj(child);
    }
    // Only the fields are taken over; a full Assign would clear the children just merged.
    Assign(List, true);
    GlobalObjPool().ReturnObj(List, this);
}

// Takes over List's children without copying them and leaves this object's own fields alone. A
// List of another class changes nothing here but is still given back, so the caller must not use
// it afterwards.
void TSerialObj::UpdateList(TSerialObj* List) {
    if (!List || List == this)
        return;
    if (List->ClassID() == ClassID()) {
        GlobalObjPool().ReturnChildObj(this, this);
        while (TDoubleDirLinkListItem* child = List->First())
            AppendItem(child, false);
    }
    GlobalObjPool().ReturnObj(List, this);
}

// Takes Item over. The caller must go on with the returned object, since Item is back in the pool
// when an object with its identifier was found.
TSerialObj* TSerialObj::UpdateItem(TSerialObj* Item, uint32_t ParentID) {
    if (!Item)
        return nullptr;
    if (TSerialObj* existing = FindItem(Item->FID); existing && existing != Item) {
        existing->Assign(Item, false);
        GlobalObjPool().ReturnObj(Item, this);
        return existing;
    }
    // An unknown ParentID is not an error: Item then goes directly under this object.
    TSerialObj* target = ParentID != 0 ? FindItem(ParentID) : this;
    if (!target)
        target = this;
    target->AddObj(Item);
    return Item;
}

// ---------------------------------------------------------------------------------------------------
// TSerialObj: records and packs

void TSerialObj::PutField(TIOCPDataCollecter* dp, uint32_t Tag, const void* Data, uint32_t Len) {
    // Len counts the value alone, not the 12 header bytes: a 4-byte identifier takes 16 bytes in
    // the pack.
    const int32_t header[3] = {PackFieldRecord, static_cast<int32_t>(Tag), static_cast<int32_t>(Len)};
    PutRawBytes(dp, header, sizeof header);
    PutRawBytes(dp, Data, Len);
}

void TSerialObj::PutFieldParts(TIOCPDataCollecter* dp, uint32_t Tag, std::span<const TFieldPart> Parts) {
    // Cut before the lengths are added up, so that the header states exactly the bytes that
    // follow; otherwise a reader would lose its place.
    if (Parts.size() > 50)
        Parts = Parts.first(50);
    uint32_t total = 0;
    for (const TFieldPart& part : Parts)
        total += part.Len;
    const int32_t header[3] = {PackFieldRecord, static_cast<int32_t>(Tag), static_cast<int32_t>(total)};
    PutRawBytes(dp, header, sizeof header);
    for (const TFieldPart& part : Parts)
        PutRawBytes(dp, part.Data, part.Len);
}

void TSerialObj::PutIntArrayField(TIOCPDataCollecter* dp, uint32_t Tag, std::span<const int32_t> Values) {
    TFieldPart parts[50];
    // Values past the fiftieth are dropped, so the longest record holds 200 bytes. The parts only
    // point into Values, which must live until they are written.
    const size_t count = std::min<size_t>(Values.size(), 50);
    for (size_t i = 0; i < count; ++i)
        parts[i] = {4, &Values[i]};
    PutFieldParts(dp, Tag, std::span<const TFieldPart>(parts, count));
}

void TSerialObj::PutAnsiStrField(TIOCPDataCollecter* dp, uint32_t Tag, std::string_view S) {
    // An empty string leaves no record, so the reader keeps the empty default. Otherwise the
    // length includes the terminator: "ab" gives 3.
    if (S.empty())
        return;
    const TFieldPart parts[2] = {{static_cast<uint32_t>(S.size()), S.data()}, {1, "\0"}};
    PutFieldParts(dp, Tag, parts);
}

void TSerialObj::PutStrField(TIOCPDataCollecter* dp, uint32_t Tag, std::u16string_view S) {
    if (S.empty())
        return;
    static constexpr char16_t zero = 0;
    // Lengths are in bytes, not characters: "ab" is 4 bytes plus a 2-byte terminator, so the
    // record says 6.
    const TFieldPart parts[2] = {{static_cast<uint32_t>(S.size() * 2), S.data()}, {2, &zero}};
    PutFieldParts(dp, Tag, parts);
}

void TSerialObj::GetAnsiStrField(TIOCPDataCollecter* dp, AnsiString& S, uint32_t Len) {
    S.clear();
    if (Len == 0)
        return;
    S.resize(Len);
    dp->ReadBuf(S.data(), Len);
    // The terminator is read along with the text to consume the whole record, then cut off: a
    // length of 3 leaves 2 characters.
    S.resize(Len - 1);
}

void TSerialObj::GetStrField(TIOCPDataCollecter* dp, UnicodeString& S, uint32_t Len) {
    S.clear();
    if (Len == 0)
        return;
    // An odd length still has to be consumed in full. With 7, three units are read, one byte is
    // skipped and the last unit is dropped as the terminator, leaving two characters.
    const uint32_t units = Len / 2;
    S.resize(units);
    dp->ReadBuf(S.data(), units * 2);
    if (Len % 2)
        dp->DataProcessed(1);
    S.resize(units >= 1 ? units - 1 : 0);
}

void TSerialObj::GetFixedField(TIOCPDataCollecter* dp, void* Field, size_t Size, uint32_t Len) {
    // A 4-byte field with a record of 8 takes 4 bytes and skips 4. With a record of 2, its other
    // two bytes keep what they held, so the field should have its default beforehand.
    const uint32_t taken = static_cast<uint32_t>(std::min<size_t>(Size, Len));
    dp->ReadBuf(Field, taken);
    if (Len > taken)
        dp->DataProcessed(Len - taken);
}

void TSerialObj::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagSerialID:
        GetFixedField(dp, FID, Len);
        break;
    case TagSerialCaption:
        GetStrField(dp, FCaption, Len);
        break;
    default:
        // An unknown record must still be consumed, or the next marker would be read from the
        // middle of its data.
        dp->DataProcessed(Len);
        break;
    }
}

void TSerialObj::WriteFields(TIOCPDataCollecter* dp) {
    // Identifier 0 is left out, since it is what an object has after Return anyway.
    if (FID != 0)
        PutFixedField(dp, TagSerialID, FID);
    PutStrField(dp, TagSerialCaption, FCaption);
}

void TSerialObj::WriteToPack(TIOCPDataCollecter* dp) {
    const int32_t start[2] = {PackObjectStart, static_cast<int32_t>(ClassID())};
    PutRawBytes(dp, start, sizeof start);
    // Fields must come before children: Skimmer refuses a frame object with a field record after a
    // child. An object with neither takes 12 bytes: start, class identifier, end.
    WriteFields(dp);
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next())
        if (TSerialObj* child = AsSerial(c))
            child->WriteToPack(dp);
    PutRawBytes(dp, &PackObjectEnd, sizeof PackObjectEnd);
}

void TSerialObj::ReadFromPackAt(TIOCPDataCollecter* dp, int Depth) {
    try {
        while (dp->DataCapacity() >= 4) {
            int32_t marker = 0;
            dp->ReadBuf(&marker, sizeof marker);
            if (marker == PackObjectStart) {
                uint32_t classID = 0;
                dp->ReadBuf(&classID, sizeof classID);
                // The root is read at depth 1, so an object at 10000 is still read but nothing
                // nested in it. Returning ends this object only; its parent's loop carries on just
                // after the class identifier.
                if (Depth >= MaxPackDepth)
                    return;
                TSerialObj* child = GetSerialObj(classID, this);
                if (!child)
                    return;
                child->ReadFromPackAt(dp, Depth + 1);
                // Attached after reading. The nested call catches its own exceptions, so a partly
                // read child still joins the tree.
                AddObj(child);
            } else if (marker == PackFieldRecord) {
                uint32_t header[2] = {0, 0};
                dp->ReadBuf(header, sizeof header);
                // Checked before ReadField, because the string readers size their buffers from
                // this length.
                if (header[1] >= dp->PackCapacity())
                    return;
                ReadField(header[0], header[1], dp);
            } else {
                // The end marker and any unknown value alike end the object here, whereas Skimmer
                // gives up on an unknown one.
                return;
            }
        }
    } catch (...) {
        // A record that cannot be read ends this object; the objects around it read on.
    }
}

TSerialObj* TSerialObj::LoadFromPack(TIOCPDataCollecter* dp) {
    if (!dp)
        return nullptr;
    // With a capacity of 0, the length check in ReadFromPackAt would refuse every field record, so
    // all the data present counts as the pack.
    if (dp->PackCapacity() == 0)
        dp->SetPackCapacity(dp->DataCapacity());
    int32_t marker = 0;
    dp->ReadBuf(&marker, sizeof marker);
    if (marker != PackObjectStart)
        return nullptr;
    uint32_t classID = 0;
    dp->ReadBuf(&classID, sizeof classID);
    TSerialObj* obj = GetSerialObj(classID, nullptr);
    if (obj)
        obj->ReadFromPack(dp);
    return obj;
}

// ---------------------------------------------------------------------------------------------------
// Small classes

void TStringObj::Return() {
    inherited::Return();
    ReleaseText(FStr);
    FData = nullptr;
}

void TStringObj::SetStr(std::u16string_view Value) {
    if (FStr == Value)
        return;
    FStr = Value;
    NotifyChanged();
}

void TStringObj::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // A destination of another class gets the base fields only. FData is copied as a plain
    // pointer, so both objects then refer to the same thing, and it is not written to packs.
    if (auto* dest = dynamic_cast<TStringObj*>(Dest)) {
        dest->FStr = FStr;
        dest->FData = FData;
    }
}

void TStringObj::CopyFieldsFrom(TSerialObj* Source) {
    inherited::CopyFieldsFrom(Source);
    if (auto* source = dynamic_cast<TStringObj*>(Source)) {
        FStr = source->FStr;
        FData = source->FData;
    }
}

void TStringObj::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    // Tags need to be unique only along one line of inheritance: TFuncInfo uses 1 for something
    // else, while the base's tags start at 1000000.
    if (Tag == TagStr)
        GetStrField(dp, FStr, Len);
    else
        inherited::ReadField(Tag, Len, dp);
}

void TStringObj::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutStrField(dp, TagStr, FStr);
}

void TStubObj::Return() {
    inherited::Return();
    // Drops the reference without touching the object it pointed to.
    FRealObj = nullptr;
}

void TFuncInfo::Return() {
    inherited::Return();
    FFuncID = 0;
    ReleaseText(FFuncDesc);
}

void TFuncInfo::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TFuncInfo*>(Dest)) {
        dest->FFuncID = FFuncID;
        dest->FFuncDesc = FFuncDesc;
    }
}

void TFuncInfo::CopyFieldsFrom(TSerialObj* Source) {
    inherited::CopyFieldsFrom(Source);
    if (auto* source = dynamic_cast<TFuncInfo*>(Source)) {
        FFuncID = source->FFuncID;
        FFuncDesc = source->FFuncDesc;
    }
}

void TFuncInfo::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagFuncID:
        GetFixedField(dp, FFuncID, Len);
        break;
    case TagFuncDesc:
        GetStrField(dp, FFuncDesc, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TFuncInfo::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    // Written even when 0, unlike the base's identifier, so the record is present in each packed
    // TFuncInfo.
    PutFixedField(dp, TagFuncID, FFuncID);
    PutStrField(dp, TagFuncDesc, FFuncDesc);
}

void RegisterCommonDataClasses() {
    static std::once_flag once;
    // Threads that arrive together wait until the first has finished, so on return the classes are
    // registered for each of them.
    std::call_once(once, [] {
        TObjPool& pool = GlobalObjPool();
        pool.RegisterObjClass(&TFuncInfo::Meta);
        pool.RegisterObjClass(&TStringObj::Meta);
        pool.RegisterObjClass(&TStoreList::Meta);
        pool.RegisterObjClass(&TFileContent::Meta);
        pool.RegisterObjClass(&TStubObj::Meta);
    });
}

void InitSerialUnit() {
    RegisterIOCPDataClasses();
    RegisterCommonDataClasses();
}

} // namespace kestrin
