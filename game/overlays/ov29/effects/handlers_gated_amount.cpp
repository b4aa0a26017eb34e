// Effect handlers whose outcome has a fixed amount from the game's data, two
// of them behind the effect's definition byte +2 tested against the target
// (and one also behind the target's condition 55 unless the user has 83);
// the effect took place when the outcome's no-effect byte stays 0.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;
// The frame: ApplyAmountOutcomeFull's seven stacked words, then the outcome
// flag byte it writes.
constexpr u32 kOutWords = 7, kFlag = 4 * kOutWords, kFrame = kFlag + 4;
constexpr u32 kUserBypass = 83;

// Keeps user r7, target r6, entry r5, pass-through r4 and clears the flag.
void Enter(u32* r) {
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    fen::St8(r, r[fen::SP] + kFlag, 0);
}

// r0 = the refusal: message `textPool` (its word the id), result 0.
void Refuse(fen::Frame& f, u32* r, u32 textPool) {
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = fen::Ld32(r, textPool);
    FEN_CALL(LogMessageIfSeen2);
    r[0] = 0;
}

// The outcome of `amount` on the target with the effect's definition bytes
// and outcome id and `eleventh` as its last word; r0 = 1 when the no-effect
// byte stayed 0, the flag byte rewritten with that answer.
void ApplyFixed(fen::Frame& f, u32* r, u32 amount, u32 eleventh) {
    FEN_CYCLES(4);
    r[10] = amount;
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
    FEN_CYCLES(14);
    fen::OutArg(r, 0, r[fen::SP] + kFlag);
    fen::OutArg(r, 1, r[8]);
    fen::OutArg(r, 2, r[9]);
    fen::OutArg(r, 3, r[0]);
    fen::OutArg(r, 4, 0);
    fen::OutArg(r, 5, 1);
    fen::OutArg(r, 6, eleventh);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[10];
    r[3] = 1;
    FEN_CALL(ApplyAmountOutcomeFull);
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, r[fen::SP] + kFlag) == 0 ? 1 : 0;
    fen::St8(r, r[fen::SP] + kFlag, r[0]);
}

// r0 = DefByteTargetGate(user, target, the effect's definition byte +2).
void DefinitionGate(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL(DefByteAt2);
    FEN_CYCLES(3);
    r[2] = r[0];
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(MatchupAllowed);
}
} // namespace

// Behind both gates, evaluated in full before the refusal.
FEN_FUNC(EffectHandler131) {
    FEN_CYCLES(8);
    Enter(r);
    r[10] = 1;
    DefinitionGate(f, r);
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
    if (r[10] == 0)
        Refuse(f, r, 0x023284B4);
    else
        ApplyFixed(f, r, fen::Ld32(r, 0x023284B8), 1);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// Behind the definition-byte gate.
FEN_FUNC(EffectHandler150) {
    FEN_CYCLES(8);
    Enter(r);
    DefinitionGate(f, r);
    FEN_CYCLES(2);
    if (r[0] == 0)
        Refuse(f, r, 0x02328C6C);
    else
        ApplyFixed(f, r, fen::Ld32(r, 0x02328C70), 0);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// No gate; the amount is the game's signed halfword.
FEN_FUNC(EffectHandler152) {
    FEN_CYCLES(8);
    Enter(r);
    ApplyFixed(f, r, fen::LdS16(r, fen::Ld32(r, 0x02328DE0)), 0);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}
