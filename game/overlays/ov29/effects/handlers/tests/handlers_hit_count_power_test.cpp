// The handlers whose work is one hit at a chosen power, through the real
// shared hit: the power read back from what the outcome's resolution got,
// chosen from the entry's uses by the real count of its definition, from the
// target's points against its capped maximum, from the user's level word and
// the real count of its emptied entries, through the typed hit (a double of
// its contract) when the real table lookup finds the user's held record, and
// doubled with the real +0xBD clear against a target in status +0xBD.
#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_count_power_test {
namespace {
using namespace hit_followup_fixture;

constexpr u32 kTypedHitA = ResolveOutcomeAndFinishA_routine.address, kClearBD = ClearStatusBD_routine.address;
constexpr u32 kHeldTable = 0x02284400, kPowerTable = 0x02284480;

class HitCountPowerTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        Plant32(0x02013AC0, kDefDesc); // the count's definitions
        // The typed hit with its own type and strength bonus (user, target,
        // entry, power; pass-through, type byte, bonus halfword) runs for
        // real, its arguments and the entry it got recorded.
        Ov29Through(kTypedHitA, &ResolveOutcomeAndFinishA, [this](u32* r) {
            std::vector<u32> seen{
                r[0], r[1], r[3], fen::StackArg(0), fen::StackArg(1) & 0xFF, fen::Sext16(fen::StackArg(2))};
            for (u32 b = 0; b < 8; b++) seen.push_back(RecompRead8(r[2] + b));
            typedA.push_back({seen});
            typedAEntry = r[2];
        });
        Plant32(0x0231AF08, kHeldTable);
        Fill(kHeldTable, 0x40, 0);
        for (u32 i = 0; i < 2; i++) {
            Put16(kHeldTable + 6 * i, 0x40 + i);
            Put8(kHeldTable + 6 * i + 2, 5 + i);
            Put16(kHeldTable + 6 * i + 4, i == 0 ? static_cast<u32>(-3) : 0x180); // a bonus beyond a byte
        }
    }
    // The power the shared hit resolved with; 0 when it did not run.
    u32 Power() { return resolves.size() == 1 ? resolves[0].power : 0; }
    void Maximum(u32 data, s32 bonus, s32 base, s32 points) {
        Put16(data + kDataBonusMax, static_cast<u32>(bonus));
        Put16(data + kDataBaseMax, static_cast<u32>(base));
        Put16(data + kDataPoints, static_cast<u32>(points));
    }
    void Powers(u32 pool, std::initializer_list<u32> words) {
        Plant32(pool, kPowerTable);
        u32 i = 0;
        for (u32 w : words) Plant32(kPowerTable + 4 * i++, w);
    }
    std::vector<Seen> typedA;
    u32 typedAEntry = 0;
};

TEST_F(HitCountPowerTest, TheModelHitsAtThePlainPower) {
    for (bool landed : {true, false}) {
        hit = landed;
        EXPECT_EQ(HandleOnlyHit(Ov29EffectHandler_0232DD88_routine, 0x9), landed ? 1u : 0u);
        EXPECT_EQ(Power(), 0x100u);
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther) << "the pass-through value went on";
    }
}

TEST_F(HitCountPowerTest, Id457HitsHarderTheFewerUsesTheEntryHasLeft) {
    entry = Entry(457);
    const u32 delta = PlantVariable16(0x02013AC4, 2);
    (void)delta;
    const struct {
        u32 maximum, flags, uses;
        bool hit;
        u32 power;
    } cases[] = {
        {4, 0, 0, true, 0x140},     // 0 %
        {4, 0, 1, true, 0x140},     // 25 %
        {4, 0, 2, true, 0x100},     // 50 %
        {3, 0, 1, true, 0x100},     // 33 %
        {4, 0, 3, false, 0xC0},     // 75 %, a miss still counts
        {4, 0, 4, true, 0x80},      // 100 %
        {0, 0, 1, true, 0x80},      // a maximum of 0 is read as 1: 100 %
        {2, 0x100, 1, true, 0x140}, // the raised maximum 4: 25 %
        {99, 0, 76, true, 0x80},    // 76 %
        {250, 0, 200, true, 0x80},  // 80 %: a count past a signed byte, unsigned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximum * 1000 + c.uses);
        Put8(Def(457) + 8, c.maximum);
        Put16(entry + kEeState, c.flags);
        Put8(entry + kEeUses, c.uses);
        Put8(entry + kEeBonus, 0x5A); // the bonus beside the uses is no part of them
        hit = c.hit;
        EXPECT_EQ(HandleOnlyHit(EffectHandler457_routine, 0x2), 1u);
        EXPECT_EQ(Power(), c.power);
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
    }
}

TEST_F(HitCountPowerTest, Ids469And474ChooseThePowerByTheTargetsPointsAgainstItsCappedMaximum) {
    Plant32(0x0232D734, 30);
    Plant32(0x0232DF30, 20);
    Powers(0x0232DF34, {0x90, 0xA0, 0xB0, 0x100C0}); // the last a word past a halfword
    const struct {
        const char* name;
        const fen::Routine* handler;
        s32 bonus, base, points;
        bool hit;
        u32 power, result;
    } cases[] = {
        {"469 half of 20", &EffectHandler469_routine, 4, 16, 10, true, 0x200, 1},
        {"469 one above", &EffectHandler469_routine, 4, 16, 11, true, 0x100, 1},
        {"469 capped at 30", &EffectHandler469_routine, 50, 50, 15, true, 0x200, 1},
        {"469 above half the cap", &EffectHandler469_routine, 50, 50, 16, false, 0x100, 0},
        {"474 first quarter of 20", &EffectHandler474_routine, 0, 40, 5, true, 0x90, 1},
        {"474 second quarter", &EffectHandler474_routine, 0, 40, 6, true, 0xA0, 1},
        {"474 half", &EffectHandler474_routine, 0, 40, 10, true, 0xA0, 1},
        {"474 third quarter", &EffectHandler474_routine, 0, 40, 15, false, 0xB0, 0},
        {"474 above three quarters", &EffectHandler474_routine, 0, 40, 16, true, 0x100C0, 1},
        {"474 below the cap: 14 rounds to 3", &EffectHandler474_routine, 0, 14, 3, true, 0x90, 1},
        {"474 below the cap: 4 is past 3", &EffectHandler474_routine, 0, 14, 4, true, 0xA0, 1},
        {"474 a negative maximum", &EffectHandler474_routine, -10, 2, 0, true, 0x100C0, 1},
        {"469 a negative maximum is below twice 0", &EffectHandler469_routine, -10, 2, 0, true, 0x100, 1},
        // The points are a signed halfword: below 0, and below -0x80, they are below half of any maximum.
        {"469 points below 0", &EffectHandler469_routine, 4, 16, -5, true, 0x200, 1},
        {"469 points below -0x80", &EffectHandler469_routine, 4, 16, -200, true, 0x200, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Maximum(t, c.bonus, c.base, c.points);
        hit = c.hit;
        EXPECT_EQ(HandleOnlyHit(*c.handler), c.result);
        EXPECT_EQ(Power(), c.power);
    }
    // A cap at the bottom of the word: the doubled and tripled maximum wrap as
    // the console's do (m = 0x80000000: m/4 below 0, 2m = 0, 3m = m).
    Plant32(0x0232DF30, 0x80000000u);
    const struct {
        s32 points;
        u32 power;
    } wrap[] = {{0, 0xA0}, {1, 0x100C0}, {-0x7FFF, 0xA0}};
    for (const auto& c : wrap) {
        Maximum(t, 0, 40, c.points);
        EXPECT_EQ(HandleOnlyHit(EffectHandler474_routine), 1u);
        EXPECT_EQ(Power(), c.power) << c.points;
    }
    // Caps far above: maxima and points with both bytes set.
    Plant32(0x0232D734, 0x7FFF0000);
    Plant32(0x0232DF30, 0x7FFF0000);
    const struct {
        const fen::Routine* handler;
        s32 base, points;
        u32 power;
    } wide[] = {
        {&EffectHandler469_routine, 0x0202, 0x0101, 0x200},   {&EffectHandler469_routine, 0x0202, 0x0102, 0x100},
        {&EffectHandler474_routine, 0x0190, 0x0064, 0x90},    {&EffectHandler474_routine, 0x0190, 0x0065, 0xA0},
        {&EffectHandler474_routine, 0x0190, 0x0165, 0x100C0},
    };
    for (const auto& c : wide) {
        Maximum(t, 0x0100, c.base - 0x0100, c.points);
        EXPECT_EQ(HandleOnlyHit(*c.handler), 1u);
        EXPECT_EQ(Power(), c.power) << c.base << " " << c.points;
    }
}

TEST_F(HitCountPowerTest, Id475DoublesWithItsMessageWhileTheUsersLevelWordIsZero) {
    PlantIds({0x0232D85C});
    const struct {
        u32 level;
        bool hit;
        u32 power;
        std::vector<u32> texts;
    } cases[] = {{0, true, 0x200, {0xD85C}},
                 {0, false, 0x200, {0xD85C, kMissText}},
                 {1, true, 0x100, {}},
                 {0x10000, true, 0x100, {}}};
    for (const auto& c : cases) {
        Plant32(u + kDataLevel110, c.level);
        Plant32(t + kDataLevel110, c.level ^ 1); // the target's word is not read
        hit = c.hit;
        EXPECT_EQ(HandleOnlyHit(EffectHandler475_routine), c.hit ? 1u : 0u) << c.level;
        EXPECT_EQ(Power(), c.power);
        EXPECT_EQ(Logged(), c.texts);
        ExpectLogCalls(c.texts);
    }
}

TEST_F(HitCountPowerTest, Id497TakesThePowerForTheUsersOtherEmptiedEntries) {
    PlantIds({0x0232DD74});
    Powers(0x0232DD70, {0x110, 0x120, 0x130, 0x10140}); // the last a word past a halfword
    const struct {
        const char* name;
        u32 emptied, notInUse, ownUses;
        s32 dealt;
        u32 result, power; // 0: refused before the hit
    } cases[] = {
        {"none emptied", 0, 0, 1, 10, 0, 0},
        {"an emptied record not in use", 0, 1, 1, 10, 0, 0},
        {"one emptied", 1, 0, 1, 10, 1, 0x110},
        {"only the entry in use", 1, 0, 0, 10, 0, 0},
        {"three, one of them in use", 3, 0, 0, 10, 1, 0x120},
        {"four", 4, 0, 1, 10, 1, 0x10140},
        {"an amount below 1", 2, 0, 1, -4, 0, 0x120},
        {"an amount of 0", 2, 0, 1, 0, 0, 0x120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (u32 k = 0; k < 4; k++) {
            const u32 rec = u + kDataObjects + 8 * k;
            Fill(rec, 8, 0);
            Put8(rec + kEeFlags, k < c.emptied ? 1 : k < c.emptied + c.notInUse ? 0 : 1);
            Put8(rec + kEeUses, k < c.emptied + c.notInUse ? 0 : 3);
        }
        Put8(entry + kEeUses, c.ownUses);
        Put8(entry + kEeBonus, 0x81); // beside the uses, past a byte's sign
        amount = c.dealt;
        EXPECT_EQ(HandleOnlyHit(EffectHandler497_routine), c.result);
        EXPECT_EQ(Power(), c.power);
        if (c.power == 0) {
            EXPECT_EQ(Logged(), std::vector<u32>{0xDD74});
            ExpectLoggedForTarget(std::vector<u32>{0xDD74});
            ExpectCallsTo(kName, {{1, target, 0}}); // the target's name (slot, entity, flag)
        } else {
            EXPECT_TRUE(Logged().empty());
        }
    }
}

TEST_F(HitCountPowerTest, Id471TakesTheTypedHitWhenTheUsersHeldRecordNamesARow) {
    entry = Entry(471);
    Put8(entry + kEeBonus, 9);
    const struct {
        const char* name;
        u32 key;
        bool typed;
        u32 type, bonus;
        u32 targetKey; // the target's own record, which never counts
    } cases[] = {{"no record", 0, false, 0, 0, 0x40},
                 {"row 0", 0x40, true, 5, static_cast<u32>(-3), 0},
                 {"row 1", 0x41, true, 6, 0x180, 0x40},
                 {"no row", 0x42, false, 0, 0, 0x41},
                 {"no row for a key beyond a byte", 0x100, false, 0, 0, 0x41}};
    for (const auto& c : cases) {
        for (bool landed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (landed ? " hit" : " miss"));
            Put16(u + kDataHeldItem + kGameRecId, c.key);
            Put16(t + kDataHeldItem + kGameRecId, c.targetKey);
            hit = landed;
            typedA.clear();
            // Of both blocks only the hit's marks, the typed one's as the plain one's.
            EXPECT_EQ(HandleOnlyHit(EffectHandler471_routine, 0x6), landed ? 1u : 0u);
            if (c.typed) {
                ASSERT_EQ(resolves.size(), 1u) << "the typed hit's own resolution";
                EXPECT_EQ(resolves[0].type, c.type);
                EXPECT_EQ(resolves[0].power, 0x100u);
                ASSERT_EQ(typedA.size(), 1u);
                std::vector<u32> want{user, target, 0x100, 0x6, c.type, c.bonus};
                for (u32 b = 0; b < 8; b++) want.push_back(Peek8(entry + b));
                EXPECT_EQ(typedA[0].args, want) << "a copy of the entry";
                EXPECT_NE(typedAEntry, entry);
            } else {
                EXPECT_TRUE(typedA.empty());
                ASSERT_EQ(resolves.size(), 1u);
                EXPECT_EQ(applies[0].entry, entry) << "the entry itself";
            }
        }
    }
}

TEST_F(HitCountPowerTest, TheBDHandlerDoublesAndEndsTheTargetsBDWhateverTheHitDid) {
    PlantIds({0x0230618C, 0x02306190, 0x023061A4});
    PlantVariable16(0x02306194, 12);
    Plant32(0x02306198, 0x6198);
    Real(ClearStatusBD_routine, &ClearStatusBD);
    const struct {
        u32 status;
        bool hit;
        u32 power;
        bool cleared;
    } cases[] = {{1, true, 0x200, true},  {3, false, 0x200, true},  {5, true, 0x200, true},
                 {2, true, 0x100, false}, {0, false, 0x100, false}, {4, true, 0x100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status * 10 + c.hit);
        Put8(t + kDataStatusBD, c.status);
        hit = c.hit;
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(Ov29EffectHandler_0232E400_routine), c.hit ? 1u : 0u);
        EXPECT_EQ(Power(), c.power);
        // The hit's marks and the status ended, nothing else of either block.
        ExpectBlocks(watch, HitMarks(c.hit) + (c.cleared ? std::vector{fentest::At8(t + kDataStatusBD, 0)}
                                                         : std::vector<fentest::ChangedBytes>{}));
        ExpectCallsTo(kClearBD, c.cleared ? (std::vector<std::vector<u32>>{{user, target, 0, 1, 0}})
                                          : std::vector<std::vector<u32>>{});
        // Value 3 with the record flag: its effect record on the target.
        EXPECT_EQ(records.size(), c.status == 3 ? 1u : 0u);
    }
}

} // namespace
} // namespace handlers_hit_count_power_test
