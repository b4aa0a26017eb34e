// Tessarin::GPU2D: the register state of one 2D engine (engine A, number 0,
// I/O block 0x04000000; engine B, number 1, block 0x04001000) and the per-line
// state the hardware latches: the DISPCNT delay line, effective layer enables,
// affine reference points, mosaic counters and window flags. It draws nothing;
// the 2D renderer reads it.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class GPU;

class GPU2D {
public:
    GPU2D(u32 number, GPU& gpu);
    virtual ~GPU2D() = default;

    void Reset();

    u8 Read8(u32 addr);
    u16 Read16(u32 addr);
    u32 Read32(u32 addr);
    void Write8(u32 addr, u8 val);
    void Write16(u32 addr, u16 val);
    void Write32(u32 addr, u32 val);

    void UpdateWindowLines(u32 vcount);
    void LatchLineState(bool last);
    void AdvanceLineState(bool last);
    void CalculateWindowMask(u8* mask, const u8* objWindow);

    void GetBgVram(u8** vram, u32* mask);
    void GetObjVram(u8** vram, u32* mask);
    u8* GetBgExtPal(u32 slot, u32 pal);
    u8* GetObjExtPal();

    u32 number;
    bool enabled = false;
    u32 DISPCNT = 0;
    u32 dispCntLatch[3] = {}; // at this line's HBlank, the previous one, the one before
    u8 layerEnables = 0;
    bool objEnable = false;
    bool forcedBlank = false;
    u16 BGCNT[4] = {};
    u16 BGXPos[4] = {};
    u16 BGYPos[4] = {};
    s32 BGXRefInternal[2] = {};
    s32 BGYRefInternal[2] = {};
    s32 BGXRefLine[2] = {};
    s32 BGYRefLine[2] = {};
    s32 BGXRef[2] = {}; // as written; reloaded into the internal point at frame end
    s32 BGYRef[2] = {};
    s16 BGPA[2] = {};
    s16 BGPB[2] = {};
    s16 BGPC[2] = {};
    s16 BGPD[2] = {};
    u8 win0Coords[4] = {}; // X1, X2, Y1, Y2
    u8 win1Coords[4] = {};
    u8 winCnt[4] = {}; // WININ low, WININ high, WINOUT low, WINOUT high
    u8 win0State = 0;  // bit 0 inside vertically, bit 1 inside horizontally
    u8 win1State = 0;
    u8 bgMosaicSize[2] = {};
    u8 objMosaicSize[2] = {};
    u8 bgMosaicCounter = 0;
    u8 bgMosaicLatchedSize = 0;
    u8 objMosaicCounter = 0;
    bool bgMosaicBoundary = true;
    bool objMosaicBoundary = true;
    u32 bgMosaicLine = 0;
    u32 objMosaicLine = 0;
    u16 BLDCNT = 0;
    u16 BLDALPHA = 0;
    u8 EVA = 16;
    u8 EVB = 0;
    u8 EVY = 0;
    GPU* gpu;

private:
    void WriteRefLow(u32 bg, bool y, u16 val);
    void WriteRefHigh(u32 bg, bool y, u16 val);
    void WindowSpan(u8* mask, u8* state, const u8* coords, u8 value);
};

void Gpu2dDoSavestate(GPU2D& engine, Savestate* state);

} // namespace Tessarin
