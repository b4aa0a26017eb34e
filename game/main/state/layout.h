// Record layouts of the game's lasting state, shared by the state library's
// routines: the GameState object (reached through a pointer cell named by a
// pool word), its 6-byte GameRec records and 4-byte GamePair form, the
// 1000-slot store, the 16-byte id records (DefRec16) that give every id its
// class, the definition instances and slots, the roll list, the list blocks of
// the requirement and holdings lists, and the register masks of their frames.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/state/records.h"
#include "game/main/variables/layout.h"
#include "runtime/kit.h"

namespace gamestate {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// GameState fields.
constexpr u32 kArrays = 0; // three GameRec[50], 300 bytes each
constexpr u32 kArrayBytes = 300;
constexpr u32 kArrayRecords = 50;
constexpr u32 kCurrentArray = 900; // u32: address of the current array
constexpr u32 kCurrentIndex = 904; // u8: 0 to 2, also selects the slot word
constexpr u32 kStoreIds = 906;     // s16[1000], 0 = empty slot
constexpr u32 kStoreValues = 2906; // u16[1000]
constexpr u32 kStoreSlots = 1000;
constexpr u32 kPickSet = 4906;     // u8: active pick set
constexpr u32 kPick8Active = 4908; // u32: active 8-entry pick block
constexpr u32 kPick8Blocks = 4912; // GamePair[8] per set, 32 bytes apart
constexpr u32 kPick8SetBytes = 32;
constexpr u32 kPick4Active = 4976; // u32: active 4-entry pick block
constexpr u32 kPick4Blocks = 4980; // GamePair[4] per set, 16 bytes apart
constexpr u32 kPick4SetBytes = 16;
constexpr u32 kSlotWords = 5012;    // s32 per array
constexpr u32 kCounterWord = 5024;  // s32, clamped
constexpr u32 kCounterHalfA = 5028; // s16
constexpr u32 kCounterHalfB = 5030; // u16
constexpr u32 kCounterHalfC = 5032; // u16, counts down to 0
constexpr u32 kReqBoundByte = 5034; // u8
constexpr u32 kReqBoundWord = 5036; // s32
constexpr u32 kReqCountdown = 5040; // s16
constexpr u32 kReqPicked = 5042;    // s16, -1 = none
constexpr u32 kGameStateBytes = 5044;

// GameRec (its fields in the records header): copied as three halfwords.
constexpr u32 kRecUsed = 0x01;  // a record whose bit 0 is clear is free
constexpr u32 kRecApart = 0x02; // never merged; shown apart
constexpr u32 kRecMark = 0x08;  // kept by a merge only when both records carry it
constexpr u32 kRecMark2 = 0x10;
constexpr u32 kRecDivided = 0x20; // id 183: the amount is scaled down
constexpr u32 kRecCarry = 0x80;   // the store normalisation's mark byte
constexpr u32 kStackLimit = 99;   // largest count of one stack

// GamePair: {s16 id, u16 value}; id 0 is an empty pair.
constexpr u32 kPairId = 0, kPairValue = 2, kPairBytes = 4;

// DefRec16: the 16-byte id record; the table is word +4 of a global block.
constexpr u32 kRec16TableInBlock = 4;
constexpr u32 kRec16Bytes = 16;
constexpr u32 kRec16HalfA = 0, kRec16HalfB = 2, kRec16Class = 4, kRec16Byte5 = 5, kRec16Half8 = 8, kRec16Range = 10,
              kRec16Byte12 = 12, kRec16Byte13 = 13, kRec16Flags = 14;
constexpr u32 kRec16Fallback = 85;     // the record read for any id that is not valid
constexpr u32 kRec16HighFirstId = 444; // first id of the 4-byte high table
constexpr u32 kIdSettled = 183;        // the id whose value is an index into an amount table

// DefTableDesc: names the active definition table; DefRec is its 26-byte record.
constexpr u32 kDefDescSecond = 0, kDefDescIndex = 4, kDefDescRecords = 8;
constexpr u32 kDefRecBytes = 26;
constexpr u32 kDefInstId = 4; // u16 id of an 8-byte DefInst
constexpr u32 kDefSlotId = 2; // u16 id of a 6-byte DefSlot
// The descriptor's pool word in DefInstHalf0; the other definition routines
// read the same descriptor through it.
constexpr u32 kDefDescPool = 0x020139E8;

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

// BitStream: the variables' stream record.
using gamevars::kStreamSize, gamevars::kStreamBitIndex;

// ListBlock: {u32 element array (0 when empty), u32 count}; heap kind 6.
constexpr u32 kListArray = 0, kListCount = 4, kListBytes = 8, kListHeap = 6;

// Pool words that hold the address of the GameState pointer cell. A routine
// whose own pool word is not known here reads the same cell through the word
// of GameFindId (records) or of GameStoreCountUsed (store).
constexpr u32 kGameStatePool = 0x0200D30C;
constexpr u32 kStorePool = 0x0200FDAC;

// GameState's address, through a pool word.
inline u32 GameStateVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 GameStateAddress(u32* r) { return GameStateVia(r, kGameStatePool); }

inline s32 S(u32 v) { return static_cast<s32>(v); }

} // namespace gamestate
