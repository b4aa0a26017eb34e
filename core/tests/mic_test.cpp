#include <gtest/gtest.h>

#include "core/nds.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace mic_test {
namespace {

// The sound unit advances the microphone by 1024 system cycles per sample
// period at the DS rate.
constexpr u32 kPeriod = 1024;

class MicTest : public ::testing::Test {
protected:
    void SetUp() override { nds = testing::MakeConsole(); }
    MicInput& Mic() { return nds->mic; }
    std::unique_ptr<NDS> nds;
};

TEST_F(MicTest, AbsentHostMicrophoneReadsSilence) {
    MicStart(Mic(), kMicUserTsc);
    for (int i = 0; i < 100; i++) MicAdvance(Mic(), kPeriod);
    EXPECT_EQ(MicCurrentSample(Mic()), 0);
    EXPECT_EQ(Mic().available, 0u);
}

TEST_F(MicTest, SamplesAreTakenEvery704Cycles) {
    MicStart(Mic(), kMicUserTsc);
    // 1024-cycle periods consume one or two 704-cycle samples; the remainder
    // carries over: 11 periods hold exactly 16 samples.
    const u32 expected[] = {320, 640, 256, 576, 192, 512, 128, 448, 64, 384, 0};
    for (u32 remainder : expected) {
        MicAdvance(Mic(), kPeriod);
        EXPECT_EQ(Mic().accumulator, remainder);
    }
}

TEST_F(MicTest, NoUserNoAccumulation) {
    MicAdvance(Mic(), 5000);
    EXPECT_EQ(Mic().accumulator, 0u);
    MicStart(Mic(), kMicUserTsc);
    MicAdvance(Mic(), 500);
    MicStop(Mic(), kMicUserTsc);
    MicAdvance(Mic(), 500);
    EXPECT_EQ(Mic().accumulator, 0u);
}

TEST_F(MicTest, TouchControllerUseTimesOutAfterTwoFrames) {
    MicStart(Mic(), kMicUserTsc);
    u32 periods = 0;
    while (Mic().activeUsers && periods < 5000) {
        MicAdvance(Mic(), kPeriod);
        periods++;
    }
    // Off on the first period whose idle time exceeds 1,120,379 cycles.
    EXPECT_EQ(periods, kMicIdleLimit / kPeriod + 1);

    // Conversions within two frames keep it on.
    MicStart(Mic(), kMicUserTsc);
    for (int frame = 0; frame < 10; frame++) {
        for (int i = 0; i < 1000; i++) MicAdvance(Mic(), kPeriod);
        MicStart(Mic(), kMicUserTsc);
        ASSERT_EQ(Mic().activeUsers, 1u << kMicUserTsc) << frame;
    }
}

TEST_F(MicTest, DsiUsersStayOnUntilStoppedWithAutoStop) {
    MicStart(Mic(), kMicUserI2S);
    for (int i = 0; i < 3000; i++) MicAdvance(Mic(), kPeriod);
    EXPECT_EQ(Mic().activeUsers, 1u << kMicUserI2S) << "no auto-stop bit, no time-out";

    MicStop(Mic(), kMicUserI2S);
    EXPECT_EQ(Mic().activeUsers, 1u << kMicUserI2S) << "stop needs the auto-stop bit";

    MicResetUser(Mic(), kMicUserI2S);
    MicStop(Mic(), kMicUserI2S);
    EXPECT_EQ(Mic().activeUsers, 0u);

    MicResetUser(Mic(), kMicUserDsp);
    EXPECT_EQ(Mic().autoStopMask, 0u) << "only active users are touched";
    MicStart(Mic(), 7);
    EXPECT_EQ(Mic().activeUsers, 0u) << "no such user";
}

TEST_F(MicTest, CurrentSampleOnlyWhileActive) {
    Mic().currentSample = 1234;
    EXPECT_EQ(MicCurrentSample(Mic()), 0);
    MicStart(Mic(), kMicUserDsp);
    EXPECT_EQ(MicCurrentSample(Mic()), 1234);
}

TEST_F(MicTest, ResetAndStopAllDropEveryUser) {
    MicStart(Mic(), kMicUserTsc);
    MicStart(Mic(), kMicUserDsp);
    MicStopAll(Mic());
    EXPECT_EQ(Mic().activeUsers, 0u);
    EXPECT_EQ(Mic().autoStopMask, 0u);

    MicStart(Mic(), kMicUserTsc);
    MicAdvance(Mic(), 1000);
    Mic().currentSample = 77;
    nds->Reset();
    EXPECT_EQ(Mic().activeUsers, 0u);
    EXPECT_EQ(Mic().accumulator, 0u);
    EXPECT_EQ(Mic().currentSample, 0);
    EXPECT_EQ(Mic().idleTimers[0], 0u);
}

TEST_F(MicTest, SavestateKeepsUsersAndTimers) {
    MicStart(Mic(), kMicUserTsc);
    MicStart(Mic(), kMicUserI2S);
    MicAdvance(Mic(), 3000);
    Mic().currentSample = -42;

    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 64));
    MicDoSavestate(Mic(), &save);
    SavestateFinish(&save);

    auto other = testing::MakeConsole();
    other->mic.available = 5;
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    MicDoSavestate(other->mic, &load);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(other->mic.activeUsers, Mic().activeUsers);
    EXPECT_EQ(other->mic.accumulator, Mic().accumulator);
    EXPECT_EQ(other->mic.currentSample, -42);
    EXPECT_EQ(other->mic.autoStopMask, Mic().autoStopMask);
    EXPECT_EQ(other->mic.idleTimers[1], Mic().idleTimers[1]);
    EXPECT_EQ(other->mic.available, 0u) << "the ring starts empty";
    SavestateDestroy(&save);
}

} // namespace
} // namespace mic_test
} // namespace Tessarin
