// Stream players by handle: lookup, state, pause and resume with a fade,
// stop at once or with a fade-out, release of the channels, close (waiting
// for the stream worker to take the record away), and the manager's buffers.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kIsActiveMgrPool = 0x0206F804, kCloseAllMgrPool = 0x0206F83C, kCloseMgrPool = 0x0206F96C,
              kCloseGuardPool = 0x0206F970, kStateMgrPool = 0x0206F9A0, kStopMgrPool = 0x0206FAE0,
              kStopTickBlockPool = 0x0206FAE4, kPauseTickBlockPool = 0x0206FBC4, kFindGuardPool = 0x0206FD80,
              kFindMgrPool = 0x0206FD84, kBufferReleaseMgrPool = 0x0206FDAC, kReleaseGuardPool = 0x0207011C,
              kReleaseBlockPool = 0x02070120, kFreeBuffersMgrPool = 0x020756E4;
constexpr u32 kNotStarted = static_cast<u32>(-90), kNoStream = static_cast<u32>(-64),
              kNotActive = static_cast<u32>(-177);
constexpr u32 kPause = 1, kCloseWait = 4, kBlockHeader = 16, kStreamKind2 = 2;

inline bool Started(u32* r, u32 mgrPool) { return fen::Ld8(r, fen::Ld32(r, mgrPool) + kMgStarted) != 0; }
} // namespace

// The handle of a stream that is in use, 0 for one that is not, -177 for no
// such stream.
FEN_FUNC(SndStreamIsActive) {
    FEN_CYCLES(4);
    if (!Started(r, kIsActiveMgrPool)) {
        r[0] = kNotStarted;
        FEN_RETURN_LR();
    }
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL(SndStreamFind);
    FEN_CYCLES(4);
    if (r[0] == 0)
        r[0] = kNotActive;
    else
        r[0] = fen::Ld8(r, r[0] + kSmActive) == 0 ? 0 : fen::Ld32(r, r[0] + kSmHandle);
    FEN_POP_RETURN(1u << 3);
}

// Closes every stream that has a handle.
FEN_FUNC(SndStreamCloseAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = fen::Ld32(r, fen::Ld32(r, kCloseAllMgrPool) + kMgStreams); r[4] != 0;
         r[4] = fen::Ld32(r, r[4] + kSmNext)) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kSmHandle);
        if (S(r[0]) > 0) FEN_CALL(SndStreamClose);
    }
    FEN_POP_RETURN(kR4);
}

// Closes a stream: stops it, releases its channels, asks the worker to take
// it away and waits until it has. A second close while one runs does nothing.
FEN_FUNC(SndStreamClose) {
    FEN_CYCLES(5);
    if (!Started(r, kCloseMgrPool)) {
        r[0] = kNotStarted;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SndStreamFind);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[5] == 0) {
        r[0] = kNoStream, r[1] = r[4], r[2] = 0;
        FEN_CALL(SndMgrEntryA);
        r[0] = kNoStream;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(10);
    fen::St8(r, r[5] + kSmByte43, 0);
    fen::St8(r, r[5] + kSmByte9, 0);
    r[1] = GuardTake(r, kCloseGuardPool);
    r[6] = fen::Ld8(r, r[5] + kSmClosing);
    if (r[6] == 0) fen::St8(r, r[5] + kSmClosing, 1);
    GuardRestore(r, kCloseGuardPool, r[1]);
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR6);
    }
    fen::St8(r, r[5] + kSmStopAtFadeEnd, 0);
    if (fen::LdS8(r, r[5] + kSmPlaying) == 1) {
        r[0] = r[4], r[1] = 0;
        FEN_CALL(SndStreamStop);
        for (;;) {
            FEN_CYCLES(3);
            r[0] = r[4];
            FEN_CALL(SndStreamState);
            if (S(r[0]) <= 0) break;
            r[0] = kCloseWait;
            FEN_CALL_NTH(SysThreadSleep, 1);
        }
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kSmStarted) == 1) {
        r[0] = r[5];
        FEN_CALL(SndStreamReleaseChannels);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[5] + kSmRemove, 1);
    fen::St8(r, r[5] + kSmRemove16, 1);
    fen::St8(r, r[5] + kSmHeld, 0);
    if (fen::Ld8(r, r[5] + kSmKind) == kStreamKind2) fen::St8(r, r[5] + kSmKind2Closed, 1);
    for (;;) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(SndStreamIsActive);
        if (S(r[0]) < 0) break;
        r[0] = kCloseWait;
        FEN_CALL_NTH(SysThreadSleep, 2);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR6);
}

// Whether a stream plays (1) or is stopped (0).
FEN_FUNC(SndStreamState) {
    FEN_CYCLES(4);
    if (!Started(r, kStateMgrPool)) {
        r[0] = kNotStarted;
        FEN_RETURN_LR();
    }
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL(SndStreamFind);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? kNoStream : fen::LdS8(r, r[0] + kSmPlaying);
    FEN_POP_RETURN(1u << 3);
}

// Stops a stream at once, or fades it out over a time in milliseconds; the
// fade tick stops it at the end of the fade.
FEN_FUNC(SndStreamStop) {
    FEN_CYCLES(5);
    if (!Started(r, kStopMgrPool)) {
        r[0] = kNotStarted;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[6] = r[1];
    FEN_CALL(SndStreamFind);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[5] == 0) {
        r[0] = kNoStream, r[1] = r[4], r[2] = 0;
        FEN_CALL(SndMgrEntryA);
        r[0] = kNoStream;
        FEN_POP_RETURN(kR4ToR6);
    }
    fen::St8(r, r[5] + kSmByte42, 0);
    if (r[6] != 0) {
        FEN_CYCLES(5);
        r[0] = r[6] * 1000;
        r[1] = fen::LdS16(r, fen::Ld32(r, kStopTickBlockPool) + kTickLength);
        FEN_CALL(HookDivU32);
        r[6] = r[0] & 0xFFFF;
        if (r[6] == 0) r[6] = 1;
    }
    FEN_CYCLES(3);
    if (r[6] != 0) {
        fen::St8(r, r[5] + kSmStopAtFadeEnd, 1);
        fen::St32(r, r[5] + kSmFadeTarget, 0);
        if (fen::Ld32(r, r[5] + kSmLevel) == 0) {
            fen::St16(r, r[5] + kSmFadeTicks, 0);
        } else {
            FEN_CYCLES(4);
            r[0] = 0u - fen::Ld32(r, r[5] + kSmLevel), r[1] = r[6];
            FEN_CALL(HookDivS32);
            fen::St32(r, r[5] + kSmFadeStep, r[0]);
            fen::St16(r, r[5] + kSmFadeTicks, r[6]);
        }
    } else {
        FEN_CYCLES(6);
        fen::St8(r, r[5] + kSmStopAtFadeEnd, 0);
        fen::St8(r, r[5] + kSmPlaying, 0);
        fen::St8(r, r[5] + kSmByte13, 0);
        r[0] = r[5];
        FEN_CALL(SndStreamReleaseChannels);
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kSmLevel, 0);
        fen::St16(r, r[5] + kSmFadeTicks, 0);
        StreamStoppedArguments(r, r[5]);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[5] + kSmEvent));
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR6);
}

// Pauses a stream (mode 1: a fade-out that stops it, or with no time its
// channels at once) or resumes it with a cleared buffer.
FEN_FUNC(SndStreamPause) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[0] = r[2] * 1000;
    r[1] = fen::LdS16(r, fen::Ld32(r, kPauseTickBlockPool) + kTickLength);
    FEN_CALL_NTH(HookDivS32, 1);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (fen::Ld8(r, r[4] + kSmHeld) == 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR6);
    }
    if (r[5] == kPause) {
        if (r[6] != 0) {
            FEN_CYCLES(6);
            fen::St8(r, r[4] + kSmStopAtFadeEnd, 1);
            fen::St32(r, r[4] + kSmFadeTarget, 0);
            r[6] &= 0xFFFF;
            if (r[6] == 0) {
                fen::St32(r, r[4] + kSmLevel, 0);
                fen::St16(r, r[4] + kSmFadeTicks, 0);
            } else if (fen::Ld32(r, r[4] + kSmLevel) == 0) {
                fen::St16(r, r[4] + kSmFadeTicks, 0);
            } else {
                FEN_CYCLES(4);
                r[0] = 0u - fen::Ld32(r, r[4] + kSmLevel), r[1] = r[6];
                FEN_CALL_NTH(HookDivS32, 2);
                fen::St32(r, r[4] + kSmFadeStep, r[0]);
                fen::St16(r, r[4] + kSmFadeTicks, r[6]);
            }
        } else if (fen::Ld8(r, r[4] + kSmReady) == 1) {
            FEN_CYCLES(3);
            r[0] = r[4];
            FEN_CALL(SndStreamReleaseChannels);
            StreamStoppedArguments(r, r[4]);
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kSmEvent));
        }
    } else {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kSmPlaying, 1);
        if (fen::Ld8(r, r[4] + kSmReady) == 1) {
            fen::St8(r, r[4] + kSmClearBuffer, 1);
            r[0] = r[4];
            FEN_CALL(SndStreamStartChannels);
        }
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR6);
}

// The stream record of a handle, or 0.
FEN_FUNC(SndStreamFind) {
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(5);
    r[12] = GuardTake(r, kFindGuardPool);
    for (r[1] = fen::Ld32(r, fen::Ld32(r, kFindMgrPool) + kMgStreams); r[1] != 0;
         r[1] = fen::Ld32(r, r[1] + kSmNext)) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[1] + kSmHandle) == r[0]) break;
    }
    GuardRestore(r, kFindGuardPool, r[12]);
    FEN_CYCLES(2);
    r[0] = r[1];
    FEN_RETURN_LR();
}

// Hands a buffer back through the release routine the manager keeps (with
// the block header in front of it); returns the buffer.
FEN_FUNC(SndMgrBufferRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[12] = fen::Ld32(r, kBufferReleaseMgrPool);
    r[1] = r[4] - kBlockHeader;
    r[0] = fen::Ld32(r, r[12] + kMgReleaseArg);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[12] + kMgRelease));
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Stops a stream's channels and its refill alarm.
FEN_FUNC(SndStreamReleaseChannels) {
    FEN_CYCLES(6);
    r[12] = GuardTake(r, kReleaseGuardPool);
    if (fen::Ld8(r, r[0] + kSmStarted) != 0) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + kSmStarted, 0);
        for (r[1] = 0; r[1] < fen::Ld8(r, r[0] + kSmChannelCount); r[1]++) {
            FEN_CYCLES(4);
            fen::St16(r, fen::Ld32(r, r[0] + kSmChannels + 4 * r[1]) + kChRequests, kReqStop);
        }
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, kReleaseBlockPool);
        fen::St8(r, r[2] + kBlkAlarmStop, fen::Ld8(r, r[2] + kBlkAlarmStop) | kStreamAlarmBit);
    }
    GuardRestore(r, kReleaseGuardPool, r[12]);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// The manager's shut-down: frees the stream records and the module's buffers.
FEN_FUNC(SndMgrFreeBuffers) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = fen::Ld32(r, kFreeBuffersMgrPool);
    for (r[5] = fen::Ld32(r, r[4] + kMgStreams); r[5] != 0; r[5] = r[6]) {
        FEN_CYCLES(4);
        r[6] = fen::Ld32(r, r[5] + kSmNext);
        r[0] = r[5];
        FEN_CALL_NTH(SndHeapFree, 1);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kMgStreams, 0);
    r[0] = fen::Ld32(r, r[4] + kMgBlock236);
    if (r[0] != 0) FEN_CALL_NTH(SndHeapFree, 2);
    fen::St32(r, r[4] + kMgBlock236, 0);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kMgBlock440);
    if (r[0] != 0) FEN_CALL_NTH(SndHeapFree, 3);
    fen::St32(r, r[4] + kMgBlock440, 0);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kMgBuffer36);
    if (r[0] != 0) FEN_CALL_NTH(SndMgrBufferRelease, 1);
    fen::St32(r, r[4] + kMgBuffer36, 0);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kMgBuffer24);
    if (r[0] != 0) FEN_CALL_NTH(SndMgrBufferRelease, 2);
    fen::St32(r, r[4] + kMgBuffer24, 0);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kMgBuffer28);
    if (r[0] != 0) FEN_CALL_NTH(SndMgrBufferRelease, 3);
    fen::St32(r, r[4] + kMgBuffer28, 0);
    FEN_POP_RETURN(kR4ToR6);
}
