// Effect handlers whose outcome has a fixed amount from the game's data, two
// of them behind the effect's definition byte +2 tested against the target
// (and one also behind the target's condition 55 unless the user has 83);
// the effect took place when the outcome's no-effect byte stays 0.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kUserBypass = 83;

// r0 = the refusal: message `textPool` (its word the id), result 0.
fen::Flow Refuse(fen::Frame& f, u32* r, u32 textPool) {
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = fen::Ld32(r, textPool);
    FEN_CALL(LogMessageIfSeen2);
    r[0] = 0;
    return fen::Flow::Next;
}

// r0 = DefByteTargetGate(user, target, the effect's definition byte +2).
fen::Flow DefinitionGate(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL(DefByteAt2);
    FEN_CYCLES(3);
    r[2] = r[0];
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(MatchupAllowed);
    return fen::Flow::Next;
}
} // namespace

// Behind both gates, evaluated in full before the refusal.
FEN_FUNC(EffectHandler131) {
    FEN_CYCLES(8);
    OwnAmountEnter(r);
    r[10] = 1;
    FEN_DO(DefinitionGate(f, r));
    FEN_CYCLES(4);
    if (r[0] == 0) r[10] = 0;
    r[0] = r[7];
    r[1] = kUserBypass;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[6];
        FEN_CALL(EntityHasTrait55);
        FEN_CYCLES(2);
        if (r[0] != 0) r[10] = 0;
    }
    FEN_CYCLES(2);
    if (r[10] == 0) {
        FEN_DO(Refuse(f, r, 0x023284B4));
    } else {
        r[10] = fen::Ld32(r, 0x023284B8);
        FEN_DO(ApplyOwnAmount(f, r, 1, 1, true));
    }
    return OwnAmountLeave(f, r);
}

// Behind the definition-byte gate.
FEN_FUNC(EffectHandler150) {
    FEN_CYCLES(8);
    OwnAmountEnter(r);
    FEN_DO(DefinitionGate(f, r));
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_DO(Refuse(f, r, 0x02328C6C));
    } else {
        r[10] = fen::Ld32(r, 0x02328C70);
        FEN_DO(ApplyOwnAmount(f, r, 1, 0, true));
    }
    return OwnAmountLeave(f, r);
}

// No gate; the amount is the game's signed halfword.
FEN_FUNC(EffectHandler152) {
    FEN_CYCLES(8);
    OwnAmountEnter(r);
    r[10] = fen::LdS16(r, fen::Ld32(r, 0x02328DE0));
    FEN_DO(ApplyOwnAmount(f, r, 1, 0, true));
    return OwnAmountLeave(f, r);
}
