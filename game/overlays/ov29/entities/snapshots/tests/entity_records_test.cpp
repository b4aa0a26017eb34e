// Whole-block records of an entity: the snapshot's fields, the roster-style
// record handed to the classifier, the action records made ready again,
// the chain update's message, and the removal report with its code list.
// On the move fixture (real names and message log) with the class-15 records
// of the main program, the two-part rounding, the kind table, the member
// set-up, the successor state, the full counts, the action group count, the
// report's name and bonuses, the low-points test and the tile event are the
// real routines (recorded where a test looks at their calls); the kind
// file (a pack file of the ROM), the condition test behind the veneer's
// word and the tile-action code are doubled.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/tests/move_fixture.h"
#include "game/overlays/ov29/tests/byte_halves.h"
#include "game/overlays/ov29/tests/byte_stores.h"
#include "game/overlays/ov29/tests/class15_records.h"

namespace entity_records_test {
namespace {
using namespace move_fixture;

constexpr u32 kOut = 0x02242000, kReport = 0x02242100, kCondition = 0x02242F00;
constexpr u32 kRows = 0x02242A00, kThresholds = 0x02242C00, kGroups = 0x02242E00;
constexpr u32 kChainTexts[] = {0x0A01, 0x0A02, 0x0A03};
constexpr u32 kPointCap = 999, kHeldBonus = 3;
constexpr u32 kFile = FileKindLoad_routine.address, kInit = RosterMemberInitA_routine.address,
              kClass = KindSuccessorState_routine.address, kCount = DefInstCountS16_routine.address,
              kChain = DefInstGroupMinCount_routine.address, kBonus = StatBonusApply_routine.address;

class EntityRecordsTest : public MoveFixture, public class15_records::WithClass15<EntityRecordsTest> {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        UseClass15();
        for (u32 i = 0; i < 3; i++) Plant32(0x022FA5E4 + 4 * i, kChainTexts[i]);
        Plant32(0x022F8FF0, kPointCap);
        // The condition test behind the veneer's word (entity, condition).
        Plant32(0x02301D80, kCondition);
        Ov29Returns(kCondition, 0);
        // FileKindLoad (out, kind id, level): the kind file is the ROM's.
        Fake(kFile, [](u32* r) {
            EXPECT_LT(r[1], 0x600u) << "a kind id";
            RecompWrite32(r[0], 0xF11E0000 | (r[1] << 8) | r[2]);
        });
        // The actions' full counts: 90 + the action id.
        for (u32 id = 0; id < 0x20; id++) Put8(kDefRecs + gamestate::kDefRecBytes * id + 8, 90 + id);
        // The kinds' id rows (all empty), thresholds and groups, and the held
        // record's bonus of id 26.
        Plant32(0x02052B40, kKindPointer);
        Plant32(0x02058DA0, kRows);
        Fill(kRows, 25 * 2, 0xFF);
        Plant32(0x02058D00, kThresholds);
        for (u32 j = 0; j < 69; j++) Plant32(kThresholds + 4 * j, 0x7FFFFFFF);
        Plant32(0x02058E64, kGroups);
        for (u32 j = 0; j < 69; j++) Put16(kGroups + 2 * j, 100 + j);
        Put16(PlantPool(0x0205B338, 4), kHeldBonus);
        for (auto [a, fn] : {std::pair{kInit, &RosterMemberInitA},
                             {kClass, &KindSuccessorState},
                             {kChain, &DefInstGroupMinCount},
                             {kBonus, &StatBonusApply}})
            OverlayThrough(kMainProgram, a, fn);
        Ov29Through(kCount, &DefInstCountS16);
        // The mode's action-tile code (AmbientIndexFor's) is none; no status
        // bit shields from it.
        Fill(PlantPool(0x023000DC, 16), 16, 0);
        PlantZero(ActorData(5), kDataBytes); // no status, record or count but the test's
        SetMs8(kMsRunParam08, 0);            // no roster class in this run
        SetMs8(kMsByte78D, 0);               // no refresh code
        PlantZero(Ms(kMsViewFields), 0x3C);  // no display flag hides a name
        e = Stand(5, 12, 20);
        d = ActorData(5);
        // A neutral entity: six halves at 10, four words at 256, two-part 1.
        for (u32 i = 0; i < 6; i++) Put16(d + kDataStages + 2 * i, 10);
        for (u32 i = 0; i < 4; i++) Plant32(d + kDataFactors + 4 * i, 256);
        Put16(d + kDataHalf146, 1);
        Plant32(d + kDataLevel110, 1);
        Put16(d + kDataPoints, 50);
        Put16(d + kDataBonusMax, 60);
        Put16(d + kDataBaseMax, 0);
        Forget();
    }
    std::vector<u32> Codes() {
        std::vector<u32> out;
        for (u32 i = 0; i < 31; i++) {
            const u32 c = Peek8(kReport + 0x58 + i);
            if (c) out.push_back(c);
        }
        return out;
    }
    void Report() { Call(BuildEntityReport_routine, {kReport, e}); }
    // The text ring and scratch of the real name and text routines.
    static std::vector<std::pair<u32, u32>> TextBuffers() { return ov29services::TextScratchRanges(); }
    u32 e = 0, d = 0;
};

TEST_F(EntityRecordsTest, SnapshotCopiesTheFieldsInOrder) {
    Put16(d + kDataId, 0x123);
    Put8(d + kDataLevel, 0x87);     // a level with its top bit: a byte, never sign-extended
    Put8(d + kDataLevel + 1, 0x5B); // the bytes after the level and the rebased flag are others'
    Put8(d + kDataMoreActions, 0x5C);
    PlantBytes(d + kDataStatsA, {0x81, 2, 0x83, 4});
    Put16(d + kDataPrevMax, 444);
    for (u32 i = 0; i < 4; i++) Put16(d + kDataHalf146 + 2 * i, 0x8100 + i);
    for (u32 i = 0; i < 3; i++) Put16(d + kDataHeldItem + 2 * i, 0x8200 + i);
    for (u32 i = 0; i < 17; i++) Put16(d + kDataObjects + 2 * i, 0x8300 + i);
    Put16(d + kDataPairValue, 0x8144);
    Put16(d + kDataPairSecond, 0x8146);
    for (u32 rebased : {0u, 1u}) {
        SCOPED_TRACE(rebased);
        Put8(d + kDataRebased, rebased);
        PlantDistinct(kOut, 80, 0x61 + rebased);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        Call(BuildEntitySnapshot_routine, {kOut, e});
        // Every field in its place and width through the last action
        // halfword; +0x0E/+0x0F and the bytes past the 72 as they were.
        std::vector<u8> want = ov29test::WithStores(Bytes(kOut, 72), {{0x00, 2, 0x123},
                                                                      {0x02, 2, 12},
                                                                      {0x04, 2, 20},
                                                                      {0x06, 2, rebased ? 444u : 60u},
                                                                      {0x08, 4, 0x04830281},
                                                                      {0x0C, 2, 0x87},
                                                                      {0x10, 4, 0xF11E0000u | 0x123 << 8 | 0x87},
                                                                      {0x44, 2, 0x8144},
                                                                      {0x46, 2, 0x8146}});
        for (u32 i = 0; i < 4; i++) want = ov29test::WithStores(want, {{0x14 + 2 * i, 2, 0x8100 + i}});
        for (u32 i = 0; i < 3; i++) want = ov29test::WithStores(want, {{0x1C + 2 * i, 2, 0x8200 + i}});
        for (u32 i = 0; i < 17; i++) want = ov29test::WithStores(want, {{0x22 + 2 * i, 2, 0x8300 + i}});
        want[0x0E] = watch.Before(kOut + 0x0E);
        want[0x0F] = watch.Before(kOut + 0x0F);
        watch.ExpectChanges({{kOut, want}});
        // The kind file's word is read into the routine's frame: (out, id, level).
        const auto file = CallsTo(kFile);
        ASSERT_EQ(file.size(), 1u);
        ExpectCallsTo(kFile, {{file[0].sp, 0x123, 0x87}});
    }
}

TEST_F(EntityRecordsTest, RosterStyleRecordForTheClassifier) {
    constexpr u32 kKind = 0x120; // a kind id that needs its halfword
    Put16(d + kDataId, kKind);
    Put8(d + kDataLevel, 9);
    Put8(d + kDataStatus, 0xFA);
    Put8(d + kDataStatus49, 3);
    Put16(d + kDataValue0E, 0x1234);
    PlantBytes(d + kDataStatsA, {21, 22, 23, 24});
    for (u32 i = 0; i < 4; i++) {
        Put8(d + kDataObjects + 8 * i, 0x10 + i);
        Put16(d + kDataObjects + 8 * i + 4, 0x500 + i);
    }
    // The kind's two bytes +36, which the member set-up takes.
    Put8(kKinds + kKindEntryBytes * kKind + 36, 0x51);
    Put8(kKinds + kKindEntryBytes * kKind + 37, 0x52);
    std::vector<u8> seen;
    OverlayThrough(kMainProgram, kClass, &KindSuccessorState, [&](u32* r) { seen = Bytes(r[0], 68); });
    // The set-up's stack word (its cell ids or 0) is what the frame's record
    // starts with, never written first: a clean stack gives 0, no ids.
    constexpr u32 kRecordAt = kStackTop - 8 - 72;
    PlantZero(kRecordAt, 4);
    // The member set-up's kind lists: no kind has its own entry, the default
    // one an empty list A.
    Plant32(0x020138F0, 1);
    Plant32(0x020138C4, 0x023FA300);
    PlantZero(0x023FA300, 1);
    // A kind without successors: no change is possible. The record lives in
    // the routine's frame: nothing stored but the member set-up's name text.
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(EntityRosterClass_routine, {d}).r0, 2u);
    watch.ExpectChanges(watch.AsLeftWithin(TextBuffers()));
    ASSERT_EQ(CallsTo(kInit).size(), 1u);
    const u32 record = CallsTo(kInit)[0].r0;
    EXPECT_EQ(record, kRecordAt);
    // (record, kind, no name, the two bytes after the record: 0 and 1).
    ExpectCallsTo(kInit, {{record, kKind, 0, record + 68}});
    ExpectCallsTo(kClass, {{record}});
    ASSERT_EQ(seen.size(), 68u);
    EXPECT_EQ(seen[0], 1) << "in use, as the member set-up leaves it";
    EXPECT_EQ(seen[1], 9);
    EXPECT_EQ(seen[2], 0xFA);
    EXPECT_EQ(seen[3], 3);
    EXPECT_EQ(ov29test::HalfAt(seen, 4), kKind);
    EXPECT_EQ(ov29test::HalfAt(seen, 8), 0x1234u);
    EXPECT_EQ(seen[0x0C], 21);
    EXPECT_EQ(seen[0x0D], 0x52) << "the kind's second byte, as the set-up left it";
    EXPECT_EQ(seen[0x0E], 23);
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(seen[0x22 + 6 * i], 0x10 + i);
        EXPECT_EQ(ov29test::HalfAt(seen, 0x24 + 6 * i), 0x500 + i);
    }
}

TEST_F(EntityRecordsTest, PresentActionRecordsReadyAgain) {
    for (u32 i = 0; i < 4; i++) {
        const u32 a = d + kDataObjects + 8 * i;
        Put8(a, i == 2 ? 0x02 : 0x01);
        Put16(a + 2, 0xFFFB); // every state bit but bit 2
        Put16(a + 4, i + 1);
        Put8(a + 6, 3);
    }
    fentest::MemoryWatch watch = WatchMemory();
    Call(ResetActionRecords_routine, {e});
    // Each present record's state halfword (bit 5 kept) and its full count,
    // the absent record 2 untouched, through the last record.
    std::vector<fentest::BusStore> stores;
    for (u32 i : {0u, 1u, 3u}) {
        const u32 a = d + kDataObjects + 8 * i;
        stores.push_back({a + 2, 2, (0xFFFBu & ~(1u << 3 | 1u << 4 | 1u << 6)) | 1u << 2});
        stores.push_back({a + 6, 1, 91u + i});
    }
    watch.ExpectStores(stores);
    ExpectCallsTo(kCount, {{d + kDataObjects}, {d + kDataObjects + 8}, {d + kDataObjects + 24}});
}

TEST_F(EntityRecordsTest, ChainMessageByResult) {
    // Records 1 and 2 of a group (2 joins 1), their counts and what the real
    // group count gives: 0 when a count of 0 breaks the group up, else the
    // least count, 99 for a record alone; texts for 0, 1 and 2 only.
    const struct {
        u32 count1, count2, flags2;
        s32 text; // index into kChainTexts, -1 none
    } cases[] = {{3, 0, 0x03, 0}, {3, 1, 0x03, 1}, {2, 5, 0x03, 2}, {3, 4, 0x03, -1}, {1, 1, 0x01, -1}};
    seen = [this](u32 entity) { return entity == e; };                // only the entity is seen: the line is its own
    Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen); // recorded on the way
    for (const auto& c : cases) {
        Forget();
        Fill(d + kDataObjects, 32, 0);
        Put8(d + kDataObjects + 8, 0x01);
        Put8(d + kDataObjects + 8 + 6, c.count1);
        Put8(d + kDataObjects + 16, c.flags2);
        Put8(d + kDataObjects + 16 + 6, c.count2);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SlotChainMessage_routine, {e, 2});
        // Of the entity and its block only the group count's break-up (the
        // log's lines are its own tests').
        watch.ExpectChangesWithin({{e, e + kGridEntityBytes}, {d, d + kDataBytes}},
                                  c.count2 == 0
                                      ? std::vector<fentest::ChangedBytes>{fentest::At8(d + kDataObjects + 16, 0x01)}
                                      : std::vector<fentest::ChangedBytes>{});
        ExpectCallsTo(kChain, {{d + kDataObjects, 2}}); // (the records, the record's index)
        EXPECT_EQ(Logged(), c.text >= 0 ? std::vector<u32>{kChainTexts[c.text]} : std::vector<u32>{})
            << c.count1 << " " << c.count2;
        // (the entity, the text of the chain's result).
        ExpectCallsTo(LogMessageIfSeen_routine, c.text >= 0 ? std::vector<fentest::ArgList>{{e, kChainTexts[c.text]}}
                                                            : std::vector<fentest::ArgList>{});
        if (c.count2 == 0) {
            EXPECT_EQ(Peek8(d + kDataObjects + 16), 0x01u) << "the group broken up";
        }
    }
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    Call(SlotChainMessage_routine, {Actor(9), 0});
    watch.ExpectUnchanged();
    EXPECT_EQ(CallsTo(kChain).size(), 0u) << "an absent entity is not updated";
    EXPECT_TRUE(Logged().empty());
}

TEST_F(EntityRecordsTest, ReportFieldsAndAPlainCodeList) {
    Fill(kReport, 0x80, 0xEE);
    Put16(d + kDataId, 0x321);
    Put16(d + kDataBaseMax, 10);
    Put8(d + kDataLevel, 0x85);     // a level with its top bit, never sign-extended
    Put8(d + kDataLevel + 1, 0x5B); // not the level's
    Plant32(d + kDataTotal, 0xABCDE);
    Put8(d + kDataLeader, 1);
    Put8(d + kDataByteD8, 4);
    Put8(d + kDataByteD8 + 1, 0x5D);  // not the D8 status's
    Put8(d + kDataByte106 + 1, 0x5C); // not the +0x106 flag's
    Put16(d + kDataValue0E, 0x8E0E);  // a signed value below zero
    Plant32(d + kDataCondEnabled + 8, 0x99);
    Put8(d + kDataBehaviour, 6);
    SetMs8(kMsRunParam08, 0);
    // Distinct values in every copied field (the held record not in use).
    PlantBytes(d + kDataKindBytes, {0x21, 0x22, 0x41, 0x42});
    Put8(d + kDataStatus, 0x51);
    Put8(d + kDataStatus49, 0x52);
    PlantBytes(d + kDataStatsA, {0x11, 0x12, 0x13, 0x14});
    Put16(d + kDataHeldItem, 0x7100);
    Put16(d + kDataHeldItem + kGameRecValue, 0x7273);
    Put16(d + kDataHeldItem + kGameRecId, 0x7475);
    Plant32(d + kDataCondEnabled, 0x61616161);
    Plant32(d + kDataCondEnabled + 4, 0x62626262);
    Ov29Returns(kCondition, 1);
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    Report();
    // Every field in its place and width, the name apart; the bytes the
    // record does not name as they were.
    std::vector<u8> want = ov29test::WithStores(
        std::vector<u8>(0x80, 0xEE),
        {{0x00, 2, 0x321},   {0x16, 4, 0x42412221}, {0x1A, 1, 0x51}, {0x1B, 1, 0x52},       {0x1C, 2, 0x7100},
         {0x1E, 2, 0x7273},  {0x20, 2, 0x7475},     {0x24, 4, 50},   {0x28, 4, 70},         {0x2C, 4, 0x85},
         {0x30, 4, 0xABCDE}, {0x34, 4, 0x14131211}, {0x38, 1, 1},    {0x39, 4, 0},          {0x3E, 2, 0x8E0E},
         {0x42, 2, 0},       {0x44, 1, 3},          {0x45, 1, 1},    {0x48, 4, 0x61616161}, {0x4C, 4, 0x62626262},
         {0x50, 4, 0x99},    {0x54, 1, 6},          {0x58, 1, 63}});
    for (u32 i = 1; i <= 30; i++) want[0x58 + i] = 0;
    for (u32 i = 0x02; i < 0x16; i++) want[i] = Peek8(kReport + i); // the name, compared apart
    watch.ExpectChanges(std::vector<fentest::ChangedBytes>{{kReport, want}} + watch.AsLeftWithin(TextBuffers()));
    // +0x42 and +0x43 are cleared as two bytes: a halfword at either leaves the same zeros.
    watch.ExpectFieldWidths([](u32 a) { return a == kReport + 0x42 || a == kReport + 0x43 ? 1u : 0u; });
    // (entity, condition), the second time a real callee's trait test; the
    // bonuses (report, id, held record, value, the condition's answer).
    ExpectCallsTo(kCondition, {{e, 111}, {e, 111}});
    ExpectCallsTo(kBonus, {{kReport, 0x321, d + kDataHeldItem, 0xFFFF8E0Eu, 1}});
    EXPECT_EQ(Peek16(kReport), 0x321u);
    EXPECT_EQ(Peek32(kReport + 0x24), 50u);
    EXPECT_EQ(Peek32(kReport + 0x28), 70u);
    EXPECT_EQ(Peek32(kReport + 0x2C), 0x85u);
    EXPECT_EQ(Peek32(kReport + 0x30), 0xABCDEu);
    EXPECT_EQ(Peek8(kReport + 0x38), 1u);
    EXPECT_EQ(Peek8(kReport + 0x44), 3u) << "no roster class without +0x75A";
    EXPECT_EQ(Peek8(kReport + 0x45), 1u);
    EXPECT_EQ(Peek16(kReport + 0x3E), 0x8E0Eu);
    EXPECT_EQ(Peek32(kReport + 0x50), 0x99u);
    EXPECT_EQ(Peek8(kReport + 0x54), 6u);
    EXPECT_EQ(Peek16(kReport + 0x40), 0xEEEEu) << "not written";
    EXPECT_EQ(Codes(), std::vector<u32>{63}) << "D8 status 4, base 59";
    EXPECT_EQ(String(kReport + 2), PlainKindName(1)) << "the entity's name";
    // Condition 111 holds: the held record gives no bonus.
    Put8(d + kDataHeldItem, 0x01);
    Put16(d + kDataHeldItem + 4, 26);
    Report();
    EXPECT_EQ(Bytes(kReport + 0x39, 4), (std::vector<u8>{0, 0, 0, 0}));
    // Without it, the held record of id 26 adds its bonus to the first value.
    Ov29Returns(kCondition, 0);
    Report();
    EXPECT_EQ(Bytes(kReport + 0x39, 4), (std::vector<u8>{kHeldBonus, 0, 0, 0}));
}

TEST_F(EntityRecordsTest, FirstCodesByPointsValuesAndLevel) {
    const struct {
        u32 points, thousandthsWhole, level110;
        u32 word0, half0;
        std::vector<u32> codes;
    } cases[] = {
        {50, 1, 1, 256, 10, {}},
        {15, 1, 1, 256, 10, {6}}, // 15 <= 60 / 4
        {16, 1, 1, 256, 10, {}},
        {50, 0, 2, 256, 10, {66, 27}},
        {50, 1, 0, 255, 11, {41, 59, 69}}, // one below, one above
        {50, 1, 1, 257, 10, {69}},
        // Whole words and signed halves: past a halfword, below zero, past a byte.
        {50, 1, 0x10000, 256, 10, {27}},
        {50, 1, 1, 0x10000, 10, {69}},
        {50, 1, 1, 256, 0xFFF6, {59}},
        {50, 1, 1, 256, 0x0180, {69}},
        {50, 1, 0xFFFFFFFF, 256, 10, {41}}, // a level word of -1 is low, not high
        {50, 1, 1, 0xFFFFFFFF, 10, {59}},   // a factor word of -1 is below, not above
        {50, 0x100, 1, 256, 10, {}},        // a whole part past a byte
        {50, 0xFFFF, 1, 256, 10, {}},       // -1: non-zero
    };
    for (const auto& c : cases) {
        Put16(d + kDataPoints, c.points);
        Put16(d + kDataHalf146, c.thousandthsWhole);
        Plant32(d + kDataLevel110, c.level110);
        Plant32(d + kDataFactors, c.word0);
        Put16(d + kDataStages, c.half0);
        Report();
        EXPECT_EQ(Codes(), c.codes) << c.points << " " << c.level110 << " " << c.word0;
    }
    // Thousandths past a byte alone still make the value non-zero.
    Put16(d + kDataHalf146, 0), Put16(d + kDataHalf148, 0x100);
    Report();
    EXPECT_EQ(Codes(), std::vector<u32>{}) << "0 and 256 thousandths";
    Put16(d + kDataHalf148, 0);
    // A maximum of -7 (-1 and -6, both signed halves): a quarter of it is -1,
    // the division rounding toward zero.
    Put16(d + kDataHalf146, 1);
    Plant32(d + kDataLevel110, 1);
    Plant32(d + kDataFactors, 256);
    Put16(d + kDataStages, 10);
    Put16(d + kDataBonusMax, static_cast<u32>(-1));
    Put16(d + kDataBaseMax, static_cast<u32>(-6));
    for (auto [points, low] : {std::pair{-1, true}, {-2, true}, {0, false}}) {
        Put16(d + kDataPoints, static_cast<u32>(points));
        Report();
        EXPECT_EQ(static_cast<s32>(Peek32(kReport + 0x28)), -7);
        EXPECT_EQ(Codes(), low ? std::vector<u32>{6} : std::vector<u32>{}) << points;
    }
}

TEST_F(EntityRecordsTest, StatusAndFlagCodesInTheirOrder) {
    // Every status byte set and every flag raised: 15 status codes, 9 flag
    // codes and the six first-row codes fill the 30 places exactly.
    SetMs8(kMsByte78D, 1);
    Put16(d + kDataPoints, 0);
    Put16(d + kDataHalf146, 0);
    Plant32(d + kDataLevel110, 3);
    Plant32(d + kDataFactors, 0);
    Put16(d + kDataStages + 2, 30);
    for (u32 off : {kDataStatusBD, kDataStatusBF, kDataStatusC4, kDataStatusD0, kDataStatusD2, kDataStatusD5,
                    kDataByteD8, kDataStatusE0, kDataStatusEC, kDataStatusEE, kDataHidden, kDataByteF1, kDataStatusF3,
                    kDataStatusF5, kDataStatusF7})
        Put8(d + off, 1);
    for (u32 off : {kDataFlag11E, kDataFlagF9, kDataFlagFA, kDataFlagFD, kDataFlagFE, kDataByte106, kDataFlagFB})
        Put8(d + off, 1);
    // The low-points state (bytes +0x104 and +0x105 both set) and a shield
    // from the tile-action code (trait 84 with no held record).
    Put8(d + 0x104, 1);
    Put8(d + 0x105, 1);
    Put8(d + kDataTraits, 84);
    Report();
    const std::vector<u32> first = {6, 11, 66, 27, 59, 69};
    const std::vector<u32> statuses = {1, 7, 12, 20, 28, 42, 60, 67, 70, 75, 78, 83, 88, 90, 92};
    std::vector<u32> want = first;
    want.insert(want.end(), statuses.begin(), statuses.end());
    want.insert(want.end(), {93, 94, 95, 96, 97, 98, 99, 100, 101});
    EXPECT_EQ(Codes(), want);
    EXPECT_EQ(Peek8(kReport + 0x76), 0u);
}

TEST_F(EntityRecordsTest, CappedMaximumServesTheLowPointsCode) {
    Put16(d + kDataBonusMax, 900);
    Put16(d + kDataBaseMax, 300);
    Put16(d + kDataPoints, 249);
    Report();
    EXPECT_EQ(Peek32(kReport + 0x28), kPointCap);
    EXPECT_EQ(Codes(), std::vector<u32>{6}) << "249 <= 999 / 4";
    Put16(d + kDataPoints, 250);
    Report();
    EXPECT_EQ(Codes(), std::vector<u32>{});
}

TEST_F(EntityRecordsTest, RosterClassInTheReportWhenAsked) {
    SetMs8(kMsRunParam08, 1);
    Report();
    EXPECT_EQ(Peek8(kReport + 0x44), 2u) << "a kind without successors: no change possible";
    ASSERT_EQ(CallsTo(kInit).size(), 1u);
}

} // namespace
} // namespace entity_records_test
