// Fades: frame-by-frame level ramps from hand-computed tables, the effect
// each level installs into the attached work records, the end rules of the
// colour effects, and the pool-routed veneers.
#include "game/main/display/tests/video_memory_test.h"

namespace fade_test {
namespace {

using namespace d2test;

constexpr u32 kFade = 0x02100000, kColour = 0x02100100, kWork = 0x02100200, kBuf = 0x02100300;
constexpr u32 kStartLevels = 0x02180000, kTargets = 0x02180020, kRampStates = 0x02180040;
constexpr u32 kAttach = 0x02310000, kDetach = 0x02310010, kActiveA = 0x02310020, kActiveB = 0x02310030,
              kVeneer = 0x02310040, kVeneerB = 0x02310050;

// The list setter a double saw: its level and the effect colour it was given.
struct Installed {
    u32 routine, head, level, colour;
};
std::vector<Installed> installed;
template <u32 kAddress>
void ListSpy() {
    const u32* r = recomp.regs;
    installed.push_back({kAddress, r[0], r[1], 0});
    u32 colour = 0;
    if (kAddress != PaletteListSetDarken_routine.address)
        for (u32 i = 0; i < 4; i++) colour |= static_cast<u32>(RecompRead8(r[2] + i)) << (8 * i);
    installed.back().colour = colour;
    fen::ReturnToLr();
}
// Attach stand-in: links the record right behind the head.
void AttachBehindHead() {
    const u32* r = recomp.regs;
    const u32 head = r[0], work = r[1], next = RecompRead32(head + 36);
    RecompWrite32(work + 36, next);
    RecompWrite32(work + 32, head);
    if (next) RecompWrite32(next + 32, work);
    RecompWrite32(head + 36, work);
    LogCall(kAttach);
    fen::ReturnToLr();
}

class FadeTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        installed.clear();
        // Mode 0 normal, 1 toward black, 2 toward the full colour effect.
        const s16 starts[] = {0, -256, 256}, targets[] = {0, -256, 256};
        const u32 states[] = {1, 3, 2};
        for (u32 m = 0; m < 3; m++) {
            Put16(kStartLevels + 2 * m, static_cast<u16>(starts[m]));
            Put16(kTargets + 2 * m, static_cast<u16>(targets[m]));
            Plant32(kRampStates + 4 * m, states[m]);
        }
        Plant32(0x0200B904, kStartLevels);
        Plant32(0x0200BA00, kTargets);
        Plant32(0x0200BA04, kRampStates);
        for (auto [pool, target] : {std::pair{0x0200B914u, kAttach},
                                    {0x0200B924u, kDetach},
                                    {0x0200BB70u, kActiveA},
                                    {0x0200BB84u, kActiveB},
                                    {0x0200BC5Cu, kVeneer},
                                    {0x0200C01Cu, kVeneerB}})
            Plant32(pool, target);
    }
    void SpyOnLists() {
        Double(PaletteListSetDarken_routine.address, ListSpy<PaletteListSetDarken_routine.address>);
        Double(PaletteListSetBlend_routine.address, ListSpy<PaletteListSetBlend_routine.address>);
        Double(PaletteListSetFill_routine.address, ListSpy<PaletteListSetFill_routine.address>);
        Double(PaletteListSetTint_routine.address, ListSpy<PaletteListSetTint_routine.address>);
        Double(PaletteListSetMultiply_routine.address, ListSpy<PaletteListSetMultiply_routine.address>);
    }
    // The fade's words (effect, state, frame counts, list) and halfwords (target, delta, level) at their
    // widths: an idle state or no effect stored a halfword wide over a small one leaves the same bytes.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a < kFade || a >= kFade + 32) return 0;
            const u32 at = a - kFade;
            return at < 16 || at == 28 ? (at % 4 == 0 ? 4 : 0) : at <= 20 && at % 2 == 0 ? 2 : 0;
        });
    }
    s32 Level() { return static_cast<s16>(Peek16(kFade + 20)); }
    u32 State() { return Peek32(kFade + 4); }
    // Fade fields: effect, state, remaining, total, target, delta, level.
    void Set(u32 effect, u32 state, u32 remaining, u32 total, s32 target, s32 delta, s32 level) {
        Plant32(kFade + 0, effect);
        Plant32(kFade + 4, state);
        Plant32(kFade + 8, remaining);
        Plant32(kFade + 12, total);
        Put16(kFade + 16, static_cast<u16>(target));
        Put16(kFade + 18, static_cast<u16>(delta));
        Put16(kFade + 20, static_cast<u16>(level));
    }
    // A record whose every field differs, at `level`: a store to the wrong field or of the wrong width shows.
    void Distinct(s32 level, u32 seed) {
        PlantDistinct(kFade, 28, seed);
        Put16(kFade + 20, static_cast<u16>(level));
    }
    // The fields a ramp's start sets: state, both frame counts, target and delta.
    static std::vector<ChangedBytes> RampFields(u32 state, u32 frames, s32 target, u32 delta) {
        return {At32(kFade + 4, state), At32(kFade + 8, frames), At32(kFade + 12, frames),
                At16(kFade + 16, static_cast<u32>(target)), At16(kFade + 18, delta)};
    }
    // Levels after each FadeStep until it returns 0 (at most `limit` steps).
    std::vector<s32> Ramp(u32 limit) {
        std::vector<s32> levels;
        for (u32 i = 0; i < limit && Call(FadeStep_routine, {kFade}).r0 == 1; i++) levels.push_back(Level());
        return levels;
    }
};

TEST_F(FadeTest, RampsFollowHandComputedLevelTables) {
    struct Case {
        const char* what;
        s32 startLevel;
        const fen::Routine* starter;
        std::vector<u32> args;
        u32 state, delta, total;
        std::vector<s32> levels;
    };
    const Case cases[] = {
        {"normal from black over 10",
         -256,
         &FadeToNormal_routine,
         {kFade, 10},
         2,
         256,
         10,
         {-230, -204, -179, -153, -128, -102, -76, -51, -25, 0}},
        {"normal from +100 over 3", 100, &FadeToNormal_routine, {kFade, 3}, 3, 100, 3, {66, 33, 0}},
        {"to black over 4", 0, &FadeToMode_routine, {kFade, 1, 4}, 3, 256, 4, {-64, -128, -192, -256}},
        {"to full colour over 4", 0, &FadeToMode_routine, {kFade, 2, 4}, 2, 256, 4, {64, 128, 192, 256}},
        {"to black from -100 over 3", -100, &FadeToMode_routine, {kFade, 1, 3}, 3, 156, 3, {-152, -204, -256}},
        {"range -256 to 0 over 4",
         77,
         &FadeRange_routine,
         {kFade, 4, static_cast<u32>(-256), 0},
         2,
         256,
         4,
         {-192, -128, -64, 0}},
        {"range 100 to -20 over 3",
         0,
         &FadeRange_routine,
         {kFade, 3, 100, static_cast<u32>(-20)},
         3,
         120,
         3,
         {60, 20, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Distinct(c.startLevel, 1);
        std::vector<u32> a = c.args;
        MemoryWatch watch = WatchMemory();
        if (a.size() == 2)
            Call(*c.starter, {a[0], a[1]});
        else if (a.size() == 3)
            Call(*c.starter, {a[0], a[1], a[2]});
        else
            Call(*c.starter, {a[0], a[1], a[2], a[3]});
        std::vector<ChangedBytes> changes = RampFields(c.state, c.total, c.levels.back(), c.delta);
        // A range is a darkening from its first level.
        if (a.size() == 4) changes.insert(changes.end(), {At32(kFade + 0, 1), At16(kFade + 20, a[2])});
        watch.ExpectChanges(changes);
        EXPECT_EQ(Ramp(40), c.levels);
        EXPECT_EQ(State(), 0u);
    }
    // A ramp of more frames than a halfword holds: each step's part is of the whole total
    // (256 - 256 * 0x10000 / 0x10002 = 1).
    Set(0, 2, 0x10001, 0x10002, 256, 256, 0);
    EXPECT_EQ(Call(FadeStep_routine, {kFade}).r0, 1u);
    EXPECT_EQ(Level(), 1);
    EXPECT_EQ(Peek32(kFade + 8), 0x10000u);
    EXPECT_EQ(State(), 2u);
}

// No frames, or nothing to do: the level is set at once and shown one frame.
TEST_F(FadeTest, StartersSetTheLevelAtOnceWithoutFramesOrDistance) {
    struct Case {
        const char* what;
        s32 startLevel;
        const fen::Routine* starter;
        u32 a1, a2;
        s32 level;
    };
    const Case cases[] = {
        {"normal, 0 frames", -256, &FadeToNormal_routine, 0, 0, 0},
        {"normal, already there", 0, &FadeToNormal_routine, 12, 0, 0},
        {"mode 2, 0 frames", 0, &FadeToMode_routine, 2, 0, 256},
        {"mode 1, already there", -256, &FadeToMode_routine, 1, 12, -256},
        {"hold, 0 frames", 90, &FadeToNormalHold_routine, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Distinct(c.startLevel, 2);
        MemoryWatch watch = WatchMemory();
        Call(*c.starter, {kFade, c.a1, c.a2});
        std::vector<ChangedBytes> changes = {At32(kFade + 4, 1), At32(kFade + 8, 0), At32(kFade + 12, 0),
                                             At16(kFade + 16, static_cast<u32>(c.level)),
                                             At16(kFade + 20, static_cast<u32>(c.level))};
        if (c.starter == &FadeToNormalHold_routine) changes.push_back(At32(kFade + 0, 1)); // a darkening
        watch.ExpectChanges(changes);
        EXPECT_EQ(CallChanging(FadeIsActive_routine, {kFade}, {}), 1u);
        EXPECT_EQ(Ramp(5), std::vector<s32>{c.level});
        EXPECT_EQ(CallChanging(FadeIsActive_routine, {kFade}, {}), 0u);
    }
    // The state is a whole word: one set only in its high half is still a running fade.
    Plant32(kFade + 4, 0x00010000);
    EXPECT_EQ(CallChanging(FadeIsActive_routine, {kFade}, {}), 1u);
}

TEST_F(FadeTest, NegativeFrameCountsMeanThirtyFrames) {
    Distinct(-256, 11);
    MemoryWatch normal = WatchMemory();
    Call(FadeToNormal_routine, {kFade, static_cast<u32>(-5)});
    normal.ExpectChanges(RampFields(2, 30, 0, 256));
    Distinct(0, 12);
    MemoryWatch mode = WatchMemory();
    Call(FadeToMode_routine, {kFade, 2, static_cast<u32>(-1)});
    mode.ExpectChanges(RampFields(2, 30, 256, 256));
    EXPECT_EQ(Ramp(40).size(), 30u);
    // A range from a negative level: the start is signed.
    Distinct(0x55, 13);
    MemoryWatch range = WatchMemory();
    Call(FadeRange_routine, {kFade, static_cast<u32>(-1), static_cast<u32>(-40), 10});
    std::vector<ChangedBytes> changes = RampFields(2, 30, 10, 50);
    changes.insert(changes.end(), {At32(kFade + 0, 1), At16(kFade + 20, 0xFFD8)});
    range.ExpectChanges(changes);
}

// Equal ends: shown once, but the frame count is kept; 0 frames leaves a
// ramp that reaches its target at the first step.
TEST_F(FadeTest, RangeSetsEffectLevelsAndKeepsTheFrameCount) {
    Distinct(200, 14);
    MemoryWatch equal = WatchMemory();
    Call(FadeRange_routine, {kFade, 5, 7, 7});
    equal.ExpectChanges({At32(kFade + 0, 1), At32(kFade + 4, 1), At32(kFade + 8, 5), At32(kFade + 12, 5),
                         At16(kFade + 16, 7), At16(kFade + 18, 0), At16(kFade + 20, 7)});
    MemoryWatch down = WatchMemory();
    Call(FadeRange_routine, {kFade, 0, 40, 10});
    down.ExpectChanges({At32(kFade + 0, 1), At32(kFade + 4, 3), At32(kFade + 8, 0), At32(kFade + 12, 0),
                        At16(kFade + 16, 10), At16(kFade + 18, 30), At16(kFade + 20, 40)});
    EXPECT_EQ(Ramp(5), std::vector<s32>{10});
}

// States 4 and 5 keep the target level on show after the ramp.
TEST_F(FadeTest, HoldingRampsKeepShowingTheTarget) {
    Distinct(-256, 15);
    {
        MemoryWatch watch = WatchMemory();
        Call(FadeToNormalHold_routine, {kFade, 2});
        std::vector<ChangedBytes> changes = RampFields(4, 2, 0, 256);
        changes.push_back(At32(kFade + 0, 1));
        watch.ExpectChanges(changes);
    }
    EXPECT_EQ(Ramp(5), (std::vector<s32>{-128, 0, 0, 0, 0}));
    EXPECT_EQ(State(), 4u);
    Distinct(60, 16);
    {
        MemoryWatch watch = WatchMemory();
        Call(FadeToNormalHold_routine, {kFade, 3});
        std::vector<ChangedBytes> changes = RampFields(5, 3, 0, 60);
        changes.push_back(At32(kFade + 0, 1));
        watch.ExpectChanges(changes);
    }
    EXPECT_EQ(Ramp(4), (std::vector<s32>{40, 20, 0, 0}));
    for (u32 state : {0u, 6u, 0xFFFFFFFFu}) {
        Distinct(10, 5);
        Plant32(kFade + 4, state);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FadeStep_routine, {kFade}).r0, 0u) << state;
        watch.ExpectUnchanged();
    }
    // One step on a distinct record: the count and the level alone, the state only where a ramp ends.
    struct Step {
        u32 state, remaining;
        s32 delta, level;
        u32 stateAfter;
    };
    const Step steps[] = {
        {2, 3, 256, -118, 2}, // target 10 - 256 * 2 / 4
        {3, 3, -3, 9, 3},     // -3 * 2 / 4 rounds toward zero: target - 1
        {4, 3, -3, 11, 4},    {5, 3, 256, 138, 5}, {2, 1, 256, 10, 0},
        {3, 0, 256, 10, 0},   {4, 1, 256, 10, 4},  {5, 1, 256, 10, 5},
    };
    for (const Step& c : steps) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " remaining " << c.remaining);
        Distinct(-200, 6);
        Plant32(kFade + 4, c.state), Plant32(kFade + 8, c.remaining), Plant32(kFade + 12, 4);
        Put16(kFade + 16, 10), Put16(kFade + 18, static_cast<u32>(c.delta));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FadeStep_routine, {kFade}).r0, 1u);
        std::vector<ChangedBytes> changes = {At32(kFade + 8, c.remaining - 1),
                                             At16(kFade + 20, static_cast<u32>(c.level))};
        if (c.stateAfter != c.state) changes.push_back(At32(kFade + 4, c.stateAfter));
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
    }
    // Shown once: back to idle, nothing else.
    Distinct(7, 7);
    Plant32(kFade + 4, 1);
    EXPECT_EQ(CallChanging(FadeStep_routine, {kFade}, {At32(kFade + 4, 0)}), 1u);
}

TEST_F(FadeTest, UpdateInstallsEachEffectWithItsLevelAndColour) {
    SpyOnLists();
    const u32 darken = PaletteListSetDarken_routine.address, blend = PaletteListSetBlend_routine.address,
              fill = PaletteListSetFill_routine.address, tint = PaletteListSetTint_routine.address,
              multiply = PaletteListSetMultiply_routine.address;
    const u32 own = 0x44332211, cold = 0xFFFF9090, warm = 0xFF80C0FF, white = 0xFFFFFFFF;
    struct Case {
        u32 effect;
        s32 level;
        u32 routine, passed, colour;
    };
    // clang-format off
    const Case cases[] = {
        {1, -100, darken, 156, 0},     {1, 0, darken, 256, 0},       {2, 64, blend, 192, own},
        {3, 64, fill, 64, own},        {4, 64, tint, 192, own},      {5, 64, multiply, 64, own},
        {6, 64, tint, 192, cold},      {7, 64, multiply, 64, cold},  {8, 64, tint, 192, warm},
        {9, 64, multiply, 64, warm},   {10, 64, blend, 208, white},  {10, 256, blend, 64, white},
        {10, -2, blend, 257, white},   {11, 64, blend, 48, white},   {11, 0, blend, 64, white},
        {11, 256, blend, 0, white},    {11, 258, blend, 0, white},   {11, 300, blend, 0xFFF5, white},
        {2, 300, blend, 0xFFD4, own},  {0, 64, 0, 0, 0},             {12, 64, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " level " << c.level);
        installed.clear();
        Set(c.effect, 1, 0, 0, c.level, 0, c.level);
        Put16(kFade + 22, 0x2211);
        Put16(kFade + 24, 0x4433);
        {
            // A shown-once level: the state ends; the rest of the record stays.
            MemoryWatch watch = WatchMemory();
            Call(FadeUpdate_routine, {kFade});
            watch.ExpectChanges({At32(kFade + 4, 0)});
            CheckStoreWidths(watch);
        }
        EXPECT_EQ(State(), 0u);
        if (!c.routine) {
            EXPECT_TRUE(installed.empty());
            continue;
        }
        ASSERT_EQ(installed.size(), 1u);
        EXPECT_EQ(installed[0].routine, c.routine);
        EXPECT_EQ(installed[0].head, kFade + 28);
        EXPECT_EQ(installed[0].level, c.passed);
        EXPECT_EQ(installed[0].colour, c.colour);
    }
}

// After a ramp has ended the colour effects that reached their far end are
// over; darkening and unknown effects stay.
TEST_F(FadeTest, UpdateEndsColourEffectsThatReachedTheirFarEnd) {
    SpyOnLists();
    struct Case {
        u32 effect;
        s32 level;
        u32 after;
    };
    // clang-format off
    const Case cases[] = {
        {2, 256, 0}, {2, 255, 2}, {4, 300, 0}, {6, 256, 0}, {8, 256, 0}, {10, 256, 0}, {10, 0, 10},
        {3, 0, 0},   {3, 1, 3},   {5, -4, 0},  {7, 0, 0},   {9, 0, 0},   {11, 0, 0},   {11, 256, 11},
        {1, 0, 1},   {1, -256, 1}, {12, 256, 12}, {12, 0, 12},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " level " << c.level);
        Distinct(c.level, 17);
        Plant32(kFade + 0, c.effect), Plant32(kFade + 4, 0);
        MemoryWatch watch = WatchMemory();
        Call(FadeUpdate_routine, {kFade});
        watch.ExpectChanges(c.after == c.effect ? std::vector<ChangedBytes>{}
                                                : std::vector<ChangedBytes>{At32(kFade + 0, c.after)});
        CheckStoreWidths(watch);
        EXPECT_EQ(Peek32(kFade + 0), c.after);
    }
    EXPECT_TRUE(installed.empty());
    // Nothing at all to do: not even a step. Darkening at rest is still stepped (and changes nothing).
    Through(FadeStep_routine.address, &FadeStep);
    Set(0, 0, 0, 0, 0, 0, 0);
    Plant32(kFade + 8, 7);
    size_t from = fentest::callLog.calls.size();
    CallChanging(FadeUpdate_routine, {kFade}, {});
    EXPECT_EQ(Peek32(kFade + 8), 7u);
    ExpectCallsTo(FadeStep_routine, {}, from);
    Set(1, 0, 7, 0, 0, 0, 0);
    from = fentest::callLog.calls.size();
    CallChanging(FadeUpdate_routine, {kFade}, {});
    ExpectCallsTo(FadeStep_routine, {{kFade}}, from);
    // An unknown effect still steps its level: one frame fewer, half way.
    Set(12, 2, 2, 2, 256, 256, 0);
    CallChanging(FadeUpdate_routine, {kFade}, {At32(kFade + 8, 1), At16(kFade + 20, 128)});
    EXPECT_EQ(Level(), 128);
    EXPECT_TRUE(installed.empty());
}

TEST_F(FadeTest, EffectApplyAndRevertRampToTheRightEnd) {
    struct Case {
        const fen::Routine* routine;
        u32 effect;
        s32 target;
        u32 state, delta = 128;
    };
    const Case cases[] = {
        {&FadeEffectApply_routine, 1, -256, 3, 384}, {&FadeEffectApply_routine, 2, 256, 2},
        {&FadeEffectApply_routine, 4, 256, 2},       {&FadeEffectApply_routine, 12, 256, 2},
        {&FadeEffectApply_routine, 3, 0, 3},         {&FadeEffectApply_routine, 11, 0, 3},
        {&FadeEffectRevert_routine, 3, 256, 2},      {&FadeEffectRevert_routine, 9, 256, 2},
        {&FadeEffectRevert_routine, 1, 0, 3},        {&FadeEffectRevert_routine, 2, 0, 3},
        {&FadeEffectRevert_routine, 10, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.routine->address << " effect " << c.effect);
        Distinct(128, 3);
        PlantBytes(kColour, {0x12, 0x34, 0x56, 0x78});
        MemoryWatch watch = WatchMemory();
        Call(*c.routine, {kFade, c.effect, 8, kColour});
        std::vector<ChangedBytes> changes = RampFields(c.state, 8, c.target, c.delta);
        changes.insert(changes.end(), {At32(kFade + 0, c.effect), At32(kFade + 22, 0x78563412)});
        watch.ExpectChanges(changes);
    }
}

TEST_F(FadeTest, StartStopAndQueries) {
    Distinct(9, 4);
    MemoryWatch watch = WatchMemory();
    Call(FadeStart_routine, {kFade, 1});
    // Mode 1's start level as target and level, shown once with no effect; the delta and colour stay.
    watch.ExpectChanges({At32(kFade + 0, 0), At32(kFade + 4, 1), At32(kFade + 8, 0), At32(kFade + 12, 0),
                         At16(kFade + 16, 0xFF00), At16(kFade + 20, 0xFF00)});

    for (u32 i = 28; i < 68; i += 4) Plant32(kFade + i, 0xFFFFFFFF);
    {
        // The list head as the list's own set-up leaves it; then mode 2's start.
        EXPECT_EQ(CallChanging(FadeDirection_routine, {kFade}, {}), 1u);
        MemoryWatch start = WatchMemory();
        Call(FadeStartWithLayer_routine, {kFade, 2});
        start.ExpectChanges(std::vector<ChangedBytes>{At32(kFade + 0, 0), At32(kFade + 4, 1), At32(kFade + 8, 0),
                                                      At32(kFade + 12, 0), At16(kFade + 16, 256),
                                                      At16(kFade + 20, 256)} +
                            start.AsLeftWithin({{kFade + 28, kFade + 68}}));
    }
    EXPECT_EQ(Peek32(kFade + 28 + 36), 0u);
    EXPECT_EQ(Level(), 256);
    EXPECT_EQ(Call(FadeDirection_routine, {kFade}).r0, 2u);

    // Stop cuts the list; the attached record keeps its effect.
    Double(kAttach, AttachBehindHead);
    Plant32(kWork + 20, 0x1234);
    calls.clear();
    CallChanging(FadeAttachWork_routine, {kFade, kWork},
                 {At32(kWork + 36, 0), At32(kWork + 32, kFade + 28), At32(kFade + 28 + 36, kWork)});
    ExpectCallList({{kAttach, {kFade + 28, kWork}}}); // (list head, record)
    EXPECT_EQ(Peek32(kFade + 28 + 36), kWork);
    Set(3, 2, 4, 4, 256, 256, 100);
    // Mode 0's start, and the list cut: both links of the head and of the record.
    CallChanging(FadeStop_routine, {kFade},
                 {At32(kFade + 0, 0), At32(kFade + 4, 1), At32(kFade + 8, 0), At32(kFade + 12, 0),
                  At16(kFade + 16, 0), At16(kFade + 20, 0), At32(kFade + 28 + 32, 0), At32(kFade + 28 + 36, 0),
                  At32(kWork + 32, 0), At32(kWork + 36, 0)});
    EXPECT_EQ(Peek32(kFade + 28 + 36), 0u);
    EXPECT_EQ(Peek32(kWork + 32), 0u);
    EXPECT_EQ(Peek32(kWork + 20), 0x1234u);
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(Call(FadeDirection_routine, {kFade}).r0, 0u);
}

TEST_F(FadeTest, VeneersContinueInTheirPoolRoutinesWithTheirRegisters) {
    for (u32 a : {kDetach, kActiveA, kActiveB, kVeneer, kVeneerB}) Spy(a);
    Distinct(0, 8);
    MemoryWatch watch = WatchMemory();
    Call(FadeDetachWork_routine, {kFade, kWork, 5, 6});
    watch.ExpectUnchanged();
    // The two starters mark the fade a darkening and nothing else.
    for (const fen::Routine* starter : {&FadeSetActiveA_routine, &FadeSetActiveB_routine}) {
        Distinct(0, 9);
        MemoryWatch active = WatchMemory();
        if (starter == &FadeSetActiveA_routine)
            Call(*starter, {kFade, 20, 7, 8});
        else
            Call(*starter, {kFade, 1, 20, 9});
        active.ExpectChanges({At32(kFade, 1)});
    }
    CallChanging(FadeVeneer_routine, {1, 2, 3, 4}, {});
    CallChanging(FadeVeneerB_routine, {kFade, 0x1111, 0xABCD1234, 4}, {});
    // A low half past its sign bit stays unsigned in r1.
    CallChanging(FadeVeneerB_routine, {kFade, 0x2222, 0x00018001, 4}, {});
    ExpectCallList({{kDetach, {kFade + 28, kWork, 5, 6}},
                    {kActiveA, {kFade, 20, 1, 8}},
                    {kActiveB, {kFade, 1, 20, 1}},
                    {kVeneer, {1, 2, 3, 4}},
                    {kVeneerB, {kFade, 0x1234, 0x1111, 0x12340000}},
                    {kVeneerB, {kFade, 0x8001, 0x2222, 0x80010000}}});
}

// A darkening fade over four frames on a real work record, frame by frame
// through the prepare phase: darken levels 192, 128, 64 and 0.
TEST_F(FadeTest, DarkeningFadeDimsThePaletteFrameByFrame) {
    Double(kAttach, AttachBehindHead);
    Plant32(0x0200A58C, PaletteStepPlain_routine.address);
    Plant32(0x0200A648, PaletteStepDarken_routine.address);
    Call(PaletteBufInit_routine, {kBuf, 0, 2, kPalette}, {0});
    Call(PaletteWorkInit_routine, {kWork, kBuf, 0, 2}, {0});
    PlantBytes(Peek32(kWork + 24), {200, 100, 50, 0, 200, 100, 50, 0});
    Call(FadeStartWithLayer_routine, {kFade, 0});
    Call(FadeAttachWork_routine, {kFade, kWork});
    Call(FadeEffectApply_routine, {kFade, 1, 4, kColour});
    const u16 want[] = {18 | 9 << 5 | 4 << 10, 12 | 6 << 5 | 3 << 10, 6 | 3 << 5 | 1 << 10, 0, 0};
    const u32 data = Peek32(kBuf + 16);
    for (u32 frame = 0; frame < 5; frame++) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(CallChanging(FadeIsActive_routine, {kFade}, {}), frame < 4 ? 1u : 0u);
        Call(FadeUpdate_routine, {kFade});
        Call(PaletteWorkApply_routine, {kWork});
        EXPECT_EQ(Peek16(data), want[frame]);
        EXPECT_EQ(Peek16(data + 2), want[frame]);
    }
    EXPECT_EQ(Peek32(kFade + 0), 1u) << "darkening stays installed";
}

} // namespace
} // namespace fade_test
