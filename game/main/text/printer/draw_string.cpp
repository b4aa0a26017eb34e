// Draws a string at a window position with a printer that lives for one call.
#include "game/main/text/records.h"

namespace {
using fen::u32;
using namespace fen::regs;
// The start position pair, then the window printer record.
constexpr u32 kStart = 0, kRecord = 8, kFrame = 8 + text::window_printer::kSize;
} // namespace

// Sets up a printer on the stack, starts the text and runs the printer once.
FEN_FUNC(TextDrawString) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[3];
    fen::St32(r, r[fen::SP] + kStart, r[1]);
    fen::St32(r, r[fen::SP] + kStart + 4, r[2]);
    r[1] = r[0] & 0xFF;
    r[0] = r[fen::SP] + kRecord;
    FEN_CALL(TextPrinterInit);
    r[1] = r[fen::SP] + kStart;
    r[0] = r[fen::SP] + kRecord + text::window_printer::kPrinter;
    FEN_CALL(TextPrinterSetOrigin);
    r[2] = r[4];
    r[1] = fen::Ld32(r, 0x02026264);
    r[0] = r[fen::SP] + kRecord + text::window_printer::kPrinter;
    FEN_CALL(TextPrinterSetText);
    r[0] = r[fen::SP] + kRecord + text::window_printer::kPrinter;
    FEN_CALL(TextPrinterRun);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4);
}
