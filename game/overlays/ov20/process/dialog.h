// The record dialog that the update routine runs in its substate 5: the kind
// menu, the record list, the confirmations, the pick list, the record applied
// and the random extra outcome. Part of `Ov20Update`'s body: it runs on that
// routine's frame and registers (r9 the work block, r10 its pointer word).
#pragma once

#include "game/overlays/ov20/layout.h"

namespace ov20 {

// Guest-stack slots of the update routine's frame.
constexpr u32 kUpdateFrame = 176;
constexpr u32 kUpListSlot = 0, kUpStoreRecB = 4, kUpStoreRecA = 10, kUpStashRec = 16, kUpReturnRecord = 24;

// One frame of the dialog; false when a call diverted (the routine then leaves).
fen::Flow RunDialog(fen::Frame& f, u32* r);

} // namespace ov20
