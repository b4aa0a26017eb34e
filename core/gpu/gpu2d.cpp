// 2D engine registers and the per-line state the hardware latches.
#include "core/gpu/gpu2d.h"

#include "core/gpu/gpu.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

// Engine B has no 3D layer, no bitmap display modes and no extended tile bases.
constexpr u32 kEngineBDispCntMask = 0xC0B1FFF7;

// Blend weights 16-31 act as 16.
u8 BlendFactor(u32 v) { return (v & 0x10) ? 16 : (v & 0x0F); }

s32 SignExtend28(u32 v) { return s32(v << 4) >> 4; }

} // namespace

GPU2D::GPU2D(u32 number, GPU& gpu) : number(number), gpu(&gpu) {}

void GPU2D::Reset() {
    // Every register and latch clears; BLDALPHA keeps its stored value.
    u16 keepBldAlpha = BLDALPHA;
    u32 keepNumber = number;
    GPU* keepGpu = gpu;
    GPU2D fresh(keepNumber, *keepGpu);
    fresh.BLDALPHA = keepBldAlpha;
    *this = fresh;
}

u8 GPU2D::Read8(u32 addr) {
    u32 off = addr & 0xFFF;
    switch (off) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: return u8(DISPCNT >> ((off & 3) * 8));
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F: return u8(BGCNT[(off - 0x08) >> 1] >> ((off & 1) * 8));
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x4B: return winCnt[off - 0x48];
    case 0x4C:
    case 0x4D: return 0;
    case 0x50: return u8(BLDCNT);
    case 0x51: return u8(BLDCNT >> 8);
    case 0x52: return u8(BLDALPHA);
    case 0x53: return u8(BLDALPHA >> 8);
    }
    PlatformLog(LogDebug, "unknown GPU2D read8 %08X\n", addr);
    return 0;
}

u16 GPU2D::Read16(u32 addr) {
    u32 off = addr & 0xFFE;
    switch (off) {
    case 0x00: return u16(DISPCNT);
    case 0x02: return u16(DISPCNT >> 16);
    case 0x08:
    case 0x0A:
    case 0x0C:
    case 0x0E: return BGCNT[(off - 0x08) >> 1];
    case 0x48: return u16(winCnt[0] | (winCnt[1] << 8));
    case 0x4A: return u16(winCnt[2] | (winCnt[3] << 8));
    case 0x50: return BLDCNT;
    case 0x52: return BLDALPHA;
    }
    PlatformLog(LogDebug, "unknown GPU2D read16 %08X\n", addr);
    return 0;
}

u32 GPU2D::Read32(u32 addr) {
    if ((addr & 0xFFC) == 0) return DISPCNT;
    addr &= ~3u;
    return Read16(addr) | (u32(Read16(addr + 2)) << 16);
}

void GPU2D::Write8(u32 addr, u8 val) {
    u32 off = addr & 0xFFF;
    if (off < 0x04) {
        u32 shift = off * 8;
        DISPCNT = (DISPCNT & ~(0xFFu << shift)) | (u32(val) << shift);
        if (number == 1) DISPCNT &= kEngineBDispCntMask;
        return;
    }
    // The 3D layer follows engine A's BG0HOFS even while the engine is off.
    if (number == 0 && (off == 0x10 || off == 0x11)) {
        u32 shift = (off & 1) * 8;
        Gpu3dSetLayerXScroll(gpu->gpu3d, u16(val << shift), u16(0xFF << shift));
    }

    bool known = (off >= 0x08 && off < 0x20) || (off >= 0x40 && off < 0x4E) || (off >= 0x50 && off < 0x55);
    if (!known) {
        PlatformLog(LogDebug, "unknown GPU2D write8 %08X %02X\n", addr, val);
        return;
    }
    if (!enabled) return;

    if (off >= 0x08 && off < 0x10) {
        u16& r = BGCNT[(off - 0x08) >> 1];
        r = (off & 1) ? u16((r & 0x00FF) | (val << 8)) : u16((r & 0xFF00) | val);
        return;
    }
    if (off >= 0x10 && off < 0x20) {
        u32 bg = (off - 0x10) >> 2;
        u16& r = (off & 2) ? BGYPos[bg] : BGXPos[bg];
        r = (off & 1) ? u16((r & 0x00FF) | (val << 8)) : u16((r & 0xFF00) | val);
        return;
    }
    switch (off) {
    case 0x40: win0Coords[1] = val; return;
    case 0x41: win0Coords[0] = val; return;
    case 0x42: win1Coords[1] = val; return;
    case 0x43: win1Coords[0] = val; return;
    case 0x44: win0Coords[3] = val; return;
    case 0x45: win0Coords[2] = val; return;
    case 0x46: win1Coords[3] = val; return;
    case 0x47: win1Coords[2] = val; return;
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x4B: winCnt[off - 0x48] = val; return;
    case 0x4C:
        bgMosaicSize[0] = val & 0xF;
        bgMosaicSize[1] = val >> 4;
        return;
    case 0x4D:
        objMosaicSize[0] = val & 0xF;
        objMosaicSize[1] = val >> 4;
        return;
    case 0x50: BLDCNT = u16((BLDCNT & 0xFF00) | val); return;
    case 0x51: BLDCNT = u16((BLDCNT & 0x00FF) | ((val & 0x3F) << 8)); return;
    case 0x52:
        BLDALPHA = u16((BLDALPHA & 0xFF00) | (val & 0x1F));
        EVA = BlendFactor(val);
        return;
    case 0x53:
        BLDALPHA = u16((BLDALPHA & 0x00FF) | ((val & 0x1F) << 8));
        EVB = BlendFactor(val);
        return;
    case 0x54: EVY = BlendFactor(val); return;
    }
    PlatformLog(LogDebug, "unknown GPU2D write8 %08X %02X\n", addr, val);
}

void GPU2D::WriteRefLow(u32 bg, bool y, u16 val) {
    s32& internal = y ? BGYRefInternal[bg] : BGXRefInternal[bg];
    s32 v = s32((u32(internal) & 0xFFFF0000u) | val);
    internal = v;
    (y ? BGYRef[bg] : BGXRef[bg]) = v;
}

void GPU2D::WriteRefHigh(u32 bg, bool y, u16 val) {
    s32& internal = y ? BGYRefInternal[bg] : BGXRefInternal[bg];
    s32 high = s32(u32(val) << 20) >> 4; // bits 0-11 become 16-27, sign-extended
    s32 v = s32((u32(high) & 0xFFFF0000u) | (u32(internal) & 0xFFFFu));
    internal = v;
    (y ? BGYRef[bg] : BGXRef[bg]) = v;
}

void GPU2D::Write16(u32 addr, u16 val) {
    u32 off = addr & 0xFFE;
    if (off == 0x00 || off == 0x02) {
        u32 shift = off * 8;
        DISPCNT = (DISPCNT & ~(0xFFFFu << shift)) | (u32(val) << shift);
        if (number == 1) DISPCNT &= kEngineBDispCntMask;
        return;
    }
    if (number == 0 && off == 0x10) Gpu3dSetLayerXScroll(gpu->gpu3d, val, 0xFFFF);
    if (!enabled) return;

    if (off >= 0x08 && off < 0x10) {
        BGCNT[(off - 0x08) >> 1] = val;
        return;
    }
    if (off >= 0x10 && off < 0x20) {
        u32 bg = (off - 0x10) >> 2;
        ((off & 2) ? BGYPos[bg] : BGXPos[bg]) = val;
        return;
    }
    if (off >= 0x20 && off < 0x40) {
        u32 bg = (off >> 4) & 1; // 0x20-0x2F BG2, 0x30-0x3F BG3
        switch (off & 0xF) {
        case 0x0: BGPA[bg] = s16(val); return;
        case 0x2: BGPB[bg] = s16(val); return;
        case 0x4: BGPC[bg] = s16(val); return;
        case 0x6: BGPD[bg] = s16(val); return;
        case 0x8: WriteRefLow(bg, false, val); return;
        case 0xA: WriteRefHigh(bg, false, val); return;
        case 0xC: WriteRefLow(bg, true, val); return;
        case 0xE: WriteRefHigh(bg, true, val); return;
        }
    }
    switch (off) {
    case 0x40:
        win0Coords[0] = u8(val >> 8);
        win0Coords[1] = u8(val);
        return;
    case 0x42:
        win1Coords[0] = u8(val >> 8);
        win1Coords[1] = u8(val);
        return;
    case 0x44:
        win0Coords[2] = u8(val >> 8);
        win0Coords[3] = u8(val);
        return;
    case 0x46:
        win1Coords[2] = u8(val >> 8);
        win1Coords[3] = u8(val);
        return;
    case 0x48:
        winCnt[0] = u8(val);
        winCnt[1] = u8(val >> 8);
        return;
    case 0x4A:
        winCnt[2] = u8(val);
        winCnt[3] = u8(val >> 8);
        return;
    case 0x4C:
        bgMosaicSize[0] = val & 0xF;
        bgMosaicSize[1] = (val >> 4) & 0xF;
        objMosaicSize[0] = (val >> 8) & 0xF;
        objMosaicSize[1] = (val >> 12) & 0xF;
        return;
    case 0x50: BLDCNT = val & 0x3FFF; return;
    case 0x52:
        BLDALPHA = val & 0x1F1F;
        EVA = BlendFactor(val);
        EVB = BlendFactor(val >> 8);
        return;
    case 0x54: EVY = BlendFactor(val); return;
    }
    // Other 16-bit writes are dropped without a message.
}

void GPU2D::Write32(u32 addr, u32 val) {
    u32 off = addr & 0xFFC;
    if (off == 0x00) {
        DISPCNT = number == 1 ? (val & kEngineBDispCntMask) : val;
        return;
    }
    if (off == 0x28 || off == 0x2C || off == 0x38 || off == 0x3C) {
        if (!enabled) return;
        u32 bg = (off >> 4) & 1;
        bool y = off & 4;
        s32 v = SignExtend28(val);
        (y ? BGYRef[bg] : BGXRef[bg]) = v;
        (y ? BGYRefInternal[bg] : BGXRefInternal[bg]) = v;
        return;
    }
    addr &= ~3u;
    Write16(addr, u16(val));
    Write16(addr + 2, u16(val >> 16));
}

void GPU2D::UpdateWindowLines(u32 vcount) {
    if (!enabled) return;
    u8 y = u8(vcount);
    if (y == win0Coords[3])
        win0State &= ~1;
    else if (y == win0Coords[2])
        win0State |= 1;
    if (y == win1Coords[3])
        win1State &= ~1;
    else if (y == win1Coords[2])
        win1State |= 1;
}

void GPU2D::LatchLineState(bool last) {
    if (!enabled) return;
    dispCntLatch[2] = dispCntLatch[1];
    dispCntLatch[1] = dispCntLatch[0];
    dispCntLatch[0] = DISPCNT;
    // BG layers show once enabled at this HBlank and two before; sprites need
    // this one and the previous; forced blank lingers two lines.
    layerEnables = u8(((DISPCNT & dispCntLatch[2]) >> 8) & 0x1F);
    objEnable = (DISPCNT & dispCntLatch[1]) & (1u << 12);
    forcedBlank = (DISPCNT | dispCntLatch[2]) & (1u << 7);

    u32 vcount = gpu->VCount;
    if (bgMosaicBoundary) {
        bgMosaicLine = vcount;
        for (int i = 0; i < 2; i++) {
            BGXRefLine[i] = BGXRefInternal[i];
            BGYRefLine[i] = BGYRefInternal[i];
        }
    } else {
        for (int i = 0; i < 2; i++) {
            if (!(BGCNT[2 + i] & 0x40)) {
                BGXRefLine[i] = BGXRefInternal[i];
                BGYRefLine[i] = BGYRefInternal[i];
            }
        }
    }

    if (DISPCNT & (1u << 12)) {
        if (last || objMosaicCounter == objMosaicSize[1]) {
            objMosaicCounter = 0;
            objMosaicBoundary = true;
            objMosaicLine = last ? 0 : vcount + 1;
        } else {
            objMosaicCounter = (objMosaicCounter + 1) & 15;
            objMosaicBoundary = false;
        }
    } else if (objMosaicBoundary) {
        objMosaicLine = last ? 0 : vcount + 1;
    }
}

void GPU2D::AdvanceLineState(bool last) {
    if (!enabled) return;
    if (last) {
        bgMosaicLatchedSize = bgMosaicSize[1];
        bgMosaicCounter = 0;
        bgMosaicBoundary = true;
        for (int i = 0; i < 2; i++) {
            if (layerEnables & (4u << i)) {
                BGXRefInternal[i] = BGXRef[i];
                BGYRefInternal[i] = BGYRef[i];
            }
        }
        return;
    }
    if (bgMosaicCounter == bgMosaicLatchedSize) {
        bgMosaicLatchedSize = bgMosaicSize[1];
        bgMosaicCounter = 0;
        bgMosaicBoundary = true;
    } else {
        bgMosaicCounter = (bgMosaicCounter + 1) & 15;
        bgMosaicBoundary = false;
    }
    for (int i = 0; i < 2; i++) {
        if (layerEnables & (4u << i)) {
            // Wrapping: a game may step the point for frames on end when the
            // layer is off at the last line, which alone reloads it.
            BGXRefInternal[i] = s32(u32(BGXRefInternal[i]) + u32(BGPB[i]));
            BGYRefInternal[i] = s32(u32(BGYRefInternal[i]) + u32(BGPD[i]));
        }
    }
}

void GPU2D::WindowSpan(u8* mask, u8* state, const u8* coords, u8 value) {
    // The horizontal flag survives the line, so X1 > X2 wraps into the next line.
    for (u32 x = 0; x < 256; x++) {
        if (x == coords[1])
            *state &= ~2;
        else if (x == coords[0])
            *state |= 2;
        if (*state == 3) mask[x] = value;
    }
}

void GPU2D::CalculateWindowMask(u8* mask, const u8* objWindow) {
    for (u32 x = 0; x < 256; x++) mask[x] = winCnt[2];
    if (DISPCNT & (1u << 15)) {
        for (u32 x = 0; x < 256; x++)
            if (objWindow[x]) mask[x] = winCnt[3];
    }
    if (DISPCNT & (1u << 14)) WindowSpan(mask, &win1State, win1Coords, winCnt[1]);
    if (DISPCNT & (1u << 13)) WindowSpan(mask, &win0State, win0Coords, winCnt[0]);
}

void GPU2D::GetBgVram(u8** vram, u32* mask) {
    *vram = number == 0 ? gpu->flatBgA : gpu->flatBgB;
    *mask = number == 0 ? 0x7FFFF : 0x1FFFF;
}

void GPU2D::GetObjVram(u8** vram, u32* mask) {
    *vram = number == 0 ? gpu->flatObjA : gpu->flatObjB;
    *mask = number == 0 ? 0x3FFFF : 0x1FFFF;
}

u8* GPU2D::GetBgExtPal(u32 slot, u32 pal) {
    u8* base = number == 0 ? gpu->flatBgExtPalA : gpu->flatBgExtPalB;
    return base + (slot & 3) * 8192 + (pal & 15) * 512;
}

u8* GPU2D::GetObjExtPal() { return number == 0 ? gpu->flatObjExtPalA : gpu->flatObjExtPalB; }

void Gpu2dDoSavestate(GPU2D& e, Savestate* s) {
    SavestateSection(s, e.number == 0 ? "GP2A" : "GP2B");
    s->Var(e.DISPCNT);
    SavestateBytes(s, e.dispCntLatch, sizeof(e.dispCntLatch));
    s->Var(e.layerEnables);
    SavestateBool8(s, e.objEnable);
    SavestateBool8(s, e.forcedBlank);
    SavestateBytes(s, e.BGCNT, sizeof(e.BGCNT));
    SavestateBytes(s, e.BGXPos, sizeof(e.BGXPos));
    SavestateBytes(s, e.BGYPos, sizeof(e.BGYPos));
    SavestateBytes(s, e.BGXRefInternal, sizeof(e.BGXRefInternal));
    SavestateBytes(s, e.BGYRefInternal, sizeof(e.BGYRefInternal));
    SavestateBytes(s, e.BGXRefLine, sizeof(e.BGXRefLine));
    SavestateBytes(s, e.BGYRefLine, sizeof(e.BGYRefLine));
    SavestateBytes(s, e.BGXRef, sizeof(e.BGXRef));
    SavestateBytes(s, e.BGYRef, sizeof(e.BGYRef));
    SavestateBytes(s, e.BGPA, sizeof(e.BGPA));
    SavestateBytes(s, e.BGPB, sizeof(e.BGPB));
    SavestateBytes(s, e.BGPC, sizeof(e.BGPC));
    SavestateBytes(s, e.BGPD, sizeof(e.BGPD));
    SavestateBytes(s, e.win0Coords, sizeof(e.win0Coords));
    SavestateBytes(s, e.win1Coords, sizeof(e.win1Coords));
    SavestateBytes(s, e.winCnt, sizeof(e.winCnt));
    SavestateBytes(s, e.bgMosaicSize, sizeof(e.bgMosaicSize));
    SavestateBytes(s, e.objMosaicSize, sizeof(e.objMosaicSize));
    s->Var(e.bgMosaicCounter);
    s->Var(e.bgMosaicLatchedSize);
    s->Var(e.objMosaicCounter);
    SavestateBool8(s, e.bgMosaicBoundary);
    SavestateBool8(s, e.objMosaicBoundary);
    s->Var(e.bgMosaicLine);
    s->Var(e.objMosaicLine);
    s->Var(e.BLDCNT);
    s->Var(e.BLDALPHA);
    s->Var(e.EVA);
    s->Var(e.EVB);
    s->Var(e.EVY);
    s->Var(e.win0State);
    s->Var(e.win1State);
    if (!s->saving) {
        // Mosaic sizes are 4-bit fields and counters wrap at 16; keep loaded
        // values in range so nothing downstream indexes past its tables.
        for (u8& m : e.bgMosaicSize) m &= 15;
        for (u8& m : e.objMosaicSize) m &= 15;
        e.bgMosaicCounter &= 15;
        e.bgMosaicLatchedSize &= 15;
        e.objMosaicCounter &= 15;
        if (e.EVA > 16) e.EVA = 16;
        if (e.EVB > 16) e.EVB = 16;
        if (e.EVY > 16) e.EVY = 16;
    }
}

} // namespace Tessarin
