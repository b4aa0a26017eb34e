// The buttons of the input words (held, pressed, repeat), in the key
// register's bit order.
#pragma once

#include "runtime/kit.h"

namespace keys {
inline constexpr fen::u32 kKeyA = 0x1, kKeyB = 0x2, kKeySelect = 0x4, kKeyStart = 0x8, kKeyRight = 0x10,
                          kKeyLeft = 0x20, kKeyUp = 0x40, kKeyDown = 0x80, kKeyR = 0x100, kKeyL = 0x200,
                          kKeyX = 0x400, kKeyY = 0x800;
// The four directions.
inline constexpr fen::u32 kKeyDirections = 0xF0;
} // namespace keys
