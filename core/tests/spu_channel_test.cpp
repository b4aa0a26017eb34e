// Sound unit channels: sample formats, loop modes and the start-up delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/spu_tables.h"
#include "core/tests/spu_test_console.h"

namespace Tessarin {
namespace spu_channel_test {
namespace {

using namespace testing;

constexpr u32 kData = 0x02000000;

// Runs `steps` mix steps and returns channel n's current sample after each.
std::vector<s16> CurrentSamples(SoundTestConsole& nds, u32 n, int steps) {
    std::vector<s16> out;
    for (int i = 0; i < steps; i++) {
        nds.spu.MixSample(512);
        out.push_back(nds.spu.channels[n].currentSample);
    }
    return out;
}

// IMA-ADPCM as the standard defines it, with the console's clamp at +-32767.
struct ImaDecoder {
    s32 value, index;
    s16 Decode(u8 nibble) {
        s32 step = kAdpcmStepTable[index];
        s32 diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        value += (nibble & 8) ? -diff : diff;
        value = std::clamp(value, -32767, 32767);
        static const int kIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
        index = std::clamp(index + kIndexStep[nibble], 0, 88);
        return s16(value);
    }
};

TEST(SpuTables, AdpcmStepsAreTheImaTable) {
    EXPECT_EQ(kAdpcmStepTable[0], 7);
    EXPECT_EQ(kAdpcmStepTable[1], 8);
    EXPECT_EQ(kAdpcmStepTable[44], 494);
    EXPECT_EQ(kAdpcmStepTable[88], 32767);
    // Each step is about 10% above the one before.
    for (int i = 30; i < 89; i++) {
        double ratio = double(kAdpcmStepTable[i]) / kAdpcmStepTable[i - 1];
        EXPECT_NEAR(ratio, 1.1, 0.015) << i;
    }
}

TEST(SpuTables, InterpolationTables) {
    const SoundTables& t = kSoundTables;
    EXPECT_EQ(t.cosine[0], 0);
    EXPECT_EQ(t.cosine[85], 4096);
    EXPECT_EQ(t.cosine[170], 12288);
    EXPECT_EQ(t.cosine[255], 16384);
    for (int i = 1; i < 256; i++) EXPECT_GE(t.cosine[i], t.cosine[i - 1]) << i;

    const s16 cubicRows[][5] = {{0, 0, 16384, 0, 0},
                                {1, -64, 16384, 64, 0},
                                {2, -126, 16382, 129, -1},
                                {128, -2048, 10240, 10240, -2048},
                                {255, 0, 64, 16384, -64}};
    for (const auto& r : cubicRows)
        for (int k = 0; k < 4; k++) EXPECT_EQ(t.cubic[r[0]][k], r[k + 1]) << "row " << r[0];
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(t.cubic[i][0] + t.cubic[i][1] + t.cubic[i][2] + t.cubic[i][3], 16384) << i;
        double u = i / 256.0;
        EXPECT_NEAR(t.cubic[i][1], 16384 * (1 - 2 * u * u + u * u * u), 1.0) << i;
    }

    // The S-DSP table rises from 0 to 1305, and its four taps for any phase
    // add up to about 2048.
    EXPECT_EQ(kGaussianTable[0], 0);
    EXPECT_EQ(kGaussianTable[511], 1305);
    for (int i = 1; i < 512; i++) EXPECT_GE(kGaussianTable[i], kGaussianTable[i - 1]) << i;
    for (int i = 0; i < 256; i++) {
        int sum = kGaussianTable[i] + kGaussianTable[255 - i] + kGaussianTable[256 + i] + kGaussianTable[511 - i];
        EXPECT_NEAR(sum, 2048, 1) << i;
    }
}

TEST(SpuChannel, AdpcmDecodesAKnownBlock) {
    auto nds = MakeSoundConsole();
    const s16 startValue = -1234;
    const u8 startIndex = 30;
    const std::vector<u8> bytes = {0x17, 0x80, 0xF3, 0x4C, 0x08, 0x77, 0x9A, 0xE1,
                                   0x25, 0x63, 0xBD, 0x00, 0xFF, 0x42, 0x81, 0x3E};
    nds->Poke16(kData, u16(startValue));
    nds->Poke16(kData + 2, startIndex);
    for (size_t i = 0; i < bytes.size(); i++) nds->Poke8(kData + 4 + u32(i), bytes[i]);

    StartChannel(*nds, 0, kAdpcm | kOneShot | kVol(127), kData, 0, 5);
    std::vector<s16> got = CurrentSamples(*nds, 0, 10 + 32);

    // The header arrives on the third timer overflow, the first nibble on the
    // eleventh; the current sample does not move before that.
    for (int i = 0; i < 10; i++) EXPECT_EQ(got[i], 0) << "overflow " << i + 1;
    ImaDecoder ref{startValue, startIndex};
    for (size_t i = 0; i < 32; i++) {
        u8 nibble = (bytes[i / 2] >> (4 * (i & 1))) & 0xF;
        EXPECT_EQ(got[10 + i], ref.Decode(nibble)) << "nibble " << i;
    }
}

TEST(SpuChannel, AdpcmLoopRepeatsFromTheLoopPoint) {
    auto nds = MakeSoundConsole();
    nds->Poke16(kData, 100);
    nds->Poke16(kData + 2, 10);
    for (u32 i = 0; i < 12; i++) nds->Poke8(kData + 4 + i, u8(0x3B + 37 * i));
    // Loop start is word 2 (byte 8): the part after it repeats.
    StartChannel(*nds, 0, kAdpcm | kLoop | kVol(127), kData, 2, 2);
    std::vector<s16> got = CurrentSamples(*nds, 0, 10 + 24 + 40);
    // Nibble positions 8-31 play first; the step that meets the end restores
    // the value held after the loop point's first nibble (position 16), so from
    // then on the 16 nibbles of the loop repeat.
    const int firstPass = 10 + 24;
    for (int i = firstPass; i < int(got.size()); i++) EXPECT_EQ(got[i], got[i - 16]) << i;
    EXPECT_NE(got[firstPass - 1], got[firstPass]) << "the data does not repeat by itself";
    EXPECT_TRUE(nds->spu.channels[0].cnt & kStart);
}

TEST(SpuChannel, AdpcmDecrementStopsAtMinus32767) {
    auto nds = MakeSoundConsole();
    nds->Poke16(kData, u16(s16(-32700)));
    nds->Poke16(kData + 2, 88);
    for (u32 i = 0; i < 12; i++) nds->Poke8(kData + 4 + i, 0xFF);
    StartChannel(*nds, 0, kAdpcm | kOneShot | kVol(127), kData, 0, 4);
    std::vector<s16> got = CurrentSamples(*nds, 0, 14);
    for (int i = 10; i < 14; i++) EXPECT_EQ(got[i], -32767) << i;
}

TEST(SpuChannel, PcmFormatsStartLateAndEndOrLoop) {
    struct Case {
        const char* name;
        u32 format, repeat;
        std::vector<s16> expected; // current sample after each overflow
        bool runningAfter;
    };
    // Data: PCM8 bytes 0x10, 0x20, ... ; PCM16 halfwords 0x1000, 0x2000, ...
    // Loop start 4 bytes, length 12 bytes (16 bytes in total).
    const Case cases[] = {
        {"pcm8 one-shot",
         kPcm8,
         kOneShot,
         {0, 0, 0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000, -0x8000, -0x7000, -0x6000, -0x5000, -0x4000,
          -0x3000, -0x2000, -0x1000, 0, 0},
         false},
        {"pcm8 loop",
         kPcm8,
         kLoop,
         {0,       0,       0x1000,  0x2000,  0x3000,  0x4000,  0x5000, 0x6000, 0x7000, -0x8000, -0x7000,
          -0x6000, -0x5000, -0x4000, -0x3000, -0x2000, -0x1000, 0,      0x5000, 0x6000, 0x7000},
         true},
        {"pcm16 one-shot",
         kPcm16,
         kOneShot,
         {0, 0, 0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000, -0x8000, 0, 0},
         false},
        {"pcm16 loop",
         kPcm16,
         kLoop,
         {0, 0, 0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000, -0x8000, 0x3000, 0x4000, 0x5000},
         true},
    };
    for (const Case& c : cases) {
        auto nds = MakeSoundConsole();
        for (u32 i = 0; i < 16; i++) nds->Poke8(kData + i, u8(0x10 * (i + 1)));
        for (u32 i = 0; i < 8; i++) nds->Poke16(kData + 0x100 + 2 * i, u16(0x1000 * (i + 1)));
        u32 addr = c.format == kPcm8 ? kData : kData + 0x100;
        StartChannel(*nds, 0, c.format | c.repeat | kVol(127), addr, 1, 3);
        std::vector<s16> got = CurrentSamples(*nds, 0, int(c.expected.size()));
        EXPECT_EQ(got, c.expected) << c.name;
        u32 cnt = nds->spu.Read32(SoundCntAddr(0));
        EXPECT_EQ((cnt & kStart) != 0, c.runningAfter) << c.name;
        if (!c.runningAfter) {
            EXPECT_EQ(cnt & kLoop, 0u) << c.name;
            EXPECT_EQ(nds->spu.channels[0].Run(512), 0) << c.name << ": a finished channel is silent";
        }
    }
}

TEST(SpuChannel, ShortOrLowSamplesReadAsSilence) {
    auto nds = MakeSoundConsole();
    // Under 16 bytes of sample data: the channel does not play at all.
    nds->Poke8(kData, 0x40);
    StartChannel(*nds, 0, kPcm8 | kLoop | kVol(127), kData, 0, 3);
    EXPECT_EQ(CurrentSamples(*nds, 0, 4), (std::vector<s16>{0, 0, 0, 0}));
    EXPECT_EQ(nds->spu.channels[0].keyOn, 1) << "nothing advances, not even the start";

    // Addresses below 0x4000 give zeros instead of bus reads.
    nds->memory[0x100] = 0x40;
    StartChannel(*nds, 1, kPcm8 | kLoop | kVol(127), 0x100, 0, 4);
    EXPECT_EQ(CurrentSamples(*nds, 1, 4), (std::vector<s16>{0, 0, 0, 0}));
}

TEST(SpuChannel, PsgDutyCycles) {
    for (u32 n = 8; n < 14; n++) {
        for (u32 duty = 0; duty < 8; duty++) {
            auto nds = MakeSoundConsole();
            StartChannel(*nds, n, kPsg | kDuty(duty) | kVol(127), 0, 0, 0);
            std::vector<s16> got = CurrentSamples(*nds, n, 16);
            int high = int(std::count(got.begin(), got.begin() + 8, 32767));
            int low = int(std::count(got.begin(), got.begin() + 8, -32767));
            EXPECT_EQ(high, duty == 7 ? 0 : int(duty) + 1) << "channel " << n << " duty " << duty;
            EXPECT_EQ(high + low, 8);
            // The first step is position 0, the high part comes last.
            EXPECT_EQ(got[0], -32767);
            if (duty < 7) {
                EXPECT_EQ(got[7], 32767);
            }
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + 8, got.begin() + 8)) << "period of 8";
        }
    }
}

TEST(SpuChannel, PsgOnChannelsZeroToSevenIsSilent) {
    auto nds = MakeSoundConsole();
    StartChannel(*nds, 2, kPsg | kDuty(3) | kVol(127), 0, 0, 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(nds->spu.channels[2].Run(512), 0);
}

TEST(SpuChannel, NoiseIsTheFifteenBitSequence) {
    for (u32 n : {14u, 15u}) {
        auto nds = MakeSoundConsole();
        StartChannel(*nds, n, kPsg | kVol(127), 0, 0, 0);
        std::vector<s16> got = CurrentSamples(*nds, n, 2 * 32767 + 10);

        // Independent model: a Galois LFSR seeded with all ones.
        u32 lfsr = 0x7FFF;
        for (size_t i = 0; i < got.size(); i++) {
            bool out = lfsr & 1;
            lfsr = out ? (lfsr >> 1) ^ 0x6000 : lfsr >> 1;
            ASSERT_EQ(got[i], out ? -32767 : 32767) << "channel " << n << " step " << i;
        }
        // A maximal-length 15-bit sequence: period 32767 and not shorter.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 32767, got.begin() + 32767));
        std::set<std::vector<s16>> windows;
        for (size_t i = 0; i < 32767; i++) windows.insert(std::vector<s16>(got.begin() + i, got.begin() + i + 15));
        EXPECT_EQ(windows.size(), 32767u) << "every 15-step window differs";
    }
}

TEST(SpuChannel, InterpolationBlendsBetweenSamples) {
    struct Case {
        SoundInterpolation mode;
        s32 halfway; // sample half-way from 0x1000 to 0x2000, before volume
    };
    const Case cases[] = {
        {Interp_None, 0x2000},
        {Interp_Linear, (0x2000 * 128 + 0x1000 * 127) >> 8},
        {Interp_Cosine, (0x2000 * kSoundTables.cosine[128] + 0x1000 * kSoundTables.cosine[127]) >> 14},
        // Cubic with a = -1 at t = 1/2 weighs (0, 0, 0x1000, 0x2000) by
        // (-1/8, 5/8, 5/8, -1/8).
        {Interp_Cubic, 0x1000 * 5 / 8 - 0x2000 / 8},
        // Gaussian: halved samples 0x800 and 0x1000 weighed by G[384] and G[128].
        {Interp_Gaussian, (969 * 0x800 >> 10) + (58 * 0x1000 >> 10)},
    };
    for (const Case& c : cases) {
        auto nds = MakeSoundConsole();
        nds->spu.SetInterpolation(c.mode);
        for (u32 i = 0; i < 16; i++) nds->Poke16(kData + 2 * i, u16(0x1000 * (i + 1)));
        // One sample every two mix steps.
        StartChannel(*nds, 0, kPcm16 | kLoop | kVol(127), kData, 0, 8, 0x10000 - 1024);
        SoundChannel& ch = nds->spu.channels[0];
        s32 out = 0;
        // Overflows 1-3 reach the first sample; keep stepping until the second
        // sample has just arrived, then half a sample later.
        for (int i = 0; i < 8; i++) out = ch.Run(512);
        ASSERT_EQ(ch.currentSample, 0x2000) << c.mode;
        out = ch.Run(512);
        ASSERT_EQ(ch.currentSample, 0x2000);
        EXPECT_EQ(out, (c.halfway << 4) * 128) << "mode " << c.mode;
    }
}

} // namespace
} // namespace spu_channel_test
} // namespace Tessarin
