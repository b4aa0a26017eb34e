// The handlers of ids 1 to 8 on the effect fixture: the real hit, the real
// chance test, the real status setters and points change they lead to, the
// ground test of the tile and the preparation test; the stat drop and the
// +0xBD turns setter answer by their contracts.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace handlers_ids1_8_test {
namespace {
using namespace effect_fixture;

constexpr u32 kDrop = AdjustTargetHalfword28_routine.address, kTurns = SetStatusBD_Turns_routine.address,
              kClassB = EffectTargetCheckB_routine.address;

class HandlersIds1To8Test : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        // AdjustTargetHalfword28(user, target, index 0 or 1, amount; stacked
        // check flag byte, check argument byte).
        Ov29Fake(kDrop, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            EXPECT_EQ(r[1], target);
            EXPECT_LE(r[2], 1u) << "a stat index";
        });
        // SetStatusBD_Turns(user, target, turns, message flag).
        Ov29Double(kTurns);
        // The target's maximum is its base, and it holds no +0xD2 state.
        Put16(t + kDataBonusMax, 0);
        Put8(t + kDataStatusD2, 0);
    }
    // Runs a handler under a watch: both data blocks but their status masks
    // (the real setters' rebuild, seen by their tests) change by `rows` only.
    u32 RunChangingBlocks(const fen::Routine& handler, const std::vector<fentest::ChangedBytes>& rows, u32 pass = 0) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = RunHandler(handler, pass);
        watch.ExpectChangesWithin(BlocksButMasks({Data(user), Data(target)}), rows);
        return result;
    }
    // The user's bytes that go with its +0xD2 state, apart from what the
    // real setter and clear leave there.
    void PlantD2Companions() {
        Put8(Data(user) + kDataNoD2Clear, 0x5A);
        Put8(Data(user) + kDataLiftMode, 0x5C);
    }
    // The shared hit's marks, planted apart from what it leaves: refused on
    // a miss, the target marked on a hit.
    std::vector<fentest::ChangedBytes> PlantHitMarks(bool landed) {
        Put8(Data(user) + kDataRefusedUse, 0x5A);
        Put8(Data(user) + kDataRefusedNote, 0x5C);
        Put8(Data(target) + kDataKindRequest, 0x5B);
        if (!landed) return {fentest::At8(Data(user) + kDataRefusedUse, 1)};
        return {fentest::At8(Data(user) + kDataRefusedUse, 0), fentest::At8(Data(user) + kDataRefusedNote, 0),
                fentest::At8(Data(target) + kDataKindRequest, 1)};
    }
};

TEST_F(HandlersIds1To8Test, Id1DropsTheStatOnlyAfterAHitAndAPassedChance) {
    const u32 percent = PlantPool(0x02325E5C, 4), index = PlantPool(0x02325E60, 4);
    Plant32(index, 1);
    // The chance is a signed halfword: -5 never passes, 0x120 always.
    const struct {
        bool hit;
        u32 draw, result, drops, draws;
        u32 chance = 30;
    } cases[] = {{true, 29, 1, 1, 1},
                 {true, 30, 1, 0, 1},
                 {false, 0, 0, 0, 0},
                 {true, 0, 1, 0, 1, 0xFFFB},
                 {true, 99, 1, 1, 1, 0x120}};
    for (const auto& c : cases) {
        Put16(percent, c.chance);
        hit = c.hit;
        ChanceDraw(c.draw);
        SCOPED_TRACE(testing::Message() << c.hit << " " << c.draw);
        // The drop's double stores nothing: the hit's marks are all.
        EXPECT_EQ(RunChangingBlocks(EffectHandler1_routine, PlantHitMarks(c.hit)), c.result);
        EXPECT_EQ(ChanceDraws(), c.draws);
        // (user, target, the index global, one stage; checked, argument 0)
        const std::vector<std::vector<u32>> drops{{user, target, 1, 1, 1, 0}};
        ExpectCallsTo(kDrop, c.drops ? drops : std::vector<std::vector<u32>>{});
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, 0x100u);
    }
}

TEST_F(HandlersIds1To8Test, Id2TakesThePowerOfTheRunningCounterAndFlagsAMiss) {
    const u32 counter = PlantPool(0x02325EB8, 4), flag = PlantPool(0x02325EC0, 4);
    PlantZero(counter, 4), PlantZero(flag, 1); // the counter at its first power, no miss flagged
    const u32 table = kScratch + 0x100;
    Plant32(0x02325EBC, table);
    const u32 powers[] = {0x80, 0x100, 0x10200, 0x300}; // one power past a halfword
    for (u32 i = 0; i < 4; i++) Plant32(table + 4 * i, powers[i]);
    const bool hits[] = {true, false, true, true};
    for (u32 i = 0; i < 4; i++) {
        hit = hits[i];
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler2_routine, kPassKeepsId), hits[i] ? 1u : 0u) << i;
        // The counter's word and the flag's byte, nothing else of the two
        // globals.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(counter, i + 1)};
        if (!hits[i]) rows.push_back(fentest::At8(flag, 1));
        watch.ExpectChangesWithin({{counter, counter + 0x40}, {flag, flag + 0x40}}, rows);
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, powers[i]) << i;
        EXPECT_EQ(Peek32(counter), i + 1) << "moved on after hit and miss alike";
        EXPECT_EQ(Peek8(flag), i >= 1 ? 1u : 0u) << i << ": a miss flags, nothing clears";
    }
    // A counter past a halfword indexes by its whole word and moves on whole.
    const u32 far = 0x02380000;
    Plant32(0x02325EBC, far);
    for (auto [count, power] : {std::pair{0xFFFFu, 0x480u}, {0x10003u, 0x500u}}) {
        Plant32(counter, count);
        Plant32(far + 4 * count, power);
        hit = true;
        EXPECT_EQ(RunHandler(EffectHandler2_routine, kPassKeepsId), 1u) << count;
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, power) << count;
        EXPECT_EQ(Peek32(counter), count + 1);
    }
}

TEST_F(HandlersIds1To8Test, Ids3To5SetTheirBDStatusForTheRolledTurns) {
    const u32 t = Data(target);
    constexpr u32 kRoll = StreamRandChance_routine.address, kSetC = SetStatusBD_C_routine.address,
                  kSetB = SetStatusBD_B_routine.address;
    Ov29Through(kRoll, &StreamRandChance);
    Ov29Through(kSetC, &SetStatusBD_C);
    Ov29Through(kSetB, &SetStatusBD_B);
    // Id 3: value 4 for the roll plus one, through SetStatusBD_C.
    Rate(0x02325EFC, 0, 3, 9);
    PlantDraws({{6, 2}});
    Put8(t + kDataStatusBD, 0);
    Put8(t + kDataStatusBE, 0x5A);
    // The value and 3 + 2, plus one.
    EXPECT_EQ(RunChangingBlocks(EffectHandler3_routine,
                                {fentest::At8(t + kDataStatusBD, 4), fentest::At8(t + kDataStatusBE, 6)}),
              1u);
    // The target's turns from id 3's own rate record, adjusted; (user, target, turns).
    ExpectCallsTo(kRoll, {{target, Peek32(0x02325EFC), 1}});
    ExpectCallsTo(kSetC, {{user, target, 6}});
    // Already set: reported, and still 1; the new roll is not stored.
    EXPECT_EQ(RunChangingBlocks(EffectHandler3_routine, {}), 1u);
    EXPECT_FALSE(lines.empty());
    // Id 5: value 3 for the roll, through SetStatusBD_B.
    Put8(t + kDataStatusBD, 0);
    Rate(0x02325F70, 1, 5, 5);
    EXPECT_EQ(RunChangingBlocks(EffectHandler5_routine,
                                {fentest::At8(t + kDataStatusBD, 3), fentest::At8(t + kDataStatusBE, 5)}),
              1u);
    ExpectCallsTo(kRoll, {{target, Peek32(0x02325F70), 1}});
    ExpectCallsTo(kSetB, {{user, target, 5}});
    // Id 4: the roll with the message flag to the +0xBD turns setter.
    Rate(0x02325F38, 2, 7, 7);
    EXPECT_EQ(RunChangingBlocks(EffectHandler4_routine, {}), 1u);
    ExpectCallsTo(kRoll, {{target, Peek32(0x02325F38), 1}});
    ASSERT_EQ(CallsTo(kTurns).size(), 1u);
    const auto c = CallsTo(kTurns)[0];
    EXPECT_EQ(c.r0, user);
    EXPECT_EQ(c.r1, target);
    EXPECT_EQ(c.r2, 7u);
    EXPECT_EQ(c.r3, 1u);
    EXPECT_TRUE(resolves.empty()) << "no hit";
}

TEST_F(HandlersIds1To8Test, Id6RestoresThePointsTheActionTileCodeSelects) {
    const u32 table = kScratch + 0x200;
    Plant32(0x02325FB0, table);
    // Signed halfwords: one past a byte (capped at the maximum), one negative.
    const s32 amounts[] = {3, 0x108, -5};
    for (u32 k = 0; k < 3; k++) Put16(table + 2 * k, static_cast<u32>(amounts[k]));
    const u32 t = Data(target);
    const struct {
        u32 tile;
        bool hidden; // the user carries record 52, which hides the tile
        s32 gain;
    } cases[] = {{0, false, 3}, {1, false, 0x108}, {2, false, -5}, {2, true, 3}};
    Ov29Through(AdjustEntityPoints_routine.address, &AdjustEntityPoints);
    for (const auto& c : cases) {
        SetMs8(kMsEventByteCD38, c.tile);
        Held(u, c.hidden ? 1 : 0, 0, 0, 52);
        Put16(t + kDataPoints, 20);
        SCOPED_TRACE(testing::Message() << c.tile << (c.hidden ? " hidden" : ""));
        const u32 points = static_cast<u32>(std::min(20 + c.gain, 40));
        EXPECT_EQ(RunChangingBlocks(EffectHandler6_routine, {fentest::At16(t + kDataPoints, points)}), 1u);
        ASSERT_EQ(CallsTo(kTileClass).size(), 1u);
        EXPECT_EQ(CallsTo(kTileClass)[0].r0, user) << "the user's code";
        // The gain on the current points alone, with its message.
        ExpectCallsTo(AdjustEntityPoints_routine.address, {{user, target, static_cast<u32>(c.gain), 0, 1}});
    }
    // Up to the maximum only.
    Put16(t + kDataPoints, 38);
    EXPECT_EQ(RunChangingBlocks(EffectHandler6_routine, {fentest::At16(t + kDataPoints, 40)}), 1u);
}

TEST_F(HandlersIds1To8Test, Id7SetsStatusD5To13AndAnswersOneEitherWay) {
    Rate(0x02319618, 3, 4, 4);
    PlantIds({0x0231961C, 0x02319620});
    Put8(Data(target) + kDataStatusD5, 0);
    for (u32 pass : {0u, 1u}) {
        // Set with its count (the roll of 4, plus one), then already set: nothing more.
        const std::vector<fentest::ChangedBytes> set{fentest::At8(Data(target) + kDataStatusD5, 13),
                                                     fentest::At8(Data(target) + kDataStatusD5 + 1, 5)};
        EXPECT_EQ(RunChangingBlocks(EffectHandler7_routine, pass == 0 ? set : std::vector<fentest::ChangedBytes>{},
                                    0x55 + pass),
                  1u);
        EXPECT_EQ(Logged(), std::vector<u32>{pass == 0 ? 0x961Cu : 0x9620u}) << "set, then already set";
        ExpectLoggedForTarget(std::vector<u32>{pass == 0 ? 0x961Cu : 0x9620u});
    }
}

TEST_F(HandlersIds1To8Test, Id8NeedsOpenGroundAndHitsOrSetsD2OnTheUser) {
    const u32 u = Data(user), tile = Tile(kUserX, kUserY);
    Plant32(0x0232607C, 0x607C);
    const u32 power = PlantPool(0x02326080, 4);
    Plant32(power, 0x10180); // a power word past a halfword
    Plant32(0x02326084, 0x6084);
    // Ground the user cannot act from: the message, nothing else. A grid kind
    // with a table byte allows class 0 only; the others class 2 not here.
    const struct {
        bool open;
        u32 terrain;
    } refused[] = {{false, 1}, {true, 0}, {true, 2}, {true, 3}};
    for (const auto& c : refused) {
        GridKindTableByte(c.open ? 0 : 1);
        Put16(tile + kTrFlags, 0x100 | c.terrain);
        EXPECT_EQ(RunChangingBlocks(EffectHandler8_routine, {}), 0u) << c.open << " " << c.terrain;
        EXPECT_EQ(Logged(), std::vector<u32>{0x607C});
        ExpectLoggedForTarget(std::vector<u32>{0x607C});
        EXPECT_TRUE(resolves.empty());
        EXPECT_TRUE(CallsTo(kClassB).empty());
        // TileTerrainCheck(tile): the user's own tile record, asked once.
        ExpectCallsTo(TileTerrainCheck_routine.address, {{tile}});
    }
    GridKindTableByte(0);
    Put16(tile + kTrFlags, 0x100 | 1);
    // The user in the prepared state: a hit at the global's power ends +0xD2,
    // even after a miss.
    for (bool landed : {true, false}) {
        hit = landed;
        Put8(u + kDataStatusD2, 3);
        PlantD2Companions();
        EXPECT_EQ(RunChangingBlocks(EffectHandler8_routine,
                                    PlantHitMarks(landed) + std::vector{fentest::At8(u + kDataStatusD2, 0),
                                                                        fentest::At8(u + kDataNoD2Clear, 0),
                                                                        fentest::At8(u + kDataLiftMode, 0)},
                                    7),
                  1u)
            << landed;
        ASSERT_EQ(resolves.size(), 1u);
        // EffectTargetCheckB(entity, action record): the user with its entry.
        ExpectCallsTo(kClassB, {{user, entry}});
        EXPECT_EQ(resolves[0].power, 0x10180u);
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther) << "the pass-through value went on";
        EXPECT_EQ(Peek8(u + kDataStatusD2), 0u);
    }
    // Otherwise status +0xD2 value 10 on the user, with the text by id.
    Put8(u + kDataStatusD2, 0);
    PlantD2Companions();
    EXPECT_EQ(RunChangingBlocks(EffectHandler8_routine,
                                {fentest::At8(u + kDataStatusD2, 10), fentest::At8(u + kDataNoD2Clear, 1),
                                 fentest::At8(u + kDataLiftMode, 2)}),
              1u);
    EXPECT_TRUE(resolves.empty());
    ExpectCallsTo(kClassB, {{user, entry}});
    EXPECT_EQ(Peek8(u + kDataStatusD2), 10u);
    EXPECT_EQ(Peek8(Data(target) + kDataStatusD2), 0u);
}

} // namespace
} // namespace handlers_ids1_8_test
