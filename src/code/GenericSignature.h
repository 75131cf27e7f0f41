#pragma once
// Generic signatures as the class file keeps them ("<T:Ljava/lang/Object;>(TT;)Ljava/util/List<TT;>;")
// read into the Java types they stand for ("<T>", "T", "java.util.List<T>").

#include "foundation/unitMisc.h"

#include <optional>
#include <string_view>
#include <vector>

namespace kestrin {

enum class SignatureOf { Class, Method, Field };

struct GenericSignature {
    // "<K, V extends java.lang.Comparable<V>>"; empty when the declaration has no type parameters.
    AnsiString TypeParameters;
    // A method's parameter types, a class's super class then its interfaces, a field's type.
    std::vector<AnsiString> Types;
    // A method's return type.
    AnsiString Result;
    std::vector<AnsiString> Throws;
};

// None when the text is no signature of that kind (damaged, or nested beyond reason).
std::optional<GenericSignature> ReadGenericSignature(std::string_view Text, SignatureOf Kind);

} // namespace kestrin
