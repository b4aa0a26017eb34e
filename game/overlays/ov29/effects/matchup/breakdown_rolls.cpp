// Beside the outcome resolution: the breakdown record's reset at the start
// of each run, whether an action's type may touch a target at all, three
// chance rolls against global percentages and a word-table lookup.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kStatePool = 0x0230D614; // the ModeState pointer word
constexpr u32 kPercentAPool = 0x0230D734, kPercentBPool = 0x0230D768;
constexpr u32 kWordTablePool = 0x0230D624;
constexpr u32 kNeutralStage = 10, kGuardedByte = 14;

// 1 when draw r0 is below the signed halfword at the pool word's address.
u32 Below(u32* r, u32 pool) {
    return static_cast<s32>(r[0]) < static_cast<s32>(fen::LdS16(r, fen::Ld32(r, pool))) ? 1 : 0;
}
} // namespace

// Zeroes the breakdown; the stages start neutral and the two stats at 1.
FEN_FUNC(ResetOutcomeBreakdown) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kStatePool)) + kMsOutcomeBreakdown;
    r[0] = r[4];
    r[1] = kObBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kObAttackStage, kNeutralStage);
    fen::St8(r, r[4] + kObDefenseStage, kNeutralStage);
    fen::St16(r, r[4] + kObAttackStat, 1);
    fen::St16(r, r[4] + kObDefenseStat, 1);
    FEN_POP_RETURN(kR4);
}

// 1 when type number r2 may act on target r1: 0 for type 1 or 7 against a
// type byte 14 without the target's byte +0xFE, and 0 when either class is 0.
FEN_FUNC(MatchupAllowed) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[5];
    r[1] = kGuardedByte;
    FEN_CALL(EntityByte5EIs);
    FEN_CYCLES(4);
    if (r[0] != 0 && (r[6] == 1 || r[6] == 7) && fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataFlagFE) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    for (r[7] = 0; r[7] < 2; r[7]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        r[3] = r[6];
        FEN_CALL(MatchupClass);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(RollBelowGlobalPercentA) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = 100;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(5);
    r[0] = Below(r, kPercentAPool);
    FEN_POP_RETURN(0);
}

// As RollBelowGlobalPercentA with its own global; no draw when r2 vetoes.
FEN_FUNC(RollBelowGlobalPercentB) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    if (r[2] != 0) {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(2);
    r[0] = 100;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(5);
    r[0] = Below(r, kPercentBPool);
    FEN_POP_RETURN(0);
}

// The second roll for two kind-1 entities whose kinds pass KindTypeAny3B.
FEN_FUNC(KindPairRoll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL_NTH(EntityIsKind1_at_0230A994, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(EntityIsKind1_at_0230A994, 2);
        FEN_CYCLES(2);
    }
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataId);
    r[1] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataId);
    FEN_CALL(KindTypeAny3B);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(RollBelowGlobalPercentB);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Word r0 of the table behind the pool word; the caller bounds the index.
FEN_FUNC(TableWordByIndex) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kWordTablePool) + fen::Lsl(r[0], 2));
    FEN_RETURN_LR();
}
