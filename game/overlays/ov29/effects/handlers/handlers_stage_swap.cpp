// Effect handlers that change entity or mode data themselves: the target's
// stages and factors copied onto the user, the trait pair swapped between
// user and target behind two condition gates, and one of the mode's
// tile-state counters set with the tile state evaluated again.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kStages24 = 0x24, kStages28 = 0x28, kStages2C = 0x2C, kFactors34 = 0x34, kFactors3C = 0x3C;
constexpr u32 kNoSwapCondition = 53, kUserNoSwapCondition = 116;
constexpr u32 kEventCounterThird = kMsEventHalvesCD3A + 4;
} // namespace

// The target's stage pairs and factor pairs copied onto the user as they are.
FEN_FUNC(EffectHandler115) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[2] = fen::Ld32(r, r[0] + kEntData);
    r[3] = fen::Ld32(r, r[1] + kEntData);
    for (r[12] = 0; r[12] < 2; r[12]++) {
        FEN_CYCLES(16);
        for (u32 stage : {kStages24, kStages28, kStages2C}) {
            const u32 at = stage + 2 * r[12];
            fen::St16(r, r[2] + at, fen::Ld16(r, r[3] + at));
        }
        for (u32 factor : {kFactors34, kFactors3C}) {
            const u32 at = factor + 4 * r[12];
            fen::St32(r, r[2] + at, fen::Ld32(r, r[3] + at));
        }
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = fen::Ld32(r, 0x02327F30);
    FEN_CALL(LogMessageIfSeen2);
    FEN_CYCLES(4);
    MarkUserInBlock(r, r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Swaps the trait pair +0x60/+0x61 of user and target unless either has
// condition 53 or the user has 116; both entities' statuses are then
// checked against their new traits, the user first.
FEN_FUNC(EffectHandler137) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[1] = kNoSwapCondition;
    FEN_CALL_NTH(EntityHasCondition, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = kNoSwapCondition;
        FEN_CALL_NTH(EntityHasCondition, 2);
    }
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = fen::Ld32(r, 0x02328784);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    r[1] = kUserNoSwapCondition;
    FEN_CALL_NTH(EntityHasCondition, 3);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = fen::Ld32(r, 0x02328788);
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(14);
    r[2] = fen::Ld32(r, r[4] + kEntData);
    r[3] = fen::Ld32(r, r[5] + kEntData);
    r[0] = fen::Ld8(r, r[2] + kDataTraits);
    r[1] = fen::Ld8(r, r[2] + kDataTraits + 1);
    fen::St8(r, r[2] + kDataTraits, fen::Ld8(r, r[3] + kDataTraits));
    fen::St8(r, r[2] + kDataTraits + 1, fen::Ld8(r, r[3] + kDataTraits + 1));
    fen::St8(r, r[3] + kDataTraits, r[0]);
    fen::St8(r, r[3] + kDataTraits + 1, r[1]);
    fen::St8(r, fen::Ld32(r, fen::Ld32(r, 0x0232878C)) + 0x0E, 1);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = fen::Ld32(r, 0x02328790);
    FEN_CALL_NTH(LogMessageIfSeen2, 3);
    FEN_CYCLES(4);
    MarkUserInBlock(r, r[5]);
    r[0] = r[5];
    r[1] = r[5];
    FEN_CALL_NTH(ClearStatusesByTraitsB, 1);
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL_NTH(ClearStatusesByTraitsB, 2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sets the third tile-state counter from the game's value and evaluates the
// tile state again; when it stays as it was, a message.
FEN_FUNC(EffectHandler141) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[2] = fen::Ld32(r, fen::Ld32(r, 0x02328A4C));
    r[3] = fen::LdS16(r, fen::Ld32(r, 0x02328A48));
    fen::St16(r, r[2] + kEventCounterThird, r[3]);
    r[2] += kMsEventBlock;
    r[0] = 1;
    r[1] = 0;
    FEN_CALL(AmbientTurnUpdate);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = fen::Ld32(r, 0x02328A50);
        FEN_CALL(LogMessageIfSeen2);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
