// Starting the sound manager from its parameter block and shutting it down,
// its global pause and resume, stopping everything that plays and emptying
// its lists.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kInitStatePool = 0x0206C5F8, kAlarmPeriodPool = 0x0206C5FC, kFramePeriodPool = 0x0206C600,
              kRandSeedPool = 0x0206C604, kInitThreadPartPool = 0x0206C608, kWord3796Pool = 0x0206C60C,
              kClearedBlockPool = 0x0206C610, kInitWordsPool = 0x0206C614, kTickBlockPool = 0x0206C618,
              kLevelsBlockPool = 0x0206C61C;
constexpr u32 kShutdownStatePool = 0x0206C684, kPauseStatePool = 0x0206C750, kResumeStatePool = 0x0206C7F0;
constexpr u32 kResetStatePool = 0x0206C848, kResetThreadPartPool = 0x0206C84C, kResetTailPool = 0x0206C850;
constexpr u32 kAlarmTicksPerSecond = 100, kFrameTicksPerSecond = 60;
constexpr u32 kClearedFrom = 1652, kClearedBytes = 128, kLevelsFrom = 64, kLevels = 15, kFullLevel = 127;
constexpr u32 kTickBlockMark = 196, kTickBlockPeriod = 198;
constexpr u32 kResumeDedicatedBits = 0x000F, kResumePooledBits = 0x00F0;
} // namespace

// Starts the manager: tick, lists, heap, channels, modules, sound thread,
// worker thread and the player pool. 0, -30 or -192.
FEN_FUNC(SndMgrInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kInitStatePool);
    r[6] = fen::Ld32(r, kInitThreadPartPool);
    if (fen::Ld8(r, r[5] + mgr::kStarted) == 1) {
        FEN_CYCLES(4);
        r[0] = err::kStarted, r[1] = 0, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kStarted;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SndMgrParamsCheck);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[1] = r[0];
        r[0] = err::kBadParams, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kBadParams;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CALL(SysTickInit);
    FEN_CYCLES(2);
    r[0] = 0, r[1] = 0;
    FEN_CALL(SysTickSet);
    FEN_CALL(SysAlarmSystemInit);

    FEN_CYCLES(20);
    fen::St16(r, r[5] + mgr::kCleared2, 0);
    fen::St32(r, r[5] + mgr::kErrorCode, 0);
    fen::St32(r, r[5] + mgr::kWarnCode, 0);
    fen::St8(r, r[5] + mgr::kByte60, 0xFF);
    fen::St8(r, r[5] + mgr::kByte61, 1);
    fen::St16(r, r[5] + mgr::kResumeMask, 0x0FFF);
    fen::St32(r, r[5] + mgr::kTickCounter, 0);
    if (fen::Ld8(r, r[4] + params::kTickSource) == 0) {
        fen::St16(r, r[5] + mgr::kTickPeriod, fen::Ld32(r, kAlarmPeriodPool));
        fen::St32(r, r[5] + mgr::kTicksPerSecond, kAlarmTicksPerSecond);
    } else {
        fen::St16(r, r[5] + mgr::kTickPeriod, fen::Ld32(r, kFramePeriodPool));
        fen::St32(r, r[5] + mgr::kTicksPerSecond, kFrameTicksPerSecond);
    }
    fen::St32(r, r[5] + mgr::kRandState, fen::Ld32(r, kRandSeedPool));
    fen::St8(r, r[6] + mgr::kTickSource, fen::Ld8(r, r[4] + params::kTickSource));
    FEN_CALL(SndMgrListsReset);

    FEN_CYCLES(16);
    fen::St8(r, r[5] + mgr::kRunState, mgr::kRunning);
    fen::St8(r, r[5] + mgr::kByte57, 2);
    fen::St32(r, r[6] + mgr::kWord3796, fen::Ld32(r, kWord3796Pool));
    for (r[0] = 0; r[0] < 16; r[0] += 4) fen::St32(r, r[5] + mgr::kCleared1820 + r[0], 0);
    fen::St8(r, r[6] + mgr::kThreadPriority, fen::Ld8(r, r[4] + params::kThreadPriority));
    r[1] = fen::Ld32(r, kClearedBlockPool);
    for (r[0] = 0; r[0] < kClearedBytes; r[0]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[1] + kClearedFrom + r[0], 0);
    }
    FEN_CYCLES(20);
    fen::St8(r, r[5] + mgr::kLevel1659, 100);
    fen::St8(r, r[5] + mgr::kLevel1663, 127);
    fen::St8(r, r[5] + mgr::kLevel1662, 64);
    r[1] = fen::Ld32(r, kInitWordsPool);
    for (r[0] = 0; r[0] < 12; r[0] += 4) fen::St32(r, r[1] + r[0], fen::Ld32(r, r[4] + params::kInitWords + r[0]));
    fen::St32(r, r[6] + mgr::kWord3784, 0);
    fen::St32(r, r[6] + mgr::kWord3788, 1);
    fen::St32(r, r[6] + mgr::kWord3772, 0);
    fen::St32(r, r[6] + mgr::kWord3776, 0);
    r[1] = fen::Ld32(r, kTickBlockPool);
    fen::St16(r, r[1] + kTickBlockMark, 0xFFFF);
    fen::St16(r, r[1] + kTickBlockPeriod, fen::Ld16(r, r[5] + mgr::kTickPeriod));
    fen::St8(r, r[6] + mgr::kByte3792, 0);

    r[0] = fen::Ld32(r, r[4] + params::kHeapBuffer);
    r[1] = fen::Ld32(r, r[4] + params::kHeapSize);
    r[2] = r[4] + params::kHeapWords;
    FEN_CALL(SndHeapSetup);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[4] + params::kLastChannel) + 1;
    FEN_CALL(SndChannelCountSet);
    FEN_CALL(SndChannelTableInit);
    FEN_CALL(SndAuxInit);
    FEN_CALL(SndStreamModuleInit);
    FEN_CALL(SndEngListInit);

    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kLevelsBlockPool);
    for (r[0] = 0; r[0] < kLevels; r[0]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[1] + kLevelsFrom + r[0], kFullLevel);
    }
    fen::St8(r, r[5] + mgr::kByte64, 0);
    FEN_CALL(SndThreadStart);
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[4] + params::kWorkerPriority);
    FEN_CALL(SndWorkerStart);
    FEN_CYCLES(6);
    fen::St8(r, r[5] + mgr::kStarted, 1);
    fen::St8(r, r[5] + mgr::kPaused, 0);
    r[0] = fen::Ld16(r, r[4] + params::kPoolPlayers);
    r[1] = fen::Ld16(r, r[4] + params::kPoolTracks);
    FEN_CALL(SndPlayerPoolCreate);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR6);
}

// Stops the worker, everything that plays, the modules and the sound thread,
// and forgets the heap and the lists. 0, or -193 unreported before start-up.
FEN_FUNC(SndMgrShutdown) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kShutdownStatePool);
    if (fen::Ld8(r, r[4] + mgr::kStarted) == 0) {
        FEN_CYCLES(1);
        r[0] = err::kNotStarted;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(SndWorkerStop);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(SndMgrStopAll);
    FEN_CALL(SndStreamModuleShutdown);
    FEN_CALL(SndAuxUpdate);
    FEN_CALL(SndAuxShutdown);
    FEN_CALL(SndThreadStop);
    FEN_CALL(SndChannelTableInit);
    FEN_CALL(SndHeapReset);
    FEN_CALL(SndMgrListsReset);
    FEN_CYCLES(8);
    fen::St8(r, r[4] + mgr::kStarted, 0);
    fen::St8(r, r[4] + mgr::kPaused, 0);
    fen::St32(r, r[4] + mgr::kTickCounter, 0);
    fen::St32(r, r[4] + mgr::kErrorCode, 0);
    fen::St32(r, r[4] + mgr::kWarnCode, 0);
    fen::St16(r, r[4] + mgr::kCleared2, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// The global pause: stops the tick, holds both player lists, the streams and
// the auxiliary module, and clears the channel tick state.
FEN_FUNC(SndMgrPause) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kPauseStatePool);
    if (fen::Ld8(r, r[4] + mgr::kStarted) == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNotStarted, r[1] = 0, r[2] = 0;
        FEN_CALL(SndMgrEntryA);
        r[0] = err::kNotStarted;
        FEN_POP_RETURN(kR4);
    }
    if (fen::Ld8(r, r[4] + mgr::kPaused) == 1) {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[4] + mgr::kPaused, 1);
    FEN_CALL(SndTickStop);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + mgr::kDedicated), r[1] = 0;
    FEN_CALL_NTH(SndPlayerListPause, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + mgr::kPooled), r[1] = 0;
    FEN_CALL_NTH(SndPlayerListPause, 2);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(SndStreamPauseAll);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(SndAuxPause);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(SndChannelCountSet);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + mgr::kRunState, mgr::kHeld);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// The global resume: releases both player lists with a fade, the streams and
// the auxiliary module, and restarts the tick.
FEN_FUNC(SndMgrResume) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kResumeStatePool);
    if (fen::Ld8(r, r[4] + mgr::kPaused) == 0) {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + mgr::kRunState, mgr::kRunning);
    r[0] = fen::Ld32(r, r[4] + mgr::kDedicated);
    r[1] = r[5];
    r[2] = (fen::Ld16(r, r[4] + mgr::kResumeMask) & kResumeDedicatedBits) != 0 ? 1 : 0;
    FEN_CALL_NTH(SndPlayerListResume, 1);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + mgr::kPooled);
    r[1] = r[5];
    r[2] = (fen::Ld16(r, r[4] + mgr::kResumeMask) & kResumePooledBits) != 0 ? 1 : 0;
    FEN_CALL_NTH(SndPlayerListResume, 2);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(SndStreamResumeAll);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(SndAuxResume);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + mgr::kPaused, 0);
    FEN_CALL(SndTickStart);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Stops every dedicated player, every pooled song and every stream.
FEN_FUNC(SndMgrStopAll) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SndDedicatedStopAll);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(SndSongStopAll);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(SndStreamStopAll);
    FEN_POP_RETURN(kR4);
}

// Empties the list heads and the sample file list, then tail-calls the
// routine of the pool.
FEN_FUNC(SndMgrListsReset) {
    FEN_CYCLES(14);
    r[1] = fen::Ld32(r, kResetStatePool);
    for (r[0] = mgr::kListWords; r[0] <= mgr::kSongBanks; r[0] += 4) fen::St32(r, r[1] + r[0], 0);
    r[1] = fen::Ld32(r, kResetThreadPartPool);
    fen::St32(r, r[1] + mgr::kSampleFiles, 0);
    r[12] = fen::Ld32(r, kResetTailPool);
    FEN_JUMP(r[12]);
}
