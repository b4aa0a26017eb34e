// Record layouts of the picture backdrop tasks: the task's global block and
// the object of the backdrop whose picture is handed to its start routine.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11pictures {
using namespace ov11;

// The start routine's pool words: the task's descriptor and its global block,
// through which the other routines of the task reach the block too.
constexpr u32 kParamDescriptorPool = 0x0230DB90, kParamBlockPool = 0x0230DB94;

// Global block.
constexpr u32 kBlockLayer = 0x0;       // the MapLayer, 0 when none
constexpr u32 kBlockObject = 0x4;      // the object, 0 when none
constexpr u32 kBlockStartRecord = 0x8; // the picture record handed to the start routine

// ParamPictureBackdrop object: 24 bytes.
constexpr u32 kPpDrawn = 0x00;   // u8
constexpr u32 kPpState = 0x04;   // u32
constexpr u32 kPpShown = 0x08;   // the picture record shown
constexpr u32 kPpBusy = 0x0C;    // u8
constexpr u32 kPpPending = 0x10; // the picture record to show next, 0 none
constexpr u32 kPpClose = 0x14;   // u8
constexpr u32 kPpSize = 0x18;

// Picture record: the two files of the picture (0 = no such file).
constexpr u32 kPictureFirstFile = 0x0, kPictureSecondFile = 0x4;
} // namespace ov11pictures
