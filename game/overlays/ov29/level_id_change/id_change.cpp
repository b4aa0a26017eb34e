// An entity turned into another id in place: announced, its id fields and
// total rewritten for its level, its data block reset and its animation
// restarted; two ids also bring a kind-320 entity onto a free neighbour tile.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kChangedTextPool = 0x02303DFC, kPairIdPool = 0x02303E00, kNeighbourPool = 0x02303E04,
              kNeighbourDyPool = 0x02303E08;
constexpr u32 kPairStep = 600;
constexpr u32 kCompanionKind = 320, kRestartAnimation = 7, kNeighbours = 8, kNeighbourBytes = 4;
// The spawn record SpawnEntityAt places.
constexpr u32 kSpawnKind = 0x00, kSpawnByte2 = 0x02, kSpawnWord4 = 0x04, kSpawnLevel = 0x08, kSpawnX = 0x0A,
              kSpawnY = 0x0C, kSpawnByteE = 0x0E;
// Frame: the stacked argument word, the spawn record, the level record.
constexpr u32 kSpawn = 8, kLevelRecord = 0x18, kFrame = 0x28;
} // namespace

// Entity r1 becomes id r2; r0 is the user the message is logged for.
FEN_FUNC(ChangeEntityId_at_02303C7C) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[5] + kEntData);
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(5);
    r[1] = 0;
    r[2] = r[7];
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL(FormatCreatureName);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = r[6];
    FEN_CALL(SetSecondWordC9C);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(ModeTable16B);
    FEN_CYCLES(7);
    r[8] = r[0];
    fen::St16(r, r[7] + kDataKindId, r[6]);
    fen::St16(r, r[7] + kDataId, r[6]);
    r[0] = r[fen::SP] + kLevelRecord;
    r[1] = r[6];
    r[2] = fen::Ld8(r, r[7] + kDataLevel);
    FEN_CALL(FileKindLoad);
    FEN_CYCLES(6);
    fen::St32(r, r[7] + kDataTotal, fen::Ld32(r, r[fen::SP] + kLevelRecord));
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
    FEN_CYCLES(4);
    {
        const u32 pairId = fen::Ld32(r, kPairIdPool);
        if (r[6] != pairId && r[6] != pairId + kPairStep) goto done;
    }
    // The first neighbour tile, in table order, that kind 320 may stand on.
    for (r[9] = 0; r[9] < kNeighbours; r[9]++) {
        FEN_CYCLES(8);
        const u32 offset = fen::Ld32(r, kNeighbourPool) + kNeighbourBytes * r[9];
        r[0] = static_cast<u32>(fen::LdS16(r, r[5] + kEntTileX)) + static_cast<u32>(fen::LdS16(r, offset));
        r[1] = static_cast<u32>(fen::LdS16(r, r[5] + kEntTileY)) + static_cast<u32>(fen::LdS16(r, offset + 2));
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = kCompanionKind;
        FEN_CALL(KindBlockedOnTile);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
    }
    // Every neighbour blocked: the table has no further offset, nothing is placed.
    if (r[9] == kNeighbours) goto done;
    FEN_CYCLES(2);
    r[0] = kCompanionKind;
    FEN_CALL(FixedKindListHas);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    {
        FEN_CYCLES(14);
        const u32 rec = r[fen::SP] + kSpawn;
        fen::St16(r, rec + kSpawnKind, kCompanionKind);
        fen::St8(r, rec + kSpawnByte2, 0);
        fen::St32(r, rec + kSpawnWord4, 0);
        fen::St16(r, rec + kSpawnLevel, fen::Ld8(r, r[7] + kDataLevel));
        fen::St16(r, rec + kSpawnX,
                  fen::LdS16(r, r[5] + kEntTileX) +
                      fen::LdS16(r, fen::Ld32(r, kNeighbourPool) + kNeighbourBytes * r[9]));
        fen::St16(r, rec + kSpawnY,
                  fen::LdS16(r, r[5] + kEntTileY) +
                      fen::LdS16(r, fen::Ld32(r, kNeighbourDyPool) + kNeighbourBytes * r[9]));
        fen::St8(r, rec + kSpawnByteE, 0);
        r[0] = rec;
        r[1] = 1;
        FEN_CALL(SpawnEntityAt);
    }
done:
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
