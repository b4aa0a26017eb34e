// Guest record layouts of the display library: the palette buffers and palette
// work records that the palette, fade and OBJ palette-set routines share, and
// the register masks of their frames.
#pragma once

#include "runtime/kit.h"

namespace display {

using Tessarin::s16;
using Tessarin::s32;
using Tessarin::u16;
using Tessarin::u32;
using Tessarin::u8;

using namespace fen::regs;

// A DMA channel word holding this copies with the CPU.
constexpr u32 kNoDmaChannel = 0xFFFFFFFF;

// PaletteBuf: one palette of 15-bit colours in main memory and where it goes.
constexpr u32 kBufKind = 0, kBufCount = 4, kBufDirty = 8, kBufDestination = 12, kBufData = 16;
// Target kinds above the plain copy: the four extended-palette areas, reached
// only while their banks are mapped for the CPU.
constexpr u32 kKindMainBgExt = 1, kKindMainObjExt = 2, kKindSubBgExt = 3, kKindSubObjExt = 4;

// PaletteWork: 8-bit source colours of a run of a buffer and the step routine
// that turns them into the buffer's colours.
constexpr u32 kWorkBuffer = 0, kWorkCount = 4, kWorkPending = 8, kWorkLevel = 10, kWorkColour = 12, kWorkUnused = 16,
              kWorkStep = 20, kWorkArray = 24, kWorkDestination = 28, kWorkPrev = 32, kWorkNext = 36;

// Copies a 4-byte colour record byte by byte: records sit at halfword offsets.
inline void CopyColour(u32* r, u32 to, u32 from) {
    for (u32 i = 0; i < 4; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}

// The two engines' display control registers.
constexpr u32 kDispCntA = 0x04000000, kDispCntB = 0x04001000;

} // namespace display
