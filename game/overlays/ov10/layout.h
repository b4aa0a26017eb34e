// Record layouts of overlay 10: the blocks the mode loop hands to the grid
// mode and the game records it walks between modes.
#pragma once

#include "runtime/kit.h"

namespace ov10 {
using fen::s32;
using fen::u32;

constexpr u32 kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6, kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9,
              kR10 = 1u << 10, kR11 = 1u << 11, kLr = 1u << 14;

// GridModeParams (428 bytes): a 176-byte state entry, then the grid mode's answer.
constexpr u32 kParamsBytes = 428;
constexpr u32 kParamsId = 0x02, kParamsFromScene = 0x04, kParamsLevel = 0x0D, kParamsShown = 0x0E,
              kParamsHasRec68 = 0x0F, kParamsHasSlotRec = 0x10, kParamsFresh = 0x11, kParamsRec68A = 0x1C,
              kParamsRec68B = 0x60, kParamsSlotRec = 0xA4, kParamsResult = 0xB0, kParamsOutcome = 0xC0;
constexpr u32 kRec68Bytes = 68, kRec68Id = 4;

// GridModeOutcome (232 bytes).
constexpr u32 kOutcomeBytes = 232, kOutcomeMark = 90, kOutcomePlace = 92;

// GameRec (6 bytes) and the records the mode loop walks.
constexpr u32 kGameRecBytes = 6, kGameRecs = 50, kGameRecFlags = 0, kGameRecHolder = 1, kGameRecId = 4;
constexpr u32 kGameStateRecs = 900;
constexpr u32 kRosterMembers = 0x984C, kMemberBytes = 104, kMemberRec = 62;

// State-table entries (176 bytes).
constexpr u32 kStateEntryCount = 0xAC;

} // namespace ov10
