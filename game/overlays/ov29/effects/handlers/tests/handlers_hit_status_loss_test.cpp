// The handlers that hit and then set statuses behind chance tests on the
// target, or take a fraction of the user's capped maximum: through the real
// shared hit and chance tests, both rolls planted, the real +0xD0 setter, the
// real +0xC4 value 1 clear and the real stage raise, the other setters and
// the points loss by their contracts; with the presence test they share.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_status_loss_test {
namespace {
using namespace hit_followup_fixture;

class HitStatusLossTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        Real(EntityExists_at_0232E250_routine, &EntityExists);
    }
    // The hit roll's draw, then the two rolls.
    void Draws(u32 first, u32 second) { PlantDraws({kHitRollDraw, {100, first}, {100, second}}); }
};

TEST_F(HitStatusLossTest, TwoStatusesEachBehindItsOwnRoll) {
    struct Member {
        const char* name;
        fen::Routine handler;
        u32 firstPool, secondPool;
        Change first, second;
        bool clearsC4;
    };
    const Member members[] = {
        {"452", EffectHandler452_routine, 0x0232D4A4, 0x0232D4A8, Change::kBFValue4, Change::kD0Value1, false},
        {"461", EffectHandler461_routine, 0x0232D6A8, 0x0232D6AC, Change::kC4Set, Change::kD0Value1, false},
        {"E2B8", Ov29EffectHandler_0232E2B8_routine, 0x0232E360, 0x0232E364, Change::kBFValue1, Change::kD0Value1,
         true},
    };
    const struct {
        bool hit;
        u32 firstDraw, secondDraw;
        bool first, second;
    } rolls[] = {{true, 29, 49, true, true},
                 {true, 30, 49, false, true},
                 {true, 29, 50, true, false},
                 {true, 99, 99, false, false},
                 {false, 0, 0, false, false}};
    for (const auto& m : members) {
        PlantVariable16(m.firstPool, 30);
        PlantVariable16(m.secondPool, 50);
        for (const auto& c : rolls) {
            SCOPED_TRACE(testing::Message()
                         << m.name << " hit " << c.hit << " draws " << c.firstDraw << " " << c.secondDraw);
            ClearChanges();
            Put8(t + kDataStatusC4, 1); // the value the clear ends
            Put8(t + kDataC4Counter, 0x5C);
            Put8(t + kDataC4Counter2, 0x5D);
            hit = c.hit;
            Draws(c.firstDraw, c.secondDraw);
            PlantHitMarks();
            // Ended before the hit, a miss too.
            std::vector<fentest::ChangedBytes> rows = HitMarks(c.hit);
            if (m.clearsC4)
                rows = rows + std::vector{fentest::At8(t + kDataStatusC4, 0), fentest::At8(t + kDataC4Counter, 0),
                                          fentest::At8(t + kDataC4Counter2, 0)};
            if (c.first) rows = rows + ChangeRows(m.first);
            if (c.second) rows = rows + ChangeRows(m.second);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(m.handler, 0x5), c.hit ? 1u : 0u);
            ExpectBlocks(watch, rows);
            EXPECT_EQ(ChanceDraws(), c.hit ? 2u : 0u) << "the second roll whatever the first gave";
            // Each roll at its own percent, on the target; no points loss.
            ExpectCallsTo(EffectChanceOnTarget_routine,
                          c.hit ? std::vector<fentest::ArgList>{{user, target, 30}, {user, target, 50}}
                                : std::vector<fentest::ArgList>{});
            ExpectCallsTo(kLoss, {});
            EXPECT_EQ(Changed(m.first), c.first);
            EXPECT_EQ(Changed(m.second), c.second);
            EXPECT_EQ(Peek8(t + kDataStatusC4), m.clearsC4 ? 0u : 1u) << "ended before the hit, a miss too";
            if (m.clearsC4) {
                const auto order = CallOrder();
                EXPECT_LT(std::find(order.begin(), order.end(), ClearStatusC4One_routine.address) - order.begin(),
                          std::find(order.begin(), order.end(), kResolve) - order.begin());
                ExpectCallsTo(ClearStatusC4One_routine.address,
                              std::vector<std::vector<u32>>{{user, target, entry, 5}}); // the registers as received
            }
        }
    }
}

TEST_F(HitStatusLossTest, Id489RollsOnTheTargetAndRaisesTheUsersOwnStage) {
    PlantVariable16(0x0232D9DC, 25);
    // The word is the stage index: 0 tells it apart from the amount 1.
    const struct {
        bool hit;
        u32 draw;
        bool raised;
        u32 index = 1;
    } cases[] = {{true, 24, true}, {true, 24, true, 0}, {true, 25, false}, {false, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hit << " " << c.draw << " " << c.index);
        PlantVariable(0x0232D9E0, c.index);
        hit = c.hit;
        ChanceDraw(c.draw);
        for (u32 h : {0x24u, 0x26u}) {
            Put16(u + h, 10);
            Put16(t + h, 10);
        }
        Put8(u + kDataRefusedUse, 0x5A);
        Put8(u + kDataRefusedNote, 0x5C);
        Put8(t + kDataKindRequest, 0x5B);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler489_routine), c.hit ? 1u : 0u);
        // The user's own stage, not the target's; the shared hit's marks of
        // the user's refusal and of the target hit.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(u + kDataRefusedUse, c.hit ? 0 : 1)};
        if (c.hit)
            rows = rows + std::vector{fentest::At8(u + kDataRefusedNote, 0), fentest::At8(t + kDataKindRequest, 1)};
        if (c.raised) rows.push_back(fentest::At16(u + 0x24 + 2 * c.index, 11));
        watch.ExpectChangesWithin(BlocksButMasks({u, t}), rows);
        // No second roll and no points loss.
        ExpectCallsTo(EffectChanceOnTarget_routine,
                      c.hit ? std::vector<fentest::ArgList>{{user, target, 25}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(RaiseTargetHalfword24_routine, c.raised
                                                         ? std::vector<fentest::ArgList>{{user, user, c.index, 1}}
                                                         : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kLoss, {});
    }
}

TEST_F(HitStatusLossTest, PointsLossMembersTakeAnEighthOrAQuarterOfTheCappedMaximum) {
    Plant32(0x0232E24C, 64);  // the eighth's cap
    Plant32(0x0232E55C, 100); // the quarter's
    PlantVariable16(0x0232E248, 100);
    entry = Entry(0x1F0);
    const struct {
        const char* name;
        fen::Routine handler;
        s32 bonus, base;
        bool spared, gone, hit;
        u32 loss; // 0: none
        bool status;
    } cases[] = {
        {"eighth of 40", Ov29EffectHandler_0232E130_routine, 0, 40, false, false, true, 5, true},
        {"eighth of 7 is 1", Ov29EffectHandler_0232E130_routine, 0, 7, false, false, true, 1, true},
        {"eighth of the cap 64", Ov29EffectHandler_0232E130_routine, 50, 50, false, false, true, 8, true},
        {"eighth of 256 capped at 64", Ov29EffectHandler_0232E130_routine, 0, 0x100, false, false, true, 8, true},
        {"eighth of -8 + 40", Ov29EffectHandler_0232E130_routine, -8, 40, false, false, true, 4, true},
        {"eighth spared by condition 7", Ov29EffectHandler_0232E130_routine, 0, 40, true, false, true, 0, true},
        {"eighth, user gone", Ov29EffectHandler_0232E130_routine, 0, 40, false, true, true, 0, false},
        {"eighth, miss", Ov29EffectHandler_0232E130_routine, 0, 40, false, false, false, 0, false},
        {"quarter of 40", Ov29EffectHandler_0232E4A0_routine, 0, 40, false, false, true, 10, false},
        {"quarter of 3 is 1", Ov29EffectHandler_0232E4A0_routine, 0, 3, false, false, true, 1, false},
        {"quarter of the cap 100", Ov29EffectHandler_0232E4A0_routine, 80, 90, false, false, true, 25, false},
        {"quarter spared", Ov29EffectHandler_0232E4A0_routine, 0, 40, true, false, true, 0, false},
        {"quarter, user gone", Ov29EffectHandler_0232E4A0_routine, 0, 40, false, true, true, 0, false},
        {"quarter, miss", Ov29EffectHandler_0232E4A0_routine, 0, 40, false, false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearChanges();
        Put8(t + kDataStatusC4, 0);
        Put16(u + kDataBonusMax, static_cast<u32>(c.bonus));
        Put16(u + kDataBaseMax, static_cast<u32>(c.base));
        Condition(user, 7, c.spared);
        Plant32(user + kEntKind, c.gone ? 0 : kKindActor);
        hit = c.hit;
        ChanceDraw(0);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Handle(c.handler), c.hit ? 1u : 0u);
        own.ExpectStores({});
        ASSERT_EQ(losses.size(), c.loss != 0 ? 1u : 0u);
        if (c.loss != 0) {
            EXPECT_EQ(losses[0].args, (std::vector<u32>{user, c.loss, 0, 0, 0x1F0, 0, 0x23C, 20, 1, 0}));
        }
        EXPECT_EQ(Changed(Change::kBFValue1), c.status);
    }
    Plant32(user + kEntKind, kKindActor);
    // The eighth's handler asks for the user twice, once per step; the quarter's once.
    hit = true;
    Condition(user, 7, false);
    ChanceDraw(0);
    fentest::MemoryWatch own2 = WatchMemory();
    Handle(Ov29EffectHandler_0232E130_routine);
    own2.ExpectStores({});
    const auto asked = CallsTo(EntityExists_at_0232E250_routine.address);
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& a : asked) EXPECT_EQ(a.r0, user);
    fentest::MemoryWatch own3 = WatchMemory();
    Handle(Ov29EffectHandler_0232E4A0_routine);
    own3.ExpectStores({});
    EXPECT_EQ(Count(EntityExists_at_0232E250_routine.address), 1u);
    // An effect id past a signed halfword goes to the amount as its halfword.
    entry = Entry(0x81F0);
    Put16(u + kDataBonusMax, 0);
    Put16(u + kDataBaseMax, 40);
    ClearChanges();
    ChanceDraw(0);
    EXPECT_EQ(Handle(Ov29EffectHandler_0232E4A0_routine), 1u);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].args, (std::vector<u32>{user, 10, 0, 0, 0x81F0, 0, 0x23C, 20, 1, 0}));
    // The cap is a whole word: one past a halfword leaves 170 uncapped.
    Plant32(0x0232E55C, 0x10064);
    entry = Entry(0x1F0);
    Put16(u + kDataBonusMax, 80);
    Put16(u + kDataBaseMax, 90);
    ClearChanges();
    ChanceDraw(0);
    EXPECT_EQ(Handle(Ov29EffectHandler_0232E4A0_routine), 1u);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].args, (std::vector<u32>{user, 42, 0, 0, 0x1F0, 0, 0x23C, 20, 1, 0}));
}

} // namespace
} // namespace handlers_hit_status_loss_test
