// An entity's four action slots and its held record: counts and a random
// pick over the slots in use, the use of the slot that holds an id, the held
// record's entry in a game table, the checks before a record is used, and
// the report of what a target holds.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSlotInUse = 1;

constexpr u32 kHeldTablePool = 0x0231AF08, kHeldEntryBytes = 6;
constexpr u32 kTileByteTablePool = 0x0231AF20;

constexpr u32 kBlockedText = 0x0231D52C, kClassRefusedText = 0x0231D530;
constexpr u32 kRecordBlocked = 0x08, kRecordClassCheck = 1;

constexpr s32 kRangeLow = 69, kRangeHigh = 138;
constexpr u32 kExclusionListPool = 0x0231E9EC;

constexpr u32 kHeldReportText = 0x0231B190, kKindReportText = 0x0231B18C, kReportNameSlot = 1, kReportArgSlot = 2;
} // namespace

// The id of a random action slot in use of entity r0, 0 when none is.
FEN_FUNC(RandomUsedActionSlotId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[3] = fen::Ld32(r, r[0] + kEntData) + kDataObjects;
    r[4] = 0;
    for (r[2] = 0; r[2] < kObjectEntries; r[2]++) {
        FEN_CYCLES(4);
        if ((fen::Ld8(r, r[3] + kObjectEntryBytes * r[2] + kEeFlags) & kSlotInUse) == 0) continue;
        fen::St16(r, r[fen::SP] + 2 * r[4], fen::Ld16(r, r[3] + kObjectEntryBytes * r[2] + kEeEffectId));
        r[4]++;
    }
    FEN_CYCLES(2);
    if (r[4] == 0) {
        r[0] = 0;
    } else {
        r[0] = r[4];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(3);
        r[0] = fen::Ld16(r, r[fen::SP] + 2 * (r[0] & 0xFFFF));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The number of action slots in use of entity r0.
FEN_FUNC(CountUsedActionSlots) {
    FEN_CYCLES(4);
    r[3] = fen::Ld32(r, r[0] + kEntData) + kDataObjects;
    r[0] = 0;
    for (r[2] = 0; r[2] < kObjectEntries; r[2]++) {
        FEN_CYCLES(4);
        if ((fen::Ld8(r, r[3] + kObjectEntryBytes * r[2] + kEeFlags) & kSlotInUse) != 0) r[0] = (r[0] + 1) & 0xFFFF;
    }
    FEN_RETURN_LR();
}

// The entry of the held record's id in the game's table, 0 when it has none.
FEN_FUNC(HeldRecordTableEntry) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityIsKind1_at_0231A9D4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[1] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataHeldItem + kGameRecId);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[2] = fen::Ld32(r, kHeldTablePool);
    for (;;) {
        FEN_CYCLES(4);
        r[3] = fen::LdS16(r, r[2]);
        if (r[3] == 0) {
            r[0] = 0;
            break;
        }
        if (r[3] == r[1]) {
            r[0] = r[2];
            break;
        }
        r[2] += kHeldEntryBytes;
    }
    FEN_POP_RETURN(kR4);
}

// The byte of the game's table at ActionTileCheck(r0).
FEN_FUNC(ActionTileByteLookup) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, kTileByteTablePool) + r[0]);
    FEN_POP_RETURN(0);
}

// Entity r0 uses its action slot that holds id r1; with r2 set and no such
// slot, slot 0 is made to hold it first.
FEN_FUNC(UseActionSlotById) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(EntityIsKind1_at_0231A9D4);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(FindActionRecordById);
    FEN_CYCLES(3);
    r[1] = r[0];
    if (r[6] != 0 && static_cast<s32>(r[1]) < 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kEntData) + kDataAction;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(PresetAction21);
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kEntData) + kDataObjects;
        fen::St8(r, r[0] + kEeFlags, 1);
        fen::St16(r, r[0] + kEeState, 0);
        fen::St16(r, r[0] + kEeEffectId, r[5]);
        fen::St8(r, r[0] + kEeUses, 1);
        fen::St8(r, r[0] + kEeBonus, 0);
        r[1] = 0;
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[2] = 1;
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL(ResolveSlotEffect);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when entity r0 may use record r1; 0 after the text that says why not.
FEN_FUNC(RecordUseAllowedCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if ((fen::Ld8(r, r[5] + kGameRecFlags) & kRecordBlocked) != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[5];
        FEN_CALL(ShowMessageArg);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kBlockedText);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataStatusF3) == kRecordClassCheck) {
        r[0] = fen::LdS16(r, r[5] + kGameRecId);
        FEN_CALL(Rec16IsClass2or3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = 0;
            r[1] = r[4];
            r[2] = 0;
            FEN_CALL(FormatEntityName);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kClassRefusedText);
            FEN_CALL_NTH(LogMessageIfSeen, 2);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 for a record id r0 in 69..138 that the game state allows and the
// exclusion list does not hold.
FEN_FUNC(RecordIdInRangeCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (static_cast<s32>(r[4]) < kRangeLow || static_cast<s32>(r[4]) > kRangeHigh) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GameStateVeneerC);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[1] = fen::Ld32(r, kExclusionListPool);
    for (;;) {
        FEN_CYCLES(4);
        r[2] = fen::LdS16(r, r[1]);
        if (r[2] == 0) {
            r[0] = 1;
            break;
        }
        if (r[2] == r[4]) {
            r[0] = 0;
            break;
        }
        r[1] += 2;
    }
    FEN_POP_RETURN(kR4);
}

// User r0 of side 0 learns what target r1 of another side holds: its held
// record, or that its kind carries something.
FEN_FUNC(ReportTargetHeldRecord) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(EntityExists_at_0231B194, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_0231B194, 2);
    FEN_CYCLES(3);
    if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(GlobalEntityIfPresent);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (r[0] == r[5] || fen::Ld8(r, r[6] + kDataSide) == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld16(r, r[6] + kDataHeldItem + kGameRecId) != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL_NTH(PlayEffect4, 1);
        r[0] = kReportNameSlot;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 1);
        r[0] = kReportArgSlot;
        r[1] = r[6] + kDataHeldItem;
        FEN_CALL(ShowMessageArg);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kHeldReportText);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
    } else {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[6] + kDataId);
        r[1] = r[fen::SP];
        FEN_CALL(KindDefHalves60Copy);
        // The third and fourth of the kind's four values.
        FEN_CYCLES(4);
        if (static_cast<s32>(fen::LdS16(r, r[fen::SP] + 4)) > 0 ||
            static_cast<s32>(fen::LdS16(r, r[fen::SP] + 6)) > 0) {
            r[0] = r[4];
            FEN_CALL_NTH(PlayEffect4, 2);
            r[0] = kReportNameSlot;
            r[1] = r[5];
            r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 2);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, kKindReportText);
            FEN_CALL_NTH(LogMessageIfSeen2, 2);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
