// Byte offsets of the kind and roster library's records: the 68-byte kind
// entry, the roster block with its 68-byte members and 104-byte team records,
// the 6-byte cells, and the register masks of the routines' frames.
#pragma once

#include "game/main/state/records.h"
#include "runtime/kit.h"

namespace roster {
using fen::s16;
using fen::s32;
using fen::u32;

// Saved-register masks.
using namespace fen::regs;

// Kind ids fold onto 0..599 for names, step files and side tables.
constexpr u32 kKindFold = 600;

// KindDefEntry, 68 bytes; entry k at the table base + 68 x k.
constexpr u32 kKindEntrySize = 68;
constexpr u32 kKindHalf4 = 4, kKindHalf6 = 6, kKindLink = 8, kKindHalf16 = 16, kKindClass = 18, kKindSize = 19,
              kKindBytes20 = 20, kKindByte22 = 22, kKindRow = 23, kKindBytes24 = 24, kKindFlags26 = 26,
              kKindHalf28 = 28, kKindHalf30 = 30, kKindHalf32 = 32, kKindHalf34 = 34, kKindBytes36 = 36,
              kKindBytes38 = 38, kKindHalf40 = 40, kKindHalf42 = 42, kKindByte46 = 46, kKindByte47 = 47,
              kKindByte48 = 48, kKindByte49 = 49, kKindHalf50 = 50, kKindHalves52 = 52, kKindHalves60 = 60;
// KindTableFileRec: the table base, the file's data, a loaded buffer's data word.
constexpr u32 kKindFileBase = 0, kKindFileData = 4, kKindFileLoaded = 12, kKindFileHeader = 8;

// RosterMember, 68 bytes.
constexpr u32 kMemberSize = 68;
constexpr u32 kMemFlags = 0, kMemByte1 = 1, kMemByte2 = 2, kMemByte3 = 3, kMemKind = 4, kMemByte6 = 6, kMemByte7 = 7,
              kMemHalf8 = 8, kMemHalf10 = 10, kMemBytes12 = 12, kMemBytes14 = 14, kMemWord16 = 16, kMemIdSet = 20,
              kMemByte32 = 32, kMemCells = 34, kMemName = 58;
constexpr u32 kNameBytes = 10;
constexpr u32 kInUse = 1;

// DefSlot6 cells: four at RosterMember +34.
constexpr u32 kCellSize = 6, kCellCount = 4, kCellFlags = 0, kCellId = 2, kCellByte4 = 4;

// RosterTeamRecord, 104 bytes.
constexpr u32 kTeamRecSize = 104;
constexpr u32 kRecFlags = 0, kRecSelected = 1, kRecByte2 = 2, kRecByte3 = 3, kRecByte4 = 4, kRecHalf6 = 6,
              kRecMember = 8, kRecPosition = 10, kRecKind = 12, kRecHalf14 = 14, kRecHalf16 = 16, kRecBytes18 = 18,
              kRecBytes20 = 20, kRecWord24 = 24, kRecEntries = 28, kRecEntryByte = 60, kRecGameRec = 62,
              kRecNumA = 68, kRecNumB = 72, kRecIdSet = 76, kRecByte88 = 88, kRecPick = 90, kRecPickByte = 92,
              kRecName = 94;

// RosterBlock: member table, team records, team tables, received-records area.
constexpr u32 kBlockTeamRecords = 0x936C, kTeamRecordsStride = 416, kBlockCurRecords = 0x984C,
              kBlockSelected = 0x9850, kBlockSlots = 0x9856, kTeamSlotsStride = 8, kBlockCurSlots = 0x9870,
              kBlockTeamFlags = 0x9874, kBlockCurTeam = 0x9877;
constexpr u32 kRecvWordA = 0x9878, kRecvWordB = 0x987C, kRecvMarker = 0x9880, kRecvByte2 = 0x9881, kRecvName = 0x9882,
              kRecvNameBytes = 20, kRecvEntries = 0x9898, kRecvEntryCount = 4;

// Id sets: three words, ids 0..68.
constexpr u32 kIdSetBytes = 12, kIdCount = 69;

// The roster block's address through a pool word that names RosterBlockPtr.
inline u32 Block(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline s32 S(u32 v) { return static_cast<s32>(v); }

} // namespace roster
