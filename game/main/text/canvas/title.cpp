// Title messages on the text canvas and the global pair of frame countdowns.
#include "game/main/display/screen.h"
#include "game/main/text/records.h"

using namespace text;

namespace {
using display::kScreenHeight;
constexpr u32 kTitleTablePool = 0x020179FC;
constexpr u32 kPrefixFlagged = 0, kPrefixPlain = 4, kTwoDigitFormat = 8, kOneDigitFormat = 12;
constexpr u32 kTitleKind = 2, kLineHeight = 24, kLevelGap = 8, kAlignCentre = 2;
constexpr u32 kScreenHeightWithLevel = 136;
constexpr u32 kFixedTitleY = 62;
} // namespace

// A title: the text of an id, vertically centred, with a level line under it
// when the level's low byte is not 0.
FEN_FUNC(TextCanvasShowTitle) {
    constexpr u32 kLine = 8, kFrame = 8 + 256;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];        // id
    r[5] = r[1];        // level
    r[6] = r[5] & 0xFF; // L
    r[1] = r[6];
    FEN_CALL(DefIdAlias174);
    r[7] = r[0]; // id2
    if (r[7] != r[4]) {
        FEN_CALL(DefId180Map);
        if (r[0] == 1) r[6] = 0;
    }
    FEN_CYCLES(5);
    r[0] = kTitleKind;
    r[1] = r[4];
    r[2] = r[5] & 0xFF;
    FEN_CALL(DefIdTextId);
    r[8] = r[0]; // t
    r[0] = r[7];
    FEN_CALL(Def12Flag);
    FEN_CYCLES(5);
    r[9] = fen::Ld32(r, kTitleTablePool);
    r[1] = fen::Ld32(r, r[9] + (r[0] != 0 ? kPrefixFlagged : kPrefixPlain));
    if (r[6] > 9) {
        FEN_CYCLES(8);
        r[2] = r[1];
        fen::St32(r, r[fen::SP] + 4, r[2]); // the prefix across the divisions
        r[0] = r[6];
        r[1] = 10;
        FEN_CALL_NTH(HookDivS32, 1);
        r[3] = '0' + r[0];
        fen::St32(r, r[fen::SP] + 0, r[3]);
        r[0] = r[6];
        r[1] = 10;
        FEN_CALL_NTH(HookDivS32, 2);
        FEN_CYCLES(6);
        r[3] = fen::Ld32(r, r[fen::SP] + 0);
        fen::OutArg(r, 0, '0' + r[1]);
        r[2] = fen::Ld32(r, r[fen::SP] + 4);
        r[0] = r[fen::SP] + kLine;
        r[1] = fen::Ld32(r, r[9] + kTwoDigitFormat);
        FEN_CALL_NTH(TextFormatVeneerA_at_02017A40, 1);
    } else if (r[6] != 0) {
        FEN_CYCLES(5);
        r[2] = r[1];
        r[3] = '0' + r[6];
        r[0] = r[fen::SP] + kLine;
        r[1] = fen::Ld32(r, r[9] + kOneDigitFormat);
        FEN_CALL_NTH(TextFormatVeneerA_at_02017A40, 2);
    } else {
        fen::St8(r, r[fen::SP] + kLine, 0);
    }
    FEN_CALL(TextCanvasMarkUsed);
    r[0] = r[8];
    FEN_CALL(TextCountLinesById);
    FEN_CYCLES(6);
    if (r[6] == 0) {
        r[0] = fen::Asr(kScreenHeight - kLineHeight * r[0], 1);
        r[1] = r[8];
        FEN_CALL_NTH(TextCanvasDrawId, 1);
    } else {
        r[7] = fen::Asr(kScreenHeightWithLevel - kLineHeight * r[0], 1);
        r[0] = r[7];
        r[1] = r[8];
        FEN_CALL_NTH(TextCanvasDrawId, 2);
        FEN_CYCLES(6);
        r[1] = r[7] + kLineHeight * r[0] + kLevelGap;
        r[0] = 0;
        r[2] = r[fen::SP] + kLine;
        r[3] = kAlignCentre;
        FEN_CALL(TextCanvasDrawString);
    }
    FEN_CALL(TextCanvasMarkDirty);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// Two fixed title messages.
#define TEXT2_FIXED_TITLE(textPool) \
    FEN_CYCLES(4);                  \
    fen::Push(r, kR3 | kLr);        \
    FEN_CALL(TextCanvasMarkUsed);   \
    r[0] = kFixedTitleY;            \
    r[1] = fen::Ld32(r, textPool);  \
    FEN_CALL(TextCanvasDrawId);     \
    FEN_CALL(TextCanvasMarkDirty);  \
    FEN_POP_RETURN(kR3)

FEN_FUNC(TextCanvasShowFixedA) { TEXT2_FIXED_TITLE(0x02017A1C); }
FEN_FUNC(TextCanvasShowFixedB) { TEXT2_FIXED_TITLE(0x02017A3C); }

// Stops both countdowns.
FEN_FUNC(CountdownPairReset) {
    FEN_CYCLES(4);
    const u32 pair = fen::Ld32(r, 0x02017A7C);
    fen::St16(r, pair + 2, 0);
    fen::St16(r, pair + 0, 0);
    FEN_RETURN_LR();
}

// One frame: each running countdown (B first, then A) goes down by one.
FEN_FUNC(CountdownPairTick) {
    FEN_CYCLES(6);
    const u32 pair = fen::Ld32(r, 0x02017AAC);
    constexpr u32 kCounters[] = {2, 0}; // B, then A
    for (u32 at : kCounters) {
        FEN_CYCLES(4);
        const s32 v = static_cast<s16>(fen::Ld16(r, pair + at));
        if (v > 0) fen::St16(r, pair + at, static_cast<u32>(v - 1));
    }
    FEN_RETURN_LR();
}
