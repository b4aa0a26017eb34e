// The wireless controller of the ARM7.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class Wifi {
public:
    explicit Wifi(NDS& nds) : nds(nds) {}
    void Reset() {}
    void SetPowerCnt(u32 val) {}
    u16 Read(u32 addr) { return 0; }
    void Write(u32 addr, u16 val) {}
    void DoSavestate(Savestate*) {}
    NDS& nds;
};

} // namespace Tessarin
