// Guest records of the scene mode's driver and its frame: the mode state and
// heaps, the transition requests, the queued script fade request, and the
// fields of the main program's fade channels that the scene mode reads.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11scene {
using namespace ov11;

using namespace fen::regs;

// SceneModeState (32 bytes).
constexpr u32 kModeGroupA = 0x00;           // u8: entry kinds 12..14
constexpr u32 kModeLeaveByStartOnly = 0x01; // u8
constexpr u32 kModeLeaveInputOff = 0x02;    // u8
constexpr u32 kModeLeaveRequest = 0x03;     // u8
constexpr u32 kModeGroupB = 0x04;           // u8
constexpr u32 kModeSpareHalf = 0x06;        // u16
constexpr u32 kModeSceneId = 0x08;          // s16
constexpr u32 kModePrevSceneId = 0x0A;      // s16
constexpr u32 kModeSceneParam = 0x0C;       // u32
constexpr u32 kModeDelay = 0x10;            // s32
constexpr u32 kModeEntryKind = 0x14;        // u32
constexpr u32 kModeFadeArg = 0x18;          // u32
constexpr u32 kModeRequest = 0x1C;          // u32: 0 none, 1-2 restart, 3-8 leave

// Request codes.
constexpr u32 kRequestRestart = 1, kRequestRestart2 = 2, kRequestLeave3 = 3, kRequestLeave4 = 4, kRequestLeave5 = 5,
              kRequestLeave6 = 6, kRequestLeaveInput = 7, kRequestLeave8 = 8;

// SceneHeaps.
constexpr u32 kHeapsReady = 0x00, kHeapsScene = 0x04, kHeapsSub = 0x08;

// SceneTransition.
constexpr u32 kTransRequestA = 0x00, kTransResetMark = 0x01, kTransRequestB = 0x02, kTransRestartB = 0x03,
              kTransCleared = 0x08, kTransArg = 0x0C, kTransScreenKind = 0x10;

// ScriptFadeRequest.
constexpr u32 kFadeReqBusy = 0x01, kFadeReqArg = 0x04, kFadeReqKind = 0x08;

// FadeRec (68 bytes) of the main program.
constexpr u32 kFadeState = 0x04, kFadeStep = 0x10, kFadeLevel = 0x14, kFadeRecSize = 68;
constexpr u32 kDirectionUp = 2; // FadeDirection of a channel heading for +256
} // namespace ov11scene
