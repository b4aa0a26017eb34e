// The channel modulators against a host model of their set-up, their nine
// waveforms and the per-tick step, over the fixture's waveform table.
#include <deque>

#include "game/main/sound/tests/engine_fixture.h"

namespace modulators_test {
namespace {
using namespace soundtest;

constexpr u32 kBlockAt = kEngineData, kDescs = kEngineData + 0x100, kTrack = kEngineData + 0x200;
enum WaveIndex : u8 {
    kNone,
    kPulse,
    kSquare,
    kTriangle,
    kTriangleCentred,
    kSawUp,
    kSawDown,
    kRandom,
    kRandomCentred
};

struct Desc {
    u8 kind, target, wave;
    s32 amplitude;
    u16 period, delay, fadeIn;
};

// One modulator as described, with the fixture's tick length of 1 ms.
struct Lfo {
    u8 kind, wave, phase = 0;
    u32 target;
    u16 period = 0, countdown = 0, delay = 0, fade = 0;
    s32 value = 0, amplitude = 0, slope = 0, depth = 0, depthStep = 0;

    Lfo(const Desc& d, s32 depthByte) : kind(d.kind), wave(d.wave), target(d.target) {
        if (kind == 1) {
            delay = d.delay, fade = d.fadeIn;
            if (fade)
                depth = 0, depthStep = 0x1000000 / fade;
            else
                depth = 0x1000000;
        } else {
            depth = depthByte * 256 / 127 * 65536;
        }
        if (d.period) {
            period = std::max<u16>(d.period, 1);
            amplitude = d.amplitude * 1024;
            slope = amplitude / period;
        }
    }
    bool Boundary() {
        if (countdown != 0) return false;
        countdown = period;
        return true;
    }
    s32 Wave(std::deque<u32>& randoms) {
        auto rand = [&] {
            const u32 v = randoms.empty() ? 0 : randoms.front();
            if (!randoms.empty()) randoms.pop_front();
            return static_cast<s32>(v);
        };
        switch (wave) {
        case kNone: phase = 0, kind = 0; return 0;
        case kPulse:
            if (Boundary()) value = value == 0 ? amplitude : 0;
            break;
        case kSquare:
            if (Boundary()) value = phase & 2 ? -amplitude : amplitude, phase ^= 2;
            break;
        case kTriangle:
            if (Boundary()) {
                if (phase & 1) slope = -slope;
                phase |= 1;
            }
            value += slope;
            break;
        case kTriangleCentred:
            if (countdown == 0) {
                if (phase & 1)
                    slope = -slope, countdown = period;
                else
                    countdown = std::max(period / 2, 1);
                phase |= 1;
            }
            value += slope;
            break;
        case kSawUp:
            if (Boundary())
                value = 0;
            else
                value += slope;
            break;
        case kSawDown:
            if (Boundary())
                value = amplitude;
            else
                value -= slope;
            break;
        case kRandom:
            if (Boundary()) value = (amplitude >> 16) * rand();
            break;
        case kRandomCentred:
            if (Boundary()) value = (amplitude >> 15) * rand() - (amplitude >> 1);
            break;
        }
        countdown--;
        return value;
    }
};

class ModulatorsTest : public EngineTest {
protected:
    void PlantDescs(const std::vector<Desc>& descs) {
        Fill(kDescs, 64, 0);
        for (size_t i = 0; i < descs.size(); i++) {
            const u32 d = kDescs + 16 * i;
            Put8(d + kDescKind, descs[i].kind), Put8(d + kDescTarget, descs[i].target);
            Put8(d + kDescWave, descs[i].wave), Plant32(d + kDescAmplitude, descs[i].amplitude);
            Put16(d + kDescPeriod, descs[i].period), Put16(d + kDescDelay, descs[i].delay);
            Put16(d + kDescFadeIn, descs[i].fadeIn);
            Put16(d + kDescSpare, 0x0101); // not part of the fade-in
        }
    }
    // Sets up the block from the descriptions and steps it beside the model.
    void Compare(const std::vector<Desc>& descs, s32 depthByte, int ticks, const std::string& what) {
        Fill(kBlockAt, 224, 0xA5);
        PlantDescs(descs);
        {
            // Inside the block only.
            MemoryWatch watch = WatchMemory();
            Call(SndModSetup_routine, {kBlockAt, kDescs, static_cast<u32>(depthByte)});
            watch.ExpectChanges(watch.AsLeftWithin({{kBlockAt, kBlockAt + 224}}));
        }
        std::vector<Lfo> model;
        std::vector<u32> records;
        for (size_t i = 0; i < descs.size(); i++)
            if (descs[i].kind != 0)
                model.emplace_back(descs[i], depthByte),
                    records.push_back(kBlockAt + kModLfos + static_cast<u32>(kLfoBytes * i));
        std::deque<u32> modelRandoms = randoms;
        for (int t = 0; t < ticks; t++) {
            s16 out[6] = {};
            u32 bits = 0;
            for (Lfo& m : model) {
                if (m.delay) {
                    m.delay--;
                    continue;
                }
                const s32 v = m.Wave(modelRandoms) >> 8;
                if (m.fade) m.depth = --m.fade == 0 ? 0x1000000 : m.depth + m.depthStep;
                const u32 p = (static_cast<u32>(m.depth) >> 8) * static_cast<u32>(v);
                out[m.target] = static_cast<s16>(out[m.target] + static_cast<s16>(p >> 16));
                bits |= m.target == 1 ? 0x10 : m.target == 2 ? 0x20 : m.target == 3 ? 0x40 : 0;
            }
            // The six outputs as the model has them, the modulators' own state, nothing outside the block.
            MemoryWatch watch = WatchMemory();
            ASSERT_EQ(Call(SndModStep_routine, {kBlockAt}).r0, bits) << what << " tick " << t;
            std::vector<ChangedBytes> rows;
            for (u32 o = 0; o < 6; o++) rows.push_back(At16(kBlockAt + 2 * o, static_cast<u16>(out[o])));
            watch.ExpectChanges(rows + watch.AsLeftWithin({{kBlockAt + kModHead, kBlockAt + 224}}));
            for (u32 o = 0; o < 6; o++)
                ASSERT_EQ(static_cast<s16>(Peek16(kBlockAt + 2 * o)), out[o])
                    << what << " tick " << t << " output " << o;
            // The phase byte and the kind byte beside it, each its own.
            for (size_t i = 0; i < model.size(); i++) {
                ASSERT_EQ(Peek8(records[i] + kLfoPhase), model[i].phase) << what << " tick " << t;
                ASSERT_EQ(Peek8(records[i] + kLfoKind), model[i].kind) << what << " tick " << t;
                ASSERT_EQ(Peek16(records[i] + kLfoCountdown), model[i].countdown) << what << " tick " << t;
            }
        }
    }
};

TEST_F(ModulatorsTest, EveryWaveformFollowsTheModel) {
    const u8 waves[] = {kPulse, kSquare, kTriangle, kTriangleCentred, kSawUp, kSawDown, kRandom, kRandomCentred};
    for (u8 w : waves) {
        for (s32 depth : {100, -64}) {
            randoms.clear();
            for (u32 i = 0; i < 40; i++) randoms.push_back((i * 7919) % 32768);
            Compare({{2, 1, w, 0x300, 5, 0, 0}}, depth, 40,
                    "wave " + std::to_string(w) + " depth " + std::to_string(depth));
            Compare({{3, 2, w, -0x500, 4, 0, 0}}, depth, 30, "negative amplitude, wave " + std::to_string(w));
        }
        // A fading-in depth is no whole multiple of 1/256: a negative waveform value scales
        // only as a signed one.
        Compare({{1, 1, w, -0x500, 4, 2, 20}}, 100, 30, "fading in, negative amplitude, wave " + std::to_string(w));
        // Periods and countdowns are whole halfwords: past a byte (a countdown of 0x100 is no
        // boundary) and past 32767 ms.
        Compare({{2, 1, w, 0x300, 0x0203, 0, 0}}, 100, 6, "period 0x203, wave " + std::to_string(w));
        Compare({{2, 1, w, 0x40000, 0x8001, 0, 0}}, 100, 3, "period 0x8001, wave " + std::to_string(w));
    }
    // Four at once, on three outputs; an empty slot is left out of the list.
    Compare({{2, 1, kTriangle, 0x40, 6, 0, 0},
             {0, 2, kSquare, 0x10, 3, 0, 0},
             {3, 3, kSawDown, 0x20, 7, 0, 0},
             {2, 1, kSquare, 0x08, 2, 0, 0}},
            127, 50, "three modulators");
    EXPECT_EQ(Peek32(kBlockAt + kModHead), kBlockAt + kModLfos);
    EXPECT_EQ(Peek32(kBlockAt + kModLfos + kLfoNext), kBlockAt + kModLfos + 2 * kLfoBytes);
    EXPECT_EQ(Peek32(kBlockAt + kModLfos + 3 * kLfoBytes + kLfoNext), 0u);
}

TEST_F(ModulatorsTest, DelayAndFadeInOfTheFirstKind) {
    // Kind 1 waits out its delay without running its waveform, then its depth
    // grows linearly to full over the fade-in.
    Compare({{1, 1, kSawUp, 0x40, 8, 3, 4}}, 0, 20, "delay 3, fade-in 4");
    Compare({{1, 1, kSquare, 0x40, 8, 2, 0}}, 0, 10, "delay 2, no fade-in");
    // No fade-in: full depth at once and a step of 0 over the block's filler, whole.
    EXPECT_EQ(Peek32(kBlockAt + kModLfos + kLfoDepthStep), 0u);
    EXPECT_EQ(Peek32(kBlockAt + kModLfos + kLfoDepth), 0x1000000u);
    Compare({{1, 1, kSawUp, 0x40, 8, 0x0101, 0}}, 0, 4, "delay 0x101");
    Compare({{1, 1, kSawUp, 0x40, 8, 0, 0x0102}}, 0, 5, "fade-in 0x102");
    PlantDescs({{1, 1, kSawUp, 0x40, 8, 3, 4}});
    Call(SndModSetup_routine, {kBlockAt, kDescs, 0});
    const u32 lfo = kBlockAt + kModLfos;
    for (int t = 0; t < 3; t++) Call(SndModStep_routine, {kBlockAt});
    EXPECT_EQ(Peek16(lfo + kLfoCountdown), 0u) << "the waveform has not run";
    EXPECT_EQ(Peek32(lfo + kLfoDepth), 0u);
    Call(SndModStep_routine, {kBlockAt});
    EXPECT_EQ(Peek32(lfo + kLfoDepth), 0x1000000u / 4);

    // Times past 32767 ms are unsigned, here over 3 ms ticks.
    Put16(kTickBlock + kTickLength, 3000);
    PlantDescs({{1, 1, kSawUp, 0x40, 8, 0x8001, 0x9000}});
    callLog.calls.clear();
    Call(SndModSetup_routine, {kBlockAt, kDescs, 0});
    // Delay, fade-in and period in ms over the tick, the full depth over the fade's ticks, the amplitude
    // (in 1/1024) over the period's ticks.
    ExpectCallsTo(HookDivS32_routine.address,
                  {{32769000, 3000}, {36864000, 3000}, {0x1000000, 12288}, {8000, 3000}, {65536, 2}});
    EXPECT_EQ(Peek16(lfo + kLfoDelay), 10923u);
    EXPECT_EQ(Peek16(lfo + kLfoFade), 12288u);
    EXPECT_EQ(Peek32(lfo + kLfoDepthStep), 1365u); // 0x1000000 / 12288, rounded down
    // A tick length past its sign (-1000) divides signed: negative delay and fade counts, a depth step of
    // the other sign and a period of at least 1.
    Put16(kTickBlock + kTickLength, 0xFC18);
    PlantDescs({{1, 1, kSawUp, 0x40, 200, 3, 4}}); // a period unsigned division would make 3 ticks
    Call(SndModSetup_routine, {kBlockAt, kDescs, 0});
    EXPECT_EQ(Peek16(lfo + kLfoDelay), 0xFFFDu);
    EXPECT_EQ(Peek16(lfo + kLfoFade), 0xFFFCu);
    EXPECT_EQ(Peek32(lfo + kLfoDepthStep), static_cast<u32>(0x1000000 / -4));
    EXPECT_EQ(Peek32(lfo + kLfoDepth), 0u);
    EXPECT_EQ(Peek16(lfo + kLfoPeriod), 1u);
    EXPECT_EQ(Peek32(lfo + kLfoSlope), 0x40u << 10);
    Put16(kTickBlock + kTickLength, kTickMicroseconds);
}

TEST_F(ModulatorsTest, PeriodsOfZeroAndTheEmptyWaveform) {
    // All empty: no list, nothing to do, outputs cleared.
    Fill(kBlockAt, 224, 0x33);
    PlantDescs({});
    Call(SndModSetup_routine, {kBlockAt, kDescs, 100});
    EXPECT_EQ(Peek32(kBlockAt + kModHead), 0u);
    EXPECT_EQ(Call(SndModStep_routine, {kBlockAt}).r0, 0u);
    EXPECT_EQ(Bytes(kBlockAt, 12), std::vector<u8>(12, 0));

    // A period of 0 reloads a countdown of 0, so the next countdown wraps.
    PlantDescs({{2, 1, kPulse, 0x40, 0, 0, 0}});
    Plant32(kBlockAt + kModLfos + kLfoAmplitude, 0x7777);
    Call(SndModSetup_routine, {kBlockAt, kDescs, 100});
    EXPECT_EQ(Peek16(kBlockAt + kModLfos + kLfoPeriod), 0u);
    EXPECT_EQ(Peek32(kBlockAt + kModLfos + kLfoAmplitude), 0x7777u) << "no period: the amplitude is left";
    Call(SndModStep_routine, {kBlockAt});
    EXPECT_EQ(Peek16(kBlockAt + kModLfos + kLfoCountdown), 0xFFFFu);

    // A period that converts to 0 ticks becomes 1.
    Put16(kTickBlock + kTickLength, 5000);
    PlantDescs({{2, 1, kSquare, 0x40, 2, 0, 0}});
    Call(SndModSetup_routine, {kBlockAt, kDescs, 100});
    EXPECT_EQ(Peek16(kBlockAt + kModLfos + kLfoPeriod), 1u);
    EXPECT_EQ(Peek32(kBlockAt + kModLfos + kLfoSlope), 0x40u << 10);
    Put16(kTickBlock + kTickLength, kTickMicroseconds);

    // The empty waveform turns its modulator off but leaves it in the list.
    PlantDescs({{2, 1, kNone, 0x40, 3, 0, 0}, {2, 2, kSquare, 0x40, 3, 0, 0}});
    Call(SndModSetup_routine, {kBlockAt, kDescs, 127});
    EXPECT_EQ(Call(SndModStep_routine, {kBlockAt}).r0, 0x30u);
    EXPECT_EQ(Peek8(kBlockAt + kModLfos + kLfoKind), 0u);
    EXPECT_EQ(Peek32(kBlockAt + kModHead), kBlockAt + kModLfos);
    EXPECT_EQ(Call(SndModStep_routine, {kBlockAt}).r0, 0x30u) << "its bits still count";

    // Called on its own: the phase byte and the kind byte cleared one by one, 0 returned, nothing else
    // (a phase stored as a halfword over the kind shows only in the stores).
    const u32 lfo = kBlockAt + kModLfos;
    PlantDistinct(lfo, 32, 7);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SndLfoWaveNone_routine, {lfo}).r0, 0u);
    watch.ExpectStores({{lfo + kLfoPhase, 1, 0}, {lfo + kLfoKind, 1, 0}});
    watch.ExpectChanges({At8(lfo + kLfoPhase, 0), At8(lfo + kLfoKind, 0)});
}

TEST_F(ModulatorsTest, DepthOfTheThirdKindFollowsTheTrack) {
    // The depth value of every depth byte against host division by 127, for both reciprocals.
    PlantDescs({{3, 1, kSquare, 0x10, 3, 0, 0}});
    for (u32 byte = 0; byte < 256; byte++) {
        const s32 expected = static_cast<s32>(static_cast<s8>(byte)) * 256 / 127 * 65536;
        Call(SndModSetup_routine, {kBlockAt, kDescs, byte});
        ASSERT_EQ(static_cast<s32>(Peek32(kBlockAt + kModLfos + kLfoDepth)), expected) << byte;
        Plant32(kBlockAt + kModLfos + kLfoDepth, 0x5A5A5A5A);
        if (byte % 64 == 1) {
            // Now and then seen whole: the depth word alone.
            MemoryWatch watch = WatchMemory();
            Call(SndModSetDepth_routine, {kBlockAt, byte});
            watch.ExpectChanges({At32(kBlockAt + kModLfos + kLfoDepth, static_cast<u32>(expected))});
        } else {
            Call(SndModSetDepth_routine, {kBlockAt, byte});
        }
        ASSERT_EQ(static_cast<s32>(Peek32(kBlockAt + kModLfos + kLfoDepth)), expected) << byte;
    }
    // A track's depth reaches the kind-3 modulators of its channels only.
    Fill(kTrack, kTrackBytes, 0);
    Plant32(kTrack + kTrChannels, Channel(2));
    Plant32(Channel(2) + kChNext, Channel(9));
    PlantDescs({{3, 1, kSquare, 0x10, 3, 0, 0}, {2, 2, kSquare, 0x10, 3, 0, 0}});
    for (u32 i : {2u, 9u}) Call(SndModSetup_routine, {Channel(i) + kChMod, kDescs, 127});
    MemoryWatch watch = WatchMemory();
    Call(SndTrackSetModDepth_routine, {kTrack, 0xC0}); // -64
    // The track's byte and the kind-3 depth on both channels (the last of
    // the list too); the kind-2 modulator beside it keeps its full depth.
    std::vector<ChangedBytes> rows = {At8(kTrack + kTrModDepth, 0xC0)};
    for (u32 i : {2u, 9u})
        rows.push_back(At32(Channel(i) + kChMod + kModLfos + kLfoDepth, static_cast<u32>(-64 * 256 / 127 * 65536)));
    watch.ExpectChanges(rows);
    for (u32 i : {2u, 9u}) EXPECT_EQ(Peek32(Channel(i) + kChMod + kModLfos + kLfoBytes + kLfoDepth), 0x1000000u);
}

} // namespace
} // namespace modulators_test
