// The handlers that work out the power of their hit, on the real shared hit:
// the user's stored counter (used up), the doubled hit after the real clear
// of the target's +0xC4 value 1, the table word by the quarter the user's
// points fall in (worked out here from the capped maximum), the table value
// and display word by a game variable, and the random bands with the real
// points change of the restoration; the small hit for real, whose
// application (ApplyEffectRecord's contract) lands unless `notApplied`.
#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_counter_power_test {
namespace {
using namespace hit_followup_fixture;

constexpr u32 kPass = 0x30; // reported under the fixed id of its class

class HitCounterPowerTest : public HitFollowupFixture {
protected:
    void SetUp() override { HitFollowupFixture::SetUp(); }
    // The recorded ResolveOutcomeSmallAndFinish calls: r0..r3 and the stacked value.
    std::vector<std::vector<u32>> Outcomes() { return Args(ResolveOutcomeSmallAndFinish_routine, 1); }
};

TEST_F(HitCounterPowerTest, Id245HitsAtTheUsersCounterAndUsesItUp) {
    Plant32(0x0232A684, 0xA684);
    const u32 counter = Data(user) + kDataFlag11E;
    const struct {
        u32 before;
        bool hit;
        u32 power;
    } cases[] = {{3, true, 0x300}, {3, false, 0x300}, {1, true, 0x100}, {255, true, 0xFF00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << (c.hit ? " hit" : " miss"));
        Put8(counter, c.before);
        Put8(counter + 1, 0x5A); // beside the counter, kept
        hit = c.hit;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler245_routine, kPass), 1u) << "1 whatever the hit did";
        watch.ExpectChangesWithin({{counter - 4, counter + 4}}, {fentest::At8(counter, 0)});
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, c.power);
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
        EXPECT_EQ(Peek8(counter), 0u);
        EXPECT_EQ(Logged(), (c.hit ? std::vector<u32>{} : std::vector<u32>{kMissText})) << "the miss's message only";
        ExpectLogCalls(c.hit ? std::vector<u32>{} : std::vector<u32>{kMissText});
    }
    // No counter: only the message, still 1.
    Put8(counter, 0);
    EXPECT_EQ(RunHandler(EffectHandler245_routine, kPass), 1u);
    EXPECT_TRUE(resolves.empty());
    EXPECT_EQ(Logged(), std::vector<u32>{0xA684});
    ExpectLoggedForTarget(std::vector<u32>{0xA684});
}

TEST_F(HitCounterPowerTest, Id272EndsC4Value1ThenHitsAtDoublePower) {
    for (bool landed : {true, false}) {
        SCOPED_TRACE(landed);
        Put8(Data(target) + kDataStatusC4, 1);
        hit = landed;
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler272_routine, kPass), landed ? 1u : 0u);
        own.ExpectStores({});
        ExpectCallsTo(ClearStatusC4One_routine.address, std::vector<std::vector<u32>>{{user, target, entry, kPass}});
        EXPECT_EQ(Peek8(Data(target) + kDataStatusC4), 0u);
        EXPECT_EQ(OrderOf({ClearStatusC4One_routine.address, kResolve}),
                  (std::vector<u32>{ClearStatusC4One_routine.address, kResolve}));
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, 0x200u);
        EXPECT_EQ((std::vector<u32>{resolves[0].user, resolves[0].target}), (std::vector<u32>{user, target}));
        ASSERT_EQ(applies.size(), 1u);
        EXPECT_EQ((std::vector<u32>{applies[0].user, applies[0].target, applies[0].entry}),
                  (std::vector<u32>{user, target, entry}));
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
    }
}

TEST_F(HitCounterPowerTest, Id278PowerFollowsTheQuarterTheUsersPointsFallIn) {
    constexpr u32 kTable = 0x02266200;
    const u32 powers[] = {0x10300, 0x200, 0x180, 0x100}; // the first a word past a halfword
    Plant32(0x0232B430, kTable);
    for (u32 i = 0; i < 4; i++) Plant32(kTable + 4 * i, powers[i]);
    // The quarter of the capped maximum the points fall in, by signed
    // division truncating toward zero.
    auto quarter = [](s32 bonus, s32 base, s32 cap, s32 points) {
        const s32 m = std::min(bonus + base, cap);
        for (s32 q = 1; q <= 3; q++)
            if (points <= q * m / 4) return static_cast<u32>(q - 1);
        return 3u;
    };
    const struct {
        s32 bonus, base, cap, points;
    } cases[] = {{40, 60, 999, 25},
                 {40, 60, 999, 26},
                 {40, 60, 999, 50},
                 {40, 60, 999, 51},
                 {40, 60, 999, 75},
                 {40, 60, 999, 76},
                 {40, 60, 999, 100},
                 {0, 3, 999, 0},
                 {0, 3, 999, 1},
                 {0, 3, 999, 2},
                 {40, 60, 80, 20},
                 {40, 60, 80, 21},
                 {40, 60, 100, 75},
                 {0, 0, 999, 0},
                 {0, 0, 999, -1},
                 // Both bytes of each field; a maximum below 0.
                 {0x100, 0x90, 999, 0x64},
                 {0x100, 0x90, 999, 0x65},
                 {0x100, 0x90, 999, 0x165},
                 {-20, 10, 999, 0},
                 {-20, 10, 999, -3}};
    const u32 u = Data(user), t = Data(target);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bonus << "+" << c.base << " cap " << c.cap << " points " << c.points);
        Plant32(0x0232B42C, static_cast<u32>(c.cap));
        Put16(u + kDataBonusMax, static_cast<u32>(c.bonus));
        Put16(u + kDataBaseMax, static_cast<u32>(c.base));
        Put16(u + kDataPoints, static_cast<u32>(c.points));
        // The target's own points would fall elsewhere.
        Put16(t + kDataBonusMax, 0);
        Put16(t + kDataBaseMax, 100);
        Put16(t + kDataPoints, c.points < 50 ? 90 : 5);
        Put8(t + kDataStatusC4, 1);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler278_routine, kPass), 1u);
        own.ExpectStores({});
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, powers[quarter(c.bonus, c.base, c.cap, c.points)]);
        EXPECT_EQ((std::vector<u32>{resolves[0].user, resolves[0].target}), (std::vector<u32>{user, target}));
        ASSERT_EQ(applies.size(), 1u);
        EXPECT_EQ((std::vector<u32>{applies[0].user, applies[0].target, applies[0].entry}),
                  (std::vector<u32>{user, target, entry}));
        EXPECT_EQ(Peek8(t + kDataStatusC4), 0u) << "ended first";
    }
    // The hit's outcome is the result.
    hit = false;
    fentest::MemoryWatch own2 = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler278_routine, kPass), 0u);
    own2.ExpectStores({});
    ExpectCallsTo(ClearStatusC4One_routine.address, std::vector<std::vector<u32>>{{user, target, entry, kPass}});
}

TEST_F(HitCounterPowerTest, Id296TakesItsPowerAndDisplayWordByTheGameVariable) {
    constexpr u32 kDisplay = 0x02266300, kPowers = 0x02266340;
    const u32 index = PlantVariable(0x0232B7B0, 0);
    Plant32(0x0232B7B4, kModeStatePointerWord);
    Plant32(0x0232B7B8, kDisplay);
    Plant32(0x0232B7BC, kPowers);
    const s32 powers[] = {80, 120, -30, 200};
    for (u32 i = 0; i < 4; i++) {
        Plant32(kDisplay + 4 * i, 0x1D150 + i); // display words past a halfword
        Put16(kPowers + 2 * i, static_cast<u32>(powers[i]));
    }
    // The game's index is a whole word: entry 0x10001 lies past a halfword
    // of entries (entry 1 holds another power and word).
    constexpr u32 kFar = 0x10001;
    Plant32(kDisplay + 4 * kFar, 0x1D150 + kFar);
    Put16(kPowers + 2 * kFar, 77);
    const struct {
        u32 index, d2;
        s32 power;
        bool applied;
        u32 result;
    } cases[] = {{1, 0, 120, true, 1},   {1, 10, 240, true, 1}, {2, 10, -60, true, 1}, {2, 9, -30, true, 1},
                 {3, 11, 200, false, 0}, {0, 10, 160, true, 1}, {kFar, 0, 77, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " d2 " << c.d2);
        Plant32(index, c.index);
        Put8(Data(target) + kDataStatusD2, c.d2);
        Put8(Data(user) + kDataStatusD2, 10); // the user's own is not looked at
        SetMs32(kMsWord1A238, 0x5A5B5C5D);
        Put8(Data(target) + kDataKindRequest, 0x5B);
        notApplied = !c.applied;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler296_routine, kPass), c.result);
        EXPECT_EQ(Outcomes(),
                  (std::vector<std::vector<u32>>{{user, target, entry, static_cast<u32>(c.power), kPass}}));
        // The display word and its cleared neighbour, whole words, and the
        // small hit's mark on the target when it applied; nothing else of the
        // words around them or the two blocks.
        watch.ExpectStores({{Ms(kMsWord1A234), 4, 0x1D150 + c.index}, {Ms(kMsWord1A238), 4, 0}});
        watch.ExpectChangesWithin({{Ms(kMsWord1A234) - 8, Ms(kMsWord1A238) + 8},
                                   {Data(user), Data(user) + kDataBytes},
                                   {Data(target), Data(target) + kDataBytes}},
                                  {fentest::At32(Ms(kMsWord1A234), 0x1D150 + c.index),
                                   fentest::At32(Ms(kMsWord1A238), 0),
                                   fentest::At8(Data(target) + kDataKindRequest, c.applied ? 1 : 0x5B)});
        EXPECT_TRUE(resolves.empty()) << "not the shared hit";
    }
}

TEST_F(HitCounterPowerTest, Id277OneDrawPicksAPowerBandOrARestoration) {
    Plant32(0x0232B364, 999);
    const u32 t = Data(target);
    Put16(t + kDataBonusMax, 10);
    Put16(t + kDataBaseMax, 30);
    const struct {
        u32 roll;
        s32 power; // 0: the restoration
    } cases[] = {{0, 75}, {9, 75}, {10, 0}, {29, 0}, {30, 50}, {59, 50}, {60, 25}, {99, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roll);
        for (bool applied : {false, true}) {
            notApplied = !applied;
            Put16(t + kDataPoints, 20);
            PlantDraws({{100, c.roll}});
            const u32 result = RunHandler(EffectHandler277_routine, kPass);
            EXPECT_EQ(ChanceDraws(), 1u);
            EXPECT_TRUE(resolves.empty()) << "not the shared hit";
            if (c.power != 0) {
                EXPECT_EQ(result, applied ? 1u : 0u);
                EXPECT_EQ(Outcomes(),
                          (std::vector<std::vector<u32>>{{user, target, entry, static_cast<u32>(c.power), kPass}}));
                EXPECT_EQ(Count(AdjustEntityPoints_routine), 0u);
                EXPECT_EQ(S16(t + kDataPoints), 20);
            } else {
                EXPECT_EQ(result, 1u);
                EXPECT_TRUE(Outcomes().empty());
                const auto restore = Args(AdjustEntityPoints_routine, 1);
                ASSERT_EQ(restore.size(), 1u);
                EXPECT_EQ(restore[0], (std::vector<u32>{user, target, 10, 0, restore[0][4]}));
                EXPECT_EQ(restore[0][4] & 0xFF, 1u) << "with its message";
                EXPECT_EQ(S16(t + kDataPoints), 30) << "a quarter of 10 + 30";
            }
        }
    }
    // The cap on the maximum, and the user's maximum is not the one restored from.
    notApplied = false;
    Plant32(0x0232B364, 22);
    Put16(Data(user) + kDataBaseMax, 400);
    Put16(t + kDataPoints, 20);
    PlantDraws({{100, 15}});
    EXPECT_EQ(RunHandler(EffectHandler277_routine, kPass), 1u);
    EXPECT_EQ(Args(AdjustEntityPoints_routine).at(0)[2], 5u) << "22 / 4";
    EXPECT_EQ(S16(t + kDataPoints), 25);
}

} // namespace
} // namespace handlers_hit_counter_power_test
