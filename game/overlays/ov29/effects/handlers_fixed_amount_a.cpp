// Effect handlers whose outcome carries an amount they work out themselves
// (from the target's points, a threshold table over the user, a counter of
// the user, the difference of two entities' points) instead of the shared
// hit's; the effect took place when the outcome's no-effect byte stays 0.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;
// The frame: ApplyAmountOutcomeFull's seven stacked words, then the outcome
// flag byte it writes.
constexpr u32 kOutWords = 7, kFlag = 4 * kOutWords, kFrame = kFlag + 4;
constexpr u32 kDataCounterB8 = 0xB8; // s32: the counter of the user's stored power

// The stacked words of ApplyAmountOutcomeFull(r0, r1, r2, r3; flag address,
// definition byte +2 `k2`, +3 `k3`, outcome id, 0, 1, `eleventh`).
void AmountArgs(u32* r, u32 k2, u32 k3, u32 id, u32 eleventh) {
    fen::OutArg(r, 0, r[fen::SP] + kFlag);
    fen::OutArg(r, 1, k2);
    fen::OutArg(r, 2, k3);
    fen::OutArg(r, 3, id);
    fen::OutArg(r, 4, 0);
    fen::OutArg(r, 5, 1);
    fen::OutArg(r, 6, eleventh);
}

// The common end: user r7, victim r6, entry r5, pass-through r4; `amount`
// and `r3Value` go to the outcome as its r2 and r3. r0 = 1 when the
// outcome's no-effect byte stayed 0.
void ApplyOwnAmount(fen::Frame& f, u32* r, u32 amount, u32 r3Value) {
    FEN_CYCLES(4);
    r[0] = r[5];
    FEN_CALL(DefByteAt2);
    FEN_CYCLES(3);
    r[8] = r[0];
    r[0] = fen::Ld16(r, r[5] + kEeEffectId);
    FEN_CALL(DefByteAt3);
    FEN_CYCLES(3);
    r[9] = r[0];
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(EffectOutcomeId);
    FEN_CYCLES(12);
    AmountArgs(r, r[8], r[9], r[0], 0);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = amount;
    r[3] = r3Value;
    FEN_CALL(ApplyAmountOutcomeFull);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[fen::SP] + kFlag) == 0 ? 1 : 0;
}
} // namespace

// Half the target's current points (rounded toward zero) as the amount; with
// nothing to take, a message and no effect.
FEN_FUNC(EffectHandler20) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    fen::St8(r, r[fen::SP] + kFlag, 0);
    r[10] = fen::DivPow2(fen::LdS16(r, fen::Ld32(r, r[6] + kEntData) + kDataPoints), 1);
    if (r[10] == 0) {
        FEN_CYCLES(4);
        r[0] = r[7];
        r[1] = r[6];
        r[2] = fen::Ld32(r, 0x02326318);
        FEN_CALL(LogMessageIfSeen2);
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kSaved);
    }
    ApplyOwnAmount(f, r, r[10], 1);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// The amount of the first threshold above the user's value +0x0E (1 when
// none is, or when a negative threshold ends the table first).
FEN_FUNC(EffectHandler48) {
    FEN_CYCLES(12);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    r[10] = 1;
    r[1] = fen::Ld32(r, 0x02326C98);
    r[2] = fen::Ld32(r, 0x02326C9C);
    r[3] = fen::LdS16(r, fen::Ld32(r, r[7] + kEntData) + kDataValue0E);
    for (r[0] = 0; static_cast<s32>(r[0]) < static_cast<s32>(r[2]); r[0]++) {
        FEN_CYCLES(6);
        r[12] = fen::LdS16(r, r[1] + fen::Lsl(r[0], 2));
        if (static_cast<s32>(r[12]) < 0) break;
        if (static_cast<s32>(r[3]) < static_cast<s32>(r[12])) {
            r[10] = fen::LdS16(r, fen::Ld32(r, 0x02326CA0) + fen::Lsl(r[0], 2));
            break;
        }
    }
    ApplyOwnAmount(f, r, r[10], 1);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// Twice the user's stored counter, at most the cap, with the fixed outcome
// id of the pool word.
FEN_FUNC(EffectHandler357) {
    FEN_CYCLES(12);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    fen::St8(r, r[fen::SP] + kFlag, 0);
    r[10] = fen::Lsl(fen::Ld32(r, fen::Ld32(r, r[7] + kEntData) + kDataCounterB8), 1);
    r[0] = fen::Ld32(r, 0x0232702C);
    fen::Subs(r, r[0], r[10]);
    if (fen::LT(r)) r[10] = r[0];
    r[0] = r[5];
    FEN_CALL(DefByteAt2);
    FEN_CYCLES(3);
    r[8] = r[0];
    r[0] = fen::Ld16(r, r[5] + kEeEffectId);
    FEN_CALL(DefByteAt3);
    FEN_CYCLES(12);
    AmountArgs(r, r[8], r[0], fen::Ld32(r, 0x02327030), 0);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[10];
    r[3] = 1;
    FEN_CALL(ApplyAmountOutcomeFull);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[fen::SP] + kFlag) == 0 ? 1 : 0;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// The target's lead in points over the user (0 when behind) as the amount;
// a target whose +0xD5 status turns effects back makes the user the victim.
FEN_FUNC(EffectHandler66) {
    FEN_CYCLES(14);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    fen::St8(r, r[fen::SP] + kFlag, 0);
    r[10] = fen::LdS16(r, fen::Ld32(r, r[6] + kEntData) + kDataPoints) -
            fen::LdS16(r, fen::Ld32(r, r[7] + kEntData) + kDataPoints);
    if (static_cast<s32>(r[10]) < 0) r[10] = 0;
    r[0] = r[6];
    FEN_CALL(StatusD5Test11);
    FEN_CYCLES(2);
    if (r[0] != 0) r[6] = r[7];
    ApplyOwnAmount(f, r, r[10], 0);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}
