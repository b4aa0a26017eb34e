// The sub-screen state block that the member chooser and the party menu
// share: its initialiser and its closer, the draw routine of its title text,
// the holder test, the member picker's state, result and destroy routines,
// and the hint box's create, mode and destroy routines.
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
constexpr u32 kPickerChosenStart = 2, kPickerChosenStates = 2;
constexpr u32 kHintBoxBytes = 2;
constexpr u32 kTitleX = 2, kTitleY = 2;
} // namespace

// 1 when the holder word at r0 exists and holds a non-zero word.
FEN_FUNC(Ov31HolderIsSet) {
    FEN_CYCLES(4);
    r[0] = r[0] != 0 && fen::Ld32(r, r[0]) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// The fields of a fresh block r0: no windows, no holders, cursor 0.
FEN_FUNC(Ov31SubStateInit) {
    FEN_CYCLES(14);
    fen::St8(r, r[0] + kCsName, 0);
    fen::St8(r, r[0] + kCsDetail, 0);
    for (u32 id : {kCsSecondMenu, kCsMenu, kCsHWindow, kCsDetailWindow, kCsSummaryWindow})
        fen::St8(r, r[0] + id, kNoneByte);
    for (u32 word : {kCsHintHolder, kCsPickerHolder, kCsWord76C, kCsWord770, kCsCursor}) fen::St32(r, r[0] + word, 0);
    FEN_RETURN_LR();
}

// Closes what the block's screens left open, frees the block and clears its
// global word.
FEN_FUNC(Ov31SubStateClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Via(r, kSubStateGlobalPool);
    r[0] = r[4] + kCsSecondMenu;
    FEN_CALL_OVERLAY_NTH(MenuCloseById, 1);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kCsDetailWindow);
    if (r[0] != kNone) FEN_CALL_NTH(WinKindIClose, 1);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kCsSummaryWindow);
    if (r[0] != kNone) {
        FEN_CALL_NTH(WinKindIClose, 2);
        FEN_CALL(MenuC3F8Close);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kCsSummaryWindow, kNoneByte);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kCsHWindow);
    if (r[0] != kNone) FEN_CALL(WinKindHClose);
    FEN_CYCLES(2);
    r[0] = r[4] + kCsHintHolder;
    FEN_CALL(Ov31HintBoxDestroy);
    r[0] = r[4] + kCsPickerHolder;
    FEN_CALL(Ov31MemberMenuDestroy);
    r[0] = r[4] + kCsMenu;
    FEN_CALL_OVERLAY_NTH(MenuCloseById, 2);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSubStateGlobalPool), 0);
    FEN_POP_RETURN(kR4);
}

// Draw routine of the block's title window: its text id +0x692 at (2, 2).
FEN_FUNC(Ov31SubTextDraw) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld16(r, Via(r, kSubStateGlobalPool) + kCsTitle);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = kTitleX;
    r[2] = kTitleY;
    FEN_CALL(TextDrawString);
    FEN_POP_RETURN(kR4);
}

// The member picker's state word.
FEN_FUNC(Ov31MemberMenuState) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kMmState);
    FEN_RETURN_LR();
}

// The chosen entry for the states 2 and 3 (Start and confirm), else -1.
FEN_FUNC(Ov31MemberMenuResult) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kMmState) - kPickerChosenStart;
    fen::Subs(r, r[1], kPickerChosenStates);
    r[0] = fen::CC(r) ? fen::Ld32(r, r[0] + kMmResult) : 0xFFFFFFFF;
    FEN_RETURN_LR();
}

// Closes the picker held in the word at r0, frees it and clears the word.
FEN_FUNC(Ov31MemberMenuDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4]);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[5] + kMmWindow;
    FEN_CALL_OVERLAY(MenuCloseById);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// A hint box opened at the pixel position (r0, r1).
FEN_FUNC(Ov31HintBoxCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[0] = kHintBoxBytes;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(Ov31HintBoxOpen);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The hint box's mode r1; with the redraw flag r2 its window draws again.
FEN_FUNC(Ov31HintBoxSetMode) {
    FEN_CYCLES(4);
    fen::St8(r, r[0] + kHbMode, r[1]);
    if (r[2] == 0) FEN_RETURN_LR();
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[0] + kHbWindow);
    FEN_TAIL(WinKindHSetB);
}

// Closes the hint box held in the word at r0, frees it and clears the word.
FEN_FUNC(Ov31HintBoxDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4]);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = fen::LdS8(r, r[5] + kHbWindow);
    FEN_CALL(WinKindHCloseRedraw);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4 | kR5);
}
