// The state table of the data-exchange scene: the head record of three
// pointers, the 176-byte entries, the identity ring and the member slot.
#pragma once

#include "game/main/roster/layout.h"

namespace roster {

// StateTableHead: the table, the identity ring, the member slot.
constexpr u32 kHeadTable = 0, kHeadRing = 4, kHeadSlot = 8;

// StateEntry, 176 bytes; 32 of them.
constexpr u32 kStateEntrySize = 176, kStateEntries = 32, kStateTableBytes = kStateEntrySize * kStateEntries;
constexpr u32 kStFirstFree = 2;
constexpr u32 kStKind = 0, kStByteA = 4, kStByteB = 5, kStRandom24 = 8, kStCountLo = 12, kStCountHi = 16, kStId = 20,
              kStPrinterByte = 28, kStName = 29, kStData50 = 50, kStData86 = 86, kStValue160 = 160, kStValue162 = 162,
              kStData164 = 164, kStSeedWord = 168, kStByte172 = 172, kStFlag173 = 173, kStMode = 174;
constexpr u32 kStKindOwn = 1, kStKindSlot1 = 5, kStKindKept = 7;

// StateIdRing: the next write index, then 32 identities of two words.
constexpr u32 kRingNext = 0, kRingIds = 4, kRingCount = 32, kIdBytes = 8;

// StateMemberSlot: one RosterMember and three extra halfwords.
constexpr u32 kSlotBytes = 76, kSlotExtra = 68;

// The mode byte: bit 1 for every entry this module creates, bit 0 random.
constexpr u32 kModeCreated = 2;

inline u32 StateTable(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kHeadTable); }
inline u32 StateEntry(u32* r, u32 pool, u32 i) { return StateTable(r, pool) + kStateEntrySize * i; }
// Whether an entry's u64 count is at least 2.
inline bool CountReached(u32* r, u32 entry) {
    return fen::Ld32(r, entry + kStCountHi) != 0 || fen::Ld32(r, entry + kStCountLo) >= 2;
}

} // namespace roster
