// Record layouts and literal words of overlay 9, the music player and its three window kinds.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov09.h"
#include "runtime/kit.h"

namespace ov09 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

} // namespace ov09
