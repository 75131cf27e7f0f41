#pragma once
// The node every object of the system is built on: an element of its parent's child list and the
// owner of a child list of its own, with a one-entry cursor that makes index sweeps linear.
// Also the locked variant of the node and the system's own thread class.

#include "platform/Text.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

namespace kestrin {

class TDoubleDirLinkListItem;

// What the system knows of a class through a class reference: its identifier (the pool and the pack
// format key on it), its name, its parent class and how to make a fresh instance.
struct TClassMeta {
    const char* Name;
    const TClassMeta* Parent;
    uint32_t ID;
    TDoubleDirLinkListItem* (*Construct)();

    // A new instance, already Reset; none for classes that cannot be made without arguments.
    TDoubleDirLinkListItem* Create() const { return Construct ? Construct() : nullptr; }
    // Derivation steps up to TDoubleDirLinkListItem (0 for the base itself).
    int InheritLevel() const;
    // Asked for nearly every node a tree adds, reads or frees: kept where the compiler sees it.
    bool InheritsFrom(const TClassMeta* other) const {
        for (const TClassMeta* c = this; c; c = c->Parent)
            if (c == other)
                return true;
        return false;
    }
};

using TDDLLItemClass = const TClassMeta*;

// Makes an object and runs its Reset once it is complete: construction runs Reset, and in C++ only
// a finished object dispatches virtual calls to its own class.
template <class T, class... Args> T* NewItem(Args&&... args) {
    T* item = new T(std::forward<Args>(args)...);
    item->Reset();
    return item;
}

template <class T> TDoubleDirLinkListItem* ConstructItem() {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return NewItem<T>();
    else
        return nullptr;
}

// Declares the class reference of a class; every class of the hierarchy starts with it.
#define KESTRIN_CLASS(Self, Base)                                                                                      \
public:                                                                                                                \
    using inherited = Base;                                                                                            \
    static const ::kestrin::TClassMeta Meta;                                                                           \
    const ::kestrin::TClassMeta* ClassType() const override {                                                          \
        return &Meta;                                                                                                  \
    }

// Defines it, in the class's source file.
#define KESTRIN_DEFINE_CLASS(Self, Id)                                                                                 \
    const ::kestrin::TClassMeta Self::Meta{#Self, &Self::inherited::Meta, Id, &::kestrin::ConstructItem<Self>};

class TDoubleDirLinkListItem {
public:
    static const TClassMeta Meta;
    virtual const TClassMeta* ClassType() const { return &Meta; }

    TDoubleDirLinkListItem() = default;
    TDoubleDirLinkListItem(const TDoubleDirLinkListItem&) = delete;
    TDoubleDirLinkListItem& operator=(const TDoubleDirLinkListItem&) = delete;

    virtual void ClearItems(bool Free);
    virtual void AppendItem(TDoubleDirLinkListItem* Item, bool Debug = false);
    virtual void RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug = false);
    virtual void InsertItem(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before);
    virtual void MoveItem(TDoubleDirLinkListItem* Item, int Delta);
    virtual TDoubleDirLinkListItem* PrevItem();
    virtual TDoubleDirLinkListItem* NextItem();
    virtual void DumpItem();
    // Prepares the object for (re)use; the pool runs it at every hand-out.
    virtual void Reset() {}
    // Cleans the object for parking in the pool; destruction runs it too.
    virtual void Return() {}
    // Frees the object: Return, leave the parent, free the children, release the memory.
    // Objects of this hierarchy are freed only this way (or through ItemPtr).
    virtual void Destroy();

    uint32_t ClassID() const { return ClassType()->ID; }
    const char* ClassName() const { return ClassType()->Name; }

    int Count() const { return FCount; }
    // Depth in the tree: 0 without parent, the parent's Level + 1 otherwise. Counted on demand, so
    // that moving a subtree costs nothing per node below it.
    int Level() const;
    TDoubleDirLinkListItem* Parent() const { return FParent; }
    TDoubleDirLinkListItem* Prev() const { return FPrev; }
    TDoubleDirLinkListItem* Next() const { return FNext; }
    TDoubleDirLinkListItem* First() const { return FHead; }
    TDoubleDirLinkListItem* Last() const { return FTail; }
    TDoubleDirLinkListItem* Root();
    // The node after this one in depth-first order (a node, then its children, then its next
    // sibling) without leaving Root's subtree; none after the subtree's last node. Depth follows the
    // step: one more going down to a child, one less for each level climbed. Needs no stack, so a
    // deep tree is walked safely.
    TDoubleDirLinkListItem* NextInSubtree(const TDoubleDirLinkListItem* Root, int& Depth) const;
    TDoubleDirLinkListItem* NextInSubtree(const TDoubleDirLinkListItem* Root) const {
        int depth = 0;
        return NextInSubtree(Root, depth);
    }

    // The child at a zero-based position, or none. Moves the cursor, so even reading is a change.
    TDoubleDirLinkListItem* GetItem(int Index);
    int IndexOf(const TDoubleDirLinkListItem* Item) const;
    // Dumps this node and its whole subtree to the debug log.
    void Debug();

protected:
    virtual ~TDoubleDirLinkListItem() = default;

private:
    bool FindPosition(const TDoubleDirLinkListItem* Item, int& Position) const;
    // Takes a child out of the links without any of the virtual list operations.
    void Unlink(TDoubleDirLinkListItem* Item);
    void LinkBefore(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before);

    TDoubleDirLinkListItem* FHead = nullptr;
    TDoubleDirLinkListItem* FTail = nullptr;
    TDoubleDirLinkListItem* FPrev = nullptr;
    TDoubleDirLinkListItem* FNext = nullptr;
    TDoubleDirLinkListItem* FParent = nullptr;
    int FCurIndex = -1;
    TDoubleDirLinkListItem* FCurItem = nullptr;
    int FCount = 0;
};

// The system's type test: true when both are given and the object's class has the identifier of Cls.
inline bool SameClassID(const TDoubleDirLinkListItem* Obj, TDDLLItemClass Cls) {
    return Obj && Cls && Obj->ClassID() == Cls->ID;
}

struct ItemDeleter {
    void operator()(TDoubleDirLinkListItem* item) const {
        if (item)
            item->Destroy();
    }
};

template <class T> using ItemPtr = std::unique_ptr<T, ItemDeleter>;

template <class T, class... Args> ItemPtr<T> MakeItem(Args&&... args) {
    return ItemPtr<T>(NewItem<T>(std::forward<Args>(args)...));
}

// The node with a re-entrant lock that guards every change of its child list.
class TCriticalDDLLItem : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TCriticalDDLLItem, TDoubleDirLinkListItem)
public:
    void Lock(bool Debug = false);
    void UnLock(bool Debug = false);

    void ClearItems(bool Free) override;
    void AppendItem(TDoubleDirLinkListItem* Item, bool Debug = false) override;
    void RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug = false) override;
    void InsertItem(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before) override;
    void MoveItem(TDoubleDirLinkListItem* Item, int Delta) override;

    TDoubleDirLinkListItem* CriticalGetItem(int Index);
    // The child count, read under the lock.
    int Count() const;
    bool Created() const { return true; }

private:
    mutable platform::RecursiveLock FLocker;
};

// Holds the lock of a locked node for one scope.
class TListLock {
public:
    explicit TListLock(TCriticalDDLLItem& list) : list_(list) { list_.Lock(); }
    ~TListLock() { list_.UnLock(); }
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;

private:
    TCriticalDDLLItem& list_;
};

class TThread;
using TOnRunning = std::function<void(TThread* Thread)>;
using TOnTerminate = std::function<void(TThread* Thread)>;
// Told what ended a body by an exception; called on the thread, in place of OnTerminate.
using TOnFailure = std::function<void(TThread* Thread, std::string_view What)>;

// The system's own thread: created suspended, configured, started with Resume, runs BeforeRun, Run
// and AfterRun, tells OnTerminate, and then frees its own object. Its creator keeps no reference.
class TThread : public TCriticalDDLLItem {
    KESTRIN_CLASS(TThread, TCriticalDDLLItem)
public:
    // A fused thread has no operating-system thread: FuseRun runs its body on the caller.
    explicit TThread(bool Fuse = false);

    void Resume();
    // Asks the body to end early (the body decides when) and wakes a suspended thread.
    void Terminate();
    void FuseRun();
    void WaitForTerminate();
    void Destroy() override;

    bool Fuse() const { return FFuse; }
    platform::ThreadHandle Handle() const { return FHandle; }
    uint32_t ID() const { return FID; }
    bool Terminated() const { return FTerminated.load(); }
    bool Suspended() const { return FSuspended; }
    const TOnRunning& OnRunning() const { return FOnRunning; }
    void SetOnRunning(TOnRunning Handler) { FOnRunning = std::move(Handler); }
    const TOnTerminate& OnTerminate() const { return FOnTerminate; }
    void SetOnTerminate(TOnTerminate Handler) { FOnTerminate = std::move(Handler); }
    const TOnFailure& OnFailure() const { return FOnFailure; }
    void SetOnFailure(TOnFailure Handler) { FOnFailure = std::move(Handler); }

    virtual void BeforeRun() {}
    virtual void Run();
    virtual void AfterRun() {}

protected:
    // The exit code the body leaves for the thread.
    uint32_t FReturnCode = 0;

private:
    static uint32_t ThreadEntry(void* Arg);
    static void Failed(TThread* Thread, std::string_view What);

    platform::ThreadHandle FHandle;
    uint32_t FID = 0;
    std::atomic<bool> FTerminated{false};
    bool FSuspended = false;
    // Claimed by whichever side destroys the object: the thread at its end, or an outside destroyer.
    std::atomic<bool> FInSelfDestory{false};
    bool FFreeingItself = false;
    bool FFuse = false;
    TOnRunning FOnRunning;
    TOnTerminate FOnTerminate;
    TOnFailure FOnFailure;
};

} // namespace kestrin
