// Record layouts and literal words of overlay 0, the network suite's lower half: the command interface to the
// ARM7 wireless driver and the wireless manager above it, the peer transfer service, the IP stack and the layers
// over it. Overlay 0 is loaded at 0x022BCA80 (overlay 10 shares the region).
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "runtime/kit.h"

namespace ov00 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

} // namespace ov00
