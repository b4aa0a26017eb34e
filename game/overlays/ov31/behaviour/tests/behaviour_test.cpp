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
    // Any non-zero leader flag spares the decision.
    struct Case {
        u32 leaderFlag;
        bool decides;
    } cases[] = {{0, true}, {1, false}, {2, false}, {0x80, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaderFlag);
        ForgetCalls();
        const u32 m = Member(1);
        const u32 d = Data(m);
        PlantDistinct(d, 0xB0, 0x40 + c.leaderFlag);
        Put8(d + kDataLeader, c.leaderFlag);
        Put8(d + kDataBehaviour, 9), Put8(d + kDataTravel, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov31BehaviourSetMember_routine, {m, 4});
        watch.ExpectChanges({fentest::At8(d + kDataBehaviour, 4), fentest::At8(d + kDataTravel, 6),
                             fentest::At16(d + kDataPartnerKey, 0), fentest::At32(d + kDataPartner, 0),
                             fentest::At32(d + kDataWord88, 0)});
        if (c.decides)
            ExpectCallList({{EntityDecideMove_routine.address, {m, 1}}});
        else
            ExpectCallList({});
    }
}

TEST_F(BehaviourTest, PositionWords) {
    PlantDistinct(kRecords, 0xD0, 0x43);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov31PositionWordsClear_routine, {kRecords});
    watch.ExpectChanges(
        {fentest::At32(kRecords + 188, 0), fentest::At32(kRecords + 200, 0), fentest::At32(kRecords + 204, 0)});
}

} // namespace
} // namespace behaviour_test
