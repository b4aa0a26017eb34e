// The game's display start-up and modes: powers and clears the graphics
// hardware, loads the standard set-up of both 2D engines and the 3D engine,
// and switches between it, a released display and a mode's own set-up.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

namespace {
using display::kDispCntA;
using Tessarin::u32;

constexpr u32 kBgCntA = 0x04000008, kBgCntB = 0x04001008;
constexpr u32 kScrollA = 0x04000010, kScrollB = 0x04001010;
constexpr u32 kWindowsB = 0x04001040;
constexpr u32 kDisp3d = 0x04000060, kAlphaTestRef = 0x04000340;
constexpr u32 kBgCntKeep = 0x43; // priority and mosaic bits survive the control writes
constexpr u32 kMosaic = 0x40;
constexpr u32 kReleased = 0xFF;

inline void Or32(u32* r, u32 a, u32 v) { fen::St32(r, a, fen::Ld32(r, a) | v); }
inline void And32(u32* r, u32 a, u32 v) { fen::St32(r, a, fen::Ld32(r, a) & v); }
inline void SetBgControl(u32* r, u32 a, u32 v) { fen::St16(r, a, (fen::Ld16(r, a) & kBgCntKeep) | v); }
inline void SetBgPriority(u32* r, u32 a, u32 p) { fen::St16(r, a, (fen::Ld16(r, a) & ~3u) | p); }
inline void ClearWindowRects(u32* r, u32 win0h) {
    fen::St16(r, win0h + 0, 0);
    fen::St16(r, win0h + 4, 0);
    fen::St16(r, win0h + 2, 0);
    fen::St16(r, win0h + 6, 0);
}
inline void Disp3dEnable(u32* r, u32 bit) {
    // The acknowledge bits 12 and 13 are written as 0 so that no flag clears.
    fen::St16(r, kDisp3d, (fen::Ld16(r, kDisp3d) & ~(0x3000u | bit)) | bit);
}
} // namespace

// Once at start-up: power, clear every VRAM bank, OAM and palette, load the
// standard set-up with both screens fully white, and switch the screens on.
FEN_FUNC(DisplayStartup) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 14);
    fen::St8(r, fen::Ld32(r, 0x02008EAC), kReleased);
    fen::St32(r, fen::Ld32(r, 0x02008EB0), 3);
    FEN_CALL(SysGxInit);
    FEN_CYCLES(6);
    const u32 powcnt = fen::Ld32(r, 0x02008EB4);
    fen::St16(r, powcnt, (fen::Ld16(r, powcnt) & fen::Ld32(r, 0x02008EB8)) | 0x020E);
    FEN_CALL(SysGx3DInit);
    FEN_CALL(SysGx3DFlushFifo);
    FEN_CALL(SysDispOff);
    FEN_CYCLES(4);
    And32(r, fen::Ld32(r, 0x02008EBC), ~0x10000u);
    FEN_CALL(DispVramUnmapAll);

    r[0] = fen::Ld32(r, 0x02008EC0);
    FEN_CALL(SysVramAddLcdc);
    r[0] = 0, r[1] = 0x06800000, r[2] = 0xA4000;
    FEN_CALL_NTH(SysCpuFillFast32, 1);
    FEN_CALL(SysVramDisableLcdc);
    r[0] = 0xC0, r[1] = 0x07000000, r[2] = 0x400;
    FEN_CALL_NTH(SysCpuFillFast32, 2);
    r[0] = 0, r[1] = 0x05000000, r[2] = 0x400;
    FEN_CALL_NTH(SysCpuFillFast32, 3);
    r[0] = 0xC0, r[1] = fen::Ld32(r, 0x02008EC4), r[2] = 0x400;
    FEN_CALL_NTH(SysCpuFillFast32, 4);
    r[0] = 0, r[1] = fen::Ld32(r, 0x02008EC8), r[2] = 0x400;
    FEN_CALL_NTH(SysCpuFillFast32, 5);

    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, 0x02008ECC);
    fen::St32(r, r[4] + 4, 0x100);
    fen::St32(r, r[4] + 8, 0x100);
    FEN_CALL(Display2DInit);
    FEN_CYCLES(6);
    fen::St32(r, r[4], 0);
    fen::St32(r, r[4] + 4, 0x100);
    fen::St32(r, r[4] + 8, 0x100);
    FEN_CALL(Display2DApply);
    do {
        FEN_CYCLES(4);
        r[0] = 1;
        FEN_CALL(SysPmSwitchRequest);
    } while (r[0] == 0);
    FEN_POP_RETURN(1u << 4);
}

// Takes every VRAM bank from its use (the LCDC set stays).
FEN_FUNC(DispVramUnmapAll) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 14);
    FEN_CALL(SysVramDisableBg);
    FEN_CALL(SysVramDisableObj);
    FEN_CALL(SysVramDisableBgExtPal);
    FEN_CALL(SysVramDisableObjExtPal);
    FEN_CALL(SysVramDisableTex);
    FEN_CALL(SysVramDisableTexPal);
    FEN_CALL(SysVramDisableSubBg);
    FEN_CALL(SysVramDisableSubObj);
    FEN_CALL(SysVramDisableSubBgExtPal);
    FEN_POP_RETURN(0);
}

// The game's standard set-up of both 2D engines and the 3D engine, and the
// defaults of its settings tables.
FEN_FUNC(Display2DInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[fen::SP] -= 8;
    r[0] = 0x01;
    FEN_CALL(SysVramSetBg);
    r[0] = 0x02;
    FEN_CALL(SysVramSetObj);
    r[0] = 0x10;
    FEN_CALL(SysVramSetBgExtPal);
    r[0] = 0x40;
    FEN_CALL(SysVramSetObjExtPal);
    r[0] = 0x08;
    FEN_CALL(SysVramSetTex);
    r[0] = 0x20;
    FEN_CALL(SysVramSetTexPal);
    r[0] = 1, r[1] = 1, r[2] = 1;
    FEN_CALL(SysDispSetGraphicsMode);

    FEN_CYCLES(30);
    Or32(r, kDispCntA, 0x1F00);
    And32(r, kDispCntA, 0xC7FFFFFF);
    And32(r, kDispCntA, 0xF8FFFFFF);
    r[4] = fen::Ld32(r, 0x02009B78) + 0x208; // BG3 control
    SetBgControl(r, kBgCntA + 2, 0x1B80);
    SetBgControl(r, kBgCntA + 4, 0x5C10);
    SetBgControl(r, kBgCntA + 6, r[4]);
    And32(r, kDispCntA, ~0xE000u);
    And32(r, kDispCntA, ~0x800000u);
    r[0] = 0x1C, r[1] = 0;
    FEN_CALL(DispWin0InsideSet);
    r[0] = 0x1C, r[1] = 0;
    FEN_CALL(DispWin1InsideSet);
    r[0] = 0, r[1] = 0;
    FEN_CALL(DispObjWinInsideSet);
    r[0] = 0x0C, r[1] = 0;
    FEN_CALL(DispWinOutsideSet);
    fen::OutArg(r, 0, 8);
    r[0] = fen::Ld32(r, 0x02009B7C), r[1] = 0x01, r[2] = 0x3E, r[3] = 8;
    FEN_CALL(SysBlendSetAlpha);

    FEN_CYCLES(40);
    ClearWindowRects(r, fen::Ld32(r, 0x02009B80));
    SetBgPriority(r, kBgCntA + 2, 0);
    SetBgPriority(r, kBgCntA + 0, 1);
    SetBgPriority(r, kBgCntA + 4, 2);
    SetBgPriority(r, kBgCntA + 6, 3);
    for (u32 bg = 1; bg < 4; bg++) fen::St32(r, kScrollA + 4 * bg, 0);
    for (u32 bg = 0; bg < 4; bg++) fen::St16(r, kBgCntA + 2 * bg, fen::Ld16(r, kBgCntA + 2 * bg) & ~kMosaic);
    r[5] = fen::Ld32(r, 0x02009B84); // K5
    fen::St32(r, kDispCntA, (fen::Ld32(r, kDispCntA) & r[5]) | 0x200010);

    r[0] = 0x004;
    FEN_CALL(SysVramSetSubBg);
    r[0] = 0x100;
    FEN_CALL(SysVramSetSubObj);
    r[0] = 0x080;
    FEN_CALL(SysVramSetSubBgExtPal);
    r[0] = 0;
    FEN_CALL(SysDispSubSetBgMode);

    FEN_CYCLES(30);
    const u32 subDispCnt = fen::Ld32(r, 0x02009B88);
    Or32(r, subDispCnt, 0x1F00);
    SetBgControl(r, kBgCntB + 0, 0x1A80);
    SetBgControl(r, kBgCntB + 2, 0x1B8C);
    SetBgControl(r, kBgCntB + 4, 0x5C10);
    SetBgControl(r, kBgCntB + 6, r[4]);
    And32(r, subDispCnt, ~0xE000u);
    Or32(r, subDispCnt, 0x800000);
    r[0] = 0x1E, r[1] = 1;
    FEN_CALL(DispSubWin0InsideSet);
    r[0] = 0x1E, r[1] = 1;
    FEN_CALL(DispSubWin1InsideSet);
    r[0] = 0, r[1] = 0;
    FEN_CALL(DispSubObjWinInsideSet);
    r[0] = 0x1E, r[1] = 1;
    FEN_CALL(DispSubWinOutsideSet);

    FEN_CYCLES(40);
    fen::St16(r, fen::Ld32(r, 0x02009B8C), 0);
    ClearWindowRects(r, kWindowsB);
    for (u32 bg = 0; bg < 4; bg++) SetBgPriority(r, kBgCntB + 2 * bg, bg);
    for (u32 bg = 0; bg < 4; bg++) fen::St32(r, kScrollB + 4 * bg, 0);
    for (u32 bg = 0; bg < 4; bg++) fen::St16(r, kBgCntB + 2 * bg, fen::Ld16(r, kBgCntB + 2 * bg) & ~kMosaic);
    const u32 subDispCntAgain = fen::Ld32(r, 0x02009B88);
    fen::St32(r, subDispCntAgain, (fen::Ld32(r, subDispCntAgain) & r[5]) | 0x200010);

    FEN_CYCLES(20);
    const u32 powcnt = fen::Ld32(r, 0x02009B94);
    fen::St16(r, powcnt, fen::Ld16(r, powcnt) & ~0x8000u);
    r[5] = fen::Ld32(r, 0x02009B90); // K6
    fen::St16(r, kDisp3d, fen::Ld16(r, kDisp3d) & r[5]);
    Disp3dEnable(r, 0x10); // anti-aliasing
    Disp3dEnable(r, 0x08); // alpha blending
    Disp3dEnable(r, 0x04); // alpha test
    fen::St16(r, kAlphaTestRef, 0);
    fen::OutArg(r, 0, 0);
    r[0] = fen::Lsr(r[5], 22), r[1] = 0, r[2] = fen::Lsr(r[5], 17), r[3] = 63;
    FEN_CALL(SysGx3DSetClearColor);

    r[0] = 0;
    FEN_CALL_NTH(DispScreenDefaults, 1);
    r[0] = 1;
    FEN_CALL_NTH(DispScreenDefaults, 2);
    r[0] = 0;
    FEN_CALL_NTH(DispBgShowAll, 1);
    r[0] = 1;
    FEN_CALL_NTH(DispBgShowAll, 2);
    r[0] = 0;
    FEN_CALL_NTH(DispBlendDefaults, 1);
    r[0] = 1;
    FEN_CALL_NTH(DispBlendDefaults, 2);
    r[0] = 0;
    FEN_CALL_NTH(DispWindowsClear, 1);
    r[0] = 1;
    FEN_CALL_NTH(DispWindowsClear, 2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Loads the standard set-up again when a mode asks for it (0), releases the
// display (0xFF) or leaves it to the mode (any other value).
FEN_FUNC(Display2DSetMode) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0] & 0xFF;
    const u32 modeByte = fen::Ld32(r, 0x02008F30);
    if (fen::Ld8(r, modeByte) == r[4]) FEN_POP_RETURN(1u << 4);
    r[0] = fen::Ld32(r, 0x02008F34);
    r[1] = fen::Ld8(r, modeByte);
    r[2] = r[4];
    FEN_CALL(DebugFormat256);
    if (r[4] == 0) {
        FEN_CALL(Display2DInit);
        FEN_CALL(SysDispOn);
        FEN_CYCLES(4);
        const u32 reg = fen::Ld32(r, 0x02008F38);
        fen::St32(r, reg, fen::Ld32(r, reg) | 0x10000);
    } else if (r[4] == 0xFF) {
        FEN_CALL(DispVramUnmapAll);
    }
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, 0x02008F30), r[4]);
    FEN_POP_RETURN(1u << 4);
}
