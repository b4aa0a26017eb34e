// Support of the resolution routines: the class-15 record's id copied into
// one entity's data block with flag bits, the tile state an action may leave
// at its target's position, and three veneers of the turn code through their
// routine words.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kVeneerWordA = 0x0230F148, kVeneerWordB = 0x0230F154, kVeneerWordC = 0x0230F160;
constexpr u32 kTileStateModeStatePool = 0x0230FB28, kTileStateChancePool = 0x0230FB2C;
constexpr u32 kBoostCondition = 67, kBoostBit = 86, kWeightCondition = 117, kFixedStateBit = 98;
constexpr u32 kFixedStateId = 183, kFixedStateValue = 2;
constexpr u32 kTileStateFrame = 8; // the six-byte tile state record
} // namespace

// Entity A's data word +0x18C gets the bits r3 and its halfword +0x190 the
// id of the class-15 record of group r2 that fits entity B. The search's
// answer is not tested: with no record found the id comes from the frame as
// it stands.
FEN_FUNC(SetWord18CHalf190) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 0x0C;
    r[5] = r[0];
    r[4] = r[3];
    r[12] = fen::Ld32(r, r[1] + kEntData);
    fen::OutArg(r, 0, fen::Ld8(r, r[12] + kDataKindBytes + 1));
    r[1] = r[2];
    r[0] = r[fen::SP] + 4;
    r[2] = static_cast<u32>(fen::LdS16(r, r[12] + kDataKindId));
    r[3] = fen::Ld8(r, r[12] + kDataKindBytes);
    FEN_CALL(GameRecsFindKind15Copy);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[5] + kEntData);
    fen::St32(r, r[1] + kDataFlags18C, fen::Ld32(r, r[1] + kDataFlags18C) | r[4]);
    fen::St16(r, r[1] + kDataRequestValue, fen::Ld16(r, r[fen::SP] + 4 + kGameRecId));
    r[fen::SP] += 0x0C;
    FEN_POP_RETURN(kR4 | kR5);
}

// After an action of entity A (r0) on B (r1): a tile state at B's position,
// when the area allows one and B is not of side 0; by B's id, else by B's
// kind weights, else (A of kind 1 with bit 98) state 183 at a chance. A's
// condition 67 and bit 86 each raise the boost count by one.
FEN_FUNC(TryTileStateOnTarget) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kTileStateFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kTileStateModeStatePool)) + kMsAreaId);
    FEN_CALL(Def12Bit10);
    FEN_CYCLES(3);
    if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataSide) == 0) {
        FEN_CYCLES(2);
        r[fen::SP] += kTileStateFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[6] = 0; // the boost count
    if (fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kBoostCondition;
        FEN_CALL(EntityHasConditionB);
        if (r[0] != 0) r[6] += 1;
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kBoostBit;
        FEN_CALL_NTH(EntityBit228Test_at_0230F8AC, 1);
        if (r[0] != 0) r[6] += 1;
    }
    FEN_CYCLES(5);
    r[0] = r[fen::SP];
    r[1] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataId);
    r[2] = r[6];
    FEN_CALL(RollRecordForId);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[5] + kEntTileX;
        r[2] = r[fen::SP];
        r[3] = 1;
        FEN_CALL_NTH(DropRecordNearPos, 1);
        r[fen::SP] += kTileStateFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kWeightCondition;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = r[fen::SP];
    r[1] = r[5];
    r[3] = r[6];
    FEN_CALL(RollWeightedRecord);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[5] + kEntTileX;
        r[2] = r[fen::SP];
        r[3] = 1;
        FEN_CALL_NTH(DropRecordNearPos, 2);
        r[fen::SP] += kTileStateFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(EntityIsKind1_at_0230F980);
    FEN_CYCLES(2);
    if (r[0] != 1) {
        r[fen::SP] += kTileStateFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    r[1] = kFixedStateBit;
    FEN_CALL_NTH(EntityBit228Test_at_0230F8AC, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kTileStateFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, fen::Ld32(r, kTileStateChancePool));
    FEN_CALL(StreamRandPercent);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kTileStateFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[0] = r[fen::SP];
    r[1] = kFixedStateId;
    r[2] = kFixedStateValue;
    FEN_CALL(CallLiteralWith0);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[5] + kEntTileX;
    r[2] = r[fen::SP];
    r[3] = 1;
    FEN_CALL_NTH(DropRecordNearPos, 3);
    r[fen::SP] += kTileStateFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Jumps to the routine in the veneer's word, every register as it came.
FEN_FUNC(PoolJumpVeneerA) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneerWordA);
    FEN_JUMP(r[12]);
}
FEN_FUNC(PoolJumpVeneerB) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneerWordB);
    FEN_JUMP(r[12]);
}
FEN_FUNC(PoolJumpVeneerC) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneerWordC);
    FEN_JUMP(r[12]);
}
