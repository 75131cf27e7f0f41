// The process's one copy of each name: the same text gives the same object, from any thread.

#include "foundation/NameTable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrin {
namespace {

TEST(NameTable, TheSameTextIsOneObjectAndOtherTextsAreOthers) {
    const std::string a = "java.lang.String";
    const AnsiString& first = InternName(a);
    const AnsiString& again = InternName(std::string("java.lang.") + "String");
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first, "java.lang.String");
    const AnsiString& other = InternName("java.lang.Strin");
    EXPECT_NE(&other, &first);
    EXPECT_EQ(other, "java.lang.Strin");
    // The empty text is the empty name, which needs no look-up.
    EXPECT_EQ(&InternName(""), &EmptyName());
    EXPECT_TRUE(EmptyName().empty());
}

TEST(NameTable, ThreadsThatInternTheSameNamesAtOnceGetTheSameObjects) {
    constexpr int kThreads = 4;
    constexpr int kNames = 2000;
    std::vector<std::vector<const AnsiString*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &seen] {
            for (int n = 0; n < kNames; ++n)
                seen[static_cast<size_t>(t)].push_back(
                    &InternName("com.k.Name" + std::to_string((n * 7 + t) % kNames)));
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kNames; ++n) {
            const AnsiString* name = seen[static_cast<size_t>(t)][static_cast<size_t>(n)];
            EXPECT_EQ(*name, "com.k.Name" + std::to_string((n * 7 + t) % kNames));
            EXPECT_EQ(name, &InternName(*name));
        }
}

} // namespace
} // namespace kestrin
