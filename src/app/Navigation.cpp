/*
 * Turns model elements into what a reader sees and printed names back into model elements. The
 * describing functions share one path that picks the Java or the pseudo-code printer and puts a
 * one-line notice in place of source that cannot be read or no longer matches the analysis.
 * ModelTargets is the resolver handed to that path when names should lead somewhere. The remaining
 * helpers find an element's smali file and word captions, line ranges and reference chains.
 */
#include "app/Navigation.h"

#include "code/unitCodeDataStruct.h"
#include "decompiler/JavaView.h"
#include "foundation/Format.h"
#include "foundation/Hash.h"
#include "foundation/UiText.h"
#include "foundation/unitClassIDDef.h"
#include "platform/File.h"
#include "platform/Path.h"

#include <algorithm>

namespace kestrin {

// A class answers for itself, a member through its direct parent only; null for anything else,
// packages included.
TSmaliClass* DescribedClassOf(TSmaliBase* Element) {
    if (!Element)
        return nullptr;
    const uint32_t id = Element->ClassID();
    if (id == ClassIDs::TSmaliClass)
        return static_cast<TSmaliClass*>(Element);
    // Compares by number, so it relies on the member kinds having consecutive ids; a new id placed
    // between these two would count as a member.
    if (id >= ClassIDs::TSmaliField && id <= ClassIDs::TSmaliAnnotation) {
        TDoubleDirLinkListItem* parent = Element->Parent();
        if (parent && parent->ClassID() == ClassIDs::TSmaliClass)
            return static_cast<TSmaliClass*>(parent);
    }
    return nullptr;
}

namespace {

// The class's Java, from its smali file as the analysis read it.
void PrintClassJava(TSmaliRoot& Root, TSmaliClass& Class, TCodeDocument& Document, CodeTargetResolver* Resolver) {
    const UnicodeString file = SmaliFileOf(Root.SourceFolder(), &Class);
    const UnicodeString shown = platform::DisplayPath(file);
    std::string text;
    if (file.empty() || !platform::ReadWholeFile(file, text)) {
        Document.AddText(Format(UiText("Navigation", "// smali 文件 %s 无法读取"), {shown}));
        return;
    }
    // The text hashed is the very buffer printed below, so a file rewritten in between cannot slip
    // through. A stored hash of 0 skips the check.
    if (Class.SmaliHash() != 0 && StableHash64(text) != Class.SmaliHash()) {
        Document.AddText(Format(UiText("Navigation", "// smali 文件 %s 与本次分析读取的不同，请重新解析"), {shown}));
        return;
    }
    PrintJava(text, Document, &Root, Resolver);
}

// The class's code document, appended. In its place, one line saying why when the code file was not
// written, cannot be read, or was translated from other smali text than the class was read from
// (another run of the folder rewrote it): never code that does not belong to the class.
void PrintClassCode(TSmaliRoot& Root, TSmaliClass& Class, TCodeDocument& Document, CodeTargetResolver* Resolver,
                    const CodeView& View) {
    // The Java view is made from the smali file, so the code file's write error and hash have no
    // bearing on it.
    if (View.Java)
        return PrintClassJava(Root, Class, Document, Resolver);
    const UnicodeString file = Root.SrcRootPath() + Class.DeCompileFileName();
    const UnicodeString shown = platform::DisplayPath(file);
    // Asked before reading, so that the recorded write error is what gets reported, not the
    // outcome of reading whatever stands at that path.
    if (Class.SrcWriteError() != 0) {
        Document.AddText(Format(UiText("Navigation", "// 伪代码文件 %s 未能写入：%s"),
                                {shown, platform::ErrorText(Class.SrcWriteError())}));
        return;
    }
    auto code = MakeItem<TCodeFile>();
    code->ReadFromFile(file);
    if (code->ReadError() != 0) {
        Document.AddText(Format(UiText("Navigation", "// 伪代码文件 %s 无法读取：%s"),
                                {shown, platform::ErrorText(code->ReadError())}));
        return;
    }
    if (Class.SmaliHash() != 0 && code->SmaliHash() != Class.SmaliHash()) {
        Document.AddText(
            Format(UiText("Navigation", "// 伪代码文件 %s 与本次分析的 smali 文件不符，请重新解析"), {shown}));
        return;
    }
    PrintCode(*code, Document, Resolver, View);
}

} // namespace

void DescribeClass(TSmaliRoot& Root, TSmaliClass& Class, TextLines& Lines, const CodeView& View) {
    Class.Output(Lines);
    if (Class.DeCompileFileName().empty())
        return;
    Lines.Add(u"");
    TCodeDocument code;
    PrintClassCode(Root, Class, code, nullptr, View);
    code.AppendTo(Lines);
}

// Export and search call this from several threads at once, so what it builds stays local. They
// use only the text and line ranges, hence no spans and no resolver.
TCodeDocument ClassSourceDocument(TSmaliRoot& Root, TSmaliClass& Class, const CodeView& View) {
    TCodeDocument document;
    document.WithSpans = false;
    if (!Class.DeCompileFileName().empty())
        PrintClassCode(Root, Class, document, nullptr, View);
    return document;
}

// The description and a blank line come before the code, so line indexes here are shifted against
// those of ClassSourceDocument.
TCodeDocument DescribeClassDocument(TSmaliRoot& Root, TSmaliClass& Class, const CodeView& View) {
    TCodeDocument document;
    TextLines description;
    Class.Output(description);
    for (const UnicodeString& line : description.Texts())
        document.AddText(line);
    if (Class.DeCompileFileName().empty())
        return document;
    document.AddText(u"");
    // One resolver serves the whole document, so a name that recurs is looked up in the model
    // once.
    ModelTargets targets(Root);
    PrintClassCode(Root, Class, document, &targets, View);
    return document;
}

TDoubleDirLinkListItem* ModelTargets::Resolve(TCodeSpanKind Kind, std::string_view Target) {
    // Types, methods and fields have separate tables because the same text can name different
    // things: "com.a.B" may be a class, or field B of com.a.
    const size_t table = Kind == TCodeSpanKind::TypeName ? 0 : Kind == TCodeSpanKind::MethodName ? 1 : 2;
    auto& known = found_[table];
    const AnsiString key(Target);
    if (const auto hit = known.find(key); hit != known.end())
        return hit->second;
    // A failed lookup is remembered too, as null. Later changes to the model go unnoticed, so the
    // resolver should not outlive the state it was asked about.
    TDoubleDirLinkListItem* element = Find(Kind, Target);
    known.emplace(key, element);
    return element;
}

TDoubleDirLinkListItem* ModelTargets::Find(TCodeSpanKind Kind, std::string_view Target) {
    switch (Kind) {
    case TCodeSpanKind::TypeName:
        // An array type names its element type's class.
        while (Target.ends_with("[]"))
            Target.remove_suffix(2);
        // "com.a.B[][]" arrives here as "com.a.B".
        return root_.FindClassByName(Target);
    case TCodeSpanKind::FieldName: {
        // The last dot parts class from field: "com.a.B.count" gives "com.a.B" and "count".
        const size_t dot = Target.rfind('.');
        if (dot == std::string_view::npos)
            return nullptr;
        return root_.FindFieldInChain(Target.substr(0, dot), Target.substr(dot + 1));
    }
    case TCodeSpanKind::MethodName: {
        // "com.a.B.run(int,long)"
        const size_t open = Target.find('(');
        const size_t close = Target.rfind(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            return nullptr;
        const std::string_view path = Target.substr(0, open);
        // Searched in the part before the parenthesis, since parameter types have dots of their
        // own: "com.a.B.run(java.lang.String)" must split into "com.a.B", "run" and
        // "java.lang.String".
        const size_t dot = path.rfind('.');
        if (dot == std::string_view::npos)
            return nullptr;
        return root_.FindMethodInChain(path.substr(0, dot), path.substr(dot + 1),
                                       Target.substr(open + 1, close - open - 1), &methods_);
    }
    default:
        return nullptr;
    }
}

// Gives "-", "12" or "12-15". Only First and Last are looked at, so gaps between several ranges of
// one line do not show.
AnsiString SmaliRangeText(const TCodeLine& Line) {
    if (!Line.HasRange())
        return "-";
    if (Line.First == Line.Last)
        return std::to_string(Line.First);
    return std::to_string(Line.First) + "-" + std::to_string(Line.Last);
}

UnicodeString SmaliFileOf(const UnicodeString& SourcePath, TSmaliBase* Element) {
    if (!Element)
        return {};
    const uint32_t id = Element->ClassID();
    TSmaliClass* cls = nullptr;
    // Narrower than DescribedClassOf: of the members, only fields and methods lead to a file, and
    // other kinds get an empty path.
    if (id == ClassIDs::TSmaliClass)
        cls = static_cast<TSmaliClass*>(Element);
    else if (id == ClassIDs::TSmaliField || id == ClassIDs::TSmaliMethod)
        cls = DescribedClassOf(Element);
    if (!cls || cls->SmaliFileName().empty())
        return {};
    // The name is kept relative to the analysed folder, usually with its leading separator.
    std::u16string_view name = cls->SmaliFileName();
    while (!name.empty() && platform::IsAnyPathDelim(name.front()))
        name.remove_prefix(1);
    return platform::PathJoin(SourcePath, name);
}

UnicodeString ElementText(const TSmaliBase& Element) {
    return ElementText(Element.Caption(), Element.GetKindName());
}

UnicodeString ElementText(std::string_view Caption, std::string_view Kind) {
    return Format(u"%s [%s]", {platform::AnsiToUnicode(Caption), platform::AnsiToUnicode(Kind)});
}

AnsiString PathBoxText(std::string_view Path) {
    // Compared as unsigned, because the bytes of non-ASCII UTF-8 characters would be negative in a
    // signed char and be trimmed as blanks. " com/a/B " becomes "com.a.B", and a blank path
    // becomes empty.
    while (!Path.empty() && static_cast<unsigned char>(Path.front()) <= ' ')
        Path.remove_prefix(1);
    while (!Path.empty() && static_cast<unsigned char>(Path.back()) <= ' ')
        Path.remove_suffix(1);
    AnsiString text(Path);
    std::replace(text.begin(), text.end(), '/', '.');
    return text;
}

// Every tag other than 1 to 3 means rtSetValue; rtGetValue is never returned.
TReferenceType FollowTypeOfTag(int Tag) {
    switch (Tag) {
    case 1:
        return rtInherite;
    case 2:
        return rtTypeDefine;
    case 3:
        return rtInvoke;
    default:
        return rtSetValue;
    }
}

UnicodeString ChainName(TReferenceType Type) {
    switch (Type) {
    case rtInherite:
        return UiText("Navigation", "继承链");
    case rtTypeDefine:
        return UiText("Navigation", "类型定义链");
    case rtSetValue:
        return UiText("Navigation", "值设置链");
    case rtGetValue:
        return UiText("Navigation", "值获取链");
    case rtInvoke:
        return UiText("Navigation", "调用链");
    }
    // Reached only by a value without a case above; a new reference type needs its own case or its
    // chain has an empty name.
    return {};
}

} // namespace kestrin
