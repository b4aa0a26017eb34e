// The handlers that hit and then, behind a chance test on the target, set a
// status or change a stage: each through the real shared hit and the real
// chance test, for a miss and for both rolls; the real setters of +0xD0 and
// +0xC4, the real clear of +0xC4 value 1 and the real factor scaling do their
// work, the setters and stage lowerings without a translation are checked
// against their contracts. The gate on the user's +0xBD, the doubled power on
// +0xD2 value 9 and the clear before the hit.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_status_test {
namespace {
using namespace hit_followup_fixture;

class HitStatusTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        // Every stage or factor the members change is the game's index 1.
        for (u32 pool : {0x02326A08u, 0x02326AE4u}) PlantVariable(pool, 1);
        PlantVariable(0x023270B0, 0); // 62's stage index, apart from its amount 1
        PlantIds({0x02326644});
    }
};

struct Member {
    const char* name;
    fen::Routine handler;
    u32 percentPool; // 0: no draw
    Change change;
};
using C = Change;
const Member kMembers[] = {
    {"16", EffectHandler16_routine, 0x02326208, C::kStack119},
    {"25", EffectHandler25_routine, 0x02326640, C::kD0Value1},
    {"30", EffectHandler30_routine, 0x023266D8, C::kD0Value1},
    {"32", EffectHandler32_routine, 0x023267D4, C::kC4Value7},
    {"41", EffectHandler41_routine, 0, C::kUserByte15F},
    {"42", EffectHandler42_routine, 0x02326A04, C::kFactorHalved},
    {"44", EffectHandler44_routine, 0x02326AE0, C::kStage2CDown},
    {"52", EffectHandler52_routine, 0x02326D4C, C::kBFValue1},
    {"53", EffectHandler53_routine, 0x02326DD4, C::kBFValue1},
    {"62", EffectHandler62_routine, 0x023270AC, C::kStage28Down},
    {"63", EffectHandler63_routine, 0x0232711C, C::kD0Value1},
    {"64", EffectHandler64_routine, 0x02327188, C::kBFValue4},
    {"71", EffectHandler71_routine, 0x023272F4, C::kStack119},
    {"73", EffectHandler73_routine, 0, C::kStack119},
};

TEST_F(HitStatusTest, EachMemberReportsTheHitAndChangesOnlyBehindItsOwnChance) {
    // Each member its own percent, so that a member reading another's pool
    // word fails one of its rolls.
    u32 percent = 10;
    for (const Member& m : kMembers) {
        if (m.percentPool != 0) PlantVariable16(m.percentPool, static_cast<s32>(percent += 6));
    }
    Put8(Data(user) + kDataStatusBD, 1); // EffectHandler25's gate lets it through
    percent = 10;
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        const u32 p = m.percentPool != 0 ? (percent += 6) : 0;
        struct Case {
            bool hit;
            u32 draw, result;
            bool changes;
        };
        std::vector<Case> cases = {{false, 0, 0, false}, {true, p == 0 ? 0 : p - 1, 1, true}};
        if (p != 0) cases.push_back({true, p, 1, false});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "hit " << c.hit << " draw " << c.draw);
            ClearChanges();
            PlantHitMarks();
            hit = c.hit;
            ChanceDraw(c.draw);
            const auto rows =
                HitMarks(c.hit) + (c.changes ? ChangeRows(m.change) : std::vector<fentest::ChangedBytes>{});
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(m.handler, 0x30), c.result);
            ExpectBlocks(watch, rows);
            // A member without a percent word reads none (a wrong pool reads 0 there).
            ExpectNoUnplantedPointer(watch);
            ASSERT_EQ(resolves.size(), 1u);
            EXPECT_EQ(resolves[0].power, 0x100u);
            ASSERT_EQ(applies.size(), 1u);
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther) << "the pass-through value went to the hit";
            EXPECT_EQ(ChanceDraws() != 0, c.hit && p != 0) << "a draw only after a hit, for a percent";
            // After a hit: 41's chance on the user at 0, every other's on the pair at its own percent.
            const bool onUser = m.handler.address == EffectHandler41_routine.address;
            ExpectCallsTo(EffectChanceOnUser_routine, c.hit && onUser ? std::vector<fentest::ArgList>{{user, 0}}
                                                                      : std::vector<fentest::ArgList>{});
            ExpectCallsTo(EffectChanceOnTarget_routine, c.hit && !onUser
                                                            ? std::vector<fentest::ArgList>{{user, target, p}}
                                                            : std::vector<fentest::ArgList>{});
            EXPECT_EQ(Changed(m.change), c.changes);
        }
    }
}

TEST_F(HitStatusTest, Id41TestsTheChanceOnTheUserAndId73OnTheTargetWithoutADraw) {
    for (auto [handler, onUser] : {std::pair{EffectHandler41_routine, true}, {EffectHandler73_routine, false}}) {
        EXPECT_EQ(Handle(handler), 1u);
        const std::vector<fentest::ArgList> none;
        ExpectCallsTo(EffectChanceOnUser_routine, onUser ? std::vector<fentest::ArgList>{{user, 0}} : none);
        ExpectCallsTo(EffectChanceOnTarget_routine, onUser ? none : std::vector<fentest::ArgList>{{user, target, 0}});
    }
    // A target with no points left fails the target's test, not the user's.
    Put16(Data(target) + kDataPoints, 0);
    ClearChanges();
    EXPECT_EQ(Handle(EffectHandler73_routine), 1u);
    EXPECT_FALSE(Changed(C::kStack119));
    EXPECT_EQ(Handle(EffectHandler41_routine), 1u);
    EXPECT_TRUE(Changed(C::kUserByte15F));
}

TEST_F(HitStatusTest, Id25NeedsTheUsersBDStatusBeforeItHits) {
    PlantVariable16(0x02326640, 100);
    const struct {
        u32 bd;
        bool passes;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}, {5, true}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bd);
        Put8(Data(user) + kDataStatusBD, c.bd);
        Put8(Data(target) + kDataStatusBD, c.passes ? 0 : 1); // the target's own status is not the gate
        ClearChanges();
        EXPECT_EQ(Handle(EffectHandler25_routine), c.passes ? 1u : 0u);
        EXPECT_EQ(resolves.size(), c.passes ? 1u : 0u);
        EXPECT_EQ(Changed(C::kD0Value1), c.passes);
        if (!c.passes) {
            EXPECT_EQ(Logged(), std::vector<u32>{0x6644});
            ExpectLoggedForTarget(std::vector<u32>{0x6644});
        }
    }
}

TEST_F(HitStatusTest, Id32DoublesItsPowerOnlyAgainstD2Value9) {
    PlantVariable16(0x023267D4, 0);
    for (auto [d2, power] : {std::pair{8u, 0x100u}, {9u, 0x200u}, {10u, 0x100u}, {0u, 0x100u}}) {
        Put8(Data(target) + kDataStatusD2, d2);
        Put8(Data(user) + kDataStatusD2, 9); // the user's own is not looked at
        EXPECT_EQ(Handle(EffectHandler32_routine, 0), 1u);
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, power) << d2;
    }
}

TEST_F(HitStatusTest, TheClearingMembersEndC4Value1BeforeTheHitEvenOnAMiss) {
    const u32 t = Data(target);
    const struct {
        const char* name;
        fen::Routine handler;
        bool clears;
    } members[] = {{"41", EffectHandler41_routine, true},
                   {"52", EffectHandler52_routine, true},
                   {"53", EffectHandler53_routine, true},
                   {"30", EffectHandler30_routine, false}};
    hit = false;
    for (const auto& m : members) {
        for (u32 c4 : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << m.name << " +0xC4 " << c4);
            Put8(t + kDataStatusC4, c4);
            Put8(t + kDataC4Counter, 5);
            EXPECT_EQ(Handle(m.handler), 0u);
            const bool ended = m.clears && c4 == 1;
            EXPECT_EQ(Peek8(t + kDataStatusC4), ended ? 0u : c4);
            EXPECT_EQ(Peek8(t + kDataC4Counter), ended ? 0u : 5u);
            EXPECT_EQ(Logged(), (ended ? std::vector<u32>{0x7CDC, kMissText} : std::vector<u32>{kMissText}))
                << "the miss's message after the clear's";
            ExpectLogCalls(ended ? std::vector<u32>{0x7CDC, kMissText} : std::vector<u32>{kMissText});
            if (m.clears) {
                const auto order = CallOrder();
                const auto clear = std::find(order.begin(), order.end(), ClearStatusC4One_routine.address);
                ASSERT_NE(clear, order.end());
                EXPECT_LT(clear - order.begin(), std::find(order.begin(), order.end(), kResolve) - order.begin())
                    << "before the hit";
                ExpectCallsTo(ClearStatusC4One_routine, {{user, target}});
            }
        }
    }
}

} // namespace
} // namespace handlers_hit_status_test
