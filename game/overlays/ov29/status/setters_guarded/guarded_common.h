// The steps the guarded status setters share. Each setter keeps the user in
// r4, the target in r5, its r2 and r3 in r6 and r7 and the target's data
// block in r8.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace gate_status {
using namespace ov29;

constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr u32 kAdjusted = 1, kUnadjusted = 0;

inline void Enter(u32* r) {
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
}

inline s32 S(u32 v) { return static_cast<s32>(v); }

// The results below stand in r0.

// 1 when `entity` is valid.
inline fen::Flow Valid(fen::Frame& f, u32* r, u32 entity) {
    FEN_CYCLES(2);
    r[0] = entity;
    FEN_CALL(EntityExists_at_02315118);
    return fen::Flow::Next;
}

// Non-zero when either blocking test shields the target.
inline fen::Flow Blocked(fen::Frame& f, u32* r, u32 show) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = show;
    FEN_CALL(TargetBlockCheckD5);
    FEN_CYCLES(2);
    if (r[0] != 0) return fen::Flow::Next;
    r[0] = r[4];
    r[1] = r[5];
    r[2] = show;
    FEN_CALL(TargetBlockCheckB);
    return fen::Flow::Next;
}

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

inline fen::Flow Name(fen::Frame& f, u32* r, u32 slot = 0) {
    FEN_CYCLES(4);
    r[0] = slot;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    return fen::Flow::Next;
}

inline fen::Flow Log(fen::Frame& f, u32* r, u32 text) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = text;
    FEN_CALL(LogMessageIfSeen2);
    return fen::Flow::Next;
}
inline fen::Flow LogPool(fen::Frame& f, u32* r, u32 pool) { return Log(f, r, fen::Ld32(r, pool)); }

// The counter byte: a duration drawn from the rate record of `ratePool`, plus one.
inline fen::Flow Roll(fen::Frame& f, u32* r, u32 counter, u32 ratePool, u32 adjust = kAdjusted) {
    FEN_CYCLES(5);
    r[0] = r[5];
    r[1] = fen::Ld32(r, ratePool);
    r[2] = adjust;
    FEN_CALL(StreamRandChance);
    FEN_CYCLES(3);
    fen::St8(r, r[8] + counter, r[0] + 1);
    return fen::Flow::Next;
}

inline fen::Flow FollowUp(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ApplyCondition6DFollowUp);
    return fen::Flow::Next;
}

// The mask rebuilt; the setter's result 1.
inline fen::Flow Refresh(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    r[0] = 1;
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

} // namespace gate_status
