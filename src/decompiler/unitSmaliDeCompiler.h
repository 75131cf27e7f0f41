#pragma once
// The decompile workers and the per-file driver: each worker takes smali files from a shared queue,
// builds each file's class into the shared smali model and the class's code model, writes the code
// model as the class's .src file, and reports errors to its owner as posted messages.

#include "code/unitCodeObjDef.h"
#include "platform/Messages.h"
#include "smali/unitSmaliClasses.h"

#include <atomic>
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
    // Applies and frees the queued delay codes at a method's end.
    void ApplyDelayCodes(TCodeMethodDef* methodDef);
    // Drops delay codes left by a method whose end never came.
    void DropDelayCodes();

    TSerialObj* FDelayCodes = nullptr;
};

} // namespace kestrin
