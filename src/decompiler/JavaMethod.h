#pragma once
// What a method's values are, for its Java: the definitions that reach each register an
// instruction reads (reaching definitions over the control-flow graph, handlers included), the
// variables they make (definitions that reach a common read are one variable, so a register reused
// for unrelated values becomes several), each variable's type and name, and which values are
// written into the one expression that reads them instead of a variable of their own.

#include "decompiler/JavaIR.h"
#include "decompiler/unitSmaliDeCompiler_Graph.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrin::java {

// A definition: an instruction's result (0 ..) or a parameter's value at the entry (the instruction
// count plus the parameter's place).
using DefId = int32_t;
constexpr DefId kNoDef = -1;

struct Variable {
    std::vector<DefId> Defs;
    // The Java type, as a descriptor ("I", "Ljava/lang/String;"); empty when nothing tells.
    std::string Type;
    std::string Name;
    // The first place (in print order, by the instruction) that assigns it; set by the printer.
    bool Declared = false;
    bool Parameter = false;
    // p0 of an instance method.
    bool This = false;
};

struct MethodFlow {
    const MethodGraph* Graph = nullptr;
    Registers Regs;
    std::vector<Insn> Insns;
    bool Instance = false;
    std::string_view ClassDescriptor;
    std::string_view ReturnType;
    // Per instruction and per register it reads (in Srcs order): the definitions that reach it.
    std::vector<std::vector<std::vector<DefId>>> Reaching;
    // Per definition: its variable, and how many reads it reaches.
    std::vector<int32_t> VariableOf;
    std::vector<int32_t> ReadCount;
    std::vector<Variable> Variables;
    // Per instruction: the instruction whose expression takes its value in (-1: none); a call taken
    // by the move-result after it, a new object by the constructor call that completes it, count too.
    std::vector<int32_t> InlinedInto;
    // Per instruction: for a constructor call that completes a new-instance or a table's fill that
    // completes a new-array, that instruction; for a move-result, the call or filled array it takes
    // the result of (-1: none).
    std::vector<int32_t> Partner;
    // Per instruction: a constant written at every read of its value (InlinedInto names the first).
    std::vector<uint8_t> Constant;

    int32_t DefCount() const { return static_cast<int32_t>(Insns.size() + Regs.Params.size()); }
    bool IsParamDef(DefId d) const { return d >= static_cast<DefId>(Insns.size()); }
    // The one definition reaching an instruction's k-th read, or kNoDef when none or several do.
    DefId OnlyDef(int32_t Insn, size_t K) const;
    // The variable an instruction's k-th read reads (-1 when no definition reaches it).
    int32_t VariableRead(int32_t Insn, size_t K) const;
};

struct DebugName {
    uint32_t Line = 0; // the .local or .param line
    int32_t Register = -1;
    std::string_view Name;
    std::string_view Type; // descriptor, may be empty
};

// Reads the method's flow. Body is the method's text from the line after ".method"; MethodLine is
// the ".method" line itself.
MethodFlow AnalyseMethod(const MethodGraph& Graph, std::string_view MethodLine, std::string_view Body,
                         std::string_view ClassDescriptor, bool Instance);

} // namespace kestrin::java
