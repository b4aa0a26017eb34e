// Holdings lists: the store slots and then, from a fresh group of eight, the
// records of the current array whose ids are holdings, in one array a screen
// marks entries of and then removes at once.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
// HoldEntry: {u32 source, s16 index, u8 mark, u8 spare}.
constexpr u32 kHoldSource = 0, kHoldIndex = 4, kHoldMark = 6, kHoldSpare = 7, kHoldBytes = 8;
constexpr u32 kSourceRec = 0, kSourceStore = 1, kSourceBlank = 2;
constexpr u32 kGroup = 8;
// Work items while building: {u16 index, u8 spare}.
constexpr u32 kItemIndex = 0, kItemSpare = 2, kItemBytes = 4;
constexpr u32 kBlankValuePool = 0x02012558;
} // namespace

// A new list block of the matching store slots, blanks up to the next group of
// eight when records follow, then the matching records.
FEN_FUNC(HoldListBuild) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 16; // +0 wide, +4 ns, +8 nr, +12 block
    fen::St32(r, r[fen::SP] + 0, r[0]);
    r[0] = kListBytes, r[1] = kListHeap;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + 12, r[0]);
    r[8] = 0, r[9] = 0; // t1, t2
    fen::St32(r, r[fen::SP] + 4, 0);
    fen::St32(r, r[fen::SP] + 8, 0);

    FEN_CALL(GameStoreCountUsed);
    FEN_CYCLES(3);
    r[4] = fen::Sext16(r[0]); // c1
    if (S(r[4]) > 0) {
        FEN_CYCLES(3);
        r[0] = fen::Lsl(r[4], 2), r[1] = kListHeap;
        FEN_CALL_NTH(MemAlloc, 2);
        FEN_CYCLES(2);
        r[8] = r[0];
        for (r[5] = 0; S(fen::Sext16(r[5])) < S(r[4]); r[5] = fen::Sext16(r[5] + 1)) {
            FEN_CYCLES(3);
            r[0] = r[5];
            FEN_CALL(GameStoreGetId);
            FEN_CYCLES(2);
            r[1] = fen::Ld32(r, r[fen::SP] + 0);
            FEN_CALL_NTH(HoldIdMatches, 1);
            FEN_CYCLES(3);
            if (r[0] != 1) continue;
            FEN_CYCLES(6);
            r[6] = fen::Ld32(r, r[fen::SP] + 4);
            fen::St16(r, r[8] + r[6] * kItemBytes + kItemIndex, r[5]);
            fen::St8(r, r[8] + r[6] * kItemBytes + kItemSpare, 0);
            fen::St32(r, r[fen::SP] + 4, r[6] + 1);
        }
    }

    FEN_CYCLES(2);
    FEN_CALL(GameRecCountUsed);
    FEN_CYCLES(3);
    r[4] = fen::Sext16(r[0]); // c2
    if (S(r[4]) > 0) {
        FEN_CYCLES(3);
        r[0] = fen::Lsl(r[4], 2), r[1] = kListHeap;
        FEN_CALL_NTH(MemAlloc, 3);
        FEN_CYCLES(2);
        r[9] = r[0];
        for (r[5] = 0; S(fen::Sext16(r[5])) < S(r[4]); r[5] = fen::Sext16(r[5] + 1)) {
            FEN_CYCLES(3);
            r[0] = r[5];
            FEN_CALL(GameRecAt);
            FEN_CYCLES(3);
            r[0] = fen::LdS16(r, r[0] + kGameRecId);
            r[1] = fen::Ld32(r, r[fen::SP] + 0);
            FEN_CALL_NTH(HoldIdMatches, 2);
            FEN_CYCLES(3);
            if (r[0] != 1) continue;
            FEN_CYCLES(6);
            r[6] = fen::Ld32(r, r[fen::SP] + 8);
            fen::St16(r, r[9] + r[6] * kItemBytes + kItemIndex, r[5]);
            fen::St8(r, r[9] + r[6] * kItemBytes + kItemSpare, 0);
            fen::St32(r, r[fen::SP] + 8, r[6] + 1);
        }
    }

    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, r[fen::SP] + 4); // ns
    r[5] = fen::Ld32(r, r[fen::SP] + 8); // nr
    r[6] = 0;                            // pad
    if (r[5] != 0 && (r[4] & (kGroup - 1)) != 0) r[6] = kGroup - (r[4] & (kGroup - 1));
    r[7] = r[4] + r[6] + r[5];
    r[10] = fen::Ld32(r, r[fen::SP] + 12);
    fen::St32(r, r[10] + kListCount, r[7]);
    if (r[7] == 0) {
        FEN_CYCLES(2);
        fen::St32(r, r[10] + kListArray, 0);
    } else {
        FEN_CYCLES(3);
        r[0] = r[7] * kHoldBytes, r[1] = kListHeap;
        FEN_CALL_NTH(MemAlloc, 4);
        FEN_CYCLES(3);
        r[10] = fen::Ld32(r, r[fen::SP] + 12);
        fen::St32(r, r[10] + kListArray, r[0]);
        r[11] = r[0]; // next entry
        for (r[1] = 0; r[1] < r[4]; r[1]++, r[11] += kHoldBytes) {
            FEN_CYCLES(6);
            fen::St32(r, r[11] + kHoldSource, kSourceStore);
            fen::St16(r, r[11] + kHoldIndex, fen::Ld16(r, r[8] + r[1] * kItemBytes + kItemIndex));
            fen::St8(r, r[11] + kHoldSpare, fen::Ld8(r, r[8] + r[1] * kItemBytes + kItemSpare));
        }
        for (r[1] = 0; r[1] < r[6]; r[1]++, r[11] += kHoldBytes) {
            FEN_CYCLES(5);
            fen::St32(r, r[11] + kHoldSource, kSourceBlank);
            fen::St16(r, r[11] + kHoldIndex, 0xFFFF);
            fen::St8(r, r[11] + kHoldSpare, 0);
        }
        for (r[1] = 0; r[1] < r[5]; r[1]++, r[11] += kHoldBytes) {
            FEN_CYCLES(6);
            fen::St32(r, r[11] + kHoldSource, kSourceRec);
            fen::St16(r, r[11] + kHoldIndex, fen::Ld16(r, r[9] + r[1] * kItemBytes + kItemIndex));
            fen::St8(r, r[11] + kHoldSpare, fen::Ld8(r, r[9] + r[1] * kItemBytes + kItemSpare));
        }
        r[11] = fen::Ld32(r, r[10] + kListArray);
        for (r[1] = 0; r[1] < r[7]; r[1]++) {
            FEN_CYCLES(3);
            fen::St8(r, r[11] + r[1] * kHoldBytes + kHoldMark, 0);
        }
    }
    FEN_CYCLES(2);
    if (r[9] != 0) {
        r[0] = r[9];
        FEN_CALL_NTH(MemFree, 1);
    }
    FEN_CYCLES(2);
    if (r[8] != 0) {
        r[0] = r[8];
        FEN_CALL_NTH(MemFree, 2);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[fen::SP] + 12);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR11);
}

// The id of the record or slot an entry names; 0 for a blank.
FEN_FUNC(HoldEntryId) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4; // a pair
    r[1] = fen::Ld32(r, r[0] + kHoldSource);
    if (r[1] == kSourceRec) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[0] + kHoldIndex);
        FEN_CALL(GameRecAt);
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[0] + kGameRecId);
    } else if (r[1] == kSourceStore) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[0] + kHoldIndex);
        r[1] = r[fen::SP];
        FEN_CALL(GameStoreGetPair);
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[fen::SP] + kPairId);
    } else {
        FEN_CYCLES(1);
        r[0] = 0;
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// The value of the record or slot an entry names; the game's blank value otherwise.
FEN_FUNC(HoldEntryValue) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[1] = fen::Ld32(r, r[0] + kHoldSource);
    if (r[1] == kSourceRec) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[0] + kHoldIndex);
        FEN_CALL(GameRecAt);
        FEN_CYCLES(2);
        r[0] = fen::Ld16(r, r[0] + kGameRecValue);
    } else if (r[1] == kSourceStore) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[0] + kHoldIndex);
        r[1] = r[fen::SP];
        FEN_CALL(GameStoreGetPair);
        FEN_CYCLES(2);
        r[0] = fen::Ld16(r, r[fen::SP] + kPairValue);
    } else {
        FEN_CYCLES(1);
        r[0] = fen::Ld32(r, kBlankValuePool);
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// A new list block with a copy of the list's entries (an array is allocated
// even for none).
FEN_FUNC(HoldListDup) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[0] = kListBytes, r[1] = kListHeap;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[6] = fen::Ld32(r, r[4] + kListCount);
    r[0] = r[6] * kHoldBytes, r[1] = kListHeap;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kListArray, r[0]);
    r[2] = fen::Ld32(r, r[4] + kListArray);
    for (r[1] = 0; r[1] < r[6]; r[1]++) {
        FEN_CYCLES(6);
        fen::St32(r, r[0] + r[1] * kHoldBytes, fen::Ld32(r, r[2] + r[1] * kHoldBytes));
        fen::St32(r, r[0] + r[1] * kHoldBytes + 4, fen::Ld32(r, r[2] + r[1] * kHoldBytes + 4));
    }
    FEN_CYCLES(2);
    fen::St32(r, r[5] + kListCount, r[6]);
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR6);
}

// Removes every marked record and slot, then packs both: the holes keep the
// later entries' indices valid during the walk.
FEN_FUNC(HoldListRemoveMarked) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[1];
    for (r[4] = 0; r[4] < fen::Ld32(r, r[5] + kListCount); r[4]++) {
        FEN_CYCLES(6);
        const u32 e = fen::Ld32(r, r[5] + kListArray) + r[4] * kHoldBytes;
        if (fen::Ld8(r, e + kHoldMark) == 0) continue;
        r[1] = fen::Ld32(r, e + kHoldSource);
        r[0] = fen::LdS16(r, e + kHoldIndex);
        if (r[1] == kSourceRec) {
            FEN_CALL(GameRecRemoveNoPack);
        } else if (r[1] == kSourceStore) {
            FEN_CALL(GameStoreRemoveAtNoPack);
        }
    }
    FEN_CYCLES(1);
    FEN_CALL(GameRecsCall);
    FEN_CYCLES(1);
    FEN_CALL(GameStoreCompact);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}
