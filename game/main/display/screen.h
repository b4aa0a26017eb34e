// The size of each of the two screens in pixels.
#pragma once

#include "runtime/kit.h"

namespace display {
inline constexpr fen::u32 kScreenWidth = 256, kScreenHeight = 192;
} // namespace display
