// The conversation screen's small routines: the first text id of an entry's
// three texts and ingredient ids, the choice menu and main-menu panel closed,
// and the draw routine of the window that shows the balance.
#include "game/overlays/ov21/layout.h"

using namespace ov21;

namespace {
constexpr u32 kRangeAFirst = 444, kRangeBFirst = 452;
constexpr u32 kRangeALastPool = 0x0238B834, kRangeABasePool = 0x0238B838, kRangeBLastPool = 0x0238B83C,
              kRangeBBasePool = 0x0238B840, kOffsetPool = 0x0238B844;
constexpr u32 kArithmeticBase = 506;
// Ov21SlotWordDraw's frame: one outgoing word, the text buffer, the parameter block.
constexpr u32 kDrawBuffer = 4, kDrawBufferBytes = 1024, kDrawParams = kDrawBuffer + kDrawBufferBytes,
              kDrawFrame = kDrawParams + kParamBlockSize;
constexpr u32 kFormatPool = 0x0238CA1C, kFormatFlagsPool = 0x0238CA20, kLabelTextPool = 0x0238CA24;
constexpr u32 kFormatBytes = 256, kLabelX = 4, kLabelY = 2, kValueX = 22, kValueY = 16;
using text::kParamValues;
} // namespace

// The first of the consecutive text and entry ids of entry id r0.
FEN_FUNC(Ov21IdTextBase) {
    FEN_CYCLES(4);
    const s32 id = static_cast<s32>(r[0]);
    if (id >= static_cast<s32>(kRangeAFirst) && id <= static_cast<s32>(fen::Ld32(r, kRangeALastPool))) {
        r[0] = fen::Ld32(r, kRangeABasePool);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    if (id >= static_cast<s32>(kRangeBFirst) && id <= static_cast<s32>(fen::Ld32(r, kRangeBLastPool))) {
        r[0] = fen::Ld32(r, kRangeBBasePool);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    const u32 x = r[0] + fen::Ld32(r, kOffsetPool);
    // x / 4 rounded toward zero, as the compiler's shift with the sign's correction does it.
    const u32 quarter = fen::Asr(x + fen::Lsr(fen::Asr(x, 31), 30), 2);
    r[0] = kArithmeticBase + 4 * quarter;
    FEN_RETURN_LR();
}

// Closes the main menu's panel and the current choice menu, when open.
FEN_FUNC(Ov21ClosePanels) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS8(r, WorkVia(r, kWorkPoolPanels) + kWkPanel);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL_NTH(WindowEraseCells, 1);
        r[0] = fen::LdS8(r, WorkVia(r, kWorkPoolPanels) + kWkPanel);
        FEN_CALL(WinKindHClose);
        fen::St8(r, WorkVia(r, kWorkPoolPanels) + kWkPanel, kNoWindow);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, WorkVia(r, kWorkPoolPanels) + kWkMenu);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL_NTH(WindowEraseCells, 2);
        r[0] = fen::LdS8(r, WorkVia(r, kWorkPoolPanels) + kWkMenu);
        FEN_CALL(MenuBClose);
        fen::St8(r, WorkVia(r, kWorkPoolPanels) + kWkMenu, kNoWindow);
    }
    FEN_POP_RETURN(kR3);
}

// Draw routine of window r0: the label and the current slot word (the balance).
// Only the parameter block's first value word is set; the formatter reads no other.
FEN_FUNC(Ov21SlotWordDraw) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    FEN_CALL(GameSlotWordGet);
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kDrawParams + kParamValues, r[0]);
    r[0] = r[fen::SP] + kDrawBuffer;
    r[1] = kFormatBytes;
    r[2] = fen::Ld32(r, kFormatPool);
    r[3] = fen::Ld32(r, kFormatFlagsPool);
    fen::OutArg(r, 0, r[fen::SP] + kDrawParams);
    FEN_CALL(TextTagFormat);
    r[0] = r[4];
    r[1] = kLabelX;
    r[2] = kLabelY;
    r[3] = fen::Ld32(r, kLabelTextPool);
    FEN_CALL(TextDrawId);
    r[0] = r[4];
    r[1] = kValueX;
    r[2] = kValueY;
    r[3] = r[fen::SP] + kDrawBuffer;
    FEN_CALL(TextDrawString);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR3 | kR4);
}
