// Class-level directives and the shared parsers of smali references.

#include "decompiler/unitSmaliDeCompiler_Directives.h"

#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "foundation/unitObjPool.h"

#include <array>

namespace kestrin {

// Reads the class-level lines of a smali file into the model's class and, for most of them, also
// into blocks of the code tree. FindDirective names a line's first word, and the step for that
// word then cuts up the rest from front to back with the shared parsers. The steps meet in
// FileTranslation: ClassDirective has to run first, because it sets the class and the current
// block that the later steps add to, and MethodDirective moves the current block into the new
// method. A step that fails sets ErrCode and returns, and the line loop stops there.
TDirective FindDirective(std::string_view Word) {
    // The order must follow TDirective, since an entry's index plus one is its enumerator:
    // "public" at index 11 gives 12, drPublic. An enumerator added before drMethodWord without its
    // word here would leave an empty last entry, which matches an empty word.
    static constexpr std::array<std::string_view, drMethodWord> directives = {
        ".class",     ".super",    ".source",     ".annotation", ".field", ".method", ".locals",
        ".prologue",  ".line",     ".implements", ".end",        "public", "private", "protected",
        "synthetic",  "interface", "constructor", "abstract",    "static", "final",   "enum",
        "annotation", "volatile",  "bridge",      "varargs",     "method",
    };
    for (size_t i = 0; i < directives.size(); ++i)
        if (directives[i] == Word)
            return static_cast<TDirective>(i + 1);
    return drNone;
}

namespace {

// Handles the same words as the specifier group in ParseSpecifiers, and the two must change
// together. A word added only there would include cbsNone; one added only here would still end the
// scan.
TCodeBlockSpecifier SpecifierOf(TDirective word) {
    switch (word) {
    case drSynthetic:
        return cbsSynthetic;
    case drInterface:
        return cbsInterface;
    case drConstructor:
        return cbsConstructor;
    case drAbstract:
        return cbsAbstract;
    case drStatic:
        return cbsStatic;
    case drFinal:
        return cbsFinal;
    case drEnum:
        return cbsEnum;
    case drAnnotationWord:
        return cbsAnnotation;
    case drVolatile:
        return cbsVolatile;
    case drBridge:
        return cbsBridge;
    case drVarargs:
        return cbsVarargs;
    default:
        return cbsNone;
    }
}

} // namespace

// Takes words off the front until one is neither a visibility nor a specifier. "public final
// Lcom/a/B;" gives cbvPublic, the set {final} and leaves "Lcom/a/B;". Without a visibility word
// Visible stays cbvNone, and of several the last one counts.
void ParseSpecifiers(AnsiString& Text, TCodeBlockVisible& Visible, TCodeBlockSpecifierSet& Specifiers) {
    Visible = cbvNone;
    Specifiers = {};
    while (!Text.empty()) {
        AnsiString word = SplitToken(Text, ' ', false);
        switch (const TDirective directive = FindDirective(word)) {
        case drPublic:
            Visible = cbvPublic;
            break;
        case drPrivate:
            Visible = cbvPrivate;
            break;
        case drProtected:
            Visible = cbvProtected;
            break;
        case drSynthetic:
        case drInterface:
        case drConstructor:
        case drAbstract:
        case drStatic:
        case drFinal:
        case drEnum:
        case drAnnotationWord:
        case drVolatile:
        case drBridge:
        case drVarargs:
            Specifiers.Include(SpecifierOf(directive));
            break;
        default:
            // The first other word ends the scan and stays part of what follows (native, transient, ...).
            Text = Text.empty() ? std::move(word) : word + " " + Text;
            return;
        }
    }
}

void SplitClassPath(std::string_view Name, AnsiString& PackagePath, AnsiString& ClassName) {
    const size_t dot = Name.rfind('.');
    if (dot == std::string_view::npos) {
        PackagePath.clear();
        ClassName = Name;
        return;
    }
    // The package keeps its trailing dot, which is why the cut is at dot + 1 on both sides.
    PackagePath = Name.substr(0, dot + 1);
    ClassName = Name.substr(dot + 1);
}

namespace {

// The text before the first Delim; Text keeps what follows it (nothing when there is none).
std::string_view TakeToken(std::string_view& Text, char Delim) {
    const size_t at = Text.find(Delim);
    const std::string_view token = Text.substr(0, at);
    // With no delimiter the whole text is the token. That case is separate because npos + 1 wraps
    // to 0, which would remove nothing and hand out the same text again.
    Text.remove_prefix(at == std::string_view::npos ? Text.size() : at + 1);
    return token;
}

} // namespace

void ParseMethodSignature(std::string_view Text, AnsiString& Params, AnsiString& ReturnType) {
    std::string_view rest = Text;
    std::string_view params = TakeToken(rest, ')');
    Params.clear();
    // DescriptorToTypeName takes one descriptor off the front of params on each pass, and the loop
    // relies on that to end. "IJ)V" gives "int,long", and the "V" left in rest becomes the return
    // type.
    while (!params.empty()) {
        if (!Params.empty())
            Params += ',';
        Params += DescriptorToTypeName(params);
    }
    ReturnType = DescriptorToTypeName(rest);
}

namespace {

// The class descriptor before "->" as a Java name; Rest keeps what follows the arrow.
AnsiString ReferencedClass(std::string_view Ref, std::string_view& Rest) {
    Rest = Ref;
    std::string_view descriptor = TakeToken(Rest, '-');
    // The cut at '-' leaves the '>' in front: "Lcom/a/B;->count:I" gives the descriptor
    // "Lcom/a/B;" and ">count:I", of which "count:I" is kept.
    if (!Rest.empty() && Rest.front() == '>')
        Rest.remove_prefix(1);
    return DescriptorToTypeName(descriptor);
}

} // namespace

TFieldType ParseFieldRef(std::string_view Ref) {
    TFieldType field;
    std::string_view rest;
    field.ObjClass = ReferencedClass(Ref, rest);
    // From "count:I" this takes "count" and leaves "I" for the type. Without a ':' the whole rest
    // becomes the name, and no error is reported.
    field.FieldName = TakeToken(rest, ':');
    field.FieldType = DescriptorToTypeName(rest);
    return field;
}

// Cuts "Lcom/a/B;->run(IJ)V" into com.a.B, run, the two entries int and long, and void. Parameters
// stay separate entries here, where ParseMethodSignature joins them with commas.
TInvokType ParseMethodRef(std::string_view Ref) {
    TInvokType method;
    std::string_view rest;
    method.ObjClass = ReferencedClass(Ref, rest);
    method.MethodName = TakeToken(rest, '(');
    std::string_view params = TakeToken(rest, ')');
    while (!params.empty())
        method.ParamTypes.push_back(DescriptorToTypeName(params));
    method.ReturnType = DescriptorToTypeName(rest);
    return method;
}

// ---------------------------------------------------------------------------------------------------
// The steps

namespace {

// Mounts the class; answers the package it went into.
TSmaliPackage* ClassHeader(FileTranslation& file, TSmaliClass* cls, AnsiString rest) {
    TCodeBlockVisible visible;
    TCodeBlockSpecifierSet specifiers;
    ParseSpecifiers(rest, visible, specifiers);
    // A class without a visibility word is set to private; fields and methods keep cbvNone in that
    // case.
    cls->SetVisible(visible == cbvNone ? cbvPrivate : visible);
    cls->SetSpecifiers(specifiers);
    AnsiString packagePath, className;
    SplitClassPath(DescriptorToTypeName(rest), packagePath, className);
    cls->SetCaption(className);
    return file.Model.MountClass(cls, packagePath);
}

// Null when the current block is not a class definition, so callers test it and otherwise tell
// only the model.
TCodeClassDef* ClassDef(FileTranslation& file) {
    return As<TCodeClassDef>(file.Current);
}

// The class-level directives that need the class line before them.
bool NeedsClass(FileTranslation& file) {
    if (file.Class)
        return true;
    file.ErrCode = ecNoClass;
    return false;
}

} // namespace

void ClassDirective(FileTranslation& File, AnsiString Rest) {
    if (File.Class) {
        File.ErrCode = ecDuplicateClass;
        return;
    }
    auto* cls = File.New<TSmaliClass>();
    cls->SetSmaliFileName(File.SmaliFileName);
    // Set before the header is read, so the translation's result still names the class if a later
    // step throws.
    File.Class = cls;
    // Has to precede the reads of FullName, SmaliClassName, Visible and Specifiers below, because
    // the caption, specifiers and package are settled in it.
    TSmaliPackage* package = ClassHeader(File, cls, std::move(Rest));
    File.CodeFile = MakeItem<TCodeFile>();
    cls->SetDeCompileFileName(SrcFileNameFor(cls->FullName()));
    File.SrcName = cls->DeCompileFileName();
    auto* classDef = File.New<TCodeClassDef>();
    File.Stand(classDef);
    File.CodeFile->AddObj(classDef);
    classDef->SetPackageName(package ? package->FullName() : AnsiString());
    classDef->SetCodeClassName(cls->SmaliClassName());
    classDef->SetCodeBlockVisible(cls->Visible());
    classDef->SetCodeBlockSpecifierSet(cls->Specifiers());
    File.Current = classDef;
}

void SuperDirective(FileTranslation& File, AnsiString Rest) {
    if (!NeedsClass(File))
        return;
    File.Class->SetSuperClassName(DescriptorToTypeName(Rest));
    if (TCodeClassDef* classDef = ClassDef(File)) {
        classDef->SetSuperClassName(File.Class->SuperClassName());
        // The class definition stands for this line as well as for its .class line.
        File.Stand(classDef);
    }
}

void SourceDirective(FileTranslation& File, AnsiString Rest) {
    if (NeedsClass(File))
        File.Class->SetSourceFileName(platform::AnsiToUnicode(Rest));
}

void ImplementsDirective(FileTranslation& File, AnsiString Rest) {
    if (!NeedsClass(File))
        return;
    auto* impl = File.New<TSmaliImplement>();
    const AnsiString name = DescriptorToTypeName(Rest);
    impl->SetImplClass(name);
    File.Class->AddObj(impl);
    if (TCodeClassDef* classDef = ClassDef(File)) {
        classDef->SetImplIntfName(name);
        File.Stand(classDef);
    }
}

void FieldDirective(FileTranslation& File, AnsiString Rest) {
    if (!NeedsClass(File))
        return;
    auto* field = File.New<TSmaliField>();
    File.Class->AddObj(field);
    TCodeBlockVisible visible;
    TCodeBlockSpecifierSet specifiers;
    ParseSpecifiers(Rest, visible, specifiers);
    field->SetVisible(visible);
    field->SetSpecifiers(specifiers);
    // For "count:I = 5" the name is "count". The type parser then takes the "I" and leaves " = 5",
    // from which the value "5" is cut below.
    const AnsiString name = SplitToken(Rest, ':', false);
    if (name.empty()) {
        File.ErrCode = ecNoFieldName;
        // The field was added to the class before its name was known, so it goes back to the pool
        // here.
        GlobalObjPool().ReturnObj(field, File.Requester);
        return;
    }
    field->SetCaption(name);
    field->SetFieldType(DescriptorToTypeName(Rest));
    if (!Rest.empty()) {
        SplitToken(Rest, '=', false);
        field->SetFieldValue(TrimBlanks(Rest));
    }
    // Directive gives an annotation to LastField when it is set; clearing it keeps the previous
    // field from receiving this one's annotations when no block is made.
    File.LastField = nullptr;
    if (File.Current) {
        auto* var = File.New<TCodeVarDef>();
        File.LastField = var;
        File.Stand(var);
        File.Current->AddCode(var);
        var->SetCodeBlockVisible(field->Visible());
        var->SetCodeBlockSpecifierSet(field->Specifiers());
        var->SetVarName(field->Caption());
        var->SetVarType(field->FieldType());
        var->SetValue(field->FieldValue());
    }
}

void AnnotationDirective(FileTranslation& File, AnsiString Rest) {
    if (!NeedsClass(File))
        return;
    auto* annotation = File.New<TSmaliAnnotation>();
    // "system Ldalvik/annotation/Signature;" gives the target "system" and leaves the descriptor.
    // Only the model is told here; the annotation's elements are read by AnnotationLine.
    annotation->SetTarget(SplitToken(Rest, ' ', false));
    File.Class->AddObj(annotation);
    annotation->SetTargetClass(DescriptorToTypeName(Rest));
}

void MethodDirective(FileTranslation& File, AnsiString Rest) {
    // Cleared before anything can fail: Directive answers InMethod even after an error, and the
    // work after the line loop must not find the previous method here.
    File.Method = nullptr;
    File.MethodDef = nullptr;
    if (!NeedsClass(File))
        return;
    auto* method = File.New<TSmaliMethod>();
    File.Class->AddObj(method);
    TCodeBlockVisible visible;
    TCodeBlockSpecifierSet specifiers;
    ParseSpecifiers(Rest, visible, specifiers);
    method->SetVisible(visible);
    method->SetSpecifiers(specifiers);
    // This also takes the "(", so for "run(IJ)V" the signature parser receives "IJ)V".
    const AnsiString name = SplitToken(Rest, '(', false);
    if (name.empty()) {
        File.ErrCode = ecNoMethodName;
        GlobalObjPool().ReturnObj(method, File.Requester);
        return;
    }
    method->SetCaption(name);
    AnsiString params, returnType;
    ParseMethodSignature(Rest, params, returnType);
    method->SetParamStr(params);
    method->SetReturnType(returnType);
    File.Method = method;
    if (File.Current) {
        auto* methodDef = File.New<TCodeMethodDef>();
        File.Stand(methodDef);
        methodDef->SetCodeBlockVisible(visible);
        methodDef->SetCodeBlockSpecifierSet(specifiers);
        // Instance and static initialisers carry the class's name.
        methodDef->SetCodeMethodName(specifiers.Contains(cbsConstructor) ? File.Class->Caption() : name);
        // The static flag matters because in smali p0 holds "this" in an instance method, while in
        // a static one it is the first parameter.
        methodDef->SetParamTable(specifiers.Contains(cbsStatic), method->ParamStr());
        methodDef->SetReturnType(returnType);
        // Must come before Current moves to the method, or the definition would be added to
        // itself. EndMethod later finds the class level through this parent.
        File.Current->AddCode(methodDef);
        File.Current = methodDef;
        File.MethodDef = methodDef;
    }
}

} // namespace kestrin
