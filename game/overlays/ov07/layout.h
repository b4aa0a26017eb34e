// Record layouts and literal words of overlay 7, the peer-registration
// scenes: the work blocks of the link sequence, the two scenes and the two
// exchange sub-scenes, the prompt routines' result codes and
// the literal words through which they reach the main program's prompt
// module.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov01.h"
#include "game/declarations/ov07.h"
#include "runtime/kit.h"

namespace ov07 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Every work block of the overlay comes from this heap kind.
constexpr u32 kWorkHeapKind = 8;

// The leave code of both prompt kinds; the scenes' item values are all non-zero.
constexpr u32 kPromptLeft = 21;
// The prompt routines' literal words: the main program's cursor routine and text-prompt opener.
constexpr u32 kChoiceCursorPool = 0x0233F6A8, kMessageOpenPool = 0x0233F6B8;

// Ov7LinkStepBlock (the link sequence over overlay 1's session routines).
constexpr u32 kLinkStepBytes = 20;
constexpr u32 kLinkStepCreatePool = 0x0233CAC4, kLinkStepSetParamPool = 0x0233CAE4, kLinkStepRunPool = 0x0233CCEC,
              kLinkStepStatusPool = 0x0233CD00, kLinkStepFreePool = 0x0233CD2C;
constexpr u32 kLkState = 0x00;     // s32: 0..5
constexpr u32 kLkResult = 0x04;    // s32: 0 none yet, 1 ended (or reply 0), 2 reply non-zero, 3 refused, 4 error
constexpr u32 kLkFinalByte = 0x08; // u8: from Ov1LinkFinalByte at the end
constexpr u32 kLkParam = 0x0C;     // u32: the parameter word to send
constexpr u32 kLkHasParam = 0x10;  // u8: 1 once a parameter was set

// Ov7SceneAWork (scene A, the top menu of the two exchange sub-scenes).
constexpr u32 kSceneABytes = 4;
constexpr u32 kSceneACreatePool = 0x0233CD64, kSceneAUpdatePool = 0x0233CF4C, kSceneAFreePool = 0x0233CF8C;
constexpr u32 kSaState = 0x0; // s32
// The running state of sub-scene A (sub-scene B's is 0x1000 above it), the
// top menu's third and fourth arguments, the leaving state, and the word
// stored when sub-scene B starts.
constexpr u32 kSceneAXferAStatePool = 0x0233CF50, kSceneAMenuItemsPool = 0x0233CF54, kSceneAMenuWordPool = 0x0233CF58,
              kSceneALeaveStatePool = 0x0233CF5C, kSceneAXferBStatePool = 0x0233CF60;
// Overlay 1's saved-index slot of the top menu.
constexpr u32 kSceneAMenuSlot = 5;

// Ov7SceneBWork (scene B, the registered-peer list).
constexpr u32 kSceneBBytes = 0x30C;
constexpr u32 kSceneBCreatePool = 0x0233CFEC, kSceneBUpdatePool = 0x0233D8D4, kSceneBFreePool = 0x0233D99C,
              kSceneBMarkedCountPool = 0x0233D9D8;
constexpr u32 kSbState = 0x000;      // s32
constexpr u32 kSbMenuId = 0x004;     // s8: the list menu's id, -2 when none exists
constexpr u32 kSbEntryCount = 0x008; // s32: list entries, 0..16
constexpr u32 kSbEntries = 0x00C;    // 16 entries of 4 bytes: u16 peer slot, u8 mark
constexpr u32 kSbEntryBytes = 4, kSbEntryMark = 2;
constexpr u32 kSbSelected = 0x1CC; // s32: the selected list entry
constexpr u32 kSbPanel = 0x268;    // u32: the panel object, 0 when none
constexpr u32 kSbItemFlagsAddress =
    0x2CC;                          // u32: address of +0x304 (word +0x60 of the per-entry menu's set-up record)
constexpr u32 kSbItemFlags = 0x304; // u8[4]: per-entry menu item flags (3 = not available)
constexpr u32 kSbChanged = 0x308;   // u8: the table changed, leaving the list saves
constexpr u32 kSbRemovalConfirmed = 0x309; // u8
// Overlay 1's saved-index slot of the list cursor.
constexpr u32 kSceneBListSlot = 2;
constexpr u32 kNoMenu = 0xFE;

// Ov7XferAWork (sub-scene A, peer registration over the link).
constexpr u32 kXferABytes = 0xD8;
constexpr u32 kXferACreatePool = 0x0233EA20, kXferARunPool = 0x0233F590, kXferAFreePool = 0x0233F634;
constexpr u32 kXaState = 0x00;    // s32
constexpr u32 kXaWord4 = 0x04;    // u32
constexpr u32 kXaInfoArea = 0x90; // u32: the 32-byte-aligned information area inside the block
constexpr u32 kXaByteD4 = 0xD4;   // u8: 1 at create
// The information area starts at the first 32-byte boundary at or after block + 0x94.
constexpr u32 kXaInfoAreaRound = 0xB3;

// Ov7XferBWork (sub-scene B, peer entry by code and name).
constexpr u32 kXferBBytes = 0x58;
constexpr u32 kXferBCreatePool = 0x0233DE58, kXferBRunPool = 0x0233E4A8, kXferBFreePool = 0x0233E53C,
              kXferBChangedPool = 0x0233E550;
constexpr u32 kXbChanged = 0x54; // u8: 1 once a slot was written or a peer registered

} // namespace ov07
