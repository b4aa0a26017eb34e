// The party at the mode's start (the mode byte from the grid kind, the saved
// tiles and directions, the points bonus), the end flag raised when no
// counted entity of the second list is left, facing and the turn of the
// third list; and an effect used on one entity or the whole party.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kGridKindRowsPool = 0x022EF79C, kGridKindRowBytes = 12;
constexpr u32 kMsGridKindClass = 0x40CA; // u8: 0, 1 or 2
constexpr u32 kClassPlain = 0, kClassRowClear = 1, kClassRowSet = 2, kClassThree = 3;
constexpr u32 kMsSavedTiles = kMsPairsCCEC, kMsSavedDirections = kMsBytesCD0C;
constexpr u32 kNoSavedDirection = 0xFF, kDefaultDirection = 4;
constexpr u32 kBonusOffsetPool = 0x022EFAE4, kBonusFlag = 68;
constexpr u32 kClearedTunePool = 0x022EF8A0, kClearedBoxWait = 100;
constexpr u32 kRemovalKindsIgnored = 5;

// Effect use on the party: list of up to four at SP + 8, instance at SP + 28.
constexpr u32 kUseList = 8, kUseInstance = 28, kUseFrame = 40;
constexpr u32 kInstanceKind = 1, kInstanceCount = 1, kPartyBoxWait = 10;
} // namespace

FEN_FUNC(SetModeByte40CA) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        fen::St8(r, ModeState(r) + kMsGridKindClass, kClassPlain);
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(8);
    r[1] = ModeState(r);
    r[2] = fen::Ld32(r, kGridKindRowsPool) + fen::Ld8(r, r[1] + kMsGridKind) * kGridKindRowBytes;
    fen::St8(r, r[1] + kMsGridKindClass, fen::Ld8(r, r[2]) != 0 ? kClassRowSet : kClassRowClear);
    FEN_POP_RETURN(0);
}

// Members 1 to 3 back on their saved tiles; the leader stays.
FEN_FUNC(RestorePartyPositions) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[5] = 1; r[5] < kPartySlots; r[5] = fen::Sext16(r[5] + 1)) {
        FEN_CYCLES(5);
        r[6] = ModeState(r);
        r[4] = fen::Ld32(r, r[6] + kMsEntityPtrTable + fen::Lsl(r[5], 2));
        if (r[4] == 0) continue;
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022EF7A0);
        FEN_CYCLES(6);
        if (r[0] == 0) continue;
        r[6] = ModeState(r);
        r[1] = fen::LdS16(r, r[6] + kMsSavedTiles + fen::Lsl(r[5], 2));
        r[2] = fen::LdS16(r, r[6] + kMsSavedTiles + 2 + fen::Lsl(r[5], 2));
        if (r[1] == ~0u || r[2] == ~0u) continue;
        FEN_CYCLES(3);
        r[0] = r[4];
        r[3] = 1;
        FEN_CALL(MoveEntityToTile);
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL(SetEntityPixelFromTile);
    }
    FEN_CYCLES(1);
    FEN_CALL(ResetModeByte77E);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The bonus of the mode to every member CollectPartyFlags62 lists for flag 68.
FEN_FUNC(PartyPointsBonusAtSetup) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[6] = fen::LdS16(r, ModeState(r) + fen::Ld32(r, kBonusOffsetPool));
    if (static_cast<s32>(r[6]) <= 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = kBonusFlag;
    FEN_CALL(CollectPartyFlags62);
    r[5] = r[0];
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[5]); r[4]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[fen::SP] + fen::Lsl(r[4], 2));
        r[1] = r[6];
        r[2] = 0;
        FEN_CALL(AddToValue0E);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// After a removal (kinds above 5): when no entity of the second list with
// data byte +8 clear is left but the one leaving, the mode is to end; while
// it is to end, a removal with flag 0 sets the pair of the pool.
FEN_FUNC(SecondListClearedCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = r[2];
    if (r[1] <= kRemovalKindsIgnored) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKindClass);
    if (r[0] != kClassPlain && r[0] != kClassRowClear && r[0] != kClassThree) {
        bool remaining = false;
        for (r[5] = 0; r[5] < kSecondListSlots; r[5] = fen::Sext16(r[5] + 1)) {
            FEN_CYCLES(6);
            r[4] = fen::Ld32(r, ModeState(r) + kMsSecondListPtrs + fen::Lsl(r[5], 2));
            if (r[4] == r[7]) continue;
            r[0] = r[4];
            FEN_CALL(EntityExists_at_022EF7A0);
            FEN_CYCLES(3);
            if (r[0] != 0 && fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataByte08) == 0) {
                remaining = true;
                break;
            }
        }
        FEN_CYCLES(2);
        if (!remaining) {
            r[0] = kClearedBoxWait;
            FEN_CALL(WaitMessageBoxFree);
            FEN_CYCLES(3);
            fen::St8(r, ModeState(r) + kMsRestoredNoTurns, 1);
        }
    }
    FEN_CYCLES(4);
    if (r[6] == 0 && fen::Ld8(r, ModeState(r) + kMsRestoredNoTurns) != 0) {
        r[0] = fen::Ld32(r, kClearedTunePool) & 0xFFFF;
        FEN_CALL(SetTable16Pair);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(RestorePartyDirections) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[5] = 0; r[5] < kPartySlots; r[5] = fen::Sext16(r[5] + 1)) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[5], 2));
        if (r[4] == 0) continue;
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022EF7A0);
        FEN_CYCLES(5);
        if (r[0] == 0) continue;
        r[1] = fen::Ld8(r, ModeState(r) + kMsSavedDirections + r[5]);
        if (r[1] == kNoSavedDirection) r[1] = kDefaultDirection;
        r[0] = r[4];
        FEN_CALL(SetEntityDirection);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(FaceEntityToward) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] += kEntTileX;
    r[1] += kEntTileX;
    FEN_CALL(DirectionBetween);
    FEN_CYCLES(3);
    r[1] = r[0] & 0xFF;
    r[0] = r[4];
    FEN_CALL(SetEntityDirection);
    FEN_POP_RETURN(kR4);
}

// Third-list entities that pass their turn test face r0 and take their front tile anew.
FEN_FUNC(TurnThirdListEntities) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[5] = 0; r[5] < kThirdListSlots; r[5] = fen::Sext16(r[5] + 1)) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + fen::Lsl(r[5], 2));
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F0590);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        FEN_CALL(CallWithEntityByteBC);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(SetEntityDirection);
        r[0] = r[4];
        FEN_CALL(ComputeFrontTile);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Effect r0 with a one-count instance of definition r2 on entity r1, or on
// every existing party member when r1 is 0; the leader is turned at the end.
FEN_FUNC(UseDefOnParty) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kUseFrame;
    r[7] = r[0];
    r[6] = r[2];
    const u32 list = r[fen::SP] + kUseList, instance = r[fen::SP] + kUseInstance;
    if (r[1] != 0) {
        FEN_CYCLES(3);
        fen::St32(r, list, r[1]);
        fen::St32(r, list + 4, 0);
    } else {
        r[4] = 0; // listed
        for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[5], 2));
            FEN_CALL(EntityExists_at_022F0590);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            FEN_CYCLES(4);
            fen::St32(r, list + fen::Lsl(r[4], 2),
                      fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[5], 2)));
            r[4]++;
        }
        FEN_CYCLES(2);
        if (r[4] < kPartySlots) fen::St32(r, list + fen::Lsl(r[4], 2), 0);
    }
    FEN_CYCLES(12);
    fen::St8(r, instance, kInstanceKind);
    fen::St16(r, instance + 2, 0);
    fen::St16(r, instance + 4, r[6]);
    fen::St8(r, instance + 6, kInstanceCount);
    fen::St8(r, instance + 7, 0);
    r[0] = r[7];
    r[1] = instance;
    r[2] = 0;
    r[3] = list;
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 1);
    FEN_CALL(AnnounceEffect);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(WaitEffectsDone);
    FEN_CYCLES(6);
    r[0] = list;
    r[1] = r[7];
    r[2] = instance;
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL(DispatchEffectById);
    FEN_CALL(PartyPanelsRefresh);
    FEN_CYCLES(2);
    r[0] = kPartyBoxWait;
    FEN_CALL(WaitMessageBoxFree);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(ResetMessageRows);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(3);
    r[1] = 1;
    r[2] = 1;
    FEN_CALL(FocusViewOnEntity);
    FEN_CYCLES(1);
    r[fen::SP] += kUseFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
