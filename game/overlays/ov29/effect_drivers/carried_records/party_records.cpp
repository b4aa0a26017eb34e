// The game's records in their three places: the 50 persistent game records,
// the carried record of each roster record and of each party entity's data
// block. Copies between the party and the persistent records, releases by
// flag mask, the record update over every place, the settlement at the
// mode's set-up, a random pick with its mark, a new record's mark and value
// index, and the usability tests of the leader's selected record.
#include "game/declarations/hooks.h"
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kHolderTablePool = 0x02346F10, kThresholdTablePool = 0x02346884;
constexpr u32 kMsPartyCarried = kMsEntityData + kDataHeldItem; // carried record of party block 0
constexpr u32 kRecMarked = 0x08, kRecRemove = 0x02, kRecMark2 = 0x04;
constexpr u32 kSettledId = 183, kUpdateArgument = 85, kEntitySlotsHeld = kEntitySlots;
constexpr u32 kRosterCarried = 0x3E, kRosterCarriedHolder = 0x3F, kRosterCarriedId = 0x42, kRosterIndex = 0x08,
              kRosterRecords = 4;
constexpr u32 kMsMarkPercent = 0x286BC, kMsValueBase = 0x286C9;
constexpr u32 kValueFactorLow = 5, kValueFactorHigh = 40, kValueIdClass = 6, kIndexPasses = 199;
constexpr u32 kSelectorArgument = 10, kGlobalByteAll = 144, kPartyIdClass = 5;

u32 Recs(u32* r) { return fen::Ld32(r, gamestate::GameStateAddress(r) + gamestate::kCurrentArray); }
u32 Rec(u32* r, u32 i) { return Recs(r) + kGameRecBytes * i; }
u32 PartyEntity(u32* r, u32 i) { return fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * i); }
void CopyRecord(u32* r, u32 to, u32 from) {
    for (u32 b = 0; b < kGameRecBytes; b += 2) fen::St16(r, to + b, fen::Ld16(r, from + b));
}

// GameStateVeneerB(record, 85, 0) with the record's holder byte kept.
fen::Flow Update85(fen::Frame& f, u32* r, u32 record, bool markName, u32 nth) {
    FEN_CYCLES(5);
    r[7] = record;
    r[8] = fen::Ld8(r, r[7] + kGameRecOwner);
    r[0] = r[7];
    r[1] = kUpdateArgument;
    r[2] = 0;
    FEN_CALL_NTH(GameStateVeneerB, nth);
    if (markName) {
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL(ProgressMarkId);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[7] + kGameRecOwner, r[8]);
    return fen::Flow::Next;
}

fen::Flow RedrawParty(fen::Frame& f, u32* r) {
    FEN_CALL(GameRecsCall);
    FEN_CALL(RefreshPartyAndFlag65);
    return fen::Flow::Next;
}
} // namespace

// The carried record of data block r0 stored into the first free game record
// among the first GameRecCapacity ones, with the block's holder byte; 0 when
// stored, 1 when none was free.
FEN_FUNC(PartyRecordSync) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(2);
    r[6] = r[0];
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[6]); r[5]++) {
        FEN_CYCLES(4);
        if ((fen::Ld8(r, Rec(r, r[5]) + kGameRecFlags) & kIrInUse) == 0) break;
    }
    FEN_CYCLES(2);
    if (static_cast<s32>(r[5]) >= static_cast<s32>(r[6])) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    FEN_CALL(PartySlotHolderByte);
    FEN_CYCLES(12);
    fen::St8(r, r[4] + kDataHeldItem + kGameRecOwner, r[0]);
    r[6] = Rec(r, r[5]);
    CopyRecord(r, r[6], r[4] + kDataHeldItem);
    r[0] = r[4] + kDataHeldItem;
    FEN_CALL(ProgressMarkId);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The holder byte of the party slot whose data block r0 is (0 for any other
// block and for a block of side 1).
FEN_FUNC(PartySlotHolderByte) {
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0] + kDataSide) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    for (r[1] = 0; r[1] < kPartySlots; r[1]++) {
        FEN_CYCLES(4);
        if (r[0] == ModeState(r) + kMsEntityData + kDataBytes * r[1]) {
            r[0] = fen::Ld8(r, fen::Ld32(r, kHolderTablePool) + r[1]);
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// The party slot 0-3 whose carried record lies at r0, else -1.
FEN_FUNC(PartySlotOfCarriedRecord) {
    FEN_CYCLES(3);
    for (r[1] = 0; r[1] < kPartySlots; r[1]++) {
        FEN_CYCLES(4);
        if (r[0] == ModeState(r) + kMsPartyCarried + kDataBytes * r[1]) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    r[0] = 0xFFFFFFFF;
    FEN_RETURN_LR();
}

// Every held game record copied into its holder's carried record; one whose
// holder entity does not exist is detached. A holder byte past the entity
// table names no entity.
FEN_FUNC(GameRecsToParty) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[4] = 0; r[4] < gamestate::kArrayRecords; r[4]++) {
        FEN_CYCLES(6);
        r[5] = Rec(r, r[4]);
        r[1] = fen::Ld8(r, r[5] + kGameRecOwner);
        if ((fen::Ld8(r, r[5] + kGameRecFlags) & kIrInUse) == 0 || r[1] == 0) continue;
        r[6] = r[1] <= kEntitySlotsHeld ? PartyEntity(r, r[1] - 1) : 0;
        r[0] = r[6];
        FEN_CALL(EntityExists_at_02345698);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            FEN_CYCLES(6);
            CopyRecord(r, fen::Ld32(r, r[6] + kEntData) + kDataHeldItem, r[5]);
        } else {
            r[0] = r[5];
            FEN_CALL(GameRecClearMarks);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The game records handed on and the party's panels refreshed.
FEN_FUNC(RedrawAfterPartyChange) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_DO(RedrawParty(f, r));
    FEN_POP_RETURN(0);
}

// Every used game record with a flag of mask r0 cleared, its roster copy
// handed back first.
FEN_FUNC(GameRecsReleaseByMask) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[4] = 0; r[4] < gamestate::kArrayRecords; r[4]++) {
        FEN_CYCLES(5);
        r[5] = Rec(r, r[4]);
        r[0] = fen::Ld8(r, r[5] + kGameRecFlags);
        if ((r[0] & kIrInUse) == 0 || (r[0] & r[6]) == 0) continue;
        r[0] = fen::Ld8(r, r[5] + kGameRecOwner);
        r[1] = 0;
        FEN_CALL(RosterTeamHeldReturnAt);
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(GameRecClear);
    }
    FEN_DO(RedrawParty(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The record update 85 on every updatable carried record: the party's, the
// roster's, the persistent ones; every holder byte kept.
FEN_FUNC(CarriedRecordsUpdate85) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(4);
        r[5] = PartyEntity(r, r[4]);
        r[0] = r[5];
        FEN_CALL(EntityExists_at_02345698);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[6] = fen::Ld32(r, r[5] + kEntData) + kDataHeldItem;
        r[0] = r[6];
        FEN_CALL_NTH(GameRecMarkedInRange, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(Update85(f, r, r[6], false, 1));
    }
    for (r[4] = 0; r[4] < kRosterRecords; r[4] = (r[4] + 1) & 0xFFFF) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(3);
        r[5] = r[0];
        if ((fen::Ld8(r, r[5]) & 3) != 3) continue;
        r[0] = fen::LdS16(r, r[5] + kRosterIndex);
        FEN_CALL(RosterIndexValid);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[5] + kRosterCarried;
        FEN_CALL_NTH(GameRecMarkedInRange, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(Update85(f, r, r[5] + kRosterCarried, false, 2));
    }
    for (r[4] = 0; r[4] < gamestate::kArrayRecords; r[4]++) {
        FEN_CYCLES(3);
        r[0] = Rec(r, r[4]);
        FEN_CALL_NTH(GameRecMarkedInRange, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(Update85(f, r, Rec(r, r[4]), true, 3));
    }
    FEN_DO(RedrawParty(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// 1 when a used game record, or a party entity's used carried record, has a
// flag of mask r0 (the records handed on between the two scans).
FEN_FUNC(RecordFlagMaskAny) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[4] = 0; r[4] < gamestate::kArrayRecords; r[4]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, Rec(r, r[4]) + kGameRecFlags);
        if ((r[0] & kIrInUse) && (r[0] & r[6])) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_DO(RedrawParty(f, r));
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(4);
        r[5] = PartyEntity(r, r[4]);
        r[0] = r[5];
        FEN_CALL(EntityExists_at_02345698);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[0] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataHeldItem + kGameRecFlags);
        if ((r[0] & kIrInUse) && (r[0] & r[6])) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Every used game record unmarked; records of id 183 turned into their
// value for the slot word and cleared (with the holder's roster copy of 183),
// records with bit 1 cleared.
FEN_FUNC(GameRecsSettle183) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[4] = 0; r[4] < gamestate::kArrayRecords; r[4]++) {
        FEN_CYCLES(4);
        r[5] = Rec(r, r[4]);
        if ((fen::Ld8(r, r[5] + kGameRecFlags) & kIrInUse) == 0) continue;
        FEN_CYCLES(4);
        fen::St8(r, r[5] + kGameRecFlags, fen::Ld8(r, r[5] + kGameRecFlags) & ~kRecMarked);
        if (fen::LdS16(r, r[5] + kGameRecId) == kSettledId) {
            r[0] = r[5];
            FEN_CALL(GameRecCalc);
            FEN_CALL(GameSlotWordCall);
            FEN_CYCLES(3);
            r[0] = fen::Ld8(r, r[5] + kGameRecOwner);
            if (r[0] != 0) {
                r[0] = fen::Sext16(r[0] - 1);
                FEN_CALL(StateRecord104At);
                FEN_CYCLES(4);
                r[6] = r[0] + kRosterCarried;
                if ((fen::Ld8(r, r[6]) & kIrInUse) && fen::LdS16(r, r[0] + kRosterCarriedId) == kSettledId) {
                    r[0] = r[6];
                    FEN_CALL_NTH(GameRecClear, 1);
                }
            }
            FEN_CYCLES(2);
            r[0] = r[5];
            FEN_CALL_NTH(GameRecClear, 2);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kGameRecFlags) & kRecRemove) {
            r[0] = r[5];
            FEN_CALL_NTH(GameRecClear, 3);
        }
    }
    FEN_CALL(GameRecsCall);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The settlement with the party refreshed, then the roster's carried
// records unmarked and their id 183 settled.
FEN_FUNC(RecordsSettleWithRoster) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(GameRecsSettle183);
    FEN_DO(RedrawParty(f, r));
    for (r[4] = 0; r[4] < kRosterRecords; r[4] = (r[4] + 1) & 0xFFFF) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(5);
        r[5] = r[0];
        if ((fen::Ld8(r, r[5]) & kIrInUse) == 0 || (fen::Ld8(r, r[5] + kRosterCarried) & kIrInUse) == 0) continue;
        fen::St8(r, r[5] + kRosterCarried, fen::Ld8(r, r[5] + kRosterCarried) & ~kRecMarked);
        if (fen::LdS16(r, r[5] + kRosterCarriedId) != kSettledId) continue;
        r[0] = r[5] + kRosterCarried;
        FEN_CALL(GameRecCalc);
        FEN_CALL(GameSlotWordCall);
        FEN_CYCLES(2);
        r[0] = r[5] + kRosterCarried;
        FEN_CALL(GameRecClear);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// The settlement, then every mark of the roster's and the persistent records
// cleared.
FEN_FUNC(RecordsSettleClearBit3) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(GameRecsSettle183);
    FEN_CALL(RosterTeamHeldBit3Clear);
    FEN_CALL(GameRecsClearBit3);
    FEN_POP_RETURN(0);
}

// Bit 2 cleared on every used game record.
FEN_FUNC(GameRecsClearBit2) {
    FEN_CYCLES(3);
    for (r[1] = 0; r[1] < gamestate::kArrayRecords; r[1]++) {
        FEN_CYCLES(5);
        r[2] = Rec(r, r[1]);
        r[0] = fen::Ld8(r, r[2] + kGameRecFlags);
        if ((r[0] & (kIrInUse | kRecMark2)) == (kIrInUse | kRecMark2))
            fen::St8(r, r[2] + kGameRecFlags, r[0] & ~kRecMark2);
    }
    FEN_RETURN_LR();
}

// A random used, unmarked game record (not one of a listed id that has a
// holder, list r0 ended by 0) marked, with its holder's carried record; its
// id, or 0 when none qualifies.
FEN_FUNC(GameRecPickRandom) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4 * gamestate::kArrayRecords;
    r[6] = r[0];
    r[7] = 0;
    for (r[4] = 0; r[4] < gamestate::kArrayRecords; r[4] = (r[4] + 1) & 0xFFFF) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(GameRecAt);
        FEN_CYCLES(3);
        r[5] = r[0];
        bool excluded = false;
        if (r[6] != 0) {
            for (r[2] = r[6];; r[2] += 2) {
                FEN_CYCLES(5);
                r[3] = fen::LdS16(r, r[2]);
                if (r[3] == 0) break;
                if (r[3] == fen::LdS16(r, r[5] + kGameRecId) && fen::Ld8(r, r[5] + kGameRecOwner) != 0) {
                    excluded = true;
                    break;
                }
            }
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, r[5] + kGameRecFlags);
        if (!excluded && (r[0] & kIrInUse) && !(r[0] & kRecMarked)) {
            fen::St32(r, r[fen::SP] + 4 * r[7], r[5]);
            r[7] += 1;
        }
    }
    FEN_CYCLES(2);
    if (r[7] == 0) {
        r[0] = 0;
        r[fen::SP] += 4 * gamestate::kArrayRecords;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(StreamRand16);
    FEN_CYCLES(2);
    r[1] = r[7];
    FEN_CALL(HookDivS32);
    FEN_CYCLES(10);
    r[5] = fen::Ld32(r, r[fen::SP] + 4 * fen::Sext16(r[1]));
    fen::St8(r, r[5] + kGameRecFlags, fen::Ld8(r, r[5] + kGameRecFlags) | kRecMarked);
    r[1] = fen::Ld8(r, r[5] + kGameRecOwner);
    if (r[1] != 0) {
        r[2] = ModeState(r) + kMsPartyCarried + kDataBytes * (r[1] - 1);
        if (fen::Ld8(r, r[2]) & kIrInUse) fen::St8(r, r[2], fen::Ld8(r, r[2]) | kRecMarked);
    }
    r[0] = fen::LdS16(r, r[5] + kGameRecId);
    r[fen::SP] += 4 * gamestate::kArrayRecords;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Record r0 initialised with id r1 (r2 passed on), marked by mode r3 (1
// always, 0 by the mode's percentage, else never; never for ids 0 and 183),
// and given a random value index when the id's class is 6.
FEN_FUNC(GameRecInitRandom) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[3];
    r[3] = 0;
    FEN_CALL(GameStateVeneerJ);
    FEN_CYCLES(3);
    r[7] = 0;
    r[0] = r[5];
    FEN_CALL(IdNot0Or183);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        if (r[6] == 1) {
            r[7] = 1;
        } else if (r[6] == 0) {
            r[0] = 100;
            FEN_CALL(StreamRandBelow);
            FEN_CYCLES(3);
            if (static_cast<s32>(r[0]) < static_cast<s32>(fen::Ld8(r, ModeState(r) + kMsMarkPercent))) r[7] = 1;
        }
    }
    FEN_CYCLES(3);
    if (r[7] == 1) fen::St8(r, r[4] + kGameRecFlags, fen::Ld8(r, r[4] + kGameRecFlags) | kRecMarked);
    r[0] = r[5];
    FEN_CALL(GameStateVeneerA);
    FEN_CYCLES(3);
    if (r[0] == kValueIdClass) {
        FEN_CYCLES(5);
        r[1] = fen::Ld8(r, ModeState(r) + kMsValueBase) *
               (fen::Ld32(r, ModeState(r) + kMsRunParamAC) == 0 ? kValueFactorLow : kValueFactorHigh);
        r[0] = r[4];
        FEN_CALL(GameRecTableIndexRandom);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The value halfword of record r0: a random index 0..99, halved until its
// threshold word is at most r1 (1 after 200 passes).
FEN_FUNC(GameRecTableIndexRandom) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = 100;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(2);
    for (r[2] = 0;; r[2]++) {
        FEN_CYCLES(6);
        if (static_cast<s32>(r[2]) > static_cast<s32>(kIndexPasses)) {
            fen::St16(r, r[4] + kGameRecValue, 1);
            FEN_POP_RETURN(kR4 | kR5);
        }
        if (static_cast<s32>(fen::Ld32(r, fen::Ld32(r, kThresholdTablePool) + 4 * r[0])) <= static_cast<s32>(r[5])) {
            fen::St16(r, r[4] + kGameRecValue, r[0]);
            FEN_POP_RETURN(kR4 | kR5);
        }
        r[0] = fen::DivPow2(r[0], 1);
    }
}

// 1 when the leader's selected record may be used on entity r0.
FEN_FUNC(SelectedRecordUsable) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(1);
    r[6] = r[0];
    FEN_CALL(ModeGlobalConstant);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[6];
    r[2] = kSelectorArgument;
    FEN_CALL(ResolveItemRef);
    FEN_CYCLES(1);
    r[5] = r[0];
    FEN_CALL(ModeGlobalByte);
    FEN_CYCLES(2);
    if (r[0] >= kGlobalByteAll) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    FEN_CALL(ItemClassValue);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld8(r, r[5] + kGameRecFlags) & kRecMarked) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    FEN_CALL(RecordUsableByParty);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[4];
    FEN_CALL(EntityStatusD8Is6);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 0 : 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 unless record r0's id is of class 5 and no party member may take it (its
// kind lists, the gates, the known action and status 250 decide).
FEN_FUNC(RecordUsableByParty) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = fen::LdS16(r, r[0] + kGameRecId);
    r[0] = r[4];
    FEN_CALL(GameStateVeneerA);
    FEN_CYCLES(2);
    if (r[0] != kPartyIdClass) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[4];
    FEN_CALL(Rec16Half8CurU);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(IdInListA);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    for (r[6] = 0; r[6] < kPartySlots; r[6]++) {
        FEN_CYCLES(4);
        r[7] = PartyEntity(r, r[6]);
        r[0] = r[7];
        FEN_CALL(EntityExists_at_02345698);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[0] = r[5];
        r[1] = fen::LdS16(r, fen::Ld32(r, r[7] + kEntData) + kDataId);
        FEN_CALL(KindListsHaveId);
        FEN_CYCLES(2);
        r[8] = r[0];
        r[0] = r[7];
        FEN_CALL(EntityTargetOrStatusGate);
        FEN_CYCLES(3);
        if (r[0] != 0) r[8] = 0;
        r[0] = r[7];
        r[1] = r[5];
        FEN_CALL(EntityHasActionId);
        FEN_CYCLES(3);
        if (r[0] != 0) r[8] = 0;
        r[0] = r[7];
        FEN_CALL(Kind1HasStatus250);
        FEN_CYCLES(3);
        if (r[0] != 0) r[8] = 0;
        if (r[8] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
