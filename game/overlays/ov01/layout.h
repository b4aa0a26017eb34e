// Record layouts and literal words of overlay 1, the local wireless play front layer: the link layer over overlay 0's driver commands, the block exchange, the entry points other overlays call and the player-facing screens.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "runtime/kit.h"

namespace ov01 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

} // namespace ov01
