// The goal entries through the main program's translated entry lookups:
// matching the floor and linking the block, the fulfilment rule of every type
// (a hand-written table), the floor-end state changes, the reward-kind picks
// they ask for, the creature name put into a message slot and the area test.
#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace goal_entries_test {
namespace {
using namespace party_goal_fixture;

constexpr u32 kArea = 0x8C, kFloor = 3; // an area id past a byte's sign

class Ov29GoalEntriesTest : public PartyGoalTest,
                            public fentest::ClibFormat<Ov29GoalEntriesTest>,
                            public ov29services::MainServices<Ov29GoalEntriesTest> {
protected:
    void SetUp() override {
        PartyGoalTest::SetUp();
        SetFloor(kArea, kFloor);
        Ov29Double(GoalEntryPickKind_routine.address);
        refresh = SubScreenInState4();
    }
    // An entry with the bytes after its subtype and its reward set (neither
    // read): each field is a byte of its own.
    void PlantEntry(u32 i, const Entry& e) {
        PartyGoalTest::PlantEntry(i, e);
        if (i < kGoalEntries) {
            Put8(EntryAddress(i) + kEntrySubtype + 1, 0x5A);
            Put8(EntryAddress(i) + kEntryReward + 1, 0xA5);
        }
    }
    // Past the last entry, one the loops would take: none of them reaches it.
    void PlantPastTheLast(const Entry& e) { PartyGoalTest::PlantEntry(kGoalEntries, e); }
    u32 refresh = 0; // the sub-screen's state-4 refresh
    // The reward kind asked for the entries of `indices`, in order: each call
    // with its entry's own address.
    static void ExpectPicked(const std::vector<u32>& indices) {
        std::vector<fentest::ArgList> rows;
        for (u32 i : indices) rows.push_back({EntryAddress(i)});
        ExpectCallsTo(GoalEntryPickKind_routine.address, rows);
    }
    // A state byte stored into entry i.
    static fentest::BusStore StateStore(u32 i, u32 state) { return {EntryAddress(i) + kEntryState, 1, state}; }
    std::vector<u32> States() {
        std::vector<u32> out;
        for (u32 i = 0; i < kGoalEntries; i++) out.push_back(EntryState(i));
        return out;
    }
};

TEST_F(Ov29GoalEntriesTest, TheLowestOpenEntryOfTheFloorIsFoundAndLinked) {
    const u32 pair = Ms(kMsAreaId);
    PlantEntry(0, {7, 1, 0, kArea, kFloor});     // fulfilled already
    PlantEntry(1, {5, 1, 0, kArea, kFloor + 1}); // another floor
    PlantEntry(2, {5, 1, 0, kArea + 1, kFloor}); // another area
    for (u32 i = 3; i < kGoalEntries; i++) PlantEntry(i, {0, 1, 0, kArea, kFloor});
    PlantPastTheLast({5, 1, 0, kArea, kFloor});
    EXPECT_EQ(CallChanging(GoalEntryFindIndex_routine, {pair}, {}), 0xFFFFFFFFu);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(CallChanging(GoalEntryMatchAt_routine, {pair, i}, {}), 0u) << i;

    SetGoal(1, 1, 0);
    Put8(Goal() + kFgEntryIndex, 0x33);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(FloorGoalLinkEntry_routine, {});
        watch.ExpectStores({{Goal() + kFgEntryIndex, 1, 0xFF}}); // no entry for the floor
    }

    PlantEntry(6, {5, 4, 0, kArea, kFloor});
    PlantEntry(4, {5, 9, 1, kArea, kFloor});
    EXPECT_EQ(CallChanging(GoalEntryMatchAt_routine, {pair, 4}, {}), EntryAddress(4));
    EXPECT_EQ(CallChanging(GoalEntryFindIndex_routine, {pair}, {}), 4u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(FloorGoalLinkEntry_routine, {});
        watch.ExpectStores({{Goal() + kFgEntryIndex, 1, 4}});
    }
    // Area and floor bytes of 0x80 and up match as the plain bytes they are.
    SetFloor(0x9C, 0x83);
    PlantEntry(4, {5, 9, 1, 0x9C, 0x83});
    EXPECT_EQ(CallChanging(GoalEntryMatchAt_routine, {pair, 4}, {}), EntryAddress(4));
    EXPECT_EQ(CallChanging(GoalEntryFindIndex_routine, {pair}, {}), 4u);
    SetFloor(kArea, kFloor);
    PlantEntry(4, {5, 9, 1, kArea, kFloor});

    SetGoal(0, 1, 0);
    Put8(Goal() + kFgEntryIndex, 0x33);
    fentest::MemoryWatch watch = WatchMemory();
    Call(FloorGoalLinkEntry_routine, {});
    watch.ExpectUnchanged(); // no goal, no link
}

TEST_F(Ov29GoalEntriesTest, TheLinkedEntryIsFulfilledByTheIdsItsTypeAsksFor) {
    struct Case {
        u32 type, subtype;
        s32 id0E, id10, id14;
        s32 a, b;
        bool done;
    } cases[] = {
        {0, 0, 0, 50, 60, 50, 0, true},
        {1, 0, 0, 50, 60, 51, 60, false},
        {2, 0, 0, -3, 60, -3, 0, true},
        {7, 0, 0, 50, 60, 50, 99, true},
        {8, 0, 50, 51, 60, 50, 0, false},
        {10, 0, 0, 50, 60, 50, 60, true},
        {11, 1, 50, 51, 60, 50, 0, true},
        {11, 1, 50, 51, 60, 51, 0, false},
        {4, 0, 0, 50, 60, 0, 60, true},
        {6, 0, 0, 50, 60, 60, 61, false},
        {12, 0, 0, 50, -60, 0, -60, true},
        {9, 0, 0, 50, 60, 50, 0, true},
        {9, 0, 0, 0, 60, 0, 1, true},
        {9, 0, 0, 50, 60, 0, 60, true},
        {9, 0, 0, 50, 60, 0, 61, false},
        {9, 0, 0, 50, 60, 7, 60, false},
        {3, 0, 0, 50, 60, 1, 2, true},
        {3, 2, 0, 50, 60, 1, 2, true},
        {3, 3, 0, 50, 60, 1, 2, true},
        {3, 1, 0, 50, 60, 1, 60, true},
        {3, 1, 0, 50, 60, 1, 2, false},
        {3, 4, 0, 50, 60, 1, 60, false},
        {5, 0, 0, 50, 60, 1, 2, true},
        {13, 0, 0, 50, 60, 50, 60, false},
        {200, 0, 0, 50, 60, 50, 60, false},
        // Ids beyond a byte and below zero are read as whole signed halfwords.
        {0, 0, 0, 0x123, 60, 0x123, 0, true},
        {0, 0, 0, 0x123, 60, 0x23, 0, false},
        {12, 0, 0, 50, 0x1C8, 0, 0x1C8, true},
        {11, 1, -50, 51, 60, -50, 0, true},
        {11, 1, 0x150, 51, 60, 0x150, 0, true},
        // Type and subtype bytes of 0x80 and up name no rule.
        {0x8B, 1, 50, 51, 60, 50, 0, false},
        {3, 0x80, 0, 50, 60, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << "/" << c.subtype << " a " << c.a << " b " << c.b);
        ForgetCalls();
        SetGoal(1, c.type, c.subtype);
        Put8(Goal() + kFgEntryIndex, 5);
        PlantEntry(5, {5, c.type, c.subtype, kArea, kFloor, c.id0E, c.id10, c.id14, 5});
        fentest::MemoryWatch watch = WatchMemory();
        Call(GoalEntryCheckDone_routine, {static_cast<u32>(c.a), static_cast<u32>(c.b)});
        watch.ExpectStores(c.done ? std::vector<fentest::BusStore>{StateStore(5, 7)}
                                  : std::vector<fentest::BusStore>{});
        ExpectPicked(c.done ? std::vector<u32>{5} : std::vector<u32>{});
        EXPECT_EQ(CallsTo(refresh).size(), 1u);
    }
}

TEST_F(Ov29GoalEntriesTest, CheckDoneOnEntriesNotOpen) {
    SetGoal(1, 1, 0);
    Put8(Goal() + kFgEntryIndex, 2);
    struct Case {
        u32 state, reward;
        u32 after;
        std::vector<u32> picked;
    } cases[] = {
        {7, 5, 7, {2}}, // fulfilled earlier: still picks its reward kind
        {7, 4, 7, {}},    {8, 5, 8, {}}, {5, 0, 7, {}}, {0x85, 5, 0x85, {}}, // neither open nor fulfilled
        {7, 0x85, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        PlantEntry(2, {c.state, 1, 0, kArea, kFloor, 0, 50, 0, c.reward});
        fentest::MemoryWatch watch = WatchMemory();
        Call(GoalEntryCheckDone_routine, {50, 0});
        watch.ExpectStores(c.after != c.state ? std::vector<fentest::BusStore>{StateStore(2, c.after)}
                                              : std::vector<fentest::BusStore>{});
        ExpectPicked(c.picked);
        EXPECT_EQ(CallsTo(refresh).size(), 1u);
    }
    {
        // A link of 0xFF (no entry of the floor) is index -1: the 32 bytes
        // before entry 0.
        ForgetCalls();
        Put8(Goal() + kFgEntryIndex, 0xFF);
        PlantEntry(~0u, {5, 1, 0, kArea, kFloor, 0, 50, 0, 0});
        fentest::MemoryWatch watch = WatchMemory();
        Call(GoalEntryCheckDone_routine, {50, 0});
        watch.ExpectStores({{EntryAddress(0) - 32 + kEntryState, 1, 7}});
        Put8(Goal() + kFgEntryIndex, 2);
    }
    ForgetCalls();
    SetGoal(0, 1, 0);
    PlantEntry(2, {5, 1, 0, kArea, kFloor, 0, 50, 0, 5});
    fentest::MemoryWatch watch = WatchMemory();
    Call(GoalEntryCheckDone_routine, {50, 0});
    watch.ExpectUnchanged();
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "nothing without a goal";
}

TEST_F(Ov29GoalEntriesTest, FloorEndCloseAndReopen) {
    const Entry entries[] = {
        {7, 11, 1, kArea, kFloor}, {7, 11, 5, 1, 1},          {7, 11, 0, kArea, kFloor},
        {7, 11, 6, kArea, kFloor}, {5, 11, 2, kArea, kFloor}, {7, 3, 3, kArea, kFloor},
        {8, 11, 1, kArea, kFloor}, {7, 3, 3, kArea, kFloor}, // the last entry
    };
    for (u32 i = 0; i < kGoalEntries; i++) PlantEntry(i, entries[i]);
    PlantPastTheLast({7, 11, 1, kArea, kFloor});
    fentest::MemoryWatch reopen = WatchMemory();
    Call(GoalEntriesReopen_routine, {});
    reopen.ExpectStores({StateStore(0, 5), StateStore(1, 5)});
    EXPECT_EQ(States(), (std::vector<u32>{5, 5, 7, 7, 5, 7, 8, 7}));
    fentest::MemoryWatch close = WatchMemory();
    Call(GoalEntriesClose_routine, {});
    close.ExpectStores({StateStore(2, 8), StateStore(3, 8), StateStore(5, 8), StateStore(7, 8)});
    ExpectPicked({});
    // State, type and subtype bytes of 0x80 and up are none of the ones asked for.
    ClearEntries();
    PlantEntry(0, {0x87, 11, 1, kArea, kFloor});
    PlantEntry(1, {7, 0x8B, 1, kArea, kFloor});
    PlantEntry(2, {7, 11, 0x81, kArea, kFloor});
    fentest::MemoryWatch high = WatchMemory();
    Call(GoalEntriesReopen_routine, {});
    high.ExpectUnchanged();
    fentest::MemoryWatch highClose = WatchMemory();
    Call(GoalEntriesClose_routine, {});
    highClose.ExpectStores({StateStore(1, 8), StateStore(2, 8)});
}

TEST_F(Ov29GoalEntriesTest, FinishType3FulfilsTheAreasSubtype3EntriesOnEveryFloor) {
    const Entry entries[] = {
        {5, 3, 3, kArea, kFloor, 0, 0, 0, 5}, {5, 3, 3, kArea, kFloor + 4, 0, 0, 0, 1},
        {5, 3, 3, kArea + 1, kFloor},         {5, 3, 2, kArea, kFloor},
        {7, 3, 3, kArea, kFloor, 0, 0, 0, 5}, {5, 4, 3, kArea, kFloor},
        {5, 3, 3, kArea, 0, 0, 0, 0, 5},      {0, 0, 0, 0, 0},
    };
    for (u32 departure : {4u, 0u, 3u}) {
        SCOPED_TRACE(departure);
        ForgetCalls();
        for (u32 i = 0; i < kGoalEntries; i++) PlantEntry(i, entries[i]);
        PlantPastTheLast({5, 3, 3, kArea, kFloor, 0, 0, 0, 5});
        Ov29Returns(ModeGlobalWord20_routine.address, departure);
        fentest::MemoryWatch watch = WatchMemory();
        Call(GoalEntriesFinishType3_routine, {});
        ExpectCallsTo(ModeGlobalWord20_routine.address, std::vector<fentest::ArgList>(1)); // no arguments
        if (departure == 4) {
            watch.ExpectUnchanged();
            ExpectPicked({});
        } else {
            watch.ExpectStores({StateStore(0, 7), StateStore(1, 7), StateStore(6, 7)});
            ExpectPicked(std::vector<u32>{0, 6});
        }
    }
    // An area byte of 0x80 and up matches as the plain byte it is.
    ForgetCalls();
    SetFloor(0x9C, kFloor);
    ClearEntries();
    PlantEntry(3, {5, 3, 3, 0x9C, kFloor, 0, 0, 0, 5});
    fentest::MemoryWatch watch = WatchMemory();
    Call(GoalEntriesFinishType3_routine, {});
    watch.ExpectStores({StateStore(3, 7)});
    ExpectPicked(std::vector<u32>{3});
}

TEST_F(Ov29GoalEntriesTest, HeldObjectEntriesGetTheirRewardKindAndKeepTheirState) {
    PlantGameRecs({{1, 300}, {1, -301}, {0, 302}});
    const Entry entries[] = {
        {5, 6, 0, kArea, kFloor, 0, 0, 300, 5},  {5, 4, 0, kArea, 9, 0, 0, -301, 5},
        {5, 4, 0, kArea, kFloor, 0, 0, 303, 5},  {5, 6, 0, kArea, kFloor, 0, 0, 300, 4},
        {5, 12, 0, kArea, kFloor, 0, 0, 300, 5}, {5, 6, 0, kArea + 1, kFloor, 0, 0, 300, 5},
        {7, 6, 0, kArea, kFloor, 0, 0, 300, 5},  {5, 4, 0, kArea, kFloor, 0, 0, 302, 5},
    };
    for (u32 i = 0; i < kGoalEntries; i++) PlantEntry(i, entries[i]);
    PlantPastTheLast({5, 6, 0, kArea, kFloor, 0, 0, 300, 5});
    fentest::MemoryWatch watch = WatchMemory();
    Call(GoalEntriesPickHeldKinds_routine, {});
    watch.ExpectUnchanged(); // the states kept
    // Entry 7's id is in a record too: the id test does not look at the flags.
    ExpectCallsTo(GoalEntryPickKind_routine.address, {{EntryAddress(0)}, {EntryAddress(1)}, {EntryAddress(7)}});
}

// The creature's name is formatted by the main program's kind-name routine
// (its text by id, the library's formatter) with the value 78 first.
TEST_F(Ov29GoalEntriesTest, TheAreasFirstOpenType2EntryNamesItsCreatureInTheSlot) {
    constexpr u32 kTextRecords = kData + 0x1000, kFormat = kData + 0x800;
    Plant32(0x02024FC4, kTextRecords); // the 128-byte text records
    UseTextsById();
    UseFormatter();
    Plant32(0x02052414, kFormat);
    PlantString(kFormat, "%d:%s");
    // Kind -14 folds to -14 (the remainder keeps the sign): text 0x221F - 14.
    ov29services::texts[0x2211] = "Ghoul";
    ov29services::texts[0x221F + 14] = "Wrong fold";
    // The message state whose string slots the name goes into.
    constexpr u32 kHolder = kData + 0x2000, kSecond = kData + 0x3000;
    Plant32(kWordsCD4HolderPool, kHolder);
    Plant32(kHolder + kHolderState, kSecond);
    Fill(kSecond, kSecondBytes, 0);
    PlantEntry(0, {5, 2, 0, kArea + 1, kFloor, 0, 11});
    PlantEntry(1, {7, 2, 0, kArea, kFloor, 0, 12});
    PlantEntry(2, {5, 3, 0, kArea, kFloor, 0, 13});
    PlantEntry(3, {5, 2, 0, kArea, kFloor + 2, 0, -14});
    PlantEntry(4, {5, 2, 0, kArea, kFloor, 0, 15});
    const u32 slotText = kTextRecords + 2 * 128;
    {
        // The slot's text record (checked below) and its string word alone,
        // beside the text lookup's own scratch.
        fentest::MemoryWatch watch = WatchMemory();
        Call(GoalEntryTextToSlot_routine, {2});
        std::vector<std::pair<u32, u32>> own = ov29services::TextScratchRanges();
        own.push_back({slotText, slotText + 128});
        watch.ExpectChanges(watch.AsLeftWithin(own) + std::vector<fentest::ChangedBytes>{
                                                          fentest::At32(kSecond + kSsWordsCD4 + 4 * 2, slotText)});
    }
    EXPECT_EQ(String(slotText), "78:Ghoul") << "the first such entry only";
    EXPECT_EQ(Peek32(kSecond + kSsWordsCD4 + 4 * 2), slotText) << "string slot 2 names the text";
    for (u32 slot : {0u, 1u, 3u, 4u}) EXPECT_EQ(Peek32(kSecond + kSsWordsCD4 + 4 * slot), 0u) << slot;

    ClearEntries();
    PlantPastTheLast({5, 2, 0, kArea, kFloor, 0, 11});
    PlantString(slotText, "kept");
    Plant32(kSecond + kSsWordsCD4 + 4 * 2, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(GoalEntryTextToSlot_routine, {2});
    watch.ExpectUnchanged(); // no open entry of type 2 in the area: nothing written
    EXPECT_EQ(Peek32(kSecond + kSsWordsCD4 + 4 * 2), 0u);
    EXPECT_EQ(String(slotText), "kept");

    // The kind is a whole signed halfword: 0x1A5 names kind 421, not its low byte's.
    ClearEntries();
    ov29services::texts[0x221F + 0x1A5] = "Wraith";
    ov29services::texts[0x221F - 0x5B] = "Wrong byte";
    ov29services::texts[0x221F + 0xA5] = "Wrong byte";
    // A second match right after it: the entries are asked in order from 0.
    ov29services::texts[0x221F + 0x1A6] = "Second";
    PlantEntry(0, {5, 2, 0, kArea, kFloor, 0, 0x1A5});
    PlantEntry(1, {5, 2, 0, kArea, kFloor, 0, 0x1A6});
    Call(GoalEntryTextToSlot_routine, {2});
    EXPECT_EQ(String(slotText), "78:Wraith");
    EXPECT_EQ(Peek32(kSecond + kSsWordsCD4 + 4 * 2), slotText);
}

// The main program's search compares the entry's subtype with the byte the
// list points at: for type 11 the byte 5 the routine places on its stack.
TEST_F(Ov29GoalEntriesTest, AreaType11TestSearchesTheCurrentArea) {
    PlantEntry(3, {5, 11, 5, kArea + 1, 0});
    EXPECT_EQ(CallChanging(GoalAreaHasType11_routine, {}, {}), 0u);
    PlantEntry(6, {5, 11, 5, kArea, 0});
    EXPECT_EQ(CallChanging(GoalAreaHasType11_routine, {}, {}), 1u);
    PlantEntry(6, {7, 11, 5, kArea, 0});
    EXPECT_EQ(CallChanging(GoalAreaHasType11_routine, {}, {}), 0u) << "fulfilled";
}

} // namespace
} // namespace goal_entries_test
