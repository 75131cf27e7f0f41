#pragma once
// The one printer of code trees. It knows how every block prints (blocks only keep data) and
// gives a document: the lines, for each line the smali lines it stands for, and typed spans on it
// (keywords, type, method and field names with what they name, registers, literals, labels,
// untranslated text). Everything that shows pseudo-source reads this document.

#include "code/unitCodeDataStruct.h"

#include <vector>

namespace kestrin {

// A piece of a printed line: Start and Length count UTF-16 units of the line's text.
struct TCodeSpan {
    uint32_t Start = 0;
    uint32_t Length = 0;
    TCodeSpanKind Kind = TCodeSpanKind::None;
    // For type, method and field names: what the name stands for ("com.a.B", "com.a.B.count",
    // "com.a.B.run(int,long)"); empty for other spans.
    AnsiString Target;
    // The model's element of that name, where a resolver was given and found one.
    TDoubleDirLinkListItem* Element = nullptr;
};

struct TCodeLine {
    UnicodeString Text;
    // The block that printed the line; none for blank lines and the brace before an else. Valid
    // only while the printed tree lives.
    const TCodeBlock* Block = nullptr;
    // The smali lines the line stands for, first to last; none (0) for braces and blank lines.
    uint32_t First = 0;
    uint32_t Last = 0;
    // The same lines exactly, where they are not one run.
    std::vector<TSmaliLineRange> Ranges;
    std::vector<TCodeSpan> Spans;

    bool HasRange() const { return First != 0; }
};

struct TCodeDocument {
    std::vector<TCodeLine> Lines;
    // Whether printed lines get their spans; a document that is only read as text (searched,
    // written out) goes without them.
    bool WithSpans = true;

    // A line of plain text that stands for no smali line (descriptions, separators).
    void AddText(std::u16string_view Text);
    // The lines, each with its block as object, as the line lists of descriptions take them.
    void AppendTo(TextLines& List) const;
};

// Finds the model's element of a type, method or field name; the model lives above this layer.
class CodeTargetResolver {
public:
    virtual ~CodeTargetResolver() = default;
    virtual TDoubleDirLinkListItem* Resolve(TCodeSpanKind Kind, std::string_view Target) = 0;
};

// What a reader chose to see of the code.
struct CodeView {
    // Debug directives and the annotations inside methods, printed as text where they stand.
    bool Directives = false;
    // Registers as written, without the names debug information gives them.
    bool Registers = false;
    // Java in place of the pseudo-source: variables, expressions and Java's syntax (printed from the
    // class's smali text, by the translation's Java printer, not by PrintCode).
    bool Java = false;

    // Everything the translation keeps, as the code was always printed.
    static CodeView Full() { return CodeView{true, true}; }
};

// The block and its subtree, indented two spaces per level of depth, appended to the document.
void PrintCode(TCodeBlock& Block, TCodeDocument& Document, CodeTargetResolver* Resolver = nullptr,
               const CodeView& View = {});
// Every top-level block of the file.
void PrintCode(TCodeFile& File, TCodeDocument& Document, CodeTargetResolver* Resolver = nullptr,
               const CodeView& View = {});

// The spans of a text no translation marked: registers, numbers, string literals, keywords and
// labels, as byte offsets of the 8-bit text. Exposed for the tests.
std::vector<TCodeMark> LexCodeText(std::string_view Text);

} // namespace kestrin
