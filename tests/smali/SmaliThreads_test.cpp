// Workers mount classes into one root at the same time: the package chain is shared under the
// root's lock, everything below a class belongs to the worker that read it. Run under
// ThreadSanitizer as well; so is a saved model read back on threads.

#include "TestSupport.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "platform/File.h"
#include "smali/unitSmaliClasses.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace kestrin {
namespace {

int CountKind(TDoubleDirLinkListItem* node, uint32_t classID) {
    int count = node->ClassID() == classID ? 1 : 0;
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
        count += CountKind(c, classID);
    return count;
}

TEST(SmaliThreads, WorkersMountIntoSharedPackagesOnce) {
    auto root = MakeItem<TSmaliRoot>();
    constexpr int kWorkers = 3;
    constexpr int kClasses = 300;
    const char* packages[] = {"com.a", "com.b", "com.a.x", "org.z", ""};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kClasses; ++i) {
                auto* cls = GlobalObjPool().GetObj<TSmaliClass>(nullptr);
                const AnsiString name = "C" + std::to_string(w) + "_" + std::to_string(i);
                cls->SetCaption(name);
                const char* package = packages[(w + i) % 5];
                root->MountClass(cls, package);
                // Everything below the class is this worker's alone.
                cls->SetSuperClassName("com.a.C0_0");
                cls->SetDeCompileFileName(platform::AnsiToUnicode(cls->FullName() + ".src"));
                auto* method = GlobalObjPool().GetObj<TSmaliMethod>(nullptr);
                cls->AddObj(method);
                method->SetCaption("run");
                method->SetParamStr("int,com.a.C0_0");
                method->AddInvokeCode("com.a.C0_0.run", "int, com.a.C0_0", "void");
                auto* field = GlobalObjPool().GetObj<TSmaliField>(nullptr);
                cls->AddObj(field);
                field->SetCaption("f");
                field->SetFieldType("com.b.C1_0");
            }
        });
    for (auto& t : workers)
        t.join();

    EXPECT_EQ(CountKind(root.get(), ClassIDs::TSmaliClass), kWorkers * kClasses);
    // com, a, x, b, org, z: each made once however the workers raced.
    EXPECT_EQ(CountKind(root.get(), ClassIDs::TSmaliPackage), 6);
    EXPECT_TRUE(root->Modifyed());
    ASSERT_NE(root->FindSmaliClass("com.a.C0_0"), nullptr);
    ASSERT_NE(root->FindSmaliClass("com.a.x.C1_1"), nullptr);
    EXPECT_EQ(root->FindSmaliClass("C0_4")->Parent(), root->Source());

    root->ResolveAllRef();
    auto* base = root->FindSmaliClass("com.a.C0_0");
    auto* run = root->FindSmaliClass("com.a.C0_0.run");
    ASSERT_NE(run, nullptr);
    int inherits = 0, invokes = 0;
    for (TSmaliReference* ref : base->RefsToMe())
        inherits += ref->RefType() == rtInherite;
    for (TSmaliReference* ref : run->RefsToMe())
        invokes += ref->RefType() == rtInvoke;
    EXPECT_EQ(inherits, kWorkers * kClasses) << "every class, itself included, names it as super class";
    EXPECT_EQ(invokes, kWorkers * kClasses);

    // Saved, and read back on threads and resolved: what it writes again is what was saved, its
    // index of references included.
    test::TempDir dir;
    ASSERT_TRUE(root->WriteToFile(dir.u16("saved"), true));
    auto read = MakeItem<TSmaliRoot>();
    ASSERT_TRUE(read->ReadFromFileOnThreads(dir.u16("saved"), kWorkers, TSmaliRoot::IsFrameClass));
    EXPECT_EQ(CountKind(read.get(), ClassIDs::TSmaliClass), kWorkers * kClasses);
    read->ResolveAllRef(kWorkers);
    ASSERT_TRUE(read->WriteToFile(dir.u16("again"), true));
    std::string saved, again;
    ASSERT_TRUE(platform::ReadWholeFile(dir.u16("saved"), saved));
    ASSERT_TRUE(platform::ReadWholeFile(dir.u16("again"), again));
    EXPECT_TRUE(again == saved);
    GlobalObjPool().ReturnChildObj(read.get(), nullptr);
    GlobalObjPool().ReturnChildObj(root.get(), nullptr);
}

} // namespace
} // namespace kestrin
