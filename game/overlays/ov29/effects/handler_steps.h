// Steps the effect handlers of the hit, record and tile families share: the
// handler frame (push {r4-r8, lr} with outgoing words; r4 user, r5 target,
// r6 entry, r7 the pass-through value), the shared hit at a power with the
// pass-through value as its fifth word, and the user's use mark.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29steps {
using namespace ov29;

constexpr u32 kPlainPower = 0x100, kDoubledPower = 0x200;
constexpr u32 kFrameSaved = kR4 | kR5 | kR6 | kR7 | kR8;

inline void Enter(u32* r, u32 localBytes) {
    FEN_CYCLES(7);
    fen::Push(r, kFrameSaved | kLr);
    r[fen::SP] -= localBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
}
inline void Leave(fen::Frame& f, u32* r, u32 localBytes, u32 result) {
    FEN_CYCLES(3);
    r[0] = result;
    r[fen::SP] += localBytes;
    FEN_POP_RETURN(kFrameSaved);
}

// The registers of EffectHandlerCommon(user, target, entry, power; the
// pass-through value) in place; the caller makes the call.
inline void HitArgs(u32* r, u32 power) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = power;
}

// The user's +0x108 set to 1 when it is 0.
inline void MarkUser(u32* r, u32 user) {
    FEN_CYCLES(5);
    const u32 mark = fen::Ld32(r, user + kEntData) + kDataUseMark;
    if (fen::Ld8(r, mark) == 0) fen::St8(r, mark, 1);
}

// A pool word that holds the address of a game variable: its current value.
inline u32 WordVariable(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 HalfVariable(u32* r, u32 pool) { return fen::LdS16(r, fen::Ld32(r, pool)); }

// s16 +0x12 plus s16 +0x16 of a data block, no more than `cap` (signed).
inline u32 CappedMaximum(u32* r, u32 data, u32 cap) {
    FEN_CYCLES(5);
    const u32 m = fen::LdS16(r, data + kDataBonusMax) + fen::LdS16(r, data + kDataBaseMax);
    return static_cast<s32>(m) > static_cast<s32>(cap) ? cap : m;
}

} // namespace ov29steps
