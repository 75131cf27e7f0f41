// How every block prints. The lines are the product's face and keep their exact spacing, odd
// spaces included; beside each line go the smali lines it stands for and the typed spans on it.

#include "code/CodePrinter.h"

#include "code/GenericSignature.h"
#include "code/unitCodeObjDef.h"
#include "foundation/unitClassIDDef.h"

#include <algorithm>
#include <array>

namespace kestrin {

// ---------------------------------------------------------------------------------------------------
// The lexer of unmarked text

namespace {

// Turns a tree of code blocks into lines of text with typed spans. PrintCode starts a Printer,
// which walks the tree depth first: a block's head, its children one after the other, then its
// closing line. A LineBuilder gathers each built line as bytes with marks, and LexCodeText marks
// the stretches the translation left unmarked. Emit then adds the indentation, converts to UTF-16
// and moves the marks to UTF-16 columns through UnitMap. The walk shares one piece of state, the
// declaration whose debug names replace registers, which is set on entering a method and put back
// on leaving it.
bool IsIdentifierStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

// Bytes from 0x80 up count as part of a word, so a name with UTF-8 letters stays in one piece
// instead of breaking at each byte.
bool IsIdentifierPart(unsigned char c) {
    return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// The whole word has to fit: "v0" and "p12" are registers, "v" alone and "v1a" are not. The size
// test also keeps all_of from accepting an empty number.
bool IsRegister(std::string_view word) {
    return word.size() >= 2 && (word[0] == 'v' || word[0] == 'p') &&
           std::all_of(word.begin() + 1, word.end(), [](char c) { return IsDigit(static_cast<unsigned char>(c)); });
}

// Compared with case, so both "super" and "Super" have to stand in the list. The array's size is
// written out and has to grow with it.
bool IsKeyword(std::string_view word) {
    static constexpr std::array<std::string_view, 25> keywords = {
        "this",   "Super", "super", "new",   "is",      "instanceof", "null",    "true", "false",
        "return", "throw", "if",    "else",  "while",   "for",        "switch",  "case", "default",
        "break",  "try",   "catch", "class", "extends", "implements", "package",
    };
    return std::find(keywords.begin(), keywords.end(), word) != keywords.end();
}

// The labels smali writers give: a known prefix ending in "_" and a number.
bool IsLabel(std::string_view word) {
    static constexpr std::array<std::string_view, 12> prefixes = {
        "goto_",      "cond_",    "sswitch_", "sswitch_data_", "pswitch_", "pswitch_data_",
        "try_start_", "try_end_", "catch_",   "catchall_",     "array_",   "array_data_",
    };
    // The last underscore splits the word, as some prefixes hold one themselves: "sswitch_data_1f"
    // gives "sswitch_data_" and "1f". The number is read as hexadecimal. A word that ends in the
    // underscore has no number and is no label.
    const size_t underscore = word.rfind('_');
    if (underscore == std::string_view::npos || underscore + 1 == word.size())
        return false;
    const std::string_view prefix = word.substr(0, underscore + 1);
    const std::string_view number = word.substr(underscore + 1);
    return std::find(prefixes.begin(), prefixes.end(), prefix) != prefixes.end() &&
           std::all_of(number.begin(), number.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Whether a "-" at pos is a sign: nothing, an opening bracket, an operator or a space before it.
bool SignAt(std::string_view text, size_t pos) {
    // Without a digit right behind it the "-" is an operator or part of an arrow, as in "a - b" or
    // "->".
    if (pos + 1 >= text.size() || !IsDigit(static_cast<unsigned char>(text[pos + 1])))
        return false;
    if (pos == 0)
        return true;
    // In "v0-1" the character before is "0", so the "-" stays unmarked and "1" becomes a number of
    // its own; in "v0, -1" the sign belongs to the number.
    const char before = text[pos - 1];
    return before == ' ' || before == '(' || before == '[' || before == '{' || before == ',' || before == '=';
}

// Takes a half-open range, end being the first byte after the piece, and stores it as start and
// length. The target stays empty.
void Push(std::vector<TCodeMark>& marks, size_t start, size_t end, TCodeSpanKind kind) {
    marks.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end - start), kind, {}});
}

} // namespace

// The marks come out in ascending order and do not overlap, because each branch moves i forward
// and marks just what it passed; LineBuilder::Lex relies on that. "v0 + 0x1L" gives a register at
// 0 of length 2 and a number at 5 of length 4. Punctuation and unknown words get no mark.
std::vector<TCodeMark> LexCodeText(std::string_view Text) {
    std::vector<TCodeMark> marks;
    size_t i = 0;
    while (i < Text.size()) {
        const auto c = static_cast<unsigned char>(Text[i]);
        const size_t start = i;
        if (c == '"') {
            // A backslash takes the next byte with it, so an escaped quote does not end the
            // literal.
            for (++i; i < Text.size() && Text[i] != '"'; ++i)
                if (Text[i] == '\\')
                    ++i;
            // Steps over the closing quote. An unclosed literal, or one whose last byte is a
            // backslash, has already run to the end or past it, and the minimum brings i back to
            // the end.
            i = std::min(i + 1, Text.size());
            Push(marks, start, i, TCodeSpanKind::StringLiteral);
        } else if (IsDigit(c) || (c == '-' && SignAt(Text, i))) {
            // Numbers as smali writes them: 10, -0x1, 0x1L, 0x7ft, 1.5f.
            for (++i; i < Text.size() && (IsIdentifierPart(static_cast<unsigned char>(Text[i])) || Text[i] == '.'); ++i)
                ;
            Push(marks, start, i, TCodeSpanKind::Number);
        } else if (IsIdentifierStart(c)) {
            // A word that is neither register, keyword nor label is passed over without a mark.
            while (i < Text.size() && IsIdentifierPart(static_cast<unsigned char>(Text[i])))
                ++i;
            const std::string_view word = Text.substr(start, i - start);
            if (IsRegister(word))
                Push(marks, start, i, TCodeSpanKind::Register);
            else if (IsKeyword(word))
                Push(marks, start, i, TCodeSpanKind::Keyword);
            else if (IsLabel(word))
                Push(marks, start, i, TCodeSpanKind::Label);
        } else {
            ++i;
        }
    }
    return marks;
}

// ---------------------------------------------------------------------------------------------------
// Documents

void TCodeDocument::AddText(std::u16string_view Text) {
    // Sets the text alone, so the line belongs to no block and carries no spans.
    TCodeLine line;
    line.Text = Text;
    Lines.push_back(std::move(line));
}

// Spans and smali lines stay behind; the list gets the text and, where there is one, the block as
// the line's object. Blank lines and the brace that closes an if part before its else have no
// block and go in as bare text.
void TCodeDocument::AppendTo(TextLines& List) const {
    for (const TCodeLine& line : Lines)
        if (line.Block)
            List.AddObject(line.Text, line.Block);
        else
            List.Add(line.Text);
}

// ---------------------------------------------------------------------------------------------------
// One line as it is built

namespace {

// Offsets in the marks count bytes from the start of the line without its indentation, which Emit
// adds later. The methods append in the order they are called, and Naming affects just the
// expressions that come after it.
class LineBuilder {
public:
    // Text that is no span: spaces, punctuation.
    LineBuilder& Plain(std::string_view text) {
        text_ += text;
        return *this;
    }
    // One piece of one kind; a name's target may be given, else a type name stands for itself.
    LineBuilder& Word(std::string_view text, TCodeSpanKind kind, std::string_view target = {}) {
        // The mark is taken before the text is appended, while Offset() is still the place where
        // the piece will start. An empty piece leaves no mark, so there are no spans of length
        // zero from here.
        if (!text.empty())
            marks_.push_back({Offset(), static_cast<uint32_t>(text.size()), kind, AnsiString(target)});
        text_ += text;
        return *this;
    }
    LineBuilder& Keyword(std::string_view text) { return Word(text, TCodeSpanKind::Keyword); }
    LineBuilder& Type(std::string_view text) { return Word(text, TCodeSpanKind::TypeName); }
    // A Java type with its type arguments ("java.util.Map<K, ? extends x.V>"): each class name a
    // type name, the wildcard bounds keywords, type variables and punctuation plain.
    LineBuilder& Generic(std::string_view text) {
        // Runs of identifier characters and dots are taken as words. In "? extends x.V" the "?"
        // and the spaces go through one by one, "extends" becomes a keyword and "x.V" a type name.
        size_t i = 0;
        while (i < text.size()) {
            const size_t start = i;
            while (i < text.size() && (IsIdentifierPart(static_cast<unsigned char>(text[i])) || text[i] == '.'))
                ++i;
            // No word starts here, so one byte is copied and passed, which keeps the loop moving.
            if (i == start) {
                Plain(text.substr(i++, 1));
                continue;
            }
            // The dot tells a class from a type variable: "java.util.Map" is marked, while a word
            // without one, such as K, stays plain.
            const std::string_view word = text.substr(start, i - start);
            if (word == "extends" || word == "super")
                Keyword(word);
            else if (word.find('.') != std::string_view::npos)
                Type(word);
            else
                Plain(word);
        }
        return *this;
    }
    // The specifier keywords separated by spaces, as GetSpecfierStr gives them.
    LineBuilder& Keywords(std::string_view words) {
        // The text comes out exactly as it went in, repeated or trailing spaces included, because
        // an empty word adds nothing and the space after it is still written. Empty input ends in
        // the first round.
        size_t start = 0;
        while (start <= words.size()) {
            const size_t space = std::min(words.find(' ', start), words.size());
            Keyword(words.substr(start, space - start));
            if (space == words.size())
                break;
            Plain(" ");
            start = space + 1;
        }
        return *this;
    }
    // Registers in the expressions that follow print as the debug names the declaration gives them
    // at this smali line.
    LineBuilder& Naming(const TCodeDeclaration* names, uint32_t line) {
        // A declaration without debug names counts as none, which spares Place a lookup for each
        // register.
        names_ = names && !names->DebugNames.empty() ? names : nullptr;
        line_ = line;
        return *this;
    }
    // An expression: the translation's marks where it made them, the lexer's in the gaps. Written
    // tells an expression the statement assigns (its registers take the names that begin there).
    LineBuilder& Expression(std::string_view text, const std::vector<TCodeMark>& marks = {}, bool written = false) {
        // The offsets in the marks refer to the text passed in, not to the line being built. They
        // have to lie within it, as substr throws on a start past the end, and the walk below
        // needs them in ascending order.
        std::vector<TCodeMark> given = FittingMarks(marks, text.size());
        std::sort(given.begin(), given.end(), [](const TCodeMark& a, const TCodeMark& b) { return a.Start < b.Start; });
        size_t gap = 0;
        for (const TCodeMark& mark : given) {
            if (mark.Start < gap)
                continue; // overlapping marks of a damaged file: the first one wins
            // With "v0.name + v1" and one mark on "name" (3, length 4), "v0." goes to the lexer,
            // "name" is placed with its given kind, and " + v1" goes to the lexer after the loop.
            Lex(text.substr(gap, mark.Start - gap), written);
            Place(text.substr(mark.Start, mark.Length), mark, written);
            // Counted in the input, since Place may have written a debug name of another length
            // into the line.
            gap = mark.Start + mark.Length;
        }
        Lex(text.substr(gap), written);
        return *this;
    }
    LineBuilder& Expression(const CodeText& text, bool written = false) {
        return Expression(text.Text(), text.Marks(), written);
    }

    // Leading and trailing spaces go, and the spans move with the text.
    void Trim() {
        // A line of spaces only becomes empty, and its marks go too, as they would point past the
        // text.
        const size_t first = text_.find_first_not_of(' ');
        if (first == AnsiString::npos) {
            text_.clear();
            marks_.clear();
            return;
        }
        const size_t last = text_.find_last_not_of(' ');
        // From here on text_ is the shortened line, while first, last and the marks still count in
        // the old one; the loop below moves the marks over.
        text_ = text_.substr(first, last - first + 1);
        // A name made of spaces only (a damaged file's) goes with them; one that ran into them keeps
        // its part that stays.
        std::vector<TCodeMark> kept;
        for (TCodeMark& mark : marks_) {
            // Cuts the mark to the part that stays, with last + 1 as the exclusive end. With two
            // leading spaces, a mark at 2 of length 3 moves to 0 and keeps its length.
            const size_t start = std::max<size_t>(mark.Start, first);
            const size_t end = std::min<size_t>(size_t{mark.Start} + mark.Length, last + 1);
            if (start >= end)
                continue;
            mark.Start = static_cast<uint32_t>(start - first);
            mark.Length = static_cast<uint32_t>(end - start);
            kept.push_back(std::move(mark));
        }
        marks_ = std::move(kept);
    }

    const AnsiString& Text() const { return text_; }
    const std::vector<TCodeMark>& Marks() const { return marks_; }

private:
    uint32_t Offset() const { return static_cast<uint32_t>(text_.size()); }
    void Lex(std::string_view text, bool written) {
        // Copies the bytes between the marks as they are and hands the marked pieces to Place. As
        // in Expression, done counts in the input, because a placed piece may change its length.
        size_t done = 0;
        for (const TCodeMark& mark : LexCodeText(text)) {
            text_ += text.substr(done, mark.Start - done);
            Place(text.substr(mark.Start, mark.Length), mark, written);
            done = mark.Start + mark.Length;
        }
        text_ += text.substr(done);
    }
    // The one place where a register turns into its debug name. The mark keeps its kind, so the
    // name still counts as a register, and its start and length are set anew from what is written:
    // "v10" shown as "count" gets length 5.
    void Place(std::string_view piece, TCodeMark mark, bool written) {
        if (mark.Kind == TCodeSpanKind::Register && names_)
            if (const std::string_view name = names_->NameOf(piece, line_, written); !name.empty())
                piece = name;
        mark.Start = Offset();
        mark.Length = static_cast<uint32_t>(piece.size());
        text_ += piece;
        marks_.push_back(std::move(mark));
    }

    AnsiString text_;
    std::vector<TCodeMark> marks_;
    const TCodeDeclaration* names_ = nullptr;
    uint32_t line_ = 0;
};

// Where a byte of an 8-bit line lands in its UTF-16 text, from one pass over the line (a line may
// carry many marks). A byte of a damaged sequence counts as the one unit its replacement takes;
// where the converter takes a damaged sequence as one, the columns stay within the line.
class UnitMap {
public:
    // In pure ASCII a byte offset is also the UTF-16 offset, so such lines need no table. The text
    // is held as a view and has to outlive the map.
    explicit UnitMap(std::string_view text) : text_(text) {
        ascii_ = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    }
    // The table is built on the first call that needs it. Build leaves at least one entry, so an
    // empty vector means that it has not run. An offset past the end is read as the end.
    uint32_t operator()(uint32_t byte) const {
        if (ascii_)
            return byte;
        if (units_.empty())
            Build();
        return units_[std::min<size_t>(byte, text_.size())];
    }

private:
    // There is one entry more than there are bytes, so that the end of a mark that closes the line
    // can be looked up too. Bytes inside a sequence map to the unit where their character starts:
    // C3 A9 3D gives 0, 0, 1 and the end entry 2.
    void Build() const {
        units_.assign(text_.size() + 1, 0);
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        uint32_t units = 0;
        size_t i = 0;
        while (i < text_.size()) {
            const unsigned char lead = bytes[i];
            // The high bits of the lead byte give the length of the sequence; 0 stands for a byte
            // that cannot start one, such as a stray continuation byte.
            size_t length = lead < 0x80           ? 1
                            : (lead >> 5) == 0x6  ? 2
                            : (lead >> 4) == 0xE  ? 3
                            : (lead >> 3) == 0x1E ? 4
                                                  : 0;
            // A sequence that is cut off or holds a byte that is no continuation is given up, and
            // setting the length to 0 also ends the loop.
            for (size_t k = 1; k < length; ++k)
                if (i + k >= text_.size() || (bytes[i + k] & 0xC0) != 0x80)
                    length = 0;
            // Just the one bad byte is passed, so the bytes after it are looked at again and may
            // start a good sequence.
            if (length == 0)
                length = 1;
            for (size_t k = 0; k < length; ++k)
                units_[i + k] = units;
            // Characters of four bytes lie beyond the basic plane and take a surrogate pair in
            // UTF-16, hence two units.
            units += length == 4 ? 2 : 1;
            i += length;
        }
        units_[text_.size()] = units;
        // The length the converter really gives caps the table, in case it merges damaged bytes
        // that were counted one by one here.
        const uint32_t total = static_cast<uint32_t>(platform::AnsiToUnicode(text_).size());
        for (uint32_t& u : units_)
            u = std::min(u, total);
    }

    std::string_view text_;
    bool ascii_ = true;
    mutable std::vector<uint32_t> units_;
};

// ---------------------------------------------------------------------------------------------------
// The walk

class Printer {
public:
    // Document and resolver are borrowed and have to outlive the printer, whereas the view is
    // copied. The resolver may be null; named spans then get a target but no element.
    Printer(TCodeDocument& document, CodeTargetResolver* resolver, const CodeView& view)
        : document_(document), resolver_(resolver), view_(view) {}

    // The names of the registers of the method the printed blocks belong to.
    void NamesFrom(const TDoubleDirLinkListItem* block) {
        // Needed when a block inside a method is printed by itself, since Print takes names just
        // from methods it meets on the way down. The nearest method counts; without one, registers
        // print as written.
        for (; block; block = block->Parent())
            if (block->ClassID() == ClassIDs::TCodeMethodDef) {
                SetNames(static_cast<const TCodeBlock*>(block)->Declaration());
                return;
            }
    }

    void Print(TCodeBlock& block) {
        // A directive hidden by the view goes with everything below it, as neither its head nor
        // its children are reached.
        if (!view_.Directives && block.ClassID() == ClassIDs::TCodeUnDeCompDef &&
            static_cast<const TCodeUnDeCompDef&>(block).Directive())
            return;
        // Kept so that what follows a method at the same level does not print with that method's
        // names.
        const TCodeDeclaration* outer = names_;
        if (block.ClassID() == ClassIDs::TCodeMethodDef)
            SetNames(block.Declaration());
        // The indentation comes from the block's level in its tree, not from the depth of this
        // call: level 3 gives six spaces even when the block is the first one printed.
        const AnsiString prefix(2 * static_cast<size_t>(block.Level()), ' ');
        Head(block, prefix);
        // A child that is no code block (foreign records in a damaged file) prints nothing.
        for (TDoubleDirLinkListItem* c = block.First(); c; c = c->Next())
            if (TCodeBlock* child = TCodeBlock::AsCode(c))
                Print(*child);
        // Comes after the children, as it closes the brace that Head opened.
        Tail(block, prefix);
        names_ = outer;
    }

private:
    // A line of the block; heads stand for the block's smali lines, closing lines for none.
    void Emit(const TCodeBlock* block, std::string_view prefix, const LineBuilder& line, bool standsForLines) {
        // The indentation and the line are joined before the conversion, so the columns of the
        // spans are counted over the same text the reader sees.
        TCodeLine out;
        AnsiString text(prefix);
        text += line.Text();
        out.Text = platform::AnsiToUnicode(text);
        out.Block = block;
        // The smali range is copied for heads and for those closing lines that stand for code.
        // Other lines keep the defaults but still name their block.
        if (block && standsForLines && !block->SmaliLines().Empty()) {
            out.First = block->SmaliLines().First();
            out.Last = block->SmaliLines().Last();
            out.Ranges = block->SmaliLines().Ranges();
        }
        // Without spans the work ends here: no column table is made and the resolver is not asked.
        // WithSpans therefore has to be set before printing starts.
        if (!document_.WithSpans) {
            document_.Lines.push_back(std::move(out));
            return;
        }
        const UnitMap units(text);
        for (const TCodeMark& mark : line.Marks()) {
            // Marks count from the end of the indentation: with four spaces of it, a mark at byte
            // 7 starts at byte 11 of the text.
            const auto start = static_cast<uint32_t>(prefix.size()) + mark.Start;
            TCodeSpan span;
            span.Start = units(start);
            // The length is the distance between both converted ends, because bytes and units
            // differ: a two-byte letter takes up one unit.
            span.Length = units(start + mark.Length) - span.Start;
            span.Kind = mark.Kind;
            const bool named = mark.Kind == TCodeSpanKind::TypeName || mark.Kind == TCodeSpanKind::MethodName ||
                               mark.Kind == TCodeSpanKind::FieldName;
            if (named) {
                // A name without a target of its own stands for the text it shows, as a fully
                // written type name does.
                span.Target = mark.Target.empty() ? line.Text().substr(mark.Start, mark.Length) : mark.Target;
                if (resolver_)
                    span.Element = resolver_->Resolve(span.Kind, span.Target);
            }
            out.Spans.push_back(std::move(span));
        }
        document_.Lines.push_back(std::move(out));
    }
    // In the register view the names are dropped here, so Place finds none and leaves v0 or p1 as
    // they are.
    void SetNames(const TCodeDeclaration* names) { names_ = view_.Registers ? nullptr : names; }
    // A line of the block, its registers named as they are where the block's statement ends.
    LineBuilder Line(const TCodeBlock& block) const {
        LineBuilder line;
        line.Naming(names_, block.SmaliLines().Empty() ? 0 : block.SmaliLines().Last());
        return line;
    }
    void Blank() { document_.AddText(u""); }
    // The brace names the block it closes but claims none of its smali lines.
    void Closing(const TCodeBlock& block, std::string_view prefix) {
        LineBuilder line;
        Emit(&block, prefix, line.Plain("}"), false);
    }

    void Head(TCodeBlock& block, std::string_view prefix);
    void Tail(TCodeBlock& block, std::string_view prefix);

    void ClassHead(const TCodeClassDef& block, std::string_view prefix);
    void MethodHead(const TCodeMethodDef& block, std::string_view prefix);
    std::string_view ParamName(const TCodeMethodDef& block, std::string_view written) const;
    const TCodeDeclaration* Declared(const TCodeBlock& block) const;
    std::optional<GenericSignature> Signature(const TCodeBlock& block, SignatureOf kind) const;
    void Annotations(const TCodeBlock& block, std::string_view prefix);
    void VarDef(const TCodeVarDef& block, std::string_view prefix);
    void NewInstance(const TCodeNewInstanceDef& block, std::string_view prefix);
    void NewArray(const TCodeNewArrayDef& block, std::string_view prefix);
    void BranchHead(const TCodeConditionBranchDef& block, std::string_view prefix);
    void LoopHead(const TCodeLoopDef& block, std::string_view prefix);
    void CatchHead(const TCodeCatchBlockDef& block, std::string_view prefix);

    TCodeDocument& document_;
    CodeTargetResolver* resolver_;
    CodeView view_;
    // Null means that registers print as written: outside of methods, in the register view, or
    // when the method has no declaration.
    const TCodeDeclaration* names_ = nullptr;
};

// The search starts at the block itself, so a class passed in is its own answer. Null comes back
// when no class encloses it.
const TCodeClassDef* EnclosingClass(const TDoubleDirLinkListItem* block) {
    for (; block; block = block->Parent())
        if (block->ClassID() == ClassIDs::TCodeClassDef)
            return static_cast<const TCodeClassDef*>(block);
    return nullptr;
}

// Gives the name that targets are built from: package "a.b" and class "C" make "a.b.C", and a
// class without a package keeps its bare name. For no class at all the result is empty.
AnsiString ClassFullName(const TCodeClassDef* cls) {
    if (!cls)
        return {};
    const AnsiString name = cls->CodeClassName();
    return cls->PackageName().empty() ? name : cls->PackageName() + "." + name;
}

// Only the direct parent counts. BranchHead and Tail print no line of their own for a branch that
// sits anywhere else.
const TCodeConditionDef* ConditionOf(const TCodeBlock& branch) {
    const TDoubleDirLinkListItem* parent = branch.Parent();
    return parent && parent->ClassID() == ClassIDs::TCodeConditionDef ? static_cast<const TCodeConditionDef*>(parent)
                                                                      : nullptr;
}

// A parameter entry as its type and its name: set apart when made, one "type name" text when read
// back from a file.
std::pair<std::string_view, std::string_view> TypeAndName(const TCodeInvokParam& param) {
    // The views point into the entry, which has to stay alive while they are in use.
    if (!param.ParamType.empty())
        return {param.ParamType, param.ParamName};
    const std::string_view text = param.ParamName;
    // The last space is the split, since a type may hold spaces itself while the name does not.
    // Text without a space is taken as a name with no type.
    const size_t space = text.rfind(' ');
    if (space == std::string_view::npos)
        return {{}, text};
    return {text.substr(0, space), text.substr(space + 1)};
}

void Printer::ClassHead(const TCodeClassDef& block, std::string_view prefix) {
    // The package line claims the same smali lines as the class head, so both lead to the same
    // place.
    if (!block.PackageName().empty()) {
        LineBuilder package;
        package.Keyword("package").Plain(" ").Plain(block.PackageName()).Plain(";");
        Emit(&block, prefix, package, true);
        Blank();
    }
    Annotations(block, prefix);
    const std::optional<GenericSignature> generic = Signature(block, SignatureOf::Class);
    // Not trimmed: without visibility and specifiers the head starts with two spaces.
    LineBuilder head;
    // Visibility and specifiers are separated by fixed spaces even when one of them is empty, and
    // those spaces stay in the line.
    head.Keyword(VisibleText[block.CodeBlockVisible()]).Plain(" ").Keywords(block.GetSpecfierStr(' '));
    head.Plain(" ").Keyword("class").Plain(" ").Word(block.CodeClassName(), TCodeSpanKind::TypeName,
                                                     ClassFullName(&block));
    // With a signature, the type parameters follow the name directly, as in "C<T>", and the raw
    // names of the super class and interfaces give way to the generic ones.
    if (generic) {
        // The signature names the super class with its type arguments, then every interface.
        head.Generic(generic->TypeParameters);
        if (!block.SuperClassName().empty())
            head.Plain(" ").Keyword("extends").Plain(" ").Generic(generic->Types[0]);
        // Index 0 is the super class, so the interfaces begin at 1: three types X, A and B end the
        // head with "implements A, B".
        for (size_t i = 1; i < generic->Types.size(); ++i)
            (i == 1 ? head.Plain(" ").Keyword("implements").Plain(" ") : head.Plain(", ")).Generic(generic->Types[i]);
    } else {
        if (!block.SuperClassName().empty())
            head.Plain(" ").Keyword("extends").Plain(" ").Type(block.SuperClassName());
        if (!block.ImplIntfName().empty())
            head.Plain(" ").Keyword("implements").Plain(" ").Type(block.ImplIntfName());
    }
    head.Plain(" {");
    Emit(&block, prefix, head, true);
}

// What the reader sees of a declaration beside its head: nothing where directives show as text.
const TCodeDeclaration* Printer::Declared(const TCodeBlock& block) const {
    // Keeps annotations, signatures and throws from showing twice, once as directive text and once
    // in Java form. Callers that need the declaration in either view, such as ParamName, ask the
    // block itself.
    return view_.Directives ? nullptr : block.Declaration();
}

std::optional<GenericSignature> Printer::Signature(const TCodeBlock& block, SignatureOf kind) const {
    // An empty result means that the caller prints the raw types. It comes from a missing
    // declaration, an empty signature or the directive view, and also when the reader returns
    // nothing.
    const TCodeDeclaration* declaration = Declared(block);
    if (!declaration || declaration->Signature.empty())
        return std::nullopt;
    return ReadGenericSignature(declaration->Signature, kind);
}

// The declaration's annotations, a line each above its head, standing for their own smali lines.
void Printer::Annotations(const TCodeBlock& block, std::string_view prefix) {
    const TCodeDeclaration* declaration = Declared(block);
    if (!declaration)
        return;
    for (const TCodeAnnotationLine& annotation : declaration->Annotations) {
        const std::string_view text = annotation.Text;
        // Without arguments the position becomes the end of the text and the expression after the
        // name is empty. "@a.B(x=1)" splits into "@", the type "a.B" and the expression "(x=1)".
        const size_t paren = std::min(text.find('('), text.size());
        LineBuilder line;
        line.Plain("@").Type(text.substr(1, paren - 1)).Expression(text.substr(paren));
        Emit(&block, prefix, line, false);
        // Emit has just appended this line without smali lines, and the annotation's own are
        // filled in afterwards. The reference holds until the next line is added.
        TCodeLine& printed = document_.Lines.back();
        printed.First = annotation.First;
        // The maximum keeps the range from ending before it starts.
        printed.Last = std::max(annotation.First, annotation.Last);
    }
}

// A parameter's name in the head: "P1" stands for register p1, which a debug name may name.
std::string_view Printer::ParamName(const TCodeMethodDef& block, std::string_view written) const {
    // "P1" is looked up as "p1". The written name stays in the register view, when it does not
    // begin with "P", and when the debug names have none for that register.
    if (view_.Registers || !block.Declaration() || written.size() < 2 || written[0] != 'P')
        return written;
    const AnsiString reg = "p" + AnsiString(written.substr(1));
    const std::string_view name = block.Declaration()->ParamName(reg);
    return name.empty() ? written : name;
}

void Printer::MethodHead(const TCodeMethodDef& block, std::string_view prefix) {
    Blank();
    Annotations(block, prefix);
    // Not const, because its parameter types may be cleared further down while the type parameters
    // and the result stay in use.
    std::optional<GenericSignature> generic = Signature(block, SignatureOf::Method);
    // May be null, which prints as an empty parameter list.
    const TCodeInvokeParamTable* table = block.FormalParamTable();
    LineBuilder head;
    head.Keyword(VisibleText[block.CodeBlockVisible()]).Plain(" ").Keywords(block.GetSpecfierStr(' ')).Plain(" ");
    if (generic && !generic->TypeParameters.empty())
        head.Generic(generic->TypeParameters).Plain(" ");
    // The signature's result replaces the return type only where the method has one; with an empty
    // return type nothing is printed in its place.
    if (generic && !block.ReturnType().empty())
        head.Generic(generic->Result).Plain(" ");
    else if (!block.ReturnType().empty())
        head.Type(block.ReturnType()).Plain(" ");
    // Parameters the compiler added (an inner class's outer object, an enum's name and place) are
    // not in the signature: its types stand only for lists of the same length.
    if (generic && (!table || generic->Types.size() != static_cast<size_t>(table->Count())))
        generic->Types.clear();
    // The method as the model names it: initialisers print their class's name.
    const TCodeBlockSpecifierSet specifiers = block.CodeBlockSpecifierSet();
    // Used for the target alone: the head shows CodeMethodName, while the span of a constructor
    // leads to "<init>", or to "<clinit>" when it is static.
    AnsiString name = block.CodeMethodName();
    if (specifiers.Contains(cbsConstructor))
        name = specifiers.Contains(cbsStatic) ? "<clinit>" : "<init>";
    // Collects the raw types for the target, joined by commas without spaces, even where the head
    // shows generic ones. A method run(int, java.lang.String) of a.B gets the target
    // "a.B.run(int,java.lang.String)".
    AnsiString types;
    // Built apart from the head because the method's name stands before the parameters in the
    // line, but its target needs all of their types.
    LineBuilder params;
    size_t index = 0;
    // The index moves along with the entry, so each one meets its own type from the signature.
    for (TDoubleDirLinkListItem* c = table ? table->First() : nullptr; c; c = c->Next(), ++index) {
        const auto [type, paramName] = TypeAndName(*static_cast<const TCodeInvokParam*>(c));
        if (c != table->First()) {
            params.Plain(", ");
            types += ',';
        }
        if (generic && index < generic->Types.size())
            params.Generic(generic->Types[index]).Plain(" ");
        else if (!type.empty())
            params.Type(type).Plain(" ");
        params.Plain(ParamName(block, paramName));
        types += type;
    }
    // The target has to be spelled the way the resolver is asked for it: full class name, dot,
    // method name and the types in brackets.
    head.Word(block.CodeMethodName(), TCodeSpanKind::MethodName,
              ClassFullName(EnclosingClass(&block)) + "." + name + "(" + types + ")");
    // The marks made for the types are kept and the names between them go to the lexer. This
    // builder was given no Naming, so the names ParamName chose are not replaced a second time.
    head.Plain("(").Expression(params.Text(), params.Marks()).Plain(")");
    if (const TCodeDeclaration* declaration = Declared(block); declaration && !declaration->Throws.empty())
        head.Plain(" ").Keyword("throws").Plain(" ").Generic(declaration->Throws);
    head.Plain(" {");
    // Trimmed at the ends only: a visibility without specifiers keeps its inner double space.
    head.Trim();
    // Follows Trim, which moves the marks with the text; Emit reads both.
    Emit(&block, prefix, head, true);
}

// Chooses among four shapes: a plain declaration "int v0;", a declaration with " = " and a value,
// an assignment with its type around the name as in "int(v0) = v1;", and a bare "v0 = v1;". The
// lambdas append to the line when they are called, so the order of the calls is the order of the
// text.
void Printer::VarDef(const TCodeVarDef& block, std::string_view prefix) {
    LineBuilder line = Line(block);
    // An assignment prints neither visibility nor specifiers, so this adds nothing for it.
    const auto declaration = [&] {
        if (!block.IsAssign())
            line.Keyword(VisibleText[block.CodeBlockVisible()]).Plain(" ").Keywords(block.GetSpecfierStr(' '));
    };
    // A variable of the class itself is one of its fields.
    const TDoubleDirLinkListItem* parent = block.Parent();
    // A field is marked with its class and name as target. Other names go in as written
    // expressions, so that a register takes the debug name that begins at this statement.
    const auto name = [&] {
        if (parent && parent->ClassID() == ClassIDs::TCodeClassDef)
            line.Word(block.VarName(), TCodeSpanKind::FieldName,
                      ClassFullName(static_cast<const TCodeClassDef*>(parent)) + "." + block.VarName());
        else
            line.Expression(block.VarNameCode(), true);
    };
    // A field prints under its annotations, with the generic type its signature gives.
    std::optional<GenericSignature> generic;
    // Annotations are emitted at once, before the line being built here, which is how they end up
    // above it.
    if (parent && parent->ClassID() == ClassIDs::TCodeClassDef) {
        Annotations(block, prefix);
        generic = Signature(block, SignatureOf::Field);
    }
    const auto type = [&] {
        if (generic)
            line.Generic(generic->Types[0]);
        else
            line.Type(block.VarType());
    };
    // Tested before IsAssign, so an assignment without a value also prints as a declaration.
    if (block.Value().empty()) {
        declaration();
        line.Plain(" ");
        type();
        line.Plain(" ");
        name();
        line.Plain(";");
    } else if (!block.IsAssign()) {
        declaration();
        line.Plain(" ");
        type();
        line.Plain(" ");
        name();
        line.Plain(" = ").Expression(block.ValueCode()).Plain(";");
    } else if (!block.VarType().empty()) {
        line.Type(block.VarType()).Plain("(");
        name();
        line.Plain(") = ").Expression(block.ValueCode()).Plain(";");
    } else {
        name();
        line.Plain(" = ").Expression(block.ValueCode()).Plain(";");
    }
    // Takes off the spaces that an empty visibility or specifier leaves in front. The indentation
    // is safe from it, as Emit adds that later.
    line.Trim();
    Emit(&block, prefix, line, true);
}

void Printer::NewInstance(const TCodeNewInstanceDef& block, std::string_view prefix) {
    LineBuilder line = Line(block);
    // The type is printed even if nothing takes the object; just the name and " = " drop out then.
    if (!block.ClsType().empty())
        line.Type(block.ClsType()).Plain(" ");
    if (!block.instanceName().empty())
        line.Expression(block.instanceName(), {}, true).Plain(" = ");
    line.Keyword("new").Plain(" ");
    // The short name is what shows, but the full class name goes along as target, since the short
    // one would not tell the package.
    line.Word(GetShortClassName(block.ClsType()), TCodeSpanKind::TypeName, block.ClsType());
    line.Plain("(").Expression(block.RealParamCode()).Plain(");");
    Emit(&block, prefix, line, true);
}

// For the array type int[] with base type int the shapes are "new int[]{1, 2};" without a name,
// "int[] v0 = new int[v1];" with a size and "int[] v0 = {1, 2};" with values.
void Printer::NewArray(const TCodeNewArrayDef& block, std::string_view prefix) {
    LineBuilder line = Line(block);
    // An array made with its values that nothing names (a filled-new-array without move-result).
    if (block.instanceName().empty() && !block.InitValue().empty()) {
        line.Keyword("new").Plain(" ").Type(block.ArrayType()).Plain("{").Expression(block.InitValue()).Plain("};");
        Emit(&block, prefix, line, true);
        return;
    }
    line.Type(block.ArrayType()).Plain(" ").Expression(block.instanceName(), {}, true).Plain(" = ");
    // The size is printed only when there are no values, as the list of values settles it.
    if (block.InitValue().empty())
        line.Keyword("new")
            .Plain(" ")
            .Type(block.ArrayBaseType())
            .Plain("[")
            .Expression(block.DimValueCode())
            .Plain("];");
    else
        line.Plain("{").Expression(block.InitValue()).Plain("};");
    Emit(&block, prefix, line, true);
}

// An if's branches print no lines of their own but one: the second branch closes the if part and
// opens the else. The condition's own closing line closes whichever part came last.
void Printer::BranchHead(const TCodeConditionBranchDef& block, std::string_view prefix) {
    const TCodeConditionDef* condition = ConditionOf(block);
    if (!condition)
        return;
    LineBuilder line = Line(block);
    // Each case opens a brace of its own, which Tail closes again.
    if (condition->ConditionSwitch()) {
        line.Keyword("case").Plain(" ").Expression(block.CaseStatement()).Plain(": {");
        Emit(&block, prefix, line, true);
        return;
    }
    // True for the branch that has exactly one before it. The first branch prints nothing, because
    // the condition's head has already opened its brace.
    const bool second = block.Prev() && !block.Prev()->Prev();
    if (second) {
        LineBuilder close;
        // This brace has no block, as it ends the part before while the branch at hand begins with
        // the else.
        Emit(nullptr, prefix, close.Plain("}"), false);
        Emit(&block, prefix, line.Keyword("else").Plain(" {"), true);
    }
}

void Printer::LoopHead(const TCodeLoopDef& block, std::string_view prefix) {
    LineBuilder line = Line(block);
    // The label goes in front of whichever loop head follows, so that a break or continue naming
    // it can be matched by the reader.
    if (!block.LoopLabel().empty())
        line.Word(block.LoopLabel(), TCodeSpanKind::Label).Plain(": ");
    if (block.LoopForm() == TCodeLoopDef::TestLast) {
        // The test is at the bottom: the closing line stands for the loop's smali lines.
        Emit(&block, prefix, line.Keyword("do").Plain(" {"), false);
        return;
    }
    // A loop variable makes it a for, such as "for (v0 = 0; v0 < v1 ; v0 + 1) {"; without one the
    // judge code alone makes a while.
    if (!block.LoopVar().empty()) {
        line.Keyword("for").Plain(" (").Expression(block.LoopVar()).Plain(" = ").Expression(block.InitValue());
        line.Plain("; ").Expression(block.LoopJudgeCode()).Plain(" ; ").Expression(block.IncState()).Plain(") {");
    } else {
        line.Keyword("while").Plain(" (").Expression(block.LoopJudgeCode()).Plain(") {");
    }
    Emit(&block, prefix, line, true);
}

// Handles all four cases of class and variable: "catch (a.E v0) {", "catch (a.E) {", "catch (v0)
// {" and "catch {". The variable counts as written, so it takes the name that begins here.
void Printer::CatchHead(const TCodeCatchBlockDef& block, std::string_view prefix) {
    LineBuilder line = Line(block);
    line.Keyword("catch");
    if (!block.ExceptClass().empty()) {
        line.Plain(" (");
        const std::string_view classes = block.ExceptClass();
        size_t start = 0;
        for (;;) {
            // The classes are split so that each becomes a type name of its own. In "a.E, b.F" the
            // first ends at 3 and the next starts at 5; with no separator left, the end of the
            // text closes the last one.
            const size_t comma = std::min(classes.find(", ", start), classes.size());
            line.Type(classes.substr(start, comma - start));
            if (comma == classes.size())
                break;
            line.Plain(", ");
            start = comma + 2;
        }
        if (!block.ExceptVar().empty())
            line.Plain(" ").Expression(block.ExceptVar(), {}, true);
        line.Plain(")");
    } else if (!block.ExceptVar().empty()) {
        line.Plain(" (").Expression(block.ExceptVar(), {}, true).Plain(")");
    }
    Emit(&block, prefix, line.Plain(" {"), true);
}

// Cases that break share the Emit at the end; cases that return have emitted their lines
// themselves or print none. Every case that opens a brace needs its counterpart in Tail.
void Printer::Head(TCodeBlock& block, std::string_view prefix) {
    LineBuilder line = Line(block);
    switch (block.ClassID()) {
    case ClassIDs::TCodeClassDef:
        return ClassHead(static_cast<const TCodeClassDef&>(block), prefix);
    case ClassIDs::TCodeMethodDef:
        return MethodHead(static_cast<const TCodeMethodDef&>(block), prefix);
    case ClassIDs::TCodeVarDef:
        return VarDef(static_cast<const TCodeVarDef&>(block), prefix);
    case ClassIDs::TCodeArithmeticDef: {
        const auto& b = static_cast<const TCodeArithmeticDef&>(block);
        // Just the result counts as written: in "v0 = v0 + v1;" the left v0 may take a name that
        // begins here, while the operands are looked up as read.
        line.Expression(b.Value(), {}, true).Plain(" = ").Expression(b.Operator1()).Plain(" ");
        line.Expression(b.Ope()).Plain(" ").Expression(b.Operator2()).Plain(";");
        break;
    }
    case ClassIDs::TCodeInvokeDef:
        line.Expression(block.DoOutputCode()).Plain(";");
        break;
    case ClassIDs::TCodeNewInstanceDef:
        return NewInstance(static_cast<const TCodeNewInstanceDef&>(block), prefix);
    case ClassIDs::TCodeNewArrayDef:
        return NewArray(static_cast<const TCodeNewArrayDef&>(block), prefix);
    case ClassIDs::TCodeReturnDef:
        // With nothing to return the line reads "return ;", the space before the semicolon
        // included.
        line.Keyword("return").Plain(" ").Expression(static_cast<const TCodeReturnDef&>(block).instanceName());
        line.Plain(";");
        break;
    case ClassIDs::TCodeThrowDef:
        line.Keyword("throw").Plain(" ").Expression(static_cast<const TCodeThrowDef&>(block).ObjName()).Plain(";");
        break;
    case ClassIDs::TCodeUnDeCompDef:
        // The code goes out as one span and is not lexed, so registers in it keep their smali
        // names.
        line.Word(static_cast<const TCodeUnDeCompDef&>(block).Code(), TCodeSpanKind::Untranslated);
        break;
    case ClassIDs::TCodeConditionDef: {
        const auto& b = static_cast<const TCodeConditionDef&>(block);
        line.Keyword(b.ConditionSwitch() ? "switch" : "if").Plain(" (");
        line.Expression(b.ConditionStatementCode()).Plain(") {");
        break;
    }
    case ClassIDs::TCodeConditionBranchDef:
        return BranchHead(static_cast<const TCodeConditionBranchDef&>(block), prefix);
    case ClassIDs::TCodeLoopDef:
        return LoopHead(static_cast<const TCodeLoopDef&>(block), prefix);
    case ClassIDs::TCodeTryBlockDef:
        line.Keyword("try").Plain(" {");
        break;
    case ClassIDs::TCodeSynchronizedDef: {
        // The object is the one the monitor-enter, the block's first line, names.
        line.Naming(view_.Registers ? nullptr : names_, block.SmaliLines().First());
        line.Keyword("synchronized").Plain(" (");
        line.Expression(static_cast<const TCodeSynchronizedDef&>(block).ObjName()).Plain(") {");
        break;
    }
    case ClassIDs::TCodeGotoDef: {
        const auto& jump = static_cast<const TCodeGotoDef&>(block);
        if (!jump.Shown())
            return;
        const TCodeJumpKind kind = jump.JumpKind();
        // A goto names its label in each case, a break or continue only when it has one: "break;"
        // or "continue goto_3;".
        line.Keyword(kind == TCodeJumpKind::Break ? "break" : kind == TCodeJumpKind::Continue ? "continue" : "goto");
        if (kind == TCodeJumpKind::Goto || !jump.CodeLabel().empty())
            line.Plain(" ").Word(jump.CodeLabel(), TCodeSpanKind::Label);
        line.Plain(";");
        break;
    }
    case ClassIDs::TCodeLabelDef: {
        const auto& label = static_cast<const TCodeLabelDef&>(block);
        // A hidden label loses its line and, by the same test in Tail, its closing brace;
        // statements below it still print.
        if (!label.Shown())
            return;
        // A label with statements is a block they break out of.
        line.Word(label.CodeLabel(), TCodeSpanKind::Label).Plain(label.First() ? ": {" : ":");
        break;
    }
    case ClassIDs::TCodeCatchBlockDef:
        return CatchHead(static_cast<const TCodeCatchBlockDef&>(block), prefix);
    default:
        // Labels, jumps, array data, fills, internal statements and the working blocks print
        // nothing; their children still print one level deeper.
        return;
    }
    // Reached by the cases above that built a single line, which then stands for the block's smali
    // lines.
    Emit(&block, prefix, line, true);
}

// Has to mirror Head: a block whose head opened a brace gets it closed here under the same
// conditions, or the braces of the output no longer pair up.
void Printer::Tail(TCodeBlock& block, std::string_view prefix) {
    switch (block.ClassID()) {
    case ClassIDs::TCodeLoopDef: {
        const auto& loop = static_cast<const TCodeLoopDef&>(block);
        if (loop.LoopForm() != TCodeLoopDef::TestLast)
            return Closing(block, prefix);
        // The naming uses the block's last smali line, which suits the test at the bottom of the
        // loop.
        LineBuilder line = Line(block);
        line.Plain("} ").Keyword("while").Plain(" (").Expression(loop.LoopJudgeCode()).Plain(");");
        Emit(&block, prefix, line, true);
        return;
    }
    case ClassIDs::TCodeLabelDef:
        // Same test as for the brace in the head: shown, and with at least one child.
        if (static_cast<const TCodeLabelDef&>(block).Shown() && block.First())
            Closing(block, prefix);
        return;
    case ClassIDs::TCodeClassDef:
    case ClassIDs::TCodeMethodDef:
    case ClassIDs::TCodeConditionDef:
    case ClassIDs::TCodeTryBlockDef:
    case ClassIDs::TCodeCatchBlockDef:
    case ClassIDs::TCodeSynchronizedDef:
        return Closing(block, prefix);
    case ClassIDs::TCodeConditionBranchDef:
        // Branches of an if end here without a line, as the else or the condition's own closing
        // brace ends them.
        if (const TCodeConditionDef* condition = ConditionOf(block); condition && condition->ConditionSwitch()) {
            if (!static_cast<const TCodeConditionBranchDef&>(block).FallThrough()) {
                LineBuilder line;
                // The two extra spaces put the break one level deeper than the case, because the
                // line is emitted with the branch's own indentation. A case that falls through
                // gets none.
                Emit(&block, prefix, line.Plain("  ").Keyword("break").Plain(";"), false);
            }
            Closing(block, prefix);
        }
        return;
    default:
        return;
    }
}

} // namespace

// Names are sought from the parent up, since Print handles the block itself if it is a method.
// Lines are added to whatever the document already holds.
void PrintCode(TCodeBlock& Block, TCodeDocument& Document, CodeTargetResolver* Resolver, const CodeView& View) {
    Printer printer(Document, Resolver, View);
    printer.NamesFrom(Block.Parent());
    printer.Print(Block);
}

// Prints the file's top-level blocks in order and passes over records that are no code. No names
// are sought beforehand, as each method brings its own.
void PrintCode(TCodeFile& File, TCodeDocument& Document, CodeTargetResolver* Resolver, const CodeView& View) {
    Printer printer(Document, Resolver, View);
    for (TDoubleDirLinkListItem* c = File.First(); c; c = c->Next())
        if (TCodeBlock* block = TCodeBlock::AsCode(c))
            printer.Print(*block);
}

} // namespace kestrin
