// The byte fields of the fixed-kind table (one 12-byte entry per grid kind),
// its veneer, and the check of the tile above an entity.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kFlagAPool = 0x023440D8, kFlagBPool = 0x02344108, kFlagCPool = 0x02344138;
constexpr u32 kByteDPool = 0x0234415C, kByteEPool = 0x02344174, kByteFPool = 0x0234418C;
constexpr u32 kVeneerTargetPool = 0x02344144;
constexpr u32 kEntryBytes = 12, kFirstPlainKind = 165;
constexpr u32 kNotSealedTextPool = 0x02343D28, kRestoreValuePool = 0x02343D2C;

// The field of the pool word for kind r0; kinds without a fixed layout (0,
// and 165 up) answer 1.
void FixedKindFlag(u32* r, u32 pool) {
    if (r[0] == 0 || r[0] >= kFirstPlainKind) {
        r[0] = 1;
        return;
    }
    r[1] = fen::Ld32(r, pool);
    r[0] = fen::Ld8(r, r[1] + r[0] * kEntryBytes);
}

void FixedKindByte(u32* r, u32 pool) {
    r[1] = fen::Ld32(r, pool);
    r[0] = fen::Ld8(r, r[1] + r[0] * kEntryBytes);
}
} // namespace

// r0 entity: the tile above it opens the sealed area around it when it has
// flag bit 12, with the grid redrawn; else the entity is told.
FEN_FUNC(CheckTileAboveEntity) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = fen::LdS16(r, r[4] + kEntTileY) - 1;
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(4);
    r[5] = r[0];
    if ((fen::Ld16(r, r[5] + kTrFlags) & kTerrainSpecial12) == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kNotSealedTextPool);
        FEN_CALL(LogMessageIfSeen);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kRestoreValuePool);
    r[3] = r[2] + 1;
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(OpenSealedRoom);
    FEN_CALL(RedrawGridArea);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(FixedKindFlagA) {
    FEN_CYCLES(7);
    FixedKindFlag(r, kFlagAPool);
    FEN_RETURN_LR();
}

FEN_FUNC(FixedKindFlagB) {
    FEN_CYCLES(7);
    FixedKindFlag(r, kFlagBPool);
    FEN_RETURN_LR();
}

FEN_FUNC(FixedKindFlagC) {
    FEN_CYCLES(7);
    FixedKindFlag(r, kFlagCPool);
    FEN_RETURN_LR();
}

// A jump to the routine in the pool word, registers and LR as they come.
FEN_FUNC(FixedKindVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kVeneerTargetPool));
}

FEN_FUNC(FixedKindByteD) {
    FEN_CYCLES(5);
    FixedKindByte(r, kByteDPool);
    FEN_RETURN_LR();
}

FEN_FUNC(FixedKindByteE) {
    FEN_CYCLES(5);
    FixedKindByte(r, kByteEPool);
    FEN_RETURN_LR();
}

FEN_FUNC(FixedKindByteF) {
    FEN_CYCLES(5);
    FixedKindByte(r, kByteFPool);
    FEN_RETURN_LR();
}
