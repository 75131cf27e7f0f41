/*
 * Finds a class's entry by its identifier, through a list of 65536-slot tables, and moves objects
 * between callers, that entry's idle list and the calling thread's shelf. GetObj and ReturnObj try
 * the shelf first, without a lock; on a miss they lock the pool, let AcquireObj or ReleaseObj
 * decide from the thresholds and, singletons apart, make or destroy objects after unlocking.
 * Functions that hold the lock call helpers that take it again, so it must be re-entrant. GetObj
 * serves only identifiers that already have an entry.
 */
#include "foundation/unitObjPool.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitMisc.h"
#include "platform/File.h"

namespace kestrin {

KESTRIN_DEFINE_CLASS(TObjClassInfo, 0)
KESTRIN_DEFINE_CLASS(TObjArray, 0)
KESTRIN_DEFINE_CLASS(TObjPool, 0)

// ---------------------------------------------------------------------------------------------------
// TObjClassInfo

void TObjClassInfo::Destroy() {
    if (FUniqueObj) {
        FUniqueObj->Destroy();
        FUniqueObj = nullptr;
    }
    inherited::Destroy();
}

UnicodeString TObjClassInfo::ClsName() const {
    return FCLassInfo ? platform::AnsiToUnicode(FCLassInfo->Name) : UnicodeString();
}

const TREQUEST_OBJ_REC* TObjClassInfo::ReqRecord(int Index) const {
    if (Index < 0 || Index >= ReqRecordCount())
        return nullptr;
    return &FReqRecord[static_cast<size_t>(Index)];
}

TREQUEST_OBJ_REC& TObjClassInfo::RecordOf(TDoubleDirLinkListItem* ReqObj) {
    for (TREQUEST_OBJ_REC& rec : FReqRecord)
        if (rec.ReqObj == ReqObj)
            return rec;
    FReqRecord.push_back(TREQUEST_OBJ_REC{ReqObj, 0, 0});
    return FReqRecord.back();
}

// Called with the pool's lock held. When no idle object can be handed out, the answer is none and
// MakeFrom names the class the caller makes the new object from, after releasing the lock: making
// objects, like freeing them, needs no lock, and the workers allocate all the time.
TDoubleDirLinkListItem* TObjClassInfo::AcquireObj(TDoubleDirLinkListItem* ReqObj, TDDLLItemClass& MakeFrom) {
    MakeFrom = nullptr;
    // A singleton is made here under the lock, so two threads cannot make two. Later requests get
    // the same pointer; only the access count rises, and the thresholds play no part.
    if (FOnlyOneInstance) {
        if (!FUniqueObj && FCLassInfo)
            FUniqueObj = FCLassInfo->Create();
        ++FAccessCount;
        return FUniqueObj;
    }
    TDoubleDirLinkListItem* obj = nullptr;
    // FMinThreshould objects stay behind as a reserve: with a minimum of 2, three idle objects
    // yield one, but two yield none and the caller makes a new one. FCreateCount counts that
    // object before it exists.
    if (static_cast<uint32_t>(Count()) > FMinThreshould) {
        obj = First();
        RemoveItem(obj, false, false);
    } else {
        MakeFrom = FCLassInfo;
        ++FCreateCount;
    }
    if (FObjPool && FObjPool->FDebug)
        ++RecordOf(ReqObj).ReqCount;
    ++FAccessCount;
    ++FRequestCount;
    return obj;
}

// Called with the pool's lock held. False when the idle list is full: the caller frees Obj after
// releasing the lock.
bool TObjClassInfo::ReleaseObj(TDoubleDirLinkListItem* Obj, TDoubleDirLinkListItem* ReqObj) {
    ++FReturnCount;
    ++FAccessCount;
    if (FObjPool && FObjPool->FDebug)
        ++RecordOf(ReqObj).RetCount;
    if (static_cast<uint32_t>(Count()) < FMaxThreshould) {
        AppendItem(Obj, false);
        return true;
    }
    ++FFreeCount;
    return false;
}

// ---------------------------------------------------------------------------------------------------
// TObjArray

TObjArray::TObjArray() : FObjs(new TObjClassInfo*[TableSize]()) {}

void TObjArray::Destroy() {
    // NewEntry stores entries in the table without adding them to the array's child list, so they
    // are destroyed here, before the base destroys the array.
    for (uint32_t i = 0; i < TableSize; ++i)
        if (FObjs[i]) {
            FObjs[i]->Destroy();
            FObjs[i] = nullptr;
        }
    inherited::Destroy();
}

TObjClassInfo* TObjArray::GetClsInfo(uint32_t ObjID) const {
    // The subtraction is unsigned: with a start of 0x20000, 0x20005 gives slot 5, while 0x1FFFF
    // wraps to 0xFFFFFFFF and fails the range test.
    if (ObjID - FClassIDStart >= TableSize || ObjID < FClassIDStart)
        return nullptr;
    return FObjs[ObjID - FClassIDStart];
}

// Class must not be null, its identifier must lie in this table's range and its slot must be
// empty. The callers check this; an occupied slot would lose its entry.
TObjClassInfo* TObjArray::NewEntry(TDDLLItemClass Class) {
    auto* entry = NewItem<TObjClassInfo>();
    entry->FObjPool = FPool;
    entry->FCLassInfo = Class;
    FObjs[Class->ID - FClassIDStart] = entry;
    return entry;
}

TObjClassInfo* TObjArray::GetClsInfo(TDoubleDirLinkListItem* Obj) {
    if (!Obj)
        return nullptr;
    if (TObjClassInfo* entry = GetClsInfo(Obj->ClassID()))
        return entry;
    return Obj->ClassID() - FClassIDStart < TableSize ? NewEntry(Obj->ClassType()) : nullptr;
}

TObjClassInfo* TObjArray::GetClsInfo(TDDLLItemClass Class) {
    if (!Class)
        return nullptr;
    if (TObjClassInfo* entry = GetClsInfo(Class->ID))
        return entry;
    return Class->ID - FClassIDStart < TableSize ? NewEntry(Class) : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// TObjPool

TObjArray* TObjPool::FindObjArray(uint32_t ID, bool Create) {
    TListLock lock(*this);
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next()) {
        auto* array = static_cast<TObjArray*>(c);
        if (ID - array->FClassIDStart < TObjArray::TableSize && ID >= array->FClassIDStart)
            return array;
    }
    // Only registrations make tables: a lookup of an identifier read from a damaged file must not
    // leave a 64K-entry table behind for every identifier range it names.
    if (!Create)
        return nullptr;
    auto* array = NewItem<TObjArray>();
    // Clearing the low 16 bits gives the table's start, 0x2ABCD becoming 0x20000, so tables never
    // overlap and one identifier belongs to one table.
    array->FClassIDStart = ID & 0xFFFF0000u;
    array->FPool = this;
    AppendItem(array);
    return array;
}

TObjClassInfo* TObjPool::FindEntry(uint32_t ID) {
    TObjArray* array = FindObjArray(ID, false);
    return array ? array->GetClsInfo(ID) : nullptr;
}

TObjClassInfo* TObjPool::ClassInfo(uint32_t ClassID) {
    TListLock lock(*this);
    return FindEntry(ClassID);
}

template <class F> void TObjPool::ForEachEntry(F&& f) {
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next()) {
        auto* array = static_cast<TObjArray*>(c);
        for (uint32_t i = 0; i < TObjArray::TableSize; ++i)
            if (TObjClassInfo* entry = array->FObjs[i])
                f(array, entry);
    }
}

// ---------------------------------------------------------------------------------------------------
// Shelves

namespace {
thread_local TObjPool::ThreadShelf* t_shelf = nullptr;
} // namespace

// Shelves nest per thread: the previous one is kept in outer_ and comes back when this one ends.
// They must therefore be destroyed on the thread that made them, the last made first.
TObjPool::ThreadShelf::ThreadShelf(TObjPool& Pool) : pool_(Pool), outer_(t_shelf) {
    t_shelf = this;
}

TObjPool::ThreadShelf::~ThreadShelf() {
    // The shelf is unhooked first, so that an object returned from here on cannot land on it.
    t_shelf = outer_;
    std::vector<TDoubleDirLinkListItem*> freed;
    {
        TListLock lock(pool_);
        for (Slot& slot : slots_) {
            pool_.Unshelve(slot.Idle, slot.Idle.size(), freed);
            // Objects the thread made itself bypassed AcquireObj, so its three counts are made up
            // here in one go.
            if (TObjClassInfo* entry = slot.Made ? pool_.FindEntry(slot.ID) : nullptr) {
                entry->FCreateCount += slot.Made;
                entry->FRequestCount += slot.Made;
                entry->FAccessCount += slot.Made;
            }
        }
    }
    for (TDoubleDirLinkListItem* obj : freed)
        obj->Destroy();
}

// Open addressing: identifier 130 starts at slot 130 % 64 = 2 and moves on, wrapping from 63 to 0.
// Slots are not emptied while the shelf lives, so the first free one ends the search. It is
// returned unclaimed, so callers must compare its ID; null means that other classes hold all 64.
TObjPool::ThreadShelf::Slot* TObjPool::ThreadShelf::SlotOf(uint32_t ID) {
    const size_t start = ID % SlotCount;
    for (size_t k = 0; k < SlotCount; ++k) {
        Slot& slot = slots_[(start + k) % SlotCount];
        if (slot.ID == ID)
            return &slot;
        if (slot.ID == 0)
            return &slot;
    }
    return nullptr;
}

TObjPool::ThreadShelf* TObjPool::Shelf() {
    ThreadShelf* shelf = t_shelf;
    return shelf && &shelf->pool_ == this && !FDebug ? shelf : nullptr;
}

void TObjPool::Unshelve(std::vector<TDoubleDirLinkListItem*>& Idle, size_t Count,
                        std::vector<TDoubleDirLinkListItem*>& Freed) {
    // Count is a copy, so it may be the size of the list being emptied. Objects that find their
    // entry full go to Freed, for the caller to destroy once the lock is released.
    for (; Count > 0 && !Idle.empty(); --Count) {
        TDoubleDirLinkListItem* obj = Idle.back();
        Idle.pop_back();
        TObjClassInfo* entry = FindObjArray(obj->ClassID(), true)->GetClsInfo(obj);
        if (!entry || !entry->ReleaseObj(obj, nullptr))
            Freed.push_back(obj);
    }
}

TDoubleDirLinkListItem* TObjPool::GetObj(uint32_t ObjClassID, TDoubleDirLinkListItem* ReqObj) {
    ThreadShelf* shelf = Shelf();
    ThreadShelf::Slot* slot = shelf ? shelf->SlotOf(ObjClassID) : nullptr;
    if (slot && slot->ID == ObjClassID && !slot->Idle.empty()) {
        TDoubleDirLinkListItem* obj = slot->Idle.back();
        slot->Idle.pop_back();
        obj->Reset();
        return obj;
    }
    // DrySteps starts at 0 after each visit to the pool, so 15 objects are made here without the
    // lock, and the 16th request, where 16 < 16 fails, asks the pool again.
    if (slot && slot->Dry && slot->ID == ObjClassID && ++slot->DrySteps < ThreadShelf::DryRun) {
        ++slot->Made;
        TDoubleDirLinkListItem* obj = slot->Class->Create();
        if (obj)
            obj->Reset();
        return obj;
    }
    TDoubleDirLinkListItem* obj = nullptr;
    TDDLLItemClass makeFrom = nullptr;
    {
        TListLock lock(*this);
        TObjClassInfo* entry = FindEntry(ObjClassID);
        if (!entry)
            return nullptr;
        obj = entry->AcquireObj(ReqObj, makeFrom);
        // A handful more for the shelf, as long as the pool has them beyond its reserve.
        if (slot && !entry->FOnlyOneInstance) {
            slot->ID = ObjClassID;
            slot->Shelved = true;
            slot->Class = entry->FCLassInfo;
            slot->DrySteps = 0;
            slot->Dry = makeFrom != nullptr && slot->Class && slot->Class->Construct;
            // Fills the shelf up to 64 / 4 = 16. With 20 idle and no reserve, one goes to the
            // caller, 16 to the shelf and 3 stay. The test matches the one in AcquireObj, so none
            // stays null and each call yields an idle object.
            while (slot->Idle.size() < ThreadShelf::Keep / 4 &&
                   static_cast<uint32_t>(entry->Count()) > entry->FMinThreshould) {
                TDDLLItemClass none = nullptr;
                slot->Idle.push_back(entry->AcquireObj(nullptr, none));
            }
        }
    }
    if (makeFrom)
        obj = makeFrom->Create();
    if (obj)
        obj->Reset();
    return obj;
}

TDoubleDirLinkListItem* TObjPool::GetObj(TDDLLItemClass ObjClass, TDoubleDirLinkListItem* ReqObj) {
    return ObjClass ? GetObj(ObjClass->ID, ReqObj) : nullptr;
}

TDoubleDirLinkListItem* TObjPool::GetObj(std::u16string_view ObjClassName, TDoubleDirLinkListItem* ReqObj) {
    TDoubleDirLinkListItem* obj = nullptr;
    TDDLLItemClass makeFrom = nullptr;
    {
        TListLock lock(*this);
        TObjClassInfo* found = nullptr;
        ForEachEntry([&](TObjArray*, TObjClassInfo* entry) {
            // The walk goes on after a hit, so the !found test keeps the first of several entries
            // with the same name. This overload does not use the shelf.
            if (!found && entry->ClsName() == ObjClassName)
                found = entry;
        });
        if (!found)
            return nullptr;
        obj = found->AcquireObj(ReqObj, makeFrom);
    }
    if (makeFrom)
        obj = makeFrom->Create();
    if (obj)
        obj->Reset();
    return obj;
}

void TObjPool::ReturnObj(TDoubleDirLinkListItem* Obj, TDoubleDirLinkListItem* ReqObj) {
    if (!Obj)
        return;
    // Leaving the parent first keeps the change reports of the subtree inside it: each node then
    // tells only its detached ancestors, not the whole chain up to a distant root.
    if (TDoubleDirLinkListItem* parent = Obj->Parent())
        parent->RemoveItem(Obj, false, false);
    while (TDoubleDirLinkListItem* child = Obj->First()) {
        ReturnObj(child, ReqObj);
        if (Obj->First() == child)
            break; // a damaged list would keep the child; stop rather than loop forever
    }
    // Return must come before parking: once the object is on the idle list, another thread may be
    // handed it.
    Obj->Return();
    const uint32_t id = Obj->ClassID();
    ThreadShelf* shelf = Shelf();
    ThreadShelf::Slot* slot = shelf ? shelf->SlotOf(id) : nullptr;
    // No lock is needed here, as the shelf belongs to this thread alone. Singleton slots have
    // Shelved false and take the locked path.
    if (slot && slot->ID == id && slot->Shelved && slot->Idle.size() < ThreadShelf::Keep) {
        slot->Idle.push_back(Obj);
        return;
    }
    bool parked = false;
    std::vector<TDoubleDirLinkListItem*> freed;
    {
        TListLock lock(*this);
        TObjClassInfo* entry = FindObjArray(id, true)->GetClsInfo(Obj);
        if (slot && entry && slot->ID != id) {
            // The class's first object back on this thread: its shelf is made.
            slot->ID = id;
            slot->Shelved = !entry->FOnlyOneInstance;
        }
        // At 64 objects, 32 leave and the new one makes 33, so the next 31 returns need no lock. A
        // slot claimed just above is still empty, and Unshelve then does nothing.
        if (slot && slot->Shelved && slot->ID == id) {
            // A full shelf gives half of its objects back at once.
            Unshelve(slot->Idle, ThreadShelf::Keep / 2, freed);
            slot->Idle.push_back(Obj);
            parked = true;
        } else if (entry) {
            parked = entry->ReleaseObj(Obj, ReqObj);
        }
    }
    for (TDoubleDirLinkListItem* obj : freed)
        obj->Destroy();
    if (!parked)
        Obj->Destroy();
}

void TObjPool::ReturnChildObj(TDoubleDirLinkListItem* Obj, TDoubleDirLinkListItem* ReqObj) {
    if (!Obj)
        return;
    while (TDoubleDirLinkListItem* child = Obj->First()) {
        ReturnObj(child, ReqObj);
        if (Obj->First() == child)
            break;
    }
}

void TObjPool::RegisterObjClass(TDDLLItemClass ObjClass) {
    if (!ObjClass)
        return;
    TListLock lock(*this);
    TObjArray* array = FindObjArray(ObjClass->ID, true);
    if (TObjClassInfo* existing = array->GetClsInfo(ObjClass->ID)) {
        if (ObjClass->ID == ClassIDs::TFileContent)
            DbgPrintFmt(u"Registered class has exists %s", {existing->ClsName()});
        return;
    }
    array->NewEntry(ObjClass);
}

// Does nothing for a class without an entry, so register first. Lowering Max frees nothing by
// itself: it is tested only when an object comes back. Unlike the overload by identifier, this one
// also replaces the entry's class.
void TObjPool::SetThreshold(TDDLLItemClass aClassInfo, uint32_t Min, uint32_t Max, bool OnlyOneInstance) {
    if (!aClassInfo)
        return;
    TListLock lock(*this);
    if (TObjClassInfo* entry = FindEntry(aClassInfo->ID)) {
        entry->FCLassInfo = aClassInfo;
        entry->FMinThreshould = Min;
        entry->FMaxThreshould = Max;
        entry->FOnlyOneInstance = OnlyOneInstance;
    }
}

void TObjPool::SetThreshold(uint32_t ClassID, uint32_t Min, uint32_t Max, bool OnlyOneInstance) {
    TListLock lock(*this);
    if (TObjClassInfo* entry = FindEntry(ClassID)) {
        entry->FMinThreshould = Min;
        entry->FMaxThreshould = Max;
        entry->FOnlyOneInstance = OnlyOneInstance;
    }
}

void TObjPool::Merge(TObjPool* OP) {
    if (!OP || OP == this)
        return;
    // OP stays locked for the whole walk, and the calls inside lock this pool as well. Two threads
    // must not merge two pools into each other at once, or each would wait for the other's lock.
    TListLock lock(*OP);
    OP->ForEachEntry([this](TObjArray*, TObjClassInfo* entry) {
        if (entry->Count() == 0) {
            RegisterObjClass(entry->FCLassInfo);
            SetThreshold(entry->FCLassInfo, entry->FMinThreshould, entry->FMaxThreshould, entry->FOnlyOneInstance);
        } else {
            ReturnChildObj(entry, nullptr);
        }
    });
}

void TObjPool::FreeAllObj() {
    // Objects on thread shelves are in no entry's list and are not reached; they come back when
    // their shelf ends.
    TListLock lock(*this);
    ForEachEntry([](TObjArray*, TObjClassInfo* entry) { entry->ClearItems(true); });
}

uint32_t TObjPool::AvailableObjCount() {
    TListLock lock(*this);
    uint32_t total = 0;
    ForEachEntry([&](TObjArray*, TObjClassInfo* entry) { total += static_cast<uint32_t>(entry->Count()); });
    return total;
}

void TObjPool::DumpToDbg() {
    TListLock lock(*this);
    DbgPrint(u"Start to dump ObjPool");
    TObjArray* current = nullptr;
    ForEachEntry([&](TObjArray* array, TObjClassInfo* entry) {
        if (array != current) {
            current = array;
            DbgPrintFmt(u"ObjArray ID Start %d", {array->FClassIDStart});
        }
        DbgPrintFmt(u"Class ID %d name %s Count %d Request Count %d Return count %d",
                    {entry->ClsID(), entry->ClsName(), entry->Count(), entry->FRequestCount, entry->FReturnCount});
    });
    DbgPrint(u"End dump ObjPool");
}

void TObjPool::DumpToFile(std::u16string_view FileName) {
    // The text is gathered under the lock but written after its release, so a slow disk holds up
    // no worker. A short write counts as failure.
    UnicodeString text;
    {
        TListLock lock(*this);
        for (TDoubleDirLinkListItem* c = First(); c; c = c->Next()) {
            auto* array = static_cast<TObjArray*>(c);
            text += u"  ObjArray ID Start :" + IntToStr(array->FClassIDStart) + u"\n";
            for (uint32_t i = 0; i < TObjArray::TableSize; ++i)
                if (TObjClassInfo* entry = array->FObjs[i])
                    text += Format(u"    Class ID %d name %s Count %d\n",
                                   {entry->ClsID(), entry->ClsName(), entry->Count()});
        }
    }
    platform::File file;
    const AnsiString bytes = platform::UnicodeToAnsi(text);
    if (!file.Open(FileName, platform::FileMode::CreateWrite) ||
        file.Write(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
        DbgPrint(u"ObjPool DumpToFile failed");
}

void TObjPool::Clock() {
    TListLock lock(*this);
    ++FTimeCount;
}

TObjPool& GlobalObjPool() {
    // Held by pointer, so no destructor runs at exit. C++ runs this initialisation once even when
    // several threads make the first call.
    static TObjPool* pool = NewItem<TObjPool>();
    return *pool;
}

} // namespace kestrin
