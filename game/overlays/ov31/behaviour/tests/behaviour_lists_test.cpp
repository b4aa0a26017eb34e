// The behaviour screen's setting list over the real threshold table, leader
// data and availability test (the tag formatter in the window model, the
// condition test behind the availability test answering none), and
// the setting applied to every eligible member over the real setter.
#include <string>
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov31/tests/menus_fixture.h"

namespace behaviour_lists_test {
namespace {
using namespace ov31test;

constexpr u32 kState = kRecords, kThresholds = kRecords + 0x600;
constexpr u32 kCurrentFormat = kRecords + 0x700, kOtherFormat = kRecords + 0x740;

class BehaviourListsTest : public Ov31Test, public ov29conditions::WithConditions<BehaviourListsTest> {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        UseConditionTest();                    // no member holds a condition
        Spy(EntityDecideMove_routine.address); // the member's move planner is not laid out
        Fill(kState, 1328, 0xEE);
        // Setting k is reached at grade 10 k.
        Plant32(0x02058C98, kThresholds);
        for (u32 k = 0; k < 12; k++) Put16(kThresholds + 2 * k, 10 * k);
        Plant32(0x02389C24, kCurrentFormat);
        Plant32(0x02389C28, kOtherFormat);
        PlantString(kCurrentFormat, "[{i0}]");
        PlantString(kOtherFormat, "{i0}");
    }
    std::vector<std::string> Items() {
        std::vector<std::string> out;
        for (u32 k = 0;; k++) {
            const u32 text = Peek32(kState + 0xC4 + 8 * k);
            if (text == 0) {
                EXPECT_EQ(Peek32(kState + 0xC4 + 8 * k + 4), 0xFFFFFFFFu) << "the terminator";
                break;
            }
            EXPECT_EQ(Peek32(kState + 0xC4 + 8 * k + 4), k + 1);
            out.push_back(String(text));
        }
        EXPECT_EQ(Peek32(kState + 0x52C), out.size());
        return out;
    }
};

TEST_F(BehaviourListsTest, TheListHoldsTheSettingsTheLeaderReachedAndMarksTheOneInForce) {
    const u32 leader = Member(0, true), a = Member(1), b = Member(2);
    Put8(Data(leader) + kDataLevel, 35); // settings 0..3
    Put8(Data(a) + kDataBehaviour, 2);
    Put8(Data(b) + kDataBehaviour, 2);
    // A member: its own setting is marked.
    Call(Ov31BehaviourListBuild_routine, {kState, a});
    EXPECT_EQ(Items(), (std::vector<std::string>{"0", "1", "[2]", "3"}));
    EXPECT_EQ(Bytes(kState + 0xB8, 5), (std::vector<u8>{0, 1, 2, 3, 11}));
    EXPECT_EQ(Peek8(kState + 0x528), 0u);
    EXPECT_EQ(Peek32(kState + 0x524), a);
    // The leader: the members' common setting, or none when they differ.
    Call(Ov31BehaviourListBuild_routine, {kState, leader});
    EXPECT_EQ(Peek8(kState + 0x528), 1u);
    EXPECT_EQ(Items(), (std::vector<std::string>{"0", "1", "[2]", "3"}));
    Put8(Data(b) + kDataBehaviour, 3);
    Call(Ov31BehaviourListBuild_routine, {kState, leader});
    EXPECT_EQ(Items(), (std::vector<std::string>{"0", "1", "2", "3"}));
    // Every setting reached: the twelfth, 11, is also the list's end.
    Put8(Data(leader) + kDataLevel, 200);
    Put8(Data(a) + kDataBehaviour, 11);
    Call(Ov31BehaviourListBuild_routine, {kState, a});
    EXPECT_EQ(Items().size(), 11u);
    EXPECT_EQ(Peek8(kState + 0xB8 + 11), 11u);
}

TEST_F(BehaviourListsTest, TheLeaderWithoutEligibleMembersHasNoneInForce) {
    const u32 leader = Member(0, true);
    Put8(Data(leader) + kDataLevel, 5);
    Put8(Data(leader) + kDataBehaviour, 0);
    Call(Ov31BehaviourListBuild_routine, {kState, leader});
    EXPECT_EQ(Items(), (std::vector<std::string>{"0"})) << "the leader's own setting is not looked at";
}

TEST_F(BehaviourListsTest, SetAllGivesTheSettingToEveryEligibleMember) {
    const u32 leader = Member(0, true), a = Member(1), b = Member(3);
    for (u32 e : {leader, a, b}) Put8(Data(e) + kDataBehaviour, 9);
    Put8(Data(b) + kDataSide, 1); // refused by the availability test
    Call(Ov31BehaviourSetAll_routine, {4});
    EXPECT_EQ(Peek8(Data(leader) + kDataBehaviour), 9u);
    EXPECT_EQ(Peek8(Data(a) + kDataBehaviour), 4u);
    EXPECT_EQ(Peek8(Data(b) + kDataBehaviour), 9u);
    EXPECT_EQ(CallsTo(EntityDecideMove_routine.address).size(), 1u) << "the member, decided on again";
}

} // namespace
} // namespace behaviour_lists_test
