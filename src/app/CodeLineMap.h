#pragma once
// Which lines of a printed document and of its smali file stand for each other, both ways: the
// smali lines of a document line, and every document line whose smali lines hold a smali line.

#include "code/CodePrinter.h"

#include <cstdint>
#include <vector>

namespace kestrin {

class CodeLineMap {
public:
    CodeLineMap() = default;
    // Lines past the smali file's last are not its own (a damaged code file may name any) and are
    // left out, and so is whatever would make the map larger than a real document ever does.
    CodeLineMap(const TCodeDocument& Document, uint32_t SmaliLineCount);

    // The smali lines (1-based, ascending) of the document's line (0-based); none for a line that
    // stands for none or lies outside the document.
    std::vector<uint32_t> SmaliLinesOf(size_t DocumentLine) const;
    // The document lines (0-based, ascending) that stand for the smali line (1-based).
    std::vector<size_t> DocumentLinesOf(uint32_t SmaliLine) const;

private:
    std::vector<std::vector<TSmaliLineRange>> ranges_;
    // Per smali line, the document lines that stand for it, as one list cut by offsets.
    std::vector<uint32_t> offsets_;
    std::vector<uint32_t> lines_;
};

} // namespace kestrin
