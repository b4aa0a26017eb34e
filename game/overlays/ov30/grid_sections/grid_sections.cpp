// The first three sections of the grid-state record: the floor's layout
// fields with the whole tile grid and the template grid, fourteen of the view
// and display flags, and three halfwords named by pool words. Each writer has
// a reader that consumes the same bytes and puts the values back into
// ModeState; readers check nothing.
#include "game/overlays/ov30/layout.h"

using namespace ov30;

namespace {
constexpr u32 kGridMarkerPool = 0x02384090;
constexpr u32 kGridHalfPoolWriter = 0x02384098, kGridHalfPoolReader = 0x02384838;
constexpr u32 kFlagMarkerPool = 0x02384200;
constexpr u32 kHalfPoolsWriter = 0x0238425C, kHalfPoolsReader = 0x02384A84; // three words each
constexpr u32 kHalfBeforeThirdPool = 0x02384A90; // the constant the reader stores before the third field
constexpr u32 kNoPosition = 0xFFFF, kPositionByte = 255;

// The grid section's leading fields: five flags, two bytes, the low bytes of
// two words, three halfwords, the grid kind as a halfword, the attempt.
constexpr u32 kGridFlags[] = {kMsByte40C4, kMsByte40C5, kMsByte40C6, kMsByte40C7, kMsByte40C8};
constexpr u32 kGridBytes[] = {kMsAreaIndex, kMsByte40CA};
constexpr u32 kGridWords[] = {kMsWord40CC, kMsContinuedFloor};
constexpr u32 kGridHalves[] = {kMsLayoutId, kMsLayoutId2, kMsHalf40D8};

// The mode-flag section: two bytes, then twelve flags in this order.
constexpr u32 kFlagBytes[] = {kMsIconPriority, kMsDisplay1A23D};
constexpr u32 kFlagBools[] = {kMsDisplay1A23E,  kMsDisplay1A23F,     kMsDisplay1A240,  kMsAllActorsShown,
                              kMsOverview1A24F, kMsAllKind3Shown,    kMsOverview1A24E, kMsFollowedRangeRule,
                              kMsHiddenDrawn,   kMsRestoreByte1A245, kMsDisplay1A246,  kMsRedrawFrame};
constexpr u32 kEventBytes[] = {kMsEventByteCD5A, kMsEventByteCD5B, kMsEventByteCD5C};
constexpr u32 kRegsAll = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
} // namespace

// Writes the grid section: layout fields, the 56 x 32 tiles row by row, the
// feature positions, the template grid and the fixed-layout fields.
FEN_FUNC(SaveGridSection) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kRegsAll | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[1] = fen::Ld32(r, kGridMarkerPool);
    FEN_CALL(RecPutMarker);
    r[5] = ModeState(r);
    for (u32 field : kGridFlags) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + field);
        FEN_CALL(RecPutBool);
    }
    for (u32 field : kGridBytes) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + field);
        FEN_CALL(RecPutU8);
    }
    for (u32 field : kGridWords) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[5] + field);
        FEN_CALL_NTH(RecPutU8, 2);
    }
    for (u32 field : kGridHalves) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::LdS16(r, r[5] + field);
        FEN_CALL(RecPutU16);
    }
    FEN_CYCLES(6);
    r[0] = r[4];
    r[1] = fen::Ld8(r, r[5] + kMsGridKind);
    FEN_CALL(RecPutU16_at_02385D14);
    r[0] = r[4];
    r[1] = fen::LdS16(r, r[5] + kMsLayoutAttempt);
    FEN_CALL_NTH(RecPutU16, 2);
    for (r[6] = 0; r[6] < kGridRows; r[6]++) {
        FEN_CYCLES(2);
        for (r[7] = 0; r[7] < kGridColumns; r[7]++) {
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = ModeState(r) + kMsTiles + r[6] * kTileRowBytes + r[7] * kTileBytes;
            FEN_CALL(RecPutTile);
        }
    }
    FEN_CYCLES(6);
    r[5] = ModeState(r);
    r[0] = r[4];
    r[1] = r[5] + kMsTilePosX;
    FEN_CALL(RecPutBytePair);
    r[0] = r[4];
    r[1] = r[5] + kMsAnchorX;
    FEN_CALL_NTH(RecPutBytePair, 2);
    // The secondary feature's "none" goes into the byte as 255; ModeState
    // keeps its -1.
    FEN_CYCLES(10);
    for (u32 half = 0; half < 4; half += 2) {
        r[1] = fen::LdS16(r, r[5] + kMsSpecialPos + half);
        if (r[1] == 0xFFFFFFFF) r[1] = kPositionByte;
        fen::St16(r, r[fen::SP] + half, r[1]);
    }
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL_NTH(RecPutBytePair, 3);
    for (r[6] = 0; r[6] < 8; r[6]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = ModeState(r) + kMsPairsCCEC + 4 * r[6];
        FEN_CALL(RecPutHalfPair);
    }
    for (r[6] = 0; r[6] < 8; r[6]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = fen::Ld8(r, ModeState(r) + kMsBytesCD0C + r[6]);
        FEN_CALL_NTH(RecPutU8, 3);
    }
    FEN_CYCLES(8);
    r[5] = ModeState(r);
    r[0] = r[4];
    r[1] = r[5] + kMsSpecialBox;
    FEN_CALL(RecPutByteQuad);
    r[0] = r[4];
    r[1] = r[5] + kMsFixedRoomRect;
    FEN_CALL_NTH(RecPutByteQuad, 2);
    r[0] = r[4];
    r[1] = r[5] + kMsFixedWidth;
    FEN_CALL(RecPutBytePair_at_02385E90);
    for (r[6] = 0; r[6] < kTemplateTilesSide; r[6]++) {
        FEN_CYCLES(2);
        for (r[7] = 0; r[7] < kTemplateTilesSide; r[7]++) {
            FEN_CYCLES(10);
            r[0] = r[4];
            r[1] = ModeState(r) + kMsTemplateTileRecords + r[6] * kTemplateRecordColumnBytes + r[7] * kTileBytes;
            FEN_CALL_NTH(RecPutTile, 2);
            r[0] = r[4];
            r[1] =
                fen::LdS16(r, ModeState(r) + kMsTemplateTileCodes + r[6] * kTemplateTileCodeColumnBytes + 2 * r[7]);
            FEN_CALL_NTH(RecPutU16, 3);
        }
    }
    FEN_CYCLES(6);
    r[5] = ModeState(r);
    r[0] = r[4];
    r[1] = r[5] + kMsEventByteCD38;
    r[2] = 1;
    FEN_CALL(RecPutBytes);
    r[0] = r[4];
    r[1] = r[5] + kMsEventByteCD39;
    r[2] = 1;
    FEN_CALL_NTH(RecPutBytes, 2);
    for (r[6] = 0; r[6] < 8; r[6]++) {
        FEN_CYCLES(8);
        r[0] = r[4];
        r[1] = fen::Ld16(r, ModeState(r) + kMsEventHalvesCD3A + 2 * r[6]);
        FEN_CALL_NTH(RecPutU16_at_02385D14, 2);
        r[0] = r[4];
        r[1] = fen::Ld16(r, ModeState(r) + kMsEventHalvesCD4A + 2 * r[6]);
        FEN_CALL_NTH(RecPutU16_at_02385D14, 3);
    }
    FEN_CYCLES(4);
    r[5] = ModeState(r);
    for (u32 field : kEventBytes) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + field);
        FEN_CALL_NTH(RecPutU8, 4);
    }
    FEN_CYCLES(8);
    r[0] = r[4];
    r[1] = fen::Ld8(r, r[5] + kMsEventByteCD5D);
    FEN_CALL_NTH(RecPutBool, 2);
    r[0] = r[4];
    r[1] = r[5] + kMsByte12AFC;
    r[2] = 1;
    FEN_CALL_NTH(RecPutBytes, 3);
    r[0] = r[4];
    r[1] = r[5] + kMsByte12AFD;
    r[2] = 1;
    FEN_CALL_NTH(RecPutBytes, 4);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = fen::LdS16(r, r[5] + fen::Ld32(r, kGridHalfPoolWriter));
    FEN_CALL_NTH(RecPutU16, 4);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3 | kRegsAll);
}

// Writes the mode-flag section.
FEN_FUNC(SaveModeFlagSection) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kFlagMarkerPool);
    FEN_CALL(RecPutMarker);
    r[5] = ModeState(r);
    for (u32 field : kFlagBytes) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + field);
        FEN_CALL(RecPutU8);
    }
    for (u32 field : kFlagBools) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + field);
        FEN_CALL(RecPutBool);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Writes the three halfwords the pool's offsets name.
FEN_FUNC(SaveModeHalfwords) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < 3; r[5]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = fen::LdS16(r, ModeState(r) + fen::Ld32(r, kHalfPoolsWriter + 4 * r[5]));
        FEN_CALL(RecPutU16);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Reads the grid section back. Every tile comes back without its entity and
// object; the entity sections link them again.
FEN_FUNC(LoadGridSection) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kRegsAll | kLr);
    r[4] = r[0];
    FEN_CALL(RecGetMarker);
    r[5] = ModeState(r);
    for (u32 field : kGridFlags) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(RecGetBool);
        fen::St8(r, r[5] + field, r[0]);
    }
    for (u32 field : kGridBytes) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(RecGetU8);
        fen::St8(r, r[5] + field, r[0]);
    }
    for (u32 field : kGridWords) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL_NTH(RecGetU8, 2);
        fen::St32(r, r[5] + field, r[0]);
    }
    for (u32 field : kGridHalves) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(RecGetS16);
        fen::St16(r, r[5] + field, r[0]);
    }
    FEN_CYCLES(6);
    r[0] = r[4];
    FEN_CALL_NTH(RecGetS16, 2);
    fen::St8(r, r[5] + kMsGridKind, r[0]);
    r[0] = r[4];
    FEN_CALL_NTH(RecGetS16, 3);
    fen::St16(r, r[5] + kMsLayoutAttempt, r[0]);
    for (r[6] = 0; r[6] < kGridRows; r[6]++) {
        FEN_CYCLES(2);
        for (r[7] = 0; r[7] < kGridColumns; r[7]++) {
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = ModeState(r) + kMsTiles + r[6] * kTileRowBytes + r[7] * kTileBytes;
            FEN_CALL(RecGetTile);
        }
    }
    FEN_CYCLES(6);
    r[5] = ModeState(r);
    r[0] = r[4];
    r[1] = r[5] + kMsTilePosX;
    FEN_CALL(RecGetBytePair);
    r[0] = r[4];
    r[1] = r[5] + kMsAnchorX;
    FEN_CALL_NTH(RecGetBytePair, 2);
    r[0] = r[4];
    r[1] = r[5] + kMsSpecialPos;
    FEN_CALL_NTH(RecGetBytePair, 3);
    // Only the secondary feature's coordinates map 255 back to -1.
    FEN_CYCLES(8);
    for (u32 half = 0; half < 4; half += 2)
        if (fen::LdS16(r, r[5] + kMsSpecialPos + half) == kPositionByte)
            fen::St16(r, r[5] + kMsSpecialPos + half, kNoPosition);
    for (r[6] = 0; r[6] < 8; r[6]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = ModeState(r) + kMsPairsCCEC + 4 * r[6];
        FEN_CALL(RecGetHalfPair);
    }
    for (r[6] = 0; r[6] < 8; r[6]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL_NTH(RecGetU8, 3);
        fen::St8(r, ModeState(r) + kMsBytesCD0C + r[6], r[0]);
    }
    FEN_CYCLES(8);
    r[5] = ModeState(r);
    r[0] = r[4];
    r[1] = r[5] + kMsSpecialBox;
    FEN_CALL(RecGetByteQuad);
    r[0] = r[4];
    r[1] = r[5] + kMsFixedRoomRect;
    FEN_CALL_NTH(RecGetByteQuad, 2);
    r[0] = r[4];
    r[1] = r[5] + kMsFixedWidth;
    FEN_CALL(RecGetBytePair_at_02386040);
    for (r[6] = 0; r[6] < kTemplateTilesSide; r[6]++) {
        FEN_CYCLES(2);
        for (r[7] = 0; r[7] < kTemplateTilesSide; r[7]++) {
            FEN_CYCLES(10);
            r[0] = r[4];
            r[1] = ModeState(r) + kMsTemplateTileRecords + r[6] * kTemplateRecordColumnBytes + r[7] * kTileBytes;
            FEN_CALL_NTH(RecGetTile, 2);
            r[0] = r[4];
            FEN_CALL_NTH(RecGetS16, 4);
            fen::St16(r, ModeState(r) + kMsTemplateTileCodes + r[6] * kTemplateTileCodeColumnBytes + 2 * r[7], r[0]);
        }
    }
    FEN_CYCLES(8);
    r[5] = ModeState(r);
    r[0] = r[5] + kMsEventByteCD38;
    r[1] = 0;
    r[2] = kMsEventBlockCD38Bytes;
    FEN_CALL(MemSet);
    r[0] = r[4];
    r[1] = r[5] + kMsEventByteCD38;
    r[2] = 1;
    FEN_CALL(RecGetBytes);
    r[0] = r[4];
    r[1] = r[5] + kMsEventByteCD39;
    r[2] = 1;
    FEN_CALL_NTH(RecGetBytes, 2);
    for (r[6] = 0; r[6] < 8; r[6]++) {
        FEN_CYCLES(8);
        r[0] = r[4];
        FEN_CALL(RecGetU16);
        fen::St16(r, ModeState(r) + kMsEventHalvesCD3A + 2 * r[6], r[0]);
        r[0] = r[4];
        FEN_CALL_NTH(RecGetU16, 2);
        fen::St16(r, ModeState(r) + kMsEventHalvesCD4A + 2 * r[6], r[0]);
    }
    FEN_CYCLES(4);
    r[5] = ModeState(r);
    for (u32 field : kEventBytes) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL_NTH(RecGetU8, 4);
        fen::St8(r, r[5] + field, r[0]);
    }
    FEN_CYCLES(8);
    r[0] = r[4];
    FEN_CALL_NTH(RecGetBool, 2);
    fen::St8(r, r[5] + kMsEventByteCD5D, r[0]);
    r[0] = r[5] + kMsByte12AFC;
    r[1] = 2;
    FEN_CALL(MemZero8);
    r[0] = r[4];
    r[1] = r[5] + kMsByte12AFC;
    r[2] = 1;
    FEN_CALL_NTH(RecGetBytes, 3);
    r[0] = r[4];
    r[1] = r[5] + kMsByte12AFD;
    r[2] = 1;
    FEN_CALL_NTH(RecGetBytes, 4);
    FEN_CYCLES(6);
    r[0] = r[4];
    FEN_CALL_NTH(RecGetS16, 5);
    fen::St16(r, r[5] + fen::Ld32(r, kGridHalfPoolReader), r[0]);
    FEN_POP_RETURN(kR3 | kRegsAll);
}

// Reads the mode-flag section back; the status panel's entity is dropped.
FEN_FUNC(LoadModeFlagSection) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(RecGetMarker);
    FEN_CYCLES(4);
    r[5] = ModeState(r);
    fen::St32(r, r[5] + kMsFollowed, 0);
    for (u32 field : kFlagBytes) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(RecGetU8);
        fen::St8(r, r[5] + field, r[0]);
    }
    for (u32 field : kFlagBools) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(RecGetBool);
        fen::St8(r, r[5] + field, r[0]);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Reads the three halfwords back, then stores the pool's constant in the
// halfword just before the third.
FEN_FUNC(LoadModeHalfwords) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < 3; r[5]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(RecGetS16);
        fen::St16(r, ModeState(r) + fen::Ld32(r, kHalfPoolsReader + 4 * r[5]), r[0]);
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kHalfPoolsReader + 8) - 2;
    fen::St16(r, ModeState(r) + r[1], fen::Ld32(r, kHalfBeforeThirdPool));
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
