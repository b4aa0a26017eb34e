// The four low-frequency modulators of a channel: built at note-on from the
// track's descriptions, stepped once per tick into offsets of pitch, volume
// and pan, and the nine waveforms they are made of.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kModDepthPool = 0x020752F4;
constexpr u32 kUpdateBitsPool = 0x0207529C, kSetupDepthPool = 0x020752A0, kTickBlockPool = 0x020752A4,
              kWaveTablePool = 0x020752A8;
constexpr u32 kUpdateBitsBytes = 16; // eight u16 by target

// The depth of the modulators that follow the track's depth byte, 0x1000000
// for 127.
inline u32 DepthValue(u32* r, u32 depthByte, u32 reciprocalPool) {
    return DivByReciprocal(fen::Ld32(r, reciprocalPool), fen::Sext8(depthByte) * 256, 6) << 16;
}

// A period boundary: the countdown at 0 is reloaded with the period.
inline bool Boundary(u32* r, u32 lfo) {
    if (fen::Ld16(r, lfo + kLfoCountdown) != 0) return false;
    fen::St16(r, lfo + kLfoCountdown, fen::Ld16(r, lfo + kLfoPeriod));
    return true;
}
inline void CountDown(u32* r, u32 lfo) { fen::St16(r, lfo + kLfoCountdown, fen::Ld16(r, lfo + kLfoCountdown) - 1); }
// The triangles' step: count down, then the value moves by the slope; gives the value.
inline u32 SlopeStep(u32* r, u32 lfo) {
    CountDown(r, lfo);
    const u32 value = fen::Ld32(r, lfo + kLfoValue) + fen::Ld32(r, lfo + kLfoSlope);
    fen::St32(r, lfo + kLfoValue, value);
    return value;
}
} // namespace

// Sets the track's modulation depth and passes it to its channels.
FEN_FUNC(SndTrackSetModDepth) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[1];
    fen::St8(r, r[0] + kTrModDepth, r[5]);
    for (r[4] = fen::Ld32(r, r[0] + kTrChannels); r[4] != 0; r[4] = fen::Ld32(r, r[4] + kChNext)) {
        FEN_CYCLES(4);
        r[0] = r[4] + kChMod, r[1] = r[5];
        FEN_CALL(SndModSetDepth);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR5);
}

// Clears the six outputs and the list head.
FEN_FUNC(SndModClearOutputs) {
    FEN_CYCLES(5);
    for (r[1] = 0; r[1] < 16; r[1] += 4) fen::St32(r, r[0] + r[1], 0);
    FEN_RETURN_LR();
}

// Builds the active modulators of a channel from the track's four
// descriptions and its depth byte.
FEN_FUNC(SndModSetup) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kUpdateBitsBytes;
    r[4] = r[0], r[5] = r[1];
    for (r[3] = 0; r[3] < kUpdateBitsBytes; r[3] += 2) {
        FEN_CYCLES(3);
        fen::St16(r, r[fen::SP] + r[3], fen::Ld16(r, fen::Ld32(r, kUpdateBitsPool) + r[3]));
    }
    FEN_CYCLES(6);
    r[8] = DepthValue(r, r[2], kSetupDepthPool);
    r[7] = r[4] + kModHead; // the link to fill next
    for (r[6] = 0; r[6] < kLfos; r[6]++) {
        FEN_CYCLES(4);
        r[9] = r[5] + r[6] * kDescBytes;
        r[11] = fen::Ld8(r, r[9] + kDescKind);
        if (r[11] == 0) continue;
        FEN_CYCLES(8);
        r[10] = r[4] + kModLfos + r[6] * kLfoBytes;
        fen::St8(r, r[10] + kLfoKind, r[11]);
        fen::St8(r, r[10] + kLfoPhase, 0);
        fen::St32(r, r[10] + kLfoValue, 0);
        if (r[11] == kLfoFadedIn) {
            FEN_CYCLES(5);
            r[0] = fen::Ld16(r, r[9] + kDescDelay) * 1000;
            r[1] = fen::LdS16(r, fen::Ld32(r, kTickBlockPool) + kTickLength);
            FEN_CALL_NTH(HookDivS32, 1);
            fen::St16(r, r[10] + kLfoDelay, r[0]);
            FEN_CYCLES(5);
            r[0] = fen::Ld16(r, r[9] + kDescFadeIn) * 1000;
            r[1] = fen::LdS16(r, fen::Ld32(r, kTickBlockPool) + kTickLength);
            FEN_CALL_NTH(HookDivS32, 2);
            fen::St16(r, r[10] + kLfoFade, r[0]);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                r[1] = r[0];
                r[0] = kFullDepth;
                FEN_CALL_NTH(HookDivS32, 3);
                fen::St32(r, r[10] + kLfoDepthStep, r[0]);
                fen::St32(r, r[10] + kLfoDepth, 0);
            } else {
                fen::St32(r, r[10] + kLfoDepth, kFullDepth);
                fen::St32(r, r[10] + kLfoDepthStep, 0);
            }
        } else {
            FEN_CYCLES(4);
            fen::St16(r, r[10] + kLfoDelay, 0);
            fen::St16(r, r[10] + kLfoFade, 0);
            fen::St32(r, r[10] + kLfoDepth, r[8]);
        }
        FEN_CYCLES(5);
        fen::St16(r, r[10] + kLfoCountdown, 0);
        fen::St32(r, r[10] + kLfoSlope, 0);
        if (fen::Ld16(r, r[9] + kDescPeriod) == 0) {
            fen::St16(r, r[10] + kLfoPeriod, 0);
        } else {
            FEN_CYCLES(5);
            r[0] = fen::Ld16(r, r[9] + kDescPeriod) * 1000;
            r[1] = fen::LdS16(r, fen::Ld32(r, kTickBlockPool) + kTickLength);
            FEN_CALL_NTH(HookDivS32, 4);
            FEN_CYCLES(6);
            if (S(r[0]) < 1) r[0] = 1;
            fen::St16(r, r[10] + kLfoPeriod, r[0]);
            r[1] = r[0];
            r[0] = fen::Lsl(fen::Ld32(r, r[9] + kDescAmplitude), 10);
            fen::St32(r, r[10] + kLfoAmplitude, r[0]);
            FEN_CALL_NTH(HookDivS32, 5);
            fen::St32(r, r[10] + kLfoSlope, r[0]);
        }
        FEN_CYCLES(10);
        fen::St32(r, r[10] + kLfoWave,
                  fen::Ld32(r, fen::Ld32(r, kWaveTablePool) + 4 * fen::Ld8(r, r[9] + kDescWave)));
        r[0] = fen::Ld8(r, r[9] + kDescTarget);
        fen::St32(r, r[10] + kLfoTarget, r[4] + 2 * r[0]);
        fen::St16(r, r[10] + kLfoBits, fen::Ld16(r, r[fen::SP] + 2 * r[0]));
        fen::St32(r, r[7], r[10]);
        r[7] = r[10] + kLfoNext;
    }
    FEN_CYCLES(3);
    fen::St32(r, r[7], 0);
    r[fen::SP] += kUpdateBitsBytes;
    FEN_POP_RETURN(kR4ToR11);
}

// Depth of the modulators that follow the track's modulation depth.
FEN_FUNC(SndModSetDepth) {
    FEN_CYCLES(8);
    r[2] = DepthValue(r, r[1], kModDepthPool);
    for (r[0] = fen::Ld32(r, r[0] + kModHead); r[0] != 0; r[0] = fen::Ld32(r, r[0] + kLfoNext)) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[0] + kLfoKind) == kLfoFollowsDepth) fen::St32(r, r[0] + kLfoDepth, r[2]);
    }
    FEN_RETURN_LR();
}

// One tick of a channel's modulators: each adds its scaled waveform to its
// output; returns the update requests of the outputs touched.
FEN_FUNC(SndModStep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    for (r[1] = 0; r[1] < 12; r[1] += 4) fen::St32(r, r[4] + r[1], 0);
    r[6] = 0;
    for (r[5] = fen::Ld32(r, r[4] + kModHead); r[5] != 0; r[5] = fen::Ld32(r, r[5] + kLfoNext)) {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[5] + kLfoDelay);
        if (r[0] != 0) {
            fen::St16(r, r[5] + kLfoDelay, r[0] - 1);
            continue;
        }
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL_ADDRESS(fen::Ld32(r, r[5] + kLfoWave));
        FEN_CYCLES(6);
        r[2] = fen::Asr(r[0], 8);
        r[1] = fen::Ld16(r, r[5] + kLfoFade);
        if (r[1] != 0) {
            FEN_CYCLES(4);
            fen::St16(r, r[5] + kLfoFade, --r[1]);
            fen::St32(r, r[5] + kLfoDepth,
                      (r[1] & 0xFFFF) == 0 ? kFullDepth
                                           : fen::Ld32(r, r[5] + kLfoDepth) + fen::Ld32(r, r[5] + kLfoDepthStep));
        }
        FEN_CYCLES(8);
        r[1] = fen::Lsr(fen::Ld32(r, r[5] + kLfoDepth), 8) * r[2];
        r[3] = fen::Ld32(r, r[5] + kLfoTarget);
        fen::St16(r, r[3], fen::Ld16(r, r[3]) + fen::Asr(r[1], 16));
        r[6] |= fen::Ld16(r, r[5] + kLfoBits);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR4ToR6);
}

// Waveform of a modulator without one: turns itself off.
FEN_FUNC(SndLfoWaveNone) {
    FEN_CYCLES(4);
    fen::St8(r, r[0] + kLfoPhase, 0);
    fen::St8(r, r[0] + kLfoKind, 0);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Pulse: the amplitude for one period, then 0 for one period.
FEN_FUNC(SndLfoWavePulse) {
    FEN_CYCLES(6);
    if (Boundary(r, r[0]))
        fen::St32(r, r[0] + kLfoValue, fen::Ld32(r, r[0] + kLfoValue) == 0 ? fen::Ld32(r, r[0] + kLfoAmplitude) : 0);
    CountDown(r, r[0]);
    r[0] = fen::Ld32(r, r[0] + kLfoValue);
    FEN_RETURN_LR();
}

// Square: plus and minus the amplitude, a period each.
FEN_FUNC(SndLfoWaveSquare) {
    FEN_CYCLES(6);
    if (Boundary(r, r[0])) {
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, r[0] + kLfoAmplitude);
        r[2] = fen::Ld8(r, r[0] + kLfoPhase);
        fen::St32(r, r[0] + kLfoValue, (r[2] & 2) ? 0u - r[1] : r[1]);
        fen::St8(r, r[0] + kLfoPhase, r[2] ^ 2);
    }
    CountDown(r, r[0]);
    r[0] = fen::Ld32(r, r[0] + kLfoValue);
    FEN_RETURN_LR();
}

// Triangle between 0 and the amplitude.
FEN_FUNC(SndLfoWaveTriangle) {
    FEN_CYCLES(6);
    if (Boundary(r, r[0])) {
        FEN_CYCLES(4);
        r[2] = fen::Ld8(r, r[0] + kLfoPhase);
        if (r[2] & 1) fen::St32(r, r[0] + kLfoSlope, 0u - fen::Ld32(r, r[0] + kLfoSlope));
        fen::St8(r, r[0] + kLfoPhase, r[2] | 1);
    }
    r[0] = SlopeStep(r, r[0]);
    FEN_RETURN_LR();
}

// Triangle around 0: half a period up to half the amplitude first.
FEN_FUNC(SndLfoWaveTriangleCentred) {
    FEN_CYCLES(6);
    if (fen::Ld16(r, r[0] + kLfoCountdown) == 0) {
        FEN_CYCLES(5);
        r[2] = fen::Ld8(r, r[0] + kLfoPhase);
        r[1] = fen::Ld16(r, r[0] + kLfoPeriod);
        if (r[2] & 1) {
            fen::St32(r, r[0] + kLfoSlope, 0u - fen::Ld32(r, r[0] + kLfoSlope));
        } else {
            r[1] >>= 1;
            if (r[1] == 0) r[1] = 1;
        }
        fen::St16(r, r[0] + kLfoCountdown, r[1]);
        fen::St8(r, r[0] + kLfoPhase, r[2] | 1);
    }
    r[0] = SlopeStep(r, r[0]);
    FEN_RETURN_LR();
}

// Rising saw from 0.
FEN_FUNC(SndLfoWaveSawUp) {
    FEN_CYCLES(6);
    if (Boundary(r, r[0]))
        fen::St32(r, r[0] + kLfoValue, 0);
    else
        fen::St32(r, r[0] + kLfoValue, fen::Ld32(r, r[0] + kLfoValue) + fen::Ld32(r, r[0] + kLfoSlope));
    CountDown(r, r[0]);
    r[0] = fen::Ld32(r, r[0] + kLfoValue);
    FEN_RETURN_LR();
}

// Falling saw from the amplitude.
FEN_FUNC(SndLfoWaveSawDown) {
    FEN_CYCLES(6);
    if (Boundary(r, r[0]))
        fen::St32(r, r[0] + kLfoValue, fen::Ld32(r, r[0] + kLfoAmplitude));
    else
        fen::St32(r, r[0] + kLfoValue, fen::Ld32(r, r[0] + kLfoValue) - fen::Ld32(r, r[0] + kLfoSlope));
    CountDown(r, r[0]);
    r[0] = fen::Ld32(r, r[0] + kLfoValue);
    FEN_RETURN_LR();
}

// A random level between 0 and the amplitude, new each period.
FEN_FUNC(SndLfoWaveRandom) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (Boundary(r, r[4])) {
        FEN_CALL(SndRandNext);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kLfoValue, fen::Asr(fen::Ld32(r, r[4] + kLfoAmplitude), 16) * r[0]);
    }
    FEN_CYCLES(3);
    CountDown(r, r[4]);
    r[0] = fen::Ld32(r, r[4] + kLfoValue);
    FEN_POP_RETURN(kR4);
}

// A random level between minus and plus half the amplitude, new each period.
FEN_FUNC(SndLfoWaveRandomCentred) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (Boundary(r, r[4])) {
        FEN_CALL(SndRandNext);
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, r[4] + kLfoAmplitude);
        fen::St32(r, r[4] + kLfoValue, fen::Asr(r[1], 15) * r[0] - fen::Asr(r[1], 1));
    }
    FEN_CYCLES(3);
    CountDown(r, r[4]);
    r[0] = fen::Ld32(r, r[4] + kLfoValue);
    FEN_POP_RETURN(kR4);
}
