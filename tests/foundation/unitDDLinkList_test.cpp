/*
 * Checks the tree of doubly linked child lists and its locked variant through their public calls.
 * Most tests build a parent with MakeItem, give it nodes from NewItem, change the list and then
 * compare its order or pass it to ExpectConsistent. Attached children belong to their parent, so a
 * test that detaches a node must destroy it, attach it again or remove it with the free flag.
 * TProbe nodes write to a log vector declared ahead of them, because their destructors still use
 * it.
 */
#include "TestSupport.h"

#include "foundation/unitDDLinkList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

using Node = TDoubleDirLinkListItem;

// Records the lifecycle hooks and the list operations a parent receives.
class TProbe : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TProbe, TDoubleDirLinkListItem)
public:
    explicit TProbe(std::vector<std::string>* log = nullptr, std::string name = {})
        : log_(log), name_(std::move(name)) {}
    void Reset() override { Note("reset"); }
    void Return() override { Note("return"); }
    // Logs first and then forwards, since the inherited call does the unlinking; without it the
    // child would stay in the list.
    void RemoveItem(Node* Item, bool Free, bool Debug = false) override {
        Note("remove-child");
        inherited::RemoveItem(Item, Free, Debug);
    }

protected:
    ~TProbe() override { Note("freed"); }

private:
    void Note(const char* what) {
        if (log_)
            log_->push_back(name_ + ":" + what);
    }
    std::vector<std::string>* log_;
    std::string name_;
};
KESTRIN_DEFINE_CLASS(TProbe, 0)

class TProbeChild : public TProbe {
    KESTRIN_CLASS(TProbeChild, TProbe)
};
// Shares identifier 0 with TProbe, so SameClassID accepts a TProbeChild where TProbe is asked for.
KESTRIN_DEFINE_CLASS(TProbeChild, 0)

// Every structural invariant of a child list, checked from the outside.
void ExpectConsistent(Node* parent) {
    int count = 0;
    // Stays null for an empty list, so the checks after the loop then demand a null Last and a
    // count of 0. It also requires the head's Prev to be null.
    Node* prev = nullptr;
    for (Node* c = parent->First(); c; c = c->Next()) {
        EXPECT_EQ(c->Parent(), parent);
        EXPECT_EQ(c->Prev(), prev);
        EXPECT_EQ(c->Level(), parent->Level() + 1);
        prev = c;
        ++count;
    }
    EXPECT_EQ(parent->Last(), prev);
    EXPECT_EQ(parent->Count(), count);
}

// A parent with n plain children; the children stay owned by the parent.
std::vector<Node*> AddChildren(Node* parent, int n) {
    std::vector<Node*> children;
    for (int i = 0; i < n; ++i) {
        children.push_back(NewItem<Node>());
        parent->AppendItem(children.back());
    }
    return children;
}

std::vector<Node*> ChildrenOf(Node* parent) {
    std::vector<Node*> result;
    for (Node* c = parent->First(); c; c = c->Next())
        result.push_back(c);
    return result;
}

TEST(ListTree, ClassReferencesKnowNameParentIdentifierAndFactory) {
    EXPECT_STREQ(TProbeChild::Meta.Name, "TProbeChild");
    // Counts the steps up to the root class: TProbeChild to TProbe to Node makes 2, and Node
    // itself 0.
    EXPECT_EQ(TProbeChild::Meta.InheritLevel(), 2);
    EXPECT_EQ(Node::Meta.InheritLevel(), 0);
    EXPECT_TRUE(TProbeChild::Meta.InheritsFrom(&Node::Meta));
    EXPECT_FALSE(Node::Meta.InheritsFrom(&TProbe::Meta));

    ItemPtr<Node> made(TProbeChild::Meta.Create());
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->ClassName(), "TProbeChild");
    EXPECT_TRUE(SameClassID(made.get(), &TProbe::Meta)) << "one identifier is one type";
    EXPECT_FALSE(SameClassID(nullptr, &TProbe::Meta));
    EXPECT_FALSE(SameClassID(made.get(), nullptr));
}

TEST(ListTree, GetItemFollowsTheCursorRules) {
    auto parent = MakeItem<Node>();
    EXPECT_EQ(parent->GetItem(0), nullptr) << "empty list";
    const auto kids = AddChildren(parent.get(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(parent->GetItem(i), kids[i]);
    // Walks back so the cursor is also used towards the head. It ends on index 0, which makes the
    // next request for 2 a jump.
    for (int i = 4; i >= 0; --i)
        EXPECT_EQ(parent->GetItem(i), kids[i]);
    EXPECT_EQ(parent->GetItem(2), kids[2]);
    EXPECT_EQ(parent->GetItem(5), nullptr);
    EXPECT_EQ(parent->GetItem(-1), nullptr);
    EXPECT_EQ(parent->GetItem(3), kids[3]) << "a bad index leaves the cursor in place";

    // Fetching index 0 puts the cursor on the very node that is freed. The rest is kids 1 to 4, so
    // index 1 must now be kids[2].
    parent->RemoveItem(parent->GetItem(0), true);
    EXPECT_EQ(parent->GetItem(1), kids[2]) << "removal drops the cursor, so no stale neighbour comes back";
    ExpectConsistent(parent.get());
}

TEST(ListTree, NextItemVisitsEachChildOnceThenStartsOver) {
    auto parent = MakeItem<Node>();
    const auto kids = AddChildren(parent.get(), 3);
    EXPECT_EQ(parent->NextItem(), kids[0]);
    EXPECT_EQ(parent->NextItem(), kids[1]);
    EXPECT_EQ(parent->NextItem(), kids[2]);
    // Running off the tail returns null and clears the cursor, which is why the next call starts
    // at the head again. PrevItem does the same at the head and then resumes from the tail.
    EXPECT_EQ(parent->NextItem(), nullptr);
    EXPECT_EQ(parent->NextItem(), kids[0]);
    EXPECT_EQ(parent->PrevItem(), nullptr);
    EXPECT_EQ(parent->PrevItem(), kids[2]) << "without cursor PrevItem starts at the tail";
    EXPECT_EQ(parent->PrevItem(), kids[1]);
}

TEST(ListTree, InsertPlacesItemsAheadOfBefore) {
    auto parent = MakeItem<Node>();
    Node* a = NewItem<Node>();
    parent->InsertItem(a, nullptr);
    EXPECT_EQ(parent->First(), a);
    EXPECT_EQ(parent->Last(), a);
    Node* b = NewItem<Node>();
    // A null Before means the head, so b goes ahead of a; c is then put directly before a, giving
    // b, c, a.
    parent->InsertItem(b, nullptr);
    Node* c = NewItem<Node>();
    parent->InsertItem(c, a);
    EXPECT_EQ(ChildrenOf(parent.get()), (std::vector<Node*>{b, c, a}));
    ExpectConsistent(parent.get());

    auto other = MakeItem<Node>();
    Node* foreignBefore = NewItem<Node>();
    other->AppendItem(foreignBefore);
    Node* d = NewItem<Node>();
    parent->InsertItem(d, foreignBefore);
    EXPECT_EQ(d->Parent(), nullptr) << "a Before of another parent is ignored";
    // The refused insert left d with the test, so it has to be destroyed here.
    d->Destroy();
}

TEST(ListTree, AppendingMovesANodeWithItsSubtree) {
    std::vector<std::string> log;
    auto oldParent = MakeItem<TProbe>(&log, "old");
    auto newParent = MakeItem<Node>();
    Node* keep = NewItem<Node>();
    oldParent->AppendItem(keep);
    Node* moved = NewItem<Node>();
    oldParent->AppendItem(moved);
    Node* grandchild = NewItem<Node>();
    moved->AppendItem(grandchild);
    Node* greatGrandchild = NewItem<Node>();
    grandchild->AppendItem(greatGrandchild);

    auto deep = MakeItem<Node>();
    Node* mid = NewItem<Node>();
    deep->AppendItem(mid);
    // release gives the node to mid; if the ItemPtr kept it too, it would be destroyed twice. The
    // target now sits at level 2, below deep and mid.
    mid->AppendItem(newParent.release());
    Node* target = mid->First();

    log.clear();
    target->AppendItem(moved);
    EXPECT_EQ(log, std::vector<std::string>{"old:remove-child"}) << "the old parent's own RemoveItem runs";
    EXPECT_EQ(oldParent->Count(), 1);
    // ExpectConsistent looks at direct children only, so the deeper levels are checked here:
    // target is at 2, which puts the moved subtree at 3, 4 and 5.
    EXPECT_EQ(moved->Level(), 3);
    EXPECT_EQ(grandchild->Level(), 4);
    EXPECT_EQ(greatGrandchild->Level(), 5);
    ExpectConsistent(oldParent.get());
    ExpectConsistent(target);

    Node* second = NewItem<Node>();
    target->AppendItem(second);
    target->AppendItem(moved);
    EXPECT_EQ(ChildrenOf(target), (std::vector<Node*>{second, moved})) << "appending the head moves it to the tail";
    ExpectConsistent(target);
}

TEST(ListTree, RemoveDetachesFromTheRealParentAndRenumbers) {
    auto a = MakeItem<Node>();
    auto b = MakeItem<Node>();
    Node* child = NewItem<Node>();
    b->AppendItem(child);
    Node* grandchild = NewItem<Node>();
    child->AppendItem(grandchild);

    // child hangs under b, not a. The false flag keeps it alive with its grandchild still
    // attached, whose level drops from 2 to 1.
    a->RemoveItem(child, false);
    EXPECT_EQ(b->Count(), 0) << "handed on to the parent that really holds it";
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(child->Level(), 0);
    EXPECT_EQ(grandchild->Level(), 1);
    a->RemoveItem(nullptr, true);
    a->RemoveItem(child, true); // no parent: freed
}

TEST(ListTree, MoveItemShiftsWithinBoundsOnly) {
    struct Case {
        int from, delta;
        std::vector<int> expected;
    };
    // Each row is start index, shift and resulting order. Moving 1 by 2 lands on index 3 and gives
    // 0, 2, 3, 1; moving 2 by 2 would need index 4 of a list that ends at 3, so nothing moves. A
    // shift past either end is ignored, not clamped.
    const Case cases[] = {
        {0, 2, {1, 2, 0, 3}}, {3, -3, {3, 0, 1, 2}}, {1, 2, {0, 2, 3, 1}},  {2, -1, {0, 2, 1, 3}},
        {0, 0, {0, 1, 2, 3}}, {2, 2, {0, 1, 2, 3}},  {1, -2, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        auto parent = MakeItem<Node>();
        const auto kids = AddChildren(parent.get(), 4);
        parent->MoveItem(kids[c.from], c.delta);
        std::vector<int> order;
        for (Node* n : ChildrenOf(parent.get()))
            order.push_back(static_cast<int>(std::find(kids.begin(), kids.end(), n) - kids.begin()));
        EXPECT_EQ(order, c.expected) << "move " << c.from << " by " << c.delta;
        ExpectConsistent(parent.get());
    }
}

TEST(ListTree, IndexOfAndRoot) {
    auto parent = MakeItem<Node>();
    const auto kids = AddChildren(parent.get(), 3);
    EXPECT_EQ(parent->IndexOf(kids[2]), 2);
    EXPECT_EQ(parent->IndexOf(parent.get()), -1);
    Node* grandchild = NewItem<Node>();
    kids[1]->AppendItem(grandchild);
    EXPECT_EQ(grandchild->Root(), parent.get());
    EXPECT_EQ(parent->Root(), parent.get());
}

TEST(ListTree, NextInSubtreeWalksDepthFirstAndStaysInside) {
    // top: [a: [a1: [a11]], a2], b: [b1]] — the walk from a visits a, a1, a11, a2 and never b.
    auto top = MakeItem<Node>();
    const auto ab = AddChildren(top.get(), 2);
    const auto a = AddChildren(ab[0], 2);
    const auto a11 = AddChildren(a[0], 1);
    AddChildren(ab[1], 1);

    std::vector<Node*> order;
    std::vector<int> depths;
    // Updated by each NextInSubtree call, relative to the start node: going down to a1 and a11
    // makes it 1 and 2, and the climb to a2 brings it back to 1.
    int depth = 0;
    for (Node* n = ab[0]; n; n = n->NextInSubtree(ab[0], depth)) {
        order.push_back(n);
        depths.push_back(depth);
    }
    EXPECT_EQ(order, (std::vector<Node*>{ab[0], a[0], a11[0], a[1]}));
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 1}));

    // A leaf alone is its own whole subtree, its siblings notwithstanding.
    EXPECT_EQ(a[0]->NextInSubtree(a[0]), a11[0]);
    EXPECT_EQ(a11[0]->NextInSubtree(a11[0]), nullptr);
    EXPECT_EQ(a[1]->NextInSubtree(a[1]), nullptr);
    // From the top, the walk climbs two levels from a11's last descendant to b.
    EXPECT_EQ(a[1]->NextInSubtree(top.get()), ab[1]);
}

TEST(ListTree, DestroyReturnsLeavesTheParentThenFreesTheSubtree) {
    std::vector<std::string> log;
    auto parent = MakeItem<TProbe>(&log, "parent");
    auto* child = NewItem<TProbe>(&log, "child");
    parent->AppendItem(child);
    auto* sibling = NewItem<TProbe>(&log, "sibling");
    parent->AppendItem(sibling);
    auto* grandchild = NewItem<TProbe>(&log, "grandchild");
    child->AppendItem(grandchild);
    grandchild->AppendItem(NewItem<TProbe>(&log, "leaf"));

    log.clear();
    // The node gets its Return hook and leaves its parent, then the subtree does the same from the
    // top down, while the frees run from the leaf up. child:remove-child can reach the log only
    // because child is still a complete TProbe while its own children leave.
    child->Destroy();
    EXPECT_EQ(log, (std::vector<std::string>{"child:return", "parent:remove-child", "grandchild:return",
                                             "child:remove-child", "leaf:return", "grandchild:remove-child",
                                             "leaf:freed", "grandchild:freed", "child:freed"}));
    EXPECT_EQ(ChildrenOf(parent.get()), std::vector<Node*>{sibling});
    ExpectConsistent(parent.get());

    log.clear();
    parent.reset();
    EXPECT_THAT(log, testing::Contains("sibling:freed"));
}

TEST(ListTree, ClearWithoutFreeDetachesEveryChild) {
    auto parent = MakeItem<Node>();
    const auto kids = AddChildren(parent.get(), 3);
    Node* grandchild = NewItem<Node>();
    kids[0]->AppendItem(grandchild);
    // Without the free flag the children pass back to the caller; kids[0] keeps its grandchild and
    // takes it along when destroyed below.
    parent->ClearItems(false);
    EXPECT_EQ(parent->Count(), 0);
    EXPECT_EQ(parent->First(), nullptr);
    for (Node* k : kids) {
        EXPECT_EQ(k->Parent(), nullptr);
        EXPECT_EQ(k->Next(), nullptr);
        EXPECT_EQ(k->Level(), 0);
        k->Destroy();
    }
}

TEST(ListTree, DebugDumpsTheSubtreeIndentedByLevel) {
    test::DebugCapture capture;
    auto parent = MakeItem<TProbe>();
    auto* child = NewItem<Node>();
    parent->AppendItem(child);
    // Two lines come per node, and the child's text is shifted by one space for its level 1.
    parent->Debug();
    EXPECT_EQ(capture.lines(), (std::vector<UnicodeString>{u"[Unknown] Class TProbe Dump", u"[Unknown] Sub obj count 1",
                                                           u"[Unknown]  Class TDoubleDirLinkListItem Dump",
                                                           u"[Unknown]  Sub obj count 0"}));

    auto other = MakeItem<Node>();
    // The earlier AppendItem ran without the flag under this same capture and left no line, as the
    // exact comparison above shows. From here only the traced call adds lines.
    const size_t before = capture.lines().size();
    other->AppendItem(child, true);
    EXPECT_EQ(capture.lines().size(), before + 4) << "tracing on request only";
}

TEST(LockedList, ListOperationsKeepTheirMeaning) {
    auto list = MakeItem<TCriticalDDLLItem>();
    auto plain = MakeItem<Node>();
    Node* a = NewItem<Node>();
    plain->AppendItem(a);
    // A node can pass straight from an unlocked list to a locked one; it leaves its old parent on
    // the way.
    list->AppendItem(a);
    EXPECT_EQ(plain->Count(), 0);
    Node* b = NewItem<Node>();
    list->InsertItem(b, a);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->CriticalGetItem(0), b);
    list->MoveItem(b, 1);
    EXPECT_EQ(list->CriticalGetItem(1), b);
    list->RemoveItem(a, true);
    ExpectConsistent(list.get());
    list->ClearItems(true);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(list->Created());

    test::DebugCapture capture;
    // The true flag asks for a trace line. Lock and UnLock must be paired, or the list would stay
    // held.
    list->Lock(true);
    list->UnLock(true);
    ASSERT_EQ(capture.lines().size(), 2u);
    // rfind with position 0 can match only at the start, so this compares the prefix and leaves
    // the rest of the line open.
    EXPECT_EQ(capture.lines()[0].rfind(u"[Unknown] Obj Locked : ", 0), 0u);
    EXPECT_EQ(capture.lines()[1].rfind(u"[Unknown] Obj UnLocked : ", 0), 0u);
}

} // namespace
} // namespace kestrin
