// Record layouts of the scene mode's actor managers: the three actor kinds'
// records (one script context and one scene sprite each), the kind-1 manager
// block with the party entries and the leader's trail, and the trigger areas.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11 {

// The fields every actor kind has, at its own offsets; 0 where a kind lacks one
// (only `layerParam` of kind 3).
struct ActorKind {
    u32 slots, size;
    u32 index, id, active, layer, layerGroup, group;
    u32 size2, halfSize, startFacing, startPos, boundMin, boundMax;
    u32 script, layerParam, flags, facing, box, depth;
    u32 animChanged, anim, pendingEffect, pendingEffectId, sprite;
};

// clang-format off
inline constexpr ActorKind kActorKind1{24, 0x250, 0x00, 0x02, 0x04, 0x06, 0x08, 0x09,
                                       0x0C, 0x14, 0x1C, 0x20, 0x28, 0x30,
                                       0x38, 0x124, 0x128, 0x15A, 0x15C, 0x16C,
                                       0x174, 0x180, 0x182, 0x184, 0x18C};
inline constexpr ActorKind kActorKind2{16, 0x218, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0D,
                                       0x10, 0x18, 0x20, 0x24, 0x2C, 0x34,
                                       0x3C, 0x128, 0x12C, 0x130, 0x134, 0x144,
                                       0x14C, 0x14E, 0x150, 0x152, 0x154};
inline constexpr ActorKind kActorKind3{16, 0x214, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0D,
                                       0x10, 0x18, 0x20, 0x24, 0x2C, 0x34,
                                       0x3C, 0, 0x128, 0x12C, 0x130, 0x140,
                                       0x148, 0x14A, 0x14C, 0x14E, 0x150};
// clang-format on
inline constexpr const ActorKind& ActorKindOf(int kind) {
    return kind == 1 ? kActorKind1 : kind == 2 ? kActorKind2 : kActorKind3;
}

// Kind-1 fields the other kinds lack.
constexpr u32 kA1LookId = 0x0A;            // s16
constexpr u32 kA1Control = 0x12C;          // ControlBlock, 32 bytes; its first word is the state
constexpr u32 kA1MoveMode = 0x14C;         // u32
constexpr u32 kA1FollowerIndex = 0x150;    // s16
constexpr u32 kA1AreaCheckHeld = 0x152;    // u8
constexpr u32 kA1CurrentArea = 0x154;      // s16
constexpr u32 kA1ControlSuspended = 0x156; // u8
constexpr u32 kA1RandomPhase = 0x158;      // u16
constexpr u32 kA1AppliedFacing = 0x175;    // s8
constexpr u32 kA1AnimVariant = 0x176;      // u16
constexpr u32 kA1AnimMode = 0x178;         // u16
constexpr u32 kA1AnimTimer = 0x17C;        // s32

// Kind-1 manager block (0x330 bytes): word 0 of the kind-1 global; word 1 is
// the record table.
constexpr u32 kA1BlockSize = 0x330, kA1TableSize = 0x3780;
constexpr u32 kPartyEntries = 3, kPartyEntrySize = 12;
constexpr u32 kPartySpeed = 0, kPartyDistance = 4, kPartyCursor = 8;
constexpr u32 kTrailHead = 0x24;
constexpr u32 kTrailRing = 0x28, kTrailNodes = 64, kTrailNodeSize = 12;
constexpr u32 kTrailStep = 0, kTrailX = 4, kTrailY = 8;
constexpr u32 kA1CurrentIndex = 0x328;  // s16
constexpr u32 kA1CurrentRecord = 0x32C; // u32

// AreaRecord: 32 bytes, 32 slots.
constexpr u32 kAreaSlots = 32, kAreaSize = 0x20;
constexpr u32 kAreaIndex = 0x00, kAreaId = 0x02, kAreaLayer = 0x04, kAreaLayerGroup = 0x06, kAreaLayerParam = 0x08,
              kAreaFlags = 0x0C, kAreaBox = 0x10;

// Flag bits of an actor's or area's flag word.
constexpr u32 kFlagInput = 0x1, kFlagParty = 0x2, kFlagMapA = 0x40, kFlagMapB = 0x80, kFlagKind1 = 0x100,
              kFlagKind2 = 0x200, kFlagAreas = 0x400, kFlagEnterReport = 0x800, kFlagBlocks = 0x1000;

constexpr u32 kActorHeap = 6;
constexpr u32 kNoId = 0xFFFF;
} // namespace ov11
