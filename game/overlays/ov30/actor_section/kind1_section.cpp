// The kind-1 entity section of the grid-state record: a few ModeState fields,
// then one 429-byte record for each of the four party slots and the sixteen
// second-list slots. The writer copies the carried fields of each data block
// one by one; the reader collects them into a zeroed block, creates the
// entity again in its slot (with fresh display slots) and installs the block
// and the tile position over it.
#include "game/overlays/ov30/layout.h"

using namespace ov30;

namespace {
constexpr u32 kKind1MarkerPool = 0x023831E0;
// A global word of the game that the reader clears around the data block; what
// it holds is the game's own business.
constexpr u32 kClearedWordPool = 0x023859D8;

constexpr u32 kSectionWords[] = {kMsFloorListA, kMsFloorListB};
constexpr u32 kSectionFlags[] = {
    kMsSideCondition56, kMsSideCondition56 + 1, kMsSideCondition63, kMsSideCondition63 + 1, kMsByte3E38, kMsByte3E39,
    kMsFormFlag};

// The frame of the entity writer and reader: a small slot at SP, the 576-byte
// block after it.
constexpr u32 kSlot = 0, kBlock = 8, kFrameBytes = kBlock + kDataBytes;

// The writer's call for one carried field of the data block at r6.
fen::Flow PutField(fen::Frame& f, u32* r, const CarriedField& field) {
    FEN_CYCLES(3);
    r[0] = r[4];
    const u32 at = r[6] + field.offset;
    switch (field.carry) {
    case Carry::Bool:
        r[1] = fen::Ld8(r, at);
        OV30_HELPER_CALL(RecPutBool);
        break;
    case Carry::Byte:
    case Carry::HalfFromByte:
    case Carry::WordFromByte:
    case Carry::ByteThenCannotAct:
    case Carry::PairLowFirst:
    case Carry::PairLowSecond:
        r[1] = fen::Ld8(r, at);
        OV30_HELPER_CALL(RecPutU8);
        break;
    case Carry::U16:
        r[1] = fen::Ld16(r, at);
        OV30_HELPER_CALL(RecPutU16_at_02385D14);
        break;
    case Carry::S16:
        r[1] = fen::LdS16(r, at);
        OV30_HELPER_CALL(RecPutU16);
        break;
    case Carry::U32:
        r[1] = fen::Ld32(r, at);
        OV30_HELPER_CALL(RecPutU32);
        break;
    case Carry::Raw:
        r[1] = at;
        r[2] = field.bytes;
        OV30_HELPER_CALL(RecPutBytes);
        break;
    case Carry::BytePair:
        r[1] = at;
        OV30_HELPER_CALL(RecPutBytePair);
        break;
    case Carry::Rec6:
        r[1] = at;
        OV30_HELPER_CALL(RecPutRec6);
        break;
    case Carry::Far5:
        r[1] = at;
        r[2] = 5;
        OV30_HELPER_CALL(RecPutBytesFar);
        break;
    }
    return fen::Flow::Next;
}

// The reader's call for the same field, into the block at SP + kBlock.
fen::Flow GetField(fen::Frame& f, u32* r, const CarriedField& field) {
    FEN_CYCLES(3);
    r[0] = r[4];
    const u32 at = r[fen::SP] + kBlock + field.offset;
    switch (field.carry) {
    case Carry::Bool:
        OV30_HELPER_CALL(RecGetBool);
        fen::St8(r, at, r[0]);
        break;
    case Carry::Byte:
        OV30_HELPER_CALL(RecGetU8);
        fen::St8(r, at, r[0]);
        break;
    case Carry::ByteThenCannotAct:
        OV30_HELPER_CALL(RecGetU8);
        fen::St8(r, at, r[0]);
        fen::St8(r, at + 1, kRestoredCannotAct);
        break;
    case Carry::HalfFromByte:
        OV30_HELPER_CALL(RecGetU8);
        fen::St16(r, at, r[0]);
        break;
    case Carry::WordFromByte:
        OV30_HELPER_CALL(RecGetU8);
        fen::St32(r, at, r[0]);
        break;
    case Carry::PairLowFirst:
        r[1] = at;
        OV30_HELPER_CALL(RecGetBytePair);
        break;
    case Carry::PairLowSecond: break; // taken with the first
    case Carry::U16:
        OV30_HELPER_CALL(RecGetU16);
        fen::St16(r, at, r[0]);
        break;
    case Carry::S16:
        OV30_HELPER_CALL(RecGetS16);
        fen::St16(r, at, r[0]);
        break;
    case Carry::U32:
        OV30_HELPER_CALL(RecGetU32);
        fen::St32(r, at, r[0]);
        break;
    case Carry::Raw:
        r[1] = at;
        r[2] = field.bytes;
        OV30_HELPER_CALL(RecGetBytes);
        break;
    case Carry::BytePair:
        r[1] = at;
        OV30_HELPER_CALL_NTH(RecGetBytePair, 2);
        break;
    case Carry::Rec6:
        r[1] = at;
        OV30_HELPER_CALL(RecGetRec6);
        break;
    case Carry::Far5:
        r[1] = at;
        r[2] = 5;
        OV30_HELPER_CALL(RecGetBytesFar);
        break;
    }
    return fen::Flow::Next;
}

// The two respawn routines differ in their list, its data blocks and
// graphics units, and the order of their last steps.
template <bool Party>
fen::Flow Respawn(fen::Frame& f, u32* r) {
    constexpr u32 kPtrs = Party ? kMsEntityPtrTable : kMsSecondListPtrs;
    constexpr u32 kBlocks = Party ? kMsEntityData : kMsSecondListData;
    constexpr u32 kUnitBase = Party ? 0x1A : 0x62;
    constexpr u32 kStart = 8, kCount = 12; // words the slot run is found into
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = Party ? 1 : 2;
    FEN_CALL_OVERLAY(ForwardToLiteralA);
    r[7] = r[0];
    r[0] = r[5];
    FEN_CALL_OVERLAY(ModeTable16B);
    FEN_CYCLES(6);
    r[8] = r[0];
    r[0] = r[fen::SP] + kStart;
    r[1] = r[fen::SP] + kCount;
    r[2] = r[5];
    r[3] = r[8];
    fen::OutArg(r, 0, r[7]);
    if constexpr (Party)
        FEN_CALL_OVERLAY(FindPartyBlocks);
    else
        FEN_CALL_OVERLAY(FindSecondBlocks);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(24);
    r[9] = fen::Ld32(r, ModeState(r) + kPtrs + 4 * r[6]);
    fen::St32(r, r[9] + kEntKind, kKindActor);
    fen::St8(r, r[9] + kEntSlot, r[6]);
    if constexpr (!Party) fen::St8(r, r[9] + kEntByte22, 0);
    r[10] = ModeState(r) + kBlocks + r[6] * kDataBytes;
    fen::St32(r, r[9] + kEntData, r[10]);
    fen::St16(r, r[10] + kDataId, r[4]);
    fen::St16(r, r[10] + kDataKindId, r[5]);
    fen::St8(r, r[10] + kDataSide, Party ? 0 : 1);
    if constexpr (Party) fen::St8(r, r[10] + kDataByte08, 0);
    fen::St16(r, r[9] + kEntGfxResource, r[8]);
    fen::St16(r, r[9] + kEntFirstUnit, fen::Ld32(r, r[fen::SP] + kStart) + kUnitBase);
    fen::St8(r, r[9] + kEntAnimRequest, kRestoredCannotAct);
    fen::St8(r, r[9] + kEntFacingRequest, 0);
    fen::St8(r, r[9] + kEntAnim, 0xFF);
    fen::St8(r, r[9] + kEntFacing, 1);
    fen::St8(r, r[9] + kEntAnimFlag, 1);
    fen::St32(r, r[9] + kEntHeight, 0);
    if constexpr (Party) FEN_CALL_OVERLAY(RebuildThirdList);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[fen::SP] + kStart);
    r[1] = fen::Ld16(r, r[fen::SP] + kCount);
    fen::St8(r, r[10] + kDataFirstBlock, r[0]);
    fen::St8(r, r[10] + kDataBlockCount, r[1]);
    if constexpr (Party) {
        FEN_CALL_OVERLAY(MarkPartyBlocks);
    } else {
        FEN_CALL_OVERLAY(MarkSecondBlocks);
        FEN_CALL_OVERLAY(RebuildThirdList);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[9] + kEntAllocIndex, r[7]);
    r[0] = r[7] & 0xFF;
    FEN_CALL_OVERLAY(SetFlag32);
    FEN_CYCLES(4);
    fen::St8(r, r[9] + kEntAnimStep, 0);
    r[0] = r[9];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
} // namespace

// Writes the kind-1 section.
FEN_FUNC(SaveKind1Lists) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kKind1MarkerPool);
    FEN_CALL(RecPutMarker);
    r[5] = ModeState(r);
    for (u32 field : kSectionWords) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[5] + field);
        FEN_CALL(RecPutU32);
    }
    for (u32 field : kSectionFlags) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + field);
        FEN_CALL(RecPutBool);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld16(r, r[5] + kMsHalf3E3A);
    FEN_CALL(RecPutU16_at_02385D14);
    for (r[5] = 0; r[5] < kActorSlots; r[5]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[5]);
        FEN_CALL(SaveKind1Entity);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Writes one entity record; an empty slot (null or kind word 0) is written
// from an all-zero block, so its record is 0xAA, 0x55 and zeros.
FEN_FUNC(SaveKind1Entity) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrameBytes + 4;
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kSyncA;
    FEN_CALL(RecPutU8);
    r[0] = r[4];
    r[1] = kSyncB;
    FEN_CALL_NTH(RecPutU8, 2);
    FEN_CYCLES(3);
    if (r[5] != 0 && fen::Ld32(r, r[5] + kEntKind) != kKindFree) {
        FEN_CYCLES(4);
        r[6] = fen::Ld32(r, r[5] + kEntData);
        fen::St8(r, r[fen::SP] + kSlot, 1);
        r[0] = r[4];
        r[1] = r[fen::SP] + kSlot;
        r[2] = 1;
        FEN_CALL(RecPutBytes);
        static constexpr u32 kHeader[4][2] = {{kEntTileX, 1}, {kEntTileY, 1}, {kEntActive, 1}, {kEntSerial, 2}};
        for (const auto& part : kHeader) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[5] + part[0];
            r[2] = part[1];
            FEN_CALL_NTH(RecPutBytes, 2);
        }
    } else {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kBlock;
        r[1] = 0;
        r[2] = kDataBytes;
        FEN_CALL(MemSet);
        r[6] = r[fen::SP] + kBlock;
        fen::St32(r, r[fen::SP] + kSlot, 0);
        for (u32 part : {1u, 1u, 1u, 1u, 2u}) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[fen::SP] + kSlot;
            r[2] = part;
            FEN_CALL_NTH(RecPutBytes, 3);
        }
    }
    for (const CarriedField& field : kKind1Fields) FEN_DO(PutField(f, r, field));
    r[fen::SP] += kFrameBytes + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Reads the kind-1 section: party slots 0 to 3, then second-list slots 0 to
// 15, whatever the records hold.
FEN_FUNC(LoadKind1Lists) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(RecGetMarker);
    r[5] = ModeState(r);
    for (u32 field : kSectionWords) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(RecGetU32);
        fen::St32(r, r[5] + field, r[0]);
    }
    for (u32 field : kSectionFlags) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(RecGetBool);
        fen::St8(r, r[5] + field, r[0]);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(RecGetU16);
    fen::St16(r, r[5] + kMsHalf3E3A, r[0]);
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = 1;
        r[2] = r[5];
        FEN_CALL(LoadKind1Entity);
    }
    for (r[5] = 0; r[5] < kSecondListSlots; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = 0;
        r[2] = r[5];
        FEN_CALL_NTH(LoadKind1Entity, 2);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Reads one entity record and, when it was present, creates the entity again
// in its slot and installs the carried block and tile position.
FEN_FUNC(LoadKind1Entity) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[fen::SP] + kBlock;
    r[1] = 0;
    r[2] = kDataBytes;
    FEN_CALL(MemSet);
    r[0] = r[4];
    FEN_CALL(RecGetU8);
    r[0] = r[4];
    FEN_CALL_NTH(RecGetU8, 2);
    r[0] = r[4];
    FEN_CALL_NTH(RecGetU8, 3);
    r[7] = r[0];
    r[0] = r[4];
    r[1] = r[fen::SP] + kSlot; // the tile pair
    FEN_CALL(RecGetBytePair);
    r[0] = r[4];
    FEN_CALL(RecGetBool);
    r[8] = r[0];
    r[0] = r[4];
    FEN_CALL(RecGetU16);
    FEN_CYCLES(4);
    r[9] = r[0];
    fen::St32(r, fen::Ld32(r, kClearedWordPool), 0);
    for (const CarriedField& field : kKind1Fields) FEN_DO(GetField(f, r, field));
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kClearedWordPool), 0);
    if (r[7] == 0) {
        FEN_CYCLES(2);
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, r[fen::SP] + kBlock + kDataId);
    r[1] = fen::LdS16(r, r[fen::SP] + kBlock + kDataKindId);
    r[2] = r[6];
    if (r[5] != 0)
        FEN_CALL(RespawnPartyKind1);
    else
        FEN_CALL(RespawnListKind1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(6);
    r[10] = r[0];
    r[11] = fen::Ld32(r, r[10] + kEntData);
    r[0] = fen::LdS16(r, r[fen::SP] + kSlot);
    r[1] = fen::LdS16(r, r[fen::SP] + kSlot + 2);
    FEN_CALL_OVERLAY(GridCellLookup);
    FEN_CYCLES(14);
    r[1] = fen::Ld16(r, r[fen::SP] + kSlot);
    r[2] = fen::Ld16(r, r[fen::SP] + kSlot + 2);
    fen::St16(r, r[10] + kEntPrevTileX, r[1]);
    fen::St16(r, r[10] + kEntPrevTileY, r[2]);
    fen::St16(r, r[10] + kEntTileX, r[1]);
    fen::St16(r, r[10] + kEntTileY, r[2]);
    fen::St32(r, r[0] + kTrOccupant, r[10]);
    fen::St8(r, r[10] + kEntActive, r[8]);
    fen::St16(r, r[10] + kEntSerial, r[9]);
    for (u32 i = 0; i < kDataBytes; i += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[11] + i, fen::Ld32(r, r[fen::SP] + kBlock + i));
    }
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kClearedWordPool), 0);
    if (fen::Ld8(r, r[11] + kDataLeader) != 0) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[10] + kEntTileX);
        r[1] = fen::LdS16(r, r[10] + kEntTileY);
        FEN_CALL_OVERLAY(OverviewLeaderSet);
    }
    FEN_CYCLES(2);
    r[0] = r[10];
    FEN_CALL_OVERLAY(CallWithDataBlock);
    r[0] = r[10];
    r[1] = 0;
    FEN_CALL_OVERLAY(SetEntityPixelFromTile);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// Creates a party entity in slot 0..3 again: display index, graphics
// resource and run of display slots, the record's fixed fields.
FEN_FUNC(RespawnPartyKind1) { return Respawn<true>(f, r); }

// The same for a second-list entity in slot 0..15.
FEN_FUNC(RespawnListKind1) { return Respawn<false>(f, r); }
