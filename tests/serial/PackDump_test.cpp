/*
 * Feeds hand-made packs to DumpPack and compares the printed lines, or the offset and reason of
 * the first fault. PackBytes appends the parts of a pack to one string and returns itself, so a
 * pack is written as a chain: Obj opens an object, Field adds a record to the object open at that
 * point, and End closes it. NameOf serves as the class lookup and knows two classes. ShownValue
 * wraps a single value in a small pack, so the value tests need only list bytes and the text
 * expected for them.
 */
#include "serial/PackDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// Writes packs byte by byte, so the tests do not depend on the serial objects they are meant to look into.
class PackBytes {
public:
    // The cast keeps the bit pattern, so the negative markers can share the unsigned writer: -3
    // becomes 0xFFFFFFFD.
    PackBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    PackBytes& U32(uint32_t v) {
        // Lowest byte first whatever the host's byte order: -3 is stored as fd ff ff ff and 1004
        // as ec 03 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            bytes_ += static_cast<char>((v >> shift) & 0xFF);
        return *this;
    }
    PackBytes& Raw(std::string_view b) {
        bytes_ += b;
        return *this;
    }
    // Opening an object takes 8 bytes, marker and class id; closing one takes 4. The offsets in
    // the fault test are sums of these sizes.
    PackBytes& Obj(uint32_t classId) { return I32(-3).U32(classId); }
    PackBytes& End() { return I32(-1); }
    // A record is the marker -2, the tag, the value's length in bytes and the value, so Field(1,
    // "ab") takes 12 + 2 = 14 bytes. The length is not checked against anything, and broken
    // lengths are built with I32 and U32 instead.
    PackBytes& Field(uint32_t tag, std::string_view value) {
        return I32(-2).U32(tag).U32(static_cast<uint32_t>(value.size())).Raw(value);
    }
    // UTF-16LE units with their zero unit, as string fields are stored.
    PackBytes& Utf16Field(uint32_t tag, std::u16string_view text) {
        std::string value;
        for (char16_t u : text) {
            value += static_cast<char>(u & 0xFF);
            value += static_cast<char>(u >> 8);
        }
        return Field(tag, value.append(2, '\0'));
    }
    PackBytes& AnsiField(uint32_t tag, std::string_view text) { return Field(tag, std::string(text) + '\0'); }

    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

// Taking unsigned char lets a test list values above 0x7f, such as 0xd8, without a narrowing error
// where char is signed.
std::string Bytes(std::initializer_list<unsigned char> values) {
    return std::string(values.begin(), values.end());
}

std::string NameOf(uint32_t classId) {
    switch (classId) {
    case 1002:
        return "TStringObj";
    case 1004:
        return "TStoreList";
    default:
        return {};
    }
}

// The line one record with this value prints, inside a root of an unknown class.
std::string ShownValue(std::string_view value) {
    // The builder is a temporary, and str() refers into it; it lives until the whole statement
    // ends, which covers the call to DumpPack.
    const PackDumpResult r = DumpPack(PackBytes().Obj(1).Field(5, value).End().str(), NameOf);
    EXPECT_FALSE(r.Damaged) << r.Reason;
    return r.Lines.size() == 2 ? r.Lines[1] : std::string("<no record line>");
}

TEST(PackDump, PrintsTheTreeWithRecordsBelowTheirObject) {
    // Values with zero bytes are given with their length, since a plain literal would end at the
    // first zero. Field 1000001 has 12 units, because the last character needs a surrogate pair;
    // with the zero unit that makes 26 bytes.
    const std::string pack = PackBytes()
                                 .Obj(1004)
                                 .Field(1000000, std::string("\x07\x00\x00\x00", 4))
                                 .Utf16Field(1000001, u"Übersicht \U0001D11E")
                                 .Obj(1002)
                                 .Utf16Field(1, u"ab")
                                 .AnsiField(10001, "Lcom/example/Main;")
                                 .Obj(4242)
                                 .Field(3, "")
                                 .End()
                                 .End()
                                 .Obj(1002)
                                 .Field(2, std::string(2, '\0'))
                                 .Field(3, std::string(1, '\0'))
                                 .End()
                                 .End()
                                 .str();
    const PackDumpResult r = DumpPack(pack, NameOf);
    EXPECT_FALSE(r.Damaged) << r.Reason;
    // Indentation is two spaces a level, and a record stands one level below its object. Class
    // 4242 prints as ? because NameOf gives an empty name for it. Two zero bytes read as empty
    // UTF-16 text, one zero byte as empty 8-bit text.
    EXPECT_EQ(r.Lines, (std::vector<std::string>{
                           "object 1004 TStoreList",
                           "  field 1000000 len=4 07000000",
                           "  field 1000001 len=26 u\"Übersicht 𝄞\"",
                           "  object 1002 TStringObj",
                           "    field 1 len=6 u\"ab\"",
                           "    field 10001 len=19 \"Lcom/example/Main;\"",
                           "    object 4242 ?",
                           "      field 3 len=0",
                           "  object 1002 TStringObj",
                           "    field 2 len=2 u\"\"",
                           "    field 3 len=1 \"\"",
                       }));
}

TEST(PackDump, RecordsAndChildrenMayComeInAnyOrder) {
    // The record follows a child that is already closed, so it must print at the root's level
    // again, not at the child's. Its value has no terminating zero and shows as hex 78.
    const std::string pack = PackBytes().Obj(1004).Obj(1002).End().Field(1, "x").Obj(7).End().End().str();
    const PackDumpResult r = DumpPack(pack, NameOf);
    EXPECT_FALSE(r.Damaged) << r.Reason;
    EXPECT_EQ(r.Lines, (std::vector<std::string>{"object 1004 TStoreList", "  object 1002 TStringObj",
                                                 "  field 1 len=1 78", "  object 7 ?"}));
}

TEST(PackDump, WithoutANameLookupEveryClassIsUnknown) {
    // 1004 is a class NameOf knows, so the ? can only come from the empty lookup.
    const PackDumpResult r = DumpPack(PackBytes().Obj(1004).End().str(), PackClassNameLookup());
    EXPECT_EQ(r.Lines, std::vector<std::string>{"object 1004 ?"});
}

TEST(PackDump, ValuesThatAreNotCleanTextShowAsHex) {
    struct Case {
        const char* what;
        std::string value;
        std::string shown;
    };
    // Text has to pass as a whole: it ends in a zero unit or byte, has no other zero, and holds no
    // control character or broken sequence. In the lone high surrogate case, 3d d8 is the unit
    // D83D, but the next unit is 0061 and not a low surrogate, so the entire value falls back to
    // hex.
    const std::vector<Case> cases = {
        {"UTF-16 with a control unit", std::string("a\0\t\0b\0\0\0", 8), "6100090062000000"},
        {"UTF-16 with an inner zero unit", std::string("a\0\0\0b\0\0\0", 8), "6100000062000000"},
        {"UTF-16 with a lone high surrogate", Bytes({0x3d, 0xd8, 0x61, 0, 0, 0}), "3dd861000000"},
        {"UTF-16 with a lone low surrogate", std::string("\x00\xdc\0\0", 4), "00dc0000"},
        {"8-bit, invalid UTF-8", std::string("\xc3(\0", 3), "c32800"},
        {"8-bit, overlong slash", std::string("\xc0\xaf\0", 3), "c0af00"},
        {"8-bit, encoded surrogate", std::string("\xed\xa0\x80\0", 4), "eda08000"},
        {"8-bit, sequence cut by the zero byte", std::string("ab\xe2\x82\0", 5), "6162e28200"},
        {"8-bit with DEL", std::string("a\x7f\0", 3), "617f00"},
        {"UTF-16 with a C1 control", std::string("\x9b\0\0\0", 4), "9b000000"},
        {"no terminating zero", "abc", "616263"},
        {"8-bit with an inner zero", std::string("a\0b\0", 4), "61006200"},
        {"a FILETIME", Bytes({0x00, 0x80, 0x3e, 0xd5, 0xde, 0xb1, 0x9d, 0x01}), "00803ed5deb19d01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The length printed is that of the stored value, terminator included, even where the text
        // shown is shorter.
        EXPECT_EQ(ShownValue(c.value), "  field 5 len=" + std::to_string(c.value.size()) + " " + c.shown);
    }
}

TEST(PackDump, StringsAreDecodedAndEscaped) {
    struct Case {
        const char* what;
        std::string value;
        std::string shown;
    };
    // The prefix u tells UTF-16 from 8-bit text. An even length alone does not make a value
    // UTF-16: the first case has 6 bytes, but its last unit is 0063 and not zero, so it is read as
    // 8-bit text.
    const std::vector<Case> cases = {
        {"quote and backslash", std::string("a\"b\\c\0", 6), R"("a\"b\\c")"},
        {"UTF-8 beyond ASCII", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82" + std::string(1, '\0'),
         "\"été € 🙂\""},
        {"UTF-16 surrogate pair", Bytes({0x34, 0xd8, 0x1e, 0xdd, 0, 0}), "u\"𝄞\""},
        {"odd length rules out UTF-16", std::string("ab\0", 3), "\"ab\""},
        // The format carries no types, so a number whose bytes happen to be text reads as text.
        {"a number that reads as UTF-16", std::string("A\0\0\0", 4), "u\"A\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownValue(c.value), "  field 5 len=" + std::to_string(c.value.size()) + " " + c.shown);
    }
}

std::u16string Repeat(char16_t c, std::size_t n) {
    return std::u16string(n, c);
}

// Repeats whole strings, so a character of several bytes or an escape stays in one piece: 77 times
// "ä" is 154 bytes but 77 characters.
std::string Repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Gives the same value bytes as PackBytes::Utf16Field without the record header, which ShownValue
// adds.
std::string Utf16Value(std::u16string_view text) {
    std::string value;
    for (char16_t u : text) {
        value += static_cast<char>(u & 0xFF);
        value += static_cast<char>(u >> 8);
    }
    return value.append(2, '\0');
}

TEST(PackDump, LongValuesAreCutAtEightyCharacters) {
    struct Case {
        const char* what;
        std::string value;
        std::string shown;
    };
    // The limit applies to the content without quotes. Up to 80 characters stay; from 81 on, 77
    // are kept and three dots follow, which makes 80 again. For hex the digits count, not the
    // bytes: 41 bytes give 82 digits, and 77 of them are 38 whole bytes and half of the next.
    const std::vector<Case> cases = {
        {"UTF-16 of 80 code points stays whole", Utf16Value(Repeat(u'\u00e4', 80)), "u\"" + Repeat("ä", 80) + "\""},
        {"UTF-16 of 81 code points, counted as code points", Utf16Value(Repeat(u'\u00e4', 81)),
         "u\"" + Repeat("ä", 77) + "\"..."},
        {"8-bit of 81 characters", std::string(81, 'x') + '\0', "\"" + std::string(77, 'x') + "\"..."},
        {"escapes do not count", std::string(81, '"') + '\0', "\"" + Repeat("\\\"", 77) + "\"..."},
        {"40 bytes of hex stay whole", std::string(40, '\x01'), Repeat("01", 40)},
        {"41 bytes of hex keep 77 digits", std::string(41, '\xab'), Repeat("ab", 38) + "a..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownValue(c.value), "  field 5 len=" + std::to_string(c.value.size()) + " " + c.shown);
    }
}

TEST(PackDump, StopsAtTheFirstFaultAndTellsWhere) {
    struct Case {
        const char* what;
        std::string bytes;
        // Where the faulty item starts, not the byte at which reading failed. A record whose
        // length is cut short is reported at 8, its marker, although the length field itself
        // begins at 16.
        uint64_t offset;
        std::string reason; // a part of it
        std::size_t lines;  // produced before the fault
    };
    // An object left open, 8 bytes long. The cases append to a copy of it, since the builder's
    // methods change the object they are called on.
    const PackBytes root = PackBytes().Obj(1002);
    // The offsets follow from the part sizes. In "unknown marker deeper" the root takes 8 bytes,
    // the child 8 and the record 13, so the bad marker stands at 29. Lengths are judged against
    // the bytes left: length 5 fails when only the 4 bytes of an end marker follow.
    const std::vector<Case> cases = {
        {"empty input", "", 0, "empty input", 0},
        {"shorter than a marker", std::string("\xfd\xff\xff", 3), 0, "marker cut short: only 3 of its 4", 0},
        {"starts with a record", PackBytes().Field(1, "ab").str(), 0, "starts with marker -2 (0xfffffffe)", 0},
        {"starts with foreign data", "PK\x03\x04 and more", 0, "starts with marker 67324752 (0x04034b50)", 0},
        {"class id cut short", std::string("\xfd\xff\xff\xff\xea\x03", 6), 0, "class id cut short: only 2", 0},
        {"unknown marker", PackBytes(root).I32(5).End().str(), 8, "unknown marker 5 (0x00000005)", 1},
        {"unknown marker deeper", PackBytes(root).Obj(1).Field(1, "a").I32(-4).str(), 29, "unknown marker -4", 3},
        {"marker cut short", PackBytes(root).Raw("\xff\xff").str(), 8, "marker cut short: only 2", 1},
        {"record tag cut short", PackBytes(root).I32(-2).Raw("\x01").str(), 8, "record tag cut short: only 1", 1},
        {"record length cut short", PackBytes(root).I32(-2).U32(1).Raw(Bytes({4, 0, 0})).str(), 8,
         "record length cut short: only 3", 1},
        {"record one byte longer than the rest", PackBytes(root).I32(-2).U32(1).U32(5).End().str(), 8,
         "record length 5 exceeds the 4 bytes left", 1},
        {"record length at the top of the range", PackBytes(root).I32(-2).U32(1).U32(0xFFFFFFFF).str(), 8,
         "record length 4294967295 exceeds the 0 bytes left", 1},
        {"ends inside the root", root.str(), 8, "data ends with 1 object still open", 1},
        {"ends inside a child after a record", PackBytes(root).Obj(1).Field(1, "ab").str(), 30,
         "data ends with 2 objects still open", 3},
        {"one byte after the root", PackBytes(root).End().Raw("\n").str(), 12,
         "1 byte after the end of the root object", 1},
        {"a second root", PackBytes(root).End().Obj(1002).End().str(), 12, "12 bytes after the end of the root", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PackDumpResult r = DumpPack(c.bytes, NameOf);
        EXPECT_TRUE(r.Damaged);
        EXPECT_EQ(r.DamageOffset, c.offset);
        EXPECT_NE(r.Reason.find(c.reason), std::string::npos) << r.Reason;
        // A damaged pack still yields the lines of what was read before the fault.
        EXPECT_EQ(r.Lines.size(), c.lines);
    }
}

TEST(PackDump, DeepNestingIsWalkedWithoutRecursionOrQuadraticIndent) {
    // Deep enough that one call per level could exhaust the stack. Two spaces for each level
    // without a limit would add up to about 40 GB of indentation over the 200001 lines.
    constexpr std::size_t kDepth = 200000;
    PackBytes open;
    for (std::size_t i = 0; i < kDepth; ++i)
        open.Obj(1002);
    open.Field(1, "");
    // A copy, because the pack without its end markers is needed again below.
    PackBytes closed(open);
    for (std::size_t i = 0; i < kDepth; ++i)
        closed.End();

    const PackDumpResult r = DumpPack(closed.str(), NameOf);
    EXPECT_FALSE(r.Damaged) << r.Reason;
    ASSERT_EQ(r.Lines.size(), kDepth + 1);
    EXPECT_EQ(r.Lines[0], "object 1002 TStringObj");
    // Level 32 is the last one shown by spaces alone: 32 * 2 = 64.
    EXPECT_EQ(r.Lines[32], std::string(64, ' ') + "object 1002 TStringObj");
    // Past the deepest indent the level is spelled out, so the nesting stays readable.
    EXPECT_EQ(r.Lines[33], std::string(64, ' ') + "[33] object 1002 TStringObj");
    EXPECT_EQ(r.Lines[kDepth], std::string(64, ' ') + "[200000] field 1 len=0");
    const auto longest = std::ranges::max(r.Lines, {}, [](const std::string& line) { return line.size(); }).size();
    // The longest line is an object with a six-digit level: 64 spaces, 9 characters for "[199999]
    // " and 22 for the object make 95.
    EXPECT_LT(longest, 100u);

    const PackDumpResult cut = DumpPack(open.str(), NameOf);
    EXPECT_TRUE(cut.Damaged);
    // With nothing wrong before it, the fault lies at the very end: 200000 * 8 + 12 = 1600012.
    EXPECT_EQ(cut.DamageOffset, open.str().size());
    EXPECT_EQ(cut.Reason, "data ends with 200000 objects still open");
}

} // namespace
} // namespace kestrin
