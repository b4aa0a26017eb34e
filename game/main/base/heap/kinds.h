// MemAlloc kinds (the tag in the kind's low byte) the modules share.
#pragma once

#include "runtime/kit.h"

namespace memalloc {
// The kind the work blocks, dialog objects and window kind objects come from.
inline constexpr fen::u32 kWorkHeapKind = 8;
} // namespace memalloc
