// Team member lists and join checks, the active list and re-evaluation,
// the reorder of a team's records and the compaction remap.
#include <optional>

#include "game/main/roster/tests/block_fixture.h"

namespace teams_test {
namespace {
using namespace rostertest;

class TeamsTest : public BlockTest {
protected:
    static constexpr u32 kList = 0x02300000;
    static constexpr u32 kFormatReorder = 0x02301001, kFormatSlots = 0x02301103, kFormatRecords = 0x02301205;
    // The reorder hands its position map (five bytes of its own frame, below the compaction's table when that
    // calls it) and the team to the GameRecs' remap.
    void ExpectRemapsFromTheFrame(const std::vector<u32>& teams) {
        const auto remaps = CallsTo(GameRecsRemapByte1In_routine.address);
        ASSERT_EQ(remaps.size(), teams.size());
        std::vector<std::vector<u32>> rows;
        const u32 sp = CallChecks().outerSp;
        for (size_t i = 0; i < teams.size(); i++) {
            EXPECT_LE(remaps[i].r0 + 5, sp) << i;
            EXPECT_GT(remaps[i].r0, sp - 0x600) << i;
            rows.push_back({remaps[i].r0, teams[i]});
        }
        ExpectCallsTo(GameRecsRemapByte1In_routine, rows);
    }
    void SetUp() override {
        BlockTest::SetUp();
        // The kind's size is its id's last digit.
        Fake<KindDefByte19_routine.address>([](u32* r) { return r[0] % 10; });
        Spy(DebugFormat256_routine.address);
        // The diagnostic lines' format texts: the reorder's, then the compaction's for slots and records.
        Plant32(0x020577B8, kFormatReorder), Plant32(0x020572E0, kFormatSlots), Plant32(0x020572E8, kFormatRecords);
        Spy(GameRecsRemapByte1In_routine.address);
        Spy(GameRecMatchClearByte1_routine.address, ReturnsValue(1));
        // The refill from a member: the record takes the member and its kind.
        Fake<RosterTeamRecordSet_routine.address>([this](u32* r) {
            const u32 rec = r[0];
            refills.push_back({r[1], fen::Ld8(rec)});
            if ((fen::Ld8(rec) & 1) == 0) fen::St8(rec, 1);
            fen::St16(rec + kRecMember, r[1]);
            fen::St16(rec + kRecKind, fen::Ld16(kBlock + kMemberSize * r[1] + kMemKind));
            fen::St8(rec + kRecByte2, 0xF1);
            return 0u;
        });
    }
    std::vector<std::pair<u32, u32>> refills; // member, the record's byte +0 when it was refilled
    u32 R0(const fen::Routine& routine, std::initializer_list<u32> args = {}) { return Call(routine, args).r0; }
    // Runs a list routine over a list of filler, watching memory from there.
    u32 ListOf(const fen::Routine& routine, std::initializer_list<u32> args) {
        watch.reset();
        Fill(kList, 8, 0xEE);
        watch.emplace(*nds);
        return Call(routine, args).r0;
    }
    // The list is the whole effect: its entries and nothing past them.
    void ExpectList(const std::vector<s32>& list) {
        ChangedBytes bytes{kList, {}};
        for (s32 v : list) bytes.bytes.push_back(static_cast<u8>(v)), bytes.bytes.push_back(static_cast<u8>(v >> 8));
        watch->ExpectChanges({bytes});
    }
    std::optional<MemoryWatch> watch;
    // A team's four records, as the reorder leaves them (its own test checks them).
    std::vector<std::pair<u32, u32>> RecordsOf(u32 t) const {
        return {{Record(t, 0), Record(t, 0) + 4 * kTeamRecSize}};
    }
    // The widths of the fields the compaction and a reorder without swaps store: the records' flags, selection,
    // member and position, the slots and the selections.
    u32 FieldWidth(u32 a) const {
        if (a >= Slot(0, 0) && a < Slot(2, 4)) return 2;
        if (a >= Selected(0) && a < Selected(3)) return 2;
        for (u32 t = 0; t < 3; t++) {
            if (a < Record(t, 0) || a >= Record(t, 4)) continue;
            const u32 off = (a - Record(t, 0)) % kTeamRecSize;
            if (off == kRecFlags || off == kRecSelected) return 1;
            if (off == kRecMember || off == kRecPosition) return 2;
        }
        return 0;
    }
    // A team's slots and selected slot.
    std::vector<ChangedBytes> SlotRows(u32 t, std::array<u32, 4> slots, u32 selected) const {
        std::vector<ChangedBytes> rows = {At16(Selected(t), selected)};
        for (u32 i = 0; i < 4; i++) rows.push_back(At16(Slot(t, i), slots[i]));
        return rows;
    }
};

TEST_F(TeamsTest, RecordLists) {
    for (u32 m : {0u, 1u, 7u, 9u, 12u}) PutMember(m, 20);
    SetSlots(0, {7, 9, kNone, kNone}, 1);
    PutRecord(0, 0, 3, 9);  // placed, selected member
    PutRecord(0, 1, 2, 12); // placed
    PutRecord(0, 2, 1, 7);  // in use, not placed
    PutRecord(0, 3, 2, 0);  // placed special member
    EXPECT_EQ(ListOf(RosterTeamListUnselected_routine, {kList}), 2u);
    ExpectList({12, 0});
    EXPECT_EQ(R0(RosterTeamListUnselected_routine, {0}), 2u) << "count only";
    EXPECT_EQ(ListOf(RosterRecordsScan_routine, {kList}), 2u);
    ExpectList({9, 12}); // the role member is left out
    PutRecord(0, 2, 2, kNone);
    PutRecord(0, 3, 2, 555);
    Through(RosterIndexValid_routine.address, &RosterIndexValid);
    callLog.calls.clear();
    EXPECT_EQ(R0(RosterTeamListUnselected_routine, {0}), 1u) << "invalid indexes are skipped";
    ExpectCallsTo(RosterIndexValid_routine, {{9}, {12}, {kNone}, {555}}); // each record's signed member index
    callLog.calls.clear();
    EXPECT_EQ(R0(RosterRecordsScan_routine, {0}), 2u);
    ExpectCallsTo(RosterIndexValid_routine, {{9}, {12}, {kNone}, {555}});
    // Member indexes past a byte (of 555) are checked and listed whole.
    PutMember(0x109, 20), PutMember(0x10C, 20), PutMember(0x187, 20);
    SetSlots(0, {0x187, 0x109, kNone, kNone}, 1);
    PutRecord(0, 0, 3, 0x109), PutRecord(0, 1, 2, 0x10C), PutRecord(0, 2, 1, 0x187), PutRecord(0, 3, 2, 0x187);
    EXPECT_EQ(ListOf(RosterTeamListUnselected_routine, {kList}), 2u);
    ExpectList({0x10C, 0x187});
}

TEST_F(TeamsTest, RoomAndJoining) {
    PutMember(5, 11), PutMember(6, 22), PutMember(7, 3), PutMember(8, 4);
    SetSlots(0, {5, 6, 7, kNone}, 0);
    PutRecord(0, 0, 1, 5), Put16(Record(0, 0) + kRecKind, 11);
    PutRecord(0, 1, 1, 6), Put16(Record(0, 1) + kRecKind, 22);
    PutRecord(0, 2, 0, 7), Put16(Record(0, 2) + kRecKind, 9); // not in use: not counted
    PutRecord(0, 3, 1, 8), Put16(Record(0, 3) + kRecKind, 3); // not in a slot: not counted
    // Sum 1 + 2 = 3.
    EXPECT_EQ(CallChanging(RosterTeamHasRoomFor_routine, {0}, {}), 1u);
    EXPECT_EQ(CallChanging(RosterTeamHasRoomFor_routine, {3}, {}), 1u) << "a sum of exactly 6";
    EXPECT_EQ(CallChanging(RosterTeamHasRoomFor_routine, {4}, {}), 0u);
    Put16(Record(0, 1) + kRecKind, 25); // a sum of 6 already
    EXPECT_EQ(CallChanging(RosterTeamHasRoomFor_routine, {0}, {}), 1u);
    EXPECT_EQ(CallChanging(RosterTeamHasRoomFor_routine, {1}, {}), 0u) << "kind 1 adds its size";
    Put16(Record(0, 1) + kRecKind, 22);
    EXPECT_EQ(CallChanging(RosterMemberCanJoin_routine, {7}, {}), 1u);
    EXPECT_EQ(CallChanging(RosterMemberCanJoin_routine, {8}, {}), 0u) << "kind 4 does not fit";
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(RosterMemberCanJoin_routine, {kNone}, {}), 1u);
    ExpectCallsTo(KindDefByte19_routine, {{11}, {22}}); // no member: the room for kind 0 is the answer
    // A member index and a kind past a byte: the other team's slots and the kind's size take them whole.
    PutMember(0x107, 0x104); // size 0
    EXPECT_EQ(CallChanging(RosterMemberCanJoin_routine, {0x107}, {}), 1u);
    SetSlots(1, {kNone, 0x107, kNone, kNone}, kNone);
    EXPECT_EQ(CallChanging(RosterMemberCanJoin_routine, {0x107}, {}), 0u);
    SetSlots(1, {kNone, kNone, kNone, kNone}, kNone);
    Put16(Record(0, 1) + kRecKind, 0x10B); // size 7: 1 + 7 leaves no room
    EXPECT_EQ(CallChanging(RosterTeamHasRoomFor_routine, {0}, {}), 0u);
    Put16(Record(0, 1) + kRecKind, 22);
    // A member of team 1 may not join team 0, nor one of team 0 join team 1; team 2 searches nothing.
    SetSlots(1, {kNone, kNone, kNone, 7}, kNone); // the other team's last slot
    EXPECT_EQ(CallChanging(RosterMemberCanJoin_routine, {7}, {}), 0u);
    SetTeam(2);
    EXPECT_EQ(CallChanging(RosterMemberCanJoin_routine, {7}, {}), 1u);
    SetTeam(1);
    SetSlots(0, {6, 7, kNone, 5}, 0);
    EXPECT_EQ(CallChanging(RosterMemberCanJoin_routine, {5}, {}), 0u);
    // Team 1's own first slot follows team 0's last: only team 0's four are searched.
    SetSlots(1, {0x107, kNone, kNone, kNone}, 0);
    EXPECT_EQ(CallChanging(RosterMemberCanJoin_routine, {0x107}, {}), 1u);
    SetSlots(1, {kNone, kNone, kNone, kNone}, kNone);
    // Four counted records: no room even for kind 0.
    SetTeam(0);
    SetSlots(0, {5, 6, 7, 8}, 0);
    PutRecord(0, 2, 1, 7);
    Put16(Record(0, 0) + kRecKind, 0), Put16(Record(0, 1) + kRecKind, 0), Put16(Record(0, 2) + kRecKind, 0);
    EXPECT_EQ(CallChanging(RosterTeamHasRoomFor_routine, {0}, {}), 0u);
    // A counted record's kind below 0 goes to the size lookup as the whole signed id; a record member past a
    // byte (0x106) is looked for whole in the slots, where only member 6 stands.
    SetSlots(0, {5, 6, kNone, kNone}, 0);
    Put16(Record(0, 0) + kRecKind, 0xFFF6);
    PutRecord(0, 1, 1, 0x106), Put16(Record(0, 1) + kRecKind, 22);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(RosterTeamHasRoomFor_routine, {3}, {}), 0u) << "6 + 3 is past 6";
    ExpectCallsTo(KindDefByte19_routine, {{0xFFFFFFF6}, {3}});
}

TEST_F(TeamsTest, OrderList) {
    for (u32 m : {2u, 3u, 6u, 7u, 8u, 9u}) PutMember(m, 30);
    PutMember(8, 532);
    mode = 3;
    SetSlots(1, {7, 8, 3, 9}, 3);
    EXPECT_EQ(ListOf(RosterTeamOrderList_routine, {kList, 1}), 4u);
    ExpectList({9, 8, 3, 7}); // selected, kind 532 and role B in slot order, then the rest
    // A selected member not usable comes back at its slot position; role 0 is not a role of mode 3.
    PutMember(0, 30);
    SetSlots(1, {6, 0, 2, kNone}, 1);
    // An empty slot is skipped before any test: the bytes where a member -1 would keep its kind read as
    // the kind that always comes first.
    Put16(kBlock - kMemberSize + kMemKind, 532);
    mode = 0;
    EXPECT_EQ(ListOf(RosterTeamOrderList_routine, {kList, 1}), 3u);
    ExpectList({0, 6, 2});
    mode = 3;
    EXPECT_EQ(ListOf(RosterTeamOrderList_routine, {kList, 1}), 3u);
    ExpectList({2, 6, 0});
    SetSlots(2, {kNone, kNone, kNone, kNone}, kNone);
    EXPECT_EQ(ListOf(RosterTeamOrderList_routine, {kList, 2}), 0u);
    watch->ExpectUnchanged();
    EXPECT_EQ(R0(RosterTeamOrderList_routine, {0, 1}), 3u);
}

TEST_F(TeamsTest, ActiveList) {
    PutMember(0, 1), PutMember(1, 1), PutMember(9, 5), PutMember(12, 5);
    SetSlots(0, {0, 9, 1, kNone}, 1);
    PutRecord(0, 0, 3, 9), PutRecord(0, 1, 3, 12), PutRecord(0, 2, 3, 0);
    EXPECT_EQ(ListOf(RosterActiveList_routine, {kList}), 4u);
    ExpectList({9, 0, 1, 12});
    EXPECT_EQ(R0(RosterActiveList_routine, {0}), 4u);
    // Member 1 in use but in no slot enters neither way.
    SetSlots(0, {0, 9, kNone, kNone}, 1);
    PutRecord(0, 3, 3, 1);
    EXPECT_EQ(ListOf(RosterActiveList_routine, {kList}), 3u);
    ExpectList({9, 0, 12});
    // A placed record's member past a byte is tested and listed whole.
    PutMember(0x10C, 5);
    PutRecord(0, 1, 3, 0x10C);
    EXPECT_EQ(ListOf(RosterActiveList_routine, {kList}), 3u);
    ExpectList({9, 0, 0x10C});
    PutRecord(0, 1, 3, 12);
    // Mode 3: member 0 is an ordinary record member again.
    mode = 3;
    EXPECT_EQ(ListOf(RosterActiveList_routine, {kList}), 4u);
    ExpectList({9, 12, 0, 1});
    // Nothing at all: the record past the fourth is not the team's, placed or not.
    for (u32 k = 0; k < 4; k++) PutRecord(0, k, 1, 9);
    PutRecord(0, 4, 3, 12);
    SetSlots(0, {kNone, kNone, kNone, kNone}, kNone);
    EXPECT_EQ(ListOf(RosterActiveList_routine, {kList}), 0u);
    watch->ExpectUnchanged();
}

TEST_F(TeamsTest, ReorderSwapsRefillsAndRenumbers) {
    for (u32 m : {5u, 6u, 7u, 8u}) PutMember(m, 40 + m);
    SetSlots(0, {5, 6, 7, kNone}, 2); // selected: 7
    // Every record byte apart, so that a record moves and is changed whole.
    PlantDistinct(Record(0, 0), 4 * kTeamRecSize, 7);
    // Record 0 holds 7 with a held GameRec at holder position 1; record 3 holds 5; record 1 holds a dropped member.
    PutRecord(0, 0, 1, 7), Put8(Record(0, 0) + 62, 1), Put8(Record(0, 0) + 63, 1);
    PutRecord(0, 1, 1, 9);
    PutRecord(0, 3, 1, 5), Put8(Record(0, 3) + 62, 1), Put8(Record(0, 3) + 63, 4);
    std::vector<u8> rec[4];
    for (u32 k = 0; k < 4; k++) rec[k] = Bytes(Record(0, k), kTeamRecSize);
    // The order list is built for real into the frame's order buffer (at the SP below nine saved
    // registers), its call recorded.
    Through(RosterTeamOrderList_routine.address, &RosterTeamOrderList);
    MemoryWatch reorder = WatchMemory();
    Call(RosterTeamReorder_routine, {0});
    ExpectCallsTo(RosterTeamOrderList_routine, {{kStackTop - 9 * 4 - (24 + kTeamRecSize), 0}}); // (buffer, team)
    // Records in member order: 7's stays, 5's swaps in from record 3, 6's is refilled in record 2, the fourth
    // freed. Each placed one takes its position, the placed flag, the selection and a renumbered holder.
    auto placed = [](std::vector<u8> b, u32 k, u32 selected) {
        b[kRecFlags] |= 2, b[kRecSelected] = static_cast<u8>(selected);
        b[kRecPosition] = static_cast<u8>(k), b[kRecPosition + 1] = 0;
        return b;
    };
    std::vector<u8> first = placed(rec[0], 0, 1), second = placed(rec[3], 1, 0), third = rec[2], fourth = rec[1];
    first[63] = 1, second[63] = 2;
    if ((third[kRecFlags] & 1) == 0) third[kRecFlags] = 1;
    third[kRecMember] = 6, third[kRecMember + 1] = 0, third[kRecKind] = 46, third[kRecKind + 1] = 0;
    third[kRecByte2] = 0xF1;
    third = placed(third, 2, 0);
    fourth[kRecFlags] = 0;
    reorder.ExpectChanges({{Record(0, 0), first},
                           {Record(0, 1), second},
                           {Record(0, 2), third},
                           {Record(0, 3), fourth},
                           At16(Slot(0, 0), 7),
                           At16(Slot(0, 1), 5),
                           At16(Slot(0, 2), 6),
                           At16(Slot(0, 3), 0xFFFF),
                           At16(Selected(0), 0)});
    const auto remap = CallsTo(GameRecsRemapByte1In_routine.address);
    ASSERT_EQ(remap.size(), 1u);
    EXPECT_EQ(Bytes(remap[0].r0, 5), (std::vector<u8>{0, 1, 0, 0, 2}));
    ExpectRemapsFromTheFrame({0});
    ExpectCallsTo(DebugFormat256_routine, {{kFormatReorder, 0, 3}});
    ExpectCallsTo(RosterTeamRecordSet_routine, {{Record(0, 2), 6}}); // member 6 had no record
}

TEST_F(TeamsTest, ReorderOfAnEmptyTeamAndADamagedHolder) {
    SetSlots(1, {kNone, kNone, kNone, kNone}, kNone);
    PutRecord(1, 2, 1, kNone);
    Through(RosterIndexValid_routine.address, &RosterIndexValid);
    callLog.calls.clear();
    MemoryWatch empty = WatchMemory();
    Call(RosterTeamReorder_routine, {1});
    ExpectCallsTo(RosterIndexValid_routine, {{kNone}}); // the record in use, its member index signed
    EXPECT_EQ(SelectedOf(1), 0);
    for (u32 k = 0; k < 4; k++) EXPECT_EQ(Peek8(Record(1, k)), 0u);
    ExpectRemapsFromTheFrame({1});
    ExpectCallsTo(DebugFormat256_routine, {{kFormatReorder, 1, 0}});
    EXPECT_TRUE(CallsTo(RosterTeamRecordSet_routine.address).empty());

    // A holder position beyond 4 is renumbered but not entered in the map.
    PutMember(5, 40);
    SetSlots(1, {5, kNone, kNone, kNone}, 0);
    PutRecord(1, 0, 1, 5), Put8(Record(1, 0) + 62, 1), Put8(Record(1, 0) + 63, 200);
    Call(RosterTeamReorder_routine, {1});
    EXPECT_EQ(Peek8(Record(1, 0) + 63), 1u);
    ASSERT_FALSE(CallsTo(GameRecsRemapByte1In_routine.address).empty());
    EXPECT_EQ(Bytes(CallsTo(GameRecsRemapByte1In_routine.address).back().r0, 5), (std::vector<u8>{0, 0, 0, 0, 0}));

    // A selected slot holding an id with bit 15 set: no usable member, so it is listed second, after member 7,
    // and the selection follows it there.
    PutMember(7, 40);
    SetSlots(1, {7, 0x8005, kNone, kNone}, 1);
    for (u32 k = 0; k < 4; k++) PutRecord(1, k, 0, kNone), Put8(Record(1, k) + 62, 0);
    PutRecord(1, 0, 1, 7);
    refills.clear();
    Call(RosterTeamReorder_routine, {1});
    // Its record is filled for the id as the order list holds it, sign-extended.
    EXPECT_EQ(refills, (std::vector<std::pair<u32, u32>>{{0xFFFF8005, 0}}));
    EXPECT_EQ(Slots(1), (std::array<s32, 4>{7, -0x7FFB, -1, -1}));
    EXPECT_EQ(SelectedOf(1), 1);
    EXPECT_EQ(Peek8(Record(1, 0) + kRecSelected), 0u);
    EXPECT_EQ(Peek8(Record(1, 1) + kRecSelected), 1u);
}

TEST_F(TeamsTest, ReorderOfACurrentTeamDropsUnusableMembers) {
    PutMember(1, 40), PutMember(6, 40);
    mode = 3; // member 1 is not usable in mode 3
    SetSlots(0, {1, 6, kNone, kNone}, 0);
    PutRecord(0, 0, 1, 1), PutRecord(0, 1, 1, 6);
    callLog.calls.clear();
    Call(RosterTeamReorder_routine, {0});
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{6, -1, -1, -1}));
    EXPECT_EQ(Peek16(Record(0, 0) + kRecMember), 6u);
    EXPECT_EQ(Peek8(Record(0, 1)), 0u);
    EXPECT_TRUE(CallsTo(RosterTeamRecordSet_routine.address).empty()) << "member 6's record swapped in, not refilled";
    ExpectCallsTo(DebugFormat256_routine, {{kFormatReorder, 0, 1}});
    ExpectRemapsFromTheFrame({0});
    // Another team keeps the member in its slots, with a freshly filled record.
    SetSlots(1, {1, 6, kNone, kNone}, 0);
    PutRecord(1, 0, 1, 1), Put8(Record(1, 0) + kRecByte2, 0), PutRecord(1, 1, 1, 6);
    callLog.calls.clear();
    Call(RosterTeamReorder_routine, {1});
    ExpectCallsTo(RosterTeamRecordSet_routine, {{Record(1, 0), 1}});
    ExpectCallsTo(DebugFormat256_routine, {{kFormatReorder, 1, 2}});
    ExpectRemapsFromTheFrame({1});
    EXPECT_EQ(Slots(1), (std::array<s32, 4>{1, 6, -1, -1})) << "listed in pass 2 at its slot";
    EXPECT_EQ(Peek16(Record(1, 0) + kRecMember), 1u);
    EXPECT_EQ(Peek8(Record(1, 0) + kRecByte2), 0xF1u) << "freshly filled";
    EXPECT_EQ(Peek16(Record(1, 1) + kRecMember), 6u);
    // No member selected: the first in the order is, though the bytes a slot -1 would be read from name
    // the second.
    SetSlots(1, {1, 6, kNone, kNone}, kNone);
    Put16(Slot(1, 0) + 2 * 0xFFFF, 6);
    Call(RosterTeamReorder_routine, {1});
    EXPECT_EQ(SelectedOf(1), 0);
    EXPECT_EQ(Peek8(Record(1, 0) + kRecSelected), 1u);
    EXPECT_EQ(Peek8(Record(1, 1) + kRecSelected), 0u);
}

TEST_F(TeamsTest, ReevaluationKeepsTheModesMembers) {
    PutMember(0, 1), PutMember(1, 1), PutMember(7, 40), PutMember(8, 40);
    SetSlots(0, {7, 0, 8, 1}, 0);
    PutRecord(0, 0, 1, 7), PutRecord(0, 1, 1, 0), PutRecord(0, 2, 1, 8), PutRecord(0, 3, 1, 1);
    for (u32 k = 0; k < 4; k++)
        Put8(Record(0, k) + 62, 1), Put8(Record(0, k) + 63, k + 1), Put16(Record(0, k) + 64, 0x1111 * (k + 1)),
            Put16(Record(0, k) + 66, 20 + k);
    Put8(kBlock + kBlockCurTeam - 1, 0x5A); // beside the team byte: team 2's flag, read by no one here
    // What each release is handed: a copy of the record's GameRec.
    std::vector<std::vector<u8>> released;
    Fake<GameRecMatchClearByte1_routine.address>([this, &released](u32* r) {
        released.push_back(Bytes(r[0], 6));
        return 1u;
    });
    MemoryWatch evaluate = WatchMemory();
    EXPECT_EQ(R0(RosterModeEvaluate_routine), 1u);
    evaluate.ExpectChanges(SlotRows(0, {0, 1, kNone, kNone}, 0) + evaluate.AsLeftWithin(RecordsOf(0)));
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{0, 1, -1, -1}));
    EXPECT_EQ(SelectedOf(0), 0);
    EXPECT_EQ(CallsTo(GameRecMatchClearByte1_routine.address).size(), 2u) << "members 7 and 8 gave theirs back";
    EXPECT_EQ(released, (std::vector<std::vector<u8>>{{1, 1, 0x11, 0x11, 20, 0}, {1, 3, 0x33, 0x33, 22, 0}}))
        << "records 0 and 2, in record order";
    // A record in use holding no member (-1) matches the mode's missing third role and is kept.
    PutRecord(0, 2, 1, kNone);
    EXPECT_EQ(R0(RosterModeEvaluate_routine), 0u) << "only special members left";
    // Mode 3's roles are members 2, 3 and 4: all three kept, the first selected, the other member given back.
    mode = 3;
    PutMember(2, 1), PutMember(3, 1), PutMember(4, 1);
    SetSlots(0, {7, 2, 3, 4}, 0);
    // Record 0 holds member 0x102, whose low byte is role 2's: the whole halfword is no role.
    for (u32 k = 0; k < 4; k++) PutRecord(0, k, 1, std::array<u32, 4>{0x102, 2, 3, 4}[k]);
    callLog.calls.clear();
    MemoryWatch roles = WatchMemory();
    EXPECT_EQ(R0(RosterModeEvaluate_routine), 1u);
    roles.ExpectChanges(SlotRows(0, {2, 3, 4, kNone}, 0) + roles.AsLeftWithin(RecordsOf(0)));
    EXPECT_EQ(CallsTo(GameRecMatchClearByte1_routine.address).size(), 1u) << "member 0x102 gave its back";
    mode = 0;

    SetSlots(0, {7, 0, 8, 1}, 2);
    // Record 1 holds member 0x108, whose low byte is the selected member's.
    for (u32 k = 0; k < 4; k++) PutRecord(0, k, 1, std::array<u32, 4>{7, 0x108, 8, 1}[k]);
    PutRecord(0, 4, 1, 7); // in use, past the team's four
    MarkPassThrough(RosterTeamHeldReturn_routine.address);
    Spy(RosterTeamHeldReturn_routine.address, [](u32*) { RosterTeamHeldReturn(); });
    MemoryWatch walk = WatchMemory();
    EXPECT_EQ(R0(RosterTeamWalk_routine), 1u);
    walk.ExpectChanges(SlotRows(0, {8, kNone, kNone, kNone}, 0) + walk.AsLeftWithin(RecordsOf(0)));
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{8, -1, -1, -1}));
    EXPECT_EQ(SelectedOf(0), 0);
    std::vector<u32> returned;
    for (const auto& c : CallsTo(RosterTeamHeldReturn_routine.address)) returned.push_back(c.r0);
    EXPECT_EQ(returned, (std::vector<u32>{0, 1, 3})) << "every record but the selected member's";
}

TEST_F(TeamsTest, Team2Resets) {
    PutMember(0, 1), PutMember(1, 1), PutMember(7, 40);
    SetSlots(0, {7, 0, kNone, kNone}, 1);
    SetSlots(2, {kNone, kNone, kNone, 1}, 3);
    // Nothing while team 0 is current: no change, no call.
    callLog.calls.clear();
    CallChanging(RosterTeam2CopyTeam0_routine, {}, {});
    CallChanging(RosterTeam2Reset_routine, {}, {});
    ExpectCallList({});
    SetTeam(2);
    // Team 0's slots and selection, then reordered: the selected member first, each refilled into its record.
    MemoryWatch copy = WatchMemory();
    Call(RosterTeam2CopyTeam0_routine, {});
    copy.ExpectChanges(SlotRows(2, {0, 7, kNone, kNone}, 0) + copy.AsLeftWithin(RecordsOf(2)));
    copy.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    ExpectCallsTo(RosterTeamRecordSet_routine, {{Record(2, 0), 0}, {Record(2, 1), 7}});
    ExpectCallsTo(DebugFormat256_routine, {{kFormatReorder, 2, 2}});
    ExpectRemapsFromTheFrame({2});
    // Members 0 and 1, the first selected; member 7's record refilled for member 1.
    callLog.calls.clear();
    MemoryWatch reset = WatchMemory();
    Call(RosterTeam2Reset_routine, {});
    reset.ExpectChanges(SlotRows(2, {0, 1, kNone, kNone}, 0) + reset.AsLeftWithin(RecordsOf(2)));
    reset.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    ExpectCallsTo(RosterTeamRecordSet_routine, {{Record(2, 1), 1}});
    ExpectCallsTo(DebugFormat256_routine, {{kFormatReorder, 2, 2}});
    ExpectRemapsFromTheFrame({2});
}

TEST_F(TeamsTest, CompactRemap) {
    PutMember(0, 1), PutMember(6, 60), PutMember(8, 80), PutMember(9, 90);
    SetSlots(0, {0, 8, kNone, kNone}, 0);
    SetSlots(1, {9, 6, kNone, kNone}, 1);
    SetSlots(2, {kNone, 7, kNone, kNone}, 0); // a slot naming the gone member is emptied whole
    PutRecord(0, 0, 1, 0), PutRecord(0, 1, 1, 8);
    PutRecord(1, 0, 1, 9), PutRecord(1, 1, 1, 6), PutRecord(1, 2, 1, 7); // member 7 is gone
    PutRecord(2, 0, 1, 0xFFF0);                                          // outside the table
    // The let-go records' selection bytes beside their flags, which only a wider store of the flags reaches.
    Put8(Record(1, 2) + kRecSelected, 0x5C), Put8(Record(2, 0) + kRecSelected, 0x6D);
    // The members compacted (their routine's own test checks the table), every team's slots remapped and
    // its records reordered (an empty team's selection to 0); nothing else.
    MemoryWatch watch = WatchMemory();
    Call(RosterCompactRemap_routine, {});
    watch.ExpectChanges(SlotRows(0, {0, 6, kNone, kNone}, 0) + SlotRows(1, {5, 7, kNone, kNone}, 0) +
                        SlotRows(2, {kNone, kNone, kNone, kNone}, 0) +
                        watch.AsLeftWithin({{Member(0), Member(555)},
                                            {Record(0, 0), Record(0, 0) + 4 * kTeamRecSize},
                                            {Record(1, 0), Record(1, 0) + 4 * kTeamRecSize},
                                            {Record(2, 0), Record(2, 0) + 4 * kTeamRecSize}}));
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{0, 6, -1, -1}));
    EXPECT_EQ(Slots(1), (std::array<s32, 4>{5, 7, -1, -1}));
    EXPECT_EQ(SelectedOf(1), 0);
    EXPECT_EQ(static_cast<s16>(Peek16(Record(1, 0) + kRecMember)), 5);
    EXPECT_EQ(static_cast<s16>(Peek16(Record(1, 1) + kRecMember)), 7);
    EXPECT_EQ(Peek8(Record(1, 2)), 0u);
    EXPECT_EQ(Peek8(Record(2, 0)), 0u);
    EXPECT_EQ(static_cast<s16>(Peek16(Member(5) + kMemKind)), 60);
    EXPECT_EQ(static_cast<s16>(Peek16(Member(7) + kMemKind)), 90);
    EXPECT_EQ(Peek8(Record(1, 2) + kRecSelected), 0x5Cu);
    EXPECT_EQ(Peek8(Record(2, 0) + kRecSelected), 0x6Du);
    // (format, team, old, new): every slot first (member 7's new index is -1, sign-extended), then each team's
    // records and its reorder (team, count). The index outside the table has no new index to show.
    ExpectCallsTo(DebugFormat256_routine, {{kFormatSlots, 0, 0, 0},
                                           {kFormatSlots, 0, 8, 6},
                                           {kFormatSlots, 1, 9, 7},
                                           {kFormatSlots, 1, 6, 5},
                                           {kFormatSlots, 2, 7, kNone},
                                           {kFormatRecords, 0, 0, 0},
                                           {kFormatRecords, 0, 8, 6},
                                           {kFormatReorder, 0, 2},
                                           {kFormatRecords, 1, 9, 7},
                                           {kFormatRecords, 1, 6, 5},
                                           {kFormatRecords, 1, 7, kNone},
                                           {kFormatReorder, 1, 2},
                                           {kFormatRecords, 2, 0xFFFFFFF0},
                                           {kFormatReorder, 2, 0}});
    ExpectRemapsFromTheFrame({0, 1, 2});
    EXPECT_TRUE(refills.empty()) << "every kept record keeps its member";
}

// A gone member's record is let go before the reorder: its refill for another
// member must not keep the old byte +0 and held GameRec.
TEST_F(TeamsTest, CompactRemapRefillsAGoneMembersRecordAsFree) {
    PutMember(0, 1), PutMember(6, 60), PutMember(9, 90);
    SetSlots(0, {0, kNone, kNone, kNone}, 0);
    SetSlots(1, {9, 6, kNone, kNone}, 0);
    PutRecord(0, 0, 1, 0);
    PutRecord(1, 0, 1, 9), PutRecord(1, 1, 1, 7); // member 7 is gone, member 6 has no record
    Call(RosterCompactRemap_routine, {});
    EXPECT_EQ(Slots(1), (std::array<s32, 4>{6, 5, -1, -1}));
    u32 refilled = 0;
    for (const auto& [member, flags] : refills) {
        if (member != 5) continue;
        refilled++;
        EXPECT_EQ(flags & 1, 0u);
    }
    EXPECT_EQ(refilled, 1u);
    ExpectCallsTo(RosterTeamRecordSet_routine, {{Record(1, 1), 5}}); // (record, member): member 6's new index 5
}

TEST_F(TeamsTest, CompactRemapTakesMemberIndexesPastAByte) {
    // Members 0x210 and 0x22A (of 555) move down in the compaction: the slots and records are read and
    // rewritten as whole signed halfwords. Where each went is read from the compacted table by its kind.
    // 0x108 members in front of them, so that their new indexes are past a byte as well, with another high byte.
    for (u32 i = 0; i < 0x108; i++) PutMember(i, 2);
    PutMember(0x210, 60), PutMember(0x22A, 90);
    SetSlots(0, {0x22A, 0x210, kNone, kNone}, 0);
    PutRecord(0, 0, 1, 0x22A), PutRecord(0, 1, 1, 0x210);
    MemoryWatch watch = WatchMemory();
    Call(RosterCompactRemap_routine, {});
    watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    auto where = [this](u32 kind) {
        for (u32 i = 0; i < 555; i++)
            if ((Peek8(Member(i) + kMemFlags) & 1) && Peek16(Member(i) + kMemKind) == kind) return i;
        return 0xFFFFu;
    };
    const u32 to90 = where(90), to60 = where(60);
    ASSERT_LT(to90, 0x120u);
    ASSERT_LT(to60, 0x120u);
    ASSERT_GE(to90, 0x100u);
    ASSERT_GE(to60, 0x100u);
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{S(to90), S(to60), -1, -1}));
    EXPECT_EQ(Peek16(Record(0, 0) + kRecMember), to90);
    EXPECT_EQ(Peek16(Record(0, 1) + kRecMember), to60);
    EXPECT_TRUE(refills.empty()) << "each record keeps its member: the reorder refills none";
    // The remap's reports: (format, team, old index, new index), the slots' first, then the records'.
    // The remap's reports: (format, team, old index, new index), the slots' first, then the records', each
    // team's reorder (team, count) after its records.
    ExpectCallsTo(DebugFormat256_routine, {{kFormatSlots, 0, 0x22A, to90},
                                           {kFormatSlots, 0, 0x210, to60},
                                           {kFormatRecords, 0, 0x22A, to90},
                                           {kFormatRecords, 0, 0x210, to60},
                                           {kFormatReorder, 0, 2},
                                           {kFormatReorder, 1, 0},
                                           {kFormatReorder, 2, 0}});
    ExpectRemapsFromTheFrame({0, 1, 2});
}

TEST_F(TeamsTest, CompactRemapLetsGoOfARecordWhoseOldIndexIsNotValid) {
    // Member 9 moves to 6 but the index check rejects its old index: its record is let go of before the
    // reorder, which then refills it as free.
    const struct {
        u32 oldIndex, count;
        const char* what;
    } cases[] = {{9, 8, "the count rejects index 9"}, {555, 600, "index 555 is one past the map"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The block as the set-up leaves it: the case before moved members and refilled records.
        ResetBlock();
        refills.clear();
        callLog.calls.clear();
        PutMember(0, 1), PutMember(6, 60), PutMember(9, 90);
        SetSlots(0, {0, kNone, kNone, kNone}, 0);
        SetSlots(1, {9, 6, kNone, kNone}, 0);
        PutRecord(0, 0, 1, 0);
        PutRecord(1, 0, 1, c.oldIndex);
        Plant32(0x020562B4, c.count);
        MemoryWatch watch = WatchMemory();
        Call(RosterCompactRemap_routine, {});
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
        EXPECT_EQ(Slots(1), (std::array<s32, 4>{6, 5, -1, -1}));
        std::vector<u32> sixFlags;
        for (const auto& [member, flags] : refills)
            if (member == 6) sixFlags.push_back(flags & 1);
        EXPECT_EQ(sixFlags, std::vector<u32>{0}) << "member 6 refilled once, from a free record";
        // In the team's new order.
        ExpectCallsTo(RosterTeamRecordSet_routine, {{Record(1, 0), 6}, {Record(1, 1), 5}});
    }
}

} // namespace
} // namespace teams_test
