// Display timing: interrupts and DMA requests at their cycle within a frame
// run by the console's own frame loop, VCOUNT writes, DISPSTAT and the display
// registers, and the main-memory display FIFO.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace gpu_timing_test {
namespace {

struct DmaRequest {
    u32 cpu;
    u32 mode;
    bool stop;
    u16 vcount;
    u64 time;
};

// A console that records the display's DMA requests instead of running channels.
class RecordingNds : public NDS {
public:
    using NDS::NDS;
    bool DmaIsModeActive(u32 cpu, u32 mode) override { return cpu == 0 && mode == 4 && fifoDmaArmed; }
    void DmaCheckStart(u32 cpu, u32 mode) override {
        requests.push_back({cpu, mode, false, gpu.VCount, Now()});
        if (onDma) onDma(cpu, mode);
    }
    void DmaStopMode(u32 cpu, u32 mode) override { requests.push_back({cpu, mode, true, gpu.VCount, Now()}); }
    u64 Now() const { return sysTimestamp; }
    std::vector<DmaRequest> requests;
    bool fifoDmaArmed = false;
    std::function<void(u32, u32)> onDma;
};

std::unique_ptr<RecordingNds> MakeRecordingConsole() {
    NdsArgs args;
    args.arm9Bios.assign(kArm9BiosSize, 0);
    args.arm7Bios.assign(kArm7BiosSize, 0);
    BuiltinArm9Bios(args.arm9Bios.data());
    BuiltinArm7Bios(args.arm7Bios.data());
    FirmwareGenerateDefault(&args.firmware, 0);
    auto nds = std::make_unique<RecordingNds>(std::move(args), 0, nullptr);
    nds->Reset();
    nds->Start();
    return nds;
}

struct IrqSeen {
    u32 cpu;
    u32 irq;
    u64 time;
};

// The ARM9 step of the frame loop, standing in for a CPU: at the start of
// each slice it notes which interrupt flags appeared (the slice starts at the
// moment the previous events fired) and acknowledges them.
struct SliceObserver {
    std::vector<IrqSeen> irqs;
    std::function<void(NDS&, u64)> onSlice;
};
SliceObserver* gObserver = nullptr;

void ObservingArm9Step(ARMv5* cpu) {
    NDS& nds = cpu->nds;
    u64 now = nds.arm9Timestamp >> nds.arm9ClockShift;
    for (u32 c = 0; c < 2; c++) {
        for (u32 bit = 0; bit < 32; bit++)
            if (nds.IF[c] & (1u << bit)) gObserver->irqs.push_back({c, bit, now});
        nds.IF[c] = 0;
    }
    if (gObserver->onSlice) gObserver->onSlice(nds, now);
    if (nds.arm9Timestamp < nds.arm9Target) nds.arm9Timestamp = nds.arm9Target;
}

class GpuTiming : public ::testing::Test {
protected:
    void SetUp() override {
        nds = MakeRecordingConsole();
        gObserver = &observer;
        arm9ExecuteHook = ObservingArm9Step;
    }
    void TearDown() override {
        arm9ExecuteHook = nullptr;
        gObserver = nullptr;
    }
    std::vector<u64> TimesOf(u32 cpu, u32 irq) const {
        std::vector<u64> t;
        for (const IrqSeen& s : observer.irqs)
            if (s.cpu == cpu && s.irq == irq) t.push_back(s.time);
        return t;
    }
    std::unique_ptr<RecordingNds> nds;
    SliceObserver observer;
};

TEST_F(GpuTiming, InterruptsArriveAtTheirCycleWithinAFrame) {
    GPU& gpu = nds->gpu;
    // ARM9: VBlank and VCount-match interrupts, match line 100. ARM7: HBlank.
    gpu.SetDispStat(0, u16((1u << 3) | (1u << 5) | (100u << 8)), 0xFFFF);
    gpu.SetDispStat(1, 1u << 4, 0xFFFF);

    for (u32 frame = 0; frame < 2; frame++) {
        observer.irqs.clear();
        u64 start = nds->sysTimestamp;
        EXPECT_EQ(nds->RunFrame(), 263u);
        EXPECT_EQ(nds->sysTimestamp - start, u64(kFrameCycles));
        // Interrupts raised by the frame's last event show up at the next slice.
        nds->arm9Target = nds->arm9Timestamp;
        ObservingArm9Step(&nds->arm9);

        EXPECT_EQ(TimesOf(0, IRQ_VBlank), std::vector<u64>{start + 192 * kLineCycles});
        EXPECT_EQ(TimesOf(0, IRQ_VCount), std::vector<u64>{start + 100 * kLineCycles});
        EXPECT_TRUE(TimesOf(0, IRQ_HBlank).empty());
        EXPECT_TRUE(TimesOf(1, IRQ_VBlank).empty());
        std::vector<u64> hblanks = TimesOf(1, IRQ_HBlank);
        ASSERT_EQ(hblanks.size(), 263u);
        for (u32 line = 0; line < 263; line++)
            EXPECT_EQ(hblanks[line], start + line * kLineCycles + kHDrawCycles) << line;
    }
}

TEST_F(GpuTiming, DisplayFlagsFollowTheLine) {
    GPU& gpu = nds->gpu;
    gpu.SetDispStat(0, u16(20u << 8), 0xFFFF);
    struct Probe {
        u64 time;
        u16 vcount;
        u16 flags; // DISPSTAT bits 0-2
    };
    std::vector<Probe> probes;
    observer.onSlice = [&](NDS& n, u64 now) { probes.push_back({now, n.gpu.VCount, u16(n.gpu.DISPSTAT[0] & 7)}); };
    nds->RunFrame();
    ASSERT_GT(probes.size(), 2u * 263);
    for (const Probe& p : probes) {
        u32 line = u32(p.time / kLineCycles);
        u32 inLine = u32(p.time % kLineCycles);
        ASSERT_EQ(p.vcount, line) << p.time;
        bool vblank = line >= 192 && line != 262;
        bool hblank = inLine >= kHDrawCycles;
        bool match = line == 20;
        EXPECT_EQ(p.flags, (vblank ? 1 : 0) | (hblank ? 2 : 0) | (match ? 4 : 0))
            << "line " << line << " +" << inLine;
    }
}

TEST_F(GpuTiming, DmaRequestsFollowTheDisplay) {
    nds->fifoDmaArmed = true; // makes the frame feed the main-memory display FIFO
    nds->RunFrame();
    u32 startOfDisplay = 0, hblank = 0, vblank9 = 0, vblank7 = 0, fifo = 0;
    bool stoppedStartOfDisplay = false, stoppedFifo = false;
    for (const DmaRequest& r : nds->requests) {
        u64 inLine = r.time % kLineCycles;
        if (r.stop) {
            if (r.mode == 3) {
                stoppedStartOfDisplay = true;
                EXPECT_EQ(r.vcount, 194);
            }
            if (r.mode == 4) {
                stoppedFifo = true;
                EXPECT_EQ(r.vcount, 192);
            }
            continue;
        }
        switch (r.cpu << 8 | r.mode) {
        case 3:
            EXPECT_TRUE(r.vcount >= 2 && r.vcount <= 193);
            EXPECT_EQ(inLine, 0u);
            startOfDisplay++;
            break;
        case 2:
            EXPECT_LT(r.vcount, 192);
            EXPECT_EQ(inLine, kHDrawCycles);
            hblank++;
            break;
        case 1:
            EXPECT_EQ(r.time, 192 * kLineCycles);
            vblank9++;
            break;
        case 0x111:
            EXPECT_EQ(r.time, 192 * kLineCycles);
            vblank7++;
            break;
        case 4:
            EXPECT_LT(r.vcount, 192);
            // 32 requests per line, 48 cycles apart, from 32 cycles after line start.
            EXPECT_EQ((inLine - 32) % 48, 0u) << inLine;
            EXPECT_LE(inLine, 32u + 31 * 48);
            fifo++;
            break;
        default: ADD_FAILURE() << "unexpected DMA mode " << r.mode;
        }
    }
    EXPECT_EQ(startOfDisplay, 192u);
    EXPECT_EQ(hblank, 192u);
    EXPECT_EQ(vblank9, 1u);
    EXPECT_EQ(vblank7, 1u);
    EXPECT_EQ(fifo, 192u * 32);
    EXPECT_TRUE(stoppedStartOfDisplay);
    EXPECT_TRUE(stoppedFifo);
}

TEST_F(GpuTiming, MainMemoryDisplayShowsWhatTheFifoDmaFeeds) {
    GPU& gpu = nds->gpu;
    nds->POWCNT1 = 0x8003;
    gpu.SetPowerCnt(nds->POWCNT1);
    gpu.engineA.DISPCNT = 3u << 16;
    auto pixel = [](u32 line, u32 x) { return u16((line * 3 + x * 129) & 0x7FFF); };
    // Each request moves eight pixels, as a four-word DMA burst would.
    u32 fed = 0;
    u16 fedLine = 0xFFFF;
    nds->onDma = [&](u32 cpu, u32 mode) {
        if (cpu != 0 || mode != 4) return;
        if (gpu.VCount != fedLine) {
            fedLine = gpu.VCount;
            fed = 0;
        }
        for (int i = 0; i < 4; i++, fed += 2)
            gpu.Write32(0x04000068, pixel(fedLine, fed) | u32(pixel(fedLine, fed + 1)) << 16);
    };
    EXPECT_EQ(nds->RunFrame(), 263u);
    const u32 *top, *bottom;
    GpuGetFramebuffers(gpu, &top, &bottom);
    for (u32 line = 0; line < 192; line += 7) {
        for (u32 x = 0; x < 256; x++) {
            u16 c = pixel(line, x);
            u32 r = (c & 31) * 2, g = ((c >> 5) & 31) * 2, b = ((c >> 10) & 31) * 2;
            u32 want = 0xFF000000 | ((r << 2) | (r >> 4)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 2) | (b >> 4));
            ASSERT_EQ(top[line * 256 + x], want) << "line " << line << " x " << x;
        }
    }
}

TEST_F(GpuTiming, VcountWriteMovesTheLineAtTheNextLineStart) {
    GPU& gpu = nds->gpu;
    bool written = false;
    observer.onSlice = [&](NDS& n, u64 now) {
        if (!written && now > 50 * kLineCycles + 100) {
            n.gpu.Write16(0x04000006, 100);
            written = true;
        }
    };
    EXPECT_EQ(nds->RunFrame(), 214u);
    std::vector<u16> startOfDisplayLines;
    for (const DmaRequest& r : nds->requests)
        if (r.mode == 3 && !r.stop) startOfDisplayLines.push_back(r.vcount);
    // The line-start steps of the written line still see 51; the next sees 101.
    ASSERT_GE(startOfDisplayLines.size(), 52u);
    EXPECT_EQ(startOfDisplayLines[49], 51);
    EXPECT_EQ(startOfDisplayLines[50], 101);
    EXPECT_TRUE(gpu.gpu3d.vcount_touched == false); // cleared when the frame ended
    EXPECT_EQ(nds->RunFrame(), 263u);
}

TEST_F(GpuTiming, VblankInterruptOnlyWhenTheFlagWasClear) {
    GPU& gpu = nds->gpu;
    gpu.SetDispStat(0, 1u << 3, 0xFFFF);
    bool written = false;
    observer.onSlice = [&](NDS& n, u64 now) {
        // Send the counter back above 192 while the VBlank flag is still set.
        if (!written && now > 200 * kLineCycles + 10) {
            n.gpu.SetVCount(150, 0x1FF);
            written = true;
        }
    };
    nds->RunFrame();
    nds->arm9Target = nds->arm9Timestamp;
    ObservingArm9Step(&nds->arm9);
    EXPECT_EQ(TimesOf(0, IRQ_VBlank).size(), 1u);
}

TEST_F(GpuTiming, VcountMatchSetting) {
    GPU& gpu = nds->gpu;
    struct Case {
        u16 dispstatBefore;
        u32 addr;
        u8 byte;
        u16 match;
    };
    const Case cases[] = {
        {0x0000, 0x04000005, 0x12, 0x012},
        {0x0080, 0x04000005, 0x12, 0x112},
        {0x1200, 0x04000004, 0x80, 0x112},
        {0x1280, 0x04000004, 0x00, 0x012},
    };
    for (const Case& c : cases) {
        gpu.SetDispStat(0, c.dispstatBefore, 0xFFFF);
        gpu.Write8(c.addr, c.byte);
        EXPECT_EQ(gpu.VCountMatch[0], c.match) << std::hex << c.addr << " " << int(c.byte);
    }
    // Read-only flags survive a full write; bit 6 stays as it was.
    gpu.DISPSTAT[1] = 0x0047;
    gpu.SetDispStat(1, 0xFFFF, 0xFFFF);
    EXPECT_EQ(gpu.DISPSTAT[1], 0xFFFF);
    gpu.SetDispStat(1, 0x0000, 0xFFFF);
    EXPECT_EQ(gpu.DISPSTAT[1], 0x0047);

    // Setting 0x1FF is never reached in a normal frame.
    gpu.SetDispStat(0, 0xFFA0, 0xFFFF);
    EXPECT_EQ(gpu.VCountMatch[0], 0x1FF);
    nds->RunFrame();
    for (const IrqSeen& s : observer.irqs) EXPECT_NE(s.irq, u32(IRQ_VCount));
    EXPECT_FALSE(gpu.DISPSTAT[0] & 4);
}

TEST_F(GpuTiming, DisplayRegisterMasks) {
    GPU& gpu = nds->gpu;
    struct Case {
        u32 width;
        u32 addr;
        u32 value;
        u32 readAddr;
        u32 expected; // 32-bit read at readAddr
    };
    const Case cases[] = {
        {32, 0x04000064, 0xFFFFFFFF, 0x04000064, 0xEF3F1F1F},
        {16, 0x04000064, 0xFFFF, 0x04000064, 0x00001F1F},
        {16, 0x04000066, 0xFFFF, 0x04000064, 0xEF3F0000},
        {8, 0x04000064, 0xFF, 0x04000064, 0x0000001F},
        {8, 0x04000065, 0xFF, 0x04000064, 0x00001F00},
        {8, 0x04000066, 0xFF, 0x04000064, 0x003F0000},
        {8, 0x04000067, 0xFF, 0x04000064, 0xEF000000},
        {16, 0x0400006C, 0xFFFF, 0x0400006C, 0xC01F},
        {32, 0x0400006C, 0xFFFFFFFF, 0x0400006C, 0xC01F},
        {8, 0x0400006D, 0xFF, 0x0400006C, 0xC000},
        {8, 0x0400006C, 0xFF, 0x0400006C, 0x001F},
        {16, 0x0400106C, 0x801F, 0x0400106C, 0x801F},
        {8, 0x0400106D, 0x7F, 0x0400106C, 0x4000},
    };
    for (const Case& c : cases) {
        gpu.DISPCAPCNT = 0;
        gpu.MASTER_BRIGHT[0] = gpu.MASTER_BRIGHT[1] = 0;
        if (c.width == 8)
            gpu.Write8(c.addr, u8(c.value));
        else if (c.width == 16)
            gpu.Write16(c.addr, u16(c.value));
        else
            gpu.Write32(c.addr, c.value);
        EXPECT_EQ(gpu.Read32(c.readAddr), c.expected) << c.width << " " << std::hex << c.addr;
    }
    gpu.DISPCAPCNT = 0x12345678;
    EXPECT_EQ(gpu.Read16(0x04000066), 0x1234);
    EXPECT_EQ(gpu.Read8(0x04000065), 0x56);
    EXPECT_EQ(gpu.Read8(0x04000067), 0x12);
    EXPECT_EQ(gpu.Read16(0x04000068), 0); // the FIFO port is write-only
    EXPECT_EQ(gpu.Read32(0x04000070), 0u);
}

TEST_F(GpuTiming, DisplayFifoAssemblesALine) {
    GPU& gpu = nds->gpu;
    gpu.dispFifoWrite = 0;
    for (int i = 0; i < 4; i++) gpu.Write16(0x0400006A, 0);
    EXPECT_EQ(gpu.dispFifoWrite, 8);
    gpu.Write8(0x04000068, 0x12);
    gpu.Write8(0x0400006A, 0x34);
    EXPECT_EQ(gpu.dispFifo[8], 0x1212);
    EXPECT_EQ(gpu.dispFifo[9], 0x3434);
    gpu.Write8(0x0400006B, 0);
    EXPECT_EQ(gpu.dispFifoWrite, 10);

    // Feed pixels 0-255 as a DMA would, in pairs, just ahead of each step.
    gpu.dispFifoRead = gpu.dispFifoWrite = 0;
    u32 written = 0, consumed = 0;
    nds->armedEvents = 0;
    for (u32 x = 0; x <= 256; x += 8) {
        consumed += x == 8 ? 5 : x >= 16 ? 8 : 0;
        if (x == 256) consumed += 3;
        while (written < consumed) {
            gpu.Write32(0x04000068, written | (written + 1) << 16);
            written += 2;
        }
        nds->armedEvents = 0; // each step re-arms the FIFO event
        gpu.DisplayFifo(x);
    }
    for (u32 x = 0; x < 256; x++) ASSERT_EQ(gpu.dispFifoLine[x], x) << x;
    // The last step does not re-arm.
    EXPECT_FALSE(nds->armedEvents & (1u << Event_DisplayFIFO));
}

} // namespace
} // namespace gpu_timing_test
} // namespace Tessarin
