// The scene fades over modelled channels (direction and running state per
// channel): when each transition request re-arms a screen channel and when it
// completes, the blend weights and per-mode display writes of a running
// effect and its completion, the tint applier, the effect starters, the
// channels' start and the transition's busy test.
#include <map>
#include <sstream>

#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace fades_test {
namespace {
using namespace ov11test;
using namespace ov11scene;

constexpr u32 kPalA = 0x02104000, kPalB = 0x02104100, kTrans = 0x02104200, kTint = 0x02104300, kScreen0 = 0x02104400,
              kScreen1 = 0x02104500, kEffects = 0x02104600, kModes = 0x02104700, kTintObject = 0x02104800;

// Calls of a display routine as tuples of its arguments.
using Args = std::vector<std::vector<u32>>;

class SceneFadesTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        const u32 pools[][2] = {{0x022EA7EC, kPalA},    {0x022EA7F0, kPalB},    {0x022EA7F4, kTrans},
                                {0x022EA7F8, kTint},    {0x022EA7FC, kScreen0}, {0x022EA800, kScreen1},
                                {0x022EA804, kEffects}, {0x022EA808, kModes},   {0x022EA89C, kTintObject}};
        for (const auto& p : pools) Plant32(p[0], p[1]);
        PlantDistinct(kTrans, 0x14, 8); // each test plants the fields it means; the rest differ from them
        for (u32 field : {kTransRequestA, kTransRequestB, kTransRestartB}) Put8(kTrans + field, 0);
        Fill(kModes, 4, 0);
        running_.clear();
        direction_.clear();
        // Each query names one channel record: the tint, a screen or an effect slot, never a stray address.
        Fake(FadeVeneer_routine.address, [this](u32* r) {
            EXPECT_TRUE(IsChannel(r[0])) << std::hex << r[0];
            queries_.push_back({'V', r[0]});
            return running_[r[0]];
        });
        Fake(FadeDirection_routine.address, [this](u32* r) {
            EXPECT_TRUE(IsChannel(r[0])) << std::hex << r[0];
            queries_.push_back({'D', r[0]});
            return direction_[r[0]];
        });
        for (u32 a : {FadeUpdate_routine.address, FadeSetActiveB_routine.address, DispGridSet5_routine.address,
                      DispGridClear5_routine.address, DispGridSet10_routine.address, DispPairSet_routine.address,
                      DispScreenDefaults_routine.address, ObjRecVeneer1f2a0_routine.address,
                      DispSettingSetWord_routine.address})
            Spy(a);
        Ov11Double(DisplayLayersReset_routine.address);
    }
    // One frame whose whole effect is `rows` besides the tint's colour bytes (the tint applier's own tests
    // check them).
    void Update(const std::vector<ChangedBytes>& rows = {}) {
        ForgetCalls();
        queries_.clear();
        MemoryWatch watch = WatchMemory();
        Call(SceneFadesUpdate_routine, {});
        watch.ExpectChanges(watch.AsLeftWithin({{kTintObject + 0x2C, kTintObject + 0x30}}) + rows);
    }
    static bool IsChannel(u32 at) {
        return at == kTint || at == kScreen0 || at == kScreen1 ||
               (at >= kEffects && at < kModes && (at - kEffects) % kFadeRecSize == 0);
    }
    void Level(u32 fade, s32 level) { Put16(fade + kFadeLevel, static_cast<u32>(level)); }
    std::map<u32, u32> running_, direction_;
    // The channel queries of the last frame in order: 'V' running, 'D' direction.
    std::vector<std::pair<char, u32>> queries_;
};

TEST_F(SceneFadesTest, TransitionRequestsRearmTheirScreensUntilEveryChannelFinishes) {
    struct Case {
        u8 reqA, reqB, restart;
        u32 tintRun, dir0, run0, dir1, run1;
        u32 armed0, armed1;      // FadeSetActiveB on each screen channel
        u32 rowsMarked;          // bit r: DispGridSet5 over row r
        u8 reqAAfter, reqBAfter; // the requests afterwards
        // The channel queries in order: V running, D direction; of T the tint, 0 and 1 the screens.
        const char* asks;
    } cases[] = {
        // Request B: an unstarted screen is opened.
        {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, "VT D0 D1 V1 D1"},
        // Everything finished together: both requests end, both rows are cleared.
        {1, 1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, "VT D0 V0 D0 D1 V1 D1"},
        // ... also with the restart flag, which stays (neither screen headed up).
        {1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, "VT D0 V0 D0 D1 V1 D1"},
        // Screen 0 finished heading up: re-armed only with the restart flag.
        {0, 1, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 1, "VT D0 V0 D0 D1 V1 D1"},
        // Screen 1 finished heading up: re-armed without the flag.
        {0, 1, 0, 0, 1, 0, 2, 0, 0, 1, 2, 0, 1, "VT D0 V0 D0 D1 V1 D1"},
        // A running tint or screen keeps the request.
        {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, "VT D0 V0 D0 D1 V1 D1"},
        {0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, "VT D0 V0 D1 V1 D1"},
        {0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, "VT D0 V0 D0 D1 V1"},
        // Request A: screen 0 opened, screen 1 never consulted.
        {1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, "VT D0 V1"},
        {1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, "VT D0 V0 V1"},
        {1, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, "VT D0 V0 V1"},
        {1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, "VT D0 V0 V1"},
        {1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, "VT D0 V0 V1"},
    };
    Level(kTint, -100);
    Level(kScreen0, -0xC0); // below 0 and past a byte: a halfword read whole
    Level(kScreen1, -256);
    Plant32(kTrans + kTransArg, 0x80010019); // a whole word
    for (const Case& c : cases) {
        Put8(kTrans + kTransRequestA, c.reqA);
        Put8(kTrans + kTransRequestB, c.reqB);
        Put8(kTrans + kTransRestartB, c.restart);
        running_ = {{kTint, c.tintRun}, {kScreen0, c.run0}, {kScreen1, c.run1}};
        direction_ = {{kScreen0, c.dir0}, {kScreen1, c.dir1}};
        const std::string what = "A" + std::to_string(c.reqA) + " B" + std::to_string(c.reqB) + " restart" +
                                 std::to_string(c.restart) + " dirs " + std::to_string(c.dir0) +
                                 std::to_string(c.dir1);
        SCOPED_TRACE(what);
        Update({At8(kTrans + kTransRequestA, c.reqAAfter), At8(kTrans + kTransRequestB, c.reqBAfter)});
        // (channel, mode 1, the transition's argument), screen 0 before screen 1.
        Args armed(c.armed0, {kScreen0, 1, 0x80010019});
        armed.insert(armed.end(), c.armed1, {kScreen1, 1, 0x80010019});
        ExpectCallsTo(FadeSetActiveB_routine.address, armed);
        Args marks;
        for (u32 row = 0; row < 2; row++)
            if (c.rowsMarked & (1u << row))
                for (u32 col = 0; col < 5; col++) marks.push_back({col, row});
        ExpectCallsTo(DispGridSet5_routine.address, marks);
        EXPECT_EQ(Peek8(kTrans + kTransRequestA), c.reqAAfter) << what;
        EXPECT_EQ(Peek8(kTrans + kTransRequestB), c.reqBAfter) << what;
        const bool endedB = c.reqB && !c.reqBAfter;
        Args cleared; // both rows of cells, column by column
        for (u32 row = 0; endedB && row < 2; row++)
            for (u32 col = 0; col < 5; col++) cleared.push_back({col, row});
        ExpectCallsTo(DispGridClear5_routine.address, cleared);
        // Every frame shows each channel's level once.
        ExpectCallsTo(DispSettingSetWord_routine.address, Args{{0, 0xFFFFFF40}, {1, 0xFFFFFF00}});
        EXPECT_EQ(Peek8(kTintObject + 0x2F), 100u);
        ExpectCallsTo(FadeUpdate_routine.address, Args{{kPalA}, {kPalB}});
        // The tint is asked first. Under request B each screen is asked its direction, then (when it
        // started) whether it runs, then (when it stopped) its direction again; under request A screen 0
        // is asked its direction and, when it started, whether it runs, and screen 1 only whether it runs.
        std::vector<std::pair<char, u32>> asked;
        std::istringstream tokens(c.asks);
        for (std::string q; tokens >> q;) {
            ASSERT_TRUE(q.size() == 2 && (q[0] == 'V' || q[0] == 'D') && (q[1] == 'T' || q[1] == '0' || q[1] == '1'))
                << q;
            asked.push_back({q[0], q[1] == 'T' ? kTint : q[1] == '0' ? kScreen0 : kScreen1});
        }
        EXPECT_EQ(queries_, asked);
        // Each query (its channel record), by callee.
        Args running, directions;
        for (const auto& [q, channel] : asked) (q == 'V' ? running : directions).push_back({channel});
        ExpectCallsTo(FadeVeneer_routine.address, running);
        ExpectCallsTo(FadeDirection_routine.address, directions);
    }
}

TEST_F(SceneFadesTest, WithoutARequestEveryChannelIsSteppedAndShown) {
    Level(kTint, 0);
    Fill(kTintObject + 0x2C, 4, 0x11);
    running_ = {{kTint, 1}, {kScreen0, 1}, {kScreen1, 1}};
    Update();
    ExpectCallsTo(FadeVeneer_routine.address, Args{{kTint}, {kScreen0}, {kScreen1}});
    ExpectCallsTo(FadeUpdate_routine.address, Args{{kPalA}, {kPalB}});
    ExpectCallsTo(FadeSetActiveB_routine, {});
    EXPECT_EQ(Bytes(kTintObject + 0x2C, 4), std::vector<u8>(4, 0x11)) << "a level of 0 leaves the tint";
    ExpectCallsTo(ObjRecVeneer1f2a0_routine, {});
}

TEST_F(SceneFadesTest, ARunningEffectWritesTheBlendOfItsMode) {
    // Weights by level (mode 1 on screen 0).
    const s32 levels[][2] = {{0, 128}, {100, 128}, {-1, 127}, {-2, 127}, {-3, 126}, {-255, 0}, {-256, 0}};
    Put16(kModes, 1);
    running_[kEffects] = 1;
    for (const auto& l : levels) {
        SCOPED_TRACE(l[0]);
        Level(kEffects, l[0]);
        Update();
        const u32 w = static_cast<u32>(l[1]);
        ExpectCallsTo(DispPairSet_routine.address, Args{{w, 128 - w, 0}}); // (weight, rest, screen)
        // The transition channels, then the effect's own.
        ExpectCallsTo(FadeVeneer_routine, {{kTint}, {kScreen0}, {kScreen1}, {kEffects}});
    }
    // The writes of each mode on screen 1 at level -56 (weight 100).
    Put16(kModes, 0);
    running_[kEffects + kFadeRecSize] = 1;
    Level(kEffects + kFadeRecSize, -56);
    struct Case {
        u32 mode;
        Args grid, pair;
    } cases[] = {
        {1, {{2, 1, 1}, {3, 2, 1}, {4, 2, 1}}, {{100, 28, 1}}},
        {3, {{2, 1, 1}, {3, 2, 1}, {4, 2, 1}}, {{100, 28, 1}}},
        {2, {{3, 1, 1}, {2, 2, 1}, {4, 2, 1}}, {{100, 28, 1}}},
        {4, {{3, 1, 1}, {2, 2, 1}, {4, 2, 1}}, {{100, 28, 1}}},
        {5, {{2, 2, 1}, {3, 2, 1}, {4, 2, 1}}, {{100, 28, 1}}},
        {6, {{2, 1, 1}, {3, 2, 1}, {4, 2, 1}}, {{100, 128, 1}}},
        {7, {{3, 1, 1}, {2, 2, 1}, {4, 2, 1}}, {{100, 128, 1}}},
        {8, {{2, 2, 1}, {3, 2, 1}, {4, 2, 1}}, {{100, 128, 1}}},
        {9, {{2, 1, 1}, {3, 2, 1}, {4, 2, 1}}, {{50, 128, 1}}},
        {10, {{2, 1, 1}, {3, 2, 1}, {4, 2, 1}}, {{50, 128, 1}}},
        {11, {}, {}},
        {0xFFFF, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Put16(kModes + 2, c.mode);
        Update();
        ExpectCallsTo(FadeVeneer_routine, {{kTint}, {kScreen0}, {kScreen1}, {kEffects + kFadeRecSize}});
        ExpectCallsTo(DispGridSet10_routine.address, c.grid);
        ExpectCallsTo(DispPairSet_routine.address, c.pair);
        ExpectCallsTo(DispGridClear5_routine.address, Args{{2, 1}, {3, 1}});
        ExpectCallsTo(DispScreenDefaults_routine.address, Args{{1}});
        EXPECT_EQ(Peek16(kModes + 2), c.mode) << "a running effect keeps its mode";
    }
}

TEST_F(SceneFadesTest, AFinishedEffectRunsItsCompletionOnceAndEnds) {
    struct Case {
        u32 mode;
        s32 level;
        u32 resets, mark; // DisplayLayersReset calls, DispGridSet5 column (0 none)
        bool pair;        // DispPairSet(0, 128)
    } cases[] = {
        {1, 0, 1, 3, false},   {2, 0, 1, 2, false},  {3, -1, 1, 2, false}, {3, 0, 1, 0, false},
        {4, -1, 1, 3, false},  {4, 5, 1, 0, false},  {5, -1, 0, 0, false}, {8, -1, 0, 0, false},
        {10, -1, 0, 0, false}, {6, -1, 1, 2, false}, {6, 0, 0, 0, false},  {7, -256, 1, 3, false},
        {7, 1, 0, 0, false},   {9, -1, 0, 0, true},  {11, 0, 1, 0, false}, {0x8000, -5, 1, 0, false},
    };
    for (const Case& c : cases) {
        Put16(kModes + 2, c.mode);
        Level(kEffects + kFadeRecSize, c.level);
        running_[kEffects + kFadeRecSize] = 0;
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.level);
        Update({At16(kModes + 2, 0)});
        ExpectCallsTo(DisplayLayersReset_routine.address, Args(c.resets, {1}));
        ExpectCallsTo(DispGridSet5_routine.address, c.mark ? Args{{c.mark, 1}} : Args{});
        ExpectCallsTo(DispPairSet_routine.address, c.pair ? Args{{0, 128, 1}} : Args{});
        EXPECT_EQ(Peek16(kModes + 2), 0u);
        Update();
        ExpectCallsTo(DisplayLayersReset_routine, {});                        // ended
        ExpectCallsTo(FadeVeneer_routine, {{kTint}, {kScreen0}, {kScreen1}}); // only the transition channels
    }
    // Screen 0's effect finishing beside screen 1's running one: only its own mode halfword is cleared.
    Put16(kModes, 1);
    Level(kEffects, 0);
    running_[kEffects] = 0;
    Put16(kModes + 2, 2);
    running_[kEffects + kFadeRecSize] = 1;
    Update({At16(kModes, 0)});
    EXPECT_EQ(Peek16(kModes + 2), 2u);
}

TEST_F(SceneFadesTest, TheTintShowsWhiteAboveAndBlackBelowZero) {
    struct Case {
        s32 level;
        std::vector<u8> bytes;
    } cases[] = {
        {1, {255, 255, 255, 1}},       {-1, {0, 0, 0, 1}},
        {255, {255, 255, 255, 255}},   {256, {255, 255, 255, 255}},
        {300, {255, 255, 255, 255}},   {-256, {0, 0, 0, 255}},
        {-300, {0, 0, 0, 255}},        {-128, {0, 0, 0, 128}},
        {0x10001, {255, 255, 255, 1}}, {0x10000, {}}, // the level is the low halfword
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ForgetCalls();
        Poison(kTintObject, 0x40);
        MemoryWatch diff = WatchMemory();
        Call(SceneTintApply_routine, {static_cast<u32>(c.level)});
        if (c.bytes.empty()) {
            diff.ExpectUnchanged();
            ExpectCallsTo(ObjRecVeneer1f2a0_routine, {});
            continue;
        }
        diff.ExpectChanges({{kTintObject + 0x2C, c.bytes}});
        ExpectCallsTo(ObjRecVeneer1f2a0_routine.address, Args{{kTintObject}});
    }
}

class EffectStartTest : public SceneFadesTest {
protected:
    void SetUp() override {
        SceneFadesTest::SetUp();
        for (u32 pool : {0x022E9E24u, 0x022E9E6Cu, 0x022E9EB4u, 0x022E9EF8u}) Plant32(pool, kModes);
        for (u32 pool : {0x022E9E28u, 0x022E9E70u, 0x022E9EB8u, 0x022E9EF4u}) Plant32(pool, kEffects);
        for (u32 a : {FadeSetActiveA_routine.address, FadeToNormalHold_routine.address, FadeRange_routine.address})
            Spy(a);
    }
};

TEST_F(EffectStartTest, EachStarterStoresTheModeAndArmsTheScreensChannel) {
    const u32 f1 = kEffects + kFadeRecSize;
    const u32 a = FadeSetActiveA_routine.address, b = FadeSetActiveB_routine.address,
              hold = FadeToNormalHold_routine.address, range = FadeRange_routine.address;
    struct Case {
        const fen::Routine* routine;
        u32 screen, argument;
        std::vector<u32> callees;
        Args args;
    } cases[] = {
        {&ScreenEffectStart1_routine, 1, 40, {b, a}, {{f1, 1, 0}, {f1, 40}}},
        {&ScreenEffectStart2_routine, 1, 40, {a, b}, {{f1, 0}, {f1, 1, 40}}},
        {&ScreenEffectStart3_routine, 0, 40, {b, hold}, {{kEffects, 1, 0}, {kEffects, 40}}},
        {&ScreenEffectSetLevel_routine, 1, 256, {range}, {{f1, 0, 0, 0}}},
        {&ScreenEffectSetLevel_routine, 1, 0, {range}, {{f1, 0, 0xFFFFFF00, 0xFFFFFF00}}},
        {&ScreenEffectSetLevel_routine, 0, 0x10080, {range}, {{kEffects, 0, 0xFFFFFF80, 0xFFFFFF80}}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Poison(kModes, 8);
        MemoryWatch diff = WatchMemory();
        Call(*c.routine, {c.screen, 0x10007, c.argument});
        diff.ExpectChanges({At16(kModes + 2 * c.screen, 7)});
        std::vector<fentest::CallRow> want;
        for (size_t i = 0; i < c.callees.size(); i++) want.push_back({c.callees[i], c.args.at(i)});
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        ExpectCallList(want);
    }
}

class FadesStartAndBusyTest : public Ov11Test {};

TEST_F(FadesStartAndBusyTest, TheTintStartsFromScreenOnesLevelOnTheWideEntry) {
    constexpr u32 kSecond = 0x02104900;
    Plant32(0x022E9A6C, kTrans);
    Plant32(0x022E9A70, kTint);
    Plant32(0x022E9A74, kSecond);
    Spy(FadeStart_routine.address);
    Ov11Double(SceneTintApply_routine.address);
    Put16(kTint + kFadeLevel, 0xFFC0);
    struct Case {
        u32 kind, setting, preset;
    } cases[] = {{2, 256, 2}, {2, 0, 1}, {2, 5, 0}, {2, 0xFFFFFF00, 0}, {1, 256, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(kTrans + kTransScreenKind, c.kind);
        Returns(DispSettingGetWord_routine.address, c.setting);
        CallChanging(SceneFadesStart_routine, {}, {});
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.setting);
        ExpectCallsTo(FadeStart_routine, {{kTint, c.preset}, {kSecond, 0}}); // (fade, mode)
        ExpectCallsTo(DispSettingGetWord_routine,
                      c.kind == 2 ? std::vector<ArgList>{{1}} : std::vector<ArgList>{}); // screen 1's level word
        ExpectCallsTo(SceneTintApply_routine, {{0xFFFFFFC0}});
    }
}

TEST_F(FadesStartAndBusyTest, TheTransitionIsBusyWhileARequestWaitsOrAChannelRuns) {
    constexpr u32 kFirst = 0x02104900, kSecond = 0x02104A00;
    Plant32(0x022E9F3C, kTrans);
    Plant32(0x022E9F40, kFirst);
    Plant32(0x022E9F44, kSecond);
    struct Case {
        u8 reqA, reqB;
        u32 first, second, busy;
    } cases[] = {{1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 2, 0, 1}, {0, 0, 0, 5, 1}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        PlantDistinct(kTrans, 4, 9); // the bytes beside the two request bytes set: each request is a byte
        Put8(kTrans + kTransRequestA, c.reqA);
        Put8(kTrans + kTransRequestB, c.reqB);
        Plant32(kFirst + kFadeState, c.first);
        Plant32(kSecond + kFadeState, c.second);
        EXPECT_EQ(CallChanging(SceneFadesBusy_routine, {}, {}), c.busy);
    }
}

} // namespace
} // namespace fades_test
