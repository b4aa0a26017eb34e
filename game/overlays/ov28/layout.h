// Record layouts of overlay 28, the scrolling-text screen: the work block
// `Ov28Block` (taken from the heap by the start routine, its address in the
// overlay's work pointer word), its two line scrollers `Ov28Scroller`, the
// scrollers' states and the update machine's states.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov28.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov28 {
using windows::kNoWindow;
using windows::kNoWindowWord;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Window ids are signed bytes; -2 is "no window".

// Ov28Block (its size is a pool word of the start routine; not cleared).
constexpr u32 kBkState = 0x000;     // u32: update state
constexpr u32 kBkNotice = 0x008;    // u8: 1 once the last line's result went to the script
constexpr u32 kBkWindowIds = 0x009; // s8[20]: the line windows, -2 free
constexpr u32 kBkScroller0 = 0x020; // Ov28Scroller of screen 0
constexpr u32 kBkScroller1 = 0x43C; // Ov28Scroller of screen 1
constexpr u32 kBkLines = 0x858;     // char[64] per text line; line 0 is the title
constexpr u32 kLineWindowSlots = 20, kLineBytes = 64;

// Ov28Scroller (1052 bytes).
constexpr u32 kScState = 0;      // u32: 0..4
constexpr u32 kScPosition = 4;   // s32: 16.16 fixed point; the scroll row is its integer part
constexpr u32 kScLastRow = 8;    // s32: the row at which the scroller last drew or cleared a band
constexpr u32 kScScreen = 12;    // u32: 0 or 1
constexpr u32 kScTitle = 16;     // u32: title sub-state of the update machine
constexpr u32 kScBlankRows = 20; // u32: bands cleared after the last line
constexpr u32 kScTextId = 24;    // u16: the next line's text id
constexpr u32 kScText = 26;      // char[]: the line being written

// Scroller states.
constexpr u32 kScrollWriteLine = 0, kScrollToNextBand = 1, kScrollClearBand = 2, kScrollTail = 3, kScrollFinished = 4;

// Update states.
constexpr u32 kUpTitle = 0, kUpPass = 1, kUpScrolling = 2, kUpWaitTaken = 3, kUpReportTitle = 4, kUpStart = 5,
              kUpEnd = 6;
constexpr u32 kProcRunning = 1, kProcEnd = 4;

// What the screen hands the script, in turn.
constexpr u32 kResultStarted = 0, kResultTitleShown = 1, kResultLastLine = 2, kResultEnded = 0;

// The line-range table's rows (first and last text id of a mode) and the
// speed table's words (16.16 pixels a frame), by mode.
constexpr u32 kRangeRowBytes = 12, kSpeedBytes = 4;

// BG map sizes in tiles, and the window tiles a screen has before its
// counter starts again.
constexpr u32 kMapTiles = 32, kScreenRows = 24, kBandRows = 2, kScreenTileLimit = 768;
constexpr u32 kLineX = 16, kScrollX = 0xFFFFFFFC; // lines at x 16, the maps scrolled 4 pixels left

// Signed division and remainder by 2^n, rounding toward zero as the game's
// code computes them.
inline u32 DivPow2(u32 v, u32 n) { return fen::DivPow2(v, n); }
inline u32 RemPow2(u32 v, u32 n) { return v - fen::Lsl(fen::DivPow2(v, n), n); }
inline u32 Row(u32 position) { return fen::Asr(position, 16); }

} // namespace ov28
