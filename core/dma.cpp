// The eight DMA channels and the console's DMA queries.
#include "core/dma.h"

#include <cstring>

#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kDmaEnable = 1u << 31;
constexpr u32 kDmaIrq = 1u << 30;
constexpr u32 kDmaWord = 1u << 26;
constexpr u32 kDmaRepeat = 1u << 25;
constexpr u32 kMainRamRegion9 = 0x8;
constexpr u32 kMainRamRegion7 = 0x2;
// Pages behind the slow 16-bit ports: GBA-slot ROM, and on the ARM7 also the
// two wireless wait-state areas.
constexpr u32 kSlowPortRegions9 = 0x20000;
constexpr u32 kSlowPortRegions7 = 0x10 | 0x20 | 0x100;
// A geometry-FIFO transfer moves at most this many units per burst.
constexpr u32 kGxFifoBurst = 112;

struct Run {
    u8 value;
    u16 count;
};

// Expands a run list, with `group` repeated `times` between head and tail.
void Expand(u8* row, std::initializer_list<Run> head, std::initializer_list<Run> group = {}, int times = 0,
            std::initializer_list<Run> tail = {}) {
    u32 pos = 0;
    auto put = [&](std::initializer_list<Run> runs) {
        for (const Run& r : runs)
            for (u32 i = 0; i < r.count && pos < 256; i++) row[pos++] = r.value;
    };
    put(head);
    for (int i = 0; i < times; i++) put(group);
    put(tail);
    while (pos < 256) row[pos++] = 0;
}

DmaBurstRows BuildBurstRows() {
    DmaBurstRows t{};
    Expand(t.read[0][0], {{7, 1}, {3, 1}, {2, 117}, {7, 1}, {3, 1}, {2, 117}, {7, 1}, {3, 1}});
    Expand(t.read[0][1], {{8, 1}, {6, 1}, {5, 94}});
    Expand(t.read[0][2], {{10, 1}, {8, 1}}, {{7, 32}, {12, 1}, {8, 1}}, 7);
    Expand(t.read[1][0], {{9, 1}, {4, 1}, {3, 77}, {9, 1}});
    Expand(t.read[1][1], {{9, 1}, {3, 1}, {2, 116}});
    Expand(t.read[1][2], {{14, 1}, {10, 1}}, {{9, 25}, {13, 1}, {10, 1}}, 4, {{9, 25}, {13, 1}});
    Expand(t.read[1][3], {{18, 1}, {14, 1}}, {{13, 17}, {17, 1}, {14, 1}}, 4, {{13, 17}, {17, 1}});
    Expand(t.write[0][0], {{8, 1}, {2, 119}});
    Expand(t.write[0][1], {{10, 1}, {5, 47}});
    Expand(t.write[0][2], {{9, 1}, {7, 34}});
    Expand(t.write[1][0], {{9, 1}, {4, 59}});
    Expand(t.write[1][1], {{9, 1}, {3, 79}});
    Expand(t.write[1][2], {{15, 1}, {10, 23}});
    Expand(t.write[1][3], {{16, 1}, {14, 17}});
    return t;
}

constexpr s32 kAddressSteps[4] = {1, -1, 0, 1};

} // namespace

const DmaBurstRows& DmaBurstTables() {
    static const DmaBurstRows rows = BuildBurstRows();
    return rows;
}

void DMA::Init(NDS* console, u32 cpuIndex, u32 channel) {
    nds = console;
    cpu = cpuIndex;
    number = channel;
    countMask = cpu == 0 ? 0x1FFFFF : (number == 3 ? 0xFFFF : 0x3FFF);
}

void DMA::Reset() {
    source = destination = control = startMode = 0;
    curSource = curDestination = remaining = iterCount = 0;
    sourceStep = destinationStep = 0;
    running = 0;
    inProgress = executing = stall = false;
    burstPos = 0;
    std::memset(burstTable, 0, sizeof(burstTable));
}

void DMA::DmaWriteControl(u32 val) {
    u32 old = control;
    control = val;
    if (!(val & kDmaEnable) || (old & kDmaEnable)) return;

    curSource = source;
    curDestination = destination;
    destinationStep = kAddressSteps[(val >> 21) & 3];
    sourceStep = kAddressSteps[(val >> 23) & 3];
    startMode = cpu == 0 ? (val >> 27) & 7 : ((val >> 28) & 3) | 0x10;

    if ((startMode & 7) == 0)
        Start();
    else if (startMode == 5 || startMode == 0x12)
        nds->cartSlot->RetriggerDma(cpu);
    else if (startMode == 7)
        nds->gpu.gpu3d.CheckFifoDma();

    if (startMode == 6 || startMode == 0x13)
        PlatformLog(LogWarn, "UNIMPLEMENTED ARM%d DMA%d START MODE %02X, %08X->%08X\n", cpu ? 7 : 9, number,
                    startMode, source, destination);
}

void DMA::Start() {
    if (running) return;

    if (!inProgress) {
        countMask = cpu == 0 ? 0x1FFFFF : (number == 3 ? 0xFFFF : 0x3FFF);
        remaining = control & countMask;
        if (remaining == 0) remaining = countMask + 1;
    }
    iterCount = (startMode == 7 && remaining >= kGxFifoBurst) ? kGxFifoBurst : remaining;

    if (((control >> 23) & 3) == 3) curSource = source;
    if (((control >> 21) & 3) == 3) curDestination = destination;

    geometryFifoCopy = cpu == 0 && (curSource >> 24) == 0x02 && curDestination == 0x04000400 && destinationStep == 0;

    running = 2;
    std::memset(burstTable, 0, sizeof(burstTable));
    inProgress = true;
    nds->StopCpu(cpu, 1u << number);
}

void DMA::Run() {
    if (!running) return;
    if (cpu == 0)
        Run9();
    else
        Run7();
}

void DMA::Run9() { RunChannel<true>(); }
void DMA::Run7() { RunChannel<false>(); }

template <bool Arm9>
void DMA::RunChannel() {
    NDS& n = *nds;
    u64& timestamp = Arm9 ? n.arm9Timestamp : n.arm7Timestamp;
    const u64& target = Arm9 ? n.arm9Target : n.arm7Target;
    const u32 shift = Arm9 ? n.arm9ClockShift : 0;
    if (timestamp >= target) return;

    executing = true;
    bool burstStart = running == 2;
    running = 1;

    if (control & kDmaWord) {
        const u32 srcDelta = u32(sourceStep * 4), dstDelta = u32(destinationStep * 4);
        while (iterCount > 0 && !stall) {
            timestamp += u64(UnitTiming<Arm9, true>(burstStart)) << shift;
            burstStart = false;
            if constexpr (Arm9)
                n.ARM9Write32(curDestination, n.ARM9Read32(curSource));
            else
                n.ARM7Write32(curDestination, n.ARM7Read32(curSource));
            curSource += srcDelta;
            curDestination += dstDelta;
            iterCount--;
            remaining--;
            if (timestamp >= target) break;
        }
    } else {
        const u32 srcDelta = u32(sourceStep * 2), dstDelta = u32(destinationStep * 2);
        while (iterCount > 0 && !stall) {
            timestamp += u64(UnitTiming<Arm9, false>(burstStart)) << shift;
            burstStart = false;
            if constexpr (Arm9)
                n.ARM9Write16(curDestination, n.ARM9Read16(curSource));
            else
                n.ARM7Write16(curDestination, n.ARM7Read16(curSource));
            curSource += srcDelta;
            curDestination += dstDelta;
            iterCount--;
            remaining--;
            if (timestamp >= target) break;
        }
    }

    executing = false;
    stall = false;

    if (remaining != 0) {
        // A geometry-FIFO burst ended: wait for the 3D engine to ask again.
        // Otherwise time ran out or the FIFO stalled us; continue next slice.
        if (iterCount == 0) {
            running = 0;
            n.ResumeCpu(cpu, 1u << number);
            if (startMode == 7) n.gpu.gpu3d.CheckFifoDma();
        }
        return;
    }
    Complete();
}

void DMA::Complete() {
    NDS& n = *nds;
    if (!(control & kDmaRepeat)) control &= ~kDmaEnable;
    if (control & kDmaIrq) n.SetIrq(cpu, IRQ_DMA0 + number);
    running = 0;
    inProgress = false;
    n.ResumeCpu(cpu, 1u << number);
    if (startMode == 5 || startMode == 0x12) n.cartSlot->RetriggerDma(cpu);
}

template <bool Arm9, bool Word>
u32 DMA::UnitTiming(bool burstStart) {
    const NDS& n = *nds;
    const u8* srcT;
    const u8* dstT;
    u32 srcRegion, dstRegion;
    if constexpr (Arm9) {
        srcT = n.arm9MemTimings[curSource >> 14] + (Word ? 6 : 4);
        dstT = n.arm9MemTimings[curDestination >> 14] + (Word ? 6 : 4);
        srcRegion = n.arm9Regions[curSource >> 14];
        dstRegion = n.arm9Regions[curDestination >> 14];
    } else {
        srcT = n.arm7MemTimings[curSource >> 15] + (Word ? 2 : 0);
        dstT = n.arm7MemTimings[curDestination >> 15] + (Word ? 2 : 0);
        srcRegion = n.arm7Regions[curSource >> 15];
        dstRegion = n.arm7Regions[curDestination >> 15];
    }
    constexpr u32 kMain = Arm9 ? kMainRamRegion9 : kMainRamRegion7;
    constexpr u32 kSlow = Arm9 ? kSlowPortRegions9 : kSlowPortRegions7;
    const u32 srcN = srcT[0], srcS = srcT[1], dstN = dstT[0], dstS = dstT[1];
    const bool srcMain = srcRegion == kMain, dstMain = dstRegion == kMain;

    if (srcMain && dstMain) return Word ? 18 : 16;

    auto burst = [&](const u8* row) -> u32 {
        if (burstStart || burstTable[burstPos & 0xFF] == 0) {
            std::memcpy(burstTable, row, sizeof(burstTable));
            burstPos = 0;
        }
        return burstTable[burstPos++ & 0xFF];
    };
    const DmaBurstRows& rows = DmaBurstTables();

    if (srcMain) {
        u32 base = burstStart ? dstN : dstS;
        if (sourceStep <= 0) {
            if constexpr (Word) {
                if ((curSource & 0x1F) == 0x1C) return base + (dstN == 2 ? 7 : 8);
                return base + 9;
            } else {
                return base + 8 - ((curSource & 0x1F) == 0x1E ? 1 : 0);
            }
        }
        bool slow = (dstRegion & kSlow) != 0;
        if constexpr (Word) {
            if (slow) return burst(rows.read[1][dstS == 8 ? 2 : 3]);
            return burst(rows.read[1][dstN == 2 ? 0 : 1]);
        } else {
            if (slow) return burst(rows.read[0][dstS == 4 ? 1 : 2]);
            return burst(rows.read[0][0]);
        }
    }

    if (dstMain) {
        if (destinationStep <= 0) return (burstStart ? srcN : srcS) + (Word ? 8 : 7);
        bool slow = (srcRegion & kSlow) != 0;
        if constexpr (Word) {
            if (slow) return burst(rows.write[1][srcS == 8 ? 2 : 3]);
            return burst(rows.write[1][srcN == 2 ? 0 : 1]);
        } else {
            if (slow) return burst(rows.write[0][srcS == 4 ? 1 : 2]);
            return burst(rows.write[0][0]);
        }
    }

    if (srcRegion & dstRegion) return srcN + dstN + 1;
    return burstStart ? srcN + dstN : srcS + dstS;
}

u32 DMA::UnitTiming9Half(bool burstStart) { return UnitTiming<true, false>(burstStart); }
u32 DMA::UnitTiming9Word(bool burstStart) { return UnitTiming<true, true>(burstStart); }
u32 DMA::UnitTiming7Half(bool burstStart) { return UnitTiming<false, false>(burstStart); }
u32 DMA::UnitTiming7Word(bool burstStart) { return UnitTiming<false, true>(burstStart); }

void DMA::DoSavestate(Savestate* state) {
    char tag[5] = {'D', 'M', 'A', char('0' + cpu * 4 + number), 0};
    SavestateSection(state, tag);
    state->Var(source);
    state->Var(destination);
    state->Var(control);
    state->Var(startMode);
    state->Var(curSource);
    state->Var(curDestination);
    state->Var(remaining);
    state->Var(iterCount);
    state->Var(sourceStep);
    state->Var(destinationStep);
    state->Var(running);
    SavestateBool32(state, inProgress);
    SavestateBool32(state, geometryFifoCopy);
    state->Var(burstPos);
    SavestateBool32(state, executing);
    SavestateBool32(state, stall);
    SavestateBytes(state, burstTable, sizeof(burstTable));
}

bool NDS::DmaIsModeActive(u32 cpu, u32 mode) {
    for (u32 i = 0; i < 4; i++) {
        const DMA& d = dmas[cpu * 4 + i];
        if (d.startMode == mode && (d.control & kDmaEnable)) return true;
    }
    return false;
}

bool NDS::DmaIsRunning(u32 cpu) {
    for (u32 i = 0; i < 4; i++)
        if (dmas[cpu * 4 + i].running) return true;
    return false;
}

void NDS::DmaCheckStart(u32 cpu, u32 mode) {
    for (u32 i = 0; i < 4; i++) {
        DMA& d = dmas[cpu * 4 + i];
        if (d.startMode == mode && (d.control & kDmaEnable)) d.Start();
    }
}

void NDS::DmaStopMode(u32 cpu, u32 mode) {
    for (u32 i = 0; i < 4; i++) {
        DMA& d = dmas[cpu * 4 + i];
        if (d.startMode == mode) d.control &= ~kDmaEnable;
    }
}

} // namespace Tessarin
