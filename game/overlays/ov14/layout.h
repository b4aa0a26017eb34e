// Record layouts of overlay 14, the picture quiz: the screen's state block
// `Ov14State` (taken from the heap by the head, its address in the overlay's
// state-pointer word), its twelve window slots and their mask bits, and the
// 34 screen states of the handler table.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov14.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov14 {
using windows::kNoWindow;
using windows::kNoWindowWord;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Window ids are signed bytes; -2 is "no window", and routines handed an id
// get it sign-extended.

// Ov14State (the head's size word; the fields reach +0x38D3).
constexpr u32 kStWindowIds = 0x000;       // s8[12]: the window of each slot
constexpr u32 kStScoreMenuHeader = 0x00C; // 16 bytes: header record of slot 0's menu
constexpr u32 kStParams = 0x0A4;          // TextParamBlock of the messages
constexpr u32 kStSlot2Descriptor = 0x0F4; // 16-byte descriptor of slot 2's window
constexpr u32 kStOuterPhase = 0x104;      // u32: 0 running, 1 closing, 2 posting, 3 done
constexpr u32 kStState = 0x108;           // u32: screen state 0..33
constexpr u32 kStInnerPhase = 0x10C;      // u32: 0 handler, 1 windows, 2 message wait, 3 switch now
constexpr u32 kStNextState = 0x110;       // u32
constexpr u32 kStShownText = 0x114;       // s32: text id in the text box, -1 none
constexpr u32 kStWindowMask = 0x118;      // u32: bits 0..9 slots 0..9, bit 30 slot 10, bit 31 slot 11
constexpr u32 kStMode = 0x11C;            // u32: 2 best-score list only, 0 and 1 the quiz
constexpr u32 kStResultCode = 0x3890;     // u32: 0..7, posted to the script host at the end
constexpr u32 kStateBytesAtLeast = 0x38D4;

constexpr u32 kSlotCount = 12;
constexpr u32 kStateCount = 34;

} // namespace ov14
