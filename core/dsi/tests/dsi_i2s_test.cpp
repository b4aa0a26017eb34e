#include <gtest/gtest.h>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsi_i2s_test {
namespace {

using dsi_test::MakeDsi;

constexpr u16 kEnable = 0x8000, kMute = 0x4000, kFast = 0x2000;

std::pair<s16, s16> Mix(DSi& d, s16 left, s16 right) {
    d.I2S.MixSample(&left, &right);
    return {left, right};
}

TEST(DsiI2s, MixRatioAgainstTheSilentDsp) {
    struct Case {
        u16 control;
        s16 left, right;
    };
    // Without a DSP back end the DSP's half is silence: r/8 of the sound unit.
    const Case cases[] = {
        {kEnable | 8, 8000, -8000}, {kEnable | 15, 8000, -8000}, {kEnable | 3, 3000, -3000},
        {kEnable | 0, 0, 0},        {kEnable | kMute | 8, 0, 0}, {0x0008, 0, 0},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        d->I2S.SoundExtControl = c.control;
        auto [l, r] = Mix(*d, 8000, -8000);
        EXPECT_EQ(l, c.left) << std::hex << c.control;
        EXPECT_EQ(r, c.right) << std::hex << c.control;
    }
}

TEST(DsiI2s, TheSoundUnitsOutputGoesThroughTheMix) {
    auto d = MakeDsi();
    d->spu.SetPowerCnt(1);
    d->spu.SetApplyBias(true);
    d->spu.SetBias(0x300); // a steady level without any channel
    d->spu.SetDegrade10Bit(false);
    s16 left = 0, right = 0;
    d->spu.MixSample(1, &left, &right);
    EXPECT_EQ(left, 0) << "the unit is off after reset";
    d->I2S.SoundExtControl = kEnable | 4;
    d->spu.MixSample(1, &left, &right);
    EXPECT_EQ(left, 0x4000 * 4 / 8);
    EXPECT_EQ(right, 0x4000 * 4 / 8);
}

TEST(DsiI2s, SoundRateFollowsBit13UnlessRunning) {
    auto d = MakeDsi();
    std::string log = testing::Logged([&] { d->ARM7IOWrite16(0x04004700, kFast); });
    EXPECT_NE(log.find("Changed I2S frequency to 47605Hz"), std::string::npos);
    EXPECT_EQ(d->spu.samplePeriod, 704u);
    d->ARM7IOWrite16(0x04004700, kEnable | kFast | 0x0F);
    log = testing::Logged([&] { d->ARM7IOWrite16(0x04004700, kEnable); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(d->ARM7IORead16(0x04004700), kEnable | kFast);
    EXPECT_EQ(d->spu.samplePeriod, 704u);
    // Byte writes land in their lane.
    d->ARM7IOWrite8(0x04004701, 0x00);
    d->ARM7IOWrite8(0x04004700, 0x05);
    EXPECT_EQ(d->ARM7IORead8(0x04004700), 0x05u);
    EXPECT_EQ(d->ARM7IORead8(0x04004701), 0x20u);
    d->ARM7IOWrite16(0x04004700, 0);
    EXPECT_EQ(d->spu.samplePeriod, 1024u);
}

// Microphone samples taken per output sample, by format and divider.
TEST(DsiI2s, MicrophoneFormatsAndDividers) {
    struct Case {
        const char* what;
        u16 control;
        u32 samples; // output samples mixed
        u32 words;   // FIFO words expected
    };
    const Case cases[] = {
        {"format 0: one word per sample", kEnable | 0x0, 5, 5},
        {"format 0, divider 2: every third", kEnable | 0x8, 9, 3},
        {"format 1: two samples a word", kEnable | 0x1, 6, 3},
        {"format 2, divider 3: every fourth sample, two a word", kEnable | 0xE, 16, 2},
        {"format 3: nothing", kEnable | 0x3, 8, 0},
        {"off: nothing", 0x0000, 8, 0},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        d->I2S.SoundExtControl = kEnable | 8;
        d->ARM7IOWrite16(0x04004600, c.control & 0x7FFF);
        d->ARM7IOWrite16(0x04004600, c.control);
        for (u32 i = 0; i < c.samples; i++) Mix(*d, 0, 0);
        EXPECT_EQ(d->I2S.MicFifo.Level(), c.words) << c.what;
    }
    // With the unit off the FIFO gets nothing even while sampling is on.
    auto d = MakeDsi();
    d->ARM7IOWrite16(0x04004600, kEnable);
    for (int i = 0; i < 4; i++) Mix(*d, 0, 0);
    EXPECT_EQ(d->I2S.MicFifo.Level(), 0u);
}

TEST(DsiI2s, PairedSamplesPutTheFirstLow) {
    auto d = MakeDsi();
    d->I2S.MicControl = kEnable | 1;
    d->I2S.PushMicSample(0x1111);
    d->I2S.PushMicSample(0x2222);
    EXPECT_EQ(d->ARM7IORead32(0x04004604), 0x22221111u);
    d->I2S.MicControl = kEnable;
    d->I2S.PushMicSample(-2);
    EXPECT_EQ(d->ARM7IORead16(0x04004606), 0xFFFEu);
}

TEST(DsiI2s, DataReadsAndTheEmptyFifo) {
    auto d = MakeDsi();
    for (u32 w : {0x11112222u, 0x33334444u, 0x55556666u}) d->I2S.MicFifo.Push(w);
    EXPECT_EQ(d->ARM7IORead16(0x04004604), 0x2222u);
    // A read at 0x04004606 takes a word of its own.
    EXPECT_EQ(d->ARM7IORead16(0x04004606), 0x3333u);
    EXPECT_EQ(d->ARM7IORead8(0x04004607), 0x55u);
    // Empty: the last word read comes again.
    EXPECT_EQ(d->ARM7IORead32(0x04004604), 0x55556666u);
    EXPECT_EQ(d->ARM7IORead32(0x04004604), 0x55556666u);
    EXPECT_EQ(d->ARM7IORead16(0x04004600) & 0x0700, 0x0100u);
}

TEST(DsiI2s, HalfFullStartsNewDmaAndOverrunStops) {
    auto d = MakeDsi();
    d->ARM7IOWrite16(0x04004600, kEnable | 0x6000);
    d->IF2 = 0;
    // An ARM7 channel waiting for the microphone.
    d->Ndma[4].SourceReg = 0x04004604;
    d->Ndma[4].DestReg = 0x02100000;
    d->Ndma[4].TotalWordsReg = 8;
    d->Ndma[4].BlockWordsReg = 8;
    d->Ndma[4].WriteControl(0x80000000 | (0x0Cu << 24) | (2u << 13));
    for (int i = 0; i < 7; i++) d->I2S.PushMicSample(s16(i));
    EXPECT_FALSE(d->Ndma[4].IsRunning());
    d->I2S.PushMicSample(7);
    EXPECT_TRUE(d->Ndma[4].IsRunning());
    EXPECT_EQ(d->IF2, 1u << 14);
    EXPECT_EQ(d->ARM7IORead16(0x04004600) & 0x0300, 0x0200u);

    // Sixteen words fill it; the next sample overruns and sampling stops.
    for (int i = 8; i < 16; i++) d->I2S.PushMicSample(s16(i));
    d->IF2 = 0;
    d->I2S.PushMicSample(16);
    EXPECT_EQ(d->ARM7IORead16(0x04004600) & 0x0C00, 0x0C00u);
    EXPECT_EQ(d->IF2, 1u << 14);
    // Clearing works only while sampling is off, and clears the overrun.
    d->ARM7IOWrite16(0x04004600, kEnable | 0x1000);
    EXPECT_EQ(d->I2S.MicFifo.Level(), 16u);
    d->ARM7IOWrite16(0x04004600, 0);
    d->ARM7IOWrite16(0x04004600, 0x1000);
    EXPECT_EQ(d->I2S.MicFifo.Level(), 0u);
    EXPECT_EQ(d->ARM7IORead16(0x04004600), 0x0100u);
}

} // namespace
} // namespace dsi_i2s_test
} // namespace Tessarin
