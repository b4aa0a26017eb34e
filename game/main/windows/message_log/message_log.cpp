// The grid mode's message log: a window with a text printer and a ring of four
// line records. Lines are queued by the writer and printed by the frame
// handler one a frame; once the fourth row is reached every new line scrolls
// the content up by one line height, one or two pixel rows a frame.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kDefaultTemplatePool = 0x0203003C, kHandlerPool = 0x02030040, kTextModePool = 0x02030108;
constexpr u32 kStateIdle = 0, kStateOpening = 1, kStatePrinting = 2, kStateScrolling = 3, kStateClosing = 4,
              kStateClosed = 5;
constexpr u32 kLastRow = 3, kRuleGap = 2;
constexpr u32 kLineKindRule = 1;
constexpr u32 kFrame = 16; // the template copy

// Ring index after `i`.
constexpr u32 NextIndex(u32 i) { return S(i + 1) > S(kLastRow) ? 0 : i + 1; }
inline u32 RingRecord(u32 object, u32 index) { return object + kLogRing + kLineSize * index; }
} // namespace

// Allocates and clears the object, creates the window and its printer;
// returns the window id.
FEN_FUNC(LogWinCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[0];
    r[0] = kLogObjectSize;
    r[1] = kKindMemory;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[1] = kLogObjectSize;
    FEN_CALL(MemZero8);
    FEN_CYCLES(12);
    CopyTemplate(r, r[fen::SP], r[5], kDefaultTemplatePool, kHandlerPool);
    fen::St32(r, r[fen::SP] + kTplObject, r[4]);
    r[0] = r[fen::SP];
    r[1] = kCreateMode;
    FEN_CALL(WindowCreate);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kLogId, r[0]);
    r[1] = r[0];
    r[0] = r[4] + kLogPrinter;
    FEN_CALL(TextPrinterInit);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kLogState, kStateIdle);
    fen::St16(r, r[4] + kLogWrite, 0);
    fen::St16(r, r[4] + kLogPrint, 0);
    fen::St16(r, r[4] + kLogLast, 0);
    r[0] = fen::LdS8(r, r[4] + kLogId);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR5);
}

// Erases the window, drops the printer's text, frees the object and closes.
FEN_FUNC(LogWinClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = fen::LdS8(r, r[5] + kLogId);
    FEN_CALL(WindowEraseCells);
    FEN_CYCLES(1);
    r[0] = r[5] + kLogPrinter;
    FEN_CALL(TextPrinterFwd613c);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowClose);
    FEN_POP_RETURN(kR4ToR5);
}

// Advances the write index round the ring.
FEN_FUNC(LogWinQueueAdvance) {
    FEN_CYCLES(6);
    r[1] = fen::LdS16(r, r[0] + kLogWrite) + 1;
    r[1] = fen::Sext16(r[1]);
    if (r[1] == kLogRecords) r[1] = 0;
    fen::St16(r, r[0] + kLogWrite, r[1]);
    FEN_RETURN_LR();
}

// The write index after the next line, without storing it.
FEN_FUNC(LogWinQueueNext) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, r[0] + kLogWrite) + 1;
    if (S(r[0]) >= S(kLogRecords)) r[0] = 0;
    FEN_RETURN_LR();
}

// Prints one line at once at a pixel position of the window.
FEN_FUNC(LogWinPrintLine) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[3];
    fen::St32(r, r[fen::SP], r[1]);
    fen::St32(r, r[fen::SP] + 4, r[2]);
    r[0] = r[4] + kLogEngine;
    r[1] = r[fen::SP];
    FEN_CALL(TextPrinterSetOrigin);
    FEN_CYCLES(3);
    r[0] = r[4] + kLogEngine;
    r[1] = fen::Ld32(r, kTextModePool);
    r[2] = r[5];
    FEN_CALL(TextPrinterSetText);
    FEN_CYCLES(1);
    r[0] = r[4] + kLogEngine;
    FEN_CALL(TextPrinterRun);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR5);
}

// Queues a formatted line; 0 when the ring is full and the line is dropped.
FEN_FUNC(LogWinPrint) {
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= 4;
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg<u8>(r, f, 0);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kLogState);
    if (r[0] != kStatePrinting && r[0] != kStateScrolling) {
        FEN_CYCLES(3);
        r[0] = r[4] + kLogPrinter;
        FEN_CALL(TextPrinterFwd613c);
        fen::St32(r, r[4] + kLogState, kStateOpening);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(LogWinQueueNext);
    FEN_CYCLES(4);
    if (r[0] == fen::LdS16(r, r[4] + kLogPrint)) {
        r[0] = 0;
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(8);
    r[9] = RingRecord(r[4], fen::LdS16(r, r[4] + kLogWrite));
    fen::OutArg(r, 0, r[7]);
    r[0] = r[9] + kLineText;
    r[1] = kLineTextSize;
    r[2] = r[6];
    r[3] = r[5];
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(4);
    r[0] = r[4] + kLogPrinter;
    r[1] = r[5];
    r[2] = r[9] + kLineText;
    FEN_CALL(TextPrinterFwd6194);
    FEN_CYCLES(6);
    fen::St16(r, r[9] + kLineFlags, r[5]);
    fen::St32(r, r[9] + kLineKind, 0);
    fen::St8(r, r[9] + kLineRuleAbove, r[8]);
    r[0] = r[4];
    FEN_CALL(LogWinQueueAdvance);
    r[0] = 1;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4ToR9);
}

// Whether the log is scrolling.
FEN_FUNC(LogWinIsScrolling) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kLogState) == kStateScrolling ? 1 : 0;
    FEN_POP_RETURN(0);
}

// Asks the window to close: opening goes straight to the closed step, showing
// and scrolling to the closing step; an idle log only drops its printer's text.
FEN_FUNC(LogWinRequestClose) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kLogState);
    switch (r[0]) {
    case kStateOpening: fen::St32(r, r[4] + kLogState, kStateClosed); break;
    case kStatePrinting:
    case kStateScrolling: fen::St32(r, r[4] + kLogState, kStateClosing); break;
    case kStateClosing:
    case kStateClosed: break;
    default:
        FEN_CYCLES(2);
        r[0] = r[4] + kLogPrinter;
        FEN_CALL(TextPrinterFwd613c);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, r[4] + kLogState);
    FEN_POP_RETURN(kR4);
}

// Frame handler: opens the window when the printer has a text, prints the
// pending lines one a frame, scrolls, and runs the closing steps.
FEN_FUNC(LogWinHandler) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = fen::LdS8(r, r[4] + kSlotId);
    switch (fen::Ld32(r, r[5] + kLogState)) {
    case kStateIdle:
        FEN_CYCLES(2);
        r[0] = r[5] + kLogPrinter;
        FEN_CALL(TextPrinterFwd61d4);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
        FEN_CYCLES(3);
        fen::St32(r, r[5] + kLogState, kStateOpening);
        fen::St32(r, r[4] + kSlotStatus, kStatusChoosing);
        [[fallthrough]];
    case kStateOpening:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowOpenVeneer);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) fen::St32(r, r[5] + kLogState, kStatePrinting);
        break;
    case kStatePrinting:
    case kStateScrolling: {
        FEN_CYCLES(10);
        const bool scrolling = fen::Ld32(r, r[5] + kLogState) == kStateScrolling;
        r[7] = fen::LdS16(r, r[5] + kLogPrint);
        if (!scrolling && r[7] == fen::LdS16(r, r[5] + kLogWrite)) break;
        r[8] = RingRecord(r[5], scrolling ? fen::LdS16(r, r[5] + kLogLast) : r[7]);
        r[9] = fen::LdS16(r, r[5] + kLogLineHeight);
        r[10] = fen::Ld32(r, r[5] + kLogOriginY) + r[9] * fen::LdS16(r, r[5] + kLogRow);
        if (scrolling) r[10] += fen::LdS16(r, r[5] + kLogScroll);
        if (fen::Ld32(r, r[8] + kLineKind) == kLineKindRule) {
            FEN_CYCLES(4);
            fen::OutArg(r, 0, kRuleColour);
            r[0] = r[6];
            r[1] = 0;
            r[2] = r[10] + r[9];
            r[3] = kLogRuleWidth;
            FEN_CALL_NTH(TextDrawRule, 1);
        } else {
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = fen::LdS16(r, r[5] + kLogOriginX);
            r[2] = r[10];
            r[3] = r[8] + kLineText;
            FEN_CALL(LogWinPrintLine);
            FEN_CYCLES(4);
            if (fen::Ld8(r, r[8] + kLineRuleAbove) != 0 && S(r[10]) >= S(r[9])) {
                FEN_CYCLES(4);
                fen::OutArg(r, 0, kRuleColour);
                r[0] = r[6];
                r[1] = 0;
                r[2] = r[10] - kRuleGap;
                r[3] = kLogRuleWidth;
                FEN_CALL_NTH(TextDrawRule, 2);
            }
        }
        FEN_CYCLES(3);
        if (scrolling) {
            r[0] = r[6];
            r[1] = fen::LdS16(r, r[5] + kLogScroll);
            if (r[1] + r[9] == 1) {
                FEN_CALL(ItcmWindowScrollUp1);
                r[1] = fen::LdS16(r, r[5] + kLogScroll) - 1;
            } else {
                FEN_CALL(ItcmWindowScrollUp2);
                r[1] = fen::LdS16(r, r[5] + kLogScroll) - 2;
            }
            FEN_CYCLES(6);
            fen::St16(r, r[5] + kLogScroll, r[1]);
            if (S(fen::Sext16(r[1])) <= -S(r[9])) {
                fen::St16(r, r[5] + kLogRow, kLastRow);
                fen::St32(r, r[5] + kLogState, kStatePrinting);
            }
            break;
        }
        r[0] = r[6];
        FEN_CALL(WindowRewind);
        FEN_CYCLES(8);
        fen::St16(r, r[5] + kLogLast, r[7]);
        fen::St16(r, r[5] + kLogPrint, NextIndex(r[7]));
        if (S(fen::LdS16(r, r[5] + kLogRow)) > 2) {
            fen::St32(r, r[5] + kLogState, kStateScrolling);
            fen::St16(r, r[5] + kLogScroll, 0);
            break;
        }
        r[0] = r[9] + fen::Ld32(r, r[5] + kLogPenY) - fen::Ld32(r, r[5] + kLogOriginY);
        r[1] = r[9];
        FEN_CALL(HookDivS32);
        fen::St16(r, r[5] + kLogRow, r[0]);
        break;
    }
    case kStateClosing:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowEraseCells);
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL(WindowClearContent);
        fen::St32(r, r[5] + kLogState, kStateClosed);
        break;
    case kStateClosed:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowHide);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
        FEN_CYCLES(4);
        fen::St32(r, r[5] + kLogState, kStateIdle);
        r[0] = r[5] + kLogPrinter;
        FEN_CALL(TextPrinterFwd613c);
        fen::St32(r, r[4] + kSlotStatus, kStatusClosed);
        break;
    default: break;
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR10);
}
