// A definition instance's value (the entity's own value for id 324, the
// definition's halfword doubled by flag 43) and the flag gate of condition
// 111. The definition table, the gates (trait 111 in one, condition 111 in
// the other), the condition veneer and the held-record flag test are real;
// the ROM's condition test behind the veneer's word is doubled to its
// contract.
#include <set>

#include "game/overlays/ov29/tests/level_fixture.h"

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
        Put8(d + kDataHeldItem + kIrFlags, id != 0 ? 1 : 0);
        Put16(d + kDataHeldItem + kIrId, id);
    }
    std::set<u32> conditions;
    u32 e = 0, d = 0;
};

TEST_F(GainBonusTest, DefinitionValue) {
    Put16(kDefRecords + 26 * 10, static_cast<u32>(-3));
    Put16(kDefRecords + 26 * 324, 1000); // never read for id 324
    Put16(d + kDataPairValue, static_cast<u32>(-5));
    const struct {
        u32 id, addend, doubled;
        s32 want;
    } cases[] = {
        {10, 200, 0, 197}, {10, 200, 1, 394}, {10, 0, 1, -6}, {324, 7, 0, 2}, {324, 7, 1, 2},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Put16(kInst + 4, c.id);
        Put8(kInst + 7, c.addend);
        Holds(c.doubled ? 43 : 0);
        EXPECT_EQ(static_cast<s32>(Call(DefInstValueFor_routine, {e, kInst}).r0), c.want) << c.id << " " << c.addend;
        EXPECT_EQ(CallsTo(kFlags62).size(), c.id == 324 ? 0u : 1u);
    }
    // Trait 111 hides flag 43.
    Put8(d + kDataTraits + 1, 111);
    Holds(43);
    Put16(kInst + 4, 10);
    Put8(kInst + 7, 200);
    EXPECT_EQ(static_cast<s32>(Call(DefInstValueFor_routine, {e, kInst}).r0), 197);
}

TEST_F(GainBonusTest, FlagTestHiddenByCondition111) {
    Holds(66);
    EXPECT_EQ(Call(EntityHoldsId_at_023026CC_routine, {e, 66}).r0, 1u);
    EXPECT_EQ(Call(EntityHoldsId_at_023026CC_routine, {e, 67}).r0, 0u);
    ASSERT_EQ(CallsTo(kFlags62).size(), 2u);
    EXPECT_EQ(CallsTo(kFlags62)[0].r0, e);
    EXPECT_EQ(CallsTo(kFlags62)[0].r1, 66u);
    EXPECT_EQ(CallsTo(kCond)[0].r1, 111u);
    conditions = {111};
    ForgetCalls();
    EXPECT_EQ(Call(EntityHoldsId_at_023026CC_routine, {e, 66}).r0, 0u);
    EXPECT_TRUE(CallsTo(kFlags62).empty());
}

} // namespace
} // namespace gain_bonus_test
