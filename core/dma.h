// One DMA channel; the console has four per CPU. While a channel transfers,
// its CPU is off the bus (the stop mask) and the frame loop runs the channel
// instead. Transfer time follows the bus timing tables, with a burst model for
// main RAM.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class DMA {
public:
    DMA() = default;
    DMA(u32 cpu, u32 number, NDS* console) { Init(console, cpu, number); }
    void Init(NDS* console, u32 cpu, u32 number);
    void Reset();
    void DoSavestate(Savestate* state);

    // DMAxCNT write: a rising enable bit latches the addresses and, for the
    // immediate mode, starts the transfer.
    void DmaWriteControl(u32 val);
    void Start();
    void Run();
    void Run9();
    void Run7();

    // System cycles of the next unit.
    u32 UnitTiming9Half(bool burstStart);
    u32 UnitTiming9Word(bool burstStart);
    u32 UnitTiming7Half(bool burstStart);
    u32 UnitTiming7Word(bool burstStart);

    u32 source = 0;
    u32 destination = 0;
    u32 control = 0;
    NDS* nds = nullptr;
    u32 cpu = 0;
    u32 number = 0;
    u32 startMode = 0;
    u32 curSource = 0;
    u32 curDestination = 0;
    u32 remaining = 0;
    u32 iterCount = 0;
    s32 sourceStep = 0;
    s32 destinationStep = 0;
    u32 countMask = 0;
    u32 running = 0;
    bool inProgress = false;
    bool executing = false;
    bool stall = false;
    bool geometryFifoCopy = false;
    u32 burstPos = 0;
    u8 burstTable[256] = {};

private:
    template <bool Arm9, bool Word>
    u32 UnitTiming(bool burstStart);
    template <bool Arm9>
    void RunChannel();
    void Complete();
};

// Rows of the main-RAM burst timing model, built at start-up from their run
// lists: read[width][row] and write[width][row], width 0 = 16-bit, 1 = 32-bit.
struct DmaBurstRows {
    u8 read[2][4][256];
    u8 write[2][4][256];
};
const DmaBurstRows& DmaBurstTables();

} // namespace Tessarin
