// The handlers of ids 204 and 206: the plain hit, and when it does not take
// place (or the dispatcher's refusal says it cannot) the outcome the effect
// would have had on the target, worked out on the handler's stack, with half
// of its amount taken from the user. The twins differ only in the power.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
// Six outgoing words, the outcome record, the points routine's own word.
constexpr u32 kLocals = 0x30, kRecord = 0x18, kLossWord = 0x2C;
constexpr u32 kResolveQuiet = 0; // the plain hit passes 1
constexpr u32 kLossKind = 19, kLossFlag = 1;

struct Twin {
    u32 power, textPool, constantPool;
};
constexpr Twin k204{0x100, 0x02329A94, 0x02329A98}, k206{0x200, 0x02329C8C, 0x02329C90};

fen::Flow HalfOnUser(fen::Frame& f, u32* r, const Twin& twin) {
    FEN_CYCLES(9);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= kLocals;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = 0;
    if (fen::InArg<u8>(r, f, 0) == 0) {
        FEN_CYCLES(4);
        fen::OutArg(r, 0, r[3]);
        r[3] = twin.power;
        FEN_CALL(EffectHandlerCommon);
        FEN_CYCLES(2);
        if (r[0] != 0) r[8] = 1;
    }
    FEN_CYCLES(2);
    if (r[8] == 1) {
        r[0] = 1;
        r[fen::SP] += kLocals;
        FEN_POP_RETURN(kHandlerSaved);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(ActionDefByte2);
    r[7] = r[0];
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(DefInstValueFor);
    r[8] = r[0];
    r[0] = r[6];
    FEN_CALL(DefInstByte15);
    FEN_CYCLES(12);
    fen::OutArg(r, 0, r[0]);
    fen::OutArg(r, 1, r[fen::SP] + kRecord);
    fen::OutArg(r, 2, twin.power);
    fen::OutArg(r, 3, fen::Ld16(r, r[6] + kEeEffectId));
    fen::OutArg(r, 4, kResolveQuiet);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[7];
    r[3] = r[8];
    FEN_CALL(ResolveOutcomeLarge);
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[1] = 0;
    r[2] = fen::Ld32(r, r[4] + kEntData);
    r[3] = 0;
    FEN_CALL(FormatCreatureName); // the user's name
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, twin.textPool);
    FEN_CALL(LogMessageIfSeen2);
    // Half the amount, toward zero; a half of 0 is 1.
    FEN_CYCLES(16);
    r[1] = fen::Ld32(r, r[fen::SP] + kRecord + kOrAmount);
    r[1] = fen::Asr(r[1] + fen::Lsr(r[1], 31), 1);
    if (r[1] == 0) r[1] = 1;
    fen::St32(r, r[fen::SP] + kRecord + kOrAmount, r[1]);
    fen::OutArg(r, 0, fen::Ld16(r, r[6] + kEeEffectId));
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, fen::Ld32(r, twin.constantPool));
    fen::OutArg(r, 3, kLossKind);
    fen::OutArg(r, 4, kLossFlag);
    fen::OutArg(r, 5, 0);
    r[0] = r[4];
    r[2] = 0;
    r[3] = r[fen::SP] + kLossWord;
    FEN_CALL(ApplyAmountToSelf);
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += kLocals;
    FEN_POP_RETURN(kHandlerSaved);
}
} // namespace

// Id 204: (user, target, entry, pass-through; stacked byte skip the hit).
FEN_FUNC(EffectHandler204) { return HalfOnUser(f, r, k204); }

// Id 206: the same at double power.
FEN_FUNC(EffectHandler206) { return HalfOnUser(f, r, k206); }
