// The join's message boxes: the text of an id formatted with the message
// arguments, handed to the log's text routine and shown in the box.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTextRoutineWord = 0x0234BB58; // the routine the log veneer beside it calls
constexpr u32 kFormatBytes = 0x400;
} // namespace

FEN_FUNC(ShowMessageBoxByIdB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    FEN_CALL(TextScratchBufferNext);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(2);
    r[4] = r[0];
    FEN_CALL_NTH(SecondStateBase, 1);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[5];
    r[1] = kFormatBytes;
    r[2] = r[4];
    r[3] = kFormatBytes;
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL_ADDRESS(fen::Ld32(r, kTextRoutineWord));
    FEN_CALL_NTH(SecondStateBase, 2);
    FEN_CYCLES(6);
    r[1] = r[0];
    fen::OutArg(r, 0, 1);
    r[0] = r[5];
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(MessageBoxShowText);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}
