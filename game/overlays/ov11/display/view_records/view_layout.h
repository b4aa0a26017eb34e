// The view record of each screen (84 bytes): what the view follows, how it
// moves and shakes, and the screen's scroll origin.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11view {
using namespace ov11;

constexpr u32 kViewSize = 84;
constexpr u32 kVTargetMode = 0x00, kVSlot = 0x04, kVMotion = 0x08, kVSpeed = 0x0C, kVFramesLeft = 0x10,
              kVFramesDone = 0x14, kVCentreX = 0x18, kVCentreY = 0x1C, kVStartX = 0x20, kVStartY = 0x24,
              kVTargetX = 0x28, kVTargetY = 0x2C, kVShake = 0x30, kVShakeAmp = 0x34, kVShakePeriod = 0x38,
              kVShakeCount = 0x3C, kVShakeX = 0x40, kVShakeY = 0x44, kVOriginX = 0x48, kVOriginY = 0x4C,
              kVOriginValid = 0x50;
// Target modes.
constexpr u32 kFollowKind1 = 2, kFollowKind2 = 3, kFollowKind3 = 4, kShareView0 = 5, kFollowFocus = 6;
// Motion modes.
constexpr u32 kSnap = 0, kChase = 1, kGlideBySpeed = 2, kGlideFrames = 3, kGliding = 4;
} // namespace ov11view
