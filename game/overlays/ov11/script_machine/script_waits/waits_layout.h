// The work fields of a waiting instruction in the running frame, the owner
// kind's callbacks that move and turn the owner, and a computed call inside a
// helper of a routine.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11 {
// Running-frame work fields as context offsets.
constexpr u32 kWInsnAddr = kCtxFrame + kFrInsnAddr;         // u32: the waiting instruction's opcode word
constexpr u32 kWOperandAddr = kCtxFrame + kFrOperandAddr;   // u32: next operand word still to be taken
constexpr u32 kWOperandCount = kCtxFrame + kFrOperandCount; // s16: operand words still to be taken
constexpr u32 kWWaitId = kCtxFrame + kFrWaitId;             // s16: -1 once the awaited signal came
constexpr u32 kWOwnerByteArg = kCtxFrame + kFrOwnerByteArg; // s8: the owner's facing
constexpr u32 kWMoveActive = kCtxFrame + kFrMoveActive;     // s16: a segment is under way
constexpr u32 kWWaitFrames = kCtxFrame + kFrWaitFrames;     // s16: frames left
constexpr u32 kWPassFlag = kCtxFrame + kFrPassFlag;         // s16: frames spent, or a phase
constexpr u32 kWMoveSpeed = kCtxFrame + kFrMoveSpeed;       // s32: 1/256 pixel a frame
constexpr u32 kWMoveStart = kCtxFrame + 0x44;               // s32[2]
constexpr u32 kWMoveTarget = kCtxFrame + 0x4C;              // s32[2]
constexpr u32 kWLevelTarget = kCtxFrame + 0x58;             // s32
constexpr u32 kWTargetFacing = kCtxFrame + 0x5D;            // s8

// ScriptOwnerKind callbacks that report and move the owner; each takes r0 = owner.
constexpr u32 kKindSecondPointFn = 0x08; // r1 out pair
constexpr u32 kKindPositionFn = 0x0C;    // r1 out pair
constexpr u32 kKindLevelFn = 0x10;       // r1, r2 out words
constexpr u32 kKindFacingFn = 0x14;      // r1 out byte
constexpr u32 kKindSetPositionFn = 0x24; // r1 in pair
constexpr u32 kKindSetLevelFn = 0x28;    // r1 value
constexpr u32 kKindSetFacingFn = 0x2C;   // r1 facing
constexpr u32 kKindTouchFn = 0x30;       // r1 halfword, 0x1000 after a step or turn
constexpr u32 kKindMoveByFn = 0x44;      // r1 in pair; bits 0x240 of the result: blocked
constexpr u32 kKindBusyFn = 0x48, kKindBusy2Fn = 0x4C;
constexpr u32 kMoveBlocked = 0x240, kFlagStopsWhenBlocked = 0x4, kTouchStep = 0x1000;

// The case a script takes for a picked id whose flags carry bit 14; false for
// the ids that have none.
inline bool IdCaseOf(u32 id, u32* code) {
    // clang-format off
    static constexpr u16 kIds[][2] = {{38, 20}, {41, 21}, {63, 22}, {99, 23}, {100, 24}, {101, 25}, {102, 26},
                                      {103, 27}, {104, 28}, {107, 29}, {108, 30}, {109, 31}, {110, 32}, {174, 33}};
    // clang-format on
    for (const auto& entry : kIds)
        if (entry[0] == id) {
            *code = entry[1];
            return true;
        }
    return false;
}
} // namespace ov11

// A computed call inside a helper of a routine, `nth` such call of the routine.
#define OV11_HELPER_CALL_ADDRESS_NTH(target, nth) FEN_CALL_ADDRESS_NTH(target, nth)
// A call into another overlay inside a helper of a routine.
#define OV11_HELPER_CALL_OVERLAY_NTH(callee, nth) FEN_CALL_OVERLAY_NTH(callee, nth)
