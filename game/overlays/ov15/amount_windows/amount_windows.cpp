// Overlay 15's drawing: the amount entry's caption and digits in its kind-I
// window, the amounts window's one line with both words, and the veneer that
// hands the entry's direction to the drawing routine the game names.
#include "game/overlays/ov15/layout.h"

using namespace ov15;

namespace {
constexpr u32 kEntryStatePointerPool = 0x0238ADBC, kCaptionTowardsSlotPool = 0x0238ADC0;
constexpr u32 kSlotLineTextPool = 0x0238AE64, kAmountsFlagsPool = 0x0238AE68;
constexpr u32 kRedrawStatePointerPool = 0x0238AE80, kRedrawTargetPool = 0x0238AE84;

constexpr u32 kCaptionTowardsStored = 0x384, kStoredLineText = 0x374;
constexpr u32 kCaptionX = 2, kCaptionY = 0;
constexpr u32 kSlotX = 8, kStoredX = 0x74, kAmountsY = 6;

// AmountsDraw's frame: the formatter's stack word, a 256-byte text buffer
// and a TextParamBlock of which only the first number is set.
constexpr u32 kTextBuffer = 0x004, kTextBufferSize = 0x100, kParams = 0x404, kParamsNumber0 = kParams + 0x24;
constexpr u32 kAmountsFrame = 0x454;
} // namespace

// The entry's caption (text 900 towards the stored word, the game's own text
// towards the slot word) and its digits.
FEN_FUNC(Ov15EntryDraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[3] = r[0] != 0 ? kCaptionTowardsStored : fen::Ld32(r, kCaptionTowardsSlotPool);
    r[3] &= 0xFFFF;
    r[0] = fen::LdS8(r, fen::Ld32(r, fen::Ld32(r, kEntryStatePointerPool)) + kStEntryWindow);
    r[1] = kCaptionX;
    r[2] = kCaptionY;
    FEN_CALL(TextDrawId);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kEntryStatePointerPool)) + kStEntry;
    FEN_CALL(NumEntryDraw);
    FEN_POP_RETURN(kR3);
}

// The amounts window's content: the slot word at x 8 and the stored word at
// x 116 on one row, each formatted by its text; the window is rewound after.
FEN_FUNC(Ov15AmountsDraw) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kLr);
    r[fen::SP] -= kAmountsFrame;
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    FEN_CALL(GameSlotWordGet);
    FEN_CYCLES(9);
    fen::St32(r, r[fen::SP] + kParamsNumber0, r[0]);
    fen::OutArg(r, 0, r[fen::SP] + kParams);
    r[0] = r[fen::SP] + kTextBuffer;
    r[1] = kTextBufferSize;
    r[2] = fen::Ld32(r, kSlotLineTextPool);
    r[3] = fen::Ld32(r, kAmountsFlagsPool);
    FEN_CALL_NTH(TextFormatById, 1);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kSlotX;
    r[2] = kAmountsY;
    r[3] = r[fen::SP] + kTextBuffer;
    FEN_CALL_NTH(TextDrawString, 1);
    FEN_CALL(GameWord5024Get);
    FEN_CYCLES(9);
    fen::St32(r, r[fen::SP] + kParamsNumber0, r[0]);
    fen::OutArg(r, 0, r[fen::SP] + kParams);
    r[0] = r[fen::SP] + kTextBuffer;
    r[1] = kTextBufferSize;
    r[2] = kStoredLineText;
    r[3] = fen::Ld32(r, kAmountsFlagsPool);
    FEN_CALL_NTH(TextFormatById, 2);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kStoredX;
    r[2] = kAmountsY;
    r[3] = r[fen::SP] + kTextBuffer;
    FEN_CALL_NTH(TextDrawString, 2);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(1);
    r[fen::SP] += kAmountsFrame;
    FEN_POP_RETURN(kR3 | kR4);
}

// Hands the entry's direction flag (1 towards the stored word) to the
// drawing routine of the pool; LR stays the caller's.
FEN_FUNC(Ov15EntryRedraw) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kRedrawStatePointerPool)) + kStDirection);
    FEN_JUMP(fen::Ld32(r, kRedrawTargetPool));
}
