// Sound unit mixer, registers, capture units and savestate.
#include <gtest/gtest.h>

#include <vector>

#include "core/tests/console_fixture.h"
#include "core/tests/spu_test_console.h"

namespace Tessarin {
namespace spu_mixer_test {
namespace {

using namespace testing;

constexpr u32 kData = 0x02000000;
constexpr u32 kCapDst = 0x02040000;

// Channel n plays a constant PCM16 value forever.
void PlayConstant(SoundTestConsole& nds, u32 n, s16 value, u32 pan, u32 vol = 127) {
    u32 addr = kData + 0x40 * n;
    for (u32 i = 0; i < 8; i++) nds.Poke16(addr + 2 * i, u16(value));
    StartChannel(nds, n, kPcm16 | kLoop | kVol(vol) | kPan(pan), addr, 0, 4);
}

struct Pair {
    s16 left, right;
    bool operator==(const Pair&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pair& p) { return os << "(" << p.left << ", " << p.right << ")"; }

// Steps past the three-overflow start delay and returns the next output pair.
Pair Settle(SoundTestConsole& nds) {
    Pair p{};
    for (int i = 0; i < 4; i++) nds.spu.MixSample(512, &p.left, &p.right);
    return p;
}

TEST(SpuMixer, VolumePanBiasAndClamp) {
    struct Case {
        const char* name;
        void (*setup)(SoundTestConsole&);
        Pair expected;
    };
    // clang-format off
    const Case cases[] = {
        {"volume and master 127 act as 128", [](SoundTestConsole& n) { PlayConstant(n, 0, 0x1234, 0); },
         {0x1234, 0}},
        {"pan 127 acts as 128", [](SoundTestConsole& n) { PlayConstant(n, 0, 0x1234, 127); }, {0, 0x1234}},
        {"centre pan halves", [](SoundTestConsole& n) { PlayConstant(n, 0, 0x1234, 64); }, {0x091A, 0x091A}},
        {"channel volume 64", [](SoundTestConsole& n) { PlayConstant(n, 0, 0x1234, 0, 64); }, {0x091A, 0}},
        {"data shift divides by 16",
         [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x1234, 0);
             n.spu.Write8(SoundCntAddr(0) + 1, 0x03);
         },
         {0x0123, 0}},
        {"master volume 64",
         [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x1234, 0);
             n.spu.Write8(0x04000500, 64);
         },
         {0x091A, 0}},
        {"positive overflow clamps",
         [](SoundTestConsole& n) {
             for (u32 c = 0; c < 4; c++) PlayConstant(n, c, 0x7FFF, 0);
         },
         {32767, 0}},
        {"negative overflow clamps",
         [](SoundTestConsole& n) {
             for (u32 c = 4; c < 8; c++) PlayConstant(n, c, -0x8000, 127);
         },
         {0, -32768}},
        {"bias 0 shifts down by half the range",
         [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x1234, 0);
             n.spu.Write16(0x04000504, 0);
         },
         {0x1234 - 0x8000, -0x8000}},
        {"bias 0x300", [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x1234, 0);
             n.spu.Write16(0x04000504, 0x300);
         },
         {0x1234 + 0x4000, 0x4000}},
        {"bias ignored when not applied",
         [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x1234, 0);
             n.spu.Write16(0x04000504, 0);
             n.spu.SetApplyBias(false);
         },
         {0x1234, 0}},
        {"speaker off", [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x1234, 0);
             n.spu.SetPowerCnt(0);
         },
         {0, 0}},
        {"mixer disabled with bias 0x200 is silent",
         [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x1234, 0);
             n.spu.Write16(0x04000500, 0x007F);
         },
         {0, 0}},
        {"degraded to 10 bits", [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x1234, 0);
             n.spu.SetDegrade10Bit(true);
         },
         {0x1200, 0}},
        {"channels 1 and 3 left out of the mix",
         [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x100, 0);
             PlayConstant(n, 1, 0x200, 0);
             PlayConstant(n, 3, 0x400, 127);
             n.spu.Write16(0x04000500, 0xB07F);
         },
         {0x100, 0}},
        {"outputs from channel 1 (left) and channel 3 (right)",
         [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x100, 0);
             PlayConstant(n, 1, 0x200, 0);
             PlayConstant(n, 3, 0x400, 127);
             n.spu.Write16(0x04000500, 0xB97F);
         },
         {0x200, 0x400}},
        {"outputs from channels 1 + 3 on both sides",
         [](SoundTestConsole& n) {
             PlayConstant(n, 0, 0x100, 0);
             PlayConstant(n, 1, 0x200, 0);
             PlayConstant(n, 3, 0x400, 127);
             n.spu.Write16(0x04000500, 0x8F7F);
         },
         {0x200, 0x400}},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto nds = MakeSoundConsole();
        nds->spu.Write16(0x04000504, 0x200);
        c.setup(*nds);
        EXPECT_EQ(Settle(*nds), c.expected) << c.name;
    }
}

TEST(SpuMixer, WritesDuringPlaybackTakeEffectAtTheNextStep) {
    auto nds = MakeSoundConsole();
    nds->spu.Write16(0x04000504, 0x200);
    PlayConstant(*nds, 0, 0x1234, 0);
    ASSERT_EQ(Settle(*nds), (Pair{0x1234, 0}));
    struct Step {
        const char* name;
        void (*write)(SPU&);
        Pair expected;
    };
    const Step steps[] = {
        {"volume", [](SPU& s) { s.Write8(SoundCntAddr(0), 64); }, {0x091A, 0}},
        {"pan", [](SPU& s) { s.Write8(SoundCntAddr(0) + 2, 127); }, {0, 0x091A}},
        {"data shift", [](SPU& s) { s.Write16(SoundCntAddr(0), 0x0140); }, {0, 0x048D}},
        {"length under 16 bytes silences", [](SPU& s) { s.Write16(SoundLenAddr(0), 1); }, {0, 0}},
        {"length back", [](SPU& s) { s.Write16(SoundLenAddr(0), 4); }, {0, 0x048D}},
        {"key off", [](SPU& s) { s.Write8(SoundCntAddr(0) + 3, 0x28); }, {0, 0}},
    };
    for (const Step& st : steps) {
        st.write(nds->spu);
        Pair p{};
        nds->spu.MixSample(512, &p.left, &p.right);
        EXPECT_EQ(p, st.expected) << st.name;
    }
}

TEST(SpuMixer, DisabledMixerDoesNotAdvanceChannels) {
    auto nds = MakeSoundConsole();
    PlayConstant(*nds, 0, 0x1234, 0);
    nds->spu.Write16(0x04000500, 0x007F);
    for (int i = 0; i < 10; i++) nds->spu.MixSample(512);
    EXPECT_EQ(nds->spu.channels[0].keyOn, 1);
    EXPECT_EQ(nds->spu.channels[0].timer, 0u);
}

TEST(SpuRegisters, WritesKeepOnlyTheirBits) {
    struct Case {
        int width;
        u32 addr, value;
        int readWidth;
        u32 readAddr, expected;
    };
    const u32 ch = SoundCntAddr(5);
    const Case cases[] = {
        {32, ch, 0xFFFFFFFF, 32, ch, 0xFF7F837F},
        {8, ch, 0xFF, 32, ch, 0x0000007F},
        {8, ch + 1, 0xFF, 32, ch, 0x00008300},
        {8, ch + 2, 0xFF, 32, ch, 0x007F0000},
        {8, ch + 3, 0xFF, 32, ch, 0xFF000000},
        {16, ch, 0xFFFF, 16, ch, 0x837F},
        {16, ch + 2, 0xFFFF, 16, ch + 2, 0xFF7F},
        {32, ch, 0x12345678, 8, ch + 1, 0x02},
        {32, ch, 0x12345678, 8, ch + 3, 0x12},
        {16, 0x04000500, 0xFFFF, 16, 0x04000500, 0xBF7F},
        {16, 0x04000500, 0xFFFF, 8, 0x04000500, 0x7F},
        {16, 0x04000500, 0xFFFF, 8, 0x04000501, 0xBF},
        {8, 0x04000501, 0xFF, 32, 0x04000500, 0xBF7F},
        {8, 0x04000500, 0xFF, 16, 0x04000500, 0x807F},
        {32, 0x04000500, 0xFFFFFFFF, 32, 0x04000500, 0xBF7F},
        {16, 0x04000504, 0xFFFF, 16, 0x04000504, 0x3FF},
        {32, 0x04000504, 0xFFFFFFFF, 32, 0x04000504, 0x3FF},
        {16, 0x04000508, 0xFFFF, 16, 0x04000508, 0x8F8F},
        {16, 0x04000508, 0x7F7F, 16, 0x04000508, 0x0E0E},
        {8, 0x04000509, 0x8C, 16, 0x04000508, 0x8C00},
        {8, 0x04000508, 0x84, 8, 0x04000508, 0x84},
        {32, 0x04000510, 0xFFFFFFFF, 32, 0x04000510, 0x07FFFFFC},
        {32, 0x04000518, 0x02345678, 32, 0x04000518, 0x02345678},
    };
    for (const Case& c : cases) {
        auto nds = MakeSoundConsole();
        switch (c.width) {
        case 8: nds->spu.Write8(c.addr, u8(c.value)); break;
        case 16: nds->spu.Write16(c.addr, u16(c.value)); break;
        default: nds->spu.Write32(c.addr, c.value); break;
        }
        u32 got = c.readWidth == 8    ? nds->spu.Read8(c.readAddr)
                  : c.readWidth == 16 ? nds->spu.Read16(c.readAddr)
                                      : nds->spu.Read32(c.readAddr);
        EXPECT_EQ(got, c.expected) << std::hex << "write" << c.width << " " << c.addr << " = " << c.value;
    }
}

TEST(SpuRegisters, ChannelTimingAndLengthRegisters) {
    auto nds = MakeSoundConsole();
    SPU& spu = nds->spu;
    SoundChannel& ch = spu.channels[1];
    spu.Write32(SoundSadAddr(1), 0xFFFFFFFF);
    EXPECT_EQ(ch.srcAddr, 0x07FFFFFCu);
    spu.Write32(SoundTmrAddr(1), 0x00050123);
    EXPECT_EQ(ch.timerReload, 0x123);
    EXPECT_EQ(ch.loopStart, 20u);
    EXPECT_EQ(spu.captures[0].timerReload, 0x123) << "channel 1's timer also drives capture 0";
    spu.Write16(SoundTmrAddr(3), 0x456);
    EXPECT_EQ(spu.captures[1].timerReload, 0x456) << "channel 3's timer also drives capture 1";
    spu.Write16(SoundPntAddr(1), 3);
    EXPECT_EQ(ch.loopStart, 12u);
    spu.Write16(SoundLenAddr(1), 0xFFFF);
    EXPECT_EQ(ch.length, 0x3FFFCu);
    spu.Write16(SoundLenAddr(1) + 2, 0xFFFF);
    EXPECT_EQ(ch.length, 0x7FFFFCu);
    spu.Write16(SoundLenAddr(1), 0x0001);
    EXPECT_EQ(ch.length, 0x7C0004u) << "the high bits are kept";
    spu.Write32(SoundLenAddr(1), 0xFFFFFFFF);
    EXPECT_EQ(ch.length, 0x7FFFFCu);

    spu.Write16(0x04000514, 0);
    EXPECT_EQ(spu.captures[0].length, 4u) << "a zero length captures 4 bytes";
    spu.Write32(0x0400051C, 0x12345);
    EXPECT_EQ(spu.captures[1].length, 0x2345u * 4);
}

TEST(SpuRegisters, DerivedVolumePanAndKeyOn) {
    auto nds = MakeSoundConsole();
    SPU& spu = nds->spu;
    SoundChannel& ch = spu.channels[2];
    const u32 cnt = SoundCntAddr(2);
    struct Case {
        u8 volume;
        u8 shiftBits;
        u8 pan;
        u8 expVolume, expShift, expPan;
    };
    const Case cases[] = {
        {127, 0, 127, 128, 4, 128}, {126, 1, 126, 126, 3, 126}, {0, 2, 0, 0, 2, 0}, {64, 3, 64, 64, 0, 64}};
    for (const Case& c : cases) {
        spu.Write8(cnt, c.volume);
        spu.Write8(cnt + 1, c.shiftBits);
        spu.Write8(cnt + 2, c.pan);
        EXPECT_EQ(ch.volume, c.expVolume);
        EXPECT_EQ(ch.volumeShift, c.expShift);
        EXPECT_EQ(ch.pan, c.expPan);
    }

    spu.Write8(cnt + 3, 0x80);
    EXPECT_EQ(ch.keyOn, 1) << "bit 31 rising keys on";
    ch.keyOn = 0;
    spu.Write16(cnt + 2, 0x8000);
    EXPECT_EQ(ch.keyOn, 0) << "bit 31 already set: no new key-on";
    spu.Write32(cnt, 0);
    spu.Write16(cnt + 2, 0x8000);
    EXPECT_EQ(ch.keyOn, 1);
}

TEST(SpuRegisters, UnknownAccessesLogAndChangeNothing) {
    auto nds = MakeSoundConsole();
    SPU& spu = nds->spu;
    StderrCapture err;
    spu.Write16(SoundSadAddr(0), 0x1234);
    EXPECT_EQ(spu.channels[0].srcAddr, 0u);
    EXPECT_EQ(spu.Read8(0x04000504), 0);
    EXPECT_EQ(spu.Read16(SoundTmrAddr(0)), 0);
    EXPECT_EQ(spu.Read32(0x04000514), 0u);
    spu.Write8(0x04000504, 0x12);
    EXPECT_EQ(spu.soundBias, 0);
    spu.Write32(0x0400050C, 0x1234); // 32-bit: ignored without a word
    spu.Write8(0x04000508, 0x83);
    EXPECT_EQ(spu.captures[0].cnt, 0x83) << "an unsupported mode still captures";
    spu.Write16(0x04000508, 0x0100);
    std::string text = err.Text();
    EXPECT_NE(text.find("unknown SPU write16 04000404 1234\n"), std::string::npos) << text;
    EXPECT_NE(text.find("unknown SPU read8 04000504\n"), std::string::npos);
    EXPECT_NE(text.find("unknown SPU read16 04000408\n"), std::string::npos);
    EXPECT_NE(text.find("unknown SPU read32 04000514\n"), std::string::npos);
    EXPECT_NE(text.find("unknown SPU write8 04000504 12\n"), std::string::npos);
    EXPECT_EQ(text.find("0400050C"), std::string::npos);
    EXPECT_NE(text.find("!! UNSUPPORTED SPU CAPTURE MODE 83\n"), std::string::npos);
    EXPECT_NE(text.find("!! UNSUPPORTED SPU CAPTURE MODE 0100\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Capture

struct CaptureCase {
    const char* name;
    u32 unit;
    u8 control; // bit 7 added by the test
    u16 lengthWords;
    u32 pan;
    std::vector<u8> expected; // bytes at the destination afterwards
    bool runningAfter;
};

TEST(SpuCapture, WritesTheMixIntoMemory) {
    const CaptureCase cases[] = {
        {"16-bit one-shot, left into unit 0",
         0,
         0x04,
         4,
         0,
         {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0xEE},
         false},
        {"8-bit one-shot", 0, 0x0C, 2, 0, {0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0xEE}, false},
        {"right side into unit 1", 1, 0x04, 1, 127, {0x34, 0x12, 0x34, 0x12, 0xEE}, false},
        {"zero length captures one word, and repeats", 0, 0x00, 0, 0, {0x34, 0x12, 0x34, 0x12, 0xEE}, true},
    };
    for (const CaptureCase& c : cases) {
        auto nds = MakeSoundConsole();
        nds->spu.Write16(0x04000504, 0x200);
        std::fill(nds->memory.begin() + (kCapDst & SoundTestConsole::kMemMask),
                  nds->memory.begin() + (kCapDst & SoundTestConsole::kMemMask) + 64, 0xEE);
        PlayConstant(*nds, 0, 0x1234, c.pan);
        Settle(*nds);

        u32 base = 0x04000510 + 8 * c.unit;
        nds->spu.Write32(base, kCapDst);
        nds->spu.Write16(base + 4, c.lengthWords);
        nds->spu.Write16(SoundTmrAddr(c.unit == 0 ? 1 : 3), kOneSamplePerMix);
        nds->spu.Write8(0x04000508 + c.unit, u8(c.control | 0x80));
        for (int i = 0; i < 40; i++) nds->spu.MixSample(512);

        std::vector<u8> got(nds->memory.begin() + (kCapDst & SoundTestConsole::kMemMask),
                            nds->memory.begin() + (kCapDst & SoundTestConsole::kMemMask) + c.expected.size());
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ((nds->spu.Read8(0x04000508 + c.unit) & 0x80) != 0, c.runningAfter) << c.name;
    }
}

TEST(SpuCapture, LoopingCaptureFollowsTheMix) {
    auto nds = MakeSoundConsole();
    nds->spu.Write16(0x04000504, 0x200);
    PlayConstant(*nds, 0, 0x1234, 0);
    Settle(*nds);
    nds->spu.Write32(0x04000510, kCapDst);
    nds->spu.Write16(0x04000514, 2);
    nds->spu.Write16(SoundTmrAddr(1), kOneSamplePerMix);
    nds->spu.Write8(0x04000508, 0x80);
    for (int i = 0; i < 8; i++) nds->spu.MixSample(512);
    EXPECT_EQ(nds->Peek16(kCapDst + 6), 0x1234);
    // Change the channel's sample: the next pass overwrites the same 8 bytes.
    for (u32 i = 0; i < 8; i++) nds->Poke16(kData + 2 * i, 0x0777);
    // The channel's FIFO still holds up to 16 old samples.
    for (int i = 0; i < 40; i++) nds->spu.MixSample(512);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(nds->Peek16(kCapDst + 2 * i), 0x0777) << i;
    EXPECT_EQ(nds->Peek16(kCapDst + 8), 0) << "nothing past the length";
}

// ---------------------------------------------------------------------------
// Savestate

TEST(SpuSavestate, RestoredUnitContinuesIdentically) {
    auto a = MakeSoundConsole();
    a->spu.Write16(0x04000504, 0x200);
    a->spu.SetInterpolation(Interp_Cubic);
    for (u32 i = 0; i < 64; i++) a->Poke8(kData + i, u8(i * 37 + 11));
    StartChannel(*a, 0, kPcm8 | kLoop | kVol(100) | kPan(30), kData, 2, 14, 0xFD31);
    a->Poke16(kData + 0x100, 0x0000);
    a->Poke16(kData + 0x102, 20);
    for (u32 i = 4; i < 64; i++) a->Poke8(kData + 0x100 + i, u8(i * 91));
    StartChannel(*a, 2, kAdpcm | kLoop | kVol(90) | kPan(100), kData + 0x100, 3, 13, 0xFC44);
    StartChannel(*a, 9, kPsg | kDuty(2) | kVol(40), 0, 0, 0, 0xF000);
    StartChannel(*a, 14, kPsg | kVol(20) | kPan(64), 0, 0, 0, 0xF800);
    a->spu.Write32(0x04000510, kCapDst);
    a->spu.Write16(0x04000514, 8);
    a->spu.Write8(0x04000508, 0x80);
    for (int i = 0; i < 77; i++) a->spu.MixSample(512);

    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 4096));
    a->spu.DoSavestate(&save);
    SavestateFinish(&save);
    ASSERT_FALSE(save.error);

    auto b = MakeSoundConsole();
    b->memory = a->memory;
    b->spu.SetInterpolation(Interp_Cubic);
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    b->spu.DoSavestate(&load);
    ASSERT_FALSE(load.error);

    for (int i = 0; i < 500; i++) {
        Pair pa, pb;
        a->spu.MixSample(512, &pa.left, &pa.right);
        b->spu.MixSample(512, &pb.left, &pb.right);
        ASSERT_EQ(pa, pb) << "step " << i;
    }
    EXPECT_EQ(a->memory, b->memory) << "capture wrote the same bytes";
    SavestateDestroy(&save);
}

} // namespace
} // namespace spu_mixer_test
} // namespace Tessarin

namespace Tessarin {
namespace spu_mixer_test {
namespace {

TEST(SpuMixer, EachStepAdvancesTheMicrophoneByTwiceItsTicks) {
    auto nds = testing::MakeSoundConsole();
    MicStart(nds->mic, kMicUserTsc);
    nds->spu.MixSample(512);
    EXPECT_EQ(nds->mic.accumulator, 1024u - kMicSamplePeriod);
    nds->spu.MixSample(352);
    EXPECT_EQ(nds->mic.accumulator, 1024u + 704 - 2 * kMicSamplePeriod);
}

} // namespace
} // namespace spu_mixer_test
} // namespace Tessarin

namespace Tessarin {
namespace spu_mixer_test {
namespace {

TEST(SpuMixer, DegradeModes) {
    struct Case {
        int mode;
        bool before, after;
    };
    const Case cases[] = {{0, false, true}, {1, false, true}, {2, true, false}, {3, true, true}, {-1, false, false}};
    for (const Case& c : cases) {
        auto nds = testing::MakeSoundConsole();
        nds->spu.SetDegrade10Bit(c.before);
        nds->spu.SetDegrade10BitMode(c.mode);
        EXPECT_EQ(nds->spu.degrade10Bit != 0, c.after) << "mode " << c.mode;
    }
}

TEST(SpuMixer, DsiPeriodKeepsTheTimerRate) {
    // In the 704-cycle mode each step advances 352 ticks, so a frame still
    // yields the same output.
    auto nds = testing::MakeSoundConsole();
    nds->spu.SetSamplePeriod(1);
    EXPECT_EQ(nds->spu.samplePeriod, 704u);
    nds->Start();
    nds->RunFrame();
    double ticks = (kFrameCycles - 1024) / 2.0;
    EXPECT_NEAR(nds->spu.OutputAvailable(), ticks * 48000 / 16756991, 2.0);
    nds->spu.SetSamplePeriod(0);
    EXPECT_EQ(nds->spu.samplePeriod, 1024u);
}

} // namespace
} // namespace spu_mixer_test
} // namespace Tessarin
