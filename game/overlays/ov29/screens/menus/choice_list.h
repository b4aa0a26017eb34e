// The list of at most four party members or member records that the grid
// mode hands to overlay 31's list dialog.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29::menus {

// ChoiceList: 140 bytes, on the dialog's stack.
constexpr u32 kChoiceMode = 0x00;        // u32: 1 entries name entities, 0 member records
constexpr u32 kChoiceEntries = 0x04;     // four ChoiceEntry records
constexpr u32 kChoiceEntryStates = 0x84; // u8 per entry: 0, or 3 for a greyed member
constexpr u32 kChoiceCount = 0x88;       // u32: entries used
constexpr u32 kChoiceListSize = 140, kChoiceMax = 4;
constexpr u32 kChoiceModeRecords = 0, kChoiceModeEntities = 1;

// ChoiceEntry: 32 bytes.
constexpr u32 kEntryValue = 0x00;     // u32: party slot, array index or 999
constexpr u32 kEntryClass = 0x04;     // u8
constexpr u32 kEntryName = 0x10;      // 10 bytes
constexpr u32 kEntryAttribute = 0x1A; // u8
constexpr u32 kEntryPointer = 0x1C;   // u32: entity or record, 0 for an empty entry
constexpr u32 kChoiceEntrySize = 32, kChoiceNameSize = 10;
constexpr u32 kAttributePlain = 68, kAttributeNamed = 78;
constexpr u32 kStateGreyed = 3;

} // namespace ov29::menus
