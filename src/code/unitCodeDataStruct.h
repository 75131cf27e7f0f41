#pragma once
// The code model's common ground: the block every piece of pseudo-source is made of, the label
// block, the code file a translated class is stored in, and the indentation walk that prints a
// tree as text lines.

#include "code/CodeText.h"
#include "foundation/TextLines.h"
#include "serial/unitCommonDataStruct.h"
#include "smali/unitSmaliCommonFunc.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace kestrin {

enum TCodeBlockType : uint8_t { cbtNone, cbtCondition, cbtLoop, cbtMethod, cbtClass, cbtPackage };
enum TCodeBlockInstance : uint8_t { cbiNone, cbiReference, cbiCalcResult, cbiDefine, cbiRefResult };

// Raised by TLabelBlock::LabelNo when a label's number is not a decimal integer.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A class's CopyFieldsFrom in terms of its CopyFieldsTo: a source of the same class copies itself
// into this block; any other source gives only what the base classes share.
#define KESTRIN_COPY_FIELDS_FROM(Self)                                                                                 \
    void Self::CopyFieldsFrom(TSerialObj* Source) {                                                                    \
        if (auto* source = dynamic_cast<Self*>(Source))                                                                \
            source->CopyFieldsTo(this);                                                                                \
        else                                                                                                           \
            inherited::CopyFieldsFrom(Source);                                                                         \
    }

struct TCodeChildIndex;
class TCodeBlock;

// One annotation of a declaration as Java ("@java.lang.Deprecated"), with the smali lines it
// stands for.
struct TCodeAnnotationLine {
    uint32_t First = 0;
    uint32_t Last = 0;
    AnsiString Text;
    bool operator==(const TCodeAnnotationLine&) const = default;
};

// The name a debugger gives a register over a run of smali lines: from First up to, not including,
// Last. A parameter's name holds from the method's start (First 0).
struct TCodeDebugName {
    AnsiString Register;
    AnsiString Name;
    uint32_t First = 0;
    uint32_t Last = UINT32_MAX;
    bool operator==(const TCodeDebugName&) const = default;
};

// What a class, field or method declares beside its head line: its annotations, its generic
// signature as smali writes it, the types it throws, and the debug names of a method's registers.
struct TCodeDeclaration {
    std::vector<TCodeAnnotationLine> Annotations;
    AnsiString Signature;
    AnsiString Throws;
    std::vector<TCodeDebugName> DebugNames;

    bool Empty() const { return Annotations.empty() && Signature.empty() && Throws.empty() && DebugNames.empty(); }
    bool operator==(const TCodeDeclaration&) const = default;
    // One text of one line per entry, as it is stored; Decode skips what it cannot read.
    AnsiString Encode() const;
    static TCodeDeclaration Decode(std::string_view Text);

    // The debug name of a register read (or written) by a statement that ends on the given smali
    // line; empty where none holds. A name that begins on that line (at the instruction that
    // writes the register) is a write's only: a read there reads the older value.
    std::string_view NameOf(std::string_view Register, uint32_t Line, bool Written) const;
    // The name of a parameter's register from the method's start; empty where it has none.
    std::string_view ParamName(std::string_view Register) const;
};
class TLabelBlock;
TCodeBlock* NearestInstance(std::string_view name, TCodeBlock* start);
TLabelBlock* NearestLabel(std::string_view label, TCodeBlock* start);

class TCodeBlock : public TSerialObj {
    KESTRIN_CLASS(TCodeBlock, TSerialObj)
public:
    static constexpr uint32_t TagBlockType = 10000;
    static constexpr uint32_t TagVisible = 10001;
    static constexpr uint32_t TagSpecifiers = 10002;
    static constexpr uint32_t TagDeclaration = 10003;

    TCodeBlock();

    static TCodeBlock* AsCode(TDoubleDirLinkListItem* Item) {
        return Item && Item->ClassType()->InheritsFrom(&Meta) ? static_cast<TCodeBlock*>(Item) : nullptr;
    }

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    // Every way into or out of the child list keeps the children's order keys and the child index.
    void ClearItems(bool Free) override;
    void AppendItem(TDoubleDirLinkListItem* Item, bool Debug = false) override;
    void RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug = false) override;
    void InsertItem(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before) override;
    void MoveItem(TDoubleDirLinkListItem* Item, int Delta) override;

    // The block's statement as an expression, for folding into a condition or a value.
    virtual AnsiString DoOutputStatement();
    // The same with the names in it marked.
    virtual CodeText DoOutputCode() { return CodeText(DoOutputStatement()); }
    // Whether and how the block's own fields mention a register or variable name.
    virtual TCodeBlockInstance CheckInstance(std::string_view instanceName);
    // Every name for which CheckInstance answers something other than cbiNone. The fields these
    // names come from must be set before the block joins a parent and stay as they are while it is
    // there: the parent's index files the block under them when it arrives.
    virtual void GetInstanceNames(std::vector<AnsiString>& Names);
    // Makes cb a child where the block keeps new code (the end, unless a subclass says otherwise).
    virtual void AddCode(TCodeBlock* cb);

    // The block and its subtree as text lines, two spaces of indentation per level of depth, each
    // with the block that printed it (the printer's lines, without what else it says of them).
    void Output(TextLines& List);
    // Inserts code directly before the child index (at the front for none); nothing when index is
    // not a child of this block.
    void InsertCode(TCodeBlock* code, TCodeBlock* index);
    TCodeBlock* LastCode() const { return AsCode(Last()); }
    // The specifier keywords, constructor left out, separated by divChar.
    AnsiString GetSpecfierStr(char divChar) const;

    TCodeBlockType CodeBlockType() const { return FCodeBlockType; }
    void SetCodeBlockType(TCodeBlockType Value);
    TCodeBlockVisible CodeBlockVisible() const { return FCodeBlockVisible; }
    void SetCodeBlockVisible(TCodeBlockVisible Value);
    TCodeBlockSpecifierSet CodeBlockSpecifierSet() const { return FCodeBlockSpecifierSet; }
    void SetCodeBlockSpecifierSet(TCodeBlockSpecifierSet Value);

    // The smali lines the block stands for (its children's are their own). Kept as they are given,
    // without notification: they always arrive with the block's other fields.
    const SmaliLineSet& SmaliLines() const { return FSmaliLines; }
    void AddSmaliLine(uint32_t Line, const QuietLines* Quiet = nullptr) { FSmaliLines.Add(Line, Quiet); }
    void AddSmaliLines(const SmaliLineSet& Lines, const QuietLines* Quiet = nullptr) { FSmaliLines.Add(Lines, Quiet); }
    void SetSmaliLines(const SmaliLineSet& Lines) { FSmaliLines = Lines; }
    // The marks on the block's texts, by the number of the text (below MarkedFields); none for a
    // number the block has no such text for. The code file keeps them, and the smali lines of
    // every block, in one record of its own.
    // Annotations, signature, throws and debug names of a declaration; none for most blocks.
    const TCodeDeclaration* Declaration() const { return FDeclaration.get(); }
    TCodeDeclaration& EditDeclaration();
    static constexpr uint8_t MarkedFields = 3;
    virtual std::vector<TCodeMark>* MarksOf(uint8_t Field) {
        (void)Field;
        return nullptr;
    }

protected:
    ~TCodeBlock() override;

    // Compare, store, notify only on change: the rule of every block property.
    template <class T, class V> void SetField(T& Field, const V& Value) {
        if (Field == Value)
            return;
        Field = Value;
        NotifyChanged();
    }
    // A byte string field from a record.
    static void ReadText(TIOCPDataCollecter* dp, AnsiString& Field, uint32_t Len) { GetAnsiStrField(dp, Field, Len); }

    // Text fields with marks on them: the marks live beside the text and are stored in a record of
    // their own, so that files without them read as before. A plain text clears the marks.
    void SetMarkedField(AnsiString& Field, std::vector<TCodeMark>& Marks, std::string_view Text);
    void SetMarkedField(AnsiString& Field, std::vector<TCodeMark>& Marks, const CodeText& Value);
    void SetMarkedField(AnsiString& Field, std::vector<TCodeMark>& Marks, CodeText&& Value);
    static CodeText MarkedText(std::string_view Field, const std::vector<TCodeMark>& Marks);
    static void ReleaseMarks(std::vector<TCodeMark>& Marks) { std::vector<TCodeMark>().swap(Marks); }

private:
    friend struct TCodeChildIndex;
    friend TCodeBlock* NearestInstance(std::string_view, TCodeBlock*);
    friend TLabelBlock* NearestLabel(std::string_view, TCodeBlock*);

    // Gives a child that has just been linked in its order key and attachment number.
    void ChildLinked(TCodeBlock* Child);
    void RenumberChildren();
    TCodeChildIndex& ChildIndex();
    void DropChildIndex();

    TCodeBlockType FCodeBlockType = cbtNone;
    TCodeBlockVisible FCodeBlockVisible = cbvNone;
    TCodeBlockSpecifierSet FCodeBlockSpecifierSet;
    SmaliLineSet FSmaliLines;
    std::unique_ptr<TCodeDeclaration> FDeclaration;
    // Transient bookkeeping for the backward searches of the translation; never stored or copied.
    // Order keys grow along the child list; an attachment number tells one stay in a parent from
    // the next; the index is made by the first long search and kept up to date from then on.
    uint64_t FOrderKey = 0;
    uint64_t FAttachNo = 0;
    uint64_t FNextAttachNo = 0;
    std::unique_ptr<TCodeChildIndex> FChildIndex;
};

// A block that stands for a smali label.
class TLabelBlock : public TCodeBlock {
    KESTRIN_CLASS(TLabelBlock, TCodeBlock)
public:
    static constexpr uint32_t TagCodeLabel = 9000;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    // The label without its colon, e.g. "cond_0".
    const AnsiString& CodeLabel() const { return FCodeLabel; }
    void SetCodeLabel(std::string_view Value) { SetField(FCodeLabel, Value); }
    // The decimal number after the label's last "_"; -1 without "_". Throws EConvertError when the
    // text after the last "_" is not a decimal integer.
    int32_t LabelNo() const;

private:
    AnsiString FCodeLabel;
};

// The root of one translated file; printed, it is the lines of its blocks.
class TCodeFile : public TSerialFile {
    KESTRIN_CLASS(TCodeFile, TSerialFile)
public:
    // The smali lines and marks of every block, in the order the blocks are stored.
    static constexpr uint32_t TagCodeMap = 20000;
    // The stable hash of the smali text the file was translated from.
    static constexpr uint32_t TagSmaliHash = 20001;

    void Output(TextLines& List);
    uint64_t SmaliHash() const { return FSmaliHash; }
    void SetSmaliHash(uint64_t Value) { FSmaliHash = Value; }
    // Whether an earlier run may have left this file on the disk (so by default): it is then
    // compared before it is written, and left as it is when it holds the same bytes.
    void SetMayBeOnDisk(bool Value) { FMayBeOnDisk = Value; }

protected:
    // Remade at every run.
    bool DurableWrites() const override { return false; }
    bool KeepsSameFile() const override { return FMayBeOnDisk; }
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    void AfterLoad() override;

private:
    // The map as read, handed to the blocks once they are all there.
    std::string FCodeMap;
    uint64_t FSmaliHash = 0;
    bool FMayBeOnDisk = true;
};

using TCodeBlockSet = std::vector<TCodeBlock*>;

// The classes whose blocks carry a label, by identifier; filled at start-up, read-only afterwards.
void RegisterLabelBlockClass(TDDLLItemClass cls);
bool IsLabelBlockClass(TDDLLItemClass cls);
bool IsLabelBlockClassID(uint32_t id);

// The nearest of start and its earlier siblings (never parents or children) for which
// CheckInstance(name) is not cbiNone; none for no start. Long sibling lists are answered from an
// index of their parent, so a method of many thousands of statements stays linear.
TCodeBlock* NearestInstance(std::string_view name, TCodeBlock* start);
// The nearest of start and its earlier siblings that is a label block carrying label.
TLabelBlock* NearestLabel(std::string_view label, TCodeBlock* start);
// The nearest of start and its earlier siblings that is a label block of any label.
TLabelBlock* NearestLabelBlock(TCodeBlock* start);
// How many siblings those searches look at one by one before they ask the parent's index (0 for
// the default). The answers are the same either way; tests use 1 and a huge number to show it.
void SetNearestSearchWalk(int Steps);

// The part of a class name after its last "." or "/"; empty when it has neither.
AnsiString GetShortClassName(std::string_view name);
// base followed by "[]" once per dimension, at most MaxArrayDimensions times.
inline constexpr int MaxArrayDimensions = 255;
AnsiString MakeArrayTypeName(std::string_view base, int dims);

} // namespace kestrin
