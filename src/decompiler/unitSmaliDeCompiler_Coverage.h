#pragma once
// What a translation promises its readers: every instruction of every method is stood for by
// exactly one block of the code tree, or kept as a text line. This checks a tree against its file.

#include "code/unitCodeDataStruct.h"

#include <string_view>
#include <vector>

namespace kestrin {

struct LineCoverageFault {
    enum Kind : uint8_t {
        Lost,   // no block stands for the line
        Twice,  // more than one block does
        Hidden, // only a block that prints nothing and is no structure does
    };
    uint32_t Line = 0;
    Kind What = Lost;
    AnsiString Text; // the line, trimmed
};

// The instruction lines of the file's method bodies (not labels or directives) that the tree does
// not stand for exactly once; a line a data table took in is stood for by the table's block. Lines from ReadUpTo on are
// not looked at (a file that ended on an error was not read further); 0 looks at every line.
std::vector<LineCoverageFault> FindLineCoverageFaults(std::string_view SmaliText, TCodeBlock& Tree,
                                                      uint32_t ReadUpTo = 0);

struct TCodeDocument;

// The same promise for a printed view that is no tree (the Java view): every instruction line of
// the file's methods (a method's annotations are no instructions) lies in the smali lines of exactly
// one printed line.
std::vector<LineCoverageFault> FindPrintedLineFaults(std::string_view SmaliText, const TCodeDocument& Document);

} // namespace kestrin
