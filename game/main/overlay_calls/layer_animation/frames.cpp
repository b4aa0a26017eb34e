// Tile-map layers of the layer animation: sheet frames drawn cell by cell from
// their run-length streams, the layer's map cleared, its 32-byte blocks and
// colours copied, frame parameters handed to the player, and the forwarders
// to the routines of their literal pools.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
// LayerAnimSheet
constexpr u32 kSheetFrames = 0x00, kSheetFrameTable = 0x04, kSheetLastBlock = 0x08, kSheetBlocks = 0x0C,
              kSheetColours = 0x10, kSheetLoop = 0x14;
// LayerAnimLoopHeader
constexpr u32 kLoopFlag = 0x08, kLoopStart = 0x09, kLoopEnd = 0x0A;
// LayerAnimFrame
constexpr u32 kFrameWidth = 0x04, kFrameHeight = 0x06, kFrameDelay = 0x08, kFrameParams = 0x0C, kFrameCells = 0x24;
constexpr u32 kFrameParamCount = 4;
constexpr u32 kCellValueBits = 0xF000;
constexpr u32 kDrawnColumns = 32, kDrawnRows = 24, kClearColumns = 64, kClearRows = 32;
constexpr u32 kMapDirty = 1;
constexpr u32 kBlockWords = 8;
constexpr u32 kColourBase = 0xE0, kPaletteDirty = 8;

inline s32 S(u32 v) { return static_cast<s32>(v); }
// Layer entry s of the work block named by `anchorPool`.
inline u32 LayerEntry(u32* r, u32 anchorPool, u32 s) {
    return fen::Ld32(r, fen::Ld32(r, anchorPool)) + s * kLayerEntrySize;
}
// The sheet of slot `id` of the work block named by `anchorPool`.
inline u32 SlotSheet(u32* r, u32 anchorPool, u32 id) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, anchorPool)) + kWorkTable +
                            static_cast<u32>(static_cast<s16>(id)) * kSlotSize + kSlotSheet);
}
} // namespace

// Tail jump to the routine of pool word `pool` with r0 = layer entry s, r1 = the work block.
#define SCREEN_CALL(anchorPool, pool)                  \
    do {                                               \
        FEN_CYCLES(6);                                 \
        r[1] = fen::Ld32(r, fen::Ld32(r, anchorPool)); \
        r[0] = r[1] + r[0] * kLayerEntrySize;          \
        FEN_JUMP(fen::Ld32(r, pool));                  \
    } while (0)

// Hands layer entry s and a value to the routine of its pool word.
FEN_FUNC(LayerAnimScreenCallA) {
    FEN_CYCLES(6);
    r[2] = r[0];
    r[0] = LayerEntry(r, 0x02063E3C, r[1]);
    r[1] = r[2];
    FEN_JUMP(fen::Ld32(r, 0x02063E40));
}

// Clears layer s's map; the quad layer has none.
FEN_FUNC(LayerAnimScreenClear) {
    FEN_CYCLES(4);
    if (r[0] == 2) FEN_RETURN_LR();
    r[0] = LayerEntry(r, 0x02063E64, r[0]);
    FEN_TAIL(LayerMapClear);
}

// The palette buffer of layer s, from the routine of its pool word.
FEN_FUNC(LayerAnimScreenCallB) { SCREEN_CALL(0x02063E90, 0x02063E94); }

// The saved-words record of layer s, from the routine of its pool word.
FEN_FUNC(LayerAnimScreenCallC) { SCREEN_CALL(0x02063EAC, 0x02063EB0); }

// The parameters of layer s's last frame into the caller's halfwords.
FEN_FUNC(LayerFrameParamsGet) {
    FEN_CYCLES(6);
    r[3] = r[0];
    r[0] = LayerEntry(r, 0x02063EDC, r[2]);
    r[2] = r[1];
    r[1] = r[3];
    FEN_TAIL(LayerScreenParamsCopy);
}

// Draws a frame of slot id's sheet into layer s.
FEN_FUNC(LayerFrameDraw) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, fen::InArg<u8>(r, f, 0));
    fen::OutArg(r, 2, fen::InArg(r, f, 1));
    r[3] = r[2];
    r[2] = r[1];
    r[1] = SlotSheet(r, 0x02063F2C, r[0]);
    r[0] = LayerEntry(r, 0x02063F2C, fen::InArg(r, f, 2));
    FEN_CALL(LayerMapFrameDraw);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Copies slot id's sheet blocks to layer s's destination at a byte offset.
FEN_FUNC(LayerBlocksLoad) {
    FEN_CYCLES(8);
    r[12] = SlotSheet(r, 0x02064048, r[0]);
    r[0] = LayerEntry(r, 0x02064048, r[2]);
    r[2] = r[1];
    r[1] = fen::Ld32(r, r[12] + kSheetBlocks);
    r[3] = fen::Ld32(r, r[12] + kSheetLastBlock);
    FEN_TAIL(LayerBlocksCopy);
}

// Hands layer s, slot id's colour table and 16 to the routine of its pool word.
FEN_FUNC(LayerColoursLoad) {
    FEN_CYCLES(7);
    r[12] = SlotSheet(r, 0x02064074, r[0]);
    r[0] = LayerEntry(r, 0x02064074, r[1]);
    r[1] = fen::Ld32(r, r[12] + kSheetColours);
    r[2] = 16;
    FEN_JUMP(fen::Ld32(r, 0x02064078));
}

// Writes cell 0 over the layer's whole 64 x 32 map.
FEN_FUNC(LayerMapClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    for (r[6] = 0; r[6] < kClearRows; r[6]++) {
        for (r[5] = 0; r[5] < kClearColumns; r[5]++) {
            FEN_CYCLES(7);
            fen::St32(r, r[fen::SP], r[5]);
            fen::St32(r, r[fen::SP] + 4, r[6]);
            r[0] = fen::Ld32(r, r[4] + kScreenMap);
            r[1] = r[fen::SP];
            r[2] = 0;
            FEN_CALL(BgMapPutCell);
        }
    }
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, r[4] + kScreenMap) + 1, kMapDirty);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Copies blocks 0 to `last` of 32 bytes to the layer's destination plus an offset.
FEN_FUNC(LayerBlocksCopy) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kScreenBlocks) + r[2];
    for (r[2] = 0; S(r[2]) <= S(r[3]); r[2]++) {
        for (r[12] = 0; r[12] < kBlockWords; r[12]++) {
            FEN_CYCLES(4);
            fen::St32(r, r[0], fen::Ld32(r, r[1]));
            r[0] += 4;
            r[1] += 4;
        }
    }
    FEN_RETURN_LR();
}

// n halfwords of the layer's last frame parameters to the destination.
FEN_FUNC(LayerScreenParamsCopy) {
    FEN_CYCLES(4);
    for (r[3] = 0; r[3] < r[2]; r[3]++) {
        FEN_CYCLES(5);
        fen::St16(r, r[1] + 2 * r[3], fen::Ld16(r, r[0] + kScreenFrameParams + 2 * r[3]));
    }
    FEN_RETURN_LR();
}

// Draws frame X of a sheet into the layer's map (clipped to 32 x 24 cells),
// looping or stopping at the sheet's end; 0 past the end of a one-shot sheet.
FEN_FUNC(LayerMapFrameDraw) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8; // the {column, row} pair
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (fen::InArg<u8>(r, f, 1) != 0) {
        r[0] = r[4];
        FEN_CALL(LayerMapClear);
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[5] + kSheetLoop);
    if (fen::Ld8(r, r[0] + kLoopFlag) == 0) {
        if (S(fen::Ld32(r, r[6])) >= S(fen::Ld32(r, r[5] + kSheetFrames))) {
            r[0] = 0;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    } else if (S(fen::Ld32(r, r[6])) >= S(fen::Ld8(r, r[0] + kLoopEnd))) {
        fen::St32(r, r[6], fen::Ld8(r, r[0] + kLoopStart));
    }
    FEN_CYCLES(12);
    r[8] = fen::Ld32(r, fen::Ld32(r, r[5] + kSheetFrameTable) + 4 * fen::Ld32(r, r[6])); // frame F
    r[0] = fen::InArg(r, f, 2);
    if (r[0] != 0) fen::St32(r, r[0], fen::LdS16(r, r[8] + kFrameDelay));
    for (r[1] = 0; r[1] < kFrameParamCount; r[1]++)
        fen::St16(r, r[4] + kScreenFrameParams + 2 * r[1], fen::Ld16(r, r[8] + kFrameParams + 2 * r[1]));
    r[9] = 0;                   // run
    r[10] = r[8] + kFrameCells; // stream
    for (r[5] = 0; S(r[5]) < S(fen::LdS16(r, r[8] + kFrameHeight)); r[5]++) {
        FEN_CYCLES(4);
        r[6] = fen::InArg<s16>(r, f, 0) + r[5]; // map row
        if (S(r[6]) >= S(kDrawnRows)) break;
        for (r[11] = 0; S(r[11]) < S(fen::LdS16(r, r[8] + kFrameWidth)); r[11]++) {
            FEN_CYCLES(9);
            if (r[9] == 0) {
                r[2] = fen::Ld16(r, r[10]);
                r[10] += 2;
                if ((r[2] & kCellValueBits) == 0) {
                    r[9] = r[2] & fen::Ld32(r, 0x020648F8);
                    r[2] = 0;
                }
            } else {
                r[2] = 0;
            }
            if (r[9] != 0) r[9]--;
            r[3] = r[7] + r[11]; // map column
            if (S(r[3]) >= 0 && S(r[3]) < S(kDrawnColumns) && S(r[6]) >= 0) {
                fen::St32(r, r[fen::SP], r[3]);
                fen::St32(r, r[fen::SP] + 4, r[6]);
                r[0] = fen::Ld32(r, r[4] + kScreenMap);
                r[1] = r[fen::SP];
                FEN_CALL_NTH(BgMapPutCell, 1);
            }
        }
    }
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, r[4] + kScreenMap) + 1, kMapDirty);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Writes n colours from entry 0xE0 on into the layer's palette buffers.
FEN_FUNC(LayerColoursWrite) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, r[4] + kScreenPaletteA);
    if (r[0] != 0) {
        r[1] = kColourBase;
        r[2] = r[5];
        r[3] = r[6];
        FEN_CALL(PaletteWorkSetRange);
        fen::St8(r, fen::Ld32(r, r[4] + kScreenPaletteA) + kPaletteDirty, 1);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kScreenPaletteB) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    for (r[7] = 0; S(r[7]) < S(r[6]); r[7]++) {
        FEN_CYCLES(7);
        r[0] = fen::Ld32(r, r[4] + kScreenPaletteB);
        r[1] = kColourBase + r[7];
        r[2] = r[5] + 4 * r[7];
        FEN_CALL(PaletteBufWrite);
        fen::St8(r, fen::Ld32(r, r[4] + kScreenPaletteB) + kPaletteDirty, 1);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Writes n cells of a source row into the map buffer at the record's row.
FEN_FUNC(LayerMapRowWrite) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; S(r[7]) < S(r[6]); r[7]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, fen::Ld32(r, 0x02064FE0)) + 0xCC;
        r[1] = r[5] + 4 * r[7];
        r[2] = fen::LdS16(r, r[4] + 0x08);
        r[3] = r[7];
        FEN_CALL(PaletteStageSetColour);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

#undef SCREEN_CALL
