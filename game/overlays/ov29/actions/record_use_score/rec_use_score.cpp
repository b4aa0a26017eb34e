// How worthwhile it is for an entity to use a record now (0 to 100, by the
// record's id), the neighbour test most rules ask, and three small routines
// beside them.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSpecialIdPool = 0x0231E8E8, kPointsCapPool = 0x0231E8EC, kNeighbourStepsPool = 0x0231E98C,
              kSlotEntryInitPool = 0x0231EA14;
constexpr u32 kFlagA = 1, kFlagB = 2;
constexpr u32 kByteLimit = 250, kSlotSumCap = 99;
constexpr u32 kSlotEmpty = 30, kSlotSpent = 6;
constexpr u32 kInState1 = 1;

// NeighbourInState1 (r4) into r0.
fen::Flow AskNeighbour(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(NeighbourInState1, nth);
    return fen::Flow::Next;
}

// The number held as thousands at data r5 +0x146, rounded up, into r0.
fen::Flow Number(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[5] + kDataHalf146) | fen::Ld16(r, r[5] + kDataHalf148) << 16;
    FEN_CALL_NTH(Num1000Ceil, nth);
    return fen::Flow::Next;
}

// The action slots of data r5 rated: 30 for a used slot at count 0, 6 more
// when the count is not full; at most 99. Into r0.
fen::Flow SlotSum(fen::Frame& f, u32* r, u32 nth) {
    u32 sum = 0;
    for (u32 i = 0; i < kObjectEntries; i++) {
        FEN_CYCLES(4);
        const u32 slot = r[5] + kDataObjects + kObjectEntryBytes * i;
        if ((fen::Ld8(r, slot) & 1) == 0) continue;
        const u32 count = fen::Ld8(r, slot + 6);
        if (count == 0) sum += kSlotEmpty;
        r[0] = slot;
        FEN_CALL_NTH(DefInstCountS16, nth);
        if (count != r[0]) sum += kSlotSpent;
    }
    r[0] = sum > kSlotSumCap ? kSlotSumCap : sum;
    return fen::Flow::Next;
}

// Bonus plus base maximum, at most the cap of the pool word.
s32 MaxPoints(u32* r) {
    const s32 sum = static_cast<s32>(fen::LdS16(r, r[5] + kDataBonusMax) + fen::LdS16(r, r[5] + kDataBaseMax));
    const s32 cap = static_cast<s32>(fen::Ld32(r, kPointsCapPool));
    return sum > cap ? cap : sum;
}

#define MOVE_SCORE_N(yes, no, nth) FEN_VALUE(AskNeighbour(f, r, nth), r[0] != 0 ? (yes) : (no))
#define MOVE_SCORE_NUMBER(nth) FEN_VALUE(Number(f, r, nth), static_cast<s32>(r[0]))

// The score of the record r7 for entity r4 (data block r5), flags r6.
fen::Flow Score(fen::Frame& f, u32* r, u32 nthNum1000Ceil, u32 nthNeighbourInState1, u32 nthDefInstCountS16) {
    const u32 data = r[5];
    const bool a = (r[6] & kFlagA) != 0, b = (r[6] & kFlagB) != 0;
    const s32 id = static_cast<s32>(fen::LdS16(r, r[7] + 4));
    const auto byte = [&](u32 field) { return fen::Ld8(r, data + field); };
    const s32 points = static_cast<s32>(fen::LdS16(r, data + kDataPoints));
    const s32 shown = static_cast<s32>(fen::LdS16(r, data + kDataKindId));
    u32 score = 0;
    FEN_CYCLES(6);
    switch (id) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 94: score = a ? 70 : 0; break;
    case 14:
    case 15:
    case 107:
    case 117:
    case 168: score = a ? 80 : 0; break;
    case 20: score = 40; break;
    case 34: score = a && MOVE_SCORE_NUMBER(nthNum1000Ceil) > 0 ? 50 : 0; break;
    case 47:
    case 48: score = a ? 50 : 0; break;
    case 69:
    case 92:
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(EntityAnyStatusActive);
        score = r[0] != 0 ? 80 : 0;
        break;
    case 70:
    case 71: {
        const s32 max = MaxPoints(r);
        if (points >= max || points > static_cast<s32>(fen::DivS32(static_cast<u32>(max), 4)))
            score = 0;
        else
            score = a ? 50 : MOVE_SCORE_N(100, 50, nthNeighbourInState1);
        break;
    }
    case 72:
        r[0] = r[4];
        FEN_CALL(EntityCond33);
        score = r[0] != 0 ? 0 : MOVE_SCORE_N(80, 5, nthNeighbourInState1 + 1);
        break;
    case 74:
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(EntityKind1LeaderTest);
        score = r[0] != 0 ? 0 : MOVE_SCORE_N(80, 5, nthNeighbourInState1 + 2);
        break;
    case 75: score = byte(kDataLevel) > 1 ? 80 : 0; break;
    case 76: score = byte(kDataByteF1) == 2 ? 0 : MOVE_SCORE_N(80, 5, nthNeighbourInState1 + 3); break;
    case 77: score = a ? 0 : MOVE_SCORE_N(10, 100, nthNeighbourInState1 + 4); break;
    case 78: score = byte(kDataStatusBF) == 1 ? 50 : 0; break;
    case 79: score = MOVE_SCORE_NUMBER(nthNum1000Ceil + 1) > 0 ? 50 : 0; break;
    case 80:
        score = static_cast<s32>(fen::Ld32(r, data + kDataLevel110)) > 3
                    ? 0
                    : MOVE_SCORE_N(80, 5, nthNeighbourInState1 + 5);
        break;
    case 81:
        score = byte(kDataStatusBF) == 2 || byte(kDataStatusBF) == 3 ? MOVE_SCORE_N(100, 50, nthNeighbourInState1 + 6)
                                                                     : 0;
        break;
    case 82: score = byte(kDataStatusBF) == 4 ? MOVE_SCORE_N(80, 30, nthNeighbourInState1 + 7) : 0; break;
    case 83: score = byte(kDataStatusD0) == 2 ? 0 : MOVE_SCORE_N(80, 15, nthNeighbourInState1 + 8); break;
    case 84: {
        const u32 bd = byte(kDataStatusBD);
        score = bd == 1 || bd == 5 || bd == 3 ? 0 : MOVE_SCORE_N(80, 5, nthNeighbourInState1 + 9);
        break;
    }
    case 86:
        if (b) {
            const s32 max = MaxPoints(r);
            score = points < max && points < 20 ? (a ? 50 : MOVE_SCORE_N(100, 50, nthNeighbourInState1 + 10)) : 0;
        } else {
            score = MOVE_SCORE_N(40, 5, nthNeighbourInState1 + 11);
        }
        break;
    case 87: score = MOVE_SCORE_N(80, 30, nthNeighbourInState1 + 12); break;
    case 88: score = 80; break;
    case 89: score = byte(kDataLevel) < 99 ? 80 : 0; break;
    case 90: score = byte(kDataStatusBD) == 2 ? 0 : 5; break;
    case 91: score = byte(kDataStatusC4) == 6 ? 0 : MOVE_SCORE_N(80, 5, nthNeighbourInState1 + 13); break;
    case 96: score = static_cast<s32>(fen::LdS16(r, data + kDataStages + 2)) < 20 ? 80 : 0; break;
    case 97: score = byte(kDataHidden) == 1 ? 0 : 80; break;
    case 99:
        FEN_DO(SlotSum(f, r, nthDefInstCountS16));
        score = r[0];
        break;
    case 116:
        score = 0;
        if (shown == 292 || shown == 892) {
            FEN_DO(SlotSum(f, r, nthDefInstCountS16 + 1));
            score = r[0];
        }
        break;
    case 100: score = byte(kDataStatsA) < kByteLimit ? 100 : 0; break;
    case 101: score = byte(kDataStatsA + 1) < kByteLimit ? 100 : 0; break;
    case 102: score = byte(kDataStatsB) < kByteLimit ? 100 : 0; break;
    case 108: score = byte(kDataStatsB + 1) < kByteLimit ? 100 : 0; break;
    case 104: score = byte(kDataByteF1) == 4 ? 0 : (a ? 80 : 0); break;
    case 106: {
        r[0] = fen::LdS16(r, data + kDataId);
        FEN_CALL(KindDefByte22);
        if (r[0] != 0 && r[0] != 4)
            score = 0;
        else
            score = byte(kDataHidden) == 4 ? 0 : MOVE_SCORE_N(10, 100, nthNeighbourInState1 + 14);
        break;
    }
    case 109:
    case 110:
    case 112: score = MOVE_SCORE_NUMBER(nthNum1000Ceil + 2) < 10 ? 100 : 0; break;
    case 111: score = 30; break;
    case 118: score = byte(kDataSide) != 0 ? 0 : 100; break;
    case 137: score = shown == 480 || shown == 185 ? (a ? 70 : 100) : 0; break;
    case 167: score = byte(kDataStatusD5) == 9 ? 0 : MOVE_SCORE_N(80, 0, nthNeighbourInState1 + 15); break;
    default:
        if (id > 168 && static_cast<u32>(id) == fen::Ld32(r, kSpecialIdPool)) score = a ? 0 : 20;
        break;
    }
    r[0] = score;
    return fen::Flow::Next;
}
#undef MOVE_SCORE_N
#undef MOVE_SCORE_NUMBER
} // namespace

// r0 entity, r1 the record, r2 flags (bit 0 A, bit 1 B): the score.
FEN_FUNC(RecUseScore) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[0] + kEntData);
    r[6] = r[2];
    r[7] = r[1];
    FEN_DO(Score(f, r, 1, 1, 1));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 entity: 1 when one of the eight tiles around it holds an entity in state
// 1 toward it.
FEN_FUNC(NeighbourInState1) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < 8; r[5]++) {
        FEN_CYCLES(8);
        r[6] = fen::Ld32(r, kNeighbourStepsPool) + 4 * r[5];
        r[0] = fen::Sext16(fen::Ld16(r, r[4] + kEntTileX) + fen::Ld16(r, r[6]));
        r[1] = fen::Sext16(fen::Ld16(r, r[4] + kEntTileY) + fen::Ld16(r, r[6] + 2));
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(3);
        r[1] = fen::Ld32(r, r[0] + kTrOccupant);
        if (r[1] == 0 || fen::Ld32(r, r[1] + kEntKind) == kKindFree) continue;
        r[0] = r[4];
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(EntityConditionState);
        FEN_CYCLES(2);
        if (r[0] == kInState1) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (r0 ignored, r1 action slot, r2 value): the slot filled by the routine of the
// pool word, which returns to the caller.
FEN_FUNC(SlotEntryInitVeneer) {
    FEN_CYCLES(4);
    r[0] = r[1];
    r[1] = r[2];
    FEN_JUMP(fen::Ld32(r, kSlotEntryInitPool));
}

// r0 definition id: 1 when its byte +3 is nonzero.
FEN_FUNC(DefByteAt3IsSet) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(DefByteAt3);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

FEN_FUNC(NonZeroToBool) {
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_RETURN_LR();
}
