// The behaviour setting of one member and the clear of the screen's position
// words: the setting with its related fields reset, and for a member who is
// not the leader the ITCM routine's fresh decision.
#include <vector>

#include "game/overlays/ov31/tests/menus_fixture.h"

namespace behaviour_test {
namespace {
using namespace ov31test;

class BehaviourTest : public Ov31Test {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        // The member's move decision needs the grid's planner, which these
        // tests do not lay out: recorded.
        Spy(EntityDecideMove_routine.address);
    }
};

TEST_F(BehaviourTest, SettingOneMember) {
    for (bool isLeader : {false, true}) {
        SCOPED_TRACE(isLeader ? "the leader" : "a member");
        ForgetCalls();
        const u32 m = Member(isLeader ? 0 : 1, isLeader);
        const u32 d = Data(m);
        Fill(d + 0x7C, 0x30, 0xEE);
        Call(Ov31BehaviourSetMember_routine, {m, 4});
        EXPECT_EQ(Peek8(d + kDataBehaviour), 4u);
        EXPECT_EQ(Peek8(d + 0x7C), 6u);
        EXPECT_EQ(Peek16(d + 0x80), 0u);
        EXPECT_EQ(Peek32(d + 0x84), 0u);
        EXPECT_EQ(Peek32(d + 0x88), 0u);
        EXPECT_EQ(Peek8(d + 0x7D), 0xEEu) << "nothing between";
        const auto decide = CallsTo(EntityDecideMove_routine.address);
        ASSERT_EQ(decide.size(), isLeader ? 0u : 1u);
        if (!isLeader) {
            EXPECT_EQ(decide[0].r0, m);
            EXPECT_EQ(decide[0].r1, 1u);
        }
    }
}

TEST_F(BehaviourTest, PositionWords) {
    Fill(kRecords, 0xD0, 0xEE);
    Call(Ov31PositionWordsClear_routine, {kRecords});
    for (u32 at = 0; at < 0xD0; at += 4)
        EXPECT_EQ(Peek32(kRecords + at), at == 188 || at == 200 || at == 204 ? 0u : 0xEEEEEEEEu) << at;
}

} // namespace
} // namespace behaviour_test
