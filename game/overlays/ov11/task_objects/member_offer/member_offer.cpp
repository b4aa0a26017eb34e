// The member-offer dialog: its opening veneer, its creation, the per-frame
// update of its frame and states, its release with the taken member's entry,
// and the closing of its menu and opening of its text box.
#include "game/overlays/ov11/task_objects/member_offer/member_offer_layout.h"

using namespace ov11offer;

namespace {
constexpr u32 kOpenPool = 0x023061F8; // the routine that opens the dialog
constexpr u32 kOpenMode = 3;

// Phases of the frame and the outcomes of a frame.
constexpr u32 kPhaseFirst = 0, kPhaseRunning = 1, kPhaseClosing = 2, kPhaseDone = 3;
constexpr u32 kGoOn = 1, kEndQuiet = 2, kTakenIn = 3, kDeclined = 4;

constexpr u32 kSoundDismiss = 3, kSoundPick = 0;
constexpr u32 kDetailsKey = 8;
constexpr u32 kShortWait = 2, kPickWait = 12, kCloseWait = 10;

// Leaves the update with r0 as the answer.
#define UPDATE_RETURN() \
    r[fen::SP] += 8;    \
    FEN_POP_RETURN(kR4 | kR5)

u32 Block(u32* r, u32 pool = kReleaseBlockPool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
bool NotAbove0(u32 v) { return static_cast<s32>(v) <= 0; }
} // namespace

// Opens the member-offer dialog over record r0 in mode 3, r1 passed on as the third argument.
FEN_FUNC(MemberOfferDlgOpenA) {
    FEN_CYCLES(5);
    r[2] = r[1];
    r[1] = kOpenMode;
    r[3] = 0;
    r[12] = fen::Ld32(r, kOpenPool);
    FEN_JUMP(r[12]);
}

// Creates the dialog (or re-initialises the block that exists) over the
// offered record r0: mode r1, sound flag r2, source selector r3; enters state 0.
FEN_FUNC(MemberOfferDlgCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::Ld32(r, kReleaseBlockPool);
    if (fen::Ld32(r, r[8]) == 0) {
        r[0] = kBlockSize;
        r[1] = kBlockKind;
        FEN_CALL(MemAlloc);
        fen::St32(r, r[8], r[0]);
    }
    FEN_CYCLES(10);
    r[8] = fen::Ld32(r, r[8]);
    fen::St32(r, r[8] + kSource, r[7]);
    fen::St32(r, r[8] + kMode, r[5]);
    fen::St8(r, r[8] + kSoundFlag, r[6]);
    fen::St32(r, r[8] + kRecord, r[4]);
    fen::St32(r, r[8] + kOutcome, 0);
    r[0] = r[8] + kParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(8);
    fen::St32(r, r[8] + kParamsLast, 0);
    fen::St32(r, r[8] + kParams, 0);
    fen::St32(r, r[8] + kPhase, kPhaseFirst);
    fen::St8(r, r[8] + kTextBox, kNone);
    fen::St8(r, r[8] + kMenu, kNone);
    fen::St32(r, r[8] + kResult, 0);
    r[0] = 0;
    FEN_CALL(MemberOfferDlgSetState);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Frees the dialog; answers the taken member's entry, 0 without a dialog.
FEN_FUNC(MemberOfferDlgRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kReleaseBlockPool);
    r[0] = fen::Ld32(r, r[5]);
    r[4] = 0;
    if (r[0] != 0) {
        r[4] = fen::Ld32(r, r[0] + kOutcome);
        FEN_CALL(MemFree);
        fen::St32(r, r[5], 0);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// One frame of the dialog: 1 while it runs, then 3 (taken in) or 4 (declined).
FEN_FUNC(MemberOfferDlgUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8; // the newly pressed keys
    r[4] = Block(r, kUpdateBlockPool);
    r[5] = kGoOn;
    switch (fen::Ld32(r, r[4] + kPhase)) {
    case kPhaseFirst:
        fen::St32(r, r[4] + kPhase, kPhaseRunning);
        r[0] = 1;
        UPDATE_RETURN();
    case kPhaseRunning: break;
    case kPhaseClosing:
        fen::St32(r, r[4] + kPhase, kPhaseDone);
        if (fen::Ld8(r, r[4] + kTextBox) != kNone) {
            r[0] = fen::LdS8(r, r[4] + kTextBox);
            FEN_CALL(TextBoxClose);
            fen::St8(r, r[4] + kTextBox, kNone);
        }
        r[0] = 1;
        UPDATE_RETURN();
    case kPhaseDone: r[0] = fen::Ld32(r, r[4] + kResult); UPDATE_RETURN();
    default: r[0] = 1; UPDATE_RETURN();
    }

    FEN_CYCLES(4);
    switch (fen::Ld32(r, r[4] + kState)) {
    case 0:
    case 12: break;
    case 3: // the offer menu: decline (1 or 3) or look through the members (2)
        r[0] = fen::LdS8(r, r[4] + kMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(4);
        if (r[0] != 1) fen::St32(r, r[4] + kLastChoice, r[0]);
        if (r[0] == 1 || r[0] == 3) {
            if (fen::Ld8(r, r[4] + kSoundFlag) != 0) {
                r[0] = kSoundDismiss;
                FEN_CALL(SndVeneer17c50);
            }
            FEN_CALL(MemberOfferDlgCloseMenu);
            r[0] = fen::LdS8(r, r[4] + kTextBox);
            FEN_CALL(TextBoxClose);
            fen::St8(r, r[4] + kTextBox, kNone);
            fen::St32(r, r[4] + kCountdown, kCloseWait);
            r[0] = 13;
            FEN_CALL(MemberOfferDlgSetState);
        } else if (r[0] == 2) {
            FEN_CALL(MemberOfferDlgCloseMenu);
            r[0] = 23;
            FEN_CALL(MemberOfferDlgSetState);
        }
        break;
    case 7:
    case 13: // the second countdown, then 8 or 14
        r[0] = fen::Ld32(r, r[4] + kCountdown);
        fen::St32(r, r[4] + kCountdown, r[0] - 1);
        if (NotAbove0(r[0])) {
            r[0] = fen::Ld32(r, r[4] + kState) == 7 ? 8 : 14;
            FEN_CALL(MemberOfferDlgSetState);
        }
        break;
    case 8: r[5] = kTakenIn; break;
    case 9: r[5] = kEndQuiet; break;
    case 10: r[5] = kDeclined; break;
    case 15:
    case 17: // the id-list menu of the members
        FEN_CALL(IdListMenuSaveIds);
        if (r[0] == 0) {
            FEN_CALL(IdListMenuCursor);
            FEN_CYCLES(3);
            if (r[0] != 0xFFFFFFFF) {
                fen::St16(r, r[4] + kPointedIndex, r[0]);
                FEN_CALL(StateBlockEntryAt);
                fen::St32(r, r[4] + kPointed, r[0]);
                r[0] = 19;
                FEN_CALL(MemberOfferDlgSetState);
            } else {
                FEN_CALL(IdListMenuClose);
                fen::St32(r, r[4] + kListCountdown, kShortWait);
                fen::St32(r, r[4] + kNext, 2);
                r[0] = 18;
                FEN_CALL(MemberOfferDlgSetState);
            }
            break;
        }
        FEN_CALL(IdListMenuIsInteractive);
        if (r[0] == 0) break;
        r[0] = 0;
        r[1] = r[fen::SP];
        FEN_CALL(MaskRecordStep);
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[fen::SP]) & kDetailsKey) {
            FEN_CALL(IdListMenuSelectedId);
            fen::St16(r, r[4] + kPointedIndex, r[0]);
            FEN_CALL(StateBlockEntryAt);
            fen::St32(r, r[4] + kPointed, r[0]);
            r[0] = kSoundPick;
            FEN_CALL(SndPlayFromIdTable);
            FEN_CALL(IdListMenuFinish);
            FEN_CALL(IdListMenuClose);
            fen::St32(r, r[4] + kListCountdown, kPickWait);
            fen::St32(r, r[4] + kNext, 20);
            r[0] = 18;
            FEN_CALL(MemberOfferDlgSetState);
        }
        break;
    case 16:
        r[0] = 17;
        FEN_CALL(MemberOfferDlgSetState);
        break;
    case 18: // the list countdown, then the next state
        r[0] = fen::Ld32(r, r[4] + kListCountdown);
        fen::St32(r, r[4] + kListCountdown, r[0] - 1);
        if (r[0] == 0) {
            FEN_CALL(IdListMenuClose);
            r[0] = fen::Ld32(r, r[4] + kNext);
            FEN_CALL(MemberOfferDlgSetState);
        }
        break;
    case 19: // the member menu: back to the list, dismiss, summary or details
        r[0] = fen::LdS8(r, r[4] + kMenu);
        FEN_CALL(MenuBSelectedItem);
        if (r[0] == 1 || r[0] == 7) {
            FEN_CALL(MemberOfferDlgCloseMenu);
            fen::St32(r, r[4] + kState, 15);
            FEN_CALL(IdListMenuResumeIfOpen);
        } else if (r[0] == 4 || r[0] == 5 || r[0] == 6) {
            fen::St32(r, r[4] + kNext, r[0] == 4 ? 4 : r[0] == 5 ? 20 : 21);
            FEN_CALL(MemberOfferDlgCloseMenu);
            FEN_CALL(IdListMenuClose);
            fen::St32(r, r[4] + kListCountdown, kShortWait);
            r[0] = 18;
            FEN_CALL(MemberOfferDlgSetState);
        }
        break;
    case 20: // the member summary
        FEN_CALL(DlgB252Update);
        if (r[0] == 1) {
            r[0] = fen::LdS8(r, r[4] + kSummaryWindow);
            FEN_CALL(WindowEraseCells);
            FEN_CALL(DlgB252Close);
            fen::St8(r, r[4] + kSummaryWindow, kNone);
            r[0] = 16;
            FEN_CALL(MemberOfferDlgSetState);
        }
        break;
    case 21: // the member details
        FEN_CALL(DlgD840Update);
        if (r[0] == 1) {
            FEN_CALL(DlgD840Close);
            if (fen::Ld32(r, r[4] + kSource) == 0) {
                FEN_CALL(RosterActiveTeamByte);
                if (r[0] == 0) FEN_CALL(ForwardTeamIndex);
            }
            r[0] = 16;
            FEN_CALL(MemberOfferDlgSetState);
        }
        break;
    case 22: // the second page of a text
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL(TextBoxBusy);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, r[4] + kTextBox);
            FEN_CALL(TextBoxStepC);
            fen::St32(r, r[4] + kState, 24);
            r[0] = fen::LdS8(r, r[4] + kTextBox);
            FEN_CALL(TextBoxStepA);
        }
        break;
    default: // wait for the text to be read, then the next state
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL(TextBoxBusy);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, r[4] + kTextBox);
            FEN_CALL(TextBoxStepC);
            r[0] = fen::Ld32(r, r[4] + kNext);
            FEN_CALL(MemberOfferDlgSetState);
        }
        break;
    }

    FEN_CYCLES(6);
    fen::St32(r, r[4] + kResult, r[5]);
    r[0] = 1;
    if (r[5] == kEndQuiet) {
        fen::St32(r, r[4] + kResult, kTakenIn);
        fen::St32(r, r[4] + kPhase, kPhaseDone);
    } else if (r[5] != kGoOn) {
        fen::St32(r, r[4] + kPhase, kPhaseClosing);
        if (fen::Ld8(r, r[4] + kTextBox) != kNone) {
            r[0] = fen::LdS8(r, r[4] + kTextBox);
            FEN_CALL(TextBoxStepA);
        }
        r[0] = 1;
    }
    UPDATE_RETURN();
}

// Closes the dialog's menu when one is open.
FEN_FUNC(MemberOfferDlgCloseMenu) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r);
    if (fen::Ld8(r, r[4] + kMenu) != kNone) {
        r[0] = fen::LdS8(r, r[4] + kMenu);
        FEN_CALL(WindowEraseCells);
        r[0] = fen::LdS8(r, r[4] + kMenu);
        FEN_CALL(MenuBClose);
        fen::St8(r, r[4] + kMenu, kNone);
    }
    FEN_POP_RETURN(kR4);
}

// Opens the dialog's text box (default template) unless one is open.
FEN_FUNC(MemberOfferDlgOpenBox) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r);
    if (fen::Ld8(r, r[4] + kTextBox) == kNone) {
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        fen::St8(r, r[4] + kTextBox, r[0]);
    }
    FEN_POP_RETURN(kR4);
}
