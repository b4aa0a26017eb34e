// The actors' graphics blocks: every actor holds one run of consecutive
// blocks in its side's byte table (0 free, 1 used), found first-fit when it
// is created and laid out again from the start for a whole list on request.
// The party's and the second list's routines are twins that differ only in
// the table, its size, the list and the global unit of the table's index 0.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
struct BlockSide {
    u32 tablePool; // the pool word that holds the table's address
    u32 size;
    u32 firstSlot; // EntityPtrTable slot of the list's first actor
    u32 slots;
    u32 unitBase; // global unit of table index 0
};
constexpr BlockSide kSecondSide{0x022E1F30, 174, kPartySlots, kSecondListSlots, 98};

// Marks r1 bytes from index r0 used; the counter is a halfword compared
// signed with the count.
void MarkBody(u32* r, const BlockSide& side) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, side.tablePool);
    r[3] = 1;
    for (r[12] = 0; static_cast<s32>(fen::Sext16(r[12])) < static_cast<s32>(r[1]); r[12] = (r[12] + 1) & 0xFFFF) {
        FEN_CYCLES(5);
        fen::St8(r, r[2] + r[0] + r[12], r[3]);
    }
    FEN_CYCLES(1);
}

// The first run of free blocks the kind of r2 needs (doubled for an
// allocation index of 16 or more): its first index to word r0, its length to
// word r1, and 1; 0 when none is free or the index (stacked) is negative.
fen::Flow FindBody(fen::Frame& f, u32* r, const BlockSide& side) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Sext16(fen::InArg(r, f, 0));
    if (static_cast<s32>(r[6]) < 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[2];
    FEN_CALL(KindDefByteByMod);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[0] = r[6];
    FEN_CALL(AtLeast16);
    FEN_CYCLES(4);
    if (r[0] != 0) r[7] = fen::Lsl(r[7], 1);
    r[8] = fen::Ld32(r, side.tablePool);
    for (r[0] = 0; static_cast<s32>(r[0]) <= static_cast<s32>(side.size - r[7]); r[0]++) {
        FEN_CYCLES(4);
        for (r[1] = 0; r[1] < r[7]; r[1]++) {
            FEN_CYCLES(5);
            if (fen::Ld8(r, r[8] + r[0] + r[1]) != 0) break;
        }
        if (r[1] >= r[7]) {
            FEN_CYCLES(5);
            fen::St32(r, r[4], r[0]);
            fen::St32(r, r[5], r[7]);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Lays out the runs of the list's actors again from index 0, in slot order;
// once the table is full further actors get indexes at its end and no
// blocks. Bytes after the last run are freed. With r0 nonzero each actor's
// animation is started again on its new blocks.
fen::Flow RelayBody(fen::Frame& f, u32* r, const BlockSide& side) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[10] = r[0];
    r[9] = 0;
    r[8] = fen::Ld32(r, side.tablePool);
    for (r[7] = 0; r[7] < side.slots; r[7]++) {
        FEN_CYCLES(6);
        r[4] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * (side.firstSlot + r[7]));
        r[0] = r[4];
        FEN_CALL(EntityExists);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, r[4] + kEntData);
        r[0] = fen::LdS16(r, r[5] + kDataKindId);
        FEN_CALL(KindDefByteByMod);
        FEN_CYCLES(5);
        r[6] = r[0];
        fen::St16(r, r[4] + kEntFirstUnit, r[9] + side.unitBase);
        r[0] = fen::Ld8(r, r[4] + kEntAllocIndex);
        FEN_CALL(AtLeast16);
        FEN_CYCLES(5);
        if (r[0] != 0) r[6] = fen::Lsl(r[6], 1);
        fen::St8(r, r[5] + kDataFirstBlock, r[9]);
        fen::St8(r, r[5] + kDataBlockCount, r[6]);
        for (r[1] = 0; r[1] < r[6]; r[1]++) {
            FEN_CYCLES(4);
            if (r[9] < side.size) {
                FEN_CYCLES(3);
                fen::St8(r, r[8] + r[9], 1);
                r[9]++;
            }
        }
        FEN_CYCLES(1);
        if (r[10] != 0) {
            r[0] = r[4];
            FEN_CALL(PickEntityAnimation);
            FEN_CYCLES(2);
            r[1] = r[0];
            r[0] = r[4];
            FEN_CALL(StartEntityAnimation);
        }
    }
    for (; r[9] < side.size; r[9]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[8] + r[9], 0);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
} // namespace

// The number of blocks the kind of id r0 needs with allocation index r1.
FEN_FUNC(KindBlockCount) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[1];
    FEN_CALL(KindDefByteByMod);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(AtLeast16);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? fen::Lsl(r[5], 1) : r[5];
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// The number of blocks the entity holds, 0 when it does not exist.
FEN_FUNC(EntityBlockCount) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataBlockCount);
    }
    FEN_POP_RETURN(kR4);
}

// Marks a run of the second list's table used.
FEN_FUNC(MarkSecondBlocks) {
    MarkBody(r, kSecondSide);
    FEN_RETURN_LR();
}

// The free blocks of the second list's table, as a halfword.
FEN_FUNC(CountFreeSecondBlocks) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, kSecondSide.tablePool);
    r[0] = 0;
    for (r[1] = 0; r[1] < kSecondSide.size; r[1]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[2] + r[1]) == 0) r[0] = fen::Sext16(r[0] + 1);
    }
    FEN_RETURN_LR();
}

// Lays out the second list's runs again.
FEN_FUNC(RelaySecondBlocks) { return RelayBody(f, r, kSecondSide); }

// Finds a run in the second list's table.
FEN_FUNC(FindSecondBlocks) { return FindBody(f, r, kSecondSide); }
