// The channel tick: timer, volume and pan words against a host model of the
// computation (with host division as the oracle of the reciprocal
// divisions), and the envelope step with its requests and sounding count.
#include <cstdlib>
#include <optional>

#include "game/main/sound/tests/engine_fixture.h"

namespace channel_tick_test {
namespace {
using namespace soundtest;

constexpr u32 kTrack = kEngineData, kKept = 0xDEADBEEF;

struct Inputs {
    u32 requests, kind;
    s32 trackPitch, base, bend, modPitch;
    u32 volume, trackVolume, level;
    s32 modVolume;
    u32 pan;
    s32 trackPan, modPan;
};

// The words from the fixture's tables, written from the computation's description.
s64 Timer(const Inputs& in) {
    const s32 pitch = static_cast<s32>(static_cast<u16>(in.trackPitch)) + in.base + in.bend + in.modPitch;
    const u32 semitone = static_cast<u32>(pitch >> 8) & 0x7F;
    const u32 row = semitone % 12, shift = semitone / 12;
    s64 f = 0x1000 + row * 64 + (static_cast<u32>(pitch) & 0xFF) / 4;
    const int s = static_cast<int>(shift) - 4;
    f = s > 0 ? f << s : f >> -s;
    if (in.kind > 2) f /= 16;
    return f == 0 ? 0 : static_cast<s64>(kTimerNumerator) / f;
}
u32 Volume(const Inputs& in) {
    const s32 v = std::clamp(static_cast<s32>(in.volume) + (in.modVolume >> 6), 0, 127);
    const s64 x = static_cast<s64>(v) * in.trackVolume * in.level;
    const u32 y = static_cast<u32>(x / kChanVolumeDivisor);
    return static_cast<u32>(static_cast<s32>(y * y) / 512); // a 32-bit square
}
u32 Pan(const Inputs& in) {
    const s32 p = std::clamp(static_cast<s32>(static_cast<s8>(in.pan)) + in.trackPan - 64 + (in.modPan >> 6), 0, 127);
    return 127 - p; // the fixture's pan table
}

class ChannelTickTest : public EngineTest {
protected:
    void Plant(u32 i, const Inputs& in) {
        const u32 ch = Channel(i);
        Plant32(ch + kChTrack, kTrack);
        Put16(ch + kChRequests, in.requests);
        Put8(ch + kChWaveKind, in.kind);
        Put16(kTrack + kTrPitchOut, in.trackPitch);
        Put16(ch + kChBasePitch, in.base), Put16(ch + kChBendOffset, in.bend);
        Put16(ch + kChMod + kModPitch, in.modPitch);
        Put8(ch + kChVolume, in.volume);
        Put16(kTrack + kTrVolumeOut, in.trackVolume);
        Put8(ch + kChAlloc, in.level);
        Put16(ch + kChMod + kModVolume, in.modVolume);
        Put8(ch + kChPan, in.pan);
        Put16(kTrack + kTrPanOut, in.trackPan);
        Put16(ch + kChMod + kModPan, in.modPan);
        for (u32 off : {kChTimer, kChVolumeWord, kChPanWord})
            Plant32(ch + off, kKept);                  // full words, so a halfword store shows
        Put16(kHeader + kHdrChannelCount - 2, 0x8010); // the halfword before the channel count, not part of it
    }
    // The words asked for; `whole`: and nothing else of memory changes (the
    // requests stay for the command step).
    void Check(const Inputs& in, const char* what, bool whole = true) {
        Plant(4, in);
        std::optional<MemoryWatch> watch;
        if (whole) watch.emplace(*nds);
        Call(SndEngComputeParams_routine, {});
        const u32 ch = Channel(4);
        if (whole) {
            SCOPED_TRACE(what);
            std::vector<ChangedBytes> rows;
            if (in.requests & kReqTimer) rows.push_back(At32(ch + kChTimer, static_cast<u32>(Timer(in))));
            if (in.requests & kReqVolume) rows.push_back(At32(ch + kChVolumeWord, Volume(in)));
            if (in.requests & kReqPan) rows.push_back(At32(ch + kChPanWord, Pan(in)));
            watch->ExpectChanges(rows);
        }
        EXPECT_EQ(Peek32(ch + kChTimer), in.requests & kReqTimer ? static_cast<u32>(Timer(in)) : kKept) << what;
        EXPECT_EQ(Peek32(ch + kChVolumeWord), in.requests & kReqVolume ? Volume(in) : kKept) << what;
        EXPECT_EQ(Peek32(ch + kChPanWord), in.requests & kReqPan ? Pan(in) : kKept) << what;
        EXPECT_EQ(Peek16(ch + kChRequests), in.requests) << what << ": the requests stay for the command step";
    }
};

TEST_F(ChannelTickTest, WordsFollowTheNoteTheTrackAndTheModulators) {
    // clang-format off
    struct Case {
        const char* what;
        Inputs in;
    } cases[] = {
        {"middle C, no offsets", {0x70, 0, 0, 60 * 256, 0, 0, 100, 127, 127, 0, 64, 64, 0}},
        {"every offset", {0x70, 1, 0x0180, 48 * 256 + 17, -300, 77, 90, 100, 50, 640, 20, 80, -128}},
        {"a negative track pitch read as a halfword", {0x10, 2, -256, 61 * 256, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"signed offsets past a byte", {0x10, 0, 70 * 256, -0x0180, -0xF0, 0x0180, 0, 0, 0, 0, 0, 0, 0}},
        {"a pitch past 32767 wraps through the semitone mask", {0x10, 0, 0x7F00, 0x7000, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"the lowest octave shifts right by 4", {0x10, 0, 0, 5 * 256, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"the top semitone shifts left", {0x10, 0, 0, 127 * 256 + 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"tone channels count 16 steps", {0x10, 3, 0, 60 * 256, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"noise channels too", {0x10, 4, 0, 80 * 256, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"volume clamped from above", {0x20, 0, 0, 0, 0, 0, 120, 127, 127, 1000, 0, 0, 0}},
        {"volume clamped from below", {0x20, 0, 0, 0, 0, 0, 10, 127, 127, -2000, 0, 0, 0}},
        {"level 0 is silence", {0x20, 0, 0, 0, 0, 0, 127, 127, 0, 0, 0, 0, 0}},
        {"level 0xFF right after a start, unsigned", {0x20, 0, 0, 0, 0, 0, 100, 127, 0xFF, 0, 0, 0, 0}},
        {"pan clamped both ways", {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 120, 100, 0}},
        {"pan below 0", {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0, -64}},
        {"track and modulator pan past a byte", {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x0100, 0x0180}},
        {"a negative track pan read as a halfword", {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, -20, 0}},
        {"only the pan asked for", {0x40, 0, 0, 0, 0, 0, 127, 127, 127, 0, 30, 64, 0}},
    };
    // clang-format on
    for (const Case& c : cases) Check(c.in, c.what);

    // The reciprocal division of the volume agrees with host division over the range.
    std::srand(7);
    for (int i = 0; i < 400; i++) {
        Inputs in{0x20,
                  0,
                  0,
                  0,
                  0,
                  0,
                  static_cast<u32>(std::rand() % 128),
                  static_cast<u32>(std::rand() % 0x10000),
                  static_cast<u32>(std::rand() % 128),
                  std::rand() % 4000 - 2000,
                  0,
                  0,
                  0};
        Check(in, "random volume", false);
    }
}

TEST_F(ChannelTickTest, DivisionsByZeroGiveATimerOf0AndChannelsWithoutTrackAreLeftAlone) {
    // A pitch table value of 0, and one that a tone channel cuts to 0.
    Put16(kPitchTable + 2 * (3 << 8 | 7), 0);
    Put16(kPitchTable + 2 * (5 << 8 | 9), 15);
    Inputs zero{0x10, 0, 0, 3 * 256 + 7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Plant(4, zero);
    Call(SndEngComputeParams_routine, {});
    EXPECT_EQ(Peek32(Channel(4) + kChTimer), 0u);
    Inputs tone{0x10, 3, 0, 53 * 256 + 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // octave shift 0: f = 15
    Plant(4, tone);
    Call(SndEngComputeParams_routine, {});
    EXPECT_EQ(Peek32(Channel(4) + kChTimer), 0u);
    // An unsigned table value past 0x7FFF: semitone 67 (row 7, one octave up) gives 0x12000.
    Put16(kPitchTable + 2 * (7 << 8 | 3), 0x9000);
    Plant(4, Inputs{0x10, 0, 0, 67 * 256 + 3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Call(SndEngComputeParams_routine, {});
    EXPECT_EQ(Peek32(Channel(4) + kChTimer), kTimerNumerator / 0x12000);

    Plant(4, Inputs{0x70, 0, 0, 0, 0, 0, 127, 127, 127, 0, 0, 0, 0});
    Plant32(Channel(4) + kChTrack, 0);
    MemoryWatch watch = WatchMemory();
    Call(SndEngComputeParams_routine, {});
    watch.ExpectUnchanged();
}

TEST_F(ChannelTickTest, EnvelopeTickRequestsAndCounts) {
    auto fixed = [&](u32 i, u32 running, u32 phase, u32 level, u32 allocByte) {
        const u32 ch = Channel(i);
        Put8(ch + kChEnvelope + kEnvRunning, running);
        Put8(ch + kChEnvelope + kEnvPhase, phase);
        Plant32(ch + kChEnvelope + kEnvLevel, level);
        Plant32(ch + kChAlloc, 0x00070100 | allocByte);
    };
    fixed(0, 1, kPhaseFixed, kFullLevel, 127); // unchanged level: no request
    fixed(1, 1, kPhaseFixed, 64u << 23, 0xFF); // first tick after a start: volume
    fixed(2, 1, kPhaseDone, 0, 0);             // a finished release: stop
    fixed(3, 0, kPhaseFixed, kFullLevel, 0);   // no note: stored, not counted, no requests
    fixed(15, 0, kPhaseFixed, kFullLevel, 0);  // the same on the last channel
    // Channel 1 carries a pulse modulator on the pitch.
    const u32 mod = Channel(1) + kChMod, lfo = mod + kModLfos;
    Plant32(mod + kModHead, lfo);
    Put8(lfo + kLfoKind, 2), Put16(lfo + kLfoBits, kReqTimer), Put16(lfo + kLfoPeriod, 4);
    Plant32(lfo + kLfoAmplitude, 0x4000), Plant32(lfo + kLfoDepth, kFullDepth);
    Plant32(lfo + kLfoTarget, mod + kModPitch), Plant32(lfo + kLfoWave, SndLfoWavePulse_routine.address);
    Plant32(kWork + kWorkSounding, 0x00070009);    // a stale count: the new one replaces the whole word
    Put16(kHeader + kHdrChannelCount - 2, 0x8001); // the halfword before the channel count, not part of it
    // Requests left in the high byte are kept beside the new ones.
    Put16(Channel(0) + kChRequests, 0x0F00), Put16(Channel(1) + kChRequests, 0x0F00);

    fentest::MemoryWatch watch = WatchMemory();
    Call(SndEngEnvelopeTick_routine, {});
    // Every channel's envelope and modulator are their steps' (their tests check them); the requests of
    // the sounding channels, every channel's level byte (its neighbours kept), the count, the peak and
    // its hold.
    std::vector<std::pair<u32, u32>> steps;
    std::vector<fentest::ChangedBytes> rows;
    for (u32 i = 0; i < kChannelCount; i++) {
        steps.push_back({Channel(i) + kChEnvelope, Channel(i) + kChEnvelope + 32});
        steps.push_back({Channel(i) + kChMod, Channel(i) + kChMod + kModLfos + kLfos * kLfoBytes});
        const u32 level = i == 1 ? 64 : i == 2 || (i > 3 && i < 15) ? 0 : 127;
        rows.push_back(fentest::At8(Channel(i) + kChAlloc, level));
    }
    rows = rows + std::vector{fentest::At16(Channel(0) + kChRequests, 0x0F00),
                              fentest::At16(Channel(1) + kChRequests, 0x0F00 | kReqTimer | kReqVolume),
                              fentest::At16(Channel(2) + kChRequests, kReqStop),
                              fentest::At8(Channel(2) + kChEnvelope + kEnvPhase, kPhaseHeld),
                              fentest::At32(kWork + kWorkSounding, 2),
                              fentest::At32(kWork + kWorkPeak, 2),
                              fentest::At32(kWork + kWorkPeakHold, 99)};
    watch.ExpectChanges(watch.AsLeftWithin(steps) + rows);
    EXPECT_EQ(Peek16(Channel(1) + kChMod + kModPitch), 0x40u);

    // One channel fewer: the peak of 2 is held for 100 further ticks, then
    // rebuilt from the current count.
    Put8(Channel(1) + kChEnvelope + kEnvRunning, 0);
    for (int t = 1; t <= 100; t++) {
        Call(SndEngEnvelopeTick_routine, {});
        ASSERT_EQ(Peek32(kWork + kWorkPeak), 2u) << "tick " << t;
    }
    EXPECT_EQ(S(Peek32(kWork + kWorkPeakHold)), -1);
    Plant32(kWork + kWorkPeak, 0x00070002); // the whole word is cleared
    Call(SndEngEnvelopeTick_routine, {});
    EXPECT_EQ(Peek32(kWork + kWorkSounding), 1u);
    EXPECT_EQ(Peek32(kWork + kWorkPeak), 1u);
    EXPECT_EQ(S(Peek32(kWork + kWorkPeakHold)), 99);
    // A peak below 0 as a whole word is replaced by the count.
    Plant32(kWork + kWorkPeak, 0xFFFF0005);
    Call(SndEngEnvelopeTick_routine, {});
    EXPECT_EQ(Peek32(kWork + kWorkPeak), 1u);
    EXPECT_EQ(S(Peek32(kWork + kWorkPeakHold)), 99);
}

} // namespace
} // namespace channel_tick_test
