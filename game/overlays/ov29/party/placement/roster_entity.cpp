// A team member's 104-byte record becomes the entity of a party slot at a
// given tile: the check that a slot, the tile and a slot pair are free, the
// creation through the spawn path, the member's own values copied over the
// fresh ones, a possible item roll and one upkeep pass.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"
#include "game/overlays/ov29/party/placement/member_record.h"

using namespace ov29;
using gamestate::kInstFlags;
using gamestate::kInstSize;
using gamestate::kUsed;

namespace {
constexpr u32 kFoldedIdPool = 0x022FD77C, kDirectionBytePool = 0x022FD784, kStepXPool = 0x022FD788,
              kStepYPool = 0x022FD78C, kLeaderPairPool = 0x022FD790, kClearedWordPool = 0x022FD794,
              kItemPercentPool = 0x022FD798, kItemDivisorPool = 0x022FD79C, kSlotValueRoutinePool = 0x022DEA18;
constexpr u32 kMsReplacementId = kMsHalf3E3A;
constexpr u32 kActionHalves = 17, kMarkBits = 0xCF;
constexpr u32 kItemTrait = 71, kItemBit = 97, kNoItem = 183;
// Frame of PlaceRosterEntity: spawn record at SP, the pair ahead at SP + 16.
constexpr u32 kFrameRecord = 0, kFramePair = 16, kFrameBytes = 24;
} // namespace

// 1 when member kind r0 can be created at (r1, r2): a free party slot, a tile
// that does not block it (unless r3 asks to skip that test) and a slot pair.
FEN_FUNC(CanPlaceRosterEntity) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(PartyHasFreeSlot);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[7] == 0) {
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(GetTilePtr);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(KindBlockedOnTile);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            r[fen::SP] += 12;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    r[0] = 0;
    r[1] = r[4];
    FEN_CALL(ResolveFormKindId);
    FEN_CALL(ModeTable16B);
    r[5] = r[0];
    r[0] = 1;
    FEN_CALL_ADDRESS(fen::Ld32(r, kSlotValueRoutinePool));
    FEN_CYCLES(5);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[fen::SP] + 4;
    r[1] = r[fen::SP] + 8;
    r[2] = r[4];
    r[3] = r[5];
    FEN_CALL(FindPartyBlocks);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Creates kind r0's party entity at (r1, r2) from member record r3; on the
// stack: the word that receives the entity (or 0), the replacement-id flag,
// the skip-points byte, the restore flag and the skip-tile flag. 1 when created.
FEN_FUNC(PlaceRosterEntity) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[11] = fen::InArg(r, f, 0); // out
    r[8] = fen::Ld8(r, r[7] + kMrLeads) != 0 ? 1 : 0;
    if (r[11] != 0) fen::St32(r, r[11], 0);
    r[0] = r[4];
    FEN_CALL(KindFoldA);
    FEN_CYCLES(3);
    if (r[0] == fen::Ld32(r, kFoldedIdPool)) {
        FEN_CYCLES(3);
        r[4] = fen::InArg<u8>(r, f, 1) != 0 ? fen::LdS16(r, ModeState(r) + kMsReplacementId)
                                            : fen::Ld32(r, kFoldedIdPool);
    }
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = fen::InArg<u8>(r, f, 4) != 0 ? 1 : 0;
    FEN_CALL(CanPlaceRosterEntity);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = r[4];
    FEN_CALL(CreatePartyActor);
    r[9] = r[0];
    FEN_CYCLES(20);
    r[0] = r[fen::SP] + kFrameRecord;
    fen::St16(r, r[0] + kSrKind, r[4]);
    fen::St8(r, r[0] + kSrSpawnKind, 0);
    fen::St32(r, r[0] + kSrWord, 0);
    fen::St16(r, r[0] + kSrLevel, fen::Ld8(r, r[7] + kMrLevel));
    fen::St16(r, r[0] + kSrX, r[5]);
    fen::St16(r, r[0] + kSrY, r[6]);
    fen::St8(r, r[0] + kSrQuiet, 0);
    r[1] = fen::Ld8(r, fen::Ld32(r, kDirectionBytePool));
    fen::St16(r, r[fen::SP] + kFramePair, r[5] + fen::Ld16(r, fen::Ld32(r, kStepXPool) + 4 * r[1]));
    fen::St16(r, r[fen::SP] + kFramePair + 2, r[6] + fen::Ld16(r, fen::Ld32(r, kStepYPool) + 4 * r[1]));
    r[0] = 1;
    r[1] = r[9];
    r[2] = r[fen::SP] + kFrameRecord;
    r[3] = r[8] != 0 ? r[fen::SP] + kFramePair : fen::Ld32(r, kLeaderPairPool);
    FEN_CALL(InitEntityFromSpawnRecord);

    FEN_CYCLES(60);
    r[10] = fen::Ld32(r, r[9] + kEntData);
    fen::St8(r, r[10] + kDataSide, 0);
    fen::St8(r, r[10] + kDataByte08, 0);
    fen::St8(r, r[10] + kDataKeep, 0);
    fen::St8(r, r[10] + kDataLeader, r[8]);
    fen::St8(r, r[10] + kDataSkipPoints, fen::InArg<u8>(r, f, 2));
    fen::St32(r, fen::Ld32(r, kClearedWordPool), 0);
    if (r[8] != 0) {
        fen::St16(r, fen::Ld32(r, kLeaderPairPool), r[5]);
        fen::St16(r, fen::Ld32(r, kLeaderPairPool) + 2, r[6]);
    }
    fen::St16(r, r[10] + kDataPoints, fen::Ld16(r, r[7] + kMrPoints));
    fen::St16(r, r[10] + kDataBonusMax, fen::Ld16(r, r[7] + kMrMaxPoints));
    fen::St16(r, r[10] + kDataBaseMax, 0);
    fen::St32(r, r[10] + kDataTotal, fen::Ld32(r, r[7] + kMrWord18));
    for (u32 j = 0; j < 2; j++) {
        fen::St8(r, r[10] + kDataStatsA + j, fen::Ld8(r, r[7] + kMrStatPairA + j));
        fen::St8(r, r[10] + kDataStatsB + j, fen::Ld8(r, r[7] + kMrStatPairB + j));
    }
    for (u32 h = 0; h < kActionHalves; h++)
        fen::St16(r, r[10] + kDataObjects + 2 * h, fen::Ld16(r, r[7] + kMrActions + 2 * h));
    for (u32 j = 0; j < kObjectEntries; j++) {
        r[0] = r[10] + kDataObjects + kInstSize * j + kInstFlags;
        r[1] = fen::Ld8(r, r[0]);
        if ((r[1] & kUsed) != 0) fen::St8(r, r[0], r[1] & kMarkBits);
    }
    fen::St8(r, r[10] + kDataFifthAction, fen::Ld8(r, r[10] + kDataFifthAction) & kMarkBits);
    fen::St8(r, r[10] + kDataLevel, fen::Ld8(r, r[7] + kMrLevel));
    fen::St16(r, r[10] + kDataValue0E, fen::Ld16(r, r[7] + kMrValue0E));
    fen::St8(r, r[10] + kDataBehaviour, fen::Ld8(r, r[7] + kMrByte58));
    for (u32 w = 0; w < 3; w++)
        fen::St32(r, r[10] + kDataCondEnabled + 4 * w, fen::Ld32(r, r[7] + kMrEnabledBits + 4 * w));
    fen::St16(r, r[10] + kDataPairValue, fen::Ld16(r, r[7] + kMrHalf5A));
    fen::St16(r, r[10] + kDataPairSecond, fen::Ld16(r, r[7] + kMrHalf5C));
    fen::St8(r, r[10] + kDataStatus, fen::Ld8(r, r[7] + kMrByte03));
    fen::St8(r, r[10] + kDataStatus49, fen::Ld8(r, r[7] + kMrByte04));
    for (u32 h = 0; h < 4; h++) fen::St16(r, r[10] + kDataHalf146 + 2 * h, fen::Ld16(r, r[7] + kMrValues44 + 2 * h));
    fen::St16(r, r[10] + kDataMember, fen::Ld16(r, r[7] + kMrIndex));
    for (u32 h = 0; h < 3; h++) fen::St16(r, r[10] + kDataHeldItem + 2 * h, fen::Ld16(r, r[7] + kMrGameRec + 2 * h));
    fen::St8(r, r[10] + kDataByteFC, 0);
    fen::St8(r, r[10] + kDataPendingTile, 0);
    fen::St8(r, r[10] + kDataViewed, 0);
    fen::St8(r, r[10] + kDataByte23D, 0);
    fen::St16(r, r[10] + kDataAreaHandled, 0);
    r[0] = r[9];
    FEN_CALL(CallWithDataBlock);
    r[0] = r[9];
    r[1] = fen::InArg<u8>(r, f, 3);
    FEN_CALL(RefreshEntityAndRestore);

    // An item for a member whose kind carries trait 71.
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(2);
    if (r[0] != 1) {
        FEN_CALL(GridKindDispatch);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[9];
            FEN_CALL(Kind1HasStatus250);
            FEN_CYCLES(4);
            if (r[0] == 0 && (fen::Ld8(r, r[10] + kDataTraits) == kItemTrait ||
                              fen::Ld8(r, r[10] + kDataTraits + 1) == kItemTrait)) {
                r[4] = fen::LdS16(r, fen::Ld32(r, kItemPercentPool));
                if (fen::Ld8(r, r[10] + kDataSide) == 0) {
                    r[0] = r[10] + kDataStatsBits;
                    r[1] = kItemBit;
                    FEN_CALL(WordBitsTest);
                    FEN_CYCLES(2);
                    if (r[0] != 0) {
                        r[0] = fen::Lsl(r[4], 8);
                        r[1] = fen::Ld32(r, fen::Ld32(r, kItemDivisorPool));
                        FEN_CALL(Fixed8Mul);
                        r[4] = fen::DivPow2(r[0], 8);
                    }
                }
                r[0] = r[4];
                FEN_CALL(StreamRandPercent);
                FEN_CYCLES(3);
                if (r[0] != 0 && (fen::Ld8(r, r[10] + kDataHeldItem) & 1) == 0) {
                    FEN_CALL(GameRecsFull);
                    FEN_CYCLES(2);
                    if (r[0] == 0) {
                        r[0] = 0;
                        FEN_CALL(WeightedBlockPick);
                        FEN_CYCLES(2);
                        if (r[0] != kNoItem) {
                            r[1] = r[0];
                            r[0] = r[10] + kDataHeldItem;
                            r[2] = 0;
                            FEN_CALL(GameStateVeneerB);
                            r[0] = r[10];
                            FEN_CALL(PartyRecordSync);
                            fen::St8(r, r[10] + kDataByteFC, 1);
                        }
                    }
                }
            }
        }
    }
    r[0] = r[9];
    FEN_CALL(EntityTurnUpkeep);
    FEN_CYCLES(3);
    if (r[11] != 0) fen::St32(r, r[11], r[9]);
    r[0] = 1;
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
