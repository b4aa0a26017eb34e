// Guest layouts of the scene sprites: the sprite record embedded in its
// owner, the sprite manager's span tables and slot pools, and the register
// masks of the sprite routines' frames.
#pragma once

#include "game/declarations/ov10.h"
#include "game/overlays/ov11/layout.h"

namespace ov11sprite {
using namespace ov11;
using fen::s8;

using namespace fen::regs;

// SceneSprite (196 bytes, inside its owner's record).
constexpr u32 kSprAttr = 0x00;      // six halfwords h0..h5
constexpr u32 kSprRec = 0x0C;       // the embedded object record
constexpr u32 kSprRecFlags = 0x0C;  // record halfword +0
constexpr u32 kSprRecFlags2 = 0x0E; // record halfword +2
constexpr u32 kSprRecX = 0x28;      // record halfword +0x1C
constexpr u32 kSprRecY = 0x2A;      // record halfword +0x1E
constexpr u32 kSprRecDepth = 0x44;  // record halfword +0x38
constexpr u32 kSprRes = 0x88;       // s16 resource index, 0 none
constexpr u32 kSprRequest = 0x8A;   // the request triple: kind byte, units, slots
constexpr u32 kSprUnitsWanted = 0x8C;
constexpr u32 kSprSlotsWanted = 0x8E;
constexpr u32 kSprFlags = 0x90;     // u16
constexpr u32 kSprFirstUnit = 0x92; // s16, -1 none
constexpr u32 kSprUnits = 0x94;
constexpr u32 kSprFirstSlot = 0x96; // s16 pool index, -1 none
constexpr u32 kSprSlotId = 0x98;    // s8
constexpr u32 kSprSlots = 0x9A;
constexpr u32 kSprFxState = 0x9C; // s16, -1 idle
constexpr u32 kSprFxId = 0x9E;    // s16, 0 none
constexpr u32 kSprFxByte = 0xA0;
constexpr u32 kSprFxHandle = 0xA2; // s16, -1 none
constexpr u32 kSprFxAnchor = 0xA4; // u8
constexpr u32 kSprDepthBase = 0xA8;
constexpr u32 kSprSpeed = 0xAC;
constexpr u32 kSprStepAcc = 0xAE;
constexpr u32 kSprBlink = 0xB0;
constexpr u32 kSprBlinkShown = 0xB2;
constexpr u32 kSprBlinkHidden = 0xB4;
constexpr u32 kSprRestart = 0xB6;
constexpr u32 kSprWorldX = 0xB8;
constexpr u32 kSprWorldY = 0xBC;
constexpr u32 kSprPlaced = 0xC0; // -1 after set-up and animation starts, 0 after placement
constexpr u32 kSprSize = 0xC4;

// Sprite flags.
constexpr u32 kFlagDepth8 = 0x0001, kFlagNoSecond56 = 0x0002, kFlagDepth56 = 0x0004, kFlagTemplate2 = 0x0008,
              kFlagTemplate1 = 0x0010, kFlagBlink = 0x0020, kFlagShadowBit = 0x0040, kFlagNotPlaced = 0x0080,
              kFlagShadow = 0x0100, kFlagEffect = 0x0200, kFlagNoClip = 0x0400, kFlagScreenPos = 0x0800,
              kFlagOwnDepth = 0x2000, kFlagClone = 0x4000, kFlagKindB = 0x8000;

// SceneSpriteManager (0x380 bytes): two span tables, their entries, two slot pools.
constexpr u32 kMgrSize = 0x380, kMgrKind = 6;
constexpr u32 kMgrSpansA = 0x000, kMgrSpansB = 0x010, kMgrEntriesA = 0x020, kMgrEntriesB = 0x120, kMgrSlotsA = 0x1A0,
              kMgrSlotsB = 0x2F0;
constexpr u32 kSlotsA = 28, kSlotsB = 12, kFirstIdA = 4;
constexpr u32 kUnitsA = 0x2C0, kUnitsB = 0x7C, kSpanCapA = 32, kSpanCapB = 16;
// GfxSpanTable (16 bytes).
constexpr u32 kTabEntries = 0, kTabUsed = 4, kTabCapacity = 8, kTabFirst = 12, kTabCount = 14;
// GfxSpan (8 bytes).
constexpr u32 kSpanState = 0, kSpanFirst = 4, kSpanCount = 6, kSpanSize = 8;
constexpr u32 kSpanFree = 0, kSpanTaken = 3;
// GfxSlot (12 bytes).
constexpr u32 kSlotState = 0, kSlotId = 4, kSlotOwner = 8, kSlotSize = 12;
constexpr u32 kSlotFree = 0, kSlotRunHead = 1, kSlotRunTail = 2;

constexpr u32 kNone = 0xFFFFFFFF;

inline bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }
} // namespace ov11sprite

// A call into another overlay inside a helper of a routine (which returns fen::Flow).
#define SPRITE_HELPER_CALL_OVERLAY(callee) FEN_CALL_OVERLAY(callee)
