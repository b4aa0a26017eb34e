// The capture effect's worker thread: woken once per captured quarter, it
// rewrites the quarter of both halves with the mode's sample routine and
// writes it back for the playback channels; and the five sample routines
// (gain, and echoes through a delay line, stereo or mono, with the right side
// inverted or not).
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kStartBlockPool = 0x02070278, kStackTagPool = 0x0207027C, kEngineWorkPool = 0x02070280,
              kStartThreadPool = 0x02070284, kEntryPool = 0x02070288;
constexpr u32 kStopBlockPool = 0x020702EC, kStopGuardPool = 0x020702F0, kStopThreadPool = 0x020702F4;
constexpr u32 kRoutineBlockPool = 0x02070A3C, kWorkerBlockPool = 0x02070A40;
constexpr u32 kStackAlign = 16;

inline u32 Clamp16(u32 v) { return S(v) > 32767 ? 32767 : S(v) < -32768 ? static_cast<u32>(-32768) : v; }

// The delay line's quarter: the second one in phase 1.
inline u32 DelayQuarter(u32* r, u32 block, u32 half, u32 q) {
    return fen::Ld32(r, block + half) + (fen::Ld8(r, block + kFxPhase) == 1 ? (q & ~1u) : 0);
}

// One side of a stereo echo: the delay sample takes the feedback and the new
// input; the output adds the delayed sound at strength a.
inline u32 EchoSide(u32* r, u32 in, u32 delay, u32 g, u32 a) {
    const u32 x = fen::LdS16(r, in);
    const u32 t = g * fen::LdS16(r, delay);
    fen::St16(r, delay, fen::DivPow2(t, 8) + fen::Asr(x, 8));
    return Clamp16(x + fen::Asr(t * a, 7));
}

// The two stereo echoes: the right output inverted or not.
template <bool InvertRight>
fen::Flow EchoStereo(fen::Frame& f, u32* r) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR7 | kLr);
    r[12] = fen::Ld16(r, r[0] + kFxFeedback);
    r[4] = fen::Ld8(r, r[0] + kFxA);
    r[5] = DelayQuarter(r, r[0], kFxDelay, r[3]);
    r[6] = DelayQuarter(r, r[0], kFxDelayRight, r[3]);
    for (r[7] = fen::Asr(r[3], 1); S(r[7]) > 0; r[7]--) {
        FEN_CYCLES(24);
        fen::St16(r, r[1], EchoSide(r, r[1], r[5], r[12], r[4]));
        r[0] = EchoSide(r, r[2], r[6], r[12], r[4]);
        fen::St16(r, r[2], InvertRight ? 0u - r[0] : r[0]);
        r[1] += 2, r[2] += 2, r[5] += 2, r[6] += 2;
    }
    FEN_POP_RETURN(kR4ToR7);
}

// The two mono echoes: one delay line fed with the sum of both sides.
template <bool InvertRight>
fen::Flow EchoMono(fen::Frame& f, u32* r) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR9 | kLr);
    r[12] = fen::Ld16(r, r[0] + kFxFeedback);
    r[4] = fen::Ld8(r, r[0] + kFxA);
    r[5] = DelayQuarter(r, r[0], kFxDelay, r[3]);
    for (r[6] = fen::Asr(r[3], 1); S(r[6]) > 0; r[6]--) {
        FEN_CYCLES(26);
        r[7] = fen::LdS16(r, r[1]), r[8] = fen::LdS16(r, r[2]);
        r[0] = r[12] * fen::LdS16(r, r[5]); // t
        r[9] = InvertRight ? fen::Asr(r[4] * r[0], 7) : fen::DivPow2(r[4] * r[0], 7);
        fen::St16(r, r[5], fen::DivPow2(r[0], 8) + fen::Asr(r[7] + r[8], 9));
        fen::St16(r, r[1], Clamp16(r[7] + r[9]));
        fen::St16(r, r[2], InvertRight ? 0u - Clamp16(r[8] + r[9]) : Clamp16(r[8] + r[9]));
        r[1] += 2, r[2] += 2, r[5] += 2;
    }
    FEN_POP_RETURN(kR4ToR9);
}
} // namespace

// Creates the effect worker on a stack from the sound heap, one priority
// step below the engine thread. Without a stack no thread is made.
FEN_FUNC(SndFxThreadStart) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, kStartBlockPool);
    fen::St32(r, r[4] + kFxCapture, 0);
    fen::St32(r, r[4] + kFxDelay, 0);
    fen::St8(r, r[4] + kFxOn, 0);
    fen::St8(r, r[4] + kFxProcessing, 0);
    fen::St8(r, r[4] + kFxStop, 0);
    r[0] = kFxStackBytes, r[1] = kStackAlign, r[2] = fen::Ld32(r, kStackTagPool);
    FEN_CALL(SndHeapAllocTop);
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kFxStack, r[0]);
    if (r[0] != 0) {
        fen::OutArg(r, 0, kFxStackBytes);
        fen::OutArg(r, 1, fen::Ld8(r, fen::Ld32(r, kEngineWorkPool) + kWorkEnginePriority) + 1);
        r[3] = r[0] + kFxStackBytes;
        r[0] = fen::Ld32(r, kStartThreadPool), r[1] = fen::Ld32(r, kEntryPool), r[2] = 0;
        FEN_CALL(SysThreadCreate);
        r[0] = fen::Ld32(r, kStartThreadPool);
        FEN_CALL(SysThreadWakeupDirect);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Switches the effect off, ends the worker and frees its stack.
FEN_FUNC(SndFxThreadStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[0] = 0, r[1] = 0, r[2] = 0;
    FEN_CALL(SndFxSet);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kStopBlockPool);
    fen::St8(r, r[4] + kFxStop, 1);
    // A start that found no stack made no thread: nothing to wake or join.
    if (fen::Ld32(r, r[4] + kFxStack) != 0) {
        r[5] = GuardTake(r, kStopGuardPool);
        r[0] = fen::Ld32(r, kStopThreadPool);
        FEN_CALL(SysThreadWakeupDirect);
        GuardRestore(r, kStopGuardPool, r[5]);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kStopThreadPool);
        FEN_CALL(SysThreadJoin);
        r[0] = fen::Ld32(r, r[4] + kFxStack);
        FEN_CALL(SndHeapFree);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR5);
}

// The worker thread's body: one quarter per wake-up while processing is on;
// returns (ending the thread) at the stop request.
FEN_FUNC(SndFxWorker) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR7 | kLr);
    for (;;) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, kWorkerBlockPool);
        if (fen::Ld8(r, r[4] + kFxStop) == 1) break;
        if (fen::Ld8(r, r[4] + kFxProcessing) != 1) continue;
        FEN_CYCLES(10);
        r[5] = fen::Ld32(r, r[4] + kFxCapture);
        r[6] = fen::Ld32(r, r[4] + kFxCaptureRight);
        r[7] = fen::Ld32(r, r[4] + kFxQuarter);
        if (fen::Ld8(r, r[4] + kFxPhase) == 1) r[5] += r[7], r[6] += r[7];
        r[0] = fen::Ld32(r, kRoutineBlockPool), r[1] = r[5], r[2] = r[6], r[3] = r[7];
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kFxRoutine));
        r[0] = r[5], r[1] = r[7];
        FEN_CALL_NTH(SysDCacheFlushRange, 1);
        r[0] = r[6], r[1] = r[7];
        FEN_CALL_NTH(SysDCacheFlushRange, 2);
        FEN_CALL(SysWriteBufferDrain);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kFxPhase, fen::Ld8(r, r[4] + kFxPhase) == 0 ? 1 : 0);
    }
    FEN_POP_RETURN(kR4ToR7);
}

// Gain: every sample times (c + 128) / 256, not clamped.
FEN_FUNC(SndFxGain) {
    FEN_CYCLES(6);
    r[12] = fen::Ld8(r, r[0] + kFxC) + 128;
    for (r[3] = fen::Asr(r[3], 1); S(r[3]) > 0; r[3]--) {
        FEN_CYCLES(12);
        fen::St16(r, r[1], fen::DivPow2(fen::LdS16(r, r[1]) * r[12], 8));
        fen::St16(r, r[2], fen::DivPow2(fen::LdS16(r, r[2]) * r[12], 8));
        r[1] += 2, r[2] += 2;
    }
    FEN_RETURN_LR();
}

// Echo with a delay line per side.
FEN_FUNC(SndFxEchoStereo) { return EchoStereo<false>(f, r); }

// Echo through one delay line fed by both sides.
FEN_FUNC(SndFxEchoMono) { return EchoMono<false>(f, r); }

// Stereo echo with the right output inverted.
FEN_FUNC(SndFxEchoStereoInv) { return EchoStereo<true>(f, r); }

// Mono echo with the right output inverted.
FEN_FUNC(SndFxEchoMonoInv) { return EchoMono<true>(f, r); }
