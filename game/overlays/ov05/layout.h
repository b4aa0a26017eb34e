// Record layouts of overlay 5, the team exchange: the 12-byte `Ov5Globals`
// block of the header accessors, the direct exchange scene's `Ov5XferBlock`,
// the network scene's `Ov5NetBlock`, and the team packet and team records
// both scenes share. Each work block lives on the game heap (kind 8) and is
// reached through a global pointer word whose address each routine holds in
// a literal word of its own; they read the pointer at each use.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "game/declarations/ov05.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov05 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Ov5Globals.
constexpr u32 kHeadTargetPool = 0x0233CA90, kHeadGlobalsPool = 0x0233CA94;
constexpr u32 kGlobalsBytes = 12;
constexpr u32 kGlobMode = 0x0;  // u32: 0 and 1 are the two roles
constexpr u32 kGlobWord4 = 0x4; // u32: not read by the overlay
constexpr u32 kSetModePool = 0x0233CAA4, kGetModePool = 0x0233CAB4, kSetWord4Pool = 0x0233CAC4;

// The prompt veneers' targets and the overlay's prompt result.
constexpr u32 kCursorGetPool = 0x0233CB64, kTextOpenPool = 0x0233CB74, kTextOpenParamsPool = 0x0233CB80;
constexpr u32 kPromptLeft = 13;

// Ov5XferBlock (the direct exchange scene).
constexpr u32 kXferBytes = 0x1DC;
constexpr u32 kXferCreatePtrPool = 0x0233D420, kXferFreePtrPool = 0x0233D44C, kXferStepPtrPool = 0x0233D9FC;
constexpr u32 kXbState = 0x000;      // s32
constexpr u32 kXbMode = 0x004;       // u32: copy of the mode word
constexpr u32 kXbWindow = 0x008;     // u8: 0xFE after create
constexpr u32 kXbInfoArea = 0x010;   // u32: 32-byte-aligned buffer inside +0x14..+0x53
constexpr u32 kXbPacket = 0x054;     // 336-byte Ov5TeamPacket
constexpr u32 kXbCount = 0x1A0;      // u32
constexpr u32 kXbDescriptor = 0x1A4; // LinkXferDescriptor
constexpr u32 kXbNamePacket = 0x1BC; // 24-byte LinkNamePacket
constexpr u32 kXbRole = 0x1D4;       // u8
constexpr u32 kXbSaveState = 0x1D8;  // u32: 0..4
constexpr u32 kXbInfoAreaRound = 0x33;

// Ov5NetBlock (the network scene). Its size is a literal word.
constexpr u32 kNetBytesPool = 0x0233DB98;
constexpr u32 kNetCreatePtrPool = 0x0233DB9C, kNetFreePtrPool = 0x0233DBD8, kNetStepPtrPool = 0x0233EB00,
              kNetModeMenuPtrPool = 0x0233F928, kNetPromptClearPtrPool = 0x0233F97C,
              kNetListClosePtrPool = 0x0233F9C0, kNetItemTextPtrPool = 0x0233FA68, kNetEntryDrawPtrPool = 0x0233FB40;
constexpr u32 kNbState = 0x000;  // s32
constexpr u32 kNbPrompt = 0x004; // 152-byte choice-prompt set-up record
constexpr u32 kNbPromptBytes = 0x98;
constexpr u32 kNbItemFlagsPtr = 0x064; // u32: address of +0x9C
constexpr u32 kNbItemFlags = 0x09C;    // u8[6]: 3 = item not available
constexpr u32 kNbItemFlagsBytes = 6;
constexpr u32 kNbMessage = 0x2C4;        // u32: 32-byte-aligned message buffer
constexpr u32 kNbOption = 0x2C8;         // u8
constexpr u32 kNbListKind = 0x2CC;       // s32
constexpr u32 kNbCodes = 0x2D0;          // 16 x u64
constexpr u32 kNbTeams = 0x350;          // 16 x Ov5TeamRecord
constexpr u32 kNbSearchResult = 0x17D0;  // s32
constexpr u32 kNbListCount = 0x17D4;     // s32
constexpr u32 kNbSelected = 0x17D8;      // s32: -1 none
constexpr u32 kNbListWindow = 0x17DC;    // s8: -2 none
constexpr u32 kNbListParams = 0x17E0;    // 16 bytes
constexpr u32 kNbPanel = 0x1878;         // u32: panel pointer word
constexpr u32 kNbSaveState = 0x187C;     // u32: 0..4
constexpr u32 kNbCodePassed = 0x1880;    // u8
constexpr u32 kNbIdle = 0x1884;          // s32
constexpr u32 kNbAfterShutdown = 0x1888; // u32
constexpr u32 kNbMinBytes = 0x188C;
constexpr u32 kNbMessageRound = 0xC1;

// Ov5TeamRecord.
constexpr u32 kTeamRecordBytes = 0x148;
constexpr u32 kTrLanguage = 0x00; // s8
constexpr u32 kTrValue = 0x01;    // u8
constexpr u32 kTrName = 0x02;     // 20 bytes
constexpr u32 kTrNameBytes = 20;

// The network flag queries and the mode-1 menu.
constexpr u32 kQueryFlagAddress = 0x022BCCF4, kQueryFlagBAddress = 0x022BD338;
constexpr u32 kModeMenuSlot = 4;
constexpr u32 kModeMenuTablePool = 0x0233F92C, kModeMenuEPool = 0x0233F930, kModeMenuFPool = 0x0233F934,
              kModeMenuCPool = 0x0233F938;
constexpr u32 kItemUnavailable = 3;
} // namespace ov05
