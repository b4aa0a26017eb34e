// The channel measurement sweep over overlay 0's real driver: each
// measurement goes out as a command-30 request block, and the ARM7's end
// answers the blocks afterwards, as the driver does, through the real reply
// handler that runs the completion; the channel choice against a host model
// of the game's generator.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace link_channel_test {
namespace {
using namespace ov02test;

class Ov2WlChannelTest : public Ov2WlDriverTest {
protected:
    static constexpr u32 kMac = 0x02101C00, kSeedGlobal = 0x02101C10, kDoneWord = 0x0234B5D4;
    static constexpr u32 kFactorStart = 1103515245, kFactorChoose = 69069, kGlobal = 0x1234;
    // The driver state in which it takes a measurement.
    static constexpr u32 kDriverIdle = 2;
    void SetUp() override {
        Ov2WlDriverTest::SetUp();
        // SysFixedBytes6Copy copies the hardware address through the byte copy.
        Plant32(0x0207BA04, kMac), Plant32(0x0207BA00, SysByteCopy_routine.address);
        for (u32 i = 0; i < 6; i++) Put8(kMac + i, 0x11 * (i + 1)); // 11 22 33 44 55 66
        Plant32(0x0234B530, kSeedGlobal), Plant32(kSeedGlobal, kGlobal);
        Plant32(0x0234B538, kFactorStart), Plant32(0x0234B82C, kFactorChoose);
        Plant32(kDoneWord, Ov2WlMeasureDone_routine.address);
        SetDriverState(kDriverIdle);
    }
    // The channel status word the driver keeps (its allowed-channel mask).
    void Status(u32 mask) { Put16(Rig::kStatusWord, mask); }
    // The measurements sent since the last look: the channel of each, with the
    // request's fixed words checked (the image of five halfwords: command,
    // 3, 17, the channel, 30).
    std::vector<u32> Sent() {
        std::vector<u32> channels;
        for (u32 block : Requests()) {
            EXPECT_EQ(Command(block), 30u);
            EXPECT_EQ(Peek16(block + 4), 17u);
            EXPECT_EQ(Peek16(block + 8), 30u);
            channels.push_back(Peek16(block + 6));
            pending.push_back(block);
        }
        measured.insert(measured.end(), channels.begin(), channels.end());
        return channels;
    }
    // The ARM7 answers the queued measurements: channel c measures
    // values[c - 1] (the event's code and value words), with `failingCode`
    // as the result; each completion may send the next.
    void Drive(const std::vector<u32>& values, u32 failingCode = 0, const std::function<void()>& between = {}) {
        Sent();
        while (!pending.empty()) {
            const u32 block = pending.front();
            pending.pop_front();
            const u32 c = Peek16(block + 6);
            Put16(block + kWlEvCode, c);
            Put16(block + kWlEvValue, c - 1 < values.size() ? values[c - 1] : 200);
            if (between) between();
            Answer(block, failingCode);
            Sent();
        }
    }
    static u32 SeedAtStart() { return (0x2211 + kGlobal + 0x4433 + 0x6655) * kFactorStart + 12345; }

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
        Status(c.status);
        Put16(kLink + kWlBestValue, 0x5A5A);
        {
            // The seed, the channel and best value (halfwords, the best channels kept), busy; the
            // first measurement is the driver's.
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Ov2WlMeasureStart_routine, {}).r0, 1u);
            watch.ExpectChanges(DriverAsLeft(watch) +
                                std::vector{At32(kLink + kWlSeed, SeedAtStart()), At16(kLink + kWlChannel, 0),
                                            At16(kLink + kWlBestValue, 101), At32(kLink + kWlState, kWlBusy)});
        }
        Drive(values);
        EXPECT_EQ(measured, c.channels);
        EXPECT_EQ(State(), kWlMeasured);
        EXPECT_EQ(Peek16(kLink + kWlBestValue), c.bestValue);
        EXPECT_EQ(Peek16(kLink + kWlBestChannels), c.bestChannels);
    }
}

TEST_F(Ov2WlChannelTest, MeasurementFailures) {
    const struct {
        const char* what;
        u32 status, driverState, failingCode;
        bool failSecond;
        u32 start, result;
    } cases[] = {
        {"driver not ready", 0x8000, kDriverIdle, 0, false, 0, 3},
        // The sweep's 24 comes too late to count.
        {"no channel allowed", 0x0000, kDriverIdle, 0, false, 0, 22},
        {"the first command refused: recorded", 0x0003, 0, 0, false, 0, 3},
        {"a later refusal: not recorded", 0x0003, kDriverIdle, 0, true, 1, 0},
        // A code past 0x7FFF is recorded as the halfword it is.
        {"a failed measurement", 0x0003, kDriverIdle, 0x8144, false, 1, 0x8144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pending.clear();
        SetState(kWlReady);
        Plant32(kLink + kWlResult, 0);
        Status(c.status);
        SetDriverState(c.driverState);
        {
            // Refused at once: the code and the failed state over the busy one.
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Ov2WlMeasureStart_routine, {}).r0, c.start);
            std::vector<ChangedBytes> rows{At32(kLink + kWlSeed, SeedAtStart()), At16(kLink + kWlChannel, 0),
                                           At16(kLink + kWlBestValue, 101)};
            rows =
                rows + (c.start ? std::vector{At32(kLink + kWlState, kWlBusy)}
                                : std::vector{At32(kLink + kWlState, kWlFailed), At32(kLink + kWlResult, c.result)});
            watch.ExpectChanges(DriverAsLeft(watch) + rows);
        }
        // A later refusal: the driver has left its idle state when the next command comes.
        Drive({20, 20}, c.failingCode, [&] {
            if (c.failSecond) SetDriverState(0);
        });
        EXPECT_EQ(State(), kWlFailed);
        EXPECT_EQ(Result(), c.result);
    }
}

TEST_F(Ov2WlChannelTest, NextSkipsDisallowedChannelsAndAnswers24PastTheLast) {
    Status(0xC110); // channels 5, 9, 15 and 16, the last
    // Only the driver's request blocks change: the link record is the completion's.
    const auto next = [&](u32 from) {
        MemoryWatch watch = WatchMemory();
        const u32 answer = Call(Ov2WlMeasureNext_routine, {from}).r0;
        watch.ExpectChanges(DriverAsLeft(watch));
        return answer;
    };
    EXPECT_EQ(next(1), kWlAccepted);
    EXPECT_EQ(next(6), kWlAccepted);
    EXPECT_EQ(next(16), kWlAccepted);
    EXPECT_EQ(Sent(), (std::vector<u32>{5, 9, 16}));
    Status(0x0110);
    EXPECT_EQ(next(10), 24u);
    EXPECT_EQ(next(17), 24u);
    EXPECT_TRUE(Sent().empty());
    SetDriverState(0);
    EXPECT_EQ(next(0), 3u) << "the driver's refusal is the answer";
    EXPECT_TRUE(Sent().empty());
}

// The completion takes the low half of the command's answer: a value with
// high bits, which the real driver never gives, comes from a double on the
// command's contract (the callback, 3, 17, the channel, and 30 on the stack).
TEST_F(Ov2WlChannelTest, NextAnswersTheLowHalfOfTheCommandsAnswer) {
    Status(0x0001);
    Fake(DrvCmdSend30_routine.address, [](u32* r) {
        EXPECT_EQ(r[0], Ov2WlMeasureDone_routine.address);
        EXPECT_EQ(std::vector<u32>({r[1], r[2], r[3], fen::StackArg(0)}), (std::vector<u32>{3, 17, 1, 30}));
        return 0x10005u;
    });
    EXPECT_EQ(CallChanging(Ov2WlMeasureNext_routine, {0}, {}), 5u);
}

TEST_F(Ov2WlChannelTest, ChoiceAmongTiedChannelsFollowsTheGenerator) {
    for (u32 seed : {0u, 0x12345678u, 0xFFFFFFFFu, 0x80000055u, 7u}) {
        SCOPED_TRACE(seed);
        Plant32(kLink + kWlSeed, seed);
        const u32 next = seed * kFactorChoose + 12345;
        const u32 k = ((next & 0xFF) * 3) >> 8;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlChannelChoose_routine, {0x1041}).r0, (std::vector<u32>{1, 7, 13})[k]);
        watch.ExpectStores({{kLink + kWlSeed, 4, next}}); // the seed stepped, nothing else
    }
    Plant32(kLink + kWlSeed, 99);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2WlChannelChoose_routine, {0}).r0, 0u);
    EXPECT_EQ(Call(Ov2WlChannelChoose_routine, {0x0040}).r0, 7u);
    EXPECT_EQ(Call(Ov2WlChannelChoose_routine, {0x18000}).r0, 16u) << "bits above 15 are not channels";
    watch.ExpectUnchanged(); // a single channel draws nothing
}

TEST_F(Ov2WlChannelTest, PickStoresTheChoiceAndMakesTheLinkReady) {
    SetState(kWlMeasured);
    Put16(kLink + kWlBestChannels, 0x0400);
    Put16(kLink + kWlChannel, 0xA5A5);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlChannelPick_routine, {}).r0, 11u);
        watch.ExpectChanges({fentest::At32(kLink + kWlState, kWlReady), fentest::At16(kLink + kWlChannel, 11)});
    }
    EXPECT_EQ(OtherTraces(), (std::vector<Trace>{{0x0234B744, 11, 0}}));
    EXPECT_FALSE(Finishes(Ov2WlChannelPick_routine.address, {})) << "outside state 7 the system stops";
}

TEST_F(Ov2WlChannelTest, MeasuredValueIsTracedWithItsChannel) {
    SetState(kWlBusy);
    // Values compare unsigned: a best value past 0x7FFF is still the higher one.
    Put16(kLink + kWlBestValue, 0x9101);
    Put16(kLink + kWlBestChannels, 0x0F00);
    Status(0x0004);
    const u32 event = Event(0, 0, 3, 0x1277);
    {
        // A lower value: it and its channel's bit alone kept; no channel after
        // 3 is allowed, so the sweep ends.
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov2WlMeasureDone_routine, {event});
        watch.ExpectChanges({fentest::At16(kLink + kWlBestValue, 0x1277),
                             fentest::At16(kLink + kWlBestChannels, 0x0004),
                             fentest::At32(kLink + kWlState, kWlMeasured)});
    }
    EXPECT_EQ(OtherTraces(), (std::vector<Trace>{{0x0234B6AC, 3, 0x1277}}));
    {
        // A measured value past 0x7FFF is higher: nothing kept.
        SetState(kWlBusy);
        const u32 higher = Event(0, 0, 3, 0x9000);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov2WlMeasureDone_routine, {higher});
        watch.ExpectChanges({fentest::At32(kLink + kWlState, kWlMeasured)});
    }
    const u32 outside = Event(0, 0, 0x101, 0x1277);
    SetState(kWlBusy);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov2WlMeasureDone_routine, {outside});
    // The same value: a channel outside 1-16 adds no bit to the mask stored back.
    watch.ExpectChanges(
        {fentest::At16(kLink + kWlBestChannels, 0x0004), fentest::At32(kLink + kWlState, kWlMeasured)});
}

} // namespace
} // namespace link_channel_test
