#include "decompiler/unitSmaliDeCompiler_Structure.h"

#include "decompiler/unitSmaliDeCompiler_Flow.h"
#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"

#include <algorithm>
#include <array>
#include <memory>

namespace kestrin {

namespace {

constexpr int32_t kNone = -1;
// A block's throwing instructions' handler list when it has none that may throw.
constexpr int32_t kAnyHandlers = -2;
// How deeply blocks are laid out inside one another before the layout gives up: far beyond any
// method written by hand, and within the stack of a worker thread.
constexpr int kMaxLayoutDepth = 200;

bool Is(const TDoubleDirLinkListItem* item, uint32_t id) {
    return item && item->ClassID() == id;
}

// ---------------------------------------------------------------------------------------------------
// The laid-out method before it becomes blocks

struct Cond {
    TCodeTestExpr expr;
    std::vector<TCodeConditionDef*> markers;
};

struct Node;
using Seq = std::vector<Node*>;

struct Node {
    enum Kind : uint8_t { Stmt, If, Loop, Switch, Try, Jump, Mark, Block };
    enum class To : uint8_t { Continue, Break, Goto };
    struct Case {
        std::vector<int32_t> keys;
        bool otherwise = false;
        bool fall = false;
        int32_t head = kNone; // the block the case starts with, where it is laid out as the case
        Seq body;
    };
    struct Catch {
        std::vector<std::string_view> classes;
        TCodeBlock* head = nullptr; // the handler's catch block of the flat read, when it starts with one
        std::vector<uint32_t> directives;
        Seq body;
    };

    Kind kind = Stmt;
    // Stmt: the block (none: nothing); Jump: the jump of the flat read it stands for (none: made);
    // Switch: the switch of the flat read.
    TCodeBlock* leaf = nullptr;
    Cond cond;
    // If: the two branches; Loop, Try, Block: the body.
    Seq a, b;
    // Loop: its header; Mark: the block it marks; Block: the block that follows it; Jump: the block
    // it leads to.
    int32_t block = kNone;
    TCodeLoopDef::Form form = TCodeLoopDef::TestFirst;
    bool endless = true;
    AnsiString label;
    std::vector<Case> cases;
    std::vector<Catch> catches;
    // A try that is a monitor's: "synchronized (monitor) { ... }", standing for the take, the
    // releases and the handler that releases and throws on.
    bool sync = false;
    AnsiString monitor;
    std::vector<TCodeBlock*> folded;
    To to = To::Goto;
    Node* frame = nullptr;
    int32_t caseIndex = kNone;
};

// What a piece of the flat read is.
struct Leaf {
    TCodeBlock* block = nullptr;
    // The instruction it stands at: a statement's last, a test's, a jump's, a switch's; kNone when it
    // stands for none.
    int32_t anchor = kNone;
    int32_t at = 0; // the basic block it lies in
    bool throws = false;
};

// Flags and values per basic block, grown as blocks are named; kNone stands for the end of the
// method (a jump that runs off it, the label after the last block).
class BlockFlags {
public:
    bool count(int32_t b) const {
        if (b < 0)
            return end_;
        return static_cast<size_t>(b) < flags_.size() && flags_[static_cast<size_t>(b)];
    }
    void insert(int32_t b) {
        if (b < 0) {
            end_ = true;
            return;
        }
        if (static_cast<size_t>(b) >= flags_.size())
            flags_.resize(static_cast<size_t>(b) + 1, 0);
        flags_[static_cast<size_t>(b)] = 1;
    }
    void erase(int32_t b) {
        if (b < 0)
            end_ = false;
        else if (count(b))
            flags_[static_cast<size_t>(b)] = 0;
    }
    // One past the last block named.
    size_t size() const { return flags_.size(); }

private:
    std::vector<uint8_t> flags_;
    bool end_ = false;
};

class BlockValues {
public:
    bool count(int32_t b) const { return Get(b) != kNone; }
    int32_t Get(int32_t b) const {
        if (b < 0)
            return end_;
        return static_cast<size_t>(b) < values_.size() ? values_[static_cast<size_t>(b)] : kNone;
    }
    void Set(int32_t b, int32_t v) {
        if (b < 0) {
            end_ = v;
            return;
        }
        if (static_cast<size_t>(b) >= values_.size())
            values_.resize(static_cast<size_t>(b) + 1, kNone);
        values_[static_cast<size_t>(b)] = v;
    }
    void erase(int32_t b) { Set(b, kNone); }

private:
    std::vector<int32_t> values_;
    int32_t end_ = kNone;
};

class Layout {
public:
    Layout(FileTranslation& file, const MethodGraph& g) : file_(file), g_(g), method_(file.MethodDef) {}
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    // Statements made for a layout that gave up before it built the tree go back.
    ~Layout() {
        for (TCodeBlock* block : made_)
            if (!block->Parent())
                file_.Remove(block);
    }

    bool Structure() {
        if (g_.Size() == 0 || !Gather() || !Blocks())
            return false;
        ReleaseHandlers();
        // A handler whose own start lies in its range throws nothing there: it is no part of the try.
        for (size_t b = 0; b < bbs_.size(); ++b) {
            BB& bb = bbs_[b];
            if (bb.raw < 0 || bb.hl != kAnyHandlers)
                continue;
            for (const MethodGraph::Handler& h : g_.HandlerLists()[static_cast<size_t>(bb.raw)])
                if (h.Target >= 0 && g_[h.Target].Block == static_cast<int32_t>(b))
                    bb.raw = -1;
        }
        Link();
        MergeConditions();
        if (!Analyse())
            return false;
        Ctx ctx;
        Seq body;
        Prologue(body);
        Emit(entry_, ctx, body);
        if (failed_ || !AllPlaced())
            return false;
        Synchronize(body);
        FallThroughs(body);
        ResolveBlocks(body);
        Shapes(body);
        Labels(body, {});
        // Code trees are walked by recursion: a layout nested deeper than the translation allows is
        // printed in smali order instead.
        if (failed_ || method_->Level() + Depth(body) + 1 > MaxCodeDepth)
            return false;
        Build(body);
        return true;
    }

    bool Linear() {
        if (!Gather() || !Blocks())
            return false;
        Seq body = LinearBody();
        if (failed_)
            return false;
        Build(body);
        return true;
    }

private:
    // A basic block of the graph as the layout sees it.
    struct BB {
        int32_t first = 0, last = 0;
        std::vector<int32_t> stmts; // leaves, in order, the terminator's marker left out
        enum Term : uint8_t { Fall, Jump, Test, Switch, Exit } term = Fall;
        int32_t marker = kNone; // the leaf of the terminator (goto, test or switch)
        Cond cond;
        int32_t t = kNone, f = kNone; // Fall, Jump: t; Test: where control goes when cond holds or not
        std::vector<std::pair<std::vector<int32_t>, int32_t>> cases; // Switch: keys and their block
        int32_t otherwise = kNone;
        int32_t hl = kAnyHandlers;
        // The handlers around it, whether anything in it throws or not: a try whose body cannot throw
        // is still one, with its catches.
        int32_t raw = -1;
        bool alive = true;
        std::vector<int32_t> succ, pred, exc, excPred;
    };
    struct Frame {
        enum Kind : uint8_t { Loop, Block, Case, Try } kind;
        Node* node = nullptr;
        int32_t block = kNone;
        int32_t caseIndex = kNone;
        int32_t region = kNone;
    };
    using Ctx = std::vector<Frame>;
    struct Region {
        const std::vector<MethodGraph::Handler>* list = nullptr;
        int32_t listIndex = kNone;
        int32_t parent = kNone;
        size_t own = 0; // how many of the list's first handlers are the region's own catches
        int32_t entry = kNone;
        std::vector<uint8_t> body;
    };

    // ----------------------------------------------------------------------------------------------
    // The flat read's pieces, by basic block

    // A method without instructions gathers every piece as standing before its code.
    bool Gather() {
        const int32_t n = g_.Size();
        std::vector<int32_t> owner(static_cast<size_t>(n), kNone);
        const auto take = [&](TCodeBlock* block) -> bool {
            Leaf leaf;
            leaf.block = block;
            const int32_t index = static_cast<int32_t>(leaves_.size());
            int32_t lastPlain = kNone, control = kNone;
            bool clash = false;
            block->SmaliLines().ForEachRange([&](const TSmaliLineRange& range) {
                for (uint32_t line = std::max(range.First, g_.MethodLine() + 1);
                     line <= range.Last && line < g_.EndLine(); ++line) {
                    const int32_t i = g_.At(line);
                    if (i < 0)
                        continue;
                    if (owner[static_cast<size_t>(i)] != kNone)
                        clash = true;
                    owner[static_cast<size_t>(i)] = index;
                    leaf.throws = leaf.throws || g_[i].Throws;
                    const MethodGraph::Kind kind = g_[i].What;
                    if (kind == MethodGraph::Kind::Goto || kind == MethodGraph::Kind::Test ||
                        kind == MethodGraph::Kind::Switch)
                        control = i;
                    else
                        lastPlain = i;
                }
            });
            const bool marker = Is(block, ClassIDs::TCodeConditionDef) || Is(block, ClassIDs::TCodeGotoDef);
            leaf.anchor = marker && control != kNone ? control : lastPlain != kNone ? lastPlain : control;
            leafIndex_.emplace_back(block, index);
            leaves_.push_back(leaf);
            return !clash;
        };
        std::vector<TCodeBlock*> order;
        for (TDoubleDirLinkListItem* c = method_->First(); c; c = c->Next()) {
            TCodeBlock* segment = TCodeBlock::AsCode(c);
            if (!segment)
                continue;
            const bool container = Is(segment, ClassIDs::TCodeTempConditionBlock);
            if (!container)
                order.push_back(segment); // a handler's catch block, a table, or a block between segments
            for (TDoubleDirLinkListItem* l = segment->First(); l; l = l->Next())
                if (TCodeBlock* leaf = TCodeBlock::AsCode(l))
                    order.push_back(leaf);
            segments_.push_back(segment);
        }
        for (TCodeBlock* block : order) {
            if (Is(block, ClassIDs::TCodeLabelDef)) {
                labelMarkers_.push_back(block);
                continue;
            }
            if (!take(block))
                return false;
        }
        std::sort(leafIndex_.begin(), leafIndex_.end());
        // A block that stands for no instruction lies before the next one that does.
        const std::vector<MethodGraph::Insn>& insns = g_.Insns();
        for (Leaf& leaf : leaves_) {
            int32_t at = leaf.anchor;
            // What stands before the first instruction (a parameter's name, an annotation) stands
            // before the whole method's code.
            if (at == kNone && (insns.empty() || (!leaf.block->SmaliLines().Empty() &&
                                                  leaf.block->SmaliLines().Last() < insns.front().Line))) {
                leaf.at = kNone;
                continue;
            }
            if (at == kNone) {
                const uint32_t first = leaf.block->SmaliLines().Empty() ? 0 : leaf.block->SmaliLines().First();
                at = static_cast<int32_t>(
                    std::upper_bound(insns.begin(), insns.end(), first,
                                     [](uint32_t line, const MethodGraph::Insn& insn) { return line < insn.Line; }) -
                    insns.begin());
                if (at >= n)
                    at = n - 1;
            }
            leaf.at = at < 0 ? 0 : g_[at].Block;
        }
        return true;
    }

    bool Blocks() {
        const auto& blocks = g_.Blocks();
        bbs_.resize(blocks.size());
        for (size_t b = 0; b < blocks.size(); ++b) {
            bbs_[b].first = blocks[b].First;
            bbs_[b].last = blocks[b].Last;
        }
        const int32_t n = g_.Size();
        const auto blockOf = [&](int32_t insn) {
            return insn < 0 || insn >= n ? kNone : g_[insn].Block;
        };
        for (size_t l = 0; l < leaves_.size(); ++l) {
            Leaf& leaf = leaves_[l];
            if (leaf.at == kNone) {
                prologue_.push_back(static_cast<int32_t>(l));
                continue;
            }
            BB& bb = bbs_[static_cast<size_t>(leaf.at)];
            const bool terminator =
                leaf.anchor == bb.last && leaf.anchor != kNone &&
                (Is(leaf.block, ClassIDs::TCodeConditionDef) || Is(leaf.block, ClassIDs::TCodeGotoDef));
            if (terminator && g_[leaf.anchor].What != MethodGraph::Kind::Plain)
                bb.marker = static_cast<int32_t>(l);
            else
                bb.stmts.push_back(static_cast<int32_t>(l));
        }
        for (size_t b = 0; b < bbs_.size(); ++b) {
            BB& bb = bbs_[b];
            const MethodGraph::Insn& last = g_[bb.last];
            const int32_t next = blockOf(bb.last + 1);
            bb.raw = g_[bb.first].Handlers;
            for (int32_t i = bb.first; i <= bb.last; ++i)
                if (g_[i].Throws) {
                    bb.hl = g_[i].Handlers;
                    break;
                }
            switch (last.What) {
            case MethodGraph::Kind::Plain:
                bb.term = BB::Fall;
                bb.t = next;
                if (next == kNone)
                    offEnd_ = true;
                break;
            case MethodGraph::Kind::Return:
            case MethodGraph::Kind::Throw:
                bb.term = BB::Exit;
                break;
            case MethodGraph::Kind::Goto:
                if (bb.marker == kNone)
                    return false;
                bb.term = BB::Jump;
                bb.t = blockOf(last.Jump);
                offEnd_ = offEnd_ || bb.t == kNone;
                break;
            case MethodGraph::Kind::Test: {
                if (bb.marker == kNone)
                    return false;
                auto* marker = static_cast<TCodeConditionDef*>(leaves_[static_cast<size_t>(bb.marker)].block);
                if (marker->ConditionSwitch())
                    return false;
                bb.term = BB::Test;
                bb.cond.expr = TCodeTestExpr::Single(last.Line, false);
                bb.cond.markers = {marker};
                bb.t = next;
                bb.f = blockOf(last.Jump);
                offEnd_ = offEnd_ || bb.t == kNone || bb.f == kNone;
                break;
            }
            case MethodGraph::Kind::Switch: {
                if (bb.marker == kNone ||
                    !static_cast<TCodeConditionDef*>(leaves_[static_cast<size_t>(bb.marker)].block)->ConditionSwitch())
                    return false;
                bb.term = BB::Switch;
                bb.otherwise = next;
                offEnd_ = offEnd_ || next == kNone;
                if (last.Table >= 0)
                    for (const MethodGraph::Case& c : g_.Switches()[static_cast<size_t>(last.Table)]) {
                        const int32_t to = blockOf(c.Target);
                        offEnd_ = offEnd_ || to == kNone;
                        auto group = std::find_if(bb.cases.begin(), bb.cases.end(),
                                                  [to](const auto& e) { return e.second == to; });
                        if (group == bb.cases.end())
                            bb.cases.push_back({{c.Key}, to});
                        else
                            group->first.push_back(c.Key);
                    }
                break;
            }
            }
        }
        // Markers the graph reads as no jump (a label the method does not have) stay as their text.
        for (size_t b = 0; b < bbs_.size(); ++b)
            for (int32_t& l : bbs_[b].stmts) {
                Leaf& leaf = leaves_[static_cast<size_t>(l)];
                if (leaf.anchor == kNone || g_[leaf.anchor].What != MethodGraph::Kind::Plain)
                    continue;
                if (!Is(leaf.block, ClassIDs::TCodeConditionDef) && !Is(leaf.block, ClassIDs::TCodeGotoDef))
                    continue;
                auto* text = file_.New<TCodeUnDeCompDef>();
                text->SetCode(g_[leaf.anchor].Text);
                file_.Stand(text, leaf.block->SmaliLines());
                if (auto* parent = TCodeBlock::AsCode(leaf.block->Parent()))
                    parent->InsertCode(text, leaf.block);
                file_.Remove(leaf.block);
                leafIndex_.erase(std::lower_bound(leafIndex_.begin(), leafIndex_.end(),
                                                  std::pair<const TCodeBlock*, int32_t>(leaf.block, kNone)));
                leaf.block = text;
                const std::pair<const TCodeBlock*, int32_t> entry(text, static_cast<int32_t>(l));
                leafIndex_.insert(std::lower_bound(leafIndex_.begin(), leafIndex_.end(), entry), entry);
            }
        Link();
        return true;
    }

    // A handler that catches everything, releases a monitor and throws on ("move-exception v1",
    // "monitor-exit v0", "throw v1"), the exception perhaps copied first: its release may be guarded by itself, which a
    // synchronized block says without a try; the release counts as throwing nothing for the layout.
    void ReleaseHandlers() {
        const auto next = [this](int32_t i) {
            for (int32_t steps = 0; i >= 0 && i < g_.Size() && steps < g_.Size(); ++steps) {
                if (g_[i].What != MethodGraph::Kind::Goto)
                    return i;
                i = g_[i].Jump;
            }
            return kNone;
        };
        for (const std::vector<MethodGraph::Handler>& list : g_.HandlerLists())
            for (const MethodGraph::Handler& h : list) {
                if (h.Type != "java.lang.Throwable" || h.Target < 0)
                    continue;
                const int32_t caught = h.Target;
                // The caught exception may be copied to another register first.
                int32_t release = next(caught + 1);
                while (release != kNone && g_[release].Text.starts_with("move-object"))
                    release = next(release + 1);
                const int32_t rethrow = release == kNone ? kNone : next(release + 1);
                if (rethrow == kNone || !g_[caught].Text.starts_with("move-exception") ||
                    !g_[release].Text.starts_with("monitor-exit") || g_[rethrow].What != MethodGraph::Kind::Throw)
                    continue;
                BB& bb = bbs_[static_cast<size_t>(g_[release].Block)];
                if (bb.raw >= 0 && g_.HandlerLists()[static_cast<size_t>(bb.raw)].front().Target == caught) {
                    bb.hl = kAnyHandlers;
                    bb.raw = -1;
                }
            }
    }

    void Link() {
        for (BB& bb : bbs_) {
            bb.succ.clear();
            bb.pred.clear();
            bb.exc.clear();
            bb.excPred.clear();
        }
        const auto add = [](std::vector<int32_t>& list, int32_t to) {
            if (to != kNone && std::find(list.begin(), list.end(), to) == list.end())
                list.push_back(to);
        };
        for (size_t b = 0; b < bbs_.size(); ++b) {
            BB& bb = bbs_[b];
            if (!bb.alive)
                continue;
            switch (bb.term) {
            case BB::Fall:
            case BB::Jump:
                add(bb.succ, bb.t);
                break;
            case BB::Test:
                add(bb.succ, bb.t);
                add(bb.succ, bb.f);
                break;
            case BB::Switch:
                for (const auto& [keys, to] : bb.cases)
                    add(bb.succ, to);
                add(bb.succ, bb.otherwise);
                break;
            case BB::Exit:
                break;
            }
            if (bb.raw >= 0)
                for (const MethodGraph::Handler& h : g_.HandlerLists()[static_cast<size_t>(bb.raw)])
                    if (h.Target >= 0)
                        add(bb.exc, g_[h.Target].Block);
        }
        for (size_t b = 0; b < bbs_.size(); ++b) {
            for (int32_t s : bbs_[b].succ)
                bbs_[static_cast<size_t>(s)].pred.push_back(static_cast<int32_t>(b));
            for (int32_t s : bbs_[b].exc)
                bbs_[static_cast<size_t>(s)].excPred.push_back(static_cast<int32_t>(b));
        }
    }

    // A block that does nothing but test, reached from one test only, joins that test's condition.
    void MergeConditions() {
        for (bool again = true; again;) {
            again = false;
            for (size_t x = 0; x < bbs_.size(); ++x) {
                BB& a = bbs_[x];
                if (!a.alive || a.term != BB::Test)
                    continue;
                for (const bool onTrue : {true, false}) {
                    const int32_t y = onTrue ? a.t : a.f;
                    if (y == kNone || y == static_cast<int32_t>(x))
                        continue;
                    BB& b = bbs_[static_cast<size_t>(y)];
                    if (!b.alive || b.term != BB::Test || y == entryBlock() || !b.excPred.empty() ||
                        b.pred.size() != 1 || b.t == static_cast<int32_t>(x) || b.f == static_cast<int32_t>(x) ||
                        b.t == y || b.f == y || a.t == a.f)
                        continue;
                    if (std::any_of(b.stmts.begin(), b.stmts.end(),
                                    [&](int32_t l) { return leaves_[static_cast<size_t>(l)].anchor != kNone; }))
                        continue;
                    if ((a.hl != b.hl && a.hl != kAnyHandlers && b.hl != kAnyHandlers) || a.raw != b.raw)
                        continue;
                    const int32_t other = onTrue ? a.f : a.t;
                    TCodeTestExpr right = b.cond.expr;
                    int32_t t = kNone, f = kNone;
                    TCodeTestExpr::Op op;
                    if (onTrue) {
                        op = TCodeTestExpr::Op::And;
                        if (b.f == other) {
                            t = b.t;
                        } else if (b.t == other) {
                            right.Negate();
                            t = b.f;
                        } else {
                            continue;
                        }
                        f = other;
                    } else {
                        op = TCodeTestExpr::Op::Or;
                        if (b.t == other) {
                            f = b.f;
                        } else if (b.f == other) {
                            right.Negate();
                            f = b.t;
                        } else {
                            continue;
                        }
                        t = other;
                    }
                    a.cond.expr.Join(right, op);
                    a.cond.markers.insert(a.cond.markers.end(), b.cond.markers.begin(), b.cond.markers.end());
                    a.stmts.insert(a.stmts.end(), b.stmts.begin(), b.stmts.end());
                    if (a.hl == kAnyHandlers)
                        a.hl = b.hl;
                    a.t = t;
                    a.f = f;
                    b.alive = false;
                    b.stmts.clear();
                    Link();
                    again = true;
                    break;
                }
            }
        }
    }

    int32_t entryBlock() const { return g_[0].Block; }

    // ----------------------------------------------------------------------------------------------
    // Dominators, loops, tries, and where each block is laid out

    bool Analyse() {
        const auto nb = static_cast<int32_t>(bbs_.size());
        entry_ = entryBlock();
        if (offEnd_)
            return false;
        // Reverse post-order over every edge, the handlers' included.
        rpo_.assign(static_cast<size_t>(nb), kNone);
        std::vector<int32_t> order;
        {
            std::vector<uint8_t> seen(static_cast<size_t>(nb), 0);
            std::vector<std::pair<int32_t, size_t>> stack{{entry_, 0}};
            seen[static_cast<size_t>(entry_)] = 1;
            while (!stack.empty()) {
                auto& [v, k] = stack.back();
                const BB& bb = bbs_[static_cast<size_t>(v)];
                const size_t total = bb.succ.size() + bb.exc.size();
                if (k < total) {
                    const int32_t w = k < bb.succ.size() ? bb.succ[k] : bb.exc[k - bb.succ.size()];
                    ++k;
                    if (!seen[static_cast<size_t>(w)]) {
                        seen[static_cast<size_t>(w)] = 1;
                        stack.emplace_back(w, 0);
                    }
                    continue;
                }
                order.push_back(v);
                stack.pop_back();
            }
        }
        std::reverse(order.begin(), order.end());
        for (size_t i = 0; i < order.size(); ++i)
            rpo_[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
        for (int32_t b = 0; b < nb; ++b)
            if (bbs_[static_cast<size_t>(b)].alive && rpo_[static_cast<size_t>(b)] == kNone)
                return false; // code no path reaches: laid out in smali order
        // Dominators (Cooper, Harvey and Kennedy).
        idom_.assign(static_cast<size_t>(nb), kNone);
        idom_[static_cast<size_t>(entry_)] = entry_;
        const auto intersect = [&](int32_t a, int32_t b) {
            while (a != b) {
                while (rpo_[static_cast<size_t>(a)] > rpo_[static_cast<size_t>(b)])
                    a = idom_[static_cast<size_t>(a)];
                while (rpo_[static_cast<size_t>(b)] > rpo_[static_cast<size_t>(a)])
                    b = idom_[static_cast<size_t>(b)];
            }
            return a;
        };
        for (bool changed = true; changed;) {
            changed = false;
            for (int32_t v : order) {
                if (v == entry_)
                    continue;
                int32_t d = kNone;
                const BB& bb = bbs_[static_cast<size_t>(v)];
                for (const std::vector<int32_t>* preds : {&bb.pred, &bb.excPred})
                    for (int32_t p : *preds)
                        if (idom_[static_cast<size_t>(p)] != kNone)
                            d = d == kNone ? p : intersect(p, d);
                if (d != idom_[static_cast<size_t>(v)]) {
                    idom_[static_cast<size_t>(v)] = d;
                    changed = true;
                }
            }
        }
        // Dominance by numbering the dominator tree.
        children_.assign(static_cast<size_t>(nb), {});
        for (int32_t v : order)
            if (v != entry_)
                children_[static_cast<size_t>(idom_[static_cast<size_t>(v)])].push_back(v);
        pre_.assign(static_cast<size_t>(nb), 0);
        post_.assign(static_cast<size_t>(nb), 0);
        depth_.assign(static_cast<size_t>(nb), 0);
        {
            int32_t clock = 0;
            std::vector<std::pair<int32_t, size_t>> stack{{entry_, 0}};
            pre_[static_cast<size_t>(entry_)] = clock++;
            while (!stack.empty()) {
                auto& [v, k] = stack.back();
                if (k < children_[static_cast<size_t>(v)].size()) {
                    const int32_t c = children_[static_cast<size_t>(v)][k++];
                    pre_[static_cast<size_t>(c)] = clock++;
                    depth_[static_cast<size_t>(c)] = depth_[static_cast<size_t>(v)] + 1;
                    stack.emplace_back(c, 0);
                    continue;
                }
                post_[static_cast<size_t>(v)] = clock++;
                stack.pop_back();
            }
        }
        // Loops: a jump back to a block that dominates it. A handler that is its own handler's
        // target (a monitor's release guarding itself) cannot be laid out.
        header_.assign(static_cast<size_t>(nb), 0);
        loop_.assign(static_cast<size_t>(nb), {});
        for (int32_t v : order) {
            BB& bb = bbs_[static_cast<size_t>(v)];
            // A block that cannot throw going back to a handler around it goes nowhere.
            if (bb.hl == kAnyHandlers)
                bb.exc.erase(std::remove_if(bb.exc.begin(), bb.exc.end(), [&](int32_t s) { return Dominates(s, v); }),
                             bb.exc.end());
            for (int32_t s : bb.exc)
                if (Dominates(s, v)) {
                    return false;
                }
            for (int32_t s : bb.succ)
                if (Dominates(s, v))
                    header_[static_cast<size_t>(s)] = 1;
        }
        for (int32_t h = 0; h < nb; ++h) {
            if (!header_[static_cast<size_t>(h)])
                continue;
            std::vector<uint8_t>& body = loop_[static_cast<size_t>(h)];
            body.assign(static_cast<size_t>(nb), 0);
            body[static_cast<size_t>(h)] = 1;
            std::vector<int32_t> work;
            for (int32_t p : bbs_[static_cast<size_t>(h)].pred)
                if (Dominates(h, p) && !body[static_cast<size_t>(p)]) {
                    body[static_cast<size_t>(p)] = 1;
                    work.push_back(p);
                }
            while (!work.empty()) {
                const int32_t v = work.back();
                work.pop_back();
                const BB& bb = bbs_[static_cast<size_t>(v)];
                for (const std::vector<int32_t>* preds : {&bb.pred, &bb.excPred})
                    for (int32_t p : *preds)
                        if (!body[static_cast<size_t>(p)] && Dominates(h, p)) {
                            body[static_cast<size_t>(p)] = 1;
                            work.push_back(p);
                        }
            }
        }
        if (!Regions())
            return false;
        Place();
        CaseHeads();
        placedAt_.assign(bbs_.size(), {});
        for (size_t c = 0; c < placed_.size(); ++c)
            if (placed_[c] >= 0)
                placedAt_[static_cast<size_t>(placed_[c])].push_back(static_cast<int32_t>(c));
        return true;
    }

    bool Dominates(int32_t a, int32_t b) const {
        return pre_[static_cast<size_t>(a)] <= pre_[static_cast<size_t>(b)] &&
               post_[static_cast<size_t>(b)] <= post_[static_cast<size_t>(a)];
    }
    bool InLoop(int32_t h, int32_t v) const {
        return header_[static_cast<size_t>(h)] && loop_[static_cast<size_t>(h)][static_cast<size_t>(v)];
    }

    static bool Suffix(const std::vector<MethodGraph::Handler>& list, const std::vector<MethodGraph::Handler>& of) {
        return list.size() <= of.size() && std::equal(list.begin(), list.end(), of.end() - list.size());
    }

    // The try regions: one per handler list a throwing block has, and per shorter list two of them
    // share at their end (an outer try); each nested in the longest list it ends with, or, when it
    // catches everything at its end, in the innermost try around it. A list whose blocks have no one
    // entry that the rest of the method does not cross (a coroutine resumed in the middle of its
    // try) makes one try per part that has its own entry; its handlers print with the first, the
    // others' catches go to them.
    bool Regions() {
        // A list whose try holds blocks that another list covers is laid out again: its one try
        // holding only the ways from its entry that do not come round to it again, then one try per
        // part, then those parts so held.
        // Of the two lists that cross, the one whose try holds more beyond the blocks it covers goes
        // first.
        std::vector<uint8_t> split;
        for (size_t attempt = 0; attempt < 64; ++attempt) {
            regions_.clear();
            sharedLists_.clear();
            std::array<int32_t, 2> crossed{kNone, kNone};
            if (RegionsSplitting(split, crossed))
                return true;
            split.resize(std::max(split.size(), spread_.size()), 0);
            int32_t next = kNone;
            for (int32_t c : crossed)
                if (c != kNone && split[static_cast<size_t>(c)] < 3 &&
                    (next == kNone || spread_[static_cast<size_t>(c)] > spread_[static_cast<size_t>(next)]))
                    next = c;
            if (next == kNone)
                return false;
            ++split[static_cast<size_t>(next)];
        }
        return false;
    }

    bool RegionsSplitting(const std::vector<uint8_t>& split, std::array<int32_t, 2>& crossed) {
        const auto nb = static_cast<int32_t>(bbs_.size());
        std::vector<const std::vector<MethodGraph::Handler>*> lists;
        const auto known = [&](const std::vector<MethodGraph::Handler>& l) {
            return std::any_of(lists.begin(), lists.end(), [&](const auto* k) { return *k == l; });
        };
        for (const BB& bb : bbs_)
            if (bb.alive && bb.raw >= 0 && !known(g_.HandlerLists()[static_cast<size_t>(bb.raw)]))
                lists.push_back(&g_.HandlerLists()[static_cast<size_t>(bb.raw)]);
        if (lists.empty())
            return true;
        std::vector<std::vector<MethodGraph::Handler>> shared;
        for (size_t i = 0; i < lists.size(); ++i)
            for (size_t j = i + 1; j < lists.size(); ++j) {
                const auto& x = *lists[i];
                const auto& y = *lists[j];
                size_t k = 0;
                while (k < x.size() && k < y.size() && x[x.size() - 1 - k] == y[y.size() - 1 - k])
                    ++k;
                if (k > 0 && k < x.size() && k < y.size()) {
                    std::vector<MethodGraph::Handler> tail(x.end() - static_cast<std::ptrdiff_t>(k), x.end());
                    if (!known(tail) && std::find(shared.begin(), shared.end(), tail) == shared.end())
                        shared.push_back(std::move(tail));
                }
            }
        sharedLists_ = std::move(shared);
        for (const auto& l : sharedLists_)
            lists.push_back(&l);
        std::sort(lists.begin(), lists.end(), [](const auto* a, const auto* b) { return a->size() < b->size(); });
        std::vector<int32_t> listParent(lists.size(), kNone);
        for (size_t i = 0; i < lists.size(); ++i)
            for (size_t p = 0; p < i; ++p)
                if (lists[p]->size() < lists[i]->size() && Suffix(*lists[p], *lists[i]) &&
                    (listParent[i] == kNone || lists[static_cast<size_t>(listParent[i])]->size() < lists[p]->size()))
                    listParent[i] = static_cast<int32_t>(p);
        // Each list's tries: their entries and bodies.
        for (size_t i = 0; i < lists.size(); ++i) {
            const size_t own =
                lists[i]->size() - (listParent[i] == kNone ? 0 : lists[static_cast<size_t>(listParent[i])]->size());
            std::vector<int32_t> core;
            for (int32_t b = 0; b < nb; ++b)
                if (bbs_[static_cast<size_t>(b)].alive && bbs_[static_cast<size_t>(b)].raw >= 0 &&
                    Suffix(*lists[i], g_.HandlerLists()[static_cast<size_t>(bbs_[static_cast<size_t>(b)].raw)]))
                    core.push_back(b);
            if (core.empty())
                return false;
            std::sort(core.begin(), core.end(), [this](int32_t a, int32_t b) {
                return rpo_[static_cast<size_t>(a)] < rpo_[static_cast<size_t>(b)];
            });
            Region whole;
            whole.list = lists[i];
            whole.listIndex = static_cast<int32_t>(i);
            whole.own = own;
            int32_t e = core.front();
            for (int32_t b : core)
                while (!Dominates(e, b))
                    e = idom_[static_cast<size_t>(e)];
            whole.entry = e;
            const uint8_t stage = i < split.size() ? split[i] : 0;
            whole.body = Body(whole, core, stage == 1);
            if (spread_.size() <= i)
                spread_.resize(i + 1, 0);
            if (stage == 0)
                spread_[i] = static_cast<int32_t>(std::count(whole.body.begin(), whole.body.end(), 1)) -
                             static_cast<int32_t>(core.size());
            if (stage < 2 && Clean(whole)) {
                regions_.push_back(std::move(whole));
                continue;
            }
            std::vector<uint8_t> taken(static_cast<size_t>(nb), 0);
            for (int32_t c : core) {
                if (taken[static_cast<size_t>(c)])
                    continue;
                std::vector<int32_t> group;
                for (int32_t d : core)
                    if (!taken[static_cast<size_t>(d)] && Dominates(c, d)) {
                        group.push_back(d);
                        taken[static_cast<size_t>(d)] = 1;
                    }
                Region part;
                part.list = lists[i];
                part.listIndex = static_cast<int32_t>(i);
                part.own = own;
                part.entry = c;
                part.body = Body(part, group, stage == 3);
                if (!Clean(part)) {
                    crossed[0] = static_cast<int32_t>(i);
                    return false;
                }
                regions_.push_back(std::move(part));
            }
        }
        // Two tries that cross (a compiler's copies of one try, each with the handlers of its
        // register shape): the one entered first grows to hold the other where the other's catches
        // shadow its own.
        const auto nestable = [&](const Region& inner, const Region& outer) {
            if (Extends(outer, inner))
                return false;
            if (inner.list->back().Type == "java.lang.Throwable" || Extends(inner, outer))
                return true;
            return std::all_of(outer.list->begin(), outer.list->end(), [&](const MethodGraph::Handler& h) {
                return std::any_of(inner.list->begin(), inner.list->end(),
                                   [&](const MethodGraph::Handler& x) { return x.Type == h.Type; });
            });
        };
        for (bool grown = true; grown;) {
            grown = false;
            for (size_t i = 0; i < regions_.size() && !grown; ++i)
                for (size_t j = 0; j < regions_.size() && !grown; ++j) {
                    Region& outer = regions_[i];
                    const Region& inner = regions_[j];
                    if (i == j || !Dominates(outer.entry, inner.entry) || (outer.entry == inner.entry && i > j) ||
                        !nestable(inner, outer))
                        continue;
                    bool meet = false, beyond = false;
                    for (int32_t b = 0; b < nb; ++b) {
                        meet = meet || (inner.body[static_cast<size_t>(b)] && outer.body[static_cast<size_t>(b)]);
                        beyond = beyond || (inner.body[static_cast<size_t>(b)] && !outer.body[static_cast<size_t>(b)]);
                    }
                    if (!meet || !beyond)
                        continue;
                    Region wider = outer;
                    for (int32_t b = 0; b < nb; ++b)
                        wider.body[static_cast<size_t>(b)] |= inner.body[static_cast<size_t>(b)];
                    for (int32_t v = inner.entry; v != outer.entry && !outer.body[static_cast<size_t>(v)];
                         v = idom_[static_cast<size_t>(v)])
                        wider.body[static_cast<size_t>(v)] = 1;
                    if (!Clean(wider))
                        continue;
                    outer.body = std::move(wider.body);
                    grown = true;
                }
        }
        // Parents: the try of the list it ends with that holds it; for a list that ends catching
        // everything, the innermost try that holds it.
        const auto holds = [&](const Region& outer, const Region& inner) {
            if (!Dominates(outer.entry, inner.entry))
                return false;
            for (int32_t b = 0; b < nb; ++b)
                if (inner.body[static_cast<size_t>(b)] && !outer.body[static_cast<size_t>(b)])
                    return false;
            return true;
        };
        // A try may lie inside another whose catches its own shadow: every class the outer one
        // catches, the inner one catches first (compilers copy a try's handlers per register shape).
        const auto shadows = [&](const Region& inner, const Region& outer) {
            if (inner.list->back().Type == "java.lang.Throwable")
                return true;
            for (int32_t o = static_cast<int32_t>(&outer - regions_.data()); o != kNone;
                 o = regions_[static_cast<size_t>(o)].parent)
                for (const MethodGraph::Handler& h : *regions_[static_cast<size_t>(o)].list)
                    if (std::none_of(inner.list->begin(), inner.list->end(),
                                     [&](const MethodGraph::Handler& x) { return x.Type == h.Type; }))
                        return false;
            return true;
        };
        for (size_t i = 0; i < regions_.size(); ++i) {
            Region& r = regions_[i];
            const int32_t lp = listParent[static_cast<size_t>(r.listIndex)];
            size_t best = SIZE_MAX;
            for (size_t j = 0; j < regions_.size(); ++j) {
                const Region& o = regions_[j];
                if (j == i || (lp != kNone && o.listIndex != lp) || (lp == kNone && !shadows(r, o)) ||
                    Ancestor(static_cast<int32_t>(i), static_cast<int32_t>(j)) || Extends(o, r) || !holds(o, r))
                    continue;
                if (best == SIZE_MAX || std::count(o.body.begin(), o.body.end(), 1) <
                                            std::count(regions_[best].body.begin(), regions_[best].body.end(), 1))
                    best = j;
            }
            if (best == SIZE_MAX) {
                // A try that starts inside one that could hold it but runs on past its end (a
                // compiler's copy of one try per register shape): the outer try grows to hold it.
                for (size_t j = 0; j < regions_.size(); ++j) {
                    const Region& o = regions_[j];
                    if (j == i || (lp != kNone && o.listIndex != lp) || (lp == kNone && !shadows(r, o)) ||
                        Ancestor(static_cast<int32_t>(i), static_cast<int32_t>(j)) || Extends(o, r) ||
                        !o.body[static_cast<size_t>(r.entry)] || !Dominates(o.entry, r.entry))
                        continue;
                    if (best == SIZE_MAX || std::count(o.body.begin(), o.body.end(), 1) <
                                                std::count(regions_[best].body.begin(), regions_[best].body.end(), 1))
                        best = j;
                }
                for (int32_t p = best == SIZE_MAX ? kNone : static_cast<int32_t>(best); p != kNone;
                     p = regions_[static_cast<size_t>(p)].parent)
                    for (int32_t b = 0; b < nb; ++b)
                        regions_[static_cast<size_t>(p)].body[static_cast<size_t>(b)] |= r.body[static_cast<size_t>(b)];
            }
            if (best != SIZE_MAX)
                r.parent = static_cast<int32_t>(best);
            else if (lp != kNone) {
                return false;
            }
        }
        // A throwing block inside that no try inside covers: not laid out.
        for (size_t i = 0; i < regions_.size(); ++i) {
            const Region& r = regions_[i];
            for (int32_t b = 0; b < nb; ++b) {
                if (!r.body[static_cast<size_t>(b)] || b == r.entry)
                    continue;
                const BB& bb = bbs_[static_cast<size_t>(b)];
                if (bb.hl < 0 || Suffix(*r.list, g_.HandlerLists()[static_cast<size_t>(bb.hl)]))
                    continue;
                bool inner = false;
                for (size_t k = 0; k < regions_.size() && !inner; ++k)
                    inner = regions_[k].body[static_cast<size_t>(b)] &&
                            *regions_[k].list == g_.HandlerLists()[static_cast<size_t>(bb.hl)] &&
                            Ancestor(static_cast<int32_t>(i), static_cast<int32_t>(k));
                if (!inner) {
                    crossed = {r.listIndex, RegionOf(g_.HandlerLists()[static_cast<size_t>(bb.hl)])};
                    if (crossed[1] != kNone)
                        crossed[1] = regions_[static_cast<size_t>(crossed[1])].listIndex;
                    return false;
                }
            }
        }
        // Bodies nest as the regions do.
        for (size_t i = 0; i < regions_.size(); ++i)
            for (size_t j = 0; j < regions_.size(); ++j) {
                if (i == j)
                    continue;
                const bool nested = Ancestor(static_cast<int32_t>(j), static_cast<int32_t>(i));
                const bool reverse = Ancestor(static_cast<int32_t>(i), static_cast<int32_t>(j));
                for (int32_t b = 0; b < nb; ++b) {
                    const bool in = regions_[i].body[static_cast<size_t>(b)],
                               out = regions_[j].body[static_cast<size_t>(b)];
                    if ((nested && in && !out) || (!nested && !reverse && in && out)) {
                        crossed = {regions_[i].listIndex, regions_[j].listIndex};
                        return false;
                    }
                }
            }
        // Each handler prints as the catch of its try; one that several tries share is laid out
        // after them as a block of its own, where each of their catches goes, its exception named
        // in a statement.
        for (size_t i = 0; i < regions_.size(); ++i)
            for (size_t k = 0; k < regions_[i].own; ++k) {
                const int32_t h = g_[(*regions_[i].list)[k].Target].Block;
                const int32_t found = handlerOf_.Get(h);
                if (found == kNone)
                    handlerOf_.Set(h, static_cast<int32_t>(i));
                else if (found != static_cast<int32_t>(i))
                    sharedHandlers_.insert(h);
            }
        for (int32_t h = 0; h < static_cast<int32_t>(sharedHandlers_.size()); ++h)
            if (sharedHandlers_.count(h))
                handlerOf_.erase(h);
        return true;
    }

    // The blocks a try holds: from its entry, within what its entry dominates, those on the way to
    // the blocks its list covers; never its own handlers.
    // Tight: only the ways that do not pass its entry again (a try inside a loop, not the rest of
    // the loop around to it).
    std::vector<uint8_t> Body(const Region& r, const std::vector<int32_t>& core, bool tight) const {
        const auto nb = bbs_.size();
        const int32_t e = r.entry;
        std::vector<int32_t> own;
        for (size_t k = 0; k < r.own; ++k)
            own.push_back(g_[(*r.list)[k].Target].Block);
        const auto isOwn = [&](int32_t v) {
            return std::find(own.begin(), own.end(), v) != own.end();
        };
        std::vector<uint8_t> fwd(nb, 0), bwd(nb, 0), body(nb, 0);
        std::vector<int32_t> work{e};
        fwd[static_cast<size_t>(e)] = 1;
        while (!work.empty()) {
            const int32_t v = work.back();
            work.pop_back();
            const BB& bb = bbs_[static_cast<size_t>(v)];
            for (const std::vector<int32_t>* next : {&bb.succ, &bb.exc})
                for (int32_t w : *next)
                    if (!fwd[static_cast<size_t>(w)] && !isOwn(w) && Dominates(e, w)) {
                        fwd[static_cast<size_t>(w)] = 1;
                        work.push_back(w);
                    }
        }
        for (int32_t b : core) {
            bwd[static_cast<size_t>(b)] = 1;
            work.push_back(b);
        }
        while (!work.empty()) {
            const int32_t v = work.back();
            work.pop_back();
            if (tight && v == e)
                continue;
            const BB& bb = bbs_[static_cast<size_t>(v)];
            for (const std::vector<int32_t>* preds : {&bb.pred, &bb.excPred})
                for (int32_t p : *preds)
                    if (!bwd[static_cast<size_t>(p)] && !isOwn(p) && Dominates(e, p)) {
                        bwd[static_cast<size_t>(p)] = 1;
                        work.push_back(p);
                    }
        }
        for (size_t b = 0; b < nb; ++b)
            body[b] = fwd[b] && bwd[b] ? 1 : 0;
        for (int32_t b : core)
            body[static_cast<size_t>(b)] = 1;
        body[static_cast<size_t>(e)] = 1;
        return body;
    }

    // A try body that holds neither a block that throws outside every try nor one of its handlers.
    bool Clean(const Region& r) const {
        for (size_t b = 0; b < bbs_.size(); ++b) {
            if (!r.body[b])
                continue;
            for (size_t k = 0; k < r.own; ++k)
                if (g_[(*r.list)[k].Target].Block == static_cast<int32_t>(b))
                    return false;
            if (bbs_[b].hl == -1 && static_cast<int32_t>(b) != r.entry)
                return false;
        }
        return true;
    }

    // Whether a region's list is another's with catches before it: it lies inside the other.
    static bool Extends(const Region& inner, const Region& outer) {
        return inner.list->size() > outer.list->size() && Suffix(*outer.list, *inner.list);
    }

    // Whether region a is b or lies around it.
    bool Ancestor(int32_t a, int32_t b) const {
        for (int32_t p = b; p != kNone; p = regions_[static_cast<size_t>(p)].parent)
            if (p == a)
                return true;
        return false;
    }
    // Whether a block of that handler list lies inside the region's try.
    bool Within(int32_t hl, int32_t region) const {
        if (hl == kAnyHandlers)
            return true;
        if (hl < 0)
            return false;
        const auto& list = g_.HandlerLists()[static_cast<size_t>(hl)];
        if (Suffix(*regions_[static_cast<size_t>(region)].list, list))
            return true;
        const int32_t of = RegionOf(list);
        return of != kNone && Ancestor(region, of);
    }
    int32_t RegionOf(const std::vector<MethodGraph::Handler>& list) const {
        for (size_t i = 0; i < regions_.size(); ++i)
            if (*regions_[i].list == list)
                return static_cast<int32_t>(i);
        return kNone;
    }

    // The higher of two blocks that both dominate a third.
    int32_t Higher(int32_t a, int32_t b) const {
        if (a < 0)
            return b;
        if (b < 0)
            return a;
        return depth_[static_cast<size_t>(a)] <= depth_[static_cast<size_t>(b)] ? a : b;
    }

    void Place() {
        const auto nb = static_cast<int32_t>(bbs_.size());
        placed_.assign(static_cast<size_t>(nb), kNone);
        for (int32_t c = 0; c < nb; ++c) {
            const BB& bb = bbs_[static_cast<size_t>(c)];
            if (!bb.alive || c == entry_ || handlerOf_.count(c))
                continue;
            int32_t forward = 0;
            for (int32_t p : bb.pred)
                forward += Dominates(c, p) ? 0 : 1;
            if (forward >= 2 || sharedHandlers_.count(c))
                placed_[static_cast<size_t>(c)] = idom_[static_cast<size_t>(c)];
        }
        // A loop's exit: after the loop.
        for (int32_t h = 0; h < nb; ++h) {
            if (!header_[static_cast<size_t>(h)])
                continue;
            std::vector<std::pair<int32_t, int32_t>> exits; // block, edges
            int32_t fromHeader = kNone, fromLatch = kNone;
            for (int32_t v = 0; v < nb; ++v) {
                if (!InLoop(h, v))
                    continue;
                const BB& bb = bbs_[static_cast<size_t>(v)];
                const bool latch = std::find(bb.succ.begin(), bb.succ.end(), h) != bb.succ.end();
                for (int32_t s : bb.succ) {
                    if (InLoop(h, s))
                        continue;
                    if (v == h && bb.term == BB::Test)
                        fromHeader = s;
                    if (latch && bb.term == BB::Test)
                        fromLatch = s;
                    auto e = std::find_if(exits.begin(), exits.end(), [s](const auto& x) { return x.first == s; });
                    if (e == exits.end())
                        exits.emplace_back(s, 1);
                    else
                        ++e->second;
                }
            }
            int32_t follow = fromHeader != kNone ? fromHeader : fromLatch;
            if (follow == kNone && !exits.empty()) {
                std::sort(exits.begin(), exits.end(), [this](const auto& x, const auto& y) {
                    return x.second != y.second
                               ? x.second > y.second
                               : rpo_[static_cast<size_t>(x.first)] < rpo_[static_cast<size_t>(y.first)];
                });
                follow = exits.front().first;
            }
            // Not out of a try the loop does not lie in.
            const bool covered = follow != kNone && std::all_of(regions_.begin(), regions_.end(), [&](const Region& r) {
                                     return !r.body[static_cast<size_t>(follow)] || r.body[static_cast<size_t>(h)];
                                 });
            if (follow != kNone && covered && Dominates(h, follow) && !handlerOf_.count(follow))
                placed_[static_cast<size_t>(follow)] = Higher(placed_[static_cast<size_t>(follow)], h);
        }
        // A block outside a try that would be laid out inside it (after a block of its body, or as
        // its successor): after the try. Outer tries first, so a block leaves every try it lies
        // outside of.
        for (int32_t c = 0; c < nb; ++c) {
            if (!bbs_[static_cast<size_t>(c)].alive || c == entry_ || handlerOf_.count(c))
                continue;
            for (bool moved = true; moved;) {
                moved = false;
                const int32_t at = placed_[static_cast<size_t>(c)] != kNone ? placed_[static_cast<size_t>(c)]
                                                                            : idom_[static_cast<size_t>(c)];
                for (const Region& r : regions_)
                    if (r.body[static_cast<size_t>(at)] && !r.body[static_cast<size_t>(c)] && c != r.entry &&
                        Higher(at, r.entry) != at) {
                        placed_[static_cast<size_t>(c)] = r.entry;
                        moved = true;
                        break;
                    }
                if (!moved && placed_[static_cast<size_t>(c)] == kNone) {
                    // A block whose dominator is the entry of a try it lies outside of.
                    for (const Region& r : regions_)
                        if (r.entry == at && !r.body[static_cast<size_t>(c)]) {
                            placed_[static_cast<size_t>(c)] = at;
                            break;
                        }
                }
            }
        }
    }

    // ----------------------------------------------------------------------------------------------
    // Laying out

    Node* New(Node::Kind kind) {
        if (nodes_.empty() || nodesUsed_ == kNodeChunk) {
            nodes_.push_back(std::make_unique<Node[]>(kNodeChunk));
            nodesUsed_ = 0;
        }
        Node* node = &nodes_.back()[nodesUsed_++];
        node->kind = kind;
        return node;
    }
    Node* StmtOf(TCodeBlock* block) {
        Node* node = New(Node::Stmt);
        node->leaf = block;
        return node;
    }

    bool Fits(int32_t v, const Ctx& ctx) const {
        for (const Frame& f : ctx)
            if (f.kind == Frame::Try && !regions_[static_cast<size_t>(f.region)].body[static_cast<size_t>(v)]) {
                return false;
            }
        return true;
    }

    // The wrappers a block opens, outermost first: its loop, and the tries it is the entry of.
    struct Wrap {
        bool loop;
        int32_t region;
    };
    std::vector<Wrap> Wrappers(int32_t x) const {
        std::vector<Wrap> wraps;
        std::vector<int32_t> tries;
        if (!regions_.empty())
            for (size_t r = 0; r < regions_.size(); ++r)
                if (regions_[r].entry == x)
                    tries.push_back(static_cast<int32_t>(r));
        const auto depth = [this](int32_t r) {
            int32_t d = 0;
            for (int32_t p = regions_[static_cast<size_t>(r)].parent; p != kNone;
                 p = regions_[static_cast<size_t>(p)].parent)
                ++d;
            return d;
        };
        std::sort(tries.begin(), tries.end(), [&](int32_t a, int32_t b) { return depth(a) < depth(b); });
        const bool loop = header_[static_cast<size_t>(x)] != 0;
        // A try whose handler goes back to the loop's head lies inside the loop; else the loop lies
        // inside the try.
        bool retry = false;
        if (loop)
            for (int32_t r : tries)
                for (size_t k = 0; k < regions_[static_cast<size_t>(r)].own; ++k)
                    retry = retry || Reaches(g_[(*regions_[static_cast<size_t>(r)].list)[k].Target].Block, x);
        if (loop && retry)
            wraps.push_back({true, kNone});
        for (int32_t r : tries)
            wraps.push_back({false, r});
        if (loop && !retry)
            wraps.push_back({true, kNone});
        return wraps;
    }

    bool Reaches(int32_t from, int32_t to) const {
        std::vector<uint8_t> seen(bbs_.size(), 0);
        std::vector<int32_t> work{from};
        seen[static_cast<size_t>(from)] = 1;
        while (!work.empty()) {
            const int32_t v = work.back();
            work.pop_back();
            if (v == to)
                return true;
            for (int32_t s : bbs_[static_cast<size_t>(v)].succ)
                if (!seen[static_cast<size_t>(s)]) {
                    seen[static_cast<size_t>(s)] = 1;
                    work.push_back(s);
                }
        }
        return false;
    }

    bool Contains(const Wrap& w, int32_t x, int32_t v) const {
        return w.loop ? InLoop(x, v) : regions_[static_cast<size_t>(w.region)].body[static_cast<size_t>(v)] != 0;
    }

    // Lays the block out, and what it dominates there, at the end of out.
    void Emit(int32_t x, Ctx& ctx, Seq& out) {
        // Each block laid out inside another is several calls deeper; past a depth no method written
        // by hand reaches, the layout gives up and the method is printed in smali order.
        if (ctx.size() > static_cast<size_t>(MaxCodeDepth) || emitDepth_ >= kMaxLayoutDepth) {
            failed_ = true;
            return;
        }
        ++emitDepth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{emitDepth_};
        if (x < 0 || emitted_.count(x)) {
            failed_ = true;
            return;
        }
        emitted_.insert(x);
        Node* mark = New(Node::Mark);
        mark->block = x;
        out.push_back(mark);
        const std::vector<Wrap> wraps = Wrappers(x);
        const BB& bb = bbs_[static_cast<size_t>(x)];
        // How deep the block's own statements go: a try whose list does not cover them starts after
        // them, and a loop must hold its head's statements.
        size_t stmtLevel = 0;
        while (stmtLevel < wraps.size() && (wraps[stmtLevel].loop || Within(bb.hl, wraps[stmtLevel].region)))
            ++stmtLevel;
        for (size_t k = stmtLevel; k < wraps.size(); ++k)
            if (wraps[k].loop) {
                failed_ = true;
                return;
            }
        // The blocks laid out after this one's construct, each at the depth of wrappers it lies in.
        std::vector<std::vector<int32_t>> followers(wraps.size() + 1);
        for (int32_t c : placedAt_[static_cast<size_t>(x)]) {
            if (caseHeads_.count(c))
                continue;
            size_t level = 0;
            while (level < wraps.size() && Contains(wraps[level], x, c))
                ++level;
            followers[level].push_back(c);
        }
        for (auto& f : followers)
            std::sort(f.begin(), f.end(), [this](int32_t a, int32_t b) {
                return rpo_[static_cast<size_t>(a)] < rpo_[static_cast<size_t>(b)];
            });
        Level(x, 0, wraps, stmtLevel, followers, ctx, out);
    }

    void Level(int32_t x, size_t k, const std::vector<Wrap>& wraps, size_t stmtLevel,
               const std::vector<std::vector<int32_t>>& followers, Ctx& ctx, Seq& out) {
        const std::vector<int32_t>& here = followers[k];
        std::vector<Node*> blocks;
        for (int32_t c : here) {
            Node* block = New(Node::Block);
            block->block = c;
            blocks.push_back(block);
            ctx.push_back({Frame::Block, block, c, kNone, kNone});
        }
        // Without blocks laid out after it, the construct goes straight to out.
        Seq held;
        Seq& inner = blocks.empty() ? out : held;
        if (k == stmtLevel)
            Statements(x, inner);
        if (k == wraps.size()) {
            Term(x, ctx, inner);
        } else if (wraps[k].loop) {
            Node* loop = New(Node::Loop);
            loop->block = x;
            ctx.push_back({Frame::Loop, loop, x, kNone, kNone});
            Level(x, k + 1, wraps, stmtLevel, followers, ctx, loop->a);
            ctx.pop_back();
            inner.push_back(loop);
        } else {
            const int32_t r = wraps[k].region;
            const Region& region = regions_[static_cast<size_t>(r)];
            Node* tryNode = New(Node::Try);
            tryNode->block = x;
            ctx.push_back({Frame::Try, tryNode, kNone, kNone, r});
            Level(x, k + 1, wraps, stmtLevel, followers, ctx, tryNode->a);
            ctx.pop_back();
            for (size_t h = 0; h < region.own;) {
                const MethodGraph::Handler& first = (*region.list)[h];
                Node::Catch c;
                while (h < region.own && (*region.list)[h].Target == first.Target) {
                    c.classes.push_back((*region.list)[h].Type);
                    c.directives.push_back((*region.list)[h].DirectiveLine);
                    ++h;
                }
                const int32_t hb = g_[first.Target].Block;
                if (sharedHandlers_.count(hb)) {
                    Branch(x, hb, ctx, c.body, nullptr);
                    tryNode->catches.push_back(std::move(c));
                    continue;
                }
                if (TCodeBlock* head = CatchHead(hb)) {
                    c.head = head;
                    consumed_.push_back(head);
                }
                Emit(hb, ctx, c.body);
                tryNode->catches.push_back(std::move(c));
            }
            inner.push_back(tryNode);
        }
        if (blocks.empty())
            return;
        ctx.resize(ctx.size() - blocks.size());
        Seq seq = std::move(held);
        for (size_t i = 0; i < blocks.size(); ++i) {
            blocks[i]->a = std::move(seq);
            for (size_t j = i + 1; j < blocks.size(); ++j)
                ctx.push_back({Frame::Block, blocks[j], here[j], kNone, kNone});
            seq.clear();
            seq.push_back(blocks[i]);
            Emit(here[i], ctx, seq);
            ctx.resize(ctx.size() - (blocks.size() - i - 1));
        }
        out.insert(out.end(), seq.begin(), seq.end());
    }

    // The handler's catch block of the flat read: the one its label opened, before its first statement.
    TCodeBlock* CatchHead(int32_t b) const {
        for (int32_t l : bbs_[static_cast<size_t>(b)].stmts) {
            const Leaf& leaf = leaves_[static_cast<size_t>(l)];
            if (Is(leaf.block, ClassIDs::TCodeCatchBlockDef))
                return leaf.block;
            if (leaf.anchor != kNone)
                break;
        }
        return nullptr;
    }

    void Prologue(Seq& out) {
        for (int32_t l : prologue_) {
            TCodeBlock* block = leaves_[static_cast<size_t>(l)].block;
            if (Is(block, ClassIDs::TCodeCatchBlockDef))
                block = ExceptionStatement(static_cast<TCodeCatchBlockDef*>(block));
            if (block)
                out.push_back(StmtOf(block));
        }
    }

    void Statements(int32_t x, Seq& out) {
        for (int32_t l : bbs_[static_cast<size_t>(x)].stmts) {
            TCodeBlock* block = leaves_[static_cast<size_t>(l)].block;
            if (std::find(consumed_.begin(), consumed_.end(), block) != consumed_.end())
                continue;
            // A catch block no try takes: what it names becomes a statement.
            if (Is(block, ClassIDs::TCodeCatchBlockDef))
                block = ExceptionStatement(static_cast<TCodeCatchBlockDef*>(block));
            if (block)
                out.push_back(StmtOf(block));
        }
    }

    void Term(int32_t x, Ctx& ctx, Seq& out) {
        BB& bb = bbs_[static_cast<size_t>(x)];
        TCodeBlock* marker = bb.marker == kNone ? nullptr : leaves_[static_cast<size_t>(bb.marker)].block;
        switch (bb.term) {
        case BB::Fall:
        case BB::Jump:
            Branch(x, bb.t, ctx, out, marker);
            break;
        case BB::Exit:
            break;
        case BB::Test: {
            Node* node = New(Node::If);
            node->cond = bb.cond;
            Branch(x, bb.t, ctx, node->a, nullptr);
            Branch(x, bb.f, ctx, node->b, nullptr);
            out.push_back(node);
            break;
        }
        case BB::Switch:
            SwitchOf(x, ctx, out, marker);
            break;
        }
    }

    void Branch(int32_t from, int32_t to, Ctx& ctx, Seq& out, TCodeBlock* marker) {
        const auto jump = [&](Node::To kind, Node* frame, int32_t caseIndex) {
            Node* node = New(Node::Jump);
            node->to = kind;
            node->frame = frame;
            node->caseIndex = caseIndex;
            node->block = to;
            node->leaf = marker;
            out.push_back(node);
        };
        for (auto f = ctx.rbegin(); f != ctx.rend(); ++f)
            if (f->kind == Frame::Loop && f->block == to && Dominates(to, from))
                return jump(Node::To::Continue, f->node, kNone);
        for (auto f = ctx.rbegin(); f != ctx.rend(); ++f) {
            if (f->kind == Frame::Block && f->block == to)
                return jump(Node::To::Break, f->node, kNone);
            if (f->kind == Frame::Case && f->block == to)
                return jump(Node::To::Break, f->node, f->caseIndex);
        }
        if (placed_[static_cast<size_t>(to)] == kNone && idom_[static_cast<size_t>(to)] == from &&
            !handlerOf_.count(to) && !caseHeads_.count(to) && Fits(to, ctx)) {
            if (marker)
                out.push_back(StmtOf(marker));
            Emit(to, ctx, out);
            return;
        }
        jump(Node::To::Goto, nullptr, kNone);
        { gotoTargets_.insert(to); }
    }

    // A switch's targets, each once, in smali order; the default among them.
    std::vector<std::pair<std::vector<int32_t>, int32_t>> Targets(const BB& bb) const {
        std::vector<std::pair<std::vector<int32_t>, int32_t>> groups = bb.cases;
        if (std::none_of(groups.begin(), groups.end(), [&](const auto& g) { return g.second == bb.otherwise; }))
            groups.push_back({{}, bb.otherwise});
        std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return groups;
    }

    // A target only its switch leads to, or that the case before it runs into, is laid out as its
    // case.
    void CaseHeads() {
        caseHeadsOf_.assign(bbs_.size(), {});
        for (size_t x = 0; x < bbs_.size(); ++x) {
            const BB& bb = bbs_[x];
            if (!bb.alive || bb.term != BB::Switch)
                continue;
            std::vector<int32_t>& heads = caseHeadsOf_[x];
            for (const auto& [keys, to] : Targets(bb)) {
                if (idom_[static_cast<size_t>(to)] != static_cast<int32_t>(x) || handlerOf_.count(to))
                    continue;
                int32_t others = 0;
                int32_t other = kNone;
                for (int32_t p : bbs_[static_cast<size_t>(to)].pred)
                    if (p != static_cast<int32_t>(x) && !Dominates(to, p)) {
                        ++others;
                        other = p;
                    }
                const bool head = placed_[static_cast<size_t>(to)] == kNone ||
                                  (placed_[static_cast<size_t>(to)] == static_cast<int32_t>(x) && others == 1 &&
                                   !heads.empty() && Dominates(heads.back(), other));
                if (head) {
                    heads.push_back(to);
                    caseHeads_.insert(to);
                }
            }
        }
    }

    void SwitchOf(int32_t x, Ctx& ctx, Seq& out, TCodeBlock* marker) {
        BB& bb = bbs_[static_cast<size_t>(x)];
        Node* node = New(Node::Switch);
        node->leaf = marker;
        const std::vector<std::pair<std::vector<int32_t>, int32_t>> groups = Targets(bb);
        const std::vector<int32_t>& heads = caseHeadsOf_[static_cast<size_t>(x)];
        for (size_t k = 0; k < groups.size(); ++k) {
            Node::Case c;
            c.keys = groups[k].first;
            c.otherwise = groups[k].second == bb.otherwise;
            if (std::find(heads.begin(), heads.end(), groups[k].second) != heads.end())
                c.head = groups[k].second;
            node->cases.push_back(std::move(c));
        }
        const size_t depth = ctx.size();
        for (size_t k = 0; k < node->cases.size(); ++k)
            if (node->cases[k].head != kNone)
                ctx.push_back({Frame::Case, node, node->cases[k].head, static_cast<int32_t>(k), kNone});
        for (size_t k = 0; k < node->cases.size(); ++k) {
            Node::Case& c = node->cases[k];
            if (c.head != kNone) {
                // Its own frame goes while it is laid out: a jump to its start from inside is a loop's.
                Emit(c.head, ctx, c.body);
            } else {
                Branch(x, groups[k].second, ctx, c.body, nullptr);
            }
        }
        ctx.resize(depth);
        out.push_back(node);
    }

    // How many levels of blocks the laid-out sequence nests below its holder.
    static int Depth(const Seq& seq) {
        int deepest = 0;
        for (const Node* n : seq) {
            int d = 0;
            switch (n->kind) {
            case Node::If:
                d = 2 + std::max(Depth(n->a), Depth(n->b));
                break;
            case Node::Loop:
            case Node::Block:
                d = 1 + Depth(n->a);
                break;
            case Node::Switch:
                for (const Node::Case& c : n->cases)
                    d = std::max(d, 2 + Depth(c.body));
                break;
            case Node::Try:
                d = 1 + Depth(n->a);
                for (const Node::Catch& c : n->catches)
                    d = std::max(d, 1 + Depth(c.body));
                break;
            default:
                d = 1;
                break;
            }
            deepest = std::max(deepest, d);
        }
        return deepest;
    }

    bool AllPlaced() {
        for (size_t b = 0; b < bbs_.size(); ++b)
            if (bbs_[b].alive && !emitted_.count(static_cast<int32_t>(b)))
                return false;
        return true;
    }

    static bool IsMonitor(const TCodeBlock* block, std::string_view which, std::string_view reg) {
        const auto* call = As<TCodeInvokeDef>(const_cast<TCodeBlock*>(block));
        return call && call->FuncName() == which && (reg.empty() || call->RealParamText() == reg);
    }

    // A try whose one catch, of every exception, releases a monitor and throws on: that monitor.
    AnsiString ReleaseCatch(const Node* t) const {
        if (t->kind != Node::Try || t->sync || t->catches.size() != 1)
            return {};
        const Node::Catch& c = t->catches.front();
        if (c.classes.size() != 1 || c.classes.front() != "java.lang.Throwable")
            return {};
        std::vector<const Node*> busy;
        for (const Node* b : c.body)
            if (!Idle(b))
                busy.push_back(b);
        // The exception may be copied to the register thrown first.
        while (busy.size() > 2 && busy[0]->kind == Node::Stmt && Copies(busy[0]->leaf))
            busy.erase(busy.begin());
        if (busy.size() != 2 || busy[0]->kind != Node::Stmt || busy[1]->kind != Node::Stmt ||
            !IsMonitor(busy[0]->leaf, "synchronized-exit", {}) || !Is(busy[1]->leaf, ClassIDs::TCodeThrowDef))
            return {};
        return static_cast<TCodeInvokeDef*>(busy[0]->leaf)->RealParamText();
    }

    // A monitor's take, then (at the start of the blocks laid out after it) a try whose one catch
    // releases the monitor and throws on: a synchronized block of the try's body, the take and its
    // releases on the way out taken in.
    void Synchronize(Seq& seq) {
        for (Node* n : seq) {
            switch (n->kind) {
            case Node::If:
                Synchronize(n->a);
                Synchronize(n->b);
                break;
            case Node::Loop:
            case Node::Block:
                Synchronize(n->a);
                break;
            case Node::Switch:
                for (Node::Case& c : n->cases)
                    Synchronize(c.body);
                break;
            case Node::Try:
                Synchronize(n->a);
                for (Node::Catch& c : n->catches)
                    Synchronize(c.body);
                break;
            default:
                break;
            }
        }
        for (size_t i = 0; i < seq.size(); ++i) {
            if (seq[i]->kind != Node::Stmt || !IsMonitor(seq[i]->leaf, "synchronized-enter", {}))
                continue;
            const AnsiString reg = static_cast<TCodeInvokeDef*>(seq[i]->leaf)->RealParamText();
            // A take of no register (a damaged line) matches no release.
            if (reg.empty())
                continue;
            // The path down to the try: each sequence and the place in it.
            std::vector<std::pair<Seq*, size_t>> path;
            std::vector<Node*> before; // statements between that cannot throw: taken into the block
            Seq* at = &seq;
            size_t from = i + 1;
            Node* t = nullptr;
            for (;;) {
                size_t k = from;
                while (k < at->size() &&
                       (Idle((*at)[k]) || ((*at)[k]->kind == Node::Stmt && !Throws((*at)[k]->leaf)))) {
                    if (!Idle((*at)[k]))
                        before.push_back((*at)[k]);
                    ++k;
                }
                if (k == at->size())
                    break;
                path.emplace_back(at, k);
                Node* n = (*at)[k];
                if (n->kind == Node::Block) {
                    at = &n->a;
                    from = 0;
                    continue;
                }
                if (ReleaseCatch(n) == reg)
                    t = n;
                break;
            }
            if (!t)
                continue;
            t->sync = true;
            t->monitor = reg;
            t->folded.push_back(seq[i]->leaf);
            for (auto b = before.rbegin(); b != before.rend(); ++b) {
                Node* moved = New(Node::Stmt);
                moved->leaf = (*b)->leaf;
                (*b)->leaf = nullptr;
                t->a.insert(t->a.begin(), moved);
            }
            const Node::Catch& c = t->catches.front();
            if (c.head)
                t->folded.push_back(c.head);
            for (Node* b : c.body)
                if (b->kind == Node::Stmt && b->leaf)
                    t->folded.push_back(b->leaf);
            t->catches.clear();
            // The releases on the ways out of the body are the block's own.
            Walk(t->a, [&](Node* b) {
                if (b->kind == Node::Stmt && b->leaf && IsMonitor(b->leaf, "synchronized-exit", reg)) {
                    t->folded.push_back(b->leaf);
                    b->leaf = nullptr;
                }
            });
            // So is a release right after the try, and right after each block laid out around it:
            // where the ways out of the body go on.
            for (auto p = path.rbegin(); p != path.rend(); ++p) {
                // Statements that cannot throw may stand between: they see no monitor.
                size_t k = p->second + 1;
                while (k < p->first->size() &&
                       (Idle((*p->first)[k]) || ((*p->first)[k]->kind == Node::Stmt && !Throws((*p->first)[k]->leaf) &&
                                                 !IsMonitor((*p->first)[k]->leaf, "synchronized-exit", reg))))
                    ++k;
                if (k == p->first->size())
                    continue;
                Node* next = (*p->first)[k];
                // The first statement of a block laid out next.
                while (next->kind == Node::Block) {
                    size_t b = 0;
                    while (b < next->a.size() && Idle(next->a[b]))
                        ++b;
                    if (b == next->a.size())
                        break;
                    next = next->a[b];
                }
                if (next->kind == Node::Stmt && IsMonitor(next->leaf, "synchronized-exit", reg)) {
                    t->folded.push_back(next->leaf);
                    next->leaf = nullptr;
                }
            }
            seq[i]->leaf = nullptr;
        }
    }

    // ----------------------------------------------------------------------------------------------
    // Reading the laid-out method closer to Java

    // A statement that runs nothing: a mark, a jump made silent, a directive's text.
    bool Idle(const Node* n) const {
        if (n->kind == Node::Mark)
            return true;
        if (n->kind != Node::Stmt)
            return false;
        if (!n->leaf || Is(n->leaf, ClassIDs::TCodeGotoDef))
            return true;
        const int32_t leaf = LeafOf(n->leaf);
        // A statement made here (a handler's exception named) stands for an instruction.
        return leaf != kNone && leaves_[static_cast<size_t>(leaf)].anchor == kNone;
    }
    int32_t LeafOf(const TCodeBlock* block) const {
        const auto at =
            std::lower_bound(leafIndex_.begin(), leafIndex_.end(), std::pair<const TCodeBlock*, int32_t>(block, kNone));
        return at != leafIndex_.end() && at->first == block ? at->second : kNone;
    }
    bool Copies(const TCodeBlock* block) const {
        const int32_t leaf = LeafOf(block);
        if (leaf == kNone)
            return false;
        const int32_t anchor = leaves_[static_cast<size_t>(leaf)].anchor;
        return anchor != kNone && g_[anchor].Text.starts_with("move-object");
    }
    bool Throws(const TCodeBlock* block) const {
        const int32_t leaf = LeafOf(block);
        return leaf != kNone && leaves_[static_cast<size_t>(leaf)].throws;
    }
    size_t LastBusy(const Seq& seq) const {
        for (size_t i = seq.size(); i-- > 0;)
            if (!Idle(seq[i]))
                return i;
        return SIZE_MAX;
    }

    struct Breakable {
        Node* node;
        bool tail;
    };
    struct Found {
        Node* jump;
        bool tail;
        std::vector<Breakable> within;
    };

    // The jumps in a sequence for which pick holds, whether each is the last thing before the
    // sequence's end (when tail), and the loops and switches around each, outermost first.
    template <class Pick>
    void Collect(Seq& seq, bool tail, std::vector<Breakable>& within, Pick pick, std::vector<Found>& found) {
        // Jumps of the kind looked for that end the sequence go where its end goes: what stands
        // before them ends the sequence as much as they do.
        size_t last = SIZE_MAX;
        for (size_t i = seq.size(); i-- > 0;) {
            if (Idle(seq[i]) || (seq[i]->kind == Node::Jump && pick(seq[i])))
                continue;
            last = i;
            break;
        }
        for (size_t i = 0; i < seq.size(); ++i) {
            Node* n = seq[i];
            const bool t = tail && (last == SIZE_MAX || i >= last);
            switch (n->kind) {
            case Node::Jump:
                if (pick(n))
                    found.push_back({n, t, within});
                break;
            case Node::If:
                Collect(n->a, t, within, pick, found);
                Collect(n->b, t, within, pick, found);
                break;
            case Node::Loop:
                within.push_back({n, t});
                Collect(n->a, false, within, pick, found);
                within.pop_back();
                break;
            case Node::Switch:
                within.push_back({n, t});
                for (Node::Case& c : n->cases)
                    Collect(c.body, t && !c.fall, within, pick, found);
                within.pop_back();
                break;
            case Node::Try:
                Collect(n->a, t, within, pick, found);
                for (Node::Catch& c : n->catches)
                    Collect(c.body, t, within, pick, found);
                break;
            case Node::Block:
                Collect(n->a, t, within, pick, found);
                break;
            default:
                break;
            }
        }
    }

    // A jump no longer needed: what stood for its line stays, silent.
    void Silence(Node* jump) {
        jump->kind = Node::Stmt;
        jump->frame = nullptr;
    }

    template <class Visit> void Walk(Seq& seq, Visit visit) {
        for (Node* n : seq) {
            visit(n);
            switch (n->kind) {
            case Node::If:
                Walk(n->a, visit);
                Walk(n->b, visit);
                break;
            case Node::Loop:
            case Node::Block:
                Walk(n->a, visit);
                break;
            case Node::Switch:
                for (Node::Case& c : n->cases)
                    Walk(c.body, visit);
                break;
            case Node::Try:
                Walk(n->a, visit);
                for (Node::Catch& c : n->catches)
                    Walk(c.body, visit);
                break;
            default:
                break;
            }
        }
    }

    // A case that ends by going into the next one runs on into it; a jump into a case from anywhere
    // else is a goto.
    void FallThroughs(Seq& body) {
        std::vector<Node*> switches;
        Walk(body, [&](Node* n) {
            if (n->kind == Node::Switch)
                switches.push_back(n);
        });
        for (Node* sw : switches) {
            for (size_t k = 0; k + 1 < sw->cases.size(); ++k) {
                std::vector<Found> found;
                std::vector<Breakable> within;
                Collect(
                    sw->cases[k].body, true, within,
                    [&](Node* j) { return j->frame == sw && j->caseIndex == static_cast<int32_t>(k + 1); }, found);
                for (const Found& f : found)
                    if (f.tail) {
                        Silence(f.jump);
                        sw->cases[k].fall = true;
                    }
            }
        }
        Walk(body, [&](Node* n) {
            if (n->kind == Node::Jump && n->caseIndex != kNone) {
                n->to = Node::To::Goto;
                n->frame = nullptr;
                n->caseIndex = kNone;
                { gotoTargets_.insert(n->block); }
            }
        });
    }

    // Every block frame goes: its jumps that end its body are left out, those leaving a loop or a
    // switch it ends with become that construct's break, any other is a goto to the label of the
    // block that follows.
    void ResolveBlocks(Seq& seq) {
        for (Node* n : seq)
            switch (n->kind) {
            case Node::If:
                ResolveBlocks(n->a);
                ResolveBlocks(n->b);
                break;
            case Node::Loop:
            case Node::Block:
                ResolveBlocks(n->a);
                break;
            case Node::Switch:
                for (Node::Case& c : n->cases)
                    ResolveBlocks(c.body);
                break;
            case Node::Try:
                ResolveBlocks(n->a);
                for (Node::Catch& c : n->catches)
                    ResolveBlocks(c.body);
                break;
            default:
                break;
            }
        for (size_t i = 0; i < seq.size(); ++i) {
            Node* block = seq[i];
            if (block->kind != Node::Block)
                continue;
            std::vector<Found> found;
            std::vector<Breakable> within;
            Collect(
                block->a, true, within, [block](Node* j) { return j->frame == block && j->to == Node::To::Break; },
                found);
            bool kept = false;
            for (const Found& f : found) {
                if (f.tail) {
                    Silence(f.jump);
                } else if (!f.within.empty() && f.within.front().tail &&
                           (f.within.front().node->kind == Node::Loop || f.within.size() == 1)) {
                    f.jump->frame = f.within.front().node;
                } else {
                    // Leaving from the middle: the block stays, labelled, and the jump breaks out of it.
                    kept = true;
                }
            }
            if (kept) {
                block->label = LabelOf(block->block);
                continue;
            }
            Seq body = std::move(block->a);
            seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i));
            seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(i), body.begin(), body.end());
            --i; // the body's own blocks are already gone; look at what now stands here
        }
    }

    bool Completes(Seq& seq) {
        const size_t last = LastBusy(seq);
        if (last == SIZE_MAX)
            return true;
        Node* n = seq[last];
        switch (n->kind) {
        case Node::Jump:
            return false;
        case Node::Stmt:
            return !Is(n->leaf, ClassIDs::TCodeReturnDef) && !Is(n->leaf, ClassIDs::TCodeThrowDef);
        case Node::If:
            return n->b.empty() || Completes(n->a) || Completes(n->b);
        case Node::Loop: {
            if (!n->endless)
                return true;
            bool leaves = false;
            Walk(n->a, [&](Node* j) {
                leaves = leaves || (j->kind == Node::Jump && j->to == Node::To::Break && j->frame == n);
            });
            return leaves;
        }
        case Node::Try: {
            bool any = Completes(n->a);
            for (Node::Catch& c : n->catches)
                any = any || Completes(c.body);
            return any;
        }
        case Node::Block: {
            bool leaves = Completes(n->a);
            Walk(n->a, [&](Node* j) {
                leaves = leaves || (j->kind == Node::Jump && j->to == Node::To::Break && j->frame == n);
            });
            return leaves;
        }
        default:
            return true;
        }
    }

    // Whether the sequence does nothing but that jump.
    bool JumpTo(const Seq& seq, const Node* frame, Node::To to) const {
        const Node* only = nullptr;
        for (const Node* n : seq) {
            if (Idle(n))
                continue;
            if (only)
                return false;
            only = n;
        }
        return only && only->kind == Node::Jump && only->to == to && only->frame == frame;
    }

    void Shapes(Seq& seq) {
        for (size_t i = 0; i < seq.size(); ++i) {
            Node* n = seq[i];
            switch (n->kind) {
            case Node::If: {
                Shapes(n->a);
                Shapes(n->b);
                const bool thenBusy = LastBusy(n->a) != SIZE_MAX;
                const bool elseBusy = LastBusy(n->b) != SIZE_MAX;
                if (!thenBusy && elseBusy) {
                    n->cond.expr.Negate();
                    std::swap(n->a, n->b);
                }
                if (LastBusy(n->b) != SIZE_MAX && !Completes(n->a)) {
                    // The rest runs only where the if's part does not leave: it goes after the if.
                    Seq rest = std::move(n->b);
                    n->b.clear();
                    seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.begin(), rest.end());
                    i += rest.size();
                }
                break;
            }
            case Node::Loop:
                Shapes(n->a);
                LoopShape(n);
                break;
            case Node::Switch:
                for (Node::Case& c : n->cases) {
                    Shapes(c.body);
                    // A case's own break at its end is the one every case prints.
                    if (!c.fall) {
                        std::vector<Found> found;
                        std::vector<Breakable> within;
                        Collect(
                            c.body, true, within, [n](Node* j) { return j->frame == n && j->to == Node::To::Break; },
                            found);
                        for (const Found& f : found)
                            if (f.tail && f.within.empty())
                                Silence(f.jump);
                    }
                }
                break;
            case Node::Try:
                Shapes(n->a);
                for (Node::Catch& c : n->catches)
                    Shapes(c.body);
                break;
            case Node::Block:
                Shapes(n->a);
                break;
            default:
                break;
            }
        }
    }

    // A continue at the end of the body is the loop's own way round.
    void SilenceTailContinues(Node* loop) {
        std::vector<Found> found;
        std::vector<Breakable> within;
        Collect(
            loop->a, true, within, [loop](Node* j) { return j->frame == loop && j->to == Node::To::Continue; }, found);
        for (const Found& f : found)
            if (f.tail)
                Silence(f.jump);
    }

    void LoopShape(Node* loop) {
        if (!loop->endless)
            return;
        SilenceTailContinues(loop);
        Seq& body = loop->a;
        // while (c) { ... }: the body starts with the test that leaves.
        size_t first = 0;
        while (first < body.size() && Idle(body[first]))
            ++first;
        if (first < body.size() && body[first]->kind == Node::If) {
            Node* test = body[first];
            // while (true) { if (c) { ... } else { break; } }, or its else put after the if.
            const size_t last = LastBusy(body);
            const bool thenLoops = JumpTo(test->b, loop, Node::To::Break) && last == first;
            const bool thenLoopsAfter =
                LastBusy(test->b) == SIZE_MAX && last != first &&
                JumpTo(Seq(body.begin() + static_cast<std::ptrdiff_t>(first) + 1, body.end()), loop, Node::To::Break);
            if (thenLoops || thenLoopsAfter) {
                loop->cond = test->cond;
                loop->endless = false;
                Seq keep(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(first));
                keep.insert(keep.end(), test->a.begin(), test->a.end());
                AbsorbJumps(test->b, keep);
                if (thenLoopsAfter)
                    AbsorbJumps(Seq(body.begin() + static_cast<std::ptrdiff_t>(first) + 1, body.end()), keep);
                body = std::move(keep);
                SilenceTailContinues(loop);
                return;
            }
            if (JumpTo(test->a, loop, Node::To::Break) && LastBusy(test->b) == SIZE_MAX) {
                loop->cond = test->cond;
                loop->cond.expr.Negate();
                loop->endless = false;
                Seq rest(body.begin() + static_cast<std::ptrdiff_t>(first) + 1, body.end());
                Seq keep(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(first));
                AbsorbJumps(test->a, keep);
                keep.insert(keep.end(), rest.begin(), rest.end());
                body = std::move(keep);
                SilenceTailContinues(loop);
                return;
            }
        }
        // do { ... } while (c);: the body ends with the test that goes round, and nothing else goes
        // round (a continue would test first).
        const size_t last = LastBusy(body);
        if (last != SIZE_MAX && body[last]->kind == Node::If) {
            Node* test = body[last];
            bool otherRound = false;
            for (size_t i = 0; i < last; ++i) {
                Seq one{body[i]};
                Walk(one, [&](Node* j) {
                    otherRound =
                        otherRound || (j->kind == Node::Jump && j->to == Node::To::Continue && j->frame == loop);
                });
            }
            if (!otherRound && JumpTo(test->a, loop, Node::To::Break) && LastBusy(test->b) == SIZE_MAX) {
                loop->cond = test->cond;
                loop->cond.expr.Negate();
                loop->endless = false;
                loop->form = TCodeLoopDef::TestLast;
                Seq keep(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(last));
                AbsorbJumps(test->a, keep);
                keep.insert(keep.end(), body.begin() + static_cast<std::ptrdiff_t>(last) + 1, body.end());
                body = std::move(keep);
            }
        }
    }

    // The jumps a loop's test made take their lines to the loop: kept, silent.
    void AbsorbJumps(const Seq& from, Seq& into) {
        for (Node* n : from) {
            if (n->kind == Node::Jump)
                Silence(n);
            into.push_back(n);
        }
    }

    // A break or continue that leaves a loop past an inner loop or switch names the loop it leaves.
    void Labels(Seq& seq, std::vector<Node*> within) {
        for (Node* n : seq) {
            switch (n->kind) {
            case Node::Jump: {
                if (n->to == Node::To::Goto || !n->frame)
                    break;
                Node* innermost = nullptr;
                for (auto it = within.rbegin(); it != within.rend() && !innermost; ++it)
                    if ((*it)->kind == Node::Loop || (n->to == Node::To::Break && (*it)->kind == Node::Switch))
                        innermost = *it;
                if (n->frame->kind == Node::Block) {
                    // A plain block is left only by its name.
                    n->label = n->frame->label;
                    break;
                }
                if (innermost == n->frame)
                    break;
                if (n->frame->kind == Node::Switch) {
                    // A switch prints no label: a break past a loop in it goes to the block after it.
                    n->to = Node::To::Goto;
                    n->frame = nullptr;
                    { gotoTargets_.insert(n->block); }
                    break;
                }
                n->frame->label = LabelOf(n->frame->block);
                n->label = n->frame->label;
                break;
            }
            case Node::If:
                Labels(n->a, within);
                Labels(n->b, within);
                break;
            case Node::Loop:
            case Node::Switch: {
                within.push_back(n);
                if (n->kind == Node::Loop)
                    Labels(n->a, within);
                else
                    for (Node::Case& c : n->cases)
                        Labels(c.body, within);
                within.pop_back();
                break;
            }
            case Node::Try:
                Labels(n->a, within);
                for (Node::Catch& c : n->catches)
                    Labels(c.body, within);
                break;
            case Node::Block:
                Labels(n->a, within);
                break;
            default:
                break;
            }
        }
    }

    AnsiString LabelOf(int32_t b) const {
        const int32_t at = b == kNone ? kNone : bbs_[static_cast<size_t>(b)].first;
        for (const MethodGraph::Label& label : g_.Labels())
            if (label.At == at)
                return AnsiString(label.Name);
        const uint32_t line = at == kNone ? g_.EndLine() : g_[at].Line;
        return "label_" + std::to_string(line);
    }

    // ----------------------------------------------------------------------------------------------
    // Linear: smali order, a goto for every jump not to the next block

    Seq LinearBody() {
        const auto nb = static_cast<int32_t>(bbs_.size());
        Seq out;
        const auto jumpTo = [&](Seq& into, int32_t to, TCodeBlock* marker) {
            Node* node = New(Node::Jump);
            node->to = Node::To::Goto;
            node->block = to;
            node->leaf = marker;
            into.push_back(node);
            gotoTargets_.insert(to);
        };
        Prologue(out);
        Node* open = nullptr;
        int32_t openList = kNone;
        for (int32_t b = 0; b < nb; ++b) {
            BB& bb = bbs_[static_cast<size_t>(b)];
            // Consecutive blocks of one handler list share a try; blocks that cannot throw join it.
            if (bb.hl != kAnyHandlers && bb.hl != openList) {
                open = nullptr;
                openList = kNone;
                if (bb.hl >= 0) {
                    open = New(Node::Try);
                    openList = bb.hl;
                    const auto& list = g_.HandlerLists()[static_cast<size_t>(bb.hl)];
                    for (size_t h = 0; h < list.size();) {
                        Node::Catch c;
                        const int32_t target = list[h].Target;
                        while (h < list.size() && list[h].Target == target) {
                            c.classes.push_back(list[h].Type);
                            c.directives.push_back(list[h].DirectiveLine);
                            ++h;
                        }
                        jumpTo(c.body, target < 0 ? kNone : g_[target].Block, nullptr);
                        open->catches.push_back(std::move(c));
                    }
                    out.push_back(open);
                }
            }
            Seq& into = open ? open->a : out;
            Node* mark = New(Node::Mark);
            mark->block = b;
            into.push_back(mark);
            for (int32_t l : bb.stmts) {
                TCodeBlock* block = leaves_[static_cast<size_t>(l)].block;
                if (Is(block, ClassIDs::TCodeCatchBlockDef))
                    block = ExceptionStatement(static_cast<TCodeCatchBlockDef*>(block));
                if (block)
                    into.push_back(StmtOf(block));
            }
            TCodeBlock* marker = bb.marker == kNone ? nullptr : leaves_[static_cast<size_t>(bb.marker)].block;
            const int32_t next = b + 1 < nb ? b + 1 : kNone;
            switch (bb.term) {
            case BB::Fall:
                if (bb.t != next)
                    jumpTo(into, bb.t, nullptr);
                break;
            case BB::Jump:
                if (bb.t == next)
                    into.push_back(StmtOf(marker));
                else
                    jumpTo(into, bb.t, marker);
                break;
            case BB::Test: {
                Node* node = New(Node::If);
                node->cond = bb.cond;
                node->cond.expr.Negate();
                jumpTo(node->a, bb.f, nullptr);
                into.push_back(node);
                if (bb.t != next)
                    jumpTo(into, bb.t, nullptr);
                break;
            }
            case BB::Switch: {
                Node* node = New(Node::Switch);
                node->leaf = marker;
                for (const auto& [keys, to] : bb.cases) {
                    Node::Case c;
                    c.keys = keys;
                    jumpTo(c.body, to, nullptr);
                    node->cases.push_back(std::move(c));
                }
                into.push_back(node);
                if (bb.otherwise != next)
                    jumpTo(into, bb.otherwise, nullptr);
                break;
            }
            case BB::Exit:
                break;
            }
        }
        Node* end = New(Node::Mark);
        end->block = kNone;
        out.push_back(end);
        return out;
    }

    // A handler's catch block of the flat read, outside a catch: the exception it names becomes a
    // statement ("v0 = exception;"); nothing when it names none.
    TCodeBlock* ExceptionStatement(TCodeCatchBlockDef* head) {
        consumed_.push_back(head);
        if (head->ExceptVar().empty()) {
            // A move-exception that names no register stays as it is written.
            const int32_t leaf = LeafOf(head);
            const int32_t anchor = leaf == kNone ? kNone : leaves_[static_cast<size_t>(leaf)].anchor;
            if (anchor == kNone)
                return nullptr;
            auto* text = file_.New<TCodeUnDeCompDef>();
            text->SetCode(g_[anchor].Text);
            file_.Stand(text, head->SmaliLines());
            made_.push_back(text);
            return text;
        }
        auto* def = file_.New<TCodeVarDef>();
        def->SetVarName(head->ExceptVar());
        def->SetValue("exception");
        file_.Stand(def, head->SmaliLines());
        made_.push_back(def);
        return def;
    }

    // ----------------------------------------------------------------------------------------------
    // The blocks

    CodeText AtomText(const TCodeTestExpr::Item& item) const {
        for (TCodeConditionDef* marker : markerIndex_)
            if (marker->SmaliLines().Contains(item.Line)) {
                if (!item.TrueWhenJump)
                    return marker->ConditionStatementCode();
                const auto jump = file_.JumpTexts.find(item.Line);
                return jump == file_.JumpTexts.end() ? "!(" + marker->ConditionStatementCode() + ")" : jump->second;
            }
        return CodeText("?");
    }

    CodeText Render(const TCodeTestExpr& expr) const {
        struct Part {
            CodeText text;
            TCodeTestExpr::Op op;
        };
        std::vector<Part> stack;
        for (const TCodeTestExpr::Item& item : expr.Items) {
            if (item.What == TCodeTestExpr::Op::Test) {
                stack.push_back({AtomText(item), item.What});
                continue;
            }
            if (stack.size() < 2)
                return CodeText("?");
            Part right = std::move(stack.back());
            stack.pop_back();
            Part left = std::move(stack.back());
            stack.pop_back();
            const auto wrap = [&item](Part& p) {
                if (p.op != TCodeTestExpr::Op::Test && p.op != item.What)
                    p.text = "(" + p.text + ")";
            };
            wrap(left);
            wrap(right);
            stack.push_back(
                {left.text + (item.What == TCodeTestExpr::Op::And ? " && " : " || ") + right.text, item.What});
        }
        return stack.size() == 1 ? stack.front().text : CodeText("?");
    }

    static AnsiString KeyText(int32_t key) {
        char text[24];
        const int64_t value = key;
        std::snprintf(text, sizeof text, "%s0x%llx", value < 0 ? "-" : "",
                      static_cast<unsigned long long>(value < 0 ? -value : value));
        return text;
    }

    void Build(Seq& body) {
        for (size_t c = 0; c < nodes_.size(); ++c)
            for (size_t k = 0; k < (c + 1 == nodes_.size() ? nodesUsed_ : kNodeChunk); ++k)
                for (TCodeConditionDef* marker : nodes_[c][k].cond.markers)
                    markerIndex_.push_back(marker);
        for (const BB& bb : bbs_)
            for (TCodeConditionDef* marker : bb.cond.markers)
                markerIndex_.push_back(marker);
        // The pieces that stand between the segments (a handler's catch block, with what it holds)
        // are put aside, each on its own; the pieces are laid out after the segments, which then go
        // with the pieces no one took (the tests' blocks, whose lines their conditions now stand
        // for, the labels' and the handlers' taken in elsewhere).
        limbo_ = file_.New<TCodeTempConditionBlock>();
        for (TCodeBlock* segment : segments_)
            if (segment->Parent() == method_ && !Is(segment, ClassIDs::TCodeTempConditionBlock)) {
                while (TDoubleDirLinkListItem* held = segment->First())
                    limbo_->AppendItem(held);
                limbo_->AppendItem(segment);
            }
        method_->SetReturnLabel(nullptr);
        Materialize(body, method_);
        for (TCodeBlock* segment : segments_)
            if (segment->Parent() == method_ && Is(segment, ClassIDs::TCodeTempConditionBlock))
                file_.Remove(segment);
        file_.Remove(limbo_);
        SettleSilentJumps(method_);
        // What was made now lies in the tree, which owns it.
        made_.clear();
    }

    TCodeBlock* LabelBlock(int32_t b) {
        auto* label = file_.New<TCodeLabelDef>();
        label->SetCodeLabel(LabelOf(b));
        label->SetShown(true);
        return label;
    }

    void Materialize(Seq& seq, TCodeBlock* into) {
        for (Node* n : seq) {
            switch (n->kind) {
            case Node::Stmt:
                if (n->leaf) {
                    into->AddCode(n->leaf);
                    if (auto* jump = As<TCodeGotoDef>(n->leaf))
                        jump->SetShown(false);
                }
                break;
            case Node::Mark:
                if (gotoTargets_.count(n->block) && !labelled_.count(n->block)) {
                    labelled_.insert(n->block);
                    into->AddCode(LabelBlock(n->block));
                }
                break;
            case Node::If: {
                auto* condition = file_.New<TCodeConditionDef>();
                Fold(n->cond, condition);
                condition->SetConditionStatement(Render(n->cond.expr));
                condition->Tests() = n->cond.expr;
                into->AddCode(condition);
                auto* then = file_.New<TCodeConditionBranchDef>();
                condition->AddCode(then);
                Materialize(n->a, then);
                if (LastBusy(n->b) != SIZE_MAX) {
                    auto* otherwise = file_.New<TCodeConditionBranchDef>();
                    condition->AddCode(otherwise);
                    Materialize(n->b, otherwise);
                } else {
                    // An else that runs nothing goes on after the if: what it holds stands there.
                    Materialize(n->b, into);
                }
                break;
            }
            case Node::Loop: {
                auto* loop = file_.New<TCodeLoopDef>();
                if (n->endless) {
                    loop->SetLoopJudge("true");
                } else {
                    Fold(n->cond, loop);
                    loop->SetLoopJudge(Render(n->cond.expr));
                    loop->Tests() = n->cond.expr;
                }
                loop->SetLoopForm(n->form);
                loop->SetLoopLabel(n->label);
                into->AddCode(loop);
                Materialize(n->a, loop);
                break;
            }
            case Node::Switch: {
                auto* sw = static_cast<TCodeConditionDef*>(n->leaf);
                into->AddCode(sw);
                for (Node::Case& c : n->cases) {
                    auto* branch = file_.New<TCodeConditionBranchDef>();
                    // Keys that go where the default goes need no case of their own.
                    AnsiString keys;
                    if (c.otherwise)
                        keys = "default";
                    else
                        for (int32_t key : c.keys)
                            keys += (keys.empty() ? "" : ", ") + KeyText(key);
                    branch->SetCaseStatement(keys);
                    branch->SetFallThrough(c.fall);
                    sw->AddCode(branch);
                    Materialize(c.body, branch);
                }
                break;
            }
            case Node::Try: {
                if (n->sync) {
                    auto* sync = file_.New<TCodeSynchronizedDef>();
                    sync->SetObjName(n->monitor);
                    for (TCodeBlock* leaf : n->folded)
                        sync->AddSmaliLines(leaf->SmaliLines(), &file_.Quiet);
                    into->AddCode(sync);
                    Materialize(n->a, sync);
                    break;
                }
                auto* tryBlock = file_.New<TCodeTryBlockDef>();
                // "try {" stands for the label that opens the try range where it begins.
                if (n->block != kNone)
                    for (const MethodGraph::Label& label : g_.Labels())
                        if (label.At == bbs_[static_cast<size_t>(n->block)].first &&
                            label.Name.starts_with("try_start_")) {
                            tryBlock->SetCodeLabel(label.Name);
                            tryBlock->AddSmaliLine(label.Line, &file_.Quiet);
                            break;
                        }
                into->AddCode(tryBlock);
                Materialize(n->a, tryBlock);
                for (Node::Catch& c : n->catches) {
                    TCodeCatchBlockDef* head =
                        c.head ? static_cast<TCodeCatchBlockDef*>(c.head) : file_.New<TCodeCatchBlockDef>();
                    for (std::string_view cls : c.classes)
                        head->AddExceptClass(cls);
                    for (uint32_t line : c.directives)
                        head->AddSmaliLine(line, &file_.Quiet);
                    into->AddCode(head);
                    Materialize(c.body, head);
                }
                break;
            }
            case Node::Jump: {
                auto* jump = n->leaf ? static_cast<TCodeGotoDef*>(n->leaf) : file_.New<TCodeGotoDef>();
                jump->SetShown(true);
                if (n->to == Node::To::Goto) {
                    jump->SetJumpKind(TCodeJumpKind::Goto);
                    jump->SetCodeLabel(LabelOf(n->block));
                } else {
                    jump->SetJumpKind(n->to == Node::To::Break ? TCodeJumpKind::Break : TCodeJumpKind::Continue);
                    jump->SetCodeLabel(n->label);
                }
                into->AddCode(jump);
                break;
            }
            case Node::Block: {
                // "label: {" ... "}", left by "break label;".
                auto* block = file_.New<TCodeLabelDef>();
                block->SetCodeLabel(n->label);
                block->SetShown(true);
                into->AddCode(block);
                Materialize(n->a, block);
                break;
            }
            }
        }
    }

    void Fold(const Cond& cond, TCodeBlock* into) {
        for (TCodeConditionDef* marker : cond.markers)
            into->AddSmaliLines(marker->SmaliLines(), &file_.Quiet);
    }

    // A jump left silent stands for its line with the structure that does what it did: the else
    // that the jump at the end of an if's part skips, the loop that it goes round, the case it ends.
    void SettleSilentJumps(TCodeBlock* root) {
        std::vector<TCodeGotoDef*> silent;
        for (TDoubleDirLinkListItem* node = root; node; node = node->NextInSubtree(root))
            if (auto* jump = As<TCodeGotoDef>(node); jump && !jump->Shown())
                silent.push_back(jump);
        for (TCodeGotoDef* jump : silent) {
            TCodeBlock* parent = TCodeBlock::AsCode(jump->Parent());
            TCodeBlock* host = nullptr;
            if (auto* branch = As<TCodeConditionBranchDef>(parent)) {
                auto* condition = As<TCodeConditionDef>(branch->Parent());
                if (condition && condition->ConditionSwitch())
                    host = branch;
                else if (branch->Next())
                    host = TCodeBlock::AsCode(branch->Next());
                else if (branch->Prev())
                    host = branch;
                else
                    host = condition;
            } else if (As<TCodeLoopDef>(parent)) {
                host = parent;
            }
            if (host)
                file_.FoldInto(jump, host);
        }
    }

    FileTranslation& file_;
    const MethodGraph& g_;
    TCodeMethodDef* method_;
    std::vector<Leaf> leaves_;
    std::vector<int32_t> prologue_;
    std::vector<std::pair<const TCodeBlock*, int32_t>> leafIndex_; // sorted once gathered
    std::vector<TCodeBlock*> segments_;
    std::vector<TCodeBlock*> labelMarkers_;
    std::vector<BB> bbs_;
    bool offEnd_ = false;
    bool failed_ = false;
    int emitDepth_ = 0;
    int32_t entry_ = 0;
    std::vector<int32_t> rpo_, idom_, pre_, post_, depth_, placed_;
    // The blocks laid out after each block's construct.
    std::vector<std::vector<int32_t>> placedAt_;
    std::vector<std::vector<int32_t>> children_;
    std::vector<uint8_t> header_;
    std::vector<std::vector<uint8_t>> loop_;
    std::vector<Region> regions_;
    std::vector<std::vector<MethodGraph::Handler>> sharedLists_;
    std::vector<int32_t> spread_; // per list: how many blocks its one try holds beyond those it covers
    BlockValues handlerOf_;
    BlockFlags sharedHandlers_;
    std::vector<std::vector<int32_t>> caseHeadsOf_;
    BlockFlags emitted_, caseHeads_, gotoTargets_, labelled_;
    std::vector<TCodeBlock*> consumed_;
    std::vector<TCodeConditionDef*> markerIndex_;
    // The nodes laid out, in chunks that stay where they are.
    static constexpr size_t kNodeChunk = 32;
    std::vector<std::unique_ptr<Node[]>> nodes_;
    size_t nodesUsed_ = 0;
    TCodeBlock* limbo_ = nullptr;
    std::vector<TCodeBlock*> made_;
};

// The instructions a block stands for, in order, into found.
void InstructionsOf(const TCodeBlock* block, const MethodGraph& g, std::vector<int32_t>& found) {
    found.clear();
    block->SmaliLines().ForEachRange([&](const TSmaliLineRange& range) {
        for (uint32_t line = std::max(range.First, g.MethodLine() + 1); line <= range.Last && line < g.EndLine();
             ++line)
            if (const int32_t i = g.At(line); i >= 0)
                found.push_back(i);
    });
}

bool TakeApartTree(FileTranslation& file, const MethodGraph& g) {
    TCodeMethodDef* method = file.MethodDef;
    if (!method || !file.TestsTakenApart)
        return false;
    struct Piece {
        enum Kind : uint8_t { Keep, Test, Jump, Catch } kind;
        TCodeBlock* block;
        uint32_t key;
        int32_t insn = -1;
    };
    std::vector<Piece> pieces;
    std::vector<TCodeBlock*> switches;
    std::vector<uint8_t> owned(static_cast<size_t>(g.Size()), 0);
    const auto own = [&](int32_t i) {
        if (owned[static_cast<size_t>(i)])
            return false;
        owned[static_cast<size_t>(i)] = 1;
        return true;
    };
    const auto jumps = [&](const TCodeBlock* block, const std::vector<int32_t>& insns) {
        for (int32_t i : insns)
            if (g[i].What == MethodGraph::Kind::Goto)
                pieces.push_back({Piece::Jump, const_cast<TCodeBlock*>(block), g[i].Line, i});
    };
    const auto lastLine = [](const TCodeBlock* block) {
        return block->SmaliLines().Empty() ? 0u : block->SmaliLines().Last();
    };
    std::vector<int32_t> insns;
    for (TDoubleDirLinkListItem* node = method->First(); node; node = node->NextInSubtree(method)) {
        TCodeBlock* block = TCodeBlock::AsCode(node);
        if (!block)
            continue;
        InstructionsOf(block, g, insns);
        for (int32_t i : insns)
            if (!own(i))
                return false;
        switch (block->ClassID()) {
        case ClassIDs::TCodeSynchronizedDef:
            return false;
        case ClassIDs::TCodeConditionDef:
        case ClassIDs::TCodeLoopDef: {
            auto* condition = As<TCodeConditionDef>(block);
            if (condition && condition->ConditionSwitch()) {
                int32_t point = -1;
                for (int32_t i : insns)
                    if (g[i].What == MethodGraph::Kind::Switch)
                        point = i;
                    else if (g[i].What != MethodGraph::Kind::Goto)
                        return false;
                if (point < 0)
                    return false;
                jumps(block, insns);
                pieces.push_back({Piece::Keep, block, g[point].Line});
                switches.push_back(block);
                break;
            }
            const TCodeTestExpr& tests = condition ? condition->Tests() : static_cast<TCodeLoopDef*>(block)->Tests();
            if (tests.Empty())
                return false;
            // Each instruction of the condition is one of its tests', or a jump.
            std::vector<int32_t> covered;
            for (const TCodeTestExpr::Item& item : tests.Items) {
                if (item.What != TCodeTestExpr::Op::Test)
                    continue;
                const auto record = file.TestRecords.find(item.Line);
                if (record == file.TestRecords.end())
                    return false;
                pieces.push_back({Piece::Test, block, item.Line});
                // What the test took in runs where it does.
                const int32_t test = g.At(item.Line);
                bool apart = test >= 0;
                record->second.Lines.ForEachRange([&](const TSmaliLineRange& range) {
                    for (uint32_t line = range.First; line <= range.Last; ++line)
                        if (const int32_t i = g.At(line); i >= 0) {
                            covered.push_back(i);
                            apart = apart && g[i].Block == g[test].Block;
                        }
                });
                if (!apart)
                    return false;
            }
            for (int32_t i : insns)
                if (g[i].What != MethodGraph::Kind::Goto &&
                    std::find(covered.begin(), covered.end(), i) == covered.end())
                    return false;
            jumps(block, insns);
            break;
        }
        case ClassIDs::TCodeCatchBlockDef: {
            int32_t caught = -1;
            for (int32_t i : insns)
                if (g[i].What != MethodGraph::Kind::Goto)
                    caught = i;
            jumps(block, insns);
            pieces.push_back({Piece::Catch, block, caught >= 0 ? g[caught].Line : block->SmaliLines().First()});
            break;
        }
        case ClassIDs::TCodeTempConditionBlock:
        case ClassIDs::TCodeConditionBranchDef:
        case ClassIDs::TCodeTryBlockDef:
        case ClassIDs::TCodeSwitchLabels:
            for (int32_t i : insns)
                if (g[i].What != MethodGraph::Kind::Goto)
                    return false;
            jumps(block, insns);
            // A switch's table that no switch took in (one the file ended inside) still stands for
            // its lines; what it holds are pieces of their own.
            if (Is(block, ClassIDs::TCodeSwitchLabels)) {
                pieces.push_back({Piece::Keep, block, block->SmaliLines().First()});
                switches.push_back(block);
            }
            break;
        case ClassIDs::TCodeGotoDef:
            for (int32_t i : insns)
                if (g[i].What != MethodGraph::Kind::Goto)
                    return false;
            pieces.push_back({Piece::Keep, block, lastLine(block)});
            break;
        default: {
            // A statement: its instructions in one basic block, none of them a test, a jump or a switch.
            int32_t anchor = -1;
            for (int32_t i : insns) {
                if (g[i].What == MethodGraph::Kind::Test || g[i].What == MethodGraph::Kind::Switch ||
                    g[i].What == MethodGraph::Kind::Goto)
                    return false;
                if (anchor >= 0 && g[i].Block != g[anchor].Block) {
                    return false;
                }
                anchor = i;
            }
            if (block->First())
                return false;
            pieces.push_back({Piece::Keep, block, anchor >= 0 ? g[anchor].Line : lastLine(block)});
            break;
        }
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.key < b.key; });
    auto* segment = file.New<TCodeTempConditionBlock>();
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
        case Piece::Keep:
            segment->AppendItem(piece.block);
            if (auto* jump = As<TCodeGotoDef>(piece.block))
                jump->SetShown(false);
            break;
        case Piece::Test: {
            const FileTranslation::TestRecord& record = file.TestRecords[piece.key];
            auto* marker = file.New<TCodeConditionDef>();
            marker->SetConditionStatement(record.FallThrough);
            file.Stand(marker, record.Lines);
            file.JumpTexts[piece.key] = record.Jump;
            segment->AppendItem(marker);
            break;
        }
        case Piece::Jump: {
            auto* jump = file.New<TCodeGotoDef>();
            jump->SetCodeLabel("");
            file.Stand(jump, SmaliLineSet());
            jump->AddSmaliLine(piece.key, &file.Quiet);
            segment->AppendItem(jump);
            break;
        }
        case Piece::Catch: {
            auto* head = file.New<TCodeCatchBlockDef>();
            head->SetExceptVar(static_cast<TCodeCatchBlockDef*>(piece.block)->ExceptVar());
            head->SetCodeLabel(static_cast<TCodeCatchBlockDef*>(piece.block)->CodeLabel());
            file.Stand(head, piece.block->SmaliLines());
            segment->AppendItem(head);
            break;
        }
        }
    }
    // What is left of the old tree is structure that stands for nothing any more. (The pieces a
    // table held went to the segment after it.)
    for (TCodeBlock* sw : switches)
        while (TDoubleDirLinkListItem* child = sw->Last())
            GlobalObjPool().ReturnObj(child, file.Requester);
    method->SetReturnLabel(nullptr);
    while (TDoubleDirLinkListItem* child = method->Last())
        GlobalObjPool().ReturnObj(child, file.Requester);
    method->AppendItem(segment);
    return true;
}

} // namespace

bool TakeApart(FileTranslation& File, const MethodGraph& Graph) {
    return TakeApartTree(File, Graph);
}

bool BuildStructure(FileTranslation& File, const MethodGraph& Graph) {
    return Layout(File, Graph).Structure();
}

bool BuildLinear(FileTranslation& File, const MethodGraph& Graph) {
    return Layout(File, Graph).Linear();
}

} // namespace kestrin
