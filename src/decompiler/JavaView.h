#pragma once
// The Java view of a class, beside the pseudo-source: the structure the translation gives each
// method, with variables where the pseudo-source has registers, expressions where it has one
// instruction a line, and Java's syntax around them (imports, heads, short type names). Every line
// keeps the smali lines it stands for, an inlined value's lines going to the line that took it in,
// and its spans, names leading to their elements. What Java cannot say (a goto, a monitor taken
// outside a block, an instruction no Java form has) prints as a comment holding its smali.

#include "code/CodePrinter.h"
#include "decompiler/unitSmaliDeCompiler_FlowCheck.h"
#include "smali/unitSmaliClasses.h"

#include <string_view>

namespace kestrin {

// The class of one smali file's text as Java, appended to Document. Model, where given, tells which
// classes the folder has (an inner class prints as Outer.Inner); Resolver finds the elements names
// stand for.
void PrintJava(std::string_view SmaliText, TCodeDocument& Document, TSmaliRoot* Model = nullptr,
               CodeTargetResolver* Resolver = nullptr);

// Prints the class as PrintJava does and answers where the structure it printed runs otherwise
// than the smali (the pseudo-source's check, over the tree in the shape the Java view gives it).
std::vector<FlowFault> FindJavaFlowFaults(std::string_view SmaliText, TCodeDocument& Document);

} // namespace kestrin
