// The sequence tick: every playing sequence of a list counts its hold, runs
// its sweeps (tempo scale, pitch, fade, pan) and as many sequence steps as its
// tempo asks for, and reports its end, or the end of its fade-out, to its
// owner. A step ages the held notes, sweeps the tracks and runs the readers.
#include "game/main/sound/sequencer/byte_code.h"

namespace {
using namespace sndeng;

constexpr u32 kAgeBlockPool = 0x02071220;
constexpr u32 kTickGuardPool = 0x0207177C, kTickReciprocalPool = 0x02071780;
constexpr u32 kSweepNumeratorPool = 0x02071918;
constexpr u32 kFadeStops = 1;

// The three sweeps of one track that have ticks left, their outputs and the
// channels' requests.
inline void TrackSweeps(u32* r, u32 track) {
    if (fen::Ld16(r, track + kTrPitchSweep + kSwTicks) != 0) {
        FEN_CYCLES(12);
        SweepAdvance(r, track + kTrPitchSweep);
        fen::St16(r, track + kTrPitchOut, TrackPitchOutput(r, track));
        FlagTrackChannels(r, track, kReqTimer, kTickGuardPool);
    }
    if (fen::Ld16(r, track + kTrVolumeSweep + kSwTicks) != 0) {
        FEN_CYCLES(16);
        SweepAdvance(r, track + kTrVolumeSweep);
        fen::St16(r, track + kTrVolumeOut, TrackVolumeOutput(r, track, fen::Ld32(r, kTickReciprocalPool)));
        FlagTrackChannels(r, track, kReqVolume, kTickGuardPool);
    }
    if (fen::Ld16(r, track + kTrPanSweep + kSwTicks) != 0) {
        FEN_CYCLES(12);
        SweepAdvance(r, track + kTrPanSweep);
        fen::St16(r, track + kTrPanOut, TrackPanOutput(r, track));
        FlagTrackChannels(r, track, kReqPan, kTickGuardPool);
    }
}
// The sequence's event routine: r0 = sound id, r1 = event, r2 = value, r3 = its word.
inline void EventArguments(u32* r, u32 seq, u32 event) {
    r[0] = fen::Ld32(r, seq + kSqSoundId), r[1] = event, r[2] = 0, r[3] = fen::Ld32(r, seq + kSqCallbackArg);
}
} // namespace

// One step of note aging: held notes whose length runs out are released,
// unless the pedal or a tie holds them at 0.
FEN_FUNC(SndPlayerAgeNotes) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = fen::Ld32(r, r[0] + kSqPlayer);
    for (r[5] = 0; r[5] < fen::Ld8(r, r[4] + kPlTrackCount); r[5]++) {
        FEN_CYCLES(5);
        r[6] = r[4] + kPlTracks + r[5] * kTrackBytes;
        r[7] = r[6] + kTrNotes; // the link to fill next
        for (r[8] = fen::Ld32(r, r[7]); r[8] != 0; r[8] = r[9]) {
            FEN_CYCLES(7);
            r[9] = fen::Ld32(r, r[8] + kNoteNext);
            r[0] = fen::Ld32(r, r[8] + kNoteLength) - 1;
            if (S(r[0]) <= 0) {
                if (fen::Ld8(r, r[6] + kTrFlags) & (kTrPedal | kTrTie)) {
                    r[0] = 0;
                } else {
                    FEN_CYCLES(3);
                    r[0] = r[6], r[1] = r[8];
                    FEN_CALL(SndTrackReleaseKey);
                    FEN_CYCLES(8);
                    r[1] = fen::Ld32(r, kAgeBlockPool);
                    fen::St32(r, r[8] + kNoteNext, fen::Ld32(r, r[1] + kBlkFreeNotes));
                    fen::St32(r, r[1] + kBlkFreeNotes, r[8]);
                    fen::St8(r, r[8] + kNoteInUse, 0);
                    r[0] = 0xFFFFFFFF;
                }
            }
            FEN_CYCLES(3);
            fen::St32(r, r[8] + kNoteLength, r[0]);
            if (S(r[0]) >= 0) {
                fen::St32(r, r[7], r[8]);
                r[7] = r[8] + kNoteNext;
            }
        }
        FEN_CYCLES(2);
        fen::St32(r, r[7], 0);
    }
    FEN_POP_RETURN(kR4ToR9);
}

// Ticks every sequence of a list once.
FEN_FUNC(SndSeqListTick) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR8 | kLr);
    for (r[4] = r[0]; r[4] != 0; r[4] = fen::Ld32(r, r[4] + kSqNext)) {
        FEN_CYCLES(5);
        if (fen::LdS8(r, r[4] + kSqState) != 1) continue;
        r[0] = fen::LdS16(r, r[4] + kSqHold);
        if (S(r[0]) > 0) {
            fen::St16(r, r[4] + kSqHold, r[0] - 1);
            continue;
        }
        if (S(r[0]) < 0) continue;
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSqTicks, fen::Ld32(r, r[4] + kSqTicks) + 1);
        if (fen::Ld8(r, r[4] + kSqSweepMask) != 0) {
            r[0] = r[4];
            FEN_CALL(SndSeqSweepStep);
        }
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kSqAccumulator, fen::Ld32(r, r[4] + kSqAccumulator) + fen::Ld32(r, r[4] + kSqPerTick));
        while (S(fen::Ld32(r, r[4] + kSqAccumulator)) > S(fen::Ld32(r, r[4] + kSqThreshold))) {
            FEN_CYCLES(3);
            r[0] = r[4];
            FEN_CALL(SndPlayerAgeNotes);
            FEN_CYCLES(3);
            r[5] = fen::Ld32(r, r[4] + kSqPlayer);
            for (r[6] = 0; r[6] < fen::Ld8(r, r[5] + kPlTrackCount); r[6]++) {
                FEN_CYCLES(4);
                TrackSweeps(r, r[5] + kPlTracks + r[6] * kTrackBytes);
            }
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kSqRunning, 0);
            for (r[6] = 0; S(r[6]) < S(fen::LdS8(r, r[4] + kSqTrackCount)); r[6]++) {
                FEN_CYCLES(5);
                r[7] = r[4] + kSqTracks + r[6] * kSeqTrackBytes;
                if (fen::LdS8(r, r[7] + kStRunning) != 1) continue;
                r[0] = r[4], r[1] = r[7];
                FEN_CALL(SndSeqTrackStep);
                FEN_CYCLES(4);
                if (fen::LdS8(r, r[7] + kStRunning) == 1)
                    fen::St8(r, r[4] + kSqRunning, fen::Ld8(r, r[4] + kSqRunning) + 1);
            }
            FEN_CYCLES(8);
            fen::St32(r, r[4] + kSqSteps, fen::Ld32(r, r[4] + kSqSteps) + 1);
            r[0] = fen::Ld32(r, r[4] + kSqThreshold);
            if (r[0] == 0) {
                // A threshold of 0 would never end the tick: one step per tick.
                fen::St32(r, r[4] + kSqAccumulator, 0);
                break;
            }
            fen::St32(r, r[4] + kSqAccumulator, fen::Ld32(r, r[4] + kSqAccumulator) - r[0]);
        }
        FEN_CYCLES(4);
        r[5] = fen::Ld32(r, r[4] + kSqPlayer);
        if (fen::Ld8(r, r[4] + kSqRunning) == 0) {
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kSqInUse, 0);
            r[0] = r[5];
            FEN_CALL(SndPlayerReleaseNotes);
            EventArguments(r, r[4], kSeqEnded);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kSqCallback), 1);
            continue;
        }
        FEN_CYCLES(4);
        r[6] = fen::LdS8(r, r[4] + kSqFadeMode);
        if (r[6] == 0 || fen::Ld32(r, r[4] + kSqVolumeSweep + kSwCurrent) != 0) continue;
        if (r[6] == kFadeStops) {
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kSqInUse, 0);
            r[0] = r[5];
            FEN_CALL(SndEngBlockStopTracks);
            EventArguments(r, r[4], kSeqStopped);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kSqCallback), 2);
            FEN_CYCLES(3);
            if (fen::LdS8(r, r[4] + kSqClearRunning) == 1) fen::St8(r, r[4] + kSqRunning, 0);
        } else {
            FEN_CYCLES(5);
            fen::St8(r, r[4] + kSqPaused, 1);
            r[0] = r[5], r[1] = 1;
            FEN_CALL(SndEngBlockSetPaused);
            EventArguments(r, r[4], kSeqPaused);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kSqCallback), 3);
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR8);
}

// One tick of a sequence's four sweeps: the tempo scale sets the step
// threshold, pitch, fade volume and pan go to the player.
FEN_FUNC(SndSeqSweepStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    if (fen::Ld16(r, r[4] + kSqTempoSweep + kSwTicks) != 0) {
        FEN_CYCLES(12);
        r[5] = SweepAdvance(r, r[4] + kSqTempoSweep);
        r[1] = TempoDivisor(r, r[4]);
        r[0] = fen::Ld32(r, kSweepNumeratorPool);
        FEN_CALL(HookDivU32);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSqThreshold, r[0]);
        if (r[5] == 0) fen::St8(r, r[4] + kSqSweepMask, fen::Ld8(r, r[4] + kSqSweepMask) & ~kSweepTempo);
    }
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[4] + kSqPitchSweep + kSwTicks) != 0) {
        FEN_CYCLES(10);
        r[5] = SweepAdvance(r, r[4] + kSqPitchSweep);
        r[0] = fen::Ld32(r, r[4] + kSqPlayer);
        r[1] = fen::Sext16(fen::Asr(fen::Ld32(r, r[4] + kSqPitchSweep + kSwCurrent), 16));
        FEN_CALL(SndEngBlockSetPitch);
        FEN_CYCLES(3);
        if (r[5] == 0) fen::St8(r, r[4] + kSqSweepMask, fen::Ld8(r, r[4] + kSqSweepMask) & ~kSweepPitch);
    }
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[4] + kSqVolumeSweep + kSwTicks) != 0) {
        FEN_CYCLES(10);
        r[5] = SweepAdvance(r, r[4] + kSqVolumeSweep);
        r[0] = fen::Ld32(r, r[4] + kSqPlayer);
        r[1] = fen::Sext8(fen::Ld32(r, r[4] + kSqVolumeSweep + kSwCurrent) >> 16);
        FEN_CALL(SndEngBlockSetVolume);
        FEN_CYCLES(3);
        if (r[5] == 0) fen::St8(r, r[4] + kSqSweepMask, fen::Ld8(r, r[4] + kSqSweepMask) & ~kSweepVolume);
    }
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[4] + kSqPanSweep + kSwTicks) != 0) {
        FEN_CYCLES(10);
        r[5] = SweepAdvance(r, r[4] + kSqPanSweep);
        r[0] = fen::Ld32(r, r[4] + kSqPlayer);
        r[1] = (fen::Ld32(r, r[4] + kSqPanSweep + kSwCurrent) >> 16) & 0xFF;
        FEN_CALL(SndEngBlockSetPan);
        FEN_CYCLES(3);
        if (r[5] == 0) fen::St8(r, r[4] + kSqSweepMask, fen::Ld8(r, r[4] + kSqSweepMask) & ~kSweepPan);
    }
    FEN_POP_RETURN(kR4ToR5);
}
