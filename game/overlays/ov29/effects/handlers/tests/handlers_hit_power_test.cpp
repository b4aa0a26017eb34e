// The handlers that choose the power of their one hit from the state, and
// those that follow it with a status clear: through the real shared hit (and
// the real typed hit of id 31), the real clears of +0xC4 value 1,
// +0xBF, +0xD5 and +0xD2 and the real +0xD2 setter; the power the hit got,
// the result, and what the clears and the setter left.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"
#include "game/tests/fixture/guest_string.h"

namespace handlers_hit_power_test {
namespace {
using namespace hit_followup_fixture;

class HitPowerTest : public HitFollowupFixture {
protected:
    // The power the shared hit was given; 0 when it was not run.
    u32 Power() const { return resolves.size() == 1 ? resolves[0].power : 0; }
};

TEST_F(HitPowerTest, Ids57And67DoubleOrTakeTheGamesPowerByOneStatusByte) {
    PlantVariable(0x02327288, 0x160);
    const struct {
        const char* name;
        fen::Routine handler;
        u32 data; // whose byte
        u32 field, value, power;
    } cases[] = {
        {"57, target +0xD2 6", EffectHandler57_routine, 1, kDataStatusD2, 6, 0x100},
        {"57, target +0xD2 7", EffectHandler57_routine, 1, kDataStatusD2, 7, 0x200},
        {"57, target +0xD2 8", EffectHandler57_routine, 1, kDataStatusD2, 8, 0x200},
        {"57, target +0xD2 9", EffectHandler57_routine, 1, kDataStatusD2, 9, 0x100},
        {"57, target +0xD2 0", EffectHandler57_routine, 1, kDataStatusD2, 0, 0x100},
        {"67, user +0xBF 0", EffectHandler67_routine, 0, kDataStatusBF, 0, 0x100},
        {"67, user +0xBF 1", EffectHandler67_routine, 0, kDataStatusBF, 1, 0x160},
        {"67, user +0xBF 4", EffectHandler67_routine, 0, kDataStatusBF, 4, 0x160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 mine = c.data == 0 ? u : t, other = c.data == 0 ? t : u;
        Put8(mine + c.field, c.value);
        Put8(other + c.field, 7); // the other entity's byte is not read
        for (bool landed : {true, false}) {
            hit = landed;
            EXPECT_EQ(HandleOnlyHit(c.handler, 0x11), landed ? 1u : 0u);
            EXPECT_EQ(Power(), c.power);
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
        }
        Put8(mine + c.field, 0);
        Put8(other + c.field, 0);
    }
    // An outcome of no amount counts as no hit.
    amount = 0;
    EXPECT_EQ(HandleOnlyHit(EffectHandler57_routine), 0u);
}

TEST_F(HitPowerTest, Id31TakesItsTypeAndPowerFromTheTablesOfTheActionTileCode) {
    const u32 types = kScratch + 0x300, powers = kScratch + 0x340;
    Plant32(0x0232674C, types);
    Plant32(0x02326748, powers);
    const u32 typeOf[] = {5, 6, 7}, powerOf[] = {0x80, 0x10100, 0x180}; // one power past a halfword
    for (u32 k = 0; k < 3; k++) {
        Put8(types + k, typeOf[k]);
        Plant32(powers + 4 * k, powerOf[k]);
    }
    for (u32 code = 0; code < 3; code++) {
        for (bool landed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " hit " << landed);
            SetMs8(kMsEventByteCD38, code);
            hit = landed;
            Put8(t + kDataStatusC4, 1);
            Put8(t + kDataC4Counter, 0x5A);
            Put8(t + kDataC4Counter2, 0x5B);
            PlantHitMarks();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(EffectHandler31_routine, 0x21), landed ? 1u : 0u);
            // +0xC4 value 1 ended with both its counters; the typed hit's marks.
            ExpectBlocks(watch, HitMarks(landed) + std::vector{fentest::At8(t + kDataStatusC4, 0),
                                                               fentest::At8(t + kDataC4Counter, 0),
                                                               fentest::At8(t + kDataC4Counter2, 0)});
            ASSERT_EQ(typedHits.size(), 1u);
            EXPECT_EQ(typedHits[0].args, (std::vector<u32>{user, target, typeOf[code], entry, powerOf[code], 0x21}));
            ASSERT_EQ(resolves.size(), 1u) << "the typed hit's own resolution";
            EXPECT_EQ(resolves[0].type, typeOf[code]);
            EXPECT_EQ(resolves[0].power, powerOf[code]);
            EXPECT_EQ(CallsTo(kTileClass).at(0).r0, user) << "the user's code";
            const auto order = CallOrder();
            EXPECT_LT(std::find(order.begin(), order.end(), ClearStatusC4One_routine.address),
                      std::find(order.begin(), order.end(), kTypedHit));
        }
    }
}

TEST_F(HitPowerTest, Id77TakesThePowerOfTheQuarterOfTheCappedMaximum) {
    const u32 table = kScratch + 0x400;
    Plant32(0x02327648, table);
    const u32 powerOf[] = {0x40, 0x80, 0x100C0, 0x100}; // one power past a halfword
    for (u32 k = 0; k < 4; k++) Plant32(table + 4 * k, powerOf[k]);
    const struct {
        s32 bonus, base;
        u32 cap;
        s32 current;
        u32 quarter;
    } cases[] = {
        {0, 100, 999, 25, 0},        {0, 100, 999, 26, 1},
        {0, 100, 999, 50, 1},        {0, 100, 999, 51, 2},
        {0, 100, 999, 75, 2},        {0, 100, 999, 76, 3},
        {0, 100, 999, -5, 0},        {30, 70, 999, 26, 1},
        {50, 100, 80, 20, 0},        {50, 100, 80, 21, 1},
        {50, 100, 80, 61, 3}, // quarters of the cap
        {0, 3, 999, 0, 0},           {0, 3, 999, 1, 1},
        {0, 3, 999, 2, 2},           {0, 3, 999, 3, 3},
        {0, 40, 0xFFFFFFF8, -2, 0},  {0, 40, 0xFFFFFFF8, -1, 3}, // a negative cap: -8
        {0, 40, 0x80000000, 0, 1},                               // 2 x cap wraps to 0
        {-48, 40, 999, 0, 3},                                    // a negative maximum: -8
        {40, -48, 999, 0, 3},                                    // the base the negative one
        {0x100, 0x90, 999, 0x64, 0},                             // a maximum of 400, both bytes of each field
        {0x100, 0x90, 999, 0x65, 1}, {0x100, 0x90, 999, 0x165, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bonus << " + " << c.base << " cap " << c.cap << " at " << c.current);
        Put16(u + kDataBonusMax, static_cast<u32>(c.bonus));
        Put16(u + kDataBaseMax, static_cast<u32>(c.base));
        Put16(u + kDataPoints, static_cast<u32>(c.current));
        Put16(t + kDataPoints, 1); // the target's points are not read
        Plant32(0x02327644, c.cap);
        EXPECT_EQ(HandleOnlyHit(EffectHandler77_routine), 1u);
        EXPECT_EQ(Power(), powerOf[c.quarter]);
    }
    hit = false;
    EXPECT_EQ(HandleOnlyHit(EffectHandler77_routine), 0u);
}

TEST_F(HitPowerTest, Id78DoublesAgainstBFValue4AndEndsItWhetherOrNotItLands) {
    for (u32 bf : {4u, 3u}) {
        for (bool landed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "+0xBF " << bf << " hit " << landed);
            hit = landed;
            Put8(t + kDataStatusBF, bf);
            fentest::MemoryWatch own = WatchMemory();
            EXPECT_EQ(Handle(EffectHandler78_routine, 0x5), landed ? 1u : 0u);
            own.ExpectStores({});
            EXPECT_EQ(Power(), bf == 4 ? 0x200u : 0x100u);
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
            EXPECT_EQ(Peek8(t + kDataStatusBF), bf == 4 ? 0u : bf);
            EXPECT_EQ(Count(ClearStatusBF_routine.address), bf == 4 ? 1u : 0u);
            if (bf == 4) {
                const auto c = CallsTo(ClearStatusBF_routine.address)[0];
                EXPECT_EQ((std::vector<u32>{c.r0, c.r1}), (std::vector<u32>{user, target}));
                EXPECT_EQ(Logged(), (landed ? std::vector<u32>{0x6250} : std::vector<u32>{kMissText, 0x6250}))
                    << "the message of value 4, after a miss's";
                ExpectLogCalls(landed ? std::vector<u32>{0x6250} : std::vector<u32>{kMissText, 0x6250});
            }
        }
    }
}

TEST_F(HitPowerTest, Id72EndsD5Values1And3AfterAHitWithItsMessage) {
    Plant32(0x02327364, 0x7364);
    const struct {
        u32 d5;
        bool hit, ends;
        std::vector<u32> messages;
    } cases[] = {
        {1, true, true, {0x7364, 0x669C}},
        {3, true, true, {0x7364, 0x66A4}},
        {2, true, false, {}},
        {0, true, false, {}},
        {4, true, false, {}},
        {1, false, false, {kMissText}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "+0xD5 " << c.d5 << " hit " << c.hit);
        hit = c.hit;
        Put8(t + kDataStatusD5, c.d5);
        Put8(u + kDataStatusD5, 1); // the user's own is not read
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler72_routine), c.hit ? 1u : 0u);
        own.ExpectStores({});
        EXPECT_EQ(Power(), 0x100u);
        EXPECT_EQ(Peek8(t + kDataStatusD5), c.ends ? 0u : c.d5);
        EXPECT_EQ(Logged(), c.messages);
        ExpectLogCalls(c.messages, 0, target); // the clear's own message names the target
        ov29log::ExpectLog2Calls(c.ends ? std::vector<u32>{0x7364} : std::vector<u32>{}, user, target);
        // The clear reads only its target.
        const auto cleared = CallsTo(ClearStatusD5_routine.address);
        ASSERT_EQ(cleared.size(), c.ends ? 1u : 0u);
        if (c.ends) {
            EXPECT_EQ(cleared[0].r1, target);
        }
    }
}

TEST_F(HitPowerTest, Ids60And75HitWithTheUsersD2StateAndSetItWithout) {
    PlantVariable(0x02326F40, 0x120);
    PlantVariable(0x02327454, 0x140);
    Plant32(0x02326F44, 0x6F44);
    const struct {
        const char* name;
        fen::Routine handler;
        u32 power, state;
        const char* text;
    } members[] = {{"60", EffectHandler60_routine, 0x120, 4, "T28484"},
                   {"75", EffectHandler75_routine, 0x140, 5, "T3280"}};
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        // In place: the hit at the game's power, the state ended after a hit
        // and a miss alike.
        for (bool landed : {true, false}) {
            hit = landed;
            Put8(u + kDataStatusD2, m.state);
            PlantD2Companions(u);
            PlantHitMarks();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(m.handler, 0x8), landed ? 1u : 0u);
            ExpectBlocks(watch, HitMarks(landed) + D2EndedRows(u));
            EXPECT_EQ(Power(), m.power);
            EXPECT_EQ(Peek8(u + kDataStatusD2), 0u);
            ExpectCallsTo(ClearStatusD2_routine.address, {{user}});
            EXPECT_EQ(Count(SetStatusD2_routine.address), 0u);
            ExpectCallsTo(EffectTargetCheckB_routine, {{user, entry}});
        }
        // Missing: the state set on the user with its text, returning 1.
        hit = true;
        Put8(u + kDataStatusD2, 0);
        PlantD2Companions(u);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(m.handler, 0x8), 1u);
        ExpectBlocks(watch, D2SetRows(u, m.state));
        EXPECT_TRUE(resolves.empty());
        EXPECT_EQ(Peek8(u + kDataStatusD2), m.state);
        EXPECT_EQ(Peek8(t + kDataStatusD2), 0u);
        const auto set = Args(SetStatusD2_routine.address, 1);
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0], (std::vector<u32>{user, user, m.state, entry, set[0][4]}));
        EXPECT_EQ(fentest::GuestString(set[0][4]), m.text);
        EXPECT_EQ(Count(ClearStatusD2_routine.address), 0u);
        ExpectCallsTo(EffectTargetCheckB_routine, {{user, entry}});
    }
}

} // namespace
} // namespace handlers_hit_power_test
