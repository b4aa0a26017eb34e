// Records of the list-pick task: its record in overlay 11's data (result
// slot, preselected id, task block) and the ids at the head of the block.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11::list_pick {

// TaskListPickArgs.
constexpr u32 kArgsResult = 0x0, kArgsPreselected = 0x2, kArgsBlock = 0x4;
constexpr u32 kPending = 213; // the result slot while the pick runs

// TaskListPickBlock: window ids of the list menu (kind C), the text box and
// the confirmation menu (kind A).
constexpr u32 kListMenuId = 0x00, kTextBoxId = 0x01, kConfirmMenuId = 0x02;
constexpr u32 kNotOpen = 0xFFFFFFFE;

} // namespace ov11::list_pick
