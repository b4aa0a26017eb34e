// Record layouts of the game variables and their neighbours, shared by the
// variables library's routines: the 16-byte game-variable descriptor and the
// reference record, the bit-stream record, the kind picture descriptor, the
// progress block and the register masks of the routines' frames.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace gamevars {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// GameVarDescriptor: 16 bytes per id, global ids from their table's start,
// local ids (0x400 and up) from the local table's.
constexpr u32 kDescKind = 0;   // s16, 0 to 9; any other value acts as 0
constexpr u32 kDescOffset = 4; // s16: byte offset in the global area, or 4-byte slot index from the context
constexpr u32 kDescBit = 6;    // s16: kind 1, bit number of element 0
constexpr u32 kDescCount = 8;  // s16: element count
constexpr u32 kDescStart = 10; // s16: start value
constexpr u32 kDescSize = 16;
constexpr u32 kFirstLocalId = 0x400;
constexpr u32 kGlobalAreaBytes = 1024;
// GameVarRefRecord: the descriptor's and the variable's addresses.
constexpr u32 kRefDesc = 0, kRefAddress = 4, kRefSize = 8;

// Variable kinds.
constexpr u32 kKindNone = 0, kKindBit = 1, kKindU8 = 2, kKindU8b = 3, kKindS8 = 4, kKindU16 = 5, kKindS16 = 6,
              kKindWord = 7, kKindWordB = 8, kKindComputed = 9;

// BitStream: 16 bytes, usually on the caller's stack.
constexpr u32 kStreamCur = 0;      // u32: the buffer byte the next bit goes into or comes from
constexpr u32 kStreamEnd = 4;      // u32: one past the buffer; no routine checks it
constexpr u32 kStreamBitIndex = 8; // u32: 0 to 7, the next bit of the byte at cur
constexpr u32 kStreamBitCount = 12;
constexpr u32 kStreamSize = 16;

// ProgressBlock: reached through a global word that holds its address.
constexpr u32 kProgressFlags = 0;    // u32: bit 3 an id marked, bit 11 the value at +60 set
constexpr u32 kProgressValue60 = 60; // s32, capped
constexpr u32 kProgressArrayA = 68;  // u32[37]
constexpr u32 kProgressArrayB = 216; // u32[37]
constexpr u32 kProgressArrayC = 364; // u32[17]
constexpr u32 kProgressMarked = 432; // u32[44]: one bit per id
constexpr u32 kProgressWord608 = 608;
constexpr u32 kProgressDescending = 612; // s32[5]
constexpr u32 kProgressOthers = 632;     // area of other modules
constexpr u32 kProgressFlagMarked = 0x8, kProgressFlagValue60 = 0x800;

// KindPictureDesc: which picture of which kind a picture window shows, and where.
constexpr u32 kPicKind = 0;         // s16, 0 = no picture
constexpr u32 kPicVariant = 2;      // s8, 0 to 19; -2 = none
constexpr u32 kPicPlace = 3;        // u8: place table row last applied
constexpr u32 kPicX = 4, kPicY = 8; // s32, tiles
constexpr u32 kPicMirrored = 12, kPicHasMirrored = 13, kPicDrawMirrored = 14, kPicVariantFallback = 15;
constexpr u32 kPicNoVariant = 0xFE;

} // namespace gamevars
