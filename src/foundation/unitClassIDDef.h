#pragma once
// The class identifiers: fixed numbers written into every pack file, by which the pool and the pack
// reader make objects. Classes without an identifier of their own share 0.

#include <cstdint>

namespace kestrin::ClassIDs {

// Byte stream and general serial objects.
inline constexpr uint32_t TIOCPData = 1001;
inline constexpr uint32_t TStringObj = 1002;
inline constexpr uint32_t TStoreList = 1004;
inline constexpr uint32_t TFileContent = 1008;
inline constexpr uint32_t TStubObj = 1013;
inline constexpr uint32_t TIOCPDataCollecter = 1101;

// Function information.
inline constexpr uint32_t TFuncInfo = 2113;

// Code model.
inline constexpr uint32_t TCodeVarDef = 4411;
inline constexpr uint32_t TCodeClassDef = 4412;
inline constexpr uint32_t TCodeMethodDef = 4413;
inline constexpr uint32_t TCodeArithmeticDef = 4414;
inline constexpr uint32_t TCodeInvokeDef = 4415;
inline constexpr uint32_t TCodeNewInstanceDef = 4416;
inline constexpr uint32_t TCodeUnDeCompDef = 4417;
inline constexpr uint32_t TCodeNewArrayDef = 4418;
inline constexpr uint32_t TCodeFillArrayDef = 4419;
inline constexpr uint32_t TCodeReturnDef = 4420;
inline constexpr uint32_t TCodeConditionDef = 4421;
inline constexpr uint32_t TCodeConditionBranchDef = 4422;
inline constexpr uint32_t TCodeInternalDef = 4423;
inline constexpr uint32_t TCodeLabelDef = 4424;
inline constexpr uint32_t TCodeArrayDataDef = 4425;
inline constexpr uint32_t TCodeLoopDef = 4426;
inline constexpr uint32_t TCodeGotoDef = 4427;
inline constexpr uint32_t TCodeTempConditionBlock = 4428;
inline constexpr uint32_t TCodeSwitchLabels = 4429;
inline constexpr uint32_t TCodeThrowDef = 4430;
inline constexpr uint32_t TCodeTryBlockDef = 4431;
inline constexpr uint32_t TCodeCatchBlockDef = 4432;
inline constexpr uint32_t TCodeSynchronizedDef = 4433;

// Smali model.
inline constexpr uint32_t TSmaliPackage = 4601;
inline constexpr uint32_t TSmaliClass = 4602;
inline constexpr uint32_t TSmaliField = 4603;
inline constexpr uint32_t TSmaliMethod = 4604;
inline constexpr uint32_t TSmaliImplement = 4605;
inline constexpr uint32_t TSmaliAnnotation = 4606;
inline constexpr uint32_t TSmaliSource = 4610;

} // namespace kestrin::ClassIDs
