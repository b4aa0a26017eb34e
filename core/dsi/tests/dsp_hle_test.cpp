// The high-level programs' common protocol: start-up, replies, semaphores,
// pipes, the system pipe's audio and microphone messages.
#include <gtest/gtest.h>

#include "core/dsi/tests/dsp_hle_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsp_hle_test {
namespace {

using dsi_test::HleConsole;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(DspHle, StartHandshake) {
    HleConsole c(kDspProgramG711, 0x10);
    for (u8 i = 0; i < 3; i++) EXPECT_TRUE(c.d->Dsp.Backend->RecvDataIsReady(i));
    EXPECT_EQ(c.R16(0x0C) & 0x1C00, 0x1C00) << "the status shows the three replies";
    c.d->IF[0] = 0;
    EXPECT_EQ(c.Reply(0), 1);
    EXPECT_EQ(c.Reply(1), 1);
    EXPECT_EQ(c.R16(0x1C), 0);
    EXPECT_EQ(c.Reply(2), 1);
    EXPECT_EQ(c.R16(0x1C), 0x8000) << "reading reply 2 raises semaphore bit 15";
    EXPECT_TRUE(c.d->IF[0] & (1u << IRQ_DSi_Dsp));
    EXPECT_EQ(c.R16(0x0C) & 0x0200, 0x0200);
    EXPECT_EQ(c.Reply(2), 0x0800);
    EXPECT_EQ(c.Reply(2), 0) << "a reply is taken once";

    // The pipe table the ARM's software finds in data page 0.
    for (u32 n = 0; n < 16; n++) {
        const u32 r = DSP_HLE::kPipeTable + 5 * n;
        EXPECT_EQ(c.Data(r), 0x1000 + 0x100 * n);
        EXPECT_EQ(c.Data(r + 1), 0x0200);
        EXPECT_EQ(c.Data(r + 4), n);
    }
}

TEST(DspHle, MaskedSemaphoreDoesNotInterrupt) {
    HleConsole c(kDspProgramG711, 0x10);
    c.W16(0x14, 0x8000);
    c.d->IF[0] = 0;
    c.Reply(2);
    EXPECT_EQ(c.R16(0x1C), 0x8000);
    EXPECT_FALSE(c.d->IF[0] & (1u << IRQ_DSi_Dsp));
}

TEST(DspHle, CommandAndReplyOverruns) {
    HleConsole c(kDspProgramG711, 0x10);
    auto& p = c.Program();
    CaptureStdout();
    c.Command(0, 0x1111);
    c.Command(0, 0x2222);
    p.PostReply(0, 0x3333);
    EXPECT_EQ(GetCapturedStdout(),
              "??? trying to write cmd but there's already one??? trying to write reply but there's already one");
    EXPECT_EQ(p.CommandWord[0], 0x1111);
    EXPECT_EQ(c.Reply(0), 1) << "the start-up reply stays";

    // 0x8000 on command register 2 stops the base's handling of it.
    c.Handshake();
    c.Command(2, 0x8000);
    EXPECT_EQ(c.Reply(2), 0x8000);
    EXPECT_TRUE(p.StopReceived);
    c.PipeSend(DSP_HLE::kPipeSystem, {0, 0x1100, 0x0200, 0, 0, 1, 0, 0});
    c.Command(2, 5);
    EXPECT_FALSE(p.AudioActive) << "the system pipe is no longer served";
}

TEST(DspHle, PipeWordCount) {
    struct Case {
        u16 read, write;
        s32 words;
    };
    const Case cases[] = {
        {0x0000, 0x0000, 0},  {0x8010, 0x8010, 0},   {0x0000, 0x8000, 256}, {0x0010, 0x0020, 8},
        {0x01F0, 0x8010, 16}, {0x8100, 0x0100, 256}, {0x0004, 0x0000, -2},
    };
    HleConsole c(kDspProgramG711, 0x10);
    const u32 r = DSP_HLE::kPipeTable + 5 * 3;
    for (const Case& k : cases) {
        c.SetData(r + 2, k.read);
        c.SetData(r + 3, k.write);
        EXPECT_EQ(c.Program().PipeWordCount(3), k.words) << std::hex << k.read << " " << k.write;
    }
    c.SetData(r + 3, 0x0003);
    c.SetData(r + 2, 0);
    CaptureStdout();
    EXPECT_EQ(c.Program().PipeWordCount(3), 1);
    EXPECT_EQ(GetCapturedStdout(), "HUH? pipe length is odd? (3)\n");
}

TEST(DspHle, PipesWrapAndFill) {
    HleConsole c(kDspProgramG711, 0x10);
    c.Handshake();
    auto& p = c.Program();
    const u32 r = DSP_HLE::kPipeTable + 5 * 3;
    // Read position at word 252: eight words wrap after four.
    c.SetData(r + 2, 252 * 2);
    c.SetData(r + 3, 252 * 2);
    c.PipeSend(3, {1, 2, 3, 4, 5, 6, 7, 8});
    u16 words[8] = {};
    EXPECT_EQ(p.PipeReadWords(3, words, 8), 8u);
    EXPECT_EQ(std::vector<u16>(words, words + 8), (std::vector<u16>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(c.Data(r + 2), 0x8000 | (4 * 2)) << "index 4 with the parity toggled";
    EXPECT_EQ(c.Reply(2), 3) << "the pipe number goes to the ARM";

    // Writing: the word that fills the pipe counts, the next is refused.
    c.SetData(r + 2, 0);
    c.SetData(r + 3, 250 * 2);
    std::vector<u16> source(10, 0xABCD);
    u32 written = 0;
    std::string log = testing::Logged([&] { written = p.PipeWriteWords(3, source.data(), 10); });
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(c.Data(r + 3), 0x8000);
    EXPECT_EQ(log, "DSP_HLE: PIPE 3 IS FULL!!\n");
    EXPECT_EQ(p.PipeWordCount(3), 256);
    c.Reply(2);
    log = testing::Logged([&] { written = p.PipeWriteWords(3, source.data(), 1); });
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(log, "DSP_HLE: PIPE 3 IS FULL!!\n");
}

TEST(DspHle, GuestPipeRecordsStayInsideDspMemory) {
    HleConsole c(kDspProgramG711, 0x10);
    c.Handshake();
    auto& p = c.Program();
    const u32 r = DSP_HLE::kPipeTable + 5 * 9;
    // A buffer at the last word of page 0 with a garbage length: the words
    // continue into page 1.
    c.SetData(r, 0x3FFF);
    c.SetData(r + 1, 0xFFFF);
    c.SetData(r + 2, 0);
    c.SetData(r + 3, 0);
    const u16 words[3] = {7, 8, 9};
    EXPECT_EQ(p.PipeWriteWords(9, words, 3), 3u);
    EXPECT_EQ(c.Data(0x3FFF), 7);
    EXPECT_EQ(c.Data(0x4000), 8);
    EXPECT_EQ(c.Data(0x4001), 9);
}

TEST(DspHle, AudioRequestPlaysEachSampleOnBothChannels) {
    HleConsole c(kDspProgramG711, 0x10);
    c.Handshake();
    auto& p = c.Program();
    const s16 samples[3] = {1000, -2000, 3000};
    for (u32 i = 0; i < 3; i++) c.d->ARM9Write16(0x02200000 + 2 * i, u16(samples[i]));
    c.PipeSend(DSP_HLE::kPipeSystem, {0, 0x1100, 0x0220, 0x0000, 0, 3, 0, 0});
    c.Command(2, 5);
    EXPECT_EQ(p.AudioRingFill, 6u);
    EXPECT_FALSE(p.AudioActive);
    EXPECT_EQ(c.Reply(2), 5) << "the message was taken from pipe 5";
    EXPECT_EQ(c.Reply(2), 4) << "the finished message went to pipe 4 when reply 2 was read";
    EXPECT_EQ(c.PipeReceive(DSP_HLE::kPipeToArm), (std::vector<u16>{0, 0x1200, 0, 0}));
    for (s16 expected : samples) {
        s16 out[2];
        p.SampleClock(out, 0);
        EXPECT_EQ(out[0], expected);
        EXPECT_EQ(out[1], expected);
    }
    s16 out[2] = {1, 1};
    p.SampleClock(out, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

TEST(DspHle, AudioHalving) {
    struct Case {
        s32 version;
        s16 in;
        s16 out;
    };
    const Case cases[] = {
        {0x10, -32768, -16385}, {0x10, 1, 0},         {0x10, -3, -2},
        {0x10, 3, 1},           {0x10, 32767, 16383}, {-1, -32768, -32768},
    };
    for (const Case& k : cases) {
        HleConsole c(k.version == -1 ? kDspProgramAac : kDspProgramG711, k.version);
        c.Handshake();
        c.d->ARM9Write16(0x02200000, u16(k.in));
        c.PipeSend(DSP_HLE::kPipeSystem, {0, 0x1102, 0x0220, 0x0000, 0, 1, 0, 0});
        c.Command(2, 5);
        s16 out[2];
        c.Program().SampleClock(out, 0);
        EXPECT_EQ(out[0], k.out) << k.in << " version " << k.version;
    }
}

TEST(DspHle, LongAudioRequestRefillsTheRing) {
    HleConsole c(kDspProgramG711, 0x10);
    c.Handshake();
    for (u32 i = 0; i < 20; i++) c.d->ARM9Write16(0x02200000 + 2 * i, u16(100 + i));
    c.PipeSend(DSP_HLE::kPipeSystem, {0, 0x1100, 0x0220, 0x0000, 0, 20, 0, 0});
    c.Command(2, 5);
    EXPECT_EQ(c.Program().AudioRingFill, 16u);
    for (u32 i = 0; i < 20; i++) {
        s16 out[2];
        c.Program().SampleClock(out, 0);
        ASSERT_EQ(out[0], s16(100 + i));
        ASSERT_EQ(out[1], s16(100 + i));
    }
}

TEST(DspHle, MicrophoneCaptureIntoDspMemory) {
    HleConsole c(kDspProgramG711, 0x10);
    c.Handshake();
    auto& p = c.Program();
    c.SetData(0x2003, 0x5555);
    c.PipeSend(DSP_HLE::kPipeSystem, {0x0123, 0x2100, 0, 0, 0, 0, 0, 0});
    c.Command(2, 5);
    EXPECT_TRUE(p.MicActive);
    EXPECT_TRUE(c.d->mic.activeUsers & (1u << kMicUserDsp));
    EXPECT_EQ(c.Data(0x2000), 0x2003);
    EXPECT_EQ(c.Data(0x2001), 0x1000);
    EXPECT_EQ(c.Data(0x2003), 0) << "the ring is cleared";
    EXPECT_EQ(c.Reply(2), 5);
    EXPECT_EQ(c.Reply(2), 4);
    EXPECT_EQ(c.PipeReceive(DSP_HLE::kPipeToArm), (std::vector<u16>{0x0123, 0x2100, 0, 0x2000}));

    // Samples arrive in DSP memory in batches of eight.
    c.SetData(0x2002, 0x0FFC);
    for (s16 i = 0; i < 7; i++) {
        s16 out[2];
        p.SampleClock(out, s16(-100 - i));
    }
    EXPECT_EQ(c.Data(0x2002), 0x0FFC) << "nothing before the eighth";
    s16 out[2];
    p.SampleClock(out, -107);
    EXPECT_EQ(c.Data(0x2002), 4) << "the write index wraps at the ring length";
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(s16(c.Data(0x2003 + (0x0FFC + i) % 0x1000)), -100 - s16(i));

    c.Reply(2);
    c.PipeSend(DSP_HLE::kPipeSystem, {0x0123, 0x2200, 0, 0, 0, 0, 0, 0});
    c.Command(2, 5);
    EXPECT_FALSE(p.MicActive);
    EXPECT_EQ(c.Data(0x2002), 0);
}

TEST(DspHle, ShortAndForeignSystemMessages) {
    HleConsole c(kDspProgramG711, 0x10);
    c.Handshake();
    auto& p = c.Program();
    c.PipeSend(DSP_HLE::kPipeSystem, {0, 0x3100, 0, 0});
    c.Command(2, 5);
    EXPECT_EQ(p.PipeWordCount(DSP_HLE::kPipeSystem), 4) << "a message shorter than 8 words waits";
    c.PipeSend(DSP_HLE::kPipeSystem, {0, 0, 0, 0, 0, 0x3100, 0, 0, 0, 0, 0, 0});
    c.Command(2, 5);
    EXPECT_EQ(p.PipeWordCount(DSP_HLE::kPipeSystem), 8) << "one message of another kind consumed";
    EXPECT_FALSE(p.AudioActive);
    EXPECT_FALSE(p.MicActive);
}

TEST(DspHle, SavestateRoundTrip) {
    HleConsole c(kDspProgramG711, 0x10);
    c.Handshake();
    c.d->ARM9Write16(0x02200000, 1234);
    c.PipeSend(DSP_HLE::kPipeSystem, {0, 0x1100, 0x0220, 0x0000, 0, 40, 0, 0});
    c.Command(2, 5);
    std::vector<u8> state = dsi_test::Save(*c.d);
    HleConsole other(kDspProgramG711, 0x10);
    ASSERT_TRUE(dsi_test::Load(*other.d, state));
    auto& p = other.Program();
    EXPECT_TRUE(p.AudioActive);
    EXPECT_EQ(p.AudioRingFill, 16u);
    EXPECT_EQ(p.AudioRemaining, 32u);
    s16 out[2];
    p.SampleClock(out, 0);
    EXPECT_EQ(out[0], 1234);

    // A ring index out of range refuses the state.
    other.Program().AudioRingRead = 16;
    state = dsi_test::Save(*other.d);
    EXPECT_FALSE(dsi_test::Load(*c.d, state));
}

} // namespace
} // namespace dsp_hle_test
} // namespace Tessarin
