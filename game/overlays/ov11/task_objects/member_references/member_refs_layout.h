// Records of the scene tasks' member references: the 8-byte MemberRef in its
// two encodings, the six-entry PickList of the member pick, and the 20-byte
// MemberInfo that the scene task keeps for the chosen member.
#pragma once

#include "game/main/roster/layout.h"
#include "game/overlays/ov11/layout.h"

namespace ov11::member_refs {

// MemberRef: u32 kind, s16 id (the halfword after it travels along in the word).
constexpr u32 kRefKind = 0, kRefId = 4, kRefSize = 8;
// Kinds in a PickList.
constexpr u32 kPickEmpty = 0, kPickRoster = 1, kPickSlot = 2;
// Kinds in the scene task's own references.
constexpr u32 kTaskRoster = 0, kTaskSlot = 1;

// PickList: six MemberRefs and the number in use.
constexpr u32 kListEntries = 0, kListCount = 48, kListSize = 52, kListCapacity = 6;

// MemberInfo.
constexpr u32 kInfoKind = 0, kInfoRefWord = 4, kInfoKindId = 8, kInfoByte = 10, kInfoIdSet = 12, kInfoHalfs = 16;

// The key of a member for text parameters: roster records 2, slots 3 in the upper half.
constexpr u32 kKeyRoster = 0x20000, kKeySlot = 0x30000;

// Fields of the roster record (68 bytes) and the active slot record (104 bytes) read here.
constexpr u32 kMemKindId = roster::kMemKind, kMemInfoByte = roster::kMemByte2, kMemHalfs = roster::kMemHalf8,
              kMemIdSet = roster::kMemIdSet, kMemName = roster::kMemName;
constexpr u32 kSlotKindId = roster::kRecKind, kSlotInfoByte = roster::kRecByte3, kSlotHalfs = roster::kRecHalf6,
              kSlotIdSet = roster::kRecIdSet, kSlotName = roster::kRecName;

} // namespace ov11::member_refs
