// The frames of the effect handlers that do without the shared hit: the
// forwarders (push {r3, lr}, one call, result 1 whatever the callee did) and
// the fixed-amount shape, which hands an amount of its own to
// ApplyAmountOutcomeFull with the entry's definition bytes and outcome id and
// reads back the outcome flag that routine writes into the frame.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29effects {
using namespace ov29;

// A pool word that holds the address of a game variable: its current value.
inline u32 Variable(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 VariableS16(u32* r, u32 pool) { return fen::LdS16(r, fen::Ld32(r, pool)); }

// push {r3, lr}: r0..r3 still as the dispatcher passed them.
inline void ForwardEnter(u32* r) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
}
// mov r0, #1; pop {r3, pc}: the effect counts as taken place.
inline void ForwardReturn1(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// The fixed-amount frame: push {r4-r8, lr}, then seven outgoing words with
// the outcome flag byte above them. r4 user, r5 target, r6 entry, r7 the
// pass-through value.
constexpr u32 kFixedSaved = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr u32 kFixedOutWords = 7, kFixedFlag = 4 * kFixedOutWords, kFixedFrame = kFixedFlag + 4;

inline void FixedEnter(u32* r) {
    FEN_CYCLES(8);
    fen::Push(r, kFixedSaved | kLr);
    r[fen::SP] -= kFixedFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St8(r, r[fen::SP] + kFixedFlag, 0);
}

// The entry's descriptors in the order the handlers fetch them: the
// definition byte +2, byte +3 of the effect id, the outcome id. They go to
// the fifth..eighth outgoing words as ApplyAmountOutcomeFull reads them.
// `defByte2Nth` counts the handler's calls of DefByteAt2.
inline void FixedDescriptors(fen::Frame& f, u32* r, u32 defByte2Nth = 1) {
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL_NTH(DefByteAt2, defByte2Nth);
    FEN_CYCLES(3);
    fen::OutArg(r, 1, r[0]);
    r[0] = fen::Ld16(r, r[6] + kEeEffectId);
    FEN_CALL(DefByteAt3);
    FEN_CYCLES(3);
    fen::OutArg(r, 2, r[0]);
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL(EffectOutcomeId);
    FEN_CYCLES(1);
    fen::OutArg(r, 3, r[0]);
}

// ApplyAmountOutcomeFull(user, victim, amount, flag; &outcome flag at
// `flagOffset`, the descriptors already in place, ninth..eleventh).
inline void FixedApply(fen::Frame& f, u32* r, u32 victim, u32 amount, u32 flag, u32 ninth, u32 tenth, u32 eleventh,
                       u32 flagOffset = kFixedFlag) {
    FEN_CYCLES(10);
    fen::OutArg(r, 0, r[fen::SP] + flagOffset);
    fen::OutArg(r, 4, ninth);
    fen::OutArg(r, 5, tenth);
    fen::OutArg(r, 6, eleventh);
    r[0] = r[4];
    r[1] = victim;
    r[2] = amount;
    r[3] = flag;
    FEN_CALL(ApplyAmountOutcomeFull);
}

// 1 when the outcome flag still reads 0, written back over the flag.
inline u32 FixedResult(u32* r) {
    FEN_CYCLES(4);
    const u32 flagAt = r[fen::SP] + kFixedFlag;
    const u32 took = fen::Ld8(r, flagAt) == 0 ? 1 : 0;
    fen::St8(r, flagAt, took);
    return took;
}

inline void FixedReturn(fen::Frame& f, u32* r, u32 result) {
    FEN_CYCLES(3);
    r[0] = result;
    r[fen::SP] += kFixedFrame;
    FEN_POP_RETURN(kFixedSaved);
}

} // namespace ov29effects
