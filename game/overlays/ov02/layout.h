// Record layouts and literal words of overlay 2, the settings application over the stored wireless connection
// settings: its start-up, heap, text module, sound layer, screens and link control.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov02.h"
#include "runtime/kit.h"

namespace ov02 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

} // namespace ov02
