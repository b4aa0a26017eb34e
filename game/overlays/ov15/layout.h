// Record layouts of overlay 15, the amount screen: the 0xEC-byte state block
// `Ov15State` (taken from the heap by the head, its address in the overlay's
// state-pointer word), the number entry embedded in it, the process steps of
// the update routine and the fourteen menu states.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov15.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"
#include "game/main/base/heap/kinds.h"

namespace ov15 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using windows::kNoWindowWord;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Window ids are signed bytes; -2 is "no window".
// Bit 7 of the entry window's id marks a window whose closing has started.
constexpr u32 kClosingMark = 0x80, kWindowIdBits = 0x1F;

// Ov15State: 0xEC bytes.
constexpr u32 kStStep = 0x00;          // u32: process step of the update routine
constexpr u32 kStMenuState = 0x04;     // u32: menu state 0..13
constexpr u32 kStFollowOn = 0x08;      // u32: entered once the text box is idle
constexpr u32 kStAmount = 0x0C;        // s32: the last accepted transfer
constexpr u32 kStCleared = 0x10;       // u32: cleared at creation
constexpr u32 kStEntry = 0x54;         // NumEntry of the amount entry
constexpr u32 kStTextBox = 0x80;       // s8
constexpr u32 kStPictureWindow = 0x81; // s8: kind G
constexpr u32 kStAmountsWindow = 0x82; // s8: kind H
constexpr u32 kStMenu = 0x83;          // s8: kind B
constexpr u32 kStParams = 0x88;        // TextParamBlock of every print
constexpr u32 kStDirection = 0xD8;     // u8: 1 towards the stored word, 0 towards the slot word
constexpr u32 kStDescriptor = 0xDC;    // 16 bytes shown by the kind-G window
constexpr u32 kStateBytes = 0xEC;

// TextParamBlock words the screen sets.
using text::kParamNameCodes, text::kParamValues, text::kParamSpeaker;

// NumEntry (44 bytes), as the screen fills it.
constexpr u32 kEntryValue = 0x00, kEntryUpper = 0x04, kEntryLower = 0x08, kEntryBound = 0x0C, kEntryDigits = 0x10,
              kEntryWindow = 0x14, kEntryX = 0x20, kEntryY = 0x24;
constexpr u32 kStEntryWindow = kStEntry + kEntryWindow; // s8 kind-I window id with the closing mark

// Process steps of the update routine.
constexpr u32 kStepStart = 0, kStepMenu = 1, kStepClosingText = 2, kStepLeave = 3, kStepEnded = 4,
              kStepCloseWindows = 5;
constexpr u32 kProcRunning = 1, kProcEnd = 4;

// Menu states.
constexpr u32 kMenuOpening = 0, kMenuPrompt = 1, kMenuChoose = 2, kMenuBack = 3, kMenuLeave = 4,
              kMenuEntryCancelled = 5, kMenuFinished = 6, kMenuToStoredAsk = 7, kMenuToStoredEntry = 8,
              kMenuToStoredDone = 9, kMenuToSlotAsk = 10, kMenuToSlotEntry = 11, kMenuToSlotDone = 12,
              kMenuChosen = 13;
constexpr u32 kMenuUpdateDone = 3; // what the menu's step reports in the finished state

// What NumEntryUpdate reports.
constexpr u32 kEntryChanged = 1, kEntryLeft = 2, kEntryAccepted = 3;

} // namespace ov15
