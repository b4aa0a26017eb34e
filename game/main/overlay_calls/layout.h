// Record layouts and call helpers shared by the routines that serve overlay
// code: the register masks of their frames and the call of an overlay routine
// known only by its address.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "runtime/kit.h"

namespace ovcalls {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// The first routine of overlay 11, 29 or 34, whichever is loaded.
constexpr u32 kSceneHead = 0x022DC240;
// Overlay routines the program reaches only by address; no translation exists.
constexpr u32 kSideRoutine = 0x022BE0C8;
constexpr u32 kSmallRoutine = 0x022E82CC;

// LayerAnimWork: three layer entries of 32 bytes, the resource table, presets.
constexpr u32 kLayerEntrySize = 32;
constexpr u32 kWorkTable = 0x58;
constexpr u32 kWorkOrderPreset = 0x660, kWorkBlendPreset = 0x662, kWorkOrderFlag = 0x664;
// LayerAnimScreen (layer entries 0 and 1)
constexpr u32 kScreenBlocks = 0x04, kScreenMap = 0x08, kScreenPaletteB = 0x0C, kScreenPaletteA = 0x10,
              kScreenFrameParams = 0x16;
// LayerAnimTable: 16 slots of 96 bytes, then count, rover and the init byte.
constexpr u32 kSlotSize = 0x60, kSlotCount = 16;
constexpr u32 kTableCount = 0x600, kTableRover = 0x602, kTableInit = 0x604;
// LayerAnimSlot
constexpr u32 kSlotKeep = 0x40, kSlotState = 0x41, kSlotPack = 0x44, kSlotEntry = 0x48, kSlotRefs = 0x4C,
              kSlotData = 0x50, kSlotSizeWord = 0x54, kSlotSheet = 0x58, kSlotPlain = 0x5C;
constexpr u32 kSlotLoaded = 2;
} // namespace ovcalls

// A BL to overlay code at a fixed address: the registry runs the translation
// of the overlay loaded there, else the interpreter runs what is there.
#define OVCALLS_CALL_AT(address, nth) FEN_CALL_AT_NTH(address, nth)
