// The process sequencer: one screen-level process at a time, given by a
// 16-byte descriptor (overlay group, start, exit and update routines), started
// and switched on request and stepped once a frame by the mode's frame loop.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::proc;

namespace {
// Pool words of the sequencer cell and of the idle descriptor, per routine.
constexpr u32 kCreateCell = 0x02034708, kCreateIdle = 0x0203470C;
constexpr u32 kResetCell = 0x02034798, kResetIdle = 0x0203479C;
constexpr u32 kEqualIdle = 0x020347EC;
constexpr u32 kExitCell = 0x0203483C;
constexpr u32 kQueryCell = 0x020348DC, kQueryIdle = 0x020348E0;
constexpr u32 kRequestCell = 0x02034970, kRequestParamCell = 0x02034A34, kParamGetCell = 0x02034A7C;
constexpr u32 kRunCell = 0x02034C9C, kRunIdle = 0x02034CA0;

u32 Mgr(u32* r, u32 cellPool) { return fen::Ld32(r, fen::Ld32(r, cellPool)); }
void CopyDesc(u32* r, u32 dst, u32 src) {
    for (u32 i = 0; i < kDescBytes; i += 4) fen::St32(r, dst + i, fen::Ld32(r, src + i));
}
} // namespace

// Creates the sequencer block once at start-up, idle, and the prompt blocks.
FEN_FUNC(ProcMgrCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = kMgrBytes;
    r[1] = kHeapSequencer;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    fen::St32(r, fen::Ld32(r, kCreateCell), r[0]);
    r[4] = r[0];
    CopyDesc(r, r[4] + kCurrent, fen::Ld32(r, kCreateIdle));
    fen::St32(r, r[4] + kState, 0);
    fen::St8(r, r[4] + kGroupLoaded, 0);
    FEN_CALL(ProcMgrReset);
    FEN_CALL(PromptSystemCreate);
    FEN_POP_RETURN(kR4);
}

// Exits the current process (unless idle) and clears every request.
FEN_FUNC(ProcMgrReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Mgr(r, kResetCell);
    r[0] = r[4] + kCurrent;
    r[1] = fen::Ld32(r, kResetIdle);
    FEN_CALL(Desc16Equal);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_CALL(ProcMgrExitCurrent);
    FEN_CYCLES(20);
    r[4] = Mgr(r, kResetCell);
    r[1] = fen::Ld32(r, kResetIdle);
    CopyDesc(r, r[4] + kSpare, r[1]);
    CopyDesc(r, r[4] + kPending, r[1]);
    CopyDesc(r, r[4] + kCurrent, r[1]);
    fen::St8(r, r[4] + kPendingFlag, 0);
    fen::St32(r, r[4] + kParamWord, 0);
    fen::St8(r, r[4] + kStopFlag, 0);
    fen::St32(r, r[4] + kState, 0);
    FEN_POP_RETURN(kR4);
}

// Whether two descriptors name the same process; null stands for the idle one.
FEN_FUNC(Desc16Equal) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, kEqualIdle);
    if (r[0] == 0) r[0] = r[2];
    if (r[1] == 0) r[1] = r[2];
    for (u32 i = 0; i < kDescBytes; i += 4) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[0] + i) != fen::Ld32(r, r[1] + i)) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// Runs the current process's exit routine and unloads its group when the
// sequencer loaded it; the current descriptor and state stay.
FEN_FUNC(ProcMgrExitCurrent) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Mgr(r, kExitCell);
    r[1] = fen::Ld32(r, r[4] + kCurrent + kExit);
    if (r[1] != 0) FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[4] + kGroupLoaded) != 0) {
        r[0] = fen::Ld32(r, r[4] + kCurrent + kGroup);
        FEN_CALL(IdDispatch37B);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kGroupLoaded, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Whether the descriptor is pending or current; with null, whether any
// process other than the idle one is pending or current.
FEN_FUNC(ProcIsRequested) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = Mgr(r, kQueryCell);
    if (r[5] != 0) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kPendingFlag) != 0) {
            r[0] = r[5];
            r[1] = r[4] + kPending;
            FEN_CALL_NTH(Desc16Equal, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 1;
                FEN_POP_RETURN(kR4 | kR5);
            }
        }
        r[0] = r[5];
        r[1] = r[4] + kCurrent;
        FEN_CALL_NTH(Desc16Equal, 2);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kPendingFlag) != 0) {
        r[0] = r[4] + kPending;
        r[1] = fen::Ld32(r, kQueryIdle);
        FEN_CALL_NTH(Desc16Equal, 3);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    r[0] = r[4] + kCurrent;
    r[1] = fen::Ld32(r, kQueryIdle);
    FEN_CALL_NTH(Desc16Equal, 4);
    FEN_CYCLES(2);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Posts a process as pending unless it is already current or pending.
FEN_FUNC(ProcRequest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = Mgr(r, kRequestCell);
    r[1] = r[4] + kCurrent;
    FEN_CALL_NTH(Desc16Equal, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (fen::Ld8(r, r[4] + kPendingFlag) != 0) {
        r[0] = r[5];
        r[1] = r[4] + kPending;
        FEN_CALL_NTH(Desc16Equal, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(12);
    fen::St8(r, r[4] + kPendingFlag, 1);
    fen::St8(r, r[4] + kStopFlag, 0);
    CopyDesc(r, r[4] + kPending, r[5]);
    fen::St32(r, r[4] + kParamWord, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// ProcRequest with a parameter word and, when given, a 152-byte parameter block.
FEN_FUNC(ProcRequestWithParam) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[4] = Mgr(r, kRequestParamCell);
    r[1] = r[4] + kCurrent;
    FEN_CALL_NTH(Desc16Equal, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    if (fen::Ld8(r, r[4] + kPendingFlag) != 0) {
        r[0] = r[5];
        r[1] = r[4] + kPending;
        FEN_CALL_NTH(Desc16Equal, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR7);
        }
    }
    FEN_CYCLES(12);
    fen::St8(r, r[4] + kPendingFlag, 1);
    fen::St8(r, r[4] + kStopFlag, 0);
    CopyDesc(r, r[4] + kPending, r[5]);
    fen::St32(r, r[4] + kParamWord, r[6]);
    if (r[7] != 0) {
        for (u32 i = 0; i < kParamBlockBytes; i += 4) {
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kParamBlock + i, fen::Ld32(r, r[7] + i));
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR7);
}

// Hands the last request's parameter block to the started process; the block is
// copied only when the parameter word is non-zero.
FEN_FUNC(ProcParamGet) {
    FEN_CYCLES(6);
    r[1] = Mgr(r, kParamGetCell);
    r[2] = fen::Ld32(r, r[1] + kParamWord);
    if (r[2] != 0) {
        for (u32 i = 0; i < kParamBlockBytes; i += 4) {
            FEN_CYCLES(3);
            fen::St32(r, r[0] + i, fen::Ld32(r, r[1] + kParamBlock + i));
        }
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// One frame of the sequencer: start a due process (loading its overlay group),
// update the running one, then carry out a pending switch or a stop.
FEN_FUNC(ProcMgrRun) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kDescBytes;
    r[4] = Mgr(r, kRunCell);
    r[5] = fen::Ld32(r, kRunIdle);
    r[0] = fen::Ld32(r, r[4] + kState);
    if (r[0] == kStartDue) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kPendingFlag) != 0) {
            // A newer request replaces the process before it started: no exit.
            FEN_CYCLES(10);
            CopyDesc(r, r[4] + kCurrent, r[4] + kPending);
            CopyDesc(r, r[4] + kPending, r[5]);
            fen::St8(r, r[4] + kPendingFlag, 0);
        }
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[4] + kStopFlag) != 0) {
            FEN_CYCLES(6);
            CopyDesc(r, r[4] + kCurrent, r[5]);
            fen::St8(r, r[4] + kStopFlag, 0);
            fen::St32(r, r[4] + kState, kIdle);
            r[fen::SP] += kDescBytes;
            FEN_POP_RETURN(kR4 | kR5);
        }
        r[0] = fen::Ld32(r, r[4] + kCurrent + kGroup);
        FEN_CALL(IdDispatch37A);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::Ld32(r, r[4] + kCurrent + kGroup);
            FEN_CALL(OverlayGroupLoad);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kGroupLoaded, 1);
        }
        r[1] = fen::Ld32(r, r[4] + kCurrent + kStart);
        if (r[1] != 0) {
            FEN_CALL_ADDRESS_NTH(r[1], 1);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                fen::St32(r, r[4] + kState, kEnded);
                r[fen::SP] += kDescBytes;
                FEN_POP_RETURN(kR4 | kR5);
            }
        }
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kState, kRunning);
        r[0] = kRunning;
    }
    if (r[0] == kRunning) {
        FEN_CYCLES(10);
        CopyDesc(r, r[fen::SP], r[4] + kCurrent);
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kCurrent + kUpdate), 2);
        FEN_CYCLES(3);
        if (r[0] == kUpdateEnded || r[0] == kUpdateExit) {
            r[5] = r[0];
            r[0] = r[fen::SP];
            r[1] = r[4] + kCurrent;
            FEN_CALL_NTH(Desc16Equal, 1);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                fen::St32(r, r[4] + kState, kEnded);
                if (r[5] == kUpdateExit) {
                    FEN_CALL_NTH(ProcMgrExitCurrent, 1);
                    FEN_CYCLES(8);
                    CopyDesc(r, r[4] + kCurrent, fen::Ld32(r, kRunIdle));
                    fen::St8(r, r[4] + kStopFlag, 0);
                    fen::St32(r, r[4] + kState, kIdle);
                }
            }
        }
    }
    // The switch: a pending request, else a stop.
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, kRunIdle);
    if (fen::Ld8(r, r[4] + kPendingFlag) != 0) {
        r[0] = r[4] + kCurrent;
        r[1] = r[5];
        FEN_CALL_NTH(Desc16Equal, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_CALL_NTH(ProcMgrExitCurrent, 2);
        FEN_CYCLES(12);
        CopyDesc(r, r[4] + kCurrent, r[4] + kPending);
        fen::St8(r, r[4] + kPendingFlag, 0);
        CopyDesc(r, r[4] + kPending, fen::Ld32(r, kRunIdle));
        fen::St32(r, r[4] + kState, kStartDue);
    } else if (fen::Ld8(r, r[4] + kStopFlag) != 0) {
        r[0] = r[4] + kCurrent;
        r[1] = r[5];
        FEN_CALL_NTH(Desc16Equal, 3);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_CALL_NTH(ProcMgrExitCurrent, 3);
        FEN_CYCLES(8);
        CopyDesc(r, r[4] + kCurrent, fen::Ld32(r, kRunIdle));
        fen::St8(r, r[4] + kStopFlag, 0);
        fen::St32(r, r[4] + kState, kIdle);
    }
    r[fen::SP] += kDescBytes;
    FEN_POP_RETURN(kR4 | kR5);
}
