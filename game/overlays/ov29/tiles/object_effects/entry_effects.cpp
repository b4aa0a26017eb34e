// The effects of object kinds 15 (one of the actor's entries emptied), 18
// (the floor items of the surrounding room become entities) and 22 (the
// actor throws its held item to the tile in front of it).
#include "game/overlays/ov29/tiles/object_effects/spawn_record.h"

using namespace ov29;
using namespace ov29::spawn;

namespace {
constexpr u32 kClearedTextPool = 0x022EEB10, kNothingClearedTextPool = 0x022EEB14;
constexpr u32 kEntries = 4, kEntryBytes = 8, kEntryFlags = 0, kEntryId = 4, kEntryCount = 6;

constexpr u32 kNoGridTextPool = 0x022EED20, kSpawnedTextPool = 0x022EED24, kNoneSpawnedTextPool = 0x022EED28;
constexpr u32 kMsIdSource = kMsExtraFloorEnd; // u8 +0x790: 0 picks ids from the main list
constexpr u32 kMsRooms = 0xEEE8, kRoomBytes = 28, kRoomLeft = 2, kRoomTop = 4, kRoomRight = 6, kRoomBottom = 8;
constexpr u32 kItemProtected = 0x02, kIdTries = 100;

constexpr u32 kThrowSoundPool = 0x022EEE40, kStepXPool = 0x022EEE44, kStepYPool = 0x022EEE48,
              kThrowWordPool = 0x022EEE4C;
constexpr u32 kThrowAnim = 6, kNoThrowCondition = 44;

constexpr u32 kSpawnSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
// The spawn frame: the record, then the area's right and bottom bounds.
constexpr u32 kAreaRight = kSrBytes, kAreaBottom = kSrBytes + 4, kSpawnFrame = 24;
} // namespace

// Kind 15: one of the actor's used entries with a count, drawn at random,
// loses its count.
FEN_FUNC(TileEffectClearEntry) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 2 * 4 * kEntries;
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 0) {
        r[fen::SP] += 2 * 4 * kEntries;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[6] = fen::Ld32(r, r[5] + kEntData) + kDataObjects;
    r[7] = 0;
    for (r[0] = 0; r[0] < kEntries; r[0]++) {
        FEN_CYCLES(5);
        r[1] = r[6] + r[0] * kEntryBytes;
        if ((fen::Ld8(r, r[1] + kEntryFlags) & 1) && fen::Ld8(r, r[1] + kEntryCount) != 0) {
            fen::St32(r, r[fen::SP] + 4 * r[7], r[0]);
            fen::St32(r, r[fen::SP] + 4 * kEntries + 4 * r[7], r[1]);
            r[7]++;
        }
    }
    FEN_CYCLES(2);
    r[8] = 0;
    if (r[7] != 0) {
        r[0] = r[7];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(6);
        r[6] = fen::Ld32(r, r[fen::SP] + fen::Lsl(r[0], 2));
        r[7] = fen::Ld32(r, r[fen::SP] + 4 * kEntries + fen::Lsl(r[0], 2));
        fen::St8(r, r[7] + kEntryCount, 0);
        r[0] = 0;
        r[1] = fen::Ld16(r, r[7] + kEntryId);
        FEN_CALL(SetSecondWordCAC);
        FEN_CYCLES(2);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(SlotChainMessage);
        r[8] = 1;
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[8] != 0 ? kClearedTextPool : kNothingClearedTextPool);
    FEN_CALL(LogMessageIfSeen2);
    FEN_CYCLES(2);
    r[fen::SP] += 2 * 4 * kEntries;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Kind 18: every unprotected floor item in the room around position r1 (or
// the square of the sight radius outside rooms) is replaced by an entity of
// a picked kind; each such tile is redrawn.
FEN_FUNC(TileEffectItemsToEntities) {
    FEN_CYCLES(6);
    fen::Push(r, kSpawnSaved | kLr);
    r[fen::SP] -= kSpawnFrame;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(ModeStateByte1A23D);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind);
    FEN_CALL(FixedKindByteD);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kNoGridTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[fen::SP] += kSpawnFrame;
        FEN_POP_RETURN(kSpawnSaved);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[5] + 0);
    r[1] = fen::LdS16(r, r[5] + 2);
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(8);
    r[0] = fen::Ld8(r, r[0] + kTrRoom);
    if (r[0] == kTrNoRoom) {
        r[7] = fen::LdS16(r, r[5] + 0) - r[6];
        r[8] = fen::LdS16(r, r[5] + 2) - r[6];
        fen::St32(r, r[fen::SP] + kAreaRight, fen::LdS16(r, r[5] + 0) + r[6]);
        fen::St32(r, r[fen::SP] + kAreaBottom, fen::LdS16(r, r[5] + 2) + r[6]);
    } else {
        r[1] = ModeState(r) + kMsRooms + r[0] * kRoomBytes;
        r[7] = fen::LdS16(r, r[1] + kRoomLeft) - 1;
        r[8] = fen::LdS16(r, r[1] + kRoomTop) - 1;
        fen::St32(r, r[fen::SP] + kAreaRight, fen::LdS16(r, r[1] + kRoomRight) + 1);
        fen::St32(r, r[fen::SP] + kAreaBottom, fen::LdS16(r, r[1] + kRoomBottom) + 1);
    }
    r[11] = 0;
    for (r[10] = r[8]; static_cast<s32>(r[10]) <= static_cast<s32>(fen::Ld32(r, r[fen::SP] + kAreaBottom)); r[10]++) {
        FEN_CYCLES(3);
        for (r[9] = r[7]; static_cast<s32>(r[9]) <= static_cast<s32>(fen::Ld32(r, r[fen::SP] + kAreaRight)); r[9]++) {
            FEN_CYCLES(4);
            r[0] = r[9];
            r[1] = r[10];
            FEN_CALL_NTH(GetTilePtr, 2);
            FEN_CYCLES(4);
            r[6] = fen::Ld32(r, r[0] + kTrObject);
            if (r[6] == 0 || fen::Ld32(r, r[6] + kEntKind) != kKindObject3) continue;
            r[0] = r[6];
            FEN_CALL(EntityDataBlock_at_022E1610);
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[0]) & kItemProtected) continue;
            FEN_CALL_NTH(ChooseIdByEvenTest, 1);
            FEN_CYCLES(2);
            r[6] = r[0];
            for (u32 tries = 0; tries < kIdTries; tries++) {
                FEN_CYCLES(3);
                if (fen::Ld8(r, ModeState(r) + kMsIdSource) == 0) {
                    r[0] = 0;
                    FEN_CALL(PickRandomListEntry);
                } else {
                    FEN_CALL_NTH(ChooseIdByEvenTest, 2);
                }
                FEN_CYCLES(3);
                r[6] = r[0];
                r[1] = 0;
                FEN_CALL_NTH(Id151Check, 1);
                FEN_CYCLES(1);
                if (r[0] != 0) break;
            }
            FEN_CYCLES(2);
            r[0] = r[6];
            r[1] = 0;
            FEN_CALL_NTH(Id151Check, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                FEN_CYCLES(10);
                r[0] = r[fen::SP];
                FillSpawnRecord(r, r[0], r[6], r[9], r[10]);
                r[1] = 1;
                FEN_CALL(SpawnEntityAt);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = r[fen::SP] + kSrX;
                    r[1] = 0;
                    FEN_CALL(TileEntityPairOp);
                    r[11]++;
                }
            }
            FEN_CYCLES(2);
            r[0] = r[9];
            r[1] = r[10];
            FEN_CALL(DrawGridTiles);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[11] == 0 ? kNoneSpawnedTextPool : kSpawnedTextPool);
    FEN_CALL_NTH(LogMessageIfSeen, 2);
    r[fen::SP] += kSpawnFrame;
    FEN_POP_RETURN(kSpawnSaved);
}

// Kind 22: the actor swings, then throws its held item (unless condition 44
// or nothing held) to the tile in front of it.
FEN_FUNC(TileEffectThrowHeld) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 0) {
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    r[1] = kThrowAnim;
    r[2] = kKeepFacing;
    FEN_CALL(SetEntityAnimDirect);
    FEN_CYCLES(2);
    r[0] = 16;
    r[1] = 85;
    FEN_CALL(ModeWaitFrames);
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = kKeepFacing;
    FEN_CALL(SetEntityAnimation);
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = kNoThrowCondition;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (r[0] != 0 || !(fen::Ld8(r, r[6] + kDataHeldItem + kGameRecFlags) & kIrInUse)) {
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    // The record's copy at sp + 16, the target pair at sp + 12.
    FEN_CYCLES(6);
    fen::St16(r, r[fen::SP] + 16, fen::Ld16(r, r[6] + kDataHeldItem + 0));
    fen::St16(r, r[fen::SP] + 18, fen::Ld16(r, r[6] + kDataHeldItem + 2));
    fen::St16(r, r[fen::SP] + 20, fen::Ld16(r, r[6] + kDataHeldItem + 4));
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        r[0] = fen::Ld8(r, r[6] + kDataHeldItem + kGameRecOwner);
        FEN_CALL(GameRecsRemoveByte1);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[6] + kDataHeldItem + kGameRecFlags, 0);
    FEN_CALL(RedrawAfterPartyChange);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kThrowSoundPool);
    FEN_CALL(PlaySoundIfSet);
    FEN_CYCLES(12);
    r[0] = fen::Ld8(r, r[6] + kDataDirection) & 7;
    fen::St16(r, r[fen::SP] + 12,
              fen::Ld16(r, r[5] + kEntTileX) + fen::Ld16(r, fen::Ld32(r, kStepXPool) + fen::Lsl(r[0], 2)));
    fen::St16(r, r[fen::SP] + 14,
              fen::Ld16(r, r[5] + kEntTileY) + fen::Ld16(r, fen::Ld32(r, kStepYPool) + fen::Lsl(r[0], 2)));
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, fen::Ld32(r, kThrowWordPool));
    fen::OutArg(r, 2, 1);
    r[0] = r[4];
    r[1] = r[5] + kEntTileX;
    r[2] = r[fen::SP] + 12;
    r[3] = r[fen::SP] + 16;
    FEN_CALL(ScatterRecordsToTiles);
    FEN_CYCLES(2);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
