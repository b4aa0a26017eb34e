// The bonus bits of a member's stat block, read by the main program's bit test.
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace member_bonus_test {
namespace {
using namespace party_goal_fixture;

class Ov29MemberBonusTest : public PartyGoalTest {};

TEST_F(Ov29MemberBonusTest, ABonusBitIsReadFromTheStatBitsOfAPartySideActorOnly) {
    const u32 e = PartyEntity(0), bits = DataOf(e) + kDataStatsBits;
    Plant32(bits + 8, 1u << (74 - 64) | 1u << (78 - 64)); // bits 74 and 78
    Plant32(bits, 1u << 31);                              // bit 31
    struct Case {
        u32 side, bit, set;
    } cases[] = {
        {0, 74, 1}, {0, 75, 0}, {0, 76, 0}, {0, 78, 1}, {0, 31, 1}, {0, 32, 0}, {1, 74, 0}, {2, 31, 0}, {0x80, 74, 0},
    };
    // The side is a byte: the ones after it are no part of it.
    for (u32 i = 1; i < 4; i++) Put8(DataOf(e) + kDataSide + i, 0xA5 ^ (0xFF * (i & 1)));
    for (const Case& c : cases) {
        Put8(DataOf(e) + kDataSide, c.side);
        EXPECT_EQ(CallChanging(MemberBonusBit_routine, {e, c.bit}, {}), c.set)
            << "side " << c.side << " bit " << c.bit;
    }
}

} // namespace
} // namespace member_bonus_test
