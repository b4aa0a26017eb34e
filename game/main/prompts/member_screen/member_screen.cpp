// The member choice screen: a title window, the member menu and, in modes 2
// and 3, a detail window following the member under the cursor; the chosen
// member receives one of the game records.
#include "game/main/grid_entity/records.h"
#include "game/main/prompts/layout.h"

using namespace prompts;
using namespace grid;

namespace {
constexpr u32 kSizePool = 0x020447e8, kTitleTemplatePool = 0x020447ec, kTitleDrawPool = 0x020447f0,
              kTitleTextPool = 0x020447f4, kDetailTemplatePool = 0x020447f8, kDetailDrawPool = 0x020447fc;
constexpr u32 kSpecialTextPool = 0x02044ae0, kNothingTextPool = 0x02044ae4, kHeldFormatPool = 0x02044ae8;
// ModeState's global word, named by the detail and the follow routines' words.
constexpr u32 kModeStateDetail = 0x02044adc, kModeStateFollow = 0x02044bf4;
constexpr u32 kDetailFlags = 0x800;
constexpr u32 kDetailTitleHalf = 8, kDetailWord12 = 12, kDetailLine = 72, kDetailWord12Value = 16;
constexpr u32 kSpecialState = 7;
constexpr u32 kStateCreated = 0, kStateRunning = 1, kStateClosing = 2, kStateDone = 3;
constexpr u32 kPollChosen = 2;

u32 EntityAt(u32* r, u32 pool, u32 slot) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, pool)) + kEntityTable + 4 * slot);
}
bool ShowsDetail(u32 mode) { return mode == 2 || mode == 3; }
} // namespace

// Creates the screen: the object, the member menu, the title window and, in
// modes 2 and 3, the detail window; returns the object.
FEN_FUNC(MemberScreenCreate) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 16 + kParamsBytes; // outgoing words, then the detail window's record
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[0] = fen::Ld32(r, kSizePool), r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[8] = r[0];
    r[1] = fen::Ld32(r, kSizePool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(8);
    fen::St8(r, r[8] + kScreenLine1, 0);
    fen::St8(r, r[8] + kScreenLine2, 0);
    fen::St32(r, r[8] + kScreenState, kStateCreated);
    fen::St32(r, r[8] + kScreenFollowed, 0xFFFFFFFF);
    fen::St8(r, r[8] + kScreenDetail, kNoWindow);
    fen::OutArg(r, 0, fen::InArg(r, f, 1));
    r[0] = r[8] + kScreenMenu, r[1] = r[6], r[2] = r[7], r[3] = fen::InArg<u8>(r, f, 0);
    FEN_CALL(MemberMenuBuild);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kTitleTemplatePool), r[1] = fen::Ld32(r, kTitleDrawPool), r[2] = r[8];
    FEN_CALL(WinKindHOpenEx);
    FEN_CYCLES(5);
    fen::St8(r, r[8] + kScreenTitle, r[0]);
    r[6] = fen::Ld32(r, kTitleTextPool) & 0xFFFF; // T
    fen::St16(r, r[8] + kScreenTitleText, r[6] + (r[5] == 2 ? 2 : 3));
    if (ShowsDetail(r[5])) {
        // Only three fields are the game's; the rest of the record is cleared
        // so that the window reads nothing left on the stack.
        FEN_CYCLES(10 + kParamsBytes / 4);
        r[7] = r[fen::SP] + 16;
        for (u32 i = 0; i < kParamsBytes; i += 4) fen::St32(r, r[7] + i, 0);
        fen::St16(r, r[7] + kDetailTitleHalf, r[6]);
        fen::St32(r, r[7] + kDetailWord12, kDetailWord12Value);
        fen::St32(r, r[7] + kDetailLine, r[8] + kScreenLine1);
        fen::OutArg(r, 0, r[8]);
        fen::OutArg(r, 1, 0);
        fen::OutArg(r, 2, 0);
        r[0] = fen::Ld32(r, kDetailTemplatePool), r[1] = kDetailFlags, r[2] = r[7],
        r[3] = fen::Ld32(r, kDetailDrawPool);
        FEN_CALL(WinKindIOpenEx);
        FEN_CYCLES(2);
        fen::St8(r, r[8] + kScreenDetail, r[0]);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[8] + kScreenRecIndex, r[4]);
    r[0] = r[4];
    FEN_CALL(GameRecAt);
    FEN_CYCLES(8);
    for (u32 i = 0; i < 6; i += 2) fen::St16(r, r[8] + kScreenRecCopy + i, fen::Ld16(r, r[0] + i));
    fen::St32(r, r[8] + kScreenMode, r[5]);
    r[0] = r[8];
    FEN_CALL(MemberScreenFollow);
    FEN_CYCLES(2);
    r[0] = r[8];
    r[fen::SP] += 16 + kParamsBytes;
    FEN_POP_RETURN(kR4ToR8);
}

// One frame of the screen: the menu runs, the chosen member receives the
// record, the windows close; 1 once finished.
FEN_FUNC(MemberScreenUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kScreenState);
    if (r[1] == kStateCreated) {
        fen::St32(r, r[4] + kScreenState, kStateRunning);
        r[1] = kStateRunning;
    }
    if (r[1] == kStateRunning) {
        FEN_CYCLES(2);
        r[0] = r[4] + kScreenMenu;
        FEN_CALL(G01MenuAPoll);
        FEN_CYCLES(2);
        r[5] = r[0];
        r[0] = r[4];
        FEN_CALL(MemberScreenFollow);
        FEN_CYCLES(2);
        if (r[5] != 0) {
            fen::St32(r, r[4] + kScreenState, kStateClosing);
            if (r[5] == kPollChosen) {
                FEN_CYCLES(2);
                r[0] = r[4] + kScreenMenu;
                FEN_CALL(G01MenuAItemTake);
                FEN_CYCLES(4);
                r[1] = r[0] < 4 ? r[0] + 1 : 0;
                r[0] = fen::LdS16(r, r[4] + kScreenRecIndex);
                FEN_CALL(RosterTeamHeldGiveAt);
            }
        }
        r[0] = 0;
    } else if (r[1] == kStateClosing) {
        FEN_CYCLES(2);
        r[0] = r[4] + kScreenMenu;
        FEN_CALL(G01MenuAClose);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL(MemberScreenClose);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kScreenState, kStateDone);
        }
        r[0] = 0;
    } else {
        r[0] = r[1] == kStateDone ? 1 : 0;
    }
    FEN_POP_RETURN(kR4ToR5);
}

// Closes the screen's windows and frees it.
FEN_FUNC(MemberScreenDestroy) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4]) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemberScreenClose);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Closes the detail and the title window when open.
FEN_FUNC(MemberScreenClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::LdS8(r, r[4] + kScreenDetail);
    if (r[0] != kNoWindowWord) {
        FEN_CALL(WinKindIClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kScreenDetail, kNoWindow);
    }
    r[0] = fen::LdS8(r, r[4] + kScreenTitle);
    if (r[0] != kNoWindowWord) {
        FEN_CALL(WinKindHClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kScreenTitle, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}

// Draws the title window's text.
FEN_FUNC(MemberScreenTitleDraw) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld16(r, r[1] + kScreenTitleText);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(3);
    r[3] = r[0], r[0] = r[4], r[1] = 2, r[2] = 2;
    FEN_CALL(TextDrawString);
    FEN_POP_RETURN(kR4);
}

// Writes the two detail lines for a member: its name and the record it
// holds, or a notice; the detail window draws them again.
FEN_FUNC(MemberDetailShow) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1];
    r[0] = r[4] + kScreenMenu;
    FEN_CALL(G01MenuAListSource);
    FEN_CYCLES(2);
    r[6] = 0; // special
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[1] = EntityAt(r, kModeStateDetail, r[5]);
        r[7] = fen::Ld32(r, r[1] + kEntData);
        r[0] = r[4] + kScreenLine1, r[2] = 0;
        FEN_CALL_OVERLAY(FormatNameByKind);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[7] + kDataByteBC) == kSpecialState) {
            r[6] = 1;
        } else {
            r[0] = r[7];
            FEN_CALL_OVERLAY(EntityHasStatus250);
            FEN_CYCLES(2);
            r[6] = r[0] != 0 ? 1 : 0;
        }
        r[7] += kDataHeldItem;
    } else {
        FEN_CYCLES(3);
        r[0] = r[4] + kScreenLine1, r[1] = fen::Sext16(r[5]);
        FEN_CALL(RosterTeamNameFlagFormat);
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(2);
        r[7] = r[0] + kMemberHeld;
    }
    FEN_CYCLES(3);
    r[0] = r[4] + kScreenLine2;
    if (r[6] != 0 || (fen::Ld8(r, r[7]) & 1) == 0) {
        r[1] = fen::Ld32(r, r[6] != 0 ? kSpecialTextPool : kNothingTextPool) & 0xFFFF;
        FEN_CALL(TextCopyByIdVeneer);
    } else {
        FEN_CYCLES(4);
        fen::OutArg(r, 0, 1);
        r[1] = r[7], r[2] = fen::Ld32(r, kHeldFormatPool), r[3] = 1;
        FEN_CALL(GameRecFormatName);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kScreenDetail);
    FEN_CALL(WinKindISet450);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// Follows the menu cursor: a new member under it refreshes the detail lines
// and, in the grid mode, turns the view to that member.
FEN_FUNC(MemberScreenFollow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kScreenMenu;
    FEN_CALL(G01MenuAItemTake);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[5] == 0xFFFFFFFF || r[5] == fen::Ld32(r, r[4] + kScreenFollowed)) FEN_POP_RETURN(kR4ToR6);
    r[0] = r[4] + kScreenMenu;
    FEN_CALL(G01MenuAListSource);
    FEN_CYCLES(3);
    const bool detail =
        ShowsDetail(fen::Ld32(r, r[4] + kScreenMode)) && fen::LdS8(r, r[4] + kScreenDetail) != kNoWindowWord;
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[6] = EntityAt(r, kModeStateFollow, r[5]);
        if (r[6] != 0 && fen::Ld32(r, r[6]) != 0 && detail) {
            r[0] = r[4], r[1] = r[5];
            FEN_CALL_NTH(MemberDetailShow, 1);
            FEN_CYCLES(2);
        }
        r[0] = r[6], r[1] = 0, r[2] = 1;
        FEN_CALL_OVERLAY(FocusViewOnEntity);
        FEN_CYCLES(3);
        r[0] = r[6] + kEntTileX, r[1] = 0, r[2] = 1, r[3] = 1;
        FEN_CALL_OVERLAY(DrawLineHighlight);
    } else if (detail) {
        FEN_CYCLES(2);
        r[0] = r[4], r[1] = r[5];
        FEN_CALL_NTH(MemberDetailShow, 2);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kScreenFollowed, r[5]);
    FEN_POP_RETURN(kR4ToR6);
}
