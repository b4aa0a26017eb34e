// Record layouts of overlay 25, the exchange screen: the `Ov25Work` block its
// routines share. Each routine reaches the block through a pool word of its
// own that holds the address of the one pointer word, and reads the block's
// address at each use. The block is made, filled and freed by the screen's
// starter, which has no translation here.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov25.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov25 {
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

inline u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }


// Ov25Work.
constexpr u32 kWState = 0x000;       // s32: 0..32
constexpr u32 kWNext = 0x004;        // s32: the state the message wait and states 30, 31 enter
constexpr u32 kWCount = 0x008;       // s32: frames of states 30 and 31
constexpr u32 kWChosen = 0x00C;      // {s16 id, u16 second value}: the pair the list hands over
constexpr u32 kWChosenId = 0x00C;    // s16
constexpr u32 kWChosenValue = 0x00E; // u16
constexpr u32 kWLastChoice = 0x014;  // s32: the main menu's last value other than 1
constexpr u32 kWVariant = 0x020;     // s32: its low byte, signed, is the panel's variant
constexpr u32 kWResult = 0x024;      // s32: 6 exchanged, 7 or 8 after it
constexpr u32 kWParams = 0x028;      // TextParamBlock of the messages
constexpr u32 kWDetail = 0x078;      // 64 bytes: the detail window's line
constexpr u32 kWDetailBytes = 64;
constexpr u32 kWNewName = 0x0B8;      // 128 bytes: the new record's name
constexpr u32 kWBox = 0x138;          // s8: text box
constexpr u32 kWPanel = 0x139;        // s8: kind-G panel
constexpr u32 kWMenu = 0x13A;         // s8: kind-B menu
constexpr u32 kWDetailWindow = 0x13B; // s8: kind-E detail window
constexpr u32 kWCloseWindow = 0x13C;  // s8: the kind-H window state 30 closes
constexpr u32 kWSideWindow = 0x13D;   // s8: the kind-H window beside the menus
constexpr u32 kWPanelDesc = 0x140;    // Rec16 of the panel

// Fields of the message parameters.
constexpr u32 kPWord0 = kWParams + text::kParamNameCodes;   // +0x28
constexpr u32 kPRef0 = kWParams + text::kParamRefCodes;     // +0x38
constexpr u32 kPRef1 = kWParams + text::kParamRefCodes + 4; // +0x3C
constexpr u32 kPValue0 = kWParams + text::kParamValues;     // +0x4C
constexpr u32 kPValue1 = kWParams + text::kParamValues + 4; // +0x50
constexpr u32 kPString0 = kWParams + text::kParamStrings;   // +0x60

constexpr u32 kPrice = 150; // taken from the balance by the exchange
constexpr u32 kPanelPicture = 0xB2;
// States the routines name.
constexpr u32 kStateEnd = 4, kStateMessageWait = 27, kStateListGone = 31, kStateClosing = 32;
constexpr u32 kEndCode = 3;

} // namespace ov25
