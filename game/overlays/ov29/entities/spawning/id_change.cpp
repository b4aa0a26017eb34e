// An entity turned into another id where it stands, after a level gain
// offered it one: announced, its id fields and total taken from the new id's
// level record, its data block fresh and its animation restarted; two ids
// also bring a kind-320 entity onto a free tile beside it.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kChangedTextPool = 0x02303DFC, kCompanionIdPool = 0x02303E00, kNeighbourXPool = 0x02303E04,
              kNeighbourYPool = 0x02303E08;
constexpr u32 kCompanionKind = 320, kSecondForm = 600, kNeighbours = 8, kNeighbourBytes = 4;
constexpr u32 kRestartAnimation = 7;
// The frame: the level record FileKindLoad fills (its threshold first), then
// the companion's spawn record.
constexpr u32 kFrameRecord = 0, kFrameSpawn = 0x10, kFrameBytes = 0x20;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;
} // namespace

// User r0 (for the message) turns entity r1 into id r2.
FEN_FUNC(ApplyEntityCandidate) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[5] + kEntData);
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(5);
    fen::OutArg(r, 0, 0);
    r[1] = 0;
    r[2] = r[7];
    r[3] = 0;
    FEN_CALL(FormatCreatureName); // the name before the change, into slot 0
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = r[6];
    FEN_CALL(SetSecondWordC9C);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(ModeTable16B);
    FEN_CYCLES(6);
    r[8] = r[0];
    fen::St16(r, r[7] + kDataKindId, r[6]);
    fen::St16(r, r[7] + kDataId, r[6]);
    r[0] = r[fen::SP] + kFrameRecord;
    r[1] = r[6];
    r[2] = fen::Ld8(r, r[7] + kDataLevel);
    FEN_CALL(FileKindLoad);
    FEN_CYCLES(6);
    fen::St32(r, r[7] + kDataTotal, fen::Ld32(r, r[fen::SP] + kFrameRecord));
    fen::St16(r, r[5] + kEntGfxResource, r[8]);
    r[0] = r[7];
    r[1] = 0;
    FEN_CALL(InitEntityData);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshKindBytesAndTraits);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kRestartAnimation;
    FEN_CALL(StartEntityAnimation);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kChangedTextPool);
    FEN_CALL(LogMessageIfSeen2);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityEffect6724);
    FEN_CALL(FixedArgVeneer0);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kCompanionIdPool);
    if (r[6] != r[0] && r[6] != r[0] + kSecondForm) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    // The first neighbour, in the table's order, whose tile takes a kind 320.
    for (r[8] = 0; r[8] < kNeighbours; r[8]++) {
        FEN_CYCLES(10);
        r[2] = fen::Ld32(r, kNeighbourXPool) + kNeighbourBytes * r[8];
        r[0] = fen::Sext16(fen::Ld16(r, r[5] + kEntTileX) + fen::Ld16(r, r[2]));
        r[1] = fen::Sext16(fen::Ld16(r, r[5] + kEntTileY) + fen::Ld16(r, r[2] + 2));
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = kCompanionKind;
        FEN_CALL(KindBlockedOnTile);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
    }
    // With all eight blocked there is no ninth offset to place it at: the
    // companion is not placed.
    if (r[8] == kNeighbours) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(2);
    r[0] = kCompanionKind;
    FEN_CALL(FixedKindListHas);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(16);
    r[0] = r[fen::SP] + kFrameSpawn;
    fen::St16(r, r[0] + kSrKind, kCompanionKind);
    fen::St8(r, r[0] + kSrSpawnKind, 0);
    fen::St32(r, r[0] + kSrWord, 0);
    fen::St16(r, r[0] + kSrLevel, fen::Ld8(r, r[7] + kDataLevel));
    fen::St16(r, r[0] + kSrX,
              fen::Ld16(r, r[5] + kEntTileX) + fen::Ld16(r, fen::Ld32(r, kNeighbourXPool) + kNeighbourBytes * r[8]));
    fen::St16(r, r[0] + kSrY,
              fen::Ld16(r, r[5] + kEntTileY) + fen::Ld16(r, fen::Ld32(r, kNeighbourYPool) + kNeighbourBytes * r[8]));
    fen::St8(r, r[0] + kSrQuiet, 0);
    r[1] = 1;
    FEN_CALL(SpawnEntityAt);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}
