/*
 * Works out, for one method already split into instructions and basic blocks, which values its
 * registers hold and how they can be written as Java expressions. Definitions share one numbering,
 * instructions first and then parameters, and the passes pass results on through tables in a
 * single MethodFlow. Reaching definitions come first, and definitions seen by a common read are
 * merged into variables. Names and types are then attached to those variables, and finally values
 * are assigned to the instruction whose expression absorbs them. AnalyseMethod fills in the
 * registers and instructions before starting the passes, whose order matters because later ones
 * read the tables of earlier ones.
 */
#include "decompiler/JavaMethod.h"

#include "smali/unitSmaliCommonFunc.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace kestrin::java {

// Gives a definition when it is the sole one that can reach the read. A read where two branches
// meet has two entries and yields kNoDef, as does a K past the reads or a read with no known
// definition, so callers need one test for the three cases. Reaching must be filled first.
DefId MethodFlow::OnlyDef(int32_t Insn, size_t K) const {
    const auto& reads = Reaching[static_cast<size_t>(Insn)];
    if (K >= reads.size() || reads[K].size() != 1)
        return kNoDef;
    return reads[K].front();
}

// The first definition is enough, because Webs joins the definitions that reach one read into a
// single variable. The answer is -1 for a read out of range or without a definition. It needs both
// Reaching and VariableOf.
int32_t MethodFlow::VariableRead(int32_t Insn, size_t K) const {
    const auto& reads = Reaching[static_cast<size_t>(Insn)];
    if (K >= reads.size() || reads[K].empty())
        return -1;
    return VariableOf[static_cast<size_t>(reads[K].front())];
}

namespace {

// A fixed-size set of definition numbers, kept as words so that the data flow can merge whole sets
// quickly. Indexes are not checked, and two sets that are combined must have been built for the
// same size.
class Bits {
public:
    // Rounds up to whole words: 64 bits take (64 + 63) / 64 = 1 word, 65 bits take 2.
    explicit Bits(size_t n = 0) : words_((n + 63) / 64, 0) {}
    void Set(size_t i) { words_[i / 64] |= uint64_t{1} << (i % 64); }
    bool Test(size_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }
    // this |= o; whether anything changed.
    bool Or(const Bits& o) {
        bool changed = false;
        for (size_t w = 0; w < words_.size(); ++w) {
            const uint64_t v = words_[w] | o.words_[w];
            // Once true it stays true, while the loop still merges the remaining words. The
            // worklist in Reach relies on this answer to know when a block must be visited again.
            changed = changed || v != words_[w];
            words_[w] = v;
        }
        return changed;
    }
    // Removes from this set the members of o, which is how the definitions a block overwrites are
    // dropped.
    void AndNot(const Bits& o) {
        for (size_t w = 0; w < words_.size(); ++w)
            words_[w] &= ~o.words_[w];
    }

private:
    std::vector<uint64_t> words_;
};

// Disjoint sets of definition numbers, with each number starting as its own root.
struct UnionFind {
    std::vector<int32_t> parent;
    explicit UnionFind(int32_t n) : parent(static_cast<size_t>(n)) { std::iota(parent.begin(), parent.end(), 0); }
    int32_t Find(int32_t x) {
        while (parent[static_cast<size_t>(x)] != x) {
            // Points x at its grandparent while walking up, so later searches take shorter paths.
            // It changes parent links but not which set a number belongs to.
            parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
            x = parent[static_cast<size_t>(x)];
        }
        return x;
    }
    void Join(int32_t a, int32_t b) {
        a = Find(a);
        b = Find(b);
        // The smaller root wins, so a set's root is its lowest definition number: joining 5 and 2
        // makes 2 the parent of 5. Joining two members of one set does nothing.
        if (a != b)
            parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

// The registers a definition writes: one, or a pair.
bool Writes(const Insn& in, int32_t reg) {
    return in.Dest == reg || (in.DestKind == Kind::Wide && in.Dest + 1 == reg);
}

// Turns the operand word of an instruction into a one-letter type descriptor. Words that leave the
// type open, such as "object" and "wide", give an empty string, which the type passes take as "not
// known here".
std::string PrimitiveOfOperand(std::string_view operand) {
    if (operand == "int")
        return "I";
    if (operand == "long")
        return "J";
    if (operand == "float")
        return "F";
    if (operand == "double")
        return "D";
    if (operand == "boolean")
        return "Z";
    if (operand == "byte")
        return "B";
    if (operand == "char")
        return "C";
    if (operand == "short")
        return "S";
    return {};
}

// Runs the passes over one MethodFlow, which it changes in place. Graph and Insns must be set
// before construction, since the instruction count is taken then. A number below that count, n_,
// is the instruction that defines a value, and n_ + p is parameter p: with 10 instructions,
// definition 11 is the second parameter.
class Analysis {
public:
    Analysis(MethodFlow& f) : f_(f), g_(*f.Graph), n_(static_cast<int32_t>(f.Insns.size())) {}

    // Constructors and Fills ask for single definitions, so they follow Reach. DebugNames needs
    // the variables from Webs, and comes before Types, which keeps a type already set, and before
    // Inline, which leaves named variables alone. Types looks through Partner to type a
    // move-result. Constants comes last because it skips what Inline has already placed.
    void Run(std::string_view body) {
        Partners();
        Reach();
        Webs();
        Constructors();
        Fills(body);
        DebugNames(body);
        Types();
        Inline();
        Constants();
    }

private:
    // A move-result takes the result of the call or filled array right before it.
    void Partners() {
        // Partner is -1 where an instruction stands alone. Constructors and Fills add their own
        // pairs to the same table later, so the kind of the instruction tells what its partner
        // means.
        f_.Partner.assign(static_cast<size_t>(n_), -1);
        for (int32_t i = 1; i < n_; ++i) {
            const Insn& in = f_.Insns[static_cast<size_t>(i)];
            const Insn& before = f_.Insns[static_cast<size_t>(i - 1)];
            if (in.What == Op::MoveResult &&
                ((before.What == Op::Invoke && before.Method.Return != "V") || before.What == Op::FilledArray))
                f_.Partner[static_cast<size_t>(i)] = i - 1;
        }
    }

    // Blocks reached by normal flow from the end of block b. A block can be listed twice, for
    // instance when two switch cases share a target, which is harmless because merging the same
    // set again changes nothing.
    std::vector<int32_t> Successors(int32_t b) const {
        std::vector<int32_t> out;
        const MethodGraph::BasicBlock& bb = g_.Blocks()[static_cast<size_t>(b)];
        const MethodGraph::Insn& last = g_[bb.Last];
        const auto add = [&](int32_t insn) {
            // Drops targets outside the method, such as the one after the last instruction or an
            // unresolved negative jump.
            if (insn >= 0 && insn < n_)
                out.push_back(g_[insn].Block);
        };
        switch (last.What) {
        case MethodGraph::Kind::Plain:
            add(bb.Last + 1);
            break;
        case MethodGraph::Kind::Goto:
            add(last.Jump);
            break;
        case MethodGraph::Kind::Test:
            add(bb.Last + 1);
            add(last.Jump);
            break;
        case MethodGraph::Kind::Switch:
            // A switch with no matching case runs on into the next instruction, so that is a
            // successor beside the case targets.
            add(bb.Last + 1);
            if (last.Table >= 0)
                for (const MethodGraph::Case& c : g_.Switches()[static_cast<size_t>(last.Table)])
                    add(c.Target);
            break;
        // Other endings have no normal successor. Their way into a catch block is covered by
        // Handlers.
        default:
            break;
        }
        return out;
    }

    // Blocks that an exception inside block b can lead to, each listed once. They are kept apart
    // from the normal successors because the exception may leave in the middle of the block, so a
    // different set of definitions flows along these edges.
    std::vector<int32_t> Handlers(int32_t b) const {
        std::vector<int32_t> out;
        const MethodGraph::BasicBlock& bb = g_.Blocks()[static_cast<size_t>(b)];
        for (int32_t i = bb.First; i <= bb.Last; ++i)
            if (g_[i].Throws)
                if (const auto* list = g_.HandlersOf(i))
                    for (const MethodGraph::Handler& h : *list)
                        if (h.Target >= 0 && h.Target < n_ &&
                            std::find(out.begin(), out.end(), g_[h.Target].Block) == out.end())
                            out.push_back(g_[h.Target].Block);
        return out;
    }

    // Finds which definitions can reach each read. It summarises what each block makes and
    // overwrites, passes sets along the edges until nothing grows, and then resolves the reads
    // inside each block. The result, Reaching[i][k], lists the definitions for the k-th read of
    // instruction i.
    void Reach() {
        const int32_t defs = f_.DefCount();
        // At least one register is assumed, so the tables are not empty for a method that uses
        // none.
        const int32_t regs = std::max(f_.Regs.Count, 1);
        // Which definitions write each register, a pair's both halves included.
        std::vector<std::vector<DefId>> writers(static_cast<size_t>(regs) + 1);
        for (int32_t i = 0; i < n_; ++i) {
            const Insn& in = f_.Insns[static_cast<size_t>(i)];
            if (in.Dest < 0 || in.Dest >= regs)
                continue;
            writers[static_cast<size_t>(in.Dest)].push_back(i);
            if (in.DestKind == Kind::Wide && in.Dest + 1 < regs)
                writers[static_cast<size_t>(in.Dest + 1)].push_back(i);
        }
        for (size_t p = 0; p < f_.Regs.Params.size(); ++p) {
            const int32_t r = f_.Regs.Params[p];
            if (r < 0 || r >= regs)
                continue;
            // Parameters count as definitions made on entry, so an instruction that overwrites a
            // parameter's register kills the parameter like any other value.
            writers[static_cast<size_t>(r)].push_back(n_ + static_cast<int32_t>(p));
            if (Slots(f_.Regs.ParamTypes[p]) == 2 && r + 1 < regs)
                writers[static_cast<size_t>(r + 1)].push_back(n_ + static_cast<int32_t>(p));
        }
        const auto nb = static_cast<int32_t>(g_.Blocks().size());
        // For a block where instruction 3 and then instruction 4 write register 0, gen holds 4,
        // all holds 3 and 4, and kill holds both along with the writers of register 0 elsewhere.
        // gen serves the normal exits and all serves the exception edges.
        std::vector<Bits> gen(static_cast<size_t>(nb), Bits(static_cast<size_t>(defs)));
        std::vector<Bits> all(static_cast<size_t>(nb), Bits(static_cast<size_t>(defs)));
        std::vector<Bits> kill(static_cast<size_t>(nb), Bits(static_cast<size_t>(defs)));
        for (int32_t b = 0; b < nb; ++b) {
            const MethodGraph::BasicBlock& bb = g_.Blocks()[static_cast<size_t>(b)];
            std::vector<int32_t> last(static_cast<size_t>(regs), -1);
            for (int32_t i = bb.First; i <= bb.Last; ++i) {
                const Insn& in = f_.Insns[static_cast<size_t>(i)];
                if (in.Dest < 0 || in.Dest >= regs)
                    continue;
                all[static_cast<size_t>(b)].Set(static_cast<size_t>(i));
                for (int32_t r = in.Dest; r <= std::min(regs - 1, in.Dest + (in.DestKind == Kind::Wide ? 1 : 0)); ++r) {
                    // The instruction kills itself as well. That does no harm, because gen is
                    // added back after kill is removed.
                    for (DefId d : writers[static_cast<size_t>(r)])
                        kill[static_cast<size_t>(b)].Set(static_cast<size_t>(d));
                    last[static_cast<size_t>(r)] = i;
                }
            }
            // A definition leaves the block if it is still the last writer of a register it
            // covers. Later writes in the block have replaced the number in last, so earlier
            // definitions fall out here.
            for (int32_t r = 0; r < regs; ++r)
                if (const int32_t d = last[static_cast<size_t>(r)];
                    d >= 0 && Writes(f_.Insns[static_cast<size_t>(d)], r))
                    gen[static_cast<size_t>(b)].Set(static_cast<size_t>(d));
        }
        std::vector<Bits> in(static_cast<size_t>(nb), Bits(static_cast<size_t>(defs)));
        std::vector<Bits> out(static_cast<size_t>(nb), Bits(static_cast<size_t>(defs)));
        if (nb > 0) {
            // Parameters are live where instruction 0 starts, which is taken from the graph and
            // not assumed to be block 0.
            const int32_t entry = n_ > 0 ? g_[0].Block : 0;
            for (size_t p = 0; p < f_.Regs.Params.size(); ++p)
                in[static_cast<size_t>(entry)].Set(static_cast<size_t>(n_) + p);
        }
        std::vector<std::vector<int32_t>> succ(static_cast<size_t>(nb)), handlers(static_cast<size_t>(nb));
        for (int32_t b = 0; b < nb; ++b) {
            succ[static_cast<size_t>(b)] = Successors(b);
            handlers[static_cast<size_t>(b)] = Handlers(b);
        }
        std::vector<int32_t> work;
        // Blocks are pushed from last to first so that they are popped in forward order at the
        // start, which usually settles straight code in one visit. Each begins as queued so it is
        // not pushed a second time before that visit.
        std::vector<uint8_t> queued(static_cast<size_t>(nb), 1);
        for (int32_t b = nb - 1; b >= 0; --b)
            work.push_back(b);
        while (!work.empty()) {
            const int32_t b = work.back();
            work.pop_back();
            queued[static_cast<size_t>(b)] = 0;
            // What leaves is what came in, less what the block overwrites, plus what it makes: out
            // = (in - kill) + gen. The sets flowing in only grow and are finite, so the loop ends.
            Bits o = in[static_cast<size_t>(b)];
            o.AndNot(kill[static_cast<size_t>(b)]);
            o.Or(gen[static_cast<size_t>(b)]);
            out[static_cast<size_t>(b)] = o;
            const auto push = [&](int32_t s, const Bits& what) {
                // The merge must come first in this test. If the queued flag were checked before
                // it, a block already waiting would miss the new definitions.
                if (in[static_cast<size_t>(s)].Or(what) && !queued[static_cast<size_t>(s)]) {
                    queued[static_cast<size_t>(s)] = 1;
                    work.push_back(s);
                }
            };
            for (int32_t s : succ[static_cast<size_t>(b)])
                push(s, o);
            if (!handlers[static_cast<size_t>(b)].empty()) {
                // What reaches a handler: anything live before one of the block's instructions.
                Bits h = in[static_cast<size_t>(b)];
                // Nothing is killed here, since the exception may come before a write in the block
                // has happened. With a value from outside in register 0 and a write to it inside
                // the block, the handler sees both.
                h.Or(all[static_cast<size_t>(b)]);
                for (int32_t s : handlers[static_cast<size_t>(b)])
                    push(s, h);
            }
        }
        // Each read: the definition before it in its block, or those reaching the block.
        f_.Reaching.assign(static_cast<size_t>(n_), {});
        for (int32_t b = 0; b < nb; ++b) {
            const MethodGraph::BasicBlock& bb = g_.Blocks()[static_cast<size_t>(b)];
            for (int32_t i = bb.First; i <= bb.Last; ++i) {
                const Insn& insn = f_.Insns[static_cast<size_t>(i)];
                auto& reads = f_.Reaching[static_cast<size_t>(i)];
                // There is one list per read even when it stays empty, so the index of a read
                // matches its index in Srcs.
                reads.resize(insn.Srcs.size());
                for (size_t k = 0; k < insn.Srcs.size(); ++k) {
                    const int32_t r = insn.Srcs[k];
                    if (r < 0 || r >= regs)
                        continue;
                    // The nearest earlier writer in the block hides whatever came from outside, so
                    // the search goes backwards and stops at the first hit.
                    int32_t local = -1;
                    for (int32_t j = i - 1; j >= bb.First && local < 0; --j)
                        if (Writes(f_.Insns[static_cast<size_t>(j)], r))
                            local = j;
                    if (local >= 0) {
                        // If the nearest writer covers the register only as the second half of a
                        // pair, the read gets no definition. It must not fall through to the
                        // block's incoming set, whose values have been overwritten.
                        if (f_.Insns[static_cast<size_t>(local)].Dest == r)
                            reads[k].push_back(local);
                        continue;
                    }
                    // The same rule holds across blocks: a definition counts when the register is
                    // its first one. Writers are listed in instruction order with parameters last,
                    // so the front of a list is its lowest number.
                    for (DefId d : writers[static_cast<size_t>(r)])
                        if (in[static_cast<size_t>(b)].Test(static_cast<size_t>(d)) && DefRegister(d) == r)
                            reads[k].push_back(d);
                }
            }
        }
    }

    // The first register of a definition, whether it is an instruction or a parameter.
    int32_t DefRegister(DefId d) const {
        if (d < n_)
            return f_.Insns[static_cast<size_t>(d)].Dest;
        return f_.Regs.Params[static_cast<size_t>(d - n_)];
    }

    // Turns definitions into variables. Definitions that reach one read must share a variable, and
    // this chains: if one read sees 2 and 5 and another sees 5 and 9, then 2, 5 and 9 become one.
    // A register reused for unrelated values is thereby split into separate variables.
    void Webs() {
        const int32_t defs = f_.DefCount();
        UnionFind uf(defs);
        f_.ReadCount.assign(static_cast<size_t>(defs), 0);
        for (int32_t i = 0; i < n_; ++i)
            for (const auto& reads : f_.Reaching[static_cast<size_t>(i)]) {
                for (size_t k = 1; k < reads.size(); ++k)
                    uf.Join(reads[0], reads[k]);
                // A read that sees several definitions counts once for each of them, so ReadCount
                // is kept per definition and not per variable.
                for (DefId d : reads)
                    ++f_.ReadCount[static_cast<size_t>(d)];
            }
        f_.VariableOf.assign(static_cast<size_t>(defs), -1);
        std::vector<int32_t> index(static_cast<size_t>(defs), -1);
        for (DefId d = 0; d < defs; ++d) {
            // Instructions that write no register keep -1 in VariableOf. Parameters get a variable
            // even if they are not read.
            const bool isDef = d >= n_ || f_.Insns[static_cast<size_t>(d)].Dest >= 0;
            if (!isDef)
                continue;
            const int32_t root = uf.Find(d);
            if (index[static_cast<size_t>(root)] < 0) {
                index[static_cast<size_t>(root)] = static_cast<int32_t>(f_.Variables.size());
                f_.Variables.emplace_back();
            }
            const int32_t v = index[static_cast<size_t>(root)];
            f_.VariableOf[static_cast<size_t>(d)] = v;
            f_.Variables[static_cast<size_t>(v)].Defs.push_back(d);
        }
        for (size_t p = 0; p < f_.Regs.Params.size(); ++p) {
            const int32_t v = f_.VariableOf[static_cast<size_t>(n_) + p];
            if (v < 0)
                continue;
            Variable& var = f_.Variables[static_cast<size_t>(v)];
            // Parameters are marked after grouping because a parameter can share its variable with
            // later assignments to it. In an instance method the first parameter is the receiver.
            var.Parameter = true;
            var.This = f_.Instance && p == 0;
        }
    }

    // A new array filled from a table right after it, of as many values as it has room for, is
    // the table's values: "new int[]{2, 3, 5}".
    void Fills(std::string_view body) {
        std::map<std::string_view, ArrayTable> tables;
        for (int32_t i = 1; i < n_; ++i) {
            const Insn& fill = f_.Insns[static_cast<size_t>(i)];
            if (fill.What != Op::FillArray || fill.Srcs.empty())
                continue;
            const DefId d = f_.OnlyDef(i, 0);
            // The array must be made by the instruction directly before and in the same block, so
            // that no jump can enter between the two and fill some other array.
            if (d != i - 1 || g_[d].Block != g_[i].Block || f_.Insns[static_cast<size_t>(d)].What != Op::NewArray)
                continue;
            const DefId size = f_.OnlyDef(d, 0);
            if (size == kNoDef || f_.IsParamDef(size) || f_.Insns[static_cast<size_t>(size)].What != Op::Const)
                continue;
            // The tables are read from the text when the first candidate turns up, which spares
            // methods that fill no arrays.
            if (tables.empty())
                tables = ReadArrayTables(body, g_.MethodLine());
            const auto table = tables.find(fill.Label);
            // The counts must agree for the short form to mean the same: a size of 3 with three
            // values pairs up, while a size of 5 with three values stays a separate fill because
            // the last two elements keep their default.
            if (table != tables.end() && table->second.Readable &&
                static_cast<int64_t>(table->second.Values.size()) == f_.Insns[static_cast<size_t>(size)].Literal)
                f_.Partner[static_cast<size_t>(i)] = d;
        }
    }

    // A constructor call on a new object completes it: "new T(args)" is the object's value.
    void Constructors() {
        for (int32_t i = 0; i < n_; ++i) {
            const Insn& in = f_.Insns[static_cast<size_t>(i)];
            if (in.What != Op::Invoke || in.InvokeKind != "direct" || in.Method.Name != "<init>" || in.Srcs.empty())
                continue;
            const DefId d = f_.OnlyDef(i, 0);
            if (d == kNoDef || f_.IsParamDef(d))
                continue;
            // The object is made where its constructor runs (nothing but the constructor may use
            // it before, the verifier sees to that), once: a new object two calls may complete
            // stays as it is.
            const Insn& made = f_.Insns[static_cast<size_t>(d)];
            // The classes must match, since the pair is written with one type name for both the
            // creation and the call.
            if (made.What == Op::NewInstance && made.Type == in.Method.Class)
                f_.Partner[static_cast<size_t>(i)] = d;
        }
        // Counts the constructor calls that claim one creation. When two branches each construct
        // the same new object, the count is 2 and both pairs are undone, because the creation can
        // be written in one place only.
        std::vector<int32_t> completions(static_cast<size_t>(n_), 0);
        for (int32_t i = 0; i < n_; ++i)
            if (f_.Insns[static_cast<size_t>(i)].What == Op::Invoke && f_.Partner[static_cast<size_t>(i)] >= 0)
                ++completions[static_cast<size_t>(f_.Partner[static_cast<size_t>(i)])];
        for (int32_t i = 0; i < n_; ++i)
            if (f_.Insns[static_cast<size_t>(i)].What == Op::Invoke && f_.Partner[static_cast<size_t>(i)] >= 0 &&
                completions[static_cast<size_t>(f_.Partner[static_cast<size_t>(i)])] > 1)
                f_.Partner[static_cast<size_t>(i)] = -1;
    }

    // Takes names and types from the debug directives in the method text. A directive names a
    // register, so it first has to be traced to the variable that register holds at that point.
    // Directives that cannot be matched are passed over.
    void DebugNames(std::string_view body) {
        // ".local v0, "name":Ltype;" and ".param p1, "name"    # Ltype;"
        SmaliLineReader lines(body);
        std::string_view line;
        uint32_t number = 0;
        const uint32_t first = g_.MethodLine();
        while (lines.Next(line, number)) {
            // ".restart local v0    # "name":Ltype;" names the register's value again.
            const bool restart = line.starts_with(".restart local ");
            const bool local = restart || line.starts_with(".local ");
            const bool param = line.starts_with(".param ");
            if (line == ".end method")
                break;
            if (!local && !param)
                continue;
            // 15 is the length of ".restart local ". In that form the register ends at a blank, as
            // the name stands in a trailing comment, while the other two have a comma after the
            // register.
            const std::string_view rest = line.substr(restart ? 15 : line.find(' ') + 1);
            const size_t comma = restart ? rest.find(' ') : rest.find(',');
            if (comma == std::string_view::npos)
                continue;
            const int32_t reg = RegisterNumber(TrimBlanksView(rest.substr(0, comma)), f_.Regs);
            const size_t open = rest.find('"', comma);
            const size_t close = open == std::string_view::npos ? open : rest.find('"', open + 1);
            if (reg < 0 || close == std::string_view::npos)
                continue;
            const std::string_view name = rest.substr(open + 1, close - open - 1);
            std::string_view type;
            if (local && close + 1 < rest.size() && rest[close + 1] == ':') {
                type = rest.substr(close + 2);
                // Cuts off a generic signature or comment after the type, so "Ljava/util/List;,
                // ..." leaves "Ljava/util/List;".
                type = type.substr(0, type.find_first_of(", "));
            }
            // Directive lines are counted within the body, while instructions carry lines counted
            // on the scale of MethodLine, so the two are brought together before comparing.
            const uint32_t at = first + number;
            int32_t v = -1;
            if (param) {
                for (size_t p = 0; p < f_.Regs.Params.size(); ++p)
                    if (f_.Regs.Params[p] == reg)
                        v = f_.VariableOf[static_cast<size_t>(n_) + p];
            } else {
                // The instruction before the directive that wrote the register.
                int32_t def = -1;
                // The last write in text order is taken, whatever the control flow. A directive
                // placed before the first write to its register finds nothing and is dropped.
                for (int32_t i = 0; i < n_ && f_.Insns[static_cast<size_t>(i)].Line < at; ++i)
                    if (f_.Insns[static_cast<size_t>(i)].Dest == reg)
                        def = i;
                if (def >= 0)
                    v = f_.VariableOf[static_cast<size_t>(def)];
            }
            if (v < 0 || !IsJavaName(name))
                continue;
            Variable& var = f_.Variables[static_cast<size_t>(v)];
            // The first usable name and the first type win; later directives for the same variable
            // only fill in what is still empty.
            if (var.Name.empty())
                var.Name = name;
            if (var.Type.empty() && !type.empty())
                var.Type = type;
        }
    }

    // Accepts names made of ASCII letters, digits, underscore and dollar that do not start with a
    // digit and are not reserved. Others are refused, and the variable then counts as unnamed.
    static bool IsJavaName(std::string_view name) {
        if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
            return false;
        for (unsigned char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
                return false;
        return !IsJavaKeyword(name);
    }

public:
    // Besides the reserved words the list holds the literals true, false and null, words special
    // only in some contexts such as var, yield and record, and the lone underscore. It is public
    // so that the free function of the same name can use it.
    static bool IsJavaKeyword(std::string_view name) {
        static constexpr std::string_view words[] = {
            "abstract",   "assert",  "boolean",    "break",        "byte",      "case",   "catch",  "char",
            "class",      "const",   "continue",   "default",      "do",        "double", "else",   "enum",
            "extends",    "false",   "final",      "finally",      "float",     "for",    "goto",   "if",
            "implements", "import",  "instanceof", "int",          "interface", "long",   "native", "new",
            "null",       "package", "private",    "protected",    "public",    "return", "short",  "static",
            "strictfp",   "super",   "switch",     "synchronized", "this",      "throw",  "throws", "transient",
            "true",       "try",     "void",       "volatile",     "while",     "var",    "yield",  "record",
            "_"};
        return std::find(std::begin(words), std::end(words), name) != std::end(words);
    }

private:
    // The type a definition gives its value, where the instruction tells.
    std::string DefType(DefId d) const {
        if (d >= n_) {
            const size_t p = static_cast<size_t>(d - n_);
            return std::string(f_.Regs.ParamTypes[p]);
        }
        const Insn& in = f_.Insns[static_cast<size_t>(d)];
        switch (in.What) {
        case Op::ConstString:
            return "Ljava/lang/String;";
        case Op::ConstClass:
            return "Ljava/lang/Class;";
        case Op::CheckCast:
        case Op::NewInstance:
        case Op::NewArray:
            return std::string(in.Type);
        case Op::InstanceOf:
            return "Z";
        case Op::ArrayLength:
        case Op::Compare:
            return "I";
        case Op::InstanceGet:
        case Op::StaticGet:
            return std::string(in.Field.Type);
        case Op::MoveResult: {
            // A move-result has no type of its own. It takes the return type of the call before
            // it, or the array type of a filled array.
            const int32_t p = f_.Partner[static_cast<size_t>(d)];
            if (p < 0)
                return {};
            const Insn& src = f_.Insns[static_cast<size_t>(p)];
            return src.What == Op::Invoke ? std::string(src.Method.Return) : std::string(src.Type);
        }
        case Op::MoveException:
            return "Ljava/lang/Throwable;";
        case Op::Unary:
        case Op::Binary:
            return PrimitiveOfOperand(in.Operand);
        case Op::Convert:
            return std::string(in.Type);
        case Op::ArrayGet:
            if (in.Operand != "object" && in.Operand != "wide")
                return PrimitiveOfOperand(in.Operand);
            return {};
        default:
            return {};
        }
    }

    // The type an instruction expects of its k-th read.
    std::string UseType(int32_t i, size_t k) const {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        switch (in.What) {
        case Op::Invoke: {
            const bool hasThis = in.InvokeKind != "static";
            if (hasThis && k == 0)
                return std::string(in.Method.Class);
            // The receiver takes place 0 in calls that are not static, so the declared parameters
            // shift by one: read 2 of a virtual call is parameter 1, and read 2 of a static call
            // is parameter 2.
            const size_t p = k - (hasThis ? 1 : 0);
            return p < in.Method.Params.size() ? std::string(in.Method.Params[p]) : std::string();
        }
        case Op::InstancePut:
            return k == 0 ? std::string(in.Field.Type) : std::string(in.Field.Class);
        case Op::InstanceGet:
            return std::string(in.Field.Class);
        case Op::StaticPut:
            return std::string(in.Field.Type);
        case Op::Return:
            return std::string(f_.ReturnType);
        case Op::ArrayPut:
            if (k == 0 && in.Operand != "object" && in.Operand != "wide")
                return PrimitiveOfOperand(in.Operand);
            return k == 2 ? "I" : std::string();
        case Op::ArrayGet:
            return k == 1 ? "I" : std::string();
        case Op::NewArray:
        case Op::Switch:
            return "I";
        case Op::Unary:
        case Op::Binary:
            // Shifts take an int distance.
            if (k == 1 && (in.Operator == "<<" || in.Operator == ">>" || in.Operator == ">>>"))
                return "I";
            return PrimitiveOfOperand(in.Operand);
        case Op::Convert:
            return PrimitiveOfOperand(in.Operand);
        case Op::FilledArray:
            // The elements have the array's type without its leading bracket, so "[I" expects "I".
            return in.Type.size() > 1 ? std::string(in.Type.substr(1)) : std::string();
        default:
            return {};
        }
    }

    // A variable set only to 0 and 1 and read only by tests against zero and as a boolean: a
    // boolean ("if (z)").
    bool Flag(const Variable& var, bool readsAsFlag) const {
        if (!readsAsFlag)
            return false;
        for (DefId d : var.Defs) {
            if (f_.IsParamDef(d))
                return false;
            const Insn& in = f_.Insns[static_cast<size_t>(d)];
            if (in.What != Op::Const || in.Wide || (in.Literal != 0 && in.Literal != 1))
                return false;
        }
        return true;
    }

    // Gives every variable a type. Evidence is collected from the reads first, then combined with
    // the definitions, and what is left gets a guess from the kind of its first definition. The
    // guesses are improved at the end from the variables they were loaded or copied from.
    void Types() {
        // The debug types first (set with the names), then what the definitions say, then what the
        // reads expect.
        std::vector<std::string> fromUse(f_.Variables.size());
        // Whether every read is a test against zero or wants a boolean (0: no read yet, 1: so far,
        // 2: not so).
        std::vector<uint8_t> flagReads(f_.Variables.size(), 0);
        for (int32_t i = 0; i < n_; ++i) {
            const auto& reads = f_.Reaching[static_cast<size_t>(i)];
            for (size_t k = 0; k < reads.size(); ++k) {
                if (reads[k].empty())
                    continue;
                const int32_t v = f_.VariableOf[static_cast<size_t>(reads[k].front())];
                if (v < 0)
                    continue;
                const std::string t = UseType(i, k);
                const Insn& in = f_.Insns[static_cast<size_t>(i)];
                const bool flag =
                    t == "Z" || (in.What == Op::If && in.Zero && (in.Operator == "==" || in.Operator == "!="));
                uint8_t& seen = flagReads[static_cast<size_t>(v)];
                // The value 2 is final: a single read that does not fit a boolean settles the
                // matter, whatever comes after it.
                seen = flag && seen != 2 ? 1 : 2;
                std::string& best = fromUse[static_cast<size_t>(v)];
                // A boolean, char, byte or short read tells more than an int one.
                if (best.empty() || (best == "I" && (t == "Z" || t == "C" || t == "B" || t == "S")))
                    best = t;
            }
        }
        std::vector<uint8_t> guessed(f_.Variables.size(), 0);
        for (size_t v = 0; v < f_.Variables.size(); ++v) {
            Variable& var = f_.Variables[v];
            if (!var.Type.empty())
                continue;
            std::string type;
            bool conflict = false;
            for (DefId d : var.Defs) {
                const std::string t = DefType(d);
                if (t.empty())
                    continue;
                if (type.empty())
                    type = t;
                else if (type != t)
                    conflict = true;
            }
            // Two different object or array types have no shared class that can be found here, so
            // the variable falls back to Object.
            if (conflict && (type.starts_with('L') || type.starts_with('[')))
                type = "Ljava/lang/Object;";
            // An int result can really be a narrower type. The result of an integer xor returned
            // from a boolean method is "I" by its definition and "Z" by its read, and becomes "Z".
            // Only one-letter types may replace the "I".
            if (type.empty() || (type == "I" && !fromUse[v].empty() && fromUse[v].size() == 1))
                type = fromUse[v].empty() ? type : fromUse[v];
            if (type.empty() && Flag(var, flagReads[v] == 1)) {
                type = "Z";
            } else if (type.empty()) {
                // Marks the type as a guess, so that the rounds below may replace it. Types with
                // evidence behind them are not touched again.
                guessed[v] = 1;
                const DefId d = var.Defs.front();
                const bool wide = d < n_ && f_.Insns[static_cast<size_t>(d)].DestKind == Kind::Wide;
                const bool object = d < n_ && f_.Insns[static_cast<size_t>(d)].DestKind == Kind::Object;
                type = wide ? "J" : object ? "Ljava/lang/Object;" : "I";
            }
            var.Type = type;
        }
        // What the guesses can learn from the variables they come from: an element of a typed array,
        // a copy of a typed value.
        for (int round = 0; round < 3; ++round)
            for (size_t v = 0; v < f_.Variables.size(); ++v) {
                if (!guessed[v])
                    continue;
                for (DefId d : f_.Variables[v].Defs) {
                    if (d >= n_)
                        continue;
                    const Insn& in = f_.Insns[static_cast<size_t>(d)];
                    const int32_t from = in.What == Op::ArrayGet || in.What == Op::Move ? f_.VariableRead(d, 0) : -1;
                    if (from < 0 || from == static_cast<int32_t>(v))
                        continue;
                    const std::string& source = f_.Variables[static_cast<size_t>(from)].Type;
                    // A copy has its source's type and an element has the array's type less one
                    // bracket: "[[I" gives "[I".
                    const std::string found = in.What == Op::Move                     ? source
                                              : source.size() > 1 && source[0] == '[' ? source.substr(1)
                                                                                      : std::string();
                    if (!found.empty()) {
                        f_.Variables[v].Type = found;
                        // The result is only as certain as its source. If that was itself a guess,
                        // this one stays open for the next round.
                        guessed[v] = guessed[static_cast<size_t>(from)];
                        break;
                    }
                }
            }
    }

    // What an instruction's value costs to move: nothing, a read of memory or a possible throw, or an
    // effect.
    enum Cost : uint8_t { Free, Reads, Acts };
    // The three levels are ordered, so the cost of a whole expression is the maximum over its
    // parts. A possible throw counts as a read, since moving it across an effect would change what
    // has happened when the exception is raised.
    Cost CostOf(int32_t i) const {
        const Insn& in = f_.Insns[static_cast<size_t>(i)];
        if (HasEffect(in))
            return Acts;
        if (ReadsMemory(in) || g_[i].Throws)
            return Reads;
        return Free;
    }

    // Whether moving the values of the subtree rooted at d past instruction x would change what
    // the program does.
    bool Interferes(int32_t x, const std::vector<int32_t>& subtree, Cost cost) const {
        const Insn& in = f_.Insns[static_cast<size_t>(x)];
        const Cost other = CostOf(x);
        // Two reads may change places, but a read and an effect may not, nor may two effects. A
        // field load is therefore not moved past a call that could store to the field.
        if ((cost >= Reads && other == Acts) || (cost == Acts && other >= Reads))
            return true;
        // x writes a variable the subtree reads.
        if (in.Dest >= 0) {
            // The comparison is by variable and not by register, so reuse of a register for an
            // unrelated value does not block the move. For a subtree computing a + b, an
            // assignment to b in between does.
            const int32_t written = f_.VariableOf[static_cast<size_t>(x)];
            for (int32_t y : subtree)
                for (size_t k = 0; k < f_.Insns[static_cast<size_t>(y)].Srcs.size(); ++k)
                    if (f_.VariableRead(y, k) == written)
                        return true;
        }
        return false;
    }

    // A value read once, made in the same basic block and nowhere else, goes into the expression
    // that reads it when nothing between the two could tell the difference.
    void Inline() {
        f_.InlinedInto.assign(static_cast<size_t>(n_), -1);
        // Calls taken by their move-result and new objects by their constructor call go with them.
        std::vector<int32_t> constructor(static_cast<size_t>(n_), -1);
        for (int32_t i = 0; i < n_; ++i)
            if (const int32_t p = f_.Partner[static_cast<size_t>(i)]; p >= 0) {
                f_.InlinedInto[static_cast<size_t>(p)] = i;
                if (f_.Insns[static_cast<size_t>(i)].What == Op::Invoke ||
                    f_.Insns[static_cast<size_t>(i)].What == Op::FillArray)
                    constructor[static_cast<size_t>(p)] = i;
            }
        std::vector<std::vector<int32_t>> subtree(static_cast<size_t>(n_));
        std::vector<Cost> costs(static_cast<size_t>(n_), Free);
        for (int32_t u = 0; u < n_; ++u) {
            subtree[static_cast<size_t>(u)] = {u};
            costs[static_cast<size_t>(u)] = CostOf(u);
            if (const int32_t p = f_.Partner[static_cast<size_t>(u)]; p >= 0) {
                const auto& sp = subtree[static_cast<size_t>(p)];
                // The partner belongs to this expression from the start, so its parts and its cost
                // count when the whole is moved further.
                subtree[static_cast<size_t>(u)].insert(subtree[static_cast<size_t>(u)].end(), sp.begin(), sp.end());
                costs[static_cast<size_t>(u)] = std::max(costs[static_cast<size_t>(u)], costs[static_cast<size_t>(p)]);
            }
            const Insn& use = f_.Insns[static_cast<size_t>(u)];
            if (use.What == Op::Unknown)
                continue;
            // The instruction whose reads are this one's: a move-result reads through its call.
            const int32_t reader = use.What == Op::MoveResult && f_.Partner[static_cast<size_t>(u)] >= 0
                                       ? f_.Partner[static_cast<size_t>(u)]
                                       : u;
            const Insn& r = f_.Insns[static_cast<size_t>(reader)];
            const bool completes =
                (use.What == Op::Invoke || use.What == Op::FillArray) && f_.Partner[static_cast<size_t>(u)] >= 0;
            // The reads, last first: what is computed last stands right before the use.
            int32_t limit = u;
            // Instructions already folded into this expression. They move along with it and so are
            // not obstacles for the remaining reads.
            std::vector<int32_t> claimed = subtree[static_cast<size_t>(u)];
            for (size_t k = r.Srcs.size(); k-- > 0;) {
                // A constructor's object is its new-instance, already taken.
                if (completes && k == 0)
                    continue;
                const DefId d = f_.OnlyDef(reader, k);
                if (d == kNoDef || f_.IsParamDef(d))
                    continue;
                // A new object's value is complete where its constructor call is.
                const int32_t root = constructor[static_cast<size_t>(d)] >= 0 ? constructor[static_cast<size_t>(d)] : d;
                // The constructor's own read of the object does not count as a use. An object
                // constructed and then returned has a ReadCount of 2, which leaves one real read,
                // and it can be written inside the return.
                const int32_t reads =
                    f_.ReadCount[static_cast<size_t>(d)] - (constructor[static_cast<size_t>(d)] >= 0 ? 1 : 0);
                if (f_.InlinedInto[static_cast<size_t>(root)] >= 0)
                    continue;
                const int32_t v = f_.VariableOf[static_cast<size_t>(d)];
                if (v < 0)
                    continue;
                // The value needs a single definition and a single read in one block: across
                // blocks it could be computed under another condition or repeated in a loop. A
                // variable with a debug name is kept, so the name still appears in the result.
                const Variable& var = f_.Variables[static_cast<size_t>(v)];
                // A caught exception is its catch's variable, where the handler starts.
                if (var.Defs.size() != 1 || reads != 1 || !var.Name.empty() || g_[root].Block != g_[u].Block ||
                    root >= u || f_.Insns[static_cast<size_t>(root)].What == Op::MoveException)
                    continue;
                // A value that does nothing but compute may come in any order; the others keep
                // theirs, the last read made last.
                const bool free = costs[static_cast<size_t>(root)] == Free;
                if (!free && root >= limit)
                    continue;
                // A free value is checked all the way to the use, an ordered one up to the limit,
                // since what lies beyond that belongs to operands that follow it.
                if (!Movable(root, free ? u : limit, subtree[static_cast<size_t>(root)],
                             costs[static_cast<size_t>(root)], claimed))
                    continue;
                f_.InlinedInto[static_cast<size_t>(root)] = u;
                const auto& sd = subtree[static_cast<size_t>(root)];
                subtree[static_cast<size_t>(u)].insert(subtree[static_cast<size_t>(u)].end(), sd.begin(), sd.end());
                claimed.insert(claimed.end(), sd.begin(), sd.end());
                costs[static_cast<size_t>(u)] =
                    std::max(costs[static_cast<size_t>(u)], costs[static_cast<size_t>(root)]);
                // Keeps operands in their original order. For f(a(), b()) with a at 0 and 1, b at
                // 2 and 3 and f at 4, taking b moves the limit to 2, and a, ending at 1, still
                // fits. Had b run first, the limit would be 0 and a would stay a separate
                // variable.
                if (!free)
                    limit = *std::min_element(sd.begin(), sd.end());
            }
        }
    }

    // A literal or string a variable of no name holds all its life is written where it is read,
    // each time; its line goes with the first read.
    void Constants() {
        f_.Constant.assign(static_cast<size_t>(n_), 0);
        // The first read of each definition, and whether a read sees it with others.
        std::vector<int32_t> first(static_cast<size_t>(n_), -1);
        std::vector<uint8_t> shared(static_cast<size_t>(n_), 0);
        for (int32_t i = 0; i < n_; ++i)
            for (const auto& defs : f_.Reaching[static_cast<size_t>(i)])
                for (DefId d : defs)
                    if (d < n_) {
                        if (first[static_cast<size_t>(d)] < 0)
                            first[static_cast<size_t>(d)] = i;
                        // If a read also sees another definition, the value depends on the path
                        // taken and the constant cannot stand in for it.
                        shared[static_cast<size_t>(d)] |= defs.size() > 1 ? 1 : 0;
                    }
        for (int32_t d = 0; d < n_; ++d) {
            const Insn& in = f_.Insns[static_cast<size_t>(d)];
            if ((in.What != Op::Const && in.What != Op::ConstString) || f_.InlinedInto[static_cast<size_t>(d)] >= 0 ||
                f_.ReadCount[static_cast<size_t>(d)] < 2 || first[static_cast<size_t>(d)] < 0)
                continue;
            const int32_t v = f_.VariableOf[static_cast<size_t>(d)];
            if (v < 0 || f_.Variables[static_cast<size_t>(v)].Defs.size() != 1 ||
                !f_.Variables[static_cast<size_t>(v)].Name.empty())
                continue;
            // Every read must see this definition alone.
            if (shared[static_cast<size_t>(d)])
                continue;
            f_.Constant[static_cast<size_t>(d)] = 1;
            // Constant marks d as repeatable at its reads, while InlinedInto can hold a single
            // place and gets the first.
            f_.InlinedInto[static_cast<size_t>(d)] = first[static_cast<size_t>(d)];
        }
    }

    // Tells whether the value ending at d can be computed just before limit instead. The
    // instructions strictly between the two are checked, leaving out the value's own parts and
    // those already claimed by the same expression.
    bool Movable(int32_t d, int32_t limit, const std::vector<int32_t>& sub, Cost cost,
                 const std::vector<int32_t>& claimed) const {
        for (int32_t x = d + 1; x < limit; ++x) {
            if (std::find(claimed.begin(), claimed.end(), x) != claimed.end() ||
                std::find(sub.begin(), sub.end(), x) != sub.end())
                continue;
            if (Interferes(x, sub, cost))
                return false;
        }
        return true;
    }

    MethodFlow& f_;
    const MethodGraph& g_;
    const int32_t n_;
};

} // namespace

// Builds the full result for one method. The registers are read first because the instructions are
// decoded against them, and both must be in place before the passes run. The result keeps a
// pointer to Graph, which has to outlive it.
MethodFlow AnalyseMethod(const MethodGraph& Graph, std::string_view MethodLine, std::string_view Body,
                         std::string_view ClassDescriptor, bool Instance) {
    MethodFlow f;
    f.Graph = &Graph;
    f.Instance = Instance;
    f.ClassDescriptor = ClassDescriptor;
    f.Regs = ReadRegisters(MethodLine, ClassDescriptor, Instance, Body);
    // The return type is what follows the last closing parenthesis: "get(I)J" gives "J". A line
    // without one is treated as returning nothing.
    const size_t close = MethodLine.rfind(')');
    f.ReturnType =
        close == std::string_view::npos ? std::string_view("V") : TrimBlanksView(MethodLine.substr(close + 1));
    f.Insns = ReadInstructions(Graph, f.Regs);
    Analysis(f).Run(Body);
    return f;
}

// Makes the word list available outside this namespace, so other code refuses the same names as
// the debug name pass.
bool IsJavaKeyword(std::string_view Name) {
    return Analysis::IsJavaKeyword(Name);
}

} // namespace kestrin::java
