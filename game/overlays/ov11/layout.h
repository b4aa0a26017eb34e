// Record layouts of overlay 11's script machine, shared by its modules: the
// script context and its two frames, the start record, the owner kind's
// callback slots, the script host and its requests, and the register masks of
// the routines' frames.
#pragma once

#include <initializer_list>

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "runtime/kit.h"

namespace ov11 {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// ScriptContext: 236 bytes; an actor holds one at +0x38, the host at +0.
constexpr u32 kCtxOwnerKind = 0x00; // u32: the owner's ScriptOwnerKind record
constexpr u32 kCtxOwner = 0x04;     // u32: first argument of every owner callback
constexpr u32 kCtxKindId = 0x08;    // u16
constexpr u32 kCtxKindValue = 0x0A; // u16
constexpr u32 kCtxFrame = 0x0C;     // the running ScriptFrame
constexpr u32 kCtxSavedFrame = 0x7C;
constexpr u32 kCtxSize = 0xEC;

// ScriptFrame: 112 bytes, at kCtxFrame or kCtxSavedFrame.
constexpr u32 kFrStartMode = 0x00;    // s16: 0 ordinary, 1-3 event, 4 halted, -1 none
constexpr u32 kFrState = 0x02;        // s16: 0 idle .. 6 finished
constexpr u32 kFrStartHalfArg = 0x04; // s16
constexpr u32 kFrStartByteArg = 0x06; // u8: the script's own group
constexpr u32 kFrCodeBase = 0x08;
constexpr u32 kFrScriptStart = 0x0C;
constexpr u32 kFrPc = 0x10;
constexpr u32 kFrDataBase = 0x14;
constexpr u32 kFrSavedCodeBase = 0x18;
constexpr u32 kFrSavedScriptStart = 0x1C;
constexpr u32 kFrReturnPc = 0x20;
constexpr u32 kFrSavedDataBase = 0x24;
constexpr u32 kFrInsnAddr = 0x28;
constexpr u32 kFrOperandAddr = 0x2C;
constexpr u32 kFrOperandCount = 0x30; // u16
constexpr u32 kFrWaitId = 0x32;       // s16, -1 none
constexpr u32 kFrOwnerHalfArg = 0x34; // u16
constexpr u32 kFrOwnerByteArg = 0x36; // u8, 0xFF none
constexpr u32 kFrMoveActive = 0x38;   // s16
constexpr u32 kFrWaitFrames = 0x3A;   // s16
constexpr u32 kFrPassFlag = 0x3C;     // u16
constexpr u32 kFrMoveSpeed = 0x40;    // s32
constexpr u32 kFrLocals = 0x60;       // 16 bytes: the script's local variable block
constexpr u32 kFrSize = 0x70;

// Running-frame fields as context offsets.
constexpr u32 kRunStartMode = kCtxFrame + kFrStartMode, kRunState = kCtxFrame + kFrState,
              kRunStartByteArg = kCtxFrame + kFrStartByteArg, kRunCodeBase = kCtxFrame + kFrCodeBase,
              kRunPc = kCtxFrame + kFrPc, kRunDataBase = kCtxFrame + kFrDataBase,
              kRunPassFlag = kCtxFrame + kFrPassFlag, kRunLocals = kCtxFrame + kFrLocals,
              kSavedStartMode = kCtxSavedFrame + kFrStartMode, kSavedState = kCtxSavedFrame + kFrState;

// Frame states.
constexpr u32 kStateIdle = 0, kStateStopped = 1, kStateRunning = 2, kStateWaitB = 3, kStateWaitC = 4,
              kStateSuspended = 5, kStateFinished = 6;

// ScriptStartRecord: 26 bytes.
constexpr u32 kStartCodeBase = 0x00, kStartScript = 0x04, kStartDataBase = 0x08, kStartHalfArg = 0x14,
              kStartByteArg = 0x16, kStartMode = 0x18, kStartRecordSize = 0x1A;

// ScriptOwnerKind: callback words (0 where the kind has none).
constexpr u32 kKindId = 0x00, kKindValueFn = 0x04, kKindStartFn = 0x14, kKindFlagsFn = 0x18, kKindResumeByteFn = 0x2C,
              kKindResumeHalfFn = 0x30;

// ScriptHost: 292 bytes, the global context at +0.
constexpr u32 kHostBusy = 0x0EC;    // u8
constexpr u32 kHostState = 0x0F0;   // u32: 0 none, 1 started, 2 driven
constexpr u32 kHostCurrent = 0x0F4; // ScriptHostRequest
constexpr u32 kHostPending = 0x10C; // ScriptHostRequest; kind 0 = free
constexpr u32 kHostSize = 0x124;
// ScriptHostRequest: 24 bytes.
constexpr u32 kReqKind = 0x00, kReqScriptId = 0x04, kReqAreaId = 0x06, kReqSetName = 0x08, kReqSetNumber = 0x10,
              kReqKeepFlag = 0x11, kReqValue1 = 0x12, kReqValue2 = 0x14, kReqSize = 0x18;
} // namespace ov11

// A call inside a helper of a routine (which returns fen::Flow).
#define OV11_HELPER_CALL_NTH(callee, nth) FEN_CALL_NTH(callee, nth)
#define OV11_HELPER_CALL_ADDRESS(target) FEN_CALL_ADDRESS(target)

namespace ov11 {
// The four-way direction between two boxes of one size, for the turns whose
// eight-way test found the boxes overlapping. BoxDirection4 takes r0 = the
// position of box A, r1 = its size, r2 = the position of box B, r3 = its size;
// `Nth` is the routine's own call of it.
template <u32 Nth>
fen::Flow BoxDirection4SameSize(fen::Frame& f, u32* r, u32 positionA, u32 positionB, u32 size) {
    r[0] = positionA;
    r[1] = size;
    r[2] = positionB;
    r[3] = size;
    OV11_HELPER_CALL_NTH(BoxDirection4, Nth);
    return fen::Flow::Next;
}
} // namespace ov11
