// Staged loads into VRAM the CPU cannot reach while it serves the display:
// begin takes a use's banks back into the LCDC view and notes where its data
// lies there, the caller copies, end waits for the graphics DMA and gives the
// banks back to their use.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

namespace {
using display::kNoDmaChannel;
using Tessarin::u32;

// GxDmaChannel (+4 of the graphics block) through SysGxInit's pool word: the
// routines' own pool words for it are not known here.
constexpr u32 kGxBlockPool = 0x020761AC;
inline u32 GxDmaChannel(u32* r) { return fen::Ld32(r, fen::Ld32(r, kGxBlockPool) + 4); }
constexpr u32 kBankE = 0x10, kBankF = 0x20, kBankG = 0x40;
constexpr u32 kCpuMax32 = 48;
} // namespace

// The end sequence: the graphics DMA finishes before the banks leave the
// LCDC view, then the use's setter maps them back.
#define STAGED_END(setter, banksField)               \
    r[0] = GxDmaChannel(r);                          \
    if (r[0] != kNoDmaChannel) FEN_CALL(SysDmaWait); \
    r[0] = fen::Ld32(r, r[4] + (banksField));        \
    FEN_CALL(setter)

// An asynchronous copy on the graphics channel, or a CPU copy without one.
#define STAGED_COPY_ASYNC(src, dst, size, nthSysCpuCopy32, nthSysDmaCopy32Async) \
    r[3] = GxDmaChannel(r);                                                      \
    if (r[3] == kNoDmaChannel) {                                                 \
        r[0] = (src), r[1] = (dst), r[2] = (size);                               \
        FEN_CALL_NTH(SysCpuCopy32, nthSysCpuCopy32);                             \
    } else {                                                                     \
        fen::OutArg(r, 0, 0);                                                    \
        fen::OutArg(r, 1, 0);                                                    \
        r[0] = r[3], r[1] = (src), r[2] = (dst), r[3] = (size);                  \
        FEN_CALL_NTH(SysDmaCopy32Async, nthSysDmaCopy32Async);                   \
    }

// Main BG extended palettes: bank E holds slots 0-3, F (alone or with G)
// starts at slot 0, G alone holds slots 2-3.
FEN_FUNC(SysBgExtPalBeginLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    FEN_CALL(SysVramResetBgExtPal);
    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, 0x02078460);
    fen::St32(r, r[4] + 20, r[0]);
    if (r[0] == kBankE) {
        fen::St32(r, r[4] + 16, fen::Ld32(r, 0x02078464));
        fen::St32(r, r[4] + 12, 0);
    } else if (r[0] == kBankF || r[0] == (kBankF | kBankG)) {
        fen::St32(r, r[4] + 16, fen::Ld32(r, 0x0207846C));
        fen::St32(r, r[4] + 12, 0);
    } else if (r[0] == kBankG) {
        fen::St32(r, r[4] + 16, fen::Ld32(r, 0x02078468));
        fen::St32(r, r[4] + 12, 0x4000);
    }
    FEN_POP_RETURN(1u << 4);
}

FEN_FUNC(SysBgExtPalEndLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x020784B4);
    STAGED_END(SysVramSetBgExtPal, 20);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + 20, 0);
    fen::St32(r, r[4] + 16, 0);
    fen::St32(r, r[4] + 12, 0);
    FEN_POP_RETURN(1u << 4);
}

// Main OBJ extended palettes in bank F or G.
FEN_FUNC(SysObjExtPalBeginLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    FEN_CALL(SysVramResetObjExtPal);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, 0x020784F4);
    fen::St32(r, r[4] + 8, r[0]);
    if (r[0] == kBankF)
        fen::St32(r, r[4] + 4, fen::Ld32(r, 0x020784FC));
    else if (r[0] == kBankG)
        fen::St32(r, r[4] + 4, fen::Ld32(r, 0x020784F8));
    FEN_POP_RETURN(1u << 4);
}

FEN_FUNC(SysObjExtPalEndLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x02078540);
    STAGED_END(SysVramSetObjExtPal, 8);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + 8, 0);
    fen::St32(r, r[4] + 4, 0);
    FEN_POP_RETURN(1u << 4);
}

// Sub BG extended palettes.
FEN_FUNC(SysSubBgExtPalBeginLoad) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 14);
    FEN_CALL(SysVramResetSubBgExtPal);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, 0x02078558), r[0]);
    FEN_POP_RETURN(0);
}

FEN_FUNC(SysSubBgExtPalEndLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x02078598);
    STAGED_END(SysVramSetSubBgExtPal, 0);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(1u << 4);
}

// Sub OBJ extended palettes.
FEN_FUNC(SysSubObjExtPalBeginLoad) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 14);
    FEN_CALL(SysVramResetSubObjExtPal);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, 0x020785B0) + 24, r[0]);
    FEN_POP_RETURN(0);
}

FEN_FUNC(SysSubObjExtPalEndLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x020785F0);
    STAGED_END(SysVramSetSubObjExtPal, 24);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + 24, 0);
    FEN_POP_RETURN(1u << 4);
}

// Texture images: where the banks lie in the LCDC view, in one run or two.
FEN_FUNC(SysTexBeginLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    FEN_CALL(SysVramResetTex);
    FEN_CYCLES(14);
    r[4] = fen::Ld32(r, 0x0207864C);
    const u32 entry = r[0] * 6; // the bank mask indexes the game's table as it stands
    fen::St32(r, r[4] + 20, r[0]);
    fen::St32(r, r[4] + 4, fen::Ld16(r, fen::Ld32(r, 0x02078640) + entry) << 12);
    fen::St32(r, r[4] + 24, fen::Ld16(r, fen::Ld32(r, 0x02078644) + entry) << 12);
    fen::St32(r, r[4] + 28, fen::Ld16(r, fen::Ld32(r, 0x02078648) + entry) << 12);
    FEN_POP_RETURN(1u << 4);
}

// Copies a block of texture slot space; a block across the end of the first
// run is split, its first part copied at once.
FEN_FUNC(SysTexLoad) {
    FEN_CYCLES(10);
    fen::Push(r, 0x3F0u | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, 0x02078788);
    const u32 first = fen::Ld32(r, r[7] + 4), second = fen::Ld32(r, r[7] + 24), split = fen::Ld32(r, r[7] + 28);
    r[8] = first, r[9] = second;
    if (second == 0 || r[5] + r[6] < split) {
        STAGED_COPY_ASYNC(r[4], r[8] + r[5], r[6], 1, 1);
    } else if (r[5] >= split) {
        STAGED_COPY_ASYNC(r[4], r[9] + (r[5] - split), r[6], 3, 2);
    } else {
        r[7] = split - r[5]; // bytes before the split
        r[3] = GxDmaChannel(r);
        if (r[3] == kNoDmaChannel || r[7] <= kCpuMax32) {
            r[0] = r[4], r[1] = r[8] + r[5], r[2] = r[7];
            FEN_CALL_NTH(SysCpuCopy32, 2);
        } else {
            r[0] = r[3], r[1] = r[4], r[2] = r[8] + r[5], r[3] = r[7];
            FEN_CALL(SysDmaCopy32);
        }
        FEN_CYCLES(4);
        STAGED_COPY_ASYNC(r[4] + r[7], r[9], r[6] - r[7], 4, 3);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x3F0u);
}

FEN_FUNC(SysTexEndLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x020787D8);
    STAGED_END(SysVramSetTex, 20);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + 28, 0);
    fen::St32(r, r[4] + 24, 0);
    fen::St32(r, r[4] + 4, 0);
    fen::St32(r, r[4] + 20, 0);
    FEN_POP_RETURN(1u << 4);
}

// Texture palettes: one LCDC address per bank set of E-G.
FEN_FUNC(SysTexPalBeginLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    FEN_CALL(SysVramResetTexPal);
    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, 0x02078808);
    fen::St32(r, r[4] + 12, r[0]);
    fen::St32(r, r[4] + 8, fen::Ld16(r, fen::Ld32(r, 0x0207880C) + fen::Lsl(fen::Lsr(r[0], 4), 1)) << 12);
    FEN_POP_RETURN(1u << 4);
}

FEN_FUNC(SysTexPalLoad) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    STAGED_COPY_ASYNC(r[4], fen::Ld32(r, fen::Ld32(r, 0x02078878) + 8) + r[5], r[6], 1, 1);
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x70u);
}

FEN_FUNC(SysTexPalEndLoad) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x020788BC);
    STAGED_END(SysVramSetTexPal, 12);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + 12, 0);
    fen::St32(r, r[4] + 8, 0);
    FEN_POP_RETURN(1u << 4);
}
