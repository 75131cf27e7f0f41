#pragma once
// Class-level directives (.class, .super, .field, .method, ...) and the parsers of specifiers,
// class paths, method signatures and the member references of instructions.

#include "decompiler/unitSmaliDeCompiler_State.h"

#include <vector>

namespace kestrin {

// The directive table: the first word of a class-level line, and the visibility and specifier
// words that may lead a header. Only drClass to drImplements act at the start of a line.
enum TDirective : int {
    drNone = 0,
    drClass,
    drSuper,
    drSource,
    drAnnotation,
    drField,
    drMethod,
    drLocals,
    drPrologue,
    drLine,
    drImplements,
    drEnd,
    drPublic,
    drPrivate,
    drProtected,
    drSynthetic,
    drInterface,
    drConstructor,
    drAbstract,
    drStatic,
    drFinal,
    drEnum,
    drAnnotationWord,
    drVolatile,
    drBridge,
    drVarargs,
    drMethodWord,
};

// The word's entry in the directive table (exact and case-sensitive), drNone when it has none.
TDirective FindDirective(std::string_view Word);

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

// Leading visibility and specifier words of Text; Text keeps what follows them.
void ParseSpecifiers(AnsiString& Text, TCodeBlockVisible& Visible, TCodeBlockSpecifierSet& Specifiers);
// "com.foo.Bar" into "com.foo." and "Bar"; a name without "." is a class of the root package.
void SplitClassPath(std::string_view Name, AnsiString& PackagePath, AnsiString& ClassName);
// The text after "(" of a method line into "int,java.lang.String" and the return type.
void ParseMethodSignature(std::string_view Text, AnsiString& Params, AnsiString& ReturnType);
TFieldType ParseFieldRef(std::string_view Ref);
TInvokType ParseMethodRef(std::string_view Ref);

// The steps of the class-level directives; Rest is the line after its first word. Each may set
// the file's error code, which ends the file.
void ClassDirective(FileTranslation& File, AnsiString Rest);
void SuperDirective(FileTranslation& File, AnsiString Rest);
void SourceDirective(FileTranslation& File, AnsiString Rest);
void ImplementsDirective(FileTranslation& File, AnsiString Rest);
void FieldDirective(FileTranslation& File, AnsiString Rest);
void AnnotationDirective(FileTranslation& File, AnsiString Rest);
// Opens the method: it becomes the file's method, and its definition the current block.
void MethodDirective(FileTranslation& File, AnsiString Rest);

} // namespace kestrin
