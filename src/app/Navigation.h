#pragma once
// What the browsing side shows of a model, shared by the window and the command line: which class a
// selected element describes, the description with the class's pseudo-source, the smali file an
// element comes from, and the names of the follow commands.

#include "code/CodePrinter.h"
#include "foundation/TextLines.h"
#include "smali/unitSmaliClasses.h"

#include <unordered_map>

namespace kestrin {

// The class a selection describes: the element itself when it is a class, the class holding it when it
// is a field, method, implements element or annotation; none for a package or the source.
TSmaliClass* DescribedClassOf(TSmaliBase* Element);

// The class's description lines, then, when the class was translated, one empty line and the
// pseudo-source read from the root's folder of translated files; when that file was not written,
// cannot be read or does not belong to the class's smali text, one line saying so instead.
void DescribeClass(TSmaliRoot& Root, TSmaliClass& Class, TextLines& Lines, const CodeView& View = {});
// The same as a document: the description lines stand for no smali line; the pseudo-source's lines
// carry their smali lines and spans, the names resolved in the model.
TCodeDocument DescribeClassDocument(TSmaliRoot& Root, TSmaliClass& Class, const CodeView& View = {});
// The class's pseudo-source alone, what follows the description and its empty line (nothing for a
// class that was not translated), lines without spans: the text a search reads and an export writes.
TCodeDocument ClassSourceDocument(TSmaliRoot& Root, TSmaliClass& Class, const CodeView& View = {});

// The model's element of a printed type, method or field name, remembered per name.
class ModelTargets : public CodeTargetResolver {
public:
    explicit ModelTargets(TSmaliRoot& Root) : root_(Root) {}
    TDoubleDirLinkListItem* Resolve(TCodeSpanKind Kind, std::string_view Target) override;

private:
    TDoubleDirLinkListItem* Find(TCodeSpanKind Kind, std::string_view Target);

    TSmaliRoot& root_;
    std::unordered_map<AnsiString, TDoubleDirLinkListItem*> found_[3];
    TSmaliRoot::MethodsByName methods_;
};

// A document line's smali lines as `show --lines` gives them: "12-14", "12", or "-" for none.
AnsiString SmaliRangeText(const TCodeLine& Line);

// The smali file of a class, or of the class holding a field or method, joined to the analysed
// folder; empty for anything else.
UnicodeString SmaliFileOf(const UnicodeString& SourcePath, TSmaliBase* Element);

// A tree or list entry of an element: "caption [kind]".
UnicodeString ElementText(const TSmaliBase& Element);
// The same of an element known by its caption and kind name alone.
UnicodeString ElementText(std::string_view Caption, std::string_view Kind);

// How the path box reads what was typed: trimmed of blanks and control characters at both ends,
// every "/" read as ".", so that "com/a/B" and "com.a.B" find the same element.
AnsiString PathBoxText(std::string_view Path);

// The follow commands by their tag: 1 inheritance, 2 type use, 3 calls, anything else value writes.
TReferenceType FollowTypeOfTag(int Tag);
// "继承链", "类型定义链", …: the name of the chain a follow of that type gives.
UnicodeString ChainName(TReferenceType Type);

} // namespace kestrin
