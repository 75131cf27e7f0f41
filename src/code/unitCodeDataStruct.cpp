#include "code/unitCodeDataStruct.h"

#include "code/CodePrinter.h"

#include "foundation/unitMisc.h"

#include <charconv>
#include <limits>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TCodeBlock, 0)
KESTRIN_DEFINE_CLASS(TLabelBlock, 0)
KESTRIN_DEFINE_CLASS(TCodeFile, 0)

namespace {

std::vector<uint32_t>& LabelBlockClassIDs() {
    static std::vector<uint32_t> ids;
    return ids;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TCodeBlock

void TCodeBlock::Return() {
    inherited::Return();
    DropChildIndex();
    FCodeBlockType = cbtNone;
    FCodeBlockVisible = cbvNone;
    FCodeBlockSpecifierSet = {};
    FSmaliLines.Clear();
}

void TCodeBlock::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (TCodeBlock* dest = AsCode(Dest)) {
        dest->FCodeBlockType = FCodeBlockType;
        dest->FCodeBlockVisible = FCodeBlockVisible;
        dest->FCodeBlockSpecifierSet = FCodeBlockSpecifierSet;
        dest->FSmaliLines = FSmaliLines;
    }
}

void TCodeBlock::CopyFieldsFrom(TSerialObj* Source) {
    if (TCodeBlock* source = AsCode(Source)) {
        TSerialObj::CopyFieldsFrom(Source);
        FCodeBlockType = source->FCodeBlockType;
        FCodeBlockVisible = source->FCodeBlockVisible;
        FCodeBlockSpecifierSet = source->FCodeBlockSpecifierSet;
        FSmaliLines = source->FSmaliLines;
    } else {
        inherited::CopyFieldsFrom(Source);
    }
}

void TCodeBlock::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagBlockType: {
        uint8_t type = 0;
        GetFixedField(dp, type, Len);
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
    case TagSmaliLines:
        FSmaliLines.Decode(ReadBytes(dp, Len));
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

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
    if (!FSmaliLines.Empty()) {
        std::string bytes;
        FSmaliLines.Encode(bytes);
        PutBytesField(dp, TagSmaliLines, bytes);
    }
}

std::string TCodeBlock::ReadBytes(TIOCPDataCollecter* dp, uint32_t Len) {
    std::string bytes(Len, '\0');
    if (Len > 0)
        dp->ReadBuf(bytes.data(), Len);
    return bytes;
}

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

CodeText TCodeBlock::MarkedText(std::string_view Field, const std::vector<TCodeMark>& Marks) {
    CodeText text(Field);
    if (!Marks.empty())
        text.SetMarks(Marks);
    return text;
}

void TCodeBlock::PutMarksField(TIOCPDataCollecter* dp, uint32_t Tag, const std::vector<TCodeMark>& Marks) {
    if (Marks.empty())
        return;
    std::string bytes;
    EncodeMarks(Marks, bytes);
    PutBytesField(dp, Tag, bytes);
}

void TCodeBlock::ReadMarks(TIOCPDataCollecter* dp, uint32_t Len, std::vector<TCodeMark>& Marks) {
    Marks = DecodeMarks(ReadBytes(dp, Len), UINT32_MAX);
}

void TCodeBlock::PutBytesField(TIOCPDataCollecter* dp, uint32_t Tag, std::string_view Bytes) {
    if (!Bytes.empty())
        PutField(dp, Tag, Bytes.data(), static_cast<uint32_t>(Bytes.size()));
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
    PrintCode(*this, document);
    document.AppendTo(List);
}

void TCodeBlock::InsertCode(TCodeBlock* code, TCodeBlock* index) {
    if (!code || (index && index->Parent() != this))
        return;
    InsertItem(code, index);
}

AnsiString TCodeBlock::GetSpecfierStr(char divChar) const {
    AnsiString text;
    for (int bit = cbsNone; bit <= cbsVarargs; ++bit) {
        const auto specifier = static_cast<TCodeBlockSpecifier>(bit);
        if (specifier == cbsConstructor || !FCodeBlockSpecifierSet.Contains(specifier))
            continue;
        text += divChar;
        text += SpecifierText[static_cast<size_t>(bit)];
    }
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

int32_t TLabelBlock::LabelNo() const {
    const size_t underscore = FCodeLabel.rfind('_');
    if (underscore == AnsiString::npos)
        return -1;
    std::string_view digits = std::string_view(FCodeLabel).substr(underscore + 1);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > std::numeric_limits<int32_t>::max() + int64_t{negative})
        throw EConvertError("'" + FCodeLabel.substr(underscore + 1) + "' is not a valid integer value");
    return static_cast<int32_t>(negative ? -value : value);
}

// ---------------------------------------------------------------------------------------------------
// TCodeFile and the label-block class list

void TCodeFile::Output(TextLines& List) {
    TCodeDocument document;
    PrintCode(*this, document);
    document.AppendTo(List);
}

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
    const size_t cut = name.find_last_of("./");
    return cut == std::string_view::npos ? AnsiString() : AnsiString(name.substr(cut + 1));
}

AnsiString MakeArrayTypeName(std::string_view base, int dims) {
    AnsiString name(base);
    for (int i = 0; i < dims; ++i)
        name += "[]";
    return name;
}

} // namespace kestrin
