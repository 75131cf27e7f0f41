/*
 * Checks, with GoogleTest, the text helpers used to read Smali code: keyword lookups, a bit set of
 * specifiers, string cutting and joining, descriptor decoding and label classification. Most tests
 * walk a table of cases, and SCOPED_TRACE names the row, so a failed EXPECT tells which input
 * broke while the loop goes on. SplitToken and DescriptorToTypeName shorten the string they are
 * given and return what they took off the front, so their tests check both the result and the
 * remainder. The tests share no state and can run in any order.
 */
#include "smali/unitSmaliCommonFunc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------------------------
// Keyword tables and lookups

TEST(SmaliVocabulary, EveryKeywordLooksUpToItsOwnIndex) {
    // Catches duplicated entries (a later keyword would be shadowed) and a lookup that skips an end of the table.
    for (std::size_t i = 1; i < KeywordInspectorText.size(); ++i) {
        // The lookup result is compared with the table position as a number, so each word must sit
        // at the index equal to its enumerator's value. Entry 0 is left out of the loop.
        SCOPED_TRACE(KeywordInspectorText[i]);
        EXPECT_EQ(FindKeywordInspector(KeywordInspectorText[i]), i);
    }
    for (std::size_t i = 1; i < KeywordInsExtText.size(); ++i) {
        // The same rule holds for the second table, whose positions are matched against a separate
        // enumeration.
        SCOPED_TRACE(KeywordInsExtText[i]);
        EXPECT_EQ(FindKeywordInsExt(KeywordInsExtText[i]), i);
    }
}

TEST(SmaliVocabulary, TablesLineUpWithTheirEnumerations) {
    // A missing or swapped entry shifts every later value; probing both ends and a few middles shows it.
    struct InspectorCase {
        std::string_view word;
        TSmaliKeywordInspector value;
    };
    // A leading dot makes a different keyword: "sparse" and ".sparse" have separate enumerators,
    // so the dot must reach the lookup as part of the word.
    const std::vector<InspectorCase> inspectors = {
        {".locals", sckiLocal}, {"invoke", sckiInvoke},   {".array", sckiDotArray},      {"if", sckiIf},
        {"goto", sckiGoto},     {"sparse", sckiSparse},   {".sparse", sckiSparseSwitch}, {"or", sckiOr},
        {"double", sckiDouble}, {".catch", sckiDotCatch},
    };
    for (const auto& c : inspectors) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(FindKeywordInspector(c.word), c.value);
    }

    struct InsExtCase {
        std::string_view word;
        TSmaliKeywordInsExt value;
    };
    // Some entries contain '/' or '-' themselves, such as "static/range" and "result-object". Text
    // cut at those characters before the lookup would find "static" or "result" at best, not the
    // longer keyword.
    const std::vector<InsExtCase> extensions = {
        {"direct", sckieDirect},
        {"static/range", sckieStaticRange},
        {"array-data", sckieArrayData},
        {"result-object", sckieResultObject},
        {"result", sckieResult},
        {"nez", sckieNez},
        {"double", sckieDouble},
        {"result-wide", sckieResultWide},
        {"lt", sckieLt},
    };
    for (const auto& c : extensions) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(FindKeywordInsExt(c.word), c.value);
    }

    // These tables are indexed directly by enumerator, so inserting an enumerator without its
    // text, or the reverse, shifts what follows. The none entries hold an empty text.
    EXPECT_EQ(VisibleText[cbvNone], "");
    EXPECT_EQ(VisibleText[cbvProtected], "protected");
    EXPECT_EQ(VisibleText[cbvPublic], "public");
    EXPECT_EQ(SpecifierText[cbsNone], "");
    EXPECT_EQ(SpecifierText[cbsInterface], "interface");
    EXPECT_EQ(SpecifierText[cbsAnnotation], "annotation");
    EXPECT_EQ(SpecifierText[cbsVarargs], "varargs");
    // The prefixes keep their final underscore. The label tests below depend on this form:
    // "goto_0" is cut just after its last underscore, which leaves "goto_".
    EXPECT_EQ(LabelPrefixText[ltGoto], "goto_");
    EXPECT_EQ(LabelPrefixText[ltTryEnd], "try_end_");
}

TEST(SmaliVocabulary, LookupIsExactAndEachTableStandsAlone) {
    EXPECT_EQ(FindKeywordInspector(""), sckiNone);
    EXPECT_EQ(FindKeywordInsExt(""), sckieNone);

    // Words that occur in both tables resolve within each table on its own.
    EXPECT_EQ(FindKeywordInspector("double"), sckiDouble);
    EXPECT_EQ(FindKeywordInsExt("double"), sckieDouble);
    EXPECT_EQ(FindKeywordInspector("instance"), sckiInstance);
    EXPECT_EQ(FindKeywordInsExt("instance"), sckieInstance);
    EXPECT_EQ(FindKeywordInspector("array"), sckiArray);
    EXPECT_EQ(FindKeywordInsExt("array"), sckieArray);

    // A word of one table only is unknown to the other.
    EXPECT_EQ(FindKeywordInspector("virtual"), sckiNone);
    EXPECT_EQ(FindKeywordInsExt("invoke"), sckieNone);

    // No case folding, no prefix or substring match, no trimming.
    for (std::string_view word : {"Invoke", "INVOKE", "invok", "invoke-virtual", " invoke", "invoke ", "locals"}) {
        // "invoke-virtual" is unknown here although "invoke" is a keyword, so a compound mnemonic
        // has to be split before it is looked up. "locals" fails because the entry is ".locals".
        SCOPED_TRACE(word);
        EXPECT_EQ(FindKeywordInspector(word), sckiNone);
    }
    for (std::string_view word : {"Virtual", "static/", "result-", "array-data-", "l"}) {
        // These are near misses of real entries: "static/" stops short of "static/range",
        // "result-" lies between "result" and "result-wide", and "array-data-" runs one character
        // past "array-data".
        SCOPED_TRACE(word);
        EXPECT_EQ(FindKeywordInsExt(word), sckieNone);
    }

    // An embedded NUL is part of the word, not its end.
    EXPECT_EQ(FindKeywordInspector("if\0x"s), sckiNone);
}

// ---------------------------------------------------------------------------------------------------------------
// TCodeBlockSpecifierSet

TEST(SpecifierSet, BitNumberIsTheSpecifierOrdinal) {
    // These bit patterns are what the pack files hold; they must not drift.
    EXPECT_EQ(TCodeBlockSpecifierSet{}.Bits(), 0x0000);
    // cbsNone has ordinal 0 and so takes bit 0. A set holding just cbsNone is therefore 0x0001 and
    // differs from the empty set, 0x0000.
    EXPECT_EQ((TCodeBlockSpecifierSet{cbsNone}.Bits()), 0x0001);
    // The outer parentheses are needed because the preprocessor would take the comma inside the
    // braces as a separator between macro arguments.
    EXPECT_EQ((TCodeBlockSpecifierSet{cbsNone, cbsStatic}.Bits()), 0x0011);
    // Ordinals 4, 5 and 10 give 0x0010 + 0x0020 + 0x0400 = 0x0430. Reordering the enumeration
    // would change such values and with them the meaning of stored sets.
    EXPECT_EQ((TCodeBlockSpecifierSet{cbsStatic, cbsFinal, cbsSynthetic}.Bits()), 0x0430);
    EXPECT_EQ((TCodeBlockSpecifierSet{cbsVarargs}.Bits()), 0x0800);
    EXPECT_EQ((TCodeBlockSpecifierSet{cbsInterface, cbsAbstract, cbsAnnotation}.Bits()), 0x0086);

    // Checked while compiling, so a constructor or Bits() that is no longer constexpr stops the
    // build instead of failing a test.
    static_assert(TCodeBlockSpecifierSet{cbsConstructor, cbsBridge}.Bits() == 0x0208, "usable in constant expressions");
}

TEST(SpecifierSet, IncludeExcludeContains) {
    TCodeBlockSpecifierSet set;
    EXPECT_TRUE(set.Empty());

    set.Include(cbsFinal);
    // Adding a member twice must equal adding it once. The single Exclude further down then
    // removes it completely, which shows that insertions are not counted.
    set.Include(cbsFinal);
    set.Include(cbsEnum);
    EXPECT_FALSE(set.Empty());
    EXPECT_TRUE(set.Contains(cbsFinal));
    EXPECT_TRUE(set.Contains(cbsEnum));
    EXPECT_FALSE(set.Contains(cbsStatic));
    EXPECT_FALSE(set.Contains(cbsNone));

    set.Exclude(cbsFinal);
    EXPECT_FALSE(set.Contains(cbsFinal));
    EXPECT_TRUE(set.Contains(cbsEnum));
    set.Exclude(cbsVolatile); // not a member: no change
    EXPECT_EQ(set, TCodeBlockSpecifierSet{cbsEnum});

    set.Exclude(cbsEnum);
    EXPECT_TRUE(set.Empty());

    // cbsNone is a member like any other, not "nothing".
    set.Include(cbsNone);
    EXPECT_FALSE(set.Empty());
    EXPECT_TRUE(set.Contains(cbsNone));
}

TEST(SpecifierSet, EqualityIgnoresOrderOfAdding) {
    EXPECT_EQ((TCodeBlockSpecifierSet{cbsAbstract, cbsInterface}), (TCodeBlockSpecifierSet{cbsInterface, cbsAbstract}));
    EXPECT_NE((TCodeBlockSpecifierSet{cbsAbstract}), (TCodeBlockSpecifierSet{cbsAbstract, cbsInterface}));
    EXPECT_NE(TCodeBlockSpecifierSet{}, (TCodeBlockSpecifierSet{cbsNone}));
}

TEST(SpecifierSet, FromBitsKeepsOnlyTheTwelveSpecifiers) {
    const std::vector<std::uint16_t> patterns = {0x0000, 0x0001, 0x0430, 0x0800, 0x0FFF};
    for (std::uint16_t bits : patterns) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(TCodeBlockSpecifierSet::FromBits(bits).Bits(), bits);
    }

    // Ordinals 0 to 11 use the low twelve bits, so 0x0FFF is the largest valid pattern and the top
    // four bits are dropped. For example, 0x8010 loses bit 15 and leaves 0x0010, which is
    // cbsStatic alone.
    EXPECT_EQ(TCodeBlockSpecifierSet::FromBits(0xFFFF).Bits(), 0x0FFF);
    EXPECT_TRUE(TCodeBlockSpecifierSet::FromBits(0xF000).Empty());
    EXPECT_EQ(TCodeBlockSpecifierSet::FromBits(0x8010), TCodeBlockSpecifierSet{cbsStatic});

    const auto all = TCodeBlockSpecifierSet::FromBits(0xFFFF);
    // Counts with an int because an unscoped enumeration has no built-in ++. The loop relies on
    // the ordinals running without gaps from cbsNone to cbsVarargs.
    for (int s = cbsNone; s <= cbsVarargs; ++s)
        EXPECT_TRUE(all.Contains(static_cast<TCodeBlockSpecifier>(s))) << s;
}

TEST(SpecifierSet, OrdinalsBeyondVarargsNeverBecomeMembers) {
    // A damaged file can carry any byte where a specifier ordinal is expected.
    for (int raw : {12, 15, 16, 31, 200, 255}) {
        SCOPED_TRACE(raw);
        const auto stray = static_cast<TCodeBlockSpecifier>(raw);
        TCodeBlockSpecifierSet set{cbsStatic};
        // The ordinal has to be range-checked before it is used as a bit number. Shifting a 32-bit
        // value by 200 is undefined, and a processor that reduces the count modulo 32 would set
        // bit 8, a valid specifier.
        set.Include(stray);
        EXPECT_EQ(set.Bits(), 0x0010);
        EXPECT_FALSE(set.Contains(stray));
        // Removing a stray ordinal must be just as harmless, leaving cbsStatic, 0x0010, in place.
        set.Exclude(stray);
        EXPECT_EQ(set.Bits(), 0x0010);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// SplitToken

TEST(SplitToken, CutsTheFrontTokenAndAlwaysDropsTheDelimiterFromTheRest) {
    struct Case {
        std::string text;
        char delim;
        bool keep;
        std::string token;
        std::string rest;
    };
    // With keep set, the delimiter stays at the end of the token, but it leaves the remainder
    // either way. "{p0, p1} Lx;" cut at '}' thus leaves " Lx;" in both variants, with its leading
    // space untouched.
    const std::vector<Case> cases = {
        {"a b c", ' ', false, "a", "b c"},
        {"{p0, p1} Lx;", '}', true, "{p0, p1}", " Lx;"},
        {"{p0, p1} Lx;", '}', false, "{p0, p1", " Lx;"},
        {"a  b", ' ', false, "a", " b"}, // only the first delimiter goes
        {"a ", ' ', false, "a", ""},
        {"abc", ' ', false, "abc", ""}, // no delimiter: everything is the token
        {"abc", ' ', true, "abc", ""},
        {" abc", ' ', false, "", "abc"}, // starts with the delimiter
        {" abc", ' ', true, " ", "abc"},
        {"", ' ', false, "", ""},
        {"", ' ', true, "", ""},
        {"x\0y"s, '\0', false, "x", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text='" + c.text + "' keep=" + (c.keep ? "1" : "0"));
        // SplitToken changes its argument, so it works on a copy and the const table row stays
        // intact for the comparison.
        std::string text = c.text;
        EXPECT_EQ(SplitToken(text, c.delim, c.keep), c.token);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(SplitToken, RepeatedCutsWalkAnInstructionLine) {
    std::string line = "invoke-virtual {p0, p1}, La/B;->c(I)V";
    EXPECT_EQ(SplitToken(line, ' ', false), "invoke-virtual");
    EXPECT_EQ(SplitToken(line, '}', true), "{p0, p1}");
    // The cut at '}' left ", La/B;->c(I)V", so this one exists to use up the comma and the space.
    // Without it the next token would start with ", ".
    EXPECT_EQ(SplitToken(line, ' ', false), ",");
    // Cutting at '>' splits the "->" arrow in the middle, so the '-' stays at the end of the class
    // token and a caller has to remove it.
    EXPECT_EQ(SplitToken(line, '>', false), "La/B;-");
    EXPECT_EQ(SplitToken(line, '(', false), "c");
    EXPECT_EQ(line, "I)V");
}

// ---------------------------------------------------------------------------------------------------------------
// TrimBlanks

TEST(TrimBlanks, RemovesOnlySpacesAtTheEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Trimming stops at the first character that is not a space, even if it is other whitespace. "
    // \ta\t " loses its outer spaces and keeps both tabs, and a NUL between spaces survives as a
    // one-character string.
    const std::vector<Case> cases = {
        {"   ", ""},          {"", ""},       {"a", "a"},       {"  a b  ", "a b"}, // inner spaces stay
        {"\tx\t", "\tx\t"},                                                         // tabs are not blanks
        {" \ta\t ", "\ta\t"}, {"x\n", "x\n"}, {" \0 "s, "\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text='" + c.text + "'");
        EXPECT_EQ(TrimBlanks(c.text), c.trimmed);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// DescriptorToTypeName

TEST(DescriptorToTypeName, ReadsExactlyOneDescriptor) {
    struct Case {
        std::string text;
        std::string name;
        std::string rest;
    };
    // "[[Ljava/util/Map$Entry;Z" shows the steps: two '[' are counted, the name is read up to ';'
    // with slashes turned into dots, "[][]" is appended, and "Z" is left for the next call. An
    // unknown character is consumed and gives an empty name, so an empty result does not mean that
    // the text has ended.
    const std::vector<Case> cases = {
        {"B", "byte", ""},
        {"C", "char", ""},
        {"D", "double", ""},
        {"F", "float", ""},
        {"I", "int", ""},
        {"J", "long", ""},
        {"S", "short", ""},
        {"V", "void", ""},
        {"Z", "boolean", ""},
        {"IJ", "int", "J"},
        {"[[J", "long[][]", ""},
        {"Ljava/lang/String;I", "java.lang.String", "I"},
        {"[Lcom/a/B;", "com.a.B[]", ""},
        {"[[Ljava/util/Map$Entry;Z", "java.util.Map$Entry[][]", "Z"},
        {"Lcom/a/B", "com.a.B", ""}, // unterminated class name runs to the end
        {"L;I", "", "I"},
        {"[", "[]", ""},
        {"", "", ""},
        {"i", "", ""}, // letters are case-sensitive
        {"?IJ", "", "IJ"},
        {"[[?I", "[][]", "I"},
        {"[L", "[]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text='" + c.text + "'");
        std::string text = c.text;
        EXPECT_EQ(DescriptorToTypeName(text), c.name);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(DescriptorToTypeName, ReadsAParameterListUntilEmpty) {
    std::string parameters = "ILjava/lang/String;[JZ[[Landroid/os/Bundle;";
    std::vector<std::string> names;
    // The loop has no other exit than the text running out, so it depends on each call taking at
    // least one character.
    while (!parameters.empty())
        names.push_back(DescriptorToTypeName(parameters));
    EXPECT_EQ(names,
              (std::vector<std::string>{"int", "java.lang.String", "long[]", "boolean", "android.os.Bundle[][]"}));
}

// Every call on a non-empty text must shorten it; otherwise a caller reading until empty would spin forever.
void ExpectEveryCallConsumes(std::string text) {
    std::size_t calls = 0;
    // If each call removes at least one character, a text of n characters is used up within n
    // calls. The bound keeps the test finite even when that rule is broken.
    const std::size_t limit = text.size();
    while (!text.empty() && calls <= limit) {
        const std::size_t before = text.size();
        DescriptorToTypeName(text);
        ++calls;
        // ASSERT_LT returns from this helper at once, which is why the helper must return void.
        // The calling test carries on with its next text.
        ASSERT_LT(text.size(), before);
    }
    EXPECT_TRUE(text.empty());
}

TEST(DescriptorToTypeName, EndsOnAnyBytes) {
    for (int b = 0; b < 256; ++b) {
        // The counter is an int because an 8-bit type could not reach 256 and the loop would not
        // end.
        const char c = static_cast<char>(b);
        SCOPED_TRACE(b);
        // Puts the byte where the parser may treat it differently: alone, after one or two '[', as
        // the start of a class name, before ';', and repeated. The strings are built from a
        // character and not from a C literal, so byte 0 is kept as content.
        for (const std::string& text : {std::string(1, c), "["s + c, "[[" + std::string(1, c) + "I", "L"s + c,
                                        std::string(1, c) + ";I", std::string(3, c)}) {
            ExpectEveryCallConsumes(text);
        }
    }

    // A deterministic soup weighted towards the characters the routine reacts to.
    std::string soup;
    // The fixed seed gives the same text on each run, so a failure can be reproduced. Unsigned
    // arithmetic wraps modulo 2^32, which is well defined.
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        // Uses the upper half of the state, because the low bits of a generator with a
        // power-of-two modulus repeat after short periods.
        const std::uint32_t r = state >> 16;
        static constexpr char special[] = {'[', 'L', ';', '/', 'I', '\0'};
        soup += (r % 3 == 0) ? special[r % sizeof(special)] : static_cast<char>(r & 0xFF);
    }
    ExpectEveryCallConsumes(soup);
}

// ---------------------------------------------------------------------------------------------------------------
// SplitTrimmed and JoinStrings

TEST(SplitTrimmed, TrimsPiecesAndKeepsInnerEmptyOnes) {
    struct Case {
        std::string text;
        char delim;
        std::vector<std::string> parts;
    };
    // The results match cutting with SplitToken until nothing is left and trimming each piece
    // afterwards. Emptiness is therefore judged before trimming: "" gives no pieces, while three
    // spaces give one empty piece.
    const std::vector<Case> cases = {
        {"p0, p1", ',', {"p0", "p1"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a,", ',', {"a"}},       // a final delimiter adds no empty piece...
        {"a, ,", ',', {"a", ""}}, // ...but a blank piece before it stays
        {",a", ',', {"", "a"}},
        {",", ',', {""}},
        {"", ',', {}},
        {"   ", ',', {""}},
        {" a ,\tb ", ',', {"a", "\tb"}},
        {"v0 .. v5", '.', {"v0", "", "v5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text='" + c.text + "'");
        EXPECT_EQ(SplitTrimmed(c.text, c.delim), c.parts);
    }
}

TEST(JoinStrings, PutsTheSeparatorBetweenParts) {
    struct Case {
        TAnsiStringSet parts;
        std::string sep;
        std::string joined;
    };
    // Despite its name, TAnsiStringSet keeps order and duplicates: two empty parts joined by ","
    // give ",". Empty parts still get their separator.
    const std::vector<Case> cases = {
        {{}, ", ", ""},       {{"a"}, ", ", "a"},       {{"a", "b", "c"}, ", ", "a, b, c"},
        {{"", ""}, ",", ","}, {{"", "x"}, "::", "::x"}, {{"a", "b"}, "", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("joined='" + c.joined + "'");
        EXPECT_EQ(JoinStrings(c.parts, c.sep), c.joined);
    }
}

TEST(JoinStrings, UndoesSplitTrimmedOfANormalisedList) {
    // The round trip works because the list has exactly one space after each comma and does not
    // end in a comma. "a,b" would come back as "a, b", and "a," as "a".
    const std::string list = "p0, , Ljava/lang/String;, v12";
    EXPECT_EQ(JoinStrings(SplitTrimmed(list, ','), ", "), list);
}

// ---------------------------------------------------------------------------------------------------------------
// Labels

TEST(Label, KindAndSuffixComeFromTheLastUnderscore) {
    struct Case {
        std::string label;
        TLabelType type;
        std::string suffix;
    };
    // The text up to and including the last underscore must equal a listed prefix, so
    // "sswitch_data_5" is looked up as "sswitch_data_" and is not mistaken for "sswitch_". ltGoto
    // is also the fallback, so getting it does not prove that the label starts with "goto_".
    const std::vector<Case> cases = {
        {"goto_0", ltGoto, "0"},
        {"cond_1a", ltCond, "1a"},
        {"sswitch_5", ltCase, "5"},
        {"sswitch_data_5", ltSwitchData, "5"},
        {"array_data_0", ltArrayData, "0"},
        {"try_start_3", ltTryStart, "3"},
        {"catch_0", ltCatch, "0"},
        {"try_end_2", ltTryEnd, "2"},
        {"foo", ltGoto, ""},
        {"", ltGoto, ""},
        {"cond_", ltCond, ""},
        {"pswitch_0", ltGoto, "0"},  // unlisted prefixes are plain jump targets
        {"catchall_0", ltGoto, "0"}, // "catch_" is not a prefix match
        {"Cond_1", ltGoto, "1"},
        {"cond_1_x", ltGoto, "x"}, // the cut is at the last "_", so "cond_1_" is unknown
        {"try", ltGoto, ""},
        {"_", ltGoto, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("label='" + c.label + "'");
        EXPECT_EQ(GetLabelType(c.label), c.type);
        // The suffix does not depend on the kind being known: "pswitch_0" still yields "0". It is
        // empty both when there is no underscore and when nothing follows it.
        EXPECT_EQ(GetLabelSuffix(c.label), c.suffix);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// SlashToDot

TEST(SlashToDot, ReplacesEverySlash) {
    // The replacement is one for one, so the length stays the same and doubled or outer slashes
    // each become a dot. Descriptor marks are not interpreted: "Lx;" keeps its 'L' and ';', unlike
    // in DescriptorToTypeName.
    EXPECT_EQ(SlashToDot("java/lang/String"), "java.lang.String");
    EXPECT_EQ(SlashToDot("//a//"), "..a..");
    EXPECT_EQ(SlashToDot("Lx;"), "Lx;");
    EXPECT_EQ(SlashToDot(""), "");
}

} // namespace
} // namespace kestrin
