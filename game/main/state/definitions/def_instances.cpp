// Definition instances (8 bytes, with a count) and their stored slots (6 bytes):
// initialising, counting, converting, copying, searching and rearranging the
// blocks of four that records of the game embed.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
// The descriptor of the active definition table, through DefInstCount's own word.
constexpr u32 kCountDescPool = 0x02013AC0, kDefRecCount = 8;
// Signed halfwords that raise an instance's count while flag 0x100, 0x200 or
// 0x400 of its +2 word is set.
constexpr u32 kAdjustPools[3] = {0x02013AC4, 0x02013AC8, 0x02013ACC};
constexpr u32 kAdjustBits[3] = {0x100, 0x200, 0x400};
constexpr u32 kInitFlags = 0x05; // used, group flag B
constexpr u32 kCopyClearsFlags2 = 0x0004;
constexpr u32 kKindFlagBit = 57, kGroupAdjust9 = 74, kGroupAdjust10 = 75;
constexpr u32 kNotFound = 0xFFFFFFFF;

inline void CopyHalves(u32* r, u32 dst, u32 src, u32 halves) {
    for (u32 i = 0; i < halves; i++) fen::St16(r, dst + 2 * i, fen::Ld16(r, src + 2 * i));
}

// The first used slot of a four-slot block with the given id, or -1.
void SlotFindId(u32* r) {
    for (r[2] = 0; r[2] < 4; r[2]++) {
        FEN_CYCLES(7);
        r[3] = r[0] + r[2] * kSlotSize;
        if ((fen::Ld8(r, r[3] + kSlotFlags) & kUsed) && fen::Ld16(r, r[3] + kSlotId) == r[1]) {
            r[0] = r[2];
            return;
        }
    }
    FEN_CYCLES(2);
    r[0] = kNotFound;
}
} // namespace

// A fresh instance of a definition, counted from its record.
FEN_FUNC(DefInstInit) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St8(r, r[4] + kInstFlags, kInitFlags);
    fen::St16(r, r[4] + kInstFlags2, 0);
    fen::St16(r, r[4] + kInstId, r[1]);
    FEN_CALL(DefInstCount);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kInstCount, r[0]);
    fen::St8(r, r[4] + kInstExtra, 0);
    FEN_POP_RETURN(kR4);
}

// As DefInstInit, but id 0 leaves an empty instance.
FEN_FUNC(DefInstInitB) {
    FEN_CYCLES(3);
    if (r[1] == 0) {
        FEN_CYCLES(2);
        fen::St8(r, r[0] + kInstFlags, 0);
        FEN_RETURN_LR();
    }
    FEN_TAIL(DefInstInit);
}

// A definition's base count with the adjustments the instance selects, capped at 99.
FEN_FUNC(DefInstCount) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kCountDescPool) + kDefDescRecords) +
                           fen::Ld16(r, r[4] + kInstId) * kDefRecBytes + kDefRecCount);
    r[1] = fen::Ld16(r, r[4] + kInstFlags2);
    for (u32 i = 0; i < 3; i++) {
        FEN_CYCLES(2);
        if (r[1] & kAdjustBits[i]) {
            FEN_CYCLES(5);
            r[0] = fen::Sext16(r[0] + fen::LdS16(r, fen::Ld32(r, kAdjustPools[i])));
        }
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) > static_cast<s32>(kCountCap)) r[0] = kCountCap;
    FEN_POP_RETURN(kR4);
}

// The count-adjustment flags a kind earns: a bit of the given set and two
// class-15 groups of the current records.
FEN_FUNC(DefInstFlagsFor) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = 0;
    r[0] = r[4];
    r[1] = kKindFlagBit;
    FEN_CALL(BitArrayTest);
    FEN_CYCLES(3);
    if (r[0] != 0) r[6] |= 0x100;
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL_NTH(KindDefByte24At, 1);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[5];
    r[1] = 1;
    FEN_CALL_NTH(KindDefByte24At, 2);
    FEN_CYCLES(5);
    r[3] = r[0];
    r[2] = r[4];
    r[1] = r[5];
    r[0] = kGroupAdjust9;
    FEN_CALL_NTH(GameRecsFindKind15Id, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) r[6] |= 0x200;
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL_NTH(KindDefByte24At, 3);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[5];
    r[1] = 1;
    FEN_CALL_NTH(KindDefByte24At, 4);
    FEN_CYCLES(5);
    r[3] = r[0];
    r[2] = r[4];
    r[1] = r[5];
    r[0] = kGroupAdjust10;
    FEN_CALL_NTH(GameRecsFindKind15Id, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) r[6] |= 0x400;
    FEN_CYCLES(3);
    r[0] = r[6] & 0xFFFF;
    FEN_POP_RETURN(kR4ToR6);
}

// A fresh stored slot of a definition.
FEN_FUNC(DefSlotInit) {
    FEN_CYCLES(6);
    fen::St8(r, r[0] + kSlotFlags, kInitFlags);
    fen::St16(r, r[0] + kSlotId, r[1]);
    fen::St8(r, r[0] + kSlotExtra, 0);
    FEN_RETURN_LR();
}

// The stored form of an instance; an unused instance only clears the slot's flags.
FEN_FUNC(DefSlotFromInst) {
    FEN_CYCLES(4);
    r[2] = fen::Ld8(r, r[1] + kInstFlags);
    if (!(r[2] & kUsed)) {
        FEN_CYCLES(2);
        fen::St8(r, r[0] + kSlotFlags, 0);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    fen::St8(r, r[0] + kSlotFlags, r[2]);
    fen::St16(r, r[0] + kSlotId, fen::Ld16(r, r[1] + kInstId));
    fen::St8(r, r[0] + kSlotExtra, fen::Ld8(r, r[1] + kInstExtra));
    FEN_RETURN_LR();
}

// Rebuilds a four-instance block from its stored slots, each count from its record.
FEN_FUNC(DefInstsFromSlots) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    for (r[5] = 0; r[5] < 4; r[5]++) {
        FEN_CYCLES(6);
        r[4] = r[7] + r[5] * kInstSize;
        r[1] = r[6] + r[5] * kSlotSize;
        r[0] = fen::Ld8(r, r[1] + kSlotFlags);
        if (!(r[0] & kUsed)) {
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kInstFlags, 0);
            continue;
        }
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kInstFlags, r[0]);
        fen::St16(r, r[4] + kInstFlags2, 0);
        fen::St16(r, r[4] + kInstId, fen::Ld16(r, r[1] + kSlotId));
        r[0] = r[4];
        FEN_CALL(DefInstByte8);
        FEN_CYCLES(5);
        fen::St8(r, r[4] + kInstCount, r[0]);
        fen::St8(r, r[4] + kInstExtra, fen::Ld8(r, r[6] + r[5] * kSlotSize + kSlotExtra));
    }
    FEN_CYCLES(3);
    fen::St8(r, r[7] + kInstBlockByte, 0);
    FEN_POP_RETURN(kR4ToR7);
}

// Stores all four instances of a block, used or not.
FEN_FUNC(DefSlotsFromInsts) {
    for (r[2] = 0; r[2] < 4; r[2]++) {
        FEN_CYCLES(9);
        r[3] = r[1] + r[2] * kInstSize;
        r[12] = r[0] + r[2] * kSlotSize;
        fen::St8(r, r[12] + kSlotFlags, fen::Ld8(r, r[3] + kInstFlags));
        fen::St16(r, r[12] + kSlotId, fen::Ld16(r, r[3] + kInstId));
        fen::St8(r, r[12] + kSlotExtra, fen::Ld8(r, r[3] + kInstExtra));
    }
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Fresh slots for four ids; id 0 leaves the slot empty.
FEN_FUNC(DefSlotsFromIds) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(5);
        r[1] = fen::Ld16(r, r[5] + fen::Lsl(r[4], 1));
        r[0] = r[6] + r[4] * kSlotSize;
        if (r[1] == 0) {
            FEN_CYCLES(1);
            fen::St8(r, r[0] + kSlotFlags, 0);
            continue;
        }
        FEN_CALL(DefSlotInit);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR6);
}

// Copies the leading used instances of a block of four into a block of eight and
// empties the rest; returns how many were copied.
FEN_FUNC(DefInstsCopyUsed) {
    FEN_CYCLES(2);
    r[2] = 0;
    while (r[2] < 4) {
        FEN_CYCLES(4);
        r[3] = r[1] + r[2] * kInstSize;
        if (!(fen::Ld8(r, r[3] + kInstFlags) & kUsed)) break;
        FEN_CYCLES(10);
        r[12] = r[0] + r[2] * kInstSize;
        CopyHalves(r, r[12], r[3], 4);
        fen::St16(r, r[12] + kInstFlags2, fen::Ld16(r, r[12] + kInstFlags2) & ~kCopyClearsFlags2);
        r[2]++;
    }
    for (r[3] = r[2]; r[3] < 8; r[3]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + r[3] * kInstSize + kInstFlags, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Whether a used instance's definition is among the leading used entries of a block.
FEN_FUNC(DefInstsHasId) {
    FEN_CYCLES(4);
    if (!(fen::Ld8(r, r[1] + kInstFlags) & kUsed)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[1] = fen::Ld16(r, r[1] + kInstId);
    for (r[2] = 0; r[2] < 4; r[2]++) {
        FEN_CYCLES(7);
        r[3] = r[0] + r[2] * kInstSize;
        if (!(fen::Ld8(r, r[3] + kInstFlags) & kUsed)) break;
        if (fen::Ld16(r, r[3] + kInstId) == r[1]) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// The number of used slots of a block.
FEN_FUNC(DefSlotsCountUsed) {
    FEN_CYCLES(2);
    r[2] = 0;
    for (r[1] = 0; r[1] < 4; r[1]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[0] + r[1] * kSlotSize + kSlotFlags) & kUsed) r[2]++;
    }
    FEN_CYCLES(2);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// The index of the used slot holding a definition, or -1.
FEN_FUNC(DefSlotFindId) {
    FEN_CYCLES(2);
    SlotFindId(r);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(DefSlotFindId, 0x02014804, kMainProgram, 0);

// The index of the first unused slot, or -1.
FEN_FUNC(DefSlotFindFree) {
    for (r[1] = 0; r[1] < 4; r[1]++) {
        FEN_CYCLES(5);
        if (!(fen::Ld8(r, r[0] + r[1] * kSlotSize + kSlotFlags) & kUsed)) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = kNotFound;
    FEN_RETURN_LR();
}

// Brings up to four definitions into a slot block: kept where present, else in a
// free slot, else over a random slot that no earlier id of the list claimed.
FEN_FUNC(DefSlotsMerge) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 8; // kept[4] at +0, the unclaimed indices at +4
    r[8] = r[0];
    r[7] = r[1];
    fen::St32(r, r[fen::SP], 0);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(4);
        r[5] = fen::Ld16(r, r[7] + fen::Lsl(r[4], 1));
        if (r[5] == 0) break;
        FEN_CYCLES(2);
        r[0] = r[8];
        r[1] = r[5];
        FEN_CALL(DefSlotFindId_at_02014804);
        FEN_CYCLES(2);
        if (r[0] != kNotFound) {
            FEN_CYCLES(2);
            fen::St8(r, r[fen::SP] + r[0], 1);
            continue;
        }
        FEN_CYCLES(2);
        r[0] = r[8];
        FEN_CALL(DefSlotFindFree);
        FEN_CYCLES(2);
        if (r[0] != kNotFound) {
            FEN_CYCLES(4);
            r[6] = r[0];
            r[0] = r[8] + r[6] * kSlotSize;
            r[1] = r[5];
            FEN_CALL_NTH(DefSlotInit, 1);
            FEN_CYCLES(2);
            fen::St8(r, r[fen::SP] + r[6], 1);
            continue;
        }
        FEN_CYCLES(2);
        r[6] = 0;
        for (r[0] = 0; r[0] < 4; r[0]++) {
            FEN_CYCLES(5);
            if (fen::Ld8(r, r[fen::SP] + r[0]) == 0) {
                fen::St8(r, r[fen::SP] + 4 + r[6], r[0]);
                r[6]++;
            }
        }
        FEN_CALL(Rand16Next);
        FEN_CYCLES(2);
        r[1] = r[6];
        FEN_CALL(HookDivS32);
        FEN_CYCLES(7);
        r[6] = fen::Ld8(r, r[fen::SP] + 4 + r[1]);
        r[0] = r[8] + r[6] * kSlotSize;
        fen::St8(r, r[0] + kSlotFlags, 0);
        r[1] = r[5];
        FEN_CALL_NTH(DefSlotInit, 2);
        FEN_CYCLES(2);
        fen::St8(r, r[fen::SP] + r[6], 1);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR8);
}

// Removes a random used slot among the first n, moving the later ones down, and
// returns its id. With no used slot there is nothing to draw: 0, and no change.
FEN_FUNC(DefSlotsRemoveRandom) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = 0;
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[6]); r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[7] + r[4] * kSlotSize;
        r[1] = fen::Ld8(r, r[0] + kSlotFlags);
        if (r[1] & kUsed) {
            fen::St8(r, r[0] + kSlotFlags, r[1] & ~kJoinsPrevious);
            r[5]++;
        }
    }
    FEN_CYCLES(2);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CALL(Rand16Next);
    FEN_CYCLES(2);
    r[1] = r[5];
    FEN_CALL(HookDivS32);
    FEN_CYCLES(4);
    r[4] = r[1];
    r[5] = fen::Ld16(r, r[7] + r[4] * kSlotSize + kSlotId);
    for (; static_cast<s32>(r[4]) < static_cast<s32>(r[6] - 1); r[4]++) {
        FEN_CYCLES(8);
        r[0] = r[7] + r[4] * kSlotSize;
        CopyHalves(r, r[0], r[0] + kSlotSize, 3);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[7] + (r[6] - 1) * kSlotSize + kSlotFlags, 0);
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR7);
}
