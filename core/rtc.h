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
    u16 ReadIO() { return 0; }
    void WriteIO(u16 val, bool byteWrite) {}
    NDS& nds;
};

} // namespace Tessarin
