// The small markers around the party leader that show where the D-pad will
// act: four pulsing diagonal markers while R is held, or a row in the marked
// direction in turn-in-place mode; and the facing indicator's refresh when
// that direction changed.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kInputStatePool = 0x022F2FC0, kTileBasePool = 0x022F2FC4, kDiagonalTablePool = 0x022F2FC8,
              kLowBitsMaskPool = 0x022F2FCC, kSpriteQueuePool = 0x022F2FD0, kRowStepPool = 0x022F2FD4,
              kRowStartYPool = 0x022F2FD8, kRowTilePool = 0x022F2FDC;
// LeaderInputState.
constexpr u32 kLisShortRow = 0, kLisDiagonal = 1, kLisTurnInPlace = 2, kLisLongRow = 3, kLisFrames = 4;
constexpr u32 kDiagonalTileOffset = 156, kDiagonalEntries = 4, kDiagonalEntryBytes = 6, kRowEntryBytes = 12;
constexpr u32 kRowFlipH = 8, kRowFlipV = 9;
constexpr u32 kCentreX = 124, kCentreY = 98;
constexpr u32 kRecord = 0x00, kFrameBytes = 0x08;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;

// Fills the stack record at (x, y) with tile number `tile` and the flips, and
// queues it. Halfword 0 keeps its low byte and halfword 3 bits 2-3 what the
// mask lets through of the stack's word.
inline void BuildRecord(u32* r, u32 x, u32 y, u32 tile, u32 flipH, u32 flipV) {
    const u32 rec = fen::Sp(r, kRecord);
    fen::St16(r, rec + 0, (fen::Ld16(r, rec + 0) & 0xFF) | 1u << 10 | 1u << 13);
    fen::St16(r, rec + 2, (x & 0x1FF) | (flipH != 0 ? 1u << 12 : 0) | (flipV != 0 ? 1u << 13 : 0));
    fen::St16(r, rec + 4, (tile & 0x3FF) | 2u << 10);
    fen::St16(r, rec + 6, (fen::Ld16(r, rec + 6) & fen::Ld32(r, kLowBitsMaskPool) & 0xC) | fen::Lsl(y, 4));
    r[0] = fen::Ld32(r, fen::Ld32(r, kSpriteQueuePool));
    r[1] = rec;
    r[2] = 0;
}
} // namespace

// Queues the direction markers of leader r0 and refreshes the facing
// indicator.
FEN_FUNC(LeaderDirectionMarkers) {
    FEN_CYCLES(8);
    fen::Push(r, kR0 | kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = fen::Ld32(r, kInputStatePool);
    r[5] = ModeState(r);
    // Pulse: grows by 1 every two frames, from 10 to 17.
    r[6] = (fen::DivPow2(fen::LdS16(r, r[4] + kLisFrames), 1) & 7) + 10;
    if (fen::Ld8(r, r[4] + kLisDiagonal) != 0) {
        for (r[7] = 0; r[7] < kDiagonalEntries; r[7]++) {
            FEN_CYCLES(20);
            r[8] = fen::Ld32(r, kDiagonalTablePool) + r[7] * kDiagonalEntryBytes;
            BuildRecord(r, fen::LdS16(r, r[8]) * r[6] + kCentreX, fen::LdS16(r, r[8] + 2) * r[6] + kCentreY,
                        fen::Ld32(r, kTileBasePool) + kDiagonalTileOffset, fen::Ld8(r, r[8] + 4),
                        fen::Ld8(r, r[8] + 5));
            FEN_CALL_NTH(GfxOamEntryAdd, 1);
        }
    } else if (fen::Ld8(r, r[5] + kMsMarkersShown) != 0 && fen::Ld8(r, r[5] + kMsMarkerDirection) < 8) {
        FEN_CYCLES(14);
        r[7] = fen::Ld8(r, r[5] + kMsMarkerDirection) * kRowEntryBytes;
        r[8] = fen::Ld32(r, kRowStepPool) + r[7];
        r[9] = fen::LdS16(r, r[8]) * r[6] + kCentreX;
        r[10] = fen::LdS16(r, fen::Ld32(r, kRowStartYPool) + r[7]) * r[6] + kCentreY;
        r[6] = fen::Ld8(r, r[4] + kLisLongRow) != 0 && fen::Ld8(r, r[4] + kLisShortRow) != 0 ? 3 : 1;
        for (; r[6] != 0; r[6]--) {
            FEN_CYCLES(20);
            BuildRecord(r, r[9], r[10], fen::Ld32(r, fen::Ld32(r, kRowTilePool) + r[7]),
                        fen::Ld8(r, r[8] + kRowFlipH), fen::Ld8(r, r[8] + kRowFlipV));
            FEN_CALL_NTH(GfxOamEntryAdd, 2);
            FEN_CYCLES(4);
            r[9] += fen::Lsl(fen::LdS16(r, r[8]), 2);
            r[10] += fen::Lsl(fen::LdS16(r, r[8] + 2), 2);
        }
    }
    FEN_CYCLES(5);
    r[3] = fen::Ld8(r, r[4] + kLisTurnInPlace);
    r[1] = fen::Ld8(r, r[5] + kMsMarkerDirection);
    if (r[3] != 0 && r[1] != fen::Ld8(r, r[5] + kMsMarkerDrawn)) {
        FEN_CYCLES(5);
        fen::St8(r, r[5] + kMsMarkerDrawn, r[1]);
        r[0] = fen::Ld32(r, fen::Sp(r, kFrameBytes)) + kEntTileX;
        r[2] = 0;
        FEN_CALL(DrawLineHighlight);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes + 4;
    FEN_POP_RETURN(kSaved);
}
