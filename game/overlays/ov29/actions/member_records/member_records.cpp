// A record applied to a party member the leader chooses: the record's value
// put into the member's action slots, the member named for action 53, or the
// member action menu run in a loop; each marks the party for the chooser
// first.
#include "game/declarations/ov31.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kKindListMarkedTextPool = 0x0231DBE0, kKindListListedTextPool = 0x0231DBE4,
              kKindListMsPool = 0x0231DBE8, kKindListSpendPool = 0x0231DBEC;
constexpr u32 kRosterMarkedTextPool = 0x0231DD50, kRosterMsPool = 0x0231DD54, kRosterClosedTextPool = 0x0231DD58,
              kRosterSpendPool = 0x0231DD5C;
constexpr u32 kMenuMarkedTextPool = 0x0231E04C, kMenuMsPool = 0x0231E050, kMenuRecordIdPool = 0x0231E054,
              kMenuConfirmTextPool = 0x0231E058;
constexpr u32 kRecMarked = 0x08;
constexpr u32 kExcludedBC = 7, kRosterSlots = 4;
constexpr u32 kMsAction53Open = 0x75C;
constexpr u32 kActionRecordBytes = 20, kRemoveValue = 110, kMenuAction = 44;
constexpr u32 kCodeSort = 29, kCodeExclusive = 30, kCodeToggle = 31, kCodeJoin = 32, kCodeSplit = 33,
              kCodeExclusiveB = 51;
constexpr u32 kScreenMenu = 11, kScreenPlain = 0;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr;

enum class Marking { KindList, Roster, Menu };

u32 ModeStateVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

// OpenMessageBoxA (0, the text of `pool`, 1).
fen::Flow Box(fen::Frame& f, u32* r, u32 pool, u32 nth) {
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = fen::Ld32(r, pool);
    r[2] = 1;
    FEN_CALL_NTH(OpenMessageBoxA, nth);
    return fen::Flow::Next;
}

// The chooser flag of every valid party member: the start value, then 0 for
// each test of the marking that holds. r4 leader, r6 the record's value,
// `ms` the ModeState block.
fen::Flow MarkParty(fen::Frame& f, u32* r, Marking marking, u32 ms) {
    for (r[7] = 0; r[7] < kPartySlots; r[7]++) {
        FEN_CYCLES(4);
        r[8] = fen::Ld32(r, ms + kMsEntityPtrTable + 4 * r[7]);
        r[0] = r[8];
        FEN_CALL_NTH(EntityExists_at_0231CBC8, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[9] = fen::Ld32(r, r[8] + kEntData);
        u32 flag = 1;
        if (marking == Marking::KindList) {
            r[0] = r[6];
            r[1] = fen::LdS16(r, r[9] + kDataId);
            FEN_CALL(KindListsHaveId);
            flag = r[0];
            r[0] = r[8];
            r[1] = r[6];
            FEN_CALL(EntityHasActionId);
            if (r[0] != 0) flag = 0;
            r[0] = r[8];
            FEN_CALL(EntityTargetOrStatusGate);
            if (r[0] != 0) flag = 0;
        } else if (marking == Marking::Roster) {
            FEN_CYCLES(3);
            const s32 member = static_cast<s32>(fen::LdS16(r, r[9] + kDataMember));
            if (member >= static_cast<s32>(kRosterSlots)) {
                flag = 0;
            } else {
                r[0] = static_cast<u32>(member);
                FEN_CALL(StateRecord104At);
                r[0] = fen::LdS16(r, r[0] + 8);
                FEN_CALL(PoolVeneer9C34);
                if (r[0] != 0) flag = 0;
            }
            r[0] = r[8];
            r[1] = 0;
            FEN_CALL(EntityStatusGate);
            if (r[0] != 0) flag = 0;
        } else {
            r[0] = r[8];
            r[1] = 0;
            FEN_CALL(EntityStatusGateB);
            if (r[0] != 0) flag = 0;
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[9] + kDataByteBC) == kExcludedBC) flag = 0;
        r[0] = r[9];
        FEN_CALL(EntityHasStatus250);
        FEN_CYCLES(3);
        if (r[0] != 0) flag = 0;
        if (marking == Marking::Roster && fen::Ld8(r, r[9] + kDataLeader) != 0) flag = 0;
        fen::St8(r, r[9] + kDataChoiceFlag, flag);
    }
    return fen::Flow::Next;
}

// ChoosePartyMember (0, 1, 0, mode) into r0, then the validity copy on it.
fen::Flow Choose(fen::Frame& f, u32* r, u32 mode) {
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = 1;
    r[2] = 0;
    r[3] = mode;
    FEN_CALL_OVERLAY(ChoosePartyMember);
    r[7] = r[0];
    FEN_CALL_NTH(EntityExists_at_0231CBC8, 2);
    return fen::Flow::Next;
}

// TransformItemByRef (leader r4, reference 0, the value of `pool`).
fen::Flow Spend(fen::Frame& f, u32* r, u32 pool) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 0;
    r[2] = fen::Ld32(r, pool);
    FEN_CALL(TransformItemByRef);
    return fen::Flow::Next;
}
} // namespace

// r0 leader, r1 record (action 16): the record's value put into the action
// slots of a member whose kind lists hold it.
FEN_FUNC(UseRecOnMemberByKindList) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::LdS16(r, r[5] + kGameRecId);
    FEN_CALL(Rec16Half8CurU);
    FEN_CYCLES(3);
    r[6] = r[0];
    if ((fen::Ld8(r, r[5]) & kRecMarked) != 0) {
        FEN_DO(Box(f, r, kKindListMarkedTextPool, 1));
        r[0] = 0;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[0] = fen::LdS16(r, r[5] + kGameRecId);
    FEN_CALL(IdInListA);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(Box(f, r, kKindListListedTextPool, 2));
        r[0] = 0;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    FEN_DO(MarkParty(f, r, Marking::KindList, ModeStateVia(r, kKindListMsPool)));
    FEN_DO(Choose(f, r, 0));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved & ~kLr);
    r[0] = r[7];
    r[1] = r[5];
    FEN_CALL(ObjectEffectFromEntityB);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(AddListEntryById);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved & ~kLr);
    FEN_DO(Spend(f, r, kKindListSpendPool));
    r[0] = 1;
    FEN_POP_RETURN(kSaved & ~kLr);
}

// r0 leader, r1 record (action 53): the member chosen by its roster record is
// kept for the action.
FEN_FUNC(UseRecOnMemberByRoster) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    if ((fen::Ld8(r, r[5]) & kRecMarked) != 0) {
        FEN_DO(Box(f, r, kRosterMarkedTextPool, 1));
        r[0] = 0;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, ModeStateVia(r, kRosterMsPool) + kMsAction53Open) == 0) {
        FEN_DO(Box(f, r, kRosterClosedTextPool, 2));
        r[0] = 0;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    FEN_DO(MarkParty(f, r, Marking::Roster, ModeStateVia(r, kRosterMsPool)));
    FEN_DO(Choose(f, r, 1));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved & ~kLr);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ObjectEffectFromEntityB);
    FEN_CYCLES(3);
    fen::St32(r, ModeStateVia(r, kRosterMsPool) + kMsLeaderChange, r[7]);
    FEN_DO(Spend(f, r, kRosterSpendPool));
    r[0] = 1;
    FEN_POP_RETURN(kSaved & ~kLr);
}

// r0 leader, r1 record (action 44): the member action menu in a loop; 1 when
// an entry of code 32 was carried out, the record then spent.
FEN_FUNC(RecMemberActionMenu) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kR10 | kR11);
    r[fen::SP] -= 4 + kActionRecordBytes; // the chosen member, then the saved action record
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    r[10] = 0; // changed
    if ((fen::Ld8(r, r[5]) & kRecMarked) != 0) {
        FEN_DO(Box(f, r, kMenuMarkedTextPool, 1));
        r[0] = 0;
        r[fen::SP] += 4 + kActionRecordBytes;
        FEN_POP_RETURN((kSaved | kR10 | kR11) & ~kLr);
    }
    FEN_DO(MarkParty(f, r, Marking::Menu, ModeStateVia(r, kMenuMsPool)));
    FEN_DO(Choose(f, r, 0));
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP], r[7]);
    if (r[0] == 0) {
        r[fen::SP] += 4 + kActionRecordBytes;
        FEN_POP_RETURN((kSaved | kR10 | kR11) & ~kLr);
    }
    FEN_CYCLES(4);
    r[9] = fen::Ld32(r, r[4] + kEntData) + kDataAction; // the leader's action record
    for (u32 h = 0; h < kActionRecordBytes; h += 2) fen::St16(r, r[fen::SP] + 4 + h, fen::Ld16(r, r[9] + h));
    r[11] = fen::Ld32(r, kMenuRecordIdPool);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = r[9];
        FEN_CALL(ClearActionRecord);
        const bool special = fen::LdS16(r, r[5] + kGameRecId) == r[11];
        r[fen::SP] -= 4;
        fen::OutArg(r, 0, 1);
        r[0] = r[fen::SP] + 4;
        r[1] = 1;
        r[2] = 0;
        r[3] = 0;
        if (special)
            FEN_CALL_OVERLAY(RunMemberMovesScreenB);
        else
            FEN_CALL_OVERLAY(RunMemberMovesScreenA);
        r[fen::SP] += 4;
        FEN_CYCLES(2);
        if (r[0] != 0) {
            if (r[10] == 0) break;
            FEN_CYCLES(6);
            r[fen::SP] -= 4;
            fen::OutArg(r, 0, special ? 1 : 0);
            r[0] = 0;
            r[1] = fen::Ld32(r, kMenuConfirmTextPool);
            r[2] = special ? 1 : 0;
            r[3] = 0;
            FEN_CALL(ShowMessageBoxById);
            r[fen::SP] += 4;
            FEN_CYCLES(2);
            if (r[0] == 1) {
                if (special) {
                    r[0] = kScreenPlain;
                    FEN_CALL_NTH(SetScreenMode, 1);
                }
                break;
            }
        }
        FEN_CYCLES(3);
        const u32 code = fen::Ld16(r, r[9]);
        if (code == kCodeSort) {
            r[0] = r[9];
            FEN_CALL_OVERLAY(ShowMoveInList);
            continue;
        }
        if (code != kCodeExclusive && code != kCodeExclusiveB && code != kCodeToggle && code != kCodeJoin &&
            code != kCodeSplit)
            continue;
        r[0] = kScreenMenu;
        FEN_CALL_NTH(SetScreenMode, 2);
        FEN_CYCLES(2);
        r[0] = r[9];
        r[1] = 0;
        if (code == kCodeExclusive || code == kCodeExclusiveB) {
            FEN_CALL_OVERLAY(ToggleMoveMark);
        } else if (code == kCodeToggle) {
            FEN_CALL_OVERLAY(ToggleMoveSwitch);
        } else if (code == kCodeJoin) {
            FEN_CALL_OVERLAY(JoinNextMoveSlot);
            r[0] = 1;
            FEN_CALL_NTH(ClearEntityActionRecord, 1);
            r[10] = 1;
        } else {
            FEN_CALL_OVERLAY(SplitMoveChain);
            r[0] = 1;
            FEN_CALL_NTH(ClearEntityActionRecord, 2);
        }
    }
    FEN_CYCLES(2);
    if (r[10] != 0) {
        FEN_CYCLES(6);
        for (u32 h = 0; h < kActionRecordBytes; h += 2) fen::St16(r, r[9] + h, fen::Ld16(r, r[fen::SP] + 4 + h));
        r[0] = r[4];
        r[1] = 0;
        r[2] = kRemoveValue;
        FEN_CALL(ConsumeItemByRef);
        r[0] = r[9];
        r[1] = kMenuAction;
        FEN_CALL(InitActionRecord);
    } else {
        r[0] = 1;
        FEN_CALL_NTH(ClearEntityActionRecord, 3);
    }
    r[0] = r[10];
    r[fen::SP] += 4 + kActionRecordBytes;
    FEN_POP_RETURN((kSaved | kR10 | kR11) & ~kLr);
}
