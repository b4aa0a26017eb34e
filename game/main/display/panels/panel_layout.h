// The OBJ panel block: four panels over the two engines' OAM, the engines'
// transfer lists and OBJ palette sets, in one block found through a global.
#pragma once

#include "runtime/kit.h"

namespace display {
using fen::u32;

// GfxPanel, 112 bytes.
constexpr u32 kPanelSize = 112;
constexpr u32 kPanelEngine = 0, kPanelXferList = 4, kPanelPalSet = 8, kPanelMapMode = 12, kPanelKind = 14,
              kPanelClearArea = 16, kPanelClearFlag = 28, kPanelOam = 32, kPanelCount = 64, kPanelObjVram = 100;
constexpr u32 kPanelClearAreaSize = 12;
// OamBuffer fields the panels touch.
constexpr u32 kOamCapacity = 0, kOamDirty = 20;

// GfxPanelBlock, 7936 bytes.
constexpr u32 kBlockSize = 7936;
constexpr u32 kXferListA = 448, kXferListB = 4036, kPalSet0 = 7624, kPalSetSize = 156;
constexpr u32 kPalSetFlags = 120;

// The global word that holds the block's address.
constexpr u32 kBlockGlobalPool = 0x0201BCBC;

// A panel's OAM entries per frame; further ones are refused.
constexpr u32 kPanelEntryLimit = 128;
constexpr u32 kPriorityLevels = 320;

} // namespace display
