// A definition instance's value (the entity's own value for id 324, the
// definition's halfword doubled by flag 43) and the flag gate of condition
// 111. The definition table is real; the condition and flag tests are doubled
// to their contracts.
#include <set>

#include "game/overlays/ov29/tests/level_fixture.h"

namespace gain_bonus_test {
namespace {
using namespace level_fixture;

constexpr u32 kGated = EntityFlags62Gated_at_022FF898_routine.address, kCond = EntityHasCondition_routine.address,
              kFlags62 = EntityFlags62_routine.address;
constexpr u32 kDefDesc = 0x02230000, kDefRecords = 0x02230100, kInst = 0x02231000;

class GainBonusTest : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        e = PutActor(2);
        d = Data(e);
        Plant32(0x020139E8, kDefDesc);
        Plant32(kDefDesc + 8, kDefRecords);
        Fake(kCond, [this](u32* r) { return r[0] == e && conditions.count(r[1]) ? 1u : 0u; });
        Fake(kFlags62, [this](u32* r) { return r[0] == e && flags.count(r[1]) ? 1u : 0u; });
    }
    std::set<u32> conditions, flags;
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
        Fake(kGated, [&](u32* r) {
            EXPECT_EQ(r[0], e);
            EXPECT_EQ(r[1], 43u);
            return c.doubled;
        });
        EXPECT_EQ(static_cast<s32>(Call(DefInstValueFor_routine, {e, kInst}).r0), c.want) << c.id << " " << c.addend;
        EXPECT_EQ(CallsTo(kGated).size(), c.id == 324 ? 0u : 1u);
    }
}

TEST_F(GainBonusTest, FlagTestHiddenByCondition111) {
    flags = {66};
    EXPECT_EQ(Call(EntityFlags62GatedD_routine, {e, 66}).r0, 1u);
    EXPECT_EQ(Call(EntityFlags62GatedD_routine, {e, 67}).r0, 0u);
    ASSERT_EQ(CallsTo(kFlags62).size(), 2u);
    EXPECT_EQ(CallsTo(kFlags62)[0].r0, e);
    EXPECT_EQ(CallsTo(kFlags62)[0].r1, 66u);
    EXPECT_EQ(CallsTo(kCond)[0].r1, 111u);
    conditions = {111};
    ForgetCalls();
    EXPECT_EQ(Call(EntityFlags62GatedD_routine, {e, 66}).r0, 0u);
    EXPECT_TRUE(CallsTo(kFlags62).empty());
}

} // namespace
} // namespace gain_bonus_test
