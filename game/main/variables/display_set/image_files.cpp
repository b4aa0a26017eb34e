// Background image files: loaded whole, unpacked when packed, and either drawn
// into a display-set layer or kept in a record for callers that place the parts.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kFileColours = 0, kFileColourSize = 4, kFileChars = 8, kFileCharSize = 12, kFileCells = 16;
constexpr u32 kRecData = 0, kRecChars = 4, kRecCharSize = 8, kRecCells = 12, kRecColours = 16;
constexpr u32 kImageMemoryKind = 15, kRows = 32, kColumns = 32, kRowBytes = 64;
} // namespace

// Reads an image file, unpacking it into a block of its own when packed.
FEN_FUNC(ImageFileLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[fen::SP]);
    FEN_CALL(ResUnpackedSize);
    FEN_CYCLES(2);
    r[5] = r[0];
    if (static_cast<s32>(r[5]) <= 0) {
        FEN_CYCLES(4);
        r[6] = fen::Ld32(r, r[fen::SP]);
        fen::St32(r, r[4], r[6]);
    } else {
        FEN_CYCLES(2);
        r[0] = r[5], r[1] = 0;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(3);
        r[6] = r[0];
        r[1] = r[5], r[2] = fen::Ld32(r, r[fen::SP]);
        FEN_CALL(Res56UnpackVeneer);
        FEN_CYCLES(3);
        fen::St32(r, r[4], r[6]);
        r[0] = r[fen::SP];
        FEN_CALL(FileBufferFree);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[6] + kFileCharSize);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Draws an image into a layer: character data and the block's release queued
// for the next commit, the cells from row y0 down, the colours into bank p.
FEN_FUNC(DisplayLayerLoadImage) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[1], r[5] = r[2], r[6] = r[3];
    r[7] = fen::InArg(r, f, 0), r[8] = fen::InArg(r, f, 1);
    r[1] = r[fen::SP] + 8, r[2] = kImageMemoryKind;
    FEN_CALL(ImageFileLoad);
    FEN_CYCLES(10);
    r[3] = r[0];
    r[9] = fen::Ld32(r, r[fen::SP] + 8); // the image data
    r[10] = fen::Ld32(r, fen::Ld32(r, 0x020522E4));
    const u32 layerRecord = r[10] + kSetEngineStride * r[8] + kSetLayerSize * r[7];
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = r[10] + kSetQueue;
    r[1] = fen::Ld32(r, layerRecord + kLayerVram) + r[4];
    r[2] = r[9] + fen::Ld32(r, r[9] + kFileChars);
    FEN_CALL_NTH(DisplayQueueAppend, 1);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 0);
    r[0] = r[10] + kSetQueue, r[1] = 0, r[2] = r[9], r[3] = 0;
    FEN_CALL_NTH(DisplayQueueAppend, 2);
    const u32 rows = (kRows - r[5]) & 0xFFFF;
    for (u32 k = 0; k < rows; k++) {
        const u32 y = r[5] + k;
        for (u32 x = 0; x < kColumns; x++) {
            FEN_CYCLES(14);
            const u32 cell = fen::Ld16(r, r[9] + fen::Ld32(r, r[9] + kFileCells) + kRowBytes * y + 2 * x);
            const u32 mask = fen::Ld32(r, 0x020522E8);
            r[2] = ((((cell >> 12) + r[6]) & 15) << 12) | (((cell & mask) + (r[4] >> 5)) & 0xFFFF);
            fen::OutArg(r, 0, r[8]);
            r[0] = x, r[1] = y, r[3] = r[7];
            FEN_CALL(DisplayLayerPutCell);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[7], r[1] = r[8];
    FEN_CALL(DisplayLayerMarkDirty);
    FEN_CYCLES(6);
    r[11] = fen::DivS32(fen::Ld32(r, r[9] + kFileColourSize), 4);
    const u32 colours = r[9] + fen::Ld32(r, r[9] + kFileColours);
    const u32 table = r[10] + kSetPalTable + 40 * r[8];
    for (u32 i = 0;; i++) {
        FEN_CYCLES(5);
        if (static_cast<s32>(i) >= static_cast<s32>(r[11])) break;
        const u32 index = r[6] * 16 + i;
        if (static_cast<s32>(index) > 255) break;
        r[0] = table, r[1] = index, r[2] = colours + 4 * i;
        FEN_CALL(PaletteWorkSetColour);
    }
    FEN_CYCLES(2);
    r[0] = table;
    FEN_CALL(PaletteWorkMarkPending);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Loads an image file into a record of its parts.
FEN_FUNC(ImageFileLoadRecord) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[1] = r[4] + kRecData;
    FEN_CALL(ImageFileLoad);
    FEN_CYCLES(12);
    const u32 data = fen::Ld32(r, r[4] + kRecData);
    fen::St32(r, r[4] + kRecCharSize, r[0]);
    fen::St32(r, r[4] + kRecChars, data + fen::Ld32(r, data + kFileChars));
    fen::St32(r, r[4] + kRecCells, data + fen::Ld32(r, data + kFileCells));
    fen::St32(r, r[4] + kRecColours, data + fen::Ld32(r, data + kFileColours));
    FEN_POP_RETURN(kR4);
}

// Releases a record's image data.
FEN_FUNC(ImageRecordFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kRecData);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kRecData, 0);
    }
    FEN_POP_RETURN(kR4);
}
