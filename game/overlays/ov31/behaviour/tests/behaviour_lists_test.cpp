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
    Put8(Data(leader) + kDataLevel, 35);       // settings 0..3
    Put16(kThresholds + 2 * 3, 35);            // setting 3 reached at exactly the grade
    Put8(Data(leader) + kDataLevel + 1, 0x7E); // the byte behind it, no part of it
    Put8(Data(a) + kDataBehaviour, 2);
    Put8(Data(b) + kDataBehaviour, 2);
    // A member: its own setting is marked. Every store the build makes, by
    // width, and the formatter's rows (destination, size, format, flags).
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov31BehaviourListBuild_routine, {kState, a});
    constexpr u32 kLeaderCacheCell = 0x0239BF00; // where LeaderDataBlock keeps the leader it found
    std::vector<fentest::BusStore> stores{{kState + 0x528, 1, 0}, {kLeaderCacheCell, 4, leader}};
    std::vector<fentest::ArgList> formats;
    for (u32 k = 0; k < 4; k++) {
        const u32 text = kState + 0x12C + 64 * k;
        stores.push_back({kState + 0xB8 + k, 1, k});
        stores.push_back({kState + 0xC4 + 8 * k, 4, text});
        stores.push_back({kState + 0xC4 + 8 * k + 4, 4, k + 1});
        formats.push_back({text, 64, k == 2 ? kCurrentFormat : kOtherFormat, 0});
    }
    for (const fentest::BusStore& end : std::vector<fentest::BusStore>{{kState + 0xB8 + 4, 1, 11},
                                                                       {kState + 0x52C, 4, 4},
                                                                       {kState + 0xC4 + 32, 4, 0},
                                                                       {kState + 0xC4 + 36, 4, 0xFFFFFFFF},
                                                                       {kState + 0x524, 4, a}})
        stores.push_back(end);
    watch.ExpectStores(stores);
    ExpectCallsTo(TextTagFormat_routine, formats);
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
    // Once two differ, a third agreeing with the second marks nothing either.
    Put8(Data(Member(3)) + kDataBehaviour, 3);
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
    // The first entity past the party, on its side, is no member.
    const u32 past = Member(4);
    Put8(Data(past) + kDataBehaviour, 0), Put8(Data(past) + kDataSide, 0);
    ForgetCalls();
    Call(Ov31BehaviourListBuild_routine, {kState, leader});
    EXPECT_EQ(Items(), (std::vector<std::string>{"0"})) << "the leader's own setting is not looked at";
    // Setting 0 equals the leader's own, yet it is formatted as one not in force.
    ExpectCallsTo(TextTagFormat_routine, {{kState + 0x12C, 64, kOtherFormat, 0}});
}

TEST_F(BehaviourListsTest, SetAllGivesTheSettingToEveryEligibleMember) {
    // The last slot eligible, so that a loop one short shows.
    const u32 leader = Member(0, true), a = Member(1), b = Member(2), c = Member(3);
    u8 seed = 0x50;
    for (u32 e : {leader, a, b, c}) {
        PlantDistinct(Data(e) + kDataTravel, 0x30, seed++); // the fields the setter resets, up to the setting
        Put8(Data(e) + kDataBehaviour, 9), Put8(Data(e) + kDataTravel, 0x5A);
    }
    Put8(Data(b) + kDataSide, 1); // refused by the availability test
    // The first entity past the party, on its side and eligible but no member: left as it is.
    const u32 past = Member(4);
    Put8(Data(past) + kDataSide, 0);
    PlantDistinct(Data(past) + kDataTravel, 0x30, seed);
    Put8(Data(past) + kDataBehaviour, 9), Put8(Data(past) + kDataTravel, 0x5A);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov31BehaviourSetAll_routine, {4});
    std::vector<fentest::ChangedBytes> changes;
    for (u32 e : {a, c}) {
        const u32 d = Data(e);
        for (const fentest::ChangedBytes& row :
             {fentest::At8(d + kDataBehaviour, 4), fentest::At8(d + kDataTravel, 6),
              fentest::At16(d + kDataPartnerKey, 0), fentest::At32(d + kDataPartner, 0),
              fentest::At32(d + kDataWord88, 0)})
            changes.push_back(row);
    }
    watch.ExpectChanges(changes);
    ExpectCallsTo(EntityDecideMove_routine, {{a, 1}, {c, 1}}); // the members, decided on again
}

} // namespace
} // namespace behaviour_lists_test
