// One of the eight timers (four per CPU).
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

struct Timer {
    u16 reload = 0;
    u16 control = 0;
    u32 counter = 0;
    u32 cycleShift = 0;
};

} // namespace Tessarin
