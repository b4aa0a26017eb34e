// Effects that change traits, the kind byte pair or statuses: a user's trait
// handed to a target, the kind byte an action gives, and the statuses of the
// conditions 42 and 94.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kStartTextPool = 0x022F92D0;
constexpr u32 kTraitTextPool = 0x022F96C0, kCodeByteTablePool = 0x022F96C4, kKindByteTextPool = 0x022F96C8;
constexpr u32 kActionKindTextPool = 0x022F97EC;
constexpr u32 kReceivingTrait = 40;
constexpr u32 kConditionKindByte = 59, kConditionStatusD0 = 42, kConditionStart = 94;
constexpr u32 kActionIdByTile = 31;
constexpr u32 kNoSlot = ~0u;
} // namespace

// User r0 hands one of its traits to target r1 (slot of trait 40), then the
// target's one-shot kind-byte request is served; r2 is the action record.
FEN_FUNC(TraitTransferEffect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL_NTH(EntityExists_at_022F7364, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_022F7364, 2);
    FEN_CYCLES(3);
    if (r[0] == 0 || r[4] == r[5]) goto done;
    r[7] = fen::Ld32(r, r[4] + kEntData);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    r[0] = fen::Ld8(r, r[7] + kDataByteBC);
    FEN_CALL(IdRangeF0Check);
    FEN_CYCLES(4);
    if (r[0] != 0) goto done;

    r[9] = fen::Ld8(r, r[8] + kDataTraits + 1) == kReceivingTrait ? 1
           : fen::Ld8(r, r[8] + kDataTraits) == kReceivingTrait   ? 0
                                                                  : kNoSlot;
    if (r[9] != kNoSlot) {
        // Candidates in order: the user's first trait, then its second.
        FEN_CYCLES(6);
        u32 count = 0;
        for (u32 i = 0; i < 2; i++) {
            const u32 t = fen::Ld8(r, r[7] + kDataTraits + i);
            if (t != 0) fen::St8(r, r[fen::SP] + count++, t);
        }
        if (count != 0) {
            r[0] = 0;
            if (count == 2) {
                FEN_CYCLES(2);
                r[0] = 2;
                FEN_CALL(StreamRandBelow);
            }
            FEN_CYCLES(6);
            fen::St8(r, r[8] + kDataTraits + r[9], fen::Ld8(r, r[fen::SP] + r[0]));
            fen::St8(r, ModeState(r) + kMsRebuildRequest, 1);
            r[0] = 0;
            r[1] = r[5];
            r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 1);
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, kTraitTextPool);
            FEN_CALL_NTH(LogMessageIfSeen2, 1);
            FEN_CYCLES(2);
            r[0] = r[5];
            FEN_CALL(EntityEffect6260);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(ClearStatusesByTraitsB);
        }
    }

    FEN_CYCLES(3);
    if (fen::Ld8(r, r[8] + kDataKindRequest) == 0) goto done;
    fen::St8(r, r[8] + kDataKindRequest, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kConditionKindByte;
    r[3] = 1;
    FEN_CALL(TargetHasCondition);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(ActionDefByte2);
    FEN_CYCLES(3);
    r[9] = r[0];
    if (fen::Ld16(r, r[6] + kEeEffectId) == kActionIdByTile) {
        r[0] = r[4];
        FEN_CALL(AmbientIndexFor);
        FEN_CYCLES(3);
        r[9] = fen::Ld8(r, fen::Ld32(r, kCodeByteTablePool) + r[0]);
    }
    FEN_CYCLES(2);
    if (r[9] == 0) goto done;
    r[0] = r[5];
    r[1] = r[9];
    FEN_CALL(EntityByte5EIs);
    FEN_CYCLES(2);
    if (r[0] != 0) goto done;
    FEN_CYCLES(8);
    fen::St8(r, r[8] + kDataKindBytes, r[9]);
    fen::St8(r, r[8] + kDataKindBytes + 1, 0);
    fen::St8(r, r[8] + kDataKindReplaced, 1);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = fen::Ld8(r, r[8] + kDataKindBytes);
    FEN_CALL(SetSecondWordCAC);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kKindByteTextPool);
    FEN_CALL_NTH(LogMessageIfSeen2, 2);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityEffect647C);
done:
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Target r1 takes the kind byte that user r0's action r2 names.
FEN_FUNC(KindPairFromActionEffect) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL_NTH(EntityExists_at_022F7364, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_022F7364, 2);
    FEN_CYCLES(3);
    if (r[0] == 0 || r[4] == r[5]) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[5];
    FEN_CALL(StatusD5Test12);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(ActionDefByte2);
    FEN_CALL(ByteTableAt);
    FEN_CYCLES(2);
    r[7] = r[0];
    if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[5];
    FEN_CALL(ResetKindBytePair);
    FEN_CYCLES(5);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    fen::St8(r, r[8] + kDataKindBytes, r[7]);
    fen::St8(r, r[8] + kDataKindBytes + 1, 0);
    r[0] = r[5];
    FEN_CALL(PlayEffect424);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[7];
    FEN_CALL(SetSecondWordCAC);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kActionKindTextPool);
    FEN_CALL(LogMessageIfSeen2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Status D0 on entity r0 when it has condition 42.
FEN_FUNC(ApplyCondition42Status) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    r[1] = kConditionStatusD0;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(7);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[1] = r[4];
    r[2] = 0;
    r[3] = 1;
    FEN_CALL(SetStatusD0_A);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// At the mode's start, the +0x119 status for every third-list entity with
// condition 94, announced.
FEN_FUNC(ApplyStartCondition94) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = ModeState(r) + kMsThirdListPtrs;
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[6] + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = kConditionStart;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = 1;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kStartTextPool);
        FEN_CALL(LogMessageIfSeen);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatus119);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
