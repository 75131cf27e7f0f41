// Class-level directives and the shared parsers of smali references.

#include "decompiler/unitSmaliDeCompiler.h"

#include "foundation/unitObjPool.h"

namespace kestrin {

void ParseSpecifiers(AnsiString& Text, TCodeBlockVisible& Visible, TCodeBlockSpecifierSet& Specifiers) {
    Visible = cbvNone;
    Specifiers = {};
    while (!Text.empty()) {
        AnsiString word = SplitToken(Text, ' ', false);
        switch (FindDirective(word)) {
        case 12:
            Visible = cbvPublic;
            break;
        case 13:
            Visible = cbvPrivate;
            break;
        case 14:
            Visible = cbvProtected;
            break;
        case 15:
            Specifiers.Include(cbsSynthetic);
            break;
        case 16:
            Specifiers.Include(cbsInterface);
            break;
        case 17:
            Specifiers.Include(cbsConstructor);
            break;
        case 18:
            Specifiers.Include(cbsAbstract);
            break;
        case 19:
            Specifiers.Include(cbsStatic);
            break;
        case 20:
            Specifiers.Include(cbsFinal);
            break;
        case 21:
            Specifiers.Include(cbsEnum);
            break;
        case 22:
            Specifiers.Include(cbsAnnotation);
            break;
        case 23:
            Specifiers.Include(cbsVolatile);
            break;
        case 24:
            Specifiers.Include(cbsBridge);
            break;
        case 25:
            Specifiers.Include(cbsVarargs);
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
    PackagePath = Name.substr(0, dot + 1);
    ClassName = Name.substr(dot + 1);
}

void ParseMethodSignature(std::string_view Text, AnsiString& Params, AnsiString& ReturnType) {
    AnsiString rest(Text);
    AnsiString params = SplitToken(rest, ')', false);
    Params.clear();
    while (!params.empty()) {
        if (!Params.empty())
            Params += ',';
        Params += DescriptorToTypeName(params);
    }
    ReturnType = DescriptorToTypeName(rest);
}

namespace {

// The class descriptor before "->" as a Java name; Rest keeps what follows the arrow.
AnsiString ReferencedClass(std::string_view Ref, AnsiString& Rest) {
    Rest = Ref;
    AnsiString descriptor = SplitToken(Rest, '-', false);
    if (!Rest.empty() && Rest.front() == '>')
        Rest.erase(0, 1);
    return DescriptorToTypeName(descriptor);
}

} // namespace

TFieldType ParseFieldRef(std::string_view Ref) {
    TFieldType field;
    AnsiString rest;
    field.ObjClass = ReferencedClass(Ref, rest);
    field.FieldName = SplitToken(rest, ':', false);
    field.FieldType = DescriptorToTypeName(rest);
    return field;
}

TInvokType ParseMethodRef(std::string_view Ref) {
    TInvokType method;
    AnsiString rest;
    method.ObjClass = ReferencedClass(Ref, rest);
    method.MethodName = SplitToken(rest, '(', false);
    AnsiString params = SplitToken(rest, ')', false);
    while (!params.empty())
        method.ParamTypes.push_back(DescriptorToTypeName(params));
    method.ReturnType = DescriptorToTypeName(rest);
    return method;
}

// ---------------------------------------------------------------------------------------------------
// The steps

TSmaliPackage* TSmaliDeCompiler::ClassHeader(TSmaliClass* cls, AnsiString rest) {
    TCodeBlockVisible visible;
    TCodeBlockSpecifierSet specifiers;
    ParseSpecifiers(rest, visible, specifiers);
    cls->SetVisible(visible == cbvNone ? cbvPrivate : visible);
    cls->SetSpecifiers(specifiers);
    AnsiString packagePath, className;
    SplitClassPath(DescriptorToTypeName(rest), packagePath, className);
    cls->SetCaption(className);
    return SmaliRoot ? SmaliRoot->MountClass(cls, packagePath) : nullptr;
}

void TSmaliDeCompiler::Field(TSmaliClass* cls, AnsiString rest, TCodeBlock* current) {
    auto* field = GlobalObjPool().GetObj<TSmaliField>(this);
    cls->AddObj(field);
    TCodeBlockVisible visible;
    TCodeBlockSpecifierSet specifiers;
    ParseSpecifiers(rest, visible, specifiers);
    field->SetVisible(visible);
    field->SetSpecifiers(specifiers);
    const AnsiString name = SplitToken(rest, ':', false);
    if (name.empty()) {
        ErrCode = 9;
        GlobalObjPool().ReturnObj(field, this);
        return;
    }
    field->SetCaption(name);
    field->SetFieldType(DescriptorToTypeName(rest));
    if (!rest.empty()) {
        SplitToken(rest, '=', false);
        field->SetFieldValue(TrimBlanks(rest));
    }
    if (current) {
        auto* var = GlobalObjPool().GetObj<TCodeVarDef>(this);
        current->AddCode(var);
        var->SetCodeBlockVisible(field->Visible());
        var->SetCodeBlockSpecifierSet(field->Specifiers());
        var->SetVarName(field->Caption());
        var->SetVarType(field->FieldType());
        var->SetValue(field->FieldValue());
    }
}

void TSmaliDeCompiler::Annotation(TSmaliClass* cls, AnsiString rest) {
    if (!cls) {
        ErrCode = 8;
        return;
    }
    auto* annotation = GlobalObjPool().GetObj<TSmaliAnnotation>(this);
    annotation->SetTarget(SplitToken(rest, ' ', false));
    cls->AddObj(annotation);
    annotation->SetTargetClass(DescriptorToTypeName(rest));
}

TSmaliMethod* TSmaliDeCompiler::MethodHeader(TSmaliClass* cls, AnsiString rest, TCodeBlock*& current) {
    if (!cls) {
        ErrCode = 8;
        return nullptr;
    }
    auto* method = GlobalObjPool().GetObj<TSmaliMethod>(this);
    cls->AddObj(method);
    TCodeBlockVisible visible;
    TCodeBlockSpecifierSet specifiers;
    ParseSpecifiers(rest, visible, specifiers);
    method->SetVisible(visible);
    method->SetSpecifiers(specifiers);
    const AnsiString name = SplitToken(rest, '(', false);
    if (name.empty()) {
        ErrCode = 10;
        GlobalObjPool().ReturnObj(method, this);
        return nullptr;
    }
    method->SetCaption(name);
    AnsiString params, returnType;
    ParseMethodSignature(rest, params, returnType);
    method->SetParamStr(params);
    method->SetReturnType(returnType);
    if (current) {
        auto* methodDef = GlobalObjPool().GetObj<TCodeMethodDef>(this);
        methodDef->SetCodeBlockVisible(visible);
        methodDef->SetCodeBlockSpecifierSet(specifiers);
        // Instance and static initialisers carry the class's name.
        methodDef->SetCodeMethodName(specifiers.Contains(cbsConstructor) ? cls->Caption() : name);
        methodDef->SetParamTable(specifiers.Contains(cbsStatic), method->ParamStr());
        methodDef->SetReturnType(returnType);
        current->AddCode(methodDef);
        current = methodDef;
    }
    return method;
}

} // namespace kestrin
