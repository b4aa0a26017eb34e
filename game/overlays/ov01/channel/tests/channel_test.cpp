// Channel choice against a hand-worked model, on the real driver with the
// scripted ARM7: the next allowed channel, the scan channel's wrap, the
// measurement run that keeps the first lowest value (each measurement a
// request the ARM7 answers), and the two parameter blocks over whatever the
// configuration holds.
#include "game/overlays/ov01/tests/link_fixture.h"

namespace channel_test {
namespace {
using namespace ov01link;

class Ov1ChannelTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        UseRealDriver(2); // idle: measurements and resets are taken
    }
};

TEST_F(Ov1ChannelTest, NextAllowedChannelIsTheFirstSetBitAfterTheStartUpToFourteen) {
    struct Case {
        u32 mask, from, next;
    } cases[] = {
        {0x0001, 0, 1},  {0x0001, 1, 0},  {0xFFFF, 14, 0}, {0x2000, 0, 14},     {0x4000, 0, 0},       {0x0424, 3, 6},
        {0x0424, 6, 11}, {0x0424, 11, 0}, {0, 0, 0},       {0x0002, 0xFFFF, 2}, {0x0002, 0x10001, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << " from " << c.from);
        Allow(c.mask);
        EXPECT_EQ(CallChanging(Ov1NextAllowedChannel_routine, {c.from}, {}), c.next);
    }
}

TEST_F(Ov1ChannelTest, ScanChannelMovesToTheNextAllowedBitWrappingAfterBitFifteen) {
    struct Case {
        u32 mask, channel, result, after;
    } cases[] = {
        {0x0001, 1, 1, 1},
        {0x0001, 0, 1, 1},
        {0x8000, 3, 1, 16},
        {0x0404, 3, 1, 11},
        {0x0404, 11, 1, 3},
        {0, 7, 0, 7},
        {0x0080, 7, 1, 8},
        {0x0080, 8, 1, 8},
        // A configured channel past a byte: its low four bits start the search, the whole halfword is replaced.
        {0x0404, 0x8103, 1, 11},
        // The channel's own bit is the sixteenth and last one tried: stored over a channel past a byte, it shows.
        {0x0080, 0x0108, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << " channel " << std::dec << c.channel);
        Allow(c.mask);
        PlantDistinct(kScanParamsAt, 0x40);
        Put16(kScanParamsAt + kSpChannel, c.channel);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1ScanChannelNext_routine, {}).r0, c.result);
        watch.ExpectChanges({fentest::At16(kScanParamsAt + kSpChannel, c.after)}); // the channel's halfword only
    }
}

TEST_F(Ov1ChannelTest, MeasurementRunKeepsTheFirstLowestValueThenResets) {
    // Channels 1, 7 and 11 allowed; values measured there in turn. The chosen
    // channel starts stale (kept: no value below the start), its neighbours
    // the stamp and the own slot past the sign bit, which the run never touches.
    constexpr u32 kKept = 0xA5A5, kStamp = 0x8123, kOwnSlot = 0x7E5A;
    struct Case {
        u32 values[3];
        u32 channel, lowest;
        u32 start = kMeasureCeiling; // the lowest value before the run
    } cases[] = {
        {{30, 30, 50}, 1, 30},
        {{40, 20, 20}, 7, 20},
        {{101, 150, 101}, kKept, 101},
        {{100, 101, 7}, 11, 7},
        {{0x105, 0x8005, 0xFFFF}, kKept, 101}, // unsigned halfwords, each past the ceiling
        // Whole halfwords under a higher start: past a byte, and past the sign bit.
        {{0x1F0, 0x150, 0x1FF}, 7, 0x150, 0x200},
        {{0x8800, 0x8005, 0xFFFF}, 7, 0x8005, 0x9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values[0] << " " << c.values[1] << " " << c.values[2]);
        RestartDriver(2); // the resets of earlier cases stay unanswered
        Allow(1u << 0 | 1u << 6 | 1u << 10);
        Put16(kState + kLsMinMeasure, c.start);
        Put16(kState + kLsChannel, kKept);
        Put16(kState + kLsStamp, kStamp);
        Put16(kState + kLsOwnSlot, kOwnSlot);
        SetLink(kLinkBusy, kLinkHost);
        {
            // Nothing of the link's own: the measurement is the driver's request.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Ov1ChannelMeasure_routine, {1}).r0, 1u);
            watch.ExpectChanges(DriverAsLeft(watch));
        }
        const u32 channels[3] = {1, 7, 11};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(channels[i]);
            // Command 30: the halfwords 30, 3, 17, the channel, 30.
            const Sent measure = SentOne();
            ASSERT_EQ(measure.command, 30u);
            EXPECT_EQ(measure.callback, Ov1ChannelMeasureDone_routine.address);
            EXPECT_EQ((std::vector<u32>{Peek16(measure.block + 2), Peek16(measure.block + 4),
                                        Peek16(measure.block + 6), Peek16(measure.block + 8)}),
                      (std::vector<u32>{3, 17, channels[i], 30}));
            // The ARM7 measures: the channel at +8, the value at +10.
            Put16(measure.block + kEvKind8, channels[i]);
            Put16(measure.block + kEvValue10, c.values[i]);
            Arm7Reply(measure.block, 0);
        }
        const Sent reset = SentOne();
        EXPECT_EQ(reset.command, 1u) << "a reset after the last channel";
        EXPECT_EQ(reset.callback, Ov1OnResetDone_routine.address) << "its completion builds the host start";
        EXPECT_EQ(Peek16(kState + kLsChannel), c.channel);
        EXPECT_EQ(Peek16(kState + kLsMinMeasure), c.lowest);
        EXPECT_EQ(Peek16(kState + kLsStamp), kStamp) << "the lowest value is a halfword";
        EXPECT_EQ(Peek16(kState + kLsOwnSlot), kOwnSlot) << "the channel is a halfword";
    }
}

TEST_F(Ov1ChannelTest, FailedMeasurementResetsAndARefusedOneAnswersZero) {
    Put16(kState + kLsMinMeasure, 50);
    SetLink(kLinkHost, kLinkHost);
    const u32 failed = Event(0x0100, 0, 3, 2); // a halfword code: nonzero though its low byte is 0
    {
        // The reset marks the link busy; the lowest value and channel stay.
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1ChannelMeasureDone_routine, {failed});
        watch.ExpectChanges(DriverAsLeft(watch) + std::vector{fentest::At32(kState + kLsState, kLinkBusy)});
    }
    EXPECT_EQ(SentOne().command, 1u) << "a reset, no further measurement";
    EXPECT_EQ(Peek16(kState + kLsMinMeasure), 50u) << "a failed measurement is not kept";
    // A driver that is not idle refuses the measurement (3).
    DriverState(1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1ChannelMeasure_routine, {3}).r0, 0u);
        watch.ExpectChanges(DriverAsLeft(watch));
    }
    EXPECT_TRUE(Arm7Received().empty());
}

TEST_F(Ov1ChannelTest, HostParamsAreTheWholeTemplateWithFiveFieldsOver) {
    for (u32 i = 0; i < 64; i++) Put8(kConfig + i, 0x40 + i);
    Fill(kHostParamsAt, 64, 0);
    Put16(kState + kLsChannel, 11);
    Put16(kState + kLsStamp, 0xBEEF);
    Plant32(kRequest + kReqAnnounce, 0x02361100);
    Put16(kRequest + kReqAnnounceLength, 0x124); // past a byte: the length is copied as the halfword it is
    Fill(kHostParamsAt + 64, 16, 0x5A);
    std::vector<u8> expect(64);
    for (u32 i = 0; i < 64; i++) expect[i] = static_cast<u8>(0x40 + i);
    auto put16 = [&](u32 off, u32 v) { expect[off] = v & 0xFF, expect[off + 1] = (v >> 8) & 0xFF; };
    put16(0, 0x1100), put16(2, 0x0236), put16(4, 0x124), put16(12, 0xBEEF), put16(24, kRealHostPeriod), put16(50, 11);
    // The 64 bytes and nothing past them; +52, the send size, is the configuration's.
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1HostParamsBuild_routine, {});
    watch.ExpectChanges(DriverAsLeft(watch) + std::vector{fentest::ChangedBytes{kHostParamsAt, expect}});
}

TEST_F(Ov1ChannelTest, ScanParamsTakeTheFirstScanChannelThenTheNextAllowedOne) {
    Fill(kScanParamsAt, 32, 0);
    Put16(kConfig + kCfgScanChannel, 0x0104); // a halfword past a byte; its low four bits start the search
    Allow(1u << 8);
    {
        // The result block, the channel (the first scan channel, then the next allowed one), the
        // scan time and the six filter bytes; the two after them stay.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1ScanParamsBuild_routine, {}).r0, 1u);
        watch.ExpectChanges(DriverAsLeft(watch) +
                            std::vector{fentest::At32(kScanParamsAt + kSpResult, kScanResultAt),
                                        fentest::At16(kScanParamsAt + kSpChannel, 9),
                                        fentest::At16(kScanParamsAt + kSpMacValue, kRealScanTime),
                                        fentest::ChangedBytes{kScanParamsAt + 8, std::vector<u8>(6, 0xFF)}});
    }
    Allow(0);
    Put16(kScanParamsAt + kSpChannel, 0x5A5A);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1ScanParamsBuild_routine, {}).r0, 0u) << "no channel allowed";
    watch.ExpectChanges(DriverAsLeft(watch) +
                        std::vector{fentest::At32(kScanParamsAt + kSpResult, kScanResultAt),
                                    fentest::At16(kScanParamsAt + kSpChannel, 0x0104),
                                    fentest::At16(kScanParamsAt + kSpMacValue, kRealScanTime),
                                    fentest::ChangedBytes{kScanParamsAt + 8, std::vector<u8>(6, 0xFF)}});
}

} // namespace
} // namespace channel_test
