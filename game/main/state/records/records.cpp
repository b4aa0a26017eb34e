// GameRec records: clearing, building from an id or a pair, comparing, finding
// an id in the current array or the store, and keeping a list packed and
// normalised (stacks merged up to 99, ordered by the id's sort key).
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using namespace gamestate;
using fen::u32;
constexpr u32 kClassOne = 6;         // value 1
constexpr u32 kClassGivenFirst = 12; // 12 to 14 take a given value
constexpr u32 kClassPairKept = 187;  // keeps a pair's value too
constexpr u32 kFoundInStore = 0x8000;

} // namespace

// Fills a record for an id: a random count for stacking ids, 1 or a given value
// for some classes, an optional creation mark.
FEN_FUNC(GameRecInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    if (r[5] == 0) {
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kGameRecFlags, 0);
        fen::St16(r, r[4] + kGameRecId, 0);
        fen::St16(r, r[4] + kGameRecValue, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kGameRecFlags, kRecUsed);
    fen::St16(r, r[4] + kGameRecId, r[5]);
    fen::St8(r, r[4] + kGameRecOwner, 0);
    r[0] = r[5];
    FEN_CALL(Rec16IsClass0or1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5], r[1] = 0;
        FEN_CALL_NTH(Rec16Byte10Cur, 1);
        FEN_CYCLES(3);
        r[6] = r[0];
        r[0] = r[5], r[1] = 1;
        FEN_CALL_NTH(Rec16Byte10Cur, 2);
        FEN_CYCLES(2);
        r[1] = r[0], r[0] = r[6];
        FEN_CALL(Rand16Between);
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kGameRecValue, r[0]);
    } else {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(Rec16Byte4Cur);
        FEN_CYCLES(5);
        if (r[0] == kClassOne)
            r[0] = 1;
        else if (((r[0] - kClassGivenFirst) & 0xFF) <= 2)
            r[0] = r[6];
        else
            r[0] = 0;
        fen::St16(r, r[4] + kGameRecValue, r[0]);
    }
    FEN_CYCLES(3);
    if (r[7] != 0) fen::St8(r, r[4] + kGameRecFlags, fen::Ld8(r, r[4] + kGameRecFlags) | kRecMark);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// A pair for an id with the id's default value (no given value here).
FEN_FUNC(GamePairFor) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    fen::St16(r, r[4] + kPairId, r[5]);
    if (r[5] == 0) {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kPairValue, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(Rec16IsClass0or1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5], r[1] = 0;
        FEN_CALL_NTH(Rec16Byte10Cur, 1);
        FEN_CYCLES(3);
        r[6] = r[0];
        r[0] = r[5], r[1] = 1;
        FEN_CALL_NTH(Rec16Byte10Cur, 2);
        FEN_CYCLES(2);
        r[1] = r[0], r[0] = r[6];
        FEN_CALL(Rand16Between);
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kPairValue, r[0]);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kPairValue, r[0] == kClassOne ? 1 : 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A record from a pair: the pair's value is kept only for classes that carry one.
FEN_FUNC(GameRecFromPair) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[6] = fen::LdS16(r, r[5] + kPairId);
    if (r[6] == 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(GameRecClear);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kGameRecFlags, kRecUsed);
    fen::St16(r, r[4] + kGameRecId, r[6]);
    fen::St8(r, r[4] + kGameRecOwner, 0);
    r[0] = r[6];
    FEN_CALL(Rec16IsClass0or1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kGameRecValue, fen::Ld16(r, r[5] + kPairValue));
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(4);
    r[1] = r[0] - kClassOne;
    bool keep = false;
    if (r[1] < 9) {
        switch (r[1]) { // classes 6 to 14
        case 0:
        case 6:
        case 7:
        case 8: keep = true; break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: keep = false; break;
        default: FEN_BAD_JUMP(r[1]);
        }
    } else {
        keep = r[0] == kClassPairKept;
    }
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kGameRecValue, keep ? fen::Ld16(r, r[5] + kPairValue) : 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The compact form of a used record; a free record gives the empty pair.
FEN_FUNC(GameRecToPair) {
    FEN_CYCLES(4);
    r[2] = fen::Ld8(r, r[1] + kGameRecFlags);
    if (r[2] & kRecUsed) {
        FEN_CYCLES(5);
        fen::St16(r, r[0] + kPairId, fen::Ld16(r, r[1] + kGameRecId));
        fen::St16(r, r[0] + kPairValue, fen::Ld16(r, r[1] + kGameRecValue));
    } else {
        FEN_CYCLES(4);
        r[1] = 0;
        fen::St16(r, r[0] + kPairId, 0);
        fen::St16(r, r[0] + kPairValue, 0);
    }
    FEN_RETURN_LR();
}

// An all-zero record: free, unowned.
FEN_FUNC(GameRecClear) {
    FEN_CYCLES(6);
    r[1] = 0;
    fen::St16(r, r[0] + kGameRecId, r[1]);
    fen::St16(r, r[0] + kGameRecValue, r[1]);
    fen::St8(r, r[0] + kGameRecFlags, r[1]);
    fen::St8(r, r[0] + kGameRecOwner, r[1]);
    FEN_RETURN_LR();
}

// Two records are equal when the masked flags, owner, value and id all agree.
FEN_FUNC(GameRecEqual) {
    FEN_CYCLES(6);
    r[3] = fen::Ld8(r, r[0] + kGameRecFlags) & r[2];
    r[12] = fen::Ld8(r, r[1] + kGameRecFlags) & r[2];
    if (r[3] != r[12]) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0] + kGameRecOwner) != fen::Ld8(r, r[1] + kGameRecOwner)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[0] + kGameRecValue) != fen::Ld16(r, r[1] + kGameRecValue)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[0] + kGameRecId) == fen::LdS16(r, r[1] + kGameRecId) ? 1 : 0;
    FEN_RETURN_LR();
}

// Drops the owner and both marks.
FEN_FUNC(GameRecClearMarks) {
    FEN_CYCLES(6);
    r[1] = 0;
    fen::St8(r, r[0] + kGameRecOwner, r[1]);
    r[1] = fen::Ld8(r, r[0] + kGameRecFlags) & ~(kRecMark | kRecMark2);
    fen::St8(r, r[0] + kGameRecFlags, r[1]);
    FEN_RETURN_LR();
}

// Where an id is held: its index in the current array, 0x8000 + its store slot,
// or -1.
FEN_FUNC(GameFindId) {
    FEN_CYCLES(5);
    r[3] = GameStateVia(r, 0x0200D30C);
    r[2] = fen::Ld32(r, r[3] + kCurrentArray);
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(6);
        r[12] = r[2] + r[1] * kGameRecBytes;
        if ((fen::Ld8(r, r[12] + kGameRecFlags) & kRecUsed) && fen::LdS16(r, r[12] + kGameRecId) == r[0]) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    for (r[1] = 0; r[1] < kStoreSlots; r[1]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, r[3] + kStoreIds + 2 * r[1]) == r[0]) {
            r[0] = kFoundInStore + r[1];
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = 0xFFFFFFFF;
    FEN_RETURN_LR();
}

// Order-keeping compaction: used records to the front, the rest cleared.
FEN_FUNC(GameRecsPack) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0], r[5] = r[1];
    for (r[6] = 0;; r[6]++) {
        FEN_CYCLES(4);
        if (static_cast<fen::s32>(r[6]) >= static_cast<fen::s32>(r[5])) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        if (!(fen::Ld8(r, r[4] + r[6] * kGameRecBytes + kGameRecFlags) & kRecUsed)) break;
    }
    FEN_CYCLES(2);
    r[7] = r[4] + r[6] * kGameRecBytes; // write position; r6 counts the kept records
    for (r[1] = r[6] + 1; static_cast<fen::s32>(r[1]) < static_cast<fen::s32>(r[5]); r[1]++) {
        FEN_CYCLES(5);
        r[2] = r[4] + r[1] * kGameRecBytes;
        if (fen::Ld8(r, r[2] + kGameRecFlags) & kRecUsed) {
            FEN_CYCLES(8);
            fen::St16(r, r[7] + 0, fen::Ld16(r, r[2] + 0));
            fen::St16(r, r[7] + 2, fen::Ld16(r, r[2] + 2));
            fen::St16(r, r[7] + 4, fen::Ld16(r, r[2] + 4));
            r[7] += kGameRecBytes;
            r[6]++;
        }
    }
    for (; static_cast<fen::s32>(r[6]) < static_cast<fen::s32>(r[5]); r[6]++) {
        FEN_CYCLES(3);
        r[0] = r[7];
        FEN_CALL(GameRecClear);
        r[7] += kGameRecBytes;
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Merges stacks of one id up to 99, packs, orders by sort key (selection sort,
// earlier record first among equal keys) and packs again.
FEN_FUNC(GameRecListNormalize) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0], r[5] = r[1];
    for (r[6] = 0; static_cast<fen::s32>(r[6]) < static_cast<fen::s32>(r[5]); r[6]++) {
        FEN_CYCLES(5);
        r[7] = r[4] + r[6] * kGameRecBytes; // A
        if (!(fen::Ld8(r, r[7] + kGameRecFlags) & kRecUsed)) continue;
        r[0] = fen::LdS16(r, r[7] + kGameRecId);
        FEN_CALL(Rec16IsClass0or1);
        FEN_CYCLES(5);
        if (r[0] == 0 || fen::Ld8(r, r[7] + kGameRecOwner) != 0 || (fen::Ld8(r, r[7] + kGameRecFlags) & kRecApart))
            continue;
        for (r[8] = r[6] + 1; static_cast<fen::s32>(r[8]) < static_cast<fen::s32>(r[5]); r[8]++) {
            FEN_CYCLES(6);
            if (fen::Ld16(r, r[7] + kGameRecValue) == kStackLimit) break;
            r[9] = r[4] + r[8] * kGameRecBytes; // B
            r[0] = fen::Ld8(r, r[9] + kGameRecFlags);
            if (!(r[0] & kRecUsed) || fen::Ld8(r, r[9] + kGameRecOwner) != 0 || (r[0] & kRecApart) ||
                fen::LdS16(r, r[9] + kGameRecId) != fen::LdS16(r, r[7] + kGameRecId))
                continue;
            FEN_CYCLES(10);
            fen::St16(r, r[7] + kGameRecValue,
                      fen::Ld16(r, r[7] + kGameRecValue) + fen::Ld16(r, r[9] + kGameRecValue));
            r[1] = fen::Ld8(r, r[7] + kGameRecFlags);
            r[2] = fen::Ld8(r, r[9] + kGameRecFlags);
            if (!((r[1] & kRecMark) && (r[2] & kRecMark))) {
                fen::St8(r, r[7] + kGameRecFlags, r[1] & ~kRecMark);
                fen::St8(r, r[9] + kGameRecFlags, r[2] & ~kRecMark);
            }
            r[10] = fen::Ld16(r, r[7] + kGameRecValue);
            if (r[10] > kStackLimit) {
                FEN_CYCLES(4);
                fen::St16(r, r[9] + kGameRecValue, r[10] - kStackLimit);
                fen::St16(r, r[7] + kGameRecValue, kStackLimit);
            } else {
                FEN_CYCLES(2);
                r[0] = r[9];
                FEN_CALL(GameRecClear);
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4], r[1] = r[5];
    FEN_CALL_NTH(GameRecsPack, 1);
    for (r[6] = 0; static_cast<fen::s32>(r[6]) < static_cast<fen::s32>(r[5]); r[6]++) {
        FEN_CYCLES(5);
        r[7] = r[4] + r[6] * kGameRecBytes;
        if (!(fen::Ld8(r, r[7] + kGameRecFlags) & kRecUsed)) continue;
        r[0] = fen::LdS16(r, r[7] + kGameRecId);
        FEN_CALL_NTH(GameIdSortKey, 1);
        FEN_CYCLES(3);
        r[9] = r[0];        // smallest key so far
        r[10] = 0xFFFFFFFF; // its record, none yet
        for (r[8] = r[6] + 1; static_cast<fen::s32>(r[8]) < static_cast<fen::s32>(r[5]); r[8]++) {
            FEN_CYCLES(5);
            r[0] = r[4] + r[8] * kGameRecBytes;
            if (!(fen::Ld8(r, r[0] + kGameRecFlags) & kRecUsed)) continue;
            r[0] = fen::LdS16(r, r[0] + kGameRecId);
            FEN_CALL_NTH(GameIdSortKey, 2);
            FEN_CYCLES(3);
            if (static_cast<fen::s32>(r[0]) < static_cast<fen::s32>(r[9])) r[9] = r[0], r[10] = r[8];
        }
        FEN_CYCLES(2);
        if (r[10] != 0xFFFFFFFF) {
            FEN_CYCLES(14);
            r[1] = r[4] + r[10] * kGameRecBytes;
            for (u32 h = 0; h < kGameRecBytes; h += 2) {
                r[2] = fen::Ld16(r, r[7] + h);
                r[3] = fen::Ld16(r, r[1] + h);
                fen::St16(r, r[7] + h, r[3]);
                fen::St16(r, r[1] + h, r[2]);
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4], r[1] = r[5];
    FEN_CALL_NTH(GameRecsPack, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
