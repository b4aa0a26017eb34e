// Record layouts and literal words of overlay 8, the program-download host that sends a program by radio to one other console.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov08.h"
#include "runtime/kit.h"

namespace ov08 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

} // namespace ov08
