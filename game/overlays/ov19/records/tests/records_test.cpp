// The record table's lookups, the ranges of the raise and lowering, the
// outcome table and its open codes through the real id tables, and the
// entry list over the game state's real held records.
#include <string>
#include <vector>

#include "game/overlays/ov19/tests/record_screen_fixture.h"

namespace records_test {
namespace {
using namespace ov19test;

class Ov19RecordsTest : public RecordScreenTest {};

TEST_F(Ov19RecordsTest, HeadFindsTheFirstRowOfTheId) {
    Put16(Row(0) + kRowId, 71);
    Put16(Row(3) + kRowId, 88);
    Put16(Row(4) + kRowId, 88); // a second row of one id is never found
    Put16(Row(10) + kRowId, 0xFFFF);
    Put16(Row(65) + kRowId, 137);
    struct Case {
        u32 id, row; // row 66: none
    } cases[] = {{71, 0}, {88, 3}, {0xFFFFFFFF, 10}, {137, 65}, {0xFFFF, 66}, {72, 66}, {0x10047, 66}};
    for (const Case& c : cases) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov19Head_routine, {c.id}).r0, c.row < kRowCount ? Row(c.row) : 0u) << std::hex << c.id;
        EXPECT_EQ(Call(Ov19RowWeights_routine, {c.id}).r0, (c.row < kRowCount ? Row(c.row) : 0u) + kRowWeights);
        watch.ExpectUnchanged();
    }
    // A row past the table's 66 is not looked at.
    Put16(Row(66) + kRowId, 500);
    EXPECT_EQ(Call(Ov19Head_routine, {500}).r0, 0u);
}

TEST_F(Ov19RecordsTest, RangesTablesAndBaseWeights) {
    constexpr u32 kLo = 0x02212000, kHi = 0x02212004;
    struct Case {
        const fen::Routine& range;
        u32 lo, hi;
    } cases[] = {{Ov19RaiseRange_routine, 2, 5}, {Ov19LowerRange_routine, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hi);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.range, {kLo, kHi}).r0, c.hi);
        watch.ExpectChanges({fentest::At32(kLo, c.lo), fentest::At32(kHi, c.hi)}); // both whole words
    }
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov19BaseWeights_routine, {}).r0, kBaseWeights);
    watch.ExpectUnchanged();
    Plant32(kLo, 0x55);
    fentest::MemoryWatch table = WatchMemory();
    EXPECT_EQ(Call(Ov19OutcomeTable_routine, {kLo}).r0, 6u);
    table.ExpectChanges({fentest::At32(kLo, kOutcomeTableWord)}); // the table named by its own pool word
    fentest::MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(Ov19OutcomeTable_routine, {0}).r0, 6u);
    none.ExpectUnchanged();
}

TEST_F(Ov19RecordsTest, OutcomeCandidatesKeepTheOpenCodesInOrder) {
    constexpr u32 kOut = 0x02212000;
    constexpr u32 kLevel = 3; // GameVarDerived49's answer
    // Six rows {code, minimum}. The flag of game variable 0x54 is set for the
    // position of code 92 in the id table; code 93's value byte is set.
    const u8 rows[6][2] = {{87, 1}, {92, 0}, {93, 2}, {95, 3}, {99, 4}, {104, 0}};
    for (u32 i = 0; i < 6; i++) Put8(kOutcomeRows + 2 * i, rows[i][0]), Put8(kOutcomeRows + 2 * i + 1, rows[i][1]);
    for (u32 i = 0; i < 6; i++) Put8(kIdTable213 + 10 + i, rows[i][0]); // code rows[i] at position 10 + i
    Put8(kIdValues + 0x143 + 93, 1);
    Returns(GameVarDerived49_routine.address, kLevel);
    Fake(GameVarFlag54_routine.address, [](u32* r) { return r[0] == 11 ? 1u : 0u; }); // position of 92
    Fill(kOut, 8, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov19OutcomeCandidates_routine, {kOut}).r0, 3u);
    watch.ExpectChanges({{kOut, {87, 95, 104}}}); // 99 needs more than 3; 93 has a value
    // Each code's id-table position.
    ExpectCallsTo(GameVarFlag54_routine.address, {{10}, {11}, {12}, {13}, {14}, {15}});
    // Without a buffer the codes are only counted.
    fentest::MemoryWatch counted = WatchMemory();
    EXPECT_EQ(Call(Ov19OutcomeCandidates_routine, {0}).r0, 3u);
    counted.ExpectUnchanged();
    // Every row refused: none, nothing written.
    Returns(GameVarDerived49_routine.address, 0);
    Put8(kOutcomeRows + 2 * 0 + 1, 1);
    Put8(kOutcomeRows + 2 * 5, 93);
    Put8(kOutcomeRows + 2 * 3 + 1, 1);
    Fill(kOut, 8, 0xEE);
    fentest::MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Call(Ov19OutcomeCandidates_routine, {kOut}).r0, 0u);
    refused.ExpectUnchanged();
    // The minimum is compared unsigned: 255 is never open.
    Returns(GameVarDerived49_routine.address, 0xFFFFFFFF);
    for (u32 i = 0; i < 6; i++) Put8(kOutcomeRows + 2 * i + 1, 255);
    EXPECT_EQ(Call(Ov19OutcomeCandidates_routine, {0}).r0, 3u) << "an answer of -1 counts as the largest level";
}

TEST_F(Ov19RecordsTest, EntryListHoldsTheUsedRecordsWithARowInTheirOrder) {
    Put16(Row(2) + kRowId, 100);
    Put16(Row(5) + kRowId, 0xFFFF);
    HeldRecord(0, 1, 0, 100);
    HeldRecord(1, 0, 0, 100); // not used
    HeldRecord(2, 1, 0, 55);  // no row
    HeldRecord(3, 3, 7, 0xFFFF);
    HeldRecord(4, 1, 0, 100);
    HeldRecord(5, 1, 0, 100); // past the limit below
    struct Case {
        u32 limit;
        std::vector<u32> entries;
    } cases[] = {{5, {0, 3, 4}}, {1, {0}}, {0, {}}, {0xFFFFFFFF, {}}, {0x80000000, {}}};
    const u32 b = MakeBlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<s32>(c.limit)));
        Returns(GameRecCapacity_routine.address, c.limit);
        Fill(b + kStEntryList, 2 * 6, 0xA5);
        PlantDistinct(b + kStEntryCount, 4, 9);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov19BuildEntryList_routine, {});
        // The whole count word and the list's halfwords; nothing written past the list.
        std::vector<fentest::ChangedBytes> changes = {
            fentest::At32(b + kStEntryCount, static_cast<u32>(c.entries.size()))};
        for (u32 i = 0; i < c.entries.size(); i++)
            changes.push_back(fentest::At16(b + kStEntryList + 2 * i, c.entries[i]));
        watch.ExpectChanges(changes);
    }
}

} // namespace
} // namespace records_test
