// Real-time clock on the ARM7 serial port.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class RTC {
public:
    explicit RTC(NDS& nds) : nds(nds) {}
    void Reset() {}
    void DoSavestate(Savestate*) {}
    NDS& nds;
};

} // namespace Tessarin
