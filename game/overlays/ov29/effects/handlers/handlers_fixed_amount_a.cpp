// Effect handlers whose outcome carries an amount they work out themselves
// (from the target's points, a threshold table over the user, a counter of
// the user, the difference of two entities' points) instead of the shared
// hit's; the effect took place when the outcome's no-effect byte stays 0.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {} // namespace

// Half the target's current points (rounded toward zero) as the amount; with
// nothing to take, a message and no effect.
FEN_FUNC(EffectHandler20) {
    FEN_CYCLES(10);
    OwnAmountEnter(r);
    r[10] = fen::DivPow2(fen::LdS16(r, fen::Ld32(r, r[6] + kEntData) + kDataPoints), 1);
    if (r[10] == 0) {
        FEN_CYCLES(4);
        r[0] = r[7];
        r[1] = r[6];
        r[2] = fen::Ld32(r, 0x02326318);
        FEN_CALL(LogMessageIfSeen2);
        r[0] = 0;
        return OwnAmountLeave(f, r);
    }
    FEN_DO(ApplyOwnAmount(f, r, 1, 0, false));
    return OwnAmountLeave(f, r);
}

// The amount of the first threshold above the user's value +0x0E (1 when
// none is, or when a negative threshold ends the table first).
FEN_FUNC(EffectHandler48) {
    FEN_CYCLES(12);
    OwnAmountFrame(r); // leaves the flag byte to the outcome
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
    FEN_DO(ApplyOwnAmount(f, r, 1, 0, false));
    return OwnAmountLeave(f, r);
}

// Twice the user's stored counter, at most the cap, with the fixed outcome
// id of the pool word.
FEN_FUNC(EffectHandler357) {
    FEN_CYCLES(12);
    OwnAmountFrame(r);
    fen::St8(r, r[fen::SP] + kFixedFlag, 0);
    r[10] = fen::Lsl(fen::Ld32(r, fen::Ld32(r, r[7] + kEntData) + kDataCounterB8), 1);
    r[0] = fen::Ld32(r, 0x0232702C);
    fen::Subs(r, r[0], r[10]);
    if (fen::LT(r)) r[10] = r[0];
    FEN_DO(OwnDefinitionBytes(f, r));
    FEN_CYCLES(12);
    OwnAmountArgs(r, r[8], r[0], fen::Ld32(r, 0x02327030), 0);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[10];
    r[3] = 1;
    FEN_CALL(ApplyAmountOutcomeFull);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[fen::SP] + kFixedFlag) == 0 ? 1 : 0;
    return OwnAmountLeave(f, r);
}

// The target's lead in points over the user (0 when behind) as the amount;
// a target whose +0xD5 status turns effects back makes the user the victim.
FEN_FUNC(EffectHandler66) {
    FEN_CYCLES(14);
    OwnAmountEnter(r);
    r[10] = fen::LdS16(r, fen::Ld32(r, r[6] + kEntData) + kDataPoints) -
            fen::LdS16(r, fen::Ld32(r, r[7] + kEntData) + kDataPoints);
    if (static_cast<s32>(r[10]) < 0) r[10] = 0;
    r[0] = r[6];
    FEN_CALL(StatusD5Test11);
    FEN_CYCLES(2);
    if (r[0] != 0) r[6] = r[7];
    FEN_DO(ApplyOwnAmount(f, r, 0, 0, false));
    return OwnAmountLeave(f, r);
}
