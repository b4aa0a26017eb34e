// Byte-code commands that mix a track: volume, pan and pitch (set, moved or
// swept), transpose and tuning, random key and detune, bend, pedal and the
// track's small settings. Each takes the position after its command byte and
// returns the position of the next byte-code.
#include "game/main/sound/sequencer/byte_code.h"

namespace {
using namespace sndeng;

constexpr u32 kTransposeGuardPool = 0x02071EB0, kTransposeAddGuardPool = 0x02071F38, kTuneAddGuardPool = 0x02071FC0,
              kPitchAddGuardPool = 0x02072050, kPitchSweepGuardPool = 0x02072140;
constexpr u32 kVolumeReciprocalPool = 0x02072308, kVolumeGuardPool = 0x0207230C;
constexpr u32 kVolumeAddReciprocalPool = 0x020723B8, kVolumeAddGuardPool = 0x020723BC;
constexpr u32 kTrackVolumeReciprocalPool = 0x020724A0, kTrackVolumeGuardPool = 0x020724A4;
constexpr u32 kPanGuardPool = 0x020725D0, kPanAddGuardPool = 0x02072664;
constexpr u32 kPedalDown = 64;
} // namespace

// Sets the track's modulation depth.
FEN_FUNC(SndCmdModDepth) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + 1;
    r[1] = fen::LdS8(r, r[0]);
    r[0] = r[3];
    FEN_CALL(SndTrackSetModDepth);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Pedal down (64 and above) holds the notes; pedal up releases those whose
// length has run out.
FEN_FUNC(SndCmdPedal) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + 1;
    if (fen::Ld8(r, r[0]) >= kPedalDown) {
        fen::St8(r, r[3] + kTrFlags, fen::Ld8(r, r[3] + kTrFlags) | kTrPedal);
    } else {
        FEN_CYCLES(4);
        fen::St8(r, r[3] + kTrFlags, fen::Ld8(r, r[3] + kTrFlags) & ~kTrPedal);
        r[0] = r[3];
        FEN_CALL(SndTrackPedalRelease);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Sets the auxiliary volume.
FEN_FUNC(SndCmdVolumeAux) {
    FEN_CYCLES(3);
    fen::St8(r, r[3] + kTrAuxVolume, fen::Ld8(r, r[0]));
    r[0] += 1;
    FEN_RETURN_LR();
}

// Transposes by whole semitones.
FEN_FUNC(SndCmdTranspose) {
    FEN_CYCLES(14);
    SetTranspose(r, r[3], fen::LdS8(r, r[0]) * 256, kTransposeGuardPool);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Moves the transpose by whole semitones.
FEN_FUNC(SndCmdTransposeAdd) {
    FEN_CYCLES(15);
    SetTranspose(r, r[3], fen::Ld16(r, r[3] + kTrTranspose) + fen::LdS8(r, r[0]) * 256, kTransposeAddGuardPool);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Moves the transpose by 1/64 semitone steps.
FEN_FUNC(SndCmdTuneAdd) {
    FEN_CYCLES(15);
    SetTranspose(r, r[3], fen::Ld16(r, r[3] + kTrTranspose) + fen::LdS8(r, r[0]) * 4, kTuneAddGuardPool);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Moves the transpose by 1/256 semitone steps.
FEN_FUNC(SndCmdPitchAdd) {
    FEN_CYCLES(16);
    SetTranspose(r, r[3], fen::Ld16(r, r[3] + kTrTranspose) + Le16(r, r[0]), kPitchAddGuardPool);
    r[0] += 2;
    FEN_RETURN_LR();
}

// Sweeps the pitch by s semitones over n steps, from 0 unless the note is tied.
FEN_FUNC(SndCmdPitchSweep) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0] + 3;
    r[5] = r[3];
    r[6] = Le16(r, r[0]);
    if (!(fen::Ld8(r, r[5] + kTrFlags) & kTrTie)) fen::St32(r, r[5] + kTrPitchSweep + kSwCurrent, 0);
    r[1] = fen::Sext8(fen::Ld8(r, r[0] + 2)) * 256 + fen::Asr(fen::Ld32(r, r[5] + kTrPitchSweep + kSwCurrent), 16);
    SND_SWEEP_SET(r[5] + kTrPitchSweep, r[6], (r[1] & 0xFFFF) << 16);
    FEN_CYCLES(12);
    fen::St16(r, r[5] + kTrPitchOut, TrackPitchOutput(r, r[5]));
    FlagTrackChannels(r, r[5], kReqTimer, kPitchSweepGuardPool);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR6);
}

// Sets the random key range (lower, upper in either order).
FEN_FUNC(SndCmdRandomKey) {
    FEN_CYCLES(7);
    r[1] = fen::Ld8(r, r[0]), r[2] = fen::Ld8(r, r[0] + 1);
    fen::St8(r, r[3] + kTrKeyLow, r[1] < r[2] ? r[1] : r[2]);
    fen::St8(r, r[3] + kTrKeyHigh, r[1] < r[2] ? r[2] : r[1]);
    r[0] += 2;
    FEN_RETURN_LR();
}

// Sets the random detune range.
FEN_FUNC(SndCmdRandomDetune) {
    FEN_CYCLES(4);
    fen::St16(r, r[3] + kTrDetune, Le16(r, r[0]));
    r[0] += 2;
    FEN_RETURN_LR();
}

// Bends the track (big-endian value).
FEN_FUNC(SndCmdBend) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + 2;
    r[1] = fen::Sext16(Be16(r, r[0]));
    r[0] = r[3];
    FEN_CALL(SndTrackSetBend);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Sets the halfword at track +86 (big-endian), which the engine keeps.
FEN_FUNC(SndCmdSet86) {
    FEN_CYCLES(5);
    fen::St16(r, r[3] + kTrHalf86, Be16(r, r[0]));
    r[0] += 2;
    FEN_RETURN_LR();
}

// Sets the bend range (0: the regions').
FEN_FUNC(SndCmdBendRange) {
    FEN_CYCLES(3);
    fen::St8(r, r[3] + kTrBendRange, fen::Ld8(r, r[0]));
    r[0] += 1;
    FEN_RETURN_LR();
}

// Sets the volume.
FEN_FUNC(SndCmdVolume) {
    FEN_CYCLES(16);
    SetVolumeNow(r, r[3], fen::LdS8(r, r[0]), kVolumeReciprocalPool, kVolumeGuardPool);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Moves the volume, kept within 0..127.
FEN_FUNC(SndCmdVolumeAdd) {
    FEN_CYCLES(20);
    r[1] = Clamp0To127(fen::Asr(fen::Ld32(r, r[3] + kTrVolumeSweep + kSwCurrent), 16) + fen::LdS8(r, r[0]));
    SetVolumeNow(r, r[3], r[1], kVolumeAddReciprocalPool, kVolumeAddGuardPool);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Sweeps the volume to v over n steps; the output follows with the steps.
FEN_FUNC(SndCmdVolumeSweep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0] + 3;
    r[5] = r[3] + kTrVolumeSweep;
    r[6] = Le16(r, r[0]);
    SND_SWEEP_SET(r[5], r[6], fen::Lsl(fen::LdS8(r, r[0] + 2), 16));
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR6);
}

// Sets the track volume.
FEN_FUNC(SndCmdTrackVolume) {
    FEN_CYCLES(14);
    fen::St8(r, r[3] + kTrVolume, fen::Ld8(r, r[0]));
    fen::St16(r, r[3] + kTrVolumeOut, TrackVolumeOutput(r, r[3], fen::Ld32(r, kTrackVolumeReciprocalPool)));
    FlagTrackChannels(r, r[3], kReqVolume, kTrackVolumeGuardPool);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Sets the pan (above 127: 127).
FEN_FUNC(SndCmdPan) {
    FEN_CYCLES(14);
    r[1] = fen::Ld8(r, r[0]);
    SetPanNow(r, r[3], r[1] > 127 ? 127 : r[1], kPanGuardPool);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Moves the pan, kept within 0..127.
FEN_FUNC(SndCmdPanAdd) {
    FEN_CYCLES(18);
    r[1] = Clamp0To127(fen::Asr(fen::Ld32(r, r[3] + kTrPanSweep + kSwCurrent), 16) + fen::LdS8(r, r[0]));
    SetPanNow(r, r[3], r[1], kPanAddGuardPool);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Sweeps the pan to p over n steps; the output follows with the steps.
FEN_FUNC(SndCmdPanSweep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0] + 3;
    r[5] = r[3] + kTrPanSweep;
    r[6] = Le16(r, r[0]);
    SND_SWEEP_SET(r[5], r[6], fen::Lsl(fen::LdS8(r, r[0] + 2), 16));
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR6);
}
