#include "decompiler/unitSmaliDeCompiler_Coverage.h"

#include "code/CodePrinter.h"
#include "code/unitCodeObjDef.h"
#include "foundation/unitClassIDDef.h"

#include <unordered_map>

namespace kestrin {

namespace {

struct LineUse {
    int blocks = 0;
    bool shown = false;
};

// Blocks that print nothing but stand for structure (a jump, a label, a branch) or data (a table)
// count as showing their lines; the ones that hold a computation and print nothing hide it.
bool HidesItsLines(const TDoubleDirLinkListItem* block) {
    switch (block->ClassID()) {
    case ClassIDs::TCodeInternalDef:
    case ClassIDs::TCodeFillArrayDef:
        return true;
    default:
        return false;
    }
}

// The lines that must be stood for: inside a method, an instruction word (lower case). The states
// are the translation's own, so that a damaged file is read here as it was read there: a
// class-level annotation hides everything up to its end line, and ".end method" ends a method.
// Data tables are not followed: whatever a table took in is stood for by the block that holds the
// table, and a table that took in ".end method" leaves lines here that are asked about nowhere.
// Annotations inside a method are looked at too, unless WithAnnotations is false.
std::vector<std::pair<uint32_t, std::string_view>> InstructionLines(std::string_view text, uint32_t readUpTo,
                                                                    bool withAnnotations = true) {
    enum class State { Outside, InAnnotation, InMethod, InMethodAnnotation };
    std::vector<std::pair<uint32_t, std::string_view>> lines;
    State state = State::Outside;
    SmaliLineReader reader(text);
    std::string_view line;
    uint32_t number = 0;
    while (reader.Next(line, number) && number != readUpTo) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::string_view word = line.substr(0, line.find(' '));
        switch (state) {
        case State::Outside:
            if (word == ".method")
                state = State::InMethod;
            else if (word == ".annotation")
                state = State::InAnnotation;
            break;
        case State::InAnnotation:
            if (line == ".end annotation")
                state = State::Outside;
            break;
        case State::InMethod:
            if (line == ".end method")
                state = State::Outside;
            else if (!withAnnotations && word == ".annotation")
                state = State::InMethodAnnotation;
            else if (word.substr(0, word.find_first_of("-/")) == "nop")
                ; // does nothing, and is dropped on purpose: nothing of the method is lost with it
            else if (line.front() >= 'a' && line.front() <= 'z')
                lines.emplace_back(number, line);
            break;
        case State::InMethodAnnotation:
            if (line == ".end annotation")
                state = State::InMethod;
            else if (line == ".end method")
                state = State::Outside;
            break;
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

std::vector<LineCoverageFault> FindPrintedLineFaults(std::string_view SmaliText, const TCodeDocument& Document) {
    std::unordered_map<uint32_t, int> uses;
    const auto count = [&](uint32_t first, uint32_t last) {
        for (uint32_t line = first; line <= last && line != 0; ++line)
            ++uses[line];
    };
    for (const TCodeLine& line : Document.Lines) {
        if (!line.Ranges.empty())
            for (const TSmaliLineRange& range : line.Ranges)
                count(range.First, range.Last);
        else if (line.HasRange())
            count(line.First, line.Last);
    }
    std::vector<LineCoverageFault> faults;
    for (const auto& [number, text] : InstructionLines(SmaliText, 0, false)) {
        const auto found = uses.find(number);
        if (found == uses.end())
            faults.push_back({number, LineCoverageFault::Lost, AnsiString(text)});
        else if (found->second > 1)
            faults.push_back({number, LineCoverageFault::Twice, AnsiString(text)});
    }
    return faults;
}

} // namespace kestrin
