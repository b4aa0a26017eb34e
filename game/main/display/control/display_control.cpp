// The console library's display-level registers: graphics start-up, display
// on and off, modes, V-blank request and V-count match, master brightness,
// colour blending, and the wait for an interrupt that the frame loop uses.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

namespace {
using display::kNoDmaChannel;
using display::kDispCntA;
using display::kDispCntB;
using Tessarin::u32;

constexpr u32 kDispStat = 0x04000004;
constexpr u32 kVCountMatchDispStatPool = 0x020761E4; // DISPSTAT's address, in that routine's pool
constexpr u32 kDisplayModeBits = 0x30000;
constexpr u32 kVBlankIrq = 0x0008;
// SysLockIdAlloc's answer when every hardware lock id is taken.
constexpr u32 kNoLockId = static_cast<u32>(-3);
constexpr u32 kAffineOne = 0x0100; // 1.0 in signed 8.8
} // namespace

// Returns at once (called from overlay 2).
FEN_FUNC(SysDispNop) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Powers the graphics engines, resets the VRAM bookkeeping, takes a VRAM lock
// id, and clears the 2D registers with identity affine parameters.
FEN_FUNC(SysGxInit) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 4 | 1u << 14);
    const u32 powcnt = fen::Ld32(r, 0x0207619C);
    fen::St16(r, powcnt, fen::Ld16(r, powcnt) | 0x8000);
    fen::St16(r, powcnt, (fen::Ld16(r, powcnt) & fen::Ld32(r, 0x020761A0)) | 0x020E);
    fen::St16(r, powcnt, fen::Ld16(r, powcnt) | 0x0001);
    FEN_CALL(SysVramStateReset);

    for (;;) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, 0x020761A4);
        if (fen::Ld16(r, r[4] + 2) != 0) break;
        FEN_CALL(SysLockIdAlloc);
        if (r[0] == kNoLockId) {
            FEN_CALL(SysHaltForever);
            break;
        }
        fen::St16(r, r[4] + 2, r[0]);
    }

    FEN_CYCLES(6);
    fen::St16(r, fen::Ld32(r, 0x020761A8), 0);
    fen::St32(r, kDispCntA, 0);
    r[4] = fen::Ld32(r, 0x020761AC);
    if (fen::Ld32(r, r[4] + 4) == kNoDmaChannel) {
        r[0] = 0, r[1] = 0x04000008, r[2] = 96;
        FEN_CALL_NTH(SysCpuFill32, 1);
        fen::St16(r, fen::Ld32(r, 0x020761B0), 0);
        r[0] = 0, r[1] = fen::Ld32(r, 0x020761B4), r[2] = 112;
        FEN_CALL_NTH(SysCpuFill32, 2);
    } else {
        r[0] = fen::Ld32(r, r[4] + 4), r[1] = 0x04000008, r[2] = 0, r[3] = 96;
        FEN_CALL_NTH(SysDmaFill32, 1);
        fen::St16(r, fen::Ld32(r, 0x020761B0), 0);
        r[0] = fen::Ld32(r, r[4] + 4), r[1] = fen::Ld32(r, 0x020761B4), r[2] = 0, r[3] = 112;
        FEN_CALL_NTH(SysDmaFill32, 2);
    }

    FEN_CYCLES(12);
    const u32 mainPa = fen::Ld32(r, 0x020761B8);
    fen::St16(r, mainPa, kAffineOne);
    fen::St16(r, mainPa + 0x06, kAffineOne);
    fen::St16(r, mainPa + 0x10, kAffineOne);
    fen::St16(r, mainPa + 0x16, kAffineOne);
    fen::St16(r, mainPa + 0x1000, kAffineOne);
    const u32 subPd = fen::Ld32(r, 0x020761BC);
    fen::St16(r, subPd, kAffineOne);
    fen::St16(r, subPd + 0x0A, kAffineOne);
    fen::St16(r, subPd + 0x10, kAffineOne);
    FEN_POP_RETURN(1u << 4);
}

// Sets or clears the V-count match line (bit 8 of the line sits in bit 7).
FEN_FUNC(SysDispSetVCountMatch) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kVCountMatchDispStatPool);
    fen::St16(r, r[1], (fen::Ld16(r, r[1]) & 0x003F) | (r[0] & 0xFF) << 8 | (r[0] & 0x100) >> 1);
    FEN_RETURN_LR();
}

// Switches the V-blank interrupt request on or off; returns the old bit.
FEN_FUNC(SysDispVBlankIrqEnable) {
    FEN_CYCLES(7);
    const u32 old = fen::Ld16(r, kDispStat);
    fen::St16(r, kDispStat, r[0] == 0 ? old & ~kVBlankIrq : old | kVBlankIrq);
    r[0] = old & kVBlankIrq;
    FEN_RETURN_LR();
}

// Blanks the main display, keeping its display mode for SysDispOn.
FEN_FUNC(SysDispOff) {
    FEN_CYCLES(8);
    const u32 dispcnt = fen::Ld32(r, kDispCntA);
    fen::St16(r, fen::Ld32(r, 0x02076250), 0);
    fen::St16(r, fen::Ld32(r, 0x02076254), (dispcnt & kDisplayModeBits) >> 16);
    fen::St32(r, kDispCntA, dispcnt & ~kDisplayModeBits);
    FEN_RETURN_LR();
}

// Shows the main display again in its saved mode (normal BG display if none).
FEN_FUNC(SysDispOn) {
    FEN_CYCLES(8);
    fen::St16(r, fen::Ld32(r, 0x0207629C), 1);
    const u32 saved = fen::Ld16(r, fen::Ld32(r, 0x02076298));
    const u32 dispcnt = fen::Ld32(r, kDispCntA);
    fen::St32(r, kDispCntA, saved == 0 ? dispcnt | 0x10000 : (dispcnt & ~kDisplayModeBits) | saved << 16);
    FEN_RETURN_LR();
}

// Sets the display mode, BG mode and 3D BG0 flag; the mode reaches DISPCNT
// only while the display is on, and mode 0 leaves it off.
FEN_FUNC(SysDispSetGraphicsMode) {
    FEN_CYCLES(12);
    const u32 flagAddress = fen::Ld32(r, 0x020762FC);
    const u32 on = fen::Ld16(r, flagAddress);
    fen::St16(r, fen::Ld32(r, 0x02076300), r[0]);
    const u32 mode = on ? r[0] << 16 : 0;
    fen::St32(r, kDispCntA, (fen::Ld32(r, kDispCntA) & fen::Ld32(r, 0x02076304)) | mode | r[1] | r[2] << 3);
    if (r[0] == 0) fen::St16(r, flagAddress, 0);
    FEN_RETURN_LR();
}

// The sub engine's BG mode.
FEN_FUNC(SysDispSubSetBgMode) {
    FEN_CYCLES(6);
    fen::St32(r, kDispCntB, (fen::Ld32(r, kDispCntB) & ~7u) | r[0]);
    FEN_RETURN_LR();
}

// Master brightness: +level towards white, -level towards black, 0 off.
FEN_FUNC(SysDispSetMasterBrightness) {
    FEN_CYCLES(6);
    const fen::s32 level = static_cast<fen::s32>(r[1]);
    if (level == 0)
        fen::St16(r, r[0], 0);
    else if (level > 0)
        fen::St16(r, r[0], 0x4000 | r[1]);
    else
        fen::St16(r, r[0], 0x8000 | (0u - r[1]));
    FEN_RETURN_LR();
}

// Alpha blending: targets and coefficients in one word at BLDCNT.
FEN_FUNC(SysBlendSetAlpha) {
    FEN_CYCLES(7);
    fen::St32(r, r[0], fen::InArg(r, f, 0) << 24 | r[3] << 16 | r[2] << 8 | 0x40 | r[1]);
    FEN_RETURN_LR();
}

// Brightness blending towards white (level >= 0) or black.
FEN_FUNC(SysBlendSetBrightness) {
    FEN_CYCLES(6);
    if (static_cast<fen::s32>(r[2]) >= 0) {
        fen::St16(r, r[0], r[1] | 0x80);
        fen::St16(r, r[0] + 4, r[2]);
    } else {
        fen::St16(r, r[0], r[1] | 0xC0);
        fen::St16(r, r[0] + 4, 0u - r[2]);
    }
    FEN_RETURN_LR();
}

// Changes the brightness level, turning a brightness effect towards white
// into one towards black or back as the sign asks; other effects keep theirs.
FEN_FUNC(SysBlendChangeBrightness) {
    FEN_CYCLES(8);
    const u32 effect = fen::Ld16(r, r[0]) & 0xC0;
    if (static_cast<fen::s32>(r[1]) < 0) {
        if (effect == 0x80) fen::St16(r, r[0], fen::Ld16(r, r[0]) | 0xC0);
        fen::St16(r, r[0] + 4, 0u - r[1]);
    } else {
        if (effect == 0xC0) fen::St16(r, r[0], (fen::Ld16(r, r[0]) & ~0xC0u) | 0x80);
        fen::St16(r, r[0] + 4, r[1]);
    }
    FEN_RETURN_LR();
}

// Waits until one of the mask's interrupts has occurred, optionally
// forgetting earlier ones first; sleeps on the IRQ thread queue meanwhile.
FEN_FUNC(SysIrqWait) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    if (r[4] != 0) {
        const u32 check = fen::Ld32(r, 0x0207896C) + 0x3FF8;
        fen::St32(r, check, fen::Ld32(r, check) & ~r[5]);
    }
    FEN_CALL(SysIrqRestore);
    for (;;) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, fen::Ld32(r, 0x0207896C) + 0x3FF8) & r[5]) break;
        r[0] = fen::Ld32(r, 0x02078970);
        FEN_CALL(SysThreadSleepOn);
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Returns at once (no caller).
FEN_FUNC(SysGxNop) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
