// Channel choice against a hand-worked model: the next allowed channel, the
// scan channel's wrap, the measurement run that keeps the first lowest value,
// and the two parameter blocks over whatever the configuration holds.
#include "game/overlays/ov01/tests/link_fixture.h"

namespace channel_test {
namespace {
using namespace ov01link;

class Ov1ChannelTest : public LinkTest {};

TEST_F(Ov1ChannelTest, NextAllowedChannelIsTheFirstSetBitAfterTheStartUpToFourteen) {
    struct Case {
        u32 mask, from, next;
    } cases[] = {
        {0x0001, 0, 1},  {0x0001, 1, 0},  {0xFFFF, 14, 0}, {0x2000, 0, 14},     {0x4000, 0, 0},       {0x0424, 3, 6},
        {0x0424, 6, 11}, {0x0424, 11, 0}, {0, 0, 0},       {0x0002, 0xFFFF, 2}, {0x0002, 0x10001, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << " from " << c.from);
        ForgetCalls();
        allowedChannels = c.mask;
        EXPECT_EQ(Call(Ov1NextAllowedChannel_routine, {c.from}).r0, c.next);
    }
}

TEST_F(Ov1ChannelTest, ScanChannelMovesToTheNextAllowedBitWrappingAfterBitFifteen) {
    struct Case {
        u32 mask, channel, result, after;
    } cases[] = {
        {0x0001, 1, 1, 1},  {0x0001, 0, 1, 1}, {0x8000, 3, 1, 16}, {0x0404, 3, 1, 11},
        {0x0404, 11, 1, 3}, {0, 7, 0, 7},      {0x0080, 7, 1, 8},  {0x0080, 8, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << " channel " << std::dec << c.channel);
        allowedChannels = c.mask;
        Put16(kScanParamsAt + kSpChannel, c.channel);
        EXPECT_EQ(Call(Ov1ScanChannelNext_routine, {}).r0, c.result);
        EXPECT_EQ(Peek16(kScanParamsAt + kSpChannel), c.after);
    }
}

TEST_F(Ov1ChannelTest, MeasurementRunKeepsTheFirstLowestValueThenResets) {
    // Channels 1, 7 and 11 allowed; values measured there in turn.
    struct Case {
        u32 values[3];
        u32 channel, lowest;
    } cases[] = {
        {{30, 30, 50}, 1, 30},
        {{40, 20, 20}, 7, 20},
        {{101, 150, 101}, 0, 101},
        {{100, 101, 7}, 11, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values[0] << " " << c.values[1] << " " << c.values[2]);
        ForgetCalls();
        allowedChannels = 1u << 0 | 1u << 6 | 1u << 10;
        Put16(kState + kLsMinMeasure, kMeasureCeiling);
        Put16(kState + kLsChannel, 0);
        SetLink(kLinkBusy, kLinkHost);
        EXPECT_EQ(Call(Ov1ChannelMeasure_routine, {1}).r0, 1u);
        const u32 channels[3] = {1, 7, 11};
        for (int i = 0; i < 3; i++) {
            const auto measures = CallsTo(DrvCmdSend30_routine.address);
            ASSERT_EQ(measures.size(), static_cast<size_t>(i + 1));
            EXPECT_EQ(measures[i].r3, channels[i]);
            EXPECT_EQ(Count(DrvCmdSend1_routine.address), 0u) << "no reset before the last channel";
            Call(Ov1ChannelMeasureDone_routine, {Event(0, 0, channels[i], c.values[i])});
        }
        EXPECT_EQ(Count(DrvCmdSend30_routine.address), 3u);
        EXPECT_EQ(Count(DrvCmdSend1_routine.address), 1u) << "the reset's completion builds the host start";
        EXPECT_EQ(Peek16(kState + kLsChannel), c.channel);
        EXPECT_EQ(Peek16(kState + kLsMinMeasure), c.lowest);
    }
}

TEST_F(Ov1ChannelTest, FailedMeasurementResetsAndARefusedOneAnswersZero) {
    Put16(kState + kLsMinMeasure, 50);
    Call(Ov1ChannelMeasureDone_routine, {Event(1, 0, 3, 2)});
    EXPECT_EQ(Count(DrvCmdSend1_routine.address), 1u);
    EXPECT_EQ(Count(DrvCmdSend30_routine.address), 0u);
    EXPECT_EQ(Peek16(kState + kLsMinMeasure), 50u) << "a failed measurement is not kept";
    Returns(DrvCmdSend30_routine.address, 0);
    EXPECT_EQ(Call(Ov1ChannelMeasure_routine, {3}).r0, 0u);
}

TEST_F(Ov1ChannelTest, HostParamsAreTheWholeTemplateWithFiveFieldsOver) {
    for (u32 i = 0; i < 64; i++) Put8(kConfig + i, 0x40 + i);
    Fill(kHostParamsAt, 64, 0);
    Put16(kState + kLsChannel, 11);
    Put16(kState + kLsStamp, 0xBEEF);
    Plant32(kRequest + kReqAnnounce, 0x02361100);
    Put16(kRequest + kReqAnnounceLength, 0x24);
    Call(Ov1HostParamsBuild_routine, {});
    std::vector<u8> expect(64);
    for (u32 i = 0; i < 64; i++) expect[i] = static_cast<u8>(0x40 + i);
    auto put16 = [&](u32 off, u32 v) { expect[off] = v & 0xFF, expect[off + 1] = (v >> 8) & 0xFF; };
    put16(0, 0x1100), put16(2, 0x0236), put16(4, 0x24), put16(12, 0xBEEF), put16(24, 205), put16(50, 11);
    EXPECT_EQ(Bytes(kHostParamsAt, 64), expect) << "+52, the send size, is the configuration's";
}

TEST_F(Ov1ChannelTest, ScanParamsTakeTheFirstScanChannelThenTheNextAllowedOne) {
    Fill(kScanParamsAt, 32, 0);
    Put16(kConfig + kCfgScanChannel, 4);
    allowedChannels = 1u << 8;
    EXPECT_EQ(Call(Ov1ScanParamsBuild_routine, {}).r0, 1u);
    EXPECT_EQ(Peek32(kScanParamsAt + kSpResult), kScanResultAt);
    EXPECT_EQ(Peek16(kScanParamsAt + kSpChannel), 9u);
    EXPECT_EQ(Peek16(kScanParamsAt + kSpMacValue), 33u);
    EXPECT_EQ(Bytes(kScanParamsAt + 8, 8), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    allowedChannels = 0;
    EXPECT_EQ(Call(Ov1ScanParamsBuild_routine, {}).r0, 0u) << "no channel allowed";
    EXPECT_EQ(Peek16(kScanParamsAt + kSpChannel), 4u);
}

} // namespace
} // namespace channel_test
