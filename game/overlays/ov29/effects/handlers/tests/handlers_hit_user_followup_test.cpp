// The handlers that hit and then act on the user: through the real shared hit
// and chance tests, the game's flag bytes, the user's stages raised by the
// real stage routines (and the +0x114 stack by the real setter) or lowered
// by a double of the stage lowering's contract, the points loss by its
// contract, the drain through the real points change or the real anonymous
// record; with the presence test and the bypassed condition test they use.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_user_followup_test {
namespace {
using namespace hit_followup_fixture;

class HitUserFollowupTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        Real(EntityExists_at_0232800C_routine, &EntityExists);
        Real(TargetConditionUnlessBypassed_at_02328634_routine, &TargetConditionUnlessBypassed);
    }
    s32 Stage(u32 data, u32 offset) { return S16(data + offset); }
};

TEST_F(HitUserFollowupTest, FlagByteMembersSetTheGamesByteOnlyAfterAHit) {
    const u32 byte91 = PlantPool(0x023277B4, 4), byte96 = PlantPool(0x023279A8, 4);
    const struct {
        const char* name;
        fen::Routine handler;
        u32 byte;
        bool hit;
        u32 flags192, before, after;
    } cases[] = {
        {"91 miss", EffectHandler91_routine, byte91, false, 0, 0, 0},
        {"91 hit", EffectHandler91_routine, byte91, true, 0, 0, 1},
        {"96 miss", EffectHandler96_routine, byte96, false, 0, 7, 7},
        {"96 bit 1 clear", EffectHandler96_routine, byte96, true, 0xFFFD, 7, 1},
        {"96 bit 1 set", EffectHandler96_routine, byte96, true, 0x0002, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hit = c.hit;
        Put8(c.byte, c.before);
        Put16(u + kDataFlags192, c.flags192);
        Put16(t + kDataFlags192, c.flags192 ^ 2); // the target's flags are not read
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(c.handler, 0x2), c.hit ? 1u : 0u);
        // The game's byte alone, the rest of its word kept.
        watch.ExpectChangesWithin({{c.byte, c.byte + 4}}, {fentest::At8(c.byte, c.after)});
        EXPECT_EQ(Peek8(c.byte), c.after);
        EXPECT_EQ(ChanceDraws(), 0u) << "percent 0";
        EXPECT_EQ(Count(EffectChanceOnUser_routine.address), c.hit ? 1u : 0u);
        if (c.hit) {
            const auto chance = CallsTo(EffectChanceOnUser_routine.address)[0];
            EXPECT_EQ((std::vector<u32>{chance.r0, chance.r1}), (std::vector<u32>{user, 0}));
        }
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
    }
    // A user gone from its record fails the user's chance: the byte stays.
    Put8(byte91, 0);
    Plant32(user + kEntKind, 0);
    EXPECT_EQ(Handle(EffectHandler91_routine), 1u);
    EXPECT_EQ(Peek8(byte91), 0u);
}

TEST_F(HitUserFollowupTest, Id82RaisesTheUsersStackAndFourStagesBehindItsPercent) {
    PlantVariable16(0x023278E0, 40);
    const u32 pair = PlantPool(0x023278E4, 8);
    Plant32(pair, 0);     // first word
    Plant32(pair + 4, 1); // second word
    const struct {
        bool hit;
        u32 draw, result;
        bool raises;
    } cases[] = {{false, 0, 0, false}, {true, 39, 1, true}, {true, 40, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hit << " " << c.draw);
        hit = c.hit;
        ChanceDraw(c.draw);
        for (u32 h = 0; h < 4; h++) {
            Put16(u + 0x24 + 2 * h, 10);
            Put16(t + 0x24 + 2 * h, 10);
        }
        Fill(u + 0x114, 5, 0);
        Put8(u + kDataUseMark, 0);
        PlantHitMarks();
        std::vector<fentest::ChangedBytes> rows = HitMarks(c.hit);
        if (c.raises) {
            for (u32 h = 0; h < 4; h++) rows.push_back(fentest::At16(u + 0x24 + 2 * h, 11));
            rows.push_back(fentest::At8(u + kDataUseMark, 1));
        }
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler82_routine), c.result);
        // The +0x114 stack's level and slots are its setter's (its tests see them).
        ExpectBlocks(watch, watch.AsLeftWithin({{u + kDataLevel110, u + kDataBytes119}}) + rows);
        for (u32 h = 0; h < 4; h++) {
            EXPECT_EQ(Stage(u, 0x24 + 2 * h), c.raises ? 11 : 10) << "stage " << h;
            EXPECT_EQ(Stage(t, 0x24 + 2 * h), 10) << "the target's";
        }
        EXPECT_EQ(Peek8(u + 0x114) != 0, c.raises) << "the +0x114 stack";
        EXPECT_EQ(Peek8(u + kDataUseMark), c.raises ? 1u : 0u);
        if (!c.raises) continue;
        ExpectCallsTo(StatusSetterForward_routine.address, std::vector<std::vector<u32>>{{user, user, 0, 1}});
        ExpectCallsTo(RaiseTargetHalfword24_routine.address,
                      std::vector<std::vector<u32>>{{user, user, 1, 1}, {user, user, 0, 1}}); // the second word first
        ExpectCallsTo(RaiseTargetHalfword28_routine.address,
                      std::vector<std::vector<u32>>{{user, user, 1, 1}, {user, user, 0, 1}});
        const auto order = CallOrder();
        EXPECT_LT(std::find(order.begin(), order.end(), RaiseTargetHalfword24_routine.address),
                  std::find(order.begin(), order.end(), RaiseTargetHalfword28_routine.address));
    }
    // A mark already made stays as it was.
    ChanceDraw(0);
    Put8(u + kDataUseMark, 2);
    EXPECT_EQ(Handle(EffectHandler82_routine), 1u);
    EXPECT_EQ(Peek8(u + kDataUseMark), 2u);
}

TEST_F(HitUserFollowupTest, Id103TestsItsChanceWithTheUserAsBothEntities) {
    PlantVariable16(0x02327BD8, 60);
    // The word is the stage index: 0 tells it apart from the amount 1.
    const struct {
        bool hit;
        u32 aimed, draw;
        bool raises;
        u32 index = 1;
    } cases[] = {
        {true, 1, 59, true}, {true, 1, 59, true, 0}, {true, 1, 60, false}, {true, 0, 0, false}, {false, 1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hit << " aimed " << c.aimed << " draw " << c.draw << " index "
                                        << c.index);
        PlantVariable(0x02327BDC, c.index);
        hit = c.hit;
        ChanceDraw(c.draw);
        Put8(u + kDataAimed, c.aimed); // the chance test reads the user as its target
        Put16(u + 0x24, 10);
        Put16(u + 0x26, 10);
        Put8(u + kDataUseMark, 0);
        PlantHitMarks();
        std::vector<fentest::ChangedBytes> rows = HitMarks(c.hit);
        if (c.raises)
            rows = rows + std::vector{fentest::At16(u + 0x24 + 2 * c.index, 11), fentest::At8(u + kDataUseMark, 1)};
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler103_routine), c.hit ? 1u : 0u);
        ExpectBlocks(watch, rows);
        EXPECT_EQ(Stage(u, 0x24 + 2 * c.index), c.raises ? 11 : 10);
        EXPECT_EQ(Peek8(u + kDataUseMark), c.raises ? 1u : 0u);
        // RaiseTargetHalfword24(user, target, stage index, step): the user as both.
        ExpectCallsTo(RaiseTargetHalfword24_routine.address,
                      c.raises ? std::vector<std::vector<u32>>{{user, user, c.index, 1}}
                               : std::vector<std::vector<u32>>{});
        if (c.hit) {
            ASSERT_EQ(Count(EffectChanceOnTarget_routine.address), 1u);
            const auto chance = CallsTo(EffectChanceOnTarget_routine.address)[0];
            EXPECT_EQ((std::vector<u32>{chance.r0, chance.r1, chance.r2}), (std::vector<u32>{user, user, 60}));
        }
    }
}

TEST_F(HitUserFollowupTest, Id110LowersTheUsersStageByTwo) {
    PlantVariable(0x02327DCC, 1);
    for (bool landed : {false, true}) {
        hit = landed;
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler110_routine), landed ? 1u : 0u);
        own.ExpectStores({});
        const std::vector<std::vector<u32>> lowered = {{user, user, 1, 2, 0, 0}};
        ExpectCallsTo(kLower24, landed ? lowered : std::vector<std::vector<u32>>{});
    }
}

TEST_F(HitUserFollowupTest, PointsLossMembersTakeAnEighthOfTheCappedMaximum) {
    Plant32(0x02328008, 64); // EffectHandler116's cap
    Plant32(0x023289F4, 96); // EffectHandler140's
    const struct {
        const char* name;
        fen::Routine handler;
        s32 bonus, base;
        bool spared;
        u32 loss; // 0: none
    } cases[] = {
        {"116 max 7", EffectHandler116_routine, 0, 7, false, 1},
        {"116 max 40", EffectHandler116_routine, 0, 40, false, 5},
        {"116 max 50 + 30 over its cap", EffectHandler116_routine, 50, 30, false, 8},
        {"140 max 50 + 30 within its cap", EffectHandler140_routine, 50, 30, false, 10},
        {"140 max 100 over its cap", EffectHandler140_routine, 60, 40, false, 12},
        {"140 max -9", EffectHandler140_routine, -29, 20, false, 0xFFFFFFFF},
        {"140 max 0x100 - 0xC0", EffectHandler140_routine, 0x100, -0xC0, false, 8},
        {"116 condition 7", EffectHandler116_routine, 0, 40, true, 0},
        {"140 condition 7", EffectHandler140_routine, 0, 40, true, 0},
    };
    Entry(0x1E3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put16(u + kDataBonusMax, static_cast<u32>(c.bonus));
        Put16(u + kDataBaseMax, static_cast<u32>(c.base));
        Condition(user, 7, c.spared);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Handle(c.handler), 1u);
        own.ExpectStores({});
        ASSERT_EQ(losses.size(), c.spared ? 0u : 1u);
        if (!c.spared) {
            EXPECT_EQ(losses[0].args, (std::vector<u32>{user, c.loss, 0, 0, 0x1E3, 0, 0x23C, 0x14, 1, 0}));
            ExpectCallsTo(EffectChanceOnUser_routine.address, std::vector<std::vector<u32>>{{user, 0}});
        }
    }
    // An effect id past a signed halfword goes to the amount as its halfword.
    Entry(0x81E3);
    Condition(user, 7, false);
    Put16(u + kDataBonusMax, 0);
    Put16(u + kDataBaseMax, 40);
    EXPECT_EQ(Handle(EffectHandler116_routine), 1u);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].args, (std::vector<u32>{user, 5, 0, 0, 0x81E3, 0, 0x23C, 0x14, 1, 0}));
    // A miss: 0 and no loss.
    Condition(user, 7, false);
    hit = false;
    for (auto handler : {EffectHandler116_routine, EffectHandler140_routine}) {
        fentest::MemoryWatch own2 = WatchMemory();
        EXPECT_EQ(Handle(handler), 0u);
        own2.ExpectStores({});
        EXPECT_TRUE(losses.empty());
    }
}

TEST_F(HitUserFollowupTest, Id116EndsWith0WhenItsUserIsGoneAfterTheHitAnd140With1) {
    Plant32(user + kEntKind, 0);
    fentest::MemoryWatch own = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler116_routine), 0u);
    own.ExpectStores({});
    EXPECT_TRUE(losses.empty());
    ExpectCallsTo(EntityExists_at_0232800C_routine, {{user}}); // the user's presence
    fentest::MemoryWatch own2 = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler140_routine), 1u) << "no presence test; the user's chance fails";
    own2.ExpectStores({});
    EXPECT_TRUE(losses.empty());
}

TEST_F(HitUserFollowupTest, Id135DrainsHalfTheHitOrTurnsItBackBeforeTheHit) {
    const struct {
        const char* name;
        s32 dealt;
        bool statBit, targetCondition, userBypass;
        bool turned;
        u32 amount;
    } cases[] = {
        {"1 gives 1", 1, false, false, false, false, 1},
        {"9 gives 4", 9, false, false, false, false, 4},
        {"9 doubled by the stat bit", 9, true, false, false, false, 8},
        {"-6 still gives 1", -6, false, false, false, false, 1},
        {"turned back by condition 58", 9, false, true, false, true, 4},
        {"turned back, doubled", 9, true, true, false, true, 8},
        {"condition 83 of the user overrides", 9, false, true, true, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        amount = c.dealt;
        Plant32(u + kDataStatsBits + 8, c.statBit ? 1u << (87 - 64) : 0);
        Condition(target, 58, c.targetCondition);
        Condition(user, 83, c.userBypass);
        Put16(u + kDataPoints, 20);
        Put8(u + kDataUseMark, 0);
        PlantHitMarks();
        std::vector<fentest::ChangedBytes> rows = HitMarks(true) + std::vector{fentest::At8(u + kDataUseMark, 1)};
        if (!c.turned) rows.push_back(fentest::At16(u + kDataPoints, 20 + c.amount));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler135_routine, 0x3), 1u);
        ExpectBlocks(watch, rows);
        EXPECT_EQ(Peek8(u + kDataUseMark), 1u);
        if (c.turned) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].args, (std::vector<u32>{user, c.amount, 13, 0x239}));
            EXPECT_EQ(S16(u + kDataPoints), 20);
        } else {
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(S16(u + kDataPoints), 20 + static_cast<s32>(c.amount)) << "regained by the real points change";
            ExpectCallsTo(AdjustEntityPoints_routine.address,
                          std::vector<std::vector<u32>>{{user, user, c.amount, 0, 1}});
        }
        // The user's presence, then its chance (no roll), after the hit.
        ExpectCallsTo(EntityExists_at_0232800C_routine, {{user}});
        ExpectCallsTo(EffectChanceOnUser_routine, {{user, 0}});
        // The condition is asked before the hit.
        const auto order = CallOrder();
        EXPECT_LT(std::find(order.begin(), order.end(), TargetConditionUnlessBypassed_at_02328634_routine.address) -
                      order.begin(),
                  std::find(order.begin(), order.end(), kResolve) - order.begin());
    }
    // A second-side user gets no doubling from the bit.
    Plant32(u + kDataStatsBits + 8, 1u << (87 - 64));
    Condition(target, 58, false);
    Condition(user, 83, false);
    Put8(u + kDataSide, 1);
    amount = 9;
    Put16(u + kDataPoints, 20);
    EXPECT_EQ(Handle(EffectHandler135_routine), 1u);
    EXPECT_EQ(S16(u + kDataPoints), 24);
    // A miss, and a user gone after the hit: 0, nothing regained, no mark.
    Put8(u + kDataSide, 0);
    for (bool gone : {false, true}) {
        hit = gone; // a miss, or a hit after which the user is gone
        Plant32(user + kEntKind, gone ? 0 : kKindActor);
        Put16(u + kDataPoints, 20);
        Put8(u + kDataUseMark, 0);
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler135_routine), 0u) << gone;
        ExpectBlocks(watch, HitMarks(gone));
        EXPECT_EQ(S16(u + kDataPoints), 20);
        EXPECT_EQ(Peek8(u + kDataUseMark), 0u);
    }
}

} // namespace
} // namespace handlers_hit_user_followup_test
