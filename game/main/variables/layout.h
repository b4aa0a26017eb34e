// Record layouts of the game variables and their neighbours, shared by the
// variables library's routines: the 16-byte game-variable descriptor and the
// reference record, the bit-stream record, the kind picture descriptor, the
// progress block and the register masks of the routines' frames.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace gamevars {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kR0 = 1u << 0, kR1 = 1u << 1, kR2 = 1u << 2, kR3 = 1u << 3, kR4 = 1u << 4, kR5 = 1u << 5,
              kR6 = 1u << 6, kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9, kR10 = 1u << 10, kR11 = 1u << 11,
              kLr = 1u << 14;

} // namespace gamevars
