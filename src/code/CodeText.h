#pragma once
// What travels with the pseudo-source beside its text: the smali lines a block stands for, and the
// names inside an expression that stand for a type, a method or a field. The translation builds
// expressions out of smaller ones (a constant folded into a call, a call into a condition), so an
// expression is a CodeText: its text and the marks on it, which move along when texts are joined.

#include "platform/Text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// ---------------------------------------------------------------------------------------------------
// Smali lines

struct TSmaliLineRange {
    uint32_t First = 0;
    uint32_t Last = 0;
    bool operator==(const TSmaliLineRange&) const = default;
};

// 1-based smali line numbers as sorted ranges that neither overlap nor touch.
class SmaliLineSet {
public:
    bool Empty() const { return ranges_.empty(); }
    uint32_t First() const { return ranges_.empty() ? 0 : ranges_.front().First; }
    uint32_t Last() const { return ranges_.empty() ? 0 : ranges_.back().Last; }
    const std::vector<TSmaliLineRange>& Ranges() const { return ranges_; }
    bool Contains(uint32_t Line) const;

    // Line 0 (no line) is ignored.
    void Add(uint32_t Line) { Add(TSmaliLineRange{Line, Line}); }
    void Add(TSmaliLineRange Range);
    void Add(const SmaliLineSet& Other);
    void Clear() { ranges_.clear(); }

    // The ranges as a record value, and back; a damaged value gives what could be read.
    void Encode(std::string& Bytes) const;
    void Decode(std::string_view Bytes);

    bool operator==(const SmaliLineSet&) const = default;

private:
    std::vector<TSmaliLineRange> ranges_;
};

// ---------------------------------------------------------------------------------------------------
// Marked text

// What a piece of a printed line is.
enum class TCodeSpanKind : uint8_t {
    None,
    Keyword,
    TypeName,
    MethodName,
    FieldName,
    Register,
    StringLiteral,
    Number,
    Label,
    Untranslated,
};

// A name inside a text. Target is what it stands for: a class "com.a.B" (empty when the marked
// text is that name itself), a field "com.a.B.count", a method "com.a.B.run(int,long)".
struct TCodeMark {
    uint32_t Start = 0;
    uint32_t Length = 0;
    TCodeSpanKind Kind = TCodeSpanKind::None;
    AnsiString Target;
    bool operator==(const TCodeMark&) const = default;
};

class CodeText {
public:
    CodeText() = default;
    explicit CodeText(std::string_view Plain) : text_(Plain) {}
    // A whole text that is one name.
    static CodeText Marked(std::string_view Text, TCodeSpanKind Kind, std::string_view Target = {});

    const AnsiString& Text() const { return text_; }
    const std::vector<TCodeMark>& Marks() const { return marks_; }
    bool Empty() const { return text_.empty(); }

    CodeText& operator+=(const CodeText& Other);
    CodeText& operator+=(std::string_view Plain);
    friend CodeText operator+(CodeText Left, const CodeText& Right) { return Left += Right; }
    friend CodeText operator+(CodeText Left, std::string_view Right) { return Left += Right; }
    friend CodeText operator+(std::string_view Left, const CodeText& Right) { return CodeText(Left) += Right; }

    // The pieces between single Delim characters, empty ones included, each with the marks that lie
    // wholly inside it; Join puts them back.
    std::vector<CodeText> Split(char Delim) const;
    static CodeText Join(const std::vector<CodeText>& Parts, std::string_view Separator);

    // Replaces the text; marks survive only where the new text is the old one.
    void Assign(std::string_view Plain);
    void Clear();
    // Marks that do not fit the text are dropped.
    void SetMarks(std::vector<TCodeMark> Marks);

    // The marks as a record value, and back (checked against the text's length).
    void EncodeMarks(std::string& Bytes) const;
    void DecodeMarks(std::string_view Bytes);

    bool operator==(const CodeText&) const = default;

private:
    AnsiString text_;
    std::vector<TCodeMark> marks_;
};

// Marks are encoded and decoded on their own where the text lives elsewhere (a name held as caption).
void EncodeMarks(const std::vector<TCodeMark>& Marks, std::string& Bytes);
std::vector<TCodeMark> DecodeMarks(std::string_view Bytes, size_t TextLength);
std::vector<TCodeMark> FittingMarks(std::vector<TCodeMark> Marks, size_t TextLength);

} // namespace kestrin
