// An entity that arrived on a tile takes the object lying there: onto the
// fullest matching stack of the player's records or its own held record,
// into a free record or its held slot, or, for a value object, into the
// current slot's word; the message says what happened.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kModeStatePool = 0x0230F63C, kGameStatePool = 0x0230F640;
constexpr u32 kBlockedText = 0x0230F62C, kValueSound = 0x0230F634, kValueText = 0x0230F638;
constexpr u32 kSideSound = 0x0230F630, kStackSound = 0x0230F644, kListText = 0x0230F648, kFullText = 0x0230F64C,
              kNotStoredText = 0x0230F650;
constexpr u32 kHeldText = 3168;
constexpr u32 kGsRecords = 900, kRecords = 50, kRecordBytes = 6;
constexpr u32 kEntryBytes = 8, kListBytes = (kRecords + 1) * kEntryBytes;
constexpr u32 kTileFlags = 0x00, kTileNoPickup = 0x20;
constexpr u32 kFlagInUse = 0x01, kFlagNoStack = 0x02, kFlagVariant = 0x08, kFlagCondition27 = 0x20;
constexpr u32 kStackLimit = 99, kStackableBelow = 11, kValueClass = 6;
constexpr u32 kKeep = 9, kOutOfPlayBC = 7, kInteractTest = 1, kCondition27 = 27;
constexpr u32 kRecFlags = 0, kRecQuantity = 2, kRecId = 4;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
} // namespace

FEN_FUNC(PickUpTileObject) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kListBytes;
    r[10] = r[0]; // the entity
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(3);
    r[9] = r[0]; // its tile
    if (fen::Ld32(r, r[9] + kTrObject) == 0) goto done;
    FEN_CALL(CheckLeaderStateChange);
    FEN_CYCLES(2);
    if (r[0] != 0) goto done;
    r[0] = 0;
    r[1] = r[10];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(5);
    r[8] = fen::Ld32(r, r[10] + kEntData); // its data block
    if (fen::Ld8(r, r[8] + kDataLeader) != 0 || fen::Ld8(r, r[8] + kDataKeep) == 1) goto done;
    r[0] = r[8];
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(3);
    if (r[0] != 0 || fen::Ld8(r, r[8] + kDataByteBC) == kOutOfPlayBC) goto done;
    r[0] = fen::Ld32(r, r[9] + kTrObject);
    FEN_CALL(EntityDataBlock2);
    FEN_CYCLES(3);
    r[7] = r[0]; // the object record
    r[11] = fen::Ld8(r, r[8] + kDataSide);
    if (r[11] != 0) {
        FEN_CALL(IsGoalSecondObject);
        FEN_CYCLES(2);
        if (r[0] != 0) goto done;
    }
    FEN_CYCLES(4);
    if ((fen::Ld8(r, r[7] + kRecFlags) & kFlagNoStack) != 0 ||
        (r[11] == 0 && (fen::Ld16(r, r[9] + kTileFlags) & kTileNoPickup) != 0))
        goto done;
    r[0] = r[10];
    r[1] = kInteractTest;
    FEN_CALL(EntityStatus104Notice);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        r[1] = r[7];
        FEN_CALL_NTH(ShowMessageArg, 1);
        r[0] = 0;
        r[1] = r[10];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 2);
        FEN_CYCLES(2);
        r[0] = r[10];
        r[1] = fen::Ld32(r, kBlockedText);
        FEN_CALL_NTH(LogMessageById, 1);
        goto done;
    }
    if (r[11] == 0) {
        FEN_CYCLES(2);
        r[0] = static_cast<u32>(fen::LdS16(r, r[7] + kRecId));
        FEN_CALL(GameStateVeneerA);
        FEN_CYCLES(2);
        if (r[0] == kValueClass) {
            r[0] = fen::Ld32(r, kValueSound);
            FEN_CALL_NTH(PlaySoundId, 1);
            r[0] = r[10];
            r[1] = kCondition27;
            FEN_CALL(EntityHasConditionB);
            FEN_CYCLES(2);
            if (r[0] != 0) fen::St8(r, r[7] + kRecFlags, fen::Ld8(r, r[7] + kRecFlags) | kFlagCondition27);
            r[0] = r[7];
            FEN_CALL(GameRecCalc);
            FEN_CALL(GameSlotWordCall);
            r[0] = 0;
            r[1] = r[7];
            FEN_CALL_NTH(ShowMessageArg, 2);
            r[0] = r[10] + kEntTileX;
            r[1] = 1;
            FEN_CALL_NTH(TileEntityPairOp, 1);
            FEN_CYCLES(2);
            r[0] = r[10];
            r[1] = fen::Ld32(r, kValueText);
            FEN_CALL_NTH(LogMessageById, 2);
            goto done;
        }
    }
    {
        // The candidates: the player's records (when the list is open to this
        // side), then the held slot with index -1.
        FEN_CYCLES(6);
        const bool list = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kModeStatePool)) + kMsRunParam09) != 0 && r[11] == 0;
        r[6] = 0; // the count
        if (list) {
            r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kGameStatePool)) + kGsRecords);
            for (; r[6] < kRecords; r[6]++) {
                FEN_CYCLES(4);
                fen::St32(r, r[fen::SP] + kEntryBytes * r[6], r[0] + kRecordBytes * r[6]);
                fen::St32(r, r[fen::SP] + kEntryBytes * r[6] + 4, r[6]);
            }
        }
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kEntryBytes * r[6], r[8] + kDataHeldItem);
        fen::St32(r, r[fen::SP] + kEntryBytes * r[6] + 4, ~0u);
        r[6] += 1;
        const u32 objFlags = fen::Ld8(r, r[7] + kRecFlags);
        const u32 objId = static_cast<u32>(fen::LdS16(r, r[7] + kRecId));
        if (static_cast<s32>(objId) < static_cast<s32>(kStackableBelow) && (objFlags & kFlagNoStack) == 0) {
            r[4] = ~0u; // the best entry
            r[5] = ~0u; // its quantity
            for (r[3] = 0; r[3] < r[6]; r[3]++) {
                FEN_CYCLES(9);
                const u32 c = fen::Ld32(r, r[fen::SP] + kEntryBytes * r[3]);
                const u32 flags = fen::Ld8(r, c + kRecFlags), quantity = fen::Ld16(r, c + kRecQuantity);
                if ((flags & kFlagInUse) == 0 || (flags & kFlagNoStack) != 0) continue;
                if (static_cast<u32>(fen::LdS16(r, c + kRecId)) != objId) continue;
                if ((flags & kFlagVariant) != (objFlags & kFlagVariant) || quantity == kStackLimit) continue;
                if (static_cast<s32>(quantity) > static_cast<s32>(r[5])) {
                    r[4] = r[3];
                    r[5] = quantity;
                }
            }
            FEN_CYCLES(2);
            if (r[4] != ~0u) {
                FEN_CYCLES(8);
                const u32 c = fen::Ld32(r, r[fen::SP] + kEntryBytes * r[4]);
                const u32 sum = fen::Ld16(r, c + kRecQuantity) + fen::Ld16(r, r[7] + kRecQuantity);
                fen::St16(r, c + kRecQuantity, sum >= kStackLimit ? kStackLimit : sum);
                if ((objFlags & kFlagVariant) != 0)
                    fen::St8(r, c + kRecFlags, fen::Ld8(r, c + kRecFlags) | kFlagVariant);
                r[5] = fen::Ld32(r, r[fen::SP] + kEntryBytes * r[4] + 4); // its index
                FEN_CALL(GameRecsToParty);
                r[0] = 0;
                r[1] = r[7];
                FEN_CALL_NTH(ShowMessageArg, 3);
                r[0] = r[10] + kEntTileX;
                r[1] = 1;
                FEN_CALL_NTH(TileEntityPairOp, 2);
                FEN_CYCLES(2);
                r[0] = fen::Ld32(r, kStackSound);
                FEN_CALL_NTH(PlaySoundId, 2);
                FEN_CYCLES(3);
                r[0] = r[10];
                r[1] = static_cast<s32>(r[5]) < 0 ? kHeldText : fen::Ld32(r, kListText);
                FEN_CALL_NTH(LogMessageById, 3);
                goto done;
            }
        }
        if (list) {
            FEN_CALL(GameRecCapacity);
            r[6] = r[0];
        }
        for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[6]); r[5]++) {
            FEN_CYCLES(5);
            if ((fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kEntryBytes * r[5]) + kRecFlags) & kFlagInUse) == 0) break;
        }
    }
    r[0] = r[10];
    r[1] = r[7];
    r[2] = 1;
    FEN_CALL(GoalSecondObjectUse);
    FEN_CYCLES(2);
    if (r[0] != 0) goto done;
    if (r[5] == r[6]) {
        r[0] = 0;
        r[1] = r[7];
        FEN_CALL_NTH(ShowMessageArg, 4);
        FEN_CYCLES(2);
        r[0] = r[10];
        r[1] = fen::Ld32(r, kFullText);
        FEN_CALL_NTH(LogMessageById, 4);
        goto done;
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[11] != 0 ? kSideSound : kStackSound);
    FEN_CALL_NTH(PlaySoundId, 3);
    FEN_CYCLES(3);
    if (static_cast<s32>(fen::Ld32(r, r[fen::SP] + kEntryBytes * r[5] + 4)) < 0) {
        FEN_CYCLES(8);
        for (u32 at = 0; at < kItemRecordBytes; at += 2)
            fen::St16(r, r[8] + kDataHeldItem + at, fen::Ld16(r, r[7] + at));
        r[0] = r[10];
        FEN_CALL(EntityTurnUpkeep);
        r[0] = 0;
        r[1] = r[7];
        FEN_CALL_NTH(ShowMessageArg, 5);
        r[0] = r[10] + kEntTileX;
        r[1] = 1;
        FEN_CALL_NTH(TileEntityPairOp, 3);
        r[0] = r[10];
        r[1] = kHeldText;
        FEN_CALL_NTH(LogMessageById, 5);
        goto done;
    }
    r[0] = r[7];
    FEN_CALL(GoalObjectState);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[0] = r[7];
    FEN_CALL(TryAddGameRecord);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 0;
        r[1] = r[7];
        FEN_CALL_NTH(ShowMessageArg, 6);
        r[0] = r[10] + kEntTileX;
        r[1] = 1;
        FEN_CALL_NTH(TileEntityPairOp, 4);
        FEN_CYCLES(2);
        r[0] = r[10];
        r[1] = fen::Ld32(r, kListText);
        FEN_CALL_NTH(LogMessageById, 6);
        r[0] = r[7];
        r[1] = r[4];
        FEN_CALL(GoalObjectAction);
    } else {
        r[0] = 0;
        r[1] = r[10];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 3);
        FEN_CYCLES(2);
        r[0] = r[10];
        r[1] = fen::Ld32(r, kNotStoredText);
        FEN_CALL_NTH(LogMessageById, 7);
    }
done:
    FEN_CYCLES(3);
    r[fen::SP] += kListBytes;
    FEN_POP_RETURN(kSaved);
}
