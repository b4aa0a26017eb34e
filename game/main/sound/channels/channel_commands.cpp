// The ARM7 side of the channel table: once per engine tick the requests that
// the engine left in the channel records become ARM7 set-up, timer, volume,
// pan, start and stop commands, and the ARM7's status word tells which
// channels have fallen silent.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kSyncHeaderPool = 0x02074614, kSyncChannelsPool = 0x02074610;
constexpr u32 kStartedHeaderPool = 0x020749F0, kStopHeaderPool = 0x02074A28;
constexpr u32 kCommandsHeaderPool = 0x02074C64, kCommandsChannelsPool = 0x02074C68, kCommandsBlockPool = 0x02074C6C;
constexpr u32 kWaveTone = 3, kWaveNoise = 4;
constexpr u32 kLoopOn = 1, kLoopOff = 2;
} // namespace

// Compares the ARM7's playing mask with the envelopes: a note whose sound has
// ended is reset, and a channel that plays without a note is stopped.
FEN_FUNC(SndEngChannelSync) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    FEN_CALL(SysArm7SharedHalfRead);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, kSyncHeaderPool);
    r[7] = (r[0] | fen::Ld16(r, r[4] + kHdrStarted)) & 0xFFFF; // started this tick counts as playing
    r[5] = fen::Ld32(r, kSyncChannelsPool);
    for (r[6] = 0; r[6] < fen::Ld16(r, r[4] + kHdrChannelCount); r[6]++) {
        FEN_CYCLES(8);
        r[8] = r[5] + r[6] * kChannelBytes;
        const bool noteRuns = fen::Ld8(r, r[8] + kChEnvelope + kEnvRunning) == 1;
        if (noteRuns && !(r[7] & 1)) {
            FEN_CYCLES(4);
            r[0] = r[8] + kChEnvelope;
            FEN_CALL(SndEnvReset_at_02074F3C);
            fen::St32(r, r[8] + kChAlloc, fen::Ld32(r, r[8] + kChAlloc) & 0xFFFF0000);
        } else if (!noteRuns && (r[7] & 1)) {
            FEN_CYCLES(2);
            r[0] = r[8];
            FEN_CALL(SndChanStopRequest);
        }
        r[7] = (r[7] >> 1) & 0xFFFF;
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4ToR8);
}

// A channel's set-up command went out: it starts with the next start command,
// and the level byte 0xFF forces a volume update at the next tick.
FEN_FUNC(SndChanStarted) {
    FEN_CYCLES(14);
    fen::St16(r, r[0] + kChRequests, kReqNoteOn);
    fen::St32(r, r[0] + kChAlloc, fen::Ld32(r, r[0] + kChAlloc) | kAllocStarted);
    r[1] = fen::Ld32(r, kStartedHeaderPool);
    r[2] = fen::Ld16(r, r[0] + kChBit);
    fen::St16(r, r[1] + kHdrStopMaskA, fen::Ld16(r, r[1] + kHdrStopMaskA) & ~r[2]);
    fen::St16(r, r[1] + kHdrStopMaskB, fen::Ld16(r, r[1] + kHdrStopMaskB) & ~r[2]);
    fen::St16(r, r[1] + kHdrStartMask, fen::Ld16(r, r[1] + kHdrStartMask) | r[2]);
    FEN_RETURN_LR();
}

// A sounding channel is to stop: not sounding any more, out of the start
// mask, into the next stop command.
FEN_FUNC(SndChanStopRequest) {
    FEN_CYCLES(12);
    fen::St32(r, r[0] + kChAlloc, fen::Ld32(r, r[0] + kChAlloc) & 0xFFFF00FF);
    r[1] = fen::Ld32(r, kStopHeaderPool);
    r[2] = fen::Ld16(r, r[0] + kChBit);
    fen::St16(r, r[1] + kHdrStartMask, fen::Ld16(r, r[1] + kHdrStartMask) & ~r[2]);
    fen::St16(r, r[1] + kHdrStopMaskA, fen::Ld16(r, r[1] + kHdrStopMaskA) | r[2]);
    FEN_RETURN_LR();
}

// How many of a track's channels still have a level (the wait-for-silence command).
FEN_FUNC(SndTrackSoundingCount) {
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[0] + kTrChannels);
    r[0] = 0;
    for (; r[1] != 0; r[1] = fen::Ld32(r, r[1] + kChNext)) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[1] + kChAlloc) != 0) r[0]++;
    }
    FEN_RETURN_LR();
}

// Turns every channel's requests into ARM7 commands, then sends the start and
// stop masks with the manager's alarm and capture bits.
FEN_FUNC(SndEngChannelCommands) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= 24; // the set-up commands' stack words
    r[4] = fen::Ld32(r, kCommandsHeaderPool);
    r[5] = fen::Ld32(r, kCommandsChannelsPool);
    for (r[6] = 0; r[6] < fen::Ld16(r, r[4] + kHdrChannelCount); r[6]++) {
        FEN_CYCLES(6);
        r[8] = r[5] + r[6] * kChannelBytes;
        r[7] = fen::Ld16(r, r[8] + kChRequests);
        if (r[7] == 0) continue;
        if (r[7] & kReqStart) {
            FEN_CYCLES(6);
            r[1] = fen::Ld8(r, r[8] + kChWaveKind);
            r[3] = fen::Ld8(r, r[8] + kChLoopFlag) != 0 ? kLoopOn : kLoopOff;
            if (r[1] <= 2) {
                FEN_CYCLES(14);
                fen::OutArg(r, 0, fen::Ld32(r, r[8] + kChLoopStart));
                fen::OutArg(r, 1, fen::Ld32(r, r[8] + kChLoopLength));
                fen::OutArg(r, 2, fen::Ld32(r, r[8] + kChVolumeWord));
                fen::OutArg(r, 3, 0);
                fen::OutArg(r, 4, fen::Ld32(r, r[8] + kChTimer));
                fen::OutArg(r, 5, fen::Ld32(r, r[8] + kChPanWord));
                r[0] = fen::Ld16(r, r[8] + kChNumber);
                r[2] = fen::Ld32(r, r[8] + kChData);
                FEN_CALL(SysArm7Cmd14);
            } else if (r[1] == kWaveTone) {
                FEN_CYCLES(9);
                fen::OutArg(r, 0, fen::Ld32(r, r[8] + kChTimer));
                fen::OutArg(r, 1, fen::Ld32(r, r[8] + kChPanWord));
                r[0] = fen::Ld16(r, r[8] + kChNumber);
                r[1] = fen::Ld8(r, r[8] + kChDuty);
                r[2] = fen::Ld32(r, r[8] + kChVolumeWord);
                r[3] = 0;
                FEN_CALL(SysArm7Cmd15);
            } else if (r[1] == kWaveNoise) {
                FEN_CYCLES(8);
                fen::OutArg(r, 0, fen::Ld32(r, r[8] + kChPanWord));
                r[0] = fen::Ld16(r, r[8] + kChNumber);
                r[1] = fen::Ld32(r, r[8] + kChVolumeWord);
                r[2] = 0;
                r[3] = fen::Ld32(r, r[8] + kChTimer);
                FEN_CALL(SysArm7Cmd16);
            }
            FEN_CYCLES(2);
            r[0] = r[8];
            FEN_CALL(SndChanStarted);
        } else {
            if (r[7] & kReqStop) {
                FEN_CYCLES(3);
                r[0] = r[8];
                FEN_CALL(SndChanStopRequest);
                r[7] = 0;
            }
            if (r[7] & kReqTimer) {
                FEN_CYCLES(4);
                r[0] = fen::Ld16(r, r[8] + kChBit);
                r[1] = fen::Ld32(r, r[8] + kChTimer);
                FEN_CALL(SysArm7Cmd19);
            }
            if (r[7] & kReqVolume) {
                FEN_CYCLES(5);
                r[0] = fen::Ld16(r, r[8] + kChBit);
                r[1] = fen::Ld32(r, r[8] + kChVolumeWord);
                r[2] = 0;
                FEN_CALL(SysArm7Cmd20);
            }
            if (r[7] & kReqPan) {
                FEN_CYCLES(4);
                r[0] = fen::Ld16(r, r[8] + kChBit);
                r[1] = fen::Ld32(r, r[8] + kChPanWord);
                FEN_CALL(SysArm7Cmd21);
            }
        }
        FEN_CYCLES(2);
        fen::St16(r, r[8] + kChRequests, 0);
    }
    FEN_CYCLES(10);
    r[9] = fen::Ld32(r, kCommandsBlockPool);
    r[0] = fen::Ld16(r, r[4] + kHdrStartMask);
    fen::St16(r, r[4] + kHdrStarted, r[0]);
    if (r[0] != 0 || fen::Ld8(r, r[9] + kBlkUnitStart) != 0 || fen::Ld8(r, r[9] + kBlkAlarmStart) != 0) {
        FEN_CYCLES(8);
        r[1] = fen::Ld8(r, r[9] + kBlkUnitStart);
        r[2] = fen::Ld8(r, r[9] + kBlkAlarmStart);
        r[3] = 0;
        FEN_CALL(SysArm7Cmd12);
        fen::St8(r, r[9] + kBlkAlarmStart, 0);
        fen::St8(r, r[9] + kBlkUnitStart, 0);
        fen::St16(r, r[4] + kHdrStartMask, 0);
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld16(r, r[4] + kHdrStopMaskA) | fen::Ld16(r, r[4] + kHdrStopMaskB);
    if (r[0] != 0 || fen::Ld8(r, r[9] + kBlkUnitStop) != 0 || fen::Ld8(r, r[9] + kBlkAlarmStop) != 0) {
        FEN_CYCLES(10);
        r[1] = fen::Ld8(r, r[9] + kBlkUnitStop);
        r[2] = fen::Ld8(r, r[9] + kBlkAlarmStop);
        r[3] = 0;
        FEN_CALL(SysArm7Cmd13);
        fen::St8(r, r[9] + kBlkAlarmStop, 0);
        fen::St8(r, r[9] + kBlkUnitStop, 0);
        fen::St16(r, r[4] + kHdrStopMaskA, 0);
        fen::St16(r, r[4] + kHdrStopMaskB, 0);
    }
    FEN_CYCLES(3);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4ToR9);
}
