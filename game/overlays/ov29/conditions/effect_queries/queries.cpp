// Small questions the effect routines ask about an entity: existence and
// kind 1, the held-record flag tests that condition 111 switches off, the
// bit set at data +0x228 for one entity or any party member, the party
// members or neighbours that pass the flag test, the class-15 record of an
// entity, the goal note of a kind-1 party entity and two indexed bytes.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kPartyAnyModePool = 0x0230F8A8, kCollectPartyModePool = 0x0230F80C;
constexpr u32 kStepTablePool = 0x0230F97C; // 8 x (s16 dx, s16 dy) by direction
constexpr u32 kNoDirection = 255;
constexpr u32 kConditionNoHeld = 111;

u32 PartySlot(u32* r, u32 pool, u32 slot) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, pool)) + kMsEntityPtrTable + 4 * slot);
}
} // namespace

// 1 when a party member in slots 0-3 has bit r0 of its stat bits.
FEN_FUNC(PartyAnyFlagBit228) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(6);
        r[4] = PartySlot(r, kPartyAnyModePool, r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_0230F008);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(EntityBit228Test_at_0230F8AC);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Writes the party members that pass the gated flag test for r1 to the word
// array r0, packed from the front; returns their count.
FEN_FUNC(CollectPartyFlags62) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = 0;
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(6);
        r[4] = PartySlot(r, kCollectPartyModePool, r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_0230F008);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL(EntityHoldsId_at_0230F810);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(2);
        fen::St32(r, r[8] + 4 * r[6], r[4]);
        r[6] += 1;
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The first direction from the entity's facing on, turning through all
// eight, whose neighbour tile holds a kind-1 entity passing the gated flag
// test for r1; 255 when none or when the entity is gone.
FEN_FUNC(FindAdjacentFlags62Dir) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    FEN_CALL(EntityExists_at_0230F008);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kNoDirection;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[5] = fen::Ld8(r, fen::Ld32(r, r[7] + kEntData) + kDataDirection);
    for (r[8] = 0; r[8] < 8; r[8]++) {
        FEN_CYCLES(10);
        r[2] = fen::Ld32(r, kStepTablePool) + 4 * r[5];
        r[0] = static_cast<u32>(fen::LdS16(r, r[7] + kEntTileX)) + static_cast<u32>(fen::LdS16(r, r[2]));
        r[1] = static_cast<u32>(fen::LdS16(r, r[7] + kEntTileY)) + static_cast<u32>(fen::LdS16(r, r[2] + 2));
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(3);
        r[4] = fen::Ld32(r, r[0] + kTrOccupant);
        if (r[4] != 0) {
            r[0] = r[4];
            FEN_CALL(EntityIsKind1_at_0230F980);
            FEN_CYCLES(2);
            if (r[0] == 1) {
                r[0] = r[4];
                r[1] = r[6];
                FEN_CALL(EntityHoldsId_at_0230F810);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = r[5];
                    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
                }
            }
        }
        FEN_CYCLES(2);
        r[5] = (r[5] + 1) & 7;
    }
    FEN_CYCLES(2);
    r[0] = kNoDirection;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The class-15 record of group r1 that fits the entity's kind and kind
// bytes, copied to the 6 bytes at r2: 1 when one was found, else 0 with r2
// untouched.
FEN_FUNC(StatusCheck5E) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 0x10;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    FEN_CALL(EntityExists_at_0230F008);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 0x10;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(9);
    r[12] = fen::Ld32(r, r[6] + kEntData);
    fen::OutArg(r, 0, fen::Ld8(r, r[12] + kDataKindBytes + 1));
    r[0] = r[fen::SP] + 8;
    r[1] = r[5];
    r[2] = static_cast<u32>(fen::LdS16(r, r[12] + kDataKindId));
    r[3] = fen::Ld8(r, r[12] + kDataKindBytes);
    FEN_CALL(GameRecsFindKind15Copy);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(7);
        for (u32 i = 0; i < kGameRecBytes; i += 2) fen::St16(r, r[4] + i, fen::Ld16(r, r[fen::SP] + 8 + i));
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Hands the object record to the goal's taken check for a kind-1 party
// entity; 0 for another kind, the side byte for the other side.
FEN_FUNC(NoteGoalObjectIfAllowed) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    FEN_CALL(EntityIsKind1_at_0230F980);
    FEN_CYCLES(2);
    if (r[0] != 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[8] + kEntData) + kDataSide);
    if (r[0] != 0) {
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[7];
    r[2] = r[6];
    r[3] = r[5];
    FEN_CALL(GoalObjectTakenCheck);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The flag test of the id of the record entity r0 holds, when that record is
// in use and its id in the 428 range; off under condition 111.
FEN_FUNC(EntityFlags62From66) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = kConditionNoHeld;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, r[4] + kEntData);
    if (r[0] != 0 || (fen::Ld8(r, r[5] + kDataHeldItem + kGameRecFlags) & kIrInUse) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::LdS16(r, r[5] + kDataHeldItem + kGameRecId);
    FEN_CALL(IdIn428ToLimit);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[4];
    r[1] = fen::LdS16(r, r[5] + kDataHeldItem + kGameRecId);
    FEN_CALL(EntityFlags62);
    FEN_POP_RETURN(kR4 | kR5);
}

// Byte r1 of the derived stat block's first and second byte pairs.
FEN_FUNC(DataByte224At) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataByte224 + r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(DataByte226At) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataByte226 + r[1]);
    FEN_RETURN_LR();
}
