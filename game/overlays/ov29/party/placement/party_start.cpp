// At floor start the active team members become the party entities: ordered
// (leader first) and placed on the first offset-table tile around the start
// position that takes them, preferring the start's own area; one particular
// member placed near the leader with a random fall-back; the leader made the
// focus entity and its tile remembered.
#include "game/overlays/ov29/layout.h"
#include "game/overlays/ov29/party/placement/member_record.h"

using namespace ov29;

namespace {
constexpr u32 kReplaceId380Pool = 0x022FC990, kReplaceId980Pool = 0x022FC994, kPartyOffsetsPool = 0x022FC998;
constexpr u32 kSpecialKPool = 0x022FCCF0, kSpecialClearedWordPool = 0x022FCCF4, kSpecialNewKPool = 0x022FCCFC,
              kSpecialOffsetsPool = 0x022FCD00, kLeaderStartPairPool = 0x022FCD74, kOrderingRoutinePool = 0x022F73B0;
constexpr u32 kMsOrderingOff = kMsRunParam05;
constexpr u32 kTableEnd = 99, kIdRange380 = 380, kIdRange980 = 980, kIdRangeSpan = 2, kRandomTries = 100;
constexpr u32 kPartyGameRecs = kMsEntityData + kDataHeldItem, kMapBytes = 5;
constexpr u32 kTileArea = 0x07;

// Frame: SP + 0 .. 19 stack arguments, then the members.
constexpr u32 kOutArgs = 20, kListB = kOutArgs, kListA = kListB + 16, kOrigin = kListA + 16, kMap = kOrigin + 4,
              kFrameBytes = kMap + 8;

// Places member r7 (kind at +0x0C) with PlaceRosterEntity(…, 0, 1, 0, r9, 0)
// on the first tile of the offset table r6 around origin (r10, r11) that does
// not block it and, while r8 is not -1, lies in area r8. r0 = 1 when found.
fen::Flow OffsetPass(fen::Frame& f, u32* r, u32 nthGetTilePtr, u32 nthKindBlockedOnTile, u32 nthPlaceRosterEntity) {
    for (r[5] = fen::Ld32(r, r[6]); fen::LdS16(r, r[5]) != kTableEnd; r[5] += 4) {
        FEN_CYCLES(10);
        r[0] = fen::Sext16(r[10] + fen::Ld16(r, r[5]));
        r[1] = fen::Sext16(r[11] + fen::Ld16(r, r[5] + 2));
        FEN_CALL_NTH(GetTilePtr, nthGetTilePtr);
        FEN_CYCLES(3);
        if (r[8] != ~0u && fen::Ld8(r, r[0] + kTileArea) != r[8]) continue;
        r[1] = r[0];
        r[0] = fen::LdS16(r, r[7] + kMrKind);
        FEN_CALL_NTH(KindBlockedOnTile, nthKindBlockedOnTile);
        FEN_CYCLES(2);
        if (r[0] != 0) continue;
        FEN_CYCLES(12);
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 1);
        fen::OutArg(r, 2, 0);
        fen::OutArg(r, 3, r[9]);
        fen::OutArg(r, 4, 0);
        r[0] = fen::LdS16(r, r[7] + kMrKind);
        r[1] = fen::Sext16(r[10] + fen::Ld16(r, r[5]));
        r[2] = fen::Sext16(r[11] + fen::Ld16(r, r[5] + 2));
        r[3] = r[7];
        FEN_CALL_NTH(PlaceRosterEntity, nthPlaceRosterEntity);
        r[0] = 1;
        return fen::Flow::Next;
    }
    r[0] = 0;
    return fen::Flow::Next;
}

// Both passes: the area of the origin first, then any area.
fen::Flow PlaceNearOrigin(fen::Frame& f, u32* r, u32 area, u32 nthGetTilePtr, u32 nthKindBlockedOnTile,
                          u32 nthPlaceRosterEntity) {
    r[8] = area;
    FEN_DO(OffsetPass(f, r, nthGetTilePtr, nthKindBlockedOnTile, nthPlaceRosterEntity));
    if (r[0] != 0) return fen::Flow::Next;
    FEN_CYCLES(2);
    r[8] = ~0u;
    return OffsetPass(f, r, nthGetTilePtr + 1, nthKindBlockedOnTile + 1, nthPlaceRosterEntity + 1);
}

// Origin (r10, r11) and the area byte of its tile in r0.
fen::Flow OriginArea(fen::Frame& f, u32* r) {
    r[0] = r[10];
    r[1] = r[11];
    FEN_CALL(GetTilePtr);
    r[0] = fen::Ld8(r, r[0] + kTileArea);
    return fen::Flow::Next;
}
} // namespace

// Places the active members around the floor's start position; r0 is the
// restore flag handed to each creation.
FEN_FUNC(PlacePartyAtStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[9] = r[0];
    r[0] = 0;
    FEN_CALL(RandStateSetMode);
    FEN_CYCLES(4);
    r[10] = fen::LdS16(r, ModeState(r) + kMsTilePosX);
    r[11] = fen::LdS16(r, ModeState(r) + kMsTilePosY);
    FEN_DO(OriginArea(f, r));
    fen::St32(r, r[fen::SP] + kOrigin, r[0]);
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL_NTH(StateRecord104At, 1);
        fen::St16(r, r[0] + kMrIndex, r[4]);
    }
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL_NTH(StateRecord104At, 2);
        if ((fen::Ld8(r, r[0] + kMrFlags) & kMemberTakesPart) != kMemberTakesPart) r[0] = 0;
        fen::St32(r, r[fen::SP] + kListB + 4 * r[4], r[0]);
        fen::St32(r, r[fen::SP] + kListA + 4 * r[4], 0);
    }
    // List A: leaders, then (while ordering is on) the ordering routine's
    // picks, then everyone left; each member taken out of list B.
    r[5] = 0;
    for (r[6] = 0; r[6] < 3; r[6]++) {
        FEN_CYCLES(3);
        if (r[6] == 1 && fen::Ld8(r, ModeState(r) + kMsOrderingOff) != 0) continue;
        for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
            FEN_CYCLES(5);
            r[7] = fen::Ld32(r, r[fen::SP] + kListB + 4 * r[4]);
            if (r[7] == 0) continue;
            if (r[6] == 0 && fen::Ld8(r, r[7] + kMrLeads) == 0) continue;
            if (r[6] == 1) {
                r[0] = fen::Ld8(r, r[7] + kMrByte03);
                FEN_CALL_ADDRESS(fen::Ld32(r, kOrderingRoutinePool));
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
            }
            fen::St32(r, r[fen::SP] + kListA + 4 * r[5], r[7]);
            fen::St32(r, r[fen::SP] + kListB + 4 * r[4], 0);
            r[5]++;
        }
    }
    fen::St32(r, r[fen::SP] + kMap, r[5]);
    for (r[4] = 0; r[4] < fen::Ld32(r, r[fen::SP] + kMap); r[4]++) {
        FEN_CYCLES(8);
        r[7] = fen::Ld32(r, r[fen::SP] + kListA + 4 * r[4]);
        r[0] = fen::Ld16(r, r[7] + kMrKind);
        if (((r[0] - kIdRange380) & 0xFFFF) <= kIdRangeSpan)
            fen::St16(r, r[7] + kMrKind, fen::Ld32(r, kReplaceId380Pool));
        else if (((r[0] - kIdRange980) & 0xFFFF) <= kIdRangeSpan)
            fen::St16(r, r[7] + kMrKind, fen::Ld32(r, kReplaceId980Pool));
        r[6] = kPartyOffsetsPool;
        FEN_DO(PlaceNearOrigin(f, r, fen::Ld32(r, r[fen::SP] + kOrigin), 2, 1, 1));
    }
    FEN_CALL(RecordLeaderStartTile);

    // The party's held records renumbered by slot.
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + kMap, 0);
    fen::St8(r, r[fen::SP] + kMap + 4, 0);
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[4]);
        FEN_CALL(EntityExists_at_022FC99C);
        FEN_CYCLES(6);
        if (r[0] == 0) continue;
        r[1] = ModeState(r) + kPartyGameRecs + kDataBytes * r[4];
        r[2] = fen::Ld8(r, r[1] + kGameRecOwner);
        if ((fen::Ld8(r, r[1] + kGameRecFlags) & 1) == 0 || r[2] == 0) continue;
        // The map covers indices 0..4; a larger index is renumbered without
        // an entry rather than written past the map.
        if (r[2] < kMapBytes) fen::St8(r, r[fen::SP] + kMap + r[2], r[4] + 1);
        fen::St8(r, r[1] + kGameRecOwner, r[4] + 1);
    }
    r[0] = r[fen::SP] + kMap;
    FEN_CALL(GameRecsRemapByte1);
    FEN_CALL(RandStateClearMode);
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Places the one member whose +0x08 is K near the leader (or the start), with
// up to 100 random candidate tiles as the last resort.
FEN_FUNC(PlaceSpecialRosterMember) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[0] = 0;
    FEN_CALL(RandStateSetMode);
    r[7] = 0;
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(4);
        if ((fen::Ld8(r, r[0] + kMrFlags) & kMemberTakesPart) == kMemberTakesPart &&
            fen::LdS16(r, r[0] + kMrRosterIndex) == fen::Ld32(r, kSpecialKPool)) {
            r[7] = r[0];
            break;
        }
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSpecialClearedWordPool), 0);
    FEN_CALL(GetPartyLeader);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_022FC99C);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[10] = fen::LdS16(r, r[4] + kEntTileX);
        r[11] = fen::LdS16(r, r[4] + kEntTileY);
    } else {
        r[10] = fen::LdS16(r, ModeState(r) + kMsTilePosX);
        r[11] = fen::LdS16(r, ModeState(r) + kMsTilePosY);
    }
    FEN_DO(OriginArea(f, r));
    r[4] = r[0];
    FEN_CYCLES(2);
    if (r[7] != 0) {
        fen::St16(r, r[7] + kMrRosterIndex, fen::Ld32(r, kSpecialNewKPool));
        r[9] = 0;
        r[6] = kSpecialOffsetsPool;
        FEN_DO(PlaceNearOrigin(f, r, r[4], 2, 1, 1));
        FEN_CYCLES(2);
        for (r[4] = 0; r[0] == 0 && r[4] < kRandomTries; r[4]++) {
            FEN_CYCLES(4);
            r[0] = r[fen::SP] + kOrigin;
            r[1] = 0;
            FEN_CALL(PickRandomCandidateTile);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            r[0] = fen::LdS16(r, r[fen::SP] + kOrigin);
            r[1] = fen::LdS16(r, r[fen::SP] + kOrigin + 2);
            FEN_CALL_NTH(GetTilePtr, 4);
            r[1] = r[0];
            r[0] = fen::LdS16(r, r[7] + kMrKind);
            FEN_CALL_NTH(KindBlockedOnTile, 3);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                continue;
            }
            FEN_CYCLES(10);
            for (u32 i = 0; i < 5; i++) fen::OutArg(r, i, i == 1 ? 1 : 0);
            r[0] = fen::LdS16(r, r[7] + kMrKind);
            r[1] = fen::LdS16(r, r[fen::SP] + kOrigin);
            r[2] = fen::LdS16(r, r[fen::SP] + kOrigin + 2);
            r[3] = r[7];
            FEN_CALL_NTH(PlaceRosterEntity, 3);
            r[0] = 1;
        }
    }
    FEN_CALL(RandStateClearMode);
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Makes the first party leader the focus entity and remembers its tile.
FEN_FUNC(RecordLeaderStartTile) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022FC99C);
        FEN_CYCLES(3);
        if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataLeader) == 0) continue;
        r[0] = r[4];
        FEN_CALL(SetViewEntity);
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, kLeaderStartPairPool);
        fen::St16(r, r[0], fen::Ld16(r, r[4] + kEntTileX));
        fen::St16(r, r[0] + 2, fen::Ld16(r, r[4] + kEntTileY));
        break;
    }
    FEN_POP_RETURN(kR4 | kR5);
}
