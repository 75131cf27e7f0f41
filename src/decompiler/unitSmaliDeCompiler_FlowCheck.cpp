/*
 * Checks a printed block tree against the smali method it came from, by comparing where control
 * goes in each. The tree is read backwards, every block being told where control goes after it and
 * answering where control enters it, and the reading leaves a claim on each instruction a block
 * stands for. Only when the whole tree is read and the gotos are tied to their labels are the
 * edges, exception handlers and held monitors compared, since following the smali depends on every
 * claim being final. Places are plain numbers shared by both sides: instruction indexes, a few
 * negative marks, and numbers from the instruction count up for places that exist only in the
 * print. The working lists belong to the thread and are reused from method to method.
 */
#include "decompiler/unitSmaliDeCompiler_FlowCheck.h"

#include "decompiler/unitSmaliDeCompiler_Directives.h"
#include "decompiler/unitSmaliDeCompiler_State.h"
#include "foundation/unitClassIDDef.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <span>

namespace kestrin {

const char* FlowFaultName(FlowFault::Kind Kind) {
    switch (Kind) {
    case FlowFault::Successor:
        return "successor";
    case FlowFault::Branch:
        return "branch";
    case FlowFault::Handler:
        return "handler";
    case FlowFault::Entry:
        return "entry";
    case FlowFault::Shape:
        return "shape";
    case FlowFault::Split:
        return "split";
    case FlowFault::Monitor:
        return "monitor";
    }
    return "?";
}

namespace {

// Where control goes, in the printed program: an instruction that stands for a statement or a test
// (0 up), off the end of the method, round an endless loop that does nothing, or (at and above the
// instruction count) a place in the print that leads on to one of those.
constexpr int32_t kOffEnd = MethodGraph::OffEnd;
constexpr int32_t kHang = -2;
// Marks a place not known yet or a jump with nowhere to go. It is negative, so ResolvePrinted
// hands it back unchanged and Where calls it "nowhere".
constexpr int32_t kUnset = -3;

// The type a catch without a class is listed under, and the one a synchronized block's own handler
// gets. PrintedHandlers stops its list after this type.
constexpr std::string_view kEveryException = "java.lang.Throwable";

// Reads one case label, decimal or hexadecimal with an optional minus, as a 32-bit key; anything
// else gives no value. "-0x1" loses its sign and prefix, reads as 1 and comes back as -1, and
// "0xffffffff" gives the same -1, so both spellings match one key.
std::optional<int32_t> ReadCaseKey(std::string_view text) {
    text = TrimBlanksView(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text has to be used up: "12a" stops before its end and is refused, as is a bare
    // "0x" or a number wider than 32 bits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFull)
        return std::nullopt;
    const auto bits = static_cast<uint32_t>(value);
    // The sign is applied in unsigned arithmetic, which wraps: for "-0x80000000" the bits stay
    // 0x80000000 and become the lowest int32_t, with no signed overflow on the way.
    return static_cast<int32_t>(negative ? 0u - bits : bits);
}

// Compares the item's own class id; a null item is of no class.
bool Is(const TDoubleDirLinkListItem* item, uint32_t id) {
    return item && item->ClassID() == id;
}

// Holds the state of one check of one method. Run is meant to be called once per object: it adds
// to lists that only the constructor resets, and it moves the faults out.
class Checker {
public:
    // Takes over the thread's lists and empties them, keeping their capacity. Two checkers alive
    // on one thread would therefore overwrite each other. The three scratch lists for conditions
    // are not reset here because ClaimTests and Eval clear them before use.
    Checker(const MethodGraph& g, size_t limit) : g_(g), n_(g.Size()), limit_(limit), l_(ThreadLists()) {
        claims_.assign(static_cast<size_t>(n_), Claim{});
        fwd_.clear();
        contexts_.clear();
        syncs_.clear();
        switches_.clear();
        labels_.clear();
        items_.clear();
        insns_.clear();
        gotos_.clear();
    }

    // Reads the tree, ties the gotos, then compares. The order matters: ResolveSmali passes over
    // instructions according to their roles, and ResolvePrinted follows forwards that are complete
    // only after the gotos are tied.
    std::vector<FlowFault> Run(TCodeMethodDef& method) {
        const int32_t entry = Seq(Children(&method), kOffEnd, Frame{});
        // A goto may be printed before or after its label, so its virtual place gets a target only
        // now that every label has been recorded.
        for (const auto& [node, label] : gotos_) {
            const auto found = std::find_if(labels_.begin(), labels_.end(),
                                            [label = label](const auto& entry) { return entry.first == label; });
            if (found == labels_.end())
                Fault(FlowFault::Shape, 0, "goto " + AnsiString(label) + ": no such label is printed");
            else
                fwd_[static_cast<size_t>(node - n_)] = found->second;
        }
        // A method without instructions has no first instruction to compare or to name in a fault.
        if (n_ > 0) {
            std::vector<int32_t> exits;
            const int32_t smali = ResolveSmali(0, exits);
            const int32_t printed = ResolvePrinted(entry);
            if (smali != printed)
                Fault(FlowFault::Entry, g_[0].Line,
                      "the method starts at " + Where(smali) + ", printed at " + Where(printed));
        }
        for (int32_t i = 0; i < n_ && !Full(); ++i)
            Compare(i);
        CompareMonitors();
        return std::move(faults_);
    }

private:
    struct Claim {
        // None: no block stands for the instruction. Transparent: a block does, but the
        // instruction is folded and passed over. Anchor, Atom and SwitchPoint are the places where
        // control is compared: a statement, one test of a condition, and a switch.
        enum Role : uint8_t { None, Transparent, Anchor, Atom, SwitchPoint };
        Role role = None;
        // An anchor's successor; for a test, where control goes when it falls through.
        int32_t next = kUnset;
        // For a test, where control goes when its jump is taken; for a switch, its cases.
        int32_t jump = kUnset;
        // Index into contexts_, with -1 for no try around the instruction. Since -1 is a real
        // answer, altCtx uses -2 to say there is no alternative.
        int32_t ctx = -1;
        // An exception context that serves as well (a monitor's release in its own handler).
        int32_t altCtx = -2;
        // The innermost synchronized block around the statement.
        int32_t sync = -1;
        // A release folded into a synchronized block: the monitor it gives back.
        int32_t exitOf = -1;
        // A monitor's take, whose edge goes into the block it opens.
        int32_t enters = -1;
        const TCodeBlock* owner = nullptr;
    };
    // The handlers one try block or synchronized block adds. The parent is the context around it,
    // so a chain of parents lists the handlers from the innermost outwards.
    struct Context {
        int32_t parent = -1;
        // Type and handler entry, in printed order; the order takes part in the comparison because
        // the first match wins.
        std::vector<std::pair<std::string_view, int32_t>> entries;
    };
    // One synchronized block, known by its index in syncs_; the parent is the synchronized block
    // around it, or -1.
    struct Sync {
        int32_t parent = -1;
        // No handler releases the monitor: nothing in the body may throw.
        bool handlerless = false;
    };
    // The printed cases of one switch: a place for each key and one for all other keys.
    struct Switch {
        int32_t otherwise = kUnset;
        std::vector<std::pair<int32_t, int32_t>> keys;
    };
    // What surrounds the block being read: its exception context, its monitor and the places its
    // jumps may reach. Loops, switches, labelled blocks, tries and synchronized blocks copy the
    // frame and change their copy, so the siblings read next see the old one.
    struct Frame {
        int32_t ctx = -1;
        int32_t sync = -1;
        // Targets of a break and a continue without a label. A switch replaces only the first, so
        // a continue inside it still reaches the loop around it.
        int32_t breakTo = kUnset;
        int32_t continueTo = kUnset;
        // A labelled loop this frame is the body of.
        std::string_view label;
        int32_t labelBreak = kUnset;
        int32_t labelContinue = kUnset;
        // Points at a frame on the caller's stack, so the chain holds only while the reading of
        // the outer block is still running.
        const Frame* outer = nullptr;
    };

    // A limit of 0 means no limit.
    bool Full() const { return limit_ != 0 && faults_.size() >= limit_; }
    void Fault(FlowFault::Kind kind, uint32_t line, AnsiString text) {
        if (!Full())
            faults_.push_back({line, kind, std::move(text)});
    }
    // Puts a resolved place into words. Virtual places have no line, so callers resolve a
    // reference before asking.
    AnsiString Where(int32_t ref) const {
        if (ref == kOffEnd)
            return "the end of the method";
        if (ref == kHang)
            return "an endless loop of jumps";
        if (ref < 0 || ref >= n_)
            return "nowhere";
        return "line " + std::to_string(g_[ref].Line);
    }
    uint32_t LineOf(const TCodeBlock* block) const { return block ? block->SmaliLines().First() : 0; }

    // The tree is read without a list per block: the blocks of a sequence and the instructions a
    // block stands for are pushed on two stacks, each reader knowing its stretch by place, and what
    // a reader pushed goes when it is done.
    struct Items {
        // A half-open stretch of one of the two stacks. It holds positions and not pointers
        // because later pushes may move the vector's storage.
        size_t from = 0, to = 0;
        size_t size() const { return to - from; }
        bool empty() const { return from == to; }
    };
    // Cuts both stacks back to their height at construction when the scope ends. Stretches pushed
    // within the scope are dead afterwards, so a reader returns places and never a stretch it
    // pushed under its own Keep.
    struct Keep {
        Checker& c;
        size_t items, insns;
        explicit Keep(Checker& c) : c(c), items(c.items_.size()), insns(c.insns_.size()) {}
        ~Keep() {
            c.items_.resize(items);
            c.insns_.resize(insns);
        }
    };
    TCodeBlock* Item(size_t at) const { return items_[at]; }
    int32_t Insn(size_t at) const { return insns_[at]; }

    // Pushes the block's direct children that are code blocks and returns their stretch. It takes
    // nothing off again; that is left to the Keep of the caller.
    Items Children(TDoubleDirLinkListItem* block) {
        const size_t from = items_.size();
        for (TDoubleDirLinkListItem* c = block->First(); c; c = c->Next())
            if (TCodeBlock* code = TCodeBlock::AsCode(c))
                items_.push_back(code);
        return {from, items_.size()};
    }

    // Makes a place that exists only in the print and whose target is filled in later. With 10
    // instructions the first one is 10 and the next 11; subtracting the count gives the index in
    // fwd_ again.
    int32_t Virtual() {
        fwd_.push_back(kUnset);
        return n_ + static_cast<int32_t>(fwd_.size() - 1);
    }

    // The instructions a block stands for, in order; each is the block's from now on.
    Items Own(const TCodeBlock* block, const Frame& f) {
        const size_t from = insns_.size();
        // Lines are clipped to those strictly between the .method line and the end line, so a
        // block whose ranges also cover either of them claims only instructions of the body.
        const uint32_t first = g_.MethodLine() + 1;
        const uint32_t end = g_.EndLine();
        block->SmaliLines().ForEachRange([&](const TSmaliLineRange& range) {
            for (uint32_t line = std::max(range.First, first); line <= range.Last && line < end; ++line) {
                const int32_t i = g_.At(line);
                // Not every line holds an instruction.
                if (i < 0)
                    continue;
                Claim& c = claims_[static_cast<size_t>(i)];
                if (c.role != Claim::None)
                    continue; // stood for twice: the line check says so
                // Every claimed instruction starts as folded; the reader of the block then raises
                // the ones that stand for the statement or its tests to another role.
                c.role = Claim::Transparent;
                c.ctx = f.ctx;
                c.sync = f.sync;
                c.owner = block;
                insns_.push_back(i);
            }
        });
        return {from, insns_.size()};
    }

    // Folded instructions must run where their statement runs: in the basic block of one of its
    // points, and never a test, a switch, a return or a throw.
    void CheckFolded(Items own, std::span<const int32_t> points) {
        // Checks the instructions left as Transparent. Callers set the roles of their points
        // first, so the points are skipped here. With no points at all, as for an endless loop,
        // any folded plain instruction is a fault.
        for (size_t k = own.from; k < own.to; ++k) {
            const int32_t i = Insn(k);
            if (claims_[static_cast<size_t>(i)].role != Claim::Transparent)
                continue;
            const MethodGraph::Kind kind = g_[i].What;
            // A goto does no work of its own, and ResolveSmali follows it, so it may be folded
            // anywhere.
            if (kind == MethodGraph::Kind::Goto)
                continue;
            if (kind != MethodGraph::Kind::Plain) {
                Fault(FlowFault::Shape, g_[i].Line, "'" + AnsiString(g_[i].Text) + "' is folded into a statement");
                continue;
            }
            if (std::none_of(points.begin(), points.end(), [&](int32_t p) { return g_[p].Block == g_[i].Block; }))
                Fault(FlowFault::Split, g_[i].Line,
                      "'" + AnsiString(g_[i].Text) + "' is folded into a statement of another basic block");
        }
    }

    // ----------------------------------------------------------------------------------------------
    // The print, read as it runs: each function answers where control enters the block, given where
    // it goes when the block is done.

    int32_t Seq(Items items, int32_t next, const Frame& f) {
        // Goes from the last block to the first, because the entry of one block is where the block
        // before it goes on. With blocks A and B and the end of the method behind them, B is read
        // first; if it enters at 5, A is read with 5 as its next place.
        size_t i = items.to;
        while (i > items.from) {
            size_t start = i - 1;
            if (Is(Item(start), ClassIDs::TCodeCatchBlockDef)) {
                // Walking backwards meets the last catch first, so the whole run of catches is
                // gathered until the block before it can be looked at. The try and its catches are
                // then read as one unit.
                while (start > items.from && Is(Item(start - 1), ClassIDs::TCodeCatchBlockDef))
                    --start;
                if (start > items.from && Is(Item(start - 1), ClassIDs::TCodeTryBlockDef)) {
                    next = Try(start - 1, i, next, f);
                    i = start - 1;
                    continue;
                }
                Fault(FlowFault::Shape, LineOf(Item(start)), "a catch is printed without its try");
                // The handlers are read all the same, so that their instructions are claimed and
                // later edges can be followed. Their entries are dropped, as no try leads to them,
                // and control passes them by.
                for (size_t c = start; c < i; ++c)
                    Handler(Item(c), next, f);
                i = start;
                continue;
            }
            next = Node(Item(start), next, f);
            i = start;
        }
        return next;
    }

    // Each kind of node reads in a call of its own: a tree read as deep as the translation nests
    // (a thousand levels) takes a few of the caller's bytes a level, not the locals of every kind.
    int32_t Node(TCodeBlock* block, int32_t next, const Frame& f) {
        switch (block->ClassID()) {
        case ClassIDs::TCodeConditionDef:
            // One class serves for both if and switch; a flag on the block tells which.
            return static_cast<TCodeConditionDef*>(block)->ConditionSwitch()
                       ? SwitchNode(static_cast<TCodeConditionDef*>(block), next, f)
                       : IfNode(static_cast<TCodeConditionDef*>(block), next, f);
        case ClassIDs::TCodeLoopDef:
            return LoopNode(static_cast<TCodeLoopDef*>(block), next, f);
        case ClassIDs::TCodeSynchronizedDef:
            return SyncNode(block, next, f);
        case ClassIDs::TCodeGotoDef:
            return JumpNode(static_cast<TCodeGotoDef*>(block), next, f);
        case ClassIDs::TCodeLabelDef: {
            const auto* label = static_cast<TCodeLabelDef*>(block);
            // A shown label with children is a labelled block, which only a break can name; it is
            // not put in labels_, where the gotos look. A label without children is a place for
            // gotos.
            if (label->Shown() && block->First()) {
                // "label: { ... }": a break of that label goes on after the block.
                const Keep keep(*this);
                Own(block, f);
                Frame inside = f;
                inside.outer = &f;
                inside.label = label->CodeLabel();
                inside.labelBreak = next;
                // A labelled block is no loop, so it offers no place for a continue.
                inside.labelContinue = kUnset;
                return Seq(Children(block), next, inside);
            }
            // The label's place is the entry of whatever it stands for, or the next place if it
            // stands for nothing, which is where a goto to it arrives.
            const int32_t entry = Statement(block, next, f);
            if (label->Shown()) {
                const std::string_view name = label->CodeLabel();
                // The first label of a name stays the target of the gotos; a repeated one is only
                // reported.
                if (std::any_of(labels_.begin(), labels_.end(), [name](const auto& e) { return e.first == name; }))
                    Fault(FlowFault::Shape, LineOf(block), "label " + label->CodeLabel() + " is printed twice");
                else
                    labels_.emplace_back(name, entry);
            }
            return entry;
        }
        default:
            return Statement(block, next, f);
        }
    }

    // A statement, or a block that only holds others: its last instruction stands for it.
    [[gnu::noinline]] int32_t Statement(TCodeBlock* block, int32_t next, const Frame& f) {
        // The block's own instructions are claimed before its children are read, and run before
        // them. Of two own lines, a constant load and then a call, the call is the anchor, its
        // next place is the first child's entry or else what follows the block, and the load has
        // to lie in the call's basic block.
        const Keep keep(*this);
        const Items own = Own(block, f);
        const int32_t after = block->First() ? Seq(Children(block), next, f) : next;
        int32_t anchor = -1;
        for (size_t k = own.from; k < own.to; ++k)
            if (g_[Insn(k)].What != MethodGraph::Kind::Goto)
                anchor = Insn(k);
        // Nothing of its own to run: control goes straight to the contents, or past the block when
        // it is empty.
        if (anchor < 0)
            return after;
        Claim& c = claims_[static_cast<size_t>(anchor)];
        c.role = Claim::Anchor;
        c.next = after;
        // A statement has one way on, while these instructions have several, so their other
        // targets would go unprinted.
        if (g_[anchor].What == MethodGraph::Kind::Test || g_[anchor].What == MethodGraph::Kind::Switch)
            Fault(FlowFault::Shape, g_[anchor].Line, "'" + AnsiString(g_[anchor].Text) + "' is printed as a statement");
        CheckFolded(own, std::span<const int32_t>(&anchor, 1));
        return anchor;
    }

    // The tests of a condition, each marked as such; false when they are not the block's tests.
    bool ClaimTests(const TCodeTestExpr& tests, Items own, const TCodeBlock* block) {
        // Leaves the tests in atoms_ as the points the block's other instructions are checked
        // against. A false answer tells the caller not to evaluate the condition, since Eval looks
        // up the line of each test without checking it.
        atoms_.clear();
        for (const TCodeTestExpr::Item& item : tests.Items) {
            if (item.What != TCodeTestExpr::Op::Test)
                continue;
            const int32_t i = g_.At(item.Line);
            // The line has to hold a test, belong to this very block and not be taken yet; the
            // last part also catches a line that occurs twice in one condition.
            if (i < 0 || g_[i].What != MethodGraph::Kind::Test ||
                std::find(insns_.begin() + static_cast<std::ptrdiff_t>(own.from),
                          insns_.begin() + static_cast<std::ptrdiff_t>(own.to),
                          i) == insns_.begin() + static_cast<std::ptrdiff_t>(own.to) ||
                claims_[static_cast<size_t>(i)].role != Claim::Transparent) {
                Fault(FlowFault::Shape, item.Line ? item.Line : LineOf(block),
                      "a condition stands for a line that is not one of its tests");
                return false;
            }
            claims_[static_cast<size_t>(i)].role = Claim::Atom;
            atoms_.push_back(i);
        }
        CheckFolded(own, atoms_);
        return true;
    }

    // Where a condition starts, each test sending control on to the next one or to the two places.
    int32_t Eval(const TCodeTestExpr& tests, int32_t whenTrue, int32_t whenFalse) {
        // The items come in postfix order, so a stack turns them into a tree of parts before any
        // place is handed out. The answer is the entry of the condition, or kUnset when the items
        // do not form exactly one expression.
        std::vector<Part>& parts = parts_;
        std::vector<int32_t>& stack = partStack_;
        parts.clear();
        stack.clear();
        for (size_t k = 0; k < tests.Items.size(); ++k) {
            if (tests.Items[k].What == TCodeTestExpr::Op::Test) {
                stack.push_back(static_cast<int32_t>(parts.size()));
                parts.push_back({k});
                continue;
            }
            // An operator needs two operands before it.
            if (stack.size() < 2)
                return kUnset;
            const int32_t right = stack.back();
            stack.pop_back();
            const int32_t left = stack.back();
            stack.pop_back();
            stack.push_back(static_cast<int32_t>(parts.size()));
            parts.push_back({k, left, right});
        }
        if (stack.size() != 1)
            return kUnset;
        // Works from the outside in. For "a b And" with true at 20 and false at 30, b gets 20 and
        // 30, then a gets b's entry for true and 30 for false. With Or, a would get 20 for true
        // and b's entry for false.
        const auto eval = [&](auto& self, int32_t part, int32_t t, int32_t f) -> int32_t {
            const Part& p = parts[static_cast<size_t>(part)];
            const TCodeTestExpr::Item& item = tests.Items[p.item];
            if (item.What == TCodeTestExpr::Op::Test) {
                const int32_t i = g_.At(item.Line);
                Claim& c = claims_[static_cast<size_t>(i)];
                // TrueWhenJump tells which outcome the taken jump means. With true at 20, false at
                // 30 and the flag off, the test falls through to 20 and jumps to 30.
                c.next = item.TrueWhenJump ? f : t;
                c.jump = item.TrueWhenJump ? t : f;
                return i;
            }
            // The right side is read first even though it runs second, because its entry is one of
            // the left side's targets.
            const int32_t right = self(self, p.right, t, f);
            return item.What == TCodeTestExpr::Op::And ? self(self, p.left, right, f) : self(self, p.left, t, right);
        };
        return eval(eval, stack.back(), whenTrue, whenFalse);
    }

    [[gnu::noinline]] int32_t IfNode(TCodeConditionDef* block, int32_t next, const Frame& f) {
        const Keep keep(*this);
        const Items own = Own(block, f);
        // The first branch's blocks, then the others' as one sequence.
        const Items children = Children(block);
        // Both stretches start out empty at the top of the stack. Children pushes in order, and
        // Stray takes its pushes away again, so the contents of all branches after the first lie
        // next to each other and can be read as one sequence.
        Items whenTrue{items_.size(), items_.size()}, whenFalse = whenTrue;
        int32_t branches = 0;
        for (size_t k = children.from; k < children.to; ++k) {
            TCodeBlock* child = Item(k);
            if (!Is(child, ClassIDs::TCodeConditionBranchDef)) {
                Stray(child, f, "an if holds a block that is no branch");
                continue;
            }
            Own(child, f);
            if (branches++ == 0) {
                whenTrue = Children(child);
                whenFalse = {whenTrue.to, whenTrue.to};
            } else {
                whenFalse.to = Children(child).to;
            }
        }
        const int32_t t = Seq(whenTrue, next, f);
        // Both ways meet again behind the if. Without a second branch, a false condition goes
        // there directly.
        const int32_t e = branches > 1 ? Seq(whenFalse, next, f) : next;
        if (block->Tests().Empty() || !ClaimTests(block->Tests(), own, block)) {
            if (block->Tests().Empty())
                Fault(FlowFault::Shape, LineOf(block), "an if stands for no test");
            // With no usable condition the first branch's entry stands in for the whole if, so the
            // blocks before it can still be read.
            return t;
        }
        const int32_t entry = Eval(block->Tests(), t, e);
        if (entry == kUnset)
            Fault(FlowFault::Shape, LineOf(block), "an if's condition cannot be read");
        return entry;
    }

    // The body may use a break or continue, with or without the loop's label, and both go to the
    // same places. The entry depends on the form: a loop that tests last starts in its body, the
    // other forms at the test.
    [[gnu::noinline]] int32_t LoopNode(TCodeLoopDef* block, int32_t next, const Frame& f) {
        const Keep keep(*this);
        const Items own = Own(block, f);
        Frame body = f;
        body.breakTo = next;
        body.outer = &f;
        body.label = block->LoopLabel();
        body.labelBreak = next;
        if (block->Tests().Empty()) {
            // Only a loop printed as a plain "true" test at the top may do without a smali test;
            // it stands for a backward jump.
            if (block->LoopForm() != TCodeLoopDef::TestFirst || block->LoopJudge() != "true") {
                Fault(FlowFault::Shape, LineOf(block), "a loop stands for no test");
                CheckFolded(own, {});
                return Seq(Children(block), next, f);
            }
            CheckFolded(own, {});
            // The body's end and its continues lead back to an entry that is known only once the
            // body is read, so a virtual place stands in. With 10 instructions, place 10 is handed
            // out, and if the body enters at 4, fwd_[0] becomes 4. An empty body makes the place
            // lead to itself, which ResolvePrinted reports as kHang.
            const int32_t top = Virtual();
            body.continueTo = body.labelContinue = top;
            fwd_[static_cast<size_t>(top - n_)] = Seq(Children(block), top, body);
            return top;
        }
        if (!ClaimTests(block->Tests(), own, block))
            return Seq(Children(block), next, f);
        // In postfix order the first item is the leftmost test, which runs first, so this is where
        // a continue and the end of the body go.
        const int32_t test = g_.At(block->Tests().Items.front().Line);
        body.continueTo = body.labelContinue = test;
        // The body is read before the condition is evaluated, because the tests need its entry as
        // their target for true.
        const int32_t first = Seq(Children(block), test, body);
        if (Eval(block->Tests(), first, next) == kUnset)
            Fault(FlowFault::Shape, LineOf(block), "a loop's condition cannot be read");
        return block->LoopForm() == TCodeLoopDef::TestLast ? first : test;
    }

    // Finds the switch instruction among the block's lines, reads the cases to get their entries,
    // and turns the printed labels into keys. Compare later holds these against the smali's table.
    [[gnu::noinline]] int32_t SwitchNode(TCodeConditionDef* block, int32_t next, const Frame& f) {
        const Keep keep(*this);
        const Items own = Own(block, f);
        int32_t point = -1;
        for (size_t k = own.from; k < own.to; ++k)
            if (const int32_t i = Insn(k); g_[i].What == MethodGraph::Kind::Switch) {
                if (point >= 0)
                    Fault(FlowFault::Shape, g_[i].Line, "a switch stands for two switch lines");
                point = i;
            }
        std::vector<TCodeConditionBranchDef*> cases;
        const Items children = Children(block);
        for (size_t k = children.from; k < children.to; ++k) {
            TCodeBlock* child = Item(k);
            if (Is(child, ClassIDs::TCodeConditionBranchDef)) {
                cases.push_back(static_cast<TCodeConditionBranchDef*>(child));
                Own(child, f);
            } else {
                Stray(child, f, "a switch holds a block that is no case");
            }
        }
        Frame inside = f;
        inside.breakTo = next;
        inside.outer = &f;
        std::vector<int32_t> entries(cases.size(), next);
        // From the last case up, because a case that falls through goes on at the entry of the
        // case below it. If case 0 falls into case 1, entries[1] has to be known first. The last
        // case goes behind the switch either way.
        for (size_t k = cases.size(); k-- > 0;) {
            const int32_t after = cases[k]->FallThrough() && k + 1 < cases.size() ? entries[k + 1] : next;
            entries[k] = Seq(Children(cases[k]), after, inside);
        }
        if (point < 0) {
            Fault(FlowFault::Shape, LineOf(block), "a switch stands for no switch line");
            return entries.empty() ? next : entries.front();
        }
        Switch sw;
        for (size_t k = 0; k < cases.size(); ++k) {
            // One case may carry several labels: "1, 2, default" gives keys 1 and 2 and the
            // default place, all with this case's entry. Of repeated keys the first one counts.
            std::string_view text = cases[k]->CaseStatement();
            while (!text.empty()) {
                const size_t comma = std::min(text.find(','), text.size());
                const std::string_view label = TrimBlanksView(text.substr(0, comma));
                if (label == "default") {
                    if (sw.otherwise == kUnset)
                        sw.otherwise = entries[k];
                } else if (const std::optional<int32_t> key = ReadCaseKey(label);
                           key && std::none_of(sw.keys.begin(), sw.keys.end(),
                                               [&](const auto& e) { return e.first == *key; })) {
                    sw.keys.emplace_back(*key, entries[k]);
                }
                // For the last label there is no comma and its position equals the length, so the
                // step is cut to what is left.
                text.remove_prefix(std::min(comma + 1, text.size()));
            }
        }
        // Without a printed default, a key that matches no case goes on behind the switch.
        if (sw.otherwise == kUnset)
            sw.otherwise = next;
        Claim& c = claims_[static_cast<size_t>(point)];
        c.role = Claim::SwitchPoint;
        // For a switch the jump field holds an index into switches_ and not a place.
        c.jump = static_cast<int32_t>(switches_.size());
        switches_.push_back(std::move(sw));
        CheckFolded(own, std::span<const int32_t>(&point, 1));
        return point;
    }

    // A block between the branches of a condition: a directive's text runs nowhere and may stand
    // there; anything that runs may not.
    void Stray(TCodeBlock* block, const Frame& f, const char* what) {
        const Keep keep(*this);
        if (!Own(block, f).empty() || block->First())
            Fault(FlowFault::Shape, LineOf(block), what);
    }

    // A handler's entry: the instruction it takes the exception with, when it stands for one.
    int32_t Handler(TCodeBlock* block, int32_t next, const Frame& f) { return Statement(block, next, f); }

    // Reads the catches, then the try's body. The blocks at at + 1 up to end, end not included,
    // are the catches. Each goes on behind the whole construct, as the body does.
    [[gnu::noinline]] int32_t Try(size_t at, size_t end, int32_t next, const Frame& f) {
        const Keep keep(*this);
        Own(Item(at), f);
        Context context;
        context.parent = f.ctx;
        for (size_t k = at + 1; k < end; ++k) {
            const auto* handler = static_cast<const TCodeCatchBlockDef*>(Item(k));
            // Handlers are read in the frame around the try: an exception thrown in a catch goes
            // to the outer handlers, not to its sibling catches.
            const int32_t entry = Handler(Item(k), next, f);
            std::string_view classes = handler->ExceptClass();
            if (classes.empty())
                context.entries.emplace_back(kEveryException, entry);
            // A catch of several classes, such as "A, B", adds one entry per class, all leading to
            // the same handler.
            while (!classes.empty()) {
                const size_t comma = std::min(classes.find(", "), classes.size());
                context.entries.emplace_back(classes.substr(0, comma), entry);
                classes.remove_prefix(std::min(comma + 2, classes.size()));
            }
        }
        Frame inside = f;
        // The index is taken only after the handlers are read, since a try nested in one of them
        // pushes contexts of its own. Taken earlier, it would name the wrong context.
        inside.ctx = static_cast<int32_t>(contexts_.size());
        contexts_.push_back(std::move(context));
        return Seq(Children(Item(at)), next, inside);
    }

    // synchronized (v) { body }: takes the monitor, runs the body, releases it on every way out; an
    // exception inside releases it in the block's handler and goes on.
    [[gnu::noinline]] int32_t SyncNode(TCodeBlock* block, int32_t next, const Frame& f) {
        // Sorts the block's own instructions into the take, the releases and the parts of the
        // handler, and rejects any mix it does not know. The take becomes the block's entry; the
        // releases stay folded, marked with the monitor they give back.
        const Keep keep(*this);
        const Items own = Own(block, f);
        int32_t enter = -1, caught = -1, rethrow = -1;
        std::vector<int32_t> releases;
        bool known = true;
        for (size_t k = own.from; k < own.to; ++k) {
            const int32_t i = Insn(k);
            const std::string_view text = g_[i].Text;
            // The first take, the first caught exception and the first throw are kept. A second
            // one of these matches no later case and makes the shape unknown, while releases may
            // be many, one for each way out.
            if (text.starts_with("monitor-enter") && enter < 0)
                enter = i;
            else if (text.starts_with("monitor-exit"))
                releases.push_back(i);
            else if (text.starts_with("move-exception") && caught < 0)
                caught = i;
            else if (g_[i].What == MethodGraph::Kind::Throw && rethrow < 0)
                rethrow = i;
            else if (caught >= 0 && rethrow < 0 && text.starts_with("move-object"))
                continue; // the exception copied to the register thrown
            else if (g_[i].What != MethodGraph::Kind::Goto)
                known = false;
        }
        // Without a handler the monitor is released only on the way out: a body that cannot throw.
        const bool handlerless = caught < 0 && rethrow < 0;
        // At least one release is needed, and the handler is either there in full, with its
        // move-exception and its throw, or not at all.
        if (!known || enter < 0 || releases.empty() || (!handlerless && (caught < 0 || rethrow < 0))) {
            Fault(FlowFault::Shape, LineOf(block), "a synchronized block of an unknown shape");
            // The claims are given back because Statement claims the same lines again, and Own
            // skips a line that is already taken.
            for (size_t k = own.from; k < own.to; ++k)
                claims_[static_cast<size_t>(Insn(k))].role = Claim::None;
            return Statement(block, next, f);
        }
        const int32_t id = static_cast<int32_t>(syncs_.size());
        // Entered before the body is read, so that synchronized blocks nested in it can name this
        // one as their parent.
        syncs_.push_back({f.sync, handlerless});
        // With a handler of its own the context keeps no parent: that handler takes every
        // exception, so none reaches the outer ones from the body. Without one, exceptions in the
        // body see the outer handlers directly.
        Context body;
        if (!handlerless)
            body.entries.emplace_back(kEveryException, caught);
        else
            body.parent = f.ctx;
        const int32_t bodyCtx = static_cast<int32_t>(contexts_.size());
        contexts_.push_back(std::move(body));
        for (int32_t i : releases) {
            // A release is guarded by the block's handler, or not (one after the try range, the
            // handler's own in some compilers' output): either way it throws nothing the print
            // could send elsewhere.
            Claim& c = claims_[static_cast<size_t>(i)];
            c.ctx = bodyCtx;
            c.altCtx = f.ctx;
            c.exitOf = id;
        }
        Frame inside = f;
        inside.ctx = bodyCtx;
        inside.sync = id;
        inside.outer = &f;
        // The take itself keeps the outer context and monitor, as the new one is not held yet. The
        // reference stays good while the body is read because claims_ does not change its size
        // after the constructor.
        Claim& e = claims_[static_cast<size_t>(enter)];
        e.role = Claim::Anchor;
        e.enters = id;
        e.next = Seq(Children(block), next, inside);
        // The handler runs from the move-exception to the throw, passing over the releases between
        // them. Both keep the outer context, so the exception thrown on goes to the handlers
        // around the block.
        if (!handlerless) {
            Claim& m = claims_[static_cast<size_t>(caught)];
            m.role = Claim::Anchor;
            m.next = rethrow;
            claims_[static_cast<size_t>(rethrow)].role = Claim::Anchor;
        }
        return enter;
    }

    [[gnu::noinline]] int32_t JumpNode(TCodeGotoDef* block, int32_t next, const Frame& f) {
        // When the block stands for no statement, this hands back the next place itself, and only
        // then is the jump read.
        const int32_t after = Statement(block, next, f);
        if (after != next)
            return after; // a jump block that stands for a statement: read as that statement
        // A jump that is not printed leaves the reader of the print simply going on with the next
        // block.
        if (!block->Shown())
            return next;
        const std::string_view label = block->CodeLabel();
        switch (block->JumpKind()) {
        case TCodeJumpKind::Goto: {
            // The label may not have been read yet, so the goto answers with a virtual place and
            // leaves its name for Run to look up.
            const int32_t node = Virtual();
            gotos_.emplace_back(node, label);
            return node;
        }
        case TCodeJumpKind::Break:
        case TCodeJumpKind::Continue: {
            const bool isBreak = block->JumpKind() == TCodeJumpKind::Break;
            int32_t target = kUnset;
            if (label.empty()) {
                target = isBreak ? f.breakTo : f.continueTo;
            } else {
                // From the innermost frame outwards, so the nearest block with the label wins.
                // Frames that copied the label from the one around them hold the same places and
                // give the same answer.
                for (const Frame* frame = &f; frame && target == kUnset; frame = frame->outer)
                    if (frame->label == label)
                        target = isBreak ? frame->labelBreak : frame->labelContinue;
            }
            if (target == kUnset) {
                Fault(FlowFault::Shape, LineOf(block),
                      std::string(isBreak ? "break" : "continue") + " outside a loop it could leave");
                // Reading goes on as if the jump were not there.
                return next;
            }
            return target;
        }
        }
        return next;
    }

    // ----------------------------------------------------------------------------------------------
    // Holding the print against the smali

    int32_t ResolvePrinted(int32_t ref) const {
        // Follows virtual places until a real one or a negative mark is reached. A path longer
        // than the number of virtual places has passed one of them twice, which means a loop that
        // runs no instruction.
        for (size_t steps = 0; ref >= n_; ++steps) {
            if (steps > fwd_.size())
                return kHang;
            ref = fwd_[static_cast<size_t>(ref - n_)];
        }
        return ref;
    }

    // The first instruction from i on that stands for a statement or a test, passing over jumps and
    // folded instructions; the releases of synchronized blocks passed on the way are noted.
    int32_t ResolveSmali(int32_t i, std::vector<int32_t>& releases) const {
        // Negative places, such as the end of the method, are answers already and end the walk at
        // once.
        for (int32_t steps = 0; i >= 0; ++steps) {
            const Claim& c = claims_[static_cast<size_t>(i)];
            if (c.role != Claim::None && c.role != Claim::Transparent)
                return i;
            // More steps than instructions means the walk has come round: a circle of jumps with
            // no statement in it, the counterpart of kHang in the print.
            if (steps > n_)
                return kHang;
            if (c.exitOf >= 0)
                releases.push_back(c.exitOf);
            if (g_[i].What == MethodGraph::Kind::Goto)
                i = g_[i].Jump;
            else if (g_[i].What == MethodGraph::Kind::Return || g_[i].What == MethodGraph::Kind::Throw)
                return i;
            else
                i = i + 1 < n_ ? i + 1 : kOffEnd;
        }
        return i;
    }

    bool Inside(int32_t sync, int32_t within) const {
        for (; sync >= 0; sync = syncs_[static_cast<size_t>(sync)].parent)
            if (sync == within)
                return true;
        return false;
    }

    // Compares one way out of instruction p. Both sides are first brought to the instruction that
    // does something next, so a smali goto and a differently printed jump to the same place count
    // as equal.
    void Edge(int32_t p, int32_t smaliFrom, int32_t printedRef, FlowFault::Kind kind, std::string_view what) {
        std::vector<int32_t> releases;
        const int32_t smali = smaliFrom >= 0 ? ResolveSmali(smaliFrom, releases) : smaliFrom;
        const int32_t printed = ResolvePrinted(printedRef);
        if (smali != printed)
            Fault(kind, g_[p].Line,
                  "'" + AnsiString(g_[p].Text) + "'" + AnsiString(what) + ": the smali goes on at " + Where(smali) +
                      ", the print at " + Where(printed));
    }

    // The monitors of the print's synchronized blocks the smali holds where each instruction runs
    // (taken at the block's monitor-enter, given back at the releases folded into it), compared
    // with the blocks around it in the print wherever that can be seen: at every instruction that
    // may throw, and at a return, where the print gives back all of them. Statements that cannot
    // throw see no monitor: a release the smali does just before them is the same.
    void CompareMonitors() {
        if (syncs_.empty())
            return;
        using Held = std::vector<int32_t>;
        std::vector<Held> held(static_cast<size_t>(n_));
        std::vector<uint8_t> seen(static_cast<size_t>(n_), 0), mixed(static_cast<size_t>(n_), 0);
        std::vector<int32_t> work;
        // The first arrival fixes what is held at an instruction; a later one with another set
        // marks it as mixed and queues it once more. No instruction is queued more than twice, so
        // the walk ends.
        const auto flow = [&](int32_t to, const Held& h) {
            if (to < 0 || to >= n_)
                return;
            const auto t = static_cast<size_t>(to);
            if (!seen[t]) {
                seen[t] = 1;
                held[t] = h;
                work.push_back(to);
            } else if (held[t] != h && !mixed[t]) {
                mixed[t] = 1;
                work.push_back(to);
            }
        };
        flow(0, {});
        while (!work.empty()) {
            const int32_t i = work.back();
            work.pop_back();
            const Claim& c = claims_[static_cast<size_t>(i)];
            Held out = held[static_cast<size_t>(i)];
            // Applies the instruction's effect to a copy, so held keeps the state before it runs.
            // That state is what an exception leaves with and what is compared below.
            if (c.enters >= 0)
                out.push_back(c.enters);
            if (c.exitOf >= 0)
                out.erase(std::remove(out.begin(), out.end(), c.exitOf), out.end());
            // Sorted, so that two paths that hold the same monitors in a different order count as
            // equal.
            std::sort(out.begin(), out.end());
            const MethodGraph::Insn& insn = g_[i];
            const int32_t following = i + 1 < n_ ? i + 1 : kOffEnd;
            switch (insn.What) {
            case MethodGraph::Kind::Plain:
                flow(following, out);
                break;
            case MethodGraph::Kind::Goto:
                flow(insn.Jump, out);
                break;
            case MethodGraph::Kind::Test:
                flow(following, out);
                flow(insn.Jump, out);
                break;
            case MethodGraph::Kind::Switch:
                flow(following, out);
                if (insn.Table >= 0)
                    for (const MethodGraph::Case& k : g_.Switches()[static_cast<size_t>(insn.Table)])
                        flow(k.Target, out);
                break;
            // Nothing follows a return or a throw; a throw reaches its handlers below.
            default:
                break;
            }
            // An exception leaves with what was held before the instruction.
            if (insn.Throws)
                if (const std::vector<MethodGraph::Handler>* handlers = g_.HandlersOf(i))
                    for (const MethodGraph::Handler& h : *handlers)
                        flow(h.Target, held[static_cast<size_t>(i)]);
        }
        for (int32_t i = 0; i < n_ && !Full(); ++i) {
            const Claim& c = claims_[static_cast<size_t>(i)];
            const MethodGraph::Insn& insn = g_[i];
            const bool returns = insn.What == MethodGraph::Kind::Return;
            // Left out are instructions no path reaches, those no block stands for, the releases
            // themselves, and those that neither throw nor return.
            if (!seen[static_cast<size_t>(i)] || c.role == Claim::None || c.exitOf >= 0 || (!insn.Throws && !returns))
                continue;
            Held printed;
            // For a return the list stays empty, since the print gives back every monitor before
            // leaving. Elsewhere it names the synchronized blocks around the statement: inside
            // block 1 nested in block 0 it is 0 and 1 after sorting.
            if (!returns)
                for (int32_t s = c.sync; s >= 0; s = syncs_[static_cast<size_t>(s)].parent)
                    printed.push_back(s);
            std::sort(printed.begin(), printed.end());
            if (mixed[static_cast<size_t>(i)] || held[static_cast<size_t>(i)] != printed)
                Fault(FlowFault::Monitor, insn.Line,
                      "'" + AnsiString(insn.Text) + "' runs holding " +
                          (mixed[static_cast<size_t>(i)]
                               ? AnsiString("different monitors on different paths")
                               : std::to_string(held[static_cast<size_t>(i)].size()) + " monitor(s)") +
                          " in the smali, " + std::to_string(printed.size()) + " in the print");
        }
    }

    // Lists the handlers an exception would try, from the innermost try outwards. A type already
    // listed is skipped, because the inner catch takes it first.
    std::vector<std::pair<std::string_view, int32_t>> PrintedHandlers(int32_t ctx) const {
        std::vector<std::pair<std::string_view, int32_t>> list;
        for (; ctx >= 0; ctx = contexts_[static_cast<size_t>(ctx)].parent)
            for (const auto& [type, ref] : contexts_[static_cast<size_t>(ctx)].entries) {
                // Looked at before each addition, so the catch-all itself is still listed and
                // everything behind it, which nothing can reach, is not.
                if (!list.empty() && list.back().first == kEveryException)
                    return list;
                if (std::none_of(list.begin(), list.end(), [type = type](const auto& e) { return e.first == type; }))
                    list.emplace_back(type, ResolvePrinted(ref));
            }
        return list;
    }

    // The two lists have to agree in types, entries and order. The smali's targets are resolved
    // first, because a handler may begin with folded instructions or jumps, and the entries on the
    // print's side are resolved as well.
    void CompareHandlers(int32_t i) {
        const Claim& c = claims_[static_cast<size_t>(i)];
        std::vector<std::pair<std::string_view, int32_t>> smali;
        if (const std::vector<MethodGraph::Handler>* handlers = g_.HandlersOf(i))
            for (const MethodGraph::Handler& h : *handlers) {
                std::vector<int32_t> releases;
                smali.emplace_back(h.Type, ResolveSmali(h.Target, releases));
            }
        const auto printed = PrintedHandlers(c.ctx);
        if (smali == printed)
            return;
        // A release in a synchronized block may also match the handlers around the block.
        if (c.altCtx != -2 && smali == PrintedHandlers(c.altCtx))
            return;
        const auto describe = [this](const auto& list) {
            AnsiString text = list.empty() ? AnsiString("none") : AnsiString();
            for (const auto& [type, ref] : list)
                text += (text.empty() ? "" : ", ") + AnsiString(type) + " at " + Where(ref);
            return text;
        };
        Fault(FlowFault::Handler, g_[i].Line,
              "'" + AnsiString(g_[i].Text) + "': the smali's handlers are " + describe(smali) + "; the print's " +
                  describe(printed));
    }

    void Compare(int32_t i) {
        const Claim& c = claims_[static_cast<size_t>(i)];
        const MethodGraph::Insn& insn = g_[i];
        const int32_t following = i + 1 < n_ ? i + 1 : kOffEnd;
        switch (c.role) {
        case Claim::None:
        case Claim::Transparent:
            break;
        case Claim::Anchor:
            // Only a plain instruction has a successor to compare. A return or throw has none, and
            // a test or switch printed as a statement was already reported when the tree was read.
            if (insn.What == MethodGraph::Kind::Plain)
                Edge(i, following, c.next, FlowFault::Successor, "");
            break;
        case Claim::Atom:
            Edge(i, following, c.next, FlowFault::Branch, " falling through");
            Edge(i, insn.Jump, c.jump, FlowFault::Branch, " jumping");
            break;
        case Claim::SwitchPoint: {
            const Switch& sw = switches_[static_cast<size_t>(c.jump)];
            const auto printedFor = [&sw](int32_t key) {
                for (const auto& [k, ref] : sw.keys)
                    if (k == key)
                        return ref;
                return sw.otherwise;
            };
            // A key that is not in the table falls through to the line below the switch, so that
            // is where the printed default has to lead.
            Edge(i, following, sw.otherwise, FlowFault::Branch, " by default");
            static const std::vector<MethodGraph::Case> none;
            const std::vector<MethodGraph::Case>& cases =
                insn.Table >= 0 ? g_.Switches()[static_cast<size_t>(insn.Table)] : none;
            // Each key of the smali's table is looked up among the printed cases; one that is not
            // printed has to agree with the printed default.
            for (const MethodGraph::Case& k : cases)
                Edge(i, k.Target, printedFor(k.Key), FlowFault::Branch, " for " + std::to_string(k.Key));
            // The other direction: a printed key that the table lacks. If the print has a case 5
            // and the table does not, the smali falls through for 5, so that case has to lead to
            // the same place.
            for (const auto& [key, ref] : sw.keys)
                if (std::none_of(cases.begin(), cases.end(), [key = key](const auto& k) { return k.Key == key; }))
                    Edge(i, following, ref, FlowFault::Branch, " for " + std::to_string(key));
            break;
        }
        }
        // An instruction no block stands for has no printed context to compare.
        if (insn.Throws && c.role != Claim::None) {
            CompareHandlers(i);
            // Goes through the synchronized blocks around the instruction and reports each one
            // without a handler, as an exception would leave it with the monitor held. The
            // releases are left out.
            for (int32_t s = c.exitOf < 0 ? c.sync : -1; s >= 0; s = syncs_[static_cast<size_t>(s)].parent)
                if (syncs_[static_cast<size_t>(s)].handlerless)
                    Fault(FlowFault::Handler, insn.Line,
                          "'" + AnsiString(insn.Text) +
                              "' may throw inside a synchronized block that no handler "
                              "releases");
        }
    }

    // One node of a condition's tree: item is an index into the expression's items, left and right
    // are indexes into the parts. A test has no sides and keeps -1.
    struct Part {
        size_t item;
        int32_t left = -1, right = -1;
    };
    // What a check fills, kept per thread from one method to the next: the room is asked for once.
    struct Lists {
        std::vector<Claim> claims;
        std::vector<int32_t> fwd;
        std::vector<Context> contexts;
        std::vector<Sync> syncs;
        std::vector<Switch> switches;
        std::vector<std::pair<std::string_view, int32_t>> labels;
        std::vector<TCodeBlock*> items;
        std::vector<int32_t> insns;
        std::vector<int32_t> atoms;
        std::vector<Part> parts;
        std::vector<int32_t> partStack;
        std::vector<std::pair<int32_t, std::string_view>> gotos;
    };
    // One set for each thread, made at the first call, so checks on different threads need no
    // lock.
    static Lists& ThreadLists() {
        static thread_local Lists lists;
        return lists;
    }

    const MethodGraph& g_;
    const int32_t n_;
    const size_t limit_;
    // Has to stay above the references below: members are initialized in the order they are
    // declared, and those references bind to parts of this one.
    Lists& l_;
    std::vector<Claim>& claims_ = l_.claims;
    std::vector<int32_t>& fwd_ = l_.fwd;
    std::vector<Context>& contexts_ = l_.contexts;
    std::vector<Sync>& syncs_ = l_.syncs;
    std::vector<Switch>& switches_ = l_.switches;
    std::vector<std::pair<std::string_view, int32_t>>& labels_ = l_.labels;
    // The stacks of the tree's reading, and the scratch lists of a condition's reading.
    std::vector<TCodeBlock*>& items_ = l_.items;
    std::vector<int32_t>& insns_ = l_.insns;
    std::vector<int32_t>& atoms_ = l_.atoms;
    std::vector<Part>& parts_ = l_.parts;
    std::vector<int32_t>& partStack_ = l_.partStack;
    std::vector<std::pair<int32_t, std::string_view>>& gotos_ = l_.gotos;
    // Owned by the checker and not by the thread, because Run moves it out to the caller.
    std::vector<FlowFault> faults_;
};

} // namespace

// A Limit of 0 collects all faults; any other value stops the collecting once that many are found.
std::vector<FlowFault> CheckMethodFlow(const MethodGraph& Graph, TCodeMethodDef& Method, size_t Limit) {
    return Checker(Graph, Limit).Run(Method);
}

// Finds every method in the tree, reads its smali body into a graph and checks one against the
// other. ReadUpTo, unless 0, is the line the translation has reached; methods that start at or end
// beyond it are left out, since their trees may be incomplete.
std::vector<FlowFault> FindFlowFaults(std::string_view SmaliText, TCodeBlock& Tree, uint32_t ReadUpTo) {
    // Where each line starts, to hand every method its own body.
    std::vector<size_t> starts{0};
    for (size_t at = SmaliText.find('\n'); at != std::string_view::npos; at = SmaliText.find('\n', at + 1))
        starts.push_back(at + 1);
    std::vector<FlowFault> faults;
    for (TDoubleDirLinkListItem* node = &Tree; node; node = node->NextInSubtree(&Tree)) {
        auto* method = As<TCodeMethodDef>(node);
        if (!method || method->SmaliLines().Empty())
            continue;
        const uint32_t line = method->SmaliLines().First();
        // A method on the text's last line has no body after it, and the check also keeps
        // starts[line] below within the list.
        if (line >= starts.size() || (ReadUpTo != 0 && line >= ReadUpTo))
            continue;
        // The .method line, read as the translation reads it: a method not declared static is an
        // instance method.
        SmaliLineReader reader(SmaliText.substr(starts[line - 1], starts[line] - starts[line - 1]));
        std::string_view head;
        uint32_t number = 0;
        reader.Next(head, number);
        // Drops the first word of the line, so that only the specifiers and what follows them are
        // parsed; a line without a space leaves nothing to parse.
        const size_t space = head.find(' ');
        AnsiString rest(space == std::string_view::npos ? std::string_view() : head.substr(space + 1));
        TCodeBlockVisible visible;
        TCodeBlockSpecifierSet specifiers;
        ParseSpecifiers(rest, visible, specifiers);
        const bool instance = !specifiers.Contains(cbsStatic);
        // The text begins below the .method line, and the line number goes along so that the
        // graph's lines are those of the whole file, as the tree's are.
        const MethodGraph graph = MethodGraph::Read(SmaliText.substr(starts[line]), line, instance);
        // The end is known only once the graph is read, hence this second test against the limit.
        if (ReadUpTo != 0 && graph.EndLine() > ReadUpTo)
            continue;
        for (FlowFault& fault : CheckMethodFlow(graph, *method))
            faults.push_back(std::move(fault));
    }
    return faults;
}

} // namespace kestrin
