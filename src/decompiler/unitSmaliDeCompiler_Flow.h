#pragma once
// Control-flow reconstruction: labels, tests, jumps, sparse switches and try/catch turned into
// nested blocks while the method body is read, one line at a time.

#include "decompiler/unitSmaliDeCompiler_State.h"

#include <optional>

namespace kestrin {

// In a flat read: the code from here on goes into a new segment of the method.
void NewSegment(FileTranslation& File);

// The steps the instruction translation hands control-flow lines to; each false step leaves its
// line untranslated.
void HandleLabel(FileTranslation& File, std::string_view Label);
bool TestStep(FileTranslation& File, TSmaliKeywordInsExt Ext, std::string_view Operands);
bool JumpStep(FileTranslation& File, std::string_view Operands);
bool SwitchStep(FileTranslation& File, TSmaliKeywordInsExt Ext, std::string_view Operands);
void SwitchDataStart(FileTranslation& File, TSmaliKeywordInsExt Ext);
// ".packed-switch 0x0": a table of targets whose keys count up from the one given.
void PackedSwitchDataStart(FileTranslation& File, TSmaliKeywordInsExt Ext, std::string_view FirstKey);
void SwitchDataLine(FileTranslation& File, std::string_view Word, std::string_view Rest);
bool CatchStep(FileTranslation& File, TSmaliKeywordInsExt Ext, std::string_view Operands);
// After a return inside a condition: a label and the return that several branches share move to
// the method's end.
void SharedExit(FileTranslation& File, TCodeConditionDef* Condition, TCodeBlock* ReturnBlock);
// At a method's end: the queued catch lines put their handlers after their try blocks.
void ApplyDelayCodes(FileTranslation& File, TCodeMethodDef* MethodDef);
// At a method's end, after its catches: a monitor-enter and the monitor-exit that closes it in the
// same block become a synchronized block around what lies between, together with the handler
// that only releases the monitor and throws on. Monitors that close elsewhere stay statements.
void SettleMonitors(FileTranslation& File, TCodeMethodDef* MethodDef);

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

} // namespace kestrin
