/*
 * Builds a two-way index between the lines of a printed document and smali line numbers. The
 * constructor trims each document line's ranges to the file, counts how many document lines cover
 * each smali line, turns the counts into offsets and fills one flat list. Lookups one way expand
 * the stored ranges; the other way they cut a slice from that list. Nothing changes after
 * construction.
 */
#include "app/CodeLineMap.h"

#include <algorithm>

namespace kestrin {

namespace {

// At most this many pairs of lines, far more than any real class has (each smali line stands in a
// few document lines at most).
constexpr size_t MaxPairs = size_t{1} << 24;

// pairs is the running total over the whole document. A range that would pass the limit is dropped
// entirely, while a later, shorter one may still fit.
std::vector<TSmaliLineRange> RangesOf(const TCodeLine& line, uint32_t lineCount, size_t& pairs) {
    std::vector<TSmaliLineRange> ranges;
    if (!line.HasRange())
        return ranges;
    const std::vector<TSmaliLineRange> given =
        line.Ranges.empty() ? std::vector<TSmaliLineRange>{{line.First, line.Last}} : line.Ranges;
    for (TSmaliLineRange range : given) {
        range.First = std::max<uint32_t>(range.First, 1);
        // With 10 lines, 8-12 becomes 8-10, a reversed 5-3 becomes 5-5, and 12-15 ends up with
        // First above Last and is skipped.
        range.Last = std::min(std::max(range.First, range.Last), lineCount);
        if (range.First > range.Last || pairs + (range.Last - range.First + 1) > MaxPairs)
            continue;
        pairs += range.Last - range.First + 1;
        ranges.push_back(range);
    }
    return ranges;
}

} // namespace

CodeLineMap::CodeLineMap(const TCodeDocument& Document, uint32_t SmaliLineCount) {
    // Keeps l + 1 and the ++l that ends a loop from wrapping to 0.
    SmaliLineCount = std::min<uint32_t>(SmaliLineCount, UINT32_MAX - 1);
    ranges_.reserve(Document.Lines.size());
    uint32_t last = 0;
    size_t pairs = 0;
    for (const TCodeLine& line : Document.Lines) {
        ranges_.push_back(RangesOf(line, SmaliLineCount, pairs));
        for (const TSmaliLineRange& range : ranges_.back())
            last = std::max(last, range.Last);
    }
    // Counted first, then filled: one allocation however long the ranges.
    offsets_.assign(static_cast<size_t>(last) + 2, 0);
    for (const auto& ranges : ranges_)
        for (const TSmaliLineRange& range : ranges)
            for (uint32_t l = range.First; l <= range.Last; ++l)
                ++offsets_[l + 1];
    for (size_t i = 1; i < offsets_.size(); ++i)
        offsets_[i] += offsets_[i - 1];
    lines_.resize(offsets_.back());
    std::vector<uint32_t> next(offsets_.begin(), offsets_.end() - 1);
    for (size_t d = 0; d < ranges_.size(); ++d)
        for (const TSmaliLineRange& range : ranges_[d])
            for (uint32_t l = range.First; l <= range.Last; ++l)
                lines_[next[l]++] = static_cast<uint32_t>(d);
}

std::vector<uint32_t> CodeLineMap::SmaliLinesOf(size_t DocumentLine) const {
    std::vector<uint32_t> lines;
    if (DocumentLine >= ranges_.size())
        return lines;
    for (const TSmaliLineRange& range : ranges_[DocumentLine])
        for (uint32_t l = range.First; l <= range.Last; ++l)
            lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

std::vector<size_t> CodeLineMap::DocumentLinesOf(uint32_t SmaliLine) const {
    // The size test also covers a default-constructed map, whose offsets_ is empty.
    if (SmaliLine == 0 || static_cast<size_t>(SmaliLine) + 1 >= offsets_.size())
        return {};
    std::vector<size_t> lines(lines_.begin() + offsets_[SmaliLine], lines_.begin() + offsets_[SmaliLine + 1]);
    // Overlapping ranges enter a document line twice, but side by side, because filling went in
    // document order.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

} // namespace kestrin
