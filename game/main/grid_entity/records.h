// The grid mode's entity records, read by overlay 29 and by the main
// program's grid-mode routines in the ITCM and its member screens: the
// record of everything on the grid, `GridEntity`, and the actors' data
// block `GridEntityData`.
#pragma once

#include "runtime/kit.h"

namespace grid {
using fen::u32;

// GridEntity: 184 bytes.
// fields GridEntity (kEnt, 184 bytes)
constexpr u32 kEntKind = 0x00;        // u32: 0 free, 1 actor, 2 and 3 objects, 5 special, 6 scratch
constexpr u32 kEntTileX = 0x04;       // s16 (also u32): copied with +0x06 as one word
constexpr u32 kEntTileY = 0x06;       // s16
constexpr u32 kEntPrevTileX = 0x08;   // s16: the tile before the last move
constexpr u32 kEntPrevTileY = 0x0A;   // s16
constexpr u32 kEntPixelX = 0x0C;      // s32, 1/256 pixel
constexpr u32 kEntPixelY = 0x10;      // s32
constexpr u32 kEntLastPixelX = 0x14;  // s32: the pixel position before the last move
constexpr u32 kEntLastPixelY = 0x18;  // s32
constexpr u32 kEntHeight = 0x1C;      // s32: height or display value
constexpr u32 kEntActive = 0x20;      // u8
constexpr u32 kEntDisplayed = 0x21;   // u8
constexpr u32 kEntByte22 = 0x22;      // u8
constexpr u32 kEntByte23 = 0x23;      // u8
constexpr u32 kEntSlot = 0x24;        // u8: slot within its list
constexpr u32 kEntArea = 0x25;        // u8: area byte of its tile
constexpr u32 kEntSerial = 0x26;      // u16
constexpr u32 kEntAnimStep = 0x28;    // u8
constexpr u32 kEntObject = 0x2C;      // 124 bytes: the animated display object (ObjRec)
constexpr u32 kEntObjectFlags = 0x2E; // u16: the object's flag word
constexpr u32 kEntScreenX = 0x48;     // s16: the object's screen position
constexpr u32 kEntScreenY = 0x4A;     // s16
constexpr u32 kEntMarkerDX = 0x50;    // s16: marker offsets
constexpr u32 kEntMarkerDY = 0x52;    // s16
constexpr u32 kEntMotion = 0x58;      // u32: an object word; an effect sequence's wait ends once its bits 0-1 are set
constexpr u32 kEntDepth = 0x64;       // s16
constexpr u32 kEntGfxResource = 0xA8; // s16
constexpr u32 kEntAllocIndex = 0xAA;  // u8
constexpr u32 kEntFirstUnit = 0xAC;   // u16
constexpr u32 kEntAnimRequest = 0xAE; // u8
constexpr u32 kEntAnim = 0xAF;        // u8, 255 none
constexpr u32 kEntFacingRequest = 0xB0; // u8, 0-7
constexpr u32 kEntFacing = 0xB1;        // u8
constexpr u32 kEntAnimState = 0xB2;     // u8
constexpr u32 kEntAnimFlag = 0xB3;      // u8
constexpr u32 kEntData = 0xB4;          // u32: the data block
// end fields

// GridEntityData: 576 bytes, actors only.
constexpr u32 kDataBytes = 0x240;
// fields GridEntityData (kData, 0x240 bytes)
constexpr u32 kDataFlags = 0x00;         // u16: bit 15 follow-up pending, bit 14 follow-up done
constexpr u32 kDataId = 0x02;            // s16
constexpr u32 kDataKindId = 0x04;        // s16
constexpr u32 kDataSide = 0x06;          // u8: 0 party, 1 second list
constexpr u32 kDataLeader = 0x07;        // u8
constexpr u32 kDataByte08 = 0x08;        // u8
constexpr u32 kDataKeep = 0x09;          // u8
constexpr u32 kDataLevel = 0x0A;         // u8: grade, 100 the top
constexpr u32 kDataMember = 0x0C;        // s16
constexpr u32 kDataValue0E = 0x0E;       // s16: capped value that selects the condition entries
constexpr u32 kDataPoints = 0x10;        // s16
constexpr u32 kDataBonusMax = 0x12;      // s16
constexpr u32 kDataPrevMax = 0x14;       // s16
constexpr u32 kDataBaseMax = 0x16;       // s16
constexpr u32 kDataHalf18 = 0x18;        // s16
constexpr u32 kDataStatsA = 0x1A;        // u8 x 2: first stat pair
constexpr u32 kDataStatsB = 0x1C;        // u8 x 2: second stat pair
constexpr u32 kDataTotal = 0x20;         // u32: running total of pending amounts
constexpr u32 kDataStages = 0x24;        // s16 x 6: three stage pairs, 0..20, 10 neutral
constexpr u32 kDataCounter30 = 0x30;     // s16: 0..2
constexpr u32 kDataFactors = 0x34;       // s32 x 4: two factor pairs, 24.8, 256 neutral
constexpr u32 kDataPairValue = 0x44;     // u16
constexpr u32 kDataPairSecond = 0x46;    // u16 (also u8): its low byte is read as the class of action 324
constexpr u32 kDataStatus = 0x48;        // u8
constexpr u32 kDataStatus49 = 0x49;      // u8: copied with +0x48
constexpr u32 kDataAction = 0x4A;        // ActionRecord: its first halfword the action number
constexpr u32 kDataDirection = 0x4C;     // u8
constexpr u32 kDataRef0 = 0x4E;          // ItemRef: the action's first reference
constexpr u32 kDataRef1 = 0x54;          // ItemRef: the second, the chosen entry
constexpr u32 kDataAction5A = 0x5A;      // s16
constexpr u32 kDataAction5C = 0x5C;      // s16
constexpr u32 kDataKindBytes = 0x5E;     // u8 x 2: kind byte pair, 0 none
constexpr u32 kDataTraits = 0x60;        // u8 x 2: trait numbers, 0 none
constexpr u32 kDataHeldItem = 0x62;      // ItemRecord held by the entity; its id is read as the area code
constexpr u32 kDataAreaHandled = 0x68;   // s16: area code last handled
constexpr u32 kDataHistory = 0x6A;       // s16 x 8: 4 x (x, y), newest first
constexpr u32 kDataTravel = 0x7C;        // u8: the travel record's plan byte (+0x80 and +0x84 follow)
constexpr u32 kDataByte7D = 0x7D;        // u8: cleared when the condition-21 decision chose a behaviour
constexpr u32 kDataTravel7E = 0x7E;      // u8: cleared with the plan byte
constexpr u32 kDataPartnerKey = 0x80;    // u16: matched against GridEntity +0x26
constexpr u32 kDataPartner = 0x84;       // u32: the entity this one is tied to
constexpr u32 kDataWord88 = 0x88;        // u32: the travel record's, cleared with the behaviour
constexpr u32 kDataTravelX = 0x8C;       // s16: the travel record's target tile
constexpr u32 kDataTravelY = 0x8E;       // s16
constexpr u32 kDataCondEnabled = 0x90;   // u32 x 3: 96-bit condition array
constexpr u32 kDataCondEffective = 0x9C; // u32 x 3: 96-bit condition array
constexpr u32 kDataBehaviour = 0xA8;     // u8: the behaviour setting
constexpr u32 kDataPairReplaced = 0xA9;  // u8: non-zero while a status replaced the kind byte pair
constexpr u32 kDataSavedPair = 0xAA;     // u8 x 2: the kind byte pair it replaced
constexpr u32 kDataLastEffectId = 0xAC;  // s16: the effect of status group +0xD2, which the user's entry note skips
constexpr u32 kDataRecordKey = 0xB0;     // u32 (also s16): other entities store it in +0xE4
constexpr u32 kDataLinkWord = 0xB4;      // u32: shared by the entities bound by C4 status 3 or 4
constexpr u32 kDataCounterB8 = 0xB8;     // s32: the counter of the user's stored power
constexpr u32 kDataByteBC = 0xBC;        // u8: 3 makes the entity flee
constexpr u32 kDataStatusBD = 0xBD;      // u8; status bytes run to +0x119
constexpr u32 kDataStatusBE = 0xBE;      // u8
constexpr u32 kDataStatusBF = 0xBF;      // u8
constexpr u32 kDataCounterC0 = 0xC0, kDataByteC1 = 0xC1, kDataByteC2 = 0xC2; // u8: group +0xBF
constexpr u32 kDataStatusC4 = 0xC4;                                          // u8: 1-5 and 7 hold the entity in place
constexpr u32 kDataC4Word = 0xC8;                                            // u32: +0xC4 value 7's word
constexpr u32 kDataC4Counter = 0xCC;    // u8: with +0xCD, cleared with +0xC4 value 1
constexpr u32 kDataC4Counter2 = 0xCD;   // u8
constexpr u32 kDataStatusD0 = 0xD0;     // u8
constexpr u32 kDataCounterD1 = 0xD1;    // u8: +0xD0's duration plus one
constexpr u32 kDataStatusD2 = 0xD2;     // u8
constexpr u32 kDataCounterD3 = 0xD3;    // u8: the +0xD2 counter of values 1 and 12
constexpr u32 kDataChosenRecord = 0xD4; // u8: index of an action record
constexpr u32 kDataStatusD5 = 0xD5;     // u8
constexpr u32 kDataByteD7 = 0xD7;       // u8: set from a global by the points restore
constexpr u32 kDataByteD8 = 0xD8;       // u8
constexpr u32 kDataD8Side = 0xD9;       // u8: the causing user's side byte (value 2)
constexpr u32 kDataD8Cause = 0xDA;      // u8
constexpr u32 kDataCounterDB = 0xDB;    // u8: +0xD8's duration plus one
constexpr u32 kDataByteDC = 0xDC;       // u8: cleared when +0xD8 is set
constexpr u32 kDataStatusE0 = 0xE0, kDataStatusEC = 0xEC, kDataStatusEE = 0xEE; // u8
constexpr u32 kDataE0Link = 0xE4; // u32: the record key (+0xB0) of the entity E0 value 1 or 2 links to
constexpr u32 kDataE0Slot = 0xE8; // u8: the linked third-list slot, 0xFF none
constexpr u32 kDataCounterE9 = 0xE9, kDataByteEA = 0xEA; // u8: +0xE0's duration plus one; cleared with it
constexpr u32 kDataCounterED = 0xED;                     // u8: +0xEC's duration plus one
constexpr u32 kDataHidden = 0xEF;                        // u8: 1 = cannot be seen
constexpr u32 kDataCounterF0 = 0xF0;                     // u8: +0xEF's duration plus one
constexpr u32 kDataByteF1 = 0xF1;                        // u8
constexpr u32 kDataCounterF2 = 0xF2;                     // u8: +0xF1's duration plus one, 127 permanent
constexpr u32 kDataStatusF3 = 0xF3, kDataStatusF5 = 0xF5, kDataStatusF7 = 0xF7; // u8
constexpr u32 kDataCounterF4 = 0xF4, kDataCounterF6 = 0xF6; // u8: +0xF3's and +0xF5's durations plus one
constexpr u32 kDataFlagF9 = 0xF9, kDataFlagFA = 0xFA, kDataFlagFB = 0xFB, kDataByteFC = 0xFC, kDataFlagFD = 0xFD,
              kDataFlagFE = 0xFE;         // u8
constexpr u32 kDataKindReplaced = 0xFF;   // u8: an effect replaced the kind byte pair
constexpr u32 kDataRebased = 0x100;       // u8: the snapshot takes +0x14 for +0x12
constexpr u32 kDataMoreActions = 0x101;   // u8: another action wanted
constexpr u32 kDataSkipPoints = 0x102;    // u8: the next settlement of the pending amount skips it
constexpr u32 kDataPendingTile = 0x103;   // u8: consumed once by EntityStatusC4Event
constexpr u32 kDataByte104 = 0x104;       // u8: with +0x105, the low-points state
constexpr u32 kDataByte105 = 0x105;       // u8
constexpr u32 kDataByte106 = 0x106;       // u8
constexpr u32 kDataChanceCounter = 0x107; // u8: the chance event's counter
constexpr u32 kDataUseMark = 0x108;       // u8: 0 none, 1 marked by this effect use, 2 by the dispatcher's mark value
constexpr u32 kDataByte109 = 0x109;       // u8: set by the partner flag action
constexpr u32 kDataForcedAnim = 0x10A;    // u8: the animation the display update re-picks, 99 none
constexpr u32 kDataLiftMode = 0x10B;      // u8: 1 the lift rises, 2 no wobble and no tick; FindRedirectEntity takes
                                          // a candidate when both have 0
constexpr u32 kDataWatched =
    0x10C; // u8: 0, 1 or 2 as the watcher noted it (UpdateEntityByte10C); selects the row of the relation table
constexpr u32 kDataLevel110 = 0x110;    // s32: level 0..4
constexpr u32 kDataBytes114 = 0x114;    // u8 x 5: the raising slots
constexpr u32 kDataBytes119 = 0x119;    // u8 x 5
constexpr u32 kDataFlag11E = 0x11E;     // u8
constexpr u32 kDataWord120 = 0x120;     // u32: from the spawn record
constexpr u32 kDataObjects = 0x124;     // EffectEntry x 4
constexpr u32 kDataFifthAction = 0x144; // EffectEntry: a fifth 8-byte action record
constexpr u32 kDataHalf146 = 0x146;     // u16
constexpr u32 kDataHalf148 = 0x148;     // u16
constexpr u32 kDataHalf14A = 0x14A;     // u16
constexpr u32 kDataHalf14C = 0x14C;     // u16
constexpr u32 kDataByte14E = 0x14E;     // u8: nonzero skips the end-of-turn effects
constexpr u32 kDataSpent = 0x150;       // u8: non-zero stops points regeneration
constexpr u32 kDataRefused = 0x151; // u8: a refused step; the action routine then turns the entity to its front tile
constexpr u32 kDataTurnBlocked = 0x152; // u8: nonzero blocks the turn
constexpr u32 kDataOfferFlag =
    0x153; // u8: offered one candidate at the next settlement; cleared after a level change
constexpr u32 kDataNoD2Clear = 0x154;    // u8: set with +0xD2; still 0 after the behaviour dispatch ends status D2
constexpr u32 kDataCounterReset = 0x155; // u8
constexpr u32 kDataByte156 = 0x156;      // u8: the icons' second entry shows the entity
constexpr u32 kDataRiseFlags = 0x158;    // u16: flags now; +0x15A the flags before (TrackFlagRise)
constexpr u32 kDataRisePrevious = 0x15A; // u16
constexpr u32 kDataQueuedMark = 0x15C;   // u8: the mark effect 47 leaves on its target
constexpr u32 kDataUseCounter = 0x15D;   // u8
constexpr u32 kDataWarpRequest = 0x15E;  // u8: one-shot warp of the user when the use ends
constexpr u32 kDataStageRequest = 0x15F; // u8: one-shot stage drop of the user when the use ends (effect 41)
constexpr u32 kDataByte160 = 0x160;      // u8: marker image kind; 0 draws one step nearer
constexpr u32 kDataChoiceFlag = 0x161;   // u8
constexpr u32 kDataAimed = 0x162;        // u8: the target aimed at in an effect use; 0 fails its chance tests
constexpr u32 kDataStopA = 0x163;        // u8: non-zero stops an entity's repeated slot uses
constexpr u32 kDataKindRequest = 0x164;  // u8: hit in this effect use; the trait transfer's one-shot kind-byte change
constexpr u32 kDataNoExtraStep = 0x165;  // u8: 0 selects the party actor's extra display step
constexpr u32 kDataRefusedUse = 0x166;   // u8: the user's refusal in an effect use
constexpr u32 kDataRefusedNote = 0x167;  // u8
constexpr u32 kDataRowIndex = 0x168;     // u16: the table row of RebaseEntityFromTable
constexpr u32 kDataPendingDir = 0x16A;   // u8: 0xFF none; the re-basing leaves its row's byte here
constexpr u32 kDataByte170 = 0x170;      // u8: not drawn
constexpr u32 kDataByte171 = 0x171;      // u8: a restarted animation is paused; the party markers set and reset it
constexpr u32 kDataByte172 = 0x172;      // u8: 1 when the leader drops through a tile
constexpr u32 kDataByte173 = 0x173;      // u8: with +0x172, the image wobbles
constexpr u32 kDataByte174 = 0x174;      // u8: the same
constexpr u32 kDataQueued177 = 0x177;    // u8: queued direction, 0xFF none
constexpr u32 kDataQueued178 = 0x178;    // u8: queued direction, 0xFF none
constexpr u32 kDataTurnCounter = 0x179;  // u8: counted down by StepTurnCounters
constexpr u32 kDataFirstBlock = 0x17A;   // u8
constexpr u32 kDataBlockCount = 0x17B;   // u8
constexpr u32 kDataFrontX = 0x17E;       // s16
constexpr u32 kDataFrontY = 0x180;       // s16
constexpr u32 kDataDisplayX = 0x182;     // s16: display x in view pixels
constexpr u32 kDataDisplayY = 0x184;     // s16: display y
constexpr u32 kDataProgress = 0x188;     // s32: the lift, 0 .. 0xC800
constexpr u32 kDataFlags18C = 0x18C;     // u32: status requests, cleared before every resolution
constexpr u32 kDataRequestValue = 0x190; // s16: the value a request passes on
constexpr u32 kDataFlags192 = 0x192;     // u16: flags acted on after an effect use (bit 1 read by effect 96)
constexpr u32 kDataCopiedIds = 0x194;    // u16 x 4: the ids copied from a target
constexpr u32 kDataMoveSteps = 0x19C;    // 4 x 28 bytes: recorded move steps
constexpr u32 kDataMoveCount = 0x20C;    // s16: recorded steps, 0..4
constexpr u32 kDataMoveIndex = 0x20E;    // s16: the step being played
constexpr u32 kDataRegen = 0x210;        // s16: points regeneration's remainder
constexpr u32 kDataJunctionCount = 0x212; // s16: grows by a draw per junction test of a class-3 entity
constexpr u32 kDataPendingGain = 0x214;   // u32: gain not yet applied
constexpr u32 kDataStatusMask = 0x218;    // u32 x 2: low, high
constexpr u32 kDataTileClass = 0x220;     // u8: class by kind and terrain code
constexpr u32 kDataSupplied = 0x221;      // u8
constexpr u32 kDataByte224 = 0x224, kDataByte226 = 0x226; // u8 x 2: the derived stat block's
constexpr u32 kDataStatsBits = 0x228; // u32 x 5 (also u8): bit array of the derived stat block at +0x224
constexpr u32 kDataViewed =
    0x23C; // u8: 0 lets the view follow the entity before its turn; set for an item action's member
constexpr u32 kDataByte23D = 0x23D;      // u8: 0 lets a repeated animation 6 give way
constexpr u32 kDataEntryMoved = 0x23E;   // u8: the current action's list entry moved or went
constexpr u32 kDataPreRollFired = 0x23F; // u8: the effect roll before the repeated slot uses fired
// end fields

} // namespace grid
