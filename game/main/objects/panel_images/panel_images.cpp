// A resource's whole image loaded into display panel 0 or 1 at once: every
// cell at a running offset in the panel's allocation units, and optionally the
// image's colours; the group test on an animation header; byte offsets in
// 128-byte units.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "game/main/objects/units.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
using fen::s32;

constexpr u32 kPanelBlockPool = 0x0201D98C, kUnitTablePool = 0x0201D9C4, kPanelBlockBPool = 0x0201DBB4;
// The game's table through Res56TableCreate's pool word for its global block.
constexpr u32 kGlobalBlockPool = 0x0201D7DC;
constexpr u32 kPanelSize = 112, kPanelUnitSelector = 12;
// ResImageToPanel's stack bytes: the colour-load flag, the panel.
constexpr u32 kArgColours = 0, kArgPanel = 1;

inline u32 EntryContent(u32* r, u32 index) {
    const u32 table = fen::Ld32(r, fen::Ld32(r, kGlobalBlockPool) + kResGlobalTable);
    return fen::Ld32(r, table + fen::Sext16(index) * kResEntrySize + kResContent);
}
inline u32 CellOf(u32* r, u32 image, u32 i) {
    return fen::Ld32(r, fen::Ld32(r, image + kImageCells) + fen::Lsl(i, 2));
}
} // namespace

// Loads every cell of the image, then optionally its colours, into panel 0 or 1.
FEN_FUNC(ResImageToPanel) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, r[0] + kDataImage);
    r[6] = r[1], r[7] = r[2];
    r[8] = fen::InArg<fen::u8>(r, f, kArgPanel);
    if (r[8] > 1) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[5] = fen::Ld32(r, fen::Ld32(r, kPanelBlockPool)) + r[8] * kPanelSize;
    if (r[3] != 0) {
        for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(fen::Ld16(r, r[4] + kImageCellCount));
             r[9] = (r[9] + 1) & 0xFFFF) {
            FEN_CYCLES(12);
            fen::OutArg(r, 0, r[7]);
            r[0] = r[5];
            r[1] = CellOf(r, r[4], r[9]);
            r[2] = r[6];
            r[3] = fen::Ld32(r, r[4] + kImageData);
            FEN_CALL(GfxPanelQueueTiles);
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, CellOf(r, r[4], r[9]) + kCellSize);
            r[2] = fen::Ld16(r, r[5] + kPanelUnitSelector);
            FEN_CALL(ResUnitsForSize);
            FEN_CYCLES(2);
            r[6] = (r[6] + r[0]) & 0xFFFF;
        }
    }
    FEN_CYCLES(4);
    if (fen::InArg<fen::u8>(r, f, kArgColours) != 0) {
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kImageData);
        r[2] = r[7];
        FEN_CALL(GfxBlockLoadPalette);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// A byte size in whole allocation units of the selector's unit size.
FEN_FUNC(ResUnitsForSize) { return UnitsForSize(f, r, kUnitTablePool); }

// Loads all cells and the colours of an entry of the game's table into a panel.
FEN_FUNC(Res56Fn1d9c8) {
    FEN_CYCLES(9);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, kArgColours, 1);
    fen::OutArg(r, kArgPanel, fen::InArg<fen::u8>(r, f, kArgPanel));
    r[0] = EntryContent(r, r[0]);
    r[3] = 1;
    FEN_CALL(ResImageToPanel);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// 1 when the group exists in the animation header and has a sequence.
FEN_FUNC(ResGroupValid) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, r[0] + kDataAnim);
    if (static_cast<s32>(r[1]) < static_cast<s32>(fen::LdS16(r, r[2] + kAnimGroupCount)) &&
        static_cast<s32>(r[1]) >= 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, fen::Ld32(r, r[2] + kAnimGroups) + r[1] * kGroupSize + kGroupCount) != 0 ? 1 : 0;
        FEN_RETURN_LR();
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Loads every cell through the numbered-panel loader, advancing by what each loaded.
FEN_FUNC(ResImageToPanelB) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, r[0] + kDataImage);
    r[6] = r[1], r[7] = r[2], r[8] = r[3];
    if (r[8] > 1) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[5] = fen::Ld32(r, fen::Ld32(r, kPanelBlockBPool)) + r[8] * kPanelSize;
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(fen::Ld16(r, r[4] + kImageCellCount));
         r[9] = (r[9] + 1) & 0xFFFF) {
        FEN_CYCLES(12);
        fen::OutArg(r, 0, r[8]);
        r[0] = CellOf(r, r[4], r[9]);
        r[1] = r[6];
        r[2] = fen::Ld32(r, r[4] + kImageData);
        r[3] = r[7];
        FEN_CALL(GfxPanelCopyTilesNo);
        FEN_CYCLES(4);
        r[2] = fen::Ld16(r, r[5] + kPanelUnitSelector);
        FEN_CALL(ResUnitsForSize);
        FEN_CYCLES(2);
        r[6] = (r[6] + r[0]) & 0xFFFF;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// ResImageToPanelB on an entry of the game's table.
FEN_FUNC(Res56ImageToPanelB) {
    FEN_CYCLES(6);
    r[0] = EntryContent(r, r[0]);
    FEN_TAIL(ResImageToPanelB);
}

// A byte offset in 128-byte units, as a signed halfword.
FEN_FUNC(ResBytesTo128Units) {
    FEN_CYCLES(3);
    r[0] = fen::Sext16(fen::Lsr(r[0], 7));
    FEN_RETURN_LR();
}
