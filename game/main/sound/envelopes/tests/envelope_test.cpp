// The envelope generator against a host model of its phases, tick by tick,
// over the fixture's time tables (index i lasts 2i ticks, or i x scale with a
// time scale); and the override bytes.
#include <map>
#include <optional>

#include "game/main/sound/tests/engine_fixture.h"

namespace envelope_test {
namespace {
using namespace soundtest;

constexpr u32 kEnv = kEngineData, kOverride = kEngineData + 0x40;

// The envelope as described: level with 23 fraction bits, linear ramps.
struct Model {
    u32 mode = 1, scale = 0, start = 0, attack = 0, hold = 0, decay = 0;
    s32 sustain = 0;
    u32 fade = 0, release = 0;
    s32 level = 0, step = 0, ticks = 0;
    u32 phase = 0, target = 0, running = 0;

    void Ramp(s32 to, u32 index) {
        if (index == 127) {
            step = 0, ticks = 0x7FFFFFFF;
            return;
        }
        target = static_cast<u8>(to);
        ticks = scale == 0 ? static_cast<s32>(2 * index) : static_cast<s32>(index * scale);
        step = ticks == 0 ? 0 : (to * (1 << 23) - level) / ticks;
    }
    void Start() {
        if (mode == 0) {
            if (phase != 1) phase = 0, level = 0x3F800000;
            return;
        }
        if (attack == 0) {
            level = 0x3F800000;
            if (hold)
                Ramp(127, hold), phase = 4;
            else if (decay)
                Ramp(sustain, decay), phase = 5;
            else
                Ramp(0, fade), phase = 6;
        } else {
            level = static_cast<s32>(start << 23), phase = 3, Ramp(127, attack);
        }
        running = 1;
    }
    void Release() {
        if (phase != 0) Ramp(0, release), phase = 7;
    }
    u32 Step() {
        if (phase > 2) {
            if (ticks != 0) {
                level = std::clamp(level + step, 0, 0x3FFFFFFF);
                ticks--;
            } else {
                level = static_cast<s32>(target << 23);
                switch (phase) {
                case 3:
                    if (hold) {
                        Ramp(127, hold), phase = 4;
                        break;
                    }
                    [[fallthrough]];
                case 4:
                    if (decay) {
                        Ramp(sustain, decay), phase = 5;
                        break;
                    }
                    level = sustain * (1 << 23);
                    [[fallthrough]];
                case 5:
                    if (fade) {
                        Ramp(0, fade), phase = 6;
                        break;
                    }
                    [[fallthrough]];
                case 6: Ramp(0, 0), phase = 2; break;
                case 7: phase = 8, level = 0, ticks = 0; break;
                default: break;
                }
            }
        }
        return static_cast<u32>(static_cast<s8>(level >> 23)); // bits 23 to 30, signed
    }
};

class EnvelopeTest : public EngineTest {
protected:
    void Plant(const Model& m) {
        Fill(kEnv, 32, 0);
        const u32 bytes[] = {m.mode, m.scale, m.start,  m.attack, m.decay, static_cast<u32>(m.sustain),
                             m.hold, m.fade,  m.release};
        const u32 offsets[] = {kEnvMode,    kEnvTimeScale, kEnvStartLevel, kEnvAttack, kEnvDecay,
                               kEnvSustain, kEnvHold,      kEnvFade,       kEnvRelease};
        for (u32 i = 0; i < 9; i++) Put8(kEnv + offsets[i], bytes[i]);
        Put8(kEnv + kEnvTarget, m.target);
    }
    void Same(const Model& m, const std::string& at) {
        ASSERT_EQ(Peek8(kEnv + kEnvPhase), m.phase) << at;
        ASSERT_EQ(Peek32(kEnv + kEnvLevel), static_cast<u32>(m.level)) << at;
        ASSERT_EQ(Peek32(kEnv + kEnvTicks), static_cast<u32>(m.ticks)) << at;
        ASSERT_EQ(Peek32(kEnv + kEnvStep), static_cast<u32>(m.step)) << at;
        ASSERT_EQ(Peek8(kEnv + kEnvRunning), m.running) << at;
    }
    // The generator's fields as the model has them: every other byte of the
    // record (the parameters) and of memory stays.
    static std::vector<ChangedBytes> Rows(const Model& m) {
        return {At8(kEnv + kEnvPhase, m.phase),
                At32(kEnv + kEnvLevel, static_cast<u32>(m.level)),
                At32(kEnv + kEnvTicks, static_cast<u32>(m.ticks)),
                At32(kEnv + kEnvStep, static_cast<u32>(m.step)),
                At8(kEnv + kEnvRunning, m.running),
                At8(kEnv + kEnvTarget, m.target)};
    }
    // Every store to the generator's fields has the field's width: a phase stored as a halfword over the
    // target that a ramp then writes shows only here.
    static void Widths(MemoryWatch& watch) {
        const std::map<u32, u32> widths = {{kEnv + kEnvPhase, 1}, {kEnv + kEnvTarget, 1}, {kEnv + kEnvRunning, 1},
                                           {kEnv + kEnvLevel, 4}, {kEnv + kEnvStep, 4},   {kEnv + kEnvTicks, 4}};
        watch.ExpectFieldWidths([&widths](u32 address) {
            const auto it = widths.find(address);
            return it == widths.end() ? 0u : it->second;
        });
    }
    // Start, `held` ticks, release, then ticks until it has finished; the
    // start, the release and every tick that moves to another phase seen whole.
    void Run(Model m, int held, const char* what) {
        // A target left from an earlier note, beside the phase byte every step stores.
        m.target = 0x5A;
        Plant(m);
        {
            MemoryWatch watch = WatchMemory();
            Call(SndEnvStart_routine, {kEnv});
            m.Start();
            watch.ExpectChanges(Rows(m));
            Widths(watch);
        }
        Same(m, std::string(what) + " at the start");
        for (int t = 0; t < held + 200; t++) {
            SCOPED_TRACE(testing::Message() << what << " tick " << t);
            if (t == held) {
                MemoryWatch watch = WatchMemory();
                Call(SndEnvRelease_routine, {kEnv});
                m.Release();
                watch.ExpectChanges(Rows(m));
                Widths(watch);
            }
            Model next = m;
            next.Step();
            std::optional<MemoryWatch> watch;
            if (next.phase != m.phase) watch.emplace(*nds);
            const u32 level = Call(SndEnvStep_routine, {kEnv}).r0;
            const u32 expected = m.Step();
            if (watch) watch->ExpectChanges(Rows(m)), Widths(*watch);
            ASSERT_EQ(level, expected) << what << " tick " << t;
            ASSERT_LE(level, 127u) << what;
            Same(m, std::string(what) + " tick " + std::to_string(t));
            if (m.phase == kPhaseDone) return;
        }
        ADD_FAILURE() << what << " never finished";
    }
};

TEST_F(EnvelopeTest, PhasesFollowTheModel) {
    // clang-format off
    struct Case {
        const char* what;
        Model m;
        int held;
    } cases[] = {
        // mode, time scale, start level, attack, hold, decay, sustain level, sustain fade, release
        {"attack, hold, decay, fade", {1, 0, 20, 10, 3, 8, 96, 12, 9}, 80},
        {"released during the attack", {1, 0, 0, 40, 3, 8, 64, 12, 9}, 20},
        {"a start level past the byte's sign bit, taken unsigned", {1, 0, 0xC0, 10, 3, 8, 96, 12, 9}, 80},
        {"a time scale", {1, 3, 0, 5, 2, 6, 100, 7, 4}, 60},
        {"no attack: hold first", {1, 0, 0, 0, 4, 5, 40, 6, 0}, 30},
        {"no attack, no hold: decay first", {1, 0, 0, 0, 0, 6, 70, 5, 0}, 30},
        {"only a fade, from full level", {1, 0, 0, 0, 0, 0, 0, 9, 0}, 40},
        {"nothing: a ramp of the index-0 time to 0", {1, 0, 0, 0, 0, 0, 127, 0, 0}, 10},
        {"decay 0 after the hold jumps to the sustain level and holds it", {1, 0, 0, 3, 2, 0, 110, 0, 0}, 40},
        {"a sustain that never ends", {1, 0, 0, 2, 0, 4, 100, 127, 0}, 60},
        {"an endless release is still running", {1, 0, 0, 2, 0, 0, 90, 0, 0}, 5},
    };
    // clang-format on
    for (const Case& c : cases) {
        if (std::string(c.what) == "an endless release is still running") {
            // Index 127: step 0 for 0x7FFFFFFF ticks; the target byte is not written.
            Model m = c.m;
            m.release = 127;
            Plant(m);
            Call(SndEnvStart_routine, {kEnv});
            for (int t = 0; t < 10; t++) Call(SndEnvStep_routine, {kEnv});
            Put8(kEnv + kEnvTarget, 0x55);
            Call(SndEnvRelease_routine, {kEnv});
            EXPECT_EQ(Peek32(kEnv + kEnvTicks), 0x7FFFFFFFu);
            EXPECT_EQ(Peek32(kEnv + kEnvStep), 0u);
            EXPECT_EQ(Peek8(kEnv + kEnvTarget), 0x55u);
            for (int t = 0; t < 50; t++) EXPECT_EQ(Call(SndEnvStep_routine, {kEnv}).r0, 90u); // the sustain level
            continue;
        }
        Run(c.m, c.held, c.what);
    }
    // A tick of 1001 microseconds: the release time in microseconds divided
    // by it, rounded down (1000 / 1001 is no tick at all).
    const struct { u32 scale, ticks; } slow[] = {{1, 0}, {0, 1}};
    for (const auto& c : slow) {
        SCOPED_TRACE(testing::Message() << "time scale " << c.scale);
        Model m;
        m.scale = c.scale, m.attack = 5, m.release = 1;
        Plant(m);
        Put8(kEnv + kEnvRelease + 1, 0x5A); // a byte not read, beside the release time
        Call(SndEnvStart_routine, {kEnv});
        Put16(kTickBlock + kTickLength, 1001);
        Put8(kEnv + kEnvTarget, 0x55);
        const u32 level = Peek32(kEnv + kEnvLevel);
        MemoryWatch watch = WatchMemory();
        Call(SndEnvRelease_routine, {kEnv});
        watch.ExpectChanges({At8(kEnv + kEnvPhase, kPhaseRelease), At8(kEnv + kEnvTarget, 0),
                             At32(kEnv + kEnvTicks, c.ticks),
                             At32(kEnv + kEnvStep, c.ticks ? static_cast<u32>(-static_cast<s32>(level)) : 0)});
        Put16(kTickBlock + kTickLength, kTickMicroseconds);
    }
}

// A sustain level past the byte's sign bit is a negative level: the ramps toward it and the jump to it
// take it signed, and the level byte returned is negative too.
TEST_F(EnvelopeTest, ANegativeSustainLevelIsSigned) {
    struct Case {
        const char* what;
        u32 hold, decay, fade, phase; // phase 0: a start, else a tick at the end of that phase
        u32 target = 0x60;
    } cases[] = {
        {"a start without attack or hold ramps down to it", 0, 4, 0, 0},
        {"the hold's end ramps down to it", 3, 4, 5, kPhaseHold},
        {"the hold's end without decay jumps to it", 3, 0, 0, kPhaseHold},
        {"the attack's end without hold jumps to it", 0, 0, 6, kPhaseAttack},
        // The ramp down to it left its byte as the target: the decay's end takes that byte unsigned.
        {"the decay's end sets the level from the target byte", 0, 4, 5, kPhaseDecay, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        m.hold = c.hold, m.decay = c.decay, m.fade = c.fade, m.sustain = -16, m.release = 2;
        m.target = c.target;
        Plant(m);
        Put8(kEnv + kEnvSustain, 0xF0);
        u32 result = 0, expected = 0;
        if (c.phase == 0) {
            MemoryWatch watch = WatchMemory();
            Call(SndEnvStart_routine, {kEnv});
            m.Start();
            watch.ExpectChanges(Rows(m));
            Widths(watch);
        } else {
            m.phase = c.phase, m.level = 0x20000000, m.step = 0x1234, m.ticks = 0, m.running = 1;
            Put8(kEnv + kEnvPhase, m.phase), Plant32(kEnv + kEnvLevel, static_cast<u32>(m.level));
            Plant32(kEnv + kEnvStep, static_cast<u32>(m.step)), Plant32(kEnv + kEnvTicks, 0);
            Put8(kEnv + kEnvRunning, 1);
            MemoryWatch watch = WatchMemory();
            result = Call(SndEnvStep_routine, {kEnv}).r0;
            expected = m.Step();
            watch.ExpectChanges(Rows(m));
            Widths(watch);
        }
        EXPECT_EQ(result, expected);
    }
}

TEST_F(EnvelopeTest, FixedLevelsResetsAndTheLevelCeiling) {
    // Without an envelope: full level, unless the manager fixed one.
    Model m;
    m.mode = 0;
    Plant(m);
    Put8(kEnv + kEnvPhase, kPhaseHeld);
    Put8(kEnv + kEnvTarget, 0x5A); // beside the phase byte: read and stored alone
    {
        MemoryWatch watch = WatchMemory();
        Call(SndEnvStart_routine, {kEnv});
        watch.ExpectChanges({At8(kEnv + kEnvPhase, kPhaseOff), At32(kEnv + kEnvLevel, kFullLevel)});
    }
    Put8(kEnv + kEnvMode, 0x33), Plant32(kEnv + kEnvTicks, 0x44);
    CallChanging(SndEnvSetFixed_routine, {kEnv, kLevelCeiling},
                 {At8(kEnv + kEnvMode, 0), At8(kEnv + kEnvPhase, kPhaseFixed), At32(kEnv + kEnvLevel, kLevelCeiling),
                  At32(kEnv + kEnvTicks, 0), At8(kEnv + kEnvRunning, 1)});
    EXPECT_EQ(Peek8(kEnv + kEnvPhase), kPhaseFixed);
    EXPECT_EQ(Peek8(kEnv + kEnvRunning), 1u);
    Call(SndEnvStart_routine, {kEnv});
    EXPECT_EQ(Peek32(kEnv + kEnvLevel), kLevelCeiling) << "a fixed level stays";
    EXPECT_EQ(Call(SndEnvStep_routine, {kEnv}).r0, 127u);

    // The level is clamped at 0x3FFFFFFF (byte 127) and at 0.
    Put8(kEnv + kEnvPhase, kPhaseAttack);
    Plant32(kEnv + kEnvLevel, 0x3F000000), Plant32(kEnv + kEnvStep, 0x02000000), Plant32(kEnv + kEnvTicks, 5);
    {
        // A ramp tick moves the level and counts down; nothing else.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndEnvStep_routine, {kEnv}).r0, 127u);
        watch.ExpectChanges({At32(kEnv + kEnvLevel, kLevelCeiling), At32(kEnv + kEnvTicks, 4)});
    }
    Plant32(kEnv + kEnvStep, 0xC0000000); // a signed step
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndEnvStep_routine, {kEnv}).r0, 0u);
        watch.ExpectChanges({At32(kEnv + kEnvLevel, 0), At32(kEnv + kEnvTicks, 3)});
    }
    // A count past a halfword goes down as a word.
    Plant32(kEnv + kEnvStep, 0), Plant32(kEnv + kEnvTicks, 0x10000);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndEnvStep_routine, {kEnv}).r0, 0u);
        watch.ExpectChanges({watch.Kept(kEnv + kEnvLevel, 4), At32(kEnv + kEnvTicks, 0xFFFF)});
    }

    // A release in phase 0 does nothing; both resets clear phase, level,
    // ticks and the running flag; the first set-up clears the mode.
    PlantDistinct(kEnv, 32, 1);
    Put8(kEnv + kEnvPhase, kPhaseOff);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndEnvRelease_routine, {kEnv});
        watch.ExpectUnchanged();
    }
    for (u32 routine : {SndEnvReset_routine.address, SndEnvReset_at_02074F3C_routine.address}) {
        PlantDistinct(kEnv, 32, routine);
        MemoryWatch watch = WatchMemory();
        CallAt(routine, {kEnv});
        watch.ExpectChanges({At8(kEnv + kEnvPhase, 0), At32(kEnv + kEnvLevel, 0), At32(kEnv + kEnvTicks, 0),
                             At8(kEnv + kEnvRunning, 0)});
    }
    PlantDistinct(kEnv, 32, 2);
    MemoryWatch watch = WatchMemory();
    Call(SndEnvInit_routine, {kEnv});
    watch.ExpectChanges({At8(kEnv + kEnvMode, 0), At8(kEnv + kEnvPhase, 0), At32(kEnv + kEnvLevel, 0)});
}

TEST_F(EnvelopeTest, RampDividesTheTableTimeByTheTickLength) {
    // Table times past a word's and a halfword's sign bit, a tick length past its own: the
    // 32-bit time is divided unsigned, the scaled 16-bit one signed, each by the s16 tick length.
    struct Case {
        u32 scale, index, table, tickLength, target;
    } cases[] = {
        {0, 5, 0x00C00000, 1000, 0x40},   // 0x00C00000 x 1000 wraps to 0xEE000000: unsigned
        {0, 6, 0x00001234, 0xFC18, 0x7F}, // tick length -1000, read signed, divided unsigned
        {3, 9, 0x8001, 1000, 0x20},       // a u16 entry past its sign, times the scale 3
        {2, 11, 0x0105, 0xFC18, 0},       // ramping down to 0 over a negative tick length
        {0x85, 13, 0x0123, 1000, 0x10},   // a time scale past a byte's sign, read unsigned
        {0, 0, 0, 1000, 0x40},            // no time: no step
        {5, 127, 0x1234, 1000, 0x40},     // endless: the target stays
    };
    const u32 level = 0x12345678;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " index " << c.index);
        PlantDistinct(kEnv, 32);
        Put8(kEnv + kEnvTimeScale, c.scale), Plant32(kEnv + kEnvLevel, level);
        Put16(kTickBlock + kTickLength, c.tickLength);
        if (c.scale == 0)
            Plant32(kTime32 + 4 * c.index, c.table);
        else
            Put16(kTime16 + 2 * c.index, c.table);
        const s32 tick = static_cast<s16>(c.tickLength);
        std::vector<ChangedBytes> rows;
        std::vector<CallRow> calls;
        if (c.index == 127) {
            rows = {At32(kEnv + kEnvStep, 0), At32(kEnv + kEnvTicks, 0x7FFFFFFF)};
        } else {
            u32 ticks;
            if (c.scale == 0) {
                const u32 time = c.table * 1000u;
                ticks = time / static_cast<u32>(tick);
                calls.push_back({HookDivU32_routine.address, {time, static_cast<u32>(tick)}});
            } else {
                const u32 time = c.table * c.scale * 1000u;
                ticks = static_cast<u32>(static_cast<s32>(time) / tick);
                calls.push_back({HookDivS32_routine.address, {time, static_cast<u32>(tick)}});
            }
            u32 step = 0;
            if (ticks != 0) {
                const u32 distance = (c.target << 23) - level;
                step = static_cast<u32>(static_cast<s32>(distance) / static_cast<s32>(ticks));
                calls.push_back({HookDivS32_routine.address, {distance, ticks}});
            }
            rows = {At8(kEnv + kEnvTarget, c.target), At32(kEnv + kEnvTicks, ticks), At32(kEnv + kEnvStep, step)};
        }
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(SndEnvRamp_routine, {kEnv, c.target, c.index});
        watch.ExpectChanges(rows);
        ExpectCallList(calls);
    }
}

TEST_F(EnvelopeTest, OverrideBytesAppliedUpTo127) {
    PlantDistinct(kOverride, 20, 3);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndEnvOverrideReset_routine, {kOverride});
        watch.ExpectChanges({At8(kOverride, 0), {kOverride + 1, std::vector<u8>(15, 0xFF)}});
    }
    Put8(kOverride, 0x5A); // a flag left from before: the update writes it either way
    CallChanging(SndEnvOverrideUpdateFlag_routine, {kOverride}, {At8(kOverride, 0)});
    // Bytes 2 to 7 and 15 are not override bytes: setting them sets no flag.
    Put8(kOverride + 5, 3), Put8(kOverride + 15, 3);
    Put8(kOverride, 0x5A);
    CallChanging(SndEnvOverrideUpdateFlag_routine, {kOverride}, {At8(kOverride, 0)});
    Put8(kOverride + 9, 127);  // attack
    Put8(kOverride + 12, 128); // hold: not applied
    Put8(kOverride + 1, 2);    // time scale
    CallChanging(SndEnvOverrideUpdateFlag_routine, {kOverride}, {At8(kOverride, 1)});
    PlantDistinct(kEnv, 32, 4);
    MemoryWatch watch = WatchMemory();
    Call(SndEnvOverrideApply_routine, {kEnv, kOverride});
    watch.ExpectChanges({At8(kEnv + 1, 2), At8(kEnv + 9, 127)}); // the time scale and the attack
}

} // namespace
} // namespace envelope_test
