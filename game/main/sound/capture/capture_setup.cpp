// The capture effect's set-up: the ARM7's capture units record the mixed
// output into a buffer that the effect worker rewrites a quarter at a time,
// and hardware channels 1 and 3 play it back, left and right, while the
// ARM7's output selection is switched over.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kIgnoredModePool = 0x02070648, kSetBlockPool = 0x0207064C, kModeTablePool = 0x02070650,
              kStopArgumentPool = 0x02070654, kRoutinePools = 0x02070658, kFeedbackReciprocalPool = 0x02070670;
constexpr u32 kClaimChannelsPool = 0x020706E0, kClaimGuardPool = 0x020706E4;
constexpr u32 kAlarmRoutinePool = 0x020708E4, kStartGuardPool = 0x020708E8, kStartBlockPool = 0x020708EC,
              kAlarmArgumentPool = 0x020708F0;
constexpr u32 kStopGuardPool = 0x02070984, kStopEngineBlockPool = 0x02070988;
constexpr u32 kPlainCapture = 0x300, kModes = 6, kWithoutDelay = 3; // 0x303 also starts with a zero size
constexpr u32 kBadSlot = static_cast<u32>(-24), kBadMode = static_cast<u32>(-96), kNoMemory = static_cast<u32>(-128);
constexpr u32 kLeftChannel = 1, kRightChannel = 3, kClaimedPriority = 16, kPlaybackTimer = 512;
constexpr u32 kBufferAlign = 32;
// SndFxModeEntry
constexpr u32 kMeMode = 0, kMeA = 2, kMeB = 8, kMeC = 10;
} // namespace

// Switches the effect to a mode (0: off) with its strengths a, b (buffer
// size in 256 bytes) and c: stops and frees the running effect, then
// allocates and starts the new one.
FEN_FUNC(SndFxSet) {
    FEN_CYCLES(6);
    if (r[1] == fen::Ld32(r, kIgnoredModePool)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, kSetBlockPool);
    if (r[5] == 0 && fen::Ld16(r, r[7] + kFxMode) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR11);
    }
    if (r[5] != 0 && (r[4] != 0 || (r[5] & 0xFF00) == 0)) {
        FEN_CYCLES(4);
        r[0] = kBadSlot, r[1] = 0, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = kBadSlot;
        FEN_POP_RETURN(kR4ToR11);
    }
    FEN_CYCLES(14);
    r[8] = r[9] = r[10] = 0; // a, b, c
    if (r[6] != 0) r[8] = fen::Ld8(r, r[6]), r[9] = fen::Ld8(r, r[6] + 1), r[10] = fen::Ld8(r, r[6] + 2);
    r[0] = fen::Ld32(r, kModeTablePool) + r[4] * kFxModeEntryBytes;
    fen::St16(r, r[0] + kMeMode, r[5]);
    fen::St16(r, r[0] + kMeA, r[8]);
    fen::St16(r, r[0] + kMeB, r[9]);
    fen::St16(r, r[0] + kMeC, r[10]);
    r[0] = fen::Ld32(r, kStopArgumentPool);
    FEN_CALL(SndFxCaptureStop);
    FEN_CYCLES(4);
    fen::St8(r, r[7] + kFxOn, 0);
    r[0] = fen::Ld32(r, r[7] + kFxCapture);
    if (r[0] != 0) {
        FEN_CALL_NTH(SndHeapFree, 1);
        fen::St32(r, r[7] + kFxCapture, 0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[7] + kFxDelay);
    if (r[0] != 0) {
        FEN_CALL_NTH(SndHeapFree, 2);
        fen::St32(r, r[7] + kFxDelay, 0);
    }
    FEN_CYCLES(3);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR11);
    }
    r[11] = r[5] - kPlainCapture;
    if (r[11] >= kModes) {
        r[0] = kBadMode;
        FEN_POP_RETURN(kR4ToR11);
    }
    FEN_CYCLES(6);
    // Every mode but the plain capture plays back at full volume, with a, and
    // echoes through a delay buffer.
    fen::St8(r, r[7] + kFxVolume, r[11] == 0 ? r[8] : 127);
    if (r[11] != 0 && r[11] != kWithoutDelay) fen::St8(r, r[7] + kFxA, r[8]);
    fen::St32(r, r[7] + kFxRoutine, fen::Ld32(r, kRoutinePools + 4 * r[11]));
    if (r[9] == 0 && r[11] != kWithoutDelay) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR11);
    }
    FEN_CYCLES(16);
    fen::St32(r, r[7] + kFxSize, r[9] * 256);
    fen::St32(r, r[7] + kFxHalf, fen::DivPow2(fen::Ld32(r, r[7] + kFxSize), 1));
    fen::St32(r, r[7] + kFxQuarter, fen::DivPow2(fen::Ld32(r, r[7] + kFxHalf), 1));
    fen::St16(r, r[7] + kFxMode, r[5]);
    fen::St8(r, r[7] + kFxC, r[10]);
    fen::St16(r, r[7] + kFxFeedback, DivByReciprocal(fen::Ld32(r, kFeedbackReciprocalPool), r[10] * 192, 6) + 64);
    r[0] = fen::Ld32(r, r[7] + kFxSize), r[1] = kBufferAlign;
    FEN_CALL_NTH(SndVeneer6c9a8, 1);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = kNoMemory;
        FEN_POP_RETURN(kR4ToR11);
    }
    fen::St32(r, r[7] + kFxCapture, r[0]);
    fen::St32(r, r[7] + kFxCaptureRight, r[0] + fen::Ld32(r, r[7] + kFxHalf));
    if (r[11] != 0 && r[11] != kWithoutDelay) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[7] + kFxSize), r[1] = kBufferAlign;
        FEN_CALL_NTH(SndVeneer6c9a8, 2);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            r[0] = fen::Ld32(r, r[7] + kFxCapture);
            FEN_CALL_NTH(SndHeapFree, 3);
            fen::St32(r, r[7] + kFxCapture, 0);
            r[0] = kNoMemory, r[1] = 0, r[2] = 0;
            FEN_CALL_NTH(SndMgrEntryA, 2);
            r[0] = kNoMemory;
            FEN_POP_RETURN(kR4ToR11);
        }
        fen::St32(r, r[7] + kFxDelay, r[0]);
        fen::St32(r, r[7] + kFxDelayRight, r[0] + fen::Ld32(r, r[7] + kFxHalf));
    }
    FEN_CYCLES(5);
    fen::St8(r, r[7] + kFxPhase, 0);
    r[0] = r[7], r[1] = 0, r[2] = kLeftChannel;
    FEN_CALL_NTH(SndFxClaimChannel, 1);
    r[0] = r[7], r[1] = 1, r[2] = kRightChannel;
    FEN_CALL_NTH(SndFxClaimChannel, 2);
    r[0] = r[7];
    FEN_CALL(SndFxCaptureStart);
    fen::St8(r, r[7] + kFxOn, 1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR11);
}

// Takes a hardware channel for the effect's playback: detached from any
// track, a fixed full level, no modulation.
FEN_FUNC(SndFxClaimChannel) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[6] = fen::Ld32(r, kClaimChannelsPool) + r[2] * kChannelBytes;
    r[7] = GuardTake(r, kClaimGuardPool);
    r[0] = r[6];
    FEN_CALL(SndChanDetach);
    r[0] = r[6] + kChEnvelope, r[1] = kLevelCeiling;
    FEN_CALL(SndEnvSetFixed);
    r[0] = r[6] + kChMod;
    FEN_CALL(SndModClearOutputs);
    FEN_CYCLES(6);
    fen::St16(r, r[6] + kChRequests, 0);
    fen::St8(r, r[6] + kChAllocPriority, kClaimedPriority);
    fen::St32(r, r[4] + kFxChannels + 4 * r[5], r[6]);
    GuardRestore(r, kClaimGuardPool, r[7]);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4ToR7);
}

// Starts the capture units, alarm 4 (once per quarter) and the two playback
// channels with the next engine tick's start command.
FEN_FUNC(SndFxCaptureStart) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    fen::St8(r, r[4] + kFxPhase, 0);
    r[0] = (fen::Ld32(r, r[4] + kFxQuarter) * 256) & ~0x1FFu;
    r[5] = r[0] >> 5;            // period
    r[6] = (r[0] + 0x2000) >> 5; // first tick
    if (fen::Ld16(r, r[4] + kFxMode) == kPlainCapture)
        r[0] = r[1] = r[2] = r[3] = 0;
    else
        r[0] = 1, r[1] = 2, r[2] = 1, r[3] = 1;
    FEN_CALL_NTH(SysArm7Cmd25, 1);
    FEN_CYCLES(10);
    fen::OutArg(r, 0, 1), fen::OutArg(r, 1, 0), fen::OutArg(r, 2, 0);
    r[0] = 0, r[1] = 0, r[2] = fen::Ld32(r, r[4] + kFxCapture), r[3] = fen::Ld32(r, r[4] + kFxHalf) >> 2;
    FEN_CALL_NTH(SysArm7Cmd17, 1);
    FEN_CYCLES(10);
    fen::OutArg(r, 0, 1), fen::OutArg(r, 1, 0), fen::OutArg(r, 2, 0);
    r[0] = 1, r[1] = 0, r[2] = fen::Ld32(r, r[4] + kFxCaptureRight), r[3] = fen::Ld32(r, r[4] + kFxHalf) >> 2;
    FEN_CALL_NTH(SysArm7Cmd17, 2);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, fen::Ld32(r, kAlarmArgumentPool));
    r[0] = kFxAlarm, r[1] = r[6], r[2] = r[5], r[3] = fen::Ld32(r, kAlarmRoutinePool);
    FEN_CALL(SysArm7Cmd18);
    FEN_CYCLES(4);
    r[8] = GuardTake(r, kStartGuardPool);
    for (r[7] = 0; r[7] < 2; r[7]++) {
        FEN_CYCLES(22);
        r[5] = fen::Ld32(r, r[4] + kFxChannels + 4 * r[7]);
        fen::St16(r, r[5] + kChNoteState, kManagedChannel);
        fen::St8(r, r[5] + kChManaged, 1);
        fen::St8(r, r[5] + kChWaveKind, 1);
        fen::St32(r, r[5] + kChData, fen::Ld32(r, r[4] + kFxCapture + 4 * r[7]));
        fen::St32(r, r[5] + kChLoopStart, 0);
        fen::St32(r, r[5] + kChLoopLength, fen::Ld32(r, r[4] + kFxHalf) >> 2);
        fen::St8(r, r[5] + kChLoopFlag, 1);
        fen::St32(r, r[5] + kChTimer, kPlaybackTimer);
        fen::St32(r, r[5] + kChVolumeWord, fen::Ld8(r, r[4] + kFxVolume));
        fen::St32(r, r[5] + kChPanWord, r[7] == 0 ? 0 : 127);
        r[0] = r[5] + kChEnvelope, r[1] = kLevelCeiling;
        FEN_CALL(SndEnvSetFixed);
        r[0] = r[5] + kChMod;
        FEN_CALL(SndModClearOutputs);
        fen::St16(r, r[5] + kChRequests, kReqStart);
    }
    FEN_CYCLES(12);
    fen::St8(r, r[4] + kFxProcessing, 1);
    r[0] = fen::Ld32(r, kStartBlockPool);
    fen::St8(r, r[0] + kBlkAlarmStop, fen::Ld8(r, r[0] + kBlkAlarmStop) & ~kFxAlarmBit);
    fen::St8(r, r[0] + kBlkUnitStop, fen::Ld8(r, r[0] + kBlkUnitStop) & ~kFxUnitBits);
    fen::St8(r, r[0] + kBlkAlarmStart, fen::Ld8(r, r[0] + kBlkAlarmStart) | kFxAlarmBit);
    fen::St8(r, r[0] + kBlkUnitStart, fen::Ld8(r, r[0] + kBlkUnitStart) | kFxUnitBits);
    GuardRestore(r, kStartGuardPool, r[8]);
    FEN_CYCLES(3);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR8);
}

// Stops the capture, its alarm and the playback channels, and restores the
// output selection; the buffers stay.
FEN_FUNC(SndFxCaptureStop) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kFxProcessing) == 0) FEN_RETURN_LR();
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    fen::St8(r, r[4] + kFxProcessing, 0);
    r[6] = GuardTake(r, kStopGuardPool);
    for (r[5] = 0; r[5] < 2; r[5]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kFxChannels + 4 * r[5]);
        if (r[0] != 0) FEN_CALL(SndChanDetach);
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kStopEngineBlockPool);
    fen::St8(r, r[0] + kBlkAlarmStop, fen::Ld8(r, r[0] + kBlkAlarmStop) | kFxAlarmBit);
    fen::St8(r, r[0] + kBlkUnitStop, fen::Ld8(r, r[0] + kBlkUnitStop) | kFxUnitBits);
    GuardRestore(r, kStopGuardPool, r[6]);
    FEN_CYCLES(3);
    r[0] = r[1] = r[2] = r[3] = 0;
    FEN_CALL(SysArm7Cmd25);
    FEN_POP_RETURN(kR4ToR6);
}
