// The entity tests of the effect handlers and the dispatcher: the target's
// condition unless a kind-1 user with condition 83 gets past it, and a stat
// bit that only party-side entities carry. The game keeps several copies of
// the first, one per group of routines; each copy keeps its own address.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kConditionTestPool = 0x02301D80; // the routine EntityHasCondition forwards to
constexpr u32 kBypassCondition = 83;

// The copies that call EntityHasCondition itself (push {r4-r6, lr}).
fen::Flow ConditionUnlessBypassed(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    if (r[0] != r[1] && r[0] != 0 && fen::Ld32(r, r[0] + kEntKind) == kKindActor && r[3] != 0) {
        FEN_CYCLES(3);
        r[1] = kBypassCondition;
        FEN_CALL_NTH(EntityHasCondition, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(EntityHasCondition, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// The target's condition r2 unless the user, another kind-1 entity, has
// condition 83 and the flag r3 lets it count; the condition test is reached
// through the veneer's own word. The copy of the user-side handlers is the
// same code.
FEN_FUNC(TargetConditionUnlessBypassed) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    if (r[0] != r[1] && r[0] != 0 && fen::Ld32(r, r[0] + kEntKind) == kKindActor && r[3] != 0) {
        FEN_CYCLES(4);
        r[1] = kBypassCondition;
        r[12] = fen::Ld32(r, kConditionTestPool);
        FEN_CALL_ADDRESS_NTH(r[12], 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR3 | kR4 | kR5);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[12] = fen::Ld32(r, kConditionTestPool);
    FEN_CALL_ADDRESS_NTH(r[12], 2);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
FEN_ALSO_AT(TargetConditionUnlessBypassed, 0x02328634, 29, 0);

// The target's condition r2 unless the user, another kind-1 entity, has
// condition 0x53 and the flag r3 lets it count (the copies of the record and
// field exchanges).
FEN_FUNC(TargetConditionUnlessBypassedD) { return ConditionUnlessBypassed(f, r); }
FEN_ALSO_AT(TargetConditionUnlessBypassedD, 0x0232DE20, 29, 0);
FEN_ALSO_AT(TargetConditionUnlessBypassedD, 0x02332A0C, 29, 0);

// Bit r1 of the derived stat bits of a party-side entity; 0 on the other side.
FEN_FUNC(Side0EntityDataBit) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    if (fen::Ld8(r, r[2] + kDataSide) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    r[0] = r[2] + kDataStatsBits;
    FEN_CALL(WordBitsTest);
    FEN_POP_RETURN(0);
}
