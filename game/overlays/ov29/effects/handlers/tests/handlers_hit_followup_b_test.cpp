// The handlers that hit and then act on the user or the target, through the
// real shared hit and chance tests: half the hit's amount back to the user by
// the real points change or the real effect record, the +0xD2 charge turn by
// the real setter and clear, the stage drop and the fixed amount by their
// contracts, the held record's take-over with the real record routines of the
// game's list and the real turn upkeep; with the group's condition and
// presence tests.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_followup_b_test {
namespace {
using namespace hit_followup_fixture;

constexpr u32 kFixed = ApplyAmountOutcome_routine.address, kSync = PartyRecordSync_routine.address,
              kWaitEffects = WaitEffectsDone_routine.address;

class HitFollowupBTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        // The wait for overlay 10's effects runs for real, its calls recorded.
        Ov29Through(kWaitEffects, &WaitEffectsDone);
        // The party's record sync runs for real, its calls recorded; the real
        // GameRecCapacity finds all 50 records usable (the class-15 records'
        // count).
        Ov29Through(kSync, &PartyRecordSync);
        // The release of special +0xBD entities after a held record changes.
        Plant32(0x02307EF4, kModeStatePointerWord);
        Forget();
    }
};

TEST_F(HitFollowupBTest, Id331GivesHalfTheHitToTheUserOrTurnsItIntoARecord) {
    PlantIds({0x0232BDCC});
    const struct {
        const char* name;
        u32 statusBD;
        bool hit;
        s32 dealt;
        bool turnedBack, userBypass;
        u32 result, amount; // 0: nothing given
        bool record;
    } cases[] = {
        {"not in status BD", 0, true, 8, false, false, 0, 0, false},
        {"status BD 2", 2, true, 8, false, false, 0, 0, false},
        {"miss", 1, false, 8, false, false, 0, 0, false},
        {"1 gives 1", 3, true, 1, false, false, 1, 1, false},
        {"7 gives 3", 5, true, 7, false, false, 1, 3, false},
        {"-5 gives 1", 1, true, -5, false, false, 1, 1, false},
        {"turned back by condition 58", 1, true, 8, true, false, 1, 4, true},
        {"condition 83 of the user overrides", 1, true, 8, true, true, 1, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(t + kDataStatusBD, c.statusBD);
        hit = c.hit;
        amount = c.dealt;
        Condition(target, 58, c.turnedBack);
        Condition(user, 83, c.userBypass);
        Put16(u + kDataPoints, 20);
        Put8(u + kDataUseMark, 0);
        const bool refused = c.statusBD != 1 && c.statusBD != 3 && c.statusBD != 5;
        PlantHitMarks();
        std::vector<fentest::ChangedBytes> rows = refused ? std::vector<fentest::ChangedBytes>{} : HitMarks(c.hit);
        if (c.result != 0) rows.push_back(fentest::At8(u + kDataUseMark, 1));
        if (c.amount != 0 && !c.record) rows.push_back(fentest::At16(u + kDataPoints, 20 + c.amount));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler331_routine, 0x4), c.result);
        ExpectBlocks(watch, rows);
        const auto texts = Logged();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), 0xBDCCu), refused ? 1 : 0);
        EXPECT_EQ(resolves.size(), refused ? 0u : 1u);
        EXPECT_EQ(Count(kWaitEffects), refused ? 0u : 1u);
        if (!refused) {
            ExpectCallsTo(kWaitEffects, {{1}});
        }
        // EntityStatusBDIs(entity): the target's, asked first (the hit's own tests ask after).
        const auto bd = CallsTo(EntityStatusBDIs_routine.address);
        ASSERT_FALSE(bd.empty());
        EXPECT_EQ(bd[0].r0, target);
        if (refused) {
            // The refusal's message from user to target, and nothing else asked or given.
            ExpectCallsTo(LogMessageIfSeen2_routine.address, {{user, target, 0xBDCC}});
            EXPECT_EQ(bd.size(), 1u);
            EXPECT_EQ(Count(EffectChanceOnUser_routine.address), 0u);
            EXPECT_EQ(Count(AdjustEntityPoints_routine.address), 0u);
        }
        if (c.result != 0) {
            // The user's chance asked twice, (user, no flag): before the mark and before the gift.
            ExpectCallsTo(EffectChanceOnUser_routine.address, {{user, 0}, {user, 0}});
        }
        EXPECT_EQ(Peek8(u + kDataUseMark), c.result);
        if (c.record) {
            ASSERT_EQ(records.size(), 1u);
            if (!records.empty()) {
                EXPECT_EQ(records[0].args, (std::vector<u32>{user, c.amount, 13, 569}));
            }
            EXPECT_EQ(S16(u + kDataPoints), 20);
        } else {
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(S16(u + kDataPoints), 20 + static_cast<s32>(c.amount));
            // (user as both sides, the amount, 0; stacked 1)
            if (c.amount != 0) {
                ExpectCallsTo(AdjustEntityPoints_routine.address, {{user, user, c.amount, 0, 1}});
            }
        }
    }
    // A user gone after the hit fails the user's chance: counted, nothing given.
    Put8(t + kDataStatusBD, 1);
    hit = true;
    Condition(target, 58, false);
    Plant32(user + kEntKind, 0);
    Put8(u + kDataUseMark, 0);
    PlantHitMarks();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler331_routine), 1u);
    ExpectBlocks(watch, HitMarks(true));
    EXPECT_EQ(Peek8(u + kDataUseMark), 0u);
    EXPECT_EQ(Count(AdjustEntityPoints_routine.address), 0u);
}

TEST_F(HitFollowupBTest, Id348ChargesTheUserOrHitsAtTheGamesPowerAndEndsTheCharge) {
    PlantVariable(0x0232C0EC, 0x180);
    Plant32(0x0232C0F0, 0x6000);
    ov29services::texts[0x6000] = "charging";
    const struct {
        u32 inPlace;
        bool hit;
        u32 result;
    } cases[] = {{0, true, 1}, {1, true, 1}, {1, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inPlace * 2 + c.hit);
        hit = c.hit;
        Put8(u + kDataStatusD2, c.inPlace ? 3 : 0);
        Put8(t + kDataStatusD2, 0);
        for (u32 d : {u, t}) PlantD2Companions(d);
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler348_routine, 0x7), c.result);
        // The real check's (user, entry): it answers the same for a shifted entry.
        ExpectCallsTo(EffectTargetCheckB_routine.address, {{user, entry}});
        ExpectBlocks(watch, c.inPlace == 0 ? D2SetRows(t, 6) : HitMarks(c.hit) + D2EndedRows(u));
        if (c.inPlace == 0) {
            EXPECT_TRUE(resolves.empty()) << "no hit";
            EXPECT_EQ(Peek8(t + kDataStatusD2), 6u) << "the real setter on the target";
            const auto set = Args(SetStatusD2_routine.address, 1);
            ASSERT_EQ(set.size(), 1u);
            EXPECT_EQ((std::vector<u32>{set[0][0], set[0][1], set[0][2], set[0][3]}),
                      (std::vector<u32>{user, target, 6, entry}));
            EXPECT_EQ(fentest::GuestString(set[0][4]), "charging");
            EXPECT_EQ(Count(ClearStatusD2_routine.address), 0u);
        } else {
            ASSERT_EQ(resolves.size(), 1u);
            EXPECT_EQ(resolves[0].power, 0x180u);
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
            EXPECT_EQ(Peek8(u + kDataStatusD2), 0u) << "ended after a hit and a miss alike";
            ExpectCallsTo(ClearStatusD2_routine.address, {{user}});
        }
    }
}

TEST_F(HitFollowupBTest, Id335DropsTheTargetsStageBehindItsChance) {
    PlantVariable16(0x0232C19C, 40);
    PlantVariable(0x0232C1A0, 0); // the stage index, apart from the 1 beside it
    Plant32(0x0232C198, 443);
    const struct {
        u32 id;
        bool hit;
        u32 draw, result;
        bool drop;
    } cases[] = {{335, true, 39, 1, true},
                 {335, true, 40, 1, false},
                 {443, true, 0, 1, true},
                 {454, false, 0, 0, false},
                 {443, false, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id * 1000 + c.draw + c.hit);
        entry = Entry(c.id);
        hit = c.hit;
        ChanceDraw(c.draw);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler335_routine), c.result);
        own.ExpectStores({});
        // Overlay 10's effects of group 1 only for the game's id.
        ExpectCallsTo(kWaitEffects,
                      c.id == 443 ? std::vector<std::vector<u32>>{{1}} : std::vector<std::vector<u32>>{});
        EXPECT_EQ(ChanceDraws(), c.hit ? 1u : 0u);
        ExpectCallsTo(EffectChanceOnTarget_routine.address,
                      c.hit ? std::vector<std::vector<u32>>{{user, target, 40}} : std::vector<std::vector<u32>>{});
        ExpectCallsTo(kLower28, c.drop ? (std::vector<std::vector<u32>>{{user, target, 0, 1, 1, 0}})
                                       : std::vector<std::vector<u32>>{});
    }
    // The game's id past a signed halfword: matched by the entry's unsigned id.
    Plant32(0x0232C198, 0x81BB);
    for (u32 id : {0x81BBu, 0x81BCu}) {
        entry = Entry(id);
        hit = false;
        EXPECT_EQ(Handle(EffectHandler335_routine), 0u);
        EXPECT_EQ(Count(kWaitEffects), id == 0x81BB ? 1u : 0u) << std::hex << id;
    }
}

TEST_F(HitFollowupBTest, Id352GivesTheUserAQuarterOfItsCappedMaximum) {
    Plant32(0x0232C278, 300);
    Put8(Def(352) + 3, 7);
    entry = Entry(352);
    const struct {
        const char* name;
        bool hit;
        s32 bonus, base, points;
        u32 result, amount; // 0: no amount
    } cases[] = {
        {"miss", false, 0, 40, 40, 0, 0},
        {"40 gives 10", true, 0, 40, 40, 1, 10},
        {"bonus counts", true, 20, 40, 5, 1, 15},
        {"above the cap", true, 100, 900, 5, 1, 75},
        {"3 gives 1", true, 0, 3, 1, 1, 1},
        {"no points left", true, 0, 40, 0, 1, 0},
        {"both bytes of each field, a base below 0", true, 0x100, -0x20, 0x100, 1, 56},
        {"a maximum below 0 still gives 1", true, 0, -40, 5, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hit = c.hit;
        Put16(u + kDataBonusMax, static_cast<u32>(c.bonus));
        Put16(u + kDataBaseMax, static_cast<u32>(c.base));
        Put16(u + kDataPoints, static_cast<u32>(c.points));
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler352_routine), c.result);
        own.ExpectStores({});
        // After a hit, the user's chance: (user, no flag).
        ExpectCallsTo(EffectChanceOnUser_routine.address,
                      c.hit ? std::vector<fentest::ArgList>{{user, 0}} : std::vector<fentest::ArgList>{});
        const auto fixed = CallsTo(kFixed);
        ASSERT_EQ(fixed.size(), c.amount != 0 ? 1u : 0u);
        if (c.amount == 0) continue;
        EXPECT_EQ((std::vector<u32>{fixed[0].r0, fixed[0].r1, fixed[0].r2, fixed[0].r3}),
                  (std::vector<u32>{user, user, c.amount, 0}));
        EXPECT_EQ((std::vector<u32>{fixed[0].stack[0], fixed[0].stack[1] & 0xFF, fixed[0].stack[2] & 0xFF}),
                  (std::vector<u32>{0, 0, 7}))
            << "no flag byte, type 0, the id's byte +3";
        ASSERT_FALSE(outcomes.empty());
        const auto& o = outcomes.back();
        EXPECT_EQ((std::vector<u32>{o.id & 0xFFFF, o.ninth, o.tenth, o.eleventh}), (std::vector<u32>{572, 4, 1, 0}))
            << "text 572, then 4, 1 and 0";
    }
    // An id past a signed halfword names its own definition's byte +3.
    entry = Entry(0x8160);
    Put8(Def(0x8160) + 3, 5);
    hit = true;
    Put16(u + kDataBonusMax, 0);
    Put16(u + kDataBaseMax, 40);
    Put16(u + kDataPoints, 40);
    EXPECT_EQ(Handle(EffectHandler352_routine), 1u);
    ASSERT_EQ(CallsTo(kFixed).size(), 1u);
    EXPECT_EQ(CallsTo(kFixed)[0].stack[2] & 0xFF, 5u);
    entry = Entry(352);
    // A user gone after the hit fails the user's chance: the hit counts, no amount.
    hit = true;
    Put16(u + kDataPoints, 40);
    Plant32(user + kEntKind, 0);
    fentest::MemoryWatch own = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler352_routine), 1u);
    own.ExpectStores({});
    EXPECT_TRUE(CallsTo(kFixed).empty());
}

TEST_F(HitFollowupBTest, Id364TakesTheTargetsHeldRecordForTheUser) {
    Ov29Through(EntityExists_at_0232C500_routine.address, &EntityExists);
    Ov29Through(TargetConditionUnlessBypassedD_routine.address, &TargetConditionUnlessBypassedD);
    PlantIds({0x0232C4E8, 0x0232C4EC, 0x0232C4F0, 0x0232C4F4, 0x0232C4F8, 0x0232C4FC});
    const struct {
        const char* name;
        bool hit, notAimed, targetGone;
        u32 userFlags, targetFlags;
        bool guarded, bypass, listFull, targetParty;
        u32 result;
        std::vector<u32> texts;
        bool moved;
    } cases[] = {
        {"miss", false, false, false, 0, 1, false, false, false, false, 0, {kMissText}, false},
        {"chance fails", true, true, false, 0, 1, false, false, false, false, 1, {0xC4FC}, false},
        {"chance fails on a target gone", true, false, true, 0, 1, false, false, false, false, 1, {}, false},
        {"guarded by 44", true, false, false, 0, 1, true, false, false, false, 1, {0xC4E8}, false},
        {"the user holds one", true, false, false, 1, 1, false, false, false, false, 1, {0xC4EC}, false},
        {"the target holds none", true, false, false, 0, 8, false, false, false, false, 1, {0xC4F0}, false},
        {"the party's list is full", true, false, false, 0, 1, false, false, true, false, 1, {0xC4F4}, false},
        {"taken", true, false, false, 0, 1, false, false, false, false, 1, {0xC4F8}, true},
        {"taken past 44 by condition 83", true, false, false, 0, 1, true, true, false, false, 1, {0xC4F8}, true},
        {"taken from a party member", true, false, false, 0, 1, false, false, false, true, 1, {0xC4F8}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hit = c.hit;
        Put8(t + kDataAimed, c.notAimed ? 0 : 1);
        Plant32(target + kEntKind, c.targetGone ? 0 : kKindActor);
        Condition(target, 44, c.guarded);
        Condition(user, 83, c.bypass);
        Put8(t + kDataSide, c.targetParty ? 0 : 1);
        Put8(t + kDataByteD8, c.targetParty ? 2 : 0); // a party member's plain name
        Held(u, c.userFlags, 3, 0x22, 0x90);
        Held(t, c.targetFlags, 0, 0x122, 0x77); // a value past a byte: the record moves in halfwords
        Put16(u + kDataAreaHandled, 0);
        Put16(t + kDataAreaHandled, 0x77);
        Fill(kGameRecords, 50 * 6, 0);
        // The party's list is full when its last usable record is in use; a
        // party-side target's record has its copy there.
        if (c.listFull) GameRec(49, 1, 0, 5, 5);
        if (c.targetParty) GameRec(0, 1, 0, 0x122, 0x77);
        Put8(u + kDataUseMark, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler364_routine, 0x1), c.result);
        EXPECT_EQ(Logged(), c.texts);
        // After a hit, the target's chance: (user, target, no percent of its own).
        ExpectCallsTo(EffectChanceOnTarget_routine.address,
                      c.hit ? std::vector<fentest::ArgList>{{user, target, 0}} : std::vector<fentest::ArgList>{});
        // A failed chance asks whether the target is still there; a passed
        // one asks condition 44 of the target, which the user's 83 bypasses.
        const bool passed = c.hit && !c.notAimed && !c.targetGone;
        ExpectCallsTo(EntityExists_at_0232C500_routine.address,
                      c.hit && !passed ? std::vector<fentest::ArgList>{{target}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(TargetConditionUnlessBypassedD_routine.address,
                      passed ? std::vector<fentest::ArgList>{{user, target, 44, 1}}
                             : std::vector<fentest::ArgList>{});
        ExpectLogCalls(c.texts);
        if (c.moved) {
            // Of the two data blocks the held records, the areas handled and
            // the mark; the points fields apart, which the party's sync
            // rewrites.
            watch.ExpectChangesWithin({{u, u + kDataPoints},
                                       {u + kDataBaseMax + 2, u + kDataBytes},
                                       {t, t + kDataPoints},
                                       {t + kDataBaseMax + 2, t + kDataBytes}},
                                      {fentest::ChangedBytes{u + kDataHeldItem, {1, 1, 0x22, 1, 0x77, 0}},
                                       fentest::ZerosAt(t + kDataHeldItem, 6),
                                       fentest::At16(u + kDataAreaHandled, 0x77),
                                       fentest::At16(t + kDataAreaHandled, 0), fentest::At8(u + kDataUseMark, 1)});
            EXPECT_EQ(Record(u), (std::vector<u32>{1, 1, 0x122, 0x77})) << "with party slot 0's holder byte";
            EXPECT_EQ(Record(t), (std::vector<u32>{0, 0, 0, 0})) << "cleared";
            ASSERT_EQ(Count(kSync), 1u) << "the party-side user";
            EXPECT_EQ(CallsTo(kSync)[0].r0, u);
            EXPECT_EQ(Peek16(u + kDataAreaHandled), 0x77u) << "the real upkeep saw the new record";
            EXPECT_EQ(Peek16(t + kDataAreaHandled), 0u);
            EXPECT_EQ(Peek8(u + kDataUseMark), 1u);
            // The user's copy is the game's one record; a party-side target's
            // own copy left it.
            u32 listed = 0;
            for (u32 i = 0; i < 50; i++) listed += Peek8(kGameRecords + 6 * i) & 1;
            EXPECT_EQ(listed, 1u);
            EXPECT_EQ(Bytes(kGameRecords, 6), (std::vector<u8>{1, 1, 0x22, 1, 0x77, 0}));
            EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, user, 0}, {1, target, 0}}));
        } else {
            EXPECT_EQ(Record(u), (std::vector<u32>{c.userFlags, 3, 0x22, 0x90}));
            EXPECT_EQ(Record(t), (std::vector<u32>{c.targetFlags, 0, 0x122, 0x77}));
            EXPECT_EQ(Count(kSync), 0u);
            EXPECT_EQ(Peek8(u + kDataUseMark), 0u);
        }
    }
}

} // namespace
} // namespace handlers_hit_followup_b_test
