// Audio output over SDL's dummy driver: frames move from the sound unit's
// ring into SDL's queue, the quarter-second cap holds, fast-forward drops.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/tests/spu_test_console.h"
#include "frontend/audio.h"

namespace audio_output_test {
namespace {

using namespace Tessarin;
using namespace Tessarin::testing;

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        nds = MakeSoundConsole();
        nds->spu.Write16(0x04000504, 0x200);
        StartChannel(*nds, 8, kPsg | kDuty(3) | kVol(100), 0, 0, 0, 0xFF00);
    }
    void TearDown() override {
        CloseAudioOutput(audio);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Opens the device and pauses it so SDL's thread does not drain the queue
    // while the test counts bytes.
    void OpenPaused() {
        ASSERT_TRUE(OpenAudioOutput(audio, nds->spu));
        SDL_PauseAudioDevice(audio.device, 1);
    }

    // Ten resampler blocks: about 1,877 frames.
    int MixSome() {
        for (int i = 0; i < 128 * 10; i++) nds->spu.MixSample(512);
        return nds->spu.OutputAvailable();
    }

    std::unique_ptr<SoundTestConsole> nds;
    AudioOutput audio;
};

TEST_F(AudioOutputTest, OpensQueuedStereo48kAndSetsTheSoundUnitRate) {
    nds->spu.SetOutputRate(22050);
    ASSERT_TRUE(OpenAudioOutput(audio, nds->spu));
    EXPECT_NE(audio.device, 0u);
    EXPECT_EQ(audio.obtained.freq, 48000);
    EXPECT_EQ(audio.obtained.format, AUDIO_S16LSB);
    EXPECT_EQ(audio.obtained.channels, 2);
    EXPECT_EQ(nds->spu.outputRate, 48000.0);
    EXPECT_EQ(nds->spu.ringCapacity, 2048);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PLAYING);
}

TEST_F(AudioOutputTest, FramesMoveFromTheRingToTheQueue) {
    OpenPaused();
    int waiting = MixSome();
    ASSERT_GT(waiting, 1800);
    PumpAudioOutput(audio, nds->spu, false);
    EXPECT_EQ(nds->spu.OutputAvailable(), 0);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device), u32(waiting) * 4);
}

TEST_F(AudioOutputTest, QueueCapDropsWholePasses) {
    OpenPaused();
    const u32 cap = u32(audio.obtained.freq);
    bool reachedCap = false;
    for (int pass = 0; pass < 20; pass++) {
        int waiting = MixSome();
        u32 before = SDL_GetQueuedAudioSize(audio.device);
        PumpAudioOutput(audio, nds->spu, false);
        u32 after = SDL_GetQueuedAudioSize(audio.device);
        EXPECT_EQ(nds->spu.OutputAvailable(), 0) << "the ring is emptied every pass";
        if (before < cap) {
            EXPECT_EQ(after, before + u32(waiting) * 4) << pass;
        } else {
            reachedCap = true;
            EXPECT_EQ(after, before) << "pass " << pass << " is dropped, not kept";
        }
        EXPECT_LT(after, cap + 2048 * 4);
    }
    EXPECT_TRUE(reachedCap);
}

TEST_F(AudioOutputTest, FastForwardDrainsWithoutQueueing) {
    OpenPaused();
    MixSome();
    PumpAudioOutput(audio, nds->spu, true);
    EXPECT_EQ(nds->spu.OutputAvailable(), 0) << "no stale sound once fast-forward ends";
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device), 0u);
    int waiting = MixSome();
    PumpAudioOutput(audio, nds->spu, false);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device), u32(waiting) * 4);
}

TEST_F(AudioOutputTest, WithoutADeviceTheProgramRunsSilently) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_FALSE(OpenAudioOutput(audio, nds->spu));
    EXPECT_EQ(audio.device, 0u);
    int waiting = MixSome();
    PumpAudioOutput(audio, nds->spu, false);
    EXPECT_EQ(nds->spu.OutputAvailable(), waiting) << "nothing reads the ring";
    for (int i = 0; i < 5; i++) MixSome();
    EXPECT_EQ(nds->spu.OutputAvailable(), nds->spu.ringCapacity - 1) << "it overflows harmlessly";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
}

} // namespace
} // namespace audio_output_test
