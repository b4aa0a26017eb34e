// The grid menu's entity screen call with overlay 31 loaded around it, and the
// list menu's re-open flags after the leader's action (the leader's data
// block read through the real leader lookup).
#include "game/declarations/ov31.h"
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace grid_menu_test {
namespace {
using namespace party_goal_fixture;

class Ov29GridMenuTest : public PartyGoalTest {};

TEST_F(Ov29GridMenuTest, TheEntityScreenRunsWithOverlay31LoadedAndReleasedAfterwards) {
    // The loaded test is the main program's own, over the overlay-group slots
    // (group 34 sits on the third level under 14 under 2). Loading and
    // unloading a group read overlay images from the card: those two stay
    // doubles, called with the group id their contract takes.
    constexpr u32 kGroupSlots = kData + 0x100;
    Plant32(0x020040A0, kGroupSlots);
    for (u32 loaded : {1u, 0u}) {
        SCOPED_TRACE(loaded);
        ForgetCalls();
        Plant32(kGroupSlots, loaded ? 34 : 0);
        Plant32(kGroupSlots + 4, loaded ? 14 : 0);
        Plant32(kGroupSlots + 8, loaded ? 2 : 0);
        Spy(OverlayGroupLoad_routine.address);
        Spy(RunEntityPrompt_routine.address);
        // The group's release unloads the overlay through the card's file system.
        Spy(IdDispatch37B_routine.address);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov31EntityScreenCall_routine, {0x02101234, 1});
        std::vector<fentest::CallRow> calls = {{OverlayGroupLoad_routine.address, {34}},
                                               {RunEntityPrompt_routine.address, {0x02101234, 1}}};
        if (loaded) calls.push_back({IdDispatch37B_routine.address, {34}});
        ExpectCallList(calls);
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov29GridMenuTest, ActionsTenAndSixtyTwoAskForTheListMenuAgain) {
    constexpr u32 kBlock = kData;
    // The leader's action halfword, found by the real leader lookup.
    const u32 leader = PartyEntity(0);
    CacheLeader(leader);
    for (u32 action : {10u, 62u, 0u, 11u, 61u, 0xFFFFu, 0x10Au, 0x803Eu}) { // the last two: 10 and 62 in the low byte
        SCOPED_TRACE(action);
        PlantDistinct(kBlock, 8, action);
        Put16(DataOf(leader) + kDataAction, action);
        const bool again = action == 10 || action == 62;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MenuBlockFromAction_routine, {kBlock}).r0, again ? 1u : 0u);
        // The four flags cleared byte by byte; word +4 is not touched.
        std::vector<fentest::BusStore> stores = {
            {kBlock, 1, 0}, {kBlock + 1, 1, 0}, {kBlock + 2, 1, 0}, {kBlock + 3, 1, 0}};
        if (again) stores.insert(stores.end(), {{kBlock, 1, 1}, {kBlock + 1, 1, 0}, {kBlock + 3, 1, 1}});
        watch.ExpectStores(stores);
    }
}

} // namespace
} // namespace grid_menu_test
