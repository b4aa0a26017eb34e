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
    void DoSavestate(Savestate*) {}
    NDS& nds;
};

} // namespace Tessarin
