// The shared hit of the effect handlers: the effect's type and strength for
// this user, the outcome worked out into an outcome record on the routine's
// own stack, and the outcome applied to the target under the id it is
// reported as. EffectHandlerCommon takes the power from its caller; the
// default handler's copy reached only by address uses the plain power.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kResolveFlag = 1; // the full resolution, with the target's +0x167 note
// Five outgoing words below the 20-byte outcome record: 40 bytes of locals.
constexpr u32 kLocals = 0x28, kRecord = 0x14;

// The six calls: user r4, target r5, entry r6, power r7, the record at
// SP + kRecord; the pass-through value read back from `passThroughAt`.
// r0 = EffectOutcomeFinish's result.
fen::Flow ResolveAndApply(fen::Frame& f, u32* r, u32 passThroughAt) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(ActionDefByte2); // the type value
    FEN_CYCLES(3);
    r[8] = r[0];
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(DefInstValueFor); // the strength figure
    FEN_CYCLES(2);
    r[9] = r[0];
    r[0] = r[6];
    FEN_CALL(DefInstByte15);
    FEN_CYCLES(12);
    fen::OutArg(r, 0, r[0]);
    fen::OutArg(r, 1, r[fen::SP] + kRecord);
    fen::OutArg(r, 2, r[7]);
    fen::OutArg(r, 3, fen::Ld16(r, r[6] + kEeEffectId));
    fen::OutArg(r, 4, kResolveFlag);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[8];
    r[3] = r[9];
    FEN_CALL(ResolveOutcomeLarge);
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = fen::Ld32(r, passThroughAt);
    FEN_CALL(EffectOutcomeId);
    FEN_CYCLES(5);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[fen::SP] + kRecord;
    FEN_CALL(EffectOutcomeFinish);
    return fen::Flow::Next;
}
} // namespace

// The default handler with the hit written out: (user, target, entry,
// pass-through) -> 1 when the effect took place, else 0.
FEN_FUNC(EffectHandlerDefaultInline) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kLocals;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = kPlainPower;
    FEN_DO(ResolveAndApply(f, r, r[fen::SP] + kLocals)); // its own r3, as pushed
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += kLocals;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (user, target, entry, power in 1/256; stacked pass-through) -> the outcome's
// amount, or 0 when it missed or did not apply. r3 comes back unchanged.
FEN_FUNC(EffectHandlerCommon) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kLocals;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(ResolveAndApply(f, r, f.entrySp)); // the caller's first stack word
    FEN_CYCLES(3);
    r[fen::SP] += kLocals;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
