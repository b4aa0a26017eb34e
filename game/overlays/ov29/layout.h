// Record layouts of overlay 29, the grid mode, shared by its modules: the
// mode's state block `ModeState` with its floor task block (the `FloorGoal`
// of the goal routines), the sizes and kinds of the grid entity record
// `GridEntity` (its fields and the data block's in
// game/main/grid_entity/records.h), the game's goal entries `GoalEntry`, and the
// register masks of the routines' frames. Every grid-mode routine reaches `ModeState`
// through the mode-state pointer word; its offsets are a format shared with
// code that runs interpreted and with the ROM's data.
#pragma once

#include <initializer_list>

#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "game/main/grid_entity/records.h"
#include "game/main/state/records.h"
#include "runtime/kit.h"

namespace ov29 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;
using namespace grid;

// The word that holds the bound ModeState block (0 between runs); the
// widescreen view hook reads it at this address too.
constexpr u32 kModeStatePointerWord = 0x02353538;
inline u32 ModeState(u32* r) { return fen::Ld32(r, kModeStatePointerWord); }

// ModeState: at least 0x2CB14 bytes (the highest field is the byte at
// +0x2CB10); nothing clears the whole block, each field is written by the
// routine that owns it. Fields marked "floor" are set again for every floor.
constexpr u32 kMsFloorTaskMarker = 0x000;   // u8: 1 floor task active, 2 or 3 for some task kinds
constexpr u32 kMsGoalEvent = 0x001;         // u8: set by an entity's removal, consumed by the goal event run
constexpr u32 kMsGoalByte2 = 0x002;         // u8
constexpr u32 kMsGoalByte3 = 0x003;         // u8
constexpr u32 kMsFloorActive = 0x004;       // u8: 0 while a floor is set up, 1 from its start
constexpr u32 kMsFloorFlag005 = 0x005;      // u8: floor
constexpr u32 kMsRestoredNoTurns = 0x006;   // u8: floor; a restored floor runs no turns
constexpr u32 kMsRunInterrupt = 0x007;      // u8: floor; set after a floor, the run ends with outcome 3
constexpr u32 kMsTurnsBlocked = 0x008;      // u8: floor; 1 when the run's member record was refused
constexpr u32 kMsFloorSkipped = 0x009;      // u8: floor; 1 when no turns run on this floor
constexpr u32 kMsFloorClearPending = 0x00A; // u8: floor; the floor-clear screen is shown
constexpr u32 kMsFloorFlag00B = 0x00B, kMsFloorFlag00C = 0x00C, kMsFloorFlag00D = 0x00D, kMsFloorFlag00F = 0x00F,
              kMsFloorFlag010 = 0x010, kMsFloorFlag011 = 0x011; // u8 each, floor (+0x00F set to 1)
constexpr u32 kMsRebuildRequest = 0x00E;   // u8: every entity initialisation asks for the condition flags' rebuild
constexpr u32 kMsAreaProperty012 = 0x012;  // u8: floor, main program 0x02051440 of the area
constexpr u32 kMsAreaProperty013 = 0x013;  // u8: floor, main program 0x02051468 of the area
constexpr u32 kMsFloorEndReason = 0x018;   // s32: floor; 1 to 5 end the run
constexpr u32 kMsFloorStart01C = 0x01C;    // u16: 99 at the floor's start
constexpr u32 kMsFloorBase = 0x01E;        // s16: floor number base of the area
constexpr u32 kMsCurrentId = 0x0A8;        // s16: the id the set-up records in the list at +0x7D0
constexpr u32 kMsFloorStart0C4 = 0x0C4;    // s32: 0 at the floor's start
constexpr u32 kMsLeaderChange = 0x0C8;     // u32: the entity that is to lead after the action, 0 none
constexpr u32 kMsWordCC = 0x0CC;           // u32
constexpr u32 kMsOutcomeBreakdown = 0x184; // OutcomeBreakdown, 84 bytes: the last outcome run's values
constexpr u32 kMsHalf1D8 = 0x1D8, kMsHalf1DA = 0x1DA, kMsHalf1DC = 0x1DC, kMsHalf1DE = 0x1DE; // u16: 0xFFFF, floor
constexpr u32 kMsColourMap = 0x1E0;        // 256 x 4 bytes: the colour mapping table
constexpr u32 kMsByte228 = 0x228;          // u8
constexpr u32 kMsWord22C = 0x22C;          // s32
constexpr u32 kMsWord610 = 0x610;          // s32: 0 at the run's set-up
constexpr u32 kMsWord614 = 0x614;          // s32: -1, floor
constexpr u32 kMsRecords618 = 0x618;       // 4 x 16 bytes
constexpr u32 kMsFloorClearRecord = 0x648; // record passed to the end-of-floor message
constexpr u32 kMsAreaId = 0x748;           // u8: run
constexpr u32 kMsFloor = 0x749;            // u8: run, +1 per floor advanced
constexpr u32 kMsRunParam02 = 0x74C;       // s16: run parameter +0x02
constexpr u32 kMsRunParam14 = 0x750;       // u32: run parameter word +0x14
constexpr u32 kMsFloorCompare = 0x751;     // u8: compared with the floor by the mode check
constexpr u32 kMsRunParam18 = 0x754;       // u32: run parameter word +0x18
constexpr u32 kMsEndRequest = 0x758;       // u8: 0 when the turns start; 1 or 2 end the floor
constexpr u32 kMsRunParam06 = 0x759, kMsRunParam08 = 0x75A, kMsRunParam09 = 0x75B, kMsRunParam05 = 0x75C,
              kMsRunParam0A = 0x75D, kMsRunParam0B = 0x75E, kMsRunParam0C = 0x75F; // u8 copies of run parameters
constexpr u32 kMsFloorTask = 0x760;                                                // FloorTask, 29 bytes
constexpr u32 kMsHalf780 = 0x780, kMsHalf782 = 0x782, kMsHalf786 = 0x786;          // u16: 0 at the full floor set-up
constexpr u32 kMsAreaHalf784 = 0x784;                                     // u16: main program 0x020512B0 of the area
constexpr u32 kMsHalf788 = 0x788;                                         // u16: 10 at a new floor
constexpr u32 kMsByte78A = 0x78A, kMsByte78B = 0x78B, kMsByte78C = 0x78C; // u8: 0 at the floor's start
constexpr u32 kMsByte77E = 0x77E;                                         // u8
constexpr u32 kMsByte78D = 0x78D, kMsByte78F = 0x78F, kMsExtraFloorEnd = 0x790, kMsByte791 = 0x791,
              kMsByte792 = 0x792, kMsByte793 = 0x793, kMsByte794 = 0x794; // u8
constexpr u32 kMsTurnUsed = 0x78E;                    // u8: with +0x78B, an idle action routine waits a frame
constexpr u32 kMsHalf796 = 0x796;                     // u16: a literal value
constexpr u32 kMsRunKind = 0x798;                     // s8: run parameter +0x0D; 1, 2 and 3 handled apart
constexpr u32 kMsByte799 = 0x799, kMsByte79A = 0x79A; // u8
constexpr u32 kMsAreaSByte = 0x79B;                   // s8: Def12SByte of the area
constexpr u32 kMsFloorSeed = 0x79C;                   // u32: the new floor's seed
constexpr u32 kMsRunSeed = 0x7A0;                     // u32: the run's seed
constexpr u32 kMsHalf7A4 = 0x7A4, kMsHalf7A6 = 0x7A6; // u16: 99 at the full floor set-up
constexpr u32 kMsHalf7A8 = 0x7A8;                     // s16
constexpr u32 kMsRandWord8 = 0x7AC;                   // u32: word 8 of the mode's random state, kept
constexpr u32 kMsWord7BC = 0x7BC, kMsWord7C0 = 0x7C0, kMsWord7C4 = 0x7C4; // u32
constexpr u32 kMsByte7C8 = 0x7C8, kMsByte7C9 = 0x7C9;                     // u8
constexpr u32 kMsRunParamAC = 0x7CC;                                      // u32: run parameter word +0xAC
constexpr u32 kMsRecord7D0 = 0x7D0;                                       // eight 4-byte entries and a u16 at +0x20
constexpr u32 kMsEntityData = 0x7F4;                          // 20 GridEntityData blocks: 0-3 party, 4-19 second list
constexpr u32 kMsSecondListData = 0x10F4;                     // the second list's first block (block 4)
constexpr u32 kMsIdList = 0x3974;                             // 8-byte records, count at kMsIdListCount
constexpr u32 kMsWord3E1C = 0x3E1C;                           // s32
constexpr u32 kMsIdListCount = 0x3E20;                        // s32
constexpr u32 kMsIdListBuilt = 0x3E28;                        // u8: 0 at every floor
constexpr u32 kMsFloorListA = 0x3E2C, kMsFloorListB = 0x3E30; // s32: 0x400 and 10 at a new floor
constexpr u32 kMsSideCondition56 = 0x3E34;                    // u8 x 2: condition 56 by side
constexpr u32 kMsSideCondition63 = 0x3E36;                    // u8 x 2: condition 63 by side
constexpr u32 kMsByte3E38 = 0x3E38, kMsByte3E39 = 0x3E39;     // u8: 0 at a new floor
constexpr u32 kMsHalf3E3A = 0x3E3A;                           // s16: one of four literal values
constexpr u32 kMsFormFlag = 0x3E3C;       // u8: 1 while the entity of the id pair has its second id
constexpr u32 kMsKind3Data = 0x3E40;      // 64 data blocks of 6 bytes, one per record of kMsPoolA
constexpr u32 kMsKind3Count = 0x3FC0;     // s16: kind-3 list entries the display pass serves
constexpr u32 kMsKind2Data = 0x3FC4;      // 64 data blocks of 4 bytes, one per record of kMsPoolB
constexpr u32 kMsHalf3FC2 = 0x3FC2;       // u16: cleared when a layout is generated
constexpr u32 kMsByte40C4 = 0x40C4;       // u8: set by GenerateGridLayout
constexpr u32 kMsByte40C5 = 0x40C5;       // u8: 0 lets the area around an entity be restored
constexpr u32 kMsByte40C6 = 0x40C6;       // u8: 1 when the layout got its optional area
constexpr u32 kMsByte40C7 = 0x40C7;       // u8: nonzero refuses the terrain rebuild
constexpr u32 kMsByte40C8 = 0x40C8;       // u8
constexpr u32 kMsAreaIndex = 0x40C9;      // u8: the current area record, 0xFF none
constexpr u32 kMsByte40CA = 0x40CA;       // u8
constexpr u32 kMsWord40CC = 0x40CC;       // u32
constexpr u32 kMsContinuedFloor = 0x40D0; // u32: while nonzero the floor number does not advance
constexpr u32 kMsLayoutId = 0x40D4;       // s16
constexpr u32 kMsLayoutId2 = 0x40D6;      // u16
constexpr u32 kMsHalf40D8 = 0x40D8;       // u16: 29, 6, 28 or 27
constexpr u32 kMsGridKind = 0x40DA;       // u8
constexpr u32 kMsLayoutAttempt = 0x40DE;  // u16: the layout attempt being made, 0..9
constexpr u32 kMsTiles = 0x40E0;          // 32 rows x 56 tiles of 20 bytes
constexpr u32 kTileBytes = 20, kTileRowBytes = 1120, kGridColumns = 56, kGridRows = 32;
// TileRecord: 20 bytes per tile, reached through GetTilePtr and GridCellLookup.
// fields TileRecord (kTr, 20 bytes)
constexpr u32 kTrFlags = 0x00;       // u16: bits 0-1 terrain class (1 open), bits 3, 5 and 9 refuse objects
constexpr u32 kTrDisplay = 0x02;     // u16: bits 0-1 revealed, bit 2 special cell (the layout asks for a tile
                                     // object), bit 4 the shape waits for its redraw, bit 6 an object of kind 6
constexpr u32 kTrShape = 0x04;       // u16: picks the tile's 3 x 3 map cells
constexpr u32 kTrFeatureCode = 0x06; // u8: the layout's feature code
constexpr u32 kTrRoom = 0x07;        // u8: room (area) index, 0xFF none: a corridor (also refuses objects)
constexpr u32 kTrExitMasks = 0x08;   // u8 x 4: direction masks by terrain class (kMaskOpen ..), bit d open toward d
constexpr u32 kTrOccupant = 0x0C;    // u32: the entity standing on the tile
constexpr u32 kTrObject = 0x10;      // u32: the tile's object (kind 2 or 3), 0 none
// end fields
// The four direction masks at kTrExitMasks: class 1, class 1 or 2, any class
// but 0, and the neighbours off the outer ring.
constexpr u32 kMaskOpen = 0, kMaskOpenOr2 = 1, kMaskAny = 2, kMaskInner = 3;
constexpr u32 kTerrainClassMask = 3, kTerrainOpen = 1, kTerrainNoObject3 = 0x0008, kTerrainNoObject5 = 0x0020,
              kTerrainMarked = 0x0200;
constexpr u32 kTrNoRoom = 0xFF;
constexpr u32 kTerrainClosed = 0x0010;  // closed to every entity
constexpr u32 kTerrainTrigger = 0x0040; // a trigger tile
constexpr u32 kTerrainPassable = 0x0004, kTerrainBorder = 0x0008, kTerrainExempt = 0x0100, kTerrainSpecial12 = 0x1000,
              kTerrainSpecial13 = 0x2000, kTerrainUnreachable = 0x8000;
constexpr u32 kDisplayRevealed = 0x0003, kDisplayPendingShape = 0x0010;
constexpr u32 kMsTilePosX = 0xCCE0, kMsTilePosY = 0xCCE2; // s16: set by GenerateGridLayout
constexpr u32 kMsAnchorX = 0xCCE4, kMsAnchorY = 0xCCE6;   // s16: the anchor position, -1 none
constexpr u32 kMsSpecialPos = 0xCCE8;                     // s16 x, s16 y of the special marker; -1 when not set
// The three key positions of the layout are those three pairs.
constexpr u32 kMsKeyPos0 = kMsTilePosX, kMsKeyPos1 = kMsAnchorX, kMsKeyPos2 = kMsSpecialPos;
constexpr u32 kMsPairsCCEC = 0xCCEC;   // 8 x (u16, u16), 4 bytes apart
constexpr u32 kMsEventBlock = 0xCD00;  // the block the event sequence (AmbientTurnUpdate) works on
constexpr u32 kMsBytesCD0C = 0xCD0C;   // 8 x u8
constexpr u32 kMsEventFields = 0xCD14; // up to +0xCD6D: event and display fields
constexpr u32 kMsEventByteCD38 = 0xCD38, kMsEventByteCD39 = 0xCD39;     // u8
constexpr u32 kMsEventHalvesCD3A = 0xCD3A, kMsEventHalvesCD4A = 0xCD4A; // 8 x u16 each
constexpr u32 kMsEventValueCD42 = 0xCD42, kMsEventValueCD44 = 0xCD44;   // s16: counters 4 and 5, posted by effects
constexpr u32 kMsCondFlag49 = 0xCD4C, kMsCondFlag28 = 0xCD4E, kMsCondFlag4 = 0xCD52,
              kMsCondFlag120 = 0xCD54; // u16: raised by RefreshConditionFlags
constexpr u32 kMsEventByteCD5A = 0xCD5A, kMsEventByteCD5B = 0xCD5B, kMsEventByteCD5C = 0xCD5C,
              kMsEventByteCD5D = 0xCD5D; // u8
constexpr u32 kMsTilePtrTable = 0xD2E4;  // 32 rows x 56 pointers
constexpr u32 kTilePtrRowBytes = 224;
constexpr u32 kMsGridDrawE445 = 0xE445, kMsGridDrawE447 = 0xE447, kMsGridDrawE448 = 0xE448; // u8
constexpr u32 kMsByteEEE4 = 0xEEE4, kMsByteEEE9 = 0xEEE9;                                   // u8
constexpr u32 kMsAreaRecords = 0xEEE8;                                                      // 28-byte area records
constexpr u32 kMsAreaCount = kMsByteEEE4;   // u8: the highest area index on a tile + 1
constexpr u32 kMsAreaBorderCounts = 0xF268; // s16 x 32: border tiles listed per area
constexpr u32 kMsAreaBorderLists = 0xF2A8;  // 32 x 32 x (s16 x, s16 y): the border tiles of each area
constexpr u32 kArRecordBytes = 28, kArRecords = 32, kArBorderListBytes = 128, kArBorderEntries = 32;
// AreaRecord: used and revealed bytes, the bounding box in tiles (the high
// edges one past) and in pixels with one tile around it.
constexpr u32 kArUsed = 0x00, kArRevealed = 0x01, kArMinX = 0x02, kArMinY = 0x04, kArEndX = 0x06, kArEndY = 0x08,
              kArLeft = 0x0C, kArTop = 0x10, kArRight = 0x14, kArBottom = 0x18;
// The grid's map-cell blocks, 9 u16 map values each, from the cell base
// ModeState +0x40C4: by tile shape, by entity kind, the special tiles, the
// highlight blocks; then the connection shape table of the tile shapes.
constexpr u32 kMsCellBase = 0x40C4;
constexpr u32 kCellShapeBlocks = 0xC1E4, kCellEntityBlocks = 0xDE04, kCellFlag5Block = 0xE020,
              kCellFlag12Block = 0xE032, kCellDisplay2Block = 0xE044, kCellBlockBytes = 18;
constexpr u32 kMsShapeCells = kMsCellBase + kCellShapeBlocks; // 0x102A8
constexpr u32 kMsHighlightA = 0x1212C, kMsHighlightB = 0x12150;
constexpr u32 kMsShapeTable = 0x12162;                        // 3 sections x 256 masks x 3 variants
constexpr u32 kMsWord12AA4 = 0x12AA4;                         // s32
constexpr u32 kMsByte12AA8 = 0x12AA8;                         // u8
constexpr u32 kMsByte12AFC = 0x12AFC;                         // u8
constexpr u32 kMsWord12B20 = 0x12B20;                         // s32
constexpr u32 kMsByte12B24 = 0x12B24, kMsByte12B25 = 0x12B25; // u8
constexpr u32 kMsEntityPtrTable = 0x12B28; // 40 pointers: 0-3 party, 4-19 second list, 20-39 third list
constexpr u32 kEntitySlots = 40, kPartySlots = 4, kSecondListSlots = 16, kThirdListFirst = 20;
constexpr u32 kMsSecondListPtrs = 0x12B38, kMsThirdListPtrs = 0x12B78;
constexpr u32 kMsPoolTableA = 0x12BC8;                // 64 pointers into kMsPoolA
constexpr u32 kMsPoolTableB = 0x12CC8;                // 64 pointers into kMsPoolB
constexpr u32 kMsSingleRecordPtr = 0x12DC8;           // pointer to kMsSingleRecord
constexpr u32 kMsPartyEntities = 0x12DCC;             // 4 GridEntity records
constexpr u32 kMsSecondListEntities = 0x130AC;        // 16 GridEntity records
constexpr u32 kMsPoolA = 0x13C2C, kMsPoolB = 0x16A2C; // 64 x 184 bytes each
constexpr u32 kMsSingleRecord = 0x1982C;
constexpr u32 kGridEntityBytes = 184, kPoolRecords = 64;
constexpr u32 kMsPairs198E4 = 0x198E4; // four 8-byte pairs
constexpr u32 kMsWord19904 = 0x19904, kMsWord19908 = 0x19908, kMsWord1990C = 0x1990C, kMsWord19910 = 0x19910;
constexpr u32 kMsHalves19914 = 0x19914;               // u16 array
constexpr u32 kMsModeObject = 0x1A000;                // s16: handle of the mode's display object, 0 none
constexpr u32 kMsViewFields = 0x1A21C;                // up to +0x1A258: view and display fields
constexpr u32 kMsViewCentre = 0x1A21C;                // s16 column, s16 row: the followed entity's tile
constexpr u32 kMsViewX = 0x1A224, kMsViewY = 0x1A226; // s16: the view position
constexpr u32 kMsFollowed = 0x1A22C;                  // GridEntity pointer: the followed entity, 0 = none
constexpr u32 kMsViewOffsetY = 0x1A230;               // s32: vertical view offset, taken off the scroll y
constexpr u32 kMsWord1A234 = 0x1A234;                 // u32
constexpr u32 kMsWord1A238 = 0x1A238;                 // u32
constexpr u32 kMsIconPriority = 0x1A23C;              // u8: priority of the entity status icons
constexpr u32 kMsDisplay1A23D = 0x1A23D, kMsDisplay1A23E = 0x1A23E, kMsDisplay1A249 = 0x1A249; // u8
constexpr u32 kMsDisplay1A23F = 0x1A23F, kMsDisplay1A240 = 0x1A240; // u8: 1 at the run's set-up
constexpr u32 kMsPartyCond65 = 0x1A241;                             // u8: a party actor has condition 65
constexpr u32 kMsAllActorsShown = 0x1A242;                          // u8
constexpr u32 kMsAllKind3Shown = 0x1A243;                           // u8: every kind-3 object counts as in view
constexpr u32 kMsHiddenDrawn = 0x1A244;       // u8: the followed entity's condition 33: hidden actors may be drawn
constexpr u32 kMsDisplay1A246 = 0x1A246;      // u8: the KeyPos2 object comes without effect or message
constexpr u32 kMsRestoreByte1A245 = 0x1A245;  // u8: read when a floor is restored
constexpr u32 kMsRedrawFrame = 0x1A248;       // u8: cleared after each redraw frame step
constexpr u32 kMsTimerFlag = 0x1A24A;         // u8: the turn timer ran out
constexpr u32 kMsFollowedIsLeader = 0x1A24B;  // u8: the followed entity carries the leader mark
constexpr u32 kMsViewByte1A24C = 0x1A24C;     // u8: 1 after a view reset
constexpr u32 kMsTurnsOver = 0x1A24D;         // u8: 0 while the turns run, 1 after them
constexpr u32 kMsFollowedRangeRule = 0x1A250; // u8: the followed entity's range-rule flag
constexpr u32 kMsSecondLayerScroll = 0x1A251; // u8: the second layer scrolls with the view
constexpr u32 kMsMarkersShown = kMsSecondLayerScroll; // the same byte: the leader's direction markers are shown
constexpr u32 kMsMarkerDirection = 0x1A252;           // u8: the direction the markers show, 8 and above none
constexpr u32 kMsMarkerDrawn = 0x1A253;               // u8: the direction last drawn, 0xFF none
constexpr u32 kMsPanelValues = 0x1A254; // s16 x 6 from here: the panel values of the followed actor, -1 not shown
constexpr u32 kMsOverview1A24E = 0x1A24E,
              kMsOverview1A24F = 0x1A24F; // u8: overview switches (kind-3 glyphs off, others off)
constexpr u32 kMsGridDrawState = 0x1A264; // GridDrawState, 0xE449 bytes: the overview map's buffers and queue
constexpr u32 kMsFloorGroupCopy = 0x286B0, kMsFloorIndexCopy = 0x286B1; // u8: 0xFF after a reset
constexpr u32 kMsDescLayoutId = 0x286B4, kMsDescLayoutId2 = 0x286B5,
              kMsDescGridKind = 0x286C4;                      // u8: floor description
constexpr u32 kMsWord2C804 = 0x2C804, kMsWord2CAF8 = 0x2CAF8; // s32: 0 at the run's set-up
constexpr u32 kMsRunRecord = 0x2CA0C;      // 232 bytes, copied back to the run parameters at the end
constexpr u32 kMsFloorLimit = 0x2CAF4;     // u8: the run ends when floor + 1 reaches it
constexpr u32 kMsWord2CB0C = 0x2CB0C;      // s32: 0 at a new floor
constexpr u32 kMsRestoredLeader = 0x2CB10; // u8
constexpr u32 kModeStateMinBytes = 0x2CB14;

// FloorTask: 29 bytes at kMsFloorTask.
constexpr u32 kFtActive = 0x00;   // u8
constexpr u32 kFtKind = 0x01;     // u8
constexpr u32 kFtSubKind = 0x02;  // u8
constexpr u32 kFtIndex = 0x03;    // u8: index in the active task list
constexpr u32 kFtValueA = 0x04;   // s16
constexpr u32 kFtValueB = 0x06;   // s16
constexpr u32 kFtValueC = 0x08;   // s16
constexpr u32 kFtEntry0E = 0x0A;  // s16: the task entry's s16 +0x0E
constexpr u32 kFtTargetId = 0x0C; // s16
constexpr u32 kFtHalf0E = 0x0E, kFtHalf10 = 0x10, kFtHalf12 = 0x12, kFtHalf14 = 0x14; // s16
constexpr u32 kFtOverride = 0x16;                 // u8: grid-kind override or marker value
constexpr u32 kFtFlag17 = 0x17, kFtFlag18 = 0x18; // u8
constexpr u32 kFtByte1A = 0x1A, kFtByte1B = 0x1B; // u8
constexpr u32 kFtByte1C = 0x1C;                   // u8: 100 for some kinds
constexpr u32 kFloorTaskBytes = 29;
// FloorGoal: the same block as the goal routines read it, the goal of the
// floor's linked GoalEntry.
constexpr u32 kFgActive = kFtActive, kFgType = kFtKind, kFgSubtype = kFtSubKind;
constexpr u32 kFgEntryIndex = kFtIndex;    // u8: the linked GoalEntry, 0xFF none
constexpr u32 kFgTargetId = kFtValueA;     // s16: compared with the id of object records
constexpr u32 kFgKind7Value = kFtValueB;   // s16
constexpr u32 kFgSecondId = kFtValueC;     // s16
constexpr u32 kFgShownId = kFtEntry0E;     // s16
constexpr u32 kFgKind = kFtTargetId;       // s16: the goal's creature kind, 0 none
constexpr u32 kFgKindList = kFtHalf0E;     // s16[3]: further creature kinds
constexpr u32 kFgKindCount = kFtHalf14;    // s16: entries of the kind list
constexpr u32 kFgFlag16 = kFtOverride;     // u8
constexpr u32 kFgTargetCounts = kFtFlag17; // u8: a record with the target id is the goal's object
constexpr u32 kFgFlag18 = kFtFlag18;       // u8
constexpr u32 kFgDone = kFtByte1A;         // u8
constexpr u32 kFgPending = kFtByte1B;      // u8
constexpr u32 kFgByte1C = kFtByte1C;       // u8
// GridEntity: kGridEntityBytes (184), the record of everything on the grid;
// the lists of EntityPtrTable and the two pools point at fixed records.
// Its fields and GridEntityData's are in the grid records header, which the
// main program's grid-mode routines read too.
constexpr u32 kThirdListSlots = 20, kActorSlots = kPartySlots + kSecondListSlots;
constexpr u32 kKind3DataBytes = 6, kKind2DataBytes = 4;

// TileObjectData: 4 bytes per kind-2 object (kMsKind2Data).
constexpr u32 kTodKind = 0, kTodOwner = 1, kTodExtra = 2;
// ItemRecord: the game state's GameRec (its fields in the state library's
// records header), an entity's held item and a kind-3 object's data block;
// its owner byte is the holder.
using gamestate::kGameRecFlags, gamestate::kGameRecOwner, gamestate::kGameRecValue, gamestate::kGameRecId,
    gamestate::kGameRecBytes;
constexpr u32 kIrInUse = 0x01, kIrFixed = 0x08, kIrMarked = 0x10;

// SpawnRecord: 16 bytes, filled on the caller's stack for the entity spawn;
// the fields a record does not set are 0.
constexpr u32 kSrBytes = 16;
// fields SpawnRecord (kSr, 16 bytes)
constexpr u32 kSrKind = 0x00;      // s16: the kind id
constexpr u32 kSrSpawnKind = 0x02; // u8
constexpr u32 kSrWord = 0x04;      // u32
constexpr u32 kSrLevel = 0x08;     // s16
constexpr u32 kSrX = 0x0A;         // s16: the tile
constexpr u32 kSrY = 0x0C;         // s16
constexpr u32 kSrQuiet = 0x0E;     // u8
// end fields

constexpr u32 kKindFree = 0, kKindActor = 1, kKindObject2 = 2, kKindObject3 = 3, kKindSpecial = 5, kKindScratch = 6;

// A tile is 24 pixels of 256 units; an actor stands 12 pixels right and 16
// down from its tile's corner, a kind-3 object 4 and 4.
constexpr u32 kTileUnits = 6144, kActorOffsetX = 3072, kActorOffsetY = 4096, kObjectOffset = 1024;


// EffectEntry: the 8-byte entry of one effect use. The data block holds
// kObjectEntries at kDataObjects (slots 0..3) and a fifth at kDataFifthAction; the
// effect drivers build one on the stack for a one-off use.
constexpr u32 kObjectEntryBytes = 8, kObjectEntries = 4;
// fields EffectEntry (kEe, 8 bytes)
constexpr u32 kEeFlags = 0x00;    // u8: bit 0 in use, bit 1 linked to the entry before
constexpr u32 kEeState = 0x02;    // u16: bit 0 disabled, bit 3 used and to be paid for, bits 4/6 the use costs 2/4
constexpr u32 kEeEffectId = 0x04; // u16: 0..511 select the handler
constexpr u32 kEeUses = 0x06;     // u8: uses left
constexpr u32 kEeBonus = 0x07;    // u8: strength bonus
// end fields

// ActionRecord: 20 bytes at kDataAction, handed to the routines that read
// and clear an action by its address.
// fields ActionRecord (kAcr, 20 bytes)
constexpr u32 kAcrAction = 0x00;    // u16: the action number
constexpr u32 kAcrDirection = 0x02; // u8
constexpr u32 kAcrRef0 = 0x04;      // ItemRef: its code byte the target slot
constexpr u32 kAcrRef1 = 0x0A;      // ItemRef: its code byte the move slot
// end fields
// ItemRef: 6 bytes, where an action's item is: a location code and a tile.
constexpr u32 kRefBytes = 6;
// fields ItemRef (kRef, 6 bytes)
constexpr u32 kRefCode = 0; // u8: item-list records 1..50, a tile, the acting entity, a party member
constexpr u32 kRefX = 2;    // s16
constexpr u32 kRefY = 4;    // s16
// end fields

// OutcomeRecord: the effect record of one action on one target, 17 bytes
// (20 in the frames that hold one).
constexpr u32 kOrAmount = 0x00;   // s32
constexpr u32 kOrKind = 0x04;     // s32: effect kind
constexpr u32 kOrClass = 0x08;    // s32: matchup class, 2 neutral, 0 no effect
constexpr u32 kOrType = 0x0C;     // u8: type number
constexpr u32 kOrCategory = 0x0D; // u8
constexpr u32 kOrCritical = 0x0E; // u8
constexpr u32 kOrNoEffect = 0x0F; // u8
constexpr u32 kOrBlocked = 0x10;  // u8: the critical flag's copy, then the blocked byte
constexpr u32 kOutcomeRecordFrameBytes = 20;
// OutcomeBreakdown: 84 bytes at kMsOutcomeBreakdown.
constexpr u32 kObBytes = 0x54;
constexpr u32 kObAttackStage = 0x0A, kObDefenseStage = 0x0B; // u8: 10 after a reset
constexpr u32 kObAttackStat = 0x0C, kObDefenseStat = 0x0E;   // u16: 1 after a reset
constexpr u32 kObBypassed = 0x48;                            // u8: condition 87 kept a type-14 class
constexpr u32 kObNulled = 0x50;                              // u8: a class was forced to 0

// The layout generator's records. A cell grid of up to 15 x 15 LayoutCell
// records lives in the frame of the layout routine that builds it, column by
// column: cell (i, j) at base + 450 i + 30 j; the x and y boundaries beside it
// are s32 arrays of nx + 1 and ny + 1 tile coordinates.
constexpr u32 kLayoutCellBytes = 30, kLayoutColumnBytes = 450, kLayoutCellsMax = 15;
constexpr u32 kLayoutCellGridBytes = kLayoutCellsMax * kLayoutColumnBytes;
constexpr u32 kLcX0 = 0x00, kLcY0 = 0x02, kLcX1 = 0x04, kLcY1 = 0x06; // s16: the cell's rectangle, half-open
constexpr u32 kLcEmpty = 0x08;                                        // u8: takes no part in the layout
constexpr u32 kLcFeaturePlaced = 0x09;                                // u8: a terrain feature changed the room
constexpr u32 kLcIsRoom = 0x0A;                                       // u8: 1 a room, 0 a one-tile junction
constexpr u32 kLcConnected = 0x0B;                                    // u8: a corridor to a neighbour was handled
constexpr u32 kLcSpecialArea = 0x0C;                                  // u8: the room holds the special area
constexpr u32 kLcMarkedRoom = 0x0E;                                   // u8
constexpr u32 kLcExcluded = 0x0F;                                     // u8: skipped by the room extras
constexpr u32 kLcMaze = 0x10;                                         // u8
constexpr u32 kLcAbsorbed = 0x11;                                     // u8: merged into a neighbour's room
constexpr u32 kLcMerged = 0x12;                                       // u8
constexpr u32 kLcLinkUp = 0x13, kLcLinkDown = 0x14, kLcLinkLeft = 0x15, kLcLinkRight = 0x16; // u8
constexpr u32 kLcDueUp = 0x17, kLcDueDown = 0x18, kLcDueLeft = 0x19, kLcDueRight = 0x1A;     // u8: corridor to carve
constexpr u32 kLcFixedRoomFloor = 0x1B; // u8: a cell of a fixed-room floor
constexpr u32 kLcCornerTrim = 0x1C;     // u8: chosen for corner trimming
constexpr u32 kLcTerrainFeature = 0x1D; // u8: chosen for a terrain feature
// LayoutGenState: the generator's working state, a global of the overlay.
constexpr u32 kLgsMultiRoom = 0x00;     // u8: cleared when fewer than two rooms were chosen
constexpr u32 kLgsMarkedRoom = 0x01;    // u8: a room was marked on this floor
constexpr u32 kLgsFeatureRoom = 0x02;   // u8: room index of the primary feature tile
constexpr u32 kLgsSpecialPlaced = 0x03; // u8: a special area was placed
constexpr u32 kLgsTerrain3 = 0x04;      // u8: the floor asks for terrain kind 3
constexpr u32 kLgsExcludedArea = 0x06;  // u8: 0 none, 1 right half, 2 right quarter of the cell columns empty
constexpr u32 kLgsMazeMade = 0x07;      // u8
constexpr u32 kLgsMarkedPoint = 0x08;   // u8: the extra point goes into the marked room
constexpr u32 kLgsRunRepeats = 0x0A;    // u16: repeats left of the fixed layout's current run
constexpr u32 kLgsSpecialChance = 0x0C; // s16: percent
constexpr u32 kLgsRunCode = 0x0E;       // u16: the current run's tile code
constexpr u32 kLgsMarkChance = 0x10;    // s16: percent
constexpr u32 kLgsRoomCount = 0x14;     // s32: rooms of the room choice's first pass
constexpr u32 kLgsFeaturesLeft = 0x18;  // s32: terrain features still allowed
constexpr u32 kLgsHiddenX = 0x1C, kLgsHiddenY = 0x1E;               // s16: the hidden secondary feature, -1 none
constexpr u32 kLgsSpecialCentreX = 0x20, kLgsSpecialCentreY = 0x22; // s16: -1 none
constexpr u32 kLgsLayoutKind = 0x28;                                // u32
constexpr u32 kLgsSecondaryKind = 0x2C;                             // u32: 0 none
constexpr u32 kLgsSpecialX1 = 0x30, kLgsSpecialY1 = 0x34, kLgsSpecialX2 = 0x38,
              kLgsSpecialY2 = 0x3C; // s32: the special area, x2 and y2 exclusive; -1 none
// FloorParams: the floor's layout parameter bytes inside ModeState.
constexpr u32 kFpLayoutKind = 0x00, kFpRoomCount = 0x01 /* s8 */, kFpLinkSteps = 0x05, kFpOccupants = 0x06,
              kFpSpecialChance = 0x07, kFpMarkChance = 0x08, kFpMazeChance = 0x09, kFpNoDeadEndRepair = 0x0B,
              kFpTerrainFeatures = 0x0C, kFpRoomFlags = 0x0D, kFpFloorObjects = 0x0F, kFpHazards = 0x10,
              kFpExtraCorridors = 0x13, kFpWallObjects = 0x14, kFpLakes = 0x15, kFpCentreChanceRow = 0x18,
              kFpRollPercent = 0x19, kFpSecondaryKind = 0x1A, kFpSecondaryVisible = 0x1B;
constexpr u32 kFpRoomFlagSecondaryTerrain = 0x01, kFpRoomFlagCornerTrim = 0x04;
// Tile flags and spawn marks as the generator writes them; room indices.
constexpr u32 kTrSpawnMarks = 0x02;
constexpr u32 kTkWall = 0, kTkFloor = 1, kTkSecondary = 2, kTkKind3 = 3;
constexpr u32 kTfRingMark = 0x0004, kTfRoomExit = 0x0008, kTfBorder = 0x0010, kTfSpecialArea = 0x0020,
              kTfMarkedRoom = 0x0040, kTfDividedHalf = 0x0080, kTfFixedTile = 0x0100, kTfFeatureTile = 0x0200;
constexpr u32 kSmFeatureBits = 0x0003, kSmFeature = 0x0001, kSmObject = 0x0002, kSmHazard = 0x0004,
              kSmOccupant = 0x0008, kSmSpecialRoom = 0x0010, kSmFeatureRoom = 0x0020, kSmRingCore = 0x0040;
constexpr u32 kRoomJunction = 0xFE;
// ModeState fields of the generator.
constexpr u32 kMsSpecialBox = 0xCD14;    // s32 x 4: smallest x, smallest y, largest x, largest y of the special area
constexpr u32 kMsFixedRoomRect = 0xCD24; // s32 x 4: x0, y0, x1, y1 of a stamped template room
constexpr u32 kMsFixedWidth = 0xCD34, kMsFixedHeight = 0xCD36; // u16: a whole-floor fixed layout's size
constexpr u32 kMsTemplateTileRecords = 0xCD60;                 // 8 x 8 TileRecord: offset i at +160 i, j at +20 j
constexpr u32 kMsTemplateTileCodes = 0xD260;                   // 8 x 8 u16: offset i at +16 i, j at +2 j
constexpr u32 kMsStampedRoom = 0xD2E0;                         // u8: room index of the last stamped tile
constexpr u32 kTemplateRecordColumnBytes = 160, kTemplateTileCodeColumnBytes = 16, kTemplateTilesSide = 8;

// GoalEntry: the game's eight 32-byte goal entries (the scene block's area at
// +0x100, reached through Area256Entry32At).
constexpr u32 kGoalEntries = 8;
constexpr u32 kEntryState = 0x00, kEntryType = 0x01, kEntrySubtype = 0x02, kEntryArea = 0x04, kEntryFloor = 0x05,
              kEntryId0E = 0x0E, kEntryId10 = 0x10, kEntryId14 = 0x14, kEntryReward = 0x16, kEntryRewardKind = 0x18;
constexpr u32 kEntryOpen = 5, kEntryFulfilled = 7, kEntryClosed = 8;
constexpr u32 kRewardPickedKind = 5;

// ModeState fields of the floor's layout that the grid-state record carries
// besides the generator's own.
constexpr u32 kMsFloorBlock = kMsAreaId, kFloorBlockBytes = 172; // the floor description, +0x748..+0x7F3
constexpr u32 kMsEventBlockCD38Bytes = 38;                       // +0xCD38..+0xCD5D, cleared as one block
constexpr u32 kMsByte12AFD = 0x12AFD;                            // u8

// The direction SetEntityAnimation takes to keep an entity's facing.
constexpr u32 kKeepFacing = 8;
// The compass directions an entity faces and moves in.
constexpr u32 kDirections = 8;
// The sound id that plays nothing.
constexpr u32 kNoSound = 0x3F00;

} // namespace ov29
