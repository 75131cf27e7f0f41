#pragma once
// The decompile workers and the per-file driver: each worker takes smali files from a shared queue,
// builds each file's class into the shared smali model and the class's code model, writes the code
// model as the class's .src file, and reports errors to its owner as posted messages.

#include "code/unitCodeObjDef.h"
#include "platform/Messages.h"
#include "smali/unitSmaliClasses.h"

#include <atomic>
#include <optional>
#include <vector>

namespace kestrin {

// Messages between the workers and their owner.
inline constexpr uint32_t WM_TIMER = 275;
inline constexpr uint32_t WM_DECOMP_ERROR = 36901;    // WParam: a TDeCompErr, owned by the receiver
inline constexpr uint32_t WM_DECOMP_FINISHED = 36902; // a worker's loop has ended
inline constexpr uint32_t WM_ENUM_FINISHED = 37137;   // the file queue is complete

// One error of one file: the code, the 1-based line at which it arose, the file's path.
class TDeCompErr : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TDeCompErr, TDoubleDirLinkListItem)
public:
    uint32_t ErrCode = 0;
    uint32_t ErrLineNo = 0;
    UnicodeString ErrFile;
};

// The error records of a run, in arrival order.
class TDeCompErrs : public TCriticalDDLLItem {
    KESTRIN_CLASS(TDeCompErrs, TCriticalDDLLItem)
};

// The message of an error code (8-bit text).
AnsiString GetDeCompErrMsg(uint32_t ErrCode);

// The position (1-26) of a word in the directive table, 0 when it is not there.
int FindDirective(std::string_view Word);

// Where workers take their files from.
class TSmaliFileSource {
public:
    virtual ~TSmaliFileSource() = default;
    // The next file's full path; empty when there is none left.
    virtual UnicodeString FetchFile() = 0;
    // The folder the files lie below, ending with a separator.
    virtual UnicodeString RootPath() const = 0;
};

// A parsed field reference "Lcom/a/B;->count:I".
struct TFieldType {
    AnsiString ObjClass;
    AnsiString FieldName;
    AnsiString FieldType;
};

// A parsed method reference "Lcom/a/B;->run(IJ)V".
struct TInvokType {
    AnsiString ObjClass;
    AnsiString MethodName;
    std::vector<AnsiString> ParamTypes;
    AnsiString ReturnType;
};

// A line whose effect waits for the end of its method (a .catch line).
class TDelayCode : public TSerialObj {
    KESTRIN_CLASS(TDelayCode, TSerialObj)
public:
    TSmaliKeywordInspector FIns = sckiNone;
    TSmaliKeywordInsExt FinsExt = sckieNone;
    std::vector<AnsiString> FCodes;
    TCodeBlock* FAssCode = nullptr;
};

// The shared parsers of class-level lines and instruction operands.
// Leading visibility and specifier words of Text; Text keeps what follows them.
void ParseSpecifiers(AnsiString& Text, TCodeBlockVisible& Visible, TCodeBlockSpecifierSet& Specifiers);
// "com.foo.Bar" into "com.foo." and "Bar"; a name without "." is a class of the root package.
void SplitClassPath(std::string_view Name, AnsiString& PackagePath, AnsiString& ClassName);
// The text after "(" of a method line into "int,java.lang.String" and the return type.
void ParseMethodSignature(std::string_view Text, AnsiString& Params, AnsiString& ReturnType);
TFieldType ParseFieldRef(std::string_view Ref);
TInvokType ParseMethodRef(std::string_view Ref);

// Reads an integer the way constants are written in smali: leading spaces, an optional sign, then
// decimal digits (at most 2147483647 before the sign) or a hexadecimal prefix ("0x", "0X", "x",
// "X" or "$") and at most eight significant hexadecimal digits, taken as a 32-bit pattern; nothing
// may follow. None when the text does not read so.
std::optional<int32_t> ReadConstInteger(std::string_view Text);
// A constant as the pseudo-source shows it: values below 10 in decimal, everything else as written.
AnsiString FormatConstValue(std::string_view Text);

// The block searches of the translation; every one stays inside the blocks it is given.
// start and then each earlier sibling whose CheckInstance(name) is not cbiNone, nearest first.
std::vector<TCodeBlock*> CollectInstanceRefs(std::string_view name, TCodeBlock* start);
// The block after which the next block given to current's AddCode lands: its last child, or, in a
// method whose shared exit has been moved to its end, the child before the exit's label.
TCodeBlock* LastAddedCode(TCodeBlock* current);
TCodeMethodDef* FindEnclosingMethod(TCodeBlock* block);
// The nearest label block with the label (any label block for none) at the block, its earlier
// siblings and, when climbing, its ancestors and theirs; a method definition ends the search.
TLabelBlock* FindLabelBackward(TCodeBlock* block, std::optional<std::string_view> label, bool climb);
// Depth-first, in child order, over the root and its descendants.
TCodeConditionDef* FindConditionByFalseLabel(TCodeBlock* root, std::string_view label);
TLabelBlock* FindLabelBlock(TCodeBlock* root, std::string_view label, TDDLLItemClass cls);
TCodeConditionDef* FindSwitchByDataLabel(TCodeBlock* root, std::string_view label);
// The switch the block is in (or is), below the enclosing method.
TCodeConditionDef* FindEnclosingSwitch(TCodeBlock* block);

// Code trees are printed, written and freed by walks that recurse once per level, so the
// translation never nests blocks deeper than this, whatever a file's jumps ask for.
inline constexpr int MaxCodeDepth = 1000;

// The .src file name of a class: its full name followed by ".src", or, when that is no usable file
// name here (a separator, a control character, a "~", too long, "." or ".."), a safe name made from it
// with a hash of the whole name so that it stays unique.
UnicodeString SrcFileNameFor(std::string_view FullName);

class TSmaliDeCompiler : public TThread {
    KESTRIN_CLASS(TSmaliDeCompiler, TThread)
public:
    TSmaliDeCompiler();

    void Run() override;
    // Translates one file; the results are the model, the .src file and any error message.
    void DeCompileFile(std::u16string_view path);

    int32_t DeCompileCount = 0;
    uint32_t ErrCode = 0;
    TSmaliFileSource* FileEnumator = nullptr;
    platform::MessageWindow* MainWND = nullptr;
    UnicodeString SrcRootPath;
    TSmaliRoot* SmaliRoot = nullptr;
    // Set by the owner to stop every worker of a run; looked at between files, like Terminated.
    const std::atomic<bool>* StopRequest = nullptr;
    // Put into the LParam of every message, so the owner can tell the runs' messages apart.
    intptr_t RunTag = 0;

protected:
    ~TSmaliDeCompiler() override;

private:
    struct FileState;

    void HandleDirective(FileState& file, std::string_view line);
    void ReportError(const FileState& file);
    bool StopRequested() const { return Terminated() || (StopRequest && StopRequest->load()); }

    // The class-level steps.
    // Mounts the class; answers the package it went into.
    TSmaliPackage* ClassHeader(TSmaliClass* cls, AnsiString rest);
    void Field(TSmaliClass* cls, AnsiString rest, TCodeBlock* current);
    void Annotation(TSmaliClass* cls, AnsiString rest);
    TSmaliMethod* MethodHeader(TSmaliClass* cls, AnsiString rest, TCodeBlock*& current);

    // One line of a method body; false for the line that ends the method.
    bool TranslateLine(TSmaliClass* cls, TSmaliMethod* method, TCodeBlock*& current, std::string_view line);
    // An instruction line; false when no rule took it, so that it is shown as it is.
    bool TranslateInstruction(TSmaliClass* cls, TSmaliMethod* method, TCodeBlock*& current, TSmaliKeywordInspector ins,
                              TSmaliKeywordInsExt ext, std::string_view operands);
    bool TranslateCall(TSmaliClass* cls, TSmaliMethod* method, TCodeBlock*& current, TSmaliKeywordInsExt ext,
                       std::string_view operands);
    void ArrayDataLine(TSmaliMethod* method, TCodeBlock* current, std::string_view word);

    // The control-flow steps.
    void HandleLabel(TCodeBlock*& current, std::string_view label);
    bool TestStep(TCodeBlock*& current, TSmaliKeywordInsExt ext, std::string_view operands);
    void MergeSameCondition(TCodeConditionDef* condition, TCodeBlock*& current);
    bool JumpStep(TCodeBlock*& current, std::string_view operands);
    bool SwitchStep(TCodeBlock*& current, TSmaliKeywordInsExt ext, std::string_view operands);
    void SwitchDataStart(TSmaliMethod* method, TCodeBlock* current, TSmaliKeywordInsExt ext);
    void SwitchDataLine(TSmaliMethod* method, TCodeBlock*& current, std::string_view word, std::string_view rest);
    bool CatchStep(TSmaliKeywordInsExt ext, std::string_view operands);
    void SharedExit(TCodeConditionDef* condition, TCodeBlock* returnBlock);

    // The searches and edits the steps share.
    TCodeVarDef* FindAssignedVar(std::string_view name, TCodeBlock* container);
    // What the nearest definition of reg before start holds (that definition then goes); reg itself
    // when the nearest block mentioning reg is no definition.
    AnsiString FoldValue(std::string_view reg, TCodeBlock* start);
    AnsiString ResolveObjectName(std::string_view reg, std::string_view memberClass, const TSmaliClass* cls,
                                 const TSmaliMethod* method) const;
    std::pair<TCodeConditionDef*, TCodeConditionBranchDef*> NewConditionWithBranch();
    void RemoveBlock(TCodeBlock* block);
    // Applies and frees the queued delay codes at a method's end.
    void ApplyDelayCodes(TCodeMethodDef* methodDef);
    // Drops delay codes left by a method whose end never came.
    void DropDelayCodes();
    void EndMethodState(FileState& file);

    TSerialObj* FDelayCodes = nullptr;
};

} // namespace kestrin
