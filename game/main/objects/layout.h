// Byte offsets of the object library's records: the object record and the
// resource data it plays, the loaded-resource table, relocatable containers,
// the transfer queue and palette stage, the render block and draw slot pool,
// the graphics parameter blocks and their pool.
#pragma once

#include "runtime/kit.h"

namespace objects {
using fen::u32;

// Saved-register masks.
using namespace fen::regs;

// ObjRec, 124 bytes.
constexpr u32 kObjRecSize = 124;
constexpr u32 kObjState = 0, kObjDisplay = 2, kObjStep = 4, kObjFrameTime = 6, kObjDelayMask = 8, kObjDelay = 10,
              kObjElapsed = 12, kObjOverride = 16, kObjOverrideAnd2 = 20, kObjOverrideOr2 = 26, kObjX = 28,
              kObjY = 30, kObjOffsetX = 32, kObjOffsetY = 34, kObjValue36 = 36, kObjValue38 = 38, kObjFlags = 40,
              kObjFlagsSeen = 44, kObjCount = 48, kObjBase = 50, kObjPendingCell = 54, kObjRequest56 = 56,
              kObjImage = 58, kObjShown = 60, kObjBank = 64, kObjPalette = 65, kObjRequest66 = 66,
              kObjPaletteLoaded = 67, kObjFirstFrame = 72, kObjNextFrame = 76, kObjPoints = 80, kObjImages = 84,
              kObjCells = 88, kObjImageData = 92, kObjFormat = 96, kObjLoopFrame = 98, kObjHeaderOverride = 104,
              kObjResource = 112, kObjGroup = 118, kObjSequence = 120, kObjTarget = 122;
// State flags (+0).
constexpr u32 kStateLive = 0x8000, kStatePaused = 0x4000, kStateFinished = 0x2000, kStateLoop = 0x1000,
              kStateFrameChanged = 0x0800;
// Display flags (+2).
constexpr u32 kDisplayActive = 0x0001, kDisplayNoSubmit = 0x0002, kDisplayNoStep = 0x0010, kDisplayOverride = 0x0020,
              kDisplayNoPalette = 0x0040, kDisplayNoCells = 0x0080, kDisplayRedraw = 0x0100,
              kDisplayAlwaysPlaced = 0x0200, kDisplayRequestFlag = 0x1000, kDisplayUploaded = 0x8000;
constexpr u32 kNoImage = 0xFFFFFFFF;

// Resource data: data header, animation header, group, frame, image header.
constexpr u32 kDataAnim = 0, kDataImage = 4, kDataKind = 8;
constexpr u32 kKindGrouped = 1, kKindPolygon = 3;
constexpr u32 kAnimImages = 0, kAnimPoints = 4, kAnimGroups = 8, kAnimGroupCount = 12, kAnimValue14 = 14,
              kAnimCycles = 16, kAnimFlags = 20;
constexpr u32 kGroupSize = 8, kGroupSequences = 0, kGroupCount = 4, kGroupLoopFrame = 6;
constexpr u32 kFrameSize = 12, kFrameDuration = 0, kFrameFlags = 1, kFrameImage = 2, kFrameX = 4, kFrameY = 6,
              kFrameValue8 = 8, kFrameValue10 = 10;
constexpr u32 kImageCells = 0, kImageData = 4, kImageFlags = 8, kImageFormat = 10, kImageCellCount = 14;
constexpr u32 kImageUploadAll = 1;
constexpr u32 kPointSize = 16, kPointStride = 4, kNoPoint = 99;
constexpr u32 kCellSize = 4;
constexpr u32 kTextureData = 0, kTextureWidth = 4, kTextureHeight = 6;
constexpr u32 kColourData = 0, kColourCount = 6;
constexpr u32 kCycleRowSize = 8, kCycleList = 0, kCycleLength = 4;

// Res56Table: 96 entries of 56 bytes, then the scratch buffer and the counters.
constexpr u32 kResEntrySize = 56, kResEntries = 96;
constexpr u32 kResScratch = 0x1500, kResScratchSize = 0x1504, kResCount = 0x1508, kResCursor = 0x150A,
              kResReady = 0x150C;
constexpr u32 kResKey = 0, kResExternal = 32, kResKind = 33, kResPack = 34, kResPackEntry = 36, kResSize = 40,
              kResRefs = 44, kResContent = 48, kResData = 52;
constexpr u32 kResByPath = 1, kResFromPack = 2;
constexpr u32 kResNotFound = 0xFFFFFFFF;
// The global block whose word +4 holds the game's table.
constexpr u32 kResGlobalTable = 4;

// Relocatable container, its reference and a headered block.
constexpr u32 kRelocContent = 4, kRelocList = 8, kRelocState = 3;
constexpr u32 kRelocMagic0 = 0x53, kRelocMagic1 = 0x49, kRelocMagic2 = 0x52, kRelocRaw = 0x30, kRelocDone = 0x4F;
constexpr u32 kRefBlock = 0, kRefContent = 4, kRefSize = 8;
constexpr u32 kHeaderedContent = 12;
constexpr u32 kFileBufferData = 0, kFileBufferSize = 4;

// XferQueue and its 28-byte requests.
constexpr u32 kQueueArray = 0, kQueueA = 4, kQueueB = 8, kQueueCount = 12;
constexpr u32 kRequestSize = 28, kRequestBytes = 4, kRequestSource = 8, kRequestDestination = 12, kRequestMode = 16,
              kRequestDone = 20;
constexpr u32 kQueueLimit = 128;
constexpr u32 kModeLoadA = 0, kModeLoadB = 1, kModeFree = 2;

// PaletteStage, 32 bytes.
constexpr u32 kStageQueue = 0, kStageColours = 4, kStageRows = 8, kStageByte12 = 12, kStageValue = 16,
              kStageBase = 20, kStageBuffer = 24, kStageDirty = 28;
constexpr u32 kStageRowColours = 256, kStageRowBytes = 512, kColourRecord = 4;

// RenderBlock, 748 bytes.
constexpr u32 kRenderSize = 0x2EC;
constexpr u32 kCamPosition = 0x00, kCamTarget = 0x18, kCamUp = 0x24, kCamMatrix = 0x30, kProjMatrix = 0x60,
              kProjLeft = 0xA0, kProjRight = 0xA4, kProjTop = 0xA8, kProjBottom = 0xAC, kProjNear = 0xB0,
              kProjFar = 0xB4, kRenderQueue = 0xBC, kRenderStage = 0xCC, kRenderPaletteBase = 0xE0;
constexpr u32 kOne = 0x1000; // 1.0 in 20.12

// DrawSlotPool: counters, then the slot array at +64.
constexpr u32 kSlotPoolUsed = 0, kSlotPoolCapacity = 2, kSlotPoolArray = 64;
constexpr u32 kSlotSize = 52, kSlotCount = 128;

// Graphics parameter block (64 bytes) and its pool entry (68 bytes).
constexpr u32 kParamsSize = 64;
constexpr u32 kPrmX = 0, kPrmY = 2, kPrmX1 = 4, kPrmY1 = 6, kPrmWidth = 8, kPrmHeight = 10, kPrmScaleX = 16,
              kPrmScaleY = 18, kPrmTexParam = 20, kPrmTexCoords = 22, kPrmTexture = 32, kPrmPalette = 36,
              kPrmValue40 = 40, kPrmDepth = 42, kPrmColour0 = 44, kPrmAlpha = 47, kPrmColour1 = 48, kPrmHandler = 60,
              kPrmFlags = 61, kPrmAttr = 62;
constexpr u32 kPrmHidden = 0x02;
constexpr u32 kPoolEntrySize = 68, kPoolEntries = 80, kPoolInUse = 64, kPoolVisible = 65;
constexpr u32 kPoolCursor = 0x1540, kPoolFull = 0x1542;

} // namespace objects
