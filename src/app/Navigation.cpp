#include "app/Navigation.h"

#include "code/unitCodeDataStruct.h"
#include "foundation/Format.h"
#include "foundation/unitClassIDDef.h"
#include "platform/Path.h"

#include <algorithm>

namespace kestrin {

TSmaliClass* DescribedClassOf(TSmaliBase* Element) {
    if (!Element)
        return nullptr;
    const uint32_t id = Element->ClassID();
    if (id == ClassIDs::TSmaliClass)
        return static_cast<TSmaliClass*>(Element);
    if (id >= ClassIDs::TSmaliField && id <= ClassIDs::TSmaliAnnotation) {
        TDoubleDirLinkListItem* parent = Element->Parent();
        if (parent && parent->ClassID() == ClassIDs::TSmaliClass)
            return static_cast<TSmaliClass*>(parent);
    }
    return nullptr;
}

void DescribeClass(TSmaliRoot& Root, TSmaliClass& Class, TextLines& Lines) {
    Class.Output(Lines);
    if (Class.DeCompileFileName().empty())
        return;
    Lines.Add(u"");
    auto code = MakeItem<TCodeFile>();
    code->ReadFromFile(Root.SrcRootPath() + Class.DeCompileFileName());
    code->Output(Lines);
}

UnicodeString SmaliFileOf(const UnicodeString& SourcePath, TSmaliBase* Element) {
    if (!Element)
        return {};
    const uint32_t id = Element->ClassID();
    TSmaliClass* cls = nullptr;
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
    return Format(u"%s [%s]",
                  {platform::AnsiToUnicode(Element.Caption()), platform::AnsiToUnicode(Element.GetKindName())});
}

AnsiString PathBoxText(std::string_view Path) {
    while (!Path.empty() && static_cast<unsigned char>(Path.front()) <= ' ')
        Path.remove_prefix(1);
    while (!Path.empty() && static_cast<unsigned char>(Path.back()) <= ' ')
        Path.remove_suffix(1);
    AnsiString text(Path);
    std::replace(text.begin(), text.end(), '/', '.');
    return text;
}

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
        return u"继承链";
    case rtTypeDefine:
        return u"类型定义链";
    case rtSetValue:
        return u"值设置链";
    case rtGetValue:
        return u"值获取链";
    case rtInvoke:
        return u"调用链";
    }
    return {};
}

} // namespace kestrin
