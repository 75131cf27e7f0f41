#pragma once
// The vocabulary the smali model, the code model and the translation share: instruction keyword tables, label
// kinds, visibility and specifier keywords, primitive type letters, and the small text routines that cut smali
// lines apart. Everything here is constant or stateless, so any thread may use it.

#include "platform/Text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace kestrin {

// First part of an instruction or body directive word ("invoke" of "invoke-virtual").
enum TSmaliKeywordInspector : std::uint8_t {
    sckiNone,
    sckiLocal,
    sckiPrologue,
    sckiLine,
    sckiConst,
    sckiInvoke,
    sckiIPut,
    sckiIGet,
    sckiNew,
    sckiReturn,
    sckiDotArray,
    sckiFill,
    sckiSPut,
    sckiAPut,
    sckiInstance,
    sckiMove,
    sckiIf,
    sckiCheck,
    sckiAdd,
    sckiGoto,
    sckiSparse,
    sckiSGet,
    sckiNop,
    sckiSparseSwitch,
    sckiThrow,
    sckiOr,
    sckiArray,
    sckiMul,
    sckiDiv,
    sckiDouble,
    sckiNeg,
    sckiDotCatch,
    // The instructions the first table left as text, read since.
    sckiAGet,
    sckiSub,
    sckiRem,
    sckiAnd,
    sckiXor,
    sckiShl,
    sckiShr,
    sckiUShr,
    sckiRSub,
    sckiNot,
    sckiInt,
    sckiLong,
    sckiFloat,
    sckiCmp,
    sckiCmpl,
    sckiCmpg,
    sckiDotCatchAll,
    sckiMonitor,
    sckiFilled,
    sckiPacked,
    sckiDotPacked,
};

inline constexpr std::array<std::string_view, 53> KeywordInspectorText = {
    "",       ".locals", ".prologue", ".line",     "const",   "invoke",   "iput",   "iget",    "new",
    "return", ".array",  "fill",      "sput",      "aput",    "instance", "move",   "if",      "check",
    "add",    "goto",    "sparse",    "sget",      "nop",     ".sparse",  "throw",  "or",      "array",
    "mul",    "div",     "double",    "neg",       ".catch",  "aget",     "sub",    "rem",     "and",
    "xor",    "shl",     "shr",       "ushr",      "rsub",    "not",      "int",    "long",    "float",
    "cmp",    "cmpl",    "cmpg",      ".catchall", "monitor", "filled",   "packed", ".packed",
};

static_assert(KeywordInspectorText.size() == sckiDotPacked + 1);

// Remaining part of an instruction word ("virtual" of "invoke-virtual").
enum TSmaliKeywordInsExt : std::uint8_t {
    sckieNone,
    sckieDirect,
    sckieBoolean,
    sckieVoid,
    sckieInstance,
    sckieObject,
    sckieStatic,
    sckieStaticRange,
    sckieVirtual,
    sckieInterface,
    sckieArray,
    sckieData,
    sckieArrayData,
    sckieOf,
    sckieEqz,
    sckieCast,
    sckieResultObject,
    sckieResult,
    sckieGe,
    sckieNez,
    sckieWide,
    sckieSuper,
    sckieSwitch,
    sckieEq,
    sckieNe,
    sckieChar,
    sckieLength,
    sckieDouble,
    sckieResultWide,
    sckieInt,
    sckieFloat,
    sckieLt,
    // The tests the first table left as text, read since.
    sckieLtz,
    sckieGez,
    sckieGtz,
    sckieLez,
    sckieGt,
    sckieLe,
};

inline constexpr std::array<std::string_view, 38> KeywordInsExtText = {
    "",          "direct",      "boolean", "void",       "instance", "object", "static", "static/range",  "virtual",
    "interface", "array",       "data",    "array-data", "of",       "eqz",    "cast",   "result-object", "result",
    "ge",        "nez",         "wide",    "super",      "switch",   "eq",     "ne",     "char",          "length",
    "double",    "result-wide", "int",     "float",      "lt",       "ltz",    "gez",    "gtz",           "lez",
    "gt",        "le",
};

static_assert(KeywordInsExtText.size() == sckieLe + 1);

// Kind of a smali label, read from its prefix up to and including the last "_".
enum TLabelType : std::uint8_t {
    ltGoto,
    ltCond,
    ltCase,
    ltArrayData,
    ltSwitchData,
    ltTryStart,
    ltCatch,
    ltTryEnd,
};

inline constexpr std::array<std::string_view, 8> LabelPrefixText = {
    "goto_", "cond_", "sswitch_", "array_data_", "sswitch_data_", "try_start_", "catch_", "try_end_",
};

static_assert(LabelPrefixText.size() == ltTryEnd + 1);

enum TCodeBlockVisible : std::uint8_t {
    cbvNone,
    cbvPrivate,
    cbvProtected,
    cbvPublic,
};

inline constexpr std::array<std::string_view, 4> VisibleText = {"", "private", "protected", "public"};

static_assert(VisibleText.size() == cbvPublic + 1);

// The value of each specifier is its bit number in a TCodeBlockSpecifierSet.
enum TCodeBlockSpecifier : std::uint8_t {
    cbsNone,
    cbsInterface,
    cbsAbstract,
    cbsConstructor,
    cbsStatic,
    cbsFinal,
    cbsEnum,
    cbsAnnotation,
    cbsVolatile,
    cbsBridge,
    cbsSynthetic,
    cbsVarargs,
};

inline constexpr std::array<std::string_view, 12> SpecifierText = {
    "",     "interface",  "abstract", "constructor", "static",    "final",
    "enum", "annotation", "volatile", "bridge",      "synthetic", "varargs",
};

static_assert(SpecifierText.size() == cbsVarargs + 1);

// Exactly the 16 bits that are packed into model and code files; bits 12-15 never get set, so a damaged
// file or a stray ordinal cannot smuggle a non-existent specifier into a set.
class TCodeBlockSpecifierSet {
public:
    constexpr TCodeBlockSpecifierSet() noexcept = default;
    constexpr TCodeBlockSpecifierSet(std::initializer_list<TCodeBlockSpecifier> specifiers) noexcept {
        for (TCodeBlockSpecifier s : specifiers)
            Include(s);
    }

    constexpr bool Contains(TCodeBlockSpecifier s) const noexcept { return (FBits & Mask(s)) != 0; }
    constexpr void Include(TCodeBlockSpecifier s) noexcept { FBits = static_cast<std::uint16_t>(FBits | Mask(s)); }
    constexpr void Exclude(TCodeBlockSpecifier s) noexcept { FBits = static_cast<std::uint16_t>(FBits & ~Mask(s)); }
    constexpr bool Empty() const noexcept { return FBits == 0; }

    constexpr std::uint16_t Bits() const noexcept { return FBits; }
    static constexpr TCodeBlockSpecifierSet FromBits(std::uint16_t bits) noexcept {
        TCodeBlockSpecifierSet set;
        set.FBits = static_cast<std::uint16_t>(bits & ValidBits);
        return set;
    }

    friend constexpr bool operator==(TCodeBlockSpecifierSet, TCodeBlockSpecifierSet) noexcept = default;

private:
    static constexpr std::uint16_t ValidBits = (1u << (cbsVarargs + 1)) - 1;

    // A specifier beyond cbsVarargs maps to no bit (and never to an oversized shift).
    static constexpr std::uint16_t Mask(TCodeBlockSpecifier s) noexcept {
        return s <= cbsVarargs ? static_cast<std::uint16_t>(1u << s) : std::uint16_t{0};
    }

    std::uint16_t FBits = 0;
};

static_assert(sizeof(TCodeBlockSpecifierSet) == 2);

// Primitive type letters of smali descriptors, paired by index with their Java names.
inline constexpr std::array<char, 9> TypeLetters = {'B', 'C', 'D', 'F', 'I', 'J', 'S', 'V', 'Z'};
inline constexpr std::array<std::string_view, 9> TypeLetterNames = {
    "byte", "char", "double", "float", "int", "long", "short", "void", "boolean",
};

using TAnsiStringSet = std::vector<AnsiString>;

// Exact, case-sensitive; a word found in no entry gives sckiNone / sckieNone.
TSmaliKeywordInspector FindKeywordInspector(std::string_view word) noexcept;
TSmaliKeywordInsExt FindKeywordInsExt(std::string_view word) noexcept;

AnsiString SlashToDot(AnsiString Text);

// Cuts the token before the first Delim off the front of Text. The delimiter always leaves Text; Keep only
// decides whether it ends the token as well. Without a delimiter the whole text is the token.
AnsiString SplitToken(AnsiString& Text, char Delim, bool Keep);

// Reads one descriptor ("I", "[[J", "Ljava/lang/String;") off the front of Text and gives its Java-like name
// ("int", "long[][]", "java.lang.String"). Every call on a non-empty text consumes at least one character.
AnsiString DescriptorToTypeName(AnsiString& Text);
AnsiString DescriptorToTypeName(std::string_view& Text);
// Whether the text is one class descriptor ("Ljava/io/IOException;"), as a .catch line names the class it catches.
bool IsClassDescriptor(std::string_view Text) noexcept;

// Pieces between delimiters, each trimmed of spaces; inner empty pieces stay, one trailing delimiter adds none.
TAnsiStringSet SplitTrimmed(std::string_view Text, char Delim);

// The same pieces as views into Text; the few pieces of an instruction's operands are kept in place.
class TrimmedPieces {
public:
    TrimmedPieces(std::string_view Text, char Delim);
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    std::string_view operator[](std::size_t Index) const noexcept {
        return Index < InPlace ? inPlace_[Index] : more_[Index - InPlace];
    }
    std::string_view back() const noexcept { return (*this)[count_ - 1]; }

private:
    static constexpr std::size_t InPlace = 8;
    std::string_view inPlace_[InPlace];
    std::vector<std::string_view> more_;
    std::size_t count_ = 0;
};

AnsiString JoinStrings(const TAnsiStringSet& Parts, std::string_view Sep);
// The texts one after another.
AnsiString Concat(std::initializer_list<std::string_view> Parts);

// Removes leading and trailing spaces (code 32) only; tabs and other white space stay.
AnsiString TrimBlanks(std::string_view Text);
// The same, as a view into Text.
std::string_view TrimBlanksView(std::string_view Text) noexcept;

// Reads a smali text line by line as the translation counts lines: a line feed ends a line, a
// carriage return before it belongs to the line's end, and every line counts, blank ones included.
class SmaliLineReader {
public:
    explicit SmaliLineReader(std::string_view Text) noexcept : text_(Text) {}
    // The next line, trimmed of spaces, and its 1-based number; false at the end of the text.
    bool Next(std::string_view& Line, std::uint32_t& Number) noexcept {
        if (pos_ >= text_.size())
            return false;
        const char* const begin = text_.data() + pos_;
        const char* const stop = text_.data() + text_.size();
        const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(stop - begin)));
        const char* end = feed ? feed : stop;
        pos_ = static_cast<std::size_t>(end - text_.data()) + 1;
        if (end > begin && end[-1] == '\r')
            --end;
        const char* first = begin;
        while (first < end && *first == ' ')
            ++first;
        while (end > first && end[-1] == ' ')
            --end;
        Line = std::string_view(first, static_cast<std::size_t>(end - first));
        Number = ++number_;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t number_ = 0;
};

// A label without "_" or with a prefix outside LabelPrefixText counts as ltGoto.
TLabelType GetLabelType(std::string_view Label) noexcept;

// The text after the last "_" (empty when there is none).
AnsiString GetLabelSuffix(std::string_view Label);

// Adds a name to a sorted list of names (the labels a method has named so far, a handful); false
// when it is there already.
bool AddName(std::vector<std::string_view>& Sorted, std::string_view Name);

} // namespace kestrin
