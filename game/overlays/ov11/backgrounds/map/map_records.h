// Guest record layouts of overlay 11's map layers and their views, and the
// register masks of their frames.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/main/display/screen.h"
#include "runtime/kit.h"

namespace ov11map {

using Tessarin::s16;
using Tessarin::s32;
using Tessarin::s64;
using Tessarin::u16;
using Tessarin::u32;
using Tessarin::u8;

using namespace fen::regs;
using display::kScreenWidth, display::kScreenHeight;

// MapLayer (756 bytes).
constexpr u32 kLayerState = 0x000, kLayerPalSlots = 0x004, kLayerChannels = 0x0C4, kLayerPaletteFile = 0x174,
              kLayerGeneratorFile = 0x17C, kLayerPlaneFile = 0x184, kLayerMapFile = 0x18C, kLayerGenerator = 0x194,
              kLayerFxTable = 0x1A0, kLayerFxActive = 0x1BC, kLayerMapId = 0x1BE, kLayerWidth = 0x1E0,
              kLayerHeight = 0x1E1, kLayerGridColumns = 0x1E2, kLayerGridRows = 0x1E3, kLayerViewCount = 0x1FC,
              kLayerViewPos = 0x200, kLayerView0 = 0x210, kLayerView1 = 0x264, kLayerKind = 0x2B8,
              kLayerPlaneCount = 0x2C0, kLayerMetatileCap = 0x2CA, kLayerAttr = 0x2D8, kLayerMetatiles = 0x2DC,
              kLayerGrids = 0x2E4, kLayerCells = 0x2EC;
constexpr u32 kStateShared = 3;
constexpr u32 kNoMap = 0xFFFFFFFF;
// TileAnimChannel (44 bytes, four per layer): its FileBuffer.
constexpr u32 kChannelSize = 44, kChannelFile = 8, kChannelCount = 4;
// The four file slots of a loaded map, 8 bytes apart.
constexpr u32 kFileSlotCount = 4, kFileBufferSize = 8;

// MapView (84 bytes).
constexpr u32 kViewKind = 0x00, kViewFirst = 0x02, kViewPlanes = 0x04, kViewWrap = 0x06, kViewColumns = 0x08,
              kViewRows = 0x0C, kViewLimitX = 0x10, kViewLimitY = 0x14, kViewRedraw = 0x18, kViewMetatiles = 0x1C,
              kViewGrids = 0x24, kViewCells = 0x2C, kViewX = 0x34, kViewY = 0x38, kViewTileX = 0x3C,
              kViewTileY = 0x40, kViewMetaX = 0x44, kViewMetaY = 0x48, kViewScrollX = 0x4C, kViewScrollY = 0x50;
constexpr u32 kViewSize = 0x54;

} // namespace ov11map
