// Byte-code commands for a track's instrument (bank and program), its
// envelope override and its four modulator descriptions, and for the
// sequence's tempo, volume fade and markers.
#include "game/main/sound/sequencer/byte_code.h"

namespace {
using namespace sndeng;

constexpr u32 kTempoNumeratorPool = 0x02071B1C, kTempoAltNumeratorPool = 0x02071B5C, kFadeTickBlockPool = 0x02071CC4;
constexpr u32 kPitchDesc = kTrLfoDescs, kVolumeDesc = kTrLfoDescs + kDescBytes,
              kPanDesc = kTrLfoDescs + 2 * kDescBytes;
constexpr u32 kTargetPitch = 1, kTargetVolume = 2, kTargetPan = 3;
constexpr u32 kUnchanged = 0xFF;

inline u32 SelectedDesc(u32* r, u32 track) {
    return track + kTrLfoDescs + fen::Ld8(r, track + kTrModSelect) * kDescBytes;
}
// Kind 2 is stored as 1 (delayed and faded in).
inline u32 StoredKind(u32 kind) { return kind == 2 ? 1 : kind; }
// Waveform w, amplitude a (s16) and period p, no delay and no fade-in.
inline void DescShape(u32* r, u32 desc, u32 operands) {
    fen::St8(r, desc + kDescWave, fen::Ld8(r, operands + 4));
    fen::St32(r, desc + kDescAmplitude, fen::Sext16(Le16(r, operands)));
    fen::St16(r, desc + kDescPeriod, Le16(r, operands + 2));
    fen::St16(r, desc + kDescDelay, 0);
    fen::St16(r, desc + kDescFadeIn, 0);
    fen::St8(r, desc + kDescSpare, 0);
}
inline void DescSetup(u32* r, u32 desc, u32 operands, u32 target) {
    fen::St8(r, desc + kDescKind, kLfoFadedIn);
    fen::St8(r, desc + kDescTarget, target);
    DescShape(r, desc, operands);
}
inline void DescDelay(u32* r, u32 desc, u32 operands) {
    fen::St16(r, desc + kDescDelay, Le16(r, operands));
    fen::St16(r, desc + kDescFadeIn, Le16(r, operands + 2));
}
inline void DescKind(u32* r, u32 desc, u32 kind, u32 target) {
    fen::St8(r, desc + kDescKind, StoredKind(kind));
    fen::St8(r, desc + kDescTarget, kind != 0 ? target : 0);
}

// The step threshold from a new tempo byte.
template <u32 NumeratorPool>
fen::Flow Tempo(fen::Frame& f, u32* r) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0] + 1, r[5] = r[1];
    fen::St8(r, r[5] + kSqTempo, fen::Ld8(r, r[0]));
    r[1] = TempoDivisor(r, r[5]);
    r[0] = fen::Ld32(r, NumeratorPool);
    FEN_CALL(HookDivU32);
    FEN_CYCLES(2);
    fen::St32(r, r[5] + kSqThreshold, r[0]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR5);
}

// One byte of the envelope override, then its flag.
template <u32 Offset>
fen::Flow EnvOverrideByte(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + 1;
    fen::St8(r, r[3] + kTrEnvOverride + Offset, fen::Ld8(r, r[0]));
    r[0] = r[3] + kTrEnvOverride;
    FEN_CALL(SndEnvOverrideUpdateFlag);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// A new bank id for the track.
template <u32 Operands>
fen::Flow Bank(fen::Frame& f, u32* r, u32 bank) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + Operands;
    r[1] = bank;
    r[0] = r[3];
    FEN_CALL(SndTrackSetBank);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}
} // namespace

// Sets the tempo byte.
FEN_FUNC(SndCmdTempo) { return Tempo<kTempoNumeratorPool>(f, r); }

// Sets the tempo byte, against the second numerator.
FEN_FUNC(SndCmdTempoAlt) { return Tempo<kTempoAltNumeratorPool>(f, r); }

// Selects the bank (big-endian id).
FEN_FUNC(SndCmdBank) { return Bank<2>(f, r, Be16(r, r[0])); }

// Selects the high byte of the bank id.
FEN_FUNC(SndCmdBankHigh) { return Bank<1>(f, r, fen::Ld8(r, r[0]) << 8 | (fen::Ld16(r, r[3] + kTrBankId) & 0xFF)); }

// Selects the low byte of the bank id.
FEN_FUNC(SndCmdBankLow) { return Bank<1>(f, r, (fen::Ld16(r, r[3] + kTrBankId) & 0xFF00) + fen::Ld8(r, r[0])); }

// Selects the program.
FEN_FUNC(SndCmdProgram) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + 1;
    r[1] = fen::Ld8(r, r[0]);
    r[0] = r[3];
    FEN_CALL(SndTrackSetProgram);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Fades the sequence volume to v over ms milliseconds (0: at once).
FEN_FUNC(SndCmdFade) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0] + 3, r[5] = r[1];
    r[7] = fen::Ld8(r, r[0] + 2);
    r[6] = 0;
    r[0] = Le16(r, r[0]);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        r[0] *= 1000;
        r[1] = fen::LdS16(r, fen::Ld32(r, kFadeTickBlockPool) + kTickLength);
        FEN_CALL(HookDivU32);
        r[6] = r[0] & 0xFFFF;
        if (r[6] == 0) r[6] = 1;
    }
    FEN_CYCLES(4);
    r[5] += kSqVolumeSweep;
    SND_SWEEP_SET(r[5], r[6], fen::Lsl(r[7], 16));
    FEN_CYCLES(3);
    r[5] -= kSqVolumeSweep;
    if (r[6] != 0) {
        fen::St8(r, r[5] + kSqSweepMask, fen::Ld8(r, r[5] + kSqSweepMask) | kSweepVolume);
    } else {
        r[0] = fen::Ld32(r, r[5] + kSqPlayer), r[1] = r[7];
        FEN_CALL(SndEngBlockSetVolume);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR7);
}

// Clears the envelope override.
FEN_FUNC(SndCmdEnvReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[3] + kTrEnvOverride;
    FEN_CALL(SndEnvOverrideReset);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Overrides the start level.
FEN_FUNC(SndCmdEnvStart) { return EnvOverrideByte<kEnvStartLevel>(f, r); }

// Overrides the attack time.
FEN_FUNC(SndCmdEnvAttack) { return EnvOverrideByte<kEnvAttack>(f, r); }

// Overrides the hold time.
FEN_FUNC(SndCmdEnvHold) { return EnvOverrideByte<kEnvHold>(f, r); }

// Overrides the decay time and the sustain level (0xFF: leave as it is).
FEN_FUNC(SndCmdEnvDecaySustain) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + 2;
    r[1] = fen::Ld8(r, r[0]);
    if (r[1] != kUnchanged) fen::St8(r, r[3] + kTrEnvOverride + kEnvDecay, r[1]);
    r[1] = fen::Ld8(r, r[0] + 1);
    if (r[1] != kUnchanged) fen::St8(r, r[3] + kTrEnvOverride + kEnvSustain, r[1]);
    r[0] = r[3] + kTrEnvOverride;
    FEN_CALL(SndEnvOverrideUpdateFlag);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Overrides the sustain fade time.
FEN_FUNC(SndCmdEnvSustainFade) { return EnvOverrideByte<kEnvFade>(f, r); }

// Overrides the release time.
FEN_FUNC(SndCmdEnvRelease) { return EnvOverrideByte<kEnvRelease>(f, r); }

// A delayed pitch modulator (vibrato) of waveform w, amplitude a, period p.
FEN_FUNC(SndCmdModPitchSetup) {
    FEN_CYCLES(14);
    DescSetup(r, r[3] + kPitchDesc, r[0], kTargetPitch);
    r[0] += 5;
    FEN_RETURN_LR();
}

// The pitch modulator's delay and fade-in.
FEN_FUNC(SndCmdModPitchDelay) {
    FEN_CYCLES(8);
    DescDelay(r, r[3] + kPitchDesc, r[0]);
    r[0] += 4;
    FEN_RETURN_LR();
}

// The pitch modulator's kind (0 turns it off).
FEN_FUNC(SndCmdModPitchKind) {
    FEN_CYCLES(6);
    DescKind(r, r[3] + kPitchDesc, fen::Ld8(r, r[0]), kTargetPitch);
    r[0] += 1;
    FEN_RETURN_LR();
}

// A delayed volume modulator (tremolo).
FEN_FUNC(SndCmdModVolumeSetup) {
    FEN_CYCLES(14);
    DescSetup(r, r[3] + kVolumeDesc, r[0], kTargetVolume);
    r[0] += 5;
    FEN_RETURN_LR();
}

// The volume modulator's delay and fade-in.
FEN_FUNC(SndCmdModVolumeDelay) {
    FEN_CYCLES(8);
    DescDelay(r, r[3] + kVolumeDesc, r[0]);
    r[0] += 4;
    FEN_RETURN_LR();
}

// The volume modulator's kind.
FEN_FUNC(SndCmdModVolumeKind) {
    FEN_CYCLES(6);
    DescKind(r, r[3] + kVolumeDesc, fen::Ld8(r, r[0]), kTargetVolume);
    r[0] += 1;
    FEN_RETURN_LR();
}

// A delayed pan modulator.
FEN_FUNC(SndCmdModPanSetup) {
    FEN_CYCLES(14);
    DescSetup(r, r[3] + kPanDesc, r[0], kTargetPan);
    r[0] += 5;
    FEN_RETURN_LR();
}

// The pan modulator's delay and fade-in.
FEN_FUNC(SndCmdModPanDelay) {
    FEN_CYCLES(8);
    DescDelay(r, r[3] + kPanDesc, r[0]);
    r[0] += 4;
    FEN_RETURN_LR();
}

// The pan modulator's kind.
FEN_FUNC(SndCmdModPanKind) {
    FEN_CYCLES(6);
    DescKind(r, r[3] + kPanDesc, fen::Ld8(r, r[0]), kTargetPan);
    r[0] += 1;
    FEN_RETURN_LR();
}

// The selected modulator's waveform, amplitude and period; kind and target stay.
FEN_FUNC(SndCmdModSetup) {
    FEN_CYCLES(14);
    DescShape(r, SelectedDesc(r, r[3]), r[0]);
    r[0] += 5;
    FEN_RETURN_LR();
}

// The selected modulator's delay and fade-in.
FEN_FUNC(SndCmdModDelay) {
    FEN_CYCLES(9);
    DescDelay(r, SelectedDesc(r, r[3]), r[0]);
    r[0] += 4;
    FEN_RETURN_LR();
}

// One parameter of the selected modulator, by sub-command; times in the
// units of the sequence data (period 5 ms, delay and fade-in 20 ms).
FEN_FUNC(SndCmdModParam) {
    FEN_CYCLES(8);
    r[12] = SelectedDesc(r, r[3]);
    r[1] = fen::Ld8(r, r[0]), r[2] = fen::Ld8(r, r[0] + 1);
    r[0] += 2;
    if (r[1] - 1 > 9) FEN_RETURN_LR();
    FEN_CYCLES(4);
    switch (r[1]) {
    case 1: fen::St8(r, r[3] + kTrModSelect, r[2]); break;
    case 2: fen::St8(r, r[12] + kDescKind, r[2]); break;
    case 3: fen::St8(r, r[12] + kDescTarget, r[2]); break;
    case 4: fen::St8(r, r[12] + kDescWave, r[2]); break;
    case 5: {
        // Depth units by target: 10 for pitch, -20 for volume (deeper is quieter), 20 otherwise.
        const u32 target = fen::Ld8(r, r[12] + kDescTarget);
        const u32 unit = target == 1 || target == 4 ? 10 : target == 2 ? 0u - 20 : 20;
        fen::St32(r, r[12] + kDescAmplitude, r[2] * unit);
        break;
    }
    case 6: fen::St16(r, r[12] + kDescPeriod, r[2] * 5); break;
    case 7: fen::St16(r, r[12] + kDescDelay, r[2] * 20); break;
    case 8: fen::St16(r, r[12] + kDescDelay, (fen::Ld16(r, r[12] + kDescDelay) & 0xFF00) | r[2]); break;
    case 9: fen::St16(r, r[12] + kDescDelay, r[2] << 8 | (fen::Ld16(r, r[12] + kDescDelay) & 0xFF)); break;
    case 10: fen::St16(r, r[12] + kDescFadeIn, r[2] * 20); break;
    default: FEN_BAD_JUMP(r[1]);
    }
    FEN_RETURN_LR();
}

// Selects a modulator and sets its kind and target.
FEN_FUNC(SndCmdModSelect) {
    FEN_CYCLES(9);
    fen::St8(r, r[3] + kTrModSelect, fen::Ld8(r, r[0]));
    r[12] = SelectedDesc(r, r[3]);
    fen::St8(r, r[12] + kDescKind, StoredKind(fen::Ld8(r, r[0] + 1)));
    fen::St8(r, r[12] + kDescTarget, fen::Ld8(r, r[0] + 2));
    r[0] += 3;
    FEN_RETURN_LR();
}

// Reports a marker to the sequence's owner (event 8).
FEN_FUNC(SndCmdMarker) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + 1;
    r[2] = fen::Ld8(r, r[0]);
    fen::St8(r, r[1] + kSqMarker, r[2]);
    r[0] = fen::Ld32(r, r[1] + kSqSoundId);
    r[3] = fen::Ld32(r, r[1] + kSqCallbackArg);
    r[12] = fen::Ld32(r, r[1] + kSqCallback);
    r[1] = kSeqMarker;
    FEN_CALL_ADDRESS(r[12]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}
