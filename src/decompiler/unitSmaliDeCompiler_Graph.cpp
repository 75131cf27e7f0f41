#include "decompiler/unitSmaliDeCompiler_Graph.h"

#include "decompiler/unitSmaliDeCompiler_Translate.h"
#include "smali/unitSmaliCommonFunc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace kestrin {

namespace {

constexpr std::array<std::string_view, 6> kOneRegisterTests = {"if-eqz", "if-nez", "if-ltz",
                                                               "if-gez", "if-gtz", "if-lez"};
constexpr std::array<std::string_view, 6> kTwoRegisterTests = {"if-eq", "if-ne", "if-lt", "if-ge", "if-gt", "if-le"};

bool OneOf(std::string_view word, const std::array<std::string_view, 6>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A switch key as smali writes it: decimal or 0x hexadecimal, with a sign.
std::optional<int32_t> ReadKey(std::string_view text) {
    text = TrimBlanksView(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xFFFFFFFFull)
        return std::nullopt;
    const auto bits = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - bits : bits);
}

struct CatchEntry {
    AnsiString Type;
    std::string_view Start, End, Target;
    uint32_t Line = 0;
};

// ".catch Lx; {:try_start_0 .. :try_end_0} :catch_0", or a .catchall's operands with the class of
// every exception put in front: split into words as the translation splits them.
std::optional<CatchEntry> ReadCatch(std::string_view operands, uint32_t line, bool all) {
    std::vector<std::string_view> words;
    if (all)
        words.push_back("Ljava/lang/Throwable;");
    for (;;) {
        const size_t space = operands.find(' ');
        words.push_back(operands.substr(0, space));
        if (space == std::string_view::npos)
            break;
        operands = operands.substr(space + 1);
    }
    // A class that reads as none catches nothing: no handler.
    if (words.size() < 5 || !IsClassDescriptor(words[0]))
        return std::nullopt;
    const std::string_view start = words[1];
    const std::string_view end = words[3];
    const std::string_view target = words[4];
    if (!start.starts_with("{:") || !end.starts_with(':') || !end.ends_with('}') || !target.starts_with(':'))
        return std::nullopt;
    CatchEntry entry;
    AnsiString type(words[0]);
    entry.Type = DescriptorToTypeName(type);
    entry.Start = start.substr(2);
    entry.End = end.substr(1, end.size() - 2);
    entry.Target = target.substr(1);
    entry.Line = line;
    return entry;
}

struct Table {
    std::string_view Label;
    std::vector<std::pair<int32_t, std::string_view>> Entries;
};

} // namespace

// A string constant is taken as throwing nothing, as the compilers take it: they leave it out of
// try ranges, and a print that moved it into one would otherwise look as if it ran differently.
bool MethodGraph::MayThrow(std::string_view Word) {
    if (Word.empty())
        return false;
    switch (Word.front()) {
    case 'i':
        return Word.starts_with("invoke-") || Word.starts_with("iget") || Word.starts_with("iput") ||
               Word.starts_with("instance-of");
    case 's':
        return Word.starts_with("sget") || Word.starts_with("sput");
    case 'a':
        return Word.starts_with("aget") || Word.starts_with("aput") || Word.starts_with("array-length");
    case 'n':
        return Word.starts_with("new-instance") || Word.starts_with("new-array");
    case 'f':
        return Word.starts_with("filled-") || Word.starts_with("fill-array-data");
    case 'c':
        return Word.starts_with("check-cast") || Word.starts_with("const-class") || Word.starts_with("const-method");
    case 't':
        return Word.starts_with("throw");
    case 'm':
        return Word.starts_with("monitor-");
    case 'd':
        return Word.starts_with("div-int") || Word.starts_with("div-long");
    case 'r':
        return Word.starts_with("rem-int") || Word.starts_with("rem-long");
    default:
        return false;
    }
}

MethodGraph MethodGraph::Read(std::string_view Body, uint32_t MethodLine, bool Instance) {
    MethodGraph g;
    g.methodLine_ = MethodLine;
    enum class State { Normal, Annotation, Table };
    State state = State::Normal;
    std::vector<CatchEntry> catches;
    std::vector<Table> tables;
    // The labels and data labels each test, jump and switch names, resolved once all are read.
    std::vector<std::string_view> targets;
    std::vector<size_t> pendingLabels;
    bool lastWasLabel = false;
    std::string_view lastLabel;
    std::vector<std::string_view> names;

    // Room for about as many instructions as the body's text holds (apktool writes some fifty bytes
    // a line, half of them instructions); a body that runs on to the end of its file gets a part.
    const size_t expected = std::min<size_t>(Body.size() / 48 + 4, 1024);
    g.insns_.reserve(expected);
    targets.reserve(expected);
    SmaliLineReader reader(Body);
    std::string_view line;
    uint32_t number = 0;
    uint32_t last = MethodLine;
    while (reader.Next(line, number)) {
        const uint32_t lineNo = MethodLine + number;
        last = lineNo;
        if (line.empty() || line.front() == '#')
            continue;
        const size_t space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (state == State::Table) {
            if (word == ".end") {
                // Any ".end" closes a table, as the translation reads it: one left open takes its
                // method's end, and the method goes on.
                state = State::Normal;
            } else if (tables.back().Label.data()) {
                Table& table = tables.back();
                if (word.starts_with(':')) {
                    table.Entries.emplace_back(0, word.substr(1));
                } else {
                    // "0x1 -> :sswitch_0"
                    const size_t arrow = rest.find(' ');
                    if (const std::optional<int32_t> key = ReadKey(word); key && rest.substr(0, arrow) == "->" &&
                                                                          arrow != std::string_view::npos &&
                                                                          rest.substr(arrow + 1).starts_with(':'))
                        table.Entries.emplace_back(*key, rest.substr(arrow + 2));
                }
            }
            continue;
        }
        if (line.front() == '.' && line == ".end method")
            break;
        if (state == State::Annotation) {
            if (word == ".end" && rest.starts_with("annotation"))
                state = State::Normal;
            continue;
        }
        const bool wasLabel = lastWasLabel;
        lastWasLabel = false;
        if (word.front() == ':') {
            // A label written twice names its first place only. The second is no label: kept as
            // text inside the block the label before it opened, it leaves a table's label the one
            // before the table.
            if (!AddName(names, word)) {
                lastWasLabel = wasLabel;
                continue;
            }
            g.labels_.push_back({word.substr(1), lineNo, OffEnd});
            pendingLabels.push_back(g.labels_.size() - 1);
            lastWasLabel = true;
            lastLabel = word.substr(1);
            continue;
        }
        if (word.front() == '.') {
            if (word == ".annotation") {
                state = State::Annotation;
            } else if (word == ".catch" || word == ".catchall") {
                if (std::optional<CatchEntry> entry = ReadCatch(rest, lineNo, word == ".catchall"))
                    catches.push_back(std::move(*entry));
            } else if (word == ".packed-switch" || word == ".sparse-switch") {
                // A switch table is read as one where the translation reads it as one: right after
                // its data label, named by a switch before it, a packed one with its first key.
                // Elsewhere its lines are read as the lines they are.
                const TLabelType kind = GetLabelType(lastLabel);
                const bool dataLabel = wasLabel && (kind == ltSwitchData || lastLabel.starts_with("pswitch_data_"));
                bool named = false;
                for (size_t i = 0; dataLabel && i < g.insns_.size() && !named; ++i)
                    named = g.insns_[i].What == Kind::Switch && targets[i] == lastLabel;
                const std::optional<int32_t> first =
                    word == ".packed-switch" ? ReadConstInteger(rest) : std::optional<int32_t>(0);
                if (named && first) {
                    state = State::Table;
                    Table table;
                    table.Label = lastLabel;
                    if (word == ".packed-switch") {
                        // The first key, then one target per line counting up; the keys are set at
                        // the end.
                        table.Entries.reserve(8);
                        table.Entries.emplace_back(*first, std::string_view());
                    }
                    tables.push_back(std::move(table));
                }
            } else if (word == ".array-data" && wasLabel) {
                // An array's table right after its label; without one its lines are read as the
                // lines they are.
                state = State::Table;
                tables.emplace_back();
            }
            continue;
        }
        if (word.front() < 'a' || word.front() > 'z')
            continue;
        if (word.front() == 'n' && word.substr(0, word.find_first_of("-/")) == "nop")
            continue;
        Insn insn;
        insn.Line = lineNo;
        insn.Text = line;
        insn.Throws = MayThrow(word);
        if (Instance && insn.Throws && (word.starts_with("iget") || word.starts_with("iput"))) {
            const TrimmedPieces op(rest, ',');
            insn.Throws = !(op.size() == 3 && op[1] == "p0");
        }
        std::string_view target;
        switch (word.front()) {
        case 'i':
            if (word.starts_with("if-")) {
                const bool one = OneOf(word, kOneRegisterTests);
                if (one || OneOf(word, kTwoRegisterTests)) {
                    const TrimmedPieces op(rest, ',');
                    if (op.size() == (one ? 2u : 3u) && op.back().starts_with(':')) {
                        insn.What = Kind::Test;
                        target = op.back().substr(1);
                    }
                }
            }
            break;
        case 'g':
            if (InstructionKeyword(word) == "goto" && rest.starts_with(':')) {
                insn.What = Kind::Goto;
                target = rest.substr(1);
            }
            break;
        case 'p':
        case 's':
            if (word == "packed-switch" || word == "sparse-switch") {
                const TrimmedPieces op(rest, ',');
                if (op.size() == 2 && op[1].starts_with(':')) {
                    insn.What = Kind::Switch;
                    target = op[1].substr(1);
                }
            }
            break;
        case 'r':
            if (InstructionKeyword(word) == "return")
                insn.What = Kind::Return;
            break;
        case 't':
            if (InstructionKeyword(word) == "throw")
                insn.What = Kind::Throw;
            break;
        default:
            break;
        }
        for (size_t l : pendingLabels)
            g.labels_[l].At = g.Size();
        pendingLabels.clear();
        targets.push_back(target);
        g.insns_.push_back(insn);
    }
    g.endLine_ = last + 1;

    // Labels by name; the first of a name counts.
    std::vector<std::pair<std::string_view, int32_t>> at;
    at.reserve(g.labels_.size());
    for (const Label& label : g.labels_)
        at.emplace_back(label.Name, label.At);
    std::stable_sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto find = [&at](std::string_view name) -> std::optional<int32_t> {
        const auto found = std::lower_bound(at.begin(), at.end(), name,
                                            [](const auto& entry, std::string_view n) { return entry.first < n; });
        return found == at.end() || found->first != name ? std::nullopt : std::optional<int32_t>(found->second);
    };
    const auto tableOf = [&tables](std::string_view name) -> const Table* {
        for (const Table& t : tables)
            if (t.Label.data() && t.Label == name)
                return &t;
        return nullptr;
    };

    for (int32_t i = 0; i < g.Size(); ++i) {
        Insn& insn = g.insns_[static_cast<size_t>(i)];
        const std::string_view target = targets[static_cast<size_t>(i)];
        if (insn.What == Kind::Test || insn.What == Kind::Goto) {
            // A jump to a label the method does not have is no jump.
            if (const std::optional<int32_t> to = find(target))
                insn.Jump = *to;
            else
                insn.What = Kind::Plain;
        } else if (insn.What == Kind::Switch) {
            const Table* table = tableOf(target);
            if (!table)
                continue;
            const Table& t = *table;
            // The word before the operands tells the kind; a packed table has its first key in front.
            const bool packed = insn.Text.starts_with("packed-switch");
            std::vector<Case> cases;
            const size_t from = packed ? 1 : 0;
            if (packed != (!t.Entries.empty() && t.Entries.front().second.empty()))
                continue;
            int32_t key = packed ? t.Entries.front().first : 0;
            for (size_t e = from; e < t.Entries.size(); ++e) {
                const int32_t k = packed ? key : t.Entries[e].first;
                if (packed)
                    key = static_cast<int32_t>(static_cast<uint32_t>(key) + 1u);
                const std::optional<int32_t> to = find(t.Entries[e].second);
                if (!to)
                    continue;
                // A key listed twice goes where it was listed first.
                if (std::none_of(cases.begin(), cases.end(), [k](const Case& c) { return c.Key == k; }))
                    cases.push_back({k, *to});
            }
            insn.Table = static_cast<int32_t>(g.switches_.size());
            g.switches_.push_back(std::move(cases));
        }
    }

    // Handler lists: each instruction's entries in the order of their .catch lines, none after one
    // that catches everything and no class twice.
    if (!catches.empty()) {
        // The lists change only where a range starts or ends: each stretch between two such places
        // is given its list once.
        struct Range {
            int32_t From, To;
            Handler H;
        };
        std::vector<Range> ranges;
        std::vector<int32_t> cuts{0, g.Size()};
        for (const CatchEntry& entry : catches) {
            const std::optional<int32_t> start = find(entry.Start);
            const std::optional<int32_t> end = find(entry.End);
            const std::optional<int32_t> target = find(entry.Target);
            // A handler whose label has no instruction after it catches nothing.
            if (!start || !end || !target || *target == OffEnd)
                continue;
            const int32_t from = *start == OffEnd ? g.Size() : *start;
            const int32_t to = *end == OffEnd ? g.Size() : *end;
            uint32_t labelLine = 0;
            for (const Label& label : g.labels_)
                if (label.Name == entry.Target) {
                    labelLine = label.Line;
                    break;
                }
            ranges.push_back({from, to, {entry.Type, *target, labelLine, entry.Line}});
            cuts.push_back(from);
            cuts.push_back(to);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::vector<Handler> list;
        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            const int32_t from = cuts[c], to = cuts[c + 1];
            if (from >= to || from >= g.Size())
                continue;
            list.clear();
            for (const Range& range : ranges) {
                if (range.From > from || from >= range.To)
                    continue;
                const bool closed = !list.empty() && list.back().Type == "java.lang.Throwable";
                const bool again = std::any_of(list.begin(), list.end(),
                                               [&range](const Handler& h) { return h.Type == range.H.Type; });
                if (!closed && !again)
                    list.push_back(range.H);
            }
            if (list.empty())
                continue;
            int32_t index = -1;
            for (size_t l = 0; l < g.handlerLists_.size() && index < 0; ++l)
                if (g.handlerLists_[l] == list)
                    index = static_cast<int32_t>(l);
            if (index < 0) {
                index = static_cast<int32_t>(g.handlerLists_.size());
                g.handlerLists_.push_back(list);
            }
            for (int32_t i = from; i < to; ++i)
                g.insns_[static_cast<size_t>(i)].Handlers = index;
        }
    }

    g.lineIndex_.assign(g.endLine_ > MethodLine ? g.endLine_ - MethodLine - 1 : 0, -1);
    for (int32_t i = 0; i < g.Size(); ++i)
        g.lineIndex_[g.insns_[static_cast<size_t>(i)].Line - MethodLine - 1] = i;
    g.branches_ = !catches.empty() || std::any_of(g.insns_.begin(), g.insns_.end(), [](const Insn& insn) {
        return insn.What == Kind::Test || insn.What == Kind::Goto || insn.What == Kind::Switch;
    });
    g.SplitBlocks();
    return g;
}

std::vector<const MethodGraph::Label*> MethodGraph::LabelsAt(int32_t Index) const {
    std::vector<const Label*> found;
    for (const Label& label : labels_)
        if (label.At == Index)
            found.push_back(&label);
    return found;
}

void MethodGraph::SplitBlocks() {
    const size_t n = insns_.size();
    std::vector<uint8_t> leader(n + 1, 0);
    if (n > 0)
        leader[0] = 1;
    const auto mark = [&](int32_t i) {
        if (i >= 0 && static_cast<size_t>(i) < n)
            leader[static_cast<size_t>(i)] = 1;
    };
    for (size_t i = 0; i < n; ++i) {
        const Insn& insn = insns_[i];
        if (insn.What != Kind::Plain)
            mark(static_cast<int32_t>(i + 1));
        if (insn.What == Kind::Test || insn.What == Kind::Goto)
            mark(insn.Jump);
        if (insn.What == Kind::Switch && insn.Table >= 0)
            for (const Case& c : switches_[static_cast<size_t>(insn.Table)])
                mark(c.Target);
        if (i > 0 && insns_[i - 1].Handlers != insn.Handlers)
            mark(static_cast<int32_t>(i));
    }
    for (const std::vector<Handler>& list : handlerLists_)
        for (const Handler& h : list)
            mark(h.Target);
    blocks_.clear();
    for (size_t i = 0; i < n; ++i) {
        if (leader[i])
            blocks_.push_back({static_cast<int32_t>(i), static_cast<int32_t>(i)});
        blocks_.back().Last = static_cast<int32_t>(i);
        insns_[i].Block = static_cast<int32_t>(blocks_.size() - 1);
    }
}

} // namespace kestrin
