// Record layouts of overlay 29, the grid mode, shared by its modules: the
// mode's state block with its floor-goal block, the entity record and the
// actor data block, the game's goal entries, and the register masks of the
// routines' frames.
#pragma once

#include <initializer_list>

#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "runtime/kit.h"

namespace ov29 {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kR0 = 1u << 0, kR1 = 1u << 1, kR2 = 1u << 2, kR3 = 1u << 3, kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6,
              kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9, kLr = 1u << 14;

// ModeState: the mode's state block; every routine finds it through this word.
constexpr u32 kModeStateWord = 0x02353538;
constexpr u32 kModeGoalEvent = 0x001;          // u8: set by entity removal, consumed by the goal event run
constexpr u32 kModeByte2 = 0x002;              // u8
constexpr u32 kModeByte3 = 0x003;              // u8
constexpr u32 kModeFloorBase = 0x01E;          // s16: floor number base
constexpr u32 kModeAreaId = 0x748;             // u8: area of the floor being played
constexpr u32 kModeFloor = 0x749;              // u8: floor number within the area
constexpr u32 kModeFloorGoal = 0x760;          // FloorGoal
constexpr u32 kModeEntityPtrTable = 0x12B28;   // EntityPtrTable: 4 party slots, then the other lists
constexpr u32 kPartySlots = 4;

// FloorGoal: 29 bytes at ModeState +0x760.
constexpr u32 kGoalActive = 0x00;       // u8
constexpr u32 kGoalType = 0x01;         // u8
constexpr u32 kGoalSubtype = 0x02;      // u8
constexpr u32 kGoalEntryIndex = 0x03;   // u8: linked GoalEntry, 0xFF none
constexpr u32 kGoalTargetId = 0x04;     // s16
constexpr u32 kGoalKind7Value = 0x06;   // s16
constexpr u32 kGoalSecondId = 0x08;     // s16
constexpr u32 kGoalShownId = 0x0A;      // s16: from the linked entry's +0x0E
constexpr u32 kGoalKind = 0x0C;         // s16: creature kind, 0 none
constexpr u32 kGoalKindList = 0x0E;     // s16[3]
constexpr u32 kGoalKindCount = 0x14;    // s16
constexpr u32 kGoalFlag16 = 0x16;       // u8
constexpr u32 kGoalTargetCounts = 0x17; // u8: a record with the target id is the goal's object
constexpr u32 kGoalFlag18 = 0x18;       // u8
constexpr u32 kGoalDone = 0x1A;         // u8
constexpr u32 kGoalPending = 0x1B;      // u8
constexpr u32 kGoalByte1C = 0x1C;       // u8

// GridEntity: 184 bytes.
constexpr u32 kEntityKind = 0x00;  // u32: 0 free
constexpr u32 kEntityTileX = 0x04; // s16
constexpr u32 kEntityTileY = 0x06; // s16
constexpr u32 kEntityData = 0xB4;  // u32: the GridEntityData block

// GridEntityData: 576 bytes, actors only.
constexpr u32 kDataKindId = 0x04;       // s16
constexpr u32 kDataSide = 0x06;         // u8: 0 for party actors
constexpr u32 kDataLeader = 0x07;       // u8
constexpr u32 kDataMemberRecord = 0x0C; // s16: number of the 104-byte member record
constexpr u32 kDataPoints = 0x10;       // s16
constexpr u32 kDataBonusMax = 0x12;     // s16
constexpr u32 kDataBaseMax = 0x16;      // s16
constexpr u32 kDataStatus = 0x48;       // u8
constexpr u32 kDataActionId = 0x4A;     // u16: the action record's id
constexpr u32 kDataChoiceFlag = 0x161;  // u8: 0 greys the member in a choice list
constexpr u32 kDataStatsBits = 0x228;   // bit array of the derived stat block at +0x224

// GoalEntry: the game's 32-byte goal entries (the scene block's area at +0x100).
constexpr u32 kGoalEntries = 8;
constexpr u32 kEntryState = 0x00, kEntryType = 0x01, kEntrySubtype = 0x02, kEntryArea = 0x04, kEntryFloor = 0x05,
              kEntryId0E = 0x0E, kEntryId10 = 0x10, kEntryId14 = 0x14, kEntryReward = 0x16, kEntryRewardKind = 0x18;
constexpr u32 kEntryOpen = 5, kEntryFulfilled = 7, kEntryClosed = 8;
constexpr u32 kRewardPickedKind = 5;

// The mode's state block, read afresh as the routines do.
inline u32 ModeState(u32* r) { return fen::Ld32(r, kModeStateWord); }

} // namespace ov29
