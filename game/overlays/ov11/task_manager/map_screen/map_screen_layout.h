// Record layouts of the scene mode's map screen: the three-word root global
// and the MapScreen record that its commands, queries and frame routines share.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11mapscreen {
using namespace ov11;

// The root global is reached through the view-position query's pool word.
constexpr u32 kRootPool = 0x0230F288;

// MapScreenRoot: three words.
constexpr u32 kRootViewMode = 0x0; // s32: requested view mode
constexpr u32 kRootLayer = 0x4;    // the map layer, 0 when none
constexpr u32 kRootScreen = 0x8;   // the MapScreen record, 0 when none

inline u32 Screen(u32* r) { return fen::Ld32(r, fen::Ld32(r, kRootPool) + kRootScreen); }

// MapScreen.
constexpr u32 kMsMapId = 0x002;                       // s16, -1 none
constexpr u32 kMsPage = 0x004;                        // s8
constexpr u32 kMsLayerPrepared = 0x006;               // u8
constexpr u32 kMsState = 0x008;                       // s32: step state 0..9
constexpr u32 kMsActive = 0x00C;                      // u8: activity flag
constexpr u32 kMsViewMode = 0x02C;                    // s32: applied view mode
constexpr u32 kMsLocation = 0x030;                    // s16
constexpr u32 kMsMoveMode = 0x034;                    // s32
constexpr u32 kMsSpeed = 0x038;                       // s32
constexpr u32 kMsGlideFrames = 0x03C;                 // s32
constexpr u32 kMsPosX = 0x040, kMsPosY = 0x044;       // s32, 1/256 pixel
constexpr u32 kMsTargetX = 0x048, kMsTargetY = 0x04C; // s32, 1/256 pixel
constexpr u32 kMsFigure = 0x534;                      // display object
constexpr u32 kMsMarkerTemplate = 0x5F8;              // display object
constexpr u32 kMsPageAnimLoaded = 0x6BC;              // u8
constexpr u32 kMsPageAnim = 0x6C0;                    // display object
constexpr u32 kMsPendingPage = 0xF999;                // s8, -1 none
constexpr u32 kMsPendingAnimated = 0xF99A;            // u8
constexpr u32 kMsJumpKey = 0xF99C;                    // s16, -1 none
constexpr u32 kMsGlideKey = 0xF99E;                   // s16, -1 none
constexpr u32 kMsGlideMode = 0xF9A0;                  // s32
constexpr u32 kMsGlideSpeed = 0xF9A4;                 // s32
constexpr u32 kMsGlideCount = 0xF9A8;                 // s32
constexpr u32 kMsForcedPending = 0xF9AC;              // u8
constexpr u32 kMsForcedLevels = 0xF9B0;               // 310 x s32
constexpr u32 kMsHighlightPending = 0xFE88;           // u8
constexpr u32 kMsHighlightKey = 0xFE8A;               // s16
constexpr u32 kMsTextPending = 0xFE8C;                // u8
constexpr u32 kMsTextId = 0xFE8E;                     // s16
constexpr u32 kMsTextCleared = 0xFE90;                // u8
constexpr u32 kMsCloseRequest = 0xFF90;               // u8
constexpr u32 kMsMinSize = 0xFF91;

// The last step state: the screen has faded out and may be freed.
constexpr u32 kMsStateClosed = 9;
} // namespace ov11mapscreen
