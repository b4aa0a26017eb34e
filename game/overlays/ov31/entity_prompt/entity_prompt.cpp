// The prompt about one entity: a process with a menu of up to three choices
// by prompt kind beside a text window; the fixed choices give the entity an
// action and the leader action 38, choice 5 shows a second text window and
// comes back to the menu. RunEntityPrompt waits for the process to free its
// state and then picks the screen mode to return to.
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
// The words that name EntityPromptGlobals, one in each routine's pool.
constexpr u32 kRunGlobalsPool = 0x02382ED0, kStartGlobalsPool = 0x02382F64, kTextAGlobalsPool = 0x02382FB4,
              kUpdateGlobalsPool = 0x02383218, kTextBGlobalsPool = 0x02383284, kCloseGlobalsPool = 0x023832EC,
              kReleaseGlobalsPool = 0x02383324;
constexpr u32 kDescriptorPool = 0x02382F60;
constexpr u32 kItemTablesPool = 0x0238321C, kMenuTemplatePool = 0x02383220, kMenuFlagsPool = 0x02383224,
              kTextIdsPool = 0x02383228, kTextTemplatePool = 0x0238322C, kTextFlagsPool = 0x02383230,
              kTextDrawPool = 0x02383234, kEntityActionPool = 0x02383238, kSecondTemplatePool = 0x0238323C,
              kSecondFlagsPool = 0x02383240, kSecondDrawPool = 0x02383244;
constexpr u32 kTextATablePool = 0x02382FB8, kTextBTablePool = 0x02383288;

constexpr u32 kWaitTag = 98;
constexpr u32 kModePrompt = 6, kModeGrid = 0, kModeMenus = 11;
constexpr u32 kPromptSpecial = 2, kPromptCheck = 1, kPromptTarget = 3, kPromptPlain = 0;
constexpr u32 kItemTableBytes = 32, kTextIdBytes = 4;
constexpr u32 kLeaderAction = 38;
// The entity action record's fields cleared after its id (bytes +4 and +0xA,
// halfwords +6, +8, +0xC and +0xE of the record).
constexpr u32 kClearedBytes[] = {0x04, 0x0A}, kClearedHalves[] = {0x06, 0x08, 0x0C, 0x0E};
constexpr u32 kSecondDelay = 2;
constexpr u32 kTextAX = 16, kTextAY = 18, kTextBX = 4, kTextBY = 20;
// The text windows' parameter block (after two stack words) and its fields.
constexpr u32 kParams = 0x08, kFrame = 0xA0, kHeaderFlag = 0x10;
constexpr u32 kStateBuild = 0, kStateMenu = 1, kStateDelay = 3, kStateSecond = 4, kLastState = 5;
} // namespace

// Runs the whole prompt about the entity r0 (r1: keep the menus' screen
// mode) and then returns to the grid's screen mode or the menus'.
FEN_FUNC(RunEntityPrompt) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = kModePrompt;
    r[1] = 0;
    FEN_CALL_OVERLAY_NTH(SetScreenMode, 1);
    r[0] = kWaitTag;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 1);
    r[0] = kWaitTag;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 2);
    r[0] = r[4];
    FEN_CALL(StartEntityPrompt);
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, fen::Ld32(r, kRunGlobalsPool) + kEpgState) == 0) break;
        r[0] = kWaitTag;
        FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 3);
    }
    r[0] = kWaitTag;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 4);
    FEN_CALL_OVERLAY(LeaderDataField4A);
    FEN_CYCLES(3);
    if (r[0] == 0 && r[5] == 0) {
        r[0] = kModeGrid;
        r[1] = 0;
        FEN_CALL_OVERLAY_NTH(SetScreenMode, 2);
    } else {
        r[0] = kModeMenus;
        r[1] = 0;
        FEN_CALL_OVERLAY_NTH(SetScreenMode, 3);
    }
    r[0] = 1;
    FEN_CALL_OVERLAY(TouchLatchSet);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Requests the prompt's process and, when taken, its state for entity r0
// with the prompt kind the grid's mode check and target tile decide.
FEN_FUNC(StartEntityPrompt) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kDescriptorPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = kEpBytes;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(9);
    r[5] = fen::Ld32(r, kStartGlobalsPool);
    fen::St32(r, r[5] + kEpgState, r[0]);
    fen::St32(r, r[0] + kEpAction, 0);
    fen::St32(r, r[0] + kEpEntity, r[4]);
    fen::St32(r, r[0] + kEpState, kStateBuild);
    fen::St32(r, r[0] + kEpCountdown, 0);
    FEN_CALL_OVERLAY(ModeGridModeCheck);
    FEN_CYCLES(3);
    if (r[0] == kPromptSpecial) {
        r[1] = kPromptSpecial;
    } else if (r[0] == kPromptCheck) {
        r[1] = kPromptCheck;
    } else {
        FEN_CYCLES(2);
        r[0] = r[4] + kEntTileX;
        FEN_CALL_OVERLAY(IsKeyPos2);
        FEN_CYCLES(2);
        r[1] = r[0] == 1 ? kPromptTarget : kPromptPlain;
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[5] + kEpgState) + kEpKind, r[1]);
    FEN_POP_RETURN(kR4 | kR5);
}

// Draw routine of the prompt's text window: the kind's text A at (16, 18),
// remembered in the global record.
FEN_FUNC(DrawPromptKindTextA) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kTextAGlobalsPool);
    r[1] = fen::Ld32(r, fen::Ld32(r, r[5] + kEpgState) + kEpKind);
    r[0] = fen::Ld16(r, fen::Ld32(r, kTextATablePool) + r[1] * kTextIdBytes);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(5);
    fen::St32(r, r[5] + kEpgLastText, r[0]);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = kTextAX;
    r[2] = kTextAY;
    FEN_CALL(TextDrawString);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_POP_RETURN(kR4 | kR5);
}

// One frame of the prompt: build the menu and its text window, wait for a
// choice, act on it; choice 5 shows the second text window after a delay.
FEN_FUNC(EntityPromptUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = fen::Ld32(r, fen::Ld32(r, kUpdateGlobalsPool) + kEpgState);
    r[0] = fen::Ld32(r, r[4] + kEpState);
    fen::Subs(r, r[0], kLastState);
    if (fen::HI(r)) {
        r[0] = kProcRunning;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5);
    }
    switch (r[0]) {
    case kStateBuild:
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, kMenuTemplatePool);
        r[1] = fen::Ld32(r, kMenuFlagsPool);
        r[2] = 0;
        r[3] = fen::Ld32(r, kItemTablesPool) + fen::Ld32(r, r[4] + kEpKind) * kItemTableBytes;
        FEN_CALL(MenuAOpenTextIds);
        FEN_CYCLES(10);
        fen::St8(r, r[4] + kEpMenu, r[0]);
        r[1] = fen::Ld32(r, r[4] + kEpKind);
        fen::St16(r, r[fen::SP] + kParams + kParTitleId,
                  fen::Ld16(r, fen::Ld32(r, kTextIdsPool) + r[1] * kTextIdBytes));
        fen::St32(r, r[fen::SP] + kParams + kParTitleHeight, kHeaderFlag);
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        r[0] = fen::Ld32(r, kTextTemplatePool);
        r[1] = fen::Ld32(r, kTextFlagsPool);
        r[2] = r[fen::SP] + kParams;
        r[3] = fen::Ld32(r, kTextDrawPool);
        FEN_CALL_NTH(WinKindIFn305b4, 1);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kEpTextWindow, r[0]);
        r[0] = fen::LdS8(r, r[4] + kEpTextWindow);
        r[1] = 0;
        FEN_CALL(WinKindISet452);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kEpState, kStateMenu);
        break;
    case kStateMenu:
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kEpMenu);
        FEN_CALL(MenuAIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[4] + kEpMenu);
        FEN_CALL(MenuASelectedItem);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kEpAction, r[0]);
        r[5] = r[0];
        FEN_CALL_NTH(ClosePromptWindows, 1);
        FEN_CYCLES(3);
        if (r[5] == kCancelValue) {
            r[0] = kProcDone;
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5);
        }
        if (r[5] - 1 < 4) {
            // Choices 1 to 4: the entity's fixed action, then the leader's 38.
            FEN_CYCLES(8);
            r[5] = fen::Ld32(r, fen::Ld32(r, r[4] + kEpEntity) + kEntData);
            r[0] = r[5] + kDataAction;
            r[1] = fen::Ld16(r, fen::Ld32(r, kEntityActionPool));
            FEN_CALL_OVERLAY_NTH(InitActionRecord, 1);
            FEN_CYCLES(8);
            for (u32 b : kClearedBytes) fen::St8(r, r[5] + kDataAction + b, 0);
            for (u32 h : kClearedHalves) fen::St16(r, r[5] + kDataAction + h, 0);
            FEN_CALL_OVERLAY(GetPartyLeader);
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, r[0] + kEntData) + kDataAction;
            r[1] = kLeaderAction;
            FEN_CALL_OVERLAY_NTH(InitActionRecord, 2);
            r[0] = kProcDone;
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5);
        }
        if (r[5] == 5) {
            FEN_CALL_NTH(ClosePromptWindows, 2);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kEpCountdown, kSecondDelay);
            fen::St32(r, r[4] + kEpState, kStateDelay);
        }
        break;
    case kStateDelay:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + kEpCountdown);
        if (r[0] != 0) {
            fen::St32(r, r[4] + kEpCountdown, r[0] - 1);
            break;
        }
        FEN_CYCLES(10);
        r[1] = fen::Ld32(r, r[4] + kEpKind);
        fen::St16(r, r[fen::SP] + kParams + kParTitleId,
                  fen::Ld16(r, fen::Ld32(r, kTextIdsPool) + r[1] * kTextIdBytes));
        fen::St32(r, r[fen::SP] + kParams + kParTitleHeight, kHeaderFlag);
        fen::OutArg(r, 0, 1);
        fen::OutArg(r, 1, 1);
        r[0] = fen::Ld32(r, kSecondTemplatePool);
        r[1] = fen::Ld32(r, kSecondFlagsPool);
        r[2] = r[fen::SP] + kParams;
        r[3] = fen::Ld32(r, kSecondDrawPool);
        FEN_CALL_NTH(WinKindIFn305b4, 2);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kEpSecondWindow, r[0]);
        fen::St32(r, r[4] + kEpState, kStateSecond);
        break;
    case kStateSecond:
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kEpSecondWindow);
        FEN_CALL(WinKindIIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[4] + kEpSecondWindow);
        FEN_CALL(WinKindIClose);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kEpState, kStateBuild);
        break;
    case 2:
    case kLastState: break;
    default: FEN_BAD_JUMP(r[0]);
    }
    FEN_CYCLES(2);
    r[0] = kProcRunning;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Draw routine of the second text window: the kind's text B at (4, 20).
FEN_FUNC(DrawPromptKindTextB) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kTextBGlobalsPool) + kEpgState) + kEpKind);
    r[0] = fen::Ld16(r, fen::Ld32(r, kTextBTablePool) + r[1] * kTextIdBytes);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = kTextBX;
    r[2] = kTextBY;
    FEN_CALL(TextDrawString);
    FEN_POP_RETURN(kR4);
}

// Closes the text window and the menu when they are open.
FEN_FUNC(ClosePromptWindows) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kCloseGlobalsPool) + kEpgState);
    r[0] = fen::LdS8(r, r[4] + kEpTextWindow);
    if (r[0] != kNone) {
        FEN_CALL(WinKindIClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kEpTextWindow, kNoneByte);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kEpMenu);
    if (r[0] != kNone) {
        FEN_CALL(MenuAClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kEpMenu, kNoneByte);
    }
    FEN_POP_RETURN(kR4);
}

// Exit routine of the prompt's process: its windows and its state.
FEN_FUNC(EntityPromptRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kReleaseGlobalsPool);
    if (fen::Ld32(r, r[4] + kEpgState) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(ClosePromptWindows);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kEpgState);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kEpgState, 0);
    FEN_POP_RETURN(kR4);
}
