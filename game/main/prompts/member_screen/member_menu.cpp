// The member menu: up to four active members, from the roster or from the
// grid mode's entities, one line each with a marker of how low the member's
// points are; its poll and close, and the id checks of its member list.
#include "game/main/grid_entity/records.h"
#include "game/main/prompts/layout.h"

using namespace prompts;
using namespace grid;

namespace {
constexpr u32 kRecordSizePool = 0x0204519c, kModeStatePool = 0x020451a0, kPointCapPool = 0x020451a4,
              kRosterPool = 0x020451ac, kFormatPool = 0x020451cc, kTitlePool = 0x020451d0, kTemplatePool = 0x020451d4;
// The marker texts by band: the roster's, then the grid's by kind.
constexpr u32 kMarkerRoster = 0x020451a8;
constexpr u32 kMarkerOther[4] = {0x020451b0, 0x020451b4, 0x020451b8, 0x020451bc};
constexpr u32 kMarkerSpecial[4] = {0x020451c0, 0x020451c4, 0x020451c8, 0x020451a8};
constexpr u32 kItemTakePool = 0x020452b4, kIdModeStatePool = 0x020453f4;
constexpr u32 kLines = 4, kLineBytes = 256, kTextBytes = 64;
constexpr u32 kArgName = 56, kArgMarker = 60;
constexpr u32 kMenuFlags = 0x1233, kTitleFlag = 0x800, kOptionFlag = 0x400000;
constexpr u32 kGridCursorMemory = 11;
constexpr u32 kParamsFlagBytes = 96, kTitleWord = 16;
constexpr u32 kNotChoosable = 3;
constexpr u32 kLetterWaiting = 'W', kLetterDone = 'D';
constexpr u32 kListedMember = 0x03;
constexpr u32 kPollWaiting = 0, kPollOpen = 1, kPollClosed = 2;
constexpr u32 kOutcomeCancelled = 1, kOutcomeChosen = 2;

// The entity in a grid slot; ModeState's address is held in the global word
// a literal word names.
u32 EntityAt(u32* r, u32 pool, u32 slot) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, pool)) + kEntityTable + 4 * slot);
}
} // namespace

// Fills a member menu record and opens its menu.
FEN_FUNC(MemberMenuBuild) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8 + kParamsBytes; // outgoing word, then the menu's parameter record
    r[4] = r[0];                    // record
    r[5] = r[1];                    // re-evaluate
    r[6] = r[2];                    // title
    r[7] = r[3];                    // option
    r[8] = fen::InArg(r, f, 0);     // source
    r[1] = fen::Ld32(r, kRecordSizePool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kMenuAPoll, 0);
    r[10] = r[4] + kMenuAList;
    r[9] = 0; // n
    if (r[8] != 0) {
        for (r[11] = 0; r[11] < kLines; r[11]++) {
            FEN_CYCLES(4);
            r[0] = EntityAt(r, kModeStatePool, r[11]);
            FEN_CALL_NTH(G01WordPtrNonZero, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            if (r[5] != 0) {
                FEN_CYCLES(3);
                r[0] = EntityAt(r, kModeStatePool, r[11]);
                FEN_CALL_OVERLAY(SelectedRecordUsable);
                FEN_CYCLES(3);
                fen::St8(r, fen::Ld32(r, EntityAt(r, kModeStatePool, r[11]) + kEntData) + kDataChoiceFlag, r[0]);
            }
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, EntityAt(r, kModeStatePool, r[11]) + kEntData);
            fen::St32(r, r[10] + kIdListIds + 4 * r[9], r[11]);
            fen::St8(r, r[10] + kIdListFlags + r[9], fen::Ld8(r, r[0] + kDataChoiceFlag) == 0 ? kNotChoosable : 0);
            r[9]++;
        }
    } else {
        for (r[11] = 0; r[11] < kLines; r[11]++) {
            FEN_CYCLES(3);
            r[0] = r[11];
            FEN_CALL_NTH(StateRecord104At, 1);
            FEN_CYCLES(3);
            if ((fen::Ld8(r, r[0]) & kListedMember) != kListedMember) continue;
            FEN_CYCLES(3);
            fen::St32(r, r[10] + kIdListIds + 4 * r[9], r[11]);
            fen::St8(r, r[10] + kIdListFlags + r[9], 0);
            r[9]++;
        }
    }
    for (r[0] = r[9]; r[0] < kLines; r[0]++) {
        FEN_CYCLES(3);
        fen::St32(r, r[10] + kIdListIds + 4 * r[0], 0xFFFFFFFF);
        fen::St8(r, r[10] + kIdListFlags + r[0], 0);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[10] + kIdListCount, r[9]);
    fen::St32(r, r[10] + kIdListSource, r[8]);
    r[0] = 0;
    if (r[8] != 0) {
        r[0] = kGridCursorMemory;
        FEN_CALL(MenuCursorMemoryGet);
        FEN_CYCLES(2);
    }
    FEN_CYCLES(8 + 2 * kTextBytes / 4);
    fen::St32(r, r[4] + kMenuACursor, r[0]);
    fen::St32(r, r[4] + kMenuACountA, r[9]);
    fen::St32(r, r[4] + kMenuACountB, r[9]);
    fen::St32(r, r[4] + kMenuAWord6F4, 0);
    fen::St32(r, r[4] + kMenuAWord6F8, 0);
    fen::St32(r, r[4] + kMenuAWord6DC, 0);
    fen::St32(r, r[4] + kMenuAWord6E0, 0);
    for (u32 i = 0; i < kTextBytes; i += 4) {
        fen::St32(r, r[4] + kMenuAName + i, 0);
        fen::St32(r, r[4] + kMenuAMarker + i, 0);
    }

    // Lines: k in the word at SP+4, list position i in r9.
    fen::St32(r, r[fen::SP] + 4, 0);
    for (r[9] = 0; S(r[9]) < S(fen::Ld32(r, r[10] + kIdListCount)); r[9]++) {
        FEN_CYCLES(3);
        r[0] = r[10], r[1] = r[9];
        FEN_CALL(G01ListIdIfValid);
        FEN_CYCLES(2);
        if (r[0] == 0xFFFFFFFF) continue;
        r[11] = r[0]; // id
        if (r[8] != 0) {
            FEN_CYCLES(5);
            r[0] = r[4] + kMenuAName;
            r[1] = fen::Ld32(r, EntityAt(r, kModeStatePool, r[11]) + kEntData);
            r[2] = fen::Ld8(r, r[10] + kIdListFlags + r[9]) != 0 ? kLetterWaiting : kLetterDone;
            FEN_CALL_OVERLAY(MemberNameColoured);
        } else {
            FEN_CYCLES(3);
            r[0] = r[4] + kMenuAName, r[1] = r[11];
            FEN_CALL(RosterTeamNameFlagFormat);
        }
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kMenuAParams + kArgName, r[4] + kMenuAName);
        if (r[8] == 0) {
            r[1] = fen::Ld32(r, kMarkerRoster);
        } else {
            FEN_CYCLES(3);
            r[0] = EntityAt(r, kModeStatePool, r[11]);
            FEN_CALL_NTH(G01WordPtrNonZero, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            FEN_CYCLES(8);
            r[5] = fen::Ld32(r, EntityAt(r, kModeStatePool, r[11]) + kEntData); // data
            r[0] = fen::Ld32(r, fen::Ld32(r, kRosterPool) + kRosterMembers) +
                   kMemberBytes * fen::LdS16(r, r[5] + kDataMember);
            r[0] = fen::LdS16(r, r[0] + kMemberKind);
            FEN_CALL(RosterIndexNoEntry);
            FEN_CYCLES(14);
            r[1] = fen::LdS16(r, r[5] + kDataBonusMax) + fen::LdS16(r, r[5] + kDataBaseMax); // max
            r[2] = fen::Ld32(r, kPointCapPool);
            if (S(r[1]) > S(r[2])) r[1] = r[2];
            r[2] = fen::DivS32(r[1], 4); // q
            r[3] = fen::LdS16(r, r[5] + kDataPoints);
            const u32 band = S(r[3]) <= S(r[2]) ? 0 : S(r[3]) <= S(2 * r[2]) ? 1 : S(r[3]) <= S(3 * r[2]) ? 2 : 3;
            r[1] = fen::Ld32(r, r[0] != 0 ? kMarkerSpecial[band] : kMarkerOther[band]);
        }
        FEN_CYCLES(3);
        r[0] = r[4] + kMenuAMarker;
        FEN_CALL(StrCopy);
        FEN_CYCLES(10);
        fen::St32(r, r[4] + kMenuAParams + kArgMarker, r[4] + kMenuAMarker);
        r[5] = fen::Ld32(r, r[fen::SP] + 4); // k
        fen::OutArg(r, 0, r[4] + kMenuAParams);
        r[0] = r[4] + kMenuALines + kLineBytes * r[5], r[1] = kLineBytes, r[2] = fen::Ld32(r, kFormatPool), r[3] = 0;
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, r[fen::SP] + 4);
        fen::St32(r, r[4] + kMenuAItems + 8 * r[5], r[4] + kMenuALines + kLineBytes * r[5]);
        fen::St32(r, r[4] + kMenuAItems + 8 * r[5] + 4, r[5] + 1);
        fen::St32(r, r[fen::SP] + 4, r[5] + 1);
    }
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, r[fen::SP] + 4);
    fen::St32(r, r[4] + kMenuAItems + 8 * r[5], 0);
    fen::St32(r, r[4] + kMenuAItems + 8 * r[5] + 4, 0xFFFFFFFF);

    // The menu copies the whole record, routine words included: only the
    // fields below are the game's, the rest is cleared.
    FEN_CYCLES(6 + kParamsBytes / 4);
    r[9] = r[fen::SP] + 8;
    for (u32 i = 0; i < kParamsBytes; i += 4) fen::St32(r, r[9] + i, 0);
    fen::St32(r, r[9] + kParamsPosition, fen::Ld32(r, r[4] + kMenuACursor) + 1);
    if (r[6] != 0) {
        fen::St16(r, r[9] + kParamsHalf8, fen::Ld32(r, kTitlePool));
        fen::St32(r, r[9] + kParamsWord12, kTitleWord);
    }
    fen::St32(r, r[9] + kParamsFlagBytes, r[4] + kMenuAFlags);
    r[1] = kMenuFlags | (r[6] != 0 ? kTitleFlag : 0) | (r[7] != 0 ? kOptionFlag : 0);
    r[0] = fen::Ld32(r, kTemplatePool), r[2] = r[9], r[3] = r[4] + kMenuAItems;
    FEN_CALL(MenuAOpenStrings);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kMenuAWindow, r[0]);
    if (r[8] == 1) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kMenuAWindow), r[1] = 1;
        FEN_CALL_OVERLAY(ChooserRowPrepare);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8 + kParamsBytes;
    FEN_POP_RETURN(kR4ToR11);
}

// One poll of the member menu: 0, then the outcome once it has closed.
FEN_FUNC(G01MenuAPoll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kMenuAPoll);
    if (r[5] == kPollWaiting) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kMenuAWindow);
        FEN_CALL_NTH(MenuAIsOpen, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4ToR5);
        fen::St32(r, r[4] + kMenuAPoll, kPollOpen);
        r[5] = kPollOpen;
    }
    if (r[5] == kPollOpen) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kMenuAWindow);
        FEN_CALL_NTH(MenuAIsOpen, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::LdS8(r, r[4] + kMenuAWindow);
            FEN_CALL(MenuACursor);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kMenuACursor, r[0]);
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR5);
        }
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kMenuAPoll, kPollClosed);
        r[0] = fen::LdS8(r, r[4] + kMenuAWindow);
        FEN_CALL(MenuASelectedItem);
        FEN_CYCLES(4);
        if (S(r[0]) <= 0) {
            fen::St32(r, r[4] + kMenuAOutcome, kOutcomeCancelled);
        } else {
            fen::St32(r, r[4] + kMenuACursor, r[0] - 1);
            fen::St32(r, r[4] + kMenuAOutcome,
                      fen::Ld8(r, r[4] + kMenuAFlags + r[0] - 1) == 0 ? kOutcomeChosen : kOutcomeCancelled);
        }
        r[0] = 0;
    } else if (r[5] == kPollClosed) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4] + kMenuAOutcome);
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4ToR5);
}

// The member list's source: 0 roster, otherwise grid entities.
FEN_FUNC(G01MenuAListSource) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kMenuAList + kIdListSource);
    FEN_RETURN_LR();
}

// Continues in a routine named by a literal word with the member list and
// the cursor or chosen line.
FEN_FUNC(G01MenuAItemTake) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kMenuACursor);
    r[0] += kMenuAList;
    FEN_JUMP(fen::Ld32(r, kItemTakePool));
}

// Closes the member menu: 1 nothing to close, 2 closed now, 0 still closing.
FEN_FUNC(G01MenuAClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 0 || fen::LdS8(r, r[4] + kMenuAWindow) == kNoWindowWord) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kMenuAWindow);
    FEN_CALL(MenuACancel);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = fen::LdS8(r, r[4] + kMenuAWindow);
        FEN_CALL(WindowSlotWordGet);
        FEN_CYCLES(3);
        if (r[0] != kWindowChosen && r[0] != kWindowCancelled) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kMenuAWindow);
    FEN_CALL(MenuAClose);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kMenuAWindow, kNoWindow);
    r[0] = 2;
    FEN_POP_RETURN(kR4);
}

// A word as a signed halfword.
FEN_FUNC(S16FromWord) {
    FEN_CYCLES(3);
    r[0] = fen::Sext16(r[0]);
    FEN_RETURN_LR();
}

// 1 when the address is not 0 and the word there is not 0.
FEN_FUNC(G01WordPtrNonZero) {
    FEN_CYCLES(4);
    r[0] = r[0] != 0 && fen::Ld32(r, r[0]) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// The id at a list position while it is still a listed member or an entity in
// play, else -1.
FEN_FUNC(G01ListIdIfValid) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0] + kIdListIds + 4 * r[1]);
    if (r[4] == 0xFFFFFFFF) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4);
    }
    if (fen::Ld32(r, r[0] + kIdListSource) != 0) {
        FEN_CYCLES(4);
        r[0] = EntityAt(r, kIdModeStatePool, r[4]);
        FEN_CALL(G01WordPtrNonZero);
        FEN_CYCLES(2);
        r[0] = r[0] == 1 ? r[4] : 0xFFFFFFFF;
    } else {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(3);
        r[0] = (fen::Ld8(r, r[0]) & kListedMember) == kListedMember ? r[4] : 0xFFFFFFFF;
    }
    FEN_POP_RETURN(kR4);
}
