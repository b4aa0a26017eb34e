// The sub-screen state record the sub-screen routines share, reached through
// a pointer variable that each routine names by its own literal word.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29sub {
using namespace ov29;

// SubScreenState.
constexpr u32 kSsNextAnim = 1, kSsAnim = 2, kSsPhase = 4, kSsState = 8, kSsPending = 12, kSsRequested = 16,
              kSsRoutines = 20, kSsByte40 = 40, kSsSuspended = 42, kSsHoldEnter = 43, kSsHoldAfter = 44;
// SubScreenRoutineSet, at kSsRoutines.
constexpr u32 kRsEnter = 0, kRsSecond = 4, kRsFrame = 8, kRsLeave = 12, kRsFirstFrame = 16;

inline u32 Via(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

} // namespace ov29sub
