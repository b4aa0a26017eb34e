// The script interpreter's handler families: host helpers that run inside
// ScriptInterpret's frame (r4 = the context, r11 = the opcode, the stack work
// area below at SP), keep no state of their own, and leave the instruction's
// result state in r0.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11::interp {
using namespace fen::regs;

// Running-frame fields as context offsets.
constexpr u32 kRunStartHalfArg = kCtxFrame + kFrStartHalfArg, kRunScriptStart = kCtxFrame + kFrScriptStart,
              kRunSavedCodeBase = kCtxFrame + kFrSavedCodeBase, kRunReturnPc = kCtxFrame + kFrReturnPc,
              kRunInsnAddr = kCtxFrame + kFrInsnAddr, kRunOperandAddr = kCtxFrame + kFrOperandAddr,
              kRunOperandCount = kCtxFrame + kFrOperandCount, kRunOwnerHalfArg = kCtxFrame + kFrOwnerHalfArg,
              kRunOwnerByteArg = kCtxFrame + kFrOwnerByteArg, kRunMoveActive = kCtxFrame + kFrMoveActive,
              kRunWaitFrames = kCtxFrame + kFrWaitFrames, kRunMoveSpeed = kCtxFrame + kFrMoveSpeed,
              kRunLevelTarget = kCtxFrame + 0x58, kRunTargetFacing = kCtxFrame + 0x5D;

// Owner kind callbacks beyond those of layout.h.
constexpr u32 kKindExtentFn = 0x08, kKindPositionFn = 0x0C, kKindLevelFn = 0x10, kKindResetFn = 0x1C,
              kKindPathFn = 0x20, kKindSetPositionFn = 0x24, kKindSetLevelFn = 0x28, kKindModeFn = 0x34,
              kKindValueAFn = 0x38, kKindValueBFn = 0x3C, kKindPairFn = 0x40, kKindMoveByFn = 0x44;

// ScriptSceneState fields.
constexpr u32 kSceneDest = 0x02, kSceneDestCopy = 0x04, kSceneCurrent = 0x06, kSceneEntered = 0x08, kSceneArea = 0x0A,
              kSceneStyle = 0x0C, kSceneStyle2 = 0x10;

// Pool words of ScriptInterpret's own.
constexpr u32 kDescTablePool = 0x022DED08, kTableBoundPool = 0x022DED0C, kScenePool = 0x022DED18,
              kSceneTablePool = 0x022DED24, kPointRecordPool = 0x022DED30, kKeep308Pool = 0x022DED38,
              kKeep305Pool = 0x022DED3C, kKeep304Pool = 0x022DED40, kKeep300Pool = 0x022DED44,
              kBitTableHighPool = 0x022DFE08, kBitTableLowPool = 0x022DFE0C, kDirPairPool = 0x022DFE10,
              kTextParamsPool = 0x022DFE18, kSpeakerPool = 0x022DFE1C, kSpeaker2Pool = 0x022DFE24,
              kRemarkWordPool = 0x022DFE2C, kRemarkTextPool = 0x022DFE30, kChoiceSizePool = 0x022DFE40,
              kChoiceHolderPool = 0x022DFE44, kChoiceFormatPool = 0x022DFE48, kColourTemplatePool = 0x022E1218,
              kTreeAPool = 0x022E1220, kTreeBPool = 0x022E1224, kTreeCPool = 0x022E1228, kTreeDPool = 0x022E1230,
              kSecondPointPool = 0x022E122C, kFacingPairPool = 0x022E2274, kKindTablePool = 0x022E2278,
              kTreeEPool = 0x022E227C, kTreeFPool = 0x022E2280, kScriptIdAPool = 0x022E228C,
              kScriptIdBPool = 0x022E2290, kScriptIdCPool = 0x022E2294, kScriptIdDPool = 0x022E2298,
              kStopIdPool = 0x022E229C;

// The stack work area (offsets from SP inside ScriptInterpret).
constexpr u32 kWOut = 0x00,                         // outgoing stack arguments
    kWP = 0x08, kWQ = 0x10, kWT = 0x18, kWU = 0x20, // pairs
    kWWord = 0x28,                                  // a result word or byte handed to a callee
    kWRecord = 0x30,                                // a start record (0x1A bytes)
    kWName = 0x50,                                  // a 9-byte script name
    kWText = 0x60,                                  // a copy of the 80-byte text parameter block
    kWCaption = 0xB0,                               // a 256-byte caption
    kWColour = 0x1B0,                               // a 4-byte colour record
    kWSize = 0x1B8;

// Operand word k of the running instruction, as stored.
inline u32 Raw(u32* r, u32 k) { return fen::Ld16(r, fen::Ld32(r, r[4] + kRunInsnAddr) + 2 + 2 * k); }
// pc = the target of label word w.
inline void JumpTo(u32* r, u32 w) {
    fen::St32(r, r[4] + kRunPc, fen::Ld32(r, r[4] + kRunCodeBase) + 2 * (w & 0xFFFF));
}
// The ScriptSceneState record.
inline u32 Scene(u32* r) { return fen::Ld32(r, kScenePool); }

// Shared steps (interpret.cpp).
fen::Flow Op(fen::Frame& f, u32* r, u32 k);           // r0 = operand k decoded
fen::Flow Fixed(fen::Frame& f, u32* r, u32 k);        // r0 = operand k in 1/256 units
fen::Flow Item(fen::Frame& f, u32* r, u32 k);         // r0 = the data item of operand k
fen::Flow Owner(fen::Frame& f, u32* r, u32 slot);     // the owner kind's callback at `slot` with r1-r3 as set
fen::Flow Branch(fen::Frame& f, u32* r);              // pc = ScriptSelectCase(context, r1); r0 = 2
fen::Flow Operands(fen::Frame& f, u32* r, u32 count); // r5, r6 ... = operands 0 to count - 1, decoded in order
fen::Flow SetVar(fen::Frame& f, u32* r, u32 context, u32 id, u32 value); // GameVarSet(context, id, value)
// A group operand's value r0 as a group number (-1 is the script's own).
inline u32 Group(u32* r, u32 value) {
    const u32 g = fen::Sext8(value);
    return g == 0xFFFFFFFF ? fen::Ld8(r, r[4] + kRunStartByteArg) : g;
}

// Handler families, one file each.
fen::Flow FlowOp(fen::Frame& f, u32* r);             // jumps, calls, branches, ends and waits
fen::Flow VarOp(fen::Frame& f, u32* r);              // game-variable tests and changes
fen::Flow TextOp(fen::Frame& f, u32* r);             // speakers, texts and choice menus
fen::Flow SceneOp(fen::Frame& f, u32* r);            // scene, map, camera and task opcodes
fen::Flow FadeOp(fen::Frame& f, u32* r);             // fades and colour effects
fen::Flow GroupOp(fen::Frame& f, u32* r);            // object groups and host requests
fen::Flow OwnerOp(fen::Frame& f, u32* r, u32 key);   // owner callbacks, facings and wait set-ups (first tree)
fen::Flow ViewOp(fen::Frame& f, u32* r);             // the two screens' view records (first tree)
fen::Flow ServiceOp(fen::Frame& f, u32* r, u32 key); // sound, points, scene requests and task group 3 (second tree)
} // namespace ov11::interp

// A call by name inside a handler helper.
#define SI_CALL(callee) OV11_HELPER_CALL_NTH(callee, 1)
#define SI_CALL_NTH(callee, nth) OV11_HELPER_CALL_NTH(callee, nth)
