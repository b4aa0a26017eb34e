// Members set up from kinds and presets, team records filled from members
// and copied back, cell additions and the roster resets.
#include <cstring>

#include "game/main/roster/tests/roster_fixture.h"

namespace members_test {
namespace {
using namespace rostertest;
using namespace roster;

constexpr s32 kKind = 0x11E; // past a byte: kinds are halfwords

class MembersTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        PlantListTables();
        PlantIdTables();
        Plant32(0x02053A08, 599);
        Plant32(0x02053B5C, 600);
        for (u32 i = 0; i < 4; i++) Plant32(0x020538F0 + 4 * i, kData + 0x7F0), Put16(kData + 0x7F0, 0);
        Plant32(0x020538FC, 9999), Plant32(0x02053900, kData + 0x7F0);
        KindHalf(kKind, kKindHalf32, 0x1234);
        KindByte(kKind, kKindBytes36, 11), KindByte(kKind, kKindBytes36 + 1, 12);
        KindByte(kKind, kKindBytes38, 13), KindByte(kKind, kKindBytes38 + 1, 14);
        KindByte(kKind, kKindRow, 1);
        PlantRow(1, {2, 12, 40, 255});
        // Ids 2 and 12 are reached at 1: two groups whose bits share the id set's first word.
        Plant32(kIdThresholds + 4 * 2, 1), Plant32(kIdThresholds + 4 * 12, 1);
        PlantList(kKind, 0, {5, 1, 6, 1, 0});
        PlantList(kKind, 2, {20, 0});
        FakeTextById();
        FakeKindNameCopy();
        texts[0x221F + kKind] = "Fen~41bcdefghijk";
    }
    std::vector<u8> Cell(u32 member, u32 c) { return Bytes(member + kMemCells + kCellSize * c, 6); }
    // A set-up's effect lies in the member (checked field by field after it), the text module's buffers and
    // the generator's state.
    void SetUpMember(const fen::Routine& routine, std::initializer_list<u32> args, std::initializer_list<u32> stack,
                     u32 m) {
        MemoryWatch watch = WatchMemory();
        Call(routine, args, stack);
        watch.ExpectChanges(watch.AsLeftWithin(
            {{m, m + kMemberSize}, {kTexts, kTexts + kTextSlots * kTextSlotBytes}, {kRandState, kRandState + 4}}));
        ExpectMemberWidths(watch, m);
    }
    // The member's own fields are stored at their widths: byte +7 cleared as a halfword would land on
    // +6 (cleared too), so only the width shows it.
    static void ExpectMemberWidths(MemoryWatch& watch, u32 m) {
        watch.ExpectFieldWidths([m](u32 a) -> u32 {
            if (a == m + kMemByte2 || a == m + kMemByte3 || a == m + kMemByte6 || a == m + kMemByte7) return 1;
            if (a == m + kMemKind || a == m + kMemHalf8) return 2;
            return a == m + kMemWord16 ? 4 : 0;
        });
    }
    // The cells as the cell fill left them (its own tests check them).
    static std::vector<std::pair<u32, u32>> CellsOf(u32 member) {
        return {{member + kMemCells, member + kMemCells + kCellCount * kCellSize}};
    }
};

TEST_F(MembersTest, FullSetUpFromAKindWithGivenOrDefaultNameAndCells) {
    const u32 m = Member(7), pair = kData, ids = kData + 8, name = kData + 0x20;
    PlantBytes(pair, {0x21, 0x22});
    PlantBytes(ids, {7, 1, 0, 0, 9, 2, 0, 0}); // ids past a byte: 0x107 and 0x209
    PlantString(name, "Alexandrina");
    Fill(m, kMemberSize, 0xCC);
    SetUpMember(RosterMemberInitA_routine, {m, kKind, name, pair}, {ids}, m);
    EXPECT_EQ(Bytes(m, 34), (std::vector<u8>{1, 1, 0x21, 0x22, 0x1E, 1, 0, 0, 1, 0, 0x34, 0x12, 11, 12, 13, 14,  0, 0,
                                             0, 0, 4,    0x10, 0,    0, 0, 0, 0, 0, 0,    0,    0,  0,  0,  0xCC}));
    EXPECT_EQ(Cell(m, 0), (std::vector<u8>{5, 0xCC, 7, 1, 0, 0xCC}));
    EXPECT_EQ(Peek8(m + kMemCells + 6), 0u) << "id 0 clears the cell";
    EXPECT_EQ(Cell(m, 2), (std::vector<u8>{5, 0xCC, 9, 2, 0, 0xCC}));
    EXPECT_EQ(Peek8(m + kMemCells + 18), 0u);
    EXPECT_EQ(Bytes(m + kMemName, 10), Bytes(name, 10)) << "cut to 10 bytes, no terminator";

    Fill(m, kMemberSize, 0xCC);
    SetUpMember(RosterMemberInitA_routine, {m, kKind, 0, pair}, {0}, m);
    EXPECT_EQ(Cell(m, 0), (std::vector<u8>{5, 0xCC, 5, 0, 0, 0xCC}));
    EXPECT_EQ(Cell(m, 1), (std::vector<u8>{5, 0xCC, 6, 0, 0, 0xCC}));
    EXPECT_EQ(Peek8(m + kMemCells + 12), 0u);
    EXPECT_EQ(String(m + kMemName, 10), "FenAbcdefg") << "the kind's name, unescaped";

    Fill(m, kMemberSize, 0xCC);
    SetUpMember(RosterMemberInitB_routine, {m, kKind, 0, pair}, {0}, m);
    EXPECT_EQ(Cell(m, 2), (std::vector<u8>{5, 0xCC, 20, 0, 0, 0xCC})) << "the four-id choice draws from list C";
    EXPECT_EQ(Peek8(m + kMemCells + 18), 0u);
}

TEST_F(MembersTest, RefreshAndPresets) {
    const u32 m = Member(8);
    Fill(m, kMemberSize, 0x5A);
    Put16(m + kMemKind, kKind);
    Put8(m + kMemFlags, 3);
    // The kind's fields; bytes +0, +2, +3, +6, +7, +33 and the name stay.
    MemoryWatch refresh = WatchMemory();
    Call(RosterMemberRefresh_routine, {m});
    refresh.ExpectChanges(
        std::vector<ChangedBytes>{{m, {3, 1, 0x5A, 0x5A, 0x1E, 1, 0x5A, 0x5A, 1, 0, 0x34, 0x12, 11, 12, 13, 14,  0, 0,
                                       0, 0, 4,    0x10, 0,    0, 0,    0,    0, 0, 0,    0,    0,  0,  0,  0x5A}}} +
        refresh.AsLeftWithin(CellsOf(m)));
    ExpectMemberWidths(refresh, m);
    EXPECT_EQ(Peek16(m + kMemCells + 2), 5u);

    const u32 preset = kData, name = kData + 0x40;
    PlantString(name, "Bo");
    Plant32(preset + 0, name);
    Put16(preset + 4, kKind);
    PlantBytes(preset + 6, {0x61, 0x62});
    PlantBytes(preset + 8, {8, 0, 0, 0, 9, 0, 0, 0});
    // +20 past a byte: the member's threshold halfword, which reaches id 40 (at 120) only whole.
    Put16(preset + 16, 0x0456), Put16(preset + 18, 0x0107), Put16(preset + 20, 0x0120);
    for (u32 i = 0; i < 4; i++) Put16(preset + 22 + 2 * i, 0x100 + 40 + i);
    PlantBytes(preset + 32, {0x78, 0x56, 0x34, 0x12});
    Fill(m, kMemberSize, 0xCC);
    MemoryWatch fromPreset = WatchMemory();
    Call(RosterMemberFromPreset_routine, {m, preset});
    fromPreset.ExpectChanges(
        std::vector<ChangedBytes>{
            {m, {1,    7,    0x61, 0x62, 0x1E, 1, 0, 0, 0x20, 0x01, 0x56, 0x04, 40, 41, 42, 43, 0x78,
                 0x56, 0x34, 0x12, 4,    0x10, 0, 0, 0, 1,    0,    0,    0,    0,  0,  0,  0,  0xCC}},
            {m + kMemName, {'B', 'o', 0, 0, 0, 0, 0, 0, 0, 0}}} +
        fromPreset.AsLeftWithin(CellsOf(m)));
    ExpectMemberWidths(fromPreset, m);
    EXPECT_EQ(Cell(m, 0), (std::vector<u8>{5, 0xCC, 8, 0, 0, 0xCC}));

    // A preset kind and threshold below 0 (past a byte's sign too) reach the id set's rebuild sign-extended;
    // the cells are filled from the preset's four ids.
    Spy(BitSetBuildAll_routine.address);
    Spy(DefSlotsFromIds_routine.address);
    Put16(preset + 4, 0xFF70), Put16(preset + 20, 0x8001);
    callLog.calls.clear();
    Call(RosterMemberFromPreset_routine, {m, preset});
    ExpectCallsTo(BitSetBuildAll_routine, {{m + kMemIdSet, 0xFFFFFF70, 0xFFFF8001}});
    ExpectCallsTo(DefSlotsFromIds_routine, {{m + kMemCells, preset + 8}});
    EXPECT_EQ(Peek16(m + kMemKind), 0xFF70u);
    EXPECT_EQ(Peek16(m + kMemHalf8), 0x8001u);
}

TEST_F(MembersTest, NameOrderFollowsTheCollationSign) {
    PlantString(Member(5) + kMemName, "Anna"), PlantString(Member(6) + kMemName, "Bert");
    Fake(ItcmCollateCompare_routine.address, [this](u32* r) {
        return static_cast<u32>(std::strncmp(String(r[0], 10).c_str(), String(r[1], 10).c_str(), r[2]));
    });
    EXPECT_EQ(CallChanging(RosterMemberNameBefore_routine, {5, 6}, {}), 1u);
    EXPECT_EQ(CallChanging(RosterMemberNameBefore_routine, {6, 5}, {}), 0u);
    EXPECT_EQ(CallChanging(RosterMemberNameBefore_routine, {5, 5}, {}), 0u);
    ExpectCallsTo(ItcmCollateCompare_routine, {{Member(5) + kMemName, Member(6) + kMemName, 10},
                                               {Member(6) + kMemName, Member(5) + kMemName, 10},
                                               {Member(5) + kMemName, Member(5) + kMemName, 10}});
}

class MemberTeamRecordsTest : public MembersTest {
protected:
    void SetUp() override {
        MembersTest::SetUp();
        Returns(RosterMemberIsSelected_routine.address, 1);
        Returns(RosterTeamSelectedIs_routine.address, 0);
        Returns(Num1000FromShort_routine.address, 0x80030064); // a high field with its top bit set
        Returns(DefInstByte8_routine.address, 0x33);
        Plant32(0x02054020, kData + 0x600);
        for (u32 i = 0; i < 10; i++) Plant32(kData + 0x600 + 4 * i, 0x7700 + i);
        const u32 m = Member(9);
        for (u32 i = 0; i < kMemberSize; i++) Put8(m + i, 0x40 + i);
        Put8(m + kMemFlags, 1);
        PlantBytes(m + kMemCells,
                   {5, 0, 0x21, 0x01, 7, 0, 4, 0, 0x22, 0x01, 8, 0, 1, 0, 0x23, 0, 9, 0, 0, 0, 0, 0, 0, 0});
        Fill(m + kMemName, 10, 0);
        PlantString(m + kMemName, "Hedwig");
    }
};

TEST_F(MemberTeamRecordsTest, FillCopiesTheMemberAndCopyBackRestoresIt) {
    const u32 m = Member(9), t = kData + 0x100;
    // The record as a fill over 0xEE leaves it: the member's fields, the index, both numbers, a cleared
    // game record, the name; +5, +10, +11 and +89 are not the fill's. The entries and the pick are their
    // callees' and the generator's (checked below and in their own tests).
    auto filled = [&](u32 selected, u32 index) {
        std::vector<u8> want(kTeamRecSize, 0xEE);
        auto from = [&](u32 at, u32 field, u32 n) {
            for (u32 i = 0; i < n; i++) want[at + i] = Peek8(m + field + i);
        };
        auto put = [&](u32 at, u32 v, u32 n) {
            for (u32 i = 0; i < n; i++) want[at + i] = static_cast<u8>(v >> 8 * i);
        };
        from(kRecFlags, kMemFlags, 1), put(kRecSelected, selected, 1), from(kRecByte2, kMemByte1, 1);
        from(kRecByte3, kMemByte2, 1), from(kRecByte4, kMemByte3, 1), from(kRecHalf6, kMemHalf8, 2);
        put(kRecMember, index, 2), from(kRecKind, kMemKind, 2), from(kRecHalf14, kMemHalf10, 2);
        from(kRecHalf16, kMemHalf10, 2), from(kRecBytes18, kMemBytes12, 2), from(kRecBytes20, kMemBytes14, 2);
        from(kRecWord24, kMemWord16, 4), put(kRecGameRec, 0, 4), put(kRecGameRec + 4, 0, 2);
        put(kRecNumA, 0x80030064, 4), put(kRecNumB, 0x80030064, 4), from(kRecIdSet, kMemIdSet, kIdSetBytes);
        from(kRecByte88, kMemByte32, 1), from(kRecName, kMemName, kNameBytes);
        return std::vector<ChangedBytes>{{t, want}};
    };
    const std::vector<std::pair<u32, u32>> callees = {
        {t + kRecEntries, t + kRecGameRec}, {t + kRecPick, t + kRecName}, {kRandState, kRandState + 4}};
    Fill(t, kTeamRecSize, 0xEE);
    callLog.calls.clear();
    MemoryWatch fill = WatchMemory();
    Call(RosterTeamRecordFillAt_routine, {t, 9});
    fill.ExpectChanges(filled(1, 9) + fill.AsLeftWithin(callees));
    ExpectCallsTo(RosterMemberIsSelected_routine, {{9}}); // (member index)
    ExpectCallsTo(Num1000FromShort_routine, {{100}, {100}});
    const std::vector<u8> head = Bytes(t, 28);
    EXPECT_EQ(head[0], 1u);
    EXPECT_EQ(head[1], 1u) << "selected";
    EXPECT_EQ(head[2], Peek8(m + 1));
    EXPECT_EQ(Peek16(t + kRecHalf6), Peek16(m + kMemHalf8));
    EXPECT_EQ(Peek16(t + kRecMember), 9u);
    EXPECT_EQ(Peek16(t + kRecKind), Peek16(m + kMemKind));
    EXPECT_EQ(Peek16(t + kRecHalf14), Peek16(m + kMemHalf10));
    EXPECT_EQ(Peek16(t + kRecHalf16), Peek16(m + kMemHalf10));
    EXPECT_EQ(Bytes(t + kRecBytes18, 4), Bytes(m + kMemBytes12, 4));
    EXPECT_EQ(Peek32(t + kRecWord24), Peek32(m + kMemWord16));
    EXPECT_EQ(Bytes(t + kRecIdSet, 12), Bytes(m + kMemIdSet, 12));
    EXPECT_EQ(Peek8(t + kRecByte88), Peek8(m + kMemByte32));
    EXPECT_EQ(Bytes(t + kRecEntries, 8), (std::vector<u8>{5, 0xEE, 0, 0, 0x21, 0x01, 0x33, 7}));
    EXPECT_EQ(Peek8(t + kRecEntries + 16), 1u);
    EXPECT_EQ(Peek8(t + kRecEntries + 24), 0u) << "a cell not in use";
    EXPECT_EQ(Peek8(t + kRecEntryByte), 0u);
    EXPECT_EQ(Bytes(t + kRecGameRec, 6), std::vector<u8>(6, 0));
    EXPECT_EQ(Peek32(t + kRecNumA), 0x80030064u);
    EXPECT_EQ(Peek32(t + kRecNumB), 0x80030064u);
    EXPECT_GE(Peek8(t + kRecPickByte), 1u);
    EXPECT_LE(Peek8(t + kRecPickByte), 17u);
    EXPECT_EQ(String(t + kRecName, 10), "Hedwig");
    EXPECT_EQ(Peek8(t + 5), 0xEEu) << "bytes the fill does not own";

    Put16(t + kRecHalf14, 0x0BAD);
    const u32 back = kData + 0x200;
    Fill(back, kMemberSize, 0x99);
    MemoryWatch copyBack = WatchMemory();
    Call(RosterMemberFromTeamRecord_routine, {back, t});
    std::vector<u8> expected = Bytes(m, kMemberSize);
    expected[6] = expected[7] = 0x99; // bytes +6 and +7 are not carried
    expected[33] = 0x99;
    for (u32 c = 0; c < 4; c++) expected[kMemCells + 6 * c + 1] = expected[kMemCells + 6 * c + 5] = 0x99;
    // Cells 1 and 3 are not in use: they come back with flag byte 0 only.
    for (u32 c : {1u, 3u}) {
        expected[kMemCells + 6 * c] = 0;
        for (u32 i : {2u, 3u, 4u}) expected[kMemCells + 6 * c + i] = Peek8(back + kMemCells + 6 * c + i);
    }
    const std::vector<u8> got = Bytes(back, kMemberSize);
    for (u32 i = 0; i < kMemberSize; i++) EXPECT_EQ(got[i], expected[i]) << "byte +" << i;
    copyBack.ExpectChanges({{back, expected}});

    // For a team: byte +1 from the team's selected slot, the index as given.
    Fill(t, kTeamRecSize, 0xEE);
    callLog.calls.clear();
    MemoryWatch fillFor = WatchMemory();
    Call(RosterTeamRecordFillFor_routine, {t, Member(9), 0xFFFFFFFF}, {2});
    fillFor.ExpectChanges(filled(0, 0xFFFF) + fillFor.AsLeftWithin(callees));
    ExpectCallsTo(RosterTeamSelectedIs_routine, {{0xFFFFFFFF, 2}});

    // The fill itself, as its callers hand it a member: byte +1 is the selected routine's answer for the
    // index given (not the record's own), the index stored as a halfword whatever r3 holds.
    Fill(t, kTeamRecSize, 0xEE);
    callLog.calls.clear();
    MemoryWatch direct = WatchMemory();
    Call(RosterTeamRecordFill_routine, {t, m, 0x8005, 0x5A5A5A5A});
    direct.ExpectChanges(filled(1, 0x8005) + direct.AsLeftWithin(callees));
    ExpectCallsTo(RosterMemberIsSelected_routine, {{0x8005}});
    ExpectCallsTo(Num1000FromShort_routine, {{100}, {100}});
}

TEST_F(MemberTeamRecordsTest, RefillKeepsTheFlagsAndHeldGameRecOfARecordInUse) {
    const u32 t = kData + 0x100;
    Fill(t, kTeamRecSize, 0);
    PlantBytes(t + kRecGameRec, {0x11, 2, 3, 4, 5, 6});
    Put8(t, 0x0B);
    MemoryWatch set = WatchMemory();
    Call(RosterTeamRecordSet_routine, {t, 9});
    set.ExpectChanges(set.AsLeftWithin({{t, t + kTeamRecSize}, {kRandState, kRandState + 4}})); // the record alone
    EXPECT_EQ(Peek8(t), 0x0Bu);
    EXPECT_EQ(Bytes(t + kRecGameRec, 6), (std::vector<u8>{0x11, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Peek16(t + kRecMember), 9u);
    Put8(t, 0x0A);
    MemoryWatch setFor = WatchMemory();
    Call(RosterTeamRecordSetFor_routine, {t, 9, 0, 1});
    setFor.ExpectChanges(setFor.AsLeftWithin({{t, t + kTeamRecSize}, {kRandState, kRandState + 4}}));
    EXPECT_EQ(Peek8(t), Peek8(Member(9))) << "bit 0 clear: nothing kept";
    EXPECT_EQ(Bytes(t + kRecGameRec, 6), std::vector<u8>(6, 0));
    ASSERT_FALSE(CallsTo(RosterTeamSelectedIs_routine.address).empty());
    EXPECT_EQ((std::vector<u32>{CallsTo(RosterTeamSelectedIs_routine.address).back().r0,
                                CallsTo(RosterTeamSelectedIs_routine.address).back().r1}),
              (std::vector<u32>{9, 1})); // (member, team)

    constexpr u32 kTarget = 0x02070100;
    Plant32(0x020534B8, kTarget);
    Spy(kTarget);
    CallChanging(RosterMemberAtForward_routine, {12 | 0xABCD0000, 0x77, 0x88, 0x99}, {});
    ExpectCallsTo(kTarget, {{Member(12), 0x77, 0x88, 0x99}}); // the index's low halfword
}

TEST_F(MembersTest, CellAdditions) {
    const u32 m = Member(10), ids = kData;
    // Bytes +1 and +5 of each cell, which no cell write reaches: a wider store of a flag byte spoils +1.
    auto cells = [&](std::vector<u16> in) {
        Fill(m + kMemCells, 24, 0);
        for (u32 c = 0; c < 4; c++)
            Put8(m + kMemCells + 6 * c + 1, 0xA1 + c), Put8(m + kMemCells + 6 * c + 5, 0xB1 + c);
        for (u32 c = 0; c < in.size(); c++) Put8(m + kMemCells + 6 * c, 5), Put16(m + kMemCells + 6 * c + 2, in[c]);
    };
    auto keptBytes = [&]() {
        for (u32 c = 0; c < 4; c++) {
            SCOPED_TRACE(c);
            EXPECT_EQ(Peek8(m + kMemCells + 6 * c + 1), 0xA1 + c);
            EXPECT_EQ(Peek8(m + kMemCells + 6 * c + 5), 0xB1 + c);
        }
    };
    auto held = [&]() {
        std::vector<u16> v;
        for (u32 c = 0; c < 4; c++)
            v.push_back(Peek8(m + kMemCells + 6 * c) & 1 ? static_cast<u16>(Peek16(m + kMemCells + 6 * c + 2)) : 0);
        return v;
    };
    // A call's effect lies in the cells (the slot routines' own bytes) and the generator's state alone.
    auto add = [&](u32 ids, u32 n) {
        MemoryWatch watch = WatchMemory();
        const s32 result = static_cast<s32>(Call(MemberCellsAdd_routine, {m, ids, n}).r0);
        std::vector<std::pair<u32, u32>> own = CellsOf(m);
        own.push_back({kRandState, kRandState + 4});
        watch.ExpectChanges(watch.AsLeftWithin(own));
        keptBytes();
        return result;
    };
    struct Case {
        std::vector<u16> before, add;
        s32 n, result;
        std::vector<u16> after;
    } cases[] = {
        {{1, 2}, {7, 0, 9}, 3, 1, {1, 2, 7, 0}},
        {{1, 2}, {2, 7, 8}, 3, 2, {1, 2, 7, 8}},
        {{1, 2}, {7}, -2, 0, {1, 2, 0, 0}},
        {{1, 2}, {7}, 0, -1, {1, 2, 0, 0}},
        {{1, 0x107}, {0x207, 0x107}, 2, 1, {1, 0x107, 0x207, 0}}, // ids past a byte, whole
        {{1, 2}, {7, 0}, 0x10000, 1, {1, 2, 7, 0}},               // a count whose low halfword is 0
    };
    for (const Case& c : cases) {
        cells(c.before);
        for (u32 i = 0; i < c.add.size(); i++) Put16(ids + 2 * i, c.add[i]);
        EXPECT_EQ(add(ids, static_cast<u32>(c.n)), c.result);
        EXPECT_EQ(held(), c.after);
    }
    EXPECT_EQ(add(0, 1), -1);
    EXPECT_EQ(held(), (std::vector<u16>{1, 2, 7, 0})) << "an empty request writes nothing";

    // Four cells in use: each new id replaces the cell the generator picks among those not yet written by
    // the call (state mod their count, in cell order); the walk ends when every cell was written once.
    auto replaced = [&](std::vector<u16> held, const std::vector<u16>& add) {
        u32 state = Peek16(kRandState);
        std::vector<bool> written(4, false);
        for (u16 id : add) {
            if (std::find(held.begin(), held.end(), id) != held.end()) continue;
            const u32 n = static_cast<u32>(std::count(written.begin(), written.end(), false));
            if (n == 0) break;
            state = (state * 109 + 1021) & 0xFFFF;
            u32 k = state % n, c = 0;
            for (;; c++)
                if (!written[c] && k-- == 0) break;
            written[c] = true, held[c] = id;
        }
        return held;
    };
    cells({1, 2, 3, 4});
    for (u32 i = 0; i < 5; i++) Put16(ids + 2 * i, 10 + i);
    std::vector<u16> want = replaced({1, 2, 3, 4}, {10, 11, 12, 13, 14});
    EXPECT_EQ(add(ids, 5), 4);
    EXPECT_EQ(held(), want);
    cells({1, 2, 3, 4});
    Put16(ids, 3), Put16(ids + 2, 20);
    want = replaced({1, 2, 3, 4}, {3, 20});
    EXPECT_EQ(add(ids, 2), 1);
    EXPECT_EQ(held(), want);

    // The kind-id table: the first related kind's id; kind 328 replaces id R.
    const u32 table = kData + 0x100;
    Plant32(0x0205361C, table), Plant32(0x02053620, 3);
    PlantBytes(table, {0x48, 0x01, 0x32, 0x01, 0, 0, 0, 0}); // id 0x132, past a byte
    Fake(KindsRelated_routine.address, [](u32* r) { return r[0] == r[1] ? 1u : 0u; });
    // The cells' other bytes hold values, so that a store too wide or at a neighbour shows; the whole
    // effect is the one cell written.
    auto addForKind = [&](const std::vector<fentest::ChangedBytes>& effect) {
        for (u32 c = 0; c < 4; c++) {
            const u32 cell = m + kMemCells + 6 * c;
            Put8(cell + 1, 0xA1 + c), Put8(cell + 4, 0xC1 + c), Put8(cell + 5, 0xB1 + c);
        }
        MemoryWatch watch = WatchMemory();
        Call(MemberCellAddForKind_routine, {m});
        watch.ExpectChanges(effect);
    };
    const auto written = [&](u32 c) {
        const u32 cell = m + kMemCells + 6 * c;
        return std::vector<fentest::ChangedBytes>{At8(cell, 5), At16(cell + 2, 0x132), At8(cell + 4, 0)};
    };
    // The slot routines run for real, their calls recorded: (slot, id) and (four-slot block, id).
    Through(DefSlotInit_routine.address, &DefSlotInit);
    Through(DefSlotFindId_routine.address, &DefSlotFindId);
    Put16(m + kMemKind, 328);
    cells({1, 2});
    callLog.calls.clear();
    addForKind(written(2));
    EXPECT_EQ(held(), (std::vector<u16>{1, 2, 0x132, 0}));
    ExpectCallsTo(KindsRelated_routine, {{328, 328}});
    // A free cell taken ends it, even for the replacing kind: no search for id R.
    ExpectCallsTo(DefSlotInit_routine, {{m + kMemCells + 12, 0x132}});
    ExpectCallsTo(DefSlotFindId_routine, std::vector<fentest::ArgList>{});
    cells({1, 2, 3, 4});
    callLog.calls.clear();
    addForKind(written(2)); // the cell holding id 3, its flags cleared and set again
    EXPECT_EQ(held(), (std::vector<u16>{1, 2, 0x132, 4}));
    ExpectCallsTo(DefSlotFindId_routine, {{m + kMemCells, 3}});
    ExpectCallsTo(DefSlotInit_routine, {{m + kMemCells + 12, 0x132}});
    // Full, and no cell holds id R: the search's -1 ends it, nothing written.
    cells({1, 2, 4, 5});
    callLog.calls.clear();
    addForKind({});
    ExpectCallsTo(DefSlotFindId_routine, {{m + kMemCells, 3}});
    ExpectCallsTo(DefSlotInit_routine, std::vector<fentest::ArgList>{});
    PlantBytes(table, {0x49, 0x01, 0x32, 0x01, 0, 0, 0, 0});
    Put16(m + kMemKind, 329);
    cells({1, 2, 3, 4});
    addForKind({});
    EXPECT_EQ(held(), (std::vector<u16>{1, 2, 3, 4})) << "only kind 328 replaces";
    Put16(m + kMemKind, 5);
    cells({1});
    callLog.calls.clear();
    addForKind({});
    EXPECT_EQ(held(), (std::vector<u16>{1, 0, 0, 0}));
    ExpectCallsTo(KindsRelated_routine, {{329, 5}}); // to the table's end
    // Kinds below 0, the table's and the member's, handed on as whole signed words.
    PlantBytes(table, {0xFB, 0xFF, 0x34, 0x02, 0, 0, 0, 0});
    Put16(m + kMemKind, 0xFFFB);
    cells({1});
    callLog.calls.clear();
    addForKind(std::vector<fentest::ChangedBytes>{At8(m + kMemCells + 6, 5), At16(m + kMemCells + 8, 0x234),
                                                  At8(m + kMemCells + 10, 0)});
    ExpectCallsTo(KindsRelated_routine, {{0xFFFFFFFB, 0xFFFFFFFB}});
    EXPECT_EQ(held(), (std::vector<u16>{1, 0x234, 0, 0}));
    Put16(m + kMemKind, 5);

    const u32 keyed = kData + 0x200;
    // Kinds 256 and 261 share their low byte with the end mark and with kind 5; kind -5 is read signed.
    PlantBytes(keyed, {0x00, 0x01, 7, 0, 0x33, 0, 0x05, 0x01, 7,    0,    0x44, 0, 5,    0, 9, 0,
                       0x11, 0,    5, 0, 7,    0, 0x22, 0,    0xFB, 0xFF, 7,    0, 0x55, 0, 0, 0});
    Put8(m + kMemByte2, 7);
    EXPECT_EQ(CallChanging(KindByteEntryFind_routine, {m, keyed}, {}), keyed + 22);
    Put16(m + kMemKind, 0xFFFB);
    EXPECT_EQ(CallChanging(KindByteEntryFind_routine, {m, keyed}, {}), keyed + 28);
    Put16(m + kMemKind, 0x105); // the member's kind whole: 261, not the 5 of its low byte
    EXPECT_EQ(CallChanging(KindByteEntryFind_routine, {m, keyed}, {}), keyed + 10);
    Put16(m + kMemKind, 5);
    Put8(m + kMemByte2, 8);
    EXPECT_EQ(CallChanging(KindByteEntryFind_routine, {m, keyed}, {}), 0u);
    EXPECT_EQ(CallChanging(KindByteEntryFind_routine, {m, keyed + 30}, {}), 0u);
    // Byte +2 past the sign bit is compared unsigned with the entries' byte.
    PlantBytes(keyed, {0x05, 0x00, 0x89, 0, 0x66, 0, 0, 0});
    Put8(m + kMemByte2, 0x89);
    EXPECT_EQ(CallChanging(KindByteEntryFind_routine, {m, keyed}, {}), keyed + 4);
    Put8(keyed + 3, 0xA7); // the byte after the key is not read
    EXPECT_EQ(CallChanging(KindByteEntryFind_routine, {m, keyed}, {}), keyed + 4);
}

TEST_F(MembersTest, ResetsClearMembersTeamsAndTheReceivedArea) {
    constexpr u32 kAfterAll = 0x02070200, kAfterSpecials = 0x02070300;
    Plant32(0x02055110, 555), Plant32(0x02055114, kAfterAll), Plant32(0x02055144, kAfterSpecials);
    Spy(kAfterAll), Spy(kAfterSpecials);
    Spy(RosterTeamTablesClear_routine.address), Spy(RosterTeam1Clear_routine.address);
    for (u32 i = 0; i < 555; i++) Put8(Member(i), 0x81);
    Fill(kBlock + kRecvWordA, 0x130, 0x77);
    callLog.calls.clear();
    // The in-use bytes of special members 2 to 4, then the team's clear.
    CallChanging(RosterSpecialsReset_routine, {}, {At8(Member(2), 0), At8(Member(3), 0), At8(Member(4), 0)});
    ExpectCallList({{kAfterSpecials, {}}, {RosterTeam1Clear_routine.address, {}}});

    Put8(kBlock + 0x936C, 0x5A);
    for (u32 i = 2; i <= 4; i++) Put8(Member(i), 0x81);
    // Every member's in-use byte to the last (the team records begin after entry 554: not the members'
    // reset's), the team tables' clear, the received area's two words and its entries' in-use byte and kind.
    std::vector<ChangedBytes> reset = {ZerosAt(kBlock + kRecvWordA, 8)};
    for (u32 i = 0; i < 555; i++) reset.push_back(At8(Member(i), 0));
    for (u32 i = 0; i < 4; i++) {
        const u32 e = kBlock + kRecvEntries + kMemberSize * i;
        reset.push_back(At8(e + kMemFlags, 0)), reset.push_back(At16(e + kMemKind, 0));
    }
    callLog.calls.clear();
    CallChanging(RosterReset_routine, {}, reset);
    ExpectCallList({{kAfterAll, {}}, {RosterTeamTablesClear_routine.address, {}}});
    EXPECT_EQ(Peek8(kBlock + 0x936C), 0x5Au);

    constexpr u32 kForward = 0x02070400;
    Plant32(0x02052CF0, kForward);
    Spy(kForward);
    CallChanging(KindModuleForward_routine, {1, 2, 3, 4}, {});
    ExpectCallsTo(kForward, {{1, 2, 3, 4}});
}

} // namespace
} // namespace members_test
