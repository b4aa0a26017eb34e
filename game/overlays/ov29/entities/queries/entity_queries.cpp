// Questions over the tiles around an entity and over the entity lists:
// other-side neighbours, the rival closest to the anchor, a random special
// entity of the second list, the holder of D8 status 3 and the partner links.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kStartDistancePool = 0x022FA520;
constexpr u32 kTileArea = 0x07, kTileOccupant = 0x0C;
constexpr u32 kSpecialFirst = 11, kSpecialLast = 14;
constexpr u32 kD8Holder = 3;
constexpr u32 kRelationRivals = 1;
constexpr u32 kEnoughNeighbours = 2;
} // namespace

// 1 when a kind-1 entity stands in front of r0 and at least two kind-1
// entities of the other side stand in the 3 x 3 tiles around it.
FEN_FUNC(TwoOtherSideNeighbours) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    FEN_CALL(FrontTileTest);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(3);
    r[5] = 0;
    r[8] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide);
    for (r[6] = ~0u; r[6] != 2; r[6]++) {
        for (r[7] = ~0u; r[7] != 2; r[7]++) {
            FEN_CYCLES(6);
            r[0] = fen::LdS16(r, r[4] + kEntTileX) + r[7];
            r[1] = fen::LdS16(r, r[4] + kEntTileY) + r[6];
            FEN_CALL(GridCellLookup);
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[0] + kTileOccupant);
            if (r[0] != 0 && fen::Ld32(r, r[0] + kEntKind) == kKindActor &&
                fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataSide) != r[8])
                r[5]++;
        }
    }
    FEN_CYCLES(3);
    r[0] = static_cast<s32>(r[5]) >= static_cast<s32>(kEnoughNeighbours) ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// 1 when r0 stands in the anchor's area and no rival there is as close to
// the anchor (a rival beyond the starting distance is not seen).
FEN_FUNC(IsClosestToAnchor) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[10] = ModeState(r);
    FEN_CALL(KeyPos1AreaIndex);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0] + kTileArea) != r[5]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[4] + kEntTileX;
    r[1] = r[10] + kMsAnchorX;
    FEN_CALL_NTH(ChebyshevDistance, 1);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[7] = fen::Ld32(r, kStartDistancePool);
    for (r[8] = 0; r[8] < kThirdListSlots; r[8]++) {
        FEN_CYCLES(4);
        r[9] = fen::Ld32(r, r[10] + kMsThirdListPtrs + 4 * r[8]);
        r[0] = r[9];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[9];
        FEN_CALL(EntityPairRelation);
        FEN_CYCLES(2);
        if (r[0] != kRelationRivals) continue;
        r[0] = fen::LdS16(r, r[9] + kEntTileX);
        r[1] = fen::LdS16(r, r[9] + kEntTileY);
        FEN_CALL_NTH(GetTilePtr, 2);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[0] + kTileArea) != r[5]) continue;
        r[0] = r[9] + kEntTileX;
        r[1] = r[10] + kMsAnchorX;
        FEN_CALL_NTH(ChebyshevDistance, 2);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) < static_cast<s32>(r[7])) r[7] = r[0];
    }
    FEN_CYCLES(4);
    if (r[7] == fen::Ld32(r, kStartDistancePool))
        r[0] = 1;
    else
        r[0] = static_cast<s32>(r[7]) <= static_cast<s32>(r[6]) ? 0 : 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// A random second-list entity of spawn kind 11 to 14, or 0.
FEN_FUNC(PickRandomSecondListEntity) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4 * kSecondListSlots;
    r[5] = 0;
    r[7] = ModeState(r) + kMsSecondListPtrs;
    for (r[6] = 0; r[6] < kSecondListSlots; r[6]++) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[7] + 4 * r[6]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[0] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataByteBC);
        if (r[0] < kSpecialFirst || r[0] > kSpecialLast) continue;
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + 4 * r[5], r[4]);
        r[5]++;
    }
    FEN_CYCLES(2);
    if (r[5] == 0) {
        r[0] = 0;
    } else {
        r[0] = r[5];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[fen::SP] + 4 * r[0]);
    }
    r[fen::SP] += 4 * kSecondListSlots;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The first third-list entity with D8 status 3 and its serial, recorded.
FEN_FUNC(RecordStatusD8Holder) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = ModeState(r);
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[6] + kMsThirdListPtrs + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[1] = fen::Ld32(r, r[4] + kEntData);
        if (fen::Ld8(r, r[1] + kDataByteD8) != kD8Holder) continue;
        FEN_CYCLES(4);
        fen::St32(r, r[6] + kMsWord19904, r[4]);
        fen::St32(r, r[6] + kMsWord1990C, fen::Ld32(r, r[1] + kDataRecordKey));
        break;
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Each third-list entity's partner: the last other one whose key matches.
FEN_FUNC(LinkThirdListPartners) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = ModeState(r) + kMsThirdListPtrs;
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[8] + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_022F7364, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        for (r[7] = 0; r[7] < kThirdListSlots; r[7]++) {
            FEN_CYCLES(4);
            r[6] = fen::Ld32(r, r[8] + 4 * r[7]);
            r[0] = r[6];
            FEN_CALL_NTH(EntityExists_at_022F7364, 2);
            FEN_CYCLES(5);
            if (r[0] == 0 || r[6] == r[4]) continue;
            r[1] = fen::Ld32(r, r[4] + kEntData);
            if (fen::Ld16(r, r[6] + kEntSerial) == fen::Ld16(r, r[1] + kDataPartnerKey))
                fen::St32(r, r[1] + kDataPartner, r[6]);
        }
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
