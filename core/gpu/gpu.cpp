// The graphics unit: construction, renderer installation, reset, savestate,
// the display registers and the line clock.
#include "core/gpu/gpu.h"

#include <cstring>

#include "core/gpu/renderer.h"
#include "core/gpu/soft_renderer.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kBankSizes[kVramBankCount] = {
    128 * 1024, 128 * 1024, 128 * 1024, 128 * 1024, 64 * 1024, 16 * 1024, 16 * 1024, 32 * 1024, 16 * 1024,
};

// DMA start modes driven by the display.
constexpr u32 kDma9VBlank = 1;
constexpr u32 kDma9HBlank = 2;
constexpr u32 kDma9StartOfDisplay = 3;
constexpr u32 kDma9MainMemoryDisplay = 4;
constexpr u32 kDma7VBlank = 0x11;

// DISPSTAT bits.
constexpr u16 kStatVBlank = 1u << 0;
constexpr u16 kStatHBlank = 1u << 1;
constexpr u16 kStatVCountMatch = 1u << 2;
constexpr u16 kStatVBlankIrq = 1u << 3;
constexpr u16 kStatHBlankIrq = 1u << 4;
constexpr u16 kStatVCountIrq = 1u << 5;

void EventStartHBlank(void* owner, u32 param) { static_cast<GPU*>(owner)->StartHBlank(param); }
void EventStartScanline(void* owner, u32 param) { static_cast<GPU*>(owner)->StartScanline(param); }
void EventFinishFrame(void* owner, u32 param) { static_cast<GPU*>(owner)->FinishFrame(param); }
void EventDisplayFifo(void* owner, u32 param) { static_cast<GPU*>(owner)->DisplayFifo(param); }

} // namespace

GPU::GPU(NDS& console, std::unique_ptr<Renderer>&& newRenderer)
    : nds(console), engineA(0, *this), engineB(1, *this), gpu3d(console, *this) {
    u32 offset = 0;
    for (u32 i = 0; i < kVramBankCount; i++) {
        bankBase[i] = vram + offset;
        bankMask[i] = kBankSizes[i] - 1;
        offset += kBankSizes[i];
    }
    nds.RegisterEventFuncs(Event_LCD, this, {EventStartHBlank, EventStartScanline, EventFinishFrame});
    nds.RegisterEventFuncs(Event_DisplayFIFO, this, {EventDisplayFifo});
    SetRenderer(std::move(newRenderer));
}

GPU::~GPU() {
    nds.CancelEvent(Event_LCD);
    nds.CancelEvent(Event_DisplayFIFO);
    nds.UnregisterEventFuncs(Event_LCD);
    nds.UnregisterEventFuncs(Event_DisplayFIFO);
    renderer.reset();
}

void GPU::SetRenderer(std::unique_ptr<Renderer>&& newRenderer) {
    if (renderer) SyncAllCaptures();
    bool ready = false;
    if (newRenderer) {
        renderer = std::move(newRenderer);
        ready = renderer->Init();
    }
    if (!ready) {
        // Built before the old one goes, since the soft renderer reads this GPU.
        std::unique_ptr<Renderer> soft = std::make_unique<SoftRenderer>(nds);
        renderer = std::move(soft);
        renderer->Init();
    }
    renderer->Reset();
    ResetVramCache();
}

void GPU::Reset() {
    VCountWritten = false;
    nextVCount = 0;
    VCountMatch[0] = VCountMatch[1] = 0;
    screensEnabled = false;
    screenSwap = false;
    VCount = 0;
    totalScanlines = 0;
    DISPSTAT[0] = DISPSTAT[1] = 0;
    std::memset(VRAMCNT, 0, sizeof(VRAMCNT));
    VRAMSTAT = 0;

    std::memset(palette, 0, sizeof(palette));
    std::memset(OAM, 0, sizeof(OAM));
    std::memset(vram, 0, sizeof(vram));
    vramMapLcdc = 0;
    std::memset(vramMapBgA, 0, sizeof(vramMapBgA));
    std::memset(vramMapObjA, 0, sizeof(vramMapObjA));
    std::memset(vramMapBgB, 0, sizeof(vramMapBgB));
    std::memset(vramMapObjB, 0, sizeof(vramMapObjB));
    std::memset(vramMapBgExtPalA, 0, sizeof(vramMapBgExtPalA));
    vramMapObjExtPalA = 0;
    std::memset(vramMapBgExtPalB, 0, sizeof(vramMapBgExtPalB));
    vramMapObjExtPalB = 0;
    std::memset(vramMapTexture, 0, sizeof(vramMapTexture));
    std::memset(vramMapTexPal, 0, sizeof(vramMapTexPal));
    vramMapArm7[0] = vramMapArm7[1] = 0;
    std::memset(flatBlock, 0, sizeof(flatBlock));
    std::memset(captureMarks, 0, sizeof(captureMarks));

    engineA.Reset();
    engineB.Reset();
    Gpu3dReset(gpu3d);
    renderer->Reset();
    ResetVramCache();
}

void GPU::Stop() { renderer->Stop(); }

void GPU::ResetVramCache() {
    std::memset(vramDirty, 0, sizeof(vramDirty));
    vramTrackBgA.Reset();
    vramTrackBgB.Reset();
    vramTrackObjA.Reset();
    vramTrackObjB.Reset();
    vramTrackBgExtPalA.Reset();
    vramTrackBgExtPalB.Reset();
    vramTrackObjExtPalA.Reset();
    vramTrackObjExtPalB.Reset();
    vramTrackTexture.Reset();
    vramTrackTexPal.Reset();
    std::memset(flatBgA, 0, sizeof(flatBgA));
    std::memset(flatBgB, 0, sizeof(flatBgB));
    std::memset(flatObjA, 0, sizeof(flatObjA));
    std::memset(flatObjB, 0, sizeof(flatObjB));
    std::memset(flatBgExtPalA, 0, sizeof(flatBgExtPalA));
    std::memset(flatBgExtPalB, 0, sizeof(flatBgExtPalB));
    std::memset(flatObjExtPalA, 0, sizeof(flatObjExtPalA));
    std::memset(flatObjExtPalB, 0, sizeof(flatObjExtPalB));
    std::memset(flatTexture, 0, sizeof(flatTexture));
    std::memset(flatTexPal, 0, sizeof(flatTexPal));
}

bool GpuGetFramebuffers(GPU& gpu, const u32** top, const u32** bottom) {
    return gpu.renderer->GetFramebuffers(top, bottom);
}

void GPU::DoSavestate(Savestate* s) {
    renderer->PreSavestate();
    if (s->saving) SyncAllCaptures();
    std::memset(captureMarks, 0, sizeof(captureMarks));

    SavestateSection(s, "GPUG");
    SavestateBool8(s, screensEnabled);
    SavestateBool8(s, screenSwap);
    s->Var(VCount);
    SavestateBool8(s, VCountWritten);
    s->Var(nextVCount);
    s->Var(totalScanlines);
    s->Var(DISPSTAT[0]);
    s->Var(DISPSTAT[1]);
    s->Var(VCountMatch[0]);
    s->Var(VCountMatch[1]);
    SavestateBytes(s, dispFifo, sizeof(dispFifo));
    s->Var(dispFifoRead);
    s->Var(dispFifoWrite);
    SavestateBytes(s, dispFifoLine, sizeof(dispFifoLine));
    s->Var(MASTER_BRIGHT[0]);
    s->Var(MASTER_BRIGHT[1]);
    s->Var(DISPCAPCNT);
    SavestateBool8(s, captureRunning);
    SavestateBytes(s, palette, sizeof(palette));
    SavestateBytes(s, OAM, sizeof(OAM));
    for (u32 i = 0; i < kVramBankCount; i++) SavestateBytes(s, bankBase[i], bankMask[i] + 1);
    SavestateBytes(s, VRAMCNT, sizeof(VRAMCNT));
    s->Var(VRAMSTAT);
    s->Var(vramMapLcdc);
    SavestateBytes(s, vramMapBgA, sizeof(vramMapBgA));
    SavestateBytes(s, vramMapObjA, sizeof(vramMapObjA));
    SavestateBytes(s, vramMapBgB, sizeof(vramMapBgB));
    SavestateBytes(s, vramMapObjB, sizeof(vramMapObjB));
    SavestateBytes(s, vramMapBgExtPalA, sizeof(vramMapBgExtPalA));
    s->Var(vramMapObjExtPalA);
    SavestateBytes(s, vramMapBgExtPalB, sizeof(vramMapBgExtPalB));
    s->Var(vramMapObjExtPalB);
    SavestateBytes(s, vramMapTexture, sizeof(vramMapTexture));
    SavestateBytes(s, vramMapTexPal, sizeof(vramMapTexPal));
    s->Var(vramMapArm7[0]);
    s->Var(vramMapArm7[1]);

    if (!s->saving) {
        // Loaded values index arrays and pick banks; keep them to what the
        // hardware can hold.
        VCount &= 0x1FF;
        nextVCount &= 0x1FF;
        dispFifoRead &= 15;
        dispFifoWrite &= 14;
        auto clampSets = [](u32* sets, u32 count, u32 allowed) {
            for (u32 i = 0; i < count; i++) sets[i] &= allowed;
        };
        vramMapLcdc &= 0x1FF;
        clampSets(vramMapBgA, 32, 0x7F);
        clampSets(vramMapObjA, 16, 0x73);
        clampSets(vramMapBgB, 8, 0x184);
        clampSets(vramMapObjB, 8, 0x108);
        clampSets(vramMapBgExtPalA, 4, 0x70);
        vramMapObjExtPalA &= 0x60;
        clampSets(vramMapBgExtPalB, 4, 0x80);
        vramMapObjExtPalB &= 0x100;
        clampSets(vramMapTexture, 4, 0xF);
        clampSets(vramMapTexPal, 8, 0x70);
        clampSets(vramMapArm7, 2, 0xC);
        RebuildFlatBlocks();
    }

    Gpu2dDoSavestate(engineA, s);
    Gpu2dDoSavestate(engineB, s);
    Gpu3dDoSavestate(gpu3d, s);

    if (!s->saving) ResetVramCache();
    renderer->PostSavestate();
}

// ---- Display registers ---------------------------------------------------

void GPU::SetDispStat(u32 cpu, u16 value, u16 mask) {
    cpu &= 1;
    u16 d = u16((DISPSTAT[cpu] & (~mask | 0x47)) | (value & mask & 0xFFB8));
    DISPSTAT[cpu] = d;
    VCountMatch[cpu] = u16((d >> 8) | ((d & 0x80) << 1));
}

void GPU::SetVCount(u16 value, u16 mask) {
    nextVCount = u16((value & 0x1FF & mask) | (nextVCount & ~mask));
    VCountWritten = true;
    gpu3d.vcount_touched = true;
}

void GPU::SetPowerCnt(u32 value) {
    engineA.enabled = value & (1u << 1);
    engineB.enabled = value & (1u << 9);
    Gpu3dSetEnabled(gpu3d, value & (1u << 3), value & (1u << 2));
    screenSwap = value & (1u << 15);
}

u16 GPU::Read16(u32 addr) {
    switch (addr & ~1u) {
    case 0x04000064: return u16(DISPCAPCNT);
    case 0x04000066: return u16(DISPCAPCNT >> 16);
    case 0x0400006C: return MASTER_BRIGHT[0];
    case 0x0400106C: return MASTER_BRIGHT[1];
    }
    PlatformLog(LogDebug, "unknown GPU read16 %08X\n", addr);
    return 0;
}

u8 GPU::Read8(u32 addr) { return u8(Read16(addr & ~1u) >> ((addr & 1) * 8)); }

u32 GPU::Read32(u32 addr) {
    switch (addr) {
    case 0x04000064: return DISPCAPCNT;
    case 0x0400006C: return MASTER_BRIGHT[0];
    case 0x0400106C: return MASTER_BRIGHT[1];
    }
    PlatformLog(LogDebug, "unknown GPU read32 %08X\n", addr);
    return 0;
}

void GPU::Write8(u32 addr, u8 val) {
    u8 w = dispFifoWrite & 14;
    switch (addr) {
    case 0x04000004: SetDispStat(0, val, 0x00FF); return;
    case 0x04000005: SetDispStat(0, u16(val << 8), 0xFF00); return;
    case 0x04000006: SetVCount(val, 0x00FF); return;
    case 0x04000007: SetVCount(u16(val << 8), 0xFF00); return;
    case 0x04000064: DISPCAPCNT = (DISPCAPCNT & 0xFFFFFF00) | (val & 0x1F); return;
    case 0x04000065: DISPCAPCNT = (DISPCAPCNT & 0xFFFF00FF) | (u32(val & 0x1F) << 8); return;
    case 0x04000066: DISPCAPCNT = (DISPCAPCNT & 0xFF00FFFF) | (u32(val & 0x3F) << 16); return;
    case 0x04000067: DISPCAPCNT = (DISPCAPCNT & 0x00FFFFFF) | (u32(val & 0xEF) << 24); return;
    case 0x04000068: dispFifo[w] = u16(val * 0x0101); return;
    case 0x04000069: return;
    case 0x0400006A: dispFifo[w + 1] = u16(val * 0x0101); return;
    case 0x0400006B: dispFifoWrite = (w + 2) & 15; return;
    case 0x0400006C: MASTER_BRIGHT[0] = u16((MASTER_BRIGHT[0] & 0xFF00) | (val & 0x1F)); return;
    case 0x0400006D: MASTER_BRIGHT[0] = u16((MASTER_BRIGHT[0] & 0x00FF) | ((val & 0xC0) << 8)); return;
    case 0x0400106C: MASTER_BRIGHT[1] = u16((MASTER_BRIGHT[1] & 0xFF00) | (val & 0x1F)); return;
    case 0x0400106D: MASTER_BRIGHT[1] = u16((MASTER_BRIGHT[1] & 0x00FF) | ((val & 0xC0) << 8)); return;
    }
    PlatformLog(LogDebug, "unknown GPU write8 %08X %02X\n", addr, val);
}

void GPU::Write16(u32 addr, u16 val) {
    u8 w = dispFifoWrite & 14;
    switch (addr) {
    case 0x04000004: SetDispStat(0, val, 0xFFFF); return;
    case 0x04000006: SetVCount(val, 0xFFFF); return;
    case 0x04000064: DISPCAPCNT = (DISPCAPCNT & 0xFFFF0000) | (val & 0x1F1F); return;
    case 0x04000066: DISPCAPCNT = (DISPCAPCNT & 0x0000FFFF) | (u32(val & 0xEF3F) << 16); return;
    case 0x04000068: dispFifo[w] = val; return;
    case 0x0400006A:
        dispFifo[w + 1] = val;
        dispFifoWrite = (w + 2) & 15;
        return;
    case 0x0400006C: MASTER_BRIGHT[0] = val & 0xC01F; return;
    case 0x0400106C: MASTER_BRIGHT[1] = val & 0xC01F; return;
    }
    PlatformLog(LogDebug, "unknown GPU write16 %08X %04X\n", addr, val);
}

void GPU::Write32(u32 addr, u32 val) {
    u8 w = dispFifoWrite & 14;
    switch (addr) {
    case 0x04000004:
        SetDispStat(0, u16(val), 0xFFFF);
        SetVCount(u16(val >> 16), 0xFFFF);
        return;
    case 0x04000064: DISPCAPCNT = val & 0xEF3F1F1F; return;
    case 0x04000068:
        dispFifo[w] = u16(val);
        dispFifo[w + 1] = u16(val >> 16);
        dispFifoWrite = (w + 2) & 15;
        return;
    case 0x0400006C: MASTER_BRIGHT[0] = val & 0xC01F; return;
    case 0x0400106C: MASTER_BRIGHT[1] = val & 0xC01F; return;
    }
    PlatformLog(LogDebug, "unknown GPU write32 %08X %08X\n", addr, val);
}

// ---- Line clock ----------------------------------------------------------

void GPU::StartFrame() {
    screensEnabled = nds.POWCNT1 & 1;
    u32 capSource = DISPCAPCNT;
    dispFifoThisFrame = ((engineA.DISPCNT >> 16) & 3) == 3 ||
                        ((capSource & (1u << 25)) && (capSource & (3u << 29))) ||
                        nds.DmaIsModeActive(0, kDma9MainMemoryDisplay);
    totalScanlines = 0;
    StartScanline(0);
}

void GPU::StartScanline(u32 line) {
    DISPSTAT[0] &= ~kStatHBlank;
    DISPSTAT[1] &= ~kStatHBlank;
    VCount = line == 0 ? 0 : u16((VCount + 1) & 0x1FF);

    engineA.UpdateWindowLines(VCount);
    engineB.UpdateWindowLines(VCount);

    if (VCount >= 2 && VCount <= 193)
        nds.DmaCheckStart(0, kDma9StartOfDisplay);
    else if (VCount == 194)
        nds.DmaStopMode(0, kDma9StartOfDisplay);

    if (VCount < kVisibleLines && dispFifoThisFrame) nds.ScheduleEvent(Event_DisplayFIFO, false, 32, 0, 0);

    if (VCount == 262) {
        DISPSTAT[0] &= ~kStatVBlank;
        DISPSTAT[1] &= ~kStatVBlank;
    } else if (VCount == kVisibleLines) {
        for (u32 cpu = 0; cpu < 2; cpu++) {
            if (!(DISPSTAT[cpu] & kStatVBlank)) {
                DISPSTAT[cpu] |= kStatVBlank;
                if (DISPSTAT[cpu] & kStatVBlankIrq) nds.SetIrq(cpu, IRQ_VBlank);
            }
        }
        if (captureRunning) CompleteCapture();
        dispFifoRead = 0;
        dispFifoWrite = 0;
        renderer->WaitFrameDone();
        DISPSTAT[0] |= kStatVBlank;
        DISPSTAT[1] |= kStatVBlank;
        nds.DmaStopMode(0, kDma9MainMemoryDisplay);
        nds.DmaCheckStart(0, kDma9VBlank);
        nds.DmaCheckStart(1, kDma7VBlank);
        Gpu3dFrameSwap(gpu3d);
        renderer->VBlank();
        if (captureRunning) {
            DISPCAPCNT &= ~(1u << 31);
            captureRunning = false;
        }
    } else if (VCount == 0) {
        if (DISPCAPCNT & (1u << 31)) {
            captureRunning = true;
            StartCapture();
        }
    }

    if (VCountWritten) {
        VCount = nextVCount;
        VCountWritten = false;
    }

    for (u32 cpu = 0; cpu < 2; cpu++) {
        if (VCount == VCountMatch[cpu]) {
            if (!(DISPSTAT[cpu] & kStatVCountMatch)) {
                DISPSTAT[cpu] |= kStatVCountMatch;
                if (DISPSTAT[cpu] & kStatVCountIrq) nds.SetIrq(cpu, IRQ_VCount);
            }
        } else {
            DISPSTAT[cpu] &= ~kStatVCountMatch;
        }
    }

    nds.ScheduleEvent(Event_LCD, true, kHDrawCycles, 0, line);
}

void GPU::StartHBlank(u32 line) {
    DISPSTAT[0] |= kStatHBlank;
    DISPSTAT[1] |= kStatHBlank;
    bool last = VCount == 262;

    engineA.LatchLineState(last);
    engineB.LatchLineState(last);

    if (VCount < kVisibleLines) {
        if (line < kVisibleLines) {
            renderer->DrawScanline(line);
            if (line != kVisibleLines - 1) renderer->DrawSprites(line + 1);
        }
        nds.DmaCheckStart(0, kDma9HBlank);
    } else if (VCount == 262) {
        renderer->DrawSprites(0);
    } else if (VCount == 215) {
        renderer->RenderFrame();
    }

    engineA.AdvanceLineState(last);
    engineB.AdvanceLineState(last);

    for (u32 cpu = 0; cpu < 2; cpu++)
        if (DISPSTAT[cpu] & kStatHBlankIrq) nds.SetIrq(cpu, IRQ_HBlank);

    bool frameEnds = VCount == 262 || VCount == 511;
    nds.ScheduleEvent(Event_LCD, true, kHBlankCycles, frameEnds ? 2 : 1, line + 1);
}

void GPU::FinishFrame(u32 lines) {
    renderer->SwapBuffers();
    totalScanlines = u16(lines);
    if (gpu3d.vcount_touched) {
        renderer->RestartFrame();
        gpu3d.vcount_touched = false;
    }
}

void GPU::RestartRenderFrame() { renderer->RestartFrame(); }

void GPU::DisplayFifo(u32 x) {
    // 33 steps of 48 cycles fill the line buffer before HBlank reads it.
    if (x > 256) return;
    u32 r = dispFifoRead & 15;
    if (x == 8) {
        for (u32 i = 0; i < 5; i++) dispFifoLine[i] = dispFifo[(r + i) & 15];
        r = (r + 5) & 15;
    } else if (x >= 16) {
        for (u32 i = 0; i < 8; i++) dispFifoLine[x - 11 + i] = dispFifo[(r + i) & 15];
        r = (r + 8) & 15;
    }
    if (x == 256) {
        for (u32 i = 0; i < 3; i++) dispFifoLine[253 + i] = dispFifo[(r + i) & 15];
        dispFifoRead = u8((r + 3) & 15);
        return;
    }
    dispFifoRead = u8(r);
    nds.DmaCheckStart(0, kDma9MainMemoryDisplay);
    nds.ScheduleEvent(Event_DisplayFIFO, true, 48, 0, x + 8);
}

} // namespace Tessarin
