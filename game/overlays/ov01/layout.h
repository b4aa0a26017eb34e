// Record layouts and literal words of overlay 1, the local wireless play front layer: the link layer over overlay 0's
// driver commands, the block exchange, the entry points other overlays call and the player-facing screens.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "runtime/kit.h"

namespace ov01 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

// --- The music display panel (panel family E) ---
// Ov1PanelE (648 bytes, heap kind 15): the object of the panel that follows
// overlay 9's track player; each routine reaches its pointer variable
// through a literal word of its own.
constexpr u32 kPanelESize = 648, kPanelHeapKind = 15;
constexpr u32 kPeFrameFlag = 0;    // u8: apply the display settings next frame
constexpr u32 kPeState = 4;        // u32: 0 to 8, family C's states
constexpr u32 kPeWindow = 8;       // s8: grid window, -2 none
constexpr u32 kPeLiveMode = 12;    // u32: display mode as overlay 9 last gave it
constexpr u32 kPeLiveCopy = 16;    // 52 bytes: the player record as overlay 9 last gave it
constexpr u32 kPeLiveChanged = 68; // u8: set with the live copy
constexpr u32 kPeShownMode = 72;   // u32
constexpr u32 kPeShownCopy = 76;   // 52 bytes: the copy the figures show
constexpr u32 kPeRedraw = 128;     // 4 x u8: redraw flags of figures 1 to 4
constexpr u32 kPeHeader = 132;     // 12 bytes: attribute mask shared by figures 1 to 3
constexpr u32 kPeSetSlot = 144;    // u16: resource slot of the figure set
constexpr u32 kPeExtraSlot = 146;  // u16: resource slot of the extra figure
constexpr u32 kPeFigure1 = 148, kPeFigure2 = 272, kPeFigure3 = 396, kPeFigure4 = 520; // 124-byte ObjRecs
constexpr u32 kPeBusy = 644, kPeRedrawRequest = 645, kPeCloseRequest = 646;           // u8
// Fields of an animated display object the panel writes.
constexpr u32 kFigFlags = 2, kFigX = 28, kFigY = 30, kFigWord56 = 56;
constexpr u32 kFigOwnParams = 0x20;    // flag: the object takes its attribute mask from the panel
constexpr u32 kPriorityClear = 0xF3FF; // the mask's priority bits 10 and 11 cleared
constexpr u32 kPeCreatePanelPool = 0x02330584, kPeCreateResTablePool = 0x02330588, kPeFigureSetNamePool = 0x0233058C,
              kPeExtraNamesPool = 0x02330590;
constexpr u32 kPeFreePanelPool = 0x0233063C, kPeFreeResTablePool = 0x02330640;
constexpr u32 kPeResetPanelPool = 0x023306D8, kPeUpdatePanelPool = 0x023309F0, kPeSetupPanelPool = 0x02330AC0,
              kPeLabelPool = 0x02330AC4, kPeGridPool = 0x02330AC8, kPeShowPanelPool = 0x02330D54,
              kPeFramePanelPool = 0x02330DFC;
// kPeLabelPool: the word the set-up hands the grid window's opener in r3
// (its r0 to r2 are 0); kPeGridPool: the grid table it draws.
// Display modes overlay 9 reports: 2 the track list, 3 the paired list.
constexpr u32 kShowTrackList = 2, kShowPairList = 3;
// Figure 3 sits at (136 + word48 / 2, 156).
constexpr u32 kMarkerX = 136, kMarkerY = 156;
// Overlay 9's Ov9Head while overlay 9 is loaded beside overlay 1.
constexpr u32 kOv9HeadAddress = 0x0233D964;
// Overlay 0's glue without translation: a panel was created; its frame flag was applied.
constexpr u32 kGlueCreated = 0x022BE64C, kGlueFrame = 0x022BE618;
constexpr u32 kPanelHostRequest = 16;
constexpr u32 kNoWindow = 0xFE, kNoWindowId = 0xFFFFFFFE;

} // namespace ov01
