// The steps the status setters, clears and blockers share, on the registers
// they keep: r4 the user, r5 the target, the target's data block in r6 (r8
// in the guarded setters). The routine families count these steps' cycles
// differently, so the counts the callers' code has are parameters.
#pragma once

#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

namespace setter_steps {
using namespace ov29;

// Texts are either a pool word's text id or an id built into the routine.
constexpr u32 kPoolWords = 0x02000000;
inline u32 TextOf(u32* r, u32 text) { return text >= kPoolWords ? fen::Ld32(r, text) : text; }

// FormatEntityName(slot, target r5, 0).
inline fen::Flow NameTarget(fen::Frame& f, u32* r, u32 slot = 0, u32 cycles = 4) {
    if (cycles != 0) FEN_CYCLES(cycles);
    r[0] = slot;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    return fen::Flow::Next;
}

// LogMessageIfSeen2(user r4, target r5, text): logged when either is shown.
inline fen::Flow LogPair(fen::Frame& f, u32* r, u32 text, u32 cycles = 4) {
    if (cycles != 0) FEN_CYCLES(cycles);
    r[2] = TextOf(r, text);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(LogMessageIfSeen2);
    return fen::Flow::Next;
}

// RefreshStatusMask(entity).
inline fen::Flow Refresh(fen::Frame& f, u32* r, u32 entity, u32 cycles = 2) {
    FEN_CYCLES(cycles);
    r[0] = entity;
    FEN_CALL(RefreshStatusMask);
    return fen::Flow::Next;
}

// The target's mask rebuilt; the setter's result 1.
inline fen::Flow RefreshDone(fen::Frame& f, u32* r) {
    FEN_DO(Refresh(f, r, r[5], 3));
    r[0] = 1;
    return fen::Flow::Next;
}

// The follow-up of a status newly set: ApplyCondition6DFollowUp(user, target).
inline fen::Flow FollowUp(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ApplyCondition6DFollowUp);
    return fen::Flow::Next;
}

// FormatCreatureName(SecondStateBase(), 0, target data block, 0, stacked 0).
inline fen::Flow NameCreature(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(7);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    r[1] = 0;
    r[2] = fen::Ld32(r, r[5] + kEntData);
    r[3] = 0;
    FEN_CALL(FormatCreatureName);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// SetEntityAnimation(target, keep facing).
inline fen::Flow AnimateTarget(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kKeepFacing;
    FEN_CALL(SetEntityAnimation);
    return fen::Flow::Next;
}

// r0 = StreamRandChance(target, the rate record whose address is the pool
// word, adjust) + 1: a turn counter.
inline fen::Flow DrawCounter(fen::Frame& f, u32* r, u32 ratePool, u32 adjust) {
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = fen::Ld32(r, ratePool);
    r[2] = adjust;
    FEN_CALL(StreamRandChance);
    r[0] += 1;
    return fen::Flow::Next;
}

// The counter byte at `counter` in the block register r[block]: a duration
// drawn from the rate record of `ratePool`, plus one. r0 keeps the draw.
inline fen::Flow RollCounter(fen::Frame& f, u32* r, u32 block, u32 counter, u32 ratePool, u32 adjust = 1) {
    FEN_CYCLES(5);
    r[0] = r[5];
    r[1] = fen::Ld32(r, ratePool);
    r[2] = adjust;
    FEN_CALL(StreamRandChance);
    FEN_CYCLES(3);
    fen::St8(r, r[block] + counter, r[0] + 1);
    return fen::Flow::Next;
}

// r0 = TargetConditionCheck(user, target, condition, 1).
inline fen::Flow TargetHas(fen::Frame& f, u32* r, u32 condition) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = condition;
    r[3] = 1;
    FEN_CALL(TargetConditionCheck);
    return fen::Flow::Next;
}

// The gate copy at 0x02315118 (A) or at 0x02318E4C (B) on entity r0.
inline fen::Flow Gate(fen::Frame& f, u32* r, bool copyB) {
    if (copyB)
        FEN_CALL(EntityExists_at_02318E4C);
    else
        FEN_CALL(EntityExists_at_02315118);
    return fen::Flow::Next;
}

// r0 = 1 when `entity` is valid (gate copy A).
inline fen::Flow Valid(fen::Frame& f, u32* r, u32 entity) {
    FEN_CYCLES(2);
    r[0] = entity;
    FEN_CALL(EntityExists_at_02315118);
    return fen::Flow::Next;
}

// r0 non-zero when either blocking test shields the target; `secondCycles`
// before the second test.
inline fen::Flow Blocked(fen::Frame& f, u32* r, u32 show, u32 secondCycles = 0) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = show;
    FEN_CALL(TargetBlockCheckD5);
    FEN_CYCLES(2);
    if (r[0] != 0) return fen::Flow::Next;
    if (secondCycles != 0) FEN_CYCLES(secondCycles);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = show;
    FEN_CALL(TargetBlockCheckB);
    return fen::Flow::Next;
}

// The two guard gates with their log flag: r0 = 1 when either refuses.
inline fen::Flow GuardGates(fen::Frame& f, u32* r, u32 log) {
    FEN_DO(Blocked(f, r, log, 4));
    r[0] = r[0] != 0 ? 1 : 0;
    return fen::Flow::Next;
}

// ---- The clears and blockers: entity r5, its data block r6 ----------------

// r6 = 0 when entity r5 is gone (nothing may be logged or written then);
// otherwise its name is in slot 0 and its data block in r6.
inline fen::Flow OpenClear(fen::Frame& f, u32* r) {
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02305C04);
    FEN_CYCLES(2);
    r[6] = 0;
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(2);
    r[6] = fen::Ld32(r, r[5] + ov29::kEntData);
    return fen::Flow::Next;
}

// The group byte zeroed, then the mask rebuilt (second argument 0).
inline fen::Flow CloseClear(fen::Frame& f, u32* r, u32 field) {
    FEN_CYCLES(4);
    fen::St8(r, r[6] + field, 0);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL(RefreshStatusMask);
    return fen::Flow::Next;
}

// ---- The guarded setters: r2 and r3 kept in r6 and r7, the block in r8 -----

constexpr u32 kGuardedSaved = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr u32 kAdjusted = 1, kUnadjusted = 0;

inline void Enter(u32* r) {
    fen::Push(r, kGuardedSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
}

inline s32 S(u32 v) { return static_cast<s32>(v); }

// 1 when the target is valid and not shielded.
inline fen::Flow Admit(fen::Frame& f, u32* r, u32 show) {
    FEN_DO(Valid(f, r, r[5]));
    if (r[0] == 0) return fen::Flow::Next;
    FEN_DO(Blocked(f, r, show));
    r[0] = r[0] == 0 ? 1 : 0;
    return fen::Flow::Next;
}

// 1 when the user and the target are valid.
inline fen::Flow BothValid(fen::Frame& f, u32* r) {
    FEN_DO(Valid(f, r, r[4]));
    if (r[0] == 0) return fen::Flow::Next;
    return Valid(f, r, r[5]);
}

// 1 when the user and the target are valid and the target is not shielded.
inline fen::Flow AdmitPair(fen::Frame& f, u32* r, u32 show) {
    FEN_DO(BothValid(f, r));
    if (r[0] == 0) return fen::Flow::Next;
    FEN_DO(Blocked(f, r, show));
    r[0] = r[0] == 0 ? 1 : 0;
    return fen::Flow::Next;
}

// Non-zero when the target refuses through its bit of class `klass`, with the
// text of `pool` when show is set.
inline fen::Flow BitRefused(fen::Frame& f, u32* r, u32 show, u32 pool, u32 klass) {
    FEN_CYCLES(7);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, klass);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = show;
    r[3] = fen::Ld32(r, pool);
    FEN_CALL(TargetBlockCheckBit);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// 1 when the target is admitted and its bit of class `klass` does not refuse.
inline fen::Flow AdmitUnrefused(fen::Frame& f, u32* r, u32 pool, u32 klass) {
    FEN_DO(Admit(f, r, 1));
    if (r[0] == 0) return fen::Flow::Next;
    FEN_DO(BitRefused(f, r, 1, pool, klass));
    r[0] = r[0] == 0 ? 1 : 0;
    return fen::Flow::Next;
}

// The grid view redrawn after a frame.
inline fen::Flow Redraw(fen::Frame& f, u32* r) {
    FEN_CALL(DrawGridView);
    FEN_CALL(RedrawGridArea);
    return fen::Flow::Next;
}

} // namespace setter_steps
