// The frame of DispatchEffectById, shared by the stretches of its body: the
// registers it keeps for the whole use, the values read once at entry, the
// per-use counters and the per-target values on its stack, and the stretches
// that run for each target (redirection, acceptance, the id switch).
#pragma once

#include "game/overlays/ov29/effects/handler_frame.h"

namespace ov29_dispatch {
using namespace ov29effects;

// Registers for the whole use: r4 the target list, r5 the user, r6 the
// entry, r7 the pass-through value, r8 the current target, r9 the data block
// the checks read (the current target's, the user's after a bounce), r10 the
// effect id, r11 the target index.
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

// Stack slots (SP offsets): the outgoing stack arguments at the bottom.
constexpr u32 kFrGuardCost = 0x20, kFrArgA = 0x24, kFrReflectPercent = 0x28, kFrArgB = 0x2C,
              kFrDeflectThreshold = 0x30, kFrStackArg1 = 0x34, kFrStackArg2 = 0x38, kFrStackArg3 = 0x3C,
              kFrMark = 0x40, kFrNoTarget = 0x44, kFrFailures = 0x48, kFrRefusals = 0x4C;
// Per target.
constexpr u32 kFrProceed = 0x50, kFrSwappedOut = 0x54, kFrIntercept0 = 0x58, kFrIntercept1 = 0x5C,
              kFrTurnedBack = 0x60, kFrDeflected = 0x64, kFrSuppress = 0x68, kFrPreSwap = 0x6C, kFrSavedMark = 0x70,
              kFrClassFlag = 0x74, kFrReflect = 0x78, kFrChanceReflect = 0x7C, kFrStartDirection = 0x80,
              kFrFoundDirection = 0x84, kFrFound = 0x88, kFrStored = 0x8C;
constexpr u32 kFrScratchEntry = 0x90; // 8 bytes: the entry with another effect id
constexpr u32 kFrArgText = 0x98;      // 8 bytes: the text StatusCheck5E prepares
// The inline hits' outcome records, one per group.
constexpr u32 kFrRecordPlain = 0xA0, kFrRecordFull = 0xB4, kFrRecordHalf = 0xC8;
constexpr u32 kFrResult = 0xDC;                   // the code's result while the reactions run
constexpr u32 kFrType = 0xE0, kFrStrength = 0xE4; // of the inline hits
constexpr u32 kFrameBytes = 0xEC;

inline u32 Pool(u32* r, u32 pool) { return fen::Ld32(r, pool); }
inline u32 Slot(u32* r, u32 offset) { return fen::Ld32(r, fen::Sp(r, offset)); }
inline void SetSlot(u32* r, u32 offset, u32 v) { fen::St32(r, fen::Sp(r, offset), v); }

// The literal-pool words the stretches read: the effect id E1 the
// dispatcher treats apart, and the messages of the redirections.
constexpr u32 kE1Pool = 0x0232F7EC;

// What a stretch that went on leaves the walk to do.
enum Next : u32 { kGoOn, kNextTarget, kClose };

// Stretches of the body.
// The redirections of the current target and the bookkeeping every target gets.
fen::Flow RedirectTarget(fen::Frame& f, u32* r, Next& next);
// The acceptance checks, the visual, and the refusal or the marking of the
// current target.
fen::Flow AcceptTarget(fen::Frame& f, u32* r, Next& next);
// The code the effect id selects; r0 = its result.
fen::Flow RunEffectCode(fen::Frame& f, u32* r, Next& next);

} // namespace ov29_dispatch
