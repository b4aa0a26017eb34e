// The 1000-slot pair store of GameState: parallel id and value halfwords, read
// by slot, counted, summed and searched by linear scans; inserted into below
// the store's capacity, emptied, compacted and normalised through a GameRec list.
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using namespace gamestate;
using fen::s32;
using fen::u32;
constexpr u32 kIdTestPool = 0x0200EB60; // the id test behind GameStateVeneerC
constexpr u32 kHeapDefault = 0;
inline u32 Store(u32* r) { return GameStateVia(r, kStorePool); }
inline u32 IdAt(u32 state, u32 i) { return state + kStoreIds + 2 * i; }
inline u32 ValueAt(u32 state, u32 i) { return state + kStoreValues + 2 * i; }
} // namespace

// Nothing to do at data load.
FEN_FUNC(GameStateNopA) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Forwards to the routine its pool word names.
FEN_FUNC(GameStateVeneerG) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0200FD44));
}

// Forwards to the routine its pool word names.
FEN_FUNC(GameStateVeneerE) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0200FD50));
}

// Whether the store holds as many pairs as its capacity allows.
FEN_FUNC(GameStoreIsFull) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GameVarArrCapacity);
    FEN_CYCLES(1);
    r[4] = r[0];
    FEN_CALL(GameStoreCountUsed);
    FEN_CYCLES(3);
    r[0] = static_cast<s32>(r[0]) >= static_cast<s32>(r[4]) ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Number of used slots.
FEN_FUNC(GameStoreCountUsed) {
    FEN_CYCLES(5);
    r[2] = GameStateVia(r, 0x0200FDAC);
    r[0] = 0;
    for (r[1] = 0; r[1] < kStoreSlots; r[1]++) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, IdAt(r[2], r[1])) != 0) r[0]++;
    }
    FEN_RETURN_LR();
}

// Number of used slots whose id passes the id test.
FEN_FUNC(GameStoreCountTestC) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = 0;
    for (r[4] = 0; r[4] < kStoreSlots; r[4]++) {
        FEN_CYCLES(5);
        r[0] = fen::LdS16(r, IdAt(Store(r), r[4]));
        if (r[0] == 0) continue;
        FEN_CALL_ADDRESS(fen::Ld32(r, kIdTestPool));
        FEN_CYCLES(2);
        if (r[0] != 0) r[5]++;
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Number of used slots whose id passes the id test and carries flag 2; for
// classes 12 to 14 the slot's value, an id too, must pass both as well.
FEN_FUNC(GameStoreCountTestCFlag2) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = 0;
    for (r[4] = 0; r[4] < kStoreSlots; r[4]++) {
        FEN_CYCLES(5);
        r[6] = fen::LdS16(r, IdAt(Store(r), r[4]));
        if (r[6] == 0) continue;
        r[0] = r[6];
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, kIdTestPool), 1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[6];
        FEN_CALL_NTH(Rec16Flag2, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[6];
        FEN_CALL(Rec16IsClass12to14);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[7] = fen::Ld16(r, ValueAt(Store(r), r[4]));
            r[0] = r[7];
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, kIdTestPool), 2);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            r[0] = r[7];
            FEN_CALL_NTH(Rec16Flag2, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
        }
        r[5]++;
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Number of slots holding the id (0 counts the empty slots).
FEN_FUNC(GameStoreCountId) {
    FEN_CYCLES(5);
    r[2] = Store(r);
    r[3] = 0;
    for (r[1] = 0; r[1] < kStoreSlots; r[1]++) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, IdAt(r[2], r[1])) == r[0]) r[3]++;
    }
    r[0] = r[3];
    FEN_RETURN_LR();
}

// How many of the pair's id the store holds: counts for stacking ids, one per
// slot else.
FEN_FUNC(GameStoreSumPairId) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::LdS16(r, r[0] + kPairId);
    r[6] = 0;
    for (r[5] = 0; r[5] < kStoreSlots; r[5]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, IdAt(Store(r), r[5])) != r[4]) continue;
        r[0] = r[4];
        FEN_CALL(Rec16IsClass0or1);
        FEN_CYCLES(3);
        r[6] += r[0] != 0 ? fen::Ld16(r, ValueAt(Store(r), r[5])) : 1;
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The first slot holding the pair, or -1.
FEN_FUNC(GameStoreFindPair) {
    FEN_CYCLES(6);
    r[2] = Store(r);
    r[3] = fen::LdS16(r, r[0] + kPairId);
    r[12] = fen::Ld16(r, r[0] + kPairValue);
    for (r[1] = 0; r[1] < kStoreSlots; r[1]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, IdAt(r[2], r[1])) == r[3] && fen::Ld16(r, ValueAt(r[2], r[1])) == r[12]) {
            r[0] = fen::Sext16(r[1]);
            FEN_RETURN_LR();
        }
    }
    r[0] = 0xFFFFFFFF;
    FEN_RETURN_LR();
}

// Slot n as a pair; 1 when it is used.
FEN_FUNC(GameStoreGetPair) {
    FEN_CYCLES(9);
    r[2] = Store(r);
    fen::St16(r, r[1] + kPairId, fen::Ld16(r, IdAt(r[2], r[0])));
    fen::St16(r, r[1] + kPairValue, fen::Ld16(r, ValueAt(r[2], r[0])));
    r[0] = fen::LdS16(r, r[1] + kPairId) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Slot n as an unowned record with no flags; 1 when it is used.
FEN_FUNC(GameStoreGetRec) {
    FEN_CYCLES(11);
    r[2] = Store(r);
    fen::St16(r, r[1] + kGameRecId, fen::Ld16(r, IdAt(r[2], r[0])));
    fen::St16(r, r[1] + kGameRecValue, fen::Ld16(r, ValueAt(r[2], r[0])));
    fen::St8(r, r[1] + kGameRecFlags, 0);
    fen::St8(r, r[1] + kGameRecOwner, 0);
    r[0] = fen::LdS16(r, r[1] + kGameRecId) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Slot n's id.
FEN_FUNC(GameStoreGetId) {
    FEN_CYCLES(6);
    r[1] = GameStateVia(r, 0x0201005C);
    r[0] = fen::LdS16(r, IdAt(r[1], r[0]));
    FEN_RETURN_LR();
}

// Slot n's value.
FEN_FUNC(GameStoreGetValue) {
    FEN_CYCLES(6);
    r[1] = Store(r);
    r[0] = fen::Ld16(r, ValueAt(r[1], r[0]));
    FEN_RETURN_LR();
}

// Closes the gaps: the used slots move to the front in their order and every
// slot behind them is emptied.
FEN_FUNC(GameStoreCompact) {
    FEN_CYCLES(5);
    r[3] = Store(r);
    for (r[0] = 0;; r[0]++) {
        FEN_CYCLES(4);
        if (r[0] >= kStoreSlots) FEN_RETURN_LR();
        if (fen::LdS16(r, IdAt(r[3], r[0])) == 0) break;
    }
    for (r[1] = r[0] + 1; r[1] < kStoreSlots; r[1]++) {
        FEN_CYCLES(4);
        r[2] = fen::LdS16(r, IdAt(r[3], r[1]));
        if (r[2] == 0) continue;
        FEN_CYCLES(5);
        fen::St16(r, IdAt(r[3], r[0]), r[2]);
        fen::St16(r, ValueAt(r[3], r[0]), fen::Ld16(r, ValueAt(r[3], r[1])));
        r[0]++;
    }
    for (; r[0] < kStoreSlots; r[0]++) {
        FEN_CYCLES(4);
        fen::St16(r, IdAt(r[3], r[0]), 0);
        fen::St16(r, ValueAt(r[3], r[0]), 0);
    }
    FEN_RETURN_LR();
}

// Empties a used slot and compacts: 1; 0 for an empty slot.
FEN_FUNC(GameStoreRemoveAt) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[1] = Store(r);
    if (fen::LdS16(r, IdAt(r[1], r[0])) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(4);
    fen::St16(r, IdAt(r[1], r[0]), 0);
    fen::St16(r, ValueAt(r[1], r[0]), 0);
    FEN_CALL(GameStoreCompact);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// Empties a used slot and leaves the hole: 1; 0 for an empty slot.
FEN_FUNC(GameStoreRemoveAtNoPack) {
    FEN_CYCLES(6);
    r[1] = Store(r);
    if (fen::LdS16(r, IdAt(r[1], r[0])) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    fen::St16(r, IdAt(r[1], r[0]), 0);
    fen::St16(r, ValueAt(r[1], r[0]), 0);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Empties the first slot holding the pair and compacts: 1, or 0.
FEN_FUNC(GameStoreRemovePair) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::LdS16(r, r[0] + kPairId);
    r[5] = fen::Ld16(r, r[0] + kPairValue);
    r[2] = Store(r);
    for (r[1] = 0; r[1] < kStoreSlots; r[1]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, IdAt(r[2], r[1])) != r[4] || fen::Ld16(r, ValueAt(r[2], r[1])) != r[5]) continue;
        FEN_CYCLES(4);
        fen::St16(r, IdAt(r[2], r[1]), 0);
        fen::St16(r, ValueAt(r[2], r[1]), 0);
        FEN_CALL(GameStoreCompact);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// The same for the id and value of a record.
FEN_FUNC(GameStoreRemoveRec) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::LdS16(r, r[0] + kGameRecId);
    r[5] = fen::Ld16(r, r[0] + kGameRecValue);
    r[2] = Store(r);
    for (r[1] = 0; r[1] < kStoreSlots; r[1]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, IdAt(r[2], r[1])) != r[4] || fen::Ld16(r, ValueAt(r[2], r[1])) != r[5]) continue;
        FEN_CYCLES(4);
        fen::St16(r, IdAt(r[2], r[1]), 0);
        fen::St16(r, ValueAt(r[2], r[1]), 0);
        FEN_CALL(GameStoreCompact);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Empties every slot.
FEN_FUNC(GameStoreClearAll) {
    FEN_CYCLES(4);
    r[2] = Store(r);
    for (r[0] = 0; r[0] < kStoreSlots; r[0]++) {
        FEN_CYCLES(4);
        fen::St16(r, IdAt(r[2], r[0]), 0);
        fen::St16(r, ValueAt(r[2], r[0]), 0);
    }
    FEN_RETURN_LR();
}

// Stores a pair in the first empty slot below the capacity and marks its id as
// seen: 1, or 0 when none is free. The scan never runs past the 1000 slots,
// whatever capacity the game data gives.
FEN_FUNC(GameStoreAddPair) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    FEN_CALL(GameVarArrCapacity);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = r[fen::SP], r[1] = r[4];
    FEN_CALL(GameRecFromPair);
    FEN_CYCLES(2);
    r[7] = Store(r);
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[5]) && r[6] < kStoreSlots; r[6]++) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, IdAt(r[7], r[6])) != 0) continue;
        FEN_CYCLES(6);
        fen::St16(r, IdAt(r[7], r[6]), fen::Ld16(r, r[4] + kPairId));
        fen::St16(r, ValueAt(r[7], r[6]), fen::Ld16(r, r[4] + kPairValue));
        r[0] = r[fen::SP];
        FEN_CALL(ProgressMarkId);
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The same for a record's id and value; the record itself is marked.
FEN_FUNC(GameStoreAddRec) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(GameVarArrCapacity);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[7] = Store(r);
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[5]) && r[6] < kStoreSlots; r[6]++) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, IdAt(r[7], r[6])) != 0) continue;
        FEN_CYCLES(6);
        fen::St16(r, IdAt(r[7], r[6]), fen::Ld16(r, r[4] + kGameRecId));
        fen::St16(r, ValueAt(r[7], r[6]), fen::Ld16(r, r[4] + kGameRecValue));
        r[0] = r[4];
        FEN_CALL(ProgressMarkId);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Rebuilds the leading slots 0..n-1: the used run from slot 0 goes through a
// temporary GameRec list (mark bytes riding in flags bit 7), which is merged
// and ordered like a record array, then written back with the marks as 0 or 1.
FEN_FUNC(GameStoreNormalize) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[0] = r[5] * kGameRecBytes, r[1] = kHeapDefault;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[6] = r[0]; // the list
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[5]); r[7]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, IdAt(Store(r), r[7])) == 0) break;
        r[8] = r[6] + r[7] * kGameRecBytes;
        r[0] = r[8];
        FEN_CALL(GameRecClear);
        FEN_CYCLES(9);
        fen::St8(r, r[8] + kGameRecFlags, fen::Ld8(r, r[4] + r[7]) != 0 ? (kRecCarry | kRecUsed) : kRecUsed);
        fen::St16(r, r[8] + kGameRecId, fen::Ld16(r, IdAt(Store(r), r[7])));
        fen::St16(r, r[8] + kGameRecValue, fen::Ld16(r, ValueAt(Store(r), r[7])));
    }
    FEN_CYCLES(2);
    r[0] = r[6], r[1] = r[7]; // the count built
    FEN_CALL(GameRecListNormalize);
    FEN_CYCLES(2);
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[7]); r[8]++) {
        FEN_CYCLES(10);
        r[0] = r[6] + r[8] * kGameRecBytes;
        fen::St16(r, IdAt(Store(r), r[8]), fen::Ld16(r, r[0] + kGameRecId));
        fen::St16(r, ValueAt(Store(r), r[8]), fen::Ld16(r, r[0] + kGameRecValue));
        fen::St8(r, r[4] + r[8], (fen::Ld8(r, r[0] + kGameRecFlags) & kRecCarry) ? 1 : 0);
    }
    for (; static_cast<s32>(r[8]) < static_cast<s32>(r[5]); r[8]++) {
        FEN_CYCLES(7);
        fen::St16(r, IdAt(Store(r), r[8]), 0);
        fen::St16(r, ValueAt(Store(r), r[8]), 0);
        fen::St8(r, r[4] + r[8], 0);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(MemFree);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Nothing to do at data load.
FEN_FUNC(GameStateNopB) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
