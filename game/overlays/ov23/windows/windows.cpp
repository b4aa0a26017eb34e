// The storage screen's message and menu routines: one message in the text
// box with the panel's variant, and the kind-B menu's dismissal.
#include "game/overlays/ov23/layout.h"

using namespace ov23;

namespace {
constexpr u32 kMessagePool = 0x0238D144, kDismissPool = 0x0238D0DC;
}

// Prints text r2 with printer flags r1 in text box r0 over the block's
// parameters, the panel showing the block's variant; mode 1 prints nothing.
FEN_FUNC(Ov23ShowMessage) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    r[3] = Work(r, kMessagePool);
    if (fen::Ld32(r, r[3] + kWMode) == 1) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(4);
    r[0] = r[3] + kWPanelDesc;
    r[1] = fen::LdS8(r, r[3] + kWPanelVariant);
    FEN_CALL(Rec16SetByte2);
    FEN_CYCLES(4);
    r[1] = Work(r, kMessagePool);
    r[0] = fen::LdS8(r, r[1] + kWPanel);
    r[1] += kWPanelDesc;
    FEN_CALL(WinKindGUpdate);
    FEN_CYCLES(5);
    r[0] = r[6];
    r[1] = r[5];
    r[2] = r[4];
    r[3] = Work(r, kMessagePool) + kWParams;
    FEN_CALL(TextBoxPrintId);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Closes the kind-B menu when one is open.
FEN_FUNC(Ov23MenuBDismiss) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS8(r, Work(r, kDismissPool) + kWMenu);
    if (r[0] == fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR3);
    FEN_CALL(WindowEraseCells);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, Work(r, kDismissPool) + kWMenu);
    FEN_CALL(MenuBClose);
    FEN_CYCLES(3);
    fen::St8(r, Work(r, kDismissPool) + kWMenu, kNoWindow);
    FEN_POP_RETURN(kR3);
}
