// The interrupt check word in DTCM: its bits are set once an interrupt was
// serviced, and the waits for an interrupt clear and test them.
#pragma once

#include "runtime/kit.h"

namespace irqcheck {
inline constexpr fen::u32 kIrqCheckWord = 0x3FF8;
} // namespace irqcheck
