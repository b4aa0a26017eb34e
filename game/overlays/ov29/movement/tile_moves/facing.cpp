// The tile in front of an entity, the target position it turns toward (the
// tile below for leaders, a pending direction, or the ITCM decision), and
// facings set directly, toward another entity or over the lists.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kComputeStepX = 0x022F918C, kComputeStepY = 0x022F9190;
constexpr u32 kFrontOfStepX = 0x022F9050, kFrontOfStepY = 0x022F9054;
constexpr u32 kChooseStepX = 0x022FA2E8, kChooseStepY = 0x022FA2EC;
constexpr u32 kNoPendingDirection = 0xFF;
constexpr u32 kOnlyStateValue = 7;

u32 Step(u32* r, u32 basePool, u32 dir) { return fen::LdS16(r, fen::Ld32(r, basePool) + 4 * dir); }
} // namespace

// Target position of r0 = the tile in front; no bound test.
FEN_FUNC(ComputeFrontTile) {
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, r[0] + kEntData);
    r[2] = fen::Ld8(r, r[1] + kDataDirection);
    fen::St16(r, r[1] + kDataFrontX, fen::LdS16(r, r[0] + kEntTileX) + Step(r, kComputeStepX, r[2]));
    fen::St16(r, r[1] + kDataFrontY, fen::LdS16(r, r[0] + kEntTileY) + Step(r, kComputeStepY, r[2]));
    FEN_RETURN_LR();
}

// The tile in front of r1 into the s16 pair at r0; 1 for a diagonal.
FEN_FUNC(FrontTileOf) {
    FEN_CYCLES(12);
    r[2] = fen::Ld8(r, fen::Ld32(r, r[1] + kEntData) + kDataDirection);
    fen::St16(r, r[0], fen::LdS16(r, r[1] + kEntTileX) + Step(r, kFrontOfStepX, r[2]));
    fen::St16(r, r[0] + 2, fen::LdS16(r, r[1] + kEntTileY) + Step(r, kFrontOfStepY, r[2]));
    r[0] = r[2] & 1;
    FEN_RETURN_LR();
}

// Chooses the target of r0 and turns it there unless its status gates hold
// it; r1 asks for the animation, r2 goes on to the ITCM decision.
FEN_FUNC(ChooseFacingTarget) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[6] + kDataLeader) != 0) {
        FEN_CYCLES(5);
        fen::St16(r, r[6] + kDataFrontX, fen::Ld16(r, r[4] + kEntTileX));
        fen::St16(r, r[6] + kDataFrontY, fen::LdS16(r, r[4] + kEntTileY) + 1);
    } else if (fen::Ld8(r, r[6] + kDataPendingDir) == kNoPendingDirection) {
        FEN_CYCLES(2);
        r[1] = r[2];
        FEN_CALL(EntityDecideMove);
    } else {
        FEN_CYCLES(3);
        r[0] = r[6] + kDataAction;
        r[1] = fen::LdS16(r, r[6] + kDataId);
        FEN_CALL(InitActionRecordForKind);
        FEN_CYCLES(12);
        r[2] = fen::Ld8(r, r[6] + kDataPendingDir);
        fen::St8(r, r[6] + kDataDirection, r[2]);
        fen::St16(r, r[6] + kDataFrontX, fen::LdS16(r, r[4] + kEntTileX) + Step(r, kChooseStepX, r[2]));
        fen::St16(r, r[6] + kDataFrontY, fen::LdS16(r, r[4] + kEntTileY) + Step(r, kChooseStepY, r[2]));
        fen::St8(r, r[6] + kDataPendingDir, kNoPendingDirection);
    }
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[6] + kDataFrontX) == 0 && fen::LdS16(r, r[6] + kDataFrontY) == 0)
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(EntityStatusGate);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(EntityStatusBDC4Test);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[4] + kEntTileX;
    r[1] = r[6] + kDataFrontX;
    FEN_CALL(DirectionBetween);
    FEN_CYCLES(3);
    fen::St8(r, r[6] + kDataDirection, r[0] & 7);
    if (r[5] != 0) {
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(SetEntityAnimation);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// ChooseFacingTarget over the third list; r1 limits it to state value 7.
FEN_FUNC(ChooseThirdListTargets) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = ModeState(r) + kMsThirdListPtrs;
    for (r[7] = 0; r[7] < kThirdListSlots; r[7]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[8] + 4 * r[7]);
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[0] = fen::Ld32(r, r[8] + 4 * r[7]);
        if (r[5] != 0 && fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataByteBC) != kOnlyStateValue) continue;
        FEN_CYCLES(3);
        r[1] = r[4];
        r[2] = r[6];
        FEN_CALL(ChooseFacingTarget);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Direction of r0 = r1 (& 7) with the animation its state picks.
FEN_FUNC(SetEntityDirection) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[6] + kDataDirection, r[5] & 7);
    r[0] = r[4];
    FEN_CALL(PickEntityAnimation);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = fen::Ld8(r, r[6] + kDataDirection);
    FEN_CALL(SetEntityAnimDirect);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Turns r0 toward r1 (r1 is not tested).
FEN_FUNC(FaceTowardEntity) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(3);
    r[0] = r[4] + kEntTileX;
    r[1] = r[5] + kEntTileX;
    FEN_CALL(DirectionBetween);
    FEN_CYCLES(3);
    r[1] = r[0] & 0xFF;
    r[0] = r[4];
    FEN_CALL(SetEntityDirection);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Every party slot turns toward r0.
FEN_FUNC(PartyFaceEntity) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = ModeState(r) + kMsEntityPtrTable;
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[6] + 4 * r[5]);
        r[1] = r[4];
        FEN_CALL(FaceTowardEntity);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The party's stored directions, on the special grid kinds only.
FEN_FUNC(SetPartyDirectionsIfSpecial) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_CALL(RestorePartyDirections);
    FEN_POP_RETURN(kR3);
}

// Every third-list entity's animation again for its direction.
FEN_FUNC(ReapplyThirdListAnimations) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = ModeState(r) + kMsThirdListPtrs;
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[6] + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection);
        FEN_CALL(SetEntityAnimation);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
