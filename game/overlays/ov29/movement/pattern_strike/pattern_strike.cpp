// The pattern tile strike: the tiles of a shape laid around a centre, terrain 0
// opened, kind-3 objects handed on, full actors in the shape struck and then
// the centre; the twin spares each victim its last point.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The literal-pool words of one strike.
struct StrikePools {
    u32 modeState, refusedText, goesText, listTable, amountTable, sparingB;
};
constexpr StrikePools kStrike{0x0232074C, 0x02320750, 0x02320754, 0x02320758, 0x0232075C, 0x02320760};
constexpr StrikePools kStrikeSpared{0x02320A8C, 0x02320A90, 0x02320A94, 0x02320A98, 0x02320A9C, 0x02320AA0};
constexpr u32 kStrikeDefPool = 0x02320BC8, kStrikeSparedDefPool = 0x02320D04;

constexpr u32 kGuardCondition = 21, kRefusingTileCode = 4;
constexpr s32 kListEnd = 99;
constexpr u32 kHalvingTrait = 2, kShowRefusal = 1;
constexpr u32 kOnePointText = 0xDC0, kOnePointClass = 7, kHalfText = 0xDBF, kHalfClass = 6;
constexpr u32 kRecordBytes = 12, kRecordInst = 2; // the DefInst at +2 of the local record

// The strike's damage routine for victim r1: r4 actor, r8 parameter A, r9
// parameter B, r11 the amount.
fen::Flow Strike(fen::Frame& f, u32* r, bool spared, u32 victim, u32 nth) {
    FEN_CYCLES(8);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, r[11]);
    r[0] = r[4];
    r[1] = victim;
    r[2] = r[8];
    r[3] = r[9];
    if (spared)
        FEN_CALL_NTH(PatternStrikeDamageSpared, nth);
    else
        FEN_CALL_NTH(PatternStrikeDamage, nth);
    r[fen::SP] += 4;
    return fen::Flow::Next;
}

// PatternTileStrike (actor, centre, position, index; stacked A, B).
fen::Flow PatternStrike(fen::Frame& f, u32* r, const StrikePools& pools, bool spared) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8; // the local (x, y) pair
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    for (r[10] = 0; r[10] < kThirdListSlots; r[10]++) {
        FEN_CYCLES(4);
        r[11] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, pools.modeState)) + kMsThirdListPtrs + 4 * r[10]);
        r[0] = r[11];
        FEN_CALL_NTH(EntityExists_at_02320764, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[11];
        r[1] = kGuardCondition;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(EntityEffect55F0);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 1);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, pools.refusedText);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(2);
    if (r[0] == kRefusingTileCode) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, pools.refusedText);
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[7];
    FEN_CALL(EntityEffect5560);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, pools.goesText);
    FEN_CALL_NTH(LogMessageIfSeen2, 3);

    FEN_CYCLES(6);
    r[11] = fen::Ld32(r, fen::Ld32(r, pools.amountTable) + 4 * r[7]);
    r[10] = fen::Ld32(r, fen::Ld32(r, pools.listTable) + 4 * r[7]); // the offset list
    bool touched = false, reshaped = false;
    for (;; r[10] += 4) {
        FEN_CYCLES(6);
        if (fen::LdS16(r, r[10]) == static_cast<u32>(kListEnd)) break;
        const s32 x = static_cast<s32>(fen::Sext16(fen::Ld16(r, r[6]) + fen::Ld16(r, r[10])));
        const s32 y = static_cast<s32>(fen::Sext16(fen::Ld16(r, r[6] + 2) + fen::Ld16(r, r[10] + 2)));
        if (x < 0 || x >= static_cast<s32>(kGridColumns) || y < 0 || y >= static_cast<s32>(kGridRows)) continue;
        fen::St16(r, r[fen::SP], static_cast<u32>(x));
        fen::St16(r, r[fen::SP] + 2, static_cast<u32>(y));
        r[0] = static_cast<u32>(x);
        r[1] = static_cast<u32>(y);
        FEN_CALL(GridCellLookup);
        FEN_CYCLES(6);
        r[7] = r[0]; // the tile; the index is no longer needed
        const u32 flags = fen::Ld16(r, r[7] + kTrFlags);
        if (x >= 1 && x < static_cast<s32>(kGridColumns) - 1 && y >= 1 && y < static_cast<s32>(kGridRows) - 1 &&
            (flags & kTerrainClassMask) == 0 && (flags & kTerrainClosed) == 0) {
            fen::St16(r, r[7] + kTrFlags, (flags & ~kTerrainClassMask) | kTerrainOpen);
            for (s32 ny = y - 1; ny <= y + 1; ny++)
                for (s32 nx = x - 1; nx <= x + 1; nx++) {
                    FEN_CYCLES(3);
                    r[0] = static_cast<u32>(nx);
                    r[1] = static_cast<u32>(ny);
                    FEN_CALL(UpdateTileShape);
                }
            touched = reshaped = true;
        }
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[7] + kTrObject);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            if (r[0] != r[5] && fen::Ld32(r, r[0] + kEntKind) == kKindObject3) {
                r[0] = r[fen::SP];
                r[1] = 0;
                FEN_CALL(TileEntityPairOp);
            }
            touched = true;
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[7] + kTrOccupant);
        if (r[0] != 0 && r[0] != r[5] && fen::Ld32(r, r[0] + kEntKind) == kKindActor) {
            FEN_DO(Strike(f, r, spared, r[0], 1));
            FEN_CALL_NTH(CheckLeaderStateChange, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
        }
    }
    FEN_CALL_NTH(CheckLeaderStateChange, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[5] + kEntKind) == kKindActor && r[9] != fen::Ld32(r, pools.sparingB))
        FEN_DO(Strike(f, r, spared, r[5], 2));
    FEN_CYCLES(2);
    if (touched) {
        if (reshaped) {
            for (r[6] = 0; r[6] < kGridRows; r[6]++)
                for (r[7] = 0; r[7] < kGridColumns; r[7]++) {
                    FEN_CYCLES(4);
                    r[0] = r[7];
                    r[1] = r[6];
                    FEN_CALL(UpdateTileMasks);
                }
        }
        FEN_CALL(RedrawGridArea);
        FEN_CALL(DrawGridView);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (attacker, victim, A, B; stacked amount): half the points of a party-side
// victim (at least 1), the amount for the others, each halved by trait 2,
// then the refusal classes 7 (one point) and 6 (half).
fen::Flow StrikeDamage(fen::Frame& f, u32* r, u32 defPool, bool spared) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[9] = fen::InArg(r, f, 0);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02320764);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kRecordInst;
    r[1] = fen::Ld32(r, defPool);
    FEN_CALL(DefInstInit);
    r[0] = r[5];
    r[1] = r[fen::SP] + kRecordInst;
    FEN_CALL(EffectExcludedFor);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += kRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(4);
    const bool partySide = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataSide) == 0;
    r[8] = partySide ? fen::DivS32(fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataPoints), 2) : r[9];
    r[0] = r[5];
    r[1] = kHalvingTrait;
    FEN_CALL(EntityByte5EIs);
    FEN_CYCLES(3);
    if (r[0] != 0) r[8] = fen::DivS32(r[8], 2);
    if (partySide && static_cast<s32>(r[8]) < 1) r[8] = 1;
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, kOnePointClass);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kShowRefusal;
    r[3] = kOnePointText;
    FEN_CALL_NTH(TargetBlockCheckBit, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[8] = 1;
    } else {
        FEN_CYCLES(4);
        fen::OutArg(r, 0, kHalfClass);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kShowRefusal;
        r[3] = kHalfText;
        FEN_CALL_NTH(TargetBlockCheckBit, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) r[8] = fen::DivS32(r[8], 2);
    }
    r[fen::SP] += 4;
    if (spared) {
        FEN_CYCLES(4);
        const s32 points = static_cast<s32>(fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataPoints));
        if (static_cast<s32>(r[8]) >= points) r[8] = static_cast<u32>(points - 1);
        if (static_cast<s32>(r[8]) < 0) r[8] = 0;
    }
    FEN_CYCLES(10);
    r[1] = r[fen::SP]; // the local record
    r[fen::SP] -= 24;
    fen::OutArg(r, 0, r[1]);
    fen::OutArg(r, 1, r[6]);
    fen::OutArg(r, 2, r[7]);
    fen::OutArg(r, 3, 0);
    fen::OutArg(r, 4, 0);
    fen::OutArg(r, 5, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[8];
    r[3] = 0;
    FEN_CALL(ApplyAmountOutcomeCat3);
    r[fen::SP] += 24 + kRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
} // namespace

FEN_FUNC(PatternTileStrike) { return PatternStrike(f, r, kStrike, false); }

FEN_FUNC(PatternTileStrikeSpared) { return PatternStrike(f, r, kStrikeSpared, true); }

FEN_FUNC(PatternStrikeDamage) { return StrikeDamage(f, r, kStrikeDefPool, false); }

FEN_FUNC(PatternStrikeDamageSpared) { return StrikeDamage(f, r, kStrikeSparedDefPool, true); }
