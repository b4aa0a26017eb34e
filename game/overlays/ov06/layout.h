// Record layouts of overlay 6, the record-receive scenes: the 12-byte
// `Ov6Globals` block of the header accessors and the work blocks of the
// replace menu, the code-entry scene and the wireless receive scene. Each
// block lives on the game heap (kind 8) and is reached through a global
// pointer word whose address the routines hold in their own literal words;
// they read the pointer at each use.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "game/declarations/ov06.h"
#include "game/main/base/heap/kinds.h"
#include "runtime/kit.h"

namespace ov06 {
using memalloc::kWorkHeapKind;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Ov6Globals: three words. The static initialiser finds the block and the
// routine it hands the block to through its two literal words; each header
// accessor through a literal word of its own.
constexpr u32 kHeadTargetPool = 0x0233CA90, kHeadGlobalsPool = 0x0233CA94;
constexpr u32 kSetModePool = 0x0233CAA4, kGetModePool = 0x0233CAB4, kSetWord4Pool = 0x0233CAC4,
              kGetWord4Pool = 0x0233CAD4;
constexpr u32 kGlobalsBytes = 12;
constexpr u32 kGlobMode = 0x0;  // u32: 1 lets the code-entry scene start; read by the main program
constexpr u32 kGlobWord4 = 0x4; // u32: not read by overlay 6
constexpr u32 kGlobWord8 = 0x8; // u32: no accessor

// The prompt routines' results: a choice prompt's first and second item, and
// the leave code of both prompt kinds.
constexpr u32 kItemFirst = 16, kItemSecond = 17, kPromptLeft = 18;
// The prompt routines' literal words: the main program's cursor routine and text-prompt opener.
constexpr u32 kChoiceCursorPool = 0x0233CDC4, kTextOpenPool = 0x0233CDD4;
// Window kind of message texts.
constexpr u32 kMessageWindow = 28;

// Ov6MenuBlock (the replace menu).
constexpr u32 kMenuBytes = 4;
constexpr u32 kMenuCreatePool = 0x0233CB0C, kMenuFreePool = 0x0233CB38, kMenuStepPool = 0x0233CD3C;
constexpr u32 kMenuState = 0x0; // s32: 0..5
// The two prompts' item tables and fourth words, and the closing message.
constexpr u32 kMenuFirstItemsPool = 0x0233CD40, kMenuFirstWordPool = 0x0233CD44, kMenuSecondItemsPool = 0x0233CD48,
              kMenuSecondWordPool = 0x0233CD4C, kMenuCloseTextPool = 0x0233CD50;
// Overlay 1's saved-index slots of the two prompts.
constexpr u32 kMenuFirstSlot = 6, kMenuSecondSlot = 7;
// The scene controller's list of the record area.
constexpr u32 kMenuListMode = 17;

// Ov6CodeBlock (the code-entry scene).
constexpr u32 kCodeBytes = 0x70;
constexpr u32 kCodeCreatePool = 0x0233CE30, kCodeFreePool = 0x0233CE5C, kCodeStepPool = 0x0233D4CC;
constexpr u32 kCsState = 0x00;       // s32
constexpr u32 kCsRecord = 0x20;      // 32-byte ExchangeRecord decoded from the code
constexpr u32 kCsDialogState = 0x40; // s32: last status of the text-entry dialog (3 confirmed, 2 cancelled)
constexpr u32 kCsCode = 0x44;        // 34 bytes: the entered code
constexpr u32 kCsResult = 0x6C;      // s32: result of the checks, 0..6

// Ov6LinkBlock (the wireless receive scene).
constexpr u32 kLinkBytes = 0x228;
constexpr u32 kLinkCreatePool = 0x0233DD3C, kLinkFreePool = 0x0233DD78, kLinkStepPool = 0x0233E8E0;
constexpr u32 kLsState = 0x000;      // s32
constexpr u32 kLsListState = 0x004;  // s32: sub-state of the list phase, 0..9
constexpr u32 kLsKept = 0x014;       // s32: records kept from the received packets
constexpr u32 kLsSlots = 0x018;      // 16 ExchangeRecords of 32 bytes
constexpr u32 kLsChosen = 0x218;     // s32: the record chosen in the list
constexpr u32 kLsTaken = 0x21C;      // u8: 1 when a record was taken into the game (then the game is saved)
constexpr u32 kLsIdleFrames = 0x220; // s32: idle time-out of the list phase's messages
constexpr u32 kLsSaved = 0x224;      // u8: 1 after a successful save
// Overlay 0's two work-area blocks, released before the scene's own block.
constexpr u32 kReleaseNetworkBlocks = 1;

} // namespace ov06
