#pragma once
// What travels with the pseudo-source beside its text: the smali lines a block stands for, and the
// names inside an expression that stand for a type, a method or a field. The translation builds
// expressions out of smaller ones (a constant folded into a call, a call into a condition), so an
// expression is a CodeText: its text and the marks on it, which move along when texts are joined.

#include "platform/Text.h"

#include <algorithm>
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

// The lines of a smali file that stand for nothing: blank lines, comments, debug directives. A
// block's lines run on across them, so that a statement made of an instruction three lines up and
// the one here is one run.
class QuietLines {
public:
    void Reserve(size_t Lines) { loud_.reserve(Lines); }
    // Lines are told in order, from line 1 on.
    void Tell(bool Quiet) { loud_.push_back((loud_.empty() ? 0 : loud_.back()) + (Quiet ? 0 : 1)); }
    // Whether every line from First to Last is quiet (true for none).
    bool AllQuiet(uint32_t First, uint32_t Last) const {
        if (Last < First)
            return true;
        if (First == 0 || Last > loud_.size())
            return false;
        return loud_[Last - 1] == (First >= 2 ? loud_[First - 2] : 0);
    }

private:
    // For each line, how many lines up to it are not quiet.
    std::vector<uint32_t> loud_;
};

// 1-based smali line numbers as sorted ranges that neither overlap nor touch (nor, where quiet lines
// are given, have only quiet lines between them). Most blocks stand for one run of lines, which is
// kept without a heap allocation.
class SmaliLineSet {
public:
    bool Empty() const { return count_ == 0; }
    uint32_t First() const { return Empty() ? 0 : Data()[0].First; }
    uint32_t Last() const { return Empty() ? 0 : Data()[count_ - 1].Last; }
    std::vector<TSmaliLineRange> Ranges() const { return {Data(), Data() + count_}; }
    template <class Visit> void ForEachRange(Visit visit) const {
        for (const TSmaliLineRange* r = Data(); r != Data() + count_; ++r)
            visit(*r);
    }
    bool Contains(uint32_t Line) const;

    // Line 0 (no line) is ignored.
    void Add(uint32_t Line, const QuietLines* Quiet = nullptr) { Add(TSmaliLineRange{Line, Line}, Quiet); }
    void Add(TSmaliLineRange Range, const QuietLines* Quiet = nullptr);
    void Add(const SmaliLineSet& Other, const QuietLines* Quiet = nullptr);
    void Clear() {
        count_ = 0;
        more_.clear();
    }

    bool operator==(const SmaliLineSet& Other) const {
        return count_ == Other.count_ && std::equal(Data(), Data() + count_, Other.Data());
    }

private:
    // A few runs are kept in place; more go to the heap, all of them.
    static constexpr uint32_t InPlace = 3;
    const TSmaliLineRange* Data() const { return count_ <= InPlace ? inPlace_ : more_.data(); }
    void Store(const TSmaliLineRange* Ranges, uint32_t Count);

    TSmaliLineRange inPlace_[InPlace];
    uint32_t count_ = 0;
    std::vector<TSmaliLineRange> more_;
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
    // Appends in place: text with the marks on it, or one name.
    CodeText& Append(std::string_view Text, const std::vector<TCodeMark>& Marks);
    CodeText& AppendMarked(std::string_view Text, TCodeSpanKind Kind, std::string_view Target = {});
    void ReserveMarks(size_t Count) { marks_.reserve(Count); }
    // Hands text and marks over to fields that keep them apart.
    void MoveTo(AnsiString& Text, std::vector<TCodeMark>& Marks) &&;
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

    bool operator==(const CodeText&) const = default;

private:
    AnsiString text_;
    std::vector<TCodeMark> marks_;
};

// The marks that lie within a text of that length and have a kind; the rest (a damaged file's) go.
std::vector<TCodeMark> FittingMarks(std::vector<TCodeMark> Marks, size_t TextLength);

} // namespace kestrin
