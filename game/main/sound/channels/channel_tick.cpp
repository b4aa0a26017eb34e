// The first two channel steps of an engine tick: envelopes and modulators
// once per tick, then the hardware timer, volume and pan words of every
// channel that asks for them.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kParamsHeaderPool = 0x0207431C, kParamsChannelsPool = 0x02074320, kSemitonePool = 0x02074324,
              kPitchTablePool = 0x02074328, kTimerNumeratorPool = 0x0207432C, kVolumeReciprocalPool = 0x02074330,
              kPanTableBlockPool = 0x02074334;
constexpr u32 kTickHeaderPool = 0x02074570, kTickChannelsPool = 0x02074574, kTickWorkPool = 0x02074578;
} // namespace

// Timer, volume and pan words of every owned channel with requests, from the
// note, the track's outputs and the modulators; the requests stay for the
// command step.
FEN_FUNC(SndEngComputeParams) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = fen::Ld32(r, kParamsHeaderPool);
    r[5] = fen::Ld32(r, kParamsChannelsPool);
    for (r[6] = 0; r[6] < fen::Ld16(r, r[4] + kHdrChannelCount); r[6]++) {
        FEN_CYCLES(7);
        r[7] = r[5] + r[6] * kChannelBytes;
        r[8] = fen::Ld32(r, r[7] + kChTrack);
        if (r[8] == 0 || fen::Ld16(r, r[7] + kChRequests) == 0) continue;
        if (fen::Ld16(r, r[7] + kChRequests) & kReqTimer) {
            FEN_CYCLES(22);
            r[2] = fen::Ld16(r, r[8] + kTrPitchOut) + fen::LdS16(r, r[7] + kChBasePitch) +
                   fen::LdS16(r, r[7] + kChBendOffset) + fen::LdS16(r, r[7] + kChMod + kModPitch);
            r[3] = fen::Ld8(r, fen::Ld32(r, kSemitonePool) + (fen::Asr(r[2], 8) & 0x7F));
            r[1] = fen::Ld16(r, fen::Ld32(r, kPitchTablePool) + 2 * ((r[3] & 0x0F) << 8 | (r[2] & 0xFF)));
            r[3] = (r[3] >> 4) - 4; // octave shift
            r[1] = S(r[3]) > 0 ? fen::Lsl(r[1], r[3]) : fen::Lsr(r[1], 0u - r[3]);
            if (fen::Ld8(r, r[7] + kChWaveKind) > 2)
                r[1] = fen::DivPow2(r[1], 4); // tone and noise count 16 steps a cycle
            r[0] = fen::Ld32(r, kTimerNumeratorPool);
            FEN_CALL(HookDivS32);
            fen::St32(r, r[7] + kChTimer, r[0]);
        }
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[7] + kChRequests) & kReqVolume) {
            FEN_CYCLES(16);
            r[0] =
                Clamp0To127(fen::Ld8(r, r[7] + kChVolume) + fen::Asr(fen::LdS16(r, r[7] + kChMod + kModVolume), 6));
            r[0] = r[0] * fen::Ld16(r, r[8] + kTrVolumeOut) * fen::Ld8(r, r[7] + kChAlloc);
            r[0] = DivByReciprocal(fen::Ld32(r, kVolumeReciprocalPool), r[0], 12);
            fen::St32(r, r[7] + kChVolumeWord, fen::DivPow2(r[0] * r[0], 9)); // the ear's square law
        }
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[7] + kChRequests) & kReqPan) {
            FEN_CYCLES(14);
            r[0] = Clamp0To127(fen::LdS8(r, r[7] + kChPan) + fen::LdS16(r, r[8] + kTrPanOut) - 64 +
                               fen::Asr(fen::LdS16(r, r[7] + kChMod + kModPan), 6));
            r[1] = fen::Ld32(r, fen::Ld32(r, kPanTableBlockPool) + kWorkPanTable);
            fen::St32(r, r[7] + kChPanWord, fen::Ld8(r, r[1] + r[0]));
        }
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4ToR8);
}

// Steps every channel's envelope and modulators, asks for the stop of a
// finished release and for the volume of a changed level, and counts the
// channels that sound, with a peak held for 100 ticks.
FEN_FUNC(SndEngEnvelopeTick) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = fen::Ld32(r, kTickHeaderPool);
    r[5] = fen::Ld32(r, kTickChannelsPool);
    r[7] = 0;
    for (r[6] = 0; r[6] < fen::Ld16(r, r[4] + kHdrChannelCount); r[6]++) {
        FEN_CYCLES(5);
        r[8] = r[5] + r[6] * kChannelBytes;
        r[0] = r[8] + kChEnvelope;
        FEN_CALL(SndEnvStep);
        FEN_CYCLES(3);
        r[9] = r[0];
        if (fen::Ld8(r, r[8] + kChEnvelope + kEnvRunning) == 1) {
            FEN_CYCLES(2);
            r[0] = r[8] + kChMod;
            FEN_CALL(SndModStep);
            FEN_CYCLES(12);
            r[1] = fen::Ld16(r, r[8] + kChRequests) | r[0];
            if (fen::Ld8(r, r[8] + kChEnvelope + kEnvPhase) == kPhaseDone) {
                fen::St8(r, r[8] + kChEnvelope + kEnvPhase, kPhaseHeld);
                r[1] |= kReqStop;
            }
            if (r[9] != fen::Ld8(r, r[8] + kChAlloc)) r[1] |= kReqVolume;
            fen::St16(r, r[8] + kChRequests, r[1]);
            if (S(r[9]) > 0) r[7]++;
        }
        fen::St8(r, r[8] + kChAlloc, r[9]);
    }
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, kTickWorkPool);
    if (S(fen::Ld32(r, r[0] + kWorkPeakHold)) < 0) fen::St32(r, r[0] + kWorkPeak, 0);
    fen::St32(r, r[0] + kWorkSounding, r[7]);
    if (S(fen::Ld32(r, r[0] + kWorkPeak)) < S(r[7])) {
        fen::St32(r, r[0] + kWorkPeak, r[7]);
        fen::St32(r, r[0] + kWorkPeakHold, kPeakHoldTicks);
    }
    fen::St32(r, r[0] + kWorkPeakHold, fen::Ld32(r, r[0] + kWorkPeakHold) - 1);
    FEN_POP_RETURN(kR4ToR9);
}
