/*
 * Holds the stored and copied state of the pseudo-source blocks: TCodeBlock with its type,
 * visibility, specifiers and optional declaration, TLabelBlock with its label, and TCodeFile, the
 * root of a tree of them. Most fields travel as tagged values through WriteFields and ReadField,
 * and a field at its default is mostly left out. Smali lines and name marks go another way:
 * TCodeFile::WriteFields walks all blocks and packs them into one code map, ReadField keeps those
 * bytes, and AfterLoad walks the loaded blocks in the same order and hands each its share. Damaged
 * input is met by falling back to defaults or by stopping at the damage. Printing is left to
 * PrintCode.
 */
#include "code/unitCodeDataStruct.h"

#include "code/CodePrinter.h"

#include "foundation/unitMisc.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TCodeBlock, 0)
KESTRIN_DEFINE_CLASS(TLabelBlock, 0)
KESTRIN_DEFINE_CLASS(TCodeFile, 0)

namespace {

// A static inside a function is built on the first call, so classes can be registered from static
// initialisers of other source files, whatever order those run in.
std::vector<uint32_t>& LabelBlockClassIDs() {
    static std::vector<uint32_t> ids;
    return ids;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TCodeDeclaration

namespace {

// A text of one stored line: a line break (which no smali text holds) would split the entry.
void PutLineText(AnsiString& out, std::string_view text) {
    // Only the text added here may be changed: the line breaks before start end earlier entries.
    const size_t start = out.size();
    out += text;
    if (text.find('\n') != std::string_view::npos)
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '\n', ' ');
    out += '\n';
}

// A number and the space after it.
void PutNumber(AnsiString& out, uint32_t value) {
    // A uint32_t has at most 10 digits, so the conversion always has room.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
    out += ' ';
}

// Reads what PutNumber wrote: from "3 5 text" it takes 3 and leaves "5 text". The space is
// required, and the whole word must be digits that fit 32 bits; otherwise rest is not moved,
// though value may already have changed.
bool TakeNumber(std::string_view& rest, uint32_t& value) {
    const size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || space == std::string_view::npos)
        return false;
    rest.remove_prefix(space + 1);
    return true;
}

} // namespace

AnsiString TCodeDeclaration::Encode() const {
    // An upper bound, so that out is allocated once: an entry's 26 covers its letter, spaces, two
    // numbers of up to 10 digits and the line break.
    size_t size = Signature.size() + Throws.size() + 8;
    for (const TCodeAnnotationLine& a : Annotations)
        size += a.Text.size() + 26;
    for (const TCodeDebugName& n : DebugNames)
        size += n.Register.size() + n.Name.size() + 26;
    AnsiString out;
    out.reserve(size);
    for (const TCodeAnnotationLine& a : Annotations) {
        out += "@ ";
        PutNumber(out, a.First);
        PutNumber(out, a.Last);
        PutLineText(out, a.Text);
    }
    if (!Signature.empty()) {
        out += "S ";
        PutLineText(out, Signature);
    }
    if (!Throws.empty()) {
        out += "T ";
        PutLineText(out, Throws);
    }
    for (const TCodeDebugName& n : DebugNames) {
        out += "N ";
        out += n.Register;
        out += ' ';
        PutNumber(out, n.First);
        PutNumber(out, n.Last);
        PutLineText(out, n.Name);
    }
    return out;
}

// Never fails as a whole: a line that is too short, of an unknown kind or with bad numbers is
// skipped and the rest is still read. When S or T comes more than once, the last one counts.
TCodeDeclaration TCodeDeclaration::Decode(std::string_view Text) {
    TCodeDeclaration d;
    while (!Text.empty()) {
        // Without a final line break find gives npos, and the minimum turns that into the rest of
        // the text, so the last line is read too.
        const size_t end = std::min(Text.find('\n'), Text.size());
        std::string_view line = Text.substr(0, end);
        Text.remove_prefix(std::min(end + 1, Text.size()));
        if (line.size() < 2 || line[1] != ' ')
            continue;
        const char kind = line[0];
        line.remove_prefix(2);
        if (kind == '@') {
            TCodeAnnotationLine a;
            if (TakeNumber(line, a.First) && TakeNumber(line, a.Last) && !line.empty()) {
                a.Text = line;
                d.Annotations.push_back(std::move(a));
            }
        } else if (kind == 'S') {
            d.Signature = line;
        } else if (kind == 'T') {
            d.Throws = line;
        } else if (kind == 'N') {
            TCodeDebugName n;
            // The register ends at the first space, so it must not contain one; the name after the
            // numbers may.
            const size_t space = line.find(' ');
            if (space == std::string_view::npos)
                continue;
            n.Register = line.substr(0, space);
            line.remove_prefix(space + 1);
            if (TakeNumber(line, n.First) && TakeNumber(line, n.Last) && !line.empty() && !n.Register.empty()) {
                n.Name = line;
                d.DebugNames.push_back(std::move(n));
            }
        }
    }
    return d;
}

// Finds the name a register has at a line. Written asks for the register as the target of the
// statement, otherwise as a value it reads. The result is a view into DebugNames and lasts only as
// long as that entry is unchanged; it is empty when no name applies.
std::string_view TCodeDeclaration::NameOf(std::string_view Register, uint32_t Line, bool Written) const {
    const TCodeDebugName* best = nullptr;
    for (const TCodeDebugName& n : DebugNames) {
        if (n.Register != Register || Line < n.First || Line >= n.Last)
            continue;
        // A name that begins on this very line is the value the statement makes, not one it reads.
        if (!Written && n.First == Line && Line != 0)
            continue;
        // Where ranges overlap, the name that began last wins, and of two that began on the same
        // line the later entry.
        if (!best || n.First >= best->First)
            best = &n;
    }
    return best ? std::string_view(best->Name) : std::string_view();
}

std::string_view TCodeDeclaration::ParamName(std::string_view Register) const {
    for (const TCodeDebugName& n : DebugNames)
        if (n.First == 0 && n.Register == Register)
            return n.Name;
    return {};
}

// ---------------------------------------------------------------------------------------------------
// TCodeBlock

void TCodeBlock::Return() {
    // Puts the fields back to the values that WriteFields leaves out. Loading depends on this
    // state, because ReadField is called only for fields that are present and would leave an old
    // value standing. A new field has to be reset here as well.
    inherited::Return();
    DropChildIndex();
    FCodeBlockType = cbtNone;
    FCodeBlockVisible = cbvNone;
    FCodeBlockSpecifierSet = {};
    FSmaliLines.Clear();
    FDeclaration.reset();
}

// Creates the declaration on first use, so merely asking for it leaves an empty one behind;
// WriteFields checks for that and does not store it. The reference ends when the block is reset,
// copied into or given a declaration by ReadField.
TCodeDeclaration& TCodeBlock::EditDeclaration() {
    if (!FDeclaration)
        FDeclaration = std::make_unique<TCodeDeclaration>();
    return *FDeclaration;
}

void TCodeBlock::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (TCodeBlock* dest = AsCode(Dest)) {
        dest->FCodeBlockType = FCodeBlockType;
        dest->FCodeBlockVisible = FCodeBlockVisible;
        dest->FCodeBlockSpecifierSet = FCodeBlockSpecifierSet;
        dest->FSmaliLines = FSmaliLines;
        // Each block owns its declaration, so the copy gets its own object; a source without one
        // also removes the one dest had.
        dest->FDeclaration = FDeclaration ? std::make_unique<TCodeDeclaration>(*FDeclaration) : nullptr;
    }
}

// Copies the same fields as CopyFieldsTo, in the other direction, so a new field must be added to
// both. A source that is not a code block is left to the base class.
void TCodeBlock::CopyFieldsFrom(TSerialObj* Source) {
    if (TCodeBlock* source = AsCode(Source)) {
        TSerialObj::CopyFieldsFrom(Source);
        FCodeBlockType = source->FCodeBlockType;
        FCodeBlockVisible = source->FCodeBlockVisible;
        FCodeBlockSpecifierSet = source->FCodeBlockSpecifierSet;
        FSmaliLines = source->FSmaliLines;
        FDeclaration = source->FDeclaration ? std::make_unique<TCodeDeclaration>(*source->FDeclaration) : nullptr;
    } else {
        inherited::CopyFieldsFrom(Source);
    }
}

void TCodeBlock::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagBlockType: {
        uint8_t type = 0;
        GetFixedField(dp, type, Len);
        // A number beyond cbtPackage is not cast to the enumeration but read as cbtNone.
        FCodeBlockType = type <= cbtPackage ? static_cast<TCodeBlockType>(type) : cbtNone;
        break;
    }
    case TagVisible: {
        uint8_t visible = 0;
        GetFixedField(dp, visible, Len);
        // A value outside the enumeration would index past the keyword table when printed.
        FCodeBlockVisible = visible <= cbvPublic ? static_cast<TCodeBlockVisible>(visible) : cbvNone;
        break;
    }
    case TagSpecifiers: {
        uint16_t bits = 0;
        GetFixedField(dp, bits, Len);
        FCodeBlockSpecifierSet = TCodeBlockSpecifierSet::FromBits(bits);
        break;
    }
    case TagDeclaration: {
        AnsiString text;
        ReadText(dp, text, Len);
        // Decode drops lines it cannot read. If nothing is left, the block gets no declaration at
        // all, the same state as one that never had any.
        TCodeDeclaration declaration = TCodeDeclaration::Decode(text);
        FDeclaration = declaration.Empty() ? nullptr : std::make_unique<TCodeDeclaration>(std::move(declaration));
        break;
    }
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

// Writes only what differs from the default, so a plain block adds nothing of its own here. Smali
// lines and marks are missing on purpose: TCodeFile::WriteFields stores them for all blocks
// together.
void TCodeBlock::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    if (FCodeBlockType != cbtNone) {
        const uint8_t type = FCodeBlockType;
        PutFixedField(dp, TagBlockType, type);
    }
    if (FCodeBlockVisible != cbvNone) {
        const uint8_t visible = FCodeBlockVisible;
        PutFixedField(dp, TagVisible, visible);
    }
    if (!FCodeBlockSpecifierSet.Empty()) {
        const uint16_t bits = FCodeBlockSpecifierSet.Bits();
        PutFixedField(dp, TagSpecifiers, bits);
    }
    if (FDeclaration && !FDeclaration->Empty())
        PutAnsiStrField(dp, TagDeclaration, FDeclaration->Encode());
}

// Plain text carries no marks, so setting the same text on a field that has marks is still a
// change: the marks go and the change is told. Only the same text without marks returns early.
void TCodeBlock::SetMarkedField(AnsiString& Field, std::vector<TCodeMark>& Marks, std::string_view Text) {
    if (Field == Text && Marks.empty())
        return;
    Field = Text;
    Marks.clear();
    NotifyChanged();
}

void TCodeBlock::SetMarkedField(AnsiString& Field, std::vector<TCodeMark>& Marks, const CodeText& Value) {
    if (Field == Value.Text() && Marks == Value.Marks())
        return;
    Field = Value.Text();
    Marks = Value.Marks();
    NotifyChanged();
}

// Value is emptied into the field only when something differs; on the early return it is left as
// it was.
void TCodeBlock::SetMarkedField(AnsiString& Field, std::vector<TCodeMark>& Marks, CodeText&& Value) {
    if (Field == Value.Text() && Marks == Value.Marks())
        return;
    std::move(Value).MoveTo(Field, Marks);
    NotifyChanged();
}

// AfterLoad stores marks without comparing them to the text; going through SetMarks here is what
// drops those that do not fit.
CodeText TCodeBlock::MarkedText(std::string_view Field, const std::vector<TCodeMark>& Marks) {
    CodeText text(Field);
    if (!Marks.empty())
        text.SetMarks(Marks);
    return text;
}

AnsiString TCodeBlock::DoOutputStatement() {
    return {};
}
TCodeBlockInstance TCodeBlock::CheckInstance(std::string_view) {
    return cbiNone;
}

void TCodeBlock::AddCode(TCodeBlock* cb) {
    if (cb)
        AppendItem(cb, false);
}

void TCodeBlock::Output(TextLines& List) {
    TCodeDocument document;
    PrintCode(*this, document, nullptr, CodeView::Full());
    document.AppendTo(List);
}

// A null code is ignored, and so is an index that is not a direct child of this block. A null
// index is allowed and passed on to InsertItem.
void TCodeBlock::InsertCode(TCodeBlock* code, TCodeBlock* index) {
    if (!code || (index && index->Parent() != this))
        return;
    InsertItem(code, index);
}

// Joins the words of the set specifiers in the order of the enumeration, not the order they were
// added. SpecifierText is indexed by the enumeration value, so it needs an entry for each one up
// to cbsVarargs.
AnsiString TCodeBlock::GetSpecfierStr(char divChar) const {
    AnsiString text;
    for (int bit = cbsNone; bit <= cbsVarargs; ++bit) {
        const auto specifier = static_cast<TCodeBlockSpecifier>(bit);
        // A constructor is marked in the set, but the mark is no word of the declaration and is
        // left out.
        if (specifier == cbsConstructor || !FCodeBlockSpecifierSet.Contains(specifier))
            continue;
        text += divChar;
        text += SpecifierText[static_cast<size_t>(bit)];
    }
    // Each word was added with divChar before it, so " a b" loses its first character and becomes
    // "a b". An empty text has nothing to erase.
    if (!text.empty())
        text.erase(0, 1);
    return text;
}

void TCodeBlock::SetCodeBlockType(TCodeBlockType Value) {
    SetField(FCodeBlockType, Value);
}
void TCodeBlock::SetCodeBlockVisible(TCodeBlockVisible Value) {
    SetField(FCodeBlockVisible, Value);
}
void TCodeBlock::SetCodeBlockSpecifierSet(TCodeBlockSpecifierSet Value) {
    SetField(FCodeBlockSpecifierSet, Value);
}

// ---------------------------------------------------------------------------------------------------
// TLabelBlock

void TLabelBlock::Return() {
    inherited::Return();
    ReleaseText(FCodeLabel);
}

void TLabelBlock::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TLabelBlock*>(Dest))
        dest->FCodeLabel = FCodeLabel;
}

KESTRIN_COPY_FIELDS_FROM(TLabelBlock)

void TLabelBlock::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagCodeLabel)
        ReadText(dp, FCodeLabel, Len);
    else
        inherited::ReadField(Tag, Len, dp);
}

void TLabelBlock::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagCodeLabel, FCodeLabel);
}

// Reads the number behind the last underscore: "cond_12" gives 12 and "a_b_3" gives 3. Without an
// underscore the result is -1, but an underscore followed by nothing, by other characters or by a
// number too large for 32 bits throws EConvertError.
int32_t TLabelBlock::LabelNo() const {
    const size_t underscore = FCodeLabel.rfind('_');
    if (underscore == AnsiString::npos)
        return -1;
    std::string_view digits = std::string_view(FCodeLabel).substr(underscore + 1);
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a '+'.
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    // The number is compared without its sign, and the negative range reaches one further:
    // 2147483648 is accepted after a '-' and refused otherwise. The sum is done in 64 bits, so it
    // cannot overflow.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > std::numeric_limits<int32_t>::max() + int64_t{negative})
        throw EConvertError("'" + FCodeLabel.substr(underscore + 1) + "' is not a valid integer value");
    return static_cast<int32_t>(negative ? -value : value);
}

// ---------------------------------------------------------------------------------------------------
// TCodeFile and the label-block class list

// ---------------------------------------------------------------------------------------------------
// The code map: what the blocks keep beside their texts, for all blocks of a file in one record

namespace {

// AfterLoad ignores a map with any other version, so a change to the layout needs a new number
// here.
constexpr uint64_t CodeMapVersion = 1;

// Numbers are little-endian base-128: small ones take a byte. False when the bytes end first or the
// number does not fit.
bool GetVarNumber(std::string_view& bytes, uint64_t& value) {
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

// For fields of 32 bits: a larger number counts as damage instead of being cut off, and value is
// then not touched.
bool GetVarNumber(std::string_view& bytes, uint32_t& value) {
    uint64_t wide = 0;
    if (!GetVarNumber(bytes, wide) || wide > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(wide);
    return true;
}

// Folds the sign into the lowest bit so that small negative numbers stay short too: 0, -1, 1, -2
// become 0, 1, 2, 3. Without it -1 would take ten bytes.
uint64_t ZigZag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

// The reverse: for 3 the shifted value is 1 and the mask is -1, which gives -2.
int64_t UnZigZag(uint64_t value) {
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// Every block of the file in the order the pack stores them.
template <class Visit> void ForEachStoredBlock(TCodeFile& file, Visit visit) {
    // The map holds no block identifiers; its entries belong to blocks only by their place in this
    // walk. Writing and loading must therefore visit the same blocks in the same order, or every
    // entry after the first difference lands on the wrong block.
    for (TDoubleDirLinkListItem* node = file.First(); node; node = node->NextInSubtree(&file))
        if (TCodeBlock* block = TCodeBlock::AsCode(node))
            visit(*block);
}

// Bytes written at a pointer into a buffer kept larger than them: the map is written a few bytes
// at a time for every block of every file.
class ByteSink {
public:
    void Number(uint64_t value) {
        // 64 bits in groups of seven need at most ten bytes, so one request for room covers the
        // whole number.
        char* p = Room(10);
        while (value >= 0x80) {
            *p++ = static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        *p++ = static_cast<char>(value);
        size_ = static_cast<size_t>(p - bytes_.data());
    }
    void Byte(uint8_t value) {
        *Room(1) = static_cast<char>(value);
        ++size_;
    }
    void Text(std::string_view text) {
        std::copy(text.begin(), text.end(), Room(text.size()));
        size_ += text.size();
    }
    // Forgets the bytes but keeps the memory for the next use.
    void Clear() { size_ = 0; }
    // Valid only until the next write, which may move the buffer.
    std::string_view View() const { return {bytes_.data(), size_}; }

private:
    // Makes room without counting it: the caller adds to size_ what it really wrote. The pointer
    // lasts until the next call, since growing may move the bytes.
    char* Room(size_t count) {
        // At least doubling keeps the number of copies low while a map grows.
        if (size_ + count > bytes_.size())
            bytes_.resize(std::max(2 * bytes_.size(), size_ + count + 4096));
        return bytes_.data() + size_;
    }

    std::string bytes_;
    size_t size_ = 0;
};

// Lines as runs: the first from the previous block's first line (blocks mostly follow their
// lines), the others from the end of the run before.
void PutLines(ByteSink& bytes, const SmaliLineSet& lines, uint32_t& previousFirst) {
    // For runs 10-12 and 15-15 with previousFirst 8 this writes 2 (the count), 4 (zigzag of 10 -
    // 8), 2 (12 - 10), 3 (15 - 12) and 0 (15 - 15).
    size_t count = 0;
    lines.ForEachRange([&count](const TSmaliLineRange&) { ++count; });
    bytes.Number(count);
    uint32_t previousLast = 0;
    lines.ForEachRange([&](const TSmaliLineRange& range) {
        // Lines start at 1, so 0 can only mean that no run was written yet. Only the first run
        // needs a sign, as a block may begin above the one before it; later runs are sorted and
        // lie further down.
        if (previousLast == 0)
            bytes.Number(ZigZag(int64_t{range.First} - previousFirst));
        else
            bytes.Number(range.First - previousLast);
        bytes.Number(range.Last - range.First);
        previousLast = range.Last;
    });
    // A block without lines leaves the starting point alone. GetLines does the same, and both
    // sides have to agree on it.
    if (!lines.Empty())
        previousFirst = lines.First();
}

// Reverses PutLines. On false, lines may hold the runs read so far, and the caller must stop,
// because the place of the next entry is no longer known.
bool GetLines(std::string_view& bytes, SmaliLineSet& lines, uint32_t& previousFirst) {
    uint64_t count = 0;
    // A run takes at least two bytes, so a count above the bytes left is damage and is refused
    // before the loop starts.
    if (!GetVarNumber(bytes, count) || count > bytes.size())
        return false;
    int64_t previousLast = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t start = 0, length = 0;
        if (!GetVarNumber(bytes, start) || !GetVarNumber(bytes, length))
            return false;
        const int64_t first = i == 0 ? int64_t{previousFirst} + UnZigZag(start) : previousLast + int64_t(start);
        const int64_t last = first + int64_t(length);
        if (first <= 0 || last > int64_t{UINT32_MAX} || length > UINT32_MAX || start > UINT32_MAX)
            return false;
        lines.Add(TSmaliLineRange{static_cast<uint32_t>(first), static_cast<uint32_t>(last)});
        previousLast = last;
        if (i == 0)
            previousFirst = static_cast<uint32_t>(first);
    }
    return true;
}

} // namespace

// Each block's entry is its runs, the number of its marks, then for each mark the field, start,
// length, kind and target number. The entries are collected in body first, because the table of
// targets that goes before them is complete only after the last block.
void TCodeFile::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    if (FSmaliHash != 0)
        PutFixedField(dp, TagSmaliHash, FSmaliHash);
    // Targets repeat (a class's own members, the same few types): each is written once, in a table
    // the marks point into. A worker writes file after file: its byte buffers stay for the next.
    std::vector<std::string_view> targets;
    // The keys are views of the texts inside the marks, so no block's marks may change until the
    // map is written.
    std::unordered_map<std::string_view, uint64_t> targetIndex;
    thread_local ByteSink body;
    thread_local ByteSink bytes;
    body.Clear();
    bytes.Clear();
    uint32_t previousFirst = 0;
    bool any = false;
    ForEachStoredBlock(*this, [&](TCodeBlock& block) {
        // Set as soon as one block has lines or marks; a file without either stores no map.
        any = any || !block.SmaliLines().Empty();
        PutLines(body, block.SmaliLines(), previousFirst);
        const std::vector<TCodeMark>* fields[TCodeBlock::MarkedFields];
        size_t count = 0;
        for (uint8_t field = 0; field < TCodeBlock::MarkedFields; ++field) {
            fields[field] = block.MarksOf(field);
            count += fields[field] ? fields[field]->size() : 0;
        }
        // Written even when it is 0, since the loader expects a count for every block.
        body.Number(count);
        if (count == 0)
            return;
        any = true;
        for (uint8_t field = 0; field < TCodeBlock::MarkedFields; ++field) {
            if (!fields[field])
                continue;
            for (const TCodeMark& mark : *fields[field]) {
                body.Byte(field);
                body.Number(mark.Start);
                body.Number(mark.Length);
                body.Byte(static_cast<uint8_t>(mark.Kind));
                // 0 means a mark without a target; table places are counted from 1. The targets
                // "a.B", "a.C", "a.B" are written as 1, 2, 1, with two entries in the table.
                uint64_t index = 0;
                if (!mark.Target.empty()) {
                    const auto [at, added] = targetIndex.try_emplace(mark.Target, targets.size() + 1);
                    if (added)
                        targets.push_back(mark.Target);
                    index = at->second;
                }
                body.Number(index);
            }
        }
    });
    if (!any)
        return;
    bytes.Number(CodeMapVersion);
    bytes.Number(targets.size());
    for (std::string_view target : targets) {
        bytes.Number(target.size());
        bytes.Text(target);
    }
    // The table comes first, so that the loader already knows every target when it meets a mark.
    bytes.Text(body.View());
    PutField(dp, TagCodeMap, bytes.View().data(), static_cast<uint32_t>(bytes.View().size()));
}

// Only keeps the map's bytes. They describe the blocks of the whole tree, so they can be shared
// out only once that tree stands, which AfterLoad does.
void TCodeFile::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagCodeMap) {
        FCodeMap.assign(Len, '\0');
        if (Len > 0)
            dp->ReadBuf(FCodeMap.data(), Len);
    } else if (Tag == TagSmaliHash) {
        GetFixedField(dp, FSmaliHash, Len);
    } else {
        inherited::ReadField(Tag, Len, dp);
    }
}

// A damaged map gives its blocks what could be read up to the damage.
void TCodeFile::AfterLoad() {
    inherited::AfterLoad();
    std::string_view bytes = FCodeMap;
    uint64_t version = 0, count = 0;
    // A file stored without a map ends here too, as do an unknown version and a count of targets
    // above the bytes left, since each target takes at least its length byte.
    if (bytes.empty() || !GetVarNumber(bytes, version) || version != CodeMapVersion || !GetVarNumber(bytes, count) ||
        count > bytes.size()) {
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(FCodeMap);
        return;
    }
    std::vector<AnsiString> targets;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t length = 0;
        if (!GetVarNumber(bytes, length) || length > bytes.size())
            return;
        targets.emplace_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    uint32_t previousFirst = 0;
    // Shared by all visits of the walk: once it is false, no later block reads anything, as the
    // entries could no longer be matched to their blocks.
    bool sound = true;
    ForEachStoredBlock(*this, [&](TCodeBlock& block) {
        SmaliLineSet lines;
        uint64_t marks = 0;
        sound = sound && GetLines(bytes, lines, previousFirst) && GetVarNumber(bytes, marks) && marks <= bytes.size();
        if (!sound)
            return;
        block.SetSmaliLines(lines);
        for (uint64_t i = 0; i < marks && sound; ++i) {
            TCodeMark mark;
            uint64_t index = 0;
            // The value 0xFF is only a filler for when the bytes have run out; reading the start
            // then fails, so it never reaches MarksOf.
            const auto field = static_cast<uint8_t>(bytes.empty() ? 0xFF : bytes.front());
            if (!bytes.empty())
                bytes.remove_prefix(1);
            sound = GetVarNumber(bytes, mark.Start) && GetVarNumber(bytes, mark.Length) && !bytes.empty();
            if (!sound)
                break;
            mark.Kind = static_cast<TCodeSpanKind>(static_cast<uint8_t>(bytes.front()));
            bytes.remove_prefix(1);
            // The table holds targets.size() entries counted from 1, so an index equal to the size
            // is still valid.
            sound = GetVarNumber(bytes, index) && index <= targets.size();
            if (!sound)
                break;
            if (index > 0)
                mark.Target = targets[index - 1];
            // The mark has been read in full by now, so when the block has no such field it can be
            // dropped without losing the place in the bytes. Otherwise marks are appended in the
            // order they were stored.
            if (std::vector<TCodeMark>* into = block.MarksOf(field))
                into->push_back(std::move(mark));
        }
    });
    std::string().swap(FCodeMap);
}

void TCodeFile::Output(TextLines& List) {
    TCodeDocument document;
    PrintCode(*this, document, nullptr, CodeView::Full());
    document.AppendTo(List);
}

// Classes are kept by their ID; a null class or one already known is ignored, so registering twice
// does no harm.
void RegisterLabelBlockClass(TDDLLItemClass cls) {
    if (cls && !IsLabelBlockClassID(cls->ID))
        LabelBlockClassIDs().push_back(cls->ID);
}

bool IsLabelBlockClass(TDDLLItemClass cls) {
    return cls && IsLabelBlockClassID(cls->ID);
}

bool IsLabelBlockClassID(uint32_t id) {
    for (uint32_t known : LabelBlockClassIDs())
        if (known == id)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Text utilities

AnsiString GetShortClassName(std::string_view name) {
    // Both separators count: "java/lang/String" and "java.lang.String" give "String", and "a.B$C"
    // gives "B$C". A name without any separator gives an empty text, not the name itself, so
    // callers must expect that.
    const size_t cut = name.find_last_of("./");
    return cut == std::string_view::npos ? AnsiString() : AnsiString(name.substr(cut + 1));
}

// MakeArrayTypeName("int", 2) gives "int[][]"; with 0 or a negative number the loop does not run
// and the base name comes back as it is.
AnsiString MakeArrayTypeName(std::string_view base, int dims) {
    // No array type has more than 255 dimensions; a damaged code file may say any number.
    dims = std::min(dims, MaxArrayDimensions);
    AnsiString name(base);
    for (int i = 0; i < dims; ++i)
        name += "[]";
    return name;
}

} // namespace kestrin
