// A live entity turned into another kind on its own tile: the old serial
// entry given back (and the slot pair, when the new kind needs more), the
// entity re-created through the spawn path, and the new kind's stats loaded.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kPointsCapPool = 0x022FD9D0;
// Frame: stack arguments, the two slot indices, the spawn record.
constexpr u32 kFrameSlot1 = 8, kFrameSlot2 = 12, kFrameRecord = 16, kFrameBytes = 32;
constexpr u32 kFirstUnitBase = 0x62;
} // namespace

// Turns entity r0 into kind r1 where it stands.
FEN_FUNC(TransformEntityKind) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[8] = 0; // reallocated
    r[0] = r[5];
    r[1] = fen::Ld8(r, r[4] + kEntAllocIndex);
    FEN_CALL(KindBlockCount);
    r[7] = r[0];
    r[0] = r[4];
    FEN_CALL(EntityBlockCount);
    fen::St32(r, r[fen::SP] + kFrameRecord, r[0]);
    r[0] = fen::Ld32(r, r[6] + kDataRecordKey);
    FEN_CALL(IconElementRemove);
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[6] + kDataSide) != 0 &&
        static_cast<s32>(r[7]) > static_cast<s32>(fen::Ld32(r, r[fen::SP] + kFrameRecord))) {
        // Should both acquisitions fail, the entity keeps the slot indices
        // it had rather than undefined ones.
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kFrameSlot1, fen::Ld8(r, r[6] + kDataFirstBlock));
        fen::St32(r, r[fen::SP] + kFrameSlot2, fen::Ld8(r, r[6] + kDataBlockCount));
        r[0] = 0;
        r[1] = r[5];
        FEN_CALL_NTH(ResolveFormKindId, 1);
        r[7] = r[0];
        FEN_CALL_NTH(ModeTable16B, 1);
        fen::St32(r, r[fen::SP] + kFrameRecord, r[0]);
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(ReleaseEntityBlocks);
        r[0] = 1;
        FEN_CALL(RelaySecondBlocks);
        FEN_CYCLES(5);
        fen::OutArg(r, 0, fen::Ld8(r, r[4] + kEntAllocIndex));
        r[0] = r[fen::SP] + kFrameSlot1;
        r[1] = r[fen::SP] + kFrameSlot2;
        r[2] = r[7];
        r[3] = fen::Ld32(r, r[fen::SP] + kFrameRecord);
        FEN_CALL_NTH(FindSecondBlocks, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CYCLES(5);
            fen::OutArg(r, 0, fen::Ld8(r, r[4] + kEntAllocIndex));
            r[0] = r[fen::SP] + kFrameSlot1;
            r[1] = r[fen::SP] + kFrameSlot2;
            r[2] = fen::LdS16(r, r[6] + kDataKindId);
            r[3] = fen::LdS16(r, r[4] + kEntGfxResource);
            FEN_CALL_NTH(FindSecondBlocks, 2);
        }
        r[8] = 1;
    }
    FEN_CYCLES(10);
    r[7] = r[fen::SP] + kFrameRecord;
    fen::St16(r, r[7] + kSrKind, r[5]);
    fen::St8(r, r[7] + kSrSpawnKind, 0);
    fen::St32(r, r[7] + kSrWord, 0);
    fen::St16(r, r[7] + kSrLevel, 0);
    fen::St16(r, r[7] + kSrX, fen::Ld16(r, r[4] + kEntTileX));
    fen::St16(r, r[7] + kSrY, fen::Ld16(r, r[4] + kEntTileY));
    r[0] = 0;
    r[1] = r[5];
    FEN_CALL_NTH(ResolveFormKindId, 2);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kEntByte22, 0);
    fen::St16(r, r[6] + kDataKindId, r[0]);
    fen::St16(r, r[6] + kDataId, r[5]);
    FEN_CALL_NTH(ModeTable16B, 2);
    fen::St16(r, r[4] + kEntGfxResource, r[0]);
    FEN_CYCLES(2);
    if (r[8] != 0) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[fen::SP] + kFrameSlot1);
        r[1] = fen::Ld32(r, r[fen::SP] + kFrameSlot2);
        fen::St16(r, r[4] + kEntFirstUnit, r[0] + kFirstUnitBase);
        fen::St8(r, r[6] + kDataFirstBlock, r[0]);
        fen::St8(r, r[6] + kDataBlockCount, r[1]);
        if (fen::Ld8(r, r[6] + kDataSide) != 0) FEN_CALL(MarkSecondBlocks);
    }
    FEN_CYCLES(12);
    fen::St8(r, r[4] + kEntAnimRequest, 7);
    fen::St8(r, r[4] + kEntFacingRequest, 0);
    fen::St8(r, r[4] + kEntAnim, 0xFF);
    fen::St8(r, r[4] + kEntFacing, 1);
    fen::St8(r, r[4] + kEntAnimFlag, 1);
    fen::St8(r, r[4] + kEntAnimStep, 0);
    fen::St32(r, r[4] + kEntHeight, 0);
    r[0] = fen::Ld8(r, r[6] + kDataStatusC4);
    if (r[0] == 3 || r[0] == 4) {
        r[0] = fen::Ld32(r, r[6] + kDataLinkWord);
        FEN_CALL(ReleaseStatusC4Links);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[6] + kDataSide) == 0 ? 1 : 0;
    r[1] = r[4];
    r[2] = r[fen::SP] + kFrameRecord;
    r[3] = 0;
    FEN_CALL(InitEntityFromSpawnRecord);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, fen::LdS16(r, r[6] + kDataId));
    fen::OutArg(r, 1, fen::Ld8(r, r[6] + kDataLevel));
    r[0] = r[6] + kDataObjects;
    r[1] = r[6] + kDataBonusMax;
    r[2] = r[6] + kDataStatsA;
    r[3] = r[6] + kDataStatsB;
    FEN_CALL(LoadKindStatsCached);
    FEN_CYCLES(12);
    r[0] = fen::LdS16(r, r[6] + kDataBonusMax) + fen::LdS16(r, r[6] + kDataBaseMax);
    r[1] = fen::Ld32(r, kPointsCapPool);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[1])) r[0] = r[1];
    fen::St16(r, r[6] + kDataPoints, r[0]);
    fen::St8(r, r[6] + kDataKeep, 0);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(EntityEffect6644);
    r[0] = r[4];
    FEN_CALL(RefreshStatusMask);
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
