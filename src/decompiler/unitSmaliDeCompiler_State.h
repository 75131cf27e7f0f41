#pragma once
// What the translation of one smali file carries from line to line: the class and method being
// read, the code file being built and the block new code goes into, the catch lines waiting for
// their method's end, and the error that ends the file. The driver owns it; the directive,
// instruction and flow steps change it.

#include "code/unitCodeObjDef.h"
#include "foundation/unitObjPool.h"
#include "smali/unitSmaliClasses.h"

#include <cstdint>
#include <unordered_map>

namespace kestrin {

// The translation's error codes; their messages are GetDeCompErrMsg's. Only some are raised.
enum TDeCompErrCode : uint32_t {
    ecNone = 0,
    ecApkPath = 1,
    ecIdentify = 2,
    ecReadFailed = 3,     // the file cannot be read, or reading it failed
    ecDuplicateClass = 4, // a second .class line
    ecNoVisibility = 5,
    ecBadClassName = 6,
    ecClassExists = 7,
    ecNoClass = 8,       // a class-level directive before any .class line
    ecNoFieldName = 9,   // a .field line without a name before ":"
    ecNoMethodName = 10, // a .method line without a name before "("
    ecBadMethodParams = 11,
    ecUnknownInstruction = 12,
    ecMergeConditions = 13, // two tests to one label that cannot be merged
    // Raised by the run rather than the translation.
    ecSrcWriteFailed = 14, // the class's code file could not be written
    ecUnexpected = 15,     // a thread of the run failed unexpectedly, on this file if one is named
};

// The message of an error code (8-bit text).
AnsiString GetDeCompErrMsg(uint32_t ErrCode);

// A line whose effect waits for the end of its method (a .catch line).
class TDelayCode : public TSerialObj {
    KESTRIN_CLASS(TDelayCode, TSerialObj)
public:
    TSmaliKeywordInspector FIns = sckiNone;
    TSmaliKeywordInsExt FinsExt = sckieNone;
    std::vector<AnsiString> FCodes;
    TCodeBlock* FAssCode = nullptr;
    // The line it came from, which the block it ends up in stands for.
    uint32_t LineNo = 0;
};

// How the printed structure of the methods came to be.
struct FlowFigures {
    // Methods with a test, a jump, a switch or a try range.
    long Branching = 0;
    // Of them: printed right by the label patterns; built again from the control-flow graph; of
    // those, printed with a goto somewhere.
    long Kept = 0;
    long Restructured = 0;
    long WithGoto = 0;
    void Add(const FlowFigures& o) {
        Branching += o.Branching;
        Kept += o.Kept;
        Restructured += o.Restructured;
        WithGoto += o.WithGoto;
    }
};

// Code trees are printed, written and freed by walks that recurse once per level, so the
// translation never nests blocks deeper than this, whatever a file's jumps ask for.
inline constexpr int MaxCodeDepth = 1000;

struct FileTranslation {
    FileTranslation(TSmaliRoot& Model, TDoubleDirLinkListItem* Requester);
    ~FileTranslation();
    FileTranslation(const FileTranslation&) = delete;
    FileTranslation& operator=(const FileTranslation&) = delete;

    // Pooled objects, asked for and handed back on behalf of the requester.
    template <class T> T* New() { return GlobalObjPool().GetObj<T>(Requester); }
    // Hands a block (with its subtree) back to the pool, which takes it out of the tree.
    void Remove(TCodeBlock* Block);
    // A block whose statement another block has taken in: the smali lines it stood for go to
    // that block, then the block goes.
    void FoldInto(TCodeBlock* Block, TCodeBlock* Into);
    // The block stands for the line being read, or for these lines too.
    void Stand(TCodeBlock* Block) { Block->AddSmaliLine(LineNo, &Quiet); }
    void Stand(TCodeBlock* Block, const SmaliLineSet& Lines) { Block->AddSmaliLines(Lines, &Quiet); }
    // The block when it lies in the basic block being read; none when it stands before its start.
    TCodeBlock* InBlock(TCodeBlock* Block) const {
        return Block && !Block->SmaliLines().Empty() && Block->SmaliLines().First() < BlockStart ? nullptr : Block;
    }

    TSmaliRoot& Model;
    TDoubleDirLinkListItem* Requester;
    // The file's path relative to the analysed folder.
    UnicodeString SmaliFileName;
    // The error that ends the file (ecNone while it goes on) and the 1-based line being read.
    uint32_t ErrCode = ecNone;
    uint32_t LineNo = 0;
    // The lines read so far that stand for nothing.
    QuietLines Quiet;

    TSmaliClass* Class = nullptr;
    TSmaliMethod* Method = nullptr;
    // The definition of the method being read, for the catch lines applied at its end.
    TCodeMethodDef* MethodDef = nullptr;
    ItemPtr<TCodeFile> CodeFile;
    UnicodeString SrcName;
    // Where new code goes: the class definition outside methods, a block of the method inside one.
    TCodeBlock* Current = nullptr;
    // TDelayCode entries of the method being read, in the order of their lines.
    ItemPtr<TSerialObj> DelayCodes;
    // Whether the method being read made a block that its end must settle (an instance test, a
    // fill of an array).
    bool Unsettled = false;
    // Between a method's ".annotation" and its ".end annotation": every line is the annotation's.
    bool InMethodAnnotation = false;
    // The lines of the annotation being read (views of the file's text), the line it began on, and
    // the block whose declaration it belongs to (none for one that shows nowhere).
    std::vector<std::string_view> AnnotationLines;
    uint32_t AnnotationFirst = 0;
    TCodeBlock* AnnotationTarget = nullptr;
    // The field whose annotations may follow its line; whether a parameter's may follow, and how
    // many annotations the method had before them: those after a ".param" line are the method's
    // unless an ".end param" closes them.
    TCodeVarDef* LastField = nullptr;
    bool InParam = false;
    size_t ParamAnnotationsFrom = 0;
    // The last instruction line read since the last label, and its operands: a debug name that
    // begins right after it names the register that instruction wrote when it is the first.
    uint32_t LastInstructionLine = 0;
    std::string_view LastInstructionOperands;
    // The file's text, the line of the method being read (".method") and its body's text from the
    // line after on, and whether the body has a label (without one it cannot branch).
    std::string_view Text;
    uint32_t MethodLine = 0;
    std::string_view MethodBody;
    bool MethodLabels = false;
    // Whether the body has a test or a jump (one whose label is missing sends control nowhere else,
    // yet the label patterns build on it), or code after a return or throw: the body is more than
    // one basic block even without a label.
    bool MethodJumps = false;
    // Whether the last instruction read lets control run on into the next line (no jump, return or
    // throw).
    bool FallsIn = true;
    // The line the basic block being read began on (a label's, or the instruction's after a test, a
    // jump, a switch, a return or a throw), and whether the last instruction ended one. A value is
    // folded into its use only from within the use's block: what stands before a label or a branch
    // may be what another path reads.
    uint32_t BlockStart = 0;
    bool EndsBlock = false;
    // The labels the method has named so far: a name written twice names its first place only.
    std::vector<std::string_view> LabelNames;
    // The label on the line just before (none after any other line): a data table starts only right
    // after its label, whatever block the label made. The labels the method's switches name, for a
    // switch table, which starts only after a label a switch before it named.
    std::string_view LastLabel;
    std::vector<std::string_view> SwitchTables;
    // While a line is translated: the label just before it.
    std::string_view TableLabel;
    FlowFigures Flow;
    // The method's body is read again flat, for its structure to be built from its graph: every
    // label, test, jump and switch a block of its own in one level of segments, values folded only
    // within a segment, nothing told to the model a second time. The condition under which each
    // test's jump is taken, by the test's line.
    bool Flat = false;
    std::unordered_map<uint32_t, CodeText> JumpTexts;
    // What each test of the method read by the label patterns says, by the test's line: when the
    // patterns print it wrongly, their statements are laid out again from the graph without a second
    // read, the tests taken apart from the conditions they were joined into. A definition a loop's
    // condition took in cannot be taken apart: the method is then read again.
    struct TestRecord {
        CodeText FallThrough;
        CodeText Jump;
        SmaliLineSet Lines;
    };
    std::unordered_map<uint32_t, TestRecord> TestRecords;
    bool TestsTakenApart = true;
    // While a sparse-switch table is read: the switch whose cases it names.
    TCodeConditionDef* SwitchFilling = nullptr;
    // A packed table lists only its targets: the key of the next one, counting up from the first.
    bool SwitchPacked = false;
    int64_t SwitchNextKey = 0;
};

// The last block given to Current's AddCode, in a method whose shared exit has been moved to its
// end the one before the exit's label.
TCodeBlock* LastAddedCode(TCodeBlock* current);

template <class T> T* As(TDoubleDirLinkListItem* item) {
    return SameClassID(item, &T::Meta) ? static_cast<T*>(item) : nullptr;
}

// The Java name of one type descriptor ("Ljava/lang/String;" gives "java.lang.String").
AnsiString TypeName(std::string_view descriptor);

} // namespace kestrin
