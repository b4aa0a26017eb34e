// The column raise of +0x0E on the real draws and log: the larger row of
// each table, the value kept within 1 and the cap, the two graded texts of
// the raise asked and the raise made, and the chance that the stat bytes grow
// by the caller's amount (all four on the lucky roll, else a table's mask);
// the gauge filled first by the real gauge routine.
#include "game/overlays/ov29/tests/status_effect_fixture.h"
#include <memory>

#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace column_raise_test {
namespace {
using namespace status_effect_fixture;
using fentest::At16;
using fentest::At8;
using fentest::ChangedBytes;
using ov29generator::Draw;

constexpr u32 kGauge = RaiseEntityGauge_routine.address, kFollow = SyncConditionBits0E_routine.address,
              kArg = SetSecondWordCC0_routine.address;
constexpr u32 kRaiseTable = 0x021A7000, kAmountTable = 0x021A7400, kAsked = 0x021A7800, kMade = 0x021A7810,
              kMasks = 0x021A7820;
// The routine CallWithDataBlock continues at: a test address.
constexpr u32 kDataBlockRoutine = 0x02311500;
constexpr u32 kCap = 50, kByteAmount = 7, kColumn = 3;

class ColumnRaiseTest : public StatusEffectFixture, public ov29generator::WithGenerator<ColumnRaiseTest> {
protected:
    void SetUp() override {
        StatusEffectFixture::SetUp();
        UseGenerator();
        Plant32(0x0231D470, kRaiseTable);
        Plant32(0x0231D474, kAmountTable);
        Fill(kRaiseTable, 36 * 4, 0);
        Fill(kAmountTable, 36 * 4, 0);
        Plant32(0x0231D478, kCap);
        PlantTexts({0x0231D47C, 0x0231D494, 0x0231D498, 0x0231D49C, 0x0231D4A0});
        Plant32(0x0231D480, kAsked);
        Plant32(0x0231D484, kMade);
        for (u32 g = 0; g < 4; g++) {
            Put16(kAsked + 2 * g, 0x1A0 + g);
            Put16(kMade + 2 * g, 0x2B0 + g);
        }
        Plant32(0x0231D490, kMasks);
        const u16 masks[] = {0x1, 0x6, 0x8, 0x9};
        for (u32 i = 0; i < 4; i++) Put16(kMasks + 2 * i, masks[i]);
        PlantS16(0x0231D488, 100);
        PlantS16(0x0231D48C, 20);
        PlantS16(0x0231D468, 2);
        PlantS16(0x0231D46C, 1);
        // The gauge filled for real (10 of 100 before each raise), its call kept.
        Ov29Through(kGauge, &RaiseEntityGauge);
        PlantTexts({0x0231710C, 0x02317110, 0x02317114, 0x02317118, 0x0231711C, 0x02317120});
        Plant32(0x02317108, 999);
        Ov29Through(kFollow, &SyncConditionBits0E);
        Plant32(0x023021FC, kDataBlockRoutine);
        Ov29Double(kDataBlockRoutine);
        Ov29Through(kArg, &SetSecondWordCC0);
        user = Healthy(1);
        target = Healthy(2);
        t = Data(target);
        // Rows 1 and 2; column 3 raises by the larger 6 and fills the gauge by 5.
        Put8(t + 0x5E, 1);
        Put8(t + 0x5F, 2);
        Put16(kRaiseTable + 36 * 1 + 2 * kColumn, 4);
        Put16(kRaiseTable + 36 * 2 + 2 * kColumn, 6);
        Put16(kAmountTable + 36 * 1 + 2 * kColumn, 5);
        Put16(kAmountTable + 36 * 2 + 2 * kColumn, 0xFFFE);
        for (u32 i = 0; i < 4; i++) Put8(t + 0x1A + i, 20);
    }
    void Raise(u32 column, u32 byteAmount = kByteAmount) {
        Forget();
        Put16(t + 0x146, 10);
        Put16(t + 0x148, 0);
        Put16(t + 0x14A, 100);
        Put16(t + 0x14C, 0);
        watch = std::make_unique<ov29watch::RecordWatch>(
            *nds, std::initializer_list<ov29watch::Span>{{t, kDataStatusMask},
                                                         {t + kDataStatusMask + 8, kDataBytes - kDataStatusMask - 8},
                                                         {Data(user), kDataBytes},
                                                         {target, kGridEntityBytes},
                                                         {user, kGridEntityBytes}});
        Call(RaiseDataHalfword0E_routine, {user, target, column, byteAmount});
    }
    // The raise's whole effect on both entities and their data blocks (but
    // the target's status mask, which the gauge's rebuild owns): the
    // target's +0x0E and stat bytes as given, its gauge at `gauge`.
    void ExpectRaised(u32 value, std::vector<u8> bytes, u32 gauge) {
        std::vector<ChangedBytes> rows = {At16(t + kDataValue0E, value), At16(t + 0x146, gauge)};
        for (u32 i = 0; i < 4; i++) rows.push_back(At8(t + kDataStatsA + i, bytes[i]));
        watch->ExpectChanges(rows);
    }
    std::unique_ptr<ov29watch::RecordWatch> watch;
    static constexpr u32 kGaugeRaised = Id(0x02317120);
    u32 user = 0, target = 0, t = 0;
};

TEST_F(ColumnRaiseTest, TheRaiseIsGradedAndTheLuckyRollRaisesAllFourBytes) {
    Put16(t + 0x0E, 10);
    Put8(t + 0x1D, 250);
    PlantDraws({Draw{100, 0}, Draw{20, 10}});
    Raise(kColumn);
    ExpectRaised(16, {27, 27, 27, 255}, 15);
    // The larger amount of the two rows, with message flag 1.
    ExpectCallsTo(kGauge, {{user, target, 5, 0, 1}});
    EXPECT_EQ(S16(t + 0x146), 15) << "the gauge filled by it";
    EXPECT_EQ(Peek16(t + 0x0E), 16u);
    ExpectCallsTo(kFollow, {{t, 10, 0}}); // (data block, old value, 0)
    EXPECT_EQ(CallsTo(kDataBlockRoutine).size(), 1u);
    EXPECT_EQ(CallsTo(kDataBlockRoutine)[0].r0, t) << "the target's data block";
    EXPECT_EQ(Bytes(t + 0x1A, 4), (std::vector<u8>{27, 27, 27, 255}));
    EXPECT_EQ(Logged(), (std::vector<u32>{kGaugeRaised, 0x1A1, 0x2B1, Id(0x0231D494), Id(0x0231D498), Id(0x0231D49C),
                                          Id(0x0231D4A0)}));
    // Each byte's gain as message argument 0.
    ExpectCallsTo(kArg, {{0, 7}, {0, 7}, {0, 7}, {0, 5}});
    // The caller's amount is a signed halfword: a sum below zero is not
    // above 255, so its low byte is stored.
    for (u32 i = 0; i < 4; i++) Put8(t + 0x1A + i, 20);
    Put16(t + 0x0E, 10);
    PlantDraws({Draw{100, 0}, Draw{20, 10}});
    Raise(kColumn, static_cast<u32>(-25));
    ExpectRaised(16, {0xFB, 0xFB, 0xFB, 0xFB}, 15);
    // Each stored byte compares as grown (251 over 20), so each reports its gain, 231.
    ExpectCallsTo(kArg, {{0, 231}, {0, 231}, {0, 231}, {0, 231}});
    EXPECT_EQ(Logged(), (std::vector<u32>{kGaugeRaised, 0x1A1, 0x2B1, Id(0x0231D494), Id(0x0231D498), Id(0x0231D49C),
                                          Id(0x0231D4A0)}));
}

TEST_F(ColumnRaiseTest, GradesChangeAtNineFiveAndThree) {
    // The larger row's raise is both the asked and the made difference; no
    // byte chance (percent 0), so the grades show in the two texts alone.
    PlantS16(0x0231D488, 0);
    Put16(kRaiseTable + 36 * 1 + 2 * kColumn, 0);
    const std::pair<u32, u32> cases[] = {{10, 0}, {9, 0}, {8, 1}, {5, 1}, {4, 2}, {3, 2}, {2, 3}, {1, 3}};
    for (const auto& [raise, grade] : cases) {
        SCOPED_TRACE(raise);
        Put16(t + 0x0E, 10);
        Put16(kRaiseTable + 36 * 2 + 2 * kColumn, raise);
        PlantDraws(grade == 3 ? std::vector<Draw>{} : std::vector<Draw>{Draw{100, 0}});
        Raise(kColumn);
        ExpectRaised(10 + raise, {20, 20, 20, 20}, 15);
        EXPECT_EQ(Logged(), (std::vector<u32>{kGaugeRaised, 0x1A0 + grade, 0x2B0 + grade}));
        EXPECT_EQ(DrawsTaken(), grade == 3 ? 0u : 1u) << "the byte chance only below grade 3";
    }
}

TEST_F(ColumnRaiseTest, TheCapCutsTheChangeButTheAskedGradeStillAllowsTheBytes) {
    Put16(t + 0x0E, 48);
    Put8(t + 0x1A, 255);
    PlantDraws({Draw{100, 0}, Draw{20, 3}, Draw{4, 3}});
    Raise(kColumn);
    ExpectRaised(kCap, {255, 20, 20, 27}, 15);
    EXPECT_EQ(Peek16(t + 0x0E), kCap);
    // Mask 0x9: bytes +0x1A (at 255, left alone) and +0x1D.
    EXPECT_EQ(Bytes(t + 0x1A, 4), (std::vector<u8>{255, 20, 20, 27}));
    EXPECT_EQ(Logged(), (std::vector<u32>{kGaugeRaised, 0x1A1, 0x2B3, Id(0x0231D4A0)}));
}

TEST_F(ColumnRaiseTest, AnUnchangedValueLogsOneTextAndCannotRollAllFour) {
    Put16(t + 0x0E, kCap);
    PlantDraws({Draw{100, 0}, Draw{20, 10}, Draw{4, 1}});
    Raise(kColumn);
    ExpectRaised(kCap, {20, 27, 27, 20}, 15);
    EXPECT_EQ(Peek16(t + 0x0E), kCap);
    EXPECT_TRUE(CallsTo(kFollow).empty());
    EXPECT_EQ(Bytes(t + 0x1A, 4), (std::vector<u8>{20, 27, 27, 20})) << "mask 0x6";
    EXPECT_EQ(Logged(), (std::vector<u32>{kGaugeRaised, Id(0x0231D47C), Id(0x0231D498), Id(0x0231D49C)}));
}

TEST_F(ColumnRaiseTest, ASmallRaiseGivesNoByteChance) {
    // Column 255: the fixed raise 2 and gauge amount 1.
    Put16(t + 0x0E, 10);
    PlantDraws({});
    Raise(255);
    ExpectRaised(12, {20, 20, 20, 20}, 11);
    ExpectCallsTo(kGauge, {{user, target, 1, 0, 1}});
    EXPECT_EQ(Peek16(t + 0x0E), 12u);
    EXPECT_EQ(Logged(), (std::vector<u32>{kGaugeRaised, 0x1A3, 0x2B3}));
    EXPECT_EQ(DrawsTaken(), 0u);
    // A negative raise lowers the value, never below 1, and gives no chance either.
    Put16(kRaiseTable + 36 * 1 + 2 * kColumn, 0xFFF0);
    Put16(kRaiseTable + 36 * 2 + 2 * kColumn, 0xFFF6);
    Raise(kColumn);
    ExpectRaised(2, {20, 20, 20, 20}, 15);
    EXPECT_EQ(Peek16(t + 0x0E), 2u);
    Raise(kColumn);
    ExpectRaised(1, {20, 20, 20, 20}, 15);
    EXPECT_EQ(Peek16(t + 0x0E), 1u);
    EXPECT_EQ(DrawsTaken(), 0u);
    // Under a cap of 999, a value past 0x7F is well above 1: 0x8A + 2 stays.
    Plant32(0x0231D478, 999);
    Put16(t + 0x0E, 0x8A);
    Raise(255);
    ExpectRaised(0x8C, {20, 20, 20, 20}, 11);
    // A sum past a byte is stored whole, and so is a cap past a byte that
    // cuts it (0x1FE + 2 over 0x1FF).
    Put16(t + 0x0E, 0xFE);
    Raise(255);
    ExpectRaised(0x100, {20, 20, 20, 20}, 11);
    Plant32(0x0231D478, 0x1FF);
    Put16(t + 0x0E, 0x1FE);
    Raise(255);
    ExpectRaised(0x1FF, {20, 20, 20, 20}, 11);
}

TEST_F(ColumnRaiseTest, AnotherSideKeepsItsValueButStillHasTheByteChance) {
    const u32 other = Healthy(6);
    target = other;
    t = Data(other);
    Put8(t + 0x5E, 1);
    Put8(t + 0x5F, 2);
    Put16(t + 0x0E, 10);
    Put8(t + 0x1B, 20);
    PlantDraws({Draw{100, 0}, Draw{20, 10}});
    const std::vector<u8> before = Bytes(t + 0x1A, 4);
    Raise(kColumn);
    ExpectRaised(
        10, {static_cast<u8>(before[0] + 7), 27, static_cast<u8>(before[2] + 7), static_cast<u8>(before[3] + 7)}, 15);
    EXPECT_EQ(Peek16(t + 0x0E), 10u);
    EXPECT_EQ(Peek8(t + 0x1B), 27u) << "the lucky roll with nothing unchanged";
    // The chance itself can fail.
    PlantS16(0x0231D488, 0);
    PlantDraws({Draw{100, 0}});
    const std::vector<u8> kept = Bytes(t + 0x1A, 4);
    Raise(kColumn);
    ExpectRaised(10, kept, 15);
    EXPECT_EQ(Peek8(t + 0x1B), 27u);
    EXPECT_EQ(Logged(), std::vector<u32>{kGaugeRaised}) << "the gauge's text alone";
}

} // namespace
} // namespace column_raise_test
