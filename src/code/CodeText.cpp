/*
 * Keeps two kinds of bookkeeping for printed code: sets of smali line numbers held as sorted runs,
 * and text whose marks are offsets into it. Adding a run rebuilds the whole list in a scratch
 * buffer, merges neighbours and stores the result, so the runs stay in ascending order. Text
 * operations keep the marks in step by shifting them when pieces are appended or split, and by
 * dropping them when the text is replaced. Marks handed in from outside through SetMarks are first
 * filtered against the text's length.
 */
#include "code/CodeText.h"

#include <algorithm>

namespace kestrin {

// ---------------------------------------------------------------------------------------------------
// SmaliLineSet

bool SmaliLineSet::Contains(uint32_t Line) const {
    for (const TSmaliLineRange* r = Data(); r != Data() + count_; ++r)
        if (Line >= r->First && Line <= r->Last)
            return true;
    return false;
}

namespace {

// Whether two runs, the first before the second, are one run: they touch, overlap, or only quiet
// lines lie between them.
bool Joined(const TSmaliLineRange& first, const TSmaliLineRange& second, const QuietLines* quiet) {
    return second.First <= first.Last + 1 || (quiet && quiet->AllQuiet(first.Last + 1, second.First - 1));
}

} // namespace

// Ranges must not point into this set's own storage, since both branches overwrite it. Up to
// InPlace runs go into the fixed array, more into the vector.
void SmaliLineSet::Store(const TSmaliLineRange* Ranges, uint32_t Count) {
    if (Count <= InPlace) {
        std::copy(Ranges, Ranges + Count, inPlace_);
        more_.clear();
    } else {
        more_.assign(Ranges, Ranges + Count);
    }
    count_ = Count;
}

void SmaliLineSet::Add(TSmaliLineRange Range, const QuietLines* Quiet) {
    if (Range.First == 0 || Range.Last < Range.First)
        return;
    // The runs with the new one in its place, then merged where they join.
    std::vector<TSmaliLineRange> spill;
    // One call adds at most one run, so a set still stored in place always fits here; larger sets
    // use the spill vector.
    TSmaliLineRange local[InPlace + 1];
    TSmaliLineRange* all = local;
    if (count_ + 1 > InPlace + 1) {
        spill.resize(count_ + 1);
        all = spill.data();
    }
    const TSmaliLineRange* old = Data();
    uint32_t n = 0;
    bool placed = false;
    for (uint32_t i = 0; i < count_; ++i) {
        // A run with the same First as an old one goes after it; the merge below joins the two.
        if (!placed && Range.First < old[i].First) {
            all[n++] = Range;
            placed = true;
        }
        all[n++] = old[i];
    }
    if (!placed)
        all[n++] = Range;
    // Merging compacts the list in place, as merged never passes i. Adding 5-9 to 2-4 and 10-12
    // gives 2-12. The max keeps the longer end when a run lies inside the previous one.
    uint32_t merged = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (merged > 0 && Joined(all[merged - 1], all[i], Quiet))
            all[merged - 1].Last = std::max(all[merged - 1].Last, all[i].Last);
        else
            all[merged++] = all[i];
    Store(all, merged);
}

void SmaliLineSet::Add(const SmaliLineSet& Other, const QuietLines* Quiet) {
    // Add rewrites the runs, which must not happen while the same set is being walked.
    if (&Other == this)
        return;
    Other.ForEachRange([&](const TSmaliLineRange& range) { Add(range, Quiet); });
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
    return Append(Other.text_, Other.marks_);
}

CodeText& CodeText::operator+=(std::string_view Plain) {
    text_ += Plain;
    return *this;
}

CodeText& CodeText::Append(std::string_view Text, const std::vector<TCodeMark>& Marks) {
    // Taken before the text grows: a mark at 2 appended to a text of 4 units moves to 6.
    const auto offset = static_cast<uint32_t>(text_.size());
    text_ += Text;
    for (const TCodeMark& mark : Marks) {
        marks_.push_back(mark);
        marks_.back().Start += offset;
    }
    return *this;
}

CodeText& CodeText::AppendMarked(std::string_view Text, TCodeSpanKind Kind, std::string_view Target) {
    // The mark is pushed before the text is appended, so the old length is its start. Empty text
    // leaves no mark.
    if (!Text.empty())
        marks_.push_back(
            {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(Text.size()), Kind, AnsiString(Target)});
    text_ += Text;
    return *this;
}

void CodeText::MoveTo(AnsiString& Text, std::vector<TCodeMark>& Marks) && {
    Text = std::move(text_);
    Marks = std::move(marks_);
}

// Gives one part more than there are delimiters, so empty text yields one empty part and a
// trailing delimiter an empty last one. A mark that spans a delimiter fits in no part and is lost.
std::vector<CodeText> CodeText::Split(char Delim) const {
    std::vector<CodeText> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text_.find(Delim, start), text_.size());
        CodeText part(std::string_view(text_).substr(start, end - start));
        for (const TCodeMark& mark : marks_)
            if (mark.Start >= start && mark.Start + mark.Length <= end) {
                TCodeMark moved = mark;
                // Offsets become relative to the part: splitting "int a,b" at the comma moves a
                // mark on b from 6 to 0.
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
    // Unchanged text keeps its marks; for different text the old offsets would no longer fit.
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

// The text must be set first, because marks are checked against its current length.
void CodeText::SetMarks(std::vector<TCodeMark> Marks) {
    marks_ = FittingMarks(std::move(Marks), text_.size());
}

std::vector<TCodeMark> FittingMarks(std::vector<TCodeMark> Marks, size_t TextLength) {
    // Start is compared first so that the unsigned subtraction cannot wrap. With a length of 10, a
    // mark at 8 of length 3 is dropped, since only 2 units remain.
    std::erase_if(Marks, [TextLength](const TCodeMark& m) {
        return m.Length == 0 || m.Start > TextLength || m.Length > TextLength - m.Start ||
               m.Kind == TCodeSpanKind::None || m.Kind > TCodeSpanKind::Untranslated;
    });
    return Marks;
}

} // namespace kestrin
