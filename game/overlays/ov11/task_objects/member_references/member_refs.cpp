// The scene tasks' member references: the variadic formatter of the scene
// task's texts, member records and keys from a reference, the write-back of a
// chosen member into the game's tables, and the queries over the member pick's
// candidate list.
#include "game/overlays/ov11/task_objects/member_references/member_refs_layout.h"

using namespace ov11;
using namespace ov11::member_refs;

// Formats into r0 with the format r1 and the arguments that follow it.
FEN_FUNC(StrFormat) {
    FEN_CYCLES(6);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kR3 | kLr);
    // r2's spill: the walk runs on into r3's and then into the caller's stack words.
    r[2] = r[fen::SP] + 16;
    FEN_TAIL(Ov11Entry_02308ECC); // the code runs on into the call
}

// The rest of StrFormat from its call, on a frame laid out as StrFormat lays it.
FEN_FUNC_INSIDE(Ov11Entry_02308ECC) {
    FEN_CYCLES(1);
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// Fills a MemberInfo from a reference in the scene task's encoding.
FEN_FUNC(MemberInfoFill) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    fen::St32(r, r[5] + kInfoKind, fen::Ld32(r, r[4] + kRefKind));
    fen::St32(r, r[5] + kInfoRefWord, fen::Ld32(r, r[4] + kRefId));
    r[1] = fen::Ld32(r, r[4] + kRefKind);
    if (r[1] == kTaskRoster) {
        r[0] = fen::LdS16(r, r[4] + kRefId);
        FEN_CALL(StateBlockEntryAt);
        FEN_CYCLES(8);
        fen::St16(r, r[5] + kInfoKindId, fen::Ld16(r, r[0] + kMemKindId));
        fen::St8(r, r[5] + kInfoByte, fen::Ld8(r, r[0] + kMemInfoByte));
        fen::St32(r, r[5] + kInfoIdSet, r[0] + kMemIdSet);
        fen::St32(r, r[5] + kInfoHalfs, r[0] + kMemHalfs);
    } else if (r[1] == kTaskSlot) {
        r[0] = fen::LdS16(r, r[4] + kRefId);
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(8);
        fen::St16(r, r[5] + kInfoKindId, fen::Ld16(r, r[0] + kSlotKindId));
        fen::St8(r, r[5] + kInfoByte, fen::Ld8(r, r[0] + kSlotInfoByte));
        fen::St32(r, r[5] + kInfoIdSet, r[0] + kSlotIdSet);
        fen::St32(r, r[5] + kInfoHalfs, r[0] + kSlotHalfs);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Copies an active slot's record back into its roster member.
FEN_FUNC(MemberSlotSync) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld32(r, r[0] + kRefKind) == kTaskSlot) {
        r[0] = fen::LdS16(r, r[0] + kRefId);
        FEN_CALL(RosterTeamRecordStore);
    }
    FEN_POP_RETURN(kR3);
}

// Stores the member's four slot entries into the slot table.
FEN_FUNC(MemberSlotsStore) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, r[0] + kRefKind);
    if (r[1] == kTaskRoster) {
        r[0] = fen::LdS16(r, r[0] + kRefId);
        FEN_CALL(Rec68SlotsStore);
    } else if (r[1] == kTaskSlot) {
        r[0] = fen::LdS16(r, r[0] + kRefId);
        FEN_CALL(StateRecord104SlotsStore);
    }
    FEN_POP_RETURN(kR3);
}

// The member's key for a text parameter: its id with the record class in the upper half.
FEN_FUNC(MemberRefKey) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kRefKind);
    if (r[1] == kTaskRoster)
        r[0] = fen::LdS16(r, r[0] + kRefId) | kKeyRoster;
    else if (r[1] == kTaskSlot)
        r[0] = fen::LdS16(r, r[0] + kRefId) | kKeySlot;
    FEN_RETURN_LR();
}

// Whether any candidate of the member pick passes its record's test with r0.
FEN_FUNC(PickListAnyMatch) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[0] = kListSize;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[1] = 2;
    FEN_CALL(PickListBuild);
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(5);
        if (static_cast<s32>(r[4]) >= static_cast<s32>(fen::Ld32(r, r[5] + kListCount))) break;
        r[2] = r[5] + kListEntries + kRefSize * r[4];
        r[1] = fen::Ld32(r, r[2] + kRefKind);
        if (r[1] == kPickRoster) {
            r[0] = fen::LdS16(r, r[2] + kRefId);
            r[1] = r[6];
            FEN_CALL(RosterMemberCellTest);
            if (r[0] != 0) break;
        } else if (r[1] == kPickSlot) {
            r[0] = fen::LdS16(r, r[2] + kRefId);
            r[1] = r[6];
            FEN_CALL(RosterTeamEntryMatch);
            if (r[0] != 0) break;
        }
        r[4]++;
    }
    FEN_CYCLES(6);
    r[6] = static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, r[5] + kListCount)) ? 1 : 0;
    r[0] = r[5];
    FEN_CALL(MemFree);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The name field of a candidate; an empty entry names itself, an empty text.
FEN_FUNC(PickEntryName) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kRefKind);
    if (r[1] == kPickRoster) {
        r[0] = fen::LdS16(r, r[4] + kRefId);
        FEN_CALL(StateBlockEntryAt);
        r[0] += kMemName;
    } else if (r[1] == kPickSlot) {
        r[0] = fen::LdS16(r, r[4] + kRefId);
        FEN_CALL(StateRecord104At);
        r[0] += kSlotName;
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}
