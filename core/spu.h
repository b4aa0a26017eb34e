// The sound unit: 16 channels, capture and the mixer.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class SPU {
public:
    SPU(NDS& nds, s32 optionA, s32 optionB, double outputRate) : nds(nds) {}
    void Reset() {}
    void Stop() {}
    void EndFrame() {}
    void SetPowerCnt(u32 val) {}
    void SetBias(u16 val) {}
    u8 Read8(u32) { return 0; }
    u16 Read16(u32) { return 0; }
    u32 Read32(u32) { return 0; }
    void Write8(u32, u8) {}
    void Write16(u32, u16) {}
    void Write32(u32, u32) {}
    void DoSavestate(Savestate*) {}
    NDS& nds;
};

} // namespace Tessarin
