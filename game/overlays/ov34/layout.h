// Record layouts of overlay 34, the small mode: its fixed state block
// `Ov34State`, the channel-0 fade request record, and the two menus' slots
// and work blocks. Every routine reaches these through words of its own
// literal pool; the blocks lie in the overlay's data.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov34.h"
#include "game/main/base/heap/kinds.h"
#include "runtime/kit.h"

namespace ov34 {
using memalloc::kWorkHeapKind;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Ov34State: 16 bytes.
constexpr u32 kStResult = 0x00;    // u32: the mode's result, 0 while none
constexpr u32 kStCountdown = 0x04; // s32: passes left to hold the screen (mode 3)
constexpr u32 kStMode = 0x08;      // u32: the mode parameter
constexpr u32 kStPhase = 0x0C;     // u32: 0 waiting to start, 1 fading in, 2 ending
constexpr u32 kPhaseWaiting = 0, kPhaseFadingIn = 1, kPhaseEnding = 2;

// The modes the parameter selects.
constexpr u32 kModeBlank = 1, kModePictures = 2, kModeHold = 3, kModeVeneer = 4, kModeMenuA = 11, kModeMenuB = 13;
constexpr u32 kModeLast = 13;
constexpr s32 kHoldPasses = 120;
constexpr u32 kFadeFrames = 30;

// The display-settings levels the frame routine and the fade channels write:
// words 0 and 1, one per engine.
constexpr u32 kLevelBright = 0x100, kLevelDark = 0xFFFFFF00;

// Ov34FadeRequest: the channel-0 request record.
constexpr u32 kFrCycle = 0x00;       // u8: drive both channels to the extremes
constexpr u32 kFrBusy = 0x01;        // u8
constexpr u32 kFrFrames = 0x04;      // u32: frames of the pending request
constexpr u32 kFrKind = 0x08;        // u32: 0 none, 1 kind A, 2 kind B mode 1, 3 kind B mode 2
constexpr u32 kFrCycleFrames = 0x0C; // u32
// A fade record of the main program's fade service.
constexpr u32 kFadeLevel = 0x14; // s16: the level the channel applies

// Ov34MenuSlot: one per menu; Ov34MenuWork: 8 bytes from the heap.
constexpr u32 kSlotWork = 0x0, kSlotAction = 0x4;
constexpr u32 kWorkMenu = 0x0, kWorkTextBox = 0x1, kWorkStep = 0x4, kWorkBytes = 8;
constexpr u32 kMenuParamAreaBytes = 152;

} // namespace ov34
