// The information process: started from the main menu in one of six modes,
// it shows the information window, a question and a small answer menu, then
// notifies overlay 0, asks a follow-up question or goes back to the main menu.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
constexpr u32 kDescriptorPool = 0x023329C4;
constexpr u32 kInfoTemplatePool = 0x023329D0, kInfoValuePool = 0x023329D4, kQuestionTemplatePool = 0x023329D8;
constexpr u32 kAnswerTemplatePool = 0x023329F0, kAnswerListPool = 0x023329F4, kAnswerOption = 51;
constexpr u32 kFollowTemplatePool = 0x02332EEC, kFollowListPool = 0x02332EF0;
constexpr u32 kTextNoSave = 512, kElementTen = 10, kGameVarModes = 50;
constexpr u32 kAnswerConfirm = 2, kPauseFrames = 4, kFollowFrames = 10;
constexpr u32 kNoValue = ~0u;
constexpr u32 kRecordBytes = 104;

// The block, or 0.
u32 InfoBlock(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

// The question window shows text `r1`; the answer menu opens on value `r2`.
// r4 = block; the record sits at SP.
fen::Flow AskQuestion(fen::Frame& f, u32* r, u32 text, u32 preselect, u32 templatePool, u32 listPool) {
    FEN_CYCLES(4);
    r[5] = text;
    r[6] = preselect;
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwQuestionWindow));
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(5);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwQuestionWindow));
    r[1] = 4;
    r[2] = 4;
    r[3] = r[5];
    FEN_CALL(TextDrawId);
    FEN_CYCLES(2);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwQuestionWindow));
    FEN_CALL(WindowRewind);
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + kMpSelect, r[6]);
    r[0] = fen::Ld32(r, templatePool);
    r[1] = kAnswerOption;
    r[2] = r[fen::SP];
    r[3] = fen::Ld32(r, listPool);
    FEN_CALL(MenuAOpenTextIds);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kIwAnswerMenu, r[0]);
    return fen::Flow::Next;
}

// Overlay 0's notification routine with code `code`.
fen::Flow Notify(fen::Frame& f, u32* r, u32 code, u32 nth) {
    r[0] = code;
    FEN_CALL_OVERLAY_NTH(Ovl0GameCall23, nth);
    return fen::Flow::Next;
}

fen::Flow CloseAnswerMenu(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwAnswerMenu));
    FEN_CALL_NTH(MenuAClose, nth);
    return fen::Flow::Next;
}
} // namespace

// Requests the process and, when taken, prepares the block and opens the windows.
FEN_FUNC(Ov1InfoStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kRecordBytes;
    r[7] = r[0];
    r[0] = fen::Ld32(r, kDescriptorPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[fen::SP] += kRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[4] = InfoBlock(r, kInfoStartPool);
    if (r[4] == 0) {
        FEN_CYCLES(4);
        r[0] = kInfoWorkBytes;
        r[1] = kWorkHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(5);
        r[4] = r[0];
        fen::St32(r, fen::Ld32(r, kInfoStartPool), r[4]);
        r[1] = 0;
        r[2] = kInfoWorkBytes;
        FEN_CALL(MemFill8);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kIwState, 0);
    FEN_CALL(SaveModeCheck);
    fen::St8(r, r[4] + kIwStatus + 0, r[0]);
    FEN_CALL(SaveModeSelect);
    fen::St8(r, r[4] + kIwStatus + 1, r[0]);
    FEN_CALL(SaveModeCheckB);
    fen::St8(r, r[4] + kIwStatus + 2, r[0]);
    FEN_CALL(SaveModeCheckC);
    fen::St8(r, r[4] + kIwStatus + 3, r[0]);
    FEN_CALL(SaveModeCheckD);
    fen::St8(r, r[4] + kIwStatus + 4, r[0]);
    FEN_CALL(SaveMode1Check);
    FEN_CYCLES(30);
    fen::St8(r, r[4] + kIwStatus + 5, r[0]);
    for (u32 i = 0; i < kIwIconCount; i++) fen::St8(r, r[4] + kIwIcons + i, kNoWindow);

    // Overlay 0 starts in the game's mode, answers its flag and gives its blocks back.
    FEN_CALL(GlobalWord0Get);
    FEN_CALL_OVERLAY(Ovl0StartUp);
    FEN_CALL_AT_NTH(0x022BCCF4, 1);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kIwOvl0Flag, r[0]);
    r[0] = 1;
    FEN_CALL_OVERLAY(Ovl0ReleaseBlocks);

    FEN_CYCLES(8);
    fen::St32(r, r[4] + kIwMode, r[7]);
    fen::St32(r, r[4] + kIwCurrentMode, r[7]);
    r[0] = 0;
    r[1] = kGameVarModes;
    r[2] = (r[7] == 1 || r[7] == 4) ? 1 : 0;
    FEN_CALL(GameVarGetAt);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kIwElement, r[0]);
    r[0] = fen::Ld32(r, kInfoTemplatePool);
    r[1] = fen::Ld32(r, kInfoValuePool);
    FEN_CALL_NTH(WinKindHOpen, 1);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kIwInfoWindow, r[0]);
    r[0] = fen::Ld32(r, kQuestionTemplatePool);
    r[1] = 0;
    FEN_CALL_NTH(WinKindHOpen, 2);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kIwQuestionWindow, r[0]);

    // The question and the answer to pre-select, by mode.
    u32 text = 0, preselect = 0;
    const bool saveSelect = fen::Ld8(r, r[4] + kIwStatus + 1) != 0, saveCheck = fen::Ld8(r, r[4] + kIwStatus) != 0;
    switch (r[7]) {
    case 2: text = saveCheck ? fen::Ld32(r, 0x023329E4) : kTextNoSave; break;
    case 3:
        text = fen::Ld32(r, 0x023329E8);
        preselect = 1;
        break;
    case 4:
        FEN_CALL(GameVar4AGet);
        r[5] = r[0];
        FEN_CALL(GameVar49WordGet);
        FEN_CYCLES(3);
        text = r[0] == r[5] ? 520 : 519;
        preselect = 1;
        break;
    case 5:
        text = 516;
        preselect = 1;
        break;
    default: // 0 and 1
        if (saveSelect)
            text = fen::Ld32(r, 0x023329DC);
        else if (fen::Ld32(r, r[4] + kIwElement) == kElementTen)
            text = kTextNoSave;
        else if (saveCheck)
            text = fen::Ld32(r, 0x023329E0);
        else
            text = kTextNoSave;
        break;
    }
    FEN_DO(AskQuestion(f, r, text, preselect, kAnswerTemplatePool, kAnswerListPool));
    FEN_CALL(Ov1PanelBVeneer2);
    FEN_CYCLES(2);
    r[fen::SP] += kRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Exit routine: closes what is left and frees the block.
FEN_FUNC(Ov1InfoExit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = InfoBlock(r, kInfoExitPool);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov1InfoCloseIcons);
    FEN_CALL(TextFwd737c);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kIwInfoWindow) != kNoWindow) {
        FEN_DO(CloseAnswerMenu(f, r, 1));
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwQuestionWindow));
        FEN_CALL_NTH(WinKindHClose, 1);
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwInfoWindow));
        FEN_CALL_NTH(WinKindHClose, 2);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, fen::Ld32(r, kInfoExitPool), 0);
    FEN_POP_RETURN(kR4);
}

// Closes the icon windows the information window opened.
FEN_FUNC(Ov1InfoCloseIcons) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = InfoBlock(r, kInfoExitPool);
    for (r[5] = 0; r[5] < kIwIconCount; r[5]++) {
        FEN_CYCLES(4);
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwIcons + r[5]));
        if (r[0] == fen::Sext8(kNoWindow)) continue;
        FEN_CALL(WinKindHClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kIwIcons + r[5], kNoWindow);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// One frame: wait for the answer, act on it once, or ask the follow-up question.
FEN_FUNC(Ov1InfoUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kRecordBytes;
    r[4] = InfoBlock(r, kInfoUpdatePool);
    auto done = [&](u32 result) -> fen::Flow {
        r[0] = result;
        r[fen::SP] += kRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    };
    const u32 state = fen::Ld32(r, r[4] + kIwState);
    const u32 mode = fen::Ld32(r, r[4] + kIwCurrentMode);
    const bool keepsWindows = mode == 3 || mode == 4 || mode == 5;
    switch (state) {
    case 0:
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwAnswerMenu));
        FEN_CALL(MenuAResult);
        FEN_CYCLES(3);
        if (r[0] != 0) return done(kProcContinue);
        fen::St32(r, r[4] + kIwState, 1);
        if (!keepsWindows) FEN_CALL(Ov1PanelVeneerW);
        return done(kProcContinue);
    case 1:
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwAnswerMenu));
        FEN_CALL(MenuAIsOpen);
        FEN_CYCLES(3);
        if (r[0] != 0) return done(kProcContinue);
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwAnswerMenu));
        FEN_CALL(MenuASelectedItem);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kIwAnswer, r[0]);
        if (keepsWindows) {
            fen::St32(r, r[4] + kIwState, 3);
            return done(kProcContinue);
        }
        FEN_CALL(Ov1InfoCloseIcons);
        FEN_DO(CloseAnswerMenu(f, r, 1));
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwQuestionWindow));
        FEN_CALL_NTH(WinKindHClose, 1);
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + kIwInfoWindow));
        FEN_CALL_NTH(WinKindHClose, 2);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kIwInfoWindow, kNoWindow);
        fen::St32(r, r[4] + kIwState, 2);
        fen::St32(r, r[4] + kIwFrames, kPauseFrames);
        return done(kProcContinue);
    case 2: {
        const u32 c = fen::Ld32(r, r[4] + kIwFrames);
        fen::St32(r, r[4] + kIwFrames, c - 1);
        if (c == 0) fen::St32(r, r[4] + kIwState, 3);
        return done(kProcContinue);
    }
    case 3: {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kIwState, 4);
        if (fen::Ld32(r, r[4] + kIwAnswer) != kAnswerConfirm) {
            r[0] = (mode == 4 || mode == 11) ? 32 : (mode == 3 || mode == 10) ? 7 : 0;
            FEN_CALL(Ov1SeqRequest);
            return done(kProcEnd);
        }
        const bool saveSelect = fen::Ld8(r, r[4] + kIwStatus + 1) != 0;
        auto followUp = [&](u32 nextMode, u32 nextState, u32 nth) -> fen::Flow {
            fen::St32(r, r[4] + kIwCurrentMode, nextMode);
            fen::St32(r, r[4] + kIwState, nextState);
            fen::St32(r, r[4] + kIwFrames, kFollowFrames);
            return CloseAnswerMenu(f, r, nth);
        };
        switch (mode) {
        case 0: FEN_DO(Notify(f, r, saveSelect ? 9 : 6, 1)); break;
        case 1: FEN_DO(Notify(f, r, saveSelect ? 9 : 7, 2)); break;
        case 2: FEN_DO(Notify(f, r, 12, 3)); break;
        case 3: FEN_DO(followUp(10, 5, 2)); break;
        case 4:
            FEN_CALL(GameVar49WordGet);
            FEN_CALL(GameVar4DTest);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                FEN_DO(Notify(f, r, 5, 4));
                return done(kProcEnd);
            }
            FEN_DO(CloseAnswerMenu(f, r, 3));
            fen::St32(r, r[4] + kIwCurrentMode, 11);
            fen::St32(r, r[4] + kIwState, 7);
            fen::St32(r, r[4] + kIwFrames, kFollowFrames);
            break;
        case 5: FEN_DO(followUp(9, 6, 4)); break;
        case 9: FEN_DO(Notify(f, r, 10, 5)); break;
        case 10: FEN_DO(Notify(f, r, 8, 6)); return done(kProcEnd);
        case 11: FEN_DO(Notify(f, r, 5, 7)); return done(kProcEnd);
        default: break; // 6, 7, 8
        }
        return done(kProcContinue);
    }
    case 5:
    case 6:
    case 7: {
        const u32 c = fen::Ld32(r, r[4] + kIwFrames);
        fen::St32(r, r[4] + kIwFrames, c - 1);
        if (c != 0) return done(kProcContinue);
        const u32 textPool = state == 5 ? 0x02332EE0 : state == 6 ? 0x02332EE4 : 0x02332EE8;
        fen::St32(r, r[4] + kIwState, 0);
        FEN_DO(AskQuestion(f, r, fen::Ld32(r, textPool), 1, kFollowTemplatePool, kFollowListPool));
        return done(kProcContinue);
    }
    default: return done(kProcContinue); // 4 and above 7
    }
}
