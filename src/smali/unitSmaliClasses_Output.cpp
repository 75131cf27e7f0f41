// The description lines of every element.

#include "smali/unitSmaliClasses.h"

#include "foundation/Format.h"

namespace kestrin {

// Writes the four lines that begin every element's description; the overrides below call it first
// and append their own, so a line added here shows up in all of them.
void TSmaliBase::Output(TextLines& Lines) {
    Lines.Add(Format(u"Name: %s [%s]", {*FCaption, GetKindName()}));
    Lines.Add(Format(u"FullName: %s", {GetFullName()}));
    // FVisible is used directly as an index, so VisibleText needs an entry for each value it can
    // hold.
    Lines.Add(Format(u"Visible: %s", {VisibleText[FVisible]}));
    Lines.Add(Format(u"Specifiers: %s", {GetSpecifierText()}));
}

void TSmaliClass::Output(TextLines& Lines) {
    inherited::Output(Lines);
    Lines.Add(Format(u"Super class: %s", {SuperClassName()}));
    Lines.Add(Format(u"Source filename: %s", {FSourceFileName}));
    Lines.Add(Format(u"Smali filename: %s", {FSmaliFileName}));
}

void TSmaliField::Output(TextLines& Lines) {
    inherited::Output(Lines);
    Lines.Add(Format(u"Type: %s", {FieldType()}));
    // A field without a recorded value gets no Value line, rather than an empty one.
    if (!FFieldValue.empty())
        Lines.Add(Format(u"Value: %s", {FFieldValue}));
}

void TSmaliMethod::Output(TextLines& Lines) {
    inherited::Output(Lines);
    // A method with no smali element as its parent skips this line.
    if (TSmaliBase* parent = AsSmali(Parent()))
        Lines.Add(Format(u"Belong to class: %s", {parent->GetFullName()}));
    Lines.Add(Format(u"Param(%d): %s", {ParamCount(), ParamStr()}));
    Lines.Add(Format(u"ReturnType: %s", {ReturnType()}));
    // One line per record, in stored order: repeated calls repeat, and field accesses are not
    // listed.
    for (const TSmaliInvokeInfo& invoke : FMethodCodes) {
        const TSmaliInvokeInfo* info = &invoke;
        Lines.Add(
            Format(u"  Invok: %s(%s):%s", {GetRefName(info->MethodRef()), info->MethodParam(), info->MethodReturn()}));
    }
}

// Five lines in total: the four common ones, then the implemented class.
void TSmaliImplement::Output(TextLines& Lines) {
    inherited::Output(Lines);
    Lines.Add(Format(u"Implement : %s", {ImplClass()}));
}

} // namespace kestrin
