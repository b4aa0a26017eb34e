// Record layouts of the scene controller and its entry family, shared by the
// scene library's routines: the 32-byte entries, the 1,024-byte block of five
// entry areas and the history that hangs off word +0x18 of the entry anchor,
// and the register masks of the routines' frames.
#pragma once

#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace scene {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6, kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9,
              kR10 = 1u << 10, kR11 = 1u << 11, kLr = 1u << 14;
constexpr u32 kR4ToR5 = 0x0030, kR4ToR6 = 0x0070, kR4ToR7 = 0x00F0, kR4ToR8 = 0x01F0, kR4ToR9 = 0x03F0,
              kR4ToR10 = 0x07F0, kR4ToR11 = 0x0FF0;

// Entry32Anchor: the candidate lists of a regeneration run and the block.
constexpr u32 kAnchorList3 = 0x00, kAnchorList3Count = 0x04, kAnchorByteList = 0x08, kAnchorByteCount = 0x0C,
              kAnchorIdList = 0x10, kAnchorIdCount = 0x14, kAnchorBlock = 0x18;

// Entry32Block: five areas of entries, then the history.
constexpr u32 kArea0 = 0x000, kArea256 = 0x100, kArea512 = 0x200, kArea768 = 0x300, kArea800 = 0x320,
              kHistory = 0x340;
constexpr u32 kAreaEntries = 8;
constexpr u32 kHistoryRecords = 16, kHistoryRecordBytes = 12;
constexpr u32 kBlockBytes = 0x400;

// Entry32 fields.
constexpr u32 kEntryBytes = 32;
constexpr u32 kEntryState = 0x00, kEntryKind = 0x01, kEntryVariant = 0x02, kEntryKey = 0x04, kEntryKey2 = 0x05,
              kEntryTail6 = 0x06, kEntryRandom = 0x08, kEntrySymbol = 0x0C, kEntryIdA = 0x0E, kEntryIdB = 0x10,
              kEntryIdC = 0x12, kEntryIdD = 0x14, kEntryParamKind = 0x16, kEntryParam = 0x18, kEntryExtra = 0x1A,
              kEntryExtraValue = 0x1C;
constexpr u32 kAnyKey = 0xFF;                          // a reset entry's primary key
constexpr u32 kStateEmpty = 0, kStateStaged = 4, kStateStored = 5, kStateDone = 8;

// Entry32TailRec (one history record).
constexpr u32 kTailKey = 0x00, kTailKey2 = 0x01, kTailBytes6 = 0x02, kTailRandom = 0x04, kTailDigest = 0x08;

// Copies `n` bytes of guest memory a word at a time, as the routines' LDM/STM
// copies do (entries and history records are word-aligned).
inline void CopyWords(u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; i += 4) fen::St32(to + i, fen::Ld32(from + i));
}
} // namespace scene
