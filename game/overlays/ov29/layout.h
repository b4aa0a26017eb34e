// Record layouts of overlay 29, the grid mode, shared by its modules: the
// mode's state block `ModeState` (the fields the modules read, in offset
// order), the grid entity record `GridEntity` and the actor data block
// `GridEntityData`. They are guest memory formats, read by interpreted game
// code too: offsets and widths are fixed.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "runtime/kit.h"

namespace ov29 {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kR0 = 1u << 0, kR1 = 1u << 1, kR2 = 1u << 2, kR3 = 1u << 3, kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6,
              kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9, kR10 = 1u << 10, kR11 = 1u << 11, kLr = 1u << 14;

// The word that holds the `ModeState` pointer (0 while no run is bound); each
// routine reaches it through a pool word that holds this address.
constexpr u32 kModeStatePointer = 0x02353538;

// ModeState.
constexpr u32 kMsHalf1D8 = 0x1D8, kMsHalf1DA = 0x1DA; // u16: 0xFFFF before a message or hint is shown
constexpr u32 kMsLeaveText = 0x648;                   // text: message argument 0 of the leader departure boxes
constexpr u32 kMsAreaId = 0x748;                      // u8
constexpr u32 kMsFloor = 0x749;                       // u8
constexpr u32 kMsFloorCompare = 0x751;                // u8
constexpr u32 kMsEndRequest = 0x758;                  // u8
constexpr u32 kMsOption75C = 0x75C;                   // u8
constexpr u32 kMsOption75E = 0x75E;                   // u8
constexpr u32 kMsResetupOption = 0x75F;               // u8
constexpr u32 kMsCreationCounter = 0x788;             // u16: next actor serial number
constexpr u32 kMsByte78D = 0x78D;                     // u8
constexpr u32 kMsExtraFloorEnd = 0x790;               // u8: nonzero, ResumeFloorMusic requests no tune
constexpr u32 kMsModeByte = 0x798;                    // s8
constexpr u32 kMsEntityData = 0x7F4;                  // 20 GridEntityData blocks: 0-3 party, 4-19 second list
constexpr u32 kMsSecondData = 0x10F4;                 // block 4
constexpr u32 kMsKind3Data = 0x3E40;                  // 64 blocks of 6 bytes
constexpr u32 kMsKind3Count = 0x3FC0;                 // s16: kind-3 list entries the display pass serves
constexpr u32 kMsKind2Data = 0x3FC4;                  // 64 blocks of 4 bytes
constexpr u32 kMsGridKindValue = 0x40D4;              // s16: index of the per-grid-kind byte tables
constexpr u32 kMsLayoutId2 = 0x40D6;                  // s16: the floor's music id
constexpr u32 kMsHalf40D8 = 0x40D8;                   // s16
constexpr u32 kMsGridKind = 0x40DA;                   // u8
constexpr u32 kMsSpecialPos = 0xCCE8;                 // s16 x, s16 y; -1 when not set
constexpr u32 kMsEntityPtrTable = 0x12B28;            // EntityPtrTable: 40 pointers
constexpr u32 kMsSecondList = 0x12B38;                // EntityPtrTable slots 4-19
constexpr u32 kMsThirdList = 0x12B78;                 // EntityPtrTable slots 20-39
constexpr u32 kMsKind3List = 0x12BC8;                 // 64 pointers
constexpr u32 kMsKind2List = 0x12CC8;                 // 64 pointers
constexpr u32 kMsSpecialPtr = 0x12DC8;                // one pointer
constexpr u32 kMsPartyRecords = 0x12DCC;              // 4 GridEntity records
constexpr u32 kMsSecondRecords = 0x130AC;             // 16
constexpr u32 kMsKind3Records = 0x13C2C;              // 64
constexpr u32 kMsKind2Records = 0x16A2C;              // 64
constexpr u32 kMsSpecialRecord = 0x1982C;             // 1
constexpr u32 kMsViewCentre = 0x1A21C;                // s16 column, s16 row: the followed entity's tile
constexpr u32 kMsViewScroll = 0x1A224;                // s16 x, s16 y in pixels
constexpr u32 kMsFollowed = 0x1A22C;                  // GridEntity pointer, 0 = none
constexpr u32 kMsOnlyFollowed = 0x1A23E;              // u8: single-view display pass
constexpr u32 kMsGridKnown = 0x1A23F;                 // u8
constexpr u32 kMsAllActorsShown = 0x1A242;            // u8
constexpr u32 kMsAllKind3Shown = 0x1A243;             // u8
constexpr u32 kMsHiddenDrawn = 0x1A244;               // u8: the followed entity's EntityCond33
constexpr u32 kMsTileGfxMode = 0x1A245;               // u8
constexpr u32 kMsViewByte24C = 0x1A24C;               // u8
constexpr u32 kMsRedrawDone = 0x1A24D;                // u8
constexpr u32 kMsFollowedRangeRule = 0x1A250;         // u8: the followed entity's EntityFacingOf

constexpr u32 kPartySlots = 4, kSecondSlots = 16, kThirdSlots = 20, kActorSlots = kPartySlots + kSecondSlots;
constexpr u32 kObjectSlots = 64;
constexpr u32 kKind3DataBytes = 6, kKind2DataBytes = 4;

// GridEntity: 184 bytes.
constexpr u32 kEntityBytes = 0xB8;
constexpr u32 kEntKind = 0x00;          // u32: 0 free, 1 actor, 2 and 3 objects, 5 special, 6 scratch
constexpr u32 kEntTileX = 0x04;         // s16
constexpr u32 kEntTileY = 0x06;         // s16
constexpr u32 kEntPixelX = 0x0C;        // s32, 1/256 pixel
constexpr u32 kEntPixelY = 0x10;        // s32
constexpr u32 kEntWord1C = 0x1C;        // u32
constexpr u32 kEntActive = 0x20;        // u8
constexpr u32 kEntDisplayed = 0x21;     // u8
constexpr u32 kEntByte22 = 0x22;        // u8
constexpr u32 kEntByte23 = 0x23;        // u8
constexpr u32 kEntSlot = 0x24;          // u8: slot within its list
constexpr u32 kEntSerial = 0x26;        // u16
constexpr u32 kEntAnimStep = 0x28;      // u8
constexpr u32 kEntObject = 0x2C;        // ObjRec, 124 bytes
constexpr u32 kEntGfxResource = 0xA8;   // s16
constexpr u32 kEntAllocIndex = 0xAA;    // u8
constexpr u32 kEntFirstUnit = 0xAC;     // u16
constexpr u32 kEntAnimRequest = 0xAE;   // u8
constexpr u32 kEntAnim = 0xAF;          // u8, 255 none
constexpr u32 kEntFacingRequest = 0xB0; // u8, 0-7
constexpr u32 kEntFacing = 0xB1;        // u8
constexpr u32 kEntAnimState = 0xB2;     // u8
constexpr u32 kEntAnimFlag = 0xB3;      // u8
constexpr u32 kEntData = 0xB4;          // u32: the data block

constexpr u32 kKindFree = 0, kKindActor = 1, kKindObject2 = 2, kKindObject3 = 3, kKindSpecial = 5, kKindScratch = 6;

// A tile is 24 pixels of 256 units; an actor stands 12 pixels right and 16
// down from its tile's corner, a kind-3 object 4 and 4.
constexpr u32 kTileUnits = 6144, kActorOffsetX = 3072, kActorOffsetY = 4096, kObjectOffset = 1024;

// GridEntityData: 576 bytes, actors only.
constexpr u32 kDataBytes = 0x240;
constexpr u32 kDataId = 0x02;           // s16
constexpr u32 kDataKindId = 0x04;       // s16
constexpr u32 kDataSide = 0x06;         // u8: 0 party, 1 second list
constexpr u32 kDataLeader = 0x07;       // u8
constexpr u32 kDataByte08 = 0x08;       // u8
constexpr u32 kDataKeep = 0x09;         // u8
constexpr u32 kDataMember = 0x0C;       // s16
constexpr u32 kDataPoints = 0x10;       // s16
constexpr u32 kDataBonusMax = 0x12;     // s16
constexpr u32 kDataBaseMax = 0x16;      // s16
constexpr u32 kDataStatus = 0x48;       // u8
constexpr u32 kDataAction = 0x4A;       // u16
constexpr u32 kDataDirection = 0x4C;    // u8
constexpr u32 kDataRef0 = 0x4E;         // 6 bytes; entry 1 at +0x54
constexpr u32 kDataAction5A = 0x5A;     // s16
constexpr u32 kDataAction5C = 0x5C;     // s16
constexpr u32 kDataRecordKey = 0xB0;    // u32
constexpr u32 kDataByteBC = 0xBC;       // u8
constexpr u32 kDataStatusBD = 0xBD;     // u8; status bytes run to +0x119
constexpr u32 kDataStatusBE = 0xBE;     // u8
constexpr u32 kDataStatusD2 = 0xD2;     // u8
constexpr u32 kDataByteD8 = 0xD8;       // u8
constexpr u32 kDataHidden = 0xEF;       // u8: 1 = cannot be seen
constexpr u32 kDataByteF1 = 0xF1;       // u8
constexpr u32 kDataByte106 = 0x106;     // u8
constexpr u32 kDataObjects = 0x124;     // four 8-byte entries
constexpr u32 kDataHalf146 = 0x146;     // u16
constexpr u32 kDataHalf148 = 0x148;     // u16
constexpr u32 kDataHalf14A = 0x14A;     // u16
constexpr u32 kDataHalf14C = 0x14C;     // u16
constexpr u32 kDataChoiceFlag = 0x161;  // u8
constexpr u32 kDataNoExtraStep = 0x165; // u8: 0 selects the party actor's extra display step
constexpr u32 kDataFirstBlock = 0x17A;  // u8
constexpr u32 kDataBlockCount = 0x17B;  // u8
constexpr u32 kDataFrontX = 0x17E;      // s16
constexpr u32 kDataFrontY = 0x180;      // s16
constexpr u32 kDataWord188 = 0x188;     // u32
constexpr u32 kDataStatusMask = 0x218;  // u32 low, u32 high

} // namespace ov29
