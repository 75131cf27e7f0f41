/*
 * Splits one line of smali text into coloured pieces, and turns a column of such a line into the
 * name a click there should follow. The lexer makes a single pass from left to right and keeps no
 * state between calls, so a line is understood without its neighbours. Its tokens come out in
 * order and never overlap, while plain names and punctuation are passed over without one. The link
 * lookup runs the same lexer, takes its type descriptors as anchors and reads any member reference
 * that follows one directly from the line.
 */
#include "app/SmaliLexer.h"

#include "decompiler/unitSmaliDeCompiler_Directives.h"
#include "smali/unitSmaliCommonFunc.h"

#include <algorithm>

namespace kestrin {

namespace {

// The "." is left out on purpose: the number and word loops add it themselves, while labels end at
// it. With "-" and "/" counted in, "invoke-direct" and "const/4" are each one word.
bool IsWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' ||
           c == u'/' || c == u'$' || c >= 0x80;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Needs a digit after the letter and nothing but digits to the end: "v0" and "p12" pass, "v" and
// "value" do not.
bool IsRegister(std::u16string_view word) {
    if (word.size() < 2 || (word[0] != u'v' && word[0] != u'p'))
        return false;
    for (size_t i = 1; i < word.size(); ++i)
        if (!IsDigit(word[i]))
            return false;
    return true;
}

void Push(std::vector<SmaliToken>& tokens, size_t start, size_t end, SmaliTokenKind kind) {
    tokens.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end - start), kind});
}

} // namespace

std::vector<SmaliToken> LexSmaliLine(std::u16string_view Line) {
    std::vector<SmaliToken> tokens;
    size_t i = 0;
    bool first = true; // the line's first word names its directive or instruction
    while (i < Line.size()) {
        const char16_t c = Line[i];
        const size_t start = i;
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        if (c == u'#') {
            Push(tokens, start, Line.size(), SmaliTokenKind::Comment);
            break;
        }
        if (c == u'"' || c == u'\'') {
            // A backslash skips the unit after it, so an escaped quote does not end the string.
            // The skip can carry i past the end, hence the clamp below; an unterminated string
            // runs to the end of the line.
            for (++i; i < Line.size() && Line[i] != c; ++i)
                if (Line[i] == u'\\')
                    ++i;
            i = std::min(i + 1, Line.size());
            Push(tokens, start, i, SmaliTokenKind::String);
        } else if (c == u':' && i + 1 < Line.size() && IsWordChar(Line[i + 1]) &&
                   (i == 0 || Line[i - 1] == u' ' || Line[i - 1] == u'\t' || Line[i - 1] == u'{' ||
                    Line[i - 1] == u',')) {
            // A label stands alone or as an operand; "a:I" in a field is a name and its type.
            for (++i; i < Line.size() && IsWordChar(Line[i]); ++i)
                ;
            Push(tokens, start, i, SmaliTokenKind::Label);
        } else if (c == u'L' && !first) {
            // A class descriptor runs to its ";" (names may hold "$", "-" and "/").
            const size_t semicolon = Line.find(u';', i);
            // Whichever comes first decides. In "Loop(Lcom/a/B;)V" the "(" precedes the ";", so
            // "Loop" is a method name and gets no token.
            const size_t stop = Line.find_first_of(u" ,(){}", i);
            if (semicolon != std::u16string_view::npos && (stop == std::u16string_view::npos || semicolon < stop)) {
                i = semicolon + 1;
                Push(tokens, start, i, SmaliTokenKind::Type);
            } else {
                while (i < Line.size() && IsWordChar(Line[i]))
                    ++i;
            }
        } else if (c == u'[' && !first) {
            // All leading brackets belong to the type they wrap: "[[I" is one token of three
            // units, and "[Lcom/a/B;" runs through its ";".
            while (i < Line.size() && Line[i] == u'[')
                ++i;
            if (i < Line.size() && Line[i] == u'L') {
                const size_t semicolon = Line.find(u';', i);
                i = semicolon == std::u16string_view::npos ? Line.size() : semicolon + 1;
            } else if (i < Line.size()) {
                ++i;
            }
            Push(tokens, start, i, SmaliTokenKind::Type);
        } else if (IsDigit(c) || (c == u'-' && i + 1 < Line.size() && IsDigit(Line[i + 1]))) {
            // Taking word characters as well keeps "0x1f", "-1" and "1.5f" whole, with their
            // prefixes and suffixes.
            for (++i; i < Line.size() && (IsWordChar(Line[i]) || Line[i] == u'.'); ++i)
                ;
            Push(tokens, start, i, SmaliTokenKind::Number);
        } else if (c == u'.' || IsWordChar(c)) {
            for (++i; i < Line.size() && (IsWordChar(Line[i]) || Line[i] == u'.'); ++i)
                ;
            const std::u16string_view word = Line.substr(start, i - start);
            if (first)
                Push(tokens, start, i, c == u'.' ? SmaliTokenKind::Directive : SmaliTokenKind::Opcode);
            else if (IsRegister(word))
                Push(tokens, start, i, SmaliTokenKind::Register);
        } else {
            ++i;
        }
        // Blanks skip this line through their continue, so an indented instruction still counts as
        // the first word.
        first = false;
    }
    return tokens;
}

std::optional<SmaliLink> SmaliLinkAt(std::u16string_view Line, uint32_t Column) {
    for (const SmaliToken& token : LexSmaliLine(Line)) {
        // Types starting right of the column cannot hold it; one starting left of it may still own
        // the member under it.
        if (token.Kind != SmaliTokenKind::Type || Column < token.Start)
            continue;
        const size_t typeEnd = size_t{token.Start} + token.Length;
        const std::u16string_view rest = Line.substr(typeEnd);
        if (Column < typeEnd) {
            AnsiString descriptor = platform::UnicodeToAnsi(Line.substr(token.Start, token.Length));
            return SmaliLink{TCodeSpanKind::TypeName, DescriptorToTypeName(descriptor)};
        }
        // From here the column lies past the descriptor, so it can only mean a member of this
        // type.
        if (!rest.starts_with(u"->"))
            continue;
        // The member runs to the end of its reference: a blank, a comma or the line's end.
        const size_t end = std::min(Line.find_first_of(u" ,\t", typeEnd), Line.size());
        if (Column >= end)
            continue;
        // The reference includes the parameter and return types, so a column on "Lcom/c/D;" in
        // "Lcom/a/B;->run(Lcom/c/D;)V" gives the method run, not the class D.
        const AnsiString reference = platform::UnicodeToAnsi(Line.substr(token.Start, end - token.Start));
        // Only a method reference has a parenthesis; a field's has the form "Lcom/a/B;->count:I".
        if (reference.find('(') != AnsiString::npos) {
            const TInvokType method = ParseMethodRef(reference);
            // The key must match the printer's spelling exactly: commas without blanks and no
            // return type, so "run(IJ)V" ends up as "run(int,long)".
            AnsiString target = method.ObjClass + "." + method.MethodName + "(";
            for (size_t i = 0; i < method.ParamTypes.size(); ++i)
                target += (i ? "," : "") + method.ParamTypes[i];
            return SmaliLink{TCodeSpanKind::MethodName, target + ")"};
        }
        const TFieldType field = ParseFieldRef(reference);
        return SmaliLink{TCodeSpanKind::FieldName, field.ObjClass + "." + field.FieldName};
    }
    return std::nullopt;
}

} // namespace kestrin
