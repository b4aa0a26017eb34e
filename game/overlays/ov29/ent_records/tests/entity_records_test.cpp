// Whole-block records of an entity: the snapshot's fields, the roster-style
// record handed to the classifier, the action records made ready again,
// the chain update's message, and the removal report with its code list.
// The two-part rounding, the kind table and the action group count are the
// real routines; the kind file, kind list, classifier, count, name, bonus,
// status and tile-event routines and the message log are doubled.
#include "game/overlays/ov29/tests/ent_grid_fixture.h"

namespace entity_records_test {
namespace {
using namespace ent_grid_fixture;

constexpr u32 kOut = 0x02242000, kReport = 0x02242100, kCondition = 0x02242F00;
constexpr u32 kChainTexts[] = {0x0A01, 0x0A02, 0x0A03};
constexpr u32 kPointCap = 999;
constexpr u32 kFile = FileKindLoad_routine.address, kInit = RosterMemberInitA_routine.address,
              kClass = KindSuccessorState_routine.address, kCount = DefInstCountS16_routine.address,
              kChain = DefInstGroupMinCount_routine.address, kLog = LogMessageIfSeen_routine.address,
              kName = FormatKind1NameAlt_routine.address, kBonus = StatBonusApply_routine.address,
              k104 = EntityStatus104Test_routine.address, kTileEvent = ApplyTileEvent_routine.address;

class EntityRecordsTest : public EntGridFixture {
protected:
    void SetUp() override {
        EntGridFixture::SetUp();
        for (u32 i = 0; i < 3; i++) Plant32(0x022FA5E4 + 4 * i, kChainTexts[i]);
        Plant32(0x022F8FF0, kPointCap);
        Plant32(0x02301D80, kCondition);
        Fake(kFile, [this](u32* r) { Plant32(r[0], 0xF11E0000 | (r[1] << 8) | r[2]); });
        Fake(kInit, [this](u32* r) { Fill(r[0], 68, 0xCC); });
        Returns(kClass, 2);
        Ov29Fake(kCount, [this](u32* r) { return 90 + (r[0] - (ActorData(5) + kDataObjects)) / 8; });
        Spy(kChain, [](u32*) { DefInstGroupMinCount(); }); // recorded, run for real
        for (u32 a : {kLog, kName}) Ov29Double(a);
        Spy(kBonus);
        Ov29Returns(kCondition, 0);
        Ov29Returns(k104, 0);
        Ov29Returns(kTileEvent, 0);
        e = Stand(5, 12, 20);
        d = ActorData(5);
        // A neutral entity: six halves at 10, four words at 256, two-part 1.
        for (u32 i = 0; i < 6; i++) Put16(d + kDataTenValues + 2 * i, 10);
        for (u32 i = 0; i < 4; i++) Plant32(d + kDataNeutralWords + 4 * i, 256);
        Put16(d + kDataHalf146, 1);
        Plant32(d + kDataLevel110, 1);
        Put16(d + kDataPoints, 50);
        Put16(d + kDataBonusMax, 60);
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
    u32 e = 0, d = 0;
};

TEST_F(EntityRecordsTest, SnapshotCopiesTheFieldsInOrder) {
    Fill(kOut, 72, 0xAB);
    Put16(d + kDataId, 0x123);
    Put8(d + kDataLevel, 7);
    PlantBytes(d + kDataStatsA, {1, 2, 3, 4});
    Put16(d + kDataPrevMax, 444);
    for (u32 i = 0; i < 4; i++) Put16(d + kDataHalf146 + 2 * i, 0x100 + i);
    for (u32 i = 0; i < 3; i++) Put16(d + kDataHeldItem + 2 * i, 0x200 + i);
    for (u32 i = 0; i < 17; i++) Put16(d + kDataObjects + 2 * i, 0x300 + i);
    Put16(d + kDataPairValue, 0x44);
    Put16(d + kDataPairSecond, 0x46);
    for (u32 rebased : {0u, 1u}) {
        Put8(d + kDataRebased, rebased);
        Call(BuildEntitySnapshot_routine, {kOut, e});
        EXPECT_EQ(Peek16(kOut), 0x123u);
        EXPECT_EQ(Peek16(kOut + 2), 12u);
        EXPECT_EQ(Peek16(kOut + 4), 20u);
        EXPECT_EQ(Peek16(kOut + 6), rebased ? 444u : 60u);
        EXPECT_EQ(Bytes(kOut + 8, 4), (std::vector<u8>{1, 2, 3, 4}));
        EXPECT_EQ(Peek16(kOut + 0x0C), 7u);
        EXPECT_EQ(Peek16(kOut + 0x0E), 0xABABu) << "not written";
        EXPECT_EQ(Peek32(kOut + 0x10), 0xF11E0000u | 0x123 << 8 | 7);
        EXPECT_EQ(Peek16(kOut + 0x14 + 6), 0x103u);
        EXPECT_EQ(Peek16(kOut + 0x1C + 4), 0x202u);
        EXPECT_EQ(Peek16(kOut + 0x22), 0x300u);
        EXPECT_EQ(Peek16(kOut + 0x22 + 32), 0x310u);
        EXPECT_EQ(Peek16(kOut + 0x44), 0x44u);
        EXPECT_EQ(Peek16(kOut + 0x46), 0x46u);
    }
}

TEST_F(EntityRecordsTest, RosterStyleRecordForTheClassifier) {
    Put16(d + kDataId, 77);
    Put8(d + kDataLevel, 9);
    Put8(d + kDataStatus, 0xFA);
    Put8(d + kDataStatus49, 3);
    Put16(d + kDataValue0E, 0x1234);
    PlantBytes(d + kDataStatsA, {21, 22, 23, 24});
    for (u32 i = 0; i < 4; i++) {
        Put8(d + kDataObjects + 8 * i, 0x10 + i);
        Put16(d + kDataObjects + 8 * i + 4, 0x500 + i);
    }
    std::vector<u8> seen;
    Fake(kInit, [&](u32* r) {
        Fill(r[0], 68, 0xCC);
        EXPECT_EQ(r[1], 77u);
        EXPECT_EQ(r[2], 0u);
        EXPECT_EQ(Bytes(r[3], 2), (std::vector<u8>{0, 1}));
    });
    Fake(kClass, [&](u32* r) {
        seen = Bytes(r[0], 68);
        return 1u;
    });
    EXPECT_EQ(Call(EntityRosterClass_routine, {d}).r0, 1u);
    ASSERT_EQ(seen.size(), 68u);
    EXPECT_EQ(seen[0], 0xCC) << "left as the kind list filled it";
    EXPECT_EQ(seen[1], 9);
    EXPECT_EQ(seen[2], 0xFA);
    EXPECT_EQ(seen[3], 3);
    EXPECT_EQ(seen[4] | seen[5] << 8, 77);
    EXPECT_EQ(seen[8] | seen[9] << 8, 0x1234);
    EXPECT_EQ(seen[0x0C], 21);
    EXPECT_EQ(seen[0x0D], 0xCC);
    EXPECT_EQ(seen[0x0E], 23);
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(seen[0x22 + 6 * i], 0x10 + i);
        EXPECT_EQ(seen[0x24 + 6 * i] | seen[0x25 + 6 * i] << 8, 0x500 + i);
    }
}

TEST_F(EntityRecordsTest, PresentActionRecordsReadyAgain) {
    for (u32 i = 0; i < 4; i++) {
        const u32 a = d + kDataObjects + 8 * i;
        Put8(a, i == 2 ? 0x02 : 0x01);
        Put16(a + 2, 0xFFFB); // every state bit but bit 2
        Put8(a + 6, 3);
    }
    Call(ResetActionRecords_routine, {e});
    for (u32 i = 0; i < 4; i++) {
        const u32 a = d + kDataObjects + 8 * i;
        if (i == 2) {
            EXPECT_EQ(Peek16(a + 2), 0xFFFBu) << "absent: untouched";
            EXPECT_EQ(Peek8(a + 6), 3u);
            continue;
        }
        EXPECT_EQ(Peek16(a + 2), (0xFFFBu & ~(1u << 3 | 1u << 4 | 1u << 6)) | 1u << 2) << "bit 5 kept";
        EXPECT_EQ(Peek8(a + 6), 90u + i);
    }
    EXPECT_EQ(CallsTo(kCount).size(), 3u);
}

TEST_F(EntityRecordsTest, ChainMessageByResult) {
    // Records 1 and 2 of a group (2 joins 1), their counts and what the real
    // group count gives: 0 when a count of 0 breaks the group up, else the
    // least count, 99 for a record alone; texts for 0, 1 and 2 only.
    const struct {
        u32 count1, count2, flags2;
        s32 text; // index into kChainTexts, -1 none
    } cases[] = {{3, 0, 0x03, 0}, {3, 1, 0x03, 1}, {2, 5, 0x03, 2}, {3, 4, 0x03, -1}, {1, 1, 0x01, -1}};
    for (const auto& c : cases) {
        ForgetCalls();
        Fill(d + kDataObjects, 32, 0);
        Put8(d + kDataObjects + 8, 0x01);
        Put8(d + kDataObjects + 8 + 6, c.count1);
        Put8(d + kDataObjects + 16, c.flags2);
        Put8(d + kDataObjects + 16 + 6, c.count2);
        Call(SlotChainMessage_routine, {e, 2});
        ASSERT_EQ(CallsTo(kChain).size(), 1u);
        EXPECT_EQ(CallsTo(kChain)[0].r0, d + kDataObjects);
        EXPECT_EQ(CallsTo(kChain)[0].r1, 2u);
        ASSERT_EQ(CallsTo(kLog).size(), c.text >= 0 ? 1u : 0u) << c.count1 << " " << c.count2;
        if (c.text >= 0) {
            EXPECT_EQ(CallsTo(kLog)[0].r0, e);
            EXPECT_EQ(CallsTo(kLog)[0].r1, kChainTexts[c.text]);
        }
        if (c.count2 == 0) {
            EXPECT_EQ(Peek8(d + kDataObjects + 16), 0x01u) << "the group broken up";
        }
    }
    ForgetCalls();
    Call(SlotChainMessage_routine, {Actor(9), 0});
    EXPECT_EQ(CallsTo(kChain).size(), 0u) << "an absent entity is not updated";
}

TEST_F(EntityRecordsTest, ReportFieldsAndAPlainCodeList) {
    Fill(kReport, 0x80, 0xEE);
    Put16(d + kDataId, 0x321);
    Put16(d + kDataBaseMax, 10);
    Put8(d + kDataLevel, 5);
    Plant32(d + kDataTotal, 0xABCDE);
    Put8(d + kDataLeader, 1);
    Put8(d + kDataByteD8, 4);
    Put16(d + kDataValue0E, 0x0E0E);
    Plant32(d + kDataCondEnabled + 8, 0x99);
    Put8(d + kDataModeA8, 6);
    SetMs8(kMsRunParam08, 0);
    Ov29Returns(kCondition, 1);
    Report();
    EXPECT_EQ(Peek16(kReport), 0x321u);
    EXPECT_EQ(Peek32(kReport + 0x24), 50u);
    EXPECT_EQ(Peek32(kReport + 0x28), 70u);
    EXPECT_EQ(Peek32(kReport + 0x2C), 5u);
    EXPECT_EQ(Peek32(kReport + 0x30), 0xABCDEu);
    EXPECT_EQ(Peek8(kReport + 0x38), 1u);
    EXPECT_EQ(Peek8(kReport + 0x44), 3u) << "no roster class without +0x75A";
    EXPECT_EQ(Peek8(kReport + 0x45), 1u);
    EXPECT_EQ(Peek16(kReport + 0x3E), 0x0E0Eu);
    EXPECT_EQ(Peek32(kReport + 0x50), 0x99u);
    EXPECT_EQ(Peek8(kReport + 0x54), 6u);
    EXPECT_EQ(Peek16(kReport + 0x40), 0xEEEEu) << "not written";
    EXPECT_EQ(Codes(), std::vector<u32>{63}) << "D8 status 4, base 59";
    const auto bonus = CallsTo(kBonus);
    ASSERT_EQ(bonus.size(), 1u);
    EXPECT_EQ(bonus[0].r0, kReport);
    EXPECT_EQ(bonus[0].r1, 0x321u);
    EXPECT_EQ(bonus[0].r2, d + kDataHeldItem);
    EXPECT_EQ(bonus[0].r3, 0x0E0Eu);
    EXPECT_EQ(bonus[0].stack[0], 1u) << "condition 111, through the veneer's word";
    EXPECT_EQ(CallsTo(kCondition)[0].r0, e);
    EXPECT_EQ(CallsTo(kCondition)[0].r1, 111u);
    EXPECT_EQ(CallsTo(kName)[0].r0, kReport + 2);
    EXPECT_EQ(CallsTo(kName)[0].r1, d);
}

TEST_F(EntityRecordsTest, FirstCodesByPointsValuesAndLevel) {
    const struct {
        u32 points, thousandthsWhole, level110;
        u32 word0, half0;
        std::vector<u32> codes;
    } cases[] = {
        {50, 1, 1, 256, 10, {}},           {15, 1, 1, 256, 10, {6}}, // 15 <= 60 / 4
        {16, 1, 1, 256, 10, {}},           {50, 0, 2, 256, 10, {66, 27}},
        {50, 1, 0, 255, 11, {41, 59, 69}}, // one below, one above
        {50, 1, 1, 257, 10, {69}},
    };
    for (const auto& c : cases) {
        Put16(d + kDataPoints, c.points);
        Put16(d + kDataHalf146, c.thousandthsWhole);
        Plant32(d + kDataLevel110, c.level110);
        Plant32(d + kDataNeutralWords, c.word0);
        Put16(d + kDataTenValues, c.half0);
        Report();
        EXPECT_EQ(Codes(), c.codes) << c.points << " " << c.level110 << " " << c.word0;
    }
}

TEST_F(EntityRecordsTest, StatusAndFlagCodesInTheirOrder) {
    // Every status byte set and every flag raised: 15 status codes, 9 flag
    // codes and the six first-row codes fill the 30 places exactly.
    SetMs8(kMsByte78D, 1);
    Put16(d + kDataPoints, 0);
    Put16(d + kDataHalf146, 0);
    Plant32(d + kDataLevel110, 3);
    Plant32(d + kDataNeutralWords, 0);
    Put16(d + kDataTenValues + 2, 30);
    for (u32 off : {kDataStatusBD, kDataStatusBF, kDataStatusC4, kDataStatusD0, kDataStatusD2, kDataStatusD5,
                    kDataByteD8, kDataStatusE0, kDataStatusEC, kDataStatusEE, kDataHidden, kDataByteF1, kDataStatusF3,
                    kDataStatusF5, kDataStatusF7})
        Put8(d + off, 1);
    for (u32 off : {kDataFlag11E, kDataFlagF9, kDataFlagFA, kDataFlagFD, kDataFlagFE, kDataByte106, kDataFlagFB})
        Put8(d + off, 1);
    Ov29Returns(k104, 1);
    Ov29Returns(kTileEvent, 2);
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
    EXPECT_EQ(Peek8(kReport + 0x44), 2u);
    ASSERT_EQ(CallsTo(kInit).size(), 1u);
}

} // namespace
} // namespace entity_records_test
