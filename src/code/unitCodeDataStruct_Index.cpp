// Order keys and the child index behind the translation's backward searches.
//
// The translation keeps asking "which of the blocks before this one last mentioned v3?" while it
// appends statement after statement to the same parent. A walk back over the siblings answers
// that, but in a method of tens of thousands of statements the walks add up to quadratic time. So
// a parent with a long child list keeps, per name and per label, the children that mention it in
// child order, and the searches read the nearest one from there. The answers are the walk's.

#include "code/unitCodeDataStruct.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <unordered_map>

namespace kestrin {

namespace {

// Appended children are this far apart; a child inserted in front of another takes a small step
// from its predecessor, so many insertions before the same child fit before keys must be redone.
constexpr uint64_t KeyGap = uint64_t{1} << 32;
constexpr uint64_t KeyStep = uint64_t{1} << 16;
// Siblings looked at one by one before the parent's index is asked; most searches end sooner.
constexpr int DefaultDirectWalk = 48;
std::atomic<int> DirectWalk{DefaultDirectWalk};

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

bool IsLabelBlock(const TCodeBlock* block) {
    return block && IsLabelBlockClassID(block->ClassID());
}

TCodeBlock* PrevCode(TDoubleDirLinkListItem* item) {
    for (item = item->Prev(); item; item = item->Prev())
        if (TCodeBlock* block = TCodeBlock::AsCode(item))
            return block;
    return nullptr;
}

TCodeBlock* NextCode(TDoubleDirLinkListItem* item) {
    for (item = item->Next(); item; item = item->Next())
        if (TCodeBlock* block = TCodeBlock::AsCode(item))
            return block;
    return nullptr;
}

} // namespace

struct TCodeChildIndex {
    struct Entry {
        TCodeBlock* block;
        uint64_t attachNo;
        uint64_t key;
    };
    using EntryList = std::vector<Entry>;
    using NameMap = std::unordered_map<AnsiString, EntryList, TextHash, std::equal_to<>>;

    NameMap instances;
    NameMap labels;
    // The children present, each with the attachment it arrived by. Entries of children that have
    // left (or left and come back) are told apart by it without touching the child, which may be
    // gone for good.
    std::unordered_map<const TCodeBlock*, uint64_t> present;
    std::vector<AnsiString> names;

    void Add(TCodeBlock* child) {
        present[child] = child->FAttachNo;
        const Entry entry{child, child->FAttachNo, child->FOrderKey};
        names.clear();
        child->GetInstanceNames(names);
        for (const AnsiString& name : names)
            Insert(instances[name], entry);
        if (IsLabelBlock(child))
            Insert(labels[static_cast<TLabelBlock*>(child)->CodeLabel()], entry);
    }

    void Remove(const TCodeBlock* child) { present.erase(child); }

    bool Valid(const Entry& entry) const {
        const auto it = present.find(entry.block);
        return it != present.end() && it->second == entry.attachNo;
    }

    static void Insert(EntryList& list, const Entry& entry) {
        if (list.empty() || list.back().key < entry.key) {
            list.push_back(entry);
            return;
        }
        const auto at = std::upper_bound(list.begin(), list.end(), entry.key,
                                         [](uint64_t key, const Entry& e) { return key < e.key; });
        list.insert(at, entry);
    }

    // The nearest entry of the list at or before from (a present child) that is still valid and
    // that accept takes. A search from the last child drops the invalid entries it passes at the
    // end of the list for good: a child that comes back arrives as a new entry.
    template <class Accept> TCodeBlock* Nearest(EntryList& list, const TCodeBlock* from, bool fromEnd, Accept accept) {
        if (fromEnd)
            while (!list.empty() && !Valid(list.back()))
                list.pop_back();
        auto it = fromEnd ? list.end()
                          : std::upper_bound(list.begin(), list.end(), from->FOrderKey,
                                             [](uint64_t key, const Entry& e) { return key < e.key; });
        while (it != list.begin()) {
            --it;
            if (Valid(*it) && accept(it->block))
                return it->block;
        }
        return nullptr;
    }
};

TCodeBlock::TCodeBlock() = default;
TCodeBlock::~TCodeBlock() = default;

void TCodeBlock::ChildLinked(TCodeBlock* Child) {
    Child->FAttachNo = ++FNextAttachNo;
    const TCodeBlock* prev = PrevCode(Child);
    const TCodeBlock* next = NextCode(Child);
    const uint64_t low = prev ? prev->FOrderKey : 0;
    if (!next) {
        if (low > std::numeric_limits<uint64_t>::max() - KeyGap) {
            RenumberChildren();
            return;
        }
        Child->FOrderKey = low + KeyGap;
    } else {
        const uint64_t high = next->FOrderKey;
        if (high <= low + 1) {
            RenumberChildren();
            return;
        }
        Child->FOrderKey = low + std::min(KeyStep, (high - low) / 2);
    }
    if (FChildIndex)
        FChildIndex->Add(Child);
}

void TCodeBlock::RenumberChildren() {
    // Stored keys go stale; the index is made again by the next long search.
    FChildIndex.reset();
    const uint64_t gap = std::min<uint64_t>(KeyGap, std::numeric_limits<uint64_t>::max() / (uint64_t(Count()) + 2));
    uint64_t key = 0;
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next())
        if (TCodeBlock* child = AsCode(c))
            child->FOrderKey = key += gap;
}

TCodeChildIndex& TCodeBlock::ChildIndex() {
    if (!FChildIndex) {
        FChildIndex = std::make_unique<TCodeChildIndex>();
        for (TDoubleDirLinkListItem* c = First(); c; c = c->Next())
            if (TCodeBlock* child = AsCode(c))
                FChildIndex->Add(child);
    }
    return *FChildIndex;
}

void TCodeBlock::DropChildIndex() {
    FChildIndex.reset();
}

void TCodeBlock::ClearItems(bool Free) {
    FChildIndex.reset();
    inherited::ClearItems(Free);
}

void TCodeBlock::AppendItem(TDoubleDirLinkListItem* Item, bool Debug) {
    inherited::AppendItem(Item, Debug);
    if (Item && Item->Parent() == this)
        if (TCodeBlock* child = AsCode(Item))
            ChildLinked(child);
}

void TCodeBlock::RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug) {
    if (FChildIndex && Item && Item->Parent() == this)
        if (const TCodeBlock* child = AsCode(Item))
            FChildIndex->Remove(child);
    inherited::RemoveItem(Item, Free, Debug);
}

void TCodeBlock::InsertItem(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before) {
    inherited::InsertItem(Item, Before);
    if (Item && Item->Parent() == this)
        if (TCodeBlock* child = AsCode(Item))
            ChildLinked(child);
}

void TCodeBlock::MoveItem(TDoubleDirLinkListItem* Item, int Delta) {
    inherited::MoveItem(Item, Delta);
    if (Item && Item->Parent() == this)
        if (TCodeBlock* child = AsCode(Item))
            ChildLinked(child); // a new place, a new stay: the old entries no longer count
}

void TCodeBlock::GetInstanceNames(std::vector<AnsiString>&) {}

namespace {

// Walks back from start for a short way; when the walk is still going after that, hands the rest
// to query (the parent and the child to continue from) and answers what it answers.
template <class Match, class Query> TCodeBlock* SearchBack(TCodeBlock* start, Match match, Query query) {
    const int walk = DirectWalk.load(std::memory_order_relaxed);
    int steps = 0;
    for (TDoubleDirLinkListItem* item = start; item; item = item->Prev()) {
        TCodeBlock* block = TCodeBlock::AsCode(item);
        if (block && match(block))
            return block;
        if (++steps < walk)
            continue;
        TDoubleDirLinkListItem* rest = item->Prev();
        TCodeBlock* parent = TCodeBlock::AsCode(item->Parent());
        if (!rest)
            return nullptr;
        if (parent && TCodeBlock::AsCode(rest))
            return query(parent, static_cast<TCodeBlock*>(rest));
    }
    return nullptr;
}

} // namespace

void SetNearestSearchWalk(int Steps) {
    DirectWalk.store(Steps > 0 ? Steps : DefaultDirectWalk, std::memory_order_relaxed);
}

TCodeBlock* NearestInstance(std::string_view name, TCodeBlock* start) {
    const auto match = [name](TCodeBlock* block) {
        return block->CheckInstance(name) != cbiNone;
    };
    return SearchBack(start, match, [&](TCodeBlock* parent, TCodeBlock* from) -> TCodeBlock* {
        TCodeChildIndex& index = parent->ChildIndex();
        const auto it = index.instances.find(name);
        if (it == index.instances.end())
            return nullptr;
        return index.Nearest(it->second, from, !NextCode(from), match);
    });
}

TLabelBlock* NearestLabel(std::string_view label, TCodeBlock* start) {
    const auto match = [label](TCodeBlock* block) {
        return IsLabelBlock(block) && static_cast<TLabelBlock*>(block)->CodeLabel() == label;
    };
    TCodeBlock* found = SearchBack(start, match, [&](TCodeBlock* parent, TCodeBlock* from) -> TCodeBlock* {
        TCodeChildIndex& index = parent->ChildIndex();
        const auto it = index.labels.find(label);
        if (it == index.labels.end())
            return nullptr;
        return index.Nearest(it->second, from, !NextCode(from), match);
    });
    return static_cast<TLabelBlock*>(found);
}

TLabelBlock* NearestLabelBlock(TCodeBlock* start) {
    for (TDoubleDirLinkListItem* item = start; item; item = item->Prev())
        if (TCodeBlock* block = TCodeBlock::AsCode(item); IsLabelBlock(block))
            return static_cast<TLabelBlock*>(block);
    return nullptr;
}

} // namespace kestrin
