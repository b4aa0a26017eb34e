// The console library's loaders into palette RAM, OAM, OBJ VRAM and the
// background screen and character areas, by CPU for small blocks and on the
// graphics DMA channel otherwise, and the background base-address getters.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

namespace {
using display::kNoDmaChannel;
using display::kDispCntA;
using Tessarin::u32;

constexpr u32 kBg2Cnt = 0x0400000C, kBg3Cnt = 0x0400000E;
constexpr u32 kBgVramA = 0x06000000, kBgVramB = 0x06200000;
// Up to these sizes a CPU copy is cheaper than setting up a DMA.
constexpr u32 kCpuMax16 = 28, kCpuMax32 = 48;
// GxDmaChannel is +4 of the graphics block; loaders without a pool word of
// their own known here read the block through SysGxInit's.
constexpr u32 kGxBlockPool = 0x020761AC;

inline u32 GxDmaChannel(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + 4); }

// Screen and character base rules of the two engines.
inline u32 ScreenBase(u32* r, u32 bgcnt) {
    return kBgVramA | ((fen::Ld32(r, kDispCntA) >> 11) & 0x70000) | (fen::Ld16(r, bgcnt) & 0x1F00) << 3;
}
inline u32 SubScreenBase(u32* r, u32 bgcnt) { return kBgVramB + ((fen::Ld16(r, bgcnt) & 0x1F00) << 3); }
inline u32 CharBase(u32* r, u32 bgcnt) {
    return kBgVramA + ((fen::Ld32(r, kDispCntA) >> 8) & 0x70000) + ((fen::Ld16(r, bgcnt) & 0x3C) << 12);
}
inline u32 SubCharBase(u32* r, u32 bgcnt) { return kBgVramB + ((fen::Ld16(r, bgcnt) & 0x3C) << 12); }
inline u32 BitmapBase(u32* r, u32 bgcnt) { return kBgVramA + (((fen::Ld16(r, bgcnt) >> 8) & 0x1F) << 14); }
inline bool Bitmap(u32* r, u32 bgcnt) { return fen::Ld16(r, bgcnt) & 0x80; }
inline u32 BgMode(u32* r) { return fen::Ld32(r, kDispCntA) & 7; }
} // namespace

// Copy rule A: halfwords by CPU up to 28 bytes or without a channel, else DMA.
#define LOAD16(channelPool)                                 \
    r[3] = GxDmaChannel(r, channelPool);                    \
    if (r[3] == kNoDmaChannel || r[6] <= kCpuMax16) {       \
        r[0] = r[4], r[1] = r[5], r[2] = r[6];              \
        FEN_CALL(SysCpuCopy16);                             \
    } else {                                                \
        r[0] = r[3], r[1] = r[4], r[2] = r[5], r[3] = r[6]; \
        FEN_CALL(SysDmaCopy16);                             \
    }
// Copy rule B: words by CPU up to 48 bytes or without a channel, else DMA.
#define LOAD32(channelPool)                                 \
    r[3] = GxDmaChannel(r, channelPool);                    \
    if (r[3] == kNoDmaChannel || r[6] <= kCpuMax32) {       \
        r[0] = r[4], r[1] = r[5], r[2] = r[6];              \
        FEN_CALL(SysCpuCopy32);                             \
    } else {                                                \
        r[0] = r[3], r[1] = r[4], r[2] = r[5], r[3] = r[6]; \
        FEN_CALL(SysDmaCopy32);                             \
    }
// Address of the main BG0 screen data.
FEN_FUNC(SysBg0ScrBase) {
    FEN_CYCLES(8);
    r[0] = ScreenBase(r, fen::Ld32(r, 0x02077418));
    FEN_RETURN_LR();
}
// Address of the sub BG0 screen data.
FEN_FUNC(SysSubBg0ScrBase) {
    FEN_CYCLES(8);
    r[0] = SubScreenBase(r, fen::Ld32(r, 0x02077438));
    FEN_RETURN_LR();
}
// Address of the main BG1 screen data.
FEN_FUNC(SysBg1ScrBase) {
    FEN_CYCLES(8);
    r[0] = ScreenBase(r, fen::Ld32(r, 0x0207746C));
    FEN_RETURN_LR();
}
// Address of the sub BG1 screen data.
FEN_FUNC(SysSubBg1ScrBase) {
    FEN_CYCLES(8);
    r[0] = SubScreenBase(r, fen::Ld32(r, 0x0207748C));
    FEN_RETURN_LR();
}
// Address of the main BG2 screen data, by BG mode: text and affine
// backgrounds by the screen rule, a bitmap by its own, the large bitmap at
// the start of BG VRAM, none in mode 7.
FEN_FUNC(SysBg2ScrBase) {
    FEN_CYCLES(10);
    const u32 mode = BgMode(r);
    if (mode <= 4)
        r[0] = ScreenBase(r, kBg2Cnt);
    else if (mode == 5)
        r[0] = Bitmap(r, kBg2Cnt) ? BitmapBase(r, kBg2Cnt) : ScreenBase(r, kBg2Cnt);
    else if (mode == 6)
        r[0] = kBgVramA;
    else
        r[0] = 0;
    FEN_RETURN_LR();
}

// Address of the main BG3 screen data, by BG mode.
FEN_FUNC(SysBg3ScrBase) {
    FEN_CYCLES(10);
    const u32 mode = BgMode(r);
    if (mode <= 2)
        r[0] = ScreenBase(r, kBg3Cnt);
    else if (mode <= 5)
        r[0] = Bitmap(r, kBg3Cnt) ? BitmapBase(r, kBg3Cnt) : ScreenBase(r, kBg3Cnt);
    else
        r[0] = 0;
    FEN_RETURN_LR();
}

// Address of the main BG0 character data.
FEN_FUNC(SysBg0CharBase) {
    FEN_CYCLES(8);
    r[0] = CharBase(r, fen::Ld32(r, 0x020775C8));
    FEN_RETURN_LR();
}

// Address of the sub BG0 character data.
FEN_FUNC(SysSubBg0CharBase) {
    FEN_CYCLES(8);
    r[0] = SubCharBase(r, fen::Ld32(r, 0x020775E8));
    FEN_RETURN_LR();
}

// Address of the main BG1 character data.
FEN_FUNC(SysBg1CharBase) {
    FEN_CYCLES(8);
    r[0] = CharBase(r, fen::Ld32(r, 0x0207761C));
    FEN_RETURN_LR();
}

// Address of the sub BG1 character data.
FEN_FUNC(SysSubBg1CharBase) {
    FEN_CYCLES(8);
    r[0] = SubCharBase(r, fen::Ld32(r, 0x0207763C));
    FEN_RETURN_LR();
}

// Address of the main BG2 character data; none for a bitmap (modes 5-7).
FEN_FUNC(SysBg2CharBase) {
    FEN_CYCLES(10);
    r[0] = BgMode(r) >= 5 && Bitmap(r, kBg2Cnt) ? 0 : CharBase(r, kBg2Cnt);
    FEN_RETURN_LR();
}

// Address of the main BG3 character data; none in modes 6-7 or for a bitmap.
FEN_FUNC(SysBg3CharBase) {
    FEN_CYCLES(10);
    const u32 mode = BgMode(r);
    r[0] = mode >= 6 || (mode >= 3 && Bitmap(r, kBg3Cnt)) ? 0 : CharBase(r, kBg3Cnt);
    FEN_RETURN_LR();
}
// Copies a block into the BgPal area at byte offset r1.
FEN_FUNC(SysLoadBgPal) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = 0x05000000 + r[1], r[6] = r[2];
    LOAD16(0x02077D48);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the SubBgPal area at byte offset r1.
FEN_FUNC(SysLoadSubBgPal) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = 0x05000400 + r[1], r[6] = r[2];
    LOAD16(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the ObjPal area at byte offset r1.
FEN_FUNC(SysLoadObjPal) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = 0x05000200 + r[1], r[6] = r[2];
    LOAD16(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the SubObjPal area at byte offset r1.
FEN_FUNC(SysLoadSubObjPal) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = 0x05000600 + r[1], r[6] = r[2];
    LOAD16(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the Oam area at byte offset r1.
FEN_FUNC(SysLoadOam) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = 0x07000000 + r[1], r[6] = r[2];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the SubOam area at byte offset r1.
FEN_FUNC(SysLoadSubOam) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = 0x07000400 + r[1], r[6] = r[2];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the ObjChar area at byte offset r1.
FEN_FUNC(SysLoadObjChar) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = 0x06400000 + r[1], r[6] = r[2];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the SubObjChar area at byte offset r1.
FEN_FUNC(SysLoadSubObjChar) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = 0x06600000 + r[1], r[6] = r[2];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the SubBg0Scr area at byte offset r1.
FEN_FUNC(SysLoadSubBg0Scr) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysSubBg0ScrBase);
    r[5] = r[0] + r[5];
    LOAD16(0x0207800C);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the Bg1Scr area at byte offset r1.
FEN_FUNC(SysLoadBg1Scr) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysBg1ScrBase);
    r[5] = r[0] + r[5];
    LOAD16(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the SubBg1Scr area at byte offset r1.
FEN_FUNC(SysLoadSubBg1Scr) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysSubBg1ScrBase);
    r[5] = r[0] + r[5];
    LOAD16(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the Bg2Scr area at byte offset r1.
FEN_FUNC(SysLoadBg2Scr) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysBg2ScrBase);
    r[5] = r[0] + r[5];
    LOAD16(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the Bg3Scr area at byte offset r1.
FEN_FUNC(SysLoadBg3Scr) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysBg3ScrBase);
    r[5] = r[0] + r[5];
    LOAD16(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the Bg0Char area at byte offset r1.
FEN_FUNC(SysLoadBg0Char) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysBg0CharBase);
    r[5] = r[0] + r[5];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the SubBg0Char area at byte offset r1.
FEN_FUNC(SysLoadSubBg0Char) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysSubBg0CharBase);
    r[5] = r[0] + r[5];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the Bg1Char area at byte offset r1.
FEN_FUNC(SysLoadBg1Char) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysBg1CharBase);
    r[5] = r[0] + r[5];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the SubBg1Char area at byte offset r1.
FEN_FUNC(SysLoadSubBg1Char) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysSubBg1CharBase);
    r[5] = r[0] + r[5];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the Bg2Char area at byte offset r1.
FEN_FUNC(SysLoadBg2Char) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysBg2CharBase);
    r[5] = r[0] + r[5];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}

// Copies a block into the Bg3Char area at byte offset r1.
FEN_FUNC(SysLoadBg3Char) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysBg3CharBase);
    r[5] = r[0] + r[5];
    LOAD32(kGxBlockPool);
    FEN_POP_RETURN(0x70u);
}
