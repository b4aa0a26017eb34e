// Entity creation: a free record of one of ModeState's lists becomes an
// actor of the party or the second list (with an allocation index, a run of
// graphics blocks, its data block and a serial number), a kind-2 or kind-3
// object, or the special marker; and the third list of all actors is
// rebuilt. Nothing here puts the entity on the grid.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kAllocParty = 1, kAllocSecond = 2;
constexpr u32 kPartyUnitBase = 26, kSecondUnitBase = 98;
constexpr u32 kNewAnimRequest = 7, kNoAnim = 255;
// CreateKind3Entity: the grid-kind class table (by ModeState's grid-kind
// value), the one FlagOrTableIs2 reads too.
constexpr u32 kClassTablePool = 0x022E03AC;
constexpr u32 kClassFlagsChecked = 1, kTileFlagsMask = 3, kTileRefused = 2;

// The frame of the actor creators: the block search's stacked index, then
// its two results.
constexpr u32 kFrameBytes = 0x10, kFoundFirst = 8, kFoundCount = 12;
constexpr u32 kActorSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;

// The twins: the party's list, allocation request and block table, or the
// second list's. The party's third list is rebuilt before its block fields
// are written, the second list's after its blocks are marked.
template <bool Party>
fen::Flow CreateActor(fen::Frame& f, u32* r) {
    constexpr u32 slots = Party ? kPartySlots : kSecondListSlots, firstSlot = Party ? 0 : kPartySlots;
    constexpr u32 dataBase = Party ? kMsEntityData : kMsSecondListData;
    constexpr u32 unitBase = Party ? kPartyUnitBase : kSecondUnitBase;
    FEN_CYCLES(6);
    fen::Push(r, kActorSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[0] = Party ? kAllocParty : kAllocSecond;
    if (Party) r[1] = ~0u;
    FEN_CALL(ForwardToLiteralA);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = 0;
    r[1] = r[4];
    FEN_CALL(ResolveFormKindId);
    FEN_CYCLES(2);
    r[6] = r[0];
    FEN_CALL(ModeTable16B);
    FEN_CYCLES(6);
    r[7] = r[0];
    fen::OutArg(r, 0, r[5]);
    r[0] = fen::Sp(r, kFoundFirst);
    r[1] = fen::Sp(r, kFoundCount);
    r[2] = r[4];
    r[3] = r[7];
    if constexpr (Party)
        FEN_CALL(FindPartyBlocks);
    else
        FEN_CALL(FindSecondBlocks);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kActorSaved);
    }
    for (r[8] = 0;; r[8]++) {
        FEN_CYCLES(4);
        if (r[8] >= slots) {
            FEN_CYCLES(2);
            r[0] = 0;
            r[fen::SP] += kFrameBytes;
            FEN_POP_RETURN(kActorSaved);
        }
        r[9] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * (firstSlot + r[8]));
        r[0] = r[9];
        FEN_CALL(EntityExists);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
    }
    FEN_CYCLES(24);
    r[10] = ModeState(r) + dataBase + r[8] * kDataBytes;
    fen::St32(r, r[9] + kEntKind, kKindActor);
    fen::St8(r, r[9] + kEntSlot, r[8]);
    fen::St32(r, r[9] + kEntData, r[10]);
    fen::St16(r, r[10] + kDataId, r[4]);
    fen::St16(r, r[10] + kDataKindId, r[6]);
    fen::St8(r, r[10] + kDataSide, Party ? 0 : 1);
    fen::St8(r, r[10] + kDataByte08, 0);
    if (!Party) fen::St8(r, r[9] + kEntByte22, 0);
    fen::St16(r, r[9] + kEntGfxResource, r[7]);
    fen::St8(r, r[9] + kEntAllocIndex, r[5]);
    fen::St16(r, r[9] + kEntFirstUnit, fen::Ld32(r, fen::Sp(r, kFoundFirst)) + unitBase);
    r[0] = r[5];
    FEN_CALL(SetFlag32);
    FEN_CYCLES(10);
    fen::St8(r, r[9] + kEntAnimRequest, kNewAnimRequest);
    fen::St8(r, r[9] + kEntAnimStep, 0);
    fen::St8(r, r[9] + kEntFacingRequest, 0);
    fen::St8(r, r[9] + kEntAnim, kNoAnim);
    fen::St8(r, r[9] + kEntFacing, 1);
    fen::St8(r, r[9] + kEntAnimFlag, 1);
    fen::St32(r, r[9] + kEntHeight, 0);
    if constexpr (Party) FEN_CALL(RebuildThirdList);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Sp(r, kFoundFirst));
    r[1] = fen::Ld32(r, fen::Sp(r, kFoundCount));
    fen::St8(r, r[10] + kDataFirstBlock, r[0]);
    fen::St8(r, r[10] + kDataBlockCount, r[1]);
    if constexpr (Party)
        FEN_CALL(MarkPartyBlocks);
    else
        FEN_CALL(MarkSecondBlocks);
    if constexpr (!Party) FEN_CALL(RebuildThirdList);
    FEN_CYCLES(7);
    r[1] = ModeState(r);
    r[2] = fen::Ld16(r, r[1] + kMsHalf788);
    fen::St16(r, r[9] + kEntSerial, r[2]);
    fen::St16(r, r[1] + kMsHalf788, r[2] + 1);
    r[0] = r[9];
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kActorSaved);
}

// The first record of a 64-slot object list that is free, in r5 (its slot in
// r4); leaves the routine with 0 when all are in use.
#define OV29_FREE_OBJECT(LIST, SAVED)                          \
    for (r[4] = 0;; r[4]++) {                                  \
        FEN_CYCLES(4);                                         \
        if (r[4] >= kPoolRecords) {                            \
            FEN_CYCLES(2);                                     \
            r[0] = 0;                                          \
            FEN_POP_RETURN(SAVED);                             \
        }                                                      \
        r[5] = fen::Ld32(r, ModeState(r) + (LIST) + 4 * r[4]); \
        r[0] = r[5];                                           \
        FEN_CALL(EntityExists);                                \
        FEN_CYCLES(2);                                         \
        if (r[0] == 0) break;                                  \
    }
} // namespace

// A new party actor for id r0, or 0 (no allocation index, no block run or
// no free party slot).
FEN_FUNC(CreatePartyActor) { return CreateActor<true>(f, r); }

// A new second-list actor for id r0 (r1 is handed to the allocation), or 0.
FEN_FUNC(CreateSecondActor) { return CreateActor<false>(f, r); }

// A kind-2 object at the position r1 with data bytes r0, r2, r3, or 0; its
// pixel position and active byte are left to the caller.
FEN_FUNC(CreateKind2Entity) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[6] = r[0];
    r[7] = r[1];
    r[8] = r[2];
    r[9] = r[3];
    OV29_FREE_OBJECT(kMsPoolTableB, kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    FEN_CYCLES(16);
    r[1] = ModeState(r) + kMsKind2Data + r[4] * kKind2DataBytes;
    fen::St32(r, r[5] + kEntKind, kKindObject2);
    fen::St32(r, r[5] + kEntData, r[1]);
    fen::St8(r, r[1], r[6]);
    fen::St8(r, r[1] + 1, r[8]);
    fen::St8(r, r[1] + 2, r[9]);
    fen::St32(r, r[5] + kEntHeight, 0);
    fen::St8(r, r[5] + kEntByte22, 0);
    fen::St16(r, r[5] + kEntTileX, fen::Ld16(r, r[7]));
    fen::St16(r, r[5] + kEntTileY, fen::Ld16(r, r[7] + 2));
    fen::St16(r, r[5] + kEntSerial, 0);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// A kind-3 object at the position r0, placed 4 pixels into its tile, or 0:
// no free record, or a tile of class 2 on a grid kind whose class byte is 1.
FEN_FUNC(CreateKind3Entity) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[1] = fen::LdS16(r, ModeState(r) + kMsLayoutId);
    if (fen::Ld8(r, fen::Ld32(r, kClassTablePool) + r[1]) == kClassFlagsChecked) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[6] + 0);
        r[1] = fen::LdS16(r, r[6] + 2);
        FEN_CALL(GridCellLookup);
        FEN_CYCLES(3);
        if ((fen::Ld16(r, r[0]) & kTileFlagsMask) == kTileRefused) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    OV29_FREE_OBJECT(kMsPoolTableA, kR4 | kR5 | kR6);
    FEN_CYCLES(20);
    fen::St32(r, r[5] + kEntKind, kKindObject3);
    fen::St32(r, r[5] + kEntData, ModeState(r) + kMsKind3Data + r[4] * kKind3DataBytes);
    r[0] = fen::LdS16(r, r[6] + 0);
    r[1] = fen::LdS16(r, r[6] + 2);
    fen::St16(r, r[5] + kEntTileX, r[0]);
    fen::St16(r, r[5] + kEntTileY, r[1]);
    fen::St32(r, r[5] + kEntPixelX, r[0] * kTileUnits + kObjectOffset);
    fen::St32(r, r[5] + kEntPixelY, r[1] * kTileUnits + kObjectOffset);
    fen::St16(r, r[5] + kEntSerial, 0);
    fen::St8(r, r[5] + kEntByte22, 0);
    fen::St32(r, r[5] + kEntHeight, 0);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The special marker at the position r0, when the mode has a special
// position; it is reused whatever it held. 0 otherwise.
FEN_FUNC(CreateSpecialEntity) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(KeyPos2Valid);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, ModeState(r) + kMsSingleRecordPtr);
    fen::St32(r, r[0] + kEntKind, kKindSpecial);
    fen::St32(r, r[0] + kEntHeight, 0);
    fen::St8(r, r[0] + kEntByte22, 0);
    fen::St16(r, r[0] + kEntTileX, fen::Ld16(r, r[4]));
    fen::St16(r, r[0] + kEntTileY, fen::Ld16(r, r[4] + 2));
    fen::St16(r, r[0] + kEntSerial, 0);
    FEN_POP_RETURN(kR4);
}

// The third list: every existing actor of the party, then of the second
// list, the remaining slots null.
FEN_FUNC(RebuildThirdList) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = 0;
    for (r[4] = 0; r[4] < kActorSlots; r[4]++) {
        FEN_CYCLES(6);
        r[6] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[4]);
        r[0] = r[6];
        FEN_CALL(EntityExists);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            fen::St32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[5], r[6]);
            r[5]++;
        }
    }
    for (; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        fen::St32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[5], 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

#undef OV29_FREE_OBJECT
