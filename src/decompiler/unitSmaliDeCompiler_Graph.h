#pragma once
// A method body as the machine runs it: its instructions in order, where each one sends control
// (the next line, a jump, both sides of a test, a switch's cases), which of them may throw and to
// which handlers, and the basic blocks they make. Read from the smali text alone, so that what the
// translation prints can be held against it.

#include "foundation/unitMisc.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrin {

class MethodGraph {
public:
    enum class Kind : uint8_t { Plain, Test, Goto, Switch, Return, Throw };

    // Where control goes beyond the last instruction: off the end of the method.
    static constexpr int32_t OffEnd = -1;

    struct Insn {
        uint32_t Line = 0;
        Kind What = Kind::Plain;
        // May raise an exception (a call, a field or array access, an allocation, a cast, ...).
        bool Throws = false;
        // The handler list of the try ranges around it; -1 outside every range.
        int32_t Handlers = -1;
        // A test's or a jump's target instruction (OffEnd past the last one).
        int32_t Jump = OffEnd;
        // A switch's table in Switches; -1 for a switch whose table was not found.
        int32_t Table = -1;
        // The basic block it belongs to.
        int32_t Block = 0;
        // The line as written, trimmed.
        std::string_view Text;
    };

    struct Case {
        int32_t Key = 0;
        int32_t Target = OffEnd;
    };

    // One handler of a try range: the class it catches ("java.lang.Throwable" for every one), the
    // instruction it starts at, the line of its label and the line of the .catch directive.
    struct Handler {
        AnsiString Type;
        int32_t Target = OffEnd;
        uint32_t LabelLine = 0;
        uint32_t DirectiveLine = 0;
        bool operator==(const Handler& o) const { return Type == o.Type && Target == o.Target; }
    };

    struct Label {
        std::string_view Name;
        uint32_t Line = 0;
        // The instruction it stands before (OffEnd when none follows).
        int32_t At = OffEnd;
    };

    struct BasicBlock {
        int32_t First = 0;
        int32_t Last = 0;
    };

    // Reads one method: Body starts at the line after ".method" (whose number is MethodLine + 1) and
    // runs up to and including its ".end method" line, or to the end of the text. In an instance
    // method p0 is the object itself, never null: its fields are read and written without a throw.
    static MethodGraph Read(std::string_view Body, uint32_t MethodLine, bool Instance = false);

    const std::vector<Insn>& Insns() const { return insns_; }
    int32_t Size() const { return static_cast<int32_t>(insns_.size()); }
    const Insn& operator[](int32_t Index) const { return insns_[static_cast<size_t>(Index)]; }
    const std::vector<std::vector<Case>>& Switches() const { return switches_; }
    const std::vector<Handler>* HandlersOf(int32_t Index) const {
        const int32_t list = insns_[static_cast<size_t>(Index)].Handlers;
        return list < 0 ? nullptr : &handlerLists_[static_cast<size_t>(list)];
    }
    const std::vector<std::vector<Handler>>& HandlerLists() const { return handlerLists_; }
    const std::vector<Label>& Labels() const { return labels_; }
    const std::vector<BasicBlock>& Blocks() const { return blocks_; }
    // The instruction on a line, -1 for a line that holds none.
    int32_t At(uint32_t Line) const {
        if (Line <= methodLine_ || Line - methodLine_ - 1 >= lineIndex_.size())
            return -1;
        return lineIndex_[Line - methodLine_ - 1];
    }
    uint32_t MethodLine() const { return methodLine_; }
    // The first line after the method's own lines (its ".end method" line included).
    uint32_t EndLine() const { return endLine_; }
    // Whether the method branches at all: a test, a jump, a switch or a try range.
    bool Branches() const { return branches_; }
    // The labels that stand before an instruction, first to last; none for an instruction no label
    // names.
    std::vector<const Label*> LabelsAt(int32_t Index) const;

    // Whether the kind of the first word of an instruction may throw.
    static bool MayThrow(std::string_view Word);

private:
    void SplitBlocks();

    std::vector<Insn> insns_;
    std::vector<std::vector<Case>> switches_;
    std::vector<std::vector<Handler>> handlerLists_;
    std::vector<Label> labels_;
    std::vector<BasicBlock> blocks_;
    std::vector<int32_t> lineIndex_;
    uint32_t methodLine_ = 0;
    uint32_t endLine_ = 0;
    bool branches_ = false;
};

} // namespace kestrin
