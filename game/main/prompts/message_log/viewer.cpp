// The message log's two windows as far as they go through their records: the
// viewer process (record, request, update and exit), the live window's record
// (attach, refill, detach) and the refill of a window from the ring, oldest
// line first. The window objects themselves are kept in a table that these
// routines reach only through the window routines.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
constexpr u32 kViewerGlobalPool = 0x02047658, kViewerDescriptorPool = 0x0204765C, kStatusGlobalPool = 0x0204766C;
constexpr u32 kLiveGlobalPool = 0x020476E8;
constexpr u32 kStatusWord = 4; // after the viewer record's pointer word
constexpr u32 kViewerRunning = 0, kViewerWaiting = 1, kViewerFinished = 2, kViewerDone = 255;
constexpr u32 kViewerIndex = 0, kLiveIndex = 1;
constexpr u32 kProcContinue = 1, kProcEnd = 4;
} // namespace

// The viewer process's update: runs the viewer window until it has finished.
FEN_FUNC(MsgLogViewerUpdate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kViewerGlobalPool));
    if (r[4] == 0) {
        r[0] = kProcContinue;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    switch (fen::Ld32(r, r[4] + kViewerState)) {
    case kViewerRunning: fen::St32(r, r[4] + kViewerState, kViewerWaiting); break;
    case kViewerWaiting:
        r[0] = kViewerIndex;
        FEN_CALL(MsgLogWinUpdate);
        FEN_CYCLES(2);
        if (r[0] == 1) fen::St32(r, r[4] + kViewerState, kViewerFinished);
        break;
    case kViewerFinished:
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, kViewerGlobalPool) + kStatusWord, 1);
        fen::St32(r, r[4] + kViewerState, kViewerDone);
        r[0] = kProcEnd;
        FEN_POP_RETURN(kR4);
    default: break;
    }
    r[0] = kProcContinue;
    FEN_POP_RETURN(kR4);
}

// The viewer process's exit: its window and record go.
FEN_FUNC(MsgLogViewerExit) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kViewerGlobalPool);
    if (fen::Ld32(r, r[4]) != 0) {
        r[0] = kViewerIndex;
        FEN_CALL(MsgLogWinDestroy);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Requests the viewer process and fills its window from the ring.
FEN_FUNC(MsgLogViewerOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0], r[6] = r[1], r[7] = r[2];
    fen::St32(r, fen::Ld32(r, kViewerGlobalPool) + kStatusWord, 0);
    r[0] = fen::Ld32(r, kViewerDescriptorPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR7);
    }
    r[0] = kViewerRecBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[1] = kViewerRecBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, kViewerGlobalPool), r[4]);
    fen::St32(r, r[4] + kViewerRing, r[5]);
    fen::St16(r, r[4] + kViewerCount, 0);
    fen::St16(r, r[4] + kViewerVisible, r[6]);
    r[0] = r[6], r[1] = kViewerIndex;
    FEN_CALL(MsgLogWinCreate);
    FEN_CYCLES(4);
    fen::OutArg(r, 0, kViewerIndex);
    r[0] = r[5], r[1] = r[7], r[2] = r[4] + kViewerCount, r[3] = r[6];
    FEN_CALL(MsgLogWinFill);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// The viewer status word: 0 while the viewer runs, 1 once it has finished.
FEN_FUNC(MsgLogViewerStatusWord) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kStatusGlobalPool) + kStatusWord);
    FEN_RETURN_LR();
}

// Attaches the live log window (window index 1) to a ring.
FEN_FUNC(MsgLogWinAttach) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = r[0], r[6] = r[1];
    r[0] = kLiveRecBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[1] = kLiveRecBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(2);
    fen::St32(r, fen::Ld32(r, kLiveGlobalPool), r[4]);
    r[0] = r[4] + kLiveParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kLiveWord76, 0);
    fen::St32(r, r[4] + kLiveRing, r[5]);
    fen::St16(r, r[4] + kLiveVisible, r[6]);
    fen::St16(r, r[4] + kLiveCount, 0);
    r[0] = r[6], r[1] = kLiveIndex;
    FEN_CALL(MsgLogWinCreate);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR6);
}

// Refills the live window from the ring, starting at its oldest line.
FEN_FUNC(MsgLogWinRefill) {
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kLr);
    r[1] = r[0];
    r[12] = fen::Ld32(r, fen::Ld32(r, kLiveGlobalPool));
    fen::OutArg(r, 0, kLiveIndex);
    r[0] = fen::Ld32(r, r[12] + kLiveRing), r[2] = r[12] + kLiveCount, r[3] = fen::Ld16(r, r[12] + kLiveVisible);
    FEN_CALL(MsgLogWinFill);
    FEN_POP_RETURN(kR3);
}

// Detaches the live window: 1 when it was attached, else 0.
FEN_FUNC(MsgLogWinDetach) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kLiveGlobalPool);
    if (fen::Ld32(r, r[4]) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = kLiveIndex;
    FEN_CALL(MsgLogWinDestroy);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Fills a log window from the ring: the used entries from `start` on, oldest
// first; the count is raised to the minimum when fewer lines were there.
FEN_FUNC(MsgLogWinFill) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[8] = r[0], r[6] = r[2], r[7] = r[3];
    r[9] = fen::InArg(r, f, 0);
    r[0] = r[1], r[1] = kLogEntries;
    FEN_CALL_NTH(HookDivS32, 1);
    FEN_CYCLES(3);
    r[4] = r[1];
    fen::St16(r, r[6], 0);
    r[0] = r[9];
    FEN_CALL(MsgLogWinBegin);
    for (r[5] = 0; r[5] < kLogEntries; r[5]++) {
        FEN_CYCLES(5);
        r[12] = r[8] + r[4] * kLogEntryBytes;
        if (fen::Ld8(r, r[12] + kEntryUsed) != 0) {
            r[0] = r[12] + kEntryLine, r[1] = fen::Ld8(r, r[12] + kEntryAttribute), r[2] = r[12] + kEntryParams;
            r[3] = r[9];
            FEN_CALL(MsgLogWinAddLine);
            FEN_CYCLES(3);
            fen::St16(r, r[6], fen::Ld16(r, r[6]) + 1);
        }
        FEN_CYCLES(2);
        r[0] = r[4] + 1, r[1] = kLogEntries;
        FEN_CALL_NTH(HookDivS32, 2);
        r[4] = r[1];
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(fen::Ld16(r, r[6])) < static_cast<s32>(r[7])) fen::St16(r, r[6], r[7]);
    r[0] = r[9];
    FEN_CALL(MsgLogWinEnd);
    FEN_POP_RETURN(kR4ToR9);
}
