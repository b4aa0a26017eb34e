// The id change's refusals over the real pair test: an id outside the pair,
// the other id of the pair for the direction asked, and +0xC4 value 1, which
// holds back only the forward change; none of them touches anything.
#include "game/overlays/ov29/tests/fx_fixture.h"

namespace id_change_test {
namespace {
using namespace fx_fixture;

// The pair is ids 40 and 41: the pair test's constant is -40.
constexpr u32 kPairFirst = 40, kPairSecond = 41;

class IdChangeTest : public FxFixture {
protected:
    void SetUp() override {
        FxFixture::SetUp();
        Plant32(0x02054AD0, static_cast<u32>(-40));
        Plant32(0x0231B680, kPairFirst);
        Plant32(0x0231B684, kPairSecond);
        entity = Healthy(6);
        Forget();
    }
    u32 entity = 0;
};

TEST_F(IdChangeTest, RefusalsLeaveTheEntityAsItWas) {
    const struct {
        u32 id, direction, c4, result;
    } cases[] = {
        {39, 1, 0, 0},          {42, 0, 0, 0},         // not of the pair
        {kPairSecond, 1, 0, 1}, {kPairFirst, 0, 0, 1}, // not the id the direction changes
        {kPairFirst, 1, 1, 2},                         // held back by +0xC4 value 1
        {kPairFirst, 2, 1, 1},                         // any other direction is the change back
    };
    for (const auto& c : cases) {
        Put16(Data(entity) + kDataId, c.id);
        Put8(Data(entity) + 0xC4, c.c4);
        SetMs8(kMsFormFlag, 7);
        Forget();
        EXPECT_EQ(Call(ChangeEntityId_routine, {entity, c.direction}).r0, c.result) << c.id << " " << c.direction;
        EXPECT_EQ(Peek16(Data(entity) + kDataId), c.id);
        EXPECT_EQ(Ms8(kMsFormFlag), 7u);
        EXPECT_TRUE(effects.empty());
    }
}

} // namespace
} // namespace id_change_test
