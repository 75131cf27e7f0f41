// The pieces of smali lines, as the smali pane colours them.

#include "app/SmaliLexer.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

using K = SmaliTokenKind;

// Each piece as its text and kind, in order.
std::vector<std::pair<std::u16string, K>> Pieces(std::u16string_view line) {
    // The text of each token is copied out by its start and length, so a case checks both the
    // bounds and the kind. Characters that no token covers leave no trace here: a case sees only
    // what the lexer picked out.
    std::vector<std::pair<std::u16string, K>> pieces;
    for (const SmaliToken& t : LexSmaliLine(line))
        pieces.emplace_back(std::u16string(line.substr(t.Start, t.Length)), t.Kind);
    return pieces;
}

TEST(SmaliLexer, TellsThePiecesOfALineApart) {
    struct Case {
        std::u16string line;
        std::vector<std::pair<std::u16string, K>> pieces;
    };
    // Spaces, commas, braces, the arrow and member names yield no piece: in the invoke line "run"
    // and the plain "V" are absent, while both class descriptors are found. An array type keeps
    // its brackets, so "[I" is a type although a lone "I" is not. A '#' inside quotes opens no
    // comment, and an open quote runs to the line's end.
    const std::vector<Case> cases = {
        {u".method public static f(I)V", {{u".method", K::Directive}}},
        {u"    invoke-virtual {p0, v1}, Lcom/a/B$C;->run(Ljava/lang/String;)V",
         {{u"invoke-virtual", K::Opcode},
          {u"p0", K::Register},
          {u"v1", K::Register},
          {u"Lcom/a/B$C;", K::Type},
          {u"Ljava/lang/String;", K::Type}}},
        {u"    const-string v0, \"a \\\" # b\"  # note",
         {{u"const-string", K::Opcode}, {u"v0", K::Register}, {u"\"a \\\" # b\"", K::String}, {u"# note", K::Comment}}},
        {u"    if-eqz v0, :cond_0", {{u"if-eqz", K::Opcode}, {u"v0", K::Register}, {u":cond_0", K::Label}}},
        {u"    :goto_1", {{u":goto_1", K::Label}}},
        {u".field private a:Ljava/util/Map;", {{u".field", K::Directive}, {u"Ljava/util/Map;", K::Type}}},
        {u"    const/4 v2, -0x1", {{u"const/4", K::Opcode}, {u"v2", K::Register}, {u"-0x1", K::Number}}},
        {u"    new-array v0, v1, [[Ljava/lang/String;",
         {{u"new-array", K::Opcode}, {u"v0", K::Register}, {u"v1", K::Register}, {u"[[Ljava/lang/String;", K::Type}}},
        {u"    check-cast v0, [I", {{u"check-cast", K::Opcode}, {u"v0", K::Register}, {u"[I", K::Type}}},
        {u"    const-string v0, \"unterminated",
         {{u"const-string", K::Opcode}, {u"v0", K::Register}, {u"\"unterminated", K::String}}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        // Narrowing each UTF-16 unit to a char is enough for the trace, as the lines in the table
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        EXPECT_EQ(Pieces(c.line), c.pieces);
    }
}

TEST(SmaliLexer, NamesLeadToWhatTheyStandFor) {
    const std::u16string call = u"    invoke-virtual {p0, v1}, Lcom/a/B;->run(ILjava/lang/String;)V";
    const std::u16string field = u"    iget v0, p0, Lcom/a/B;->count:I";
    // Asks one column past the piece's first character, so the position lies inside the name and
    // not on its edge. The piece must occur in the line: find's npos plus one would wrap to column
    // 0 and test something else.
    const auto at = [](const std::u16string& line, std::u16string_view piece) {
        return SmaliLinkAt(line, static_cast<uint32_t>(line.find(piece) + 1));
    };
    EXPECT_EQ(at(call, u"Lcom/a/B;"), (SmaliLink{TCodeSpanKind::TypeName, "com.a.B"}));
    // The target is spelt as in Java: "(ILjava/lang/String;)V" becomes "(int,java.lang.String)",
    // and the return type is left out.
    EXPECT_EQ(at(call, u"run("), (SmaliLink{TCodeSpanKind::MethodName, "com.a.B.run(int,java.lang.String)"}));
    EXPECT_EQ(at(field, u"count"), (SmaliLink{TCodeSpanKind::FieldName, "com.a.B.count"}));
    // A register and an opcode stand for nothing elsewhere, so they give no link.
    EXPECT_EQ(at(field, u"v0"), std::nullopt);
    EXPECT_EQ(at(call, u"invoke"), std::nullopt);
}

} // namespace
} // namespace kestrin
