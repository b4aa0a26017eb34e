// The DSi's new-DMA channels.
#include "core/dsi/dsi_ndma.h"

#include "core/dsi/dsi.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kEnable = 1u << 31;
constexpr u32 kIrq = 1u << 30;
constexpr u32 kRepeat = 1u << 29;
constexpr u32 kReloadSource = 1u << 15;
constexpr u32 kReloadDest = 1u << 12;
constexpr u32 kSourceFill = 3;
// A geometry-FIFO start moves at most this many words.
constexpr u32 kGxFifoBurst = 112;
// A block length of 0 stands for the largest block.
constexpr u32 kMaxBlock = 0x1000000;

constexpr u32 kMainRam = 0x02;

// Start modes that no unit ever triggers.
bool Untriggered(u32 mode) {
    return mode <= 0x03 || (mode >= 0x0C && mode <= 0x0F) || (mode >= 0x20 && mode <= 0x23) || mode == 0x27 ||
           (mode >= 0x2D && mode <= 0x2F);
}

// Bus cycles of one word moved, from the CPU's per-region access times.
template <bool Arm9>
u32 WordCost(const DSi& c, u32 src, u32 dst) {
    auto timing = [&](u32 addr) -> const u8* {
        if constexpr (Arm9)
            return c.arm9MemTimings[addr >> 14];
        else
            return c.arm7MemTimings[addr >> 15];
    };
    if ((src >> 24) == kMainRam && (dst >> 24) == kMainRam) return timing(src)[2] + timing(dst)[2];
    u32 cost = timing(src)[3] + timing(dst)[3];
    bool sameRegion = Arm9 ? (src >> 24) == (dst >> 24) : (src ^ dst) <= 0x7FFFFF;
    if (sameRegion)
        cost++;
    else if ((src >> 24) == kMainRam)
        cost--;
    return cost;
}

} // namespace

void DSi_NdmaChannel::Reset() {
    SourceReg = DestReg = TotalWordsReg = BlockWordsReg = IntervalReg = FillReg = ControlReg = 0;
    StartMode = CurSource = CurDest = ReservedWord = 0;
    BlockWordsLeft = BurstWordsLeft = TotalWordsLeft = 0;
    SourceStep = DestStep = 0;
    RunState = 0;
    Armed = false;
}

u32 DSi_NdmaChannel::ReadRegister(u32 offset) const {
    switch (offset) {
    case 0x00: return SourceReg;
    case 0x04: return DestReg;
    case 0x08: return TotalWordsReg;
    case 0x0C: return BlockWordsReg;
    case 0x10: return IntervalReg;
    case 0x14: return FillReg;
    default: return ControlReg;
    }
}

void DSi_NdmaChannel::WriteRegister(u32 offset, u32 value) {
    switch (offset) {
    case 0x00: SourceReg = value & 0xFFFFFFFC; break;
    case 0x04: DestReg = value & 0xFFFFFFFC; break;
    case 0x08: TotalWordsReg = value & 0x0FFFFFFF; break;
    case 0x0C: BlockWordsReg = value & 0x00FFFFFF; break;
    case 0x10: IntervalReg = value & 0x0003FFFF; break;
    case 0x14: FillReg = value; break;
    default: WriteControl(value); break;
    }
}

void DSi_NdmaChannel::WriteControl(u32 value) {
    const u32 old = ControlReg;
    ControlReg = value;
    if ((old & kEnable) || !(value & kEnable)) return;

    CurSource = SourceReg;
    CurDest = DestReg;
    TotalWordsLeft = TotalWordsReg;
    switch ((value >> 10) & 3) {
    case 0: DestStep = 1; break;
    case 1: DestStep = -1; break;
    case 2: DestStep = 0; break;
    default:
        PlatformLog(LogWarn, "BAD NDMA DST INC MODE 3\n");
        DestStep = 1;
        break;
    }
    switch ((value >> 13) & 3) {
    case 0: SourceStep = 1; break;
    case 1: SourceStep = -1; break;
    default: SourceStep = 0; break;
    }
    u32 mode = (value >> 24) & 0x1F;
    StartMode = (mode > Ndma_Immediate ? u32(Ndma_Immediate) : mode) + (Cpu ? u32(Ndma_Arm7) : 0);

    if (Immediate()) {
        Start();
    } else if (StartMode == Ndma_CartSlot1 || StartMode == (Ndma_CartSlot1 | Ndma_Arm7)) {
        Console.cartSlot->RetriggerDma(Cpu);
    } else if (StartMode == Ndma_CartSlot2 || StartMode == (Ndma_CartSlot2 | Ndma_Arm7)) {
        Console.cartSlot2->RetriggerDma(Cpu);
    } else if (StartMode == Ndma_GxFifo) {
        Console.gpu.gpu3d.CheckFifoDma();
    } else if (Untriggered(StartMode)) {
        PlatformLog(LogWarn, "UNIMPLEMENTED ARM%d NDMA%d START MODE %02X, %08X->%08X LEN=%d BLK=%d CNT=%08X\n",
                    Cpu ? 7 : 9, Index, StartMode, SourceReg, DestReg, TotalWordsReg, BlockWordsReg, ControlReg);
    }
}

void DSi_NdmaChannel::Start() {
    if (RunState != 0) return;
    if (!Armed) BlockWordsLeft = BlockWordsReg ? BlockWordsReg : kMaxBlock;
    BurstWordsLeft = BlockWordsLeft;
    if (StartMode == Ndma_GxFifo && BurstWordsLeft > kGxFifoBurst) BurstWordsLeft = kGxFifoBurst;
    // An immediate transfer moves one whole block whatever the total count.
    if (!Immediate() && !(ControlReg & kRepeat) && BurstWordsLeft > TotalWordsLeft)
        BurstWordsLeft = BlockWordsLeft = TotalWordsLeft;
    if (ControlReg & kReloadDest) CurDest = DestReg;
    if (ControlReg & kReloadSource) CurSource = SourceReg;
    RunState = Console.DmaIsRunning(Cpu) ? 1 : 2;
    Armed = true;
    Console.StopCpu(Cpu, 1u << (4 + Index));
}

void DSi_NdmaChannel::Run() {
    if (RunState == 0) return;
    if (Cpu == 0)
        RunOn<true>();
    else
        RunOn<false>();
}

template <bool Arm9>
void DSi_NdmaChannel::RunOn() {
    DSi& c = Console;
    u64& timestamp = Arm9 ? c.arm9Timestamp : c.arm7Timestamp;
    const u64& target = Arm9 ? c.arm9Target : c.arm7Target;
    if (timestamp >= target) return;
    RunState = 1;

    const u64 cost = u64(WordCost<Arm9>(c, CurSource, CurDest)) << (Arm9 ? c.arm9ClockShift : 0);
    const bool fill = ((ControlReg >> 13) & 3) == kSourceFill;
    while (BurstWordsLeft) {
        timestamp += cost;
        if constexpr (Arm9)
            c.ARM9Write32(CurDest, fill ? FillReg : c.ARM9Read32(CurSource));
        else
            c.ARM7Write32(CurDest, fill ? FillReg : c.ARM7Read32(CurSource));
        CurSource += u32(SourceStep * 4);
        CurDest += u32(DestStep * 4);
        BlockWordsLeft--;
        BurstWordsLeft--;
        TotalWordsLeft--;
        if (timestamp >= target) break;
    }

    const u32 stopBit = 1u << (4 + Index);
    if (BlockWordsLeft) {
        // Out of time: the next run goes on with the same burst.
        if (BurstWordsLeft) return;
        // The burst is over before the block, as the geometry FIFO asks.
        RunState = 0;
        c.ResumeCpu(Cpu, stopBit);
        if constexpr (Arm9) {
            if (StartMode == Ndma_GxFifo) c.gpu.gpu3d.CheckFifoDma();
        } else {
            c.AesCheckInputDma();
            c.AesCheckOutputDma();
        }
        return;
    }

    bool irq = true;
    if (Immediate())
        ControlReg &= ~kEnable;
    else if (ControlReg & kRepeat)
        irq = true;
    else if (TotalWordsLeft)
        irq = false; // waits enabled for its next trigger
    else
        ControlReg &= ~kEnable;
    if (irq && (ControlReg & kIrq)) c.SetIrq(Cpu, IRQ_DSi_NdmaFirst + Index);

    RunState = 0;
    Armed = false;
    c.ResumeCpu(Cpu, stopBit);
    if constexpr (!Arm9) {
        c.AesCheckInputDma();
        c.AesCheckOutputDma();
    }
    const u32 cartMode = StartMode & ~u32(Ndma_Arm7);
    if (cartMode == Ndma_CartSlot2)
        c.cartSlot2->RetriggerDma(Cpu);
    else if (cartMode == Ndma_CartSlot1)
        c.cartSlot->RetriggerDma(Cpu);
}

void DSi_NdmaChannel::DoSavestate(Savestate* s) {
    char tag[5] = {'N', 'D', 'M', char('0' + 4 * Cpu + Index), 0};
    SavestateSection(s, tag);
    s->Var(SourceReg);
    s->Var(DestReg);
    s->Var(TotalWordsReg);
    s->Var(BlockWordsReg);
    s->Var(IntervalReg);
    s->Var(FillReg);
    s->Var(ControlReg);
    s->Var(StartMode);
    s->Var(CurSource);
    s->Var(CurDest);
    s->Var(ReservedWord);
    s->Var(BlockWordsLeft);
    s->Var(BurstWordsLeft);
    s->Var(TotalWordsLeft);
    s->Var(SourceStep);
    s->Var(DestStep);
    s->Var(RunState);
    SavestateBool32(s, Armed);
    SavestateBool32(s, ReservedFlag);
}

} // namespace Tessarin
