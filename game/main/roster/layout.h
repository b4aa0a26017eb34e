// Byte offsets of the kind and roster library's records and the register
// masks of its routines' frames.
#pragma once

#include "runtime/kit.h"

namespace roster {
using fen::u32;

// Saved-register masks.
constexpr u32 kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6, kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9,
              kR10 = 1u << 10, kR11 = 1u << 11, kLr = 1u << 14;

} // namespace roster
