// The effects of object kinds 20 (an effect record by the actor's points),
// 21 (an effect record and a status), 23 (another kind at random, on the
// actor or its whole side) and 24 (entities appear and the second list gets
// a status).
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kPointsCapPool = 0x022EEEDC, kPointsFactorPool = 0x022EEEE0, kPointsWordPool = 0x022EEEE4,
              kPointsRefusedTextPool = 0x022EEEE8;
constexpr u32 kPointsRefusedByte = 13, kPointsRecordKind = 22;

constexpr u32 kRecordAmountPool = 0x022EEF3C;
constexpr u32 kRecordKind21 = 21, kRecordWord21 = 620;

constexpr u32 kSideTablePool = 0x022EF06C;
constexpr u32 kFromKind23 = 1;
// Kind 23's frame: three outgoing words, then the target list (actor and
// up to 20 entities of the third list).
constexpr u32 kTargets = 12, kRandomKindFrame = kTargets + 4 * (1 + kThirdListSlots);
constexpr u32 kRandomKindSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

constexpr u32 kGroupSoundPool = 0x022EF148, kGroupTextPool = 0x022EF150;
constexpr u32 kGroupNoneText = 3696, kGroupSkipByte9 = 1, kGroupSkipByteBC = 7;
} // namespace

// Kind 20: an effect record whose amount is the capped sum of the actor's
// halfwords +0x12 and +0x16 scaled by the ROM's 24.8 factor, rounded up.
FEN_FUNC(TileEffectPointsCut) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[5];
    r[1] = kPointsRefusedByte;
    FEN_CALL(EntityBytes5ECompare);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld32(r, kPointsRefusedTextPool);
        FEN_CALL(LogMessageIfSeen);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, r[5] + kEntData);
    r[0] = fen::LdS16(r, r[1] + kDataBonusMax) + fen::LdS16(r, r[1] + kDataBaseMax);
    r[2] = fen::Ld32(r, kPointsCapPool);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[2])) r[0] = r[2];
    r[0] = fen::Lsl(r[0], 8);
    r[1] = fen::Ld32(r, fen::Ld32(r, kPointsFactorPool));
    FEN_CALL(Fixed8Mul);
    FEN_CALL(Fixed8CeilRaw);
    FEN_CYCLES(4);
    r[1] = fen::Asr(r[0], 8);
    r[0] = r[5];
    r[2] = kPointsRecordKind;
    r[3] = fen::Ld32(r, kPointsWordPool);
    FEN_CALL(BuildEffectRecord);
    FEN_POP_RETURN(kR4 | kR5);
}

// Kind 21: an effect record of kind 21 on the actor, then status BF unless
// the actor is listed.
FEN_FUNC(TileEffectRecordAndStatus) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[5];
    r[1] = fen::LdS16(r, fen::Ld32(r, kRecordAmountPool));
    r[2] = kRecordKind21;
    r[3] = kRecordWord21;
    FEN_CALL(BuildEffectRecord);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityKeyListed);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusBF_A);
    FEN_POP_RETURN(kR4 | kR5);
}

// Kind 23: a random kind (not 0, 17 or 23) acts through the dispatcher on
// the actor, or, when the side table says so, on the actor and every present
// entity of its side in the third list.
FEN_FUNC(TileEffectRandomKind) {
    FEN_CYCLES(8);
    fen::Push(r, kRandomKindSaved | kLr);
    r[fen::SP] -= kRandomKindFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    if (r[6] == 0) {
        r[fen::SP] += kRandomKindFrame;
        FEN_POP_RETURN(kRandomKindSaved);
    }
    FEN_CALL(RandomTileObjectKindB);
    FEN_CYCLES(4);
    r[9] = r[0];
    if (fen::Ld8(r, fen::Ld32(r, kSideTablePool) + r[9]) == 0) {
        r[0] = r[5];
        r[1] = r[8];
        r[2] = r[9];
        FEN_CALL_NTH(TileObjectEffectAnim, 1);
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[8]);
        fen::OutArg(r, 1, r[9]);
        fen::OutArg(r, 2, kFromKind23);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
        FEN_CALL_NTH(TileObjectEffect, 1);
        r[fen::SP] += kRandomKindFrame;
        FEN_POP_RETURN(kRandomKindSaved);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[fen::SP] + kTargets, r[6]);
    r[10] = 1;
    r[11] = fen::Ld8(r, fen::Ld32(r, r[6] + kEntData) + kDataSide);
    for (u32 i = 0; i < kThirdListSlots; i++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * i);
        fen::St32(r, r[fen::SP] + kTargets + 4 * r[10], r[0]);
        FEN_CALL(EntityExists_at_022EE348);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[0] = fen::Ld32(r, r[fen::SP] + kTargets + 4 * r[10]);
        if (r[0] == r[6] || fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataSide) != r[11]) continue;
        r[10]++;
    }
    for (r[11] = 0; r[11] < r[10]; r[11]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, r[fen::SP] + kTargets + 4 * r[11]);
        r[0] = r[6];
        r[1] = r[6] + kEntTileX;
        r[2] = r[9];
        FEN_CALL_NTH(TileObjectEffectAnim, 2);
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[8]);
        fen::OutArg(r, 1, r[9]);
        fen::OutArg(r, 2, kFromKind23);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
        FEN_CALL_NTH(TileObjectEffect, 2);
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_CALL(WaitEffectsDone);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kRandomKindFrame;
    FEN_POP_RETURN(kRandomKindSaved);
}

// Kind 24: two to four tries of the spawner around position r1, then status
// FD for every present second-list entity that can take it.
FEN_FUNC(TileEffectSpawnGroup) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = 3;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(4);
    r[2] = r[0] + 2;
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SpawnRandomEntitiesAround);
    FEN_CYCLES(2);
    if (static_cast<s32>(r[0]) > 0) {
        r[0] = r[5];
        r[1] = fen::Ld32(r, kGroupSoundPool);
        FEN_CALL(PlaySoundNearView);
    }
    FEN_CYCLES(2);
    r[7] = 0;
    for (r[6] = 0; r[6] < kSecondListSlots; r[6]++) {
        FEN_CYCLES(4);
        r[5] = fen::Ld32(r, ModeState(r) + kMsSecondListPtrs + fen::Lsl(r[6], 2));
        r[0] = r[5];
        FEN_CALL(EntityExists_at_022EE348);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[0] = fen::Ld32(r, r[5] + kEntData);
        if (fen::Ld8(r, r[0] + kDataKeep) == kGroupSkipByte9 || fen::Ld8(r, r[0] + kDataByteBC) == kGroupSkipByteBC)
            continue;
        FEN_CALL(EntityHasStatus250);
        FEN_CYCLES(2);
        if (r[0] != 0) continue;
        r[0] = r[5];
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(SetStatusFDTo1);
        FEN_CYCLES(2);
        if (r[0] != 0) r[7] = 1;
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[7] != 0 ? fen::Ld32(r, kGroupTextPool) & 0xFFFF : kGroupNoneText;
    FEN_CALL(LogMessageIfSeen);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
