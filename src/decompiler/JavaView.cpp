/*
 * Turns one smali class into Java source lines, with marks for spans and with the smali lines that
 * each Java line stands for. The text is translated afresh into a block tree, and the class head,
 * fields and methods are printed from that tree together with a separate reading of the
 * declarations. For a method, the data flow says which values become variables and which go into
 * expressions; a planning pass reshapes the tree and settles where variables are declared, and
 * then statements are written. Planning has to come first because printing reads its tables and
 * marks instructions as printed, so one printer serves one method once. Type names are shortened
 * as they are met, which is why package and import lines are built after the body.
 */
#include "decompiler/JavaView.h"

#include "code/GenericSignature.h"
#include "code/unitCodeObjDef.h"
#include "decompiler/JavaMethod.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "platform/Text.h"
#include "smali/unitSmaliCommonFunc.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace kestrin {

namespace java {
bool IsJavaKeyword(std::string_view Name);
}

namespace {

using namespace java;

// ---------------------------------------------------------------------------------------------------
// Pieces of text with their marks

// Java's precedence levels, loosest first.
enum Prec : int {
    // AddOperand compares these numbers, so their order is what counts and not the distance
    // between them. A caller that needs brackets around an operand of its own level asks for that
    // level plus one, as Binary does for its right side.
    kAssign = 1,
    kTernary = 2,
    kOrOr = 3,
    kAndAnd = 4,
    kBitOr = 5,
    kBitXor = 6,
    kBitAnd = 7,
    kEquality = 8,
    kRelation = 9,
    kShift = 10,
    kAdditive = 11,
    kMultiplicative = 12,
    kUnary = 13,
    kPostfix = 14,
    kPrimary = 15,
};

// A stretch of Java text with the marks that lie in it. A mark's start is a byte offset into this
// piece's own text, so joining pieces has to shift the marks, and any change made to the front of
// the text has to move them as well.
struct Piece {
    std::string text;
    std::vector<TCodeMark> marks;
    // The level of the loosest operator in the text. The Add functions leave it alone, so code
    // that joins operands with an operator must set it itself; left at kPrimary, the piece would
    // go into a tighter expression without brackets.
    int prec = kPrimary;

    Piece& Add(std::string_view t) {
        text += t;
        return *this;
    }
    // The mark is recorded before the text is appended, so its start is the old length of the
    // text. An empty string leaves no mark, which keeps zero-length spans out of the document.
    Piece& Add(std::string_view t, TCodeSpanKind kind, std::string_view target = {}) {
        if (!t.empty())
            marks.push_back(
                {static_cast<uint32_t>(text.size()), static_cast<uint32_t>(t.size()), kind, AnsiString(target)});
        text += t;
        return *this;
    }
    Piece& Add(const Piece& p) {
        // The base is the length before the append. A mark at 0 in a condition that is added after
        // "if (" moves to 4. Marks are copied, not taken, so the same piece can be added in more
        // than one place.
        const auto base = static_cast<uint32_t>(text.size());
        text += p.text;
        for (TCodeMark m : p.marks) {
            m.Start += base;
            marks.push_back(std::move(m));
        }
        return *this;
    }
    // The piece as an operand that needs at least the given precedence.
    Piece& AddOperand(const Piece& p, int need) {
        // "b - c" has level 11. As the right operand of a minus it is asked for 12 and becomes "(b
        // - c)"; as the left operand it is asked for 11 and stays bare. The level of the receiving
        // piece is still the caller's to set.
        if (p.prec < need) {
            Add("(");
            Add(p);
            return Add(")");
        }
        return Add(p);
    }
    Piece& Keyword(std::string_view t) { return Add(t, TCodeSpanKind::Keyword); }
};

Piece Plain(std::string_view t, int prec = kPrimary) {
    Piece p;
    p.Add(t);
    p.prec = prec;
    return p;
}

Piece KeywordPiece(std::string_view t) {
    Piece p;
    p.Keyword(t);
    return p;
}

// ---------------------------------------------------------------------------------------------------
// Literals

std::string IntText(int64_t v) {
    // Values from -9999 to 9999 print in decimal, the others as the hex of their low 32 bits:
    // 10000 gives 0x2710 and -10000 gives 0xffffd8f0. Java reads an eight-digit hex int as its bit
    // pattern, so a negative value in hex needs no minus sign.
    if (v > -10000 && v < 10000)
        return std::to_string(v);
    char text[32];
    std::snprintf(text, sizeof text, "0x%x", static_cast<uint32_t>(v));
    return text;
}

std::string LongText(int64_t v) {
    // The same limits as for an int, but the hex form takes 64 bits, so -10000 gives
    // 0xffffffffffffd8f0L. The L suffix is needed in both forms, because without it Java would
    // read an int literal.
    if (v > -10000 && v < 10000)
        return std::to_string(v) + "L";
    char text[40];
    std::snprintf(text, sizeof text, "0x%llxL", static_cast<unsigned long long>(v));
    return text;
}

template <class F> std::string Shortest(F value, const char* format, int digits) {
    char text[64];
    // Tries one significant digit, then two, and stops at the first text that reads back as the
    // same value. For 1.5 one digit gives "2", which fails, and two give "1.5". With 9 digits for
    // a float and 17 for a double the last try is exact for any finite value.
    for (int p = 1; p <= digits; ++p) {
        std::snprintf(text, sizeof text, format, p, static_cast<double>(value));
        // The text is read back in the type F itself. A float read back as a double would fail the
        // comparison for values such as 0.1f until far more digits were written.
        F back{};
        if constexpr (std::is_same_v<F, float>)
            back = std::strtof(text, nullptr);
        else
            back = std::strtod(text, nullptr);
        if (back == value)
            break;
    }
    std::string s = text;
    // A whole number such as 3 comes out as "3", which Java would take for an int, so ".0" is
    // added. A text with an exponent, such as "1e+02" for 100, is a floating literal already and
    // stays as it is.
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

std::string FloatText(uint32_t bits) {
    // The bits are the raw constant of the instruction: 0x3f800000 becomes "1.0f". NaN and the
    // infinities are sorted out first, because Java has no literal for them and a NaN would not
    // compare equal to itself in Shortest.
    const float f = std::bit_cast<float>(bits);
    if (std::isnan(f))
        return "Float.NaN";
    if (std::isinf(f))
        return f > 0 ? "Float.POSITIVE_INFINITY" : "Float.NEGATIVE_INFINITY";
    return Shortest(f, "%.*g", 9) + "f";
}

std::string DoubleText(uint64_t bits) {
    // Works as FloatText does, but on 64 bits and with no suffix, since a Java literal with a
    // point or an exponent is a double by default.
    const double d = std::bit_cast<double>(bits);
    if (std::isnan(d))
        return "Double.NaN";
    if (std::isinf(d))
        return d > 0 ? "Double.POSITIVE_INFINITY" : "Double.NEGATIVE_INFINITY";
    return Shortest(d, "%.*g", 17);
}

std::string CharText(int64_t v) {
    const auto c = static_cast<uint32_t>(v) & 0xFFFF;
    switch (c) {
    case '\n':
        return "'\\n'";
    case '\t':
        return "'\\t'";
    case '\r':
        return "'\\r'";
    case '\'':
        return "'\\''";
    case '\\':
        return "'\\\\'";
    default:
        break;
    }
    if (c >= 0x20 && c < 0x7F)
        return std::string("'") + static_cast<char>(c) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "'\\u%04x'", c);
    return text;
}

// A constant as a value of the type the place it goes to wants.
Piece Literal(int64_t v, bool wide, std::string_view want) {
    Piece p;
    // The same bits print differently by the type wanted: 1 is "true" for Z and "1" for I, 0 is
    // "null" for a class or an array, and 0x3f800000 is "1.0f" for F. A value other than 0 or 1
    // wanted as Z falls through to the plain int text.
    if (want == "Z" && (v == 0 || v == 1))
        return KeywordPiece(v ? "true" : "false");
    if ((want.starts_with('L') || want.starts_with('[')) && v == 0)
        return KeywordPiece("null");
    std::string text;
    if (want == "C")
        text = CharText(v);
    else if (want == "F")
        text = FloatText(static_cast<uint32_t>(v));
    else if (want == "D")
        text = DoubleText(static_cast<uint64_t>(v));
    else if (wide || want == "J")
        text = LongText(v);
    else
        text = IntText(static_cast<int32_t>(v));
    p.Add(text, TCodeSpanKind::Number);
    // A minus sign in front makes the text a unary expression. It then gets brackets as a
    // receiver, which asks for kPostfix, but none in "a * -5", where the right side asks for 13
    // and has it.
    if (text.starts_with('-'))
        p.prec = kUnary;
    return p;
}

bool IsPrimitive(std::string_view d) {
    // The list includes V, so void counts as primitive here and a return type of V goes through
    // PrimitiveName like the others.
    return d.size() == 1 && std::string_view("ZBSCIJFDV").find(d[0]) != std::string_view::npos;
}

bool IdentifierChar(unsigned char c) {
    // Bytes from 0x80 on pass, so a UTF-8 letter outside ASCII keeps its bytes. If they were
    // refused, one letter would turn into two or more underscores.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

// A name as a Java identifier: a compiler's made names ("lambda$x$0$androidx-core", "Char-xj2QHRw")
// and words Java keeps ("default") are changed as little as reads well; the span keeps the real name.
std::string Identifier(std::string_view name) {
    // "lambda$x$0$androidx-core" becomes "lambda$x$0$androidx_core", "1a" becomes "_1a" and
    // "default" becomes "default_". The keyword test comes last because it has to see the name as
    // it will print.
    std::string out;
    out.reserve(name.size() + 1);
    for (unsigned char c : name)
        out += IdentifierChar(c) ? static_cast<char>(c) : '_';
    if (out.empty() || (out[0] >= '0' && out[0] <= '9'))
        out.insert(out.begin(), '_');
    if (IsJavaKeyword(out))
        out += '_';
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Type names, short where they can be, with the imports that makes

class TypeNames {
public:
    // The class's own simple name is taken before any other type is seen. In com.a.B a reference
    // to com.x.B therefore prints in full, since "B" already stands for the class itself. A class
    // without a package leaves package_ empty. The model may be null, and then KnownClass finds
    // nothing.
    TypeNames(std::string_view selfDescriptor, TSmaliRoot* model) : model_(model) {
        self_ = Dotted(selfDescriptor);
        const size_t dot = self_.rfind('.');
        package_ = dot == std::string::npos ? std::string() : self_.substr(0, dot);
        selfShort_ = Identifier(dot == std::string::npos ? self_ : self_.substr(dot + 1));
        shortToFull_[selfShort_] = self_;
    }

    const std::string& Package() const { return package_; }
    const std::string& SelfShort() const { return selfShort_; }
    const std::string& Self() const { return self_; }
    // The set grows while types are printed, so it is complete only after the whole body has been
    // printed. Being ordered, it gives the import lines in alphabetical order.
    const std::set<std::string>& Imports() const { return imports_; }

    // "Lcom/a/B$C;" as its full Java name, "com.a.B.C" where the folder has B (an inner class),
    // else "com.a.B$C".
    static std::string Dotted(std::string_view descriptor) {
        if (descriptor.starts_with('L') && descriptor.ends_with(';'))
            descriptor = descriptor.substr(1, descriptor.size() - 2);
        else if (descriptor.starts_with('L') && descriptor.find('/') != std::string_view::npos)
            descriptor.remove_prefix(1); // one whose ";" a damaged line lost
        // The "$" between an outer and an inner class stays: "Lcom/a/B$C;" gives "com.a.B$C".
        // Splitting the two is left to Short, so this full form can serve as the key and as the
        // target of a mark.
        std::string out(descriptor);
        std::replace(out.begin(), out.end(), '/', '.');
        return out;
    }

    // A type descriptor as Java writes it here.
    Piece Of(std::string_view descriptor) {
        Piece p;
        size_t dims = 0;
        while (dims < descriptor.size() && descriptor[dims] == '[')
            ++dims;
        const std::string_view base = descriptor.substr(dims);
        if (IsPrimitive(base)) {
            p.Keyword(PrimitiveName(base[0]));
        } else if (base.starts_with('L')) {
            const std::string full = Dotted(base);
            p.Add(Short(full), TCodeSpanKind::TypeName, full);
        } else {
            // A base that is neither primitive nor a class, the empty descriptor among them,
            // prints as Object. A variable whose type nothing tells therefore still gets a
            // declaration that Java can read.
            p.Add("Object", TCodeSpanKind::TypeName, "java.lang.Object");
        }
        for (size_t i = 0; i < dims; ++i)
            p.Add("[]");
        return p;
    }

    // A generic type as the signature reader writes it ("java.util.Map<java.lang.String, T[]>",
    // "<K extends java.lang.Comparable<? super K>>"), its class names as short as they can be.
    Piece Generic(std::string_view text) {
        Piece p;
        // The characters that make up a word of a type. A "." is not one of them, because it
        // belongs to a name only when another word character follows it, which the inner loop
        // below checks.
        const auto word = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
                   static_cast<unsigned char>(c) >= 0x80;
        };
        // Copies punctuation one byte at a time and takes each name as a whole. In
        // "java.util.Map<java.lang.String, T[]>" the words are java.util.Map, java.lang.String and
        // T, so it prints "Map<String, T[]>" once both classes have been given their short names.
        for (size_t i = 0; i < text.size();) {
            if (!word(text[i])) {
                p.Add(text.substr(i, 1));
                ++i;
                continue;
            }
            size_t end = i;
            while (end < text.size() &&
                   (word(text[end]) || (text[end] == '.' && end + 1 < text.size() && word(text[end + 1]))))
                ++end;
            const std::string name(text.substr(i, end - i));
            // A class's name after the "." that follows its outer class's type arguments is its own.
            const bool inner = i > 0 && text[i - 1] == '.';
            // A word with neither "." nor "$" is printed without a mark, because it may be a type
            // variable such as T, which names no class. Passing it to Short would enter it as a
            // class and take that name from a real one.
            if (name == "extends" || name == "super" || PrimitiveWord(name))
                p.Keyword(name);
            else if (!inner && (name.find('.') != std::string::npos || name.find('$') != std::string::npos))
                p.Add(Short(name), TCodeSpanKind::TypeName, name);
            else
                p.Add(Identifier(name));
            i = end;
        }
        return p;
    }

    static bool PrimitiveWord(std::string_view w) {
        for (const char c : std::string_view("ZBSCIJFDV"))
            if (w == PrimitiveName(c))
                return true;
        return false;
    }

    // Everything outside the listed letters comes back as "void", so a caller has to make sure the
    // letter is a primitive's first, as Of and JavaTypeText do with IsPrimitive.
    static std::string_view PrimitiveName(char c) {
        switch (c) {
        case 'Z':
            return "boolean";
        case 'B':
            return "byte";
        case 'S':
            return "short";
        case 'C':
            return "char";
        case 'I':
            return "int";
        case 'J':
            return "long";
        case 'F':
            return "float";
        case 'D':
            return "double";
        default:
            return "void";
        }
    }

    // The shortest name that says the class here: its simple name where no other class holds it,
    // imported when it is of another package than java.lang and this one.
    std::string Short(const std::string& full) {
        // An inner class: its outer class's name, then its own, where the folder has the outer
        // class or both names read as class names ("android.os.Build$VERSION").
        const size_t dollar = full.rfind('$');
        // "android.os.Build$VERSION" splits into android.os.Build and VERSION. Both read as class
        // names, so Build is shortened and imported, and the result is "Build.VERSION". A part
        // that starts with a digit, as in "B$1", is no inner name, and the whole stays one simple
        // name.
        if (dollar != std::string::npos && dollar + 1 < full.size() && IsInnerName(full.substr(dollar + 1))) {
            const std::string outer = full.substr(0, dollar);
            const size_t cut = outer.find_last_of(".$");
            const bool named = ClassLike(full.substr(dollar + 1)) &&
                               ClassLike(cut == std::string::npos ? outer : outer.substr(cut + 1));
            // The call to itself handles deeper nesting, "a.B$C$D" giving "B.C.D", and it ends
            // because each step has one "$" less. Names that do not start with a capital, such as
            // "a$b", are split only where the model has the outer class.
            if (named || KnownClass(outer))
                return Short(outer) + "." + full.substr(dollar + 1);
        }
        const size_t dot = full.rfind('.');
        const std::string simple = Identifier(dot == std::string::npos ? full : full.substr(dot + 1));
        const std::string pkg = dot == std::string::npos ? std::string() : full.substr(0, dot);
        // A package name Java cannot write: the class goes by its simple name, unimported.
        if (!ValidPackage(pkg)) {
            // emplace leaves an earlier holder of the simple name in place, so the table does not
            // change for a class that was already using it.
            shortToFull_.emplace(simple, full);
            return simple;
        }
        // The first class to use a simple name keeps it. If java.util.List is met before
        // java.awt.List, the first prints as "List" and the second as "java.awt.List" wherever it
        // comes up, so the order of printing decides which one is imported.
        const auto taken = shortToFull_.find(simple);
        if (taken != shortToFull_.end())
            return taken->second == full ? simple : full;
        shortToFull_[simple] = full;
        // A class of this package, of java.lang or of no package is entered in the table but gets
        // no import line. The table entry still matters, because it makes a later class of the
        // same simple name print in full.
        if (pkg != package_ && pkg != "java.lang" && !pkg.empty())
            imports_.insert(pkg + "." + simple);
        // A class of the default package cannot be named from another one: it keeps its name.
        return simple;
    }

private:
    static bool ValidPackage(std::string_view pkg) {
        // Checks the parts between the dots one by one. "com.1a" fails at "1a", and a trailing dot
        // fails on the empty part after it. The empty package passes, since the loop runs once for
        // it without testing a name.
        size_t start = 0;
        while (start <= pkg.size()) {
            const size_t dot = std::min(pkg.find('.', start), pkg.size());
            if (!pkg.empty() && !ValidName(pkg.substr(start, dot - start)))
                return false;
            start = dot + 1;
        }
        return true;
    }
    static bool ClassLike(std::string_view name) {
        // A class name by its look: an ASCII capital first and no "$" in it. VERSION qualifies and
        // "b" does not.
        return !name.empty() && name[0] >= 'A' && name[0] <= 'Z' && name.find('$') == std::string_view::npos;
    }
    static bool IsInnerName(std::string_view name) {
        return !name.empty() && !(name[0] >= '0' && name[0] <= '9') && ValidName(name);
    }
    static bool ValidName(std::string_view name) {
        // Stricter than Identifier: a name with bytes from 0x80 on, or a Java keyword, is refused
        // here. Short then leaves such a package without an import, and does not split off such an
        // inner name.
        if (name.empty() || (name[0] >= '0' && name[0] <= '9') || IsJavaKeyword(name))
            return false;
        for (unsigned char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
                return false;
        return true;
    }
    bool KnownClass(const std::string& full) const { return model_ && model_->FindClassByName(full); }

    TSmaliRoot* model_;
    std::string self_, package_, selfShort_;
    std::map<std::string, std::string> shortToFull_;
    std::set<std::string> imports_;
};

// A member's target as spans name it: "com.a.B.run(int,long)", "com.a.B.count".
std::string JavaTypeText(std::string_view descriptor) {
    // Writes the full name and does not go through Short, so "[Ljava/lang/String;" gives
    // "java.lang.String[]" whatever the imports are. Targets built from it are the same in every
    // class that refers to the member.
    size_t dims = 0;
    while (dims < descriptor.size() && descriptor[dims] == '[')
        ++dims;
    const std::string_view base = descriptor.substr(dims);
    std::string out = IsPrimitive(base) ? std::string(TypeNames::PrimitiveName(base[0])) : TypeNames::Dotted(base);
    for (size_t i = 0; i < dims; ++i)
        out += "[]";
    return out;
}

std::string MethodTarget(const MethodRef& m) {
    // Parameters are joined with a bare comma and the return type is left out. ParamsTarget builds
    // the same form for a method's own head, and the two must stay alike for a call's target to
    // equal the declaration's.
    std::string out = TypeNames::Dotted(m.Class) + "." + std::string(m.Name) + "(";
    for (size_t i = 0; i < m.Params.size(); ++i) {
        if (i)
            out += ',';
        out += JavaTypeText(m.Params[i]);
    }
    return out + ")";
}

// ---------------------------------------------------------------------------------------------------
// The class as its smali text declares it

struct Member {
    // The line number as SmaliLineReader counts it, 1 for the first line. It links a member to its
    // block in the tree. The other members are views into the smali text, so that text must
    // outlive them.
    uint32_t Line = 0;
    std::vector<std::string_view> Modifiers;
    std::string_view Name;
    std::string_view Descriptor; // field type, or "(params)ret"
    std::string_view Value;      // a field's initial value
};

// What the declaration lines say, kept apart from the block tree. Methods are keyed by line and
// not by name, because overloads share a name and a method's block is matched by its first smali
// line.
struct ClassInfo {
    std::vector<std::string_view> Modifiers;
    std::string_view Descriptor;
    std::string_view Super;
    std::vector<std::string_view> Interfaces;
    std::vector<Member> Fields;
    std::map<uint32_t, Member> Methods; // by the .method line
};

bool IsModifier(std::string_view w) {
    // ReadDeclaration takes these words off the front of a declaration. A member that is itself
    // called "enum" is not taken for one, because its word in the text is "enum:I" or "enum()V",
    // which equals nothing in the list.
    static constexpr std::string_view words[] = {"public",
                                                 "private",
                                                 "protected",
                                                 "static",
                                                 "final",
                                                 "abstract",
                                                 "synchronized",
                                                 "native",
                                                 "transient",
                                                 "volatile",
                                                 "strictfp",
                                                 "interface",
                                                 "enum",
                                                 "annotation",
                                                 "synthetic",
                                                 "bridge",
                                                 "varargs",
                                                 "constructor",
                                                 "declared-synchronized"};
    return std::find(std::begin(words), std::end(words), w) != std::end(words);
}

void ReadDeclaration(std::string_view rest, Member& m) {
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        if (!IsModifier(word))
            break;
        m.Modifiers.push_back(word);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    // A method's descriptor keeps its "(", while a field's loses the ":". A class line has
    // neither, so the whole rest, such as "Lcom/a/B;", becomes the name, and that is where
    // ReadClass picks up the class descriptor.
    const size_t cut = rest.find_first_of("(:");
    m.Name = rest.substr(0, cut);
    if (cut == std::string_view::npos)
        return;
    std::string_view descriptor = rest.substr(cut);
    if (descriptor.front() == ':')
        descriptor.remove_prefix(1);
    // The search is for the first " = ", which stands before the value. A string value that holds
    // the same three characters is therefore kept whole.
    const size_t eq = descriptor.find(" = ");
    if (eq != std::string_view::npos) {
        m.Value = TrimBlanksView(descriptor.substr(eq + 3));
        descriptor = descriptor.substr(0, eq);
    }
    m.Descriptor = TrimBlanksView(descriptor);
}

ClassInfo ReadClass(std::string_view text) {
    // One pass over the lines that looks at the first word and skips what lies inside methods. The
    // comparisons are with the bare words, so it relies on the reader handing out lines without
    // their indentation.
    ClassInfo c;
    SmaliLineReader lines(text);
    std::string_view line;
    uint32_t number = 0;
    bool inMethod = false;
    while (lines.Next(line, number)) {
        // A ".method" before the last one's end starts another method, as the translation reads it.
        if (inMethod && !line.starts_with(".method ")) {
            if (line == ".end method")
                inMethod = false;
            continue;
        }
        const size_t space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (word == ".class") {
            // With no "(" or ":" on the line, ReadDeclaration puts the class descriptor in Name,
            // from where it is copied.
            Member m;
            ReadDeclaration(rest, m);
            c.Modifiers = m.Modifiers;
            c.Descriptor = m.Name;
        } else if (word == ".super") {
            c.Super = rest;
        } else if (word == ".implements") {
            c.Interfaces.push_back(rest);
        } else if (word == ".field") {
            Member m;
            m.Line = number;
            ReadDeclaration(rest, m);
            c.Fields.push_back(m);
        } else if (word == ".method") {
            Member m;
            m.Line = number;
            ReadDeclaration(rest, m);
            c.Methods[number] = m;
            inMethod = true;
        }
    }
    return c;
}

bool Has(const std::vector<std::string_view>& words, std::string_view w) {
    return std::find(words.begin(), words.end(), w) != words.end();
}

// The modifiers Java writes, in Java's order.
void AddModifiers(Piece& p, const std::vector<std::string_view>& words, bool method) {
    // The outer loop runs over Java's words and not over the smali ones, which gives the order and
    // also drops words such as "synthetic", "bridge" and "constructor". "declared-synchronized" on
    // a method prints as "synchronized".
    for (std::string_view w : {"public", "protected", "private", "abstract", "static", "final", "transient", "volatile",
                               "synchronized", "native", "strictfp"}) {
        if (!Has(words, w) && !(w == "synchronized" && method && Has(words, "declared-synchronized")))
            continue;
        // For a class or a field these three words are skipped, as Java allows them on methods
        // only among the members printed here, or, for strictfp, says nothing useful on a field.
        if (!method && (w == "synchronized" || w == "native" || w == "strictfp"))
            continue;
        p.Keyword(w).Add(" ");
    }
}

// ---------------------------------------------------------------------------------------------------
// Lines

struct JLine {
    // One Java line before it is written to the document. The piece has no indentation, which
    // Print adds as four blanks for each depth and then allows for in the marks. The smali list
    // may be unsorted and hold repeats until Print puts it in order.
    int depth = 0;
    Piece piece;
    std::vector<uint32_t> smali;
    const TCodeBlock* block = nullptr;
};

// A declaration's annotations, a line each above its head, standing for their own smali lines:
// the annotation's class by its short name, its values as the translation wrote them.
void AnnotationLines(const TCodeBlock* block, TypeNames& types, int depth, std::vector<JLine>& out) {
    const TCodeDeclaration* declaration = block ? block->Declaration() : nullptr;
    if (!declaration)
        return;
    for (const TCodeAnnotationLine& annotation : declaration->Annotations) {
        const std::string_view text = annotation.Text;
        if (!text.starts_with('@'))
            continue;
        // Without a parenthesis the position is the end of the text, so "@com.a.X" gives the name
        // com.a.X and an empty rest. The text behind the name is copied unchanged.
        const size_t paren = std::min(text.find('('), text.size());
        const std::string name(text.substr(1, paren - 1));
        JLine line;
        line.depth = depth;
        line.block = block;
        line.piece.Add("@").Add(types.Short(name), TCodeSpanKind::TypeName, name).Add(text.substr(paren));
        // A first line of 0 stands for no line and gives an empty list. A last line smaller than
        // the first counts as the first, so an annotation with a known place has at least one
        // line.
        for (uint32_t at = annotation.First; at != 0 && at <= std::max(annotation.First, annotation.Last); ++at)
            line.smali.push_back(at);
        out.push_back(std::move(line));
    }
}

// ---------------------------------------------------------------------------------------------------
// One method

class MethodPrinter {
public:
    // The printer keeps references to the flow, the names, the class and the declaration, so they
    // must all outlive it. It is good for one run: the marks in printed_ would make a second run
    // lose its statements.
    MethodPrinter(const MethodFlow& f, TypeNames& types, const ClassInfo& cls, const Member& decl,
                  std::string_view body, std::vector<JLine>& out, int depth)
        : f_(f), g_(*f.Graph), types_(types), cls_(cls), decl_(decl), body_(body), out_(out), depth_(depth) {
        n_ = static_cast<int32_t>(f.Insns.size());
        // Turns InlinedInto round: for each instruction, the ones whose values went into its
        // expression. LinesOf follows this list to gather the smali lines of a whole expression.
        for (int32_t i = 0; i < n_; ++i)
            if (const int32_t into = f.InlinedInto[static_cast<size_t>(i)]; into >= 0)
                taken_[into].push_back(i);
        printed_.assign(static_cast<size_t>(n_), 0);
        names_.resize(f.Variables.size());
        constructor_ = decl.Name == "<init>";
        tables_ = ReadArrayTables(body, f.Graph->MethodLine());
        // Keeps just the labels for which the body really has a table. Block prints nothing for
        // such a table, since its lines go with the fill.
        for (const Insn& in : f.Insns)
            if (in.What == Op::FillArray && tables_.count(in.Label))
                filled_.insert(std::string(in.Label));
        // A new object whose constructor runs on more than one path (one call on each branch):
        // each call gives the variable its value, and the new-instance only declares it.
        for (int32_t i = 0; i < n_; ++i) {
            // Finds a constructor call that has no partner although one new-instance reaches it.
            // With a new-instance before an if and a call on each branch, the first prints "T v;"
            // and the calls print "v = new T(...);". The types must be equal, which keeps calls to
            // a super constructor out.
            const Insn& in = f.Insns[static_cast<size_t>(i)];
            if (in.What != Op::Invoke || in.Method.Name != "<init>" || f.Partner[static_cast<size_t>(i)] >= 0 ||
                in.Srcs.empty())
                continue;
            const DefId d = f.OnlyDef(i, 0);
            if (d == kNoDef || f.IsParamDef(d))
                continue;
            const Insn& made = f.Insns[static_cast<size_t>(d)];
            if (made.What == Op::NewInstance && made.Type == in.Method.Class &&
                f.InlinedInto[static_cast<size_t>(d)] < 0 && f.VariableOf[static_cast<size_t>(d)] >= 0) {
                lateInit_.insert(i);
                lateMade_.insert(static_cast<int32_t>(d));
            }
        }
        // Names are fixed here and not in Plan, because Plan, Ternaries and the constructor calls
        // all ask whether a variable is called "this".
        Name();
    }

    // The head and the body of the method.
    void Print(TCodeMethodDef* method) {
        Piece head;
        const bool init = decl_.Name == "<init>";
        const bool clinit = decl_.Name == "<clinit>";
        if (clinit) {
            head.Keyword("static").Add(" {");
        } else {
            // A body Java says an abstract or native method has not: it goes without those words.
            std::vector<std::string_view> modifiers = decl_.Modifiers;
            // A method that has instructions prints a body, and Java does not accept a body behind
            // "abstract" or "native". With no instructions the words stay and the head ends in ";"
            // further down.
            if (n_ > 0)
                std::erase_if(modifiers, [](std::string_view w) { return w == "abstract" || w == "native"; });
            AddModifiers(head, modifiers, true);
            // The generic types the signature gives; its parameters stand only for a list of the same
            // length (a compiler adds some: an inner class's outer object, an enum's name and place).
            const TCodeDeclaration* declaration = method->Declaration();
            std::optional<GenericSignature> generic;
            if (declaration && !declaration->Signature.empty())
                generic = ReadGenericSignature(declaration->Signature, SignatureOf::Method);
            // Regs.Params counts p0 of an instance method, and the signature does not. A
            // constructor with a hidden outer object has one type fewer in its signature, so the
            // generic types are dropped for the whole list; the type parameters and the result are
            // still used.
            const size_t first = f_.Instance ? 1 : 0;
            if (generic && generic->Types.size() + first != f_.Regs.Params.size())
                generic->Types.clear();
            if (generic && !generic->TypeParameters.empty())
                head.Add(types_.Generic(generic->TypeParameters)).Add(" ");
            // For "(I)V" this is 2, and the return type is what follows. If the ")" is missing,
            // npos plus one wraps to 0, so substr stays in range and takes the whole descriptor.
            const size_t close = decl_.Descriptor.rfind(')');
            if (!init) {
                if (generic && !generic->Result.empty())
                    head.Add(types_.Generic(generic->Result)).Add(" ");
                else
                    head.Add(types_.Of(decl_.Descriptor.substr(close + 1))).Add(" ");
                head.Add(Identifier(decl_.Name), TCodeSpanKind::MethodName,
                         types_.Self() + "." + std::string(decl_.Name) + ParamsTarget());
            } else {
                head.Add(types_.SelfShort(), TCodeSpanKind::MethodName, types_.Self() + ".<init>" + ParamsTarget());
            }
            head.Add("(");
            // The index p counts this as 0 in an instance method, so the generic types are read at
            // p - first, while the register types and the names are read at p.
            for (size_t p = first; p < f_.Regs.Params.size(); ++p) {
                if (p > first)
                    head.Add(", ");
                if (generic && !generic->Types.empty())
                    head.Add(types_.Generic(generic->Types[p - first])).Add(" ");
                else
                    head.Add(types_.Of(f_.Regs.ParamTypes[p])).Add(" ");
                head.Add(ParamName(p), TCodeSpanKind::Register);
            }
            head.Add(")");
            if (declaration && !declaration->Throws.empty())
                head.Add(" ").Keyword("throws").Add(" ").Add(types_.Generic(declaration->Throws));
            const bool bodyless = n_ == 0 && (Has(decl_.Modifiers, "abstract") || Has(decl_.Modifiers, "native"));
            if (bodyless) {
                Line(depth_, head.Add(";"), method, {decl_.Line});
                return;
            }
            head.Add(" {");
        }
        AnnotationLines(method, types_, depth_, out_);
        // The head stands for the ".method" line, as the pseudo-source's does.
        const size_t from = out_.size();
        Line(depth_, std::move(head), method, {decl_.Line});
        // Plan fills owner_, early_, declareAt_ and the other tables, and it changes the tree.
        // Everything after this line reads them, Declarations first of all.
        Plan(method);
        Declarations(method, depth_ + 1);
        // What the method block stands for itself, where a damaged body left an instruction there.
        OwnStatements(method, depth_ + 1, false);
        // True marks the top level of the method, where the last child may drop its empty return.
        // Nested calls pass false, since a return inside a block does end the method early.
        Children(method, depth_ + 1, true);
        // This has to follow the printing of the statements, because it looks for lines that no
        // Java line has claimed.
        Unread(method, from);
        // The end of a void method needs no return.
        if (!out_.empty() && out_.back().depth == depth_ + 1 && out_.back().piece.text == "return;" &&
            f_.ReturnType == "V") {
            // The return's smali lines move to the closing brace, so they still have a Java line
            // that stands for them. The comparison of depths before it keeps a return inside a
            // nested block in place.
            std::vector<uint32_t> lines = std::move(out_.back().smali);
            out_.pop_back();
            Closing(depth_);
            out_.back().smali = std::move(lines);
            return;
        }
        Closing(depth_);
    }

    // Lines of a damaged body that look like instructions but that the graph read as none (inside a
    // table a file never ends, say), held by the structure and by no Java line: each goes with the
    // Java line of the smali line before it.
    void Unread(TCodeMethodDef* method, size_t from) {
        // Gathers the lines the structure holds but the graph reads as no instruction, and takes
        // off those that some Java line already has. What is left is then filtered by its text in
        // the loop below.
        std::set<uint32_t> unread;
        for (TDoubleDirLinkListItem* node = method; node; node = node->NextInSubtree(method))
            if (const TCodeBlock* block = TCodeBlock::AsCode(node))
                block->SmaliLines().ForEachRange([&](const TSmaliLineRange& r) {
                    for (uint32_t line = r.First; line <= r.Last && line != 0; ++line)
                        if (g_.At(line) < 0 && line != decl_.Line)
                            unread.insert(line);
                });
        for (size_t k = from; k < out_.size() && !unread.empty(); ++k)
            for (uint32_t line : out_[k].smali)
                unread.erase(line);
        if (unread.empty())
            return;
        SmaliLineReader reader(body_);
        std::string_view text;
        uint32_t number = 0;
        bool annotation = false; // an annotation's values are no instructions
        // Up to the last line the structure holds: a table a damaged file left open takes the
        // method's ".end" for its own, and the method goes on.
        const uint32_t lastUnread = *unread.rbegin();
        while (reader.Next(text, number)) {
            if (g_.MethodLine() + number > lastUnread)
                break;
            if (text.starts_with(".annotation"))
                annotation = true;
            else if (text == ".end annotation")
                annotation = false;
            const uint32_t line = g_.MethodLine() + number;
            // A smali instruction starts with a small letter, while a label starts with ":" and a
            // directive with ".". The test on the first character drops those two, and "nop" is
            // dropped by name because it does nothing.
            if (annotation || !unread.count(line) || text.empty() || text.front() < 'a' || text.front() > 'z' ||
                text.substr(0, text.find_first_of(" -/")) == "nop")
                continue;
            // Looks for the Java line that holds the greatest smali line below this one. On a tie
            // the later Java line wins because of the ">=", and with no candidate the method's
            // head takes it.
            size_t best = from;
            uint32_t bestLine = 0;
            for (size_t k = from; k < out_.size(); ++k)
                for (uint32_t held : out_[k].smali)
                    if (held < line && held >= bestLine) {
                        best = k;
                        bestLine = held;
                    }
            out_[best].smali.push_back(line);
        }
    }

    // An interface's static initializer as its fields' initial values ("X = expr;" and nothing
    // else, each field once, in one straight run): false where it is more than that.
    bool Initializers(TCodeMethodDef* method,
                      std::map<std::string_view, std::pair<Piece, std::vector<uint32_t>>>& out) {
        // Even a straight run needs the plan, because Read and LinesOf depend on its tables. When
        // this returns false the map may be partly filled, and the caller clears it and prints the
        // method with a new printer.
        Plan(method);
        for (int32_t i = 0; i < n_; ++i) {
            // A test, a switch or a handler means that not every instruction is sure to run, so
            // the stores could not be moved to the fields.
            const MethodGraph::Kind kind = g_[i].What;
            if (kind == MethodGraph::Kind::Test || kind == MethodGraph::Kind::Switch || g_.HandlersOf(i))
                return false;
        }
        std::vector<uint32_t> pending;
        for (int32_t i = 0; i < n_; ++i) {
            const Insn& in = f_.Insns[static_cast<size_t>(i)];
            if (f_.InlinedInto[static_cast<size_t>(i)] >= 0)
                continue;
            // A goto or a plain return has nothing to show. Its lines wait in pending and go to
            // the next field that is set.
            if (in.What == Op::Goto || (in.What == Op::Return && in.Srcs.empty())) {
                LinesOf(i, pending);
                continue;
            }
            // An instruction that is not taken into an expression and is no store to a field of
            // this class ends the attempt. A value that needs a variable of its own does so too,
            // because its definition is met here as a statement.
            if (in.What != Op::StaticPut || in.Field.Class != cls_.Descriptor || out.count(in.Field.Name))
                return false;
            std::vector<uint32_t> lines = std::move(pending);
            pending.clear();
            LinesOf(i, lines);
            // The value is read with the field's type as the one wanted, so 0 stored to a Z field
            // becomes "false" and 0 stored to a String becomes "null".
            out.emplace(in.Field.Name, std::make_pair(Read(i, 0, in.Field.Type), std::move(lines)));
        }
        // Lines after the last store go to the last entry of the map. That is the entry with the
        // greatest name, not the field that was set last, since the map is ordered by name.
        if (!out.empty() && !pending.empty())
            out.rbegin()->second.second.insert(out.rbegin()->second.second.end(), pending.begin(), pending.end());
        return true;
    }

private:
    // ----------------------------------------------------------------------------------------------
    // Names

    std::string ParamsTarget() const {
        // Gives the "(int,long)" part of a method's own target. It leaves p0 of an instance method
        // out, as a method reference's parameter list does, so the text equals the one
        // MethodTarget makes.
        std::string out = "(";
        for (size_t p = f_.Instance ? 1 : 0; p < f_.Regs.ParamTypes.size(); ++p) {
            if (out.size() > 1)
                out += ',';
            out += JavaTypeText(f_.Regs.ParamTypes[p]);
        }
        return out + ")";
    }

    std::string ParamName(size_t p) const {
        // Parameter definitions are numbered after the instructions, so parameter p is definition
        // n_ + p. One without a variable is shown by its register name, "p1" for the parameter in
        // place 1.
        const int32_t v = f_.VariableOf[static_cast<size_t>(n_) + p];
        return v >= 0 ? names_[static_cast<size_t>(v)] : "p" + std::to_string(p);
    }

    static std::string Lower(std::string s) {
        if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z')
            s[0] = static_cast<char>(s[0] - 'A' + 'a');
        return s;
    }

    // A name from where the value came from, or from its type.
    std::string Suggest(const Variable& var) const {
        // Takes the first definition that offers a name. A result of getUserName() gives
        // "userName" and one of isEmpty() gives "empty", while "issue" is left whole because no
        // capital follows the "is". When no definition has a name to give, the type decides.
        for (DefId d : var.Defs) {
            if (f_.IsParamDef(d) || d >= n_)
                continue;
            const Insn& in = f_.Insns[static_cast<size_t>(d)];
            if (in.What == Op::MoveResult && f_.Partner[static_cast<size_t>(d)] >= 0) {
                const Insn& call = f_.Insns[static_cast<size_t>(f_.Partner[static_cast<size_t>(d)])];
                std::string_view name = call.Method.Name;
                for (std::string_view prefix : {"get", "is", "to", "create", "new", "find", "read", "load"})
                    if (name.size() > prefix.size() && name.starts_with(prefix) && name[prefix.size()] >= 'A' &&
                        name[prefix.size()] <= 'Z') {
                        name.remove_prefix(prefix.size());
                        break;
                    }
                // "toString" loses its prefix and leaves "String", which says less than the type's
                // own short name, so it is passed over. Names of 24 characters or more and the
                // special ones that start with "<" are passed over as well.
                if (name != "String" && !name.empty() && name.size() < 24 && name[0] != '<')
                    return Lower(std::string(name));
            }
            if ((in.What == Op::InstanceGet || in.What == Op::StaticGet) && in.Field.Name.size() < 24) {
                // A constant's name in capitals reads as a word in small letters.
                std::string name(in.Field.Name);
                if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                    std::transform(name.begin(), name.end(), name.begin(),
                                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
                return Lower(name);
            }
            if (in.What == Op::MoveException)
                return "e";
        }
        const std::string_view t = var.Type;
        if (t == "I")
            return "i";
        if (t == "J")
            return "j";
        if (t == "Z")
            return "z";
        if (t == "C")
            return "c";
        if (t == "F")
            return "f";
        if (t == "D")
            return "d";
        if (t == "B")
            return "b";
        if (t == "S")
            return "s";
        if (t.starts_with('['))
            return "arr";
        // "Lcom/a/Outer$Item;" gives "item": first the package is cut off, then the outer class.
        // An empty type, or a class whose last part starts with a digit, gives "obj".
        const std::string full = TypeNames::Dotted(t);
        std::string simple = full.substr(full.rfind('.') + 1);
        simple = simple.substr(simple.rfind('$') + 1);
        if (simple == "String")
            return "str";
        if (simple == "Object")
            return "obj";
        if (simple.empty() || (simple[0] >= '0' && simple[0] <= '9'))
            return "obj";
        return Lower(simple);
    }

    // A variable only ever set to a copy of this (a call's range of registers starting with the
    // object) is this.
    bool CopiesThis(const Variable& var) const {
        if (var.Parameter || var.Defs.empty())
            return false;
        // Every definition has to be a move from p0's variable, and that variable may have only
        // its one entry value. If p0 were written again, a copy could hold some other object and
        // "this" would be false.
        for (DefId d : var.Defs) {
            if (f_.IsParamDef(d) || f_.Insns[static_cast<size_t>(d)].What != Op::Move)
                return false;
            const int32_t from = f_.VariableRead(d, 0);
            if (from < 0 || !f_.Variables[static_cast<size_t>(from)].This ||
                f_.Variables[static_cast<size_t>(from)].Defs.size() != 1)
                return false;
        }
        return true;
    }

    void Name() {
        std::set<std::string> used{"this"};
        // Makes a name that is valid and not yet in use: a second "str" becomes "str2" and a third
        // "str3". A base that is empty, a keyword, starts with a digit or has other characters
        // than ASCII letters, digits, "_" and "$" is replaced by "v".
        const auto unique = [&](std::string base) {
            bool ok = !base.empty() && !IsJavaKeyword(base);
            for (unsigned char c : base)
                ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                            c == '$');
            if (!ok || (base[0] >= '0' && base[0] <= '9'))
                base = "v";
            std::string name = base;
            for (int k = 2; used.count(name) || IsJavaKeyword(name); ++k)
                name = base + std::to_string(k);
            used.insert(name);
            return name;
        };
        // Parameters and named variables first, so that made names go round them.
        for (size_t v = 0; v < f_.Variables.size(); ++v) {
            const Variable& var = f_.Variables[v];
            if ((var.This && var.Defs.size() == 1) || CopiesThis(var))
                names_[v] = "this";
            else if (!var.Name.empty())
                names_[v] = unique(var.Name);
        }
        // Then the parameters in their order, the variables that print, and last the values that
        // went into expressions (their names never show).
        for (size_t p = 0; p < f_.Regs.Params.size(); ++p)
            if (const int32_t v = f_.VariableOf[static_cast<size_t>(n_) + p];
                v >= 0 && names_[static_cast<size_t>(v)].empty())
                names_[static_cast<size_t>(v)] = unique(Suggest(f_.Variables[static_cast<size_t>(v)]));
        // A variable shows when it is a parameter or when at least one of its definitions is a
        // statement of its own, not part of another expression.
        const auto shown = [&](const Variable& var) {
            return std::any_of(var.Defs.begin(), var.Defs.end(),
                               [&](DefId d) { return f_.IsParamDef(d) || f_.InlinedInto[static_cast<size_t>(d)] < 0; });
        };
        // The first pass names the variables that print and the second the rest. Without the split
        // a hidden value could take "i", and the one the reader sees would be "i2".
        for (int pass = 0; pass < 2; ++pass)
            for (size_t v = 0; v < f_.Variables.size(); ++v)
                if (names_[v].empty() && shown(f_.Variables[v]) == (pass == 0))
                    names_[v] = unique(Suggest(f_.Variables[v]));
    }

    // ----------------------------------------------------------------------------------------------
    // Where each variable is declared

    // Whether the block opens a scope of Java's.
    static bool Opens(const TDoubleDirLinkListItem* b) {
        // An if itself opens nothing, because its braces belong to its branches, which are listed
        // here. A label opens a scope only when it is shown and has children, since only then does
        // Block print it with braces.
        switch (b->ClassID()) {
        case ClassIDs::TCodeMethodDef:
        case ClassIDs::TCodeConditionBranchDef:
        case ClassIDs::TCodeLoopDef:
        case ClassIDs::TCodeTryBlockDef:
        case ClassIDs::TCodeCatchBlockDef:
        case ClassIDs::TCodeSynchronizedDef:
            return true;
        case ClassIDs::TCodeLabelDef:
            return b->First() != nullptr && static_cast<const TCodeLabelDef*>(b)->Shown();
        default:
            return false;
        }
    }
    static const TCodeBlock* ScopeOf(const TCodeBlock* b) {
        // The search starts at the parent, so what a loop or an if holds itself counts as outside
        // its braces. A variable read by a while's test thus gets declared before the loop, where
        // the test can see it.
        for (const TDoubleDirLinkListItem* p = b ? b->Parent() : nullptr; p; p = p->Parent())
            if (Opens(p))
                return static_cast<const TCodeBlock*>(p);
        return nullptr;
    }
    static const TCodeBlock* Common(const TCodeBlock* a, const TCodeBlock* b) {
        // Null means that no use has been seen yet, so the other block is the answer. This lets
        // Plan fold the uses of a variable one after the other from an empty start.
        if (!a)
            return b;
        if (!b)
            return a;
        std::vector<const TDoubleDirLinkListItem*> chain;
        for (const TDoubleDirLinkListItem* p = a; p; p = p->Parent())
            chain.push_back(p);
        for (const TDoubleDirLinkListItem* p = b; p; p = p->Parent())
            if (std::find(chain.begin(), chain.end(), p) != chain.end()) {
                // The common ancestor may be a block without braces. For a variable used in both
                // branches of an if it is the if, so the walk goes on up to the block that holds
                // the if.
                while (p && !Opens(p))
                    p = p->Parent();
                return static_cast<const TCodeBlock*>(p);
            }
        return nullptr;
    }

    // Which block stands for each instruction, Java's shape for the structure, and the scope each
    // variable needs.
    void Plan(TCodeMethodDef* method) {
        // The order of the steps matters. The owners come first because PrintsNothing and Own ask
        // for them; then the tree is reshaped and the ternaries are found; the scopes follow, as
        // they depend on where statements now stand; ForLoops comes last because it needs the
        // declarations.
        owner_.assign(static_cast<size_t>(n_), nullptr);
        for (TDoubleDirLinkListItem* node = method; node; node = node->NextInSubtree(method)) {
            TCodeBlock* block = TCodeBlock::AsCode(node);
            if (!block)
                continue;
            std::vector<uint32_t>* table = nullptr;
            if (block->ClassID() == ClassIDs::TCodeArrayDataDef)
                table = &tableLines_.try_emplace(platform::UnicodeToAnsi(block->Caption())).first->second;
            // The lines of a switch's table are the switch's.
            const auto* condition = As<TCodeConditionDef>(block);
            // Lines of a table or of a switch's labels that are no instructions are noted as held.
            // TableLines later leaves them alone when it collects the lines of a table that has no
            // block in the tree.
            const bool held =
                table || block->ClassID() == ClassIDs::TCodeSwitchLabels || (condition && condition->ConditionSwitch());
            block->SmaliLines().ForEachRange([&](const TSmaliLineRange& r) {
                for (uint32_t line = r.First; line <= r.Last; ++line)
                    if (const int32_t i = g_.At(line); i >= 0 && !owner_[static_cast<size_t>(i)]) {
                        // The first block in the walk that lists a line becomes the owner of its
                        // instruction, and later blocks do not take it over. Own relies on this,
                        // so that an instruction has a single place to be printed.
                        owner_[static_cast<size_t>(i)] = block;
                    } else if (i < 0 && held) {
                        if (table)
                            table->push_back(line);
                        tableHeld_.insert(line);
                    }
            });
        }
        // Reshape comes before Ternaries because it moves blocks out of branches, and the ternary
        // test looks at what the branches hold after that.
        Reshape(method);
        Ternaries(method);
        // The statement each instruction's value ends up in, and its scope.
        scope_.assign(f_.Variables.size(), nullptr);
        firstDef_.assign(f_.Variables.size(), -1);
        for (int32_t i = 0; i < n_; ++i) {
            // A value that was taken into an expression is read where the outermost statement
            // stands, so the scope is that of the root and not of the instruction's own block.
            const int32_t root = Root(i);
            const TCodeBlock* at = Place(root);
            const TCodeBlock* scope = ScopeOf(at);
            const Insn& in = f_.Insns[static_cast<size_t>(i)];
            for (size_t k = 0; k < in.Srcs.size(); ++k)
                if (const int32_t v = f_.VariableRead(i, k); v >= 0)
                    scope_[static_cast<size_t>(v)] = Common(scope_[static_cast<size_t>(v)], scope);
            if (in.Dest >= 0 && f_.InlinedInto[static_cast<size_t>(i)] < 0) {
                const int32_t v = DefVariable(i);
                if (v >= 0) {
                    scope_[static_cast<size_t>(v)] = Common(scope_[static_cast<size_t>(v)], scope);
                    if (firstDef_[static_cast<size_t>(v)] < 0)
                        firstDef_[static_cast<size_t>(v)] = i;
                }
            }
        }
        // The first definition in print order: the walk below meets statements in that order.
        printOrder_.clear();
        for (TDoubleDirLinkListItem* node = method; node; node = node->NextInSubtree(method))
            if (TCodeBlock* block = TCodeBlock::AsCode(node))
                printOrder_.push_back(block);
        std::unordered_map<const TCodeBlock*, size_t> order;
        for (size_t k = 0; k < printOrder_.size(); ++k)
            order[printOrder_[k]] = k;
        // The instructions' order in the smali may differ from the order in which their blocks
        // print. The definition whose block comes first in the walk is taken, and within one block
        // the lower instruction stays because the comparison is strict.
        std::vector<size_t> best(f_.Variables.size(), SIZE_MAX);
        for (int32_t i = 0; i < n_; ++i) {
            const Insn& in = f_.Insns[static_cast<size_t>(i)];
            if (in.Dest < 0 || f_.InlinedInto[static_cast<size_t>(i)] >= 0)
                continue;
            const int32_t v = DefVariable(i);
            if (v < 0 || !Place(i))
                continue;
            const size_t k = order[Place(i)];
            if (k < best[static_cast<size_t>(v)]) {
                best[static_cast<size_t>(v)] = k;
                firstDef_[static_cast<size_t>(v)] = i;
            }
        }
        for (size_t v = 0; v < f_.Variables.size(); ++v) {
            const Variable& var = f_.Variables[v];
            // No declaration is needed for a parameter, for this, for a variable without a printed
            // definition, or for one whose ternary was turned into a return.
            if (var.Parameter || names_[v] == "this" || firstDef_[v] < 0 || folded_.count(static_cast<int32_t>(v)))
                continue;
            const int32_t d = firstDef_[v];
            const TCodeBlock* defScope = ScopeOf(Place(d));
            const Insn& in = f_.Insns[static_cast<size_t>(d)];
            // A handler's exception is its catch's.
            if (in.What == Op::MoveException && CatchOf(d))
                continue;
            // If the first definition stands in the very scope the variable needs, it prints as "T
            // v = value;". Otherwise, as with a variable set in both branches and read after the
            // if, "T v;" is printed at the opening of the scope, and the branches only assign.
            if (defScope == scope_[v] || !scope_[v])
                declareAt_[v] = d;
            else
                early_[scope_[v]].push_back(static_cast<int32_t>(v));
        }
        ForLoops(method);
    }

    // The one statement a block without children stands for (-1: none or several).
    int32_t LeafStatement(const TCodeBlock* b) const {
        // Gotos and values taken into other expressions do not count, so a block that computes
        // parts of one assignment still has one statement. A second statement gives -1.
        int32_t found = -1;
        for (int32_t i : Own(b))
            if (f_.InlinedInto[static_cast<size_t>(i)] < 0 && f_.Insns[static_cast<size_t>(i)].What != Op::Goto) {
                if (found >= 0)
                    return -1;
                found = i;
            }
        return found;
    }

    static bool Inside(const TDoubleDirLinkListItem* b, const TDoubleDirLinkListItem* in) {
        // A block counts as inside itself. ForLoops depends on that, because the instructions of a
        // loop's test belong to the loop block.
        for (; b; b = b->Parent())
            if (b == in)
                return true;
        return false;
    }

    // "int i = 0; while (i < n) { ...; i++; }" as "for (int i = 0; i < n; i++) { ... }": the
    // statement right before the loop declares the variable its test reads, the body's last
    // statement steps it, nothing outside the loop uses it, and no continue of the loop skips the
    // step (in a for it would not).
    void ForLoops(TCodeMethodDef* method) {
        for (TDoubleDirLinkListItem* node = method; node; node = node->NextInSubtree(method)) {
            auto* l = As<TCodeLoopDef>(node);
            // A do loop tests too late for a for, and a labelled loop is left alone. The latter
            // also means that a labelled continue further in cannot aim at a loop that is turned
            // into a for.
            if (!l || l->Tests().Empty() || l->LoopForm() != TCodeLoopDef::TestFirst || !l->LoopLabel().empty())
                continue;
            std::vector<TCodeBlock*> body = Shown(l);
            // A loop the translation's patterns made holds its body in a branch.
            if (body.size() == 1 && body[0]->ClassID() == ClassIDs::TCodeConditionBranchDef)
                body = Shown(body[0]);
            if (body.empty())
                continue;
            const int32_t step = LeafStatement(body.back());
            // The step must be a plain block with one statement that is no ternary and took no
            // other value in, so "i++" and "i += 2" pass and a step with an expression on its
            // right side does not.
            if (step < 0 || body.back()->First() || placed_.count(step) || taken_.count(step))
                continue;
            const Insn& stepped = f_.Insns[static_cast<size_t>(step)];
            const int32_t v = DefVariable(step);
            // The first operand and the result have to be the same variable, as in i = i + 1. An
            // instruction that declares the variable is no step, because its declaration would
            // then stand inside the loop.
            if (stepped.What != Op::Binary || v < 0 || f_.VariableRead(step, 0) != v ||
                (declareAt_.count(static_cast<size_t>(v)) && declareAt_[static_cast<size_t>(v)] == step))
                continue;
            // The declaration right before the loop.
            const TCodeBlock* before = nullptr;
            // Walks back over blocks that print nothing, such as silent labels, so that they do
            // not hide the statement that the reader sees right before the loop.
            for (TDoubleDirLinkListItem* x = l->Prev(); x && !before; x = x->Prev())
                if (const TCodeBlock* b = TCodeBlock::AsCode(x); b && !PrintsNothing(b))
                    before = b;
            const int32_t init = before && !before->First() ? LeafStatement(before) : -1;
            // The statement has to be the declaration and not just an assignment. A for limits the
            // variable to the loop, which is correct only when the variable begins there.
            if (init < 0 || placed_.count(init) || DefVariable(init) != v ||
                !declareAt_.count(static_cast<size_t>(v)) || declareAt_[static_cast<size_t>(v)] != init)
                continue;
            // The test reads it.
            bool tested = false;
            for (const TCodeTestExpr::Item& item : l->Tests().Items)
                if (const int32_t t = item.What == TCodeTestExpr::Op::Test ? g_.At(item.Line) : -1; t >= 0)
                    for (size_t k = 0; k < f_.Insns[static_cast<size_t>(t)].Srcs.size(); ++k)
                        tested = tested || f_.VariableRead(t, k) == v;
            if (!tested)
                continue;
            // Used nowhere else.
            bool outside = false;
            for (int32_t j = 0; j < n_ && !outside; ++j) {
                if (j == init)
                    continue;
                // Both writes and reads count as uses. One outside the loop rules the for out,
                // because the variable would no longer exist there.
                bool uses = DefVariable(j) == v && f_.Insns[static_cast<size_t>(j)].Dest >= 0;
                for (size_t k = 0; k < f_.Insns[static_cast<size_t>(j)].Srcs.size(); ++k)
                    uses = uses || f_.VariableRead(j, k) == v;
                outside = uses && !Inside(Place(Root(j)), l);
            }
            if (outside)
                continue;
            // No continue of this loop.
            bool continues = false;
            // Looks for a shown continue whose nearest loop is this one; a continue of an inner
            // loop does not matter. In a while it would jump past the step, in a for it would run
            // the step, and the two would count differently.
            for (TDoubleDirLinkListItem* x = l->First(); x && !continues; x = x->NextInSubtree(l))
                if (const auto* j = As<TCodeGotoDef>(x); j && j->Shown() && j->JumpKind() == TCodeJumpKind::Continue) {
                    const TDoubleDirLinkListItem* loop = j->Parent();
                    while (loop && loop->ClassID() != ClassIDs::TCodeLoopDef)
                        loop = loop->Parent();
                    continues = loop == l;
                }
            if (continues)
                continue;
            // Loop finds the two statements in for_. deferred_ holds them back when their own
            // blocks are met, which matters for the declaration, as its block prints before the
            // loop does.
            for_[l] = {init, step};
            deferred_.insert(init);
            deferred_.insert(step);
        }
    }

    // Java's shape, made in the tree itself so that the flow it claims can be checked as the
    // pseudo-source's is: an if whose first branch prints nothing tests the other way round
    // ("if (!c) { x }"), and what follows a branch that cannot end normally stands after the if
    // ("if (c) { return; } x" for "if (c) { return; } else { x }"). Inner ifs first.
    void Reshape(TCodeMethodDef* method) {
        std::vector<TCodeConditionDef*> ifs;
        for (TDoubleDirLinkListItem* node = method; node; node = node->NextInSubtree(method))
            if (auto* c = As<TCodeConditionDef>(node); c && !c->ConditionSwitch() && !c->Tests().Empty())
                ifs.push_back(c);
        // The walk collects outer ifs before the ones inside them, so going backwards handles the
        // inner ones first. An outer if is then judged by branches that already have their final
        // shape.
        for (auto it = ifs.rbegin(); it != ifs.rend(); ++it) {
            TCodeConditionDef* c = *it;
            std::vector<TCodeBlock*> branches;
            for (TDoubleDirLinkListItem* x = c->First(); x; x = x->Next())
                if (auto* b = As<TCodeConditionBranchDef>(x))
                    branches.push_back(b);
            if (branches.size() != 2 || !c->Parent())
                continue;
            // "if (c) { } else { x }" becomes "if (!c) { x } else { }". The test is negated and
            // the two branches change places together; doing one without the other would turn the
            // meaning round.
            if (PrintsNothing(branches[0]) && !PrintsNothing(branches[1])) {
                c->Tests().Negate();
                c->InsertItem(branches[1], branches[0]);
                std::swap(branches[0], branches[1]);
            }
            if (PrintsNothing(branches[1]) || !EndsInJump(branches[0]))
                continue;
            TDoubleDirLinkListItem* parent = c->Parent();
            TDoubleDirLinkListItem* after = c->Next();
            // Each child goes in before the same following item, or at the end when there is none,
            // so the children keep their order. The branch itself stays behind empty and prints
            // nothing.
            while (TDoubleDirLinkListItem* x = branches[1]->First()) {
                branches[1]->RemoveItem(x, false);
                if (after)
                    parent->InsertItem(x, after);
                else
                    parent->AppendItem(x);
            }
        }
        // The loops are collected before any of them is changed, because WhileFromIf takes blocks
        // out of the tree and a walk in progress could stand on one of them.
        std::vector<TCodeLoopDef*> loops;
        for (TDoubleDirLinkListItem* node = method; node; node = node->NextInSubtree(method))
            if (auto* l = As<TCodeLoopDef>(node); l && l->Tests().Empty())
                loops.push_back(l);
        for (TCodeLoopDef* l : loops)
            WhileFromIf(l);
    }

    // The blocks of a body that print something.
    std::vector<TCodeBlock*> Shown(TCodeBlock* b) const {
        std::vector<TCodeBlock*> shown;
        for (TDoubleDirLinkListItem* x = b->First(); x; x = x->Next())
            if (TCodeBlock* c = TCodeBlock::AsCode(x); c && !PrintsNothing(c))
                shown.push_back(c);
        return shown;
    }

    // A shown break or continue of the loop it stands in (unlabelled, or with the loop's label).
    static bool JumpOf(const TCodeBlock* b, TCodeJumpKind kind, const TCodeLoopDef* loop) {
        const auto* j = As<TCodeGotoDef>(const_cast<TCodeBlock*>(b));
        // A jump without a label belongs to the innermost loop. The caller looks at blocks that
        // stand directly in this loop or in its if, so there the innermost loop is this one.
        return j && j->Shown() && j->JumpKind() == kind &&
               (j->CodeLabel().empty() || j->CodeLabel() == loop->LoopLabel());
    }

    // "while (true) { if (c) { B } break; }" where B cannot run on past its end is
    // "while (c) { B }" (a continue that ends B says nothing more), and
    // "while (true) { if (c) { break; } B }" is "while (!c) { B }". The if may hold no statement
    // of its own before its test: what the loop's head holds runs before every test.
    void WhileFromIf(TCodeLoopDef* l) {
        // Blocks that print nothing are passed over, so silent labels before or behind the if do
        // not prevent the change. They still stand in the tree, and their lines are kept.
        const std::vector<TCodeBlock*> body = Shown(l);
        if (body.empty() || body[0]->ClassID() != ClassIDs::TCodeConditionDef)
            return;
        auto* c = static_cast<TCodeConditionDef*>(body[0]);
        if (c->ConditionSwitch() || c->Tests().Empty() || ternary_.count(c))
            return;
        std::vector<TCodeBlock*> branches;
        for (TDoubleDirLinkListItem* x = c->First(); x; x = x->Next()) {
            if (auto* b = As<TCodeConditionBranchDef>(x))
                branches.push_back(b);
            else if (TCodeBlock* other = TCodeBlock::AsCode(x); other && !PrintsNothing(other))
                return;
        }
        // The if may have one branch, or a second one that prints nothing. A second branch with
        // statements would have no place in a while.
        if (branches.empty() || branches.size() > 2 || (branches.size() == 2 && !PrintsNothing(branches[1])))
            return;
        for (int32_t i : Own(c)) {
            const Op op = f_.Insns[static_cast<size_t>(i)].What;
            if (f_.InlinedInto[static_cast<size_t>(i)] < 0 && op != Op::If && op != Op::Goto)
                return;
        }
        // Before the if only what its test takes in, which goes into the loop's head with it:
        // anything else would run after the test.
        std::vector<TCodeBlock*> taken;
        for (TDoubleDirLinkListItem* x = l->First(); x && x != c; x = x->Next())
            if (TCodeBlock* b = TCodeBlock::AsCode(x)) {
                const std::vector<int32_t> own = Own(b);
                // Each instruction before the if must have gone into a value that ends in this if.
                // Such a value then moves into the loop's test and is worked out anew on each
                // pass, as it was before.
                for (int32_t i : own)
                    if (f_.InlinedInto[static_cast<size_t>(i)] < 0 || owner_[static_cast<size_t>(Root(i))] != c)
                        return;
                if (!own.empty()) {
                    if (b->First())
                        return;
                    taken.push_back(b);
                }
            }
        const std::vector<TCodeBlock*> then = Shown(branches[0]);
        bool negate = false;
        TCodeBlock* exit = nullptr;     // the break that leaves the loop
        TCodeBlock* trailing = nullptr; // a continue that ends the first branch
        // The first form: the body is the if and a break, and the first branch cannot run on to
        // that break by itself. The break is what happens when the test fails, which a while does
        // without saying so.
        if (body.size() == 2 && JumpOf(body[1], TCodeJumpKind::Break, l) && EndsInJump(branches[0])) {
            exit = body[1];
            if (!then.empty() && JumpOf(then.back(), TCodeJumpKind::Continue, l))
                trailing = then.back();
        } else if (then.size() == 1 && JumpOf(then[0], TCodeJumpKind::Break, l)) {
            exit = then[0];
            negate = true;
        } else {
            return;
        }
        // The loop takes the test and the instructions of what goes.
        l->Tests() = c->Tests();
        // In the second form the test says when to leave, while a while's test says when to go on,
        // so it is negated.
        if (negate)
            l->Tests().Negate();
        l->SetLoopForm(TCodeLoopDef::TestFirst);
        // Moves a block's lines and its instructions to the loop. Both are needed, because Own
        // lists an instruction only when the block has the line and is also its owner; OwnLines
        // then puts them on the loop's head.
        const auto give = [&](const TCodeBlock* from) {
            l->AddSmaliLines(from->SmaliLines());
            for (size_t i = 0; i < owner_.size(); ++i)
                if (owner_[i] == from)
                    owner_[i] = l;
        };
        give(c);
        // The lines are handed over before the block leaves the tree. detached_ then takes the
        // block, since the tree no longer holds it.
        for (TCodeBlock* b : taken) {
            give(b);
            l->RemoveItem(b, false);
            detached_.emplace_back(b);
        }
        for (TCodeBlock* branch : branches)
            give(branch);
        give(exit);
        if (trailing)
            give(trailing);
        // What the first branch holds takes the if's place (a break that leaves stays out); what
        // the other holds prints nothing and stays, for its lines.
        for (TCodeBlock* branch : branches)
            while (TDoubleDirLinkListItem* x = branch->First()) {
                // The children go in right before the if, one after the other, so their order is
                // kept. The if is removed only after that, as it marks the place.
                branch->RemoveItem(x, false);
                if (x == exit || x == trailing)
                    detached_.emplace_back(x);
                else
                    l->InsertItem(x, c);
            }
        l->RemoveItem(c, false);
        detached_.emplace_back(c);
        // In the first form the break is a child of the loop and has to be taken out here. In the
        // second it stood in the branch and the loop above has removed it already.
        if (exit->Parent() == l) {
            l->RemoveItem(exit, false);
            detached_.emplace_back(exit);
        }
    }

    // Where an instruction's statement stands: its block, or the if whose value it is.
    const TCodeBlock* Place(int32_t i) const {
        // placed_ wins over the owner: the two assignments of a ternary, and a return folded into
        // it, stand at the if for scopes and declarations although their own blocks lie elsewhere.
        const auto found = placed_.find(i);
        return found != placed_.end() ? found->second : owner_[static_cast<size_t>(i)];
    }

    // The one statement a branch prints, where it prints only one: the instruction whose value no
    // expression took in (-1: none or several).
    int32_t OnlyStatement(const TCodeBlock* b) const {
        // Differs from LeafStatement in that it looks at the children of a branch. A child with
        // children of its own, or a statement held by the branch itself, gives -1, because then
        // more than one assignment may run.
        int32_t found = -1;
        for (TDoubleDirLinkListItem* node = b->First(); node; node = node->Next()) {
            const TCodeBlock* inner = TCodeBlock::AsCode(node);
            if (!inner || PrintsNothing(inner))
                continue;
            if (found >= 0 || inner->First())
                return -1;
            for (int32_t i : Own(inner)) {
                const Op op = f_.Insns[static_cast<size_t>(i)].What;
                if (f_.InlinedInto[static_cast<size_t>(i)] >= 0 || op == Op::Goto)
                    continue;
                if (found >= 0)
                    return -1;
                found = i;
            }
        }
        for (int32_t i : Own(b))
            if (f_.InlinedInto[static_cast<size_t>(i)] < 0 && f_.Insns[static_cast<size_t>(i)].What != Op::Goto)
                return -1;
        return found;
    }

    // "v = c ? a : b": an if whose two branches each only set the same variable.
    void Ternaries(TCodeMethodDef* method) {
        ternary_.clear();
        placed_.clear();
        returned_.clear();
        folded_.clear();
        for (TDoubleDirLinkListItem* node = method; node; node = node->NextInSubtree(method)) {
            const auto* c = As<TCodeConditionDef>(node);
            if (!c || c->ConditionSwitch() || c->Tests().Empty())
                continue;
            std::vector<const TCodeBlock*> branches;
            for (TDoubleDirLinkListItem* x = c->First(); x; x = x->Next())
                if (const auto* b = As<TCodeConditionBranchDef>(x))
                    branches.push_back(b);
                else if (const TCodeBlock* other = TCodeBlock::AsCode(x); other && !PrintsNothing(other))
                    branches.push_back(nullptr);
            // A null entry stands for a printing child that is no branch. It either makes the
            // count wrong or fails here, so an if with something besides its two branches stays an
            // if.
            if (branches.size() != 2 || !branches[0] || !branches[1])
                continue;
            const int32_t a = OnlyStatement(branches[0]), b = OnlyStatement(branches[1]);
            if (a < 0 || b < 0)
                continue;
            const int32_t v = DefVariable(a);
            // A call without a partner is refused, because its value, if it has one, is given out
            // by the move-result after it, and that is the instruction that would be seen as the
            // assignment.
            const auto assigns = [&](int32_t i) {
                const Op op = f_.Insns[static_cast<size_t>(i)].What;
                return f_.Insns[static_cast<size_t>(i)].Dest >= 0 && op != Op::MoveException &&
                       (op != Op::Invoke || f_.Partner[static_cast<size_t>(i)] >= 0);
            };
            // Both branches have to set the same variable. One called this is left out, since Java
            // cannot assign to it.
            if (v < 0 || DefVariable(b) != v || !assigns(a) || !assigns(b) || names_[static_cast<size_t>(v)] == "this")
                continue;
            ternary_[c] = {a, b};
            placed_[a] = c;
            placed_[b] = c;
            // "z = c ? x : y; return z;" is "return c ? x : y;" where nothing else reads z.
            const int32_t next = NextStatement(c);
            const Variable& var = f_.Variables[static_cast<size_t>(v)];
            // For "z = c ? x : y; return z;" the variable must have exactly these two definitions,
            // each read once, by the return. A variable with a name from the debug data is kept,
            // so that the name is not lost.
            if (next >= 0 && f_.Insns[static_cast<size_t>(next)].What == Op::Return &&
                f_.Insns[static_cast<size_t>(next)].Srcs.size() == 1 && f_.VariableRead(next, 0) == v &&
                var.Defs.size() == 2 && var.Name.empty() && f_.ReadCount[static_cast<size_t>(a)] == 1 &&
                f_.ReadCount[static_cast<size_t>(b)] == 1) {
                returned_[c] = next;
                placed_[next] = c;
                folded_.insert(v);
            }
        }
    }

    // The first instruction printed after a block, where only blocks that print nothing stand
    // between (-1: a structure comes first, or nothing).
    int32_t NextStatement(const TCodeBlock* b) const {
        for (TDoubleDirLinkListItem* x = b->Next(); x; x = x->Next()) {
            const TCodeBlock* next = TCodeBlock::AsCode(x);
            if (!next || PrintsNothing(next))
                continue;
            return Leading(next);
        }
        return -1;
    }

    // The instruction a block's print starts with, where that is a statement (-1: otherwise); a
    // label that opens no scope leads to its first child.
    int32_t Leading(const TCodeBlock* b) const {
        // A label without braces is looked through, because what prints after it is its first
        // child. A statement that the label holds itself gives -1, as it would come before that
        // child.
        const bool label = b->ClassID() == ClassIDs::TCodeLabelDef && !Opens(b);
        if (b->First() && !label)
            return -1;
        for (int32_t i : Own(b))
            if (f_.InlinedInto[static_cast<size_t>(i)] < 0 && f_.Insns[static_cast<size_t>(i)].What != Op::Goto)
                return label ? -1 : i;
        return label ? FirstStatement(b) : -1;
    }

    // The first instruction a block's children print, where they start with a statement.
    int32_t FirstStatement(const TCodeBlock* b) const {
        for (TDoubleDirLinkListItem* x = b->First(); x; x = x->Next())
            if (const TCodeBlock* c = TCodeBlock::AsCode(x); c && !PrintsNothing(c))
                return Leading(c);
        return -1;
    }

    // The catch block a handler's move-exception opens, where it opens one.
    const TCodeCatchBlockDef* CatchOf(int32_t i) const {
        // The answer comes from owner_, so it is right only after Plan has run.
        const TCodeBlock* b = owner_[static_cast<size_t>(i)];
        return b && b->ClassID() == ClassIDs::TCodeCatchBlockDef ? static_cast<const TCodeCatchBlockDef*>(b) : nullptr;
    }

    int32_t DefVariable(int32_t i) const {
        // A constructor call gives the new object its value, a table's fill the new array.
        if ((f_.Insns[static_cast<size_t>(i)].What == Op::Invoke ||
             f_.Insns[static_cast<size_t>(i)].What == Op::FillArray) &&
            f_.Partner[static_cast<size_t>(i)] >= 0)
            return f_.VariableOf[static_cast<size_t>(f_.Partner[static_cast<size_t>(i)])];
        return f_.VariableOf[static_cast<size_t>(i)];
    }

    // The instruction whose statement holds this one's value.
    int32_t Root(int32_t i) const {
        // Follows the chain from value to value up to the statement. The count of steps is bounded
        // by the number of instructions, so even a chain that led back to itself would end.
        for (int32_t steps = 0; steps <= n_; ++steps) {
            const int32_t into = f_.InlinedInto[static_cast<size_t>(i)];
            if (into < 0)
                return i;
            i = into;
        }
        return i;
    }

    void Declarations(const TCodeBlock* scope, int depth) {
        // Prints the variables whose declaration could not be joined to their first value. The
        // structures call this right after their opening brace. The lines carry no smali lines,
        // because no instruction stands for them.
        const auto found = early_.find(scope);
        if (found == early_.end())
            return;
        for (int32_t v : found->second) {
            Piece p;
            p.Add(types_.Of(f_.Variables[static_cast<size_t>(v)].Type)).Add(" ");
            p.Add(names_[static_cast<size_t>(v)], TCodeSpanKind::Register).Add(";");
            Line(depth, std::move(p), nullptr);
        }
    }

    // ----------------------------------------------------------------------------------------------
    // Lines

    void Line(int depth, Piece piece, const TCodeBlock* block, std::vector<uint32_t> smali = {}) {
        JLine line;
        line.depth = depth;
        line.piece = std::move(piece);
        line.block = block;
        line.smali = std::move(smali);
        out_.push_back(std::move(line));
    }
    void Closing(int depth) { Line(depth, Plain("}"), nullptr); }

    // The lines of an instruction and of everything its expression took in.
    void LinesOf(int32_t i, std::vector<uint32_t>& lines) {
        // The mark makes sure that a smali line is handed to one Java line only. A constant
        // written at several reads is counted with the first, and OwnStatements uses the same mark
        // to skip what has been printed.
        if (printed_[static_cast<size_t>(i)])
            return;
        printed_[static_cast<size_t>(i)] = 1;
        lines.push_back(f_.Insns[static_cast<size_t>(i)].Line);
        if (f_.Insns[static_cast<size_t>(i)].What == Op::FillArray)
            TableLines(i, lines);
        if (const auto t = taken_.find(i); t != taken_.end())
            for (int32_t j : t->second)
                LinesOf(j, lines);
    }

    // ----------------------------------------------------------------------------------------------
    // Expressions

    Piece Var(int32_t v) const {
        Piece p;
        // A negative number means that there is no variable, and "null" is written in its place.
        if (v < 0) {
            p.Add("null", TCodeSpanKind::Keyword);
            return p;
        }
        const std::string& name = names_[static_cast<size_t>(v)];
        p.Add(name, name == "this" ? TCodeSpanKind::Keyword : TCodeSpanKind::Register);
        return p;
    }

    // The k-th value an instruction reads, as the place wants it.
    Piece Read(int32_t i, size_t k, std::string_view want = {}) {
        // Decides between an expression and a variable name. When several definitions reach the
        // read there is no single expression to write, so it goes straight on to the variable.
        const DefId d = f_.OnlyDef(i, k);
        if (d != kNoDef && !f_.IsParamDef(d)) {
            // A constant is written at every read.
            if (f_.Constant[static_cast<size_t>(d)])
                return Value(d, want);
            // A new object completed by its constructor: the constructor call is its value.
            int32_t root = d;
            // Take "new T()" that is returned at once: the read's definition is the new-instance,
            // which went into its constructor call, and that call went into the return. So the
            // root moves to the call, whose value prints as "new T()". A filled array works the
            // same way.
            if (const int32_t into = f_.InlinedInto[static_cast<size_t>(d)];
                into >= 0 && f_.Partner[static_cast<size_t>(into)] == d &&
                (f_.Insns[static_cast<size_t>(into)].What == Op::Invoke ||
                 f_.Insns[static_cast<size_t>(into)].What == Op::FillArray))
                root = into;
            // The test root != i is for the constructor call itself, which reads the object it
            // completes. Without it the call would be printed as its own argument.
            if (const int32_t into = f_.InlinedInto[static_cast<size_t>(root)];
                into >= 0 && root != i && IsTakenBy(root, i))
                return Value(root, want);
        }
        const int32_t v = f_.VariableRead(i, k);
        if (v < 0) {
            Piece p;
            const int32_t r =
                k < f_.Insns[static_cast<size_t>(i)].Srcs.size() ? f_.Insns[static_cast<size_t>(i)].Srcs[k] : -1;
            // No definition reaches the read, so the bare register is shown. Registers from Locals
            // on are parameters: with 3 locals, register 4 is "p1" and register 2 is "v2".
            p.Add(r >= f_.Regs.Locals ? "p" + std::to_string(r - f_.Regs.Locals) : "v" + std::to_string(r),
                  TCodeSpanKind::Register);
            return p;
        }
        return Var(v);
    }

    // Whether value d was taken into instruction u's expression (directly, or through the call or
    // constructor u completes).
    bool IsTakenBy(int32_t d, int32_t u) const {
        int32_t into = f_.InlinedInto[static_cast<size_t>(d)];
        if (into == u)
            return true;
        // Taken by a move-result whose call is u.
        if (into >= 0 && f_.Partner[static_cast<size_t>(into)] == u)
            return true;
        // Taken by a constructor call u completes.
        return false;
    }

    // The expression of a value-giving instruction.
    Piece Value(int32_t i, std::string_view want = {}) {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        Piece p;
        switch (in.What) {
        case Op::Const:
            // The place that reads the constant decides how it looks. With nothing wanted, the
            // width of the constant chooses between long and int.
            return Literal(in.Literal, in.Wide, !want.empty() ? want : in.Wide ? "J" : "I");
        case Op::ConstString:
            p.Add(in.Text2, TCodeSpanKind::StringLiteral);
            return p;
        case Op::ConstClass:
            p.Add(types_.Of(in.Type)).Add(".").Keyword("class");
            return p;
        case Op::Move:
            return Read(i, 0, want);
        case Op::MoveResult:
            // A move-result has no text of its own; its value is the call or the filled array it
            // belongs to.
            if (const int32_t call = f_.Partner[static_cast<size_t>(i)]; call >= 0)
                return Value(call, want);
            p.Add("/* result */");
            return p;
        case Op::MoveException:
            return Var(DefVariable(i));
        case Op::CheckCast: {
            // A cast has the level of a unary operator, so as a receiver, which asks for kPostfix,
            // it gets its brackets: "((T) x).m()". Without them the cast would apply to the result
            // of the call.
            p.Add("(").Add(types_.Of(in.Type)).Add(") ");
            p.AddOperand(Read(i, 0), kUnary);
            p.prec = kUnary;
            return p;
        }
        case Op::InstanceOf:
            p.AddOperand(Read(i, 0), kRelation).Add(" ").Keyword("instanceof").Add(" ").Add(types_.Of(in.Type));
            p.prec = kRelation;
            return p;
        case Op::ArrayLength:
            p.AddOperand(Read(i, 0), kPostfix).Add(".").Add("length");
            return p;
        case Op::NewInstance:
            p.Keyword("new").Add(" ").Add(types_.Of(in.Type)).Add("()");
            return p;
        case Op::NewArray: {
            // For "[[I" the element is "[I", with one more bracket and the base int, so it prints
            // "new int[n][]". Java wants the length in the first pair and the base type before it.
            std::string_view elem = in.Type.size() > 1 ? in.Type.substr(1) : std::string_view("I");
            size_t dims = 0;
            while (dims < elem.size() && elem[dims] == '[')
                ++dims;
            p.Keyword("new").Add(" ").Add(types_.Of(elem.substr(dims))).Add("[").Add(Read(i, 0, "I")).Add("]");
            for (size_t k = 0; k < dims; ++k)
                p.Add("[]");
            return p;
        }
        case Op::FilledArray: {
            p.Keyword("new").Add(" ").Add(types_.Of(in.Type)).Add("{");
            // The elements are read with the element type as the one wanted, so 1 and 0 in a "[Z"
            // print as "new boolean[]{true, false}".
            const std::string_view elem = in.Type.size() > 1 ? in.Type.substr(1) : std::string_view();
            for (size_t k = 0; k < in.Srcs.size(); ++k) {
                if (k)
                    p.Add(", ");
                p.Add(Read(i, k, elem));
            }
            return p.Add("}");
        }
        case Op::FillArray:
            return FilledTable(i);
        case Op::ArrayGet:
            p.AddOperand(Read(i, 0), kPostfix).Add("[").Add(Read(i, 1, "I")).Add("]");
            return p;
        case Op::InstanceGet:
            // The field's class is passed as the wanted type, so a constant 0 as the object reads
            // "null" and not "0".
            p.AddOperand(Read(i, 0, in.Field.Class), kPostfix).Add(".");
            p.Add(Identifier(in.Field.Name), TCodeSpanKind::FieldName,
                  TypeNames::Dotted(in.Field.Class) + "." + std::string(in.Field.Name));
            return p;
        case Op::StaticGet:
            p.Add(types_.Of(in.Field.Class)).Add(".");
            p.Add(Identifier(in.Field.Name), TCodeSpanKind::FieldName,
                  TypeNames::Dotted(in.Field.Class) + "." + std::string(in.Field.Name));
            return p;
        case Op::Invoke:
            return Call(i);
        case Op::Unary: {
            p.Add(in.Operator);
            const Piece operand = Read(i, 0, PrimitiveWant(in.Operand));
            // "- -x" would read as a decrement.
            if (operand.text.starts_with('-'))
                p.Add(" ");
            p.AddOperand(operand, kUnary);
            p.prec = kUnary;
            return p;
        }
        case Op::Convert:
            p.Add("(").Add(types_.Of(in.Type)).Add(") ");
            p.AddOperand(Read(i, 0, PrimitiveWant(in.Operand)), kUnary);
            p.prec = kUnary;
            return p;
        case Op::Binary:
            return Binary(i);
        case Op::Compare: {
            // Outside a test: what the comparison gives, -1, 0 or 1.
            const std::string_view box = in.Operand == "long" ? "Long" : in.Operand == "float" ? "Float" : "Double";
            p.Add(types_.Of("Ljava/lang/" + std::string(box) + ";")).Add(".");
            p.Add("compare", TCodeSpanKind::MethodName).Add("(").Add(Read(i, 0, PrimitiveWant(in.Operand))).Add(", ");
            p.Add(Read(i, 1, PrimitiveWant(in.Operand))).Add(")");
            return p;
        }
        default:
            // An instruction with no Java expression is kept as a comment with its smali text, so
            // it is still seen at the place where its value is used.
            p.Add("/* " + std::string(in.Text) + " */");
            return p;
        }
    }

    static std::string_view PrimitiveWant(std::string_view operand) {
        if (operand == "int")
            return "I";
        if (operand == "long")
            return "J";
        if (operand == "float")
            return "F";
        if (operand == "double")
            return "D";
        // Other operand names give an empty type, and the callers then use their default, which is
        // int for a literal.
        return {};
    }

    Piece Binary(int32_t i) {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        // "rsub" is a subtraction with its operands the other way round: the literal stands on the
        // left, so 10 with register x prints "10 - x".
        const std::string_view op = in.Operator == "rsub" ? std::string_view("-") : in.Operator;
        int prec = kAdditive;
        if (op == "*" || op == "/" || op == "%")
            prec = kMultiplicative;
        else if (op == "<<" || op == ">>" || op == ">>>")
            prec = kShift;
        else if (op == "&")
            prec = kBitAnd;
        else if (op == "^")
            prec = kBitXor;
        else if (op == "|")
            prec = kBitOr;
        const std::string_view want = PrimitiveWant(in.Operand);
        const int32_t v = DefVariable(i);
        // The type of the result decides whether "&", "|" and "^" work on booleans. Their
        // constants then read "true" and "false" and not 1 and 0.
        const bool boolean = v >= 0 && f_.Variables[static_cast<size_t>(v)].Type == "Z";
        Piece left, right;
        std::string_view shown = op;
        if (in.HasLiteral) {
            int64_t value = in.Literal;
            // "x + -1" reads "x - 1".
            if ((op == "+" || op == "-") && in.Operator != "rsub" && value < 0 && value > INT32_MIN) {
                // With "+" and -1 the sign is turned and the value becomes 1. INT32_MIN is left as
                // it is, because its opposite does not fit an int, and a reversed subtraction is
                // left out because its literal is the left operand.
                shown = op == "+" ? "-" : "+";
                value = -value;
            }
            Piece lit = Literal(value, want == "J", want.empty() ? "I" : want);
            if (in.Operator == "rsub") {
                left = lit;
                right = Read(i, 0, want);
            } else {
                left = Read(i, 0, want);
                right = lit;
            }
            // "x ^ 1" of a boolean: "!x".
            if (boolean && op == "^" && in.Literal == 1 && in.Operator != "rsub") {
                Piece p;
                p.Add("!").AddOperand(left, kUnary);
                p.prec = kUnary;
                return p;
            }
        } else {
            left = Read(i, 0, boolean ? "Z" : want);
            // A shift count is read as an int even where the shifted value is a long, so the count
            // does not get an L.
            right = Read(i, 1, op == "<<" || op == ">>" || op == ">>>" ? "I" : boolean ? "Z" : want);
        }
        Piece p;
        // The left operand may have the same level without brackets, since Java groups these
        // operators from the left: (a - b) - c is "a - b - c".
        p.AddOperand(left, prec).Add(" ").Add(shown).Add(" ");
        // A right operand of the same level needs its brackets: a - (b - c).
        p.AddOperand(right, prec + 1);
        p.prec = prec;
        return p;
    }

    // A call as an expression: "obj.m(args)", "T.m(args)", "super.m(args)", "new T(args)".
    Piece Call(int32_t i) {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        Piece p;
        const bool isStatic = in.InvokeKind == "static";
        // Srcs starts with the object for every kind of call but a static one, so the arguments
        // begin at 1 and parameter types are looked up at k - first.
        const size_t first = isStatic ? 0 : 1;
        const auto args = [&](Piece& into) {
            into.Add("(");
            for (size_t k = first; k < in.Srcs.size(); ++k) {
                if (k > first)
                    into.Add(", ");
                into.Add(
                    Read(i, k, k - first < in.Method.Params.size() ? in.Method.Params[k - first] : std::string_view()));
            }
            into.Add(")");
        };
        const std::string target = MethodTarget(in.Method);
        if (in.Method.Name == "<init>") {
            if (f_.Partner[static_cast<size_t>(i)] >= 0 || lateInit_.count(i)) {
                p.Keyword("new").Add(" ");
                // Takes the text of the type without its marks, so the name is marked as a method
                // with the constructor's target. Adding the piece itself would mark it as a type,
                // and a link would lead to the class.
                p.Add(types_.Of(in.Method.Class).text, TCodeSpanKind::MethodName, target);
                args(p);
                return p;
            }
            // A constructor calling another one of its class or its super class.
            if (constructor_ && IsThis(i, 0)) {
                // Inside a constructor a call on this object is "this(...)" when it names the same
                // class and "super(...)" otherwise. This case comes after the one for new objects,
                // which is settled by the partner.
                p.Keyword(in.Method.Class == cls_.Descriptor ? "this" : "super");
                args(p);
                return p;
            }
            p.Add("/* " + std::string(in.Text) + " */");
            return p;
        }
        // On failure StringConcat has written nothing to p, because its checks all come before its
        // first Add. The ordinary form of the call can then start from an empty piece.
        if (StringConcat(i, p))
            return p;
        if (isStatic) {
            p.Add(types_.Of(in.Method.Class)).Add(".");
        } else if (in.InvokeKind == "super") {
            p.Keyword("super").Add(".");
        } else if (!IsThis(i, 0)) {
            // A call on this is written without a receiver. Any other receiver is read with the
            // method's class as its type and needs at least kPostfix, so a cast in front gets
            // brackets.
            p.AddOperand(Read(i, 0, in.Method.Class), kPostfix).Add(".");
        }
        p.Add(Identifier(in.Method.Name), TCodeSpanKind::MethodName, target);
        args(p);
        return p;
    }

    bool IsThis(int32_t i, size_t k) const {
        // Goes by the name, so copies of this that carry its name count as well as p0.
        const int32_t v = f_.VariableRead(i, k);
        return v >= 0 && names_[static_cast<size_t>(v)] == "this";
    }

    // A StringBuilder chain ending in toString: "a" + b + c.
    bool StringConcat(int32_t i, Piece& out) {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        if (in.Method.Name != "toString" || in.Method.Class != "Ljava/lang/StringBuilder;" || !in.Method.Params.empty())
            return false;
        std::vector<std::pair<int32_t, size_t>> parts; // (append call, its read)
        int32_t at = i;
        // Walks back from toString through the receivers. For new
        // StringBuilder().append("a").append(b).toString() it meets append(b), then append("a"),
        // then the new-instance, where it stops; the list is turned round afterwards to give "a" +
        // b.
        for (;;) {
            const DefId d = f_.OnlyDef(at, 0);
            if (d == kNoDef || f_.IsParamDef(d))
                return false;
            const Insn& def = f_.Insns[static_cast<size_t>(d)];
            int32_t call = -1;
            if (def.What == Op::MoveResult)
                call = f_.Partner[static_cast<size_t>(d)];
            else if (def.What == Op::NewInstance)
                call = -2;
            if (call == -2) {
                // The new builder, with its constructor call.
                const int32_t ctor = f_.InlinedInto[static_cast<size_t>(d)];
                // The builder's constructor must have been taken in by the call at hand and have
                // at most one parameter. That parameter must be a String, which becomes the first
                // part; a constructor that takes a capacity is refused, as the number is no text.
                if (ctor < 0 || !IsTakenBy(ctor, at) || f_.Insns[static_cast<size_t>(ctor)].Method.Params.size() > 1)
                    return false;
                if (f_.Insns[static_cast<size_t>(ctor)].Method.Params.size() == 1) {
                    if (f_.Insns[static_cast<size_t>(ctor)].Method.Params[0] != "Ljava/lang/String;")
                        return false;
                    parts.push_back({ctor, 1});
                }
                break;
            }
            // If the builder was kept in a variable, its value is not taken into the next call.
            // Other code may then use it too, so the chain must stay as calls.
            if (call < 0 || !IsTakenBy(d, at))
                return false;
            const Insn& append = f_.Insns[static_cast<size_t>(call)];
            if (append.What != Op::Invoke || append.Method.Name != "append" ||
                append.Method.Class != "Ljava/lang/StringBuilder;" || append.Method.Params.size() != 1)
                return false;
            parts.push_back({call, 1});
            at = call;
        }
        // A builder to which nothing was added has no parts to join, so it prints as the plain
        // toString call.
        if (parts.empty())
            return false;
        std::reverse(parts.begin(), parts.end());
        // The first part must be a string for "+" to join: an empty one goes first otherwise.
        const Insn& firstCall = f_.Insns[static_cast<size_t>(parts.front().first)];
        const bool stringFirst = firstCall.Method.Params[0] == "Ljava/lang/String;";
        // With append(1).append(2) a bare "1 + 2" would be the number 3. The empty string in front
        // makes Java join texts, which gives "12" as the builder does.
        if (!stringFirst)
            out.Add("\"\"", TCodeSpanKind::StringLiteral).Add(" + ");
        for (size_t k = 0; k < parts.size(); ++k) {
            if (k)
                out.Add(" + ");
            const Insn& call = f_.Insns[static_cast<size_t>(parts[k].first)];
            // Each part is asked for one level above "+", so a sum that was appended as one value
            // stays in brackets: "x" + (a + b). Without them Java would append a and b one after
            // the other.
            out.AddOperand(Read(parts[k].first, parts[k].second, call.Method.Params[0]), kAdditive + 1);
        }
        out.prec = kAdditive;
        return true;
    }

    Piece FilledTable(int32_t i) {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        Piece p;
        const DefId d = f_.OnlyDef(i, 0);
        // The array's type comes from the one instruction that made it. Where several reach the
        // fill, or a parameter does, the table is written as an int array.
        std::string_view type = d != kNoDef && !f_.IsParamDef(d) ? f_.Insns[static_cast<size_t>(d)].Type : "[I";
        p.Keyword("new").Add(" ").Add(types_.Of(type)).Add("{");
        const std::string_view elem = type.size() > 1 ? type.substr(1) : "I";
        const bool wide = elem == "J" || elem == "D";
        if (const auto table = tables_.find(in.Label); table != tables_.end())
            for (size_t k = 0; k < table->second.Values.size(); ++k) {
                if (k)
                    p.Add(", ");
                // Byte and short values print as int literals behind a cast, so -1 in a "[B" reads
                // "(byte) -1". The other types go by the element type itself, as in any literal.
                if (elem == "B")
                    p.Add("(byte) ");
                else if (elem == "S")
                    p.Add("(short) ");
                p.Add(Literal(table->second.Values[k], wide, elem == "B" || elem == "S" ? "I" : elem));
            }
        return p.Add("}");
    }

    // The lines of an array's table, which its fill stands for.
    // A table's lines go with the first fill of it; a line the graph reads as an instruction (in a
    // table a damaged file never ends) is that instruction's.
    void TableLines(int32_t i, std::vector<uint32_t>& lines) {
        const std::string_view label = f_.Insns[static_cast<size_t>(i)].Label;
        const auto table = tables_.find(label);
        // The insertion fails for a label that was seen before, so a second fill of the same table
        // gets none of its lines.
        if (table == tables_.end() || !tablesClaimed_.insert(label).second)
            return;
        if (const auto block = tableLines_.find(std::string(label)); block != tableLines_.end()) {
            lines.insert(lines.end(), block->second.begin(), block->second.end());
            return;
        }
        // Without a table of that label in the structure, the lines the reader gives it that no
        // other table holds.
        for (uint32_t line = table->second.First; line && line <= table->second.Last; ++line)
            if (g_.At(line) < 0 && !tableHeld_.count(line))
                lines.push_back(line);
    }

    // ----------------------------------------------------------------------------------------------
    // Conditions

    static std::string_view Opposite(std::string_view op) {
        if (op == "==")
            return "!=";
        if (op == "!=")
            return "==";
        if (op == "<")
            return ">=";
        if (op == ">=")
            return "<";
        if (op == ">")
            return "<=";
        if (op == "<=")
            return ">";
        return op;
    }

    static Piece Not(const Piece& p) {
        Piece out;
        // The operand is asked for the unary level, so a comparison becomes "!(a == b)" while a
        // call or a name gets no brackets.
        out.Add("!").AddOperand(p, kUnary);
        out.prec = kUnary;
        return out;
    }

    // An if's test as it reads where its jump is taken (Taken), or where it falls through.
    Piece Test(int32_t i, bool taken) {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        Piece p;
        if (in.What != Op::If) {
            p.Add("/* " + std::string(in.Text) + " */");
            return p;
        }
        const std::string_view op = taken ? in.Operator : Opposite(in.Operator);
        const auto compare = [&](const Piece& a, const Piece& b) {
            // Both sides are asked for more than the relation level, so a comparison or an
            // instanceof on either side stands in brackets.
            p.AddOperand(a, kRelation + 1).Add(" ").Add(op).Add(" ").AddOperand(b, kRelation + 1);
            p.prec = op == "==" || op == "!=" ? kEquality : kRelation;
            return p;
        };
        // Both values are read with the type of the left variable. A constant on the right then
        // fits it: 0 against an object reads "null", and 1 against a boolean reads "true".
        if (!in.Zero) {
            const int32_t v0 = f_.VariableRead(i, 0);
            const std::string type = v0 >= 0 ? f_.Variables[static_cast<size_t>(v0)].Type : std::string();
            return compare(Read(i, 0, type), Read(i, 1, type));
        }
        // A comparison taken in: "a < b".
        const DefId d = f_.OnlyDef(i, 0);
        if (d != kNoDef && !f_.IsParamDef(d) && f_.InlinedInto[static_cast<size_t>(d)] == i &&
            f_.Insns[static_cast<size_t>(d)].What == Op::Compare) {
            // The long comparison of a and b, followed by a jump when its result is below zero,
            // reads "a < b". The operands are read from the comparison, since its -1, 0 or 1 does
            // not appear in the Java text.
            const Insn& cmp = f_.Insns[static_cast<size_t>(d)];
            const std::string_view want = PrimitiveWant(cmp.Operand);
            return compare(Read(d, 0, want), Read(d, 1, want));
        }
        const int32_t v = f_.VariableRead(i, 0);
        const std::string type = v >= 0 ? f_.Variables[static_cast<size_t>(v)].Type : std::string();
        const Piece operand = Read(i, 0, type);
        // For a boolean the test against zero is the value itself or its opposite: "z != 0" prints
        // "z" and "z == 0" prints "!z". Java would not accept a comparison of a boolean with a
        // number.
        if (type == "Z" && (op == "==" || op == "!="))
            return op == "!=" ? operand : Not(operand);
        Piece zero;
        if (type.starts_with('L') || type.starts_with('['))
            zero.Keyword("null");
        else
            zero.Add(type == "J" ? "0L" : "0", TCodeSpanKind::Number);
        return compare(operand, zero);
    }

    Piece Condition(const TCodeTestExpr& tests, std::vector<uint32_t>& lines) {
        // The items come in postfix order: a test pushes a piece, and an And or an Or joins the
        // two on top. For a, b, And, c, Or the stack goes a; a, b; a && b; a && b, c; and ends
        // with "a && b || c".
        std::vector<Piece> stack;
        for (const TCodeTestExpr::Item& item : tests.Items) {
            if (item.What == TCodeTestExpr::Op::Test) {
                const int32_t i = g_.At(item.Line);
                if (i < 0) {
                    stack.push_back(Plain("/* ? */"));
                    continue;
                }
                // The lines are gathered here, because the line that holds the condition stands
                // for its jumps and for the values taken into them.
                LinesOf(i, lines);
                stack.push_back(Test(i, item.TrueWhenJump));
                continue;
            }
            if (stack.size() < 2)
                return Plain("/* ? */");
            // The right side was pushed last, so it comes off first. Taking them in the other
            // order would change which side Java evaluates first.
            Piece right = std::move(stack.back());
            stack.pop_back();
            Piece left = std::move(stack.back());
            stack.pop_back();
            const bool andOp = item.What == TCodeTestExpr::Op::And;
            const int prec = andOp ? kAndAnd : kOrOr;
            Piece p;
            p.AddOperand(left, prec).Add(andOp ? " && " : " || ").AddOperand(right, prec + 1);
            p.prec = prec;
            stack.push_back(std::move(p));
        }
        // More or fewer than one piece means that the items did not form one expression, and a
        // marker is printed for the whole condition.
        return stack.size() == 1 ? stack.front() : Plain("/* ? */");
    }

    // ----------------------------------------------------------------------------------------------
    // Statements

    // The statement of an instruction whose value no expression took in.
    void Statement(int32_t i, int depth, const TCodeBlock* block, bool last) {
        if (deferred_.count(i))
            return; // printed in a for's head
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        std::vector<uint32_t> lines;
        Piece p;
        // Writes "v = value;" and puts the type in front when Plan chose this instruction as the
        // place of the declaration. The other assignments to the variable stay bare.
        const auto assign = [&](int32_t v, Piece value) {
            if (v >= 0 && declareAt_.count(static_cast<size_t>(v)) && declareAt_[static_cast<size_t>(v)] == i)
                p.Add(types_.Of(f_.Variables[static_cast<size_t>(v)].Type)).Add(" ");
            p.Add(Var(v)).Add(" = ").Add(value).Add(";");
        };
        switch (in.What) {
        case Op::Goto:
        case Op::If:
        case Op::Switch:
            // The structure stands for them; one no structure took goes with the line before.
            LinesOf(i, lines);
            return Claim(lines);
        case Op::MonitorEnter:
        case Op::MonitorExit:
            // A synchronized block stands for its enter and exit by its head and its brace.
            // Elsewhere Java has no statement for them, so they are kept as comments.
            if (block && block->ClassID() == ClassIDs::TCodeSynchronizedDef)
                return;
            LinesOf(i, lines);
            Line(depth, Plain("// " + std::string(in.Text)), block, std::move(lines));
            return;
        case Op::Return:
            LinesOf(i, lines);
            if (in.Srcs.empty()) {
                // The end of a void method needs no return.
                if (last)
                    return Claim(lines);
                p.Keyword("return").Add(";");
            } else {
                // The method's return type is the one wanted, so returning 0 prints "return
                // false;" in a boolean method and "return null;" in one that returns an object.
                p.Keyword("return").Add(" ").Add(Read(i, 0, f_.ReturnType)).Add(";");
            }
            break;
        case Op::Throw:
            LinesOf(i, lines);
            p.Keyword("throw").Add(" ").Add(Read(i, 0, "Ljava/lang/Throwable;")).Add(";");
            break;
        case Op::InstancePut:
            LinesOf(i, lines);
            if (FieldCompound(i, p))
                break;
            // A store reads the value first and the object second, the other way round from a
            // field read, where the object is read 0.
            p.AddOperand(Read(i, 1, in.Field.Class), kPostfix).Add(".");
            p.Add(Identifier(in.Field.Name), TCodeSpanKind::FieldName,
                  TypeNames::Dotted(in.Field.Class) + "." + std::string(in.Field.Name));
            p.Add(" = ").Add(Read(i, 0, in.Field.Type)).Add(";");
            break;
        case Op::StaticPut:
            LinesOf(i, lines);
            if (FieldCompound(i, p))
                break;
            p.Add(types_.Of(in.Field.Class)).Add(".");
            p.Add(Identifier(in.Field.Name), TCodeSpanKind::FieldName,
                  TypeNames::Dotted(in.Field.Class) + "." + std::string(in.Field.Name));
            p.Add(" = ").Add(Read(i, 0, in.Field.Type)).Add(";");
            break;
        case Op::ArrayPut: {
            LinesOf(i, lines);
            // An array store reads the value, the array and the index, in that order. The element
            // type is taken off the array variable's type, so a 1 stored in a "[Z" prints "true".
            const int32_t av = f_.VariableRead(i, 1);
            const std::string at = av >= 0 ? f_.Variables[static_cast<size_t>(av)].Type : std::string();
            p.AddOperand(Read(i, 1), kPostfix).Add("[").Add(Read(i, 2, "I")).Add("] = ");
            p.Add(Read(i, 0, at.size() > 1 && at[0] == '[' ? std::string_view(at).substr(1) : std::string_view()))
                .Add(";");
            break;
        }
        case Op::FillArray: {
            LinesOf(i, lines);
            const auto table = tables_.find(in.Label);
            if (table == tables_.end() || !table->second.Readable) {
                // A table that reads as no numbers.
                Line(depth, Plain("// " + std::string(in.Text)), block, std::move(lines));
                return;
            }
            if (f_.Partner[static_cast<size_t>(i)] >= 0) {
                assign(DefVariable(i), FilledTable(i));
            } else {
                // The table's values go into the array there is, whoever else holds it.
                p.Add("System.arraycopy(").Add(FilledTable(i)).Add(", 0, ").Add(Read(i, 0)).Add(", 0, ");
                p.Add(std::to_string(table->second.Values.size()), TCodeSpanKind::Number).Add(");");
            }
            break;
        }
        case Op::Invoke: {
            LinesOf(i, lines);
            if (f_.Partner[static_cast<size_t>(i)] >= 0) {
                assign(DefVariable(i), Call(i));
                break;
            }
            if (lateInit_.count(i)) {
                // Plan has left the variable declared without a value, or declared at its scope's
                // opening, so the call only assigns. Each path gives the variable its own new
                // object.
                p.Add(Read(i, 0)).Add(" = ").Add(Call(i)).Add(";");
                break;
            }
            // A constructor call Java has no words for (on an object another path made).
            if (in.Method.Name == "<init>" && !(constructor_ && IsThis(i, 0))) {
                Line(depth, Plain("// " + std::string(in.Text)), block, std::move(lines));
                return;
            }
            // "super();" goes without saying.
            if (in.Method.Name == "<init>" && in.Srcs.size() == 1 && in.Method.Class != cls_.Descriptor)
                return Claim(lines);
            p.Add(Call(i)).Add(";");
            break;
        }
        case Op::MoveException:
            if (CatchOf(i))
                return Claim(lines);
            [[fallthrough]];
        default:
            // An instruction without a result, or an unknown one, has no value to assign. Its
            // smali text is printed as a comment, so it is not lost from the listing.
            if (in.Dest < 0 || in.What == Op::Unknown) {
                LinesOf(i, lines);
                Line(depth, Plain("// " + std::string(in.Text)), block, std::move(lines));
                return;
            }
            if (lateMade_.count(i)) {
                // Declared here, given its value by its constructor calls.
                LinesOf(i, lines);
                const int32_t v = DefVariable(i);
                // The declaration stands at the opening of a wider scope, so there is nothing left
                // to say here and the line goes to the one before.
                if (!declareAt_.count(static_cast<size_t>(v)) || declareAt_[static_cast<size_t>(v)] != i)
                    return Claim(lines);
                p.Add(types_.Of(f_.Variables[static_cast<size_t>(v)].Type)).Add(" ").Add(Var(v)).Add(";");
                break;
            }
            LinesOf(i, lines);
            {
                const int32_t v = DefVariable(i);
                const std::string type = v >= 0 ? f_.Variables[static_cast<size_t>(v)].Type : std::string();
                if (in.What == Op::Binary && Compound(i, v, p))
                    break;
                // A copy of this for a call's range says nothing in Java.
                if (in.What == Op::Move && v >= 0 && names_[static_cast<size_t>(v)] == "this")
                    return Claim(lines);
                // A cast of a variable to the type it has already says nothing in Java.
                if (in.What == Op::CheckCast && v >= 0 && f_.VariableRead(i, 0) == v &&
                    f_.Variables[static_cast<size_t>(v)].Type == in.Type)
                    return Claim(lines);
                assign(v, Value(i, type));
            }
            break;
        }
        Line(depth, std::move(p), block, std::move(lines));
    }

    // "i = i + 1" as "i++", "x = x * y" as "x *= y": a variable changed by an operation on itself.
    bool Compound(int32_t i, int32_t v, Piece& p) {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        // A reversed subtraction cannot be written as "x -= 5", since x is the right operand. The
        // declaration is refused because a variable cannot be changed by an operator before it has
        // a value.
        if (v < 0 || in.Operator == "rsub" || f_.VariableRead(i, 0) != v ||
            (declareAt_.count(static_cast<size_t>(v)) && declareAt_[static_cast<size_t>(v)] == i))
            return false;
        const DefId d = f_.OnlyDef(i, 0);
        // If the old value went into this instruction as an expression, the left operand does not
        // print as the variable, and "x += ..." would name something that was not assigned.
        if (d != kNoDef && !f_.IsParamDef(d) && f_.InlinedInto[static_cast<size_t>(d)] == i)
            return false;
        OpAssign(i, Var(v), f_.Variables[static_cast<size_t>(v)].Type == "Z", p);
        return true;
    }

    // "this.n = this.n + 5" as "this.n += 5": a store whose value is an operation on what a read of
    // the same field of the same object gave, both taken in.
    bool FieldCompound(int32_t i, Piece& p) {
        const Insn& put = f_.Insns[static_cast<size_t>(i)];
        // Works back from the store: its value must be an operation taken in here, and that
        // operation's first operand a field read taken in there. For "this.n = this.n + 5" these
        // are the store, the addition and the read.
        const DefId d = f_.OnlyDef(i, 0);
        if (d == kNoDef || f_.IsParamDef(d) || f_.InlinedInto[static_cast<size_t>(d)] != i)
            return false;
        const Insn& bin = f_.Insns[static_cast<size_t>(d)];
        if (bin.What != Op::Binary || bin.Operator == "rsub" || bin.Srcs.empty())
            return false;
        const DefId g = f_.OnlyDef(d, 0);
        if (g == kNoDef || f_.IsParamDef(g) || f_.InlinedInto[static_cast<size_t>(g)] != d)
            return false;
        const Insn& get = f_.Insns[static_cast<size_t>(g)];
        const bool instance = put.What == Op::InstancePut && get.What == Op::InstanceGet;
        const bool statics = put.What == Op::StaticPut && get.What == Op::StaticGet;
        if ((!instance && !statics) || get.Field.Class != put.Field.Class || get.Field.Name != put.Field.Name)
            return false;
        // The same object, read from one variable twice.
        if (instance && (f_.VariableRead(g, 0) < 0 || f_.VariableRead(g, 0) != f_.VariableRead(i, 1)))
            return false;
        Piece target;
        if (instance)
            target.AddOperand(Read(i, 1, put.Field.Class), kPostfix).Add(".");
        else
            target.Add(types_.Of(put.Field.Class)).Add(".");
        target.Add(Identifier(put.Field.Name), TCodeSpanKind::FieldName,
                   TypeNames::Dotted(put.Field.Class) + "." + std::string(put.Field.Name));
        OpAssign(d, target, put.Field.Type == "Z", p);
        return true;
    }

    // Target op= the operation's right side ("x += 2", "x++").
    void OpAssign(int32_t i, const Piece& target, bool boolean, Piece& p) {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        const std::string_view want = PrimitiveWant(in.Operand);
        std::string_view op = in.Operator;
        int64_t value = in.Literal;
        // The sign is turned as in Binary: i + -4 prints "i -= 4;" and i + -1 prints "i--;".
        // INT32_MIN has no opposite in an int and keeps its sign.
        if (in.HasLiteral && (op == "+" || op == "-") && value < 0 && value > INT32_MIN) {
            op = op == "+" ? "-" : "+";
            value = -value;
        }
        // The text ends in ";" here as in the general case below. Loop depends on that when it
        // takes a statement for the head of a for and cuts the last character.
        if (in.HasLiteral && (op == "+" || op == "-") && value == 1 && want != "F" && want != "D") {
            p.Add(target).Add(op == "+" ? "++;" : "--;");
            return;
        }
        Piece right = in.HasLiteral ? Literal(value, want == "J", want.empty() ? "I" : want)
                                    : Read(i, 1,
                                           op == "<<" || op == ">>" || op == ">>>" ? "I"
                                           : boolean                               ? "Z"
                                                                                   : want);
        p.Add(target).Add(" ").Add(op).Add("= ").Add(right).Add(";");
    }

    void Claim(const std::vector<uint32_t>& lines) {
        // Lines no Java line shows go to the line before.
        if (!out_.empty())
            out_.back().smali.insert(out_.back().smali.end(), lines.begin(), lines.end());
    }

    // The instructions a block stands for, in order.
    std::vector<int32_t> Own(const TCodeBlock* b) const {
        // An instruction is listed when the block has its line and is its owner as well. The order
        // is that of the block's line ranges, and callers that ask for the last entry rely on it.
        std::vector<int32_t> own;
        b->SmaliLines().ForEachRange([&](const TSmaliLineRange& r) {
            for (uint32_t line = r.First; line <= r.Last; ++line)
                if (const int32_t i = g_.At(line); i >= 0 && owner_[static_cast<size_t>(i)] == b)
                    own.push_back(i);
        });
        return own;
    }

    // The statements of a block's own instructions that no expression took in.
    void OwnStatements(const TCodeBlock* b, int depth, bool last) {
        const std::vector<int32_t> own = Own(b);
        for (size_t k = 0; k < own.size(); ++k) {
            const int32_t i = own[k];
            // Skips values that went into expressions and what is printed already, such as the
            // step of a for, which Loop has put in the head before it comes to the body.
            if (f_.InlinedInto[static_cast<size_t>(i)] >= 0 || printed_[static_cast<size_t>(i)])
                continue;
            // The flag is passed on for the last of the block's own instructions only, so an
            // earlier return in the same block is still written.
            Statement(i, depth, b, last && k + 1 == own.size());
        }
    }

    void Children(const TCodeBlock* parent, int depth, bool methodLevel) {
        std::vector<const TCodeBlock*> kids;
        for (TDoubleDirLinkListItem* c = parent->First(); c; c = c->Next())
            if (const TCodeBlock* b = TCodeBlock::AsCode(c))
                kids.push_back(b);
        // A try takes the run of catch blocks right behind it, and k then jumps to the last of
        // them, so the next round goes on with what follows the whole statement.
        for (size_t k = 0; k < kids.size(); ++k) {
            const bool last = methodLevel && k + 1 == kids.size();
            const TCodeBlock* b = kids[k];
            if (b->ClassID() == ClassIDs::TCodeCatchBlockDef && k > 0)
                continue; // printed with its try
            if (b->ClassID() == ClassIDs::TCodeTryBlockDef) {
                size_t end = k + 1;
                while (end < kids.size() && kids[end]->ClassID() == ClassIDs::TCodeCatchBlockDef)
                    ++end;
                Try(b,
                    std::vector<const TCodeBlock*>(kids.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                                                   kids.begin() + static_cast<std::ptrdiff_t>(end)),
                    depth);
                k = end - 1;
                continue;
            }
            Block(b, depth, last);
        }
    }

    void Block(const TCodeBlock* b, int depth, bool last) {
        switch (b->ClassID()) {
        case ClassIDs::TCodeConditionDef: {
            const auto* c = static_cast<const TCodeConditionDef*>(b);
            // Switches and ifs share one class of block, and this flag tells them apart.
            if (c->ConditionSwitch())
                return Switch(c, depth);
            return If(c, depth);
        }
        case ClassIDs::TCodeLoopDef:
            return Loop(static_cast<const TCodeLoopDef*>(b), depth);
        case ClassIDs::TCodeSynchronizedDef:
            return Synchronized(b, depth);
        case ClassIDs::TCodeGotoDef:
            return Jump(static_cast<const TCodeGotoDef*>(b), depth);
        case ClassIDs::TCodeLabelDef: {
            const auto* label = static_cast<const TCodeLabelDef*>(b);
            // What the label block holds itself prints before the label's own line, at the depth
            // of the label.
            OwnStatements(b, depth, false);
            if (label->Shown() && b->First()) {
                Line(depth, Plain(label->CodeLabel() + ": {"), b, OwnLines(b));
                Declarations(b, depth + 1);
                Children(b, depth + 1, false);
                Closing(depth);
                return;
            }
            if (label->Shown())
                Line(depth, Plain("// " + label->CodeLabel() + ":"), b, OwnLines(b));
            Children(b, depth, false);
            return;
        }
        case ClassIDs::TCodeArrayDataDef:
        case ClassIDs::TCodeSwitchLabels: {
            // A table prints nothing of its own: its lines go with the line before, an array's with
            // the fill that takes its values in.
            if (b->ClassID() == ClassIDs::TCodeArrayDataDef && filled_.count(platform::UnicodeToAnsi(b->Caption())))
                return;
            std::vector<uint32_t> lines;
            b->SmaliLines().ForEachRange([&](const TSmaliLineRange& r) {
                // Takes just the lines that are no instructions. Any instruction found among a
                // table's lines is printed by OwnStatements below, as it would be in any other
                // block.
                for (uint32_t line = r.First; line <= r.Last; ++line)
                    if (g_.At(line) < 0)
                        lines.push_back(line);
            });
            Claim(lines);
            OwnStatements(b, depth, last);
            Children(b, depth, false);
            return;
        }
        case ClassIDs::TCodeCatchBlockDef:
            // A catch block no try took: its statements stand where it does.
            OwnStatements(b, depth, last);
            Children(b, depth, false);
            return;
        case ClassIDs::TCodeUnDeCompDef:
            if (static_cast<const TCodeUnDeCompDef*>(b)->Directive())
                return;
            // The text goes out as a comment without smali lines, because the block owns no
            // instruction that the line could stand for.
            if (Own(b).empty()) {
                // A line kept as text that is no instruction (a label written twice, a table's line).
                Line(depth, Plain("// " + static_cast<const TCodeUnDeCompDef*>(b)->Code()), b, {});
                return;
            }
            OwnStatements(b, depth, last);
            return;
        default:
            OwnStatements(b, depth, last);
            Children(b, depth, false);
            return;
        }
    }

    // The lines a structure's head stands for: its instructions no statement or condition printed.
    std::vector<uint32_t> OwnLines(const TCodeBlock* b) {
        std::vector<uint32_t> lines;
        // Restricted to jumps, switches and monitor instructions, which a structure says by its
        // own form. Other instructions that are not printed yet are left for OwnStatements or
        // Prelude.
        for (int32_t i : Own(b))
            if (!printed_[static_cast<size_t>(i)] && f_.InlinedInto[static_cast<size_t>(i)] < 0) {
                const Op op = f_.Insns[static_cast<size_t>(i)].What;
                if (op == Op::Goto || op == Op::If || op == Op::Switch || op == Op::MonitorEnter ||
                    op == Op::MonitorExit)
                    LinesOf(i, lines);
            }
        return lines;
    }

    // A condition's own definitions that no test took in stand before it.
    void Prelude(const TCodeBlock* b, int depth) {
        // These statements have to be written before the head that uses their variables, so If and
        // Switch call this first. Ifs, gotos and switches are skipped, since the head stands for
        // them.
        for (int32_t i : Own(b)) {
            const Op op = f_.Insns[static_cast<size_t>(i)].What;
            if (f_.InlinedInto[static_cast<size_t>(i)] >= 0 || printed_[static_cast<size_t>(i)] || op == Op::If ||
                op == Op::Goto || op == Op::Switch)
                continue;
            Statement(i, depth, b, false);
        }
    }

    // Whether a block prints no statement: only jumps the structure says, labels no jump names,
    // directives and values other expressions took in.
    bool PrintsNothing(const TCodeBlock* b) const {
        // Ifs, loops, tries and the other structures fall to the default and count as printing,
        // even when they are empty. Only simple blocks are looked into. The answer depends on
        // owner_, so it holds only once the owners are set.
        switch (b->ClassID()) {
        case ClassIDs::TCodeGotoDef:
            return !static_cast<const TCodeGotoDef*>(b)->Shown();
        case ClassIDs::TCodeUnDeCompDef:
            if (static_cast<const TCodeUnDeCompDef*>(b)->Directive())
                return true;
            break;
        case ClassIDs::TCodeLabelDef:
            if (static_cast<const TCodeLabelDef*>(b)->Shown())
                return false;
            break;
        case ClassIDs::TCodeConditionBranchDef:
        case ClassIDs::TCodeTempConditionBlock:
            break;
        default:
            if (b->ClassID() != ClassIDs::TCodeVarDef && b->ClassID() != ClassIDs::TCodeUnDeCompDef &&
                b->ClassID() != ClassIDs::TCodeLabelDef)
                return false;
            break;
        }
        for (int32_t i : Own(b)) {
            const Op op = f_.Insns[static_cast<size_t>(i)].What;
            if (f_.InlinedInto[static_cast<size_t>(i)] < 0 && op != Op::Goto)
                return false;
        }
        for (TDoubleDirLinkListItem* x = b->First(); x; x = x->Next())
            if (const TCodeBlock* c = TCodeBlock::AsCode(x); c && !PrintsNothing(c))
                return false;
        return true;
    }

    // An if whose second branch prints nothing is printed without it; one whose second branch
    // holds only another if reads "else if".
    void If(const TCodeConditionDef* c, int depth, bool chained = false) {
        // A chained if continues a "} else" line, where no statement can stand in front. OnlyIf
        // has made sure that there is none to print.
        if (!chained)
            Prelude(c, depth);
        // A ternary replaces the whole if by one assignment. After "} else" an if is needed, so a
        // chained one is printed in full even when it could be a ternary.
        if (const auto t = ternary_.find(c); t != ternary_.end() && !chained)
            return Ternary(c, t->second.first, t->second.second, depth);
        std::vector<const TCodeBlock*> branches;
        for (TDoubleDirLinkListItem* x = c->First(); x; x = x->Next())
            if (const auto* b = As<TCodeConditionBranchDef>(x))
                branches.push_back(b);
        std::vector<uint32_t> lines;
        Piece head;
        if (chained)
            head.Add("} ").Keyword("else").Add(" ");
        // The condition is built before the rest of the lines are fetched, because it marks its
        // tests as printed, and OwnLines then adds only what is left, such as gotos.
        head.Keyword("if").Add(" (").Add(Condition(c->Tests(), lines)).Add(") {");
        const std::vector<uint32_t> rest = OwnLines(c);
        lines.insert(lines.end(), rest.begin(), rest.end());
        Line(depth, std::move(head), c, std::move(lines));
        int branch = 0;
        for (TDoubleDirLinkListItem* x = c->First(); x; x = x->Next()) {
            const TCodeBlock* b = TCodeBlock::AsCode(x);
            if (!b)
                continue;
            if (b->ClassID() != ClassIDs::TCodeConditionBranchDef) {
                Block(b, depth + 1, false);
                continue;
            }
            // The first branch has no line of its own, so its silent jumps go with the if's head,
            // which is still the last line printed.
            if (branch++ == 0) {
                std::vector<uint32_t> own = OwnLines(b);
                out_.back().smali.insert(out_.back().smali.end(), own.begin(), own.end());
            } else if (PrintsNothing(b)) {
                // Whatever the empty part holds (directives, silent jumps) goes with the last line.
                Silent(b);
                continue;
            } else if (const TCodeConditionDef* inner = OnlyIf(b)) {
                Silent(b, inner);
                // Returns without a closing brace here, because the inner if goes on in the same
                // chain and prints the one that ends it.
                return If(inner, depth, true);
            } else {
                Piece e;
                e.Add("} ").Keyword("else").Add(" {");
                Line(depth, std::move(e), b, OwnLines(b));
            }
            Declarations(b, depth + 1);
            OwnStatements(b, depth + 1, false);
            Children(b, depth + 1, false);
        }
        Closing(depth);
    }

    void Ternary(const TCodeConditionDef* c, int32_t a, int32_t b, int depth) {
        const int32_t v = DefVariable(a);
        const std::string& type = f_.Variables[static_cast<size_t>(v)].Type;
        std::vector<uint32_t> lines;
        Piece test = Condition(c->Tests(), lines);
        const std::vector<uint32_t> own = OwnLines(c);
        lines.insert(lines.end(), own.begin(), own.end());
        Piece p;
        const auto ret = returned_.find(c);
        if (ret != returned_.end()) {
            p.Keyword("return").Add(" ");
            LinesOf(ret->second, lines);
        } else {
            // The declaration may have been given to either branch's statement, whichever Plan met
            // first. Both stand at this if, so either means that the type is written here.
            if (declareAt_.count(static_cast<size_t>(v)) &&
                (declareAt_[static_cast<size_t>(v)] == a || declareAt_[static_cast<size_t>(v)] == b))
                p.Add(types_.Of(type)).Add(" ");
            p.Add(Var(v)).Add(" = ");
        }
        // Gives 1 or 0 for a boolean constant and -1 for anything else. With 1 and 0 the result is
        // the test itself, with 0 and 1 its opposite; two equal constants keep the long form.
        const auto flag = [&](int32_t i) {
            const Insn& in = f_.Insns[static_cast<size_t>(i)];
            return type == "Z" && in.What == Op::Const ? static_cast<int>(in.Literal != 0) : -1;
        };
        if (flag(a) >= 0 && flag(b) >= 0 && flag(a) != flag(b)) {
            // "z = c ? true : false" is "z = c".
            p.Add(flag(a) ? test : Not(test));
        } else {
            Piece yes = Value(a, type), no = Value(b, type);
            // A ternary groups from the right, so the last operand may be another one without
            // brackets, while the test and the middle operand ask for one level more.
            p.AddOperand(test, kTernary + 1).Add(" ? ").AddOperand(yes, kTernary + 1).Add(" : ");
            p.AddOperand(no, kTernary);
        }
        p.Add(";");
        // The whole if has become one line, so it takes the lines of both assignments and of
        // whatever silent blocks the branches hold.
        LinesOf(a, lines);
        LinesOf(b, lines);
        for (TDoubleDirLinkListItem* x = c->First(); x; x = x->Next())
            if (const TCodeBlock* branch = TCodeBlock::AsCode(x))
                SilentInto(branch, lines);
        Line(depth, std::move(p), c, std::move(lines));
    }

    void SilentInto(const TCodeBlock* b, std::vector<uint32_t>& into) {
        // Goes down through all the children. Instructions that LinesOf has handed out before are
        // not added again, because it checks their marks.
        const std::vector<uint32_t> own = OwnLines(b);
        into.insert(into.end(), own.begin(), own.end());
        for (int32_t i : Own(b))
            if (f_.InlinedInto[static_cast<size_t>(i)] < 0)
                LinesOf(i, into);
        for (TDoubleDirLinkListItem* y = b->First(); y; y = y->Next())
            if (const TCodeBlock* inner = TCodeBlock::AsCode(y))
                SilentInto(inner, into);
    }

    // The lines of a block that prints nothing (but Except), given to the line printed last.
    void Silent(const TCodeBlock* b, const TCodeBlock* except = nullptr) {
        // The reference into out_ stays valid because nothing below adds a Java line; a push here
        // could move the vector's storage.
        std::vector<uint32_t>& into = out_.back().smali;
        const std::vector<uint32_t> own = OwnLines(b);
        into.insert(into.end(), own.begin(), own.end());
        for (TDoubleDirLinkListItem* y = b->First(); y; y = y->Next())
            if (const TCodeBlock* inner = TCodeBlock::AsCode(y); inner && inner != except)
                SilentInto(inner, into);
    }

    // The one if a branch holds, where nothing else of it prints and the if has nothing to print
    // before its test: the branch reads "else if".
    const TCodeConditionDef* OnlyIf(const TCodeBlock* b) const {
        // Variables declared at the opening of the branch need a pair of braces to stand in, and
        // "else if" has none.
        if (early_.count(b))
            return nullptr;
        for (int32_t i : Own(b))
            if (f_.InlinedInto[static_cast<size_t>(i)] < 0 && f_.Insns[static_cast<size_t>(i)].What != Op::Goto)
                return nullptr;
        const TCodeConditionDef* found = nullptr;
        for (TDoubleDirLinkListItem* y = b->First(); y; y = y->Next()) {
            const TCodeBlock* inner = TCodeBlock::AsCode(y);
            if (!inner)
                continue;
            const auto* c = As<TCodeConditionDef>(y);
            // The first proper if is kept. A second one fails the test below, since an if counts
            // as printing, and then the branch needs its own braces.
            if (c && !c->ConditionSwitch() && !c->Tests().Empty() && !found) {
                found = c;
                continue;
            }
            if (!PrintsNothing(inner))
                return nullptr;
        }
        if (!found)
            return nullptr;
        // A definition the inner test did not take in would have to print before the test, and
        // there is no place for it between "else" and "if".
        for (int32_t i : Own(found)) {
            const Op op = f_.Insns[static_cast<size_t>(i)].What;
            if (f_.InlinedInto[static_cast<size_t>(i)] < 0 && !printed_[static_cast<size_t>(i)] && op != Op::If &&
                op != Op::Goto && op != Op::Switch)
                return nullptr;
        }
        return found;
    }

    void Loop(const TCodeLoopDef* l, int depth) {
        std::vector<uint32_t> lines;
        Piece head;
        if (!l->LoopLabel().empty())
            head.Add(l->LoopLabel() + ": ");
        const bool endless = l->Tests().Empty();
        const bool last = l->LoopForm() == TCodeLoopDef::TestLast && !endless;
        // An entry means that ForLoops found a declaration and a step for this loop. Their
        // statements have been held back until now.
        const auto counted = for_.find(l);
        // A statement printed as a part of a for's head, without its ";".
        const auto part = [&](int32_t i) {
            // The statement is released, printed as an ordinary line and taken back from the
            // output, so "int i = 0;" becomes the part "int i = 0". Printing marks it as done,
            // which keeps the step from being printed again in the body.
            deferred_.erase(i);
            const size_t at = out_.size();
            Statement(i, depth, l, false);
            Piece p;
            if (out_.size() == at + 1) {
                p = std::move(out_.back().piece);
                lines.insert(lines.end(), out_.back().smali.begin(), out_.back().smali.end());
                out_.pop_back();
                if (p.text.ends_with(';'))
                    p.text.pop_back();
            }
            return p;
        };
        Piece init;
        if (counted != for_.end())
            init = part(counted->second.first);
        // The three parts are made in the order in which they stand in the head, so that names of
        // types met in them are shortened in reading order.
        Piece cond = endless ? KeywordPiece("true") : Condition(l->Tests(), lines);
        if (last) {
            head.Keyword("do").Add(" {");
        } else if (counted != for_.end()) {
            const Piece step = part(counted->second.second);
            head.Keyword("for").Add(" (").Add(init).Add("; ").Add(cond).Add("; ").Add(step).Add(") {");
        } else {
            head.Keyword("while").Add(" (").Add(cond).Add(") {");
        }
        const std::vector<uint32_t> rest = OwnLines(l);
        lines.insert(lines.end(), rest.begin(), rest.end());
        const size_t headAt = out_.size();
        // In a do loop the test stands at the bottom, so its lines are kept for the "} while" line
        // and the head gets none.
        Line(depth, std::move(head), l, last ? std::vector<uint32_t>{} : std::move(lines));
        Declarations(l, depth + 1);
        // Definitions the loop's condition did not take in run in every pass.
        Prelude(l, depth + 1);
        Children(l, depth + 1, false);
        if (last) {
            Piece tail;
            tail.Add("} ").Keyword("while").Add(" (").Add(cond).Add(");");
            Line(depth, std::move(tail), l, std::move(lines));
        } else {
            Closing(depth);
        }
        (void)headAt;
    }

    void Switch(const TCodeConditionDef* c, int depth) {
        Prelude(c, depth);
        int32_t point = -1;
        // Finds the switch instruction among the block's own. Its value is what the head shows;
        // without one the text that the structure recorded is used.
        for (int32_t i : Own(c))
            if (f_.Insns[static_cast<size_t>(i)].What == Op::Switch)
                point = i;
        std::vector<uint32_t> lines;
        Piece head;
        head.Keyword("switch").Add(" (");
        if (point >= 0) {
            LinesOf(point, lines);
            head.Add(Read(point, 0, "I"));
        } else {
            head.Add(c->ConditionStatement());
        }
        head.Add(") {");
        // The table's lines go with the switch.
        c->SmaliLines().ForEachRange([&](const TSmaliLineRange& r) {
            // The switch's table consists of lines that are no instructions. They have no Java
            // line of their own and go with the head.
            for (uint32_t line = r.First; line <= r.Last; ++line)
                if (g_.At(line) < 0 && line > g_.MethodLine())
                    lines.push_back(line);
        });
        Line(depth, std::move(head), c, std::move(lines));
        for (TDoubleDirLinkListItem* x = c->First(); x; x = x->Next()) {
            const auto* b = As<TCodeConditionBranchDef>(x);
            if (!b) {
                if (const TCodeBlock* other = TCodeBlock::AsCode(x))
                    Block(other, depth + 1, false);
                continue;
            }
            // The keys come as one text with commas, and each prints as a label line: "1, 2" gives
            // "case 1:" and "case 2:". A branch without keys prints as "default:".
            std::string_view keys = b->CaseStatement();
            bool any = false;
            while (!keys.empty()) {
                const size_t comma = std::min(keys.find(','), keys.size());
                const std::string_view key = TrimBlanksView(keys.substr(0, comma));
                keys.remove_prefix(std::min(comma + 1, keys.size()));
                Piece k;
                if (key == "default") {
                    k.Keyword("default").Add(":");
                } else {
                    int64_t value = 0;
                    ReadLiteral(key, value);
                    k.Keyword("case").Add(" ").Add(Literal(value, false, "I")).Add(":");
                }
                // Only the first label takes the branch's lines. OwnLines marks them as printed,
                // so the later labels have nothing to add.
                Line(depth + 1, std::move(k), b, any ? std::vector<uint32_t>{} : OwnLines(b));
                any = true;
            }
            if (!any)
                Line(depth + 1, KeywordPiece("default").Add(":"), b, OwnLines(b));
            OwnStatements(b, depth + 2, false);
            Children(b, depth + 2, false);
            // The break is added where the code would run on into the next case though the
            // structure does not say so. It stands for no smali line, hence the null block.
            if (!b->FallThrough() && !EndsInJump(b))
                Line(depth + 2, KeywordPiece("break").Add(";"), nullptr);
        }
        Closing(depth);
    }

    // Whether a case's code ends where nothing runs on: a return, a throw, a jump.
    bool EndsInJump(const TCodeBlock* b) const {
        const TCodeBlock* last = nullptr;
        // Directives behind the last real block are passed over, since they do nothing at run
        // time. An empty block gives false: code runs through it.
        for (TDoubleDirLinkListItem* x = b->Last(); x && !last; x = x->Prev())
            if (const TCodeBlock* c = TCodeBlock::AsCode(x);
                c &&
                !(c->ClassID() == ClassIDs::TCodeUnDeCompDef && static_cast<const TCodeUnDeCompDef*>(c)->Directive()))
                last = c;
        if (!last)
            return false;
        if (last->ClassID() == ClassIDs::TCodeGotoDef) {
            // A goto prints as a comment: in Java the branch runs on.
            const auto* jump = static_cast<const TCodeGotoDef*>(last);
            return jump->Shown() && jump->JumpKind() != TCodeJumpKind::Goto;
        }
        if (last->ClassID() == ClassIDs::TCodeReturnDef || last->ClassID() == ClassIDs::TCodeThrowDef)
            return true;
        // A structure's own instructions are its head's and its handler's: how it ends is not said
        // by them.
        if (last->First() || Opens(last) || last->ClassID() == ClassIDs::TCodeConditionDef ||
            last->ClassID() == ClassIDs::TCodeLabelDef)
            return false;
        const std::vector<int32_t> own = Own(last);
        if (own.empty())
            return false;
        const Op op = f_.Insns[static_cast<size_t>(own.back())].What;
        // Only the last instruction counts, because that is where control leaves a simple block.
        return op == Op::Return || op == Op::Throw;
    }

    void Try(const TCodeBlock* t, const std::vector<const TCodeBlock*>& catches, int depth) {
        Piece head;
        head.Keyword("try").Add(" {");
        // The head takes what the try block holds of silent jumps. The statements follow between
        // the braces, after the variables that this scope needs.
        Line(depth, std::move(head), t, OwnLines(t));
        Declarations(t, depth + 1);
        OwnStatements(t, depth + 1, false);
        Children(t, depth + 1, false);
        for (const TCodeBlock* cb : catches) {
            const auto* c = static_cast<const TCodeCatchBlockDef*>(cb);
            Piece p;
            p.Add("} ").Keyword("catch").Add(" (");
            std::string_view classes = c->ExceptClass();
            bool first = true;
            // A handler without a class catches everything, which in Java is Throwable.
            if (classes.empty())
                classes = "java.lang.Throwable";
            while (!classes.empty()) {
                // "java.io.IOException, java.lang.RuntimeException" is cut at ", " and printed as
                // "IOException | RuntimeException". Each name is put back into descriptor form, so
                // that Of shortens and imports it like any other type.
                const size_t comma = std::min(classes.find(", "), classes.size());
                const std::string_view cls = classes.substr(0, comma);
                classes.remove_prefix(std::min(comma + 2, classes.size()));
                if (!first)
                    p.Add(" | ");
                first = false;
                std::string descriptor = "L" + std::string(cls) + ";";
                std::replace(descriptor.begin(), descriptor.end(), '.', '/');
                p.Add(types_.Of(descriptor));
            }
            // The exception's variable: the one the handler's move-exception writes.
            std::vector<uint32_t> lines;
            // The variable is the one the move-exception writes, and its line goes with the catch.
            // A handler that ignores its exception has none, but Java still wants a name there, so
            // CatchName makes one.
            int32_t var = -1;
            for (int32_t i : Own(c))
                if (f_.Insns[static_cast<size_t>(i)].What == Op::MoveException) {
                    var = DefVariable(i);
                    LinesOf(i, lines);
                }
            const std::string name = var >= 0 ? names_[static_cast<size_t>(var)] : CatchName();
            p.Add(" ").Add(name, TCodeSpanKind::Register).Add(") {");
            const std::vector<uint32_t> rest = OwnLines(c);
            lines.insert(lines.end(), rest.begin(), rest.end());
            Line(depth, std::move(p), c, std::move(lines));
            Declarations(c, depth + 1);
            OwnStatements(c, depth + 1, false);
            Children(c, depth + 1, false);
        }
        if (catches.empty()) {
            // A try whose handler is laid out elsewhere still needs one: it catches nothing.
            Piece p;
            p.Add("} ").Keyword("finally").Add(" {");
            Line(depth, std::move(p), nullptr);
        }
        Closing(depth);
    }

    std::string CatchName() {
        // Gives "th", or "th2" and so on when a variable of this method has that name. The name is
        // not entered in names_, so two catches without a variable may both use it, each in its
        // own scope.
        std::string name = "th";
        for (int k = 2; UsedName(name); ++k)
            name = "th" + std::to_string(k);
        return name;
    }
    bool UsedName(const std::string& name) const {
        return std::find(names_.begin(), names_.end(), name) != names_.end();
    }

    void Synchronized(const TCodeBlock* s, int depth) {
        std::vector<uint32_t> lines;
        Piece head;
        head.Keyword("synchronized").Add(" (");
        int32_t enter = -1;
        // The first enter is the one that opens the block. Its operand is the object in the head;
        // without an enter the text kept in the structure is used.
        for (int32_t i : Own(s))
            if (f_.Insns[static_cast<size_t>(i)].What == Op::MonitorEnter && enter < 0)
                enter = i;
        if (enter >= 0) {
            LinesOf(enter, lines);
            head.Add(Read(enter, 0, "Ljava/lang/Object;"));
        } else {
            head.Add(static_cast<const TCodeObjectStatement*>(s)->ObjName());
        }
        head.Add(") {");
        // The releases and the handler that releases and throws on are the block's own.
        for (int32_t i : Own(s))
            if (!printed_[static_cast<size_t>(i)] && f_.InlinedInto[static_cast<size_t>(i)] < 0)
                LinesOf(i, lines);
        Line(depth, std::move(head), s, std::move(lines));
        Declarations(s, depth + 1);
        Children(s, depth + 1, false);
        Closing(depth);
    }

    void Jump(const TCodeGotoDef* j, int depth) {
        // A jump stands for its own line, whatever the line reads as.
        std::vector<uint32_t> lines;
        for (int32_t i : Own(j))
            if (f_.InlinedInto[static_cast<size_t>(i)] < 0)
                LinesOf(i, lines);
        // A hidden jump is one the structure already says, such as the way round a loop. Its line
        // goes with the Java line before it.
        if (!j->Shown()) {
            Claim(lines);
            return;
        }
        Piece p;
        switch (j->JumpKind()) {
        case TCodeJumpKind::Goto:
            // Java has no goto, so it is shown as a comment. EndsInJump knows this and does not
            // count it as an end.
            p.Add("// goto " + j->CodeLabel() + ";");
            break;
        case TCodeJumpKind::Break:
            p.Keyword("break");
            if (!j->CodeLabel().empty())
                p.Add(" " + j->CodeLabel());
            p.Add(";");
            break;
        case TCodeJumpKind::Continue:
            p.Keyword("continue");
            if (!j->CodeLabel().empty())
                p.Add(" " + j->CodeLabel());
            p.Add(";");
            break;
        }
        Line(depth, std::move(p), j, std::move(lines));
    }

    // References to objects that WithMethod and ClassPrinter own. The flow and the graph live only
    // as long as the call that made this printer.
    const MethodFlow& f_;
    const MethodGraph& g_;
    TypeNames& types_;
    const ClassInfo& cls_;
    const Member& decl_;
    std::string_view body_;
    std::vector<JLine>& out_;
    const int depth_;
    int32_t n_ = 0;
    bool constructor_ = false;
    // By statement or expression, the instructions whose values it took in: InlinedInto the other
    // way round.
    std::map<int32_t, std::vector<int32_t>> taken_;
    // One mark for each instruction, set by LinesOf once its line has been given out.
    std::vector<uint8_t> printed_;
    std::vector<std::string> names_;
    // By instruction, the block that prints it. Plan sets it, and WhileFromIf changes it when
    // blocks are folded into a loop's head.
    std::vector<const TCodeBlock*> owner_;
    std::vector<const TCodeBlock*> scope_;
    std::vector<int32_t> firstDef_;
    std::vector<const TCodeBlock*> printOrder_;
    // By variable, the instruction whose assignment also writes the type. A variable found here is
    // not in early_, and the other way round.
    std::map<size_t, int32_t> declareAt_;
    // The ifs printed as one assignment, with the statement of each branch.
    std::unordered_map<const TCodeBlock*, std::pair<int32_t, int32_t>> ternary_;
    // Instructions that count as standing at an if and not in their own blocks, because the if
    // prints as one statement.
    std::unordered_map<int32_t, const TCodeBlock*> placed_;
    // The ternaries printed as the return right after them, and the variables they leave unused.
    std::unordered_map<const TCodeBlock*, int32_t> returned_;
    std::set<int32_t> folded_;
    // By scope, the variables to be declared right after its opening brace, without a value.
    std::map<const TCodeBlock*, std::vector<int32_t>> early_;
    std::map<std::string_view, ArrayTable> tables_;
    std::set<std::string_view> tablesClaimed_;
    // The lines of the tables the structure holds, by label.
    std::map<std::string, std::vector<uint32_t>> tableLines_;
    // Table lines that some block of the tree holds, kept so that a table without a block does not
    // claim them.
    std::set<uint32_t> tableHeld_;
    // The loops printed as for, with their declaration and step, which print in the head.
    std::map<const TCodeLoopDef*, std::pair<int32_t, int32_t>> for_;
    // Statements that must not print where they stand. Loop takes each one out again when it
    // writes the head of the for.
    std::set<int32_t> deferred_;
    // Blocks the Java shape took out of the tree.
    std::vector<ItemPtr<TDoubleDirLinkListItem>> detached_;
    // Constructor calls on a new object made before the paths they stand on part, and those objects.
    std::set<int32_t> lateInit_;
    std::set<int32_t> lateMade_;
    // The labels of the tables a fill takes in.
    std::set<std::string> filled_;
};

// ---------------------------------------------------------------------------------------------------
// The class

class ClassPrinter {
public:
    ClassPrinter(std::string_view text, TSmaliRoot* model) : text_(text) {
        // The declarations are read first, because the type names need the class's own descriptor
        // to know its package and simple name. The text is kept as a view and has to outlive the
        // printer.
        info_ = ReadClass(text);
        types_ = std::make_unique<TypeNames>(info_.Descriptor, model);
        // Where each line starts, to hand each method its own text.
        starts_.push_back(0);
        // Entry k is where line k + 1 begins, so starts_[line] is the text after that line.
        // WithMethod uses this to hand over a method's body without its ".method" line.
        for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
            starts_.push_back(at + 1);
    }

    void Print(TCodeBlock* classDef, std::vector<JLine>& out) {
        Piece head;
        const bool isInterface = Has(info_.Modifiers, "interface");
        AddModifiers(head, info_.Modifiers, false);
        if (isInterface) {
            // "abstract interface" says nothing more.
            if (head.text.find("abstract ") != std::string::npos) {
                // "public abstract " loses nine bytes from position 7. The mark that begins there
                // goes too, and the later ones move back by 9; otherwise they would point into the
                // wrong words.
                const size_t at = head.text.find("abstract ");
                head.text.erase(at, 9);
                std::erase_if(head.marks, [&](const TCodeMark& m) { return m.Start == at; });
                for (TCodeMark& m : head.marks)
                    if (m.Start > at)
                        m.Start -= 9;
            }
            head.Keyword("interface");
        } else {
            head.Keyword("class");
        }
        head.Add(" ").Add(types_->SelfShort(), TCodeSpanKind::TypeName, types_->Self());
        // The signature names the super class with its type arguments, then every interface.
        std::optional<GenericSignature> generic;
        if (const TCodeDeclaration* declaration = classDef ? classDef->Declaration() : nullptr;
            declaration && !declaration->Signature.empty())
            generic = ReadGenericSignature(declaration->Signature, SignatureOf::Class);
        // Types holds the super class and then the interfaces. If the count differs from what the
        // smali declares, the positions cannot be matched and the plain names are used for all of
        // them.
        if (generic && generic->Types.size() != 1 + info_.Interfaces.size())
            generic.reset();
        if (generic)
            head.Add(types_->Generic(generic->TypeParameters));
        // An interface's super class is Object in the smali and is not written. For a class,
        // Object is left out because Java implies it.
        if (!isInterface && !info_.Super.empty() && info_.Super != "Ljava/lang/Object;")
            head.Add(" ").Keyword("extends").Add(" ").Add(generic ? types_->Generic(generic->Types[0])
                                                                  : types_->Of(info_.Super));
        if (!info_.Interfaces.empty()) {
            head.Add(" ").Keyword(isInterface ? "extends" : "implements").Add(" ");
            for (size_t k = 0; k < info_.Interfaces.size(); ++k) {
                if (k)
                    head.Add(", ");
                head.Add(generic ? types_->Generic(generic->Types[k + 1]) : types_->Of(info_.Interfaces[k]));
            }
        }
        head.Add(" {");
        AnnotationLines(classDef, *types_, 0, out);
        JLine first;
        first.piece = std::move(head);
        first.block = classDef;
        if (classDef && !classDef->SmaliLines().Empty())
            first.smali.push_back(classDef->SmaliLines().First());
        out.push_back(std::move(first));

        // An interface has no static block: its initializer's values go to its fields, or, where it
        // does more, it prints as a comment and the fields it sets get Java's default values.
        TCodeMethodDef* clinit = nullptr;
        std::map<std::string_view, std::pair<Piece, std::vector<uint32_t>>> initial;
        bool commented = false;
        if (isInterface && classDef)
            for (TDoubleDirLinkListItem* c = classDef->First(); c; c = c->Next())
                if (auto* method = As<TCodeMethodDef>(c); method && !method->SmaliLines().Empty()) {
                    const auto decl = info_.Methods.find(method->SmaliLines().First());
                    if (decl != info_.Methods.end() && decl->second.Name == "<clinit>") {
                        clinit = method;
                        // Initializers writes no lines, but a printer needs a place for them. The
                        // real output is not touched until it is clear how the initializer will be
                        // shown.
                        std::vector<JLine> unused;
                        commented = !WithMethod(method, decl->second, unused, [&](MethodPrinter& printer) {
                            return printer.Initializers(method, initial);
                        });
                        // A failed attempt may have filled part of the map. It is cleared so that
                        // no field shows a value that the commented initializer also sets.
                        if (commented)
                            initial.clear();
                    }
                }
        // The fields' blocks, for the generic types their signatures give.
        std::map<uint32_t, const TCodeBlock*> fieldBlocks;
        // Field blocks are found by their first smali line, the same number ReadClass has stored
        // in the member.
        for (TDoubleDirLinkListItem* c = classDef ? classDef->First() : nullptr; c; c = c->Next())
            if (const TCodeBlock* b = TCodeBlock::AsCode(c);
                b && b->ClassID() == ClassIDs::TCodeVarDef && !b->SmaliLines().Empty())
                fieldBlocks.emplace(b->SmaliLines().First(), b);
        for (const Member& field : info_.Fields) {
            const auto block = fieldBlocks.find(field.Line);
            if (block != fieldBlocks.end())
                AnnotationLines(block->second, *types_, 1, out);
            Piece p;
            AddModifiers(p, field.Modifiers, false);
            std::optional<GenericSignature> generic;
            if (block != fieldBlocks.end())
                if (const TCodeDeclaration* declaration = block->second->Declaration();
                    declaration && !declaration->Signature.empty())
                    generic = ReadGenericSignature(declaration->Signature, SignatureOf::Field);
            if (generic && generic->Types.size() == 1)
                p.Add(types_->Generic(generic->Types[0])).Add(" ");
            else
                p.Add(types_->Of(field.Descriptor)).Add(" ");
            p.Add(Identifier(field.Name), TCodeSpanKind::FieldName, types_->Self() + "." + std::string(field.Name));
            JLine line;
            // A value on the field's own line comes first, then one from the interface's
            // initializer. Other interface fields get 0, false or null by their type, since Java
            // requires a value there.
            if (!field.Value.empty()) {
                p.Add(" = ").Add(FieldValue(field));
            } else if (const auto set = initial.find(field.Name); set != initial.end()) {
                p.Add(" = ").Add(set->second.first);
                line.smali = set->second.second;
            } else if (isInterface) {
                p.Add(" = ").Add(Literal(0, field.Descriptor == "J", field.Descriptor));
            }
            p.Add(";");
            line.depth = 1;
            line.piece = std::move(p);
            line.smali.push_back(field.Line);
            out.push_back(std::move(line));
        }
        if (!classDef)
            return Closing(out);
        for (TDoubleDirLinkListItem* c = classDef->First(); c; c = c->Next()) {
            auto* method = As<TCodeMethodDef>(c);
            if (!method || method->SmaliLines().Empty())
                continue;
            const uint32_t line = method->SmaliLines().First();
            const auto decl = info_.Methods.find(line);
            // WithMethod reads starts_ at this line number, so a method without a line after it is
            // passed over. A block without a declaration is passed over too.
            if (decl == info_.Methods.end() || line >= starts_.size())
                continue;
            // The initializer's work is already shown in the fields, so it does not appear a
            // second time.
            if (method == clinit && !commented)
                continue;
            JLine blank;
            blank.depth = 0;
            out.push_back(std::move(blank));
            const size_t from = out.size();
            WithMethod(method, decl->second, out, [&](MethodPrinter& printer) {
                printer.Print(method);
                return true;
            });
            if (method == clinit)
                for (size_t k = from; k < out.size(); ++k) {
                    // Each line of the initializer becomes a comment, and its marks move by the
                    // three bytes of "// ". The indentation is added later and so stands before
                    // the slashes.
                    out[k].piece.text.insert(0, "// ");
                    for (TCodeMark& m : out[k].piece.marks)
                        m.Start += 3;
                }
        }
        Closing(out);
    }

    TypeNames& Types() { return *types_; }

private:
    void Closing(std::vector<JLine>& out) {
        JLine end;
        end.piece = Plain("}");
        out.push_back(std::move(end));
    }

    Piece FieldValue(const Member& field) {
        const std::string_view v = field.Value;
        if (v.starts_with('"'))
            return Plain(std::string(v));
        if (v == "true" || v == "false" || v == "null")
            return KeywordPiece(v);
        int64_t value = 0;
        std::string_view t = v;
        while (!t.empty() && (t.back() == 'L' || t.back() == 't' || t.back() == 's' || t.back() == 'f'))
            t.remove_suffix(1);
        const bool negative = t.starts_with('-');
        if (negative)
            t.remove_prefix(1);
        const bool hex = t.starts_with("0x");
        if (hex)
            t.remove_prefix(2);
        // Read as unsigned, so 0x8000000000000000 fits. The minus is then applied with 0 - bits,
        // which wraps where negating the signed value would overflow.
        uint64_t bits = 0;
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), bits, hex ? 16 : 10);
        if (error != std::errc() || end != t.data() + t.size()) {
            // Floats and doubles as apktool writes them ("1.5f", "2.0").
            Piece p;
            std::string text(v);
            // A float constant needs its "f" in Java, as a bare "1.5" would be a double. Text that
            // ends in it already is left alone.
            if (field.Descriptor == "F" && !text.ends_with('f'))
                text += 'f';
            p.Add(text, TCodeSpanKind::Number);
            return p;
        }
        value = negative ? static_cast<int64_t>(0 - bits) : static_cast<int64_t>(bits);
        const std::string_view d = field.Descriptor;
        // Java has no literal of type byte or short, so the number is written as an int with a
        // cast: -1 for B gives "(byte) -1".
        if (d == "B")
            return Plain("(byte) " + IntText(value));
        if (d == "S")
            return Plain("(short) " + IntText(value));
        return Literal(value, d == "J", d);
    }

    // Reads a method and hands a printer of it to what is done with it.
    template <class Do> bool WithMethod(TCodeMethodDef* method, const Member& decl, std::vector<JLine>& out, Do what) {
        // Builds the graph, the flow and the printer for the length of one call. The printer
        // refers to the other two, so what the callback keeps must not point into them. The body
        // handed over starts after the ".method" line and runs to the end of the file's text.
        const uint32_t line = method->SmaliLines().First();
        const std::string_view body = text_.substr(line < starts_.size() ? starts_[line] : text_.size());
        // The .method line as the line reader gives it: without its line end.
        SmaliLineReader reader(text_.substr(starts_[line - 1], starts_[line] - starts_[line - 1]));
        std::string_view head;
        uint32_t number = 0;
        reader.Next(head, number);
        // Without "static" register p0 holds the object, and the graph and the flow both have to
        // be told so in the same way.
        const bool instance = !Has(decl.Modifiers, "static");
        const MethodGraph graph = MethodGraph::Read(body, line, instance);
        const MethodFlow flow = AnalyseMethod(graph, head, body, info_.Descriptor, instance);
        MethodPrinter printer(flow, *types_, info_, decl, body, out, 1);
        return what(printer);
    }

    std::string_view text_;
    ClassInfo info_;
    std::unique_ptr<TypeNames> types_;
    std::vector<size_t> starts_;
};

// UTF-16 offsets of a UTF-8 text's bytes.
std::vector<uint32_t> Units(std::string_view text) {
    // For "a", a two-byte letter and a four-byte one the entries at their first bytes are 0, 1 and
    // 2, and the end is 4. Characters from 0xF0 on count two, as UTF-16 writes them as a pair. The
    // extra entry at the end lets a span finish at the end of the text.
    std::vector<uint32_t> units(text.size() + 1, 0);
    uint32_t u = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        units[i] = u;
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80)
            u += c >= 0xF0 ? 2 : 1;
    }
    units[text.size()] = u;
    return units;
}

} // namespace

namespace {

void Print(std::string_view SmaliText, TCodeDocument& Document, TSmaliRoot* Model, CodeTargetResolver* Resolver,
           std::vector<FlowFault>* Faults) {
    // The structure is the translation's: the file is translated again into a model of its own.
    auto scratch = MakeItem<TSmaliRoot>();
    TranslationContext context;
    // The printer moves and removes blocks, so it needs a tree that nothing else uses. Model is
    // the caller's and serves only to look up outer classes.
    context.Model = scratch.get();
    context.SmaliFileName = u"";
    SmaliTranslation result = TranslateSmaliFile(SmaliText, context);
    // This is null when the translation gives no code. The class printer then writes the head and
    // the fields it read from the text and leaves out the methods.
    TCodeBlock* classDef = result.Code ? TCodeBlock::AsCode(result.Code->First()) : nullptr;

    ClassPrinter printer(SmaliText, Model);
    std::vector<JLine> body;
    // Printing comes before the package and import lines are made, because it is what fills the
    // set of imports. It also leaves the tree in Java's shape, which the check below needs.
    printer.Print(classDef, body);
    // The tree as the printer left it, in Java's shape, runs as the smali runs.
    if (Faults && classDef)
        *Faults = FindFlowFaults(SmaliText, *classDef);

    std::vector<JLine> lines;
    const TypeNames& types = printer.Types();
    if (!types.Package().empty()) {
        JLine p;
        std::string package;
        std::string_view rest = types.Package();
        while (!rest.empty()) {
            // Each part goes through Identifier on its own, so a part that is a keyword, as in
            // "com.default", prints as "com.default_".
            const size_t dot = std::min(rest.find('.'), rest.size());
            package += (package.empty() ? "" : ".") + Identifier(rest.substr(0, dot));
            rest.remove_prefix(std::min(dot + 1, rest.size()));
        }
        p.piece.Keyword("package").Add(" " + package + ";");
        lines.push_back(std::move(p));
        lines.emplace_back();
    }
    for (const std::string& import : types.Imports()) {
        JLine p;
        p.piece.Keyword("import").Add(" ").Add(import, TCodeSpanKind::TypeName, import).Add(";");
        lines.push_back(std::move(p));
    }
    if (!types.Imports().empty())
        lines.emplace_back();
    lines.insert(lines.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));

    // Which smali lines are blank: a line's runs go over them, as the pseudo-source's do.
    std::vector<uint8_t> blank{0};
    for (size_t at = 0; at <= SmaliText.size();) {
        size_t end = SmaliText.find('\n', at);
        if (end == std::string_view::npos)
            end = SmaliText.size();
        const std::string_view text = SmaliText.substr(at, end - at);
        blank.push_back(text.find_first_not_of(" \t\r") == std::string_view::npos ? 1 : 0);
        at = end + 1;
    }
    // Whether lines from "from" up to but not including "to" are blank. An empty stretch counts as
    // blank, which is how neighbouring lines come to be joined.
    const auto blankBetween = [&](uint32_t from, uint32_t to) {
        for (uint32_t n = from; n < to; ++n)
            if (n >= blank.size() || !blank[n])
                return false;
        return true;
    };
    for (JLine& line : lines) {
        TCodeLine out;
        const std::string indent(static_cast<size_t>(line.depth) * 4, ' ');
        const std::string text = indent + line.piece.text;
        out.Text = platform::AnsiToUnicode(text);
        // The runs below need ascending numbers without repeats. Lines were added in printing
        // order, and claimed ones were put behind the others.
        std::sort(line.smali.begin(), line.smali.end());
        line.smali.erase(std::unique(line.smali.begin(), line.smali.end()), line.smali.end());
        for (uint32_t s : line.smali) {
            if (!out.Ranges.empty() && blankBetween(out.Ranges.back().Last + 1, s))
                out.Ranges.back().Last = s;
            else
                out.Ranges.push_back({s, s});
        }
        if (!out.Ranges.empty()) {
            out.First = out.Ranges.front().First;
            out.Last = out.Ranges.back().Last;
            // One run is fully told by First and Last, so the list is kept only where there are
            // several with gaps between them.
            if (out.Ranges.size() == 1)
                out.Ranges.clear();
        }
        if (Document.WithSpans) {
            const std::vector<uint32_t> units = Units(text);
            for (const TCodeMark& m : line.piece.marks) {
                // A mark counts bytes from the start of the piece, so the indentation is added
                // first and the table then turns both ends into UTF-16 units. The length is the
                // difference of the two ends, not the byte count.
                const size_t start = indent.size() + m.Start;
                if (start + m.Length > text.size())
                    continue;
                TCodeSpan span;
                span.Start = units[start];
                span.Length = units[start + m.Length] - span.Start;
                span.Kind = m.Kind;
                const bool named = m.Kind == TCodeSpanKind::TypeName || m.Kind == TCodeSpanKind::MethodName ||
                                   m.Kind == TCodeSpanKind::FieldName;
                if (named) {
                    // A mark without a target of its own is named by the text it covers, so the
                    // resolver has something to look for.
                    span.Target = m.Target.empty() ? text.substr(start, m.Length) : m.Target;
                    if (Resolver)
                        span.Element = Resolver->Resolve(m.Kind, span.Target);
                }
                out.Spans.push_back(std::move(span));
            }
        }
        Document.Lines.push_back(std::move(out));
    }
    // The tree is let go before the model it was translated into. The pieces have been copied into
    // the document by now, and the lines' block pointers are not used again.
    result.Code.reset();
    GlobalObjPool().ReturnChildObj(scratch.get(), nullptr);
}

} // namespace

void PrintJava(std::string_view SmaliText, TCodeDocument& Document, TSmaliRoot* Model, CodeTargetResolver* Resolver) {
    // Null for the faults skips the check of the control flow, which only FindJavaFlowFaults asks
    // for.
    Print(SmaliText, Document, Model, Resolver, nullptr);
}

std::vector<FlowFault> FindJavaFlowFaults(std::string_view SmaliText, TCodeDocument& Document) {
    std::vector<FlowFault> faults;
    // Without a model no outer class is known, so inner classes are split only by the look of
    // their names. Without a resolver the spans keep their target text and get no element from it.
    Print(SmaliText, Document, nullptr, nullptr, &faults);
    return faults;
}

} // namespace kestrin
