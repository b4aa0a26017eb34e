// The handlers that work out the power of their one hit: from the target's
// kind through the real kind table accessor, a roll of the mode's real
// random generator scaled by the user's grade (the small hit by its
// contract), the bands of the user's points, the target's +0xD2 with the
// mode's two words, and the action-tile code with the user's +0xD2 state
// (the real +0xD2 setter and clear); the power each hit got and the result.
#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"
#include "game/tests/fixture/guest_string.h"

namespace handlers_hit_computed_power_test {
namespace {
using namespace hit_followup_fixture;

class HitComputedPowerTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        Real(StreamRandRange_routine, &StreamRandRange); // recorded, so its bounds show
    }
    u32 Power() const { return resolves.size() == 1 ? resolves[0].power : 0xDEAD; }
};

TEST_F(HitComputedPowerTest, Id92HitsAtTheHalfwordOfTheTargetsKind) {
    const struct {
        u32 kind, half;
        bool hit;
        u32 result;
    } cases[] = {{7, 0x150, true, 1}, {7, 0x150, false, 0}, {300, 0xFFFF, true, 1}, {9, 0, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " hit " << c.hit);
        hit = c.hit;
        Put16(t + kDataKindId, c.kind);
        Put16(u + kDataKindId, 8); // the user's kind is not read
        Put16(KindEntry(c.kind) + 0x28, c.half);
        Put16(KindEntry(8) + 0x28, 0x999);
        EXPECT_EQ(HandleOnlyHit(EffectHandler92_routine, 0x1), c.result);
        EXPECT_EQ(Power(), c.half) << "the halfword unchanged";
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
    }
}

TEST_F(HitComputedPowerTest, Id108HitsAtARollScaledByTheUsersGradeAtMost199) {
    const struct {
        u32 grade, draw, power;
    } cases[] = {{0, 255, 0}, {100, 0, 50}, {100, 128, 100}, {200, 255, 199}, {255, 0, 127}, {156, 127, 155}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "grade " << c.grade << " roll " << 128 + c.draw);
        Put8(u + kDataLevel, c.grade);
        Put8(t + kDataLevel, 99); // the target's grade is not read
        PlantDraws({{256, c.draw}});
        // No hit roll: the small hit reports what its application did.
        for (bool applied : {true, false}) {
            notApplied = !applied;
            PlantDraws({{256, c.draw}});
            PlantHitMarks();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(EffectHandler108_routine, 0x2), applied ? 1u : 0u);
            // Both blocks whole: the small hit's mark on the target alone, where it applied.
            ExpectBlocks(watch, applied ? std::vector{fentest::At8(t + kDataKindRequest, 1)}
                                        : std::vector<fentest::ChangedBytes>{});
            ASSERT_EQ(smallHits.size(), 1u);
            EXPECT_EQ(smallHits[0].args, (std::vector<u32>{user, target, entry, c.power, 0x2}));
            // (low, high): a roll in [0x80, 0x180); a bound one off draws the same value mostly.
            ExpectCallsTo(StreamRandRange_routine.address, {{0x80, 0x180}});
            EXPECT_TRUE(resolves.empty()) << "not the shared hit";
        }
    }
}

TEST_F(HitComputedPowerTest, Id113TakesThePowerOfTheBandOfTheCapLoweredToTheMaximum) {
    const u32 table = kScratch + 0x500;
    Plant32(0x02327E90, table);
    const u32 powerOf[] = {0x00010050, 0xA0, 0xF0, 0x140}; // whole words
    for (u32 k = 0; k < 4; k++) Plant32(table + 4 * k, powerOf[k]);
    const struct {
        u32 cap;
        s32 bonus, base, current;
        u32 band;
    } cases[] = {
        {100, 50, 150, 25, 0},
        {100, 50, 150, 26, 1},
        {100, 50, 150, 50, 1},
        {100, 50, 150, 51, 2},
        {100, 50, 150, 76, 3},
        {100, 0, 60, 15, 0},
        {100, 0, 60, 16, 1},
        {100, 0, 60, 30, 1},
        {100, 0, 60, 31, 2},
        {100, 0, 60, 45, 2},
        {100, 0, 60, 46, 3},
        {100, 0, 100, 100, 3},
        {100, -20, 10, 0, 3},
        {100, -20, 10, -3, 0}, // a maximum of -10: bands -2, -5, -7
        // The base +0x16 is signed too: below 0, and below -0x80, it lowers the maximum.
        {100, 50, -40, 3, 1},    // a maximum of 10: bands 2, 5, 7
        {100, 250, -200, 30, 2}, // a maximum of 50: bands 12, 25, 37
        // The cap is a whole signed word: past 0xFFFF it lowers nothing, below 0 everything.
        {0x00010064, 50, 150, 51, 1},
        {0xFFFFFF9C, 50, 150, 25, 3},
        // A maximum of 400 and points with both bytes set.
        {0x7FFF0000, 0x0100, 0x0090, 0x0064, 0},
        {0x7FFF0000, 0x0100, 0x0090, 0x0065, 1},
        {0x7FFF0000, 0x0100, 0x0090, 0x0165, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cap " << c.cap << " max " << c.bonus + c.base << " at " << c.current);
        Plant32(0x02327E8C, c.cap);
        Put16(u + kDataBonusMax, static_cast<u32>(c.bonus));
        Put16(u + kDataBaseMax, static_cast<u32>(c.base));
        Put16(u + kDataPoints, static_cast<u32>(c.current));
        EXPECT_EQ(HandleOnlyHit(EffectHandler113_routine), 1u);
        EXPECT_EQ(Power(), powerOf[c.band]);
    }
    hit = false;
    EXPECT_EQ(HandleOnlyHit(EffectHandler113_routine), 0u);
}

TEST_F(HitComputedPowerTest, Id118SetsTheModesWordsBeforeItsHitDoubledAgainstD2Value10) {
    Plant32(0x023280D0, kModeStatePointerWord);
    for (auto [d2, power] : {std::pair{10u, 0x200u}, {9u, 0x100u}, {11u, 0x100u}, {0u, 0x100u}}) {
        for (bool landed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "+0xD2 " << d2 << " hit " << landed);
            hit = landed;
            Put8(t + kDataStatusD2, d2);
            Put8(u + kDataStatusD2, 10); // the user's is not read
            SetMs32(kMsWord1A234, 0x55);
            SetMs32(kMsWord1A238, 0x66);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(EffectHandler118_routine, 0x3), landed ? 1u : 0u);
            EXPECT_EQ(Power(), power);
            // The two words, nothing else of the view and display fields.
            watch.ExpectChangesWithin({{Ms(kMsViewFields), Ms(kMsViewFields + 0x3C)}},
                                      {fentest::At32(Ms(kMsWord1A234), 12), fentest::At32(Ms(kMsWord1A238), 0)});
            EXPECT_EQ(Ms32(kMsWord1A234), 12u);
            EXPECT_EQ(Ms32(kMsWord1A238), 0u);
        }
    }
}

TEST_F(HitComputedPowerTest, Id151HalvesItsPowerOnSomeTileCodesAndNeedsTheUsersD2StateOffTheOpenTile) {
    const u32 power = PlantVariable(0x02328D3C, 0x181);
    Plant32(0x02328D40, 0x8D40);
    Ov29Through(EffectHandlerCommon_routine.address, &EffectHandlerCommon);
    const struct {
        u32 code, state; // state 1: the user holds the prepared +0xD2 value 2
        u32 powerWord;
        bool asksState, hits;
        u32 power;
    } cases[] = {
        {1, 0, 0x181, false, true, 0x181}, // the open tile: no state needed
        {0, 1, 0x181, true, true, 0x181},    {2, 1, 0x181, true, true, 0xC0},
        {3, 1, 0x181, true, true, 0x181},    {4, 1, 0x181, true, true, 0xC0},
        {5, 1, 0x181, true, true, 0xC0},     {6, 1, 0x181, true, true, 0x181},
        {0xFF, 1, 0x181, true, true, 0x181}, {2, 1, 0xFFFFFF7F, true, true, 0xFFFFFFC0}, // -0x81 halves to -0x40
        {0, 0, 0x181, true, false, 0},       {2, 0, 0x181, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " state " << c.state);
        SetMs8(kMsEventByteCD38, c.code);
        Plant32(power, c.powerWord);
        Put8(u + kDataStatusD2, c.state != 0 ? 2 : 0);
        PlantD2Companions(u);
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler151_routine, 0x7), 1u);
        ExpectBlocks(watch, c.hits ? HitMarks(true) + D2EndedRows(u) : D2SetRows(u, 2));
        const auto tile = CallsTo(kTileClass);
        ASSERT_EQ(tile.size(), 1u);
        ExpectCallsTo(kTileClass, {{user, target, entry, 0x7}}); // its four registers as received
        // (user, the entry): whether the entry may act on its target.
        ExpectCallsTo(kStateTest,
                      c.asksState ? std::vector<fentest::ArgList>{{user, entry}} : std::vector<fentest::ArgList>{});
        // The shared hit: (user, target, entry, power; the pass-through value).
        ExpectCallsTo(EffectHandlerCommon_routine,
                      c.hits ? std::vector<fentest::ArgList>{{user, target, entry, c.power, 0x7}}
                             : std::vector<fentest::ArgList>{});
        if (c.hits) {
            EXPECT_EQ(Power(), c.power);
            ExpectCallsTo(ClearStatusD2_routine.address, {{user}});
            EXPECT_EQ(Count(SetStatusD2_routine.address), 0u);
        } else {
            EXPECT_TRUE(resolves.empty());
            EXPECT_EQ(Peek8(u + kDataStatusD2), 2u);
            const auto set = Args(SetStatusD2_routine.address, 1);
            ASSERT_EQ(set.size(), 1u);
            EXPECT_EQ(set[0], (std::vector<u32>{user, user, 2, entry, set[0][4]}));
            EXPECT_EQ(fentest::GuestString(set[0][4]), "T36160");
            EXPECT_EQ(Count(ClearStatusD2_routine.address), 0u);
        }
    }
    // The state ends after a miss as after a hit.
    SetMs8(kMsEventByteCD38, 0);
    Plant32(power, 0x181);
    for (bool landed : {true, false}) {
        hit = landed;
        Put8(u + kDataStatusD2, 2);
        PlantD2Companions(u);
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler151_routine), landed ? 1u : 0u);
        ExpectBlocks(watch, HitMarks(landed) + D2EndedRows(u));
    }
}

} // namespace
} // namespace handlers_hit_computed_power_test
