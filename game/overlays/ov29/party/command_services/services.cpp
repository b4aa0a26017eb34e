// Small routines among the per-action ones: the leader's random facing roll,
// the flagged record's kind query, the clearing of the leader's pending tile
// request, action 9, a further copy of the existence test, and veneers that
// hand the call on through the routine addresses the ROM holds.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kAction9TargetPool = 0x022F436C, kItemUseTargetPool = 0x022F3B94, kAction66TargetPool = 0x022F52B8,
              kCopyArgTargetPool = 0x022F52C8, kSecondRefTargetPool = 0x022F52F4;
constexpr u32 kRollReverse = 4, kRollRandom = 2;
} // namespace

// The leader's facing before an action of its kind: turned about when r1 is
// set and byte +0xD0 is 4; a random direction (the first from a random start
// that entity r0 may step to, or the start itself when r1 is set) when byte
// +0xD0 is 2.
FEN_FUNC(LeaderFacingRoll) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(LeaderDataBlock);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = fen::Ld8(r, r[6] + kDataStatusD0);
    if (r[5] != 0 && r[0] == kRollReverse) {
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataDirection, (fen::Ld8(r, r[6] + kDataDirection) + 4) & 7);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[0] != kRollRandom) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = kDirections;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(2);
    r[7] = r[0];
    for (r[8] = 0; r[8] < kDirections; r[8]++) {
        FEN_CYCLES(4);
        if (r[5] == 0) {
            r[0] = r[4];
            r[1] = (r[7] + r[8]) & 7;
            FEN_CALL(NeighbourTileTestF);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
        }
        fen::St8(r, r[6] + kDataDirection, (r[7] + r[8]) & 7);
        break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// 1 while the flagged global record is not valid, else ForwardKindA of its kind id.
FEN_FUNC(FlaggedRecordKindQuery) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(RosterMember0Ptr);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    r[0] = fen::LdS16(r, r[0] + 4);
    FEN_CALL(ForwardKindA);
    FEN_POP_RETURN(0);
}

// Drops the pending tile request and the menu page when r0 is the leader.
FEN_FUNC(ClearLeaderTileRequest) {
    FEN_CYCLES(4);
    if (r[0] == 0 || fen::Ld32(r, r[0] + kEntKind) == 0 ||
        fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataLeader) == 0)
        FEN_RETURN_LR();
    FEN_CYCLES(4);
    r[1] = ModeState(r);
    fen::St8(r, r[1] + kMsFloorFlag005, 0);
    fen::St32(r, r[1] + kMsWord614, ~0u);
    FEN_RETURN_LR();
}

// Action 9: the first reference's location code becomes 1, then the ROM's
// routine runs on entity r0's tile.
FEN_FUNC(ActionKind9Routine) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, r[0] + kEntData) + kDataRef0, 1);
    r[0] += kEntTileX;
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, kAction9TargetPool));
}

FEN_FUNC(ItemUseVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kItemUseTargetPool));
}

FEN_FUNC(ActionKind66Veneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kAction66TargetPool));
}

FEN_FUNC(CopyArgVeneer) {
    FEN_CYCLES(3);
    r[1] = r[0];
    FEN_JUMP(fen::Ld32(r, kCopyArgTargetPool));
}

// r1 = the entity in the table slot named by entity r0's second reference.
FEN_FUNC(SecondRefSlotVeneer) {
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataRef1);
    r[1] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[1], 2));
    FEN_JUMP(fen::Ld32(r, kSecondRefTargetPool));
}
