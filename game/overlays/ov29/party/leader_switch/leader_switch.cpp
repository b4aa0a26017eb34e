// The party leader's change to another member, refused with a message while
// it is not possible; and the leader's reaction to the tile it has arrived on:
// a mark cleared, the terrain byte, and the object in the tile's object slot
// revealed, triggered, taken up or reported.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kAlreadyLeaderTextPool = 0x022F3AE8, kBlockedTextPool = 0x022F3AEC, kBlockedByModeTextPool = 0x022F3AF0,
              kSwitchWordPool = 0x022F3AF4, kSwitchedTextPool = 0x022F3AF8;
constexpr u32 kRecordsBlockSwitch = 2, kStateRecords = 4;
constexpr u32 kStateRecFlags = 0, kStateRecLeader = 1, kStateRecId = 8;
constexpr u32 kActionRecordHalves = 10;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;

// Arrival.
constexpr u32 kTileTerrainEvent = 0x200;
constexpr u32 kMarkCondition = 13, kRevealCondition = 19, kMarkKeepHidden = 3, kMarkKeepId = 16;
constexpr u32 kOwnerCode = 1, kKind3Flags = 0, kKind3Watched = 0x2;
constexpr u32 kMenuPageKind3 = 4;
} // namespace

// Makes the entity in ModeState +0xC8 the party leader.
FEN_FUNC(SwitchPartyLeader) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[4] = fen::Ld32(r, ModeState(r) + kMsLeaderChange); // N
    r[5] = fen::Ld32(r, r[4] + kEntData);                // DN
    FEN_CALL_NTH(GetPartyLeader, 1);
    FEN_CYCLES(3);
    r[6] = r[0];                          // L
    r[7] = fen::Ld32(r, r[6] + kEntData); // DL
    if (fen::Ld8(r, r[5] + kDataLeader) != 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kAlreadyLeaderTextPool);
        FEN_CALL_NTH(LogMessageById, 1);
        FEN_POP_RETURN(kSaved);
    }
    r[0] = kRecordsBlockSwitch;
    FEN_CALL(RecordFlagMaskAny);
    FEN_CYCLES(1);
    if (r[0] == 0) FEN_CALL(AreaCountersPending);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kBlockedTextPool);
        FEN_CALL_NTH(LogMessageById, 2);
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[8] = ModeState(r);
    if (fen::Ld8(r, r[8] + kMsExtraFloorEnd) != 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kBlockedByModeTextPool);
        FEN_CALL_NTH(LogMessageById, 3);
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[8] + kMsByte799, 0);
    fen::St8(r, r[5] + kDataLeader, 1);
    fen::St8(r, r[7] + kDataLeader, 0);
    for (r[8] = 0; r[8] < kStateRecords; r[8]++) {
        FEN_CYCLES(2);
        r[0] = r[8];
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(3);
        r[9] = r[0];
        if ((fen::Ld8(r, r[9] + kStateRecFlags) & 1) == 0) continue;
        r[0] = fen::LdS16(r, r[9] + kStateRecId);
        FEN_CALL(PoolVeneer9C34);
        FEN_CYCLES(4);
        r[1] = r[0] == 0 ? fen::LdS16(r, r[9] + kStateRecId) : ~0u; // id
        if (fen::LdS16(r, r[5] + kDataMember) == r[8]) {
            fen::St8(r, r[9] + kStateRecLeader, 1);
            if (r[1] != ~0u) {
                r[0] = r[1];
                FEN_CALL(RosterSlotSelect);
            }
        } else {
            fen::St8(r, r[9] + kStateRecLeader, 0);
        }
    }
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kSwitchWordPool), 0);
    for (u32 i = 0; i < kActionRecordHalves; i++) {
        FEN_CYCLES(2);
        fen::St16(r, r[5] + kDataAction + 2 * i, fen::Ld16(r, r[7] + kDataAction + 2 * i));
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(SetViewEntityAndRedraw);
    FEN_CALL(ModeResetViaOv10);
    FEN_CALL(PartyPanelsRefresh);
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(PlayEffect324);
    FEN_CALL_NTH(GetPartyLeader, 2);
    FEN_CALL(PlayEffectLitA);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kSwitchedTextPool);
    FEN_CALL(LogMessageIfSeen);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(LeaderEventSequence);
    FEN_CYCLES(3);
    fen::St16(r, r[5] + kDataAreaHandled, 0);
    fen::St16(r, r[7] + kDataAreaHandled, 0);
    r[0] = r[6];
    FEN_CALL_NTH(EntityTurnUpkeep, 1);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL_NTH(EntityTurnUpkeep, 2);
    FEN_POP_RETURN(kSaved);
}

// What the leader's arrival tile asks for.
FEN_FUNC(LeaderArrivalTileStep) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CALL(CheckLeaderStateChange);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = r[4];
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    r[1] = kMarkCondition;
    FEN_CALL_NTH(EntityHasConditionB, 1);
    FEN_CYCLES(3);
    if (r[0] != 0 && fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataHidden) != kMarkKeepHidden) {
        r[0] = r[4];
        r[1] = kMarkKeepId;
        FEN_CALL(EntityFlags62);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4] + kEntTileX;
            FEN_CALL(FinishDeferredTile);
        }
    }
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[5] + kTrFlags) & kTileTerrainEvent) fen::St8(r, ModeState(r) + kMsFloorFlag005, 1);
    r[6] = fen::Ld32(r, r[5] + kTrObject);
    if (r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    switch (fen::Ld32(r, r[6] + kEntKind)) {
    case kKindObject2: {
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(EntityDataBlock);
        FEN_CYCLES(2);
        r[5] = r[0];
        r[7] = 0; // revealed now
        r[0] = r[4];
        r[1] = kRevealCondition;
        FEN_CALL_NTH(EntityHasConditionB, 2);
        FEN_CYCLES(3);
        if (r[0] != 0 && fen::Ld8(r, r[6] + kEntActive) == 0) {
            fen::St8(r, r[6] + kEntActive, 1);
            FEN_CALL(DrawGridView);
            r[7] = 1;
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, r[5] + kOwnerCode);
        if ((r[0] == 0 || r[0] == 2) && r[7] == 0) {
            r[0] = r[4];
            r[1] = r[4] + kEntTileX;
            r[2] = 0;
            r[3] = 1;
            FEN_CALL(TriggerTileObject);
        }
        break;
    }
    case kKindObject3:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(EntityDataBlock_at_022E1610);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[0] + kKind3Flags) & kKind3Watched) {
            r[0] = r[4];
            FEN_CALL(EntityStatus104Test);
            FEN_CYCLES(2);
            if (r[0] == 0) fen::St32(r, ModeState(r) + kMsWord614, kMenuPageKind3);
        } else {
            r[0] = r[4] + kEntTileX;
            r[1] = 1;
            FEN_CALL(PickUpTileRecord);
            FEN_CALL(RefreshPartyAndFlag65);
        }
        break;
    case kKindSpecial:
        FEN_CYCLES(1);
        r[0] = 1;
        FEN_CALL(ShowKeyPos2Object);
        break;
    default: break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
