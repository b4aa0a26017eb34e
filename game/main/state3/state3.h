// Shared names of the third game-state module: the GameState fields it reads
// (from the state and state2 layouts), the list-block shape of the requirement
// and holdings lists, and register masks.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/state/layout.h"
#include "game/main/state2/layout.h"
#include "runtime/kit.h"

namespace state3 {

using Tessarin::s16;
using Tessarin::s32;
using Tessarin::u16;
using Tessarin::u32;
using Tessarin::u8;

using state2::kLr;
using state2::kR0ToR3;
using state2::kR3;
using state2::kR4;
using state2::kR4ToR11;
using state2::kR4ToR6;
using state2::kR4ToR7;
using state2::kR4ToR8;
using state2::kR4ToR9;
using state2::kR5;
using state2::kR6;
using state2::kR7;
using state2::kR8;
constexpr u32 kR9 = 1u << 9, kR10 = 1u << 10, kR11 = 1u << 11;
constexpr u32 kR4ToR10 = 0x07F0;

// ListBlock: {u32 element array (0 when empty), u32 count}; heap kind 6.
constexpr u32 kListArray = 0, kListCount = 4, kListBytes = 8, kListHeap = 6;

// GamePair {s16 id, u16 value} and GameRec {u8 flags, u8 owner, u16 value, s16 id}.
constexpr u32 kPairId = gamestate::kPairId, kPairValue = gamestate::kPairValue, kPairBytes = 4;
constexpr u32 kRecFlags = gamestate::kRecFlags, kRecOwner = gamestate::kRecOwner, kRecValue = gamestate::kRecValue,
              kRecId = gamestate::kRecId, kRecBytes = gamestate::kRecBytes, kRecUsed = gamestate::kRecUsed;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 Sext16(u32 v) { return static_cast<u32>(static_cast<s32>(static_cast<s16>(v))); }

// GameState through a routine's own pool word (the word holds the pointer cell's address).
inline u32 GameStateVia(u32 pool) { return fen::Ld32(fen::Ld32(pool)); }

} // namespace state3
