// The overview map around its painting: the reset of its buffers and queue,
// its glyph container loaded and freed, the switch bytes and leader
// position, its 28 x 16 blocks arranged as cells of map layers 0 and 1, the
// blanking of that area and the layer switches.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kLeaderClearPool = 0x02338F20, kLeaderSetPool = 0x02338F34, kDrawingSetPool = 0x02338F44,
              kByte0SetPool = 0x02338F54, kByte1SetPool = 0x02338F64, kByte1ClearPool = 0x02339CE4;
constexpr u32 kGlyphEntryPool = 0x02338FBC, kGlyphBufferPool = 0x02338FC0, kGlyphRecordPool = 0x02338FC4;
constexpr u32 kFreeRecordPool = 0x02339000, kFreeBufferPool = 0x02339004, kFreeSwitchesPool = 0x02339008;
constexpr u32 kResetRecordPool = 0x02339110, kResetSwitchesPool = 0x02339114;
constexpr u32 kArrangeSwitchPool = 0x02339FCC, kModeSelectSwitchPool = 0x0233A158, kBlankBothSwitchPool = 0x0233A1B8;

constexpr u32 kOrVariant = 0x00, kOrLayerASwitch = 0x01, kOrLeaderX = 0x02, kOrLeaderY = 0x04, kOrGlyphs = 0x08,
              kOrWord0C = 0x0C, kOrLoaded = 0x18;
constexpr u32 kOsDrawing = 0x02, kOsOccupants = 0x03;
constexpr u32 kDsQueued = 0xE000, kDsQueueCount = 0xE440, kDsActive = 0xE444, kDsFlagClear = 0xE446,
              kDsLayerA = 0xE447, kDsLayerB = 0xE448;
constexpr u32 kNoLeader = 100, kGlyphPack = 4;
constexpr u32 kBlockRows = 16, kBlockColumns = 28, kBlockBytes = 64, kBlockRowBytes = 0x700, kLayerBBuffer = 0x7000,
              kClearedBlockBytes = 32;
constexpr u32 kFirstBlockCell = 0x1140, kBlankCell = 0x1000, kArrangeExtraRows = 5, kBlankRows = 32;
constexpr u32 kLayerB = 1, kLayerBColumn = 2, kLayerAColumn = 1, kGlobalByte2LayerB = 3;

// r0 = 1 when map layer 0 is in use: GlobalByte1Get, or else the byte +1
// switch of the record in the pool word.
fen::Flow LayerAOn(fen::Frame& f, u32* r, u32 switchPool) {
    FEN_CALL(GlobalByte1Get);
    FEN_CYCLES(4);
    if (r[0] == 0) r[0] = fen::Ld8(r, fen::Ld32(r, switchPool) + kOrLayerASwitch) != 0 ? 1 : 0;
    return fen::Flow::Next;
}

// r0 = 1 when map layer 1 is in use.
fen::Flow LayerBOn(fen::Frame& f, u32* r) {
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(2);
    r[0] = r[0] == kGlobalByte2LayerB ? 1 : 0;
    return fen::Flow::Next;
}

// GridLayerPutCell(column, row, value, layer).
fen::Flow PutCell(fen::Frame& f, u32* r, u32 column, u32 row, u32 value, u32 layer, u32 nth) {
    FEN_CYCLES(5);
    r[0] = column;
    r[1] = row;
    r[2] = value;
    r[3] = layer;
    FEN_CALL_NTH(GridLayerPutCell, nth);
    return fen::Flow::Next;
}

// Byte `field` of the draw state = the value.
fen::Flow SetDrawStateByte(fen::Frame& f, u32* r, u32 field, u32 value, u32 nth) {
    FEN_CALL_NTH(GridGfxStatePtr, nth);
    FEN_CYCLES(2);
    fen::St8(r, r[0] + field, value);
    return fen::Flow::Next;
}
} // namespace

// Returns at once.
FEN_FUNC(OverviewNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

FEN_FUNC(OverviewLeaderClear) {
    FEN_CYCLES(5);
    fen::St16(r, fen::Ld32(r, kLeaderClearPool) + kOrLeaderX, kNoLeader);
    FEN_RETURN_LR();
}

// r0 x, r1 y: the leader's position on the overview map.
FEN_FUNC(OverviewLeaderSet) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kLeaderSetPool);
    fen::St16(r, r[2] + kOrLeaderX, r[0]);
    fen::St16(r, r[2] + kOrLeaderY, r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(OverviewDrawingSet) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kDrawingSetPool) + kOsDrawing, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(OverviewByte0Set) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kByte0SetPool) + kOrVariant, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(OverviewByte1Set) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kByte1SetPool) + kOrLayerASwitch, r[0]);
    FEN_RETURN_LR();
}

// The glyph container from pack 4 into the overview record.
FEN_FUNC(OverviewGlyphsLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = kGlyphPack;
    r[1] = fen::Ld32(r, kGlyphEntryPool);
    r[2] = fen::Ld32(r, kGlyphBufferPool);
    r[3] = 0;
    FEN_CALL(PackLoadEntry);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kGlyphRecordPool);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, r[4] + kOrLoaded);
    FEN_CALL(RelocContainerOpen);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kOrGlyphs, fen::Ld32(r, r[fen::SP]));
    FEN_DO(SetDrawStateByte(f, r, kDsLayerA, 0, 1));
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kOrWord0C, 0);
    fen::St8(r, r[4] + kOrVariant, 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The glyph container freed when loaded; the overview drawing off either way.
FEN_FUNC(OverviewGlyphsFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFreeRecordPool);
    if (fen::Ld32(r, r[4] + kOrGlyphs) != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kFreeBufferPool);
        FEN_CALL(FileBufferFree);
        fen::St32(r, r[4] + kOrGlyphs, 0);
    }
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kFreeSwitchesPool) + kOsDrawing, 0);
    FEN_POP_RETURN(kR4);
}

// r0 keepLeader: the first half of every block of both buffers and every
// queued flag cleared, the queue emptied, drawing on, and the colour sets
// applied; the leader position forgotten unless kept.
FEN_FUNC(OverviewReset) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    FEN_CALL(GridGfxStatePtr);
    FEN_CYCLES(2);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kBlockRows; r[5]++)
        for (r[6] = 0; r[6] < kBlockColumns; r[6]++) {
            FEN_CYCLES(6);
            r[0] = r[4] + r[5] * kBlockRowBytes + r[6] * kBlockBytes;
            r[1] = kClearedBlockBytes;
            FEN_CALL_NTH(MemZero8, 1);
            FEN_CYCLES(4);
            r[0] = r[4] + kLayerBBuffer + r[5] * kBlockRowBytes + r[6] * kBlockBytes;
            r[1] = kClearedBlockBytes;
            FEN_CALL_NTH(MemZero8, 2);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kDsQueued + r[5] * kBlockColumns + r[6], 0);
        }
    FEN_CYCLES(12);
    if (r[7] == 0) {
        const u32 record = fen::Ld32(r, kResetRecordPool);
        fen::St16(r, record + kOrLeaderX, kNoLeader);
        fen::St16(r, record + kOrLeaderY, kNoLeader);
    }
    fen::St32(r, r[4] + kDsQueueCount, 0);
    fen::St8(r, r[4] + kDsActive, 1);
    fen::St8(r, r[4] + kDsFlagClear, 0);
    fen::St8(r, fen::Ld32(r, kResetSwitchesPool) + kOsOccupants, 1);
    FEN_CALL(CopyViewWords);
    FEN_CALL(ModeGlobalByteClear);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kResetSwitchesPool) + kOsDrawing, 1);
    FEN_CALL(GridColourSetApply);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The two view words copied and the mode's global byte cleared.
FEN_FUNC(OverviewRecordSync) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(CopyViewWords);
    FEN_CALL(ModeGlobalByteClear);
    FEN_POP_RETURN(0);
}

FEN_FUNC(OverviewByte1Clear) {
    FEN_CYCLES(4);
    r[1] = 0;
    fen::St8(r, fen::Ld32(r, kByte1ClearPool) + kOrLayerASwitch, r[1]);
    FEN_RETURN_LR();
}

// r0 which (1 layer B, else layer A), r1 flag: the 28 x 16 blocks numbered
// into the map layer from row 1 (layer A from column 1, B from column 2);
// layer A without the flag gets five blank rows below.
FEN_FUNC(OverviewArrange) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    const bool layerB = r[0] == kLayerB;
    r[9] = !layerB && r[1] == 0 ? kArrangeExtraRows : 0;
    r[8] = layerB ? kLayerB : 0;
    r[7] = layerB ? kLayerBColumn : kLayerAColumn;
    r[6] = kFirstBlockCell;
    r[5] = 1;
    for (u32 row = 0; row < kBlockRows; row++, r[5]++)
        for (r[4] = 0; r[4] < kBlockColumns; r[4]++) {
            FEN_DO(PutCell(f, r, r[4] + r[7], r[5], r[6], r[8], 1));
            FEN_CYCLES(3);
            r[6] = (r[6] + 1) & 0xFFFF;
        }
    for (; r[9] != 0; r[9]--, r[5]++)
        for (r[4] = 0; r[4] < kBlockColumns; r[4]++) FEN_DO(PutCell(f, r, r[4] + r[7], r[5], kBlankCell, r[8], 2));
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL(GridLayerCommit);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// r0 flag: layer A arranged when map layer 0 is in use.
FEN_FUNC(OverviewArrangeA) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(LayerAOn(f, r, kArrangeSwitchPool));
    if (r[0] != 0) {
        r[0] = 0;
        r[1] = r[4];
        FEN_CALL(OverviewArrange);
    }
    FEN_POP_RETURN(kR4);
}

// r0 flag: layer B arranged when map layer 1 is in use.
FEN_FUNC(OverviewArrangeB) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(LayerBOn(f, r));
    if (r[0] != 0) {
        r[0] = 1;
        r[1] = r[4];
        FEN_CALL(OverviewArrange);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(OverviewArrangeBoth) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(OverviewArrangeA);
    FEN_DO(LayerBOn(f, r));
    if (r[0] != 0) {
        r[0] = 1;
        r[1] = r[4];
        FEN_CALL(OverviewArrange);
    }
    FEN_POP_RETURN(kR4);
}

// r0 a, r1 mode: the view area of map layer 1 (mode 1) or 0 (mode 0)
// blanked when that layer is in use; other modes do nothing.
FEN_FUNC(GridDrawModeSelect) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[1] == 1) {
        FEN_DO(LayerBOn(f, r));
        if (r[0] != 0) {
            r[0] = r[4];
            r[1] = 1;
            FEN_CALL_NTH(GridLayerClearView, 1);
        }
    } else if (r[1] == 0) {
        FEN_DO(LayerAOn(f, r, kModeSelectSwitchPool));
        if (r[0] != 0) {
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL_NTH(GridLayerClearView, 2);
        }
    }
    FEN_POP_RETURN(kR4);
}

// r0 a: the view area of both map layers blanked where in use.
FEN_FUNC(OverviewBlankBoth) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(LayerBOn(f, r));
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL_NTH(GridLayerClearView, 1);
    }
    FEN_DO(LayerAOn(f, r, kBlankBothSwitchPool));
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL_NTH(GridLayerClearView, 2);
    }
    FEN_POP_RETURN(kR4);
}

// r0 layer: its first 28 columns of all 32 rows blank, then committed.
FEN_FUNC(OverviewBlankLayer) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[5] = 0; r[5] < kBlankRows; r[5]++)
        for (r[4] = 0; r[4] < kBlockColumns; r[4]++) FEN_DO(PutCell(f, r, r[4], r[5], kBlankCell, r[6], 1));
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(GridLayerCommit);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(OverviewLayerASwitch) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(SetDrawStateByte(f, r, kDsLayerA, r[4], 1));
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(OverviewLayerBSwitch) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(SetDrawStateByte(f, r, kDsLayerB, r[4], 1));
    FEN_POP_RETURN(kR4);
}

// r0 v: layer 0's view area blanked by mode v; v = 0 turns layer A's switch
// off, v = 1 layer B's.
FEN_FUNC(GridDrawFlagsSet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = r[0];
    r[0] = 0;
    FEN_CALL(GridDrawModeSelect);
    FEN_CYCLES(2);
    if (r[4] == 0) FEN_DO(SetDrawStateByte(f, r, kDsLayerA, 0, 1));
    if (r[4] == 1) FEN_DO(SetDrawStateByte(f, r, kDsLayerB, 0, 2));
    FEN_POP_RETURN(kR4);
}

// The queued flags freed after a whole upload.
FEN_FUNC(OverviewFlagsClear) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GridGfxStatePtr);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0] + kDsFlagClear) != 0) {
        for (u32 i = 0; i < kBlockRows * kBlockColumns; i++) {
            FEN_CYCLES(2);
            fen::St8(r, r[0] + kDsQueued + i, 0);
        }
        fen::St8(r, r[0] + kDsFlagClear, 0);
    }
    FEN_POP_RETURN(0);
}
