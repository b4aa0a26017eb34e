// Record layouts and shared constants of the definition instances, the
// class-15 searches, the roll list and the pick sets of the game state.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace state2 {

using Tessarin::s16;
using Tessarin::s32;
using Tessarin::u16;
using Tessarin::u32;
using Tessarin::u8;

constexpr u32 kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6, kR7 = 1u << 7, kR8 = 1u << 8;
constexpr u32 kR0ToR3 = 0x000F, kR3 = 1u << 3, kLr = 1u << 14;
constexpr u32 kR4ToR6 = 0x0070, kR4ToR7 = 0x00F0, kR4ToR8 = 0x01F0, kR4ToR9 = 0x03F0, kR4ToR11 = 0x0FF0;

// GameState is reached through a pointer cell whose address sits in a pool
// word. Where a routine's own pool word is not known, it reads the cell's
// address from the id search's (GameFindId's) pool word, which holds the same.
constexpr u32 kGameStateCellPool = 0x0200D30C;
inline u32 GameStateAddress() { return fen::Ld32(fen::Ld32(kGameStateCellPool)); }

// GameState fields.
constexpr u32 kGsCurrentRecs = 900;
constexpr u32 kGsPickSet = 4906, kGsPick8Active = 4908, kGsPick8Set0 = 4912, kGsPick8Set1 = 4944;
constexpr u32 kGsPick4Active = 4976, kGsPick4Set0 = 4980, kGsPick4Set1 = 4996;
constexpr u32 kGsWord5024 = 5024, kGsHalf5028 = 5028, kGsHalf5030 = 5030, kGsHalf5032 = 5032;

// GameRec: 6 bytes.
constexpr u32 kRecSize = 6, kRecFlags = 0, kRecValue = 2, kRecId = 4;
constexpr u32 kRecUsed = 0x01, kRecMarked = 0x08;

// DefInst: 8 bytes; blocks of four carry one more byte at +32.
constexpr u32 kInstSize = 8, kInstFlags = 0, kInstFlags2 = 2, kInstId = 4, kInstCount = 6, kInstExtra = 7;
constexpr u32 kInstBlockByte = 32;
// DefSlot: 6 bytes.
constexpr u32 kSlotSize = 6, kSlotFlags = 0, kSlotId = 2, kSlotExtra = 4;
// Flag bits of DefInst +0 and DefSlot +0.
constexpr u32 kUsed = 0x01, kJoinsPrevious = 0x02, kGroupFlagB = 0x04, kGroupFlagA = 0x08, kMoveMark = 0x80;

// A four-entry block holds at most 99 of anything.
constexpr u32 kCountCap = 99;

// Roll records: 8 bytes {s16 key, u16 weight, u16 carried, u16 threshold}.
constexpr u32 kRollKey = 0, kRollWeight = 2, kRollThreshold = 6, kRollRecordSize = 8;
constexpr u32 kRollListKeys = 8, kRollKeyBits = 11;

// BitStream: {cur, end, bit index, bit count}.
constexpr u32 kStreamSize = 16, kStreamBitIndex = 8;

} // namespace state2
