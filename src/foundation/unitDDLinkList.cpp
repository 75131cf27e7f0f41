/*
 * Keeps trees of nodes as doubly linked child lists, where a node's parent link, its neighbour
 * links, the parent's count and the parent's cursor have to change together. Appending or
 * inserting a node first takes it out of its old parent, and destroying one detaches it before its
 * children are freed. The locked variant wraps the list changes in a re-entrant lock. The thread
 * class builds on that: its entry function runs the body, reports the end or a failure, and
 * settles with an outside destroyer, through one atomic flag, who frees the object.
 */
#include "foundation/unitDDLinkList.h"

#include "foundation/unitMisc.h"

namespace kestrin {

// Written out by hand because the macro needs an inherited class. The null parent is what ends the
// walks in InheritLevel and InheritsFrom.
const TClassMeta TDoubleDirLinkListItem::Meta{"TDoubleDirLinkListItem", nullptr, 0,
                                              &ConstructItem<TDoubleDirLinkListItem>};
// Identifier 0 is shared with the base, so SameClassID cannot tell these classes apart;
// InheritsFrom can, since it compares class references.
KESTRIN_DEFINE_CLASS(TCriticalDDLLItem, 0)
KESTRIN_DEFINE_CLASS(TThread, 0)

int TClassMeta::InheritLevel() const {
    // Counts parents, not classes: TThread goes through TCriticalDDLLItem to the base, which gives
    // 2.
    int level = 0;
    for (const TClassMeta* c = Parent; c; c = c->Parent)
        ++level;
    return level;
}

namespace {

const void* Addr(const void* p) {
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TDoubleDirLinkListItem

void TDoubleDirLinkListItem::Destroy() {
    // Return runs while the node still has its parent and children, so an override can still reach
    // them.
    Return();
    // The parent must forget this node before the memory goes. Free is false here, since true
    // would call Destroy again.
    if (FParent)
        FParent->RemoveItem(this, false, false);
    ClearItems(true);
    delete this;
}

TDoubleDirLinkListItem* TDoubleDirLinkListItem::Root() {
    TDoubleDirLinkListItem* node = this;
    while (node->FParent)
        node = node->FParent;
    return node;
}

TDoubleDirLinkListItem* TDoubleDirLinkListItem::NextInSubtree(const TDoubleDirLinkListItem* Root, int& Depth) const {
    if (FHead) {
        ++Depth;
        return FHead;
    }
    // Without a child the walk climbs until a node has a next sibling. If Root holds A and B, and
    // A holds A1, the step from A1 climbs to A (Depth 2 to 1) and returns B. This node must lie
    // inside Root's subtree, or the climb runs past the top.
    const TDoubleDirLinkListItem* node = this;
    while (node != Root && !node->FNext) {
        node = node->FParent;
        --Depth;
    }
    // Stopping at Root itself keeps Root's own siblings out of the walk.
    return node == Root ? nullptr : node->FNext;
}

int TDoubleDirLinkListItem::Level() const {
    int level = 0;
    for (const TDoubleDirLinkListItem* p = FParent; p; p = p->FParent)
        ++level;
    return level;
}

bool TDoubleDirLinkListItem::FindPosition(const TDoubleDirLinkListItem* Item, int& Position) const {
    if (!Item)
        return false;
    // Position counts along with the search, so it is the child's index only when the result is
    // true.
    Position = 0;
    for (const TDoubleDirLinkListItem* c = FHead; c; c = c->FNext, ++Position)
        if (c == Item)
            return true;
    return false;
}

// Changes links only: FCount, FParent and the cursor are left to the caller, which lets MoveItem
// relink a child without touching the count.
void TDoubleDirLinkListItem::Unlink(TDoubleDirLinkListItem* Item) {
    if (Item->FPrev)
        Item->FPrev->FNext = Item->FNext;
    else
        FHead = Item->FNext;
    if (Item->FNext)
        Item->FNext->FPrev = Item->FPrev;
    else
        FTail = Item->FPrev;
    Item->FPrev = nullptr;
    Item->FNext = nullptr;
}

// A null Before means the end of the list. As with Unlink, the parent, count and cursor are the
// caller's to update.
void TDoubleDirLinkListItem::LinkBefore(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before) {
    Item->FNext = Before;
    if (!Before) {
        Item->FPrev = FTail;
        if (FTail)
            FTail->FNext = Item;
        else
            FHead = Item;
        FTail = Item;
    } else {
        Item->FPrev = Before->FPrev;
        if (Before->FPrev)
            Before->FPrev->FNext = Item;
        else
            FHead = Item;
        Before->FPrev = Item;
    }
}

void TDoubleDirLinkListItem::ClearItems(bool Free) {
    TDoubleDirLinkListItem* cur = FHead;
    while (cur) {
        // Read first, because Destroy releases cur and the other branch clears its links.
        TDoubleDirLinkListItem* next = cur->FNext;
        if (Free) {
            // The child's Destroy calls back into RemoveItem of this node, so the list stays
            // consistent after each child.
            cur->Destroy();
        } else {
            // Children that are not freed become roots of their own and can be appended elsewhere;
            // from here on their owner is the caller.
            cur->FParent = nullptr;
            cur->FPrev = nullptr;
            cur->FNext = nullptr;
        }
        cur = next;
    }
    FHead = nullptr;
    FTail = nullptr;
    FCount = 0;
    FCurItem = nullptr;
}

void TDoubleDirLinkListItem::AppendItem(TDoubleDirLinkListItem* Item, bool Debug) {
    if (!Item)
        return;
    if (Debug) {
        DbgPrintFmt(u"%s(%x) Will append %s(%x)", {ClassName(), Addr(this), Item->ClassName(), Addr(Item)});
        DbgPrintFmt(u"Parent %x prev %x next %x", {Addr(Item->FParent), Addr(Item->FPrev), Addr(Item->FNext)});
    }
    // A node has one parent at most. This also covers an item already in this list, which moves to
    // the end.
    if (Item->FParent)
        Item->FParent->RemoveItem(Item, false, false);
    Item->FParent = this;
    if (!FHead) {
        if (Debug)
            DbgPrintFmt(u"Count = 0 so append %s(%x) as first node", {Item->ClassName(), Addr(Item)});
        FHead = Item;
        FTail = Item;
    } else {
        if (Debug)
            DbgPrintFmt(u"Not 0 append %s(%x) ", {Item->ClassName(), Addr(Item)});
        Item->FPrev = FTail;
        FTail->FNext = Item;
        FTail = Item;
    }
    // The cursor can stay, as adding at the end shifts no existing index.
    ++FCount;
    if (Debug)
        DbgPrintFmt(u"%s(%x) appended parent: %x level %d",
                    {Item->ClassName(), Addr(Item), Addr(Item->FParent), Item->Level()});
}

void TDoubleDirLinkListItem::RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug) {
    if (!Item)
        return;
    if (Debug) {
        DbgPrintFmt(u"%s(%x) Will delete %s(%x)", {ClassName(), Addr(this), Item->ClassName(), Addr(Item)});
        DbgPrintFmt(u"Parent %x prev %x next %x", {Addr(Item->FParent), Addr(Item->FPrev), Addr(Item->FNext)});
    }
    if (Item->FParent == this) {
        if (Item != FHead && !Item->FPrev) {
            // A damaged list: leave it as it is rather than guess which links to trust.
            DbgPrintFmt(u"Error ! TmpPrev is null %s(%x)", {Item->ClassName(), Addr(Item)});
            return;
        }
        Unlink(Item);
        --FCount;
        // Indexes after the removed child shift down by one and the cursor may point at the child
        // itself, so it starts afresh.
        FCurItem = nullptr;
        Item->FParent = nullptr;
        if (Free) {
            // FParent is already null, so Destroy does not come back to this list. Item is gone
            // afterwards, hence the return before the debug line.
            Item->Destroy();
            return;
        }
    } else if (Item->FParent) {
        // Goes through the real parent's virtual RemoveItem, so that a locked parent takes its own
        // lock.
        Item->FParent->RemoveItem(Item, Free, false);
        if (Free)
            return;
    } else {
        if (Free)
            Item->Destroy();
        return;
    }
    if (Debug)
        DbgPrintFmt(u"%s(%x) deleted parent %x level %d",
                    {Item->ClassName(), Addr(Item), Addr(Item->FParent), Item->Level()});
}

void TDoubleDirLinkListItem::InsertItem(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before) {
    if (!Item || (Before && Before->FParent != this))
        return;
    // For the caller a null Before means the front, while LinkBefore takes null as the end; the
    // two agree only for an empty list.
    if (!Before)
        Before = FHead;
    if (Item->FParent)
        Item->FParent->RemoveItem(Item, false, false);
    Item->FParent = this;
    ++FCount;
    FCurItem = nullptr;
    LinkBefore(Item, Before);
}

void TDoubleDirLinkListItem::MoveItem(TDoubleDirLinkListItem* Item, int Delta) {
    int position = 0;
    if (Delta == 0 || !FindPosition(Item, position))
        return;
    // The range check comes before the link walk, so the steps below never follow a null link. A
    // move beyond either end is ignored, not clamped.
    const int target = position + Delta;
    if (target < 0 || target >= FCount)
        return;
    // The child that will follow Item once it has moved, counted in the list without Item.
    TDoubleDirLinkListItem* before = nullptr;
    if (Delta > 0) {
        before = Item;
        // Takes Delta + 1 steps, one of them to get past Item itself. In A B C D, moving A by 1
        // steps to B and then C, giving B A C D; moving A by 3 ends at null, which means the end.
        for (int i = 0; i <= Delta; ++i)
            before = before->FNext;
    } else {
        before = Item;
        for (int i = 0; i < -Delta; ++i)
            before = before->FPrev;
    }
    Unlink(Item);
    LinkBefore(Item, before);
    FCurItem = nullptr;
}

TDoubleDirLinkListItem* TDoubleDirLinkListItem::GetItem(int Index) {
    // A null cursor restarts at the head, so FCurIndex is always the index of FCurItem when the
    // neighbour tests below use it.
    if (!FCurItem) {
        FCurItem = FHead;
        FCurIndex = 0;
    }
    // A bad index, or an empty list, gives null and does not advance the cursor.
    if (Index < 0 || Index >= FCount)
        return nullptr;
    TDoubleDirLinkListItem* result;
    if (Index == 0) {
        result = FHead;
    } else if (Index == FCount - 1) {
        result = FTail;
    } else if (Index == FCurIndex + 1) {
        result = FCurItem->FNext;
    } else if (Index == FCurIndex - 1) {
        result = FCurItem->FPrev;
    } else {
        // Only a jump walks from the head; a sweep up or down by one takes a single link per call.
        result = FHead;
        for (int i = 0; i < Index; ++i)
            result = result->FNext;
    }
    FCurItem = result;
    FCurIndex = Index;
    return result;
}

TDoubleDirLinkListItem* TDoubleDirLinkListItem::NextItem() {
    if (!FCurItem) {
        FCurItem = FHead;
        FCurIndex = 0;
    } else {
        // Past the last child the cursor becomes null, which ends a loop; the next call then
        // starts again at the head.
        FCurItem = FCurItem->FNext;
        ++FCurIndex;
    }
    return FCurItem;
}

TDoubleDirLinkListItem* TDoubleDirLinkListItem::PrevItem() {
    if (!FCurItem) {
        FCurItem = FTail;
        // Keeps the index in step with the tail, so GetItem can go on from here.
        FCurIndex = FCount - 1;
    } else {
        FCurItem = FCurItem->FPrev;
        --FCurIndex;
    }
    return FCurItem;
}

int TDoubleDirLinkListItem::IndexOf(const TDoubleDirLinkListItem* Item) const {
    int position = 0;
    for (const TDoubleDirLinkListItem* c = FHead; c; c = c->FNext, ++position)
        if (c == Item)
            return position;
    return -1;
}

void TDoubleDirLinkListItem::DumpItem() {
    // One space per level, so the dump shows the tree's shape.
    const UnicodeString indent(static_cast<size_t>(Level()), u' ');
    DbgPrintFmt(u"%sClass %s Dump", {indent, ClassName()});
    DbgPrintFmt(u"%sSub obj count %d", {indent, FCount});
}

void TDoubleDirLinkListItem::Debug() {
    DumpItem();
    for (int i = 0; i < FCount; ++i)
        if (TDoubleDirLinkListItem* child = GetItem(i))
            child->Debug();
}

// ---------------------------------------------------------------------------------------------------
// TCriticalDDLLItem

void TCriticalDDLLItem::Lock(bool Debug) {
    FLocker.Enter();
    if (Debug)
        DbgPrintFmt(u"Obj Locked : %p thread ID %x", {Addr(&FLocker), platform::CurrentThreadId()});
}

void TCriticalDDLLItem::UnLock(bool Debug) {
    FLocker.Leave();
    if (Debug)
        DbgPrintFmt(u"Obj UnLocked : %p thread ID %x", {Addr(&FLocker), platform::CurrentThreadId()});
}

void TCriticalDDLLItem::ClearItems(bool Free) {
    // The lock must be re-entrant: freeing a child makes it call RemoveItem on this node, which
    // locks again on the same thread.
    TListLock lock(*this);
    inherited::ClearItems(Free);
}

void TCriticalDDLLItem::AppendItem(TDoubleDirLinkListItem* Item, bool Debug) {
    TListLock lock(*this);
    inherited::AppendItem(Item, Debug);
}

void TCriticalDDLLItem::RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug) {
    TListLock lock(*this);
    inherited::RemoveItem(Item, Free, Debug);
}

void TCriticalDDLLItem::InsertItem(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before) {
    TListLock lock(*this);
    inherited::InsertItem(Item, Before);
}

void TCriticalDDLLItem::MoveItem(TDoubleDirLinkListItem* Item, int Delta) {
    TListLock lock(*this);
    inherited::MoveItem(Item, Delta);
}

TDoubleDirLinkListItem* TCriticalDDLLItem::CriticalGetItem(int Index) {
    // Reading needs the lock too, because GetItem moves the shared cursor.
    TListLock lock(*this);
    return GetItem(Index);
}

int TCriticalDDLLItem::Count() const {
    // Locks by hand because TListLock needs a non-const node. The method hides the base's Count
    // rather than overriding it, so a call through a base pointer does not lock.
    FLocker.Enter();
    const int count = inherited::Count();
    FLocker.Leave();
    return count;
}

// ---------------------------------------------------------------------------------------------------
// TThread

TThread::TThread(bool Fuse) : FFuse(Fuse) {
    if (Fuse) {
        FID = platform::CurrentThreadId();
        return;
    }
    // Starts suspended so that ThreadEntry cannot call virtual methods or handlers before the
    // object is complete and configured.
    FHandle = platform::CreateSuspendedThread(&TThread::ThreadEntry, this);
    FID = FHandle.Id();
    FSuspended = true;
}

void TThread::Resume() {
    if (FSuspended)
        FHandle.Resume();
}

void TThread::Terminate() {
    // Set before waking the thread, so a body that starts only now already finds the request.
    FTerminated.store(true);
    Resume();
}

void TThread::FuseRun() {
    if (!FFuse)
        return;
    // Runs the same three steps as ThreadEntry, but an exception reaches the caller, OnTerminate
    // is not told and the object is not freed.
    BeforeRun();
    Run();
    AfterRun();
}

void TThread::WaitForTerminate() {
    FHandle.Wait();
}

void TThread::Run() {
    if (FOnRunning)
        FOnRunning(this);
}

void TThread::Destroy() {
    // A fused object has no thread to wait for, and a thread that frees its own object would wait
    // for itself forever.
    if (!FFuse && !FFreeingItself) {
        // Exactly one side frees the object: when the thread has claimed it, it frees itself.
        if (FInSelfDestory.exchange(true))
            return;
        // Must precede the wait: a thread still suspended would never end.
        Terminate();
        WaitForTerminate();
    }
    FHandle = platform::ThreadHandle();
    inherited::Destroy();
}

// A failing body leaves its object alive and OnTerminate uncalled, and the exit code tells; but
// it never goes unheard: the debug log gets a line and OnFailure is told, so that whoever waits
// for the thread can stop waiting.
void TThread::Failed(TThread* Thread, std::string_view What) {
    DbgPrint(u"thread " + platform::AnsiToUnicode(std::to_string(Thread->FID)) + u" ended by a failure: " +
             platform::AnsiToUnicode(What));
    // The caller is already inside a catch clause of ThreadEntry, so a second exception let
    // through here would leave the thread's entry function.
    try {
        if (Thread->FOnFailure)
            Thread->FOnFailure(Thread, What);
    } catch (...) {
        DbgPrint(u"the failure handler failed as well");
    }
}

uint32_t TThread::ThreadEntry(void* Arg) {
    // The exit code of a failure; it is replaced only once BeforeRun, Run and AfterRun have all
    // returned.
    uint32_t result = 0xFFFFFFFF;
    auto* thread = static_cast<TThread*>(Arg);
    if (!thread)
        return result;
    try {
        thread->BeforeRun();
        thread->Run();
        thread->AfterRun();
        // Copied to a local because the object may be gone by the return. A code set later by
        // OnTerminate does not count.
        result = thread->FReturnCode;
        if (thread->FOnTerminate)
            thread->FOnTerminate(thread);
        // If an outside Destroy claimed the object first, the thread just ends, which releases
        // that side's wait and lets it free the object.
        if (!thread->FInSelfDestory.exchange(true)) {
            // Tells Destroy to skip the claim, already made here, and the wait.
            thread->FFreeingItself = true;
            thread->Destroy();
        }
    } catch (const std::exception& e) {
        Failed(thread, e.what());
    } catch (...) {
        Failed(thread, "an exception of unknown type");
    }
    return result;
}

} // namespace kestrin
