// Control structures: conditions and their branches, loops, try and catch, and the two working
// blocks of control-flow reconstruction.

#include "code/unitCodeObjDef.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitMisc.h"

namespace kestrin {

// Keeps the state of conditions, branches, loops and catch blocks: copies it between blocks, saves
// and loads it as tagged fields, and empties it when a block is returned. Copying and saving do
// not cover the same ground: text marks are copied but not written, while the tests and the
// condition's false-branch label are neither copied nor written here. A value that is left out of
// the stream at its default, such as the loop form, relies on Return having put that default back.
KESTRIN_DEFINE_CLASS(TCodeConditionDef, ClassIDs::TCodeConditionDef)
KESTRIN_DEFINE_CLASS(TCodeConditionBranchDef, ClassIDs::TCodeConditionBranchDef)
KESTRIN_DEFINE_CLASS(TCodeLoopDef, ClassIDs::TCodeLoopDef)
KESTRIN_DEFINE_CLASS(TCodeTempConditionBlock, ClassIDs::TCodeTempConditionBlock)
KESTRIN_DEFINE_CLASS(TCodeSwitchLabels, ClassIDs::TCodeSwitchLabels)
KESTRIN_DEFINE_CLASS(TCodeTryBlockDef, ClassIDs::TCodeTryBlockDef)
KESTRIN_DEFINE_CLASS(TCodeCatchBlockDef, ClassIDs::TCodeCatchBlockDef)

// ---------------------------------------------------------------------------------------------------
// TCodeConditionDef

void TCodeConditionDef::Reset() {
    inherited::Reset();
    SetCodeBlockType(cbtCondition);
}

void TCodeConditionDef::Return() {
    inherited::Return();
    ReleaseText(FConditionStatement);
    ReleaseMarks(FConditionStatementMarks);
    ReleaseText(FFalseBranchLabel);
    FConditionType = sckieNone;
    FConditionSwitch = 0;
    // Swapping with an empty temporary gives the memory back at once, where clear() would keep the
    // capacity for as long as the block lies idle.
    std::vector<TCodeTestExpr::Item>().swap(FTests.Items);
}

void TCodeConditionDef::SetConditionSwitch(int32_t Value) {
    // Only zero against nonzero counts. Going from 0 to 5 stores 5 and reports a change; going
    // from 5 to 1 does nothing, and the field stays at 5.
    if ((Value != 0) == (FConditionSwitch != 0))
        return;
    FConditionSwitch = Value;
    NotifyChanged();
}

void TCodeConditionDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeConditionDef*>(Dest)) {
        dest->FConditionStatement = FConditionStatement;
        dest->FConditionStatementMarks = FConditionStatementMarks;
        dest->FConditionSwitch = FConditionSwitch;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeConditionDef)

void TCodeConditionDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    // A tag this class does not know goes on to the parent class. A tag number handled here
    // therefore hides the same number further up, so the numbers must differ along the whole
    // chain.
    switch (Tag) {
    case TagConditionStatement:
        ReadText(dp, FConditionStatement, Len);
        break;
    case TagConditionSwitch:
        GetFixedField(dp, FConditionSwitch, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeConditionDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagConditionStatement, FConditionStatement);
    PutFixedField(dp, TagConditionSwitch, FConditionSwitch);
}

// ---------------------------------------------------------------------------------------------------
// TCodeConditionBranchDef

void TCodeConditionBranchDef::Return() {
    inherited::Return();
    ReleaseText(FCaseStatement);
    ReleaseText(FBranchLabel);
    // An unset flag is not written, so a reused branch that is loaded from a stream has its false
    // from here.
    FFallThrough = false;
}

void TCodeConditionBranchDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeConditionBranchDef*>(Dest)) {
        dest->FCaseStatement = FCaseStatement;
        dest->FFallThrough = FFallThrough;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeConditionBranchDef)

void TCodeConditionBranchDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagCaseStatement) {
        ReadText(dp, FCaseStatement, Len);
    } else if (Tag == TagFallThrough) {
        uint8_t value = 0;
        GetFixedField(dp, value, Len);
        FFallThrough = value != 0;
    } else {
        inherited::ReadField(Tag, Len, dp);
    }
}

void TCodeConditionBranchDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagCaseStatement, FCaseStatement);
    // Written only where set, so that the code files of earlier runs read and compare the same.
    if (FFallThrough) {
        const uint8_t value = 1;
        PutFixedField(dp, TagFallThrough, value);
    }
}

TCodeConditionDef* TCodeConditionBranchDef::ConditionParent() const {
    // The class ID is checked before the cast. The result is null for a branch that sits under any
    // other kind of block, so callers must test it.
    return SameClassID(Parent(), &TCodeConditionDef::Meta) ? static_cast<TCodeConditionDef*>(Parent()) : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// TCodeLoopDef

void TCodeLoopDef::Return() {
    inherited::Return();
    ReleaseText(FLoopVar);
    ReleaseText(FLoopJudge);
    ReleaseMarks(FLoopJudgeMarks);
    ReleaseText(FIncState);
    ReleaseText(FInitValue);
    // A stream without a form tag stands for TestFirst, so the form must be back at that value
    // before the block is loaded again.
    FLoopForm = TestFirst;
    ReleaseText(FLoopLabel);
    std::vector<TCodeTestExpr::Item>().swap(FTests.Items);
}

void TCodeLoopDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    // The tests stay behind: the copy gets the loop's condition as text and marks only.
    if (auto* dest = dynamic_cast<TCodeLoopDef*>(Dest)) {
        dest->FLoopVar = FLoopVar;
        dest->FLoopJudge = FLoopJudge;
        dest->FLoopJudgeMarks = FLoopJudgeMarks;
        dest->FIncState = FIncState;
        dest->FInitValue = FInitValue;
        dest->FLoopForm = FLoopForm;
        dest->FLoopLabel = FLoopLabel;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeLoopDef)

void TCodeLoopDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagLoopVar:
        ReadText(dp, FLoopVar, Len);
        break;
    case TagLoopJudge:
        ReadText(dp, FLoopJudge, Len);
        break;
    case TagIncState:
        ReadText(dp, FIncState, Len);
        break;
    case TagInitValue:
        ReadText(dp, FInitValue, Len);
        break;
    case TagLoopForm: {
        uint8_t form = 0;
        GetFixedField(dp, form, Len);
        // Any byte other than that of TestLast is taken as TestFirst, so an unknown value cannot
        // put the field outside its two forms.
        FLoopForm = form == TestLast ? TestLast : TestFirst;
        break;
    }
    case TagLoopLabel:
        ReadText(dp, FLoopLabel, Len);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TCodeLoopDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutAnsiStrField(dp, TagLoopVar, FLoopVar);
    PutAnsiStrField(dp, TagLoopJudge, FLoopJudge);
    PutAnsiStrField(dp, TagIncState, FIncState);
    PutAnsiStrField(dp, TagInitValue, FInitValue);
    // The form and the label are written only where set, so that the code files of earlier runs
    // read and compare the same.
    if (FLoopForm != TestFirst) {
        // The form is narrowed to one byte because ReadField takes it back as one byte.
        const uint8_t form = FLoopForm;
        PutFixedField(dp, TagLoopForm, form);
    }
    if (!FLoopLabel.empty())
        PutAnsiStrField(dp, TagLoopLabel, FLoopLabel);
}

// ---------------------------------------------------------------------------------------------------
// Working blocks, try and catch

void TCodeTempConditionBlock::Return() {
    inherited::Return();
    ReleaseText(FCodeJumpLabel);
}

void TCodeSwitchLabels::Return() {
    inherited::Return();
    std::vector<TSwitchLabelValue>().swap(FLabelValues);
}

void TCodeCatchBlockDef::Return() {
    inherited::Return();
    ReleaseText(FExceptClass);
    ReleaseText(FExceptVar);
}

// Joins the names of several exceptions into one text: "A" and then "B" give "A, B". The first
// name gets no separator, and a name added twice appears twice. The change is not reported through
// NotifyChanged.
void TCodeCatchBlockDef::AddExceptClass(std::string_view clsName) {
    if (!FExceptClass.empty())
        FExceptClass += ", ";
    FExceptClass += clsName;
}

void TCodeCatchBlockDef::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TCodeCatchBlockDef*>(Dest)) {
        dest->FExceptClass = FExceptClass;
        dest->FExceptVar = FExceptVar;
    }
}

KESTRIN_COPY_FIELDS_FROM(TCodeCatchBlockDef)

void TCodeCatchBlockDef::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagExceptClass)
        ReadText(dp, FExceptClass, Len);
    else if (Tag == TagExceptVar)
        ReadText(dp, FExceptVar, Len);
    else
        inherited::ReadField(Tag, Len, dp);
}

void TCodeCatchBlockDef::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    // The classes go out as the one joined text, so a loaded block can take further names through
    // AddExceptClass as before.
    PutAnsiStrField(dp, TagExceptClass, FExceptClass);
    PutAnsiStrField(dp, TagExceptVar, FExceptVar);
}

} // namespace kestrin
