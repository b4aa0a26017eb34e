// The grid mode's message log: a message formatted from the SecondState
// arguments, cut into lines for the line sink and kept in the ten-row ring;
// the wrappers that log only what the player can see; the row window that
// shows the kept rows one at a time and closes 240 frames after the last.
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/messages/messages_layout.h"

using namespace ov29;

namespace {
// The routine every line goes to, as LogLineVeneer's word holds it.
constexpr u32 kLineSinkPool = 0x0234BB4C;
// The line separator that a formatted line stops at, besides CR and LF.
constexpr u32 kSeparatorPool = 0x0234B710;
constexpr u32 kSeparatorCompare = 3;
constexpr u32 kVeneerNoStorePool = 0x0234B34C, kVeneerStorePool = 0x0234B4C8;

constexpr u32 kFormatMessage = 0x400, kFormatLine = 0x440;
constexpr u32 kRowPrintFlags = 0x400;
constexpr u32 kMinRowWindowHeap = 0x3000;
constexpr u32 kMarkNone = 0xFFFF;

// LogAppend's frame: the formatter's stacked argument, the formatted message,
// one line of it.
constexpr u32 kMessage = 8, kLine = kMessage + kRowBytes, kAppendFrame = kLine + kRowBytes;

inline u32 NextRow(u32 row) { return row == kRows - 1 ? 0 : row + 1; }

// LogAppend's store flag: 0, 1, or the caller's r2.
constexpr u32 kStoreNot = 0, kStoreKept = 1, kStoreGiven = 2;

// Logs text r1 (a ready text, or the text of id r1) about entity r0 when the
// entity is shown (LogMessageIfSeen, LogTextIfSeen).
template <bool Ready>
fen::Flow LogIfSeen(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityShownCheck);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        if constexpr (!Ready) FEN_CALL(TextByIdToScratch);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = 1;
        FEN_CALL(LogAppend);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Logs the text of id r1 for key r0, whoever can see it (LogMessageById,
// LogTextById, LogTextByIdFlag).
template <u32 Store>
fen::Flow LogById(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[0] = r[1];
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = Store == kStoreGiven ? r[5] : Store;
    FEN_CALL(LogAppend);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Logs text r2 (ready or by id) about A (r0) when A is shown or B (r1) is
// shown, or, with `NearView`, when B's position lies near the view's centre;
// both tests are asked, A's first.
template <bool Ready, u32 Store, bool NearView>
fen::Flow LogIfEitherSeen(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL_NTH(EntityShownCheck, 1);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[0] = r[5];
    if constexpr (NearView)
        FEN_CALL(EntityNearViewCentre);
    else
        FEN_CALL_NTH(EntityShownCheck, 2);
    FEN_CYCLES(2);
    if ((r[7] | r[0]) != 0) {
        r[0] = r[6];
        if constexpr (!Ready) FEN_CALL(TextByIdToScratch);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = Store;
        FEN_CALL(LogAppend);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
} // namespace

// Shows the text of an id for entity r0 when the entity is on screen.
FEN_FUNC(LogMessageIfSeenArg) {
    FEN_CYCLES(7);
    fen::Push(r, kLr);
    fen::St32(r, SecondStateOf(r) + kSsWordsCAC + fen::Lsl(r[3], 2), fen::InArg<s16>(r, f, 0));
    if (r[0] != 0) {
        FEN_CYCLES(2);
        if (r[1] != 0) {
            FEN_CALL(LogMessageIfSeen2);
        } else {
            r[1] = r[2];
            FEN_CALL(LogMessageIfSeen);
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(0);
}

FEN_FUNC(LogMessageIfSeen) { return LogIfSeen<false>(f, r); }
FEN_FUNC(LogTextIfSeen) { return LogIfSeen<true>(f, r); }

FEN_FUNC(LogTextById) { return LogById<kStoreNot>(f, r); }

// Veneer: the routine of its word with r2 = 0 (not kept).
FEN_FUNC(Veneer34b340) {
    FEN_CYCLES(3);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kVeneerNoStorePool));
}

FEN_FUNC(LogMessageIfSeen2) { return LogIfEitherSeen<false, kStoreKept, false>(f, r); }
FEN_FUNC(LogTextIfSeen2) { return LogIfEitherSeen<true, kStoreKept, false>(f, r); }
FEN_FUNC(LogMessageIfSeen2NoStore) { return LogIfEitherSeen<false, kStoreNot, false>(f, r); }

FEN_FUNC(LogMessageNearView) { return LogIfEitherSeen<false, kStoreKept, true>(f, r); }

FEN_FUNC(LogMessageById) { return LogById<kStoreKept>(f, r); }

// Veneer: the routine of its word with r2 = 1 (kept).
FEN_FUNC(Veneer34b4bc) {
    FEN_CYCLES(3);
    r[2] = 1;
    FEN_JUMP(fen::Ld32(r, kVeneerStorePool));
}

// Formats text r1 about key r0, hands it line by line to the line sink and,
// with r2 set, keeps the lines for the row window. A full ring waits frame by
// frame for the window to take a row.
FEN_FUNC(LogAppend) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kAppendFrame;
    r[4] = fen::Ld32(r, kHolderPool);
    r[5] = fen::Ld32(r, r[4] + kHolderState);
    r[6] = r[0];
    r[7] = r[1];
    r[8] = r[2];
    if (fen::Ld8(r, r[5] + kSsMuteA) != 0 || fen::Ld8(r, r[5] + kSsMuteB) != 0) {
        FEN_CYCLES(3);
        r[fen::SP] += kAppendFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, kModeStatePointerWord);
    fen::St16(r, r[0] + kMsHalf1D8, kMarkNone);
    fen::St16(r, r[0] + kMsHalf1DA, kMarkNone);
    r[9] = 1; // group flag of the next line
    if (fen::Ld32(r, r[4] + kHolderKey) == r[6]) r[9] = fen::Ld8(r, r[4] + kHolderGroup);
    fen::St32(r, r[4] + kHolderKey, r[6]);
    fen::St8(r, r[4] + kHolderGroup, 0);
    fen::OutArg(r, 0, r[5] + kSsParams);
    r[0] = fen::Sp(r, kMessage);
    r[1] = kRowBytes;
    r[2] = r[7];
    r[3] = kFormatMessage;
    FEN_CALL_NTH(TextTagFormat, 1);

    FEN_CYCLES(3);
    r[10] = 1; // first line of the message
    r[11] = 0; // offset into the message
    r[7] = 0;  // lines kept
    for (;;) {
        // A full ring waits for the window to take a row.
        for (;;) {
            FEN_CYCLES(6);
            r[6] = fen::LdS16(r, r[5] + kSsWrite);
            if (NextRow(r[6]) != fen::LdS16(r, r[5] + kSsRead)) break;
            r[0] = 0;
            FEN_CALL(ModeWaitFrame);
        }
        FEN_CYCLES(4);
        if (fen::Ld8(r, fen::Sp(r, kMessage) + r[11]) == 0) break;
        fen::St8(r, r[5] + kSsGroupFlags + r[6], r[9]);
        fen::OutArg(r, 0, r[5] + kSsParams);
        r[0] = fen::Sp(r, kLine);
        r[1] = kRowBytes;
        r[2] = fen::Sp(r, kMessage) + r[11];
        r[3] = kFormatLine;
        FEN_CALL_NTH(TextTagFormat, 2);
        FEN_CYCLES(6);
        r[11] += r[0];
        fen::St8(r, fen::Sp(r, kLine) + r[0], 0);
        if (fen::Ld8(r, fen::Sp(r, kMessage) + r[11]) != 0) {
            r[0] = fen::Sp(r, kMessage) + r[11];
            r[1] = fen::Ld32(r, kSeparatorPool);
            r[2] = kSeparatorCompare;
            FEN_CALL(StrCompareN);
            FEN_CYCLES(3);
            if (r[0] == 0) {
                r[0] = fen::Ld32(r, kSeparatorPool);
                FEN_CALL(StrLength);
                FEN_CYCLES(1);
                r[11] += r[0];
            } else {
                r[0] = fen::Ld8(r, fen::Sp(r, kMessage) + r[11]);
                if (r[0] == '\r' || r[0] == '\n') r[11] += 1;
            }
        }
        FEN_CYCLES(5);
        r[0] = fen::Sp(r, kLine);
        r[1] = r[9];
        r[2] = r[10];
        FEN_CALL_ADDRESS(fen::Ld32(r, kLineSinkPool));
        FEN_CYCLES(3);
        r[9] = 0;
        r[10] = 0;
        if (r[8] != 0) {
            FEN_CYCLES(5);
            r[0] = r[5] + r[6] * kRowBytes;
            r[1] = fen::Sp(r, kLine);
            r[2] = kRowBytes;
            FEN_CALL(StrCopyN);
            FEN_CYCLES(4);
            r[7] = 1;
            fen::St16(r, r[5] + kSsWrite, NextRow(r[6]));
        }
    }
    FEN_CYCLES(3);
    if (r[7] == 1) {
        FEN_CYCLES(6);
        fen::St16(r, r[5] + kSsCountdown, kCountdownFrames);
        if (fen::Ld32(r, r[5] + kSsRowState) == kRowsIdle) fen::St32(r, r[5] + kSsRowState, kRowsWanted);
        FEN_CALL(ResetLeaderFlags);
    }
    FEN_CYCLES(3);
    r[fen::SP] += kAppendFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

FEN_FUNC(LogTextByIdFlag) { return LogById<kStoreGiven>(f, r); }

// 1 while the row window exists.
FEN_FUNC(MessageRowsOpen) {
    FEN_CYCLES(6);
    r[0] = fen::LdS8(r, SecondStateOf(r) + kSsRowWindow) != kNoWindowWord ? 1 : 0;
    FEN_RETURN_LR();
}

// Closes the row window: 0 when there was none.
FEN_FUNC(MessageRowsClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = SecondStateOf(r);
    r[5] = fen::LdS8(r, r[4] + kSsRowWindow);
    if (r[5] == kNoWindowWord) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(WindowEraseCells);
    r[0] = r[5];
    FEN_CALL(LogWinRequestClose);
    r[0] = r[5];
    FEN_CALL(LogWinClose);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kSsRowWindow, kNoWindowWord);
    fen::St32(r, r[4] + kSsRowState, kRowsIdle);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 while the row window has rows to take or is still printing.
FEN_FUNC(MessageRowsBusy) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[1] = SecondStateOf(r);
    r[0] = fen::LdS8(r, r[1] + kSsRowWindow);
    if (r[0] == kNoWindowWord) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[1] + kSsWrite) != fen::LdS16(r, r[1] + kSsRead)) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    FEN_CALL(LogWinIsScrolling);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// The row display, once per frame: opens the window when rows are wanted and
// the screen allows it, prints the next kept row, and closes the window when
// the countdown runs out (not while a box holds the rows).
FEN_FUNC(MessageRowsStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = SecondStateOf(r);
    if (r[4] == 0) {
        FEN_CYCLES(2);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kSsMuteA) != 0) fen::St32(r, r[4] + kSsRowState, kRowsIdle);
    r[5] = fen::Ld32(r, r[4] + kSsRowState);
    if (r[5] == kRowsWanted) {
        FEN_CALL_OVERLAY(Ov10PanelBusy);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL(HeapLargestFreeBlock);
            FEN_CYCLES(2);
            if (r[0] >= kMinRowWindowHeap) {
                FEN_CYCLES(3);
                if (fen::LdS8(r, r[4] + kSsRowWindow) == kNoWindowWord) {
                    r[0] = 0;
                    FEN_CALL(LogWinCreate);
                    FEN_CYCLES(3);
                    fen::St8(r, r[4] + kSsRowWindow, r[0]);
                    fen::St32(r, r[4] + kSsParamFlags, 0);
                }
                FEN_CYCLES(2);
                r[5] = kRowsShowing;
                fen::St32(r, r[4] + kSsRowState, r[5]);
            }
        }
    }
    FEN_CYCLES(2);
    if (r[5] == kRowsShowing) {
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kSsRowWindow);
        r[5] = 1; // the display is done
        if (r[0] != kNoWindowWord) {
            FEN_CYCLES(4);
            r[1] = fen::LdS16(r, r[4] + kSsRead);
            if (r[1] == fen::LdS16(r, r[4] + kSsWrite)) {
                FEN_CALL(MessageRowsBusy);
                FEN_CYCLES(2);
                r[5] = r[0] == 0 ? 1 : 0;
            } else {
                FEN_CYCLES(6);
                r[5] = 0;
                fen::OutArg(r, 0, fen::Ld8(r, r[4] + kSsGroupFlags + r[1]));
                r[2] = r[4] + r[1] * kRowBytes;
                r[1] = kRowPrintFlags;
                r[3] = r[4] + kSsParams;
                FEN_CALL(LogWinPrint);
                FEN_CYCLES(3);
                if (r[0] != 0) fen::St16(r, r[4] + kSsRead, NextRow(fen::LdS16(r, r[4] + kSsRead)));
            }
        }
        FEN_CYCLES(2);
        if (r[5] != 0) fen::St32(r, r[4] + kSsRowState, kRowsIdle);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[4] + kSsRowsHeld) == 0 && fen::Ld16(r, r[4] + kSsCountdown) != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[4] + kSsCountdown) - 1;
        fen::St16(r, r[4] + kSsCountdown, r[0]);
        if ((r[0] & 0xFFFF) == 0) {
            fen::St32(r, r[4] + kSsRowState, kRowsIdle);
            FEN_CALL(MessageRowsClose);
            r[0] = 0;
            FEN_CALL(SetScreenMode);
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}
