// Small pictures from the three picture packs, each shown in a kind-H window
// of its own, sized from the pack's index.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kPackNamesPool = 0x0202A5C0, kTemplatePack2Pool = 0x0202A5C4, kTemplatePool = 0x0202A5C8;
// Index entry (8 bytes): data offset, window width and height in tiles, palette base.
constexpr u32 kIndexEntrySize = 8, kIndexOffset = 0, kIndexWidth = 4, kIndexHeight = 5, kIndexPalette = 6;
constexpr u32 kFileObjectSize = 72, kFromStart = 0;
constexpr u32 kOwnPalette = 0xFFFFFFFF, kOwnPaletteHigh = 0xFFFFFFFE; // -1, -2
constexpr u32 kOwnPaletteStep = 3, kOwnPaletteHighStep = 17;
constexpr u32 kPaletteDataOffset = 48, kColoursPerPalette = 16;
} // namespace

// The three packs' entry points: (picture, x, y, palette).
#define WINDOWS_PICTURE_OPEN(pack) \
    FEN_CYCLES(6);                 \
    fen::Push(r, kLr);             \
    r[fen::SP] -= 8;               \
    fen::OutArg(r, 0, r[3]);       \
    r[3] = r[2];                   \
    r[2] = r[1];                   \
    r[1] = r[0];                   \
    r[0] = (pack);                 \
    FEN_CALL(PictureWindowOpen);   \
    r[fen::SP] += 8;               \
    FEN_POP_RETURN(0);

FEN_FUNC(PictureWindowOpen0){WINDOWS_PICTURE_OPEN(0)}

FEN_FUNC(PictureWindowOpen1){WINDOWS_PICTURE_OPEN(1)}

FEN_FUNC(PictureWindowOpen2) {
    WINDOWS_PICTURE_OPEN(2)
}

#undef WINDOWS_PICTURE_OPEN

// Reads picture n of a pack, opens a window of the picture's size at (x, y)
// and draws the picture with its palette into it; the data is freed again.
FEN_FUNC(PictureWindowOpen) {
    constexpr u32 kIndex = 0, kTemplate = 16, kFile = 32, kFrame = kFile + kFileObjectSize;
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    FEN_CALL(FileAccessBegin);
    r[0] = r[fen::SP] + kFile;
    FEN_CALL(FileInitVeneer);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kFile;
    r[1] = fen::Ld32(r, fen::Ld32(r, kPackNamesPool) + r[4] * 4);
    FEN_CALL(FileOpenRetry);
    r[0] = r[fen::SP] + kFile;
    r[1] = r[5] * kIndexEntrySize;
    r[2] = kFromStart;
    FEN_CALL_NTH(FileSeekChecked, 1);
    r[0] = r[fen::SP] + kFile;
    r[1] = r[fen::SP] + kIndex;
    r[2] = 2 * kIndexEntrySize;
    FEN_CALL_NTH(FileReadExact, 1);
    FEN_CYCLES(4);
    // The picture runs up to the next picture's data.
    r[10] = fen::Ld32(r, r[fen::SP] + kIndex + kIndexEntrySize + kIndexOffset) -
            fen::Ld32(r, r[fen::SP] + kIndex + kIndexOffset);
    r[0] = r[10];
    r[1] = 8;
    FEN_CALL(MemAlloc);
    r[9] = r[0];
    if (r[9] != 0) {
        r[0] = r[fen::SP] + kFile;
        r[1] = fen::Ld32(r, r[fen::SP] + kIndex + kIndexOffset);
        r[2] = kFromStart;
        FEN_CALL_NTH(FileSeekChecked, 2);
        r[0] = r[fen::SP] + kFile;
        r[1] = r[9];
        r[2] = r[10];
        FEN_CALL_NTH(FileReadExact, 2);
    }
    r[0] = r[fen::SP] + kFile;
    FEN_CALL(FileCloseChecked);
    FEN_CALL(FileAccessEnd);
    FEN_CYCLES(16);
    r[1] = fen::Ld32(r, r[4] == 2 ? kTemplatePack2Pool : kTemplatePool);
    for (u32 i = 0; i < kTplSize; i += 4) fen::St32(r, r[fen::SP] + kTemplate + i, fen::Ld32(r, r[1] + i));
    fen::St8(r, r[fen::SP] + kTemplate + kTplX, r[6]);
    fen::St8(r, r[fen::SP] + kTemplate + kTplY, r[7]);
    fen::St8(r, r[fen::SP] + kTemplate + kTplWidth, fen::Ld8(r, r[fen::SP] + kIndex + kIndexWidth));
    fen::St8(r, r[fen::SP] + kTemplate + kTplHeight, fen::Ld8(r, r[fen::SP] + kIndex + kIndexHeight));
    if (r[8] == kOwnPalette)
        r[8] = fen::Ld8(r, r[fen::SP] + kIndex + kIndexPalette) + kOwnPaletteStep;
    else if (r[8] == kOwnPaletteHigh)
        r[8] = fen::Ld8(r, r[fen::SP] + kIndex + kIndexPalette) + kOwnPaletteHighStep;
    r[0] = r[fen::SP] + kTemplate;
    r[1] = 0;
    FEN_CALL(WinKindHOpen);
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL(WindowSetDepth);
    if (r[9] != 0) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[9];
        r[2] = r[8] * kColoursPerPalette;
        FEN_CALL(TextWindowSetPaletteRow);
        r[0] = r[4];
        r[1] = r[9] + kPaletteDataOffset;
        r[2] = r[8];
        FEN_CALL(TextWindowDrawImage);
        r[0] = r[4];
        FEN_CALL(WindowRewind);
        r[0] = r[9];
        FEN_CALL(MemFree);
    }
    r[0] = r[4];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR10);
}
