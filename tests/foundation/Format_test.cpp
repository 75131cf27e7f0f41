/*
 * Pins the exact text Format gives for the directives used here, then for input that does not fit
 * them, where the answer is still a string and no exception. Each case compares the whole result,
 * so padding, sign and letter case all count.
 */
#include "foundation/Format.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(Format, DirectivesAsTheProgramUsesThem) {
    const AnsiString ansi = "MainActivity";
    EXPECT_EQ(Format(u"Name: %s [%s]", {ansi, u"Class"}), u"Name: MainActivity [Class]");
    EXPECT_EQ(Format(u"Param(%d): %s", {0, ""}), u"Param(0): ");
    EXPECT_EQ(Format(u"[%0.4d-%0.2d]", {7, 3}), u"[0007-03]");
    EXPECT_EQ(Format(u"%d|%d", {-42, 4000000000u}), u"-42|4000000000");
    // Here -1 gives its 32-bit pattern, FFFFFFFF, and %x prints capitals just as %X does.
    EXPECT_EQ(Format(u"%x %x %X", {255, -1, 0x1Au}), u"FF FFFFFFFF 1A");
    EXPECT_EQ(Format(u"%5d|%-5s|%.2s", {42, "ab", "abcdef"}), u"   42|ab   |ab");
    EXPECT_EQ(Format(u"100%%", {}), u"100%");
    EXPECT_EQ(Format(u"%p", {reinterpret_cast<const void*>(0xABC)}), u"0000000000000ABC");
    EXPECT_EQ(Format(u"%s", {"\xE4\xB8\xAD"}), u"中") << "8-bit text is read as UTF-8";
}

TEST(Format, OddInputNeverFails) {
    EXPECT_EQ(Format(u"%s and %s", {"one"}), u"one and ") << "a missing argument prints nothing";
    EXPECT_EQ(Format(u"%d", {"text"}), u"0") << "text where a number is expected";
    EXPECT_EQ(Format(u"%s", {17}), u"17") << "a number where text is expected";
    EXPECT_EQ(Format(u"50%", {}), u"50%");
    // Neither %q nor a width without its letter is a directive, so both stay as written.
    EXPECT_EQ(Format(u"%q %5", {1}), u"%q %5");
    EXPECT_EQ(IntToStr(-9), u"-9");
}

} // namespace
} // namespace kestrin
