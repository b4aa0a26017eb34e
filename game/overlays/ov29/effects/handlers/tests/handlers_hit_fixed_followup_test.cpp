// The handlers that hit and follow a hit that took place with one fixed step:
// through the real shared hit, the stage lowerings and the stacking status by
// their contracts on the user itself, the real clear of +0xD5 value 7, the
// real +0xD2 setter and clear of the charge turn, and the real take-over of a
// held record behind its chain of tests.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_fixed_followup_test {
namespace {
using namespace hit_followup_fixture;

constexpr u32 kTake = TakeHeldRecord_routine.address, kClearD5Seven = ClearStatusD5Seven_routine.address;
constexpr u32 kGlobalCell = 0x02284500, kGlobalRecord = 0x02284510;

class HitFixedFollowupTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        Real(ClearStatusD5Seven_routine, &ClearStatusD5Seven);
        Real(EntityExists_at_0232E250_routine, &EntityExists);
        Real(TakeHeldRecord_routine, &TakeHeldRecord);
    }
};

TEST_F(HitFixedFollowupTest, EachMemberFollowsOnlyAHitThatTookPlace) {
    PlantVariable(0x0232D360, 0);
    PlantVariable(0x0232D364, 1);
    PlantVariable(0x0232E678, 1);
    PlantVariable(0x0232E6DC, 0);
    const struct {
        const char* name;
        fen::Routine handler;
        u32 callee;
        std::vector<std::vector<u32>> args; // with the stacked words the callee reads
        u32 stackWords;
    } members[] = {
        {"430", EffectHandler430_routine, k119, {{user, user, 1, 1}}, 0},
        {"440", EffectHandler440_routine, kLower28, {{user, user, 0, 1, 1, 0}, {user, user, 1, 1, 1, 0}}, 2},
        {"E624", Ov29EffectHandler_0232E624_routine, kLower24, {{user, user, 1, 2, 0, 0}}, 2},
        {"E67C", Ov29EffectHandler_0232E67C_routine, kLower24, {{user, user, 0, 2, 0, 0}}, 2},
    };
    for (const auto& m : members) {
        for (bool landed : {true, false}) {
            SCOPED_TRACE(std::string(m.name) + (landed ? " hit" : " miss"));
            hit = landed;
            PlantHitMarks();
            // The lowerings' own stage halfwords (their contracts: signed, never below 0).
            std::vector<fentest::ChangedBytes> rows = HitMarks(landed);
            if (landed && m.callee != k119)
                for (const auto& a : m.args) {
                    const u32 at = Data(a[1]) + (m.callee == kLower28 ? 0x28 : 0x24) + 2 * a[2];
                    rows.push_back(
                        fentest::At16(at, static_cast<u32>(std::max(S16(at) - static_cast<s32>(a[3]), 0))));
                }
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(m.handler, 0x3, {0}), landed ? 1u : 0u);
            ExpectBlocks(watch, rows);
            ExpectCallsTo(m.callee, landed ? m.args : std::vector<std::vector<u32>>{});
            EXPECT_EQ(resolves[0].power, 0x100u);
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
        }
    }
    // The +0xD5 value 7 of the target ended, other values kept.
    for (u32 value : {7u, 3u}) {
        for (bool landed : {true, false}) {
            hit = landed;
            Put8(t + kDataStatusD5, value);
            PlantHitMarks();
            std::vector<fentest::ChangedBytes> rows = HitMarks(landed);
            if (landed && value == 7) rows.push_back(fentest::At8(t + kDataStatusD5, 0));
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(Ov29EffectHandler_0232E0F8_routine), landed ? 1u : 0u);
            ExpectBlocks(watch, rows);
            // ClearStatusD5Seven(user, target) after a hit alone, whatever the value.
            ExpectCallsTo(kClearD5Seven,
                          landed ? std::vector<fentest::ArgList>{{user, target}} : std::vector<fentest::ArgList>{});
        }
    }
    // E67C lowers only while the low halfword of its fifth word is 0.
    hit = true;
    const struct {
        u32 fifth;
        bool lowered;
    } fifths[] = {{0, true}, {0x10000, true}, {1, false}, {0xFFFF, false}, {0x8000, false}};
    for (const auto& c : fifths) {
        EXPECT_EQ(Handle(Ov29EffectHandler_0232E67C_routine, 0, {c.fifth}), 1u) << c.fifth;
        EXPECT_EQ(Count(kLower24), c.lowered ? 1u : 0u) << c.fifth;
    }
}

TEST_F(HitFixedFollowupTest, Id477ChargesTheUserOrHitsAndEndsTheCharge) {
    PlantVariable(0x0232D8F4, 0x140);
    Plant32(0x0232D8F8, 0x6001);
    ov29services::texts[0x6001] = "gathering";
    const struct {
        u32 inPlace;
        bool hit;
        bool clearsD5;
    } cases[] = {{0, true, false}, {1, true, true}, {1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inPlace * 2 + c.hit);
        hit = c.hit;
        Put8(u + kDataStatusD2, c.inPlace ? 3 : 0);
        Put8(t + kDataStatusD2, 0);
        Put8(t + kDataStatusD5, 7);
        for (u32 d : {u, t}) PlantD2Companions(d);
        PlantHitMarks();
        // The charge goes on the target; the hit ends the user's.
        std::vector<fentest::ChangedBytes> rows = D2SetRows(t, 13);
        if (c.inPlace != 0) {
            rows = HitMarks(c.hit) + D2EndedRows(u);
            if (c.clearsD5) rows.push_back(fentest::At8(t + kDataStatusD5, 0));
        }
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler477_routine, 0x7), 1u) << "in every case";
        ExpectBlocks(watch, rows);
        // EffectTargetCheckB(entity, action record): the user's, with the entry.
        ExpectCallsTo(EffectTargetCheckB_routine.address, {{user, entry}});
        EXPECT_EQ(Peek8(t + kDataStatusD5), c.clearsD5 ? 0u : 7u);
        if (c.inPlace == 0) {
            EXPECT_TRUE(resolves.empty()) << "no hit";
            EXPECT_EQ(Peek8(t + kDataStatusD2), 13u);
            const auto set = Args(SetStatusD2_routine.address, 1);
            ASSERT_EQ(set.size(), 1u);
            EXPECT_EQ((std::vector<u32>{set[0][0], set[0][1], set[0][2], set[0][3]}),
                      (std::vector<u32>{user, target, 13, entry}));
            EXPECT_EQ(fentest::GuestString(set[0][4]), "gathering");
        } else {
            ASSERT_EQ(resolves.size(), 1u);
            EXPECT_EQ(resolves[0].power, 0x140u);
            EXPECT_EQ(Peek8(u + kDataStatusD2), 0u) << "ended after a hit and a miss alike";
            ExpectCallsTo(ClearStatusD2_routine.address, {{user}});
            ASSERT_EQ(Count(kClearD5Seven), c.clearsD5 ? 1u : 0u);
            if (c.clearsD5) {
                ExpectCallsTo(kClearD5Seven, {{user, target}});
            }
        }
    }
}

TEST_F(HitFixedFollowupTest, Id490TakesTheHeldRecordUnlessAStateTestStopsIt) {
    Plant32(0x0232DACC, kGlobalCell);
    Plant32(kGlobalCell, kGlobalRecord);
    Fill(kGlobalRecord, 16, 0);
    Put8(kGlobalRecord + 9, 0x5A); // beside the stop byte, which is read alone
    const struct {
        const char* name;
        bool hit, global, userGone, guarded, bypass, kind2;
        u32 d8, f3, result;
        bool takes;
        u32 kindWord = 0; // the user's kind word, when not 1 or 2
    } cases[] = {
        {"taken", true, false, false, false, false, false, 0, 0, 1, true},
        {"miss", false, false, false, false, false, false, 0, 0, 0, false},
        {"the game's record says no", true, true, false, false, false, false, 0, 0, 1, false},
        {"the user is gone", true, false, true, false, false, false, 0, 0, 1, false},
        {"guarded by 0x2C", true, false, false, true, false, false, 0, 0, 1, false},
        {"condition 0x53 gets past the guard", true, false, false, true, true, false, 0, 0, 1, true},
        {"a kind-2 user does not", true, false, false, true, true, true, 0, 0, 1, false},
        {"kind 1 in the low half only does not", true, false, false, true, true, false, 0, 0, 1, false, 0x10001},
        {"user in +0xD8 value 6", true, false, false, false, false, false, 6, 0, 1, false},
        {"+0xD8 value 5 does not stop", true, false, false, false, false, false, 5, 0, 1, true},
        {"user in +0xF3 value 1", true, false, false, false, false, false, 0, 1, 1, false},
        {"+0xF3 value 2 does not stop", true, false, false, false, false, false, 0, 2, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hit = c.hit;
        Put8(kGlobalRecord + 8, c.global ? 1 : 0);
        Plant32(user + kEntKind, c.userGone ? 0 : c.kindWord ? c.kindWord : c.kind2 ? 2 : kKindActor);
        Condition(target, 0x2C, c.guarded);
        Condition(user, 0x53, c.bypass);
        Put8(u + kDataByteD8, c.d8);
        Put8(u + kDataStatusF3, c.f3);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler490_routine), c.result);
        own.ExpectStores({});
        // EntityExists(entity): the user's, asked only past the hit and the game's record.
        ExpectCallsTo(EntityExists_at_0232E250_routine.address,
                      c.hit && !c.global ? std::vector<fentest::ArgList>{{user}} : std::vector<fentest::ArgList>{});
        ASSERT_EQ(Count(kTake), c.takes ? 1u : 0u);
        if (c.takes) {
            EXPECT_EQ((std::vector<u32>{CallsTo(kTake)[0].r0, CallsTo(kTake)[0].r1}),
                      (std::vector<u32>{user, target}));
        }
    }
    // A user that is its own target: the guard is its own condition, never bypassed.
    Plant32(user + kEntKind, kKindActor);
    Put8(u + kDataByteD8, 0);
    Put8(u + kDataStatusF3, 0);
    Condition(user, 0x53, true);
    target = user;
    Put8(u + kDataAimed, 1);
    for (bool guarded : {true, false}) {
        Condition(user, 0x2C, guarded);
        fentest::MemoryWatch own2 = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler490_routine), 1u);
        own2.ExpectStores({});
        EXPECT_EQ(Count(kTake), guarded ? 0u : 1u) << guarded;
    }
}

} // namespace
} // namespace handlers_hit_fixed_followup_test
