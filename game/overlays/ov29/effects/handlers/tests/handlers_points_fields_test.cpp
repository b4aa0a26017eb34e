// The point, field and status handlers without the hit, on the real points
// changes, status clear, count refill, stage and stack routines, the log's
// mute byte and the mode's random stream: the refusal on the user itself,
// the order of the steps, the kind byte pair repaired by 509 (the action
// tile's code as the real routine gives it), the restore of 423 with the log
// muted, and the random pick of 492 among the stages still below the top.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace handlers_points_fields_test {
namespace {
using namespace effect_fixture;

constexpr u32 kPoints = AdjustEntityPoints_routine.address, kClear = ApplyStatusSetterA_routine.address,
              kRefill = RefillDefInstCounts_routine.address, kQuiet = AddCurrentPoints_routine.address,
              kMute = SetLogMuteA_routine.address, kRaise24 = RaiseTargetHalfword24_routine.address,
              kRaise28 = RaiseTargetHalfword28_routine.address;
constexpr u32 kCandidates = 0x02266000, kTilePoints = 0x02266100;

class PointsFieldsTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        for (auto [routine, native] : std::initializer_list<std::pair<fen::Routine, void (*)()>>{
                 {AdjustEntityPoints_routine, &AdjustEntityPoints},
                 {ApplyStatusSetterA_routine, &ApplyStatusSetterA},
                 {RefillDefInstCounts_routine, &RefillDefInstCounts},
                 {AddCurrentPoints_routine, &AddCurrentPoints},
                 {RaiseTargetHalfword24_routine, &RaiseTargetHalfword24},
                 {RaiseTargetHalfword28_routine, &RaiseTargetHalfword28},
                 {StatusSetterForward_routine, &StatusSetterForward},
                 {SetStatusF5To1_routine, &SetStatusF5To1},
                 {ResetTargetHalfword2C_routine, &ResetTargetHalfword2C},
                 {StreamRandBelow_routine, &StreamRandBelow},
                 {LogMessageIfSeen_routine, &LogMessageIfSeen}})
            Real(routine, native);
        Ov29Through(kMute, &SetLogMuteA, [this](u32* r) { mutes.push_back(r[0]); });
        // The definitions' counts behind DefInstCount's words: no bonuses.
        Plant32(0x02013AC0, kDefDesc);
        for (u32 i = 0; i < 3; i++) Plant32(0x02013AC4 + 4 * i, kDefDesc + 0x20);
        PlantVariable(0x0232D3FC, 0xFFEC); // -20
        PlantVariable(0x0232D2E4, 25);
        PlantVariable(0x0232E3C8, 30);
        Plant32(0x0232E3CC, 2);
        Plant32(0x0232E808, 7);
        PlantVariable(0x0232DC4C, 0);
        PlantVariable(0x0232DC50, 1);
        PlantVariable(0x0232E2B0, 0);
        PlantVariable(0x0232E2B4, 1);
        PlantVariable(0x0232E730, 1);
        Plant32(0x0232DC44, kCandidates);
        Fill(kCandidates, 16, 0x77); // only the entries written are read
        Plant32(0x0232E07C, kTilePoints);
        PlantTexts({0x0232DC48, 0x0232E080});
        Put16(t + kDataBonusMax, 0); // the target's maximum is its base
        Forget();
    }
    std::vector<u32> mutes;
};

TEST_F(PointsFieldsTest, PointsOfTheGameData) {
    fentest::MemoryWatch own = WatchMemory();
    EXPECT_EQ(Run(EffectHandler449_routine), 1u);
    own.ExpectStores({});
    ExpectCallsTo(AdjustEntityPoints_routine.address,
                  std::vector<std::vector<u32>>{{user, target, 0xFFFFFFEC, 0, 1}});
}

TEST_F(PointsFieldsTest, PointsAndAClearOfStatusesButNotOnTheUserItself) {
    const struct {
        fen::Routine handler;
        u32 amount;
        bool refills;
    } cases[] = {{EffectHandler439_routine, 25, false}, {Ov29EffectHandler_0232E368_routine, 30, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        Forget();
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunAs(c.handler, user, user), 0u);
        own.ExpectStores({});
        EXPECT_TRUE(CallOrder().empty()) << "nothing changed";

        Put8(t + kDataStatusD0, 2); // a status for the clear to take
        Forget();
        fentest::MemoryWatch own2 = WatchMemory();
        EXPECT_EQ(Run(c.handler), 1u);
        own2.ExpectStores({});
        ExpectCallsTo(AdjustEntityPoints_routine.address,
                      std::vector<std::vector<u32>>{{user, target, c.amount, 0, 1}});
        ExpectCallsTo(ApplyStatusSetterA_routine.address, std::vector<std::vector<u32>>{{user, target, 1, 1}});
        EXPECT_EQ(Peek8(t + kDataStatusD0), 0u) << "cleared by the real clear";
        if (c.refills) {
            ExpectCallsTo(RefillDefInstCounts_routine.address, std::vector<std::vector<u32>>{{user, target, 2, 0}});
            EXPECT_EQ(OrderOf({kPoints, kRefill, kClear}), (std::vector<u32>{kPoints, kRefill, kClear}));
        } else {
            EXPECT_TRUE(CallsTo(kRefill).empty());
            EXPECT_EQ(OrderOf({kPoints, kClear}), (std::vector<u32>{kPoints, kClear}));
        }
    }
}

TEST_F(PointsFieldsTest, TheActionTilesPointsAndTheKindBytePairRepaired) {
    const s32 points[] = {4, -9, 0, 0x10C}; // signed halfwords
    for (u32 k = 0; k < 4; k++) Put16(kTilePoints + 2 * k, static_cast<u32>(points[k]));
    const struct {
        const char* name;
        u32 tile, pair0, pair1, replaced;
        u32 after0, after1, saved0, saved1;
        bool message;
    } cases[] = {
        {"both reset", 1, 10, 10, 0, 0, 0, 10, 10, true},
        {"the second reset", 3, 5, 10, 0, 5, 0, 5, 10, true},
        {"neither, nothing replaced", 0, 5, 6, 0, 5, 6, 0, 0, false},
        {"neither, replaced earlier", 2, 5, 6, 1, 5, 6, 5, 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ov29Fake(AmbientIndexFor_routine.address, [&c](u32*) { return c.tile; });
        Put8(u + kDataKindBytes, c.pair0);
        Put8(u + kDataKindBytes + 1, c.pair1);
        Put8(u + kDataKindBytes + 2, 10); // past the pair: no kind byte, kept
        Put8(u + kDataPairReplaced, c.replaced);
        Put8(u + kDataSavedPair, 0x33);
        Put8(u + kDataSavedPair + 1, 0x44);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler509_routine), 1u);
        EXPECT_EQ(CallsTo(AmbientIndexFor_routine.address).at(0).r0, user);
        ExpectCallsTo(AdjustEntityPoints_routine.address,
                      std::vector<std::vector<u32>>{{user, target, static_cast<u32>(points[c.tile]), 0, 1}});
        // The user's pair, the saved pair and the replaced flag where it is
        // set, nothing else of its data block.
        std::vector<fentest::ChangedBytes> rows{
            fentest::At8(u + kDataKindBytes, c.after0), fentest::At8(u + kDataKindBytes + 1, c.after1),
            fentest::At8(u + kDataSavedPair, c.saved0), fentest::At8(u + kDataSavedPair + 1, c.saved1)};
        if (c.replaced || c.pair0 == 10 || c.pair1 == 10) rows.push_back(fentest::At8(u + kDataPairReplaced, 1));
        watch.ExpectChangesWithin({{u, u + kDataBytes}}, rows);
        EXPECT_EQ((std::vector<u32>{Peek8(u + kDataKindBytes), Peek8(u + kDataKindBytes + 1),
                                    Peek8(u + kDataSavedPair), Peek8(u + kDataSavedPair + 1)}),
                  (std::vector<u32>{c.after0, c.after1, c.saved0, c.saved1}));
        EXPECT_EQ(Peek8(u + kDataPairReplaced), c.replaced || c.pair0 == 10 || c.pair1 == 10 ? 1u : 0u);
        const std::vector<u32> logged = Texts();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), TextOf(0x0232E080)), c.message ? 1 : 0);
        // The points' change names the target; the message, after it, the user.
        std::vector<fentest::ArgList> names{{0, target, 0}};
        if (c.message) names.push_back({0, user, 0});
        ExpectCallsTo(FormatEntityName_routine, names);
        ExpectCallsTo(LogMessageIfSeen_routine, c.message ? std::vector<fentest::ArgList>{{user, TextOf(0x0232E080)}}
                                                          : std::vector<fentest::ArgList>{});
    }
}

TEST_F(PointsFieldsTest, TheRestoreRunsWithTheLogMuted) {
    Put16(t + kDataHalf146, 1);
    Put16(t + kDataHalf148, 2);
    Put16(t + kDataHalf14A, 0x8003);
    Put16(t + kDataHalf14C, 999);
    Put16(t + kDataPoints, 5);
    Put16(t + kDataBaseMax, 50);
    Plant32(0x023152E0, 999); // the points' cap
    u32 muteAtClear = 0xFF;
    Ov29Through(kClear, &ApplyStatusSetterA, [&](u32*) { muteAtClear = Peek8(kSecond + ov29::kSsMuteA); });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(EffectHandler423_routine), 1u);
    // The two halves copied over the first two, the points raised; nothing
    // else around them.
    watch.ExpectChangesWithin({{t + kDataHalf146, t + kDataByte14E + 8}, {t + kDataPoints, t + kDataPoints + 2}},
                              {fentest::At16(t + kDataHalf146, 0x8003), fentest::At16(t + kDataHalf148, 999),
                               fentest::At16(t + kDataPoints, 12)});
    EXPECT_EQ(mutes, (std::vector<u32>{1, 0}));
    EXPECT_EQ(muteAtClear, 1u);
    EXPECT_EQ(Peek8(kSecond + ov29::kSsMuteA), 0u);
    ExpectCallsTo(ApplyStatusSetterA_routine.address, std::vector<std::vector<u32>>{{user, target, 1, 0}});
    const auto quiet = Args(AddCurrentPoints_routine);
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ((std::vector<u32>{quiet[0][0], quiet[0][1], quiet[0][2]}), (std::vector<u32>{user, target, 7}));
    ExpectCallsTo(RefillDefInstCounts_routine.address, std::vector<std::vector<u32>>{{user, target, 7, 1}});
    EXPECT_EQ(OrderOf({kMute, kClear, kQuiet, kRefill}), (std::vector<u32>{kMute, kClear, kQuiet, kRefill, kMute}));
    EXPECT_EQ((std::vector<u32>{Peek16(t + kDataHalf146), Peek16(t + kDataHalf148)}),
              (std::vector<u32>{0x8003, 999}));
    EXPECT_EQ(S16(t + kDataPoints), 12) << "AddCurrentPoints raised them";
}

TEST_F(PointsFieldsTest, OneStageStillBelowTheTopRaisedAtRandom) {
    const auto stages = [this](s32 a, s32 b, s32 c, s32 d) {
        const s32 v[] = {a, b, c, d};
        for (u32 i = 0; i < 4; i++) Put16(t + 0x24 + 2 * i, static_cast<u32>(v[i]));
    };
    // All four at the top (one past a byte, whose low byte is below it): the
    // name and the message, no raise.
    stages(20, 0x113, 25, 20);
    // Both blocks but the status masks the real raise rebuilds (its tests see them).
    const std::vector<std::pair<u32, u32>> blocks = BlocksButMasks({u, t});
    fentest::MemoryWatch top = WatchMemory();
    EXPECT_EQ(Run(EffectHandler492_routine), 1u);
    top.ExpectChangesWithin(blocks, {});
    EXPECT_EQ(Texts(), std::vector<u32>{TextOf(0x0232DC48)});
    ExpectLoggedForTarget(std::vector<u32>{TextOf(0x0232DC48)});
    EXPECT_TRUE(CallsTo(kRaise24).empty() && CallsTo(kRaise28).empty());
    EXPECT_TRUE(CallsTo(StreamRandBelow_routine.address).empty());
    ExpectCallsTo(FormatEntityName_routine, {{0, target, 0}});

    // Each field alone below the top is the one raised: +0x24 pair by word
    // A and B, then the +0x28 pair by the same words, all by 2.
    const struct {
        u32 field;
        u32 raise, index;
    } alone[] = {{0, kRaise24, 0}, {1, kRaise24, 1}, {2, kRaise28, 0}, {3, kRaise28, 1}};
    for (const auto& c : alone) {
        SCOPED_TRACE(c.field);
        stages(20, 20, 20, 20);
        Put16(t + 0x24 + 2 * c.field, static_cast<u32>(-5));
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler492_routine), 1u);
        // The one stage raised, nothing else of either block.
        watch.ExpectChangesWithin(blocks, {fentest::At16(t + 0x24 + 2 * c.field, static_cast<u32>(-3))});
        EXPECT_EQ(Args(StreamRandBelow_routine)[0][0], 1u);
        EXPECT_EQ(CallsTo(c.raise == kRaise24 ? kRaise28 : kRaise24).size(), 0u);
        const auto raised = Args(c.raise == kRaise24 ? RaiseTargetHalfword24_routine : RaiseTargetHalfword28_routine);
        EXPECT_EQ(raised, (std::vector<std::vector<u32>>{{user, target, c.index, 2}}));
    }

    // Candidates 0, 1 and 3: a draw of 2 of 3 picks field 3.
    stages(10, 19, 20, 0);
    PlantDraws({{3, 2}});
    Forget();
    fentest::MemoryWatch last = WatchMemory();
    EXPECT_EQ(Run(EffectHandler492_routine), 1u);
    last.ExpectChangesWithin(blocks, {fentest::At16(t + 0x2A, 2)});
    EXPECT_EQ(Args(StreamRandBelow_routine)[0][0], 3u);
    ExpectCallsTo(RaiseTargetHalfword28_routine.address, std::vector<std::vector<u32>>{{user, target, 1, 2}});
    EXPECT_EQ(S16(t + 0x2A), 2);
}

TEST_F(PointsFieldsTest, ShortPairsOfStageAndStatusRoutines) {
    fentest::MemoryWatch own = WatchMemory();
    EXPECT_EQ(Run(Ov29EffectHandler_0232E274_routine), 1u);
    own.ExpectStores({});
    ExpectCallsTo(RaiseTargetHalfword28_routine.address,
                  std::vector<std::vector<u32>>{{user, target, 0, 1}, {user, target, 1, 1}});
    EXPECT_EQ((std::vector<s32>{S16(t + 0x28), S16(t + 0x2A)}), (std::vector<s32>{11, 11}));

    Forget();
    fentest::MemoryWatch own2 = WatchMemory();
    EXPECT_EQ(Run(Ov29EffectHandler_0232E6E0_routine), 1u);
    own2.ExpectStores({});
    ExpectCallsTo(StatusSetterForward_routine.address,
                  std::vector<std::vector<u32>>{{user, target, 0, 0}, {user, target, 0, 1}});

    Forget();
    fentest::MemoryWatch own3 = WatchMemory();
    EXPECT_EQ(Run(Ov29EffectHandler_0232E714_routine), 1u);
    own3.ExpectStores({});
    ExpectCallsTo(RaiseTargetHalfword24_routine.address, std::vector<std::vector<u32>>{{user, target, 1, 2}});
    EXPECT_EQ(S16(t + 0x26), 12);

    Forget();
    Put16(t + 0x2E, 4);
    fentest::MemoryWatch own4 = WatchMemory();
    EXPECT_EQ(Run(Ov29EffectHandler_0232E3D0_routine), 1u);
    own4.ExpectStores({});
    const auto f5 = Args(SetStatusF5To1_routine);
    ASSERT_EQ(f5.size(), 1u);
    EXPECT_EQ((std::vector<u32>{f5[0][0], f5[0][1], f5[0][2]}), (std::vector<u32>{user, target, 0}));
    ExpectCallsTo(ResetTargetHalfword2C_routine.address, std::vector<std::vector<u32>>{{user, target, 1, 1}});
    EXPECT_EQ(S16(t + 0x2E), 10) << "the stage back to neutral";
}

} // namespace
} // namespace handlers_points_fields_test
