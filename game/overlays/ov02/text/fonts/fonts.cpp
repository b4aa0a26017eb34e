// Font files: the block pointers relocated in place, the header checked and
// the font-info block found, and the reader of 16-bit character codes.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// Adds the file's address to the word at a when the word is nonzero.
FEN_INLINE void RelocateIfSet(u32* r, u32 a, u32 file) {
    const u32 v = fen::Ld32(r, a);
    if (v != 0) fen::St32(r, a, v + file);
}
} // namespace

// Runs once per loaded file: nothing marks a file as relocated.
FEN_FUNC(Ov2FontRelocate) {
    FEN_CYCLES(8);
    r[3] = fen::Ld16(r, r[0] + kFontFileBlockCount);
    r[1] = r[0] + fen::Ld16(r, r[0] + kFontFileHeaderSize);
    if (r[3] == 0) FEN_RETURN_LR();
    for (r[2] = 0; r[2] < r[3]; r[2]++) {
        FEN_CYCLES(10);
        r[12] = fen::Ld32(r, r[1] + kBlockKind);
        if (r[12] == fen::Ld32(r, kRelocInfoKindPool)) {
            FEN_CYCLES(10);
            const u32 info = r[1] + kBlockData;
            fen::St32(r, info + kInfoGlyphs, fen::Ld32(r, info + kInfoGlyphs) + r[0]);
            RelocateIfSet(r, info + kInfoWidths, r[0]);
            RelocateIfSet(r, info + kInfoCodeMaps, r[0]);
        } else if (r[12] == fen::Ld32(r, kRelocWidthsKindPool)) {
            FEN_CYCLES(4);
            RelocateIfSet(r, r[1] + kBlockData + kWidthsNext, r[0]);
        } else if (r[12] == fen::Ld32(r, kRelocCodeMapKindPool)) {
            FEN_CYCLES(4);
            RelocateIfSet(r, r[1] + kBlockData + kMapNext, r[0]);
        }
        r[1] += fen::Ld32(r, r[1] + kBlockSize);
    }
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2FontUnpack) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0; // an older file that is accepted
    const bool signed_ = r[4] != 0 && fen::Ld32(r, r[4] + kFontFileSignature) == fen::Ld32(r, kFontSignaturePool);
    if (!signed_ || fen::Ld16(r, r[4] + kFontFileVersion) < fen::Ld32(r, kFontVersionPool)) {
        FEN_CYCLES(6);
        if (signed_ && fen::Ld16(r, r[4] + kFontFileVersion) >= kFontVersionOld) {
            r[6] = 1;
        } else {
            FEN_CALL(SysHaltForever);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    FEN_CALL(Ov2FontRelocate);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kFontInfoKindPool);
    FEN_CALL(Ov2FileFindBlock);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        fen::St32(r, r[5], 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kPc);
    }
    r[0] += kBlockData;
    fen::St32(r, r[5], r[0]);
    if (r[6] != 0) fen::St8(r, fen::Ld32(r, r[0] + kInfoGlyphs) + kGlyphRotation, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kPc);
}

FEN_FUNC(Ov2ReadCharU16) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, r[0]);
    r[1] = r[2] + 2;
    fen::St32(r, r[0], r[1]);
    r[0] = fen::Ld16(r, r[2]);
    FEN_RETURN_LR();
}
