// Several threads writing and reading packs at once share only the pool; several threads marking
// one root is safe. Run under ThreadSanitizer as well.

#include "SamplePacks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrin {
namespace {

TEST(SerialThreads, ParallelFileRoundTripsShareOnlyThePool) {
    test::TempDir dir;
    std::vector<std::thread> threads;
    std::atomic<int> matches{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // A path for each thread, so the threads never meet on disk. The thread number is
            // captured by value because the loop goes on changing its variable while the threads
            // run.
            const UnicodeString path = dir.u16("file" + std::to_string(t));
            for (int round = 0; round < 20; ++round) {
                auto file = MakeItem<TSerialFile>();
                file->AddObj(test::MakeMixedTree());
                // The identifiers of the threads lie in separate ranges, 0 to 19, 100 to 119 and
                // 200 to 219, so a tree mixed up between threads is noticed.
                file->Obj(0)->SetID(static_cast<uint32_t>(100 * t + round));
                file->WriteToFile(path, false);
                auto back = MakeItem<TSerialFile>();
                back->ReadFromFile(path);
                if (back->Count() == 1 && back->Obj(0)->ID() == static_cast<uint32_t>(100 * t + round) &&
                    back->Obj(0)->Count() == 3)
                    matches.fetch_add(1);
            }
        });
    for (auto& t : threads)
        t.join();
    // 3 threads with 20 rounds each.
    EXPECT_EQ(matches.load(), 60);
}

TEST(SerialThreads, SeveralThreadsMayMarkOneRoot) {
    auto root = MakeItem<TSerialFile>();
    std::vector<TStoreList*> branches;
    for (int t = 0; t < 3; ++t) {
        branches.push_back(test::Take<TStoreList>());
        root->AddObj(branches.back());
    }
    test::TempDir dir;
    ASSERT_TRUE(root->WriteToFile(dir.u16("root"), true));
    // Adding the branches had set the flag. It has to be clear here, or the last check would pass
    // without the threads doing anything.
    ASSERT_FALSE(root->Modifyed());
    std::vector<std::thread> threads;
    for (TStoreList* branch : branches)
        threads.emplace_back([branch] {
            // Each value differs from the one before, so each call is a real change that marks the
            // shared root.
            for (uint32_t i = 1; i <= 1000; ++i)
                branch->SetID(i);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(root->Modifyed());
}

} // namespace
} // namespace kestrin
