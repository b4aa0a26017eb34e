// The kind sprites of the scene mode: loading their graphics and preparing
// the six sprite entries, the address of a display record's graphics block,
// and queueing the sprite of a kind at a position.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kSpritePack = 4;
constexpr u32 kFileBufferBytes = 8, kFileData = 0;
// Sprite entries: four halfwords in the object-attribute layout.
constexpr u32 kH0 = 0, kH1 = 2, kH2 = 4, kH3 = 6, kSpriteEntry = 8;
constexpr u32 kRowBytes = 16, kRowShape = 0, kRowSize = 4, kRowTile = 8, kRows = 3;
constexpr u32 kDisplayRecord = 112, kRecordUnitIndex = 12, kRecordBlock = 100;
constexpr u32 kCopyMode = 9;
constexpr u32 kExcludedA = 50, kExcludedB = 51;
constexpr u32 kSetBytes = 16;
constexpr u32 kYBias = 4;
// The frame of the set-up: two stack words, the content word, two file buffers, the 12-byte record.
constexpr u32 kContent = 8, kBufferA = 12, kBufferB = 20, kRec12 = 28, kSetupFrame = 40;
} // namespace

// Loads the kind sprites' graphics into their blocks and prepares the six sprite entries.
FEN_FUNC(KindSpriteSetup) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kSetupFrame;
    r[4] = r[0];
    fen::St32(r, r[fen::SP] + kContent, 0);
    r[0] = kSpritePack, r[1] = fen::Ld32(r, 0x02058AA4), r[2] = r[fen::SP] + kBufferA, r[3] = 0;
    FEN_CALL_NTH(PackLoadEntry, 1);
    r[0] = r[fen::SP] + kContent, r[1] = fen::Ld32(r, r[fen::SP] + kBufferA + kFileData);
    FEN_CALL_NTH(RelocContainerOpen, 1);
    r[5] = fen::Ld32(r, r[fen::SP] + kContent);
    r[0] = fen::Sext16(r[4]), r[1] = 0;
    FEN_CALL_NTH(SpriteBlockAddress, 1);
    r[1] = r[5] + 4, r[2] = 0x40, r[3] = kCopyMode;
    FEN_CALL_NTH(GfxForwardHalfR2, 1);
    r[0] = fen::Sext16(r[4] + 1), r[1] = 0;
    FEN_CALL_NTH(SpriteBlockAddress, 2);
    r[1] = r[5] + 0x24, r[2] = 0x80, r[3] = kCopyMode;
    FEN_CALL_NTH(GfxForwardHalfR2, 2);
    r[0] = fen::Sext16(r[4] + 2), r[1] = 0;
    FEN_CALL_NTH(SpriteBlockAddress, 3);
    r[1] = r[5] + 0x64, r[2] = 0x100, r[3] = kCopyMode;
    FEN_CALL_NTH(GfxForwardHalfR2, 3);
    r[0] = r[fen::SP] + kBufferA;
    FEN_CALL_NTH(FileBufferFree, 1);
    r[5] = fen::Ld32(r, 0x02058AA8);
    r[6] = fen::Ld32(r, 0x02058AAC);
    for (r[7] = 0; r[7] < kRows; r[7]++) {
        FEN_CYCLES(30);
        const u32 row = r[5] + kRowBytes * r[7];
        r[8] = (fen::Ld32(r, row + kRowTile) + r[4]) & fen::Ld32(r, 0x02058AB0);
        for (r[0] = 0; r[0] < 2; r[0]++) {
            r[1] = r[6] + kSpriteEntry * (2 * r[7] + r[0]);
            fen::St16(r, r[1] + kH0,
                      (fen::Ld16(r, r[1] + kH0) & 0xFF) | (r[0] == 1 ? 0x400u : 0u) | 0x2000 |
                          (fen::Ld32(r, row + kRowShape) & 3) << 14);
            fen::St16(r, r[1] + kH1, (fen::Ld16(r, r[1] + kH1) & 0x1FF) | (fen::Ld32(r, row + kRowSize) & 3) << 14);
            fen::St16(r, r[1] + kH2, (((fen::Ld16(r, r[1] + kH2) & ~0x3FFu) | r[8]) & 0x3FF) | 0xC00);
            fen::St16(r, r[1] + kH3, fen::Ld16(r, r[1] + kH3) & ~3u);
        }
    }
    r[0] = kSpritePack, r[1] = fen::Ld32(r, 0x02058AB4), r[2] = r[fen::SP] + kBufferB, r[3] = 0;
    FEN_CALL_NTH(PackLoadEntry, 2);
    r[0] = r[fen::SP] + kContent, r[1] = fen::Ld32(r, r[fen::SP] + kBufferB + kFileData);
    FEN_CALL_NTH(RelocContainerOpen, 2);
    fen::OutArg(r, 0, 144);
    fen::OutArg(r, 1, 255);
    r[0] = r[fen::SP] + kRec12, r[1] = fen::Ld32(r, r[fen::SP] + kContent), r[2] = 1, r[3] = 0x20;
    FEN_CALL(Rec12SetFields);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02058AB8)), r[1] = r[fen::SP] + kRec12, r[2] = 0;
    FEN_CALL(GfxBlockLoadPalette);
    r[0] = r[fen::SP] + kBufferB;
    FEN_CALL_NTH(FileBufferFree, 2);
    r[fen::SP] += kSetupFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// A display record's graphics block address, a units further on.
FEN_FUNC(SpriteBlockAddress) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x02058AF4)) + kDisplayRecord * r[1];
    r[2] = fen::LdS16(r, fen::Ld32(r, 0x02058AF8) + 2 * (fen::Ld16(r, r[1] + kRecordUnitIndex) & 3));
    r[0] = fen::Ld32(r, r[1] + kRecordBlock) + r[0] * r[2];
    FEN_RETURN_LR();
}

// Places a kind's sprite entry at a position and queues it; 0 for a kind without a sprite.
FEN_FUNC(KindSpriteQueue) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    if (r[4] == kExcludedA || r[4] == kExcludedB || ((r[4] + fen::Ld32(r, 0x02058C08)) & 0xFFFF) <= 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CALL(KindDefByte46);
    FEN_CYCLES(20);
    r[8] = fen::Ld32(r, 0x02058C0C) + kSetBytes * r[0] + (fen::InArg<fen::u8>(r, f, 1) != 0 ? kSpriteEntry : 0);
    r[1] = fen::Sext16(r[5]) + fen::LdS16(r, r[6] + 36) + fen::Ld32(r, fen::Ld32(r, 0x02058C10) + 4 * r[0]);
    fen::St16(r, r[8] + kH1, (fen::Ld16(r, r[8] + kH1) & ~0x1FFu) | (r[1] & 0x1FF));
    r[1] = fen::LdS16(r, r[6] + 38) + fen::Sext16(r[5] >> 16);
    fen::St16(r, r[8] + kH3, (fen::Ld16(r, r[8] + kH3) & fen::Ld32(r, 0x02058C14)) | ((r[1] - kYBias) & 0xFFF) << 4);
    fen::St16(r, r[8] + kH2, (fen::Ld16(r, r[8] + kH2) & ~0xC00u) | (fen::InArg(r, f, 0) & 3) << 10);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02058C18)), r[1] = r[8], r[2] = r[7];
    FEN_CALL(GfxOamEntryAdd);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
