// The system's thread record `SysThreadInfo`: the fields the threads, the
// mutexes and the game's task and lock layers read.
#pragma once

#include "runtime/kit.h"

namespace threadinfo {
inline constexpr fen::u32 kInfoCurrent = 4, kInfoListHead = 8;
} // namespace threadinfo
