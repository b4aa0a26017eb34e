// Record layouts of overlay 10: the blocks the mode loop hands to the grid
// mode and the game records it walks between modes, the effect system's
// records, the team panel and the list window kind's object.
#pragma once

#include "game/main/windows/layout.h"
#include "game/main/state/layout.h"
#include "game/main/state/records.h"
#include "runtime/kit.h"

namespace ov10 {
using windows::kNoWindow;
using fen::s32;
using fen::u32;

using namespace fen::regs;

// GridModeParams (428 bytes): a 176-byte state entry, then the grid mode's answer.
constexpr u32 kParamsBytes = 428;
constexpr u32 kParamsId = 0x02, kParamsFromScene = 0x04, kParamsLevel = 0x0D, kParamsShown = 0x0E,
              kParamsHasRec68 = 0x0F, kParamsHasSlotRec = 0x10, kParamsFresh = 0x11, kParamsRec68A = 0x1C,
              kParamsRec68B = 0x60, kParamsSlotRec = 0xA4, kParamsResult = 0xB0, kParamsOutcome = 0xC0;
constexpr u32 kRec68Bytes = 68, kRec68Id = 4;

// GridModeOutcome (232 bytes).
constexpr u32 kOutcomeBytes = 232, kOutcomeMark = 90, kOutcomePlace = 92;

// GameRec (6 bytes) and the records the mode loop walks.
using gamestate::kArrayRecords;
using gamestate::kGameRecFlags, gamestate::kGameRecOwner, gamestate::kGameRecId, gamestate::kGameRecBytes;
constexpr u32 kRosterMembers = 0x984C, kMemberBytes = 104, kMemberRec = 62;

// State-table entries (176 bytes).
constexpr u32 kStateEntryCount = 0xAC;

// Ov10FxSystem: 32 effect records, then the system's own words.
constexpr u32 kFxRecords = 32, kFxRecordBytes = 316;
constexpr u32 kFxHandleCounter = 0x2780, kFxMode = 0x2784, kFxSharedRes = 0x2788, kFxSharedOffset = 0x278C,
              kFxPalette = 0x2790, kFxKind3Offset = 0x2794, kFxKind4Offset = 0x2798, kFxKind4Byte = 0x279C,
              kFxRowBytes = 0x279E, kFxLowMemory = 0x27A0;

// Ov10FxRecord.
constexpr u32 kFxRow = 0, kFxOwner = 4, kFxKind = 8, kFxHandle = 12, kFxResProperty = 16, kFxParams = 20,
              kFxSetupKind = 64, kFxFile = 68, kFxDisplay = 72, kFxKind4Value = 76, kFxAnim = 80, kFxGfxOffset = 84,
              kFxSound = 88, kFxSoundCountdown = 92, kFxNoWait = 96, kFxSetupByte = 97, kFxResHandle = 100,
              kFxObject = 104, kFxFileHandle = 228, kFxFileAnim = 232, kFxVelX = 310, kFxVelY = 312, kFxByte314 = 314;
// Ov10FxParams, at record +20.
constexpr u32 kFxParamsBytes = 44;
constexpr u32 kPrmDef = 0, kPrmDelay = 4, kPrmVariant = 8, kPrmX = 12, kPrmY = 14, kPrmBaseX = 16, kPrmBaseY = 18,
              kPrmPosMode = 20, kPrmPriority = 24, kPrmDisplay = 28, kPrmFlags = 40;

// Ov10FxDef (28 bytes).
constexpr u32 kFxDefBytes = 28;
constexpr u32 kDefKind = 0, kDefFile = 4, kDefDisplay = 8, kDefAnim = 12, kDefSound = 16, kDefSoundDelay = 20,
              kDefRowByte = 24, kDefPosMode = 25, kDefNoWait = 26, kDefSetupByte = 27;

// Ov10Rec24, Ov10Rec6.
constexpr u32 kRec24Bytes = 24, kRec24Default = 17, kRec24Count = 20, kRec24First = 22;
constexpr u32 kRec6Bytes = 6, kRec6Key = 0, kRec6Value = 3;

// Ov10FxRefTable: two rows of four (key, use count) entries.
constexpr u32 kRefRowBytes = 32, kRefEntryBytes = 8, kRefKey = 0, kRefCount = 4;

// Ov10FxRequestQueue: the mode word, then two rows of two 32-byte requests.
constexpr u32 kQueueMode = 0, kQueueRows = 4, kQueueRowBytes = 64, kRequestBytes = 32;

// TeamPanel.
constexpr u32 kPanelShownCount = 0x000, kPanelGfxRes = 0x004, kPanelObj = 0x008, kPanelCardReload = 0x084,
              kPanelCardObj = 0x088, kPanelObjBytes = 124, kPanelPortraitWin = 0x278, kPanelNameWin = 0x27C,
              kPanelStatsWin = 0x280, kPanelAuxWin = 0x284, kPanelGridMode = 0x285, kPanelGridUpdated = 0x286,
              kPanelTextParams = 0x288, kPanelTextScale = 0x2D4, kPanelCard = 0x2D8, kPanelIncoming = 0x310,
              kPanelShown = 0x480, kPanelCardMode = 0x5F0, kPanelAnimPending = 0x5F2, kPanelAnimBlock = 0x5F3,
              kPanelGridByte = 0x5F4, kPanelLayers = 0x5F8, kPanelScriptMode = 0x60C;
constexpr u32 kPanelCards = 4;

// TeamPanelEntry (92 bytes).
constexpr u32 kEntryBytes = 92;
constexpr u32 kEntryUsed = 0x00, kEntryName = 0x01, kEntryNameBytes = 64, kEntryKind = 0x42, kEntryStamp = 0x44,
              kEntryNumber = 0x48, kEntryValueA = 0x4A, kEntryValueB = 0x4C, kEntryForce = 0x4E, kEntryByte4F = 0x4F,
              kEntryHalf52 = 0x52, kEntryHalf54 = 0x54, kEntryWord58 = 0x58;

// TeamPanelLayers (20 bytes) and TeamCardGfx (56 bytes).
constexpr u32 kLayersBytes = 20, kLayersMapA = 0x08, kLayersMapB = 0x0C, kLayersPalette = 0x10;
constexpr u32 kCardHandleBytes = 20, kCardChars = 0x04, kCardSize = 0x08, kCardCellsCopy = 0x14,
              kCardCharsCopy = 0x18, kCardPaletteCopy = 0x1C, kCardScene = 0x20, kCardAltFile = 0x21,
              kCardLayers = 0x24;

// ListWindow (420 bytes): the list window kind's object. A list core B record
// (the window library's MenuList layout) at +0x004, the window flags at
// +0x0F8 and the copy of the caller's 152-byte parameter block after them.
constexpr u32 kLwinBytes = 420;
constexpr u32 kLwinKind = 0x000, kLwinList = 0x004, kLwinFlags = 0x0F8, kLwinParams = 0x0FC, kLwinItemRoutine = 0x194,
              kLwinItemValue = 0x198, kLwinState = 0x19C, kLwinAnswered = 0x1A0, kLwinCancelled = 0x1A1,
              kLwinWindowByte = 0x1A2, kLwinTimedOut = 0x1A3;
// Its states.
constexpr u32 kLwinStateOpening = 0, kLwinStateRewind = 1, kLwinStateDraw = 2, kLwinStateInput = 3,
              kLwinStateTimed = 4, kLwinStateAnswered = 5, kLwinStateClosing = 6, kLwinStateClosed = 7,
              kLwinStateKept = 8;
// Window flags the kind reads itself; the others are the list core's.
constexpr u32 kLwinTouchRows = 0x1, kLwinAttributes = 0x200, kLwinAllowTimed = 0x2000, kLwinKeepOpen = 0x400000,
              kLwinShowOnly = 0x800000, kLwinNoConfirmSound = 0x80000000;

} // namespace ov10
