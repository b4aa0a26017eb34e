// The character-entry dialog's text metrics: the length of the text, the pixel
// offset and width of each position, the width of a text, and the name modes.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::keyboard;

namespace {
constexpr u32 kLengthGlobals = 0x02038A88, kMeasureGlobals = 0x02038B58, kNameModeGlobals = 0x02038B7C;
constexpr u32 kGlyphAdvance = 2, kEmptyWidth = 8, kLastNameMode = 3;

u32 WorkAt(u32* r, u32 globalsPool) { return fen::Ld32(r, fen::Ld32(r, globalsPool) + kOpenWork); }
} // namespace

// The number of characters before the first 0, at most the maximum length.
FEN_FUNC(DlgA488TextLength) {
    FEN_CYCLES(5);
    r[1] = WorkAt(r, kLengthGlobals);
    r[2] = fen::Ld8(r, r[1] + kMaxLength);
    for (r[0] = 0; S(r[0]) < S(r[2]) && fen::Ld8(r, r[1] + kText + r[0]) != 0; r[0]++) FEN_CYCLES(5);
    FEN_RETURN_LR();
}

// The width in pixels of at most n characters of a text, up to its terminator.
FEN_FUNC(DlgA488TextWidth) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = 0;
    for (r[6] = 0; S(r[6]) < S(r[5]); r[6]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld8(r, r[4] + r[6]);
        if (r[0] == 0) break;
        FEN_CALL(TextGlyphFind_at_02025C7C);
        FEN_CYCLES(3);
        r[7] += fen::Ld8(r, r[0] + kGlyphAdvance);
    }
    r[0] = r[7];
    FEN_POP_RETURN(kR4ToR7);
}

// The pixel offset and width of every position; the first empty one is 8 wide.
FEN_FUNC(DlgA488MeasureText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = WorkAt(r, kMeasureGlobals);
    r[6] = 0;
    for (r[5] = 0; S(r[5]) < S(fen::Ld8(r, r[4] + kMaxLength)); r[5]++) {
        FEN_CYCLES(7);
        fen::St16(r, r[4] + kOffsets + 2 * r[5], r[6]);
        r[0] = fen::Ld8(r, r[4] + kText + r[5]);
        if (r[0] == 0) {
            fen::St16(r, r[4] + kWidths + 2 * r[5], kEmptyWidth);
            break;
        }
        FEN_CALL(TextGlyphFind_at_02025C7C);
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, r[0] + kGlyphAdvance);
        fen::St16(r, r[4] + kWidths + 2 * r[5], r[0]);
        r[6] += r[0];
    }
    FEN_POP_RETURN(kR4ToR6);
}

// Whether the dialog takes a short name (modes 0 to 3).
FEN_FUNC(DlgA488IsNameMode) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, WorkAt(r, kNameModeGlobals) + kMode) <= kLastNameMode ? 1 : 0;
    FEN_RETURN_LR();
}
