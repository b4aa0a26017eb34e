// The sound manager's parameter block (check and setters), its pause query,
// the error and warning reports every manager routine signals through, its
// random generator and the small routines reached only by address.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kPauseStatePool = 0x0206C6B8;
constexpr u32 kErrorStatePool = 0x0206C880, kErrorArgumentPool = 0x0206C884;
constexpr u32 kWarnStatePool = 0x0206C8BC, kWarnArgumentPool = 0x0206C8C0;
constexpr u32 kRandStatePool = 0x0206C914, kRandMaskPool = 0x0206C918;
constexpr u32 kVeneerTargetPool = 0x0206C9B4, kVeneerArgumentPool = 0x0206C9B8;
constexpr u32 kMinThreadPriority = 4, kLastChannel = 15;
} // namespace

// Checks a parameter block before start-up; the fault bits go to its +0.
FEN_FUNC(SndMgrParamsCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (r[4] == 0 || (r[4] & 3) != 0) {
        FEN_CYCLES(4);
        r[0] = err::kBadArgument, r[1] = 0, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = params::kNoBlock;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(24);
    r[5] = 0;
    r[0] = fen::Ld32(r, r[4] + params::kHeapBuffer);
    if (r[0] == 0 || (r[0] & 0xF) != 0) r[5] |= params::kBadBuffer;
    r[0] = fen::Ld32(r, r[4] + params::kHeapSize);
    if (r[0] == 0 || (r[0] & 0xF) != 0) r[5] |= params::kBadSize;
    r[0] = fen::Ld8(r, r[4] + params::kTickSource);
    if (r[0] != 0 && r[0] != 1) r[5] |= params::kBadTickSource;
    r[0] = fen::Ld8(r, r[4] + params::kThreadPriority);
    if (r[0] < kMinThreadPriority) r[5] |= params::kBadThreadPriority;
    if (fen::Ld8(r, r[4] + params::kWorkerPriority) <= r[0]) r[5] |= params::kBadWorkerPriority;
    r[0] = fen::LdS16(r, r[4] + params::kFirstChannel);
    r[1] = fen::LdS16(r, r[4] + params::kLastChannel);
    if (r[0] != 0) r[5] |= params::kBadFirstChannel;
    if (static_cast<s32>(r[1]) > static_cast<s32>(kLastChannel)) r[5] |= params::kBadLastChannel;
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[1])) r[5] |= params::kBadChannelOrder;
    if (r[5] != 0) {
        FEN_CYCLES(4);
        r[0] = err::kBadArgument, r[1] = r[5], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + params::kFaults, r[5]);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// The three setters share one shape: a null block is a reported bad argument.
#define SND_PARAMS_SETTER_NULL_CHECK()                \
    if (r[0] == 0) {                                  \
        FEN_CYCLES(4);                                \
        r[0] = err::kBadArgument, r[1] = 0, r[2] = 0; \
        FEN_CALL(SndMgrEntryA);                       \
        r[0] = err::kBadArgument;                     \
        FEN_POP_RETURN(0);                            \
    }

// Sets the heap buffer and its size in a parameter block.
FEN_FUNC(SndMgrParamsSetHeap) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    SND_PARAMS_SETTER_NULL_CHECK();
    FEN_CYCLES(3);
    fen::St32(r, r[0] + params::kHeapBuffer, r[1]);
    fen::St32(r, r[0] + params::kHeapSize, r[2]);
    r[0] = 0;
    FEN_POP_RETURN(0);
}

// Sets the tick source and the sound thread's priority in a parameter block.
FEN_FUNC(SndMgrParamsSetTick) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    SND_PARAMS_SETTER_NULL_CHECK();
    FEN_CYCLES(3);
    fen::St8(r, r[0] + params::kTickSource, r[1]);
    fen::St8(r, r[0] + params::kThreadPriority, r[2]);
    r[0] = 0;
    FEN_POP_RETURN(0);
}

// Sets the usable channel range; a negative first is 0, a negative last 15.
FEN_FUNC(SndMgrParamsSetChannels) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    SND_PARAMS_SETTER_NULL_CHECK();
    FEN_CYCLES(5);
    if (static_cast<s32>(r[1]) < 0) r[1] = 0;
    if (static_cast<s32>(r[2]) < 0) r[2] = kLastChannel;
    fen::St16(r, r[0] + params::kFirstChannel, r[1]);
    fen::St16(r, r[0] + params::kLastChannel, r[2]);
    r[0] = 0;
    FEN_POP_RETURN(0);
}
#undef SND_PARAMS_SETTER_NULL_CHECK

// Whether the manager is paused; before start-up a reported -193.
FEN_FUNC(SndMgrPauseState) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[1] = fen::Ld32(r, kPauseStatePool);
    if (fen::LdS8(r, r[1] + mgr::kStarted) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[1] + mgr::kPaused);
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(4);
    r[0] = err::kNotStarted, r[1] = 0, r[2] = 0;
    FEN_CALL(SndMgrEntryA);
    r[0] = err::kNotStarted;
    FEN_POP_RETURN(0);
}

// Records an error and its details, then tells the game's error routine.
FEN_FUNC(SndMgrEntryA) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[3] = fen::Ld32(r, kErrorStatePool);
    fen::St32(r, r[3] + mgr::kErrorCode, r[0]);
    fen::St32(r, r[3] + mgr::kErrorDetail, r[1]);
    fen::St32(r, r[3] + mgr::kErrorDetail2, r[2]);
    r[12] = fen::Ld32(r, r[3] + mgr::kErrorRoutine);
    if (r[12] != 0) {
        FEN_CYCLES(4);
        r[1] = 0;
        r[2] = fen::Ld32(r, kErrorArgumentPool);
        r[3] = 0;
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_POP_RETURN(kR4);
}

// Records a warning and its details, then tells the game's warning routine.
FEN_FUNC(SndMgrWarn) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[3] = fen::Ld32(r, kWarnStatePool);
    fen::St32(r, r[3] + mgr::kWarnCode, r[0]);
    fen::St32(r, r[3] + mgr::kWarnDetail, r[1]);
    fen::St32(r, r[3] + mgr::kWarnDetail2, r[2]);
    r[12] = fen::Ld32(r, r[3] + mgr::kWarnRoutine);
    if (r[12] != 0) {
        FEN_CYCLES(4);
        r[1] = 0;
        r[2] = fen::Ld32(r, kWarnArgumentPool);
        r[3] = 0;
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_POP_RETURN(kR4);
}

// The sequence engine's random words: a shift-xor step on the state word.
FEN_FUNC(SndRandNext) {
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, kRandStatePool);
    r[0] = fen::Ld32(r, r[1] + mgr::kRandState);
    r[0] ^= fen::Lsl(r[0], 17);
    r[0] ^= fen::Asr(r[0], 15);
    fen::St32(r, r[1] + mgr::kRandState, r[0]);
    r[0] &= fen::Ld32(r, kRandMaskPool);
    FEN_RETURN_LR();
}

// Tail call with a fixed third argument to the routine of the pool.
FEN_FUNC(SndVeneer6c9a8) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kVeneerTargetPool);
    r[2] = fen::Ld32(r, kVeneerArgumentPool);
    FEN_JUMP(r[12]);
}

// A routine address for "nothing to do".
FEN_FUNC(SndNullHandlerA) {
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_RETURN_LR();
}

// A second routine address for "nothing to do".
FEN_FUNC(SndNullHandlerB) {
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_RETURN_LR();
}
