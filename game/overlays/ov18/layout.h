// Record layouts of overlay 18, the member record screen: the screen's
// 0x3C4-byte state block `Ov18State` (taken from the heap by the head, its
// address in the overlay's state-pointer word), its main states and
// sub-states, and the 76 steps of the step table.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov18.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov18 {
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Window ids are signed bytes; -2 is "no window".

// Ov18State: 0x3C4 bytes.
constexpr u32 kStWindowIds = 0x00;       // s8[16]: slot n's window (slot 7 has none)
constexpr u32 kStFirstMessage = 0x10;    // u8: 1 until step 0's message was chosen once
constexpr u32 kStParams = 0x14;          // TextParamBlock of the message box
constexpr u32 kStDescriptor = 0x64;      // 16 bytes shown by slot 1's kind-G window
constexpr u32 kStMain = 0x74;            // u32: main state
constexpr u32 kStStep = 0x78;            // u32: current step, index into the step table
constexpr u32 kStSub = 0x7C;             // u32: sub-state
constexpr u32 kStNextStep = 0x80;        // u32
constexpr u32 kStPrinted = 0x84;         // u32: text id in the message boxes, -1 none
constexpr u32 kStWindowMask = 0x88;      // u32: bit n wants slot n (bits 0..16)
constexpr u32 kStCandidateCursor = 0x8C; // s16
constexpr u32 kStMember = 0x38C;         // s16: the chosen roster member, -1 none
constexpr u32 kStListTable = 0x3A0;      // u32: entry table of slot 10's list, 0 = the entry at +0x3A6
constexpr u32 kStListCount = 0x3A4;      // s16
constexpr u32 kStListEntry = 0x3A6;      // 8 bytes: the single entry slot 10's list shows
constexpr u32 kStateBytes = 0x3C4;

// Main states and sub-states.
constexpr u32 kMainRunning = 0, kMainClosing = 1, kMainLeaving = 2, kMainFinished = 3;
constexpr u32 kSubPoll = 0, kSubBuild = 1, kSubWait = 2, kSubFinished = 3;

constexpr u32 kStepCount = 76;

} // namespace ov18
