// One DSi new-DMA channel; the DSi has four per CPU beside the console's four
// DMA channels. A channel moves words between bus addresses (or fills with a
// constant), starts at once or on a unit's trigger, takes its CPU off the bus
// while it runs and raises its interrupt at a block's end.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class DSi;

// Start modes; an ARM7 channel's mode is the ARM9 one plus 0x20.
enum NdmaStartMode : u32 {
    Ndma_CartSlot1 = 0x04,
    Ndma_CartSlot2 = 0x05,
    Ndma_GxFifo = 0x0A,
    Ndma_Camera = 0x0B,
    Ndma_Immediate = 0x10,
    Ndma_Arm7 = 0x20,
    Ndma_SdMmc = 0x28,
    Ndma_Sdio = 0x29,
    Ndma_AesIn = 0x2A,
    Ndma_AesOut = 0x2B,
    Ndma_Mic = 0x2C,
    Ndma_None = 0xFF,
};

class DSi_NdmaChannel {
public:
    DSi_NdmaChannel(DSi& console, u32 cpu, u32 index) : Console(console), Cpu(cpu), Index(index) {}

    void Reset();
    void DoSavestate(Savestate* state);
    void WriteControl(u32 value);
    void Start();
    void Run();

    bool IsRunning() const { return RunState != 0; }
    bool IsEnabled() const { return (ControlReg >> 31) != 0; }

    // Register writes through the owning CPU's I/O map.
    void WriteRegister(u32 offset, u32 value);
    u32 ReadRegister(u32 offset) const;

    u32 SourceReg = 0;
    u32 DestReg = 0;
    u32 TotalWordsReg = 0;
    u32 BlockWordsReg = 0;
    u32 IntervalReg = 0;
    u32 FillReg = 0;
    u32 ControlReg = 0;
    DSi& Console;
    u32 Cpu;
    u32 Index;
    u32 StartMode = 0;
    u32 CurSource = 0;
    u32 CurDest = 0;
    u32 ReservedWord = 0;
    u32 BlockWordsLeft = 0;
    u32 BurstWordsLeft = 0;
    u32 TotalWordsLeft = 0;
    s32 SourceStep = 0;
    s32 DestStep = 0;
    u32 RunState = 0;
    bool Armed = false;
    bool ReservedFlag = false;

private:
    template <bool Arm9>
    void RunOn();
    bool Immediate() const { return (StartMode & 0x1F) == Ndma_Immediate; }
};

} // namespace Tessarin
