// The network scene's small routines: the prompt block's reset, the mode-1
// menu with its first item unavailable while the network layer cannot serve
// it, the list menu's close, and the list menu's item text and entry window,
// which name a team's owner only when the team comes from a console of this
// language.
#include "game/overlays/ov05/layout.h"

using namespace ov05;

namespace {
constexpr u32 kItemTextPlaceholderPool = 0x0233FA6C, kItemTextFormatPool = 0x0233FA70;
constexpr u32 kDrawPlaceholderPool = 0x0233FB44, kDrawFormatPool = 0x0233FB48;
constexpr u32 kTextBytes = 0x100, kDrawX = 4, kDrawY = 2;
constexpr u32 kListNone = 0xFFFFFFFE; // -2 as a sign-extended window byte
// Frames: the outgoing stack word, a TextParamBlock, then the name buffer
// (and, for the window, the formatted text).
constexpr u32 kFrameParams = 0x8, kFrameName = 0x58, kItemTextFrame = 0x98;
constexpr u32 kFrameText = 0x98, kEntryDrawFrame = 0x198;
} // namespace

FEN_FUNC(Ov5NetPromptClear) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kNetPromptClearPtrPool);
    r[0] = fen::Ld32(r, r[4]) + kNbPrompt;
    r[1] = kNbPromptBytes;
    FEN_CALL_NTH(MemZero8, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4]) + kNbItemFlags;
    r[1] = kNbItemFlagsBytes;
    FEN_CALL_NTH(MemZero8, 2);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kNbItemFlagsPtr, r[0] + kNbItemFlags);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov5NetListClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kNetListClosePtrPool);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kNbListWindow);
    if (r[0] != kListNone) {
        FEN_CALL(WindowEraseCells);
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kNbListWindow);
        FEN_CALL(MenuCClose);
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, r[4]) + kNbListWindow, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov5NetModeMenuOpen) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    FEN_CALL(Ov5NetPromptClear);
    FEN_CALL_AT_NTH(kQueryFlagBAddress, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CALL_AT_NTH(kQueryFlagAddress, 1);
        FEN_CYCLES(2);
    }
    if (r[0] == 0) fen::St8(r, fen::Ld32(r, fen::Ld32(r, kNetModeMenuPtrPool)) + kNbItemFlags, kItemUnavailable);
    FEN_CYCLES(3);
    r[0] = kModeMenuSlot;
    FEN_CALL_OVERLAY(Ov1SavedIndexGetD);
    FEN_CYCLES(12);
    r[4] = fen::Ld32(r, fen::Ld32(r, kNetModeMenuPtrPool));
    r[1] = fen::Ld32(r, kModeMenuTablePool);
    fen::St32(r, r[4] + kNbPrompt, fen::Ld32(r, r[1] + fen::Lsl(r[0], 3)));
    fen::OutArg(r, 0, fen::Ld32(r, kModeMenuEPool));
    fen::OutArg(r, 1, fen::Ld32(r, kModeMenuFPool));
    r[0] = 0;
    r[1] = 0;
    r[2] = fen::Ld32(r, kModeMenuCPool);
    r[3] = r[4] + kNbPrompt;
    FEN_CALL(Ov5ChoiceInit);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// (out, index) -> out: the list menu's text of team index.
FEN_FUNC(Ov5NetListItemText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kItemTextFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[fen::SP] + kFrameParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, fen::Ld32(r, kNetItemTextPtrPool)) + kNbTeams + r[5] * kTeamRecordBytes;
    FEN_CALL(TextGlobalByte1);
    FEN_CYCLES(4);
    if (r[0] == fen::LdS8(r, r[6] + kTrLanguage)) {
        r[0] = r[fen::SP] + kFrameName;
        r[1] = r[6] + kTrName;
        r[2] = kTrNameBytes;
        FEN_CALL(TextCopyBounded);
    } else {
        r[0] = r[fen::SP] + kFrameName;
        r[1] = fen::Ld32(r, kItemTextPlaceholderPool);
        FEN_CALL(TextCopyByIdVeneer);
    }
    FEN_CYCLES(10);
    fen::St32(r, r[fen::SP] + kFrameParams + text::kParamStrings, r[fen::SP] + kFrameName);
    fen::St32(r, r[fen::SP] + kFrameParams + text::kParamRefCodes, fen::Ld8(r, r[6] + kTrValue));
    fen::OutArg(r, 0, r[fen::SP] + kFrameParams);
    r[0] = r[4];
    r[1] = kTextBytes;
    r[2] = fen::Ld32(r, kItemTextFormatPool);
    r[3] = 0;
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[fen::SP] += kItemTextFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (window): the selected team's text drawn into the list menu's window.
FEN_FUNC(Ov5NetEntryDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kEntryDrawFrame;
    r[4] = r[0];
    r[0] = r[fen::SP] + kFrameParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(7);
    r[5] = fen::Ld32(r, fen::Ld32(r, kNetEntryDrawPtrPool));
    r[6] = r[5] + kNbTeams + fen::Ld32(r, r[5] + kNbSelected) * kTeamRecordBytes;
    FEN_CALL(TextGlobalByte1);
    FEN_CYCLES(4);
    if (r[0] == fen::LdS8(r, r[6] + kTrLanguage)) {
        r[0] = r[fen::SP] + kFrameName;
        r[1] = r[6] + kTrName;
        r[2] = kTrNameBytes;
        FEN_CALL(TextCopyBounded);
    } else {
        r[0] = r[fen::SP] + kFrameName;
        r[1] = fen::Ld32(r, kDrawPlaceholderPool);
        FEN_CALL(TextCopyByIdVeneer);
    }
    FEN_CYCLES(10);
    fen::St32(r, r[fen::SP] + kFrameParams + text::kParamStrings, r[fen::SP] + kFrameName);
    fen::St32(r, r[fen::SP] + kFrameParams + text::kParamRefCodes, fen::Ld8(r, r[6] + kTrValue));
    fen::OutArg(r, 0, r[fen::SP] + kFrameParams);
    r[0] = r[fen::SP] + kFrameText;
    r[1] = kTextBytes;
    r[2] = fen::Ld32(r, kDrawFormatPool);
    r[3] = 0;
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = kDrawX;
    r[2] = kDrawY;
    r[3] = r[fen::SP] + kFrameText;
    FEN_CALL(TextDrawString);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(2);
    r[fen::SP] += kEntryDrawFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
