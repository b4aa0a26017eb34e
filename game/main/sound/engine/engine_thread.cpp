// The engine thread: one engine tick per wake-up (sequences, stream fades,
// live input, then the channel steps and one batch of ARM7 commands), with a
// meter of the share of the tick period the work takes; and the waker that
// the manager's periodic event calls.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kWakeWorkPool = 0x0207100C, kWakeThreadPool = 0x02071010;
constexpr u32 kWorkPool = 0x0207114C, kHoldBlockPool = 0x02071150, kBlockPool = 0x02071154,
              kLoadScalePool = 0x02071158, kLiveInputPool = 0x0207115C;
constexpr u32 kCounterWrap = 0x10000;

// The 16-bit counter's interval from `from` to `to`.
inline u32 CounterSpan(u32 from, u32 to) {
    const u32 span = to - from;
    return S(span) < 0 ? span + kCounterWrap : span;
}
} // namespace

// Wakes the engine thread for a tick if it is waiting; a tick that finds it
// still working is dropped.
FEN_FUNC(SndEngThreadWake) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kWakeWorkPool);
    if (fen::Ld8(r, r[1] + kWorkRunFlag) == 0 || fen::Ld8(r, r[1] + kWorkWaiting) != 1) FEN_RETURN_LR();
    FEN_CYCLES(3);
    fen::St8(r, r[1] + kWorkWaiting, 0);
    r[0] = fen::Ld32(r, kWakeThreadPool);
    FEN_TAIL(SysThreadWakeupDirect);
}

// The engine thread's body; returns (ending the thread) when woken with the
// run flag cleared.
FEN_FUNC(SndEngThreadMain) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = fen::Ld32(r, kWorkPool);
    r[5] = fen::Ld32(r, kHoldBlockPool);
    r[6] = fen::Ld32(r, kBlockPool);
    for (;;) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kWorkWaiting, 1);
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
        FEN_CYCLES(3);
        if (fen::LdS8(r, r[4] + kWorkMeterOn) == 1) {
            FEN_CALL_NTH(SysRegRead16B, 1);
            FEN_CYCLES(10);
            r[7] = CounterSpan(fen::Ld32(r, r[4] + kWorkTickStart), r[0]); // start to start
            r[8] = CounterSpan(fen::Ld32(r, r[4] + kWorkTickStart), fen::Ld32(r, r[4] + kWorkTickEnd)); // the work
            fen::St32(r, r[4] + kWorkTickStart, r[0]);
            r[0] = r[8];
            FEN_CALL_NTH(FloatFromUint, 1);
            r[8] = r[0];
            r[0] = r[7];
            FEN_CALL_NTH(FloatFromUint, 2);
            r[1] = r[0], r[0] = r[8];
            FEN_CALL(FloatDivide);
            r[1] = fen::Ld32(r, kLoadScalePool);
            FEN_CALL(FloatMultiply);
            FEN_CYCLES(8);
            r[7] = r[0]; // the load
            if (S(fen::LdS16(r, r[5] + kLoadPeakHold)) < 0) fen::St32(r, r[4] + kWorkLoadPeak, 0);
            fen::St32(r, r[4] + kWorkLoad, r[7]);
            r[0] = fen::Ld32(r, r[4] + kWorkLoadPeak), r[1] = r[7];
            FEN_CALL(FloatCompareFlags);
            FEN_CYCLES(6);
            if (fen::CC(r)) {
                fen::St32(r, r[4] + kWorkLoadPeak, r[7]);
                fen::St16(r, r[5] + kLoadPeakHold, kPeakHoldTicks);
            }
            fen::St16(r, r[5] + kLoadPeakHold, fen::Ld16(r, r[5] + kLoadPeakHold) - 1);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kWorkRunFlag) == 0) break;
        r[0] = 0;
        FEN_CALL(SysArm7CmdWait);
        FEN_CYCLES(5);
        fen::St32(r, r[6] + kBlkTicks, fen::Ld32(r, r[6] + kBlkTicks) + 1);
        r[0] = fen::Ld32(r, r[6] + kBlkSeqListA);
        FEN_CALL_NTH(SndSeqListTick, 1);
        r[0] = fen::Ld32(r, r[6] + kBlkSeqListB);
        FEN_CALL_NTH(SndSeqListTick, 2);
        FEN_CALL(SndStreamFadeTick);
        FEN_CYCLES(4);
        if (fen::Ld32(r, fen::Ld32(r, kLiveInputPool)) != 0) FEN_CALL(SndLiveInputPump);
        FEN_CALL(SndEngEnvelopeTick);
        FEN_CALL(SndEngComputeParams);
        FEN_CALL(SndEngChannelCommands);
        FEN_CALL(SndEngChannelSync);
        r[0] = 0;
        FEN_CALL(SysArm7CmdFlush);
        FEN_CYCLES(3);
        if (fen::LdS8(r, r[4] + kWorkMeterOn) == 1) {
            FEN_CALL_NTH(SysRegRead16B, 2);
            fen::St32(r, r[4] + kWorkTickEnd, r[0]);
        }
    }
    FEN_POP_RETURN(kR4ToR8);
}
