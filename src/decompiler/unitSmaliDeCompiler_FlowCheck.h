#pragma once
// What a translation promises about control: the printed structure of every method runs as its smali
// runs. The check reads a method's code tree as a Java reader would (statements in order, if and else,
// && and ||, every loop form, break and continue, switch cases with and without break, try and catch,
// synchronized, return and throw, goto and labels), and holds the flow it claims against the method's
// graph: every statement must be followed by the statements the smali follows it with, every test and
// switch must send control where the smali's does, every exception must reach the handler the smali's
// reaches.
//
// A statement stands where its last instruction runs; the instructions folded into it before that
// (a constant, a read, the call a result comes from) run with it and must lie in the same basic block.

#include "code/unitCodeObjDef.h"
#include "decompiler/unitSmaliDeCompiler_Graph.h"

#include <string_view>
#include <vector>

namespace kestrin {

struct FlowFault {
    enum Kind : uint8_t {
        Successor, // a statement is followed by another one than in the smali
        Branch,    // a test or a switch sends control elsewhere than the smali's does
        Handler,   // an exception reaches another handler than the smali's
        Entry,     // the method starts elsewhere
        Shape,     // the print claims no flow the check can read (a catch without a try, a jump to no
                   // label, a test printed as a statement, ...)
        Split,     // a statement stands for instructions of several basic blocks
        Monitor,   // a synchronized block releases its monitor where the smali does not
    };
    uint32_t Line = 0;
    Kind What = Successor;
    AnsiString Text;
};

const char* FlowFaultName(FlowFault::Kind Kind);

// The faults of one method's tree against the graph of its body; none when the print runs as the
// smali does. At most Limit faults are reported (0: all).
std::vector<FlowFault> CheckMethodFlow(const MethodGraph& Graph, TCodeMethodDef& Method, size_t Limit = 0);

// Every method of a translated file; methods from ReadUpTo on are not looked at (a file that ended on
// an error was not read further), 0 looks at all of them.
std::vector<FlowFault> FindFlowFaults(std::string_view SmaliText, TCodeBlock& Tree, uint32_t ReadUpTo = 0);

} // namespace kestrin
