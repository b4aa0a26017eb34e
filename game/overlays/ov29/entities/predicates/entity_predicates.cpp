// The yes/no tests the grid mode's rule code asks about one entity, the party
// slots and the third list: the out-of-play marks of the special-state byte,
// low points, the side-filtered bit array, neighbours on the grid, party
// conditions and size, and three mode-wide checks; with the empty stub and the
// two veneers that hand the id byte +0xBC on.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kOutOfPlay = 250, kBandFirst = 217, kBandSpan = 10, kState214 = 214;
constexpr u32 kQuarterCapPool = 0x022FB674, kDirectionTablePool = 0x022FB6E0;
constexpr u32 kDataByteTargetPool = 0x022FBDEC, kEntityByteTargetPool = 0x022FBE00;
constexpr u32 kPartySizeLimit = 6;

// 1 when the special-state byte of block r0 is 250 or in 217..227.
inline bool OutOfPlayByte(u32* r, u32 data) {
    const u32 b = fen::Ld8(r, data + kDataStatus);
    return b == kOutOfPlay || b - kBandFirst <= kBandSpan;
}

// The first party slot (0..3) whose entity exists and has condition bit r5.
fen::Flow FindPartyMember(fen::Frame& f, u32* r) {
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[4]);
        r[0] = r[6];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[6];
        r[1] = r[5];
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[6];
            return fen::Flow::Next;
        }
    }
    r[0] = 0;
    return fen::Flow::Next;
}
} // namespace

// 1 when block r0's special-state byte lies in 217..227.
FEN_FUNC(DataByte48In217To227) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, r[0] + kDataStatus) - kBandFirst <= kBandSpan ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 when block r0 is out of play: byte +0x48 is 250 or in 217..227.
FEN_FUNC(EntityHasStatus250) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld8(r, r[0] + kDataStatus) == kOutOfPlay) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(DataByte48In217To227);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The same for entity r0, only for an entity of kind 1.
FEN_FUNC(Kind1HasStatus250) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityIsKind1_at_022F9720);
    FEN_CYCLES(3);
    if (r[0] != 0) r[0] = OutOfPlayByte(r, fen::Ld32(r, r[4] + kEntData)) ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when kind-1 entity r0's special-state byte is 214.
FEN_FUNC(EntityByte48Is214) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityIsKind1_at_022F9720);
    FEN_CYCLES(3);
    if (r[0] != 0) r[0] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataStatus) == kState214 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when kind-1 entity r0's points are strictly below a quarter of its
// capped maximum.
FEN_FUNC(EntityPointsBelowQuarter) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(3);
    if (r[0] == 0 || fen::Ld32(r, r[4] + kEntKind) != kKindActor) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    r[0] = fen::LdS16(r, r[1] + kDataBonusMax) + fen::LdS16(r, r[1] + kDataBaseMax);
    r[2] = fen::Ld32(r, kQuarterCapPool);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[2])) r[0] = r[2];
    r[0] = fen::DivPow2(r[0], 2);
    r[0] = static_cast<s32>(fen::LdS16(r, r[1] + kDataPoints)) < static_cast<s32>(r[0]) ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when the relation of r0 toward r1 is code 0.
FEN_FUNC(EntityCondIs1) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(EntityConditionState);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when IdRangeF0Check accepts entity r0's id byte.
FEN_FUNC(EntityByteBCCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataByteBC);
    FEN_CALL(IdRangeF0Check);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when entity r1 stands on one of the eight tiles around entity r0.
FEN_FUNC(EntityAdjacentTo) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = fen::Ld32(r, kDirectionTablePool);
    for (r[4] = 0; r[4] < kDirections; r[4]++) {
        FEN_CYCLES(10);
        r[0] = fen::LdS16(r, r[7] + kEntTileX) + fen::LdS16(r, r[5] + 4 * r[4]);
        r[1] = fen::LdS16(r, r[7] + kEntTileY) + fen::LdS16(r, r[5] + 4 * r[4] + 2);
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[0] + 0x0C) == r[6]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The first party entity with condition bit r0, or 0.
FEN_FUNC(FindPartyEntityWithCondition) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_DO(FindPartyMember(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when a party entity has condition bit r0.
FEN_FUNC(PartyHasCondition) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(FindPartyEntityWithCondition);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when the party leader has condition bit r0.
FEN_FUNC(LeaderHasCondition) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(2);
    r[1] = r[4];
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 as soon as a party slot holds no live entity.
FEN_FUNC(PartyHasFreeSlot) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[4]);
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// 1 when kind r0's size plus the sizes of the party members' kinds is at most 6.
FEN_FUNC(PartySizeAllows) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL_NTH(KindDefByte19, 1);
    r[5] = r[0];
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[4]);
        r[0] = r[6];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, fen::Ld32(r, r[6] + kEntData) + kDataId);
        FEN_CALL_NTH(KindDefByte19, 2);
        r[5] += r[0];
    }
    FEN_CYCLES(3);
    r[0] = static_cast<s32>(r[5]) <= static_cast<s32>(kPartySizeLimit) ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The first third-list entity whose id byte +0xBC equals r0, or 0.
FEN_FUNC(FindThirdListEntityByBC) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[4]);
        r[0] = r[6];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(3);
        if (r[0] != 0 && fen::Ld8(r, fen::Ld32(r, r[6] + kEntData) + kDataByteBC) == r[5]) {
            r[0] = r[6];
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when kind r0's byte +49 is at most the limit its veneer gives for it.
FEN_FUNC(KindByte49WithinLimit) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(KindDefByte49);
    r[4] = r[0];
    FEN_CALL(Veneer2e095c);
    FEN_CYCLES(3);
    r[0] = r[4] <= r[0] ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when the derived game variable 0x49 is above 1.
FEN_FUNC(GameVarDerived49Above1) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GameVarDerived49);
    FEN_CYCLES(3);
    r[0] = r[0] > 1 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when party block r0 is in the area the mode's +0x784 names and the grid
// kind is special.
FEN_FUNC(ModeTargetCheckForData) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld8(r, r[0] + kDataSide) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[4] = ModeState(r);
    r[0] = fen::Ld8(r, r[4] + kMsAreaId);
    FEN_CALL(Def12HalfA);
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[4] + kMsAreaHalf784) != fen::Sext16(r[0])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov29ReturnZero) {
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Hands block r0's id byte +0xBC on to the routine its pool word names.
FEN_FUNC(CallWithDataByteBC) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, r[0] + kDataByteBC);
    r[12] = fen::Ld32(r, kDataByteTargetPool);
    FEN_JUMP(r[12]);
}

// The same with entity r0's data block.
FEN_FUNC(CallWithEntityByteBC) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataByteBC);
    r[12] = fen::Ld32(r, kEntityByteTargetPool);
    FEN_JUMP(r[12]);
}
