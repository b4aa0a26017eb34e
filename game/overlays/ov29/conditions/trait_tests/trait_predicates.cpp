// Condition bits, traits, class bytes and single-field tests of an entity,
// the relation of two entities by their side bytes, and the rising edge of a
// flag pair. Several are entry points of the grid-mode routines in ITCM and
// of overlays 30 and 31, which call them by address.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kHasConditionPool = 0x02301D80; // the condition test the veneer continues at
constexpr u32 kDataBlockRoutinePool = 0x023021FC;
constexpr u32 kTraitsSuppressed = 4; // +0xD8
constexpr u32 kTraitCancels = 83, kTrait55 = 55;
constexpr u32 kClassModeBound = 10;
constexpr u32 kF1Cond33 = 3, kF1Four = 4;
constexpr u32 kFlags62Cond33 = 33;
constexpr u32 kOutOfPlayBC = 7, kStateInPlay = 3;
} // namespace

// Effective condition bit r1 of entity r0; a side-0 entity shows none while
// the area's property byte is set.
FEN_FUNC(EntityHasConditionB) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    r[3] = ModeState(r);
    if (fen::Ld8(r, r[2] + kDataSide) == 0 && fen::Ld8(r, r[3] + kMsAreaProperty012) != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = r[2] + kDataCondEffective;
    FEN_TAIL(BitArrayTest);
}

// Veneer to the condition test held in its pool word.
FEN_FUNC(EntityHasCondition) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kHasConditionPool);
    FEN_JUMP(r[12]);
}

// 1 when r0 is of kind 1 and its traits are not suppressed by +0xD8.
FEN_FUNC(EntityTraitsActive) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityIsKind1_at_02301A60);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataByteD8) != kTraitsSuppressed ? 1 : 0;
    }
    FEN_POP_RETURN(kR4);
}

// Trait r1 (non-zero) of a kind-1 entity r0 with active traits.
FEN_FUNC(EntityHasTrait) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityIsKind1_at_02301A60);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(2);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[1] + kDataTraits) != r[5] && fen::Ld8(r, r[1] + kDataTraits + 1) != r[5]) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(EntityTraitsActive);
    FEN_POP_RETURN(kR4 | kR5);
}

// Trait r2 of target r1, unless another kind-1 user r0 with trait 83
// cancels it (r3 non-zero lets it).
FEN_FUNC(TargetHasTrait) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] != r[5]) {
        FEN_CALL(EntityIsKind1_at_02301A60);
        FEN_CYCLES(2);
        if (r[0] == 1 && r[7] != 0) {
            r[0] = r[4];
            r[1] = kTraitCancels;
            FEN_CALL_NTH(EntityHasTrait, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(EntityHasTrait, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Trait 55 of r0, off while the mode byte +0x12AFC is set.
FEN_FUNC(EntityHasTrait55) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ModeByte12AFC);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kTrait55;
    FEN_CALL(EntityHasTrait);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when a third-list entity other than r0, in relation 0 to it, has trait r1
// that r0 does not cancel.
FEN_FUNC(OtherEntityHasTrait) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    for (r[5] = 0; r[5] < kThirdListSlots; r[5] = (r[5] + 1) & 0xFFFF) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_023000E4);
        FEN_CYCLES(2);
        if (r[0] == 0 || r[4] == r[7]) continue;
        FEN_CYCLES(3);
        r[0] = r[7];
        r[1] = r[4];
        FEN_CALL(EntityCondIs1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(5);
        r[0] = r[7];
        r[1] = r[4];
        r[2] = r[6];
        r[3] = 1;
        FEN_CALL(TargetHasTrait);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// 1 when value r1 (non-zero) is one of r0's two class bytes.
FEN_FUNC(EntityByte5EIs) {
    FEN_CYCLES(3);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    r[0] = fen::Ld8(r, r[2] + kDataKindBytes) == r[1] || fen::Ld8(r, r[2] + kDataKindBytes + 1) == r[1] ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether class value r1 counts in this mode: 10 does not while +0x12AFC is set.
FEN_FUNC(Byte5EValueAllowed) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    if (r[1] == kClassModeBound) {
        FEN_CALL(ModeByte12AFC);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// EntityByte5EIs, then whether the mode lets the value count.
FEN_FUNC(EntityBytes5ECompare) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    if (fen::Ld8(r, r[2] + kDataKindBytes) != r[1] && fen::Ld8(r, r[2] + kDataKindBytes + 1) != r[1]) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(1);
    FEN_CALL(Byte5EValueAllowed);
    FEN_POP_RETURN(kR4);
}

// 1 when +0xF1 is 3 or the held record's flag 33 counts.
FEN_FUNC(EntityCond33) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataByteF1) == kF1Cond33) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[1] = kFlags62Cond33;
    FEN_CALL(EntityFlags62Gated_at_022FF898);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Mode byte +0xA8 of r0 compared with r1; a leader compares r1 with 1.
FEN_FUNC(EntityByteA8Is) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    if (fen::Ld8(r, r[2] + kDataLeader) != 0) {
        FEN_CYCLES(2);
        r[0] = r[1] == 1 ? 1 : 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[2] + kDataBehaviour) == r[1] ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 when r0 is a live entity whose +0xF1 is 4.
FEN_FUNC(EntityByteF1Is4) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_023000E4);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataByteF1) == kF1Four ? 1 : 0;
    }
    FEN_POP_RETURN(kR4);
}

// Bit 0x20 of the kind flags of data block r0's kind.
FEN_FUNC(KindFlag20Of) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::LdS16(r, r[0] + kDataId);
    FEN_CALL(KindDefFlag26Bit5);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Hands entity r0's data block to the routine held in its pool word.
FEN_FUNC(CallWithDataBlock) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kEntData);
    r[12] = fen::Ld32(r, kDataBlockRoutinePool);
    FEN_JUMP(r[12]);
}

// 2 when either entity is out of play (a first, then b); else 0 on the same
// side, 1 on opposite sides.
FEN_FUNC(EntityPairRelation) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = fen::Ld32(r, r[0] + kEntData);
    r[5] = fen::Ld32(r, r[1] + kEntData);
    for (r[6] = 0; r[6] < 2; r[6]++) {
        FEN_CYCLES(4);
        r[7] = r[6] == 0 ? r[4] : r[5];
        if (fen::Ld8(r, r[7] + kDataByteBC) == kOutOfPlayBC) break;
        r[0] = r[7];
        FEN_CALL(EntityHasStatus250);
        FEN_CYCLES(3);
        if (r[0] != 0) break;
        r[0] = fen::Ld8(r, r[7] + kDataKeep);
        if (r[0] != 0 && r[0] != kStateInPlay) break;
    }
    FEN_CYCLES(3);
    if (r[6] < 2) {
        r[0] = 2;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::Ld8(r, r[4] + kDataSide) == fen::Ld8(r, r[5] + kDataSide) ? 0 : 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The flag pair of block r0 under mask r1: the previous word takes the
// current one's bits, the current one the flag r2; 1 on a rise from clear.
FEN_FUNC(TrackFlagRise) {
    FEN_CYCLES(12);
    r[3] = fen::Ld16(r, r[0] + kDataRiseFlags);
    r[12] = fen::Ld16(r, r[0] + kDataRisePrevious);
    r[12] = (r[3] & r[1]) != 0 ? (r[12] | r[1]) : (r[12] & ~r[1]);
    fen::St16(r, r[0] + kDataRisePrevious, r[12]);
    r[3] = r[2] != 0 ? (r[3] | r[1]) : (r[3] & ~r[1]);
    fen::St16(r, r[0] + kDataRiseFlags, r[3]);
    FEN_CYCLES(3);
    r[0] = (r[12] & r[1] & 0xFFFF) == 0 && (r[3] & r[1] & 0xFFFF) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}
