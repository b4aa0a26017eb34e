// The peripheral units on their own: timers, interrupt controller, ARM-DSP
// mailbox, audio ports, bus master and DMA.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/savestate.h"
#include "dsp/ahbm.h"
#include "dsp/apbp.h"
#include "dsp/btdmp.h"
#include "dsp/dma.h"
#include "dsp/icu.h"
#include "dsp/memory_interface.h"
#include "dsp/timer.h"

namespace DspCore {
namespace units_test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The data of a unit's section: bytes after the 16-byte section header.
template <typename Unit>
std::vector<u8> SectionData(Unit& unit, const char* tag) {
    Tessarin::Savestate state;
    Tessarin::SavestateCreate(&state, 1024);
    unit.DoSavestate(&state);
    Tessarin::SavestateFinish(&state);
    std::vector<u8> bytes(state.buffer + 16, state.buffer + state.position);
    Tessarin::SavestateDestroy(&state);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 4), tag);
    return std::vector<u8>(bytes.begin() + 16, bytes.end());
}

// Loads a section into the unit; answers whether the state was accepted.
template <typename Unit>
bool LoadSection(Unit& unit, const std::vector<u8>& data, const char* tag) {
    std::vector<u8> file(32 + data.size());
    std::memcpy(file.data(), "TESS", 4);
    Tessarin::StoreLE<u16>(file.data() + 4, Tessarin::kSavestateMajor);
    Tessarin::StoreLE<u32>(file.data() + 8, static_cast<u32>(file.size()));
    std::memcpy(file.data() + 16, tag, 4);
    Tessarin::StoreLE<u32>(file.data() + 20, static_cast<u32>(16 + data.size()));
    std::memcpy(file.data() + 32, data.data(), data.size());
    Tessarin::Savestate state;
    EXPECT_TRUE(Tessarin::SavestateOpen(&state, file.data(), static_cast<u32>(file.size()), false));
    unit.DoSavestate(&state);
    return !state.error;
}

// ---- Timers ----

struct TimerFixture {
    CoreTiming timing;
    Timer timer{timing, 1};
    std::vector<u64> lines;
    u64 cycle = 0;
    TimerFixture() {
        timer.SetInterruptHandler([this] { lines.push_back(cycle); });
    }
    void Ticks(u64 n) {
        for (u64 k = 0; k < n; ++k) {
            ++cycle;
            timer.OnTick();
        }
    }
};

TEST(Timer, RepeatRaisesEveryReloadPlusOneCycles) {
    TimerFixture t;
    t.timer.count_mode = Timer::CountMode::CountRepeat;
    t.timer.reload_low = 5;
    t.timer.Reload();
    t.Ticks(17);
    EXPECT_EQ(t.lines, (std::vector<u64>{5, 11, 17}));
}

TEST(Timer, OnceRaisesOnceAndStays) {
    TimerFixture t;
    t.timer.reload_low = 3;
    t.timer.Reload();
    t.Ticks(50);
    EXPECT_EQ(t.lines, (std::vector<u64>{3}));
    EXPECT_EQ(t.timer.counter, 0u);
    EXPECT_EQ(t.timer.SkippableTicks(), ~0ull);
}

TEST(Timer, FreeRunningIgnoresReload) {
    TimerFixture t;
    t.timer.count_mode = Timer::CountMode::CountFree;
    t.timer.reload_low = 3;
    t.timer.Reload();
    EXPECT_EQ(t.timer.counter, 0u);
    t.Ticks(1);
    EXPECT_EQ(t.timer.counter, 0xFFFFFFFFu);
    EXPECT_TRUE(t.lines.empty());
}

TEST(Timer, EventCounting) {
    TimerFixture t;
    t.timer.count_mode = Timer::CountMode::CountEvents;
    t.timer.counter = 1;
    t.Ticks(10);
    t.timer.SkipTicks(10);
    EXPECT_EQ(t.timer.counter, 1u);
    t.timer.CountEvent();
    EXPECT_EQ(t.lines.size(), 1u);
    t.timer.CountEvent();
    EXPECT_EQ(t.timer.counter, 0u);
    EXPECT_EQ(t.lines.size(), 1u);
}

TEST(Timer, PauseStopsEverything) {
    TimerFixture t;
    t.timer.count_mode = Timer::CountMode::CountRepeat;
    t.timer.counter = 2;
    t.timer.pause = 1;
    t.Ticks(5);
    EXPECT_EQ(t.timer.counter, 2u);
    EXPECT_EQ(t.timer.SkippableTicks(), ~0ull);
}

TEST(Timer, MirrorWordsFollowOnlyWhenEnabled) {
    TimerFixture t;
    t.timer.counter = 0x00020005;
    t.Ticks(1);
    EXPECT_EQ(t.timer.counter_mirror_low, 0);
    t.timer.mirror_enable = 1;
    t.Ticks(1);
    EXPECT_EQ(t.timer.counter_mirror_low, 0x0003);
    EXPECT_EQ(t.timer.counter_mirror_high, 0x0002);
}

TEST(Timer, SkipRules) {
    TimerFixture t;
    t.timer.counter = 1;
    EXPECT_EQ(t.timer.SkippableTicks(), 0u);
    t.timer.counter = 0;
    t.timer.count_mode = Timer::CountMode::CountRepeat;
    t.timer.reload_low = 9;
    EXPECT_EQ(t.timer.SkippableTicks(), 9u);
    t.timer.SkipTicks(0);
    EXPECT_EQ(t.timer.counter, 10u) << "the skipped cycle count starts with the reload cycle";
    t.timer.counter = 0;
    t.timer.count_mode = Timer::CountMode::CountFree;
    t.timer.SkipTicks(0);
    EXPECT_EQ(t.timer.counter, 0u);
}

TEST(Timer, RepeatWithReloadZeroRaisesOnlyAfterASkip) {
    TimerFixture t;
    t.timer.count_mode = Timer::CountMode::CountRepeat;
    t.Ticks(10);
    EXPECT_TRUE(t.lines.empty());
    EXPECT_EQ(t.timer.SkippableTicks(), 0u);
    t.timer.SkipTicks(0);
    t.Ticks(1);
    EXPECT_EQ(t.lines.size(), 1u);
}

TEST(Timer, UnsupportedModeStandsStill) {
    TimerFixture t;
    t.timer.count_mode = static_cast<Timer::CountMode>(5);
    t.timer.counter = 3;
    CaptureStdout();
    t.Ticks(10);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(t.timer.counter, 3u);
    EXPECT_EQ(t.timer.SkippableTicks(), ~0ull);
    EXPECT_NE(out.find("unsupported count mode 5"), std::string::npos);
    EXPECT_EQ(out.find("unsupported", out.find("unsupported") + 1), std::string::npos) << "said once";
}

TEST(Timer, SavestateSection) {
    TimerFixture t;
    t.timer.counter = 0x12345678;
    std::vector<u8> data = SectionData(t.timer, "TKt1");
    ASSERT_EQ(data.size(), 20u);
    EXPECT_EQ(Tessarin::LoadLE<u32>(data.data() + 12), 0x12345678u);
}

// ---- Interrupt controller ----

struct IcuFixture {
    ICU icu;
    std::vector<std::string> signals;
    IcuFixture() {
        icu.SetInterruptSinks([this](u32 input) { signals.push_back("in" + std::to_string(input)); },
                              [this](u32 address, bool context) {
                                  signals.push_back("vec" + std::to_string(address) + (context ? "c" : ""));
                              });
    }
};

TEST(Icu, PendingLinesAreNotSignalledWhenEnabledLater) {
    IcuFixture f;
    f.icu.Trigger(0x0004);
    EXPECT_EQ(f.icu.GetRequest(), 0x0004);
    f.icu.SetEnable(0, 0x0004);
    EXPECT_TRUE(f.signals.empty());
    f.icu.Trigger(0x0004);
    EXPECT_EQ(f.signals, (std::vector<std::string>{"in0"}));
}

TEST(Icu, OneTriggerSignalsEveryEnabledOutputInOrder) {
    IcuFixture f;
    for (u32 input = 0; input < 3; ++input) f.icu.SetEnable(input, 0x8200);
    f.icu.SetEnableVectored(0x0200);
    f.icu.vector_address_low[9] = 0x40;
    f.icu.Trigger(0x8200);
    EXPECT_EQ(f.signals, (std::vector<std::string>{"in0", "in1", "in2", "vec64", "in0", "in1", "in2"}));
}

TEST(Icu, VectoredAddressAndContext) {
    IcuFixture f;
    f.icu.SetEnableVectored(0x0008);
    f.icu.vector_address_high[3] = 1;
    f.icu.vector_address_low[3] = 0x2000;
    f.icu.vector_context_flag[3] = 0x8000;
    f.icu.Trigger(0x0008);
    EXPECT_EQ(f.signals, (std::vector<std::string>{"vec73728c"}));
}

TEST(Icu, AcknowledgeAndReset) {
    IcuFixture f;
    f.icu.Trigger(0x0006);
    f.icu.Acknowledge(0x0009);
    EXPECT_EQ(f.icu.GetRequest(), 0x0006);
    f.icu.Acknowledge(0x0002);
    EXPECT_EQ(f.icu.GetRequest(), 0x0004);
    EXPECT_EQ(f.icu.GetAcknowledge(), 0);
    EXPECT_EQ(f.icu.GetTrigger(), 0);
    f.icu.SetEnable(1, 0xFFFF);
    f.icu.vector_address_low[0] = 0x1234;
    f.icu.Reset();
    EXPECT_EQ(f.icu.GetRequest(), 0);
    EXPECT_EQ(f.icu.GetEnable(1), 0);
    EXPECT_EQ(f.icu.vector_address_low[0], 0x1234);
}

// ---- ARM-DSP mailbox ----

TEST(Apbp, DataRegisters) {
    Apbp port(1);
    int calls = 0;
    port.SetDataHandler(1, [&] { ++calls; });
    port.SendData(1, 0x1111);
    port.SendData(1, 0x2222);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(port.PeekData(1), 0x2222);
    EXPECT_TRUE(port.IsDataReady(1));
    EXPECT_EQ(port.RecvData(1), 0x2222);
    EXPECT_FALSE(port.IsDataReady(1));
    port.SetInterruptDisable(1, 1);
    port.SendData(1, 0x3333);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(port.IsDataReady(1));
    port.Reset();
    EXPECT_FALSE(port.IsDataReady(1));
    EXPECT_EQ(port.GetInterruptDisable(1), 1);
}

TEST(Apbp, Semaphore) {
    Apbp port(0);
    int calls = 0;
    port.SetSemaphoreHandler([&] { ++calls; });
    port.MaskSemaphore(0x0002);
    port.SetSemaphore(0x0002);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(port.GetSemaphoreSignal());
    port.SetSemaphore(0x0001);
    EXPECT_EQ(calls, 1);
    port.SetSemaphore(0x0002);
    EXPECT_EQ(calls, 2) << "an unmasked bit is still set";
    port.MaskSemaphore(0xFFFF);
    EXPECT_TRUE(port.GetSemaphoreSignal());
    port.ClearSemaphore(0x0000);
    EXPECT_FALSE(port.GetSemaphoreSignal());
    EXPECT_EQ(port.GetSemaphore(), 0x0003);
}

TEST(Apbp, SavestateSection) {
    Apbp port(1);
    port.SendData(2, 0xABCD);
    std::vector<u8> data = SectionData(port, "TKa1");
    ASSERT_EQ(data.size(), 32u);
    EXPECT_EQ(Tessarin::LoadLE<u32>(data.data() + 16), 1u);
    EXPECT_EQ(Tessarin::LoadLE<u16>(data.data() + 20), 0xABCD);
}

// ---- Audio ports ----

struct PortFixture {
    CoreTiming timing;
    Btdmp port{timing, 1};
    int interrupts = 0;
    PortFixture() {
        port.SetInterruptHandler([this] { ++interrupts; });
    }
    std::pair<s16, s16> Clock(u16 input = 0) {
        s16 out[2] = {99, 99};
        port.SampleClock(out, input);
        return {out[0], out[1]};
    }
};

TEST(Btdmp, TransmitTwoWordsPerClock) {
    PortFixture f;
    for (u16 w : {1, 2, 3, 4}) f.port.Send(w);
    EXPECT_EQ(f.Clock(), std::make_pair(s16(0), s16(0))) << "disabled";
    EXPECT_EQ(f.port.transmit_fifo.size(), 4u);
    f.port.SetTransmitEnable(1);
    EXPECT_EQ(f.Clock(), std::make_pair(s16(1), s16(2)));
    EXPECT_EQ(f.interrupts, 0);
    EXPECT_EQ(f.Clock(), std::make_pair(s16(3), s16(4)));
    EXPECT_TRUE(f.port.transmit_empty);
    EXPECT_EQ(f.interrupts, 1);
    EXPECT_EQ(f.Clock(), std::make_pair(s16(0), s16(0)));
    EXPECT_EQ(f.interrupts, 1);
    f.port.Send(7);
    EXPECT_EQ(f.Clock(), std::make_pair(s16(7), s16(0)));
    EXPECT_EQ(f.interrupts, 2);
}

TEST(Btdmp, ReceiveFillsInPairsAndRaisesWhenFull) {
    PortFixture f;
    f.port.SetReceiveEnable(1);
    for (int k = 0; k < 8; ++k) f.Clock(static_cast<u16>(k));
    EXPECT_EQ(f.port.receive_fifo.size(), 16u);
    EXPECT_TRUE(f.port.receive_full);
    EXPECT_EQ(f.interrupts, 1);
    EXPECT_EQ(f.port.receive_fifo[14], 7);
    f.Clock(9);
    EXPECT_EQ(f.port.receive_fifo.size(), 16u);
    EXPECT_EQ(f.interrupts, 2);
    f.port.Receive();
    f.Clock(5);
    EXPECT_EQ(f.port.receive_fifo.back(), 5);
    EXPECT_EQ(f.interrupts, 3);
}

TEST(Btdmp, OverrunUnderrunAndMicSwitch) {
    PortFixture f;
    std::vector<bool> mic;
    f.port.SetMicEnableHandler([&](bool on) { mic.push_back(on); });
    CaptureStdout();
    for (u16 k = 0; k < 17; ++k) f.port.Send(k);
    EXPECT_EQ(f.port.Receive(), 0);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "BTDMP: transmit buffer overrun\nBTDMP: receive buffer underrun\n");
    EXPECT_TRUE(f.port.transmit_full);
    EXPECT_EQ(f.port.transmit_fifo.back(), 15);
    f.port.SetReceiveEnable(3);
    f.port.SetReceiveEnable(0);
    f.port.SetReceiveEnable(0);
    EXPECT_EQ(mic, (std::vector<bool>{true, false, false}));
    f.port.Reset();
    EXPECT_EQ(mic.size(), 3u) << "reset does not switch the microphone";
}

TEST(Btdmp, SavestateRebuildsTheFlags) {
    PortFixture f;
    for (u16 k = 0; k < 16; ++k) f.port.Send(k);
    std::vector<u8> data = SectionData(f.port, "TKb1");
    PortFixture g;
    EXPECT_TRUE(LoadSection(g.port, data, "TKb1"));
    EXPECT_TRUE(g.port.transmit_full);
    EXPECT_FALSE(g.port.transmit_empty);
    EXPECT_EQ(g.port.transmit_fifo, f.port.transmit_fifo);
    // A damaged state with 200 transmit words is refused, and the FIFO still
    // holds no more than it can.
    std::vector<u8> damaged(8, 0);
    damaged.push_back(200);
    damaged.resize(damaged.size() + 400 + 8 + 1, 0);
    PortFixture h;
    EXPECT_FALSE(LoadSection(h.port, damaged, "TKb1"));
    EXPECT_LE(h.port.transmit_fifo.size(), Btdmp::kFifoWords);
}

// ---- Bus master ----

struct BusFixture {
    Ahbm ahbm;
    std::vector<std::string> log;
    BusFixture() {
        auto hex = [](u32 v) {
            char s[16];
            std::snprintf(s, sizeof s, "%X", v);
            return std::string(s);
        };
        ahbm.SetBusCallbacks(Ahbm::BusCallbacks{
            [this, hex](u32 a) {
                log.push_back("r8 " + hex(a));
                return static_cast<u8>(a);
            },
            [this, hex](u32 a, u8 v) { log.push_back("w8 " + hex(a) + "=" + hex(v)); },
            [this, hex](u32 a) {
                log.push_back("r16 " + hex(a));
                return static_cast<u16>(a);
            },
            [this, hex](u32 a, u16 v) { log.push_back("w16 " + hex(a) + "=" + hex(v)); },
            [this, hex](u32 a) {
                log.push_back("r32 " + hex(a));
                return a;
            },
            [this, hex](u32 a, u32 v) { log.push_back("w32 " + hex(a) + "=" + hex(v)); },
        });
    }
};

TEST(Ahbm, ReadBurstIsFetchedAtTheFirstAccess) {
    BusFixture f;
    f.ahbm.SetUnitSize(0, 1);
    f.ahbm.SetBurstSize(0, 1);
    EXPECT_EQ(f.ahbm.Read32(0, 0x02000000), 0x0000u);
    EXPECT_EQ(f.log, (std::vector<std::string>{"r16 2000000", "r16 2000002", "r16 2000004", "r16 2000006"}));
    EXPECT_EQ(f.ahbm.Read32(0, 0x12345678), 0x0002u);
    EXPECT_EQ(f.ahbm.Read32(0, 0), 0x0004u);
    EXPECT_EQ(f.ahbm.Read32(0, 0), 0x0006u);
    EXPECT_EQ(f.log.size(), 4u);
}

TEST(Ahbm, ByteLanes) {
    BusFixture f;
    EXPECT_EQ(f.ahbm.Read32(0, 0x101), 0x0100u) << "an odd byte arrives in bits 8-15";
    f.ahbm.SetUnitSize(0, 2);
    EXPECT_EQ(f.ahbm.Read16(0, 0x12345), 0x0001) << "odd address: bits 16-31";
    f.ahbm.SetDirection(0, 1);
    f.ahbm.Write32(0, 0x202, 0xABCD0000);
    f.ahbm.SetUnitSize(0, 0);
    f.ahbm.Write16(0, 0x301, 0x5500);
    EXPECT_EQ(f.log[f.log.size() - 2], "w16 202=ABCD");
    EXPECT_EQ(f.log.back(), "w8 301=55");
}

TEST(Ahbm, WriteBurstGoesOutWhenComplete) {
    BusFixture f;
    f.ahbm.SetDirection(1, 1);
    f.ahbm.SetUnitSize(1, 1);
    f.ahbm.SetBurstSize(1, 2);
    for (u32 k = 0; k < 7; ++k) f.ahbm.Write16(1, 0x9000 + 0x100 * k, static_cast<u16>(k));
    EXPECT_TRUE(f.log.empty());
    f.ahbm.Write16(1, 0, 7);
    ASSERT_EQ(f.log.size(), 8u);
    EXPECT_EQ(f.log.front(), "w16 9000=0");
    EXPECT_EQ(f.log.back(), "w16 900E=7");
}

TEST(Ahbm, BadSettingsAreReportedAndTolerated) {
    BusFixture f;
    f.ahbm.SetDirection(0, 1);
    f.ahbm.SetBurstSize(0, 3);
    CaptureStdout();
    f.ahbm.Read32(0, 0x10);
    u16 none = f.ahbm.ChannelForDma(4);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(f.log.size(), 1u);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(out, "Wrong direction!\nUnknown burst size 0003\nCould not find AHBM channel for DMA channel 0004\n");
    f.ahbm.SetDmaChannelMask(1, 0x10);
    f.ahbm.SetDmaChannelMask(2, 0x10);
    EXPECT_EQ(f.ahbm.ChannelForDma(4), 1);
}

// ---- DMA ----

struct DmaFixture {
    std::vector<u16> data = std::vector<u16>(0x20000);
    MemoryCallbacks memory;
    Ahbm ahbm;
    Dma dma{memory, ahbm};
    std::vector<u16> finished;
    DmaFixture() {
        memory.read16 = [this](u32 a) { return data[((a - 0x40000) >> 1) & 0x1FFFF]; };
        memory.write16 = [this](u32 a, u16 v) { data[((a - 0x40000) >> 1) & 0x1FFFF] = v; };
        dma.SetInterruptHandler([this] { finished.push_back(dma.GetSelectedChannel()); });
        ahbm.SetDmaChannelMask(0, 0x00FF);
        for (u32 k = 0; k < 0x400; ++k) data[k] = static_cast<u16>(0x1000 + k);
    }
    Dma::Channel& Select(u16 c) {
        dma.SelectChannel(c);
        return dma.channel[c];
    }
};

TEST(Dma, NestedCountsAndSteps) {
    DmaFixture f;
    Dma::Channel& ch = f.Select(0);
    ch.source_low = 0x100;
    ch.dest_low = 0x800;
    ch.length0 = 4;
    ch.length1 = 2;
    ch.length2 = 1;
    ch.source_step0 = ch.dest_step0 = 1;
    ch.source_step1 = ch.dest_step1 = 16;
    f.dma.SetControl(Dma::kStartControl);
    for (u16 k = 0; k < 4; ++k) {
        EXPECT_EQ(f.data[0x800 + k], 0x1100 + k);
        EXPECT_EQ(f.data[0x800 + 19 + k], 0x1100 + 19 + k);
    }
    EXPECT_EQ(f.data[0x804], 0);
    EXPECT_EQ(f.finished.size(), 1u);
}

TEST(Dma, ZeroLengthsMoveOneUnitAndWideUnitsAreAligned) {
    DmaFixture f;
    Dma::Channel& ch = f.Select(1);
    ch.source_low = 0x10;
    ch.dest_low = 0x900;
    f.dma.SetControl(Dma::kStartControl);
    EXPECT_EQ(f.data[0x900], 0x1010);
    EXPECT_EQ(f.data[0x901], 0);
    ch.source_low = 0x21; // odd: the pair 0x20, 0x21
    ch.dest_low = 0xA00;
    ch.wide = 1;
    f.dma.SetControl(Dma::kStartControl);
    EXPECT_EQ(f.data[0xA00], 0x1020);
    EXPECT_EQ(f.data[0xA01], 0x1021);
}

TEST(Dma, WideRunOfOddMaximumLengthEnds) {
    DmaFixture f;
    Dma::Channel& ch = f.Select(0);
    ch.length0 = 0xFFFF;
    ch.wide = 1;
    ch.dest_low = 0x4000;
    ch.source_step0 = ch.dest_step0 = 2;
    f.dma.SetControl(Dma::kStartControl);
    EXPECT_EQ(f.finished.size(), 1u);
    EXPECT_EQ(ch.current_dest, 0x4000u + 2 * 0x7FFF) << "0x8000 units, the last not stepped";
}

TEST(Dma, StartingChannels) {
    DmaFixture f;
    f.Select(0);
    f.dma.SetControl(0x40C1);
    EXPECT_TRUE(f.finished.empty());
    EXPECT_EQ(f.dma.GetControl(), 0x40C1);
    f.dma.EnableChannels(0x0001);
    f.dma.EnableChannels(0x0005);
    f.dma.EnableChannels(0x0005);
    EXPECT_EQ(f.finished.size(), 2u);
    EXPECT_EQ(f.dma.GetChannelEnable(), 0x0005);
    f.dma.channel[2].dest_low = 0x100;
    f.dma.channel[2].source_low = 0x101;
    f.dma.channel[5].dest_low = 0x101; // runs after channel 2 has written 0x100
    f.dma.channel[5].source_low = 0x100;
    f.dma.EnableChannels(0x0000);
    f.dma.EnableChannels(0x0024);
    EXPECT_EQ(f.data[0x101], 0x1101);
}

TEST(Dma, UnsupportedSpacesAndMissingBusChannel) {
    DmaFixture f;
    f.ahbm.SetDmaChannelMask(0, 0);
    Dma::Channel& ch = f.Select(3);
    ch.source_space = 1;
    ch.length0 = 2;
    ch.dest_low = 0x50;
    CaptureStdout();
    f.dma.SetControl(Dma::kStartControl);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out,
              "Could not find AHBM channel for DMA channel 0003\nUnimplemented MMIO spaceUnimplemented MMIO space");
    EXPECT_EQ(f.data[0x50], 0);
    EXPECT_EQ(f.finished.size(), 1u);
}

TEST(Dma, SelectionBeyondTheChannels) {
    DmaFixture f;
    f.dma.SelectChannel(9);
    f.dma.SetField(&Dma::Channel::length0, 5);
    f.dma.SetControl(Dma::kStartControl);
    EXPECT_EQ(f.dma.GetField(&Dma::Channel::length0), 0);
    EXPECT_TRUE(f.finished.empty());
}

TEST(Dma, SavestateSection) {
    DmaFixture f;
    f.dma.channel[7].bus_channel = 2;
    std::vector<u8> data = SectionData(f.dma, "TKdm");
    ASSERT_EQ(data.size(), 436u);
    EXPECT_EQ(Tessarin::LoadLE<u16>(data.data() + 4 + 7 * 54 + 52), 2);
}

} // namespace
} // namespace units_test
} // namespace DspCore
