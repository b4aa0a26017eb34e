// Record layouts of overlay 23, the storage screen: the 600-byte `Ov23Work`
// block every routine shares. Each routine reaches the block through a pool
// word of its own that holds the address of the one pointer word, and reads
// the block's address at each use.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov23.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "game/main/state/layout.h"
#include "game/main/state/records.h"
#include "runtime/kit.h"

namespace ov23 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

inline u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

constexpr u32 kWorkBytes = 600;
constexpr u32 kSpeakerPanel = 115; // parameter word 0 of every message: the panel's speaker

// Ov23Work.
constexpr u32 kWMode = 0;           // u32: 1 shows no messages and skips the confirmations
constexpr u32 kWEntered = 4;        // u32: 0 entered by the script, 255 with process parameters
constexpr u32 kWState = 8;          // u32: state of the dialogue machine, 0..46
constexpr u32 kWNext = 12;          // u32: state after the current message, wait or settle
constexpr u32 kWSettle = 16;        // u32: settle counter of states 41 and 42
constexpr u32 kWWait = 20;          // u32: wait counter of state 44
constexpr u32 kWRec = 24;           // 6 bytes: the record in hand, GameRec layout
constexpr u32 kWRecFlags = 24;      // u8
constexpr u32 kWRecValue = 26;      // u16
constexpr u32 kWRecId = 28;         // s16
constexpr u32 kWHeldIndex = 32;     // u32: held record in hand, 0..49, read as s16
constexpr u32 kWStoredIndex = 36;   // s16: stored entry in hand, 0..999
constexpr u32 kWLastChoice = 40;    // u32: last main-menu value other than 1
constexpr u32 kW44 = 44, kW48 = 48; // u32: cleared at start
constexpr u32 kWPanelVariant = 136; // u8: byte +2 of the panel's descriptor
constexpr u32 kWPhase = 140;        // u32: phase of the update, 0..3
constexpr u32 kWAttributes = 144;   // 5 x u8: item attributes, 3 = refused
constexpr u32 kWBox = 149;          // s8: text box
constexpr u32 kWPanel = 150;        // s8: kind-G panel
constexpr u32 kWList = 151;         // s8: list menu of the held records
constexpr u32 kWView = 152;         // s8: the stored list's view
constexpr u32 kWMenu = 153;         // s8: kind-B menu
constexpr u32 kWDesc = 154;         // s8: kind-E description window
constexpr u32 kWParams = 156;       // TextParamBlock of the messages
constexpr u32 kWDescLine = 236;     // 64 bytes: the formatted description line
constexpr u32 kWDescLineBytes = 64;
constexpr u32 kWName = 300;        // name text of the record in hand
constexpr u32 kWPanelDesc = 428;   // Rec16 of the panel
constexpr u32 kWParamFlags = 444;  // u32: ProcParamGet's flag word
constexpr u32 kWParamBlock = 448;  // 152 bytes: the process parameters
constexpr u32 kWEndRoutine = 580;  // u32: parameter +132, routine to call at the end
constexpr u32 kWEndArgument = 584; // u32: parameter +136, its argument
constexpr u32 kAttributeCount = 5;
constexpr u32 kRefused = 3; // attribute byte of an item that cannot be taken
constexpr u32 kCallsEndRoutine = 0x100;

// Fields of the message parameters (`kWParams` + TextParamBlock offsets).
constexpr u32 kPWord0 = kWParams + text::kParamNameCodes;   // +156
constexpr u32 kPRef0 = kWParams + text::kParamRefCodes;     // +172
constexpr u32 kPRef2 = kWParams + text::kParamRefCodes + 8; // +180
constexpr u32 kPValue0 = kWParams + text::kParamValues;     // +192
constexpr u32 kPValue2 = kWParams + text::kParamValues + 8; // +200
constexpr u32 kPString0 = kWParams + text::kParamStrings;   // +212
constexpr u32 kPSpeaker = kWParams + text::kParamSpeaker;   // +232

// Phases of the update.
constexpr u32 kPhaseFirst = 0, kPhaseRun = 1, kPhaseClose = 2, kPhaseEnd = 3;
// States the routines name.
constexpr u32 kStateOpen = 0, kStatePrompt = 1, kStateLeave = 4, kStateHeldList = 15, kStateStoredView = 26,
              kStateMainMenu = 35, kStateQuiet = 36, kStateSettleView = 41, kStateSettle = 42, kStateWait = 44,
              kStateClosed = 46;
constexpr u32 kLeaveCode = 3; // a handler's code that closes the screen

// GameRec and the stored list.
using gamestate::kGameRecOwner, gamestate::kGameRecValue, gamestate::kGameRecId, gamestate::kGameRecBytes;
using gamestate::kArrayRecords, gamestate::kStoreSlots;

} // namespace ov23
