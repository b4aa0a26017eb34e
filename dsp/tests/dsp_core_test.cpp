// The interpreter as the console drives it: the register window and its map,
// the memory interface's paging, the console-side operations, savestates,
// and whole hand-assembled DSP programs checked against host arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/savestate.h"
#include "dsp/dsp_core.h"

namespace DspCore {
namespace dsp_core_test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The console's side: the callbacks' 512 KB byte space as words, with the
// last byte address each direction used.
struct Console {
    std::vector<u16> memory = std::vector<u16>(0x40000);
    u32 last_read = ~0u, last_write = ~0u;
    DspCore dsp;

    Console() {
        dsp.SetMemoryCallbacks16(
            [this](u32 a) {
                last_read = a;
                return memory[(a >> 1) & 0x3FFFF];
            },
            [this](u32 a, u16 v) {
                last_write = a;
                memory[(a >> 1) & 0x3FFFF] = v;
            });
        dsp.Reset();
    }
    void LoadProgram(std::initializer_list<u16> words, u32 at = 0) {
        for (u16 w : words) memory[at++] = w;
    }
    // Data word `address` of bank 0.
    u16& Data(u32 address) { return memory[0x20000 + address]; }
    std::string Quiet(std::function<void()> step) {
        CaptureStdout();
        step();
        return GetCapturedStdout();
    }
};

// ---- Register window ----

TEST(RegisterWindow, PlainRegistersStoreAndTrace) {
    Console c;
    EXPECT_EQ(c.Quiet([&] { c.dsp.MmioWrite(0x100, 0x1234); }), "MMIO: cell 0100 set = 1234\n");
    u16 v = 0;
    EXPECT_EQ(c.Quiet([&] { v = c.dsp.MmioRead(0x100); }), "MMIO: cell 0100 get\n");
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(c.Quiet([&] { v = c.dsp.MmioRead(0x102); }), "MMIO: cell 0102 get\n");
    EXPECT_EQ(v, 0);
    EXPECT_EQ(c.Quiet([&] { c.dsp.MmioWrite(0x024, 5); }), "") << "a unit-backed register is silent";
    c.dsp.Reset();
    EXPECT_EQ(c.Quiet([&] { v = c.dsp.MmioRead(0x100); }), "MMIO: cell 0100 get\n");
    EXPECT_EQ(v, 0x1234) << "plain registers survive a reset";
}

TEST(RegisterWindow, RefusedWrites) {
    Console c;
    EXPECT_EQ(c.dsp.MmioRead(0x01A), 0xC902);
    EXPECT_EQ(c.Quiet([&] { c.dsp.MmioWrite(0x01A, 0); }), "Warning: NoSet on \n");
    EXPECT_EQ(c.dsp.MmioRead(0x01A), 0xC902);
    c.dsp.MmioWrite(0x204, 0x0005);
    EXPECT_EQ(c.Quiet([&] { c.dsp.MmioWrite(0x200, 0xFFFF); }), "Warning: NoSet on ICU::GetRequest\n");
    EXPECT_EQ(c.dsp.MmioRead(0x200), 0x0005);
    EXPECT_EQ(c.Quiet([&] { c.dsp.MmioWrite(0x0E0, 1); }), "Warning: NoSet on AHBM::BusyFlag\n");
}

TEST(RegisterWindow, StatusBitsAreLiveOthersStored) {
    Console c;
    c.dsp.MmioWrite(0x0D6, 0xFFFF);
    EXPECT_EQ(c.dsp.MmioRead(0x0D6), 0xCC1F);
    c.dsp.SendData(0, 1);
    EXPECT_EQ(c.dsp.MmioRead(0x0D6), 0xCD1F) << "command 0 ready at bit 8";
    EXPECT_EQ(c.dsp.MmioRead(0x0D8) >> 13, 1) << "and at bit 13 of the second view";
}

TEST(RegisterWindow, TimerRegisters) {
    Console c;
    c.dsp.MmioWrite(0x024, 5);
    c.dsp.MmioWrite(0x020, 0x0600); // mirror on, reload
    EXPECT_EQ(c.dsp.MmioRead(0x028), 5);
    EXPECT_EQ(c.dsp.MmioRead(0x020), 0x0200) << "the reload bit reads 0";
    c.dsp.MmioWrite(0x020, 0x020C); // event counting, mirrored
    c.dsp.MmioWrite(0x022, 0);
    EXPECT_EQ(c.dsp.MmioRead(0x028), 5);
    c.dsp.MmioWrite(0x022, 0x8000);
    EXPECT_EQ(c.dsp.MmioRead(0x028), 4);
    c.dsp.MmioWrite(0x034, 3);
    c.dsp.MmioWrite(0x030, 0x0600);
    EXPECT_EQ(c.dsp.MmioRead(0x038), 3) << "timer 1, 0x10 higher";
}

TEST(RegisterWindow, PagingAndVectorRegisters) {
    Console c;
    EXPECT_EQ(c.dsp.MmioRead(0x114) & 0x3F3F, 0x1E20);
    c.dsp.MmioWrite(0x114, 0x3F3F);
    EXPECT_EQ(c.dsp.MmioRead(0x114), 0x3F3F);
    c.dsp.MmioWrite(0x114, 0xFFFF);
    EXPECT_EQ(c.dsp.MmioRead(0x114), 0xFFFF);
    c.dsp.MmioWrite(0x11A, 0x0040);
    EXPECT_EQ(c.dsp.MmioRead(0x11A), 0x0040);
    EXPECT_EQ(c.dsp.MmioRead(0x11E), 0x8000);
    c.dsp.MmioWrite(0x214, 0x0003);
    c.dsp.MmioWrite(0x212, 0x0001);
    EXPECT_EQ(c.dsp.MmioRead(0x212), 0x0001);
    c.dsp.MmioWrite(0x212, 0x8000);
    EXPECT_EQ(c.dsp.MmioRead(0x212), 0x8000);
    c.dsp.MmioWrite(0x204, 0x0005);
    c.dsp.MmioWrite(0x202, 0x0005);
    EXPECT_EQ(c.dsp.MmioRead(0x200), 0);
    EXPECT_EQ(c.dsp.MmioRead(0x202), 0);
}

TEST(RegisterWindow, MailboxRegisters) {
    Console c;
    int replies = 0;
    c.dsp.SetRecvDataHandler(0, [&] { ++replies; });
    c.dsp.MmioWrite(0x0C0, 0x1234);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(c.dsp.MmioRead(0x0C0), 0x1234);
    EXPECT_TRUE(c.dsp.RecvDataIsReady(0)) << "reading the reply register does not take it";
    c.dsp.SendData(0, 0x4321);
    EXPECT_EQ(c.dsp.MmioRead(0x0C2), 0x4321);
    EXPECT_TRUE(c.dsp.SendDataIsEmpty(0));
    EXPECT_EQ(c.dsp.MmioRead(0x0D6) & 0x0100, 0);
    c.dsp.MmioWrite(0x0D4, 0x0100);
    EXPECT_EQ(c.dsp.MmioRead(0x0D4), 0x0100);
    c.dsp.SetSemaphore(0x0009);
    EXPECT_EQ(c.dsp.MmioRead(0x0D2), 0x0009);
    c.dsp.MmioWrite(0x0D0, 0x0008);
    EXPECT_EQ(c.dsp.MmioRead(0x0D2), 0x0001);
    EXPECT_EQ(c.dsp.MmioRead(0x0D0), 0);
    int semaphores = 0;
    c.dsp.SetSemaphoreHandler([&] { ++semaphores; });
    c.dsp.MmioWrite(0x0CC, 0x0004);
    EXPECT_EQ(semaphores, 1);
    EXPECT_EQ(c.dsp.GetSemaphore(), 0x0004);
}

TEST(RegisterWindow, AudioPortRegisters) {
    Console c;
    std::string out = c.Quiet([&] {
        for (u16 k = 0; k < 17; ++k) c.dsp.MmioWrite(0x2C6, k);
    });
    EXPECT_EQ(out, "BTDMP: transmit buffer overrun\n");
    EXPECT_EQ(c.dsp.MmioRead(0x2C2) & 0x18, 0x08);
    c.dsp.MmioWrite(0x2CA, 0x1234);
    EXPECT_EQ(c.dsp.MmioRead(0x2C2) & 0x18, 0x10);
    u16 v = 1;
    EXPECT_EQ(c.Quiet([&] { v = c.dsp.MmioRead(0x2C4); }), "BTDMP: receive buffer underrun\n");
    EXPECT_EQ(v, 0);
    EXPECT_EQ(c.dsp.MmioRead(0x2C0) & 0x10, 0);
    std::vector<bool> mic;
    c.dsp.SetMicEnableCallback([&](bool on) { mic.push_back(on); });
    c.dsp.MmioWrite(0x29E, 1);
    c.dsp.MmioWrite(0x29E, 0);
    c.dsp.MmioWrite(0x31E, 1); // port 1 has no microphone
    EXPECT_EQ(mic, (std::vector<bool>{true, false}));
}

TEST(RegisterWindow, BusMasterAndDmaRegisters) {
    Console c;
    c.dsp.MmioWrite(0x0E2, 0x0016);
    EXPECT_EQ(c.dsp.MmioRead(0x0E2), 0x0016);
    EXPECT_EQ(c.dsp.AhbmStatusUnitSize(0), 1);
    c.dsp.MmioWrite(0x0F0, 0x0100);
    EXPECT_EQ(c.dsp.AhbmStatusDirection(2), 1);
    c.dsp.MmioWrite(0x0E6, 0x00FF);
    EXPECT_EQ(c.dsp.AhbmStatusDmaChannelMask(0), 0x00FF);

    for (u16 k = 0; k < 4; ++k) c.Data(0x100 + k) = static_cast<u16>(0xA0 + k);
    c.dsp.MmioWrite(0x1BE, 1);
    c.dsp.MmioWrite(0x1C0, 0x0100);
    c.dsp.MmioWrite(0x1C4, 0x0200);
    c.dsp.MmioWrite(0x1C8, 4);
    c.dsp.MmioWrite(0x1CE, 1);
    c.dsp.MmioWrite(0x1D0, 1);
    c.dsp.MmioWrite(0x1C6, 0x0001);
    EXPECT_EQ(c.dsp.AhbmStatusDestHigh(), 0) << "channel 0's, not the selected one's";
    c.dsp.MmioWrite(0x1C6, 0);
    c.dsp.MmioWrite(0x1DE, 0x40C1);
    EXPECT_EQ(c.Data(0x200), 0);
    c.dsp.MmioWrite(0x184, 0x0001);
    c.dsp.MmioWrite(0x202, 0xFFFF);
    c.dsp.MmioWrite(0x184, 0x0003);
    EXPECT_EQ(c.Data(0x203), 0xA3);
    EXPECT_EQ(c.dsp.MmioRead(0x200), 0x8000) << "line 15 raised once more";
    c.dsp.MmioWrite(0x202, 0xFFFF);
    c.dsp.MmioWrite(0x184, 0x0003);
    EXPECT_EQ(c.dsp.MmioRead(0x200), 0);
    EXPECT_EQ(c.dsp.MmioRead(0x18C), 0xFFFF);
}

// ---- Memory interface ----

TEST(MemoryInterface, WindowAndPaging) {
    Console c;
    std::string out = c.Quiet([&] { c.dsp.DataReadPaged(0x8000, false); });
    EXPECT_EQ(out, "MMIO: cell 0000 get\n");
    c.dsp.DataReadPaged(0x7FFF, false);
    EXPECT_EQ(c.last_read, 0x4FFFEu);
    out = c.Quiet([&] { c.dsp.DataReadPaged(0x87FF, false); });
    EXPECT_EQ(out, "MMIO: cell 07FF get\n");
    c.dsp.DataReadPaged(0x8800, false);
    EXPECT_EQ(c.last_read, 0x51000u);
    c.dsp.DataWritePaged(0x8002, 7, true);
    EXPECT_EQ(c.last_write, 0x50004u) << "bypassing the window";

    c.dsp.MmioWrite(0x11E, 0xFC00);
    out = c.Quiet([&] { c.dsp.DataReadPaged(0xFFFF, false); });
    EXPECT_EQ(out, "MMIO: cell 03FF get\n");
    c.dsp.DataReadPaged(0x0000, false);
    EXPECT_EQ(c.last_read, 0x40000u) << "the window does not wrap";

    c.dsp.DataWritePaged(0xFD1A, 0x0040, false); // paging control through the moved window
    c.dsp.DataWritePaged(0xFD10, 1, false);      // Y page 1
    c.dsp.DataReadPaged(0x8000, false);
    EXPECT_EQ(c.last_read, 0x50000u) << "X region, bank 0, boundary included";
    c.dsp.DataReadPaged(0x8001, false);
    EXPECT_EQ(c.last_read, 0x70002u) << "Y region, bank 1";
    c.dsp.DataWritePaged(0xFD10, 2, false);
    EXPECT_THROW(c.dsp.DataReadPaged(0x9000, false), InvariantBroken);
}

TEST(MemoryInterface, LinearAndProgramAddresses) {
    Console c;
    c.dsp.DataRead(0x1FFFF);
    EXPECT_EQ(c.last_read, 0x7FFFEu);
    c.dsp.DataRead(0x20000);
    EXPECT_EQ(c.last_read, 0x40000u);
    c.dsp.ProgramRead(0x20000);
    EXPECT_EQ(c.last_read, 0x40000u);
    c.Quiet([&] { c.dsp.MmioWrite(0x0001, 0x4567); });
    u16 v = 0;
    EXPECT_EQ(c.Quiet([&] { v = c.dsp.MmioRead(0x0801); }), "MMIO: cell 0001 get\n");
    EXPECT_EQ(v, 0x4567);
}

// ---- Console-side operations ----

TEST(DspCoreFacade, FreshState) {
    Console c;
    EXPECT_EQ(c.dsp.GetStatusWord(), 0x7EAC0000u);
    for (u8 i = 0; i < 3; ++i) EXPECT_TRUE(c.dsp.SendDataIsEmpty(i));
}

TEST(DspCoreFacade, RepliesAreTakenOnce) {
    Console c;
    c.dsp.MmioWrite(0x0C4, 0x5555);
    EXPECT_EQ(c.dsp.PeekRecvData(1), 0x5555);
    EXPECT_TRUE(c.dsp.RecvDataIsReady(1));
    EXPECT_EQ(c.dsp.RecvData(1), 0x5555);
    EXPECT_FALSE(c.dsp.RecvDataIsReady(1));
    EXPECT_EQ(c.dsp.RecvData(1), 0x5555);
}

TEST(DspCoreFacade, ResetKeepsCallbacks) {
    Console c;
    int replies = 0;
    c.dsp.SetRecvDataHandler(2, [&] { ++replies; });
    c.dsp.Reset();
    c.dsp.MmioWrite(0x0C8, 1);
    EXPECT_EQ(replies, 1);
}

std::vector<u8> Save(DspCore& dsp) {
    Tessarin::Savestate state;
    Tessarin::SavestateCreate(&state, 4096);
    dsp.DoSavestate(&state);
    Tessarin::SavestateFinish(&state);
    std::vector<u8> bytes(state.buffer, state.buffer + state.position);
    Tessarin::SavestateDestroy(&state);
    return bytes;
}

TEST(DspCoreFacade, SavestateSectionsInOrderAndRoundTrip) {
    Console c;
    c.LoadProgram({0x0088, 0x0088, 0x57F0});
    c.dsp.Run(10);
    c.dsp.SendData(2, 0x77);
    c.dsp.MmioWrite(0x2C6, 0x1234);
    c.dsp.MmioWrite(0x206, 0x4000);
    std::vector<u8> bytes = Save(c.dsp);

    std::vector<std::string> tags;
    std::vector<u32> lengths;
    for (u32 offset = 16; offset + 16 <= bytes.size();) {
        tags.emplace_back(reinterpret_cast<const char*>(&bytes[offset]), 4);
        u32 length = Tessarin::LoadLE<u32>(&bytes[offset + 4]);
        lengths.push_back(length - 16);
        offset += length;
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"TKiu", "TKmi", "TKa0", "TKa1", "TKt0", "TKt1", "TKah", "TKdm", "TKb0",
                                              "TKb1", "TKpr"}));
    EXPECT_EQ(lengths.front(), 10u);
    EXPECT_EQ(lengths.back(), 574u);

    Console other;
    Tessarin::Savestate load;
    ASSERT_TRUE(Tessarin::SavestateOpen(&load, bytes.data(), static_cast<u32>(bytes.size()), false));
    other.dsp.DoSavestate(&load);
    EXPECT_FALSE(load.error);
    EXPECT_EQ(Save(other.dsp), bytes);
    EXPECT_FALSE(other.dsp.SendDataIsEmpty(2));
}

// The paging reaches the accesses whichever way it changes: a register write,
// a savestate load, a reset.
TEST(MemoryInterface, PagingFollowsLoadAndReset) {
    Console c;
    c.dsp.MmioWrite(0x11A, 0x0040); // X/Y split
    c.dsp.MmioWrite(0x110, 1);      // Y page 1
    c.dsp.DataReadPaged(0x9000, false);
    EXPECT_EQ(c.last_read, 0x72000u) << "Y region, bank 1";

    Console other;
    Tessarin::Savestate load;
    std::vector<u8> bytes = Save(c.dsp);
    ASSERT_TRUE(Tessarin::SavestateOpen(&load, bytes.data(), static_cast<u32>(bytes.size()), false));
    other.dsp.DoSavestate(&load);
    other.dsp.DataReadPaged(0x9000, false);
    EXPECT_EQ(other.last_read, 0x72000u) << "after a load";

    c.dsp.MmioWrite(0x11A, 0);
    c.dsp.MmioWrite(0x112, 1); // the whole space in bank 1
    c.dsp.DataReadPaged(0x9000, false);
    EXPECT_EQ(c.last_read, 0x72000u);
    c.dsp.Reset();
    c.dsp.DataReadPaged(0x9000, false);
    EXPECT_EQ(c.last_read, 0x52000u) << "after a reset: bank 0";
    c.dsp.MmioWrite(0x112, 2);
    EXPECT_THROW(c.dsp.DataReadPaged(0x9000, false), InvariantBroken);
}

// ---- Whole programs ----

// Sums eight words with a block repeat and stores the 32-bit sum.
TEST(DspPrograms, BlockRepeatSum) {
    Console c;
    c.LoadProgram({
        0x0402,         // load_page 2
        0x5E00, 0x0100, // mov 0x100, r0
        0x5C07, 0x0005, // bkrep 7, block end 5
        0x8688,         // add (r0)+ to a0
        0x3800,         // mov a0l, [0x200]
        0x3A01,         // mov a0h, [0x201]
        0x57F0,         // wait
    });
    const s16 values[8] = {1000, -3, 32767, 32767, -32768, 12345, 7, 30000};
    s32 sum = 0;
    for (int k = 0; k < 8; ++k) {
        c.Data(0x100 + k) = static_cast<u16>(values[k]);
        sum += values[k];
    }
    c.dsp.Run(200);
    EXPECT_EQ(c.Data(0x200), static_cast<u16>(sum));
    EXPECT_EQ(c.Data(0x201), static_cast<u16>(static_cast<u32>(sum) >> 16));
}

// A multiply-accumulate filter: y[n] = sum over k of h[k] * x[n + k], with a
// repeated mac inside a block repeat over the outputs.
TEST(DspPrograms, MacFilterMatchesHostArithmetic) {
    constexpr int kTaps = 8, kOutputs = 12;
    Console c;
    c.LoadProgram({
        0x5E03, 0x0100,                  // mov 0x100, r3     x
        0x5E02, 0x0400,                  // mov 0x400, r2     y
        0x5C00 | (kOutputs - 1), 0x0010, // bkrep outputs-1, block end 0x10
        0x5803,                          // 6: mov r3, r0
        0x5E04, 0x0300,                  // mov 0x300, r4     h
        0x8EDA,                          // clr a0
        0x5DFE,                          // clrp0
        0x0C00 | (kTaps - 1),            // rep taps-1
        0xD228,                          // mac (r4)+, (r0)+
        0x86AB,                          // add p to a0
        0x1B4A,                          // mov a0l, (r2)+
        0x1B8A,                          // mov a0h, (r2)+
        0x008B,                          // 0x10: r3 + 1
        0x57F0,                          // wait
    });
    s16 h[kTaps], x[kOutputs + kTaps];
    for (int k = 0; k < kTaps; ++k) c.Data(0x300 + k) = static_cast<u16>(h[k] = static_cast<s16>(9000 - 2500 * k));
    for (int n = 0; n < kOutputs + kTaps; ++n)
        c.Data(0x100 + n) = static_cast<u16>(x[n] = static_cast<s16>((n * 7919) % 65536 - 32768));
    c.dsp.Run(kOutputs * 20);
    for (int n = 0; n < kOutputs; ++n) {
        s64 y = 0;
        for (int k = 0; k < kTaps; ++k) y += static_cast<s32>(h[k]) * x[n + k];
        ASSERT_TRUE(y >= INT32_MIN && y <= INT32_MAX);
        u32 expected = static_cast<u32>(static_cast<s32>(y));
        SCOPED_TRACE(n);
        EXPECT_EQ(c.Data(0x400 + 2 * n), static_cast<u16>(expected));
        EXPECT_EQ(c.Data(0x401 + 2 * n), static_cast<u16>(expected >> 16));
    }
}

// Timer 0 repeats every reload + 1 cycles and raises line 10, routed to
// processor input 0; the handler at 0x0006 counts in a1 and stores the count.
// The main program waits in a branch to itself, so most of the run is
// skipped in bulk, which must not move a single interrupt.
TEST(DspPrograms, TimerInterruptHandler) {
    constexpr u16 kReload = 37;
    constexpr u32 kCycles = 5000;
    Console c;
    c.LoadProgram({0x4180, 0x0020}); // br 0x20
    c.LoadProgram(
        {
            0xC701,         // 0x06: add 1 to a1
            0xD5BC, 0x0300, // mov a1l, [0x300]
            0x45C0,         // reti
        },
        0x0006);
    c.LoadProgram(
        {
            0x0482,         // 0x20 (cycle 1): load_page 0x82
            0x5E00, 0x0400, // mov 0x400, r0
            0x2006,         // mov r0, [0x206]: line 10 to input 0
            0x0480,         // load_page 0x80
            0x5E00, kReload,
            0x2024,         // mov r0, [0x24]: timer 0 reload low
            0x0037, 0xE180, // mov 0xE180, mod3: im0 and ie
            0x5E00, 0x0404,
            0x2020, // 0x2C (cycle 9): repeat mode, reload now
            0x57F0, // wait
        },
        0x20);
    c.dsp.Run(kCycles);

    // The reload happens in cycle t0; the counter reaches 0 in the tick of
    // cycle t0 + reload - 1 and every reload + 1 cycles after. The request
    // is latched and the handler entered at the end of the next cycle; the
    // store is the handler's second instruction.
    const u32 t0 = 9;
    u16 expected = 0;
    for (u32 raised = t0 + kReload - 1; raised + 3 <= kCycles - 1; raised += kReload + 1) ++expected;
    EXPECT_EQ(c.Data(0x300), expected);
    EXPECT_EQ(expected, 131);
}

// The program sets up a DMA channel through its registers and starts it by
// writing the start value to the control register.
TEST(DspPrograms, DmaTransfer) {
    Console c;
    c.LoadProgram({
        0x0480, // load_page 0x80
        0x5E00, 0x0001,
        0x20E6, // bus-master channel 0 serves DMA channel 0
        0x0481, // load_page 0x81
        0x5E00, 0x0000,
        0x20BE, // select channel 0
        0x5E00, 0x0100,
        0x20C0, // source 0x100
        0x5E00, 0x0400,
        0x20C4, // destination 0x400
        0x5E00, 0x0010,
        0x20C8, // 16 units
        0x5E00, 0x0001,
        0x20CE, // source step
        0x20D0, // destination step
        0x5E00, 0x40C0,
        0x20DE, // start
        0x57F0,
    });
    for (u16 k = 0; k < 0x20; ++k) c.Data(0x100 + k) = static_cast<u16>(0xD000 + k);
    c.dsp.Run(100);
    for (u16 k = 0; k < 0x10; ++k) EXPECT_EQ(c.Data(0x400 + k), 0xD000 + k);
    EXPECT_EQ(c.Data(0x410), 0);
    EXPECT_EQ(c.dsp.MmioRead(0x200), 0x8000);
}

// An ARM command raises line 14; the handler reads command register 1 and
// sends it back as reply 0.
TEST(DspPrograms, CommandInterruptAndReply) {
    Console c;
    int replies = 0;
    c.dsp.SetRecvDataHandler(0, [&] { ++replies; });
    c.LoadProgram({0x4180, 0x0020});
    c.LoadProgram(
        {
            0x71C6, // 0x06: mov [0xC6], a0: command 1
            0x38C0, // mov a0l, [0xC0]: reply 0
            0x57F0, // wait
        },
        0x0006);
    c.LoadProgram(
        {
            0x0482,
            0x5E00,
            0x4000,
            0x2006, // line 14 to input 0
            0x0480, // register page
            0x0037,
            0xE180, // im0, ie
            0x57F0,
        },
        0x20);
    c.dsp.Run(50);
    EXPECT_EQ(replies, 0);
    c.dsp.SendData(1, 0x1234);
    EXPECT_EQ(c.dsp.MmioRead(0x200), 0x4000);
    c.dsp.Run(10);
    EXPECT_TRUE(c.dsp.SendDataIsEmpty(1));
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(c.dsp.RecvData(0), 0x1234);
}

// ---- Run slicing ----

// The loop counts cycles in stretches and leaves them for every event that
// needs more than fetch, decode and execute: a timer interrupt, a repeat or
// block repeat starting, a register-window access, the idle wait, the end of
// the run. One-cycle runs never count a stretch, so every way of slicing a
// run must reach the same state as they do.
struct SlicedProgram {
    const char* name;
    std::vector<std::pair<u32, std::vector<u16>>> code; // (address, words)
    u32 cycles;
};

const std::vector<SlicedProgram> kSlicedPrograms = {
    {"timer counter read through the window in a block repeat",
     {{0,
       {
           0x0480,                 // load_page 0x80
           0x5E02, 0x0400,         // mov 0x400, r2
           0x5E00, 0xFFFF,         // mov 0xFFFF, r0
           0x2024,                 // timer 0 reload low
           0x5E00, 0x0604,         // repeat mode, mirror, reload now
           0x2020, 0x5C3F, 0x000C, // bkrep 63, block end 0x0C
           0x7128,                 // 0x0B: mov [0x28], a0: counter mirror low
           0x1B4A,                 // 0x0C: mov a0l, (r2)+
           0x57F0,                 // wait
       }}},
     400},
    // A block of one instruction and a repeat run their passes in place; a
    // register-window read in a pass syncs the timed units mid-stretch.
    {"timer counter summed by a block of one instruction",
     {{0,
       {
           0x0480,         // load_page 0x80
           0x5E00, 0xFFFF, // mov 0xFFFF, r0
           0x2024,         // timer 0 reload low
           0x5E00, 0x0604, // repeat mode, mirror, reload now
           0x2020,         //
           0x5C3F, 0x0009, // bkrep 63, block end 0x09
           0xA628,         // 0x09: add [0x28] to a0: counter mirror low
           0xD4BC, 0x0300, // mov a0l, [0x300]
           0x57F0,         // wait
       }}},
     400},
    {"timer counter summed by a repeat",
     {{0,
       {
           0x0480, 0x5E00, 0xFFFF, 0x2024, 0x5E00, 0x0604, 0x2020,
           0x0C3F,         // rep 63
           0xA628,         // add [0x28] to a0
           0xD4BC, 0x0300, // mov a0l, [0x300]
           0x57F0,         // wait
       }}},
     400},
    {"timer interrupts between the passes of a block of one mac",
     {{0, {0x4180, 0x0020}}, // br 0x20
      {0x06,
       {
           0xC701,         // add 1 to a1
           0xD5BC, 0x0300, // mov a1l, [0x300]
           0x45C0,         // reti
       }},
      {0x20,
       {
           0x0482, // load_page 0x82
           0x5E00, 0x0400,
           0x2006, // line 10 to input 0
           0x0480, // load_page 0x80
           0x5E00, 13,
           0x2024,         // timer 0 reload 13
           0x0037, 0xE180, // im0 and ie
           0x5E00, 0x0404,
           0x2020,         // repeat mode, reload now
           0x5C63, 0x002F, // bkrep 99, block end 0x2F
           0xD228,         // 0x2F: mac (r4)+, (r0)+
           0x57F0,         // wait
       }}},
     3000},
    {"timer interrupts into a block repeat holding a repeated mac, then the idle wait",
     {{0, {0x4180, 0x0020}}, // br 0x20
      {0x06,
       {
           0xC701,         // add 1 to a1
           0xD5BC, 0x0300, // mov a1l, [0x300]
           0x45C0,         // reti
       }},
      {0x20,
       {
           0x0482, // load_page 0x82
           0x5E00, 0x0400,
           0x2006, // line 10 to input 0
           0x0480, // load_page 0x80
           0x5E00, 13,
           0x2024,         // timer 0 reload 13
           0x0037, 0xE180, // im0 and ie
           0x5E00, 0x0404,
           0x2020,         // repeat mode, reload now
           0x5C09, 0x0031, // bkrep 9, block end 0x31
           0x0C05,         // rep 5
           0xD228,         // 0x30: mac (r4)+, (r0)+
           0x86AB,         // 0x31: add p to a0
           0x57F0,         // wait
       }}},
     3000},
};

void LoadSliced(Console& c, const SlicedProgram& program) {
    for (u32 k = 0; k < 0x10000; ++k) c.Data(k) = static_cast<u16>(k * 40503u + 7);
    for (const auto& [address, words] : program.code)
        for (std::size_t k = 0; k < words.size(); ++k) c.memory[address + k] = words[k];
}

TEST(RunSlicing, EverySlicingReachesTheOneCycleState) {
    for (const SlicedProgram& program : kSlicedPrograms) {
        SCOPED_TRACE(program.name);
        auto run = [&](u32 slice) {
            auto c = std::make_unique<Console>();
            LoadSliced(*c, program);
            for (u32 done = 0; done < program.cycles; done += slice)
                c->dsp.Run(std::min(slice, program.cycles - done));
            return c;
        };
        auto reference = run(1);
        const std::vector<u8> state = Save(reference->dsp);
        for (u32 slice : {7u, 64u, 1000u, program.cycles}) {
            SCOPED_TRACE(slice);
            auto sliced = run(slice);
            EXPECT_EQ(Save(sliced->dsp), state);
            EXPECT_TRUE(sliced->memory == reference->memory);
        }
    }
}

// A register-window read in the middle of a counted stretch sees the timer
// exactly where cycle-by-cycle ticking would have it: two cycles per pass.
TEST(RunSlicing, WindowReadSeesTheTimerOfItsCycle) {
    Console c;
    LoadSliced(c, kSlicedPrograms[0]);
    c.dsp.Run(kSlicedPrograms[0].cycles);
    for (u32 k = 1; k < 64; ++k) EXPECT_EQ(static_cast<u16>(c.Data(0x3FF + k) - c.Data(0x400 + k)), 2) << k;
}

// The tight passes read the timer of their own cycle: the block of one
// instruction and the repeat sum the same 64 counter values as 64 copies of
// the instruction after a nop in the loop instruction's cycle. The
// interrupted block is entered every 14 cycles (reload 13), and its handler
// counts the entries.
TEST(RunSlicing, TightPassesSeeEveryCycle) {
    SlicedProgram straight = kSlicedPrograms[1];
    std::vector<u16>& words = straight.code[0].second;
    words.erase(words.begin() + 7, words.begin() + 10);
    words.insert(words.begin() + 7, 0x0000);
    words.insert(words.begin() + 8, 64, 0xA628);
    auto sum = [](const SlicedProgram& program) {
        Console c;
        LoadSliced(c, program);
        c.Data(0x300) = 0;
        c.dsp.Run(program.cycles);
        return c.Data(0x300);
    };
    const u16 expected = sum(straight);
    EXPECT_NE(expected, 0);
    EXPECT_EQ(sum(kSlicedPrograms[1]), expected);
    EXPECT_EQ(sum(kSlicedPrograms[2]), expected);
    Console c;
    LoadSliced(c, kSlicedPrograms[3]);
    c.dsp.Run(kSlicedPrograms[3].cycles);
    EXPECT_GE(c.Data(0x300), 150) << "interrupt entries counted by the handler";
}

// The passes of the two-memory-operand multiply (mac y0 = (r45), x0 =
// (r0123)) run in a loop of their own while both addresses step through one
// bank by 0 or 1 and stay out of the register window. A repeat and a block of
// one instruction must leave the whole machine (savestate and memory) as the
// same number of copies of the instruction leave it, in every operation,
// where an address reaches the window or wraps, and in the modes that keep
// the passes out of that loop; the run is also cut in the middle of them.
TEST(TightPasses, MemoryMultiplyLeavesWhatTheCopiesLeave) {
    constexpr u16 kPasses = 12;
    // mov imm16 to a register (r0 0, r1 1, r3 3, r4 4, r5 5) or to mod0-mod2.
    auto mov = [](u16 reg, u16 value) { return std::vector<u16>{static_cast<u16>(0x5E00 | reg), value}; };
    auto mod = [](u16 n, u16 value) { return std::vector<u16>{static_cast<u16>(0x0034 + n), value}; };
    auto join = [](std::initializer_list<std::vector<u16>> parts) {
        std::vector<u16> words;
        for (const auto& part : parts) words.insert(words.end(), part.begin(), part.end());
        return words;
    };
    // mul y0 = (r4 or r5 stepped by sy), x0 = (r0-r3 stepped by sx), into a0 or a1.
    auto mul = [](u16 op, u16 ax, u16 r45, u16 sy, u16 r0123, u16 sx) {
        return static_cast<u16>(0xD000 | ax << 11 | op << 8 | sy << 5 | sx << 3 | r45 << 2 | r0123);
    };
    constexpr u16 kZero = 0, kUp = 1, kDown = 2, kPlusStep = 3;
    struct Loop {
        std::string name;
        u16 word;
        std::vector<u16> setup;
        u16 window = 0x8000;
    };
    std::vector<Loop> loops;
    for (u16 op = 0; op < 8; ++op)
        for (u16 ax = 0; ax < 2; ++ax)
            loops.push_back({"op " + std::to_string(op) + " into a" + std::to_string(ax), mul(op, ax, 0, kUp, 0, kUp),
                             join({mov(0, 3), mov(4, 0x40)})});
    const std::vector<Loop> more = {
        {"down and still", mul(2, 0, 1, kDown, 1, kZero), join({mov(5, 0x60), mov(1, 7)})},
        {"y steps into the window", mul(2, 0, 0, kUp, 0, kUp), join({mov(0, 3), mov(4, 0x4A)}), 0x0050},
        {"x steps down into the window's top", mul(2, 1, 0, kUp, 2, kDown), join({mov(4, 3), mov(2, 0x905)}), 0x0100},
        {"a window at the end of the space", mul(2, 0, 0, kUp, 0, kUp), join({mov(0, 3), mov(4, 0xF8FA)}), 0xF900},
        {"y starts in the window", mul(2, 0, 0, kUp, 0, kUp), join({mov(0, 3), mov(4, 0x55)}), 0x0050},
        {"both wrap", mul(2, 0, 0, kUp, 3, kDown), join({mov(4, 0xFFFA), mov(3, 0x0004)})},
        {"40-bit overflow, saturating", mul(2, 0, 0, kUp, 0, kUp),
         join({{0x5F40, 0x007F, 0x47B6}, mov(28, 0x7FFF), mod(0, 0x0C00), mov(0, 3), mov(4, 0x40)})},
        {"products shifted", mul(6, 1, 1, kUp, 0, kDown), join({mod(0, 0x0802), mov(5, 0x10), mov(0, 0x90)})},
        {"modulo on a still register", mul(2, 0, 0, kUp, 0, kZero),
         join({mod(2, 0x0001), mov(14, 7 << 7), mov(0, 3), mov(4, 0x40)})},
        {"modulo on a stepping register", mul(2, 0, 0, kUp, 0, kUp),
         join({mod(2, 0x0001), mov(14, 7 << 7), mov(0, 3), mov(4, 0x40)})},
        {"r3 cleared by epi", mul(2, 0, 0, kUp, 3, kUp), join({mod(1, 0x4000), mov(3, 9), mov(4, 0x40)})},
        {"bit-reversed", mul(2, 0, 0, kUp, 0, kUp), join({mod(2, 0x0100), mov(0, 3), mov(4, 0x40)})},
        {"plus step", mul(2, 0, 0, kPlusStep, 0, kUp), join({mov(15, 5), mov(0, 3), mov(4, 0x40)})},
    };
    loops.insert(loops.end(), more.begin(), more.end());

    const u16 rep = 0x0C00 | (kPasses - 1), bkrep = 0x5C00 | (kPasses - 1);
    for (const Loop& loop : loops) {
        const u32 body = static_cast<u32>(loop.setup.size());
        // The copies after a nop take as many cycles as the loops.
        std::vector<u16> copies(kPasses + 1, loop.word);
        copies[0] = 0x0000;
        const std::vector<std::vector<u16>> variants = {
            copies,
            {rep, loop.word},
            {bkrep, static_cast<u16>(body + 2), loop.word},
        };
        const u32 cycles = body + 2 * kPasses + 20;
        auto run = [&](const std::vector<u16>& variant, u32 first) {
            auto c = std::make_unique<Console>();
            for (u32 k = 0; k < 0x1000; ++k) c->Data(k) = static_cast<u16>(k * 0x3F1B + 0x6000);
            for (u32 k = 0xF000; k < 0x10000; ++k) c->Data(k) = static_cast<u16>(k * 0x1234 + 0x0777);
            u32 at = 0;
            for (u16 w : loop.setup) c->memory[at++] = w;
            for (u16 w : variant) c->memory[at++] = w;
            for (u16 w : {0x4180, 0x0200}) c->memory[at++] = w; // br 0x200
            // A block of one nop puts the same frame where the loop's was;
            // then wait.
            at = 0x200;
            for (u16 w : {0x5C00, 0x0202, 0x0000, 0x57F0}) c->memory[at++] = w;
            if (loop.window != 0x8000) c->dsp.MmioWrite(0x11E, loop.window);
            c->Quiet([&] {
                c->dsp.Run(first);
                c->dsp.Run(cycles - first);
            });
            return c;
        };
        for (u32 first : {cycles, body + 6}) {
            const auto reference = run(variants[0], first);
            const std::vector<u8> state = Save(reference->dsp);
            for (std::size_t v = 1; v < variants.size(); ++v) {
                SCOPED_TRACE(testing::Message()
                             << loop.name << (v == 1 ? ", repeat" : ", block") << ", first run " << first);
                const auto c = run(variants[v], first);
                EXPECT_EQ(Save(c->dsp), state);
                EXPECT_TRUE(
                    std::equal(c->memory.begin() + 0x20000, c->memory.end(), reference->memory.begin() + 0x20000));
            }
        }
    }
}

TEST(DspPrograms, UndefinedWordStopsTheRun) {
    Console c;
    c.LoadProgram({0x0088, 0x0021, 0x0088});
    EXPECT_THROW(c.dsp.Run(10), InvariantBroken);
    c.LoadProgram({0x0020}, 2);
    EXPECT_THROW(c.dsp.Run(10), UnimplementedException) << "the run goes on after the undefined word";
}

} // namespace
} // namespace dsp_core_test
} // namespace DspCore
