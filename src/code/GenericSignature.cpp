// A recursive reader of the signature grammar: type parameters, class types with their type
// arguments and inner classes, type variables, arrays, wildcards and primitives.

#include "code/GenericSignature.h"

namespace kestrin {

namespace {

// Deeper than any compiler writes; keeps a hostile signature from exhausting the stack.
constexpr int MaxNesting = 64;

// Reads the text from left to right with one cursor, pos_, which only moves forward. A reading
// method that returns false leaves the cursor and its output wherever they stopped, so after a
// failure the reader is of no more use and the caller must give up the whole signature.
class SignatureReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit SignatureReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }
    bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool Take(char c) {
        if (!Peek(c))
            return false;
        ++pos_;
        return true;
    }

    // '<' { Identifier ':' [bound] { ':' bound } } '>'
    bool TypeParameters(AnsiString& out) {
        // Type parameters are optional: without a '<' nothing is read, out stays as it was and the
        // result is still success.
        if (!Take('<'))
            return true;
        out = "<";
        while (!Take('>')) {
            if (out.size() > 1)
                out += ", ";
            AnsiString name;
            // At the end of the text Identifier finds nothing and fails, which is what ends this
            // loop when the '>' never comes.
            if (!Identifier(name) || !Peek(':'))
                return false;
            out += name;
            std::vector<AnsiString> bounds;
            while (Take(':')) {
                if (Peek(':'))
                    continue; // no class bound, interface bounds follow
                AnsiString bound;
                if (!ReferenceType(bound, 0))
                    return false;
                // Every Java type variable extends Object anyway, so "<T:Ljava/lang/Object;>"
                // becomes "<T>", while "<T::Ljava/lang/Comparable<TT;>;>" becomes "<T extends
                // java.lang.Comparable<T>>".
                if (bound != "java.lang.Object")
                    bounds.push_back(bound);
            }
            for (size_t i = 0; i < bounds.size(); ++i)
                out += (i == 0 ? " extends " : " & ") + bounds[i];
        }
        out += ">";
        return true;
    }

    bool Type(AnsiString& out, int depth) {
        if (depth > MaxNesting || AtEnd())
            return false;
        // The two tables run in step: the place of a letter here is the place of its name below,
        // so 'I' at place 4 gives "int". A change to one needs the same change to the other.
        static constexpr std::string_view primitives = "ZBSCIJFDV";
        static constexpr std::string_view names[] = {"boolean", "byte",  "short",  "char", "int",
                                                     "long",    "float", "double", "void"};
        if (const size_t p = primitives.find(text_[pos_]); p != std::string_view::npos) {
            ++pos_;
            out += names[p];
            return true;
        }
        return ReferenceType(out, depth);
    }

    // Appends to out instead of replacing it. A bare primitive is refused here, but an array's
    // element goes through Type, so "[[I" is read as "int[][]", each level putting its "[]" after
    // the element.
    bool ReferenceType(AnsiString& out, int depth) {
        if (depth > MaxNesting)
            return false;
        if (Take('[')) {
            AnsiString element;
            if (!Type(element, depth + 1))
                return false;
            out += element + "[]";
            return true;
        }
        if (Take('T')) {
            AnsiString name;
            if (!Identifier(name) || !Take(';'))
                return false;
            out += name;
            return true;
        }
        if (!Take('L'))
            return false;
        // Package and class names up to the type arguments, inner classes after a '.'.
        AnsiString name;
        // Set once type arguments were read, and decides how later inner classes are joined:
        // "La/B<TT;>.C;" becomes "a.B<T>.C", but "La/B.C;" becomes "a.B$C".
        bool arguments = false;
        while (!Take(';')) {
            if (AtEnd())
                return false;
            const char c = text_[pos_];
            if (c == '<') {
                // The arguments are appended to the name itself. An argument list and the type
                // inside it each add one to the depth, so a nested argument uses two levels of
                // MaxNesting and an array one.
                if (!TypeArguments(name, depth + 1))
                    return false;
                arguments = true;
            } else if (c == '.') {
                ++pos_;
                // An inner class of a class without arguments keeps the name the class has.
                name += arguments ? '.' : '$';
            } else if (c == '/') {
                ++pos_;
                name += '.';
            } else if (c == '>' || c == ':' || c == '[') {
                return false;
            } else {
                ++pos_;
                name += c;
            }
        }
        out += name;
        return true;
    }

    bool TypeArguments(AnsiString& out, int depth) {
        // Cannot fail, as the caller has just seen the '<'.
        Take('<');
        out += '<';
        bool first = true;
        while (!Take('>')) {
            if (AtEnd())
                return false;
            if (!first)
                out += ", ";
            first = false;
            // '*' stands alone with no type after it, so "<*>" gives "<?>"; '+' and '-' are
            // prefixes, so "+Ljava/lang/Number;" gives "? extends java.lang.Number".
            if (Take('*')) {
                out += '?';
                continue;
            }
            if (Take('+'))
                out += "? extends ";
            else if (Take('-'))
                out += "? super ";
            if (!ReferenceType(out, depth + 1))
                return false;
        }
        out += '>';
        return true;
    }

private:
    // Takes everything up to the next character with a meaning in the grammar; an empty name is a
    // failure.
    bool Identifier(AnsiString& out) {
        const size_t start = pos_;
        while (pos_ < text_.size() && std::string_view(".;[/<>:").find(text_[pos_]) == std::string_view::npos)
            ++pos_;
        out = text_.substr(start, pos_ - start);
        return pos_ > start;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace

std::optional<GenericSignature> ReadGenericSignature(std::string_view Text, SignatureOf Kind) {
    SignatureReader r(Text);
    GenericSignature s;
    if (Kind != SignatureOf::Field && !r.TypeParameters(s.TypeParameters))
        return std::nullopt;
    switch (Kind) {
    case SignatureOf::Field: {
        AnsiString type;
        if (!r.ReferenceType(type, 0))
            return std::nullopt;
        s.Types.push_back(std::move(type));
        break;
    }
    case SignatureOf::Class:
        while (!r.AtEnd()) {
            AnsiString type;
            if (!r.ReferenceType(type, 0))
                return std::nullopt;
            s.Types.push_back(std::move(type));
        }
        // A class signature must name at least the super class, which comes first in Types.
        if (s.Types.empty())
            return std::nullopt;
        break;
    case SignatureOf::Method:
        if (!r.Take('('))
            return std::nullopt;
        // Needs no check for the end of the text: Type fails there, so a missing ')' ends the
        // loop.
        while (!r.Take(')')) {
            AnsiString type;
            if (!r.Type(type, 0))
                return std::nullopt;
            s.Types.push_back(std::move(type));
        }
        if (!r.Type(s.Result, 0))
            return std::nullopt;
        while (r.Take('^')) {
            AnsiString type;
            if (!r.ReferenceType(type, 0))
                return std::nullopt;
            s.Throws.push_back(std::move(type));
        }
        break;
    }
    // Text left over after a complete signature makes the whole of it invalid.
    if (!r.AtEnd())
        return std::nullopt;
    return s;
}

} // namespace kestrin
