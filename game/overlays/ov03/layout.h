// Record layouts of overlay 3, the wireless data-exchange scene: the 16-byte
// `Ov3Globals` block of the header accessors and the work blocks of its
// scenes, transfer sub-scenes and pick step. Each block lives on the game heap
// (kind 8) and is reached through a global pointer word whose address the
// routines hold in their own literal words; they read the pointer at each use.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "game/declarations/ov03.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov03 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Every work block of the overlay comes from this heap kind.
// Window, menu and dialog ids are signed bytes; this one names none.

// Ov3Globals: four words. The static initialiser finds the block and the
// routine it hands the block to through its two literal words; each header
// accessor through a literal word of its own.
constexpr u32 kHeadTargetPool = 0x0233CA90, kHeadGlobalsPool = 0x0233CA94;
constexpr u32 kGlobalsBytes = 16;
constexpr u32 kGlobWord0 = 0x0;  // u32: not read by overlay 3
constexpr u32 kGlobMode = 0x4;   // s32: the exchange the running scene performs (A: 0, 3, 4; B: 1, 2, 5)
constexpr u32 kGlobChoice = 0x8; // s32: the transfer sub-scene chosen: 0 A, 1 B, 2 C
constexpr u32 kGlobWord12 = 0xC; // u32: handed on by transfer sub-scene B

// Ov3SceneAWork (scene A, modes 0, 3 and 4).
constexpr u32 kSceneABytes = 196;
constexpr u32 kSceneACreatePool = 0x0233D058, kSceneAFreePool = 0x0233D084, kSceneAUpdatePool = 0x0233D630;
constexpr u32 kSaState = 0x00;        // s32
constexpr u32 kSaItemAttrs = 0x20;    // u8[3]: top-menu item attributes (3 = not available)
constexpr u32 kSaTopPrompt = 0x24;    // 152-byte choice-prompt parameter block of the top menu
constexpr u32 kSaAttrsAddress = 0x84; // u32: address of +0x20 (word +96 of the parameter block)
constexpr u32 kSaXferArg = 0xBC;      // s8: argument of the transfer creators

// Ov3SceneBWork (scene B, modes 1, 2 and 5).
constexpr u32 kSceneBBytes = 340;
constexpr u32 kSceneBCreatePool = 0x0233D6B4, kSceneBFreePool = 0x0233D6E0, kSceneBUpdatePool = 0x0233DD50;
constexpr u32 kSbState = 0x00;        // s32
constexpr u32 kSbItemAttrs = 0x04;    // u8[3]
constexpr u32 kSbTopPrompt = 0x08;    // 152-byte choice-prompt parameter block of the top menu
constexpr u32 kSbAttrsAddress = 0x68; // u32: address of +0x04 (word +96 of the parameter block)
constexpr u32 kSbPicked = 0x150;      // s8: the entry picked through the scene controller

// Ov3XferAWork (transfer sub-scene A: an entry over overlay 1's packet transfer).
constexpr u32 kXferABytes = 644;
constexpr u32 kXferACreatePool = 0x0233F374, kXferAFreePool = 0x0233F3A0, kXferAUpdatePool = 0x02340318;
constexpr u32 kXaState = 0x000;        // s32
constexpr u32 kXaEntryIndex = 0x004;   // s8: state-table index of the entry to send
constexpr u32 kXaReceiver = 0x01C;     // u32: 1 receiving, 0 sending
constexpr u32 kXaReceiverByte = 0x020; // u8: the same
constexpr u32 kXaInfoArea = 0x024;     // u32: the 32-byte-aligned 32-byte information area inside the block
constexpr u32 kXaPacket = 0x068;       // 280-byte entry packet
constexpr u32 kXaNamePacket = 0x180;   // 24-byte name packet
constexpr u32 kXaDescriptor = 0x1C4;   // 21-byte transfer descriptor
constexpr u32 kXaSaveStep = 0x27C;     // u32: sub-state of the save step (0..4)
constexpr u32 kXaQueryFlag = 0x280;    // u8
constexpr u32 kXaOption = 0x281;       // u8: option chosen in the option prompt
constexpr u32 kXaClassCopy = 0x282;    // u8
constexpr u32 kXaPickFlag = 0x283;     // u8
// The information area starts at the first 32-byte boundary at or after
// block + 40: (block + 0x47) AND NOT 0x1F.
constexpr u32 kXaInfoAreaRound = 0x47;

// Ov3XferBWork (transfer sub-scene B: an entry as a typed code).
constexpr u32 kXferBBytes = 332;
constexpr u32 kXferBCreatePool = 0x0233DE28, kXferBCreateDefaultPool = 0x0233DDE4, kXferBFreePool = 0x0233DE54,
              kXferBUpdatePool = 0x0233EE08;
constexpr u32 kXbState = 0x000;      // s32
constexpr u32 kXbEntry = 0x020;      // 176-byte StateTableEntry being moved
constexpr u32 kXbEntryIndex = 0x0D0; // s8: state-table index of the entry to send
constexpr u32 kXbCode = 0x10C;       // 54 code characters
constexpr u32 kXbQueryFlag = 0x148;  // u8
constexpr u32 kXbPickFlag = 0x149;   // u8

// Ov3XferCWork (transfer sub-scene C: requests to the remote service). Its
// size is a word of the creator's literal pool.
constexpr u32 kXferCSizePool = 0x02340C94;
constexpr u32 kXferCCreatePool = 0x02340C98, kXferCFreePool = 0x02340CD4, kXferCRunPool = 0x02340DAC;
constexpr u32 kXferCUpdatePools[] = {0x02341D00, 0x02342FD0, 0x02343FF0};
constexpr u32 kXferCMenuClearPool = 0x023441E8, kXferCSaveResetPool = 0x023442F8, kXferCSaveStepPool = 0x02344420;
constexpr u32 kXcState = 0x0000;            // s32
constexpr u32 kXcClosePending = 0x0004;     // u32: the result held while the link closes (0: no close pending)
constexpr u32 kXcCurrent = 0x0008;          // s32: the current entry of mode 5
constexpr u32 kXcEntryCount = 0x000C;       // s32
constexpr u32 kXcEntries = 0x0010;          // 32 x 176-byte StateTableEntry copies
constexpr u32 kXcEntryIndex = 0x1610;       // s8: state-table index of the entry
constexpr u32 kXcAttached = 0x1614;         // the attached companion record
constexpr u32 kXcAttachedUsed = 0x1660;     // u8
constexpr u32 kXcMenu = 0x1668;             // 152-byte choice-menu record
constexpr u32 kXcMenuAttrsAddress = 0x16C8; // u32: address of +0x1700 (word +96 of the menu record)
constexpr u32 kXcMenuAttrs = 0x1700;        // u8[6]: item flags of that menu
constexpr u32 kXcMessage = 0x1958;          // u32: the 32-byte-aligned message buffer inside the block
constexpr u32 kXcSaveStep = 0x19D8;         // u32: sub-state of the save step (0..4)
constexpr u32 kXcSaved = 0x19DC;            // u8: 1 after a successful save
constexpr u32 kXcCloseAsked = 0x1AE4;       // u32
constexpr u32 kXcOption = 0x1AE9;           // u8
constexpr u32 kXcOptionCopy = 0x1AEA;       // u8
constexpr u32 kXcMenuBytes = 152, kXcMenuAttrCount = 6;
// The close-pending value for a transfer that ended with result 1; the one
// for result 2 is a word of Ov3XferCRun's literal pool.
constexpr u32 kXcCloseForResult1 = 0xF000;
constexpr u32 kXcCloseForResult2Pool = 0x02340DB0;
// The routine the save reset hands over to, and the base its caller expects
// in r1 (W + 0x1000, from which the reset reached its two fields).
constexpr u32 kXcSaveResetTargetPool = 0x023442FC, kXcSaveResetBase = 0x1000;

// Ov3PickWork (the pick step shared by the three transfer sub-scenes).
constexpr u32 kPickBytes = 332;
constexpr u32 kPickCreatePool = 0x02344A50, kPickFirstStatePool = 0x02344A54, kPickFreePool = 0x02344A8C,
              kPickIndexPool = 0x02344AA0, kPickFlagPool = 0x02344AB4, kPickUpdatePool = 0x02345A5C,
              kPickPromptClearPool = 0x023466E4, kPickMenuCClosePool = 0x02346734;
constexpr u32 kPkState = 0x000;        // s32
constexpr u32 kPkRecord = 0x004;       // u32: the StateTableEntry worked on
constexpr u32 kPkCompanion = 0x008;    // u32: the companion record
constexpr u32 kPkIndex = 0x00C;        // u8: result read by Ov3PickIndex
constexpr u32 kPkChosen = 0x010;       // s32: the chosen id, -1 none
constexpr u32 kPkWindow = 0x014;       // s8: the open window, menu or dialog; kNoWindow none
constexpr u32 kPkPrompt = 0x018;       // 152-byte choice-prompt parameter block
constexpr u32 kPkAttrsAddress = 0x078; // u32: address of +0xB0 (word +96 of the parameter block)
constexpr u32 kPkAttrs = 0x0B0;        // u8[6]: item attributes of the current list
constexpr u32 kPkItems = 0x0B8;        // up to six 8-byte items of the current prompt
constexpr u32 kPkSavePhase = 0x144;    // s32
constexpr u32 kPkFlag = 0x149;         // u8: result read by Ov3PickFlag
constexpr u32 kPkPromptBytes = 152, kPkAttrCount = 6;

// Ov3SceneCWork (release entries and save): its state word only.
constexpr u32 kSceneCBytes = 4;
constexpr u32 kSceneCCreatePool = 0x02344460, kSceneCFreePool = 0x02344728, kSceneCUpdatePool = 0x023446E8;
constexpr u32 kScState = 0x0;

// Ov3SceneDWork (the topic reader).
constexpr u32 kSceneDBytes = 12;
constexpr u32 kSceneDCreatePool = 0x02344788, kSceneDFreePool = 0x023447B4, kSceneDUpdatePool = 0x02344934;
constexpr u32 kSdState = 0x0;     // s32: 0..3
constexpr u32 kSdMenu = 0x4;      // s8: the topic menu (kind C); kNoWindow none
constexpr u32 kSdList = 0x5;      // s8: the page window (kind I); kNoWindow none
constexpr u32 kSdTopic = 0x8;     // s32: the current topic index
constexpr u32 kSdCursorSlot = 10; // overlay 1's saved-index slot of the topic menu's cursor

} // namespace ov03
