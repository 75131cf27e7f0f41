#include "code/CodeText.h"

#include <algorithm>

namespace kestrin {

namespace {

// Record values are little-endian base-128 numbers: small line numbers and offsets take a byte.
void PutNumber(std::string& bytes, uint64_t value) {
    while (value >= 0x80) {
        bytes += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    bytes += static_cast<char>(value);
}

bool GetNumber(std::string_view& bytes, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && !bytes.empty(); shift += 7) {
        const auto byte = static_cast<uint8_t>(bytes.front());
        bytes.remove_prefix(1);
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

bool Get32(std::string_view& bytes, uint32_t& value) {
    uint64_t wide = 0;
    if (!GetNumber(bytes, wide) || wide > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(wide);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// SmaliLineSet

bool SmaliLineSet::Contains(uint32_t Line) const {
    const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), Line,
                                        [](uint32_t line, const TSmaliLineRange& r) { return line < r.First; });
    return after != ranges_.begin() && std::prev(after)->Last >= Line;
}

void SmaliLineSet::Add(TSmaliLineRange Range) {
    if (Range.First == 0 || Range.Last < Range.First)
        return;
    // Lines arrive mostly in order: the common case appends or widens the last range.
    if (ranges_.empty() || ranges_.back().Last + 1 < Range.First) {
        ranges_.push_back(Range);
        return;
    }
    if (ranges_.back().First <= Range.First) {
        ranges_.back().Last = std::max(ranges_.back().Last, Range.Last);
        return;
    }
    auto at = std::lower_bound(ranges_.begin(), ranges_.end(), Range.First,
                               [](const TSmaliLineRange& r, uint32_t first) { return r.First < first; });
    at = ranges_.insert(at, Range);
    // Merge with the neighbours it now overlaps or touches.
    if (at != ranges_.begin() && std::prev(at)->Last + 1 >= at->First) {
        std::prev(at)->Last = std::max(std::prev(at)->Last, at->Last);
        at = std::prev(ranges_.erase(at));
    }
    auto next = std::next(at);
    while (next != ranges_.end() && at->Last + 1 >= next->First) {
        at->Last = std::max(at->Last, next->Last);
        next = ranges_.erase(next);
        at = std::prev(next);
    }
}

void SmaliLineSet::Add(const SmaliLineSet& Other) {
    for (const TSmaliLineRange& range : Other.ranges_)
        Add(range);
}

void SmaliLineSet::Encode(std::string& Bytes) const {
    // Each range as its distance from the end of the one before and its length.
    uint32_t previous = 0;
    for (const TSmaliLineRange& range : ranges_) {
        PutNumber(Bytes, range.First - previous);
        PutNumber(Bytes, range.Last - range.First);
        previous = range.Last;
    }
}

void SmaliLineSet::Decode(std::string_view Bytes) {
    ranges_.clear();
    uint64_t previous = 0;
    while (!Bytes.empty()) {
        uint64_t gap = 0, length = 0;
        if (!GetNumber(Bytes, gap) || !GetNumber(Bytes, length))
            return;
        const uint64_t first = previous + gap;
        const uint64_t last = first + length;
        if (gap == 0 && previous != 0)
            return; // ranges never touch: a damaged value
        if (first == 0 || last > UINT32_MAX)
            return;
        ranges_.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(last)});
        previous = last;
    }
}

// ---------------------------------------------------------------------------------------------------
// CodeText

CodeText CodeText::Marked(std::string_view Text, TCodeSpanKind Kind, std::string_view Target) {
    CodeText text(Text);
    if (!Text.empty())
        text.marks_.push_back({0, static_cast<uint32_t>(Text.size()), Kind, AnsiString(Target)});
    return text;
}

CodeText& CodeText::operator+=(const CodeText& Other) {
    const auto offset = static_cast<uint32_t>(text_.size());
    text_ += Other.text_;
    for (TCodeMark mark : Other.marks_) {
        mark.Start += offset;
        marks_.push_back(std::move(mark));
    }
    return *this;
}

CodeText& CodeText::operator+=(std::string_view Plain) {
    text_ += Plain;
    return *this;
}

std::vector<CodeText> CodeText::Split(char Delim) const {
    std::vector<CodeText> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text_.find(Delim, start), text_.size());
        CodeText part(std::string_view(text_).substr(start, end - start));
        for (const TCodeMark& mark : marks_)
            if (mark.Start >= start && mark.Start + mark.Length <= end) {
                TCodeMark moved = mark;
                moved.Start -= static_cast<uint32_t>(start);
                part.marks_.push_back(std::move(moved));
            }
        parts.push_back(std::move(part));
        if (end == text_.size())
            return parts;
        start = end + 1;
    }
}

CodeText CodeText::Join(const std::vector<CodeText>& Parts, std::string_view Separator) {
    CodeText joined;
    for (size_t i = 0; i < Parts.size(); ++i) {
        if (i > 0)
            joined += Separator;
        joined += Parts[i];
    }
    return joined;
}

void CodeText::Assign(std::string_view Plain) {
    if (Plain == text_)
        return;
    text_ = Plain;
    marks_.clear();
}

void CodeText::Clear() {
    // Parked blocks give their memory back rather than keep a long expression's capacity.
    AnsiString().swap(text_);
    std::vector<TCodeMark>().swap(marks_);
}

void CodeText::SetMarks(std::vector<TCodeMark> Marks) {
    marks_ = FittingMarks(std::move(Marks), text_.size());
}

void CodeText::EncodeMarks(std::string& Bytes) const {
    kestrin::EncodeMarks(marks_, Bytes);
}

void CodeText::DecodeMarks(std::string_view Bytes) {
    marks_ = kestrin::DecodeMarks(Bytes, text_.size());
}

std::vector<TCodeMark> FittingMarks(std::vector<TCodeMark> Marks, size_t TextLength) {
    std::erase_if(Marks, [TextLength](const TCodeMark& m) {
        return m.Length == 0 || m.Start > TextLength || m.Length > TextLength - m.Start ||
               m.Kind == TCodeSpanKind::None || m.Kind > TCodeSpanKind::Untranslated;
    });
    return Marks;
}

void EncodeMarks(const std::vector<TCodeMark>& Marks, std::string& Bytes) {
    for (const TCodeMark& mark : Marks) {
        PutNumber(Bytes, mark.Start);
        PutNumber(Bytes, mark.Length);
        Bytes += static_cast<char>(mark.Kind);
        PutNumber(Bytes, mark.Target.size());
        Bytes += mark.Target;
    }
}

std::vector<TCodeMark> DecodeMarks(std::string_view Bytes, size_t TextLength) {
    std::vector<TCodeMark> marks;
    while (!Bytes.empty()) {
        TCodeMark mark;
        uint32_t targetLength = 0;
        if (!Get32(Bytes, mark.Start) || !Get32(Bytes, mark.Length) || Bytes.empty())
            break;
        mark.Kind = static_cast<TCodeSpanKind>(static_cast<uint8_t>(Bytes.front()));
        Bytes.remove_prefix(1);
        if (!Get32(Bytes, targetLength) || targetLength > Bytes.size())
            break;
        mark.Target = Bytes.substr(0, targetLength);
        Bytes.remove_prefix(targetLength);
        marks.push_back(std::move(mark));
    }
    return FittingMarks(std::move(marks), TextLength);
}

} // namespace kestrin
