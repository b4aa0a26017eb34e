// The channel measurement sweep over a doubled driver that queues each
// measurement's completion and plays it afterwards, as the driver does, and
// the channel choice against a host model of the game's generator.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace link_channel_test {
namespace {
using namespace ov02test;

class Ov2WlChannelTest : public Ov2WlTest {
protected:
    static constexpr u32 kMac = 0x02101C00, kSeedGlobal = 0x02101C10, kDoneWord = 0x0234B5D4;
    static constexpr u32 kFactorStart = 1103515245, kFactorChoose = 69069, kGlobal = 0x1234;
    void SetUp() override {
        Ov2WlTest::SetUp();
        // SysFixedBytes6Copy copies the hardware address through the byte copy.
        Plant32(0x0207BA04, kMac), Plant32(0x0207BA00, SysByteCopy_routine.address);
        for (u32 i = 0; i < 6; i++) Put8(kMac + i, 0x11 * (i + 1)); // 11 22 33 44 55 66
        Plant32(0x0234B530, kSeedGlobal), Plant32(kSeedGlobal, kGlobal);
        Plant32(0x0234B538, kFactorStart), Plant32(0x0234B82C, kFactorChoose);
        Plant32(kDoneWord, Ov2WlMeasureDone_routine.address);
        Fake(DrvCmdSend30_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], Ov2WlMeasureDone_routine.address);
            EXPECT_EQ(r[1], 3u);
            EXPECT_EQ(r[2], 17u);
            EXPECT_EQ(fen::StackArg(0), 30u);
            measured.push_back(r[3]);
            if (commandAnswer == kWlAccepted) pending.push_back(r[3]);
            return commandAnswer;
        });
    }
    // Plays the queued completions: channel c measures values[c - 1].
    void Drive(const std::vector<u32>& values, u32 failingCode = 0) {
        while (!pending.empty()) {
            const u32 c = pending.front();
            pending.pop_front();
            Call(Ov2WlMeasureDone_routine, {Event(failingCode, 0, c, c - 1 < values.size() ? values[c - 1] : 200)});
        }
    }
    static u32 SeedAtStart() { return (0x2211 + kGlobal + 0x4433 + 0x6655) * kFactorStart + 12345; }

    u32 commandAnswer = kWlAccepted;
    std::vector<u32> measured;
    std::deque<u32> pending;
};

TEST_F(Ov2WlChannelTest, SweepKeepsTheLowestChannelsAndEndsInState7) {
    const struct {
        u32 status;
        std::vector<u32> values; // by channel
        std::vector<u32> channels;
        u32 bestValue, bestChannels;
    } cases[] = {
        {0x0001, {50}, {1}, 50, 0x0001},
        {0x1041, {30, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0, 0, 30}, {1, 7, 13}, 30, 0x1041},
        {0x1041, {40, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0, 0, 35}, {1, 7, 13}, 30, 0x0040},
        {0x0006, {101, 150}, {2, 3}, 101, 0x0F00},               // nothing under 101: the set is not cleared
        {0x8001, std::vector<u32>(15, 60), {1, 16}, 60, 0x8001}, // bit 15 with others is a normal status
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        measured.clear();
        std::vector<u32> values = c.values;
        if (c.status == 0x8001) values.push_back(60);
        SetState(kWlReady);
        Put16(kLink + kWlChannel, 9);
        Put16(kLink + kWlBestChannels, 0x0F00);
        Returns(DrvStatusWord_routine.address, c.status);
        EXPECT_EQ(Call(Ov2WlMeasureStart_routine, {}).r0, 1u);
        EXPECT_EQ(Peek32(kLink + kWlSeed), SeedAtStart());
        EXPECT_EQ(Peek16(kLink + kWlChannel), 0u);
        EXPECT_EQ(State(), kWlBusy);
        Drive(values);
        EXPECT_EQ(measured, c.channels);
        EXPECT_EQ(State(), kWlMeasured);
        EXPECT_EQ(Peek16(kLink + kWlBestValue), c.bestValue);
        EXPECT_EQ(Peek16(kLink + kWlBestChannels), c.bestChannels);
    }
}

TEST_F(Ov2WlChannelTest, MeasurementFailures) {
    const struct {
        u32 status, answer, failingCode;
        bool failSecond;
        u32 start, result;
    } cases[] = {
        {0x8000, kWlAccepted, 0, false, 0, 3},  // driver not ready
        {0x0000, kWlAccepted, 0, false, 0, 22}, // no channel allowed; the sweep's 24 comes too late to count
        {0x0003, 5, 0, false, 0, 5},            // the first command refused: recorded
        {0x0003, kWlAccepted, 0, true, 1, 0},   // a later refusal: not recorded
        {0x0003, kWlAccepted, 0x44, false, 1, 0x44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " answer " << c.answer);
        pending.clear();
        SetState(kWlReady);
        Plant32(kLink + kWlResult, 0);
        Returns(DrvStatusWord_routine.address, c.status);
        commandAnswer = c.answer;
        EXPECT_EQ(Call(Ov2WlMeasureStart_routine, {}).r0, c.start);
        if (c.failSecond) commandAnswer = 6;
        Drive({20, 20}, c.failingCode);
        EXPECT_EQ(State(), kWlFailed);
        EXPECT_EQ(Result(), c.result);
    }
}

TEST_F(Ov2WlChannelTest, NextSkipsDisallowedChannelsAndAnswers24PastTheLast) {
    Returns(DrvStatusWord_routine.address, 0x0110); // channels 5 and 9
    EXPECT_EQ(Call(Ov2WlMeasureNext_routine, {1}).r0, kWlAccepted);
    EXPECT_EQ(Call(Ov2WlMeasureNext_routine, {6}).r0, kWlAccepted);
    EXPECT_EQ(Call(Ov2WlMeasureNext_routine, {10}).r0, 24u);
    EXPECT_EQ(Call(Ov2WlMeasureNext_routine, {17}).r0, 24u);
    EXPECT_EQ(measured, (std::vector<u32>{5, 9}));
    commandAnswer = 0x10005;
    EXPECT_EQ(Call(Ov2WlMeasureNext_routine, {0}).r0, 5u) << "the low half of the answer";
}

TEST_F(Ov2WlChannelTest, ChoiceAmongTiedChannelsFollowsTheGenerator) {
    for (u32 seed : {0u, 0x12345678u, 0xFFFFFFFFu, 0x80000055u, 7u}) {
        SCOPED_TRACE(seed);
        Plant32(kLink + kWlSeed, seed);
        const u32 next = seed * kFactorChoose + 12345;
        const u32 k = ((next & 0xFF) * 3) >> 8;
        EXPECT_EQ(Call(Ov2WlChannelChoose_routine, {0x1041}).r0, (std::vector<u32>{1, 7, 13})[k]);
        EXPECT_EQ(Peek32(kLink + kWlSeed), next);
    }
    Plant32(kLink + kWlSeed, 99);
    EXPECT_EQ(Call(Ov2WlChannelChoose_routine, {0}).r0, 0u);
    EXPECT_EQ(Call(Ov2WlChannelChoose_routine, {0x0040}).r0, 7u);
    EXPECT_EQ(Call(Ov2WlChannelChoose_routine, {0x18000}).r0, 16u) << "bits above 15 are not channels";
    EXPECT_EQ(Peek32(kLink + kWlSeed), 99u) << "a single channel draws nothing";
}

TEST_F(Ov2WlChannelTest, PickStoresTheChoiceAndMakesTheLinkReady) {
    SetState(kWlMeasured);
    Put16(kLink + kWlBestChannels, 0x0400);
    EXPECT_EQ(Call(Ov2WlChannelPick_routine, {}).r0, 11u);
    EXPECT_EQ(Peek16(kLink + kWlChannel), 11u);
    EXPECT_EQ(State(), kWlReady);
    EXPECT_EQ(OtherTraces(), (std::vector<Trace>{{0x0234B744, 11, 0}}));
    EXPECT_FALSE(Finishes(Ov2WlChannelPick_routine.address, {})) << "outside state 7 the system stops";
}

TEST_F(Ov2WlChannelTest, MeasuredValueIsTracedWithItsChannel) {
    SetState(kWlBusy);
    Put16(kLink + kWlBestValue, 101);
    Returns(DrvStatusWord_routine.address, 0x0004);
    Call(Ov2WlMeasureDone_routine, {Event(0, 0, 3, 77)});
    EXPECT_EQ(OtherTraces(), (std::vector<Trace>{{0x0234B6AC, 3, 77}}));
    EXPECT_EQ(State(), kWlMeasured);
    EXPECT_EQ(Peek16(kLink + kWlBestChannels), 0x0004u);
    Call(Ov2WlMeasureDone_routine, {Event(0, 0, 0x101, 77)});
    EXPECT_EQ(Peek16(kLink + kWlBestChannels), 0x0004u) << "a channel outside 1-16 adds no bit";
}

} // namespace
} // namespace link_channel_test
