// Printer set-up from a template, pen and style setters, the start of a text,
// and the copy-out of the recorded regions.
#include "game/main/text/records.h"

namespace {
using fen::u32;
using namespace text::printer;
using namespace fen::regs;
constexpr u32 kSetupDefaultWait = 120, kSetupKeyWait = 60, kNoDisplayTime = 0xFFFFFFFF;
constexpr u32 kRegionSlots = 4;
} // namespace

// One-time set-up of a printer from its template and user word.
FEN_FUNC(TextPrinterSetup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    for (r[3] = 0; r[3] < kTemplateSize; r[3] += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + r[3], fen::Ld32(r, r[1] + r[3]));
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kUser, r[5]);
    r[12] = fen::Ld32(r, r[4] + kSetupFn);
    if (r[12] != 0) {
        r[0] = r[5];
        r[1] = r[4] + kRightLimit;
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kFont, 0);
    fen::St32(r, r[4] + kDefaultWait, kSetupDefaultWait);
    fen::St32(r, r[4] + kKeyWait, kSetupKeyWait);
    fen::St32(r, r[4] + kDisplayTime, kNoDisplayTime);
    r[0] = r[4];
    FEN_CALL(TextPrinterReset);
    FEN_POP_RETURN(kR4 | kR5);
}

// Idle state, pen at the origin, saved style codes cleared.
FEN_FUNC(TextPrinterReset) {
    FEN_CYCLES(8);
    fen::St32(r, r[0] + kState, kIdle);
    fen::St8(r, r[0] + kWaitStart, 0);
    fen::St32(r, r[0] + kPenX, fen::Ld32(r, r[0] + kOriginX));
    fen::St32(r, r[0] + kPenY, fen::Ld32(r, r[0] + kOriginY));
    for (r[1] = 0; r[1] < 4; r[1]++) fen::St8(r, r[0] + kStyleSlots + r[1], 0);
    FEN_RETURN_LR();
}

// Fixed advance and line height from a point.
FEN_FUNC(TextPrinterSetPitch) {
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kFixedAdvance, fen::Ld32(r, r[1]));
    fen::St32(r, r[0] + kLineHeight, fen::Ld32(r, r[1] + 4));
    FEN_RETURN_LR();
}

// Pen position from a point; the origin stays.
FEN_FUNC(TextPrinterSetOrigin) {
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kPenX, fen::Ld32(r, r[1]));
    fen::St32(r, r[0] + kPenY, fen::Ld32(r, r[1] + 4));
    FEN_RETURN_LR();
}

// Sets the style code and tells the style callback.
FEN_FUNC(TextPrinterSetStyle) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    fen::St8(r, r[0] + kStyle, r[1]);
    r[12] = fen::Ld32(r, r[0] + kStyleFn);
    r[1] &= 0xFF;
    r[0] = fen::Ld32(r, r[0] + kUser);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4);
}

// Sets the style code and the override slot, then tells the style callback.
FEN_FUNC(TextPrinterSetStylePair) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    fen::St8(r, r[0] + kStyle, r[1]);
    fen::St8(r, r[0] + kOverride, r[2]);
    r[12] = fen::Ld32(r, r[0] + kStyleFn);
    r[1] = fen::Ld8(r, r[0] + kStyle);
    r[0] = fen::Ld32(r, r[0] + kUser);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4);
}

// Starts a text: flags, next state, pen, regions and the per-text counters.
FEN_FUNC(TextPrinterSetText) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1] & 0xFFFF;
    fen::St16(r, r[4] + kFlags, r[5]);
    fen::St8(r, r[4] + kFast, (r[5] & kFlagFast) ? 1 : 0);
    if (r[5] & kFlagKeepPen) {
        fen::St32(r, r[4] + kState, kNewPage);
    } else {
        if (r[5] & kFlagNewPage) {
            fen::St32(r, r[4] + kState, kNewPage);
        } else if (fen::Ld32(r, r[4] + kState) == kFinished) {
            fen::St32(r, r[4] + kState, kWaitBeforeText);
            fen::St8(r, r[4] + kWaitStart, 1);
        } else {
            fen::St32(r, r[4] + kState, kNewPage);
        }
        fen::St32(r, r[4] + kPenX, fen::Ld32(r, r[4] + kOriginX));
        fen::St32(r, r[4] + kPenY, fen::Ld32(r, r[4] + kOriginY));
    }
    FEN_CYCLES(16);
    fen::St32(r, r[4] + kTextStart, r[2]);
    fen::St32(r, r[4] + kCursor, r[2]);
    fen::St16(r, r[4] + kCode, 0);
    fen::St32(r, r[4] + kRegionCount, 0);
    fen::St8(r, r[4] + kHiddenStyle, 0);
    for (r[6] = 0; r[6] < kRegionSlots; r[6]++) fen::St8(r, r[4] + kRegions + r[6] * kRegionSize + kRegionKind, 0);
    fen::St8(r, r[4] + kStyle, kStyleDefault);
    fen::St32(r, r[4] + kPageClear, 0);
    fen::St32(r, r[4] + kPerStep, 1);
    fen::St32(r, r[4] + kCharDelay, 1);
    fen::St32(r, r[4] + kStepCount, 0);
    fen::St32(r, r[4] + kCountdown, 0);
    fen::St32(r, r[4] + kBudget, 0);
    r[0] = fen::Ld32(r, r[4] + kUser);
    r[1] = fen::Ld8(r, r[4] + kStyle);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kStyleFn));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Copies the recorded regions to consecutive 24-byte records.
FEN_FUNC(TextPrinterCopyRegions) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kRegionCount);
    r[3] = r[0] + kRegions;
    while (static_cast<fen::s32>(r[2]) > 0) {
        for (r[12] = 0; r[12] < kRegionSize; r[12] += 4) {
            FEN_CYCLES(3);
            fen::St32(r, r[1] + r[12], fen::Ld32(r, r[3] + r[12]));
        }
        r[1] += kRegionSize;
        r[3] += kRegionSize;
        r[2] -= 1;
    }
    FEN_RETURN_LR();
}
