// The manager's side of its stream and auxiliary modules: pausing, resuming
// and stopping every stream, starting and closing the stream module, and the
// auxiliary module's start, shutdown, update, pause and resume.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kPauseImePool = 0x0206F76C;
constexpr u32 kAuxInitPool = 0x02070144, kAuxUpdatePool = 0x02070184, kAuxPausePool = 0x020701A8,
              kAuxPauseWordPool = 0x020701AC, kAuxResumePool = 0x020701F0, kAuxResumeWordPool = 0x020701F4;
constexpr u32 kStreamInitPool = 0x0207561C, kStreamShutdownPool = 0x0207571C;
} // namespace

// Holds every active stream, interrupts masked for the whole walk.
FEN_FUNC(SndStreamPauseAll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[6] = MaskIrq(r, fen::Ld32(r, kPauseImePool));
    for (r[5] = fen::Ld32(r, fen::Ld32(r, kStatePool) + mgr::kStreams); r[5] != 0;
         r[5] = fen::Ld32(r, r[5] + tick::kStreamNext)) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + tick::kStreamActive) != 1) continue;
        FEN_CYCLES(3);
        r[0] = r[5], r[1] = 1, r[2] = r[4];
        FEN_CALL(SndStreamPause);
        fen::St8(r, r[5] + tick::kStreamHeld, 1);
    }
    RestoreIrq(r, fen::Ld32(r, kPauseImePool), r[6]);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR6);
}

// Releases every stream the global pause holds.
FEN_FUNC(SndStreamResumeAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    for (r[5] = fen::Ld32(r, fen::Ld32(r, kStatePool) + mgr::kStreams); r[5] != 0;
         r[5] = fen::Ld32(r, r[5] + tick::kStreamNext)) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + tick::kStreamHeld) != 1) continue;
        FEN_CYCLES(4);
        fen::St8(r, r[5] + tick::kStreamHeld, 0);
        r[0] = r[5], r[1] = 0, r[2] = r[4];
        FEN_CALL(SndStreamPause);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Stops every active stream.
FEN_FUNC(SndStreamStopAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    for (r[5] = fen::Ld32(r, fen::Ld32(r, kStatePool) + mgr::kStreams); r[5] != 0;
         r[5] = fen::Ld32(r, r[5] + tick::kStreamNext)) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + tick::kStreamActive) != 1) continue;
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[5] + tick::kStreamHandle), r[1] = r[4];
        FEN_CALL(SndStreamStop);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Clears the auxiliary counters and starts the module.
FEN_FUNC(SndAuxInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | kLr);
    r[0] = fen::Ld32(r, kAuxInitPool);
    fen::St16(r, r[0] + tick::kAuxWork, 0);
    fen::St16(r, r[0] + tick::kAuxCounter, 0);
    FEN_CALL(SndFxThreadStart);
    r[0] = 0;
    FEN_POP_RETURN(1u << 3);
}

// Shuts the auxiliary module down.
FEN_FUNC(SndAuxShutdown) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL(SndFxThreadStop);
    r[0] = 0;
    FEN_POP_RETURN(1u << 3);
}

// Runs the auxiliary update when it has work.
FEN_FUNC(SndAuxUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 3 | kLr);
    if (fen::Ld16(r, fen::Ld32(r, kAuxUpdatePool) + tick::kAuxWork) != 0) {
        FEN_CYCLES(2);
        r[0] = 0, r[1] = 0, r[2] = 0;
        FEN_CALL(SndFxSet);
    }
    r[0] = 0;
    FEN_POP_RETURN(1u << 3);
}

// Pauses the auxiliary module when it is active.
FEN_FUNC(SndAuxPause) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 3 | kLr);
    if (fen::Ld8(r, fen::Ld32(r, kAuxPausePool) + tick::kAuxActive) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kAuxPauseWordPool);
        FEN_CALL(SndFxCaptureStop);
    }
    FEN_POP_RETURN(1u << 3);
}

// Resumes the auxiliary module when it is active.
FEN_FUNC(SndAuxResume) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld8(r, fen::Ld32(r, kAuxResumePool) + tick::kAuxActive) != 0) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, kAuxResumeWordPool);
        r[0] = r[4], r[1] = 0, r[2] = 1;
        FEN_CALL_NTH(SndFxClaimChannel, 1);
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = 1, r[2] = 3;
        FEN_CALL_NTH(SndFxClaimChannel, 2);
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(SndFxCaptureStart);
    }
    FEN_POP_RETURN(kR4);
}

// Marks the stream module closed.
FEN_FUNC(SndStreamModuleInit) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kStreamInitPool);
    fen::St8(r, r[0] + tick::kModuleOpen, 0);
    fen::St32(r, r[0] + tick::kModuleReady, 1);
    fen::St8(r, r[0] + tick::kModuleByte8, 0);
    FEN_RETURN_LR();
}

// Closes an open stream module: its streams, threads and buffers. 0, or -90
// unreported when it is not open.
FEN_FUNC(SndStreamModuleShutdown) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kStreamShutdownPool);
    if (fen::Ld8(r, r[4] + tick::kModuleOpen) == 0) {
        r[0] = err::kStreamsClosed;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(SndStreamCloseAll);
    FEN_CALL(SndStreamThreadsStop);
    FEN_CALL(SndMgrFreeBuffers);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + tick::kModuleOpen, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}
