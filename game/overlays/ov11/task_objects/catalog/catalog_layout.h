// The catalog list screen's records: the two-word block every catalog routine
// reaches, the list object it points to and the 6-byte entries.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11catalog {
using namespace ov11;

// CatalogBlock: +0 the starting cursor (s16), +4 the CatalogObject. The
// opening routine's pool word holds the block's address.
constexpr u32 kBlockPool = 0x0230B664;
constexpr u32 kBlockCursor = 0, kBlockObject = 4;

// CatalogObject.
constexpr u32 kObjMenuId = 5348;       // s8, the kind-D menu
constexpr u32 kObjEntries = 5350;      // CatalogEntry[]
constexpr u32 kObjPairIds = 13894;     // u16[1000], the pairs' first halves
constexpr u32 kObjPairSeconds = 15894; // u16[1000], their second halves
constexpr u32 kObjTableRows = 17894;   // 8 rows of {s16 id, +4 u16 threshold}
constexpr u32 kObjEntryCount = 17958;  // u16
constexpr u32 kObjMarkLimit = 17960;   // u16
constexpr u32 kObjPanelA = 18120, kObjPanelB = 18124;
constexpr u32 kTableRowSize = 8, kTableRowThreshold = 4;

// CatalogEntry (6 bytes).
constexpr u32 kEntrySize = 6, kEntryKind = 0, kEntryValue = 2, kEntryMark = 4;
constexpr u32 kKindId = 0, kKindTableRow = 1, kKindRecord = 2, kKindSlot = 3, kKindSeparator = 4;

inline u32 CatalogObject(u32* r) { return fen::Ld32(r, fen::Ld32(r, kBlockPool) + kBlockObject); }
inline u32 CatalogEntry(u32 object, u32 index) { return object + kObjEntries + index * kEntrySize; }
} // namespace ov11catalog
