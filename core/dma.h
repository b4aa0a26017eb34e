// One DMA channel; the console has four per CPU.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class DMA {
public:
    DMA() = default;
    void Init(NDS* console, u32 cpu, u32 number) { nds = console; this->cpu = cpu; this->number = number; }
    void Reset() {}
    void Run() {}
    void DoSavestate(Savestate*) {}
    NDS* nds = nullptr;
    u32 cpu = 0;
    u32 number = 0;
};

} // namespace Tessarin
