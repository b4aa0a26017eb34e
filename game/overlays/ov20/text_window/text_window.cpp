// The dialog's one text window (a kind-G picture window) and the texts and
// prompts shown in it: its creation and closing, a text or a choice prompt
// shown, a text shown once and waited for, the text use ended before a
// sub-screen takes over.
#include "game/overlays/ov20/layout.h"

using namespace ov20;

namespace {
constexpr u32 kShowStylePool = 0x0238B398;
constexpr u32 kWindowScreen = 0, kWindowObjectWord = 3, kWindowFlag = 1;
// Ov20OpenChoice's frame: three outgoing words, then the 152-byte layout record.
constexpr u32 kChoiceLayout = 12, kChoiceLayoutBytes = 152, kChoiceFrame = kChoiceLayout + kChoiceLayoutBytes;
constexpr u32 kChoiceWindow = 0, kChoiceStyle = 0x3000, kChoiceFlags = 0x33;
} // namespace

// Shows text r0 in the text window, setting the window up first when needed.
FEN_FUNC(Ov20ShowText) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = BlockVia(r, kWorkPoolShowText);
    if (fen::Ld8(r, r[0] + kWkWinReady) == 0) FEN_CALL(Ov20EnsureWindow);
    FEN_CYCLES(3);
    fen::St32(r, BlockVia(r, kWorkPoolShowText) + kWkParamStyle, kWindowPicture);
    r[0] = r[4];
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kShowStylePool);
    r[2] = BlockVia(r, kWorkPoolShowText) + kWkParams;
    FEN_CALL(TextPromptInitB);
    FEN_POP_RETURN(kR4);
}

// Starts the choice prompt of text r1 over item table r2 in the text window
// of work block r0.
FEN_FUNC(Ov20OpenChoice) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kChoiceFrame;
    r[4] = r[1];
    r[5] = r[2];
    if (fen::Ld8(r, r[0] + kWkWinReady) == 0) FEN_CALL(Ov20EnsureWindow);
    FEN_CYCLES(3);
    fen::St32(r, BlockVia(r, kWorkPoolOpenChoice) + kWkParamStyle, kWindowPicture);
    r[0] = r[fen::SP] + kChoiceLayout;
    r[1] = kChoiceLayoutBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[5]);
    fen::OutArg(r, 1, r[4]);
    fen::OutArg(r, 2, BlockVia(r, kWorkPoolOpenChoice) + kWkParams);
    r[0] = kChoiceWindow;
    r[1] = kChoiceStyle;
    r[2] = kChoiceFlags;
    r[3] = r[fen::SP] + kChoiceLayout;
    FEN_CALL(ChoicePromptInit);
    r[fen::SP] += kChoiceFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Ends the text use before a sub-screen (r1 = its pick flag): the window's
// content dropped, the prompt released, a handed-over id list freed.
FEN_FUNC(Ov20CloseText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kWkPhase, 0);
    fen::St8(r, r[4] + kWkPickFlag, r[1]);
    r[0] = fen::LdS8(r, r[4] + kWkWindow);
    FEN_CALL(WinKindGSet);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kWkWinReady, 0);
    FEN_CALL(ForwardPromptA);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kWkIdList) != 0) {
        r[0] = r[4] + kWkIdList;
        FEN_CALL(ListBlockFreeA_at_020125CC);
    }
    FEN_POP_RETURN(kR4);
}

// Shows text r1 once and waits for it: r0 = 1 on the frame it has been read.
FEN_FUNC(Ov20MessageStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = fen::Ld32(r, r[4] + kWkMsgPhase);
    if (r[2] == 0) {
        r[0] = r[1];
        FEN_CALL(Ov20ShowText);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kWkMsgPhase, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (r[2] == 1) {
        FEN_CALL(TextPromptUpdate);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            fen::St32(r, r[4] + kWkMsgPhase, 0);
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Creates the text window when there is none and shows the speaker's picture in it.
FEN_FUNC(Ov20EnsureWindow) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::LdS8(r, r[4] + kWkWindow) == fen::Sext8(kNoWindow)) {
        r[0] = kWindowScreen;
        r[1] = kWindowObjectWord;
        r[2] = kWindowFlag;
        FEN_CALL(WinKindGCreate);
        fen::St8(r, r[4] + kWkWindow, r[0]);
    }
    FEN_CYCLES(3);
    r[0] = r[4] + kWkRec16;
    r[1] = kWindowPicture;
    FEN_CALL(Rec16InitId);
    r[0] = r[4] + kWkRec16;
    r[1] = 0;
    FEN_CALL(Rec16SetEntry);
    r[0] = r[4] + kWkRec16;
    r[1] = 0;
    FEN_CALL(Rec16SetByte2);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kWkWindow);
    r[1] = r[4] + kWkRec16;
    FEN_CALL(WinKindGUpdate);
    fen::St8(r, r[4] + kWkWinReady, 1);
    FEN_POP_RETURN(kR4);
}

// Closes the text window when it is open.
FEN_FUNC(Ov20CloseWindow) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::LdS8(r, r[4] + kWkWindow);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(WinKindGClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kWkWindow, kNoWindow);
        fen::St8(r, r[4] + kWkWinReady, 0);
    }
    FEN_POP_RETURN(kR4);
}
