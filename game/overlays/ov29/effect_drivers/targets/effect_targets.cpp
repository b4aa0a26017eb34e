// The effect machinery's target questions and lists: the states for which an
// effect is special to an entity, the states that exclude it, the bit-set test
// and the special id set; the effect's target byte turned into the list of
// entities it acts on; random slot entries of one entity or of the third
// list, and an effect's repeat count.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kStateListPool = 0x02324694, kStateTablePool = 0x02324618, kExceptionTablePool = 0x02324930;
constexpr u32 kSpecialIdPool = 0x023245A0;
constexpr u32 kListLimit = 100, kStateTableRow = 4, kExceptionRow = 8;
constexpr u32 kSpecialIds[] = {238, 239, 242, 272};
constexpr u32 kSpecialOffsets[] = {0, 2, 41};
constexpr u32 kStateD2Flagged = 11;

constexpr u32 kDirectionStepsPool = 0x023243AC, kListModeStatePool = 0x023243B0, kFirstSide0Pool = 0x02324510;
constexpr u32 kTargetListLimit = 64;
constexpr u32 kIdNotSelf = 252, kIdAmbientSelf = 151, kStateKeep = 1, kStateBC = 7;

constexpr u32 kPickModeStatePool = 0x02324740, kPickDefaultPool = 0x02324744;
constexpr u32 kThirdListEntryLimit = 80, kDefByte14Wanted = 99;

u32 DataOf(u32* r, u32 entity) { return fen::Ld32(r, entity + kEntData); }
u32 ThirdSlot(u32* r, u32 pool, u32 i) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, pool)) + kMsThirdListPtrs + 4 * i);
}
} // namespace

// 1 when entity r0's status +0xD2 is in the ROM's state list; after 100
// entries without an end, 1 for state 11 when r1 asks.
FEN_FUNC(EffectTargetCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_02321438);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(4);
    r[3] = fen::Ld8(r, DataOf(r, r[4]) + kDataStatusD2);
    r[2] = fen::Ld32(r, kStateListPool);
    for (r[1] = 0; r[1] < kListLimit; r[1]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld8(r, r[2] + r[1]);
        if (r[0] == 0) {
            FEN_POP_RETURN(kR4 | kR5);
        }
        if (r[0] == r[3]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5] != 0 && r[3] == kStateD2Flagged ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when the ROM's state table has a row for instance r1's id with entity
// r0's status +0xD2.
FEN_FUNC(EffectTargetCheckB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_02321438);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[2] = fen::Ld32(r, kStateTablePool);
    for (r[1] = 0; r[1] < kListLimit; r[1]++) {
        FEN_CYCLES(5);
        r[3] = r[2] + kStateTableRow * r[1];
        r[0] = fen::Ld16(r, r[3]);
        if (r[0] == 0) {
            FEN_POP_RETURN(kR4 | kR5);
        }
        if (r[0] == fen::Ld16(r, r[5] + kEeEffectId) &&
            fen::Ld8(r, r[3] + 2) == fen::Ld8(r, DataOf(r, r[4]) + kDataStatusD2)) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when entity r0's lift states exclude it from instance r1's effect.
FEN_FUNC(EffectExcludedFor) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[2] = DataOf(r, r[0]);
    r[4] = fen::Ld16(r, r[1] + kEeEffectId);
    r[3] = fen::Ld8(r, r[2] + kDataLiftMode);
    if (r[3] == 1) {
        FEN_CYCLES(4);
        r[0] = r[4] == 136 || r[4] == 162 || r[4] == 57 || r[4] == 64 ? 0 : 1;
        FEN_POP_RETURN(kR4);
    }
    if (r[3] != 2) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[3] = fen::Ld8(r, r[2] + kDataStatusD2);
    if (r[3] == 9) {
        r[0] = r[4] == 32 || r[4] == 219 ? 0 : 1;
        FEN_POP_RETURN(kR4);
    }
    if (r[3] != 10) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    if (r[4] == 118 || r[4] == 296) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (r[4] != 119) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(EffectPickIndex);
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::Ld32(r, kExceptionTablePool) + kExceptionRow * r[0]) == 118 ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// 1 when instance r0's id is in the fixed special set (four ids and three
// around the ROM's id K).
FEN_FUNC(EffectIdSpecialSet) {
    FEN_CYCLES(4);
    r[1] = fen::Ld16(r, r[0] + kEeEffectId);
    for (u32 id : kSpecialIds)
        if (r[1] == id) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, kSpecialIdPool);
    for (u32 k : kSpecialOffsets)
        if (r[1] == r[2] + k) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Candidate stack word 0 added to list r1 (count r0) for user r3 by the low
// nibble of target byte r2, stack word 1 the instance and stack byte 2 the
// force flag; refused by the exclusion test and past 64 entries. The first
// side-0 target is kept in its global word. The new count.
FEN_FUNC(AddEffectTarget) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2] & 0x0F;
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    r[10] = fen::InArg<u8>(r, f, 2);
    if (fen::Ld16(r, r[9] + kEeEffectId) == kIdNotSelf && r[8] == r[7]) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(4);
    r[0] = DataOf(r, r[8]);
    if (fen::Ld8(r, r[0] + kDataKeep) == kStateKeep || fen::Ld8(r, r[0] + kDataByteBC) == kStateBC) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    bool accept = r[10] != 0;
    if (!accept) {
        FEN_CYCLES(3);
        switch (r[6]) {
        case 0:
        case 1:
        case 4:
        case 6:
            r[0] = r[7];
            r[1] = r[8];
            r[2] = 1;
            FEN_CALL(EntityConditionState);
            FEN_CYCLES(3);
            accept = r[6] == 1 ? r[0] == 0 : r[6] == 6 ? r[0] == 0 && r[8] != r[7] : r[0] == 1;
            break;
        case 2:
        case 3: accept = true; break;
        case 5: accept = r[8] != r[7]; break;
        default: break;
        }
    }
    FEN_CYCLES(3);
    r[0] = r[8];
    r[1] = r[9];
    FEN_CALL(EffectExcludedFor);
    FEN_CYCLES(3);
    if (r[0] == 1) accept = false;
    if (accept && r[4] < kTargetListLimit) {
        FEN_CYCLES(6);
        fen::St32(r, r[5] + 4 * r[4], r[8]);
        r[4] += 1;
        r[1] = fen::Ld32(r, kFirstSide0Pool);
        if (fen::Ld8(r, DataOf(r, r[8]) + kDataSide) == 0 && fen::Ld32(r, r[1]) == 0) fen::St32(r, r[1], r[8]);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

namespace {
// The build's frame: the three stacked arguments of AddEffectTarget and a
// position pair. r4 list, r5 user, r6 instance, r7 target byte, r8 count,
// r9 force1, r10 force0.
constexpr u32 kBuildFrame = 0x10, kBuildPos = 0x0C;

fen::Flow Add(fen::Frame& f, u32* r, u32 candidate, u32 force, u32 nth) {
    FEN_CYCLES(8);
    fen::OutArg(r, 0, candidate);
    fen::OutArg(r, 1, r[6]);
    fen::OutArg(r, 2, force);
    r[0] = r[8];
    r[1] = r[4];
    r[2] = r[7];
    r[3] = r[5];
    FEN_CALL_NTH(AddEffectTarget, nth);
    r[8] = r[0];
    return fen::Flow::Next;
}
} // namespace

// List r0 filled with the targets of instance r2 used by r1 and ended by 0.
FEN_FUNC(BuildEffectTargetList) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kBuildFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[5];
    r[1] = 1;
    FEN_CALL_NTH(StatusD0Check24, 1);
    FEN_CYCLES(3);
    r[9] = r[0];
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL_NTH(StatusD0Check24, 2);
    FEN_CYCLES(5);
    r[10] = r[0];
    r[8] = 0;
    r[0] = r[5];
    r[1] = r[6];
    r[2] = 0;
    FEN_CALL(DefInstTargetCode);
    FEN_CYCLES(3);
    r[7] = r[0] & 0xFF;
    if ((r[7] & 0x0F) == 4) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(EffectTargetCheckB);
        FEN_CYCLES(3);
        r[11] = r[0];
        if (fen::Ld16(r, r[6] + kEeEffectId) == kIdAmbientSelf) {
            r[0] = r[5];
            FEN_CALL(AmbientIndexFor);
            FEN_CYCLES(2);
            if (r[0] == 1) r[11] = 1;
        }
        r[7] = r[11] != 0 ? 0x00 : 0x73;
    }

    FEN_CYCLES(3);
    switch (r[7] & 0xF0) {
    case 0x00:
        r[0] = r[5];
        FEN_CALL(FrontTileTest);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(Add(f, r, r[0], r[9], 1));
        break;
    case 0x10:
    case 0x20: {
        const u32 turns = (r[7] & 0xF0) == 0x10 ? 3 : 8;
        r[11] = fen::Ld8(r, DataOf(r, r[5]) + kDataDirection) - ((r[7] & 0xF0) == 0x10 ? 1 : 0);
        for (u32 n = 0; n < turns; n++, r[11]++) {
            FEN_CYCLES(10);
            r[1] = fen::Ld32(r, kDirectionStepsPool) + 4 * (r[11] & 7);
            fen::St16(r, r[fen::SP] + kBuildPos, fen::Ld16(r, r[5] + kEntTileX) + fen::Ld16(r, r[1]));
            fen::St16(r, r[fen::SP] + kBuildPos + 2, fen::Ld16(r, r[5] + kEntTileY) + fen::Ld16(r, r[1] + 2));
            r[0] = r[fen::SP] + kBuildPos;
            FEN_CALL(TileKind1Occupant);
            FEN_CYCLES(2);
            if (r[0] != 0) FEN_DO(Add(f, r, r[0], r[9], 2));
        }
        break;
    }
    case 0x30:
        for (r[11] = 0; r[11] < kThirdListSlots; r[11]++) {
            FEN_CYCLES(4);
            r[0] = ThirdSlot(r, kListModeStatePool, r[11]);
            FEN_CALL_NTH(EntityExists_at_02321438, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            r[0] = r[5];
            r[1] = ThirdSlot(r, kListModeStatePool, r[11]);
            FEN_CALL(EntityCanSeeEntityPlain);
            FEN_CYCLES(3);
            if (r[0] == 0) continue;
            r[0] = ThirdSlot(r, kListModeStatePool, r[11]);
            FEN_DO(Add(f, r, r[0], r[0] == r[5] ? r[10] : r[9], 3));
        }
        break;
    case 0x40:
        r[0] = r[5];
        FEN_CALL_NTH(FrontTileOccupantC, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(Add(f, r, r[0], r[9], 4));
        FEN_CYCLES(2);
        if (r[8] == 0) {
            r[0] = r[5];
            FEN_CALL(SecondTileOccupantC);
            FEN_CYCLES(2);
            if (r[0] != 0) FEN_DO(Add(f, r, r[0], r[9], 5));
        }
        break;
    case 0x60:
        for (r[11] = 0; r[11] < kThirdListSlots; r[11]++) {
            FEN_CYCLES(4);
            r[0] = ThirdSlot(r, kListModeStatePool, r[11]);
            FEN_CALL_NTH(EntityExists_at_02321438, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) FEN_DO(Add(f, r, ThirdSlot(r, kListModeStatePool, r[11]), r[9], 6));
        }
        break;
    case 0x70: FEN_DO(Add(f, r, r[5], r[9], 7)); break;
    case 0x80:
    case 0x90:
        r[0] = r[5];
        FEN_CALL_NTH(FrontTileOccupantC, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(Add(f, r, r[0], r[9], 8));
        break;
    default: break;
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + 4 * r[8], 0);
    r[0] = 0;
    r[fen::SP] += kBuildFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// 1 when entry r1 is present and its id neither has a class under entity r0
// nor is in set C.
FEN_FUNC(SlotEntryUsable) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if ((fen::Ld8(r, r[4] + kEeFlags) & 1) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[1] = fen::Ld16(r, r[4] + kEeEffectId);
    FEN_CALL(EffectIdClass);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld16(r, r[4] + kEeEffectId);
    FEN_CALL(DefIdInSetC);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// 1 when instance r0's definition byte 14 is 99.
FEN_FUNC(DefByte14Is99) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(DefInstByte14);
    FEN_CYCLES(2);
    r[0] = r[0] == kDefByte14Wanted ? 1 : 0;
    FEN_POP_RETURN(0);
}

// The id of a random usable entry of entity r0 whose definition byte 14 is
// 99; 0 when none is, without a draw.
FEN_FUNC(PickRandomSlotEntryId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[6] = 0;
    for (r[5] = 0; r[5] < kObjectEntries; r[5]++) {
        FEN_CYCLES(5);
        r[7] = DataOf(r, r[4]) + kDataObjects + kObjectEntryBytes * r[5];
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL(SlotEntryUsable);
        FEN_CYCLES(2);
        if (r[0] != 1) continue;
        r[0] = r[7];
        FEN_CALL(DefByte14Is99);
        FEN_CYCLES(2);
        if (r[0] != 1) continue;
        fen::St16(r, r[fen::SP] + 2 * r[6], fen::Ld16(r, r[7] + kEeEffectId));
        r[6] += 1;
    }
    FEN_CYCLES(2);
    if (r[6] == 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[6];
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[fen::SP] + 2 * r[0]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The id of a random usable entry of the third list's entities (the first 80
// in list order), or the ROM's default id.
FEN_FUNC(PickRandomThirdListEntryId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 4 * kThirdListEntryLimit;
    r[6] = 0;
    for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
        FEN_CYCLES(4);
        r[8] = ThirdSlot(r, kPickModeStatePool, r[4]);
        r[0] = r[8];
        FEN_CALL(EntityExists_at_02321438);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        for (r[5] = 0; r[5] < kObjectEntries; r[5]++) {
            FEN_CYCLES(5);
            r[7] = DataOf(r, r[8]) + kDataObjects + kObjectEntryBytes * r[5];
            r[0] = r[8];
            r[1] = r[7];
            FEN_CALL(SlotEntryUsable);
            FEN_CYCLES(2);
            if (r[0] == 1 && r[6] < kThirdListEntryLimit) {
                fen::St32(r, r[fen::SP] + 4 * r[6], r[7]);
                r[6] += 1;
            }
        }
    }
    FEN_CYCLES(2);
    if (r[6] == 0) {
        r[0] = fen::Ld32(r, kPickDefaultPool);
        r[fen::SP] += 4 * kThirdListEntryLimit;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[6];
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, fen::Ld32(r, r[fen::SP] + 4 * r[0]) + kEeEffectId);
    r[fen::SP] += 4 * kThirdListEntryLimit;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Instance r0's repeat count: its definition byte 13, or 2 to 5 drawn when 0.
FEN_FUNC(EffectRepeatCount) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(DefInstByte13);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 2;
        r[1] = 6;
        FEN_CALL(StreamRandRange);
    }
    FEN_POP_RETURN(0);
}
