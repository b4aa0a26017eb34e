// The game's 2D display settings: per-screen tables of layer visibility,
// background priorities, windows and blending, written to the hardware in one
// go by Display2DApply. Screen 0 is the main engine, screen 1 the sub engine.
//
// Each table field is reached through a pool word holding its address for
// screen 0; the routine adds the screen's stride.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

namespace {
using display::kDispCntA;
using Tessarin::s32;
using Tessarin::u32;

constexpr u32 kGridStride = 5, kPriorityStride = 16, kWindowStride = 27, kBlendStride = 10;
constexpr u32 kLayers = 5, kBackgrounds = 4;
constexpr u32 kClearMaskWord = 0;
constexpr u32 kWindowLayerGroups = 0x4C; // a group setter's pool words, from its start
constexpr u32 kBackdrop = 0x20;

// Window record bytes: enables and the effects flags.
constexpr u32 kEffectsWin0 = 3, kEffectsWin1 = 4, kEffectsObjWin = 5, kEffectsOutside = 6;

// The register-field setters: 16-bit read-modify-writes.
inline void SetPriority(u32* r, u32 bgcnt, u32 priority) {
    fen::St16(r, bgcnt, (fen::Ld16(r, bgcnt) & ~3u) | priority);
}
inline void SetPlanesLow(u32* r, u32 reg, u32 planes, u32 effects) {
    fen::St16(r, reg, (fen::Ld16(r, reg) & ~0x3Fu) | planes | (effects ? 0x20 : 0));
}
inline void SetPlanesHigh(u32* r, u32 reg, u32 planes, u32 effects) {
    fen::St16(r, reg, (fen::Ld16(r, reg) & ~0x3F00u) | planes << 8 | (effects ? 0x2000 : 0));
}
constexpr u32 kWinInA = 0x04000048, kWinOutA = 0x0400004A, kWinInB = 0x04001048, kWinOutB = 0x0400104A;
} // namespace

// One word of the settings (clear mask, main and sub brightness).
FEN_FUNC(DispSettingSetWord) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, 0x02008F48) + fen::Lsl(r[0], 2), r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispSettingGetWord) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02008F60) + fen::Lsl(r[0], 2));
    FEN_RETURN_LR();
}

// Asks Display2DApply to clear one layer's memory once.
FEN_FUNC(DispSettingSetMaskBit) {
    FEN_CYCLES(6);
    const u32 settings = fen::Ld32(r, 0x02008F80);
    fen::St32(r, settings + kClearMaskWord,
              fen::Ld32(r, settings + kClearMaskWord) | fen::Lsl(1, fen::Lsl(r[0], 2) + r[1]));
    FEN_RETURN_LR();
}

FEN_FUNC(DispNop) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Writes every setting of both screens to the hardware, then carries out and
// forgets the one-shot layer clears.
FEN_FUNC(Display2DApply) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[0] = 0;
    FEN_CALL_NTH(DispApplyLayers, 1);
    r[0] = 1;
    FEN_CALL_NTH(DispApplyLayers, 2);
    r[0] = 0;
    FEN_CALL_NTH(DispApplyPriorities, 1);
    r[0] = 1;
    FEN_CALL_NTH(DispApplyPriorities, 2);
    r[0] = 0;
    FEN_CALL_NTH(DispApplyWindows, 1);
    r[0] = 1;
    FEN_CALL_NTH(DispApplyWindows, 2);
    r[0] = 0;
    FEN_CALL_NTH(DispApplyBlend, 1);
    r[0] = 1;
    FEN_CALL_NTH(DispApplyBlend, 2);

    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, 0x02009080);
    r[0] = fen::Ld32(r, 0x02009084);
    r[1] = fen::DivS32(fen::Ld32(r, r[4] + 4), 16);
    FEN_CALL_NTH(SysDispSetMasterBrightness, 1);
    r[0] = fen::Ld32(r, 0x02009088);
    r[1] = fen::DivS32(fen::Ld32(r, r[4] + 8), 16);
    FEN_CALL_NTH(SysDispSetMasterBrightness, 2);

    if (fen::Ld32(r, r[4] + kClearMaskWord) != 0) {
        for (r[5] = 0, r[6] = fen::Ld32(r, r[4] + kClearMaskWord); fen::Lsr(r[6], r[5]) != 0; r[5]++) {
            FEN_CYCLES(5);
            if (!(fen::Lsr(r[6], r[5]) & 1)) continue;
            const u32 at = fen::Lsl(r[5], 2);
            r[0] = fen::Ld32(r, fen::Ld32(r, 0x0200908C) + at);
            r[1] = 2;
            FEN_CALL(MemZero16);
            r[0] = fen::Ld32(r, fen::Ld32(r, 0x02009090) + fen::Lsl(r[5], 2));
            r[1] = fen::Ld32(r, fen::Ld32(r, 0x02009094) + fen::Lsl(r[5], 2));
            FEN_CALL_NTH(MemZero32, 1);
            r[0] = fen::Ld32(r, fen::Ld32(r, 0x02009098) + fen::Lsl(r[5], 2));
            r[1] = fen::Ld32(r, fen::Ld32(r, 0x0200909C) + fen::Lsl(r[5], 2));
            FEN_CALL_NTH(MemZero32, 2);
        }
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kClearMaskWord, 0);
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Priority of one background, kept to 0-3.
FEN_FUNC(DispPrioritySet) {
    FEN_CYCLES(8);
    u32 priority;
    fen::DivS32(r[1], 4, &priority);
    fen::St32(r, fen::Ld32(r, 0x020090BC) + fen::Lsl(r[2], 4) + fen::Lsl(r[0], 2), priority);
    FEN_RETURN_LR();
}

// The priorities of BG0-BG3 from four bytes.
FEN_FUNC(DispPrioritySetAll) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; r[6] < kBackgrounds; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[6];
        r[1] = fen::Ld8(r, r[4] + r[6]);
        r[2] = r[5];
        FEN_CALL(DispPrioritySet);
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// The priorities of BG0-BG3 into four bytes.
FEN_FUNC(DispPriorityGetAll) {
    FEN_CYCLES(4);
    const u32 row = fen::Ld32(r, 0x0200911C) + fen::Lsl(r[1], 4);
    for (u32 n = 0; n < kBackgrounds; n++) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + n, fen::Ld32(r, row + 4 * n));
    }
    FEN_RETURN_LR();
}

// The standard priorities: the main screen's BG1 in front of BG0.
FEN_FUNC(DispScreenDefaults) {
    FEN_CYCLES(10);
    const u32 row = fen::Lsl(r[0], 4);
    const u32 main[kBackgrounds] = {1, 0, 2, 3}, sub[kBackgrounds] = {0, 1, 2, 3};
    for (u32 n = 0; n < kBackgrounds; n++)
        fen::St32(r, fen::Ld32(r, 0x02009184 + 4 * n) + row, r[0] == 0 ? main[n] : sub[n]);
    FEN_RETURN_LR();
}

// Hides a layer.
FEN_FUNC(DispGridSet5) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, 0x020091AC) + r[1] * kGridStride + r[0], 1);
    FEN_RETURN_LR();
}

// Shows a layer.
FEN_FUNC(DispGridClear5) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, 0x020091C8) + r[1] * kGridStride + r[0], 0);
    FEN_RETURN_LR();
}

// Shows BG0-BG3 of a screen; OBJ keeps its setting.
FEN_FUNC(DispBgShowAll) {
    FEN_CYCLES(6);
    const u32 row = fen::Ld32(r, 0x020091F4) + r[0] * kGridStride;
    for (u32 n = 0; n < kBackgrounds; n++) fen::St8(r, row + n, 0);
    FEN_RETURN_LR();
}

// The three window enables of a screen.
FEN_FUNC(DispWindowEnableSet) {
    FEN_CYCLES(6);
    const u32 record = r[3] * kWindowStride;
    fen::St8(r, fen::Ld32(r, 0x02009220) + record, r[0]);
    fen::St8(r, fen::Ld32(r, 0x02009224) + record, r[1]);
    fen::St8(r, fen::Ld32(r, 0x02009228) + record, r[2]);
    FEN_RETURN_LR();
}

namespace {
// One layer group of the window record and its effects byte; which group the
// pool words name is the game image's.
void WindowGroupSet(const fen::Frame& f, u32* r) {
    const u32 pool = (f.self & ~1u) + kWindowLayerGroups;
    const u32 record = fen::InArg(r, f, 2) * kWindowStride;
    const u32 bytes[kLayers + 1] = {r[0], r[1], r[2], r[3], fen::InArg(r, f, 0), fen::InArg(r, f, 1)};
    for (u32 n = 0; n <= kLayers; n++) fen::St8(r, fen::Ld32(r, pool + 4 * n) + record, bytes[n]);
}
} // namespace

FEN_FUNC(DispWindowGroupSet1) {
    FEN_CYCLES(14);
    WindowGroupSet(f, r);
    FEN_RETURN_LR();
}
FEN_FUNC(DispWindowGroupSet1_at_02009290) {
    FEN_CYCLES(14);
    WindowGroupSet(f, r);
    FEN_RETURN_LR();
}
FEN_FUNC(DispParamSet7A) {
    FEN_CYCLES(14);
    WindowGroupSet(f, r);
    FEN_RETURN_LR();
}
FEN_FUNC(DispParamSet7B) {
    FEN_CYCLES(14);
    WindowGroupSet(f, r);
    FEN_RETURN_LR();
}

// All windows of a screen off and every layer group empty.
FEN_FUNC(DispWindowsClear) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[0] = 0, r[1] = 0, r[2] = 0, r[3] = r[4];
    FEN_CALL(DispWindowEnableSet);
#define DISPLAY_CLEAR_GROUP(setter)         \
    FEN_CYCLES(8);                          \
    fen::OutArg(r, 0, 0);                   \
    fen::OutArg(r, 1, 0);                   \
    fen::OutArg(r, 2, r[4]);                \
    r[0] = 0, r[1] = 0, r[2] = 0, r[3] = 0; \
    FEN_CALL(setter)
    DISPLAY_CLEAR_GROUP(DispWindowGroupSet1);
    DISPLAY_CLEAR_GROUP(DispWindowGroupSet1_at_02009290);
    DISPLAY_CLEAR_GROUP(DispParamSet7A);
    DISPLAY_CLEAR_GROUP(DispParamSet7B);
#undef DISPLAY_CLEAR_GROUP
    r[fen::SP] += 12;
    FEN_POP_RETURN(1u << 4);
}

// The blend target of one layer (1 first, 2 second, else neither).
FEN_FUNC(DispGridSet10) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, 0x02009468) + r[2] * kBlendStride + r[0], r[1]);
    FEN_RETURN_LR();
}

// The blend targets of BG0-BG3 from and into four bytes.
FEN_FUNC(DispBlendTargetsSet) {
    FEN_CYCLES(8);
    const u32 row = fen::Ld32(r, 0x02009494) + r[1] * kBlendStride;
    for (u32 n = 0; n < kBackgrounds; n++) fen::St8(r, row + n, fen::Ld8(r, r[0] + n));
    FEN_RETURN_LR();
}
FEN_FUNC(DispBlendTargetsGet) {
    FEN_CYCLES(8);
    const u32 row = fen::Ld32(r, 0x020094C0) + r[1] * kBlendStride;
    for (u32 n = 0; n < kBackgrounds; n++) fen::St8(r, r[0] + n, fen::Ld8(r, row + n));
    FEN_RETURN_LR();
}

// The two blend coefficients of a screen, in 1/8 steps.
FEN_FUNC(DispPairSet) {
    FEN_CYCLES(6);
    const u32 record = r[2] * kBlendStride;
    fen::St16(r, fen::Ld32(r, 0x020094E0) + record, r[0]);
    fen::St16(r, fen::Ld32(r, 0x020094E4) + record, r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispPairGet) {
    FEN_CYCLES(8);
    const u32 record = r[2] * kBlendStride;
    fen::St16(r, r[0], fen::Ld16(r, fen::Ld32(r, 0x0200950C) + record));
    fen::St16(r, r[1], fen::Ld16(r, fen::Ld32(r, 0x02009510) + record));
    FEN_RETURN_LR();
}

// Half-and-half blending; on the main screen BG0 (the 3D layer) over the rest.
FEN_FUNC(DispBlendDefaults) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    r[2] = r[4];
    r[0] = 0x40, r[1] = 0x40;
    FEN_CALL(DispPairSet);
    FEN_CYCLES(12);
    const u32 record = r[4] * kBlendStride;
    for (u32 n = 0; n < kLayers; n++)
        fen::St8(r, fen::Ld32(r, 0x02009598 + 4 * n) + record, r[4] == 0 && n == 0 ? 1 : 2);
    FEN_POP_RETURN(1u << 4);
}

// Background priority setters, one per BGnCNT.
FEN_FUNC(DispBg1PrioSet) {
    FEN_CYCLES(5);
    SetPriority(r, 0x0400000A, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispBg0PrioSet) {
    FEN_CYCLES(5);
    SetPriority(r, 0x04000008, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispBg2PrioSet) {
    FEN_CYCLES(5);
    SetPriority(r, 0x0400000C, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispBg3PrioSet) {
    FEN_CYCLES(5);
    SetPriority(r, 0x0400000E, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispSubBg0PrioSet) {
    FEN_CYCLES(5);
    SetPriority(r, 0x04001008, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispSubBg1PrioSet) {
    FEN_CYCLES(5);
    SetPriority(r, 0x0400100A, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispSubBg2PrioSet) {
    FEN_CYCLES(5);
    SetPriority(r, 0x0400100C, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispSubBg3PrioSet) {
    FEN_CYCLES(5);
    SetPriority(r, 0x0400100E, r[0]);
    FEN_RETURN_LR();
}

// Window plane setters: r0 plane bits, r1 colour effects on.
FEN_FUNC(DispWin0InsideSet) {
    FEN_CYCLES(7);
    SetPlanesLow(r, kWinInA, r[0], r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispWin1InsideSet) {
    FEN_CYCLES(7);
    SetPlanesHigh(r, kWinInA, r[0], r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispObjWinInsideSet) {
    FEN_CYCLES(7);
    SetPlanesHigh(r, kWinOutA, r[0], r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispWinOutsideSet) {
    FEN_CYCLES(7);
    SetPlanesLow(r, kWinOutA, r[0], r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispSubWin0InsideSet) {
    FEN_CYCLES(7);
    SetPlanesLow(r, kWinInB, r[0], r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispSubWin1InsideSet) {
    FEN_CYCLES(7);
    SetPlanesHigh(r, kWinInB, r[0], r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispSubObjWinInsideSet) {
    FEN_CYCLES(7);
    SetPlanesHigh(r, kWinOutB, r[0], r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DispSubWinOutsideSet) {
    FEN_CYCLES(7);
    SetPlanesLow(r, kWinOutB, r[0], r[1]);
    FEN_RETURN_LR();
}

// The screen's background priorities to its BGnCNT registers.
FEN_FUNC(DispApplyPriorities) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = fen::Lsl(r[0], 4);
    r[5] = r[0];
#define DISPLAY_PRIORITY(n, setter)                               \
    FEN_CYCLES(4);                                                \
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02009DBC + 4 * n) + r[4]); \
    FEN_CALL(setter)
    if (r[5] == 0) {
        DISPLAY_PRIORITY(0, DispBg0PrioSet);
        DISPLAY_PRIORITY(1, DispBg1PrioSet);
        DISPLAY_PRIORITY(2, DispBg2PrioSet);
        DISPLAY_PRIORITY(3, DispBg3PrioSet);
    } else {
        DISPLAY_PRIORITY(0, DispSubBg0PrioSet);
        DISPLAY_PRIORITY(1, DispSubBg1PrioSet);
        DISPLAY_PRIORITY(2, DispSubBg2PrioSet);
        DISPLAY_PRIORITY(3, DispSubBg3PrioSet);
    }
#undef DISPLAY_PRIORITY
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// The screen's visible layers into DISPCNT.
FEN_FUNC(DispApplyLayers) {
    FEN_CYCLES(8);
    u32 bits = 0x1F;
    for (u32 n = 0; n < kLayers; n++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, fen::Ld32(r, 0x02009E58 + 4 * n) + r[0] * kGridStride)) bits &= ~(1u << n);
    }
    const u32 dispcnt = r[0] == 0 ? kDispCntA : fen::Ld32(r, 0x02009E6C);
    fen::St32(r, dispcnt, (fen::Ld32(r, dispcnt) & ~0x1F00u) | bits << 8);
    FEN_RETURN_LR();
}

// The screen's blend targets and coefficients as alpha blending.
FEN_FUNC(DispApplyBlend) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 14);
    r[fen::SP] -= 8;
    const u32 record = r[0] * kBlendStride;
    u32 first = 0, second = kBackdrop;
    for (u32 n = 0; n < kLayers; n++) {
        FEN_CYCLES(5);
        const u32 target = fen::Ld8(r, fen::Ld32(r, 0x02009F78 + 4 * n) + record);
        if (target == 1)
            first |= 1u << n;
        else if (target == 2)
            second |= 1u << n;
    }
    FEN_CYCLES(10);
    const u32 eva = (fen::Ld16(r, fen::Ld32(r, 0x02009F8C) + record) >> 3) & 0x1F;
    const u32 evb = (fen::Ld16(r, fen::Ld32(r, 0x02009F90) + record) >> 3) & 0x1F;
    fen::OutArg(r, 0, evb);
    r[0] = fen::Ld32(r, r[0] == 0 ? 0x02009F94 : 0x02009F98);
    r[1] = first, r[2] = second, r[3] = eva;
    FEN_CALL(SysBlendSetAlpha);
    r[fen::SP] += 8;
    FEN_POP_RETURN(0);
}

// The screen's window enables and the planes of each window region.
FEN_FUNC(DispApplyWindows) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 14);
    r[4] = r[0];
    const u32 record = r[4] * kWindowStride;
    const u32 base = fen::Ld32(r, 0x0200A100) + record;
    u32 enables = 0;
    if (fen::Ld8(r, base)) enables |= 1;
    if (fen::Ld8(r, fen::Ld32(r, 0x0200A104) + record)) enables |= 2;
    if (fen::Ld8(r, fen::Ld32(r, 0x0200A108) + record)) enables |= 4;
    r[5] = 0, r[6] = 0, r[7] = 0; // window 0, OBJ window, outside
    for (u32 n = 0; n < kLayers; n++) {
        FEN_CYCLES(10);
        const u32 plane = fen::Ld32(r, fen::Ld32(r, 0x0200A10C) + 4 * n);
        if (fen::Ld8(r, fen::Ld32(r, 0x0200A110) + record + n) || fen::Ld8(r, fen::Ld32(r, 0x0200A114) + record + n))
            r[5] |= plane;
        if (fen::Ld8(r, fen::Ld32(r, 0x0200A118) + record + n)) r[6] |= plane;
        if (fen::Ld8(r, fen::Ld32(r, 0x0200A11C) + record + n)) r[7] |= plane;
    }
    FEN_CYCLES(6);
    r[8] = base;
    const u32 dispcnt = r[4] == 0 ? kDispCntA : fen::Ld32(r, 0x0200A120);
    fen::St32(r, dispcnt, (fen::Ld32(r, dispcnt) & ~0xE000u) | enables << 13);
#define DISPLAY_WINDOW(setter, planes, effects) \
    FEN_CYCLES(4);                              \
    r[0] = (planes);                            \
    r[1] = fen::Ld8(r, r[8] + (effects));       \
    FEN_CALL(setter)
    if (r[4] == 0) {
        DISPLAY_WINDOW(DispWin0InsideSet, r[5], kEffectsWin0);
        DISPLAY_WINDOW(DispWin1InsideSet, 0, kEffectsWin1);
        DISPLAY_WINDOW(DispObjWinInsideSet, r[6], kEffectsObjWin);
        DISPLAY_WINDOW(DispWinOutsideSet, r[7], kEffectsOutside);
    } else {
        DISPLAY_WINDOW(DispSubWin0InsideSet, r[5], kEffectsWin0);
        DISPLAY_WINDOW(DispSubWin1InsideSet, 0, kEffectsWin1);
        DISPLAY_WINDOW(DispSubObjWinInsideSet, r[6], kEffectsObjWin);
        DISPLAY_WINDOW(DispSubWinOutsideSet, r[7], kEffectsOutside);
    }
#undef DISPLAY_WINDOW
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8);
}
