// New-game set-up: the two lead members, their game variables, the save mode,
// the game id and the window flag; and the members placed from templates of
// the game's data when a mode is entered.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
constexpr u32 kModeTemplatesPool = 0x020485AC, kModeCellValuePool = 0x020485C0;
constexpr u32 kDefaultAPool = 0x02048790, kDefaultBPool = 0x020487C0;
constexpr u32 kSetUpPool = 0x020489F4, kNameTextAPool = 0x020489F8, kNameBufferAPool = 0x020489FC,
              kNameTextBPool = 0x02048A00, kNameBufferBPool = 0x02048A04, kKeyTablePool = 0x02048A08;
constexpr u32 kVar49Slot3APool = 0x02048A74, kVar49Slot3BPool = 0x02048A78, kVar49Slot4BPool = 0x02048A7C,
              kVar49Slot3CPool = 0x02048A80, kVar49BSlot4Pool = 0x02048AC0;

// NewGameSetUpRecord.
constexpr u32 kSetUpKindA = 4, kSetUpKindB = 6, kSetUpNameA = 8, kSetUpNameB = 28, kSetUpVar45 = 48;
// MemberTemplate.
constexpr u32 kTplKind = 0, kTplArg = 2, kTplList = 4, kTplListKind = 12, kTplEvaluate = 14, kTplWord8 = 16,
              kTplWord10 = 18;
// Member record fields the set-up writes.
constexpr u32 kRosterMemberKind = 4, kMemberWord8 = 8, kMemberWord10 = 10, kMemberBits = 20, kMemberList = 34;
constexpr u32 kRowName = 58, kNameBytes = 10;
// Key table entries {u32 value, s16 key, 2 bytes}.
constexpr u32 kKeyEntryBytes = 8, kKeyEntryKey = 4;
constexpr u32 kDefaultRecordBytes = 60;

constexpr u32 kLeadPlaceA = 214, kLeadPlaceB = 215, kEvaluateValue = 5;
constexpr u32 kVarKindA = 0x3E, kVarNameA = 0x3F, kVarKindB = 0x40, kVarNameB = 0x41, kVarWindowRule = 0x42,
              kVarKey = 0x43, kVarSetUp45 = 0x45;
constexpr u32 kKindForTwo = 2, kWindowRuleTwo = 5, kWindowRuleOther = 4;
constexpr u32 kRowNotInUse = 0xFFFFFFFF;
constexpr u32 kModeSlot = 2, kModeTemplates = 5;
} // namespace

// Places the mode's pre-defined member into slot 2 (by game variable 0x4A).
FEN_FUNC(ModeMembersPlace) {
    FEN_CYCLES(3);
    fen::Push(r, kR4ToR5 | kLr);
    FEN_CALL(GameVar4AGet);
    FEN_CYCLES(1);
    r[4] = r[0];
    FEN_CALL(RosterSpecialsReset);
    FEN_CYCLES(1);
    FEN_CALL(GameStateResetArray1);
    FEN_CYCLES(1);
    FEN_CALL(GameVar56Forward);
    FEN_CYCLES(2);
    r[0] = r[4], r[1] = 1;
    FEN_CALL(GameVar4CForward);
    FEN_CYCLES(3);
    if (r[4] < kModeTemplates) {
        r[0] = kModeSlot, r[1] = fen::Ld32(r, kModeTemplatesPool + 4 * r[4]);
        FEN_CALL(MemberFromTemplate);
    }
    FEN_CYCLES(2);
    r[0] = kModeSlot;
    FEN_CALL_NTH(StateBlockEntryAt, 1);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = kModeSlot;
    FEN_CALL_NTH(StateBlockEntryAt, 2);
    FEN_CYCLES(2);
    r[1] = fen::Ld32(r, kModeCellValuePool);
    FEN_CALL(KindByteEntryFind);
    FEN_CYCLES(3);
    r[1] = r[0], r[0] = r[5], r[2] = 1;
    FEN_CALL(MemberCellsAdd);
    FEN_CYCLES(1);
    FEN_CALL(RosterModeEvaluate);
    FEN_POP_RETURN(kR4ToR5);
}

// A new game: every module cleared, then the set-up record applied.
FEN_FUNC(NewGameSetUp) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(GameModulesClear);
    FEN_CYCLES(1);
    FEN_CALL(NewGameApply);
    FEN_POP_RETURN(kR3);
}

// Copies a 60-byte default record of the game's data to r0.
FEN_FUNC(DefaultRecordCopyA) {
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, kDefaultAPool);
    for (u32 i = 0; i < kDefaultRecordBytes; i += 4) fen::St32(r, r[0] + i, fen::Ld32(r, r[1] + i));
    FEN_RETURN_LR();
}

// Copies the second 60-byte default record to r0.
FEN_FUNC(DefaultRecordCopyB) {
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, kDefaultBPool);
    for (u32 i = 0; i < kDefaultRecordBytes; i += 4) fen::St32(r, r[0] + i, fen::Ld32(r, r[1] + i));
    FEN_RETURN_LR();
}

// Applies the new-game set-up record: default names, the lead rows not yet in
// use, game variables 0x3E to 0x45, save mode 1, a game id, the window flag.
FEN_FUNC(NewGameApply) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 20;
    r[4] = fen::Ld32(r, kSetUpPool);
    if (fen::Ld8(r, r[4] + kSetUpNameA) == 0) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP], r[1] = fen::Ld32(r, kNameTextAPool);
        FEN_CALL_NTH(TextCopyByIdVeneer, 1);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kNameBufferAPool), r[1] = r[fen::SP], r[2] = kNameBytes;
        FEN_CALL_NTH(TextCopyUnescapeBounded, 1);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[4] + kSetUpNameB) == 0) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP], r[1] = fen::Ld32(r, kNameTextBPool);
        FEN_CALL_NTH(TextCopyByIdVeneer, 2);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kNameBufferBPool), r[1] = r[fen::SP], r[2] = kNameBytes;
        FEN_CALL_NTH(TextCopyUnescapeBounded, 2);
    }
    FEN_CYCLES(2);
    r[6] = 0; // a lead row was created
    FEN_CALL(RosterMember0Index);
    FEN_CYCLES(2);
    if (r[0] == kRowNotInUse) {
        FEN_CYCLES(5);
        r[0] = 0, r[1] = static_cast<u32>(fen::LdS16(r, r[4] + kSetUpKindA)), r[2] = kLeadPlaceA;
        r[3] = fen::Ld32(r, kNameBufferAPool);
        FEN_CALL_NTH(RosterMemberCreate, 1);
        FEN_CALL(RosterMember0Ptr);
        FEN_CYCLES(3);
        r[5] = r[0];
        r[0] = 0, r[1] = kVarKindA, r[2] = static_cast<u32>(fen::LdS16(r, r[4] + kSetUpKindA));
        FEN_CALL_NTH(GameVarSet, 1);
        FEN_CYCLES(3);
        r[0] = kVarNameA, r[1] = r[5] + kRowName, r[2] = kNameBytes;
        FEN_CALL_NTH(GameVarWriteBytes, 1);
        FEN_CYCLES(3);
        r[0] = r[5], r[1] = kEvaluateValue, r[2] = 0;
        FEN_CALL_NTH(KindRecordEvaluate, 1);
        r[0] = r[5];
        FEN_CALL_NTH(MemberCellAddForKind, 1);
        r[6] = 1;
    }
    FEN_CALL(RosterMember1Index);
    FEN_CYCLES(2);
    if (r[0] == kRowNotInUse) {
        FEN_CYCLES(5);
        r[0] = 1, r[1] = static_cast<u32>(fen::LdS16(r, r[4] + kSetUpKindB)), r[2] = kLeadPlaceB;
        r[3] = fen::Ld32(r, kNameBufferBPool);
        FEN_CALL_NTH(RosterMemberCreate, 2);
        FEN_CALL(RosterMember1Ptr);
        FEN_CYCLES(3);
        r[5] = r[0];
        r[0] = 0, r[1] = kVarKindB, r[2] = static_cast<u32>(fen::LdS16(r, r[4] + kSetUpKindB));
        FEN_CALL_NTH(GameVarSet, 2);
        FEN_CYCLES(3);
        r[0] = kVarNameB, r[1] = r[5] + kRowName, r[2] = kNameBytes;
        FEN_CALL_NTH(GameVarWriteBytes, 2);
        FEN_CYCLES(3);
        r[0] = r[5], r[1] = kEvaluateValue, r[2] = 0;
        FEN_CALL_NTH(KindRecordEvaluate, 2);
        r[0] = r[5];
        FEN_CALL_NTH(MemberCellAddForKind, 2);
        r[6] = 1;
    }
    FEN_CYCLES(2);
    if (r[6] != 0) FEN_CALL(RosterModeEvaluate);
    FEN_CYCLES(3);
    r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kSetUpKindA));
    if (r[0] != 0) {
        FEN_CALL(ForwardKindA);
        FEN_CYCLES(4);
        r[2] = r[0] == kKindForTwo ? kWindowRuleTwo : kWindowRuleOther;
        r[0] = 0, r[1] = kVarWindowRule;
        FEN_CALL_NTH(GameVarSet, 3);
    }
    FEN_CYCLES(3);
    r[7] = static_cast<u32>(fen::LdS16(r, r[4] + kSetUpKindB));
    if (r[7] != 0) {
        // The first entry whose key is 0 or the second lead's kind; the
        // terminating entry's value stands for an absent key.
        r[5] = fen::Ld32(r, kKeyTablePool);
        for (;;) {
            FEN_CYCLES(5);
            r[0] = static_cast<u32>(fen::LdS16(r, r[5] + kKeyEntryKey));
            if (r[0] == 0 || r[0] == r[7]) break;
            r[5] += kKeyEntryBytes;
        }
        FEN_CYCLES(3);
        r[0] = 0, r[1] = kVarKey, r[2] = fen::Ld32(r, r[5]);
        FEN_CALL_NTH(GameVarSet, 4);
    }
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarSetUp45, r[2] = fen::Ld32(r, r[4] + kSetUpVar45);
    FEN_CALL_NTH(GameVarSet, 5);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL(SaveModeSet);
    FEN_CALL(GameIdGet);
    FEN_CYCLES(2);
    if (r[0] == kNoGameId) {
        FEN_CALL(Rand16Next32);
        FEN_CALL(GameIdSet);
    }
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(3);
    if (r[0] <= 1) {
        r[0] = 2;
    } else {
        r[0] = 0, r[1] = kVarWindowRule;
        FEN_CALL(GameVarGet);
        FEN_CYCLES(3);
        r[0] = r[0] == kWindowRuleTwo ? 1 : 0;
    }
    FEN_CALL(WindowScreenFlagSetBoth);
    FEN_CYCLES(2);
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4ToR7);
}

// Members of game variable 0x49's value into slots 3 and 4.
FEN_FUNC(ModeMembersPlace49A) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(GameVar49Get);
    FEN_CYCLES(3);
    if (r[0] == 1) {
        r[0] = 3, r[1] = fen::Ld32(r, kVar49Slot3APool);
        FEN_CALL_NTH(MemberFromTemplate, 1);
    } else if (r[0] == 3) {
        r[0] = 3, r[1] = fen::Ld32(r, kVar49Slot3BPool);
        FEN_CALL_NTH(MemberFromTemplate, 2);
        FEN_CYCLES(2);
        r[0] = 4, r[1] = fen::Ld32(r, kVar49Slot4BPool);
        FEN_CALL_NTH(MemberFromTemplate, 3);
    } else if (r[0] == 4) {
        r[0] = 3, r[1] = fen::Ld32(r, kVar49Slot3CPool);
        FEN_CALL_NTH(MemberFromTemplate, 4);
    }
    FEN_CYCLES(1);
    FEN_CALL(RosterModeEvaluate);
    FEN_POP_RETURN(kR3);
}

// The member of game variable 0x49's value 4 into slot 4.
FEN_FUNC(ModeMembersPlace49B) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(GameVar49Get);
    FEN_CYCLES(3);
    if (r[0] == 4) {
        r[0] = 4, r[1] = fen::Ld32(r, kVar49BSlot4Pool);
        FEN_CALL(MemberFromTemplate);
    }
    FEN_CYCLES(1);
    FEN_CALL(RosterModeEvaluate);
    FEN_POP_RETURN(kR3);
}

// Builds the member a template describes in a roster slot.
FEN_FUNC(MemberFromTemplate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = r[0], r[4] = r[1];
    r[0] = r[5], r[1] = static_cast<u32>(fen::LdS16(r, r[4] + kTplKind)), r[2] = fen::Ld8(r, r[4] + kTplArg),
    r[3] = 0;
    FEN_CALL(RosterMemberCreate);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(StateBlockEntryAt);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[1] = static_cast<u32>(fen::LdS16(r, r[4] + kTplEvaluate)), r[2] = fen::Ld8(r, r[4] + kTplListKind);
    FEN_CALL(KindRecordEvaluate);
    FEN_CYCLES(6);
    r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kTplWord10));
    if (r[0] != 0) fen::St16(r, r[6] + kMemberWord10, r[0]);
    fen::St16(r, r[6] + kMemberWord8, fen::Ld16(r, r[4] + kTplWord8));
    r[0] = r[6] + kMemberBits, r[1] = static_cast<u32>(fen::LdS16(r, r[6] + kRosterMemberKind));
    FEN_CALL(BitSetBuildAll);
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[4] + kTplList) != 0) {
        r[0] = r[6] + kMemberList, r[1] = r[4] + kTplList;
        if (fen::Ld8(r, r[4] + kTplListKind) == 0)
            FEN_CALL(DefSlotsFromIds);
        else
            FEN_CALL(DefSlotsMerge);
    }
    FEN_POP_RETURN(kR4ToR6);
}
