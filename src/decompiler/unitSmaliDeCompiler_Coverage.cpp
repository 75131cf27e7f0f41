#include "decompiler/unitSmaliDeCompiler_Coverage.h"

#include "code/unitCodeObjDef.h"
#include "foundation/unitClassIDDef.h"

#include <unordered_map>

namespace kestrin {

namespace {

struct LineUse {
    int blocks = 0;
    bool shown = false;
};

// Blocks that print nothing but stand for structure (a jump, a label, a branch, a table) count as
// showing their lines; the ones that hold a computation and print nothing hide it.
bool HidesItsLines(const TDoubleDirLinkListItem* block) {
    switch (block->ClassID()) {
    case ClassIDs::TCodeInternalDef:
    case ClassIDs::TCodeFillArrayDef:
    case ClassIDs::TCodeArrayDataDef:
        return true;
    default:
        return false;
    }
}

bool StartsWith(std::string_view line, std::string_view word) {
    return line.size() >= word.size() && line.substr(0, word.size()) == word &&
           (line.size() == word.size() || line[word.size()] == ' ');
}

// The lines that must be stood for: inside a method, an instruction word (lower case), outside
// the data tables and annotations a method may hold.
std::vector<std::pair<uint32_t, std::string_view>> InstructionLines(std::string_view text, uint32_t readUpTo) {
    std::vector<std::pair<uint32_t, std::string_view>> lines;
    bool inMethod = false;
    std::string_view skipUntil; // the end line of a table or annotation being passed over
    SmaliLineReader reader(text);
    std::string_view line;
    uint32_t number = 0;
    while (reader.Next(line, number) && number != readUpTo) {
        if (line.empty() || line.front() == '#')
            continue;
        if (!skipUntil.empty()) {
            if (line == skipUntil)
                skipUntil = {};
            continue;
        }
        if (!inMethod) {
            inMethod = StartsWith(line, ".method");
            continue;
        }
        if (line == ".end method") {
            inMethod = false;
        } else if (StartsWith(line, ".array-data")) {
            skipUntil = ".end array-data";
        } else if (StartsWith(line, ".sparse-switch")) {
            skipUntil = ".end sparse-switch";
        } else if (StartsWith(line, ".packed-switch")) {
            skipUntil = ".end packed-switch";
        } else if (StartsWith(line, ".annotation")) {
            skipUntil = ".end annotation";
        } else if (line == "nop") {
            // Does nothing, and is dropped on purpose: nothing of the method is lost with it.
        } else if (line.front() >= 'a' && line.front() <= 'z') {
            lines.emplace_back(number, line);
        }
    }
    return lines;
}

} // namespace

std::vector<LineCoverageFault> FindLineCoverageFaults(std::string_view SmaliText, TCodeBlock& Tree, uint32_t ReadUpTo) {
    std::unordered_map<uint32_t, LineUse> uses;
    for (TDoubleDirLinkListItem* node = &Tree; node; node = node->NextInSubtree(&Tree)) {
        const TCodeBlock* block = TCodeBlock::AsCode(node);
        if (!block)
            continue;
        const bool shows = !HidesItsLines(block);
        for (const TSmaliLineRange& range : block->SmaliLines().Ranges())
            for (uint32_t line = range.First; line <= range.Last && line != 0; ++line) {
                LineUse& use = uses[line];
                ++use.blocks;
                use.shown = use.shown || shows;
            }
    }
    std::vector<LineCoverageFault> faults;
    for (const auto& [number, text] : InstructionLines(SmaliText, ReadUpTo)) {
        const auto found = uses.find(number);
        LineCoverageFault fault{number, LineCoverageFault::Lost, AnsiString(text)};
        if (found == uses.end())
            faults.push_back(std::move(fault));
        else if (found->second.blocks > 1)
            faults.push_back({number, LineCoverageFault::Twice, AnsiString(text)});
        else if (!found->second.shown)
            faults.push_back({number, LineCoverageFault::Hidden, AnsiString(text)});
    }
    return faults;
}

} // namespace kestrin
