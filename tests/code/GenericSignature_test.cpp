// Generic signatures read into Java types: each kind of declaration, every form of type, and the
// damaged or hostile texts that must read as none.

#include "code/GenericSignature.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// Each row gives a text, the kind it is read as and the parts expected back. A field's one type
// lands in Types with Result left empty; a method's parameters land in Types and its return type
// in Result; a class lists its superclass first, then its interfaces. Two rows differ only by the
// arguments on the outer class: Outer<TT;>.Inner keeps the dot, while Outer.Inner<TK;> is joined
// as Outer$Inner.
TEST(GenericSignature, ReadsEveryFormOfType) {
    struct Case {
        const char* text;
        SignatureOf kind;
        const char* typeParameters;
        std::vector<AnsiString> types;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"Ljava/util/List<Ljava/lang/String;>;", SignatureOf::Field, "", {"java.util.List<java.lang.String>"}, ""},
        {"[[TT;", SignatureOf::Field, "", {"T[][]"}, ""},
        {"Ljava/util/Map<*+Lx/A;>;", SignatureOf::Field, "", {"java.util.Map<?, ? extends x.A>"}, ""},
        {"Lx/Outer<TT;>.Inner<-TK;>;", SignatureOf::Field, "", {"x.Outer<T>.Inner<? super K>"}, ""},
        {"Lx/Outer.Inner<TK;>;", SignatureOf::Field, "", {"x.Outer$Inner<K>"}, ""},
        {"<T:Ljava/lang/Object;>(TT;I[J)Ljava/util/List<TT;>;",
         SignatureOf::Method,
         "<T>",
         {"T", "int", "long[]"},
         "java.util.List<T>"},
        {"<K::Ljava/lang/Comparable<TK;>;V:Lx/A;:Lx/B;>()V",
         SignatureOf::Method,
         "<K extends java.lang.Comparable<K>, V extends x.A & x.B>",
         {},
         "void"},
        {"()TT;^Ljava/io/IOException;^TE;", SignatureOf::Method, "", {}, "T"},
        {"<T:Ljava/lang/Object;>Lx/Base<TT;>;Ljava/lang/Iterable<TT;>;",
         SignatureOf::Class,
         "<T>",
         {"x.Base<T>", "java.lang.Iterable<T>"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<GenericSignature> s = ReadGenericSignature(c.text, c.kind);
        // Stops here on a failed read, because the checks below dereference s.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->TypeParameters, c.typeParameters);
        EXPECT_EQ(s->Types, c.types);
        EXPECT_EQ(s->Result, c.result);
    }
    // The table has no column for thrown types, so they are checked here, for a class and for a
    // type variable.
    const std::optional<GenericSignature> throwing = ReadGenericSignature("()V^Lx/E;^TT;", SignatureOf::Method);
    ASSERT_TRUE(throwing);
    EXPECT_EQ(throwing->Throws, (std::vector<AnsiString>{"x.E", "T"}));
}

TEST(GenericSignature, DamagedOrHostileTextsReadAsNone) {
    // Well formed apart from its 5000 dimensions, so only a limit on depth can turn it down.
    const std::string deep = std::string(5000, '[') + "I";
    const std::string nested = "L" + std::string(3000, 'a') + std::string(3000, '<') + ";";
    for (const auto& [text, kind] : std::vector<std::pair<std::string, SignatureOf>>{
             {"", SignatureOf::Field},
             {"", SignatureOf::Class},
             {"Ljava/util/List<Ljava/lang/String;>", SignatureOf::Field},
             {"Ljava/util/List;extra", SignatureOf::Field},
             {"(I", SignatureOf::Method},
             {"(I)", SignatureOf::Method},
             {"<T>()V", SignatureOf::Method},
             {"TT", SignatureOf::Field},
             {"Q", SignatureOf::Field},
             {deep, SignatureOf::Field},
             {nested, SignatureOf::Field},
         }) {
        // Cut to 40 characters, as the deep text alone would put 5001 into a failure message.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_FALSE(ReadGenericSignature(text, kind));
    }
}

} // namespace
} // namespace kestrin
