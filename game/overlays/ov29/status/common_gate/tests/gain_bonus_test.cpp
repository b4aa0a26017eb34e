// A definition instance's value (the entity's own value for id 324, the
// definition's halfword doubled by flag 43) and the flag gate of condition
// 111, and the gain with its four bonuses and cap over the real gates,
// bit test, division and fixed-point product. The definition table, the gates (trait 111 in one, condition 111 in
// the other), the condition veneer and the held-record flag test are real;
// the ROM's condition test behind the veneer's word is doubled to its
// contract.
#include <set>

#include "game/overlays/ov29/tests/level_fixture.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace gain_bonus_test {
namespace {
using namespace level_fixture;

constexpr u32 kFlags62 = EntityFlags62_routine.address;
constexpr u32 kCond = 0x023D5000; // the condition test behind EntityHasCondition's word
constexpr u32 kDefDesc = 0x02230000, kDefRecords = 0x02230100, kInst = 0x02231000;

class GainBonusTest : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        SetMs8(kMsAreaProperty012, 0); // the area's floor 0
        e = PutActor(2);
        d = Data(e);
        Plant32(0x020139E8, kDefDesc);
        Plant32(kDefDesc + 8, kDefRecords);
        // (entity, condition number below 128) and (entity, held value).
        Plant32(0x02301D80, kCond);
        Fake(kCond, [this](u32* r) {
            EXPECT_LT(r[1], 128u) << "a condition number";
            return r[0] == e && conditions.count(r[1]) ? 1u : 0u;
        });
        Ov29Through(kFlags62, &EntityFlags62);
    }
    // The entity's held record: `id` in use, or none for 0.
    void Holds(u32 id) {
        Put8(d + kDataHeldItem + kGameRecFlags, id != 0 ? 1 : 0);
        Put16(d + kDataHeldItem + kGameRecId, id);
    }
    std::set<u32> conditions;
    u32 e = 0, d = 0;
};

TEST_F(GainBonusTest, DefinitionValue) {
    Put16(kDefRecords + 26 * 10, static_cast<u32>(-3));
    Put16(kDefRecords + 26 * 324, 1000);               // never read for id 324
    Put16(d + kDataPairValue, static_cast<u32>(-507)); // past a byte: its high byte not the low byte's sign
    const struct {
        u32 id, addend, doubled;
        s32 want;
    } cases[] = {
        {10, 200, 0, 197}, {10, 200, 1, 394}, {10, 0, 1, -6}, {324, 7, 0, -500}, {324, 7, 1, -500},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Put16(kInst + 4, c.id);
        Put8(kInst + 7, c.addend);
        Holds(c.doubled ? 43 : 0);
        EXPECT_EQ(static_cast<s32>(CallChanging(DefInstValueFor_routine, {e, kInst}, {})), c.want)
            << c.id << " " << c.addend;
        // The gated flag test (entity, 43) but for id 324.
        ExpectCallsTo(kFlags62,
                      c.id == 324 ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{e, 43}});
    }
    // Trait 111 hides flag 43.
    Put8(d + kDataTraits + 1, 111);
    Holds(43);
    Put16(kInst + 4, 10);
    Put8(kInst + 7, 200);
    EXPECT_EQ(static_cast<s32>(CallChanging(DefInstValueFor_routine, {e, kInst}, {})), 197);
}

TEST_F(GainBonusTest, FlagTestHiddenByCondition111) {
    Holds(66);
    EXPECT_EQ(Call(EntityHoldsId_at_023026CC_routine, {e, 66}).r0, 1u);
    EXPECT_EQ(Call(EntityHoldsId_at_023026CC_routine, {e, 67}).r0, 0u);
    ExpectCallsTo(kFlags62, {{e, 66}, {e, 67}});
    ExpectCallsTo(kCond, {{e, 111}, {e, 111}});
    conditions = {111};
    ForgetCalls();
    EXPECT_EQ(Call(EntityHoldsId_at_023026CC_routine, {e, 66}).r0, 0u);
    EXPECT_TRUE(CallsTo(kFlags62).empty());
}

TEST_F(GainBonusTest, GainWithBonusesWithinTheCap) {
    constexpr u32 kPercents = 0x02232000, kGainWord = 0x02232100, kGainRecord = 0x02232200;
    Plant32(0x023026B4, kGainWord);
    Plant32(kGainWord, kGainRecord);
    const u32 percents[] = {10, 20, 50, 5}; // condition 28, held 67, held 66, bit 79
    for (u32 k = 0; k < 4; k++) {
        Put16(kPercents + 2 * k, percents[k]);
        Plant32(0x023026B8 + 4 * k, kPercents + 2 * k);
    }
    Plant32(0x023026C8, 1000);
    enum Bonus : u32 { kNone = 0, kCond28 = 1, kBit79 = 2 };
    const struct {
        u32 level, status, total, amount, bonuses, held, side;
        s32 gained;
        u32 flag;
        u32 percent28 = 10; // condition 28's percentage, a signed halfword
    } cases[] = {
        {5, 0, 200, 100, kNone, 0, 0, 100, 1},
        {5, 0, 200, 100, kCond28, 0, 0, 109, 1}, // 10% of 100 through 24.8: 9
        {5, 0, 200, 100, kNone, 67, 0, 119, 1},
        {5, 0, 200, 100, kNone, 66, 0, 150, 1},
        {5, 0, 200, 100, kBit79, 0, 0, 104, 1},
        {5, 0, 200, 100, kBit79, 0, 1, 100, 1},            // bit 79 for side 0 only
        {5, 0, 200, 100, kCond28 | kBit79, 66, 0, 163, 1}, // each bonus of the amount passed in
        {5, 0, 200, static_cast<u32>(-100), kCond28, 0, 0, -110, 1},
        {5, 0, 200, 100, kCond28, 0, 0, 90, 1, 0xFFF6},                    // -10%: -2500 in 24.8, -10 after the shift
        {5, 0, 200, 100, kCond28, 0, 0, 400, 1, 300},                      // 300%: past a byte
        {5, 0, 0x10000 + 200, 10, kNone, 0, 0, 1000 - (0x10000 + 200), 1}, // a total past a halfword, over the cap
        {5, 0, 950, 100, kNone, 0, 0, 50, 1},                              // capped
        {5, 0, 1200, 10, kNone, 0, 0, -200, 1},                            // above the cap: the gain goes down
        {5, 0, 1000, 0, kNone, 0, 0, 0, 0},                                // no difference: nothing
        {100, 0, 200, 5, kNone, 0, 0, 0, 1},                               // top level: the flag only
        {100, 0, 200, 1, kNone, 0, 0, 0, 1},
        {100, 0, 200, 0, kNone, 0, 0, 0, 0},
        {100, 0, 200, static_cast<u32>(-5), kNone, 0, 0, 0, 0},
        {99, 0, 200, 5, kNone, 0, 0, 5, 1},    // one below the top
        {5, 250, 200, 100, kNone, 0, 0, 0, 0}, // out of play
    };
    // The bytes after the level and the side differ: each is read alone.
    Put8(d + kDataLevel + 1, 0x3C);
    Put8(d + kDataSide + 1, 0x5B);
    for (const auto& c : cases) {
        Put16(kPercents, c.percent28);
        Put8(d + kDataLevel, c.level);
        Put8(d + kDataStatus, c.status);
        Put8(d + kDataSide, c.side);
        Plant32(d + kDataTotal, c.total);
        // A pending gain whose every byte matters, a flag between neighbours of its own.
        constexpr u32 kPending = 0x5A5A0000;
        Plant32(d + kDataPendingGain, kPending);
        Plant32(d + kDataCondEffective, (c.bonuses & kCond28) != 0 ? 1u << 28 : 0);
        Plant32(d + kDataStatsBits + 8, (c.bonuses & kBit79) != 0 ? 1u << (79 - 64) : 0);
        Holds(c.held);
        PlantBytes(kGainRecord + 0x0E, {0xA5, 0, 0xA5});
        ov29watch::MemoryRecordWatch watch(*nds, {{e, kGridEntityBytes}, {d, kDataBytes}, {kGainRecord, 0x20}});
        Call(AccrueGainWithBonuses_routine, {0xDEAD, e, c.amount});
        std::vector<fentest::ChangedBytes> want;
        if (c.gained != 0) want.push_back(fentest::At32(d + kDataPendingGain, kPending + static_cast<u32>(c.gained)));
        if (c.flag != 0) want.push_back(fentest::At8(kGainRecord + 0x0F, 1));
        watch.ExpectChanges(want);
        EXPECT_EQ(static_cast<s32>(Peek32(d + kDataPendingGain) - kPending), c.gained)
            << c.level << " " << c.total << " " << static_cast<s32>(c.amount) << " bonuses " << c.bonuses << " held "
            << c.held;
        EXPECT_EQ(Peek8(kGainRecord + 0x0F), c.flag) << c.total << " " << static_cast<s32>(c.amount);
    }
}

} // namespace
} // namespace gain_bonus_test
