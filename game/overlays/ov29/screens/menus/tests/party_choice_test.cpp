// The choice lists of the party choice dialogs over the main program's member
// records: reset, the party's members with each exclusion of flags A and B,
// further entities and member records added up to four, a named entry, and
// the members' choice flags.
#include "game/overlays/ov29/screens/menus/choice_list.h"
#include "game/overlays/ov29/tests/byte_stores.h"
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace party_choice_test {
namespace {
using namespace party_goal_fixture;
using namespace ov29::menus;

constexpr u32 kList = 0x02151000, kRosterCell = 0x02152000, kRosterBlock = 0x02152010;
constexpr u32 kMembers = 0x02158000, kMemberSize = 104;
constexpr u32 kReservedA = 900, kReservedB = 901; // values the roster reserves
constexpr u32 kExcludedStatus = 250; // the status byte the veneer's routine excludes: out of play, past 0x7F
// The routines behind the two veneers' words: the status exclusion and the
// class byte.
constexpr u32 kExcludeTest = 0x021D2000, kClassOf = 0x021D2100;

class Ov29PartyChoiceTest : public PartyGoalTest {
protected:
    void SetUp() override {
        PartyGoalTest::SetUp();
        Plant32(0x020563B8, kRosterCell);
        Plant32(kRosterCell, kRosterBlock);
        Plant32(kRosterBlock + 0x984C, kMembers);
        Plant32(0x0205628C, kReservedA);
        Plant32(0x02056290, kReservedB);
        Allows(1);
        Plant32(0x022F73B0, kExcludeTest);
        Fake(kExcludeTest, [](u32* r) { r[0] = r[0] == kExcludedStatus ? 1 : 0; });
        // The class byte: the low byte of the member's range value plus one.
        Plant32(0x022F9C3C, kClassOf);
        Fake(kClassOf, [](u32* r) { r[0] = (r[0] + 1) & 0xFF; });
        Fill(kList, kChoiceListSize, 0xA5);
    }

    static u32 Member(u32 n) { return kMembers + n * kMemberSize; }
    // Member record n: present flag, holder byte, kind byte, range value.
    void PlantMember(u32 n, u32 flags, u32 holder, u32 kind, s32 range) {
        Fill(Member(n), kMemberSize, 0);
        Put8(Member(n), flags), Put8(Member(n) + 1, holder), Put8(Member(n) + 3, kind);
        Put16(Member(n) + 8, static_cast<u32>(range));
    }
    // Party slot `slot` as a member actor with member record n.
    u32 PartyMember(u32 slot, u32 n, s32 range, u32 leader = 0, u32 status = 0, u32 choiceFlag = 1) {
        const u32 e = PartyEntity(slot);
        PlantMember(n, 1, 0, 0, range);
        Put16(DataOf(e) + kDataMember, n);
        Put8(DataOf(e) + kDataLeader, leader);
        Put8(DataOf(e) + kDataStatus, status);
        Put8(DataOf(e) + kDataStatus + 1, 0x5C); // the byte after the status is not its
        Put8(DataOf(e) + kDataChoiceFlag, choiceFlag);
        return e;
    }

    static u32 EntryAt(u32 i) { return kList + kChoiceEntries + i * kChoiceEntrySize; }
    u32 Count() { return Peek32(kList + kChoiceCount); }

    // One entry a fill leaves: its value, pointer and state, its class byte
    // (-1: not written).
    struct Filled {
        u32 value, pointer, state;
        s32 cls;
    };
    // The list's bytes after a reset to `mode` and these entries, counted.
    static std::vector<fentest::ChangedBytes> ListAfter(u32 mode, const std::vector<Filled>& entries) {
        u32 used = 0;
        for (const Filled& e : entries) used += e.pointer != 0;
        std::vector<fentest::ChangedBytes> out = {fentest::At32(kList + kChoiceMode, mode),
                                                  fentest::At32(kList + kChoiceCount, used)};
        for (u32 i = 0; i < kChoiceMax; i++) {
            out.push_back(fentest::At8(EntryAt(i) + kEntryName, 0));
            out.push_back(fentest::At8(EntryAt(i) + kEntryAttribute, kAttributePlain));
        }
        for (u32 i = 0; i < entries.size(); i++) {
            const Filled& e = entries[i];
            out.push_back(fentest::At32(EntryAt(i) + kEntryValue, e.value));
            out.push_back(fentest::At32(EntryAt(i) + kEntryPointer, e.pointer));
            out.push_back(fentest::At8(kList + kChoiceEntryStates + i, e.state));
            if (e.cls >= 0) out.push_back(fentest::At8(EntryAt(i) + kEntryClass, static_cast<u32>(e.cls)));
        }
        return out;
    }

    // ChoiceListAdd under a watch whose whole effect is `changes`; its r0.
    u32 CallAdd(std::initializer_list<u32> args, std::initializer_list<u32> stack,
                const std::vector<fentest::ChangedBytes>& changes) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(ChoiceListAdd_routine, args, stack).r0;
        watch.ExpectChanges(changes);
        return result;
    }
    // The option bytes that make ModeByte75CAllows answer `allows`.
    void Allows(u32 allows) {
        Put8(Ms(kMsRunParam05), allows ? 0 : 1);
        Put8(Ms(kMsRunParam0B), 0);
    }
};

TEST_F(Ov29PartyChoiceTest, ResetSetsTheModeAndEmptiesEveryName) {
    // The mode, the count, each name's first byte and attribute (the last
    // entry's too), and nothing else: values, pointers and states are left to
    // the fill.
    CallChanging(ChoiceListReset_routine, {kList, 0x81C2D3E4}, ListAfter(0x81C2D3E4, {}));
}

TEST_F(Ov29PartyChoiceTest, ThePartyListTakesTheMembersTheFlagsAllowAndEmptiesTheRest) {
    const u32 m0 = PartyMember(0, 3, 10, 0, kExcludedStatus);
    EmptySlot(1);
    const u32 m2 = PartyMember(2, 4, 20, 1);
    const u32 m3 = PartyMember(3, 5, kReservedA, 0, 0, 0);
    PartyMember(4, 6, 30); // the slot after the party's four: never listed
    // Each member's class byte: its range value's low byte plus one.
    const Filled e0 = {0, m0, 0, 11}, e2 = {2, m2, 0, 21}, e3 = {3, m3, 3, (kReservedA + 1) & 0xFF},
                 none = {~0u, 0, 0, -1};
    struct Case {
        u32 flagA, flagB, allows;
        std::vector<Filled> entries;
        bool veneerAsked;
    } cases[] = {
        {0, 0, 1, {e0, e2, e3, none}, false},     {1, 0, 0, {e0, e3, none, none}, false},
        {1, 0, 1, {e3, none, none, none}, true},  {0, 1, 1, {e0, e2, none, none}, false},
        {1, 1, 0, {e0, none, none, none}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "A " << c.flagA << " B " << c.flagB << " allows " << c.allows);
        ForgetCalls();
        Allows(c.allows);
        PlantDistinct(kList, kChoiceListSize, c.flagA + 2 * c.flagB);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ChoiceListFromParty_routine, {kList, kChoiceModeEntities, 0, c.flagA}, {c.flagB});
        watch.ExpectChanges(ListAfter(kChoiceModeEntities, c.entries));
        // The status exclusion (status byte) asked for the members that get so
        // far: member 0 (excluded) and member 3 (the leader of slot 2 is not).
        ExpectCallsTo(kExcludeTest, c.veneerAsked ? std::vector<fentest::ArgList>{{kExcludedStatus}, {0}}
                                                  : std::vector<fentest::ArgList>{});
    }
    // The class is asked of the member's range as a signed half.
    PartyMember(0, 3, -300);
    ForgetCalls();
    Allows(1);
    Call(ChoiceListFromParty_routine, {kList, kChoiceModeEntities, 0, 0}, {0});
    ASSERT_FALSE(CallsTo(kClassOf).empty());
    EXPECT_EQ(CallsTo(kClassOf)[0].r0, 0xFFFFFED4u);
}

// A member index of -1 names no record: the class comes from what the null
// record's +8 reads (page 0), never from the record of member 65535.
TEST_F(Ov29PartyChoiceTest, AMemberIndexOfMinusOneReadsTheNullRecord) {
    const u32 m0 = PartyMember(0, 3, 10);
    Put16(DataOf(m0) + kDataMember, 0xFFFF);
    Put16(Member(0xFFFF) + 8, 0x40);
    ASSERT_NE(Peek16(8), 0x40u);
    Call(ChoiceListReset_routine, {kList, kChoiceModeEntities});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ChoiceListAdd_routine, {kList, m0, 7, 0}, {0, 0}).r0, 0u);
    watch.ExpectChanges({fentest::At8(EntryAt(0) + kEntryClass, (Peek16(8) + 1) & 0xFF),
                         fentest::At32(EntryAt(0) + kEntryPointer, m0), fentest::At32(EntryAt(0) + kEntryValue, 7),
                         fentest::At8(kList + kChoiceEntryStates, 0), fentest::At32(kList + kChoiceCount, 1)});
}

TEST_F(Ov29PartyChoiceTest, AFullListTakesNoMoreAndAnAddedEntityCanBeNamed) {
    for (u32 slot = 0; slot < 3; slot++) PartyMember(slot, slot, static_cast<s32>(slot));
    EmptySlot(3);
    Call(ChoiceListFromParty_routine, {kList, kChoiceModeEntities, 0, 1}, {1});
    ASSERT_EQ(Count(), 3u);
    const u32 extra = Actor(3);
    PartyMember(3, 7, 70, 0, 0, 0);
    EmptySlot(3); // the joining entity is not in the party
    // The last entry: its class (range 70 plus one), pointer, value, greyed
    // state, and the count.
    EXPECT_EQ(
        CallAdd({kList, extra, 999, 0}, {1, 1},
                {fentest::At8(EntryAt(3) + kEntryClass, 71), fentest::At32(EntryAt(3) + kEntryPointer, extra),
                 fentest::At32(EntryAt(3) + kEntryValue, 999),
                 fentest::At8(kList + kChoiceEntryStates + 3, kStateGreyed), fentest::At32(kList + kChoiceCount, 4)}),
        3u);

    PlantString(kData, "ABCDEFGHIJKL");
    CallChanging(ChoiceListSetName_routine, {EntryAt(3), kData, kAttributeNamed},
                 {{EntryAt(3) + kEntryName, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', kAttributeNamed}}});
    PlantString(kData, "Ab");
    CallChanging(ChoiceListSetName_routine, {EntryAt(2), kData, kAttributePlain},
                 {{EntryAt(2) + kEntryName, {'A', 'b', 0, 0, 0, 0, 0, 0, 0, 0, kAttributePlain}}});

    ForgetCalls();
    EXPECT_EQ(CallAdd({kList, extra, 999, 0}, {1, 1}, {}), 0xFFFFFFFFu);
    EXPECT_TRUE(CallsTo(kClassOf).empty()) << "a full list fills nothing";
}

TEST_F(Ov29PartyChoiceTest, AnExcludedOrMissingEntityIsNotAdded) {
    Call(ChoiceListReset_routine, {kList, kChoiceModeEntities});
    const u32 leader = PartyMember(0, 0, 5, 1);
    EXPECT_EQ(CallAdd({kList, leader, 0, 0}, {1, 0}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(CallAdd({kList, 0, 0, 0}, {0, 0}, {}), 0xFFFFFFFFu);
    Plant32(leader + kEntKind, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ChoiceListFillEntity_routine, {kList, leader, 0}, {0, 0}).r0, 0u);
    watch.ExpectUnchanged();
    Plant32(leader + kEntKind, 1);
    EXPECT_EQ(CallAdd({kList, leader, 0, 0}, {0x100, 0},
                      {fentest::At8(EntryAt(0) + kEntryClass, 6), fentest::At32(EntryAt(0) + kEntryPointer, leader),
                       fentest::At32(EntryAt(0) + kEntryValue, 0), fentest::At8(kList + kChoiceEntryStates, 0),
                       fentest::At32(kList + kChoiceCount, 1)}),
              0u)
        << "flag A read as a byte";
    // A list of neither mode takes nobody, whatever the candidate: the mode
    // is the whole word.
    for (u32 mode : {2u, 0x10000u | kChoiceModeEntities}) {
        SCOPED_TRACE(mode);
        Plant32(kList + kChoiceMode, mode);
        EXPECT_EQ(CallAdd({kList, leader, 0, 0}, {0, 0}, {}), 0xFFFFFFFFu);
    }
}

TEST_F(Ov29PartyChoiceTest, MemberRecordsAreFilledUnlessTheirTestsExcludeThem) {
    struct Case {
        u32 flags, holder, kind;
        s32 range;
        u32 flagA, flagB, allows;
        u32 filled;
    } cases[] = {
        {1, 0, 0, 10, 1, 1, 1, 1},   {0xFE, 0, 0, 10, 0, 0, 0, 0}, {3, 2, 0, 10, 1, 0, 0, 0},
        {3, 2, 0, 10, 0, 0, 0, 1},   {1, 0, 0, 901, 0, 1, 0, 0},   {1, 0, 0, 901, 1, 0, 0, 1},
        {1, 0, 215, 10, 1, 0, 1, 0}, {1, 0, 215, 10, 1, 0, 0, 1},  {1, 0, 215, 10, 0, 0, 1, 1},
        {1, 0, 214, 10, 1, 0, 1, 0}, {1, 0, 238, 10, 1, 0, 1, 0},  {1, 0, 235, 10, 1, 0, 1, 1},
        {1, 0, 241, 10, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " holder " << c.holder << " kind " << c.kind
                                        << " range " << c.range << " A " << c.flagA << " B " << c.flagB);
        PlantDistinct(kList, kChoiceListSize, c.kind + c.flags);
        Plant32(kList + kChoiceCount, 2);
        Allows(c.allows);
        PlantMember(0, c.flags, c.holder, c.kind, c.range);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ChoiceListFillRecord_routine, {kList, Member(0), 6, c.flagA}, {c.flagB}).r0, c.filled);
        // Entry `count` filled (records carry no class byte); the count is the caller's.
        if (c.filled)
            watch.ExpectChanges({fentest::At32(EntryAt(2) + kEntryPointer, Member(0)),
                                 fentest::At32(EntryAt(2) + kEntryValue, 6),
                                 fentest::At8(kList + kChoiceEntryStates + 2, 0)});
        else
            watch.ExpectUnchanged();
    }
    // The range is a signed halfword: a reserved value below zero is met as well.
    Plant32(0x02056290, static_cast<u32>(-2));
    PlantMember(0, 1, 0, 0, -2);
    EXPECT_EQ(Call(ChoiceListFillRecord_routine, {kList, Member(0), 6, 0}, {1}).r0, 0u);
}

// The roster dialog's walk: records added in turn, the excluded ones refused,
// the fifth that passes refused for want of room.
TEST_F(Ov29PartyChoiceTest, RecordsAreAddedInTurnUpToFour) {
    Call(ChoiceListReset_routine, {kList, kChoiceModeRecords});
    PlantMember(0, 1, 0, 0, 1);
    PlantMember(1, 0, 0, 0, 1);
    PlantMember(2, 1, 4, 0, 1);
    PlantMember(3, 1, 0, 0, 1);
    PlantMember(4, 1, 0, 0, 1);
    PlantMember(5, 1, 0, 0, 1);
    PlantMember(6, 1, 0, 0, 1);
    const u32 want[] = {0, ~0u, ~0u, 1, 2, 3, ~0u};
    for (u32 i = 0; i < 7; i++) {
        std::vector<fentest::ChangedBytes> rows;
        if (want[i] != ~0u)
            rows = {fentest::At32(EntryAt(want[i]) + kEntryPointer, Member(i)),
                    fentest::At32(EntryAt(want[i]) + kEntryValue, i),
                    fentest::At8(kList + kChoiceEntryStates + want[i], 0),
                    fentest::At32(kList + kChoiceCount, want[i] + 1)};
        EXPECT_EQ(CallAdd({kList, Member(i), i, 0}, {1, 0}, rows), want[i]) << i;
    }
}

TEST_F(Ov29PartyChoiceTest, EveryPartyMemberGetsItsChoiceFlag) {
    const u32 m0 = PartyEntity(0), free1 = PartyEntity(1, 0), m3 = PartyEntity(3);
    EmptySlot(2);
    // The entity of the slot after the party's four is none of its members.
    const u32 past = PartyEntity(4);
    for (u32 e : {m0, free1, m3, past}) PlantZero(DataOf(e) + kDataChoiceFlag, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(PartyFlag161SetAll_routine, {});
    watch.ExpectStores({{DataOf(m0) + kDataChoiceFlag, 1, 1}, {DataOf(m3) + kDataChoiceFlag, 1, 1}});
    for (u32 e : {0u, free1}) EXPECT_EQ(Call(EntityExists_at_0234EC14_routine, {e}).r0, 0u);
    EXPECT_EQ(Call(EntityExists_at_0234EC14_routine, {m3}).r0, 1u);
}

} // namespace
} // namespace party_choice_test
