// The fade channels: both records started and stopped through the real fade
// service, channel 1 set at the start level its screen's settings word asks
// for, the channel-1 tail calls with their arguments and results, and the
// levels written to the settings words.
#include <vector>

#include "game/overlays/ov34/tests/small_mode_fixture.h"

namespace fades_test {
namespace {
using namespace ov34test;

constexpr u32 kSetATarget = 0x02101000, kSetB2Target = 0x02101010, kBusyTarget = 0x02101020;

class FadeChannelsTest : public SmallModeTest {
protected:
    void SetUp() override {
        SmallModeTest::SetUp();
        Plant32(0x022DC968, kSetATarget);
        Plant32(0x022DC984, kSetB2Target);
        Plant32(0x022DC9C4, kBusyTarget);
        Ov34Double(Ov34Fade0Reset_routine.address);
    }
    s32 Level(u32 record) { return static_cast<s16>(Peek16(record + kFadeLevel)); }
};

TEST_F(FadeChannelsTest, InitStartsBothChannelsThenResetsEach) {
    struct Case {
        u32 word1;
        s32 level1;
    } cases[] = {{0x100, 0x100}, {0xFFFFFF00, -0x100}, {0, 0x11}, {0x80, 0x11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word1);
        Fill(kChannel0, 0x80, 0xEE);
        Plant32(kSettings + 8, c.word1);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov34FadeInit_routine, {});
        // In the channels: what the two starts and channel 0's reset leave (their fields below).
        watch.ExpectChangesWithin({{kChannel0, kChannel0 + 0x80}, {kSettings, kSettings + 12}},
                                  watch.AsLeftWithin({{kChannel0, kChannel0 + 0x80}}));
        EXPECT_EQ(Peek32(kSettings + 8), c.word1) << "the settings are read only";
        for (u32 record : {kChannel0, kChannel1}) {
            EXPECT_EQ(Peek32(record + 0), 0u);
            EXPECT_EQ(Peek32(record + 4), 1u) << "shown once";
            EXPECT_EQ(Peek32(record + 28), 0u) << "an empty layer list";
        }
        EXPECT_EQ(Level(kChannel0), -0x100) << "start index 1 until the channel's own reset";
        EXPECT_EQ(Level(kChannel1), c.level1);
        EXPECT_EQ(CallsTo(Ov34Fade0Reset_routine.address).size(), 1u);
    }
}

TEST_F(FadeChannelsTest, StopPutsBothChannelsAtStartLevelZero) {
    PlantDistinct(kChannel0, 0x80, 1);
    Put16(kChannel0 + kFadeLevel, 0x40);
    Put16(kChannel1 + kFadeLevel, 0x50);
    Plant32(kChannel1 + 4, 3);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov34FadeStop_routine, {});
    // FadeStart(record, 0): effect 0, state 1, remaining and total 0, target
    // and level at start level 0; the layer list's links cut by the dissolve
    // (the head node's next word lies past the record: channel 1's first
    // word, and after channel 1 the end of the list).
    std::vector<fentest::ChangedBytes> changes;
    for (u32 record : {kChannel0, kChannel1})
        for (const fentest::ChangedBytes& c :
             {fentest::At32(record, 0), fentest::At32(record + 4, 1), fentest::ZerosAt(record + 8, 8),
              fentest::At16(record + 16, 0x11), fentest::At16(record + kFadeLevel, 0x11),
              fentest::At32(record + 60, 0), fentest::At32(record + 64, 0)})
            changes.push_back(c);
    watch.ExpectChanges(changes);
}

TEST_F(FadeChannelsTest, ChannelOneStartsAndItsBusyTestAreTailCalls) {
    struct Case {
        const char* name;
        const fen::Routine& routine;
        u32 target;
        u32 r0, r1, r2; // what the target receives
    } cases[] = {
        {"kind A", Ov34Fade1SetA_routine, kSetATarget, kChannel1, 30, 0xAAAA},
        {"kind B mode 2", Ov34Fade1SetB2_routine, kSetB2Target, kChannel1, 2, 30},
        {"busy", Ov34Fade1Busy_routine, kBusyTarget, kChannel1, 30, 0xAAAA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Returns(c.target, 0x77);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = Call(c.routine, {30, 30, 0xAAAA});
        watch.ExpectUnchanged(); // a tail call, nothing stored on the way
        EXPECT_EQ(out.r0, 0x77u) << "the target's result";
        const auto calls = CallsTo(c.target);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, c.r0);
        EXPECT_EQ(calls[0].r1, c.r1);
        EXPECT_EQ(calls[0].r2, c.r2);
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the target returns to our caller";
    }
}

TEST_F(FadeChannelsTest, ApplyWritesTheLevelToItsScreensWord) {
    PlantDistinct(kSettings, 12, 2);
    Plant32(kSettings + 4, 0x5555), Plant32(kSettings + 8, 0x6666);
    for (auto [routine, word] : {std::pair{&Ov34Fade0Apply_routine, 0u}, {&Ov34Fade1Apply_routine, 1u}}) {
        SCOPED_TRACE(word);
        fentest::MemoryWatch watch = WatchMemory();
        Call(*routine, {0xFFFFFF00 + word});
        watch.ExpectChanges({fentest::At32(kSettings + 4 + 4 * word, 0xFFFFFF00 + word)});
    }
}

} // namespace
} // namespace fades_test
