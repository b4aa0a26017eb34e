// The actor records of the scene's three actor managers as the control,
// motion, probe, class-entry and group routines use them: the fields of
// each kind's record, the kind-1 manager block's current actor, and the
// kind-1 record's control block.
#pragma once

#include "game/overlays/ov11/actors/actor_records/actor_layout.h"
#include "game/overlays/ov11/layout.h"

namespace ov11::actors {

// One actor kind's record, as the actor managers lay it out.
using KindLayout = ActorKind;
inline constexpr const KindLayout& kKind1 = kActorKind1;
inline constexpr const KindLayout& kKind2 = kActorKind2;
inline constexpr const KindLayout& kKind3 = kActorKind3;

// Kind-1 record fields of its own.
constexpr u32 kK1LookId = 0x0A, kK1LayerParam = 0x124, kK1Control = 0x12C, kK1MoveMode = 0x14C,
              kK1FollowerIndex = 0x150, kK1AreaCheckHeld = 0x152, kK1CurrentArea = 0x154, kK1AppliedFacing = 0x175,
              kK1AnimVariant = 0x176, kK1AnimMode = 0x178, kK1AnimTimer = 0x17C, kK1EffectAnchor = 0x188;
constexpr u32 kK2LayerParam = 0x128;

// Boxes: x0, y0, x1, y1 words; a pair is x then y.
constexpr u32 kX0 = 0x0, kY0 = 0x4, kX1 = 0x8, kY1 = 0xC;

// Flag bits beside the actor managers' own (actor_records/actor_layout.h).
constexpr u32 kFlagHook = 0x20, kFlagFront = 0x2000, kFlagHookBit = 0x01000000;

// ControlBlock: 32 bytes at kK1Control.
constexpr u32 kCbState = 0x00, kCbMode = 0x04, kCbKey1 = 0x08, kCbSpare = 0x0C, kCbPendingMotion = 0x10,
              kCbPendingX = 0x14, kCbPendingY = 0x18, kCbPendingFlag = 0x1C;

// Kind-1 manager block: the current actor as the actor managers' layout gives it.
constexpr u32 kBlockCurrentIndex = kA1CurrentIndex, kBlockCurrentRecord = kA1CurrentRecord;

// Slot scans count with a signed halfword.
inline u32 NextSlot(u32 i) { return fen::Sext16(i + 1); }
inline bool Below(u32 i, u32 n) { return static_cast<s32>(i) < static_cast<s32>(n); }

// Map cells are 8 pixels: 0x800 in 1/256 pixel.
constexpr u32 kCellUnits = 0x800;

} // namespace ov11::actors
