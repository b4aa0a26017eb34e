// Map views: the one or two views of a layer with their planes, wrap flag,
// scroll limits and redraw routine, their positions in pixels, tiles and
// metatiles, the clamping and wrapping of positions, and two queries on the
// layer's extent and attribute buffer.
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
// Cells of the mode setter's literal pool: redraw routines and the record
// holding the default view position (+36, +40).
constexpr u32 kRedrawNoneCell = 0x022EE8AC, kRedrawKeptCell = 0x022EE8B0, kDefaultPosCell = 0x022EE8B4,
              kRedrawPlainTwoCell = 0x022EE8B8, kRedrawWrapCell = 0x022EE8BC, kRedrawCell = 0x022EE8C0,
              kRedrawTwoWrapCell = 0x022EE8C4, kRedrawTwoCell = 0x022EE8C8;
constexpr u32 kDefaultPosX = 36, kDefaultPosY = 40;
constexpr u32 kKindMetatile = 1;
constexpr u32 kTile = 8, kMetatileTiles = 3, kMetatilePixels = 24, kScrollBias = 16;
// Attribute buffer: 256-byte rows, cell (0, 0) four rows and five bytes in.
constexpr u32 kAttrOrigin = 0x405, kAttrRowShift = 8;
constexpr u32 kCellShift = 11;

bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }
} // namespace

// Sets the layer's views for a view mode: how many, which planes each draws,
// whether it wraps, and the routine that redraws it.
FEN_FUNC(MapLayerSetViewMode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::LdS16(r, r[4] + kLayerPlaneCount);
    // r7 = view count, r8 = view 0's planes, r9 = view 0's wrap, r10 = view 1's wrap.
    switch (r[5]) {
    case 0: r[7] = 0, r[8] = 0, r[9] = 0, r[10] = 0; break;
    case 2: r[7] = 1, r[8] = r[6], r[9] = 1, r[10] = 0; break;
    case 3: r[7] = 1, r[8] = r[6], r[9] = 0, r[10] = 0; break;
    case 4: r[7] = 2, r[8] = 1, r[9] = 0, r[10] = 0; break;
    case 5: r[7] = 2, r[8] = 1, r[9] = 0, r[10] = 1; break;
    case 6: r[7] = 2, r[8] = 1, r[9] = 1, r[10] = 1; break;
    default: r[7] = 1, r[8] = r[6], r[9] = 0, r[10] = 0; break; // mode 1 and every unknown mode
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kLayerViewCount, r[7]);
    r[0] = r[4] + kLayerView0;
    r[1] = r[4];
    r[3] = 0;
    fen::OutArg(r, 0, r[8]);
    fen::OutArg(r, 1, r[9]);
    FEN_CALL_NTH(MapViewInit, 1);
    if (r[7] == 2) {
        FEN_CYCLES(7);
        r[0] = r[4] + kLayerView1;
        r[1] = r[4];
        r[3] = 1;
        fen::OutArg(r, 0, r[6] - 1);
        fen::OutArg(r, 1, r[10]);
        FEN_CALL_NTH(MapViewInit, 2);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kDefaultPosCell);
    r[8] = fen::Ld32(r, r[0] + kDefaultPosX);
    r[9] = fen::Ld32(r, r[0] + kDefaultPosY);
    if (r[5] == 0) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kLayerView0 + kViewRedraw, fen::Ld32(r, kRedrawNoneCell));
    } else if (r[5] == 3) {
        // The view keeps the position the layer already holds.
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kLayerView0 + kViewRedraw, fen::Ld32(r, kRedrawKeptCell));
        r[0] = r[4] + kLayerView0;
        r[1] = r[4] + kLayerViewPos;
        FEN_CALL_NTH(MapViewSetPosition, 1);
    } else {
        for (r[10] = 0; Less(r[10], r[7]); r[10]++) {
            FEN_CYCLES(14);
            r[6] = r[4] + kLayerViewPos + fen::Lsl(r[10], 3);
            fen::St32(r, r[6], r[8]);
            fen::St32(r, r[6] + 4, r[9]);
            r[0] = r[4] + kLayerView0 + r[10] * kViewSize;
            const u32 planes = fen::LdS16(r, r[0] + kViewPlanes);
            const bool wrap = fen::Ld8(r, r[0] + kViewWrap) != 0;
            u32 cell;
            if (fen::LdS16(r, r[0] + kViewKind) != kKindMetatile)
                cell = planes != 2 ? kRedrawKeptCell : kRedrawPlainTwoCell;
            else if (planes != 2)
                cell = wrap ? kRedrawWrapCell : kRedrawCell;
            else
                cell = wrap ? kRedrawTwoWrapCell : kRedrawTwoCell;
            fen::St32(r, r[0] + kViewRedraw, fen::Ld32(r, cell));
            r[1] = r[6];
            FEN_CALL_NTH(MapViewSetPosition, 2);
        }
    }
    // Views the mode leaves unused draw nothing from the default position;
    // their redraw routine stays as it was.
    for (r[10] = r[7]; Less(r[10], 2); r[10]++) {
        FEN_CYCLES(12);
        r[6] = r[4] + kLayerViewPos + fen::Lsl(r[10], 3);
        fen::St32(r, r[6], r[8]);
        fen::St32(r, r[6] + 4, r[9]);
        r[0] = r[4] + kLayerView0 + r[10] * kViewSize;
        r[1] = r[4];
        r[3] = 0;
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        FEN_CALL_NTH(MapViewInit, 3);
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Fills a view from its layer: planes, wrap flag, grid size, scroll limits and
// buffer addresses, then places it at the layer's first position.
FEN_FUNC(MapViewInit) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    const u32 count = fen::InArg<s16>(r, f, 0);
    const u32 wrap = fen::InArg<u8>(r, f, 1);
    fen::St16(r, r[4] + kViewKind, fen::Ld16(r, r[5] + kLayerKind));
    fen::St16(r, r[4] + kViewFirst, r[3]);
    fen::St16(r, r[4] + kViewPlanes, count);
    fen::St8(r, r[4] + kViewWrap, wrap);
    fen::St32(r, r[4] + kViewColumns, fen::Ld8(r, r[5] + kLayerGridColumns));
    fen::St32(r, r[4] + kViewRows, fen::Ld8(r, r[5] + kLayerGridRows));
    r[0] = fen::Lsl(fen::Ld8(r, r[5] + kLayerWidth), 3);
    r[1] = fen::Lsl(fen::Ld8(r, r[5] + kLayerHeight), 3);
    if (wrap == 0) {
        r[0] -= kScreenWidth;
        r[1] -= kScreenHeight;
    }
    fen::St32(r, r[4] + kViewLimitX, r[0]);
    fen::St32(r, r[4] + kViewLimitY, r[1]);
    const u32 first = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[3])));
    const u32 planes = fen::LdS16(r, r[5] + kLayerPlaneCount);
    for (r[6] = 0; Less(r[6], count) && Less(first + r[6], planes); r[6]++) {
        FEN_CYCLES(12);
        r[0] = r[5] + fen::Lsl(first + r[6], 2);
        r[1] = r[4] + fen::Lsl(r[6], 2);
        fen::St32(r, r[1] + kViewMetatiles, fen::Ld32(r, r[0] + kLayerMetatiles));
        fen::St32(r, r[1] + kViewGrids, fen::Ld32(r, r[0] + kLayerGrids));
        fen::St32(r, r[1] + kViewCells, fen::Ld32(r, r[0] + kLayerCells));
    }
    for (; Less(r[6], 2); r[6]++) {
        FEN_CYCLES(8);
        r[1] = r[4] + fen::Lsl(r[6], 2);
        fen::St32(r, r[1] + kViewMetatiles, 0);
        fen::St32(r, r[1] + kViewGrids, 0);
        fen::St32(r, r[1] + kViewCells, 0);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5] + kLayerViewPos;
    FEN_CALL(MapViewSetPosition);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Places a view: pixel, tile and metatile position and the scroll values
// that put the metatile columns and rows on the screen.
FEN_FUNC(MapViewSetPosition) {
    FEN_CYCLES(12);
    r[2] = fen::Ld32(r, r[1]);
    r[3] = fen::Ld32(r, r[1] + 4);
    fen::St32(r, r[0] + kViewX, r[2]);
    fen::St32(r, r[0] + kViewTileX, fen::DivS32(r[2], kTile));
    fen::St32(r, r[0] + kViewY, r[3]);
    fen::St32(r, r[0] + kViewTileY, fen::DivS32(r[3], kTile));
    r[12] = fen::LdS16(r, r[0] + kViewKind);
    if (r[12] == 0) {
        FEN_CYCLES(5);
        fen::St32(r, r[0] + kViewMetaX, 0);
        fen::St32(r, r[0] + kViewMetaY, 0);
        fen::St32(r, r[0] + kViewScrollX, 0);
        fen::St32(r, r[0] + kViewScrollY, 0);
    } else if (r[12] == kKindMetatile) {
        FEN_CYCLES(16);
        u32 restX = 0, restY = 0;
        fen::DivS32(r[2], kMetatilePixels, &restX);
        fen::DivS32(r[3], kMetatilePixels, &restY);
        fen::St32(r, r[0] + kViewMetaX, fen::DivS32(fen::DivS32(r[2], kTile), kMetatileTiles));
        fen::St32(r, r[0] + kViewMetaY, fen::DivS32(fen::DivS32(r[3], kTile), kMetatileTiles));
        fen::St32(r, r[0] + kViewScrollX, restX + kScrollBias);
        fen::St32(r, r[0] + kViewScrollY, restY);
    }
    FEN_RETURN_LR();
}

// Stores a requested position of view i; nothing is clamped or redrawn.
FEN_FUNC(MapLayerSetViewPos) {
    FEN_CYCLES(6);
    r[0] = r[0] + kLayerViewPos + fen::Lsl(r[1], 3);
    fen::St32(r, r[0], fen::Ld32(r, r[2]));
    fen::St32(r, r[0] + 4, fen::Ld32(r, r[2] + 4));
    FEN_RETURN_LR();
}

// Brings a position inside view i's limits: a wrapping view steps it round by
// whole map sizes, any other view pins it to the edge.
FEN_FUNC(MapLayerClampViewPos) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[3] = r[0] + kLayerView0 + r[1] * kViewSize;
    r[4] = fen::Ld8(r, r[3] + kViewWrap);
    for (r[5] = 0; r[5] < 2; r[5]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[2] + fen::Lsl(r[5], 2));
        r[1] = fen::Ld32(r, r[3] + kViewLimitX + fen::Lsl(r[5], 2));
        if (Less(r[0], 0)) {
            if (r[4] != 0) {
                // Faithful to the game: a limit of 0 or less never ends this loop.
                do {
                    FEN_CYCLES(4);
                    r[0] += r[1];
                } while (Less(r[0], 0));
            } else {
                r[0] = 0;
            }
        } else if (!Less(r[0], r[1])) {
            if (r[4] != 0) {
                do {
                    FEN_CYCLES(4);
                    r[0] -= r[1];
                } while (!Less(r[0], r[1]));
            } else {
                r[0] = Less(0, r[1]) ? r[1] - 1 : 0;
            }
        }
        fen::St32(r, r[2] + fen::Lsl(r[5], 2), r[0]);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Moves every view of the target to the source's positions plus a step, each
// clamped with the target's view 1 limits.
FEN_FUNC(MapLayerMoveViews) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; Less(r[7], fen::Ld32(r, r[4] + kLayerViewCount)); r[7]++) {
        FEN_CYCLES(16);
        r[0] = r[5] + kLayerViewPos + fen::Lsl(r[7], 3);
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[0]) + fen::Ld32(r, r[6]));
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[0] + 4) + fen::Ld32(r, r[6] + 4));
        r[0] = r[4];
        r[1] = 1;
        r[2] = r[fen::SP];
        FEN_CALL(MapLayerClampViewPos);
        FEN_CYCLES(6);
        r[0] = r[4] + kLayerViewPos + fen::Lsl(r[7], 3);
        fen::St32(r, r[0], fen::Ld32(r, r[fen::SP]));
        fen::St32(r, r[0] + 4, fen::Ld32(r, r[fen::SP] + 4));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The map's extent in 1/256 pixels: {0, 0} to {width, height} in tiles << 11.
FEN_FUNC(Ov11LayerCellPair) {
    FEN_CYCLES(9);
    r[3] = 0;
    fen::St32(r, r[1], r[3]);
    fen::St32(r, r[1] + 4, r[3]);
    fen::St32(r, r[2], fen::Lsl(fen::Ld8(r, r[0] + kLayerWidth), kCellShift));
    fen::St32(r, r[2] + 4, fen::Lsl(fen::Ld8(r, r[0] + kLayerHeight), kCellShift));
    FEN_RETURN_LR();
}

// 1 when every attribute byte of a cell rectangle has all bits of the mask
// set; 0 when one lacks a bit or the layer has no attribute buffer.
FEN_FUNC(MapLayerAttrRectTest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = fen::Ld32(r, r[0] + kLayerAttr);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[5] = fen::Ld32(r, r[3]);     // width
    r[6] = fen::Ld32(r, r[3] + 4); // height
    for (r[7] = 0; Less(r[7], r[6]); r[7]++) {
        FEN_CYCLES(8);
        r[0] = r[4] + kAttrOrigin + fen::Lsl(fen::Ld32(r, r[2] + 4) + r[7], kAttrRowShift) + fen::Ld32(r, r[2]);
        for (r[8] = 0; Less(r[8], r[5]); r[8]++) {
            FEN_CYCLES(6);
            if ((fen::Ld8(r, r[0] + r[8]) & r[1]) != r[1]) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
