// Requirement lists: the entries of the game's 24-entry requirement table that
// pass a selector and two bounds, as a list of picks that carry how much of
// every required id is held among the records and in the store; the holdings
// tests they count with; freeing list blocks.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kReqEntries = 24, kReqDefBytes = 36;
constexpr u32 kReqType = 4, kReqBound8 = 8, kReqBound12 = 12, kReqNeeds = 20, kReqNeedBytes = 4, kReqNeedAmount = 2;
constexpr u32 kPickDef = 0, kPickHeldRecs = 4, kPickHeldStore = 12, kPickCount = 20, kPickBytes = 24;
constexpr u32 kNeedsMax = 4;

constexpr u32 kCountTablePool = 0x02012950;
constexpr u32 kFillTypePool = 0x02012AA4, kFillBound8Pool = 0x02012AA8, kFillBound12Pool = 0x02012AAC,
              kFillDefPool = 0x02012AB0, kFillSpecialPool = 0x02012AB4;
constexpr u32 kPickedStatePool = 0x02011D98, kRecsStatePool = 0x020126C4, kStoreStatePool = 0x02012718;
constexpr u32 kSelectorAll = 3, kSelectorPicked = 2;
} // namespace

// 1 when an entry of the given type passes the selector: its own type, or
// selector 0 for every type but 2.
FEN_FUNC(ReqTypeMatch) {
    FEN_CYCLES(5);
    if (r[0] == r[1]) {
        r[0] = 1;
    } else if (r[0] == 0 && r[1] != 2) {
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_RETURN_LR();
}

// Number of entries passing the selector (3: every type) and the two bounds.
FEN_FUNC(ReqCount) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[5] = r[0], r[6] = r[1], r[7] = r[2];
    r[8] = 0;
    r[9] = fen::Ld32(r, kCountTablePool);
    for (r[4] = 0; r[4] < kReqEntries; r[4]++) {
        FEN_CYCLES(4);
        const u32 e = r[9] + r[4] * kReqDefBytes;
        if (r[5] != kSelectorAll) {
            r[0] = r[5], r[1] = fen::Ld32(r, e + kReqType);
            FEN_CALL(ReqTypeMatch);
            FEN_CYCLES(2);
            if (r[0] != 1) continue;
        }
        FEN_CYCLES(6);
        if (fen::Ld8(r, e + kReqBound8) > r[6]) continue;
        if (S(fen::Ld32(r, e + kReqBound12)) > S(r[7])) continue;
        r[8]++;
    }
    r[0] = r[8];
    FEN_POP_RETURN(kR4ToR9);
}

// Fills a pick from entry i when it passes (selector 3 has no pass here);
// 1 when filled, else 0 and the pick is untouched.
FEN_FUNC(ReqPickFill) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = r[0], r[5] = fen::Sext16(r[1]), r[6] = r[3];
    r[7] = fen::InArg(r, f, 0);
    r[0] = r[2];
    r[1] = fen::Ld32(r, fen::Ld32(r, kFillTypePool) + r[5] * kReqDefBytes);
    FEN_CALL(ReqTypeMatch);
    FEN_CYCLES(8);
    if (r[0] != 1 || fen::Ld8(r, fen::Ld32(r, kFillBound8Pool) + r[5] * kReqDefBytes) > r[6] ||
        S(fen::Ld32(r, fen::Ld32(r, kFillBound12Pool) + r[5] * kReqDefBytes)) > S(r[7])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR11);
    }
    r[8] = fen::Ld32(r, kFillDefPool) + r[5] * kReqDefBytes;
    fen::St32(r, r[4] + kPickDef, r[8]);
    for (r[9] = 0; r[9] < kNeedsMax; r[9]++) {
        FEN_CYCLES(6);
        r[10] = fen::LdS16(r, r[8] + kReqNeeds + r[9] * kReqNeedBytes);
        if (r[10] == 0) break;
        if (r[10] == fen::Ld32(r, kFillSpecialPool)) {
            FEN_CYCLES(3);
            r[0] = fen::LdS16(r, r[8]);
            FEN_CALL(IdIn169To172);
            FEN_CYCLES(2);
            r[11] = r[0];
            FEN_CALL(GameRecCountMatching);
            FEN_CYCLES(3);
            fen::St16(r, r[4] + kPickHeldRecs + 2 * r[9], r[0]);
            r[0] = r[11];
            FEN_CALL(GameStoreCountMatching);
            FEN_CYCLES(2);
            fen::St16(r, r[4] + kPickHeldStore + 2 * r[9], r[0]);
        } else {
            FEN_CYCLES(2);
            r[0] = r[10];
            FEN_CALL(GameRecCountId);
            FEN_CYCLES(3);
            fen::St16(r, r[4] + kPickHeldRecs + 2 * r[9], r[0]);
            r[0] = r[10];
            FEN_CALL(GameStoreCountId);
            FEN_CYCLES(2);
            fen::St16(r, r[4] + kPickHeldStore + 2 * r[9], r[0]);
        }
    }
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kPickCount, r[9]);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR11);
}

// A new list block of the passing entries as picks, ordered by the game's id key
// with a selection sort (not stable).
FEN_FUNC(ReqListBuild) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0], r[6] = r[1], r[7] = r[2];
    r[0] = kListBytes, r[1] = kListHeap;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = r[5], r[1] = r[6], r[2] = r[7];
    FEN_CALL(ReqCount);
    FEN_CYCLES(3);
    r[8] = r[0];
    fen::St32(r, r[4] + kListCount, r[8]);
    if (r[8] == 0) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kListArray, 0);
        r[0] = r[4];
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR11);
    }
    FEN_CYCLES(4);
    r[0] = r[8] * kPickBytes, r[1] = kListHeap;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(4);
    r[9] = r[0];
    fen::St32(r, r[4] + kListArray, r[9]);
    r[1] = r[8] * kPickBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(2);
    r[10] = 0; // filled
    for (r[11] = 0; S(fen::Sext16(r[11])) < S(kReqEntries); r[11] = fen::Sext16(r[11] + 1)) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[7]);
        r[0] = r[9] + r[10] * kPickBytes, r[1] = r[11], r[2] = r[5], r[3] = r[6];
        FEN_CALL(ReqPickFill);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            r[10]++;
            if (r[10] == r[8]) break;
        }
    }
    // Selection sort: a later pick becomes the minimum only with a strictly smaller key.
    for (r[5] = 0; r[5] < r[8]; r[5]++) {
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, fen::Ld32(r, r[9] + r[5] * kPickBytes + kPickDef));
        FEN_CALL_NTH(GameStateVeneerH, 1);
        FEN_CYCLES(2);
        r[6] = r[0];       // min
        r[7] = 0xFFFFFFFF; // m
        for (r[10] = r[5] + 1; r[10] < r[8]; r[10]++) {
            FEN_CYCLES(4);
            r[0] = fen::LdS16(r, fen::Ld32(r, r[9] + r[10] * kPickBytes + kPickDef));
            FEN_CALL_NTH(GameStateVeneerH, 2);
            FEN_CYCLES(2);
            if (S(r[6]) > S(r[0])) {
                FEN_CYCLES(4);
                r[7] = r[10];
                r[0] = fen::LdS16(r, fen::Ld32(r, r[9] + r[10] * kPickBytes + kPickDef));
                FEN_CALL_NTH(GameStateVeneerH, 3);
                FEN_CYCLES(1);
                r[6] = r[0];
            }
        }
        if (r[7] != 0xFFFFFFFF) {
            for (u32 w = 0; w < kPickBytes; w += 4) {
                FEN_CYCLES(4);
                const u32 a = r[9] + r[5] * kPickBytes + w, b = r[9] + r[7] * kPickBytes + w;
                r[0] = fen::Ld32(r, a);
                fen::St32(r, a, fen::Ld32(r, b));
                fen::St32(r, b, r[0]);
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// As ReqListBuild, but selector 2 gives a one-pick list of the picked entry, or
// 0 (nothing allocated) when none is picked.
FEN_FUNC(ReqListBuildOrPicked) {
    FEN_CYCLES(5);
    if (r[0] != kSelectorPicked) FEN_TAIL(ReqListBuild);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[1], r[6] = r[2];
    r[7] = fen::LdS16(r, GameStateVia(r, kPickedStatePool) + gamestate::kReqPicked);
    if (r[7] == 0xFFFFFFFF) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    r[0] = kListBytes, r[1] = kListHeap;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(5);
    r[4] = r[0];
    fen::St32(r, r[4] + kListCount, 1);
    r[0] = kPickBytes, r[1] = kListHeap;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kListArray, r[0]);
    r[1] = kPickBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[6]);
    r[0] = fen::Ld32(r, r[4] + kListArray), r[1] = r[7], r[2] = kSelectorPicked, r[3] = r[5];
    FEN_CALL(ReqPickFill);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// 1 when the id counts as a holding: with `wide`, ids 169 to 172 too.
FEN_FUNC(HoldIdMatches) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[1] != 0) {
        FEN_CALL(IdIn169To172);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(HoldIdClassTest);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// 1 when the class routine behind the veneer gives 0 for the id, or 1 on asking again.
FEN_FUNC(HoldIdClassTest) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL_NTH(GameStateVeneerA, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    FEN_CALL_NTH(GameStateVeneerA, 2);
    FEN_CYCLES(2);
    r[0] = r[0] == 1 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Used records of the current array whose ids are holdings.
FEN_FUNC(GameRecCountMatching) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[5] = r[0];
    r[6] = 0;
    for (r[4] = 0; r[4] < gamestate::kArrayRecords; r[4]++) {
        FEN_CYCLES(6);
        r[7] = fen::Ld32(r, GameStateVia(r, kRecsStatePool) + gamestate::kCurrentArray) + r[4] * kGameRecBytes;
        if ((fen::Ld8(r, r[7] + kGameRecFlags) & kRecUsed) == 0) continue;
        r[0] = fen::LdS16(r, r[7] + kGameRecId), r[1] = r[5];
        FEN_CALL(HoldIdMatches);
        FEN_CYCLES(2);
        if (r[0] != 0) r[6]++;
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4ToR7);
}

// Used store slots whose ids are holdings.
FEN_FUNC(GameStoreCountMatching) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[5] = r[0];
    r[6] = 0;
    for (r[4] = 0; r[4] < gamestate::kStoreSlots; r[4]++) {
        FEN_CYCLES(6);
        r[0] = fen::LdS16(r, GameStateVia(r, kStoreStatePool) + gamestate::kStoreIds + 2 * r[4]);
        if (r[0] == 0) continue;
        r[1] = r[5];
        FEN_CALL(HoldIdMatches);
        FEN_CYCLES(2);
        if (r[0] != 0) r[6]++;
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4ToR7);
}

// Frees the list block held in word pp (and its array when there is one); pp = 0.
FEN_FUNC(ListBlockFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4]);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[5] + kListArray);
    if (r[0] != 0) FEN_CALL_NTH(MemFree, 1);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_NTH(MemFree, 2);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Frees the list block held in word pp and its array, even an empty one's 0; pp = 0.
FEN_FUNC(ListBlockFreeA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4]);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[5] + kListArray);
    FEN_CALL_NTH(MemFree, 1);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_NTH(MemFree, 2);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4 | kR5);
}
FEN_ALSO_AT(ListBlockFreeA, 0x020125CC, kMainProgram, 0);
