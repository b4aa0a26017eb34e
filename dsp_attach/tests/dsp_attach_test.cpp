// A DSi whose DSP runs in the interpreter: a hand-assembled DSP program
// loaded through the ARM9's data port answers the ARM9's commands.
#include <gtest/gtest.h>

#include <vector>

#include "core/dsi/tests/dsi_fixture.h"
#include "dsp_attach/dsp_attach.h"

namespace Tessarin {
namespace dsp_attach_test {
namespace {

constexpr u32 kDsp = 0x04004300;

// The DSP program, as (word address, words):
//   0x00  br 0x20
//   0x06  interrupt 0: a0 = command 0; a0 += 1; reply 0 = a0l; reti
//   0x20  route line 14 (ARM commands) to interrupt 0, set semaphore bits
//         0x8001 for the ARM, enable interrupt 0 and wait in a loop.
const std::vector<std::pair<u16, std::vector<u16>>> kProgram = {
    {0x00, {0x4180, 0x0020}},
    {0x06, {0x71C2, 0xC601, 0x38C0, 0x45C0}},
    {0x20, {0x0482, 0x5E00, 0x4000, 0x2006, 0x0480, 0x5E00, 0x8001, 0x20CC, 0x0037, 0xE180, 0x57F0}},
};

struct Console {
    std::unique_ptr<DSi> d;

    Console() {
        DSiArgs args = dsi_test::MakeDsiArgs();
        args.dspInterpreter = MakeDspInterpreter;
        d = dsi_test::MakeDsi(std::move(args));
        // NWRAM-B bank 0 is the DSP's code page 0; the eight NWRAM-C banks
        // its data pages.
        d->WriteNwramBankByte(4, 0x82);
        for (u32 i = 0; i < 8; i++) d->WriteNwramBankByte(12 + i, u8(0x82 | (i << 2)));
    }
    u16 R16(u32 o) { return d->ARM9IORead16(kDsp + o); }
    void W16(u32 o, u16 v) { d->ARM9IOWrite16(kDsp + o, v); }
    // Lets the ARM9 clock run; the DSP catches up at the next access.
    void Elapse(u32 cycles) { d->arm9Timestamp += cycles; }

    void Load() {
        W16(0x08, 0x5002); // program memory, incrementing
        for (const auto& [address, words] : kProgram) {
            W16(0x04, address);
            for (u16 w : words) W16(0x00, w);
        }
    }
    void Start() {
        d->ARM9IOWrite16(0x04004006, 1); // release the DSP's reset line
        W16(0x08, 0x0200);               // reply 0 interrupts the ARM9
        Elapse(200);
    }
};

TEST(DspInterpreterAttached, ProgramLoadsThroughTheDataPort) {
    Console c;
    c.Load();
    c.W16(0x04, 0x20);
    c.W16(0x08, 0x5016); // program memory, eight words read ahead
    for (u16 w : kProgram[2].second) {
        if (c.d->Dsp.ReadFifo.IsEmpty()) break;
        EXPECT_EQ(c.R16(0x00), w);
    }
    EXPECT_EQ(LoadLE<u16>(c.d->NwramB + 0x40), 0x0482) << "word 0x20 of code page 0";
}

TEST(DspInterpreterAttached, DspProgramAnswersTheArm9) {
    Console c;
    c.Load();
    c.Start();
    c.d->IF[0] = 0;
    EXPECT_EQ(c.R16(0x1C), 0x8001) << "the program's semaphore bits";
    EXPECT_EQ(c.R16(0x0C) & 0x0200, 0x0200);
    EXPECT_TRUE(c.d->IF[0] & (1u << IRQ_DSi_Dsp));
    c.W16(0x18, 0x8001);
    EXPECT_EQ(c.R16(0x0C) & 0x0200, 0);

    for (u16 command : {u16(0x1234), u16(0x7FFF), u16(41)}) {
        c.d->IF[0] = 0;
        c.W16(0x20, command);
        EXPECT_EQ(c.R16(0x0C) & 0x2000, 0x2000) << "not yet taken";
        c.Elapse(100);
        const u16 status = c.R16(0x0C);
        EXPECT_EQ(status & 0x2000, 0) << "the DSP took the command";
        EXPECT_EQ(status & 0x0400, 0x0400) << "reply 0 is ready";
        EXPECT_TRUE(c.d->IF[0] & (1u << IRQ_DSi_Dsp));
        EXPECT_EQ(c.R16(0x24), u16(command + 1));
        EXPECT_EQ(c.R16(0x0C) & 0x0400, 0);
    }
}

// Nothing touches the DSP's registers after the release: the frame loop alone
// must run it up to the semaphore it raises for the ARM9.
TEST(DspInterpreterAttached, ReleasedDspRunsUnderTheFrameLoop) {
    Console c;
    c.Load();
    c.d->Start();
    c.d->ARM9IOWrite16(0x04004006, 1);
    c.d->IF[0] = 0;
    for (int frame = 0; frame < 3 && !(c.d->IF[0] & (1u << IRQ_DSi_Dsp)); frame++) c.d->RunFrame();
    EXPECT_TRUE(c.d->IF[0] & (1u << IRQ_DSi_Dsp)) << "the semaphore interrupt";
    EXPECT_EQ(c.d->Dsp.Backend->GetSemaphore(), 0x8001);
    EXPECT_EQ(c.d->Dsp.StoredStatus & 0x0200, 0x0200);
}

TEST(DspInterpreterAttached, HeldDspStaysStillUnderTheFrameLoop) {
    Console c;
    c.Load();
    c.d->Start();
    c.d->RunFrame();
    EXPECT_EQ(c.d->Dsp.Backend->GetSemaphore(), 0) << "reset line still held";
    c.d->ARM9IOWrite16(0x04004006, 1);
    c.W16(0x08, 0x0001); // configuration: hold the DSP in reset
    c.d->RunFrame();
    EXPECT_EQ(c.d->Dsp.Backend->GetSemaphore(), 0) << "held by its configuration";
    c.W16(0x08, 0x0000);
    c.d->RunFrame();
    EXPECT_EQ(c.d->Dsp.Backend->GetSemaphore(), 0x8001) << "runs once the configuration lets it";
}

TEST(DspInterpreterAttached, SavestateCarriesTheRunningProgram) {
    Console c;
    c.Load();
    c.Start();
    c.R16(0x0C);
    std::vector<u8> state = dsi_test::Save(*c.d);

    Console other;
    ASSERT_TRUE(dsi_test::Load(*other.d, state));
    other.W16(0x20, 99);
    other.Elapse(100);
    EXPECT_EQ(other.R16(0x24), 100);
}

TEST(DspInterpreterAttached, BusMasterAndMicrophone) {
    Console c;
    DSPInterface& dsp = *c.d->Dsp.Backend;
    // A bus-master read of an ARM9 register reads what the ARM9 would;
    // channel 0 moves single 32-bit, then 16-bit units.
    c.d->ARM9Write32(0x04000210, 0x00230005);
    dsp.MmioWrite(0x0E2, 0x0020);
    EXPECT_EQ(dsp.AhbmRead32(0x04000210), c.d->ARM9Read32(0x04000210));
    EXPECT_EQ(dsp.AhbmRead32(0x04000210), 0x00230005u);
    c.d->ARM9Write32(0x02100000, 0xCAFEF00D);
    dsp.MmioWrite(0x0E2, 0x0010);
    EXPECT_EQ(dsp.AhbmRead16(0x02100002), 0xCAFE);
    dsp.MmioWrite(0x0E4, 0x0100); // direction: to the bus
    dsp.AhbmWrite16(0x02100000, 0x1234);
    EXPECT_EQ(c.d->ARM9Read32(0x02100000), 0xCAFE1234u);

    // The audio port's receive enable switches the DSP's microphone user.
    dsp.MmioWrite(0x29E, 1);
    EXPECT_TRUE(c.d->mic.activeUsers & (1u << kMicUserDsp));
    EXPECT_FALSE(c.d->mic.autoStopMask & (1u << kMicUserDsp));
    dsp.MmioWrite(0x29E, 0);
    EXPECT_TRUE(c.d->mic.autoStopMask & (1u << kMicUserDsp)) << "switched off through its reset";
}

} // namespace
} // namespace dsp_attach_test
} // namespace Tessarin
