// Record layouts of overlay 22, the trading screen: the `Ov22Work` block the
// start routine takes from the heap and every routine shares (each reaches
// its pointer word through a pool word of its own), and the pick list's
// anchor and `Ov22PickBlock`, one of each per copy of the pick-list module.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov22.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "game/main/state/layout.h"
#include "game/main/state/records.h"
#include "runtime/kit.h"

namespace ov22 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

constexpr u32 kNoWindowS = 0xFFFFFFFE; // the same read back sign-extended
inline u32 S8(u32* r, u32 a) { return fen::LdS8(r, a); }
inline s32 S(u32 v) { return static_cast<s32>(v); }

// Ov22Work (0x1F0 bytes, not cleared).
constexpr u32 kWkMode = 0x00;        // u32: 0 or 1; row of the text tables and the pick-list copy
constexpr u32 kWkState = 0x04;       // u32: outer state of the update, 0..3
constexpr u32 kWkCopyA = 0x08;       // u8: non-zero = pick-list copy A and the 8-entry table
constexpr u32 kWkTakeFlag = 0x09;    // u8: 1 while taking, 0 while selling; read by nothing
constexpr u32 kWkFrames = 0x0C;      // u32: frame counter of sub-state 48
constexpr u32 kWkSubState = 0x10;    // u32: 0..48
constexpr u32 kWkNext = 0x14;        // u32: sub-state after the text or sub-state 48
constexpr u32 kWkWorth = 0x1C;       // s32: worth of the item record
constexpr u32 kWkMarkedCount = 0x20; // s32: marked stored entries
constexpr u32 kWkRecordCount = 0x24; // s32: records counted or marked
constexpr u32 kWkWorthSum = 0x28;    // s32: summed worth of those
constexpr u32 kWkItem = 0x2C;        // GameRec being traded: flags, owner, count, id
constexpr u32 kWkItemCount = 0x2E;   // u16
constexpr u32 kWkItemId = 0x30;      // s16
constexpr u32 kWkStoredA = 0x32;     // u8: stored entry taken, copy A
constexpr u32 kWkStoredB = 0x33;     // u8: the same, copy B
constexpr u32 kWkRecordIndex = 0x34; // s32: held record sold (read as s16)
constexpr u32 kWkLastItem = 0x38;    // u32: the main menu's last item but 1
constexpr u32 kWkZeroA = 0x3C, kWkZeroB = 0x40;
constexpr u32 kWkGameState = 0x44;   // u32: the GameState address
constexpr u32 kWkTextBox = 0x48;     // s8
constexpr u32 kWkPanelG = 0x49;      // s8: kind-G window
constexpr u32 kWkPickMenu = 0x4A;    // s8: the pick list's kind-D menu
constexpr u32 kWkRecordMenu = 0x4B;  // s8: the record list's menu
constexpr u32 kWkQuestion = 0x4C;    // s8: the current kind-B menu
constexpr u32 kWkDetail = 0x4D;      // s8: kind-E detail window
constexpr u32 kWkParams = 0x50;      // TextParamBlock of every print
constexpr u32 kWkDetailText = 0xA0;  // 64 bytes
constexpr u32 kWkItemName = 0xE0;    // 256 bytes
constexpr u32 kWkDescriptor = 0x1E0; // Rec16 of the kind-G window
constexpr u32 kWorkBytes = 0x1F0;
constexpr u32 kDetailTextBytes = 64;
// Fields of the parameter block the set-ups fill.
constexpr u32 kWkParamWord = kWkParams;                        // word +0
constexpr u32 kWkParamRef0 = kWkParams + text::kParamRefCodes; // +0x60
constexpr u32 kWkParamRef1 = kWkParamRef0 + 4, kWkParamRef2 = kWkParamRef0 + 8;
constexpr u32 kWkParamValue0 = kWkParams + text::kParamValues; // +0x74
constexpr u32 kWkParamValue1 = kWkParamValue0 + 4, kWkParamValue2 = kWkParamValue0 + 8;
constexpr u32 kWkParamString0 = kWkParams + text::kParamStrings; // +0x88
constexpr u32 kWkParamSpeaker = kWkParams + text::kParamSpeaker; // +0x9C

// GameRec fields the screen reads directly.
constexpr u32 kRecUsed = 1;
using gamestate::kGameRecFlags, gamestate::kGameRecOwner, gamestate::kGameRecValue, gamestate::kGameRecId,
    gamestate::kGameRecBytes;
using gamestate::kArrayRecords;
// Stored pair {u16 id, u16 second value}.
constexpr u32 kPairId = 0, kPairValue = 2;

// Ov22PickAnchor (8 bytes per copy).
constexpr u32 kAnChoice = 0; // u16
constexpr u32 kAnBlock = 4;  // u32
// Ov22PickBlock: the header is the kind-D menu's parameter record; the
// per-entry arrays sit where the copy's size puts them.
constexpr u32 kPbInitialLine = 0, kPbWord4 = 4, kPbHalf8 = 8, kPbWord12 = 12;
constexpr u32 kPbMenu = 152;  // s8
constexpr u32 kPbCount = 156; // s32: entries listed
constexpr u32 kPbLines = 160; // {u32 name, s32 index} per entry, then {0, -1}
constexpr u32 kLineBytes = 8, kNameBytes = 80;

} // namespace ov22
