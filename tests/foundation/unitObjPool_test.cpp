/*
 * Checks the object pool, which hands out list items by class, takes them back as idle children of
 * a per-class entry and frees those beyond the entry's capacity. The fixture registers two classes
 * in a fresh pool; tests then get and return objects and read the entry's counters and idle list.
 * An object handed out has no parent, so the test holds it and normally has to return it. A
 * ThreadShelf in scope keeps returned objects to itself until it is destroyed, which is why idle
 * counts are mostly read after its block.
 */
#include "TestSupport.h"

#include "foundation/unitObjPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace kestrin {
namespace {

// Counts its hooks so that the pool's calls can be checked.
class TPooled : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TPooled, TDoubleDirLinkListItem)
public:
    int resets = 0;
    int returns = 0;
    void Reset() override { ++resets; }
    void Return() override { ++returns; }
};
KESTRIN_DEFINE_CLASS(TPooled, 61001)

// Another class, with the same identifier: to the pool they are one type.
class TSameID : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TSameID, TDoubleDirLinkListItem)
};
KESTRIN_DEFINE_CLASS(TSameID, 61001)

class TReserve : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TReserve, TDoubleDirLinkListItem)
};
KESTRIN_DEFINE_CLASS(TReserve, 61002)

// Stands in for the file-content class, whose double registration is traced.
class TEmbedded : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TEmbedded, TDoubleDirLinkListItem)
};
KESTRIN_DEFINE_CLASS(TEmbedded, 1008)

class TUnregistered : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TUnregistered, TDoubleDirLinkListItem)
};
KESTRIN_DEFINE_CLASS(TUnregistered, 61009)

class ObjPool : public testing::Test {
protected:
    void SetUp() override {
        // TEmbedded and TUnregistered are left out, so tests can observe their first contact with
        // the pool.
        pool_->RegisterObjClass(&TPooled::Meta);
        pool_->RegisterObjClass(&TReserve::Meta);
    }
    TObjPool& pool() { return *pool_; }
    TObjClassInfo& entry(uint32_t id) {
        TObjClassInfo* info = pool_->ClassInfo(id);
        EXPECT_NE(info, nullptr);
        return *info;
    }

    ItemPtr<TObjPool> pool_ = MakeItem<TObjPool>();
};

TEST_F(ObjPool, FreshObjectsAreResetByTheConstructorAndByThePool) {
    auto* obj = pool().GetObj<TPooled>(nullptr);
    ASSERT_NE(obj, nullptr);
    // One Reset comes from construction and one from the handout; a recycled object gets only the
    // second.
    EXPECT_EQ(obj->resets, 2);
    EXPECT_EQ(entry(61001).CreateCount(), 1u);
    EXPECT_EQ(entry(61001).RequestCount(), 1u);
    EXPECT_EQ(entry(61001).ClsName(), u"TPooled");
    pool().ReturnObj(obj, nullptr);
}

TEST_F(ObjPool, ReturnedObjectsAreCleanedAndHandedOutAgainInReturnOrder) {
    auto* a = pool().GetObj<TPooled>(nullptr);
    auto* b = pool().GetObj<TPooled>(nullptr);
    pool().ReturnObj(a, nullptr);
    pool().ReturnObj(b, nullptr);
    EXPECT_EQ(a->returns, 1);
    EXPECT_EQ(entry(61001).Count(), 2) << "parked as idle children of the entry";
    // The idle list is first in, first out: a was returned before b, so a leaves first and no
    // third object is made.
    EXPECT_EQ(pool().GetObj<TPooled>(nullptr), a);
    EXPECT_EQ(pool().GetObj<TPooled>(nullptr), b);
    EXPECT_EQ(a->Parent(), nullptr) << "handed out without parent";
    EXPECT_EQ(entry(61001).CreateCount(), 2u);
    // Two gets, two returns and two more gets make 6.
    EXPECT_EQ(entry(61001).AccessCount(), 6u);
    pool().ReturnObj(a, nullptr);
    pool().ReturnObj(b, nullptr);
}

TEST_F(ObjPool, MinimumKeepsAReserveThatIsNeverHandedOut) {
    // With a minimum of 100, an idle object goes out only while more than 100 are parked. After
    // 101 returns the first request leaves exactly 100, so the second has to create object 102.
    pool().SetThreshold(&TReserve::Meta, 100, 5000, false);
    std::vector<TDoubleDirLinkListItem*> objs;
    for (int i = 0; i < 101; ++i)
        objs.push_back(pool().GetObj(61002, nullptr));
    for (auto* o : objs)
        pool().ReturnObj(o, nullptr);
    EXPECT_EQ(entry(61002).Count(), 101);
    EXPECT_EQ(pool().GetObj(61002, nullptr), objs[0]) << "more than 100 idle: the oldest comes back";
    auto* fresh = pool().GetObj(61002, nullptr);
    EXPECT_EQ(std::count(objs.begin(), objs.end(), fresh), 0) << "100 idle stay in reserve";
    EXPECT_EQ(entry(61002).CreateCount(), 102u);
    pool().ReturnObj(objs[0], nullptr);
    pool().ReturnObj(fresh, nullptr);
}

TEST_F(ObjPool, ObjectsBeyondTheCapacityAreFreed) {
    std::vector<TPooled*> objs;
    for (int i = 0; i < 101; ++i)
        objs.push_back(pool().GetObj<TPooled>(nullptr));
    // Returns 1 to 100 are parked; the last one finds the entry at its default maximum of 100 and
    // is freed, so that pointer must not be used after the loop. It still counts as a return.
    for (auto* o : objs)
        pool().ReturnObj(o, nullptr);
    EXPECT_EQ(entry(61001).Count(), 100);
    EXPECT_EQ(entry(61001).FreeCount(), 1u);
    EXPECT_EQ(entry(61001).ReturnCount(), 101u);
    EXPECT_EQ(pool().AvailableObjCount(), 100u);
    pool().FreeAllObj();
    EXPECT_EQ(entry(61001).Count(), 0);
    EXPECT_EQ(pool().AvailableObjCount(), 0u);
}

TEST_F(ObjPool, ReturningATreeReturnsEveryNodeAndDetachesIt) {
    auto holder = MakeItem<TDoubleDirLinkListItem>();
    auto* root = pool().GetObj<TPooled>(nullptr);
    holder->AppendItem(root);
    auto* child = pool().GetObj<TPooled>(nullptr);
    root->AppendItem(child);
    auto* grandchild = pool().GetObj<TPooled>(nullptr);
    child->AppendItem(grandchild);
    root->AppendItem(pool().GetObj<TPooled>(nullptr));

    // Returns children before their parent, so of the four nodes grandchild is parked first and
    // heads the idle list.
    pool().ReturnObj(root, nullptr);
    EXPECT_EQ(holder->Count(), 0);
    EXPECT_EQ(entry(61001).Count(), 4);
    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(grandchild->returns, 1);
    EXPECT_EQ(entry(61001).First(), grandchild) << "children go back before their parents";

    auto* box = pool().GetObj<TPooled>(nullptr);
    // box is a recycled node, the grandchild from the head of the idle list, and still carries the
    // 1 from its earlier return, as Reset does not clear it.
    box->returns = 0;
    box->AppendItem(pool().GetObj<TPooled>(nullptr));
    box->AppendItem(pool().GetObj<TPooled>(nullptr));
    pool().ReturnChildObj(box, nullptr);
    EXPECT_EQ(box->Count(), 0);
    EXPECT_EQ(box->returns, 0) << "the container itself stays";
    pool().ReturnObj(box, nullptr);
}

TEST_F(ObjPool, UnknownIdentifiersGiveNothingAndCountNothing) {
    EXPECT_EQ(pool().GetObj(9999, nullptr), nullptr);
    EXPECT_EQ(pool().ClassInfo(9999), nullptr);
    EXPECT_EQ(pool().GetObj(nullptr, nullptr), nullptr);
    EXPECT_EQ(pool().GetObj(u"TNoSuchClass", nullptr), nullptr);
    EXPECT_EQ(pool().GetObj(70001, nullptr), nullptr) << "an identifier beyond the first table";
    EXPECT_EQ(pool().GetObj(0xABCD0001u, nullptr), nullptr);
    // The one table was made by the registrations in SetUp, whose identifiers both fall in it;
    // asking for 70001 or 0xABCD0001 adds none.
    EXPECT_EQ(pool().Count(), 1) << "lookups make no tables";
}

TEST_F(ObjPool, ReturningAnUnregisteredClassRegistersIt) {
    auto* loose = NewItem<TUnregistered>();
    // Hands ownership to the pool, which makes the missing entry with the default maximum of 100
    // and parks the object there.
    pool().ReturnObj(loose, nullptr);
    EXPECT_EQ(entry(61009).Count(), 1);
    EXPECT_EQ(entry(61009).MaxThreshould(), 100u);
    EXPECT_EQ(pool().GetObj(61009, nullptr), loose);
    pool().ReturnObj(loose, nullptr);
}

TEST_F(ObjPool, SecondRegistrationKeepsTheFirstEntry) {
    test::DebugCapture capture;
    // TSameID carries identifier 61001 like TPooled, so the entry stays as it was and no line is
    // logged.
    pool().RegisterObjClass(&TSameID::Meta);
    EXPECT_EQ(entry(61001).ClsName(), u"TPooled");
    EXPECT_TRUE(capture.lines().empty());

    pool().RegisterObjClass(&TEmbedded::Meta);
    pool().RegisterObjClass(&TEmbedded::Meta);
    EXPECT_EQ(capture.lines(), std::vector<UnicodeString>{u"[Unknown] Registered class has exists TEmbedded"});
}

TEST_F(ObjPool, LookupByClassNameIsExact) {
    auto* obj = pool().GetObj(u"TPooled", nullptr);
    ASSERT_NE(obj, nullptr);
    EXPECT_STREQ(obj->ClassName(), "TPooled");
    EXPECT_EQ(pool().GetObj(u"tpooled", nullptr), nullptr);
    pool().ReturnObj(obj, nullptr);
}

TEST_F(ObjPool, ThresholdsAndSingletons) {
    pool().SetThreshold(61001, 1, 2, true);
    EXPECT_EQ(entry(61001).MinThreshould(), 1u);
    EXPECT_EQ(entry(61001).MaxThreshould(), 2u);
    auto* one = pool().GetObj(61001, nullptr);
    EXPECT_EQ(pool().GetObj(61001, nullptr), one) << "a singleton entry hands out its one instance";
    // Two requests were answered, yet singleton handouts leave this counter at 0.
    EXPECT_EQ(entry(61001).RequestCount(), 0u);
    // TSameID shares 61001, so this reaches the same entry. Besides the limits it swaps the class,
    // unlike RegisterObjClass, which keeps the first.
    pool().SetThreshold(&TSameID::Meta, 0, 100, false);
    EXPECT_EQ(entry(61001).ClsName(), u"TSameID") << "the class form also replaces the class";
    pool().SetThreshold(9998, 1, 1, false);
    EXPECT_EQ(pool().ClassInfo(9998), nullptr);
}

TEST_F(ObjPool, DebugModeCountsPerRequester) {
    pool().SetAllowDebug(true);
    auto requester = MakeItem<TDoubleDirLinkListItem>();
    auto* a = pool().GetObj(61001, requester.get());
    auto* b = pool().GetObj(61001, requester.get());
    // One return names the requester and the other null, so two records arise: the requester's
    // with 2 gets and 1 return, and one for null with 1 return. An index past them gives null.
    pool().ReturnObj(a, requester.get());
    pool().ReturnObj(b, nullptr);
    ASSERT_EQ(entry(61001).ReqRecordCount(), 2);
    EXPECT_EQ(entry(61001).ReqRecord(0)->ReqObj, requester.get());
    EXPECT_EQ(entry(61001).ReqRecord(0)->ReqCount, 2u);
    EXPECT_EQ(entry(61001).ReqRecord(0)->RetCount, 1u);
    EXPECT_EQ(entry(61001).ReqRecord(1)->RetCount, 1u);
    EXPECT_EQ(entry(61001).ReqRecord(2), nullptr);
}

TEST_F(ObjPool, AThreadShelfKeepsWhatItsThreadGivesBackAndGivesItToThePoolAtItsEnd) {
    auto* a = pool().GetObj<TPooled>(nullptr);
    {
        // Needs a name: a temporary would be destroyed at the end of the statement, before any
        // object could be kept on it.
        const TObjPool::ThreadShelf shelf(pool());
        pool().ReturnObj(a, nullptr);
        EXPECT_EQ(entry(61001).Count(), 0) << "kept on the shelf";
        EXPECT_EQ(a->returns, 1);
        EXPECT_EQ(pool().GetObj<TPooled>(nullptr), a) << "handed out from the shelf";
        // Two resets from the first handout plus one from the shelf make 3.
        EXPECT_EQ(a->resets, 3);
        pool().ReturnObj(a, nullptr);
    }
    EXPECT_EQ(entry(61001).Count(), 1) << "given to the pool when the shelf goes";
    EXPECT_EQ(a->Parent(), &entry(61001));
    auto* again = pool().GetObj<TPooled>(nullptr);
    EXPECT_EQ(again, a);
    pool().ReturnObj(again, nullptr);
}

TEST_F(ObjPool, AShelfMakesWhatADryPoolHasNotAndTheCountsComeOutRight) {
    constexpr size_t kObjects = 40;
    std::vector<TPooled*> made;
    {
        const TObjPool::ThreadShelf shelf(pool());
        for (size_t i = 0; i < kObjects; ++i)
            made.push_back(pool().GetObj<TPooled>(nullptr));
        // A set drops duplicates, so a size of 40 shows that no object was handed out twice.
        EXPECT_EQ(std::set<TPooled*>(made.begin(), made.end()).size(), kObjects);
        EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](const TPooled* m) { return m->resets == 2; }))
            << "made and reset as the pool makes them";
        for (TPooled* m : made)
            pool().ReturnObj(m, nullptr);
    }
    // Compared after the shelf is gone, when its objects and counts have reached the entry.
    EXPECT_EQ(entry(61001).CreateCount(), kObjects);
    EXPECT_EQ(entry(61001).RequestCount(), kObjects);
    EXPECT_EQ(entry(61001).ReturnCount(), kObjects);
    EXPECT_EQ(static_cast<size_t>(entry(61001).Count()), kObjects);
}

TEST_F(ObjPool, AShelfLeavesSingletonsAndTheDebugModeToThePool) {
    {
        // The singleton setting stays for the whole test, so the block below uses class 61002
        // instead of 61001.
        pool().SetThreshold(&TPooled::Meta, 0, 100, true);
        const TObjPool::ThreadShelf shelf(pool());
        auto* one = pool().GetObj<TPooled>(nullptr);
        EXPECT_EQ(pool().GetObj<TPooled>(nullptr), one);
    }
    {
        pool().SetAllowDebug(true);
        const TObjPool::ThreadShelf shelf(pool());
        auto requester = MakeItem<TDoubleDirLinkListItem>();
        auto* b = pool().GetObj(61002, requester.get());
        pool().ReturnObj(b, requester.get());
        // In debug mode the return goes past the shelf: the object is parked and the requester
        // recorded while the shelf still exists.
        EXPECT_EQ(entry(61002).Count(), 1) << "parked at once";
        ASSERT_EQ(entry(61002).ReqRecordCount(), 1);
        EXPECT_EQ(entry(61002).ReqRecord(0)->ReqCount, 1u);
        EXPECT_EQ(entry(61002).ReqRecord(0)->RetCount, 1u);
    }
}

TEST_F(ObjPool, MergeTakesOverRegistrationsAndIdleObjects) {
    auto other = MakeItem<TObjPool>();
    other->RegisterObjClass(&TReserve::Meta);
    other->SetThreshold(&TReserve::Meta, 3, 7, false);
    other->RegisterObjClass(&TUnregistered::Meta);
    auto* idle = other->GetObj(61009, nullptr);
    other->ReturnObj(idle, nullptr);

    auto target = MakeItem<TObjPool>();
    // Takes over the registration with its limits 3 and 7 and moves the idle objects; other keeps
    // its entry for 61009, now empty.
    target->Merge(other.get());
    ASSERT_NE(target->ClassInfo(61002), nullptr);
    EXPECT_EQ(target->ClassInfo(61002)->MinThreshould(), 3u);
    EXPECT_EQ(target->ClassInfo(61002)->MaxThreshould(), 7u);
    EXPECT_EQ(other->ClassInfo(61009)->Count(), 0);
    EXPECT_EQ(target->GetObj(61009, nullptr), idle);
    target->ReturnObj(idle, nullptr);
}

TEST_F(ObjPool, DumpsListEveryEntry) {
    // One get and one return give the counts of 1 in the debug dump; the file form leaves out
    // requests and returns.
    auto* obj = pool().GetObj(61001, nullptr);
    pool().ReturnObj(obj, nullptr);
    {
        test::DebugCapture capture;
        pool().DumpToDbg();
        EXPECT_EQ(capture.lines(), (std::vector<UnicodeString>{
                                       u"[Unknown] Start to dump ObjPool", u"[Unknown] ObjArray ID Start 0",
                                       u"[Unknown] Class ID 61001 name TPooled Count 1 Request Count 1 Return count 1",
                                       u"[Unknown] Class ID 61002 name TReserve Count 0 Request Count 0 Return count 0",
                                       u"[Unknown] End dump ObjPool"}));
    }
    test::TempDir dir;
    pool().DumpToFile(dir.u16("pool.txt"));
    std::ifstream in(dir.path() / "pool.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "  ObjArray ID Start :0\n"
                          "    Class ID 61001 name TPooled Count 1\n"
                          "    Class ID 61002 name TReserve Count 0\n");

    test::DebugCapture capture;
    // The folder does not exist, so the file cannot be opened; the call reports that in the log
    // and returns normally.
    pool().DumpToFile(dir.u16("missing-folder/pool.txt"));
    EXPECT_EQ(capture.lines(), std::vector<UnicodeString>{u"[Unknown] ObjPool DumpToFile failed"});
}

TEST_F(ObjPool, ClockCountsCalls) {
    for (int i = 0; i < 5; ++i)
        pool().Clock();
    EXPECT_EQ(pool().TimeCount(), 5u);
}

TEST(GlobalPool, IsOneProcessWideInstance) {
    // GlobalObjPool returns a reference, so equal addresses mean both calls reach the same pool.
    EXPECT_EQ(&GlobalObjPool(), &GlobalObjPool());
}

} // namespace
} // namespace kestrin
