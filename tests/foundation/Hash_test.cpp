// The stable hash names saved analyses and stamps code files: a value that changed between versions
// would orphan every analysis a user saved. These values were taken when the hash was introduced.

#include "foundation/Hash.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(StableHash, GivesTheValuesItAlwaysGave) {
    struct Case {
        std::string_view bytes;
        uint64_t hash;
    };
    for (const Case& c : {Case{"", 0}, Case{"a", 0x071717d2d36b6b11ULL}, Case{"/home/u/out", 0x2440d5f12cef27eaULL},
                          Case{"0123456789abcdef0", 0xd6d740ea6bf35f45ULL}}) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(StableHash64(c.bytes), c.hash);
    }
}

TEST(StableHash, EveryByteCounts) {
    // Words and the tail, each byte changed once: the value changes each time.
    const std::string base = "smali/com/a/Base.smali, seventeen+";
    const uint64_t original = StableHash64(base);
    for (size_t i = 0; i < base.size(); ++i) {
        std::string changed = base;
        changed[i] ^= 0x01;
        EXPECT_NE(StableHash64(changed), original) << i;
    }
    EXPECT_NE(StableHash64(base.substr(0, base.size() - 1)), original);
}

} // namespace
} // namespace kestrin
