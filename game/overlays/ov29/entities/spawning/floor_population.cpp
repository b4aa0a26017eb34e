// A new floor's first entities: one walk over every tile from a random start,
// a spawn-list entity on each spawn candidate but the first, and the floor's
// special entity, when it has one, placed around the start position.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// Special entity description (14 bytes).
constexpr u32 kSdId = 0x00, kSdKind = 0x02, kSdLevel = 0x04, kSdReport = 0x06, kSdPickA = 0x07, kSdMet = 0x08,
              kSdX = 0x0A, kSdBytes = 16;
// Frame: the description, the list entity's record, the special's record.
constexpr u32 kFrameDesc = 0, kFrameList = kSdBytes, kFrameSpecial = kFrameList + kSrBytes,
              kFrameBytes = kFrameSpecial + kSrBytes;
constexpr u32 kMsSpecialId = 0x7A8, kMsSpecialLevel = 0x7AA;
constexpr u32 kCandidateBit = 0x0008, kTileFlags2 = 0x02;
constexpr u32 kTaskKindSpawn = 7, kFloorKindSpecialA = 10, kFloorKindSpecialB = 9, kTaskKindId = 0x0C;

void ClearRecord(u32* r, u32 a, u32 bytes) {
    for (u32 i = 0; i < bytes; i += 4) fen::St32(r, a + i, 0);
}
} // namespace

// Populates the new floor; r4 holds the candidates met, r5 whether the
// special entity is still pending.
FEN_FUNC(PopulateFloorEntities) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[9] = r[fen::SP] + kFrameDesc;
    ClearRecord(r, r[9], kSdBytes);
    r[5] = 1;
    FEN_CALL(ModeFloorFlag776);
    FEN_CYCLES(2);
    r[6] = 0; // the floor's task decides
    if (r[0] == 0) {
        FEN_CALL(ModeDataSub760Op);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[6] = 1;
            r[0] = kFloorKindSpecialA;
            FEN_CALL_NTH(ModeFloorKindIs, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = kFloorKindSpecialB;
                FEN_CALL_NTH(ModeFloorKindIs, 2);
            }
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[9];
                FEN_CALL(FillFloorSpecialInfo);
            } else {
                FEN_CALL(ModeSub760Ptr);
                FEN_CYCLES(6);
                fen::St16(r, r[9] + kSdId, fen::Ld16(r, r[0] + kTaskKindId));
                fen::St8(r, r[9] + kSdKind, kTaskKindSpawn);
                fen::St16(r, r[9] + kSdLevel, 1);
                fen::St8(r, r[9] + kSdReport, 1);
            }
        }
    }
    FEN_CYCLES(4);
    if (r[6] == 0) {
        r[0] = ModeState(r);
        if (fen::Ld16(r, r[0] + kMsSpecialId) != 0) {
            FEN_CYCLES(6);
            fen::St16(r, r[9] + kSdId, fen::Ld16(r, r[0] + kMsSpecialId));
            fen::St8(r, r[9] + kSdKind, 0);
            fen::St16(r, r[9] + kSdLevel, fen::Ld8(r, r[0] + kMsSpecialLevel));
            fen::St8(r, r[9] + kSdReport, 0);
        } else {
            r[5] = 0;
        }
    }
    FEN_CYCLES(3);
    fen::St8(r, ModeState(r) + kMsByte3E39, 0);
    r[0] = kGridColumns;
    FEN_CALL_NTH(StreamRandBelow, 1);
    r[7] = r[0];
    r[0] = kGridRows;
    FEN_CALL_NTH(StreamRandBelow, 2);
    r[8] = r[0];
    r[0] = 0;
    FEN_CALL_NTH(RandStateSetMode, 1);
    FEN_CALL(LoadDefSetIfMode);

    // Every tile once: rows from the drawn one + 1, columns carried over.
    r[4] = 0;
    for (r[6] = 0; r[6] < kGridRows; r[6]++) {
        FEN_CYCLES(3);
        r[8] = r[8] + 1 == kGridRows ? 0 : r[8] + 1;
        for (u32 i = 0; i < kGridColumns; i++) {
            FEN_CYCLES(6);
            r[7] = r[7] + 1 == kGridColumns ? 0 : r[7] + 1;
            r[0] = r[7];
            r[1] = r[8];
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(3);
            if ((fen::Ld16(r, r[0] + kTileFlags2) & kCandidateBit) == 0) continue;
            if (r[4]++ == 0) {
                // The first candidate stays empty; it tells that the special
                // entity has somewhere to go.
                if (r[5] != 0) {
                    fen::St8(r, r[9] + kSdMet, 1);
                    r[5] = 0;
                }
                continue;
            }
            r[0] = 0;
            FEN_CALL(PickRandomListEntry);
            FEN_CYCLES(12);
            r[1] = r[fen::SP] + kFrameList;
            fen::St16(r, r[1] + kSrKind, r[0]);
            fen::St8(r, r[1] + kSrSpawnKind, 0);
            fen::St32(r, r[1] + kSrWord, 0);
            fen::St16(r, r[1] + kSrLevel, 0);
            fen::St16(r, r[1] + kSrX, r[7]);
            fen::St16(r, r[1] + kSrY, r[8]);
            fen::St8(r, r[1] + kSrQuiet, 0);
            r[0] = fen::LdS16(r, r[1] + kSrKind);
            r[1] = 1;
            FEN_CALL(Id151Check);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            r[0] = r[fen::SP] + kFrameList;
            r[1] = 0;
            FEN_CALL_NTH(SpawnEntityAt, 1);
        }
    }
    FEN_CALL_NTH(RandStateClearMode, 1);
    r[0] = 0;
    FEN_CALL_NTH(RandStateSetMode, 2);

    FEN_CYCLES(3);
    if (fen::Ld8(r, r[9] + kSdMet) != 0) {
        FEN_CYCLES(8);
        r[6] = r[fen::SP] + kFrameSpecial;
        ClearRecord(r, r[6], kSrBytes);
        fen::St16(r, r[6] + kSrKind, fen::Ld16(r, r[9] + kSdId));
        fen::St8(r, r[6] + kSrSpawnKind, fen::Ld8(r, r[9] + kSdKind));
        fen::St16(r, r[6] + kSrLevel, fen::Ld16(r, r[9] + kSdLevel));
        r[7] = 0; // use table A
        if (fen::Ld8(r, r[9] + kSdPickA) != 0) {
            FEN_CALL(FloorGoalIs10Sub7);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                FEN_CALL(FloorGoalIs10Sub5Or9Sub2);
                FEN_CYCLES(2);
                if (r[0] == 0) r[7] = 1;
            }
        }
        r[0] = r[9] + kSdX;
        r[1] = ModeState(r) + kMsTilePosX;
        r[2] = 0;
        if (r[7] != 0)
            FEN_CALL(PickNearbyTileA);
        else
            FEN_CALL(PickNearbyTileB);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[5] = 1;
        } else {
            FEN_CYCLES(8);
            fen::St16(r, r[6] + kSrX, fen::Ld16(r, r[9] + kSdX));
            fen::St16(r, r[6] + kSrY, fen::Ld16(r, r[9] + kSdX + 2));
            fen::St32(r, r[6] + kSrWord, 0);
            fen::St8(r, r[6] + kSrQuiet, 0);
            r[0] = r[6];
            r[1] = 0;
            FEN_CALL_NTH(SpawnEntityAt, 2);
            FEN_CYCLES(3);
            if (r[0] == 0 && fen::Ld8(r, r[9] + kSdReport) != 0) r[5] = 1;
        }
    }
    FEN_CYCLES(2);
    if (r[5] != 0) {
        r[0] = 1;
        FEN_CALL(ModeByte3Set);
    }
    FEN_CALL(UnloadDefSetIfMode);
    FEN_CALL_NTH(RandStateClearMode, 2);
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
