#pragma once
// The process-wide object pool: every short-lived model object is taken from it and given back to
// it, keyed on the class identifier. Objects handed out are Reset; objects given back are Return'ed
// and parked with their whole subtree, or freed when their idle list is full.

#include "foundation/unitDDLinkList.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrin {

class TObjPool;

// Counters per requester, kept only while the pool's debug mode is on.
struct TREQUEST_OBJ_REC {
    TDoubleDirLinkListItem* ReqObj = nullptr;
    uint32_t ReqCount = 0;
    uint32_t RetCount = 0;
};

// The pool's entry for one class identifier; its children are the idle objects of that class.
class TObjClassInfo : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TObjClassInfo, TDoubleDirLinkListItem)
public:
    void Destroy() override;

    UnicodeString ClsName() const;
    uint32_t ClsID() const { return FCLassInfo ? FCLassInfo->ID : 0; }
    TDDLLItemClass ClassInfo() const { return FCLassInfo; }
    uint32_t MinThreshould() const { return FMinThreshould; }
    uint32_t MaxThreshould() const { return FMaxThreshould; }
    bool OnlyOneInstance() const { return FOnlyOneInstance; }
    uint32_t AccessCount() const { return FAccessCount; }
    uint32_t RequestCount() const { return FRequestCount; }
    uint32_t ReturnCount() const { return FReturnCount; }
    uint32_t CreateCount() const { return FCreateCount; }
    uint32_t FreeCount() const { return FFreeCount; }
    void SetFreeCount(uint32_t Value) { FFreeCount = Value; }
    const UnicodeString& ImageFileName() const { return FImageFileName; }
    int ReqRecordCount() const { return static_cast<int>(FReqRecord.size()); }
    // The record at Index, or none outside 0 .. ReqRecordCount - 1.
    const TREQUEST_OBJ_REC* ReqRecord(int Index) const;

private:
    friend class TObjPool;
    friend class TObjArray;

    TDoubleDirLinkListItem* AcquireObj(TDoubleDirLinkListItem* ReqObj, TDDLLItemClass& MakeFrom);
    bool ReleaseObj(TDoubleDirLinkListItem* Obj, TDoubleDirLinkListItem* ReqObj);
    TREQUEST_OBJ_REC& RecordOf(TDoubleDirLinkListItem* ReqObj);

    TObjPool* FObjPool = nullptr;
    TDoubleDirLinkListItem* FUniqueObj = nullptr;
    TDDLLItemClass FCLassInfo = nullptr;
    uint32_t FMinThreshould = 0;
    uint32_t FMaxThreshould = 100;
    uint32_t FAccessCount = 0;
    bool FOnlyOneInstance = false;
    uint32_t FRequestCount = 0;
    uint32_t FReturnCount = 0;
    uint32_t FCreateCount = 0;
    std::vector<TREQUEST_OBJ_REC> FReqRecord;
    uint32_t FFreeCount = 0;
    UnicodeString FImageFileName;
};

// A table of 65536 entries, indexed by identifier minus ClassIDStart.
class TObjArray : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TObjArray, TDoubleDirLinkListItem)
public:
    static constexpr uint32_t TableSize = 65536;

    TObjArray();
    void Destroy() override;

    uint32_t ClassIDStart() const { return FClassIDStart; }
    // The entry of an identifier, or none (also outside this array's range).
    TObjClassInfo* GetClsInfo(uint32_t ObjID) const;
    // The entry for an object's identifier, created on the spot when missing.
    TObjClassInfo* GetClsInfo(TDoubleDirLinkListItem* Obj);
    // Registration: the entry of a class's identifier, created when missing; an existing entry is kept.
    TObjClassInfo* GetClsInfo(TDDLLItemClass Class);

private:
    friend class TObjPool;
    TObjClassInfo* NewEntry(TDDLLItemClass Class);

    uint32_t FClassIDStart = 0;
    std::unique_ptr<TObjClassInfo*[]> FObjs;
    TObjPool* FPool = nullptr;
};

class TObjPool : public TCriticalDDLLItem {
    KESTRIN_CLASS(TObjPool, TCriticalDDLLItem)
public:
    // While one lives, the thread that made it keeps a few idle objects of each class of its own:
    // it gives objects back to them and takes them from there first, and goes to the pool, under
    // its lock, only for a handful at a time. A worker asks for and gives back thousands of objects
    // a second, and with one lock for all the workers wait for one another. When it goes, every
    // object it kept goes back to the pool. Not in the pool's debug mode, whose counts are per
    // request; the pool's counts count the objects a shelf takes and gives back, as it does so.
    class ThreadShelf {
    public:
        explicit ThreadShelf(TObjPool& Pool);
        ~ThreadShelf();
        ThreadShelf(const ThreadShelf&) = delete;
        ThreadShelf& operator=(const ThreadShelf&) = delete;

    private:
        friend class TObjPool;
        struct Slot {
            uint32_t ID = 0;
            // Singletons are never shelved.
            bool Shelved = false;
            std::vector<TDoubleDirLinkListItem*> Idle;
            // While the pool had none of the class idle, the thread makes its objects itself, and
            // asks the pool again now and then; they are counted at the end, as the pool's.
            TDDLLItemClass Class = nullptr;
            bool Dry = false;
            uint32_t DrySteps = 0;
            uint32_t Made = 0;
        };
        // How many objects a thread makes itself before it looks into a dry pool again.
        static constexpr uint32_t DryRun = 16;
        // Most of a worker's objects are of a few dozen classes.
        static constexpr size_t SlotCount = 64;
        static constexpr size_t Keep = 64;
        Slot* SlotOf(uint32_t ID);
        TObjPool& pool_;
        ThreadShelf* outer_;
        Slot slots_[SlotCount];
    };

    // An object of the identifier, Reset; none when the identifier is not registered.
    TDoubleDirLinkListItem* GetObj(uint32_t ObjClassID, TDoubleDirLinkListItem* ReqObj);
    TDoubleDirLinkListItem* GetObj(TDDLLItemClass ObjClass, TDoubleDirLinkListItem* ReqObj);
    // Looks the class up by its exact name, array by array and identifier by identifier.
    TDoubleDirLinkListItem* GetObj(std::u16string_view ObjClassName, TDoubleDirLinkListItem* ReqObj);
    template <class T> T* GetObj(TDoubleDirLinkListItem* ReqObj) {
        TDoubleDirLinkListItem* obj = GetObj(&T::Meta, ReqObj);
        assert(!obj || dynamic_cast<T*>(obj));
        return static_cast<T*>(obj);
    }

    // Gives back Obj with its whole subtree (children first, depth first).
    void ReturnObj(TDoubleDirLinkListItem* Obj, TDoubleDirLinkListItem* ReqObj);
    // Gives back all children of Obj; Obj itself stays.
    void ReturnChildObj(TDoubleDirLinkListItem* Obj, TDoubleDirLinkListItem* ReqObj);

    void RegisterObjClass(TDDLLItemClass ObjClass);
    void SetThreshold(TDDLLItemClass aClassInfo, uint32_t Min, uint32_t Max, bool OnlyOneInstance);
    void SetThreshold(uint32_t ClassID, uint32_t Min, uint32_t Max, bool OnlyOneInstance);
    // Takes over another pool's registrations and idle objects.
    void Merge(TObjPool* OP);
    // Frees every idle object (singleton instances stay).
    void FreeAllObj();
    void DumpToDbg();
    void DumpToFile(std::u16string_view FileName);
    // Housekeeping entry for an owner's one-second timer; it only counts calls, because the table is
    // indexed directly and no ordering of entries could speed up a hand-out.
    void Clock();
    uint32_t TimeCount() const { return FTimeCount; }

    bool AllowDebug() const { return FDebug; }
    void SetAllowDebug(bool Value) { FDebug = Value; }
    // Idle objects of all entries.
    uint32_t AvailableObjCount();
    // The entry of an identifier, or none.
    TObjClassInfo* ClassInfo(uint32_t ClassID);

private:
    friend class TObjClassInfo;
    TObjArray* FindObjArray(uint32_t ID, bool Create);
    TObjClassInfo* FindEntry(uint32_t ID);
    ThreadShelf* Shelf();
    // Gives idle objects of a shelf back, with the lock held; answers those the pool would not park.
    void Unshelve(std::vector<TDoubleDirLinkListItem*>& Idle, size_t Count,
                  std::vector<TDoubleDirLinkListItem*>& Freed);
    template <class F> void ForEachEntry(F&& f);

    uint32_t FTimeCount = 0;
    bool FDebug = false;
};

// Created on first use and never destroyed: objects parked in it may be handed out until the end.
TObjPool& GlobalObjPool();

} // namespace kestrin
