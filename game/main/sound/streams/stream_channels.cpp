// A stream's hardware side: its channels loop over the sample buffer while
// ARM7 alarm 2 paces the refills; its level becomes their volume, and the
// engine tick runs its fades.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kFadeMgrPool = 0x0206FC80;
constexpr u32 kApplyGuardPool = 0x0206FD20, kApplyReciprocal1Pool = 0x0206FD24, kApplyReciprocal2Pool = 0x0206FD28;
constexpr u32 kTimerDividendPool = 0x02070080, kAlarmArgumentPool = 0x02070084, kAlarmRoutinePool = 0x02070088,
              kStartReciprocal1Pool = 0x0207008C, kStartGuardPool = 0x02070090, kStartReciprocal2Pool = 0x02070094,
              kStartBlockPool = 0x02070098;
constexpr u32 kMonoOutput = 1, kPanLeft = 0, kPanCentre = 64, kPanRight = 127;
constexpr u32 kSampledPcm16 = 1;

// The channel volume of a stream's level and its two volume factors, on the
// ear's square law.
inline u32 StreamVolume(u32* r, u32 stream, u32 reciprocal1, u32 reciprocal2) {
    const u32 v = fen::Sext16(fen::Asr(fen::Ld32(r, stream + kSmLevel), 16)) * fen::Ld8(r, stream + kSmVolumeA) *
                  fen::Ld8(r, stream + kSmVolumeB);
    const u32 w = DivByReciprocal(reciprocal1, v, 13);
    return DivByReciprocal(reciprocal2, w * w, 6);
}
} // namespace

// One tick of every running stream fade; a fade that was to stop its stream
// stops it at the end and reports it.
FEN_FUNC(SndStreamFadeTick) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = fen::Ld32(r, fen::Ld32(r, kFadeMgrPool) + kMgStreams); r[4] != 0;
         r[4] = fen::Ld32(r, r[4] + kSmNext)) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[4] + kSmPlaying) == 0 || fen::Ld8(r, r[4] + kSmReady) == 0 ||
            fen::Ld16(r, r[4] + kSmFadeTicks) == 0)
            continue;
        FEN_CYCLES(8);
        SweepAdvance(r, r[4] + kSmLevel);
        r[0] = r[4];
        FEN_CALL(SndStreamApplyVolume);
        FEN_CYCLES(4);
        if (fen::Ld16(r, r[4] + kSmFadeTicks) != 0 || fen::Ld8(r, r[4] + kSmStopAtFadeEnd) != 1) continue;
        fen::St8(r, r[4] + kSmPlaying, 0);
        fen::St8(r, r[4] + kSmStopAtFadeEnd, 0);
        r[0] = r[4];
        FEN_CALL(SndStreamReleaseChannels);
        FEN_CYCLES(4);
        StreamStoppedArguments(r, r[4]);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kSmEvent));
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Sends a stream's volume to its channels.
FEN_FUNC(SndStreamApplyVolume) {
    FEN_CYCLES(14);
    r[2] = StreamVolume(r, r[0], fen::Ld32(r, kApplyReciprocal1Pool), fen::Ld32(r, kApplyReciprocal2Pool));
    r[12] = GuardTake(r, kApplyGuardPool);
    for (r[1] = 0; r[1] < fen::Ld8(r, r[0] + kSmChannelCount); r[1]++) {
        FEN_CYCLES(6);
        r[3] = fen::Ld32(r, r[0] + kSmChannels + 4 * r[1]);
        fen::St32(r, r[3] + kChVolumeWord, r[2]);
        fen::St16(r, r[3] + kChRequests, fen::Ld16(r, r[3] + kChRequests) | kReqVolume);
    }
    GuardRestore(r, kApplyGuardPool, r[12]);
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}

// Starts a stream's channels on its buffers (cleared first when asked) and
// its refill alarm; they go out with the next tick's start command.
FEN_FUNC(SndStreamStartChannels) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kSmStarted) == 1) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kSmClearBuffer) == 1) {
        FEN_CYCLES(6);
        r[0] = 0, r[1] = fen::Ld32(r, r[4] + kSmBuffer), r[2] = fen::Ld32(r, r[4] + kSmBufferBytes);
        FEN_CALL(SysCpuFillFast32);
        r[0] = fen::Ld32(r, r[4] + kSmBuffer), r[1] = fen::Ld32(r, r[4] + kSmBufferBytes);
        FEN_CALL(SysDCacheFlushRange);
        fen::St8(r, r[4] + kSmClearBuffer, 0);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kSmByte484, 0);
    r[0] = fen::Ld32(r, kTimerDividendPool), r[1] = fen::Ld32(r, r[4] + kSmRate);
    FEN_CALL(HookDivU32);
    FEN_CYCLES(10);
    r[5] = r[0]; // the channel timer
    r[1] = fen::Ld32(r, r[4] + kSmPeriodSamples) * r[5] >> 6;
    fen::OutArg(r, 0, fen::Ld32(r, kAlarmArgumentPool));
    r[0] = kStreamAlarm, r[2] = r[1], r[3] = fen::Ld32(r, kAlarmRoutinePool);
    FEN_CALL(SysArm7Cmd18);
    FEN_CYCLES(12);
    r[6] = StreamVolume(r, r[4], fen::Ld32(r, kStartReciprocal1Pool), fen::Ld32(r, kStartReciprocal2Pool));
    r[7] = fen::Ld32(r, r[4] + kSmChannelBufferBytes) >> 2; // loop length in words
    r[8] = GuardTake(r, kStartGuardPool);
    r[9] = fen::Ld32(r, kStartBlockPool);
    for (r[10] = 0; r[10] < fen::Ld8(r, r[4] + kSmChannelCount); r[10]++) {
        FEN_CYCLES(24);
        r[11] = fen::Ld32(r, r[4] + kSmChannels + 4 * r[10]);
        fen::St16(r, r[11] + kChNoteState, kManagedChannel);
        fen::St8(r, r[11] + kChManaged, 1);
        fen::St8(r, r[11] + kChWaveKind, kSampledPcm16);
        r[0] = fen::Ld8(r, r[4] + kSmBuffers) == 1 ? 0 : r[10];
        fen::St32(r, r[11] + kChData, fen::Ld32(r, r[4] + kSmChannelBuffers + 4 * r[0]));
        fen::St32(r, r[11] + kChLoopStart, 0);
        fen::St32(r, r[11] + kChLoopLength, r[7]);
        fen::St8(r, r[11] + kChLoopFlag, 1);
        fen::St32(r, r[11] + kChTimer, r[5]);
        fen::St32(r, r[11] + kChVolumeWord, r[6]);
        if (fen::Ld8(r, r[4] + kSmBuffers) == 1 || fen::Ld8(r, r[9] + kBlkOutputMode) == kMonoOutput)
            r[0] = kPanCentre;
        else
            r[0] = (r[10] & 1) ? kPanRight : kPanLeft;
        fen::St32(r, r[11] + kChPanWord, r[0]);
        r[0] = r[11] + kChEnvelope, r[1] = kLevelCeiling;
        FEN_CALL(SndEnvSetFixed);
        r[0] = r[11] + kChMod;
        FEN_CALL(SndModClearOutputs);
        fen::St16(r, r[11] + kChRequests, kReqStart);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[9] + kBlkAlarmStop, fen::Ld8(r, r[9] + kBlkAlarmStop) & ~kStreamAlarmBit);
    fen::St8(r, r[9] + kBlkAlarmStart, fen::Ld8(r, r[9] + kBlkAlarmStart) | kStreamAlarmBit);
    GuardRestore(r, kStartGuardPool, r[8]);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kSmStarted, 1);
    for (r[0] = 0; r[0] < fen::Ld8(r, r[4] + kSmBuffers); r[0]++) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kSmBufferWords + 4 * r[0], 0);
        fen::St16(r, r[4] + kSmBufferWords + 2 + 4 * r[0], 0);
    }
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}
