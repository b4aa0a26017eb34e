// One of the eight hardware timers (four per CPU). The counter is kept in
// fixed point with 10 fractional bits so that every prescaler advances it by
// whole system cycles: the visible value is counter >> 10 and it overflows at
// 2^26.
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

constexpr u32 kTimerOverflow = 1u << 26;

} // namespace Tessarin
