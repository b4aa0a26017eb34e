// Read-only questions about the current GameRec array: counts, sums, tests,
// searches by index, and a copy of one record.
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using namespace gamestate;
using fen::s32;
using fen::u32;
constexpr u32 kMaskUsed = 0x01, kMaskUsedApartMark = 0x0B;
constexpr u32 kNotFound = 0xFFFFFFFF;
inline u32 CurrentArray(u32* r) { return fen::Ld32(r, GameStateVia(r, kGameStatePool) + kCurrentArray); }
} // namespace

// Number of used records.
FEN_FUNC(GameRecCountUsed) {
    FEN_CYCLES(5);
    r[2] = CurrentArray(r);
    r[0] = 0;
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[2] + r[1] * kGameRecBytes + kGameRecFlags) & kRecUsed) r[0]++;
    }
    FEN_RETURN_LR();
}

// Number of records of an id, used or not.
FEN_FUNC(GameRecCountId) {
    FEN_CYCLES(5);
    r[2] = CurrentArray(r);
    r[3] = 0;
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, r[2] + r[1] * kGameRecBytes + kGameRecId) == r[0]) r[3]++;
    }
    r[0] = r[3];
    FEN_RETURN_LR();
}

// How many of an id the array holds: counts for stacking ids, one per record else.
FEN_FUNC(GameRecSumId) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[6] = 0;
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(6);
        r[7] = CurrentArray(r) + r[5] * kGameRecBytes;
        if (fen::LdS16(r, r[7] + kGameRecId) != r[4]) continue;
        r[0] = r[4];
        FEN_CALL(Rec16IsClass0or1);
        FEN_CYCLES(3);
        r[6] += r[0] != 0 ? fen::Ld16(r, r[7] + kGameRecValue) : 1;
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Whether any record, used or not, has the id.
FEN_FUNC(GameRecHasId) {
    FEN_CYCLES(5);
    r[2] = CurrentArray(r);
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, r[2] + r[1] * kGameRecBytes + kGameRecId) == r[0]) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Whether a record of the id carries any of the flag bits.
FEN_FUNC(GameRecHasIdFlags) {
    FEN_CYCLES(5);
    r[3] = CurrentArray(r);
    for (r[2] = 0; r[2] < kArrayRecords; r[2]++) {
        FEN_CYCLES(6);
        r[12] = r[3] + r[2] * kGameRecBytes;
        if (fen::LdS16(r, r[12] + kGameRecId) == r[0] && (fen::Ld8(r, r[12] + kGameRecFlags) & r[1])) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Whether a record whose id the class veneer answers 12 to 14 holds value x.
FEN_FUNC(GameRecHasValue12to14) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(5);
        r[6] = CurrentArray(r) + r[5] * kGameRecBytes;
        r[0] = fen::LdS16(r, r[6] + kGameRecId);
        FEN_CALL(GameStateVeneerA);
        FEN_CYCLES(5);
        if (((r[0] - 12) & 0xFF) <= 2 && fen::Ld16(r, r[6] + kGameRecValue) == r[4]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Whether an unowned used record other than (unequal to) rec exists.
FEN_FUNC(GameRecHasOtherFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(6);
        r[6] = CurrentArray(r) + r[5] * kGameRecBytes;
        if (!(fen::Ld8(r, r[6] + kGameRecFlags) & kRecUsed) || fen::Ld8(r, r[6] + kGameRecOwner) != 0) continue;
        r[0] = r[6], r[1] = r[4], r[2] = kMaskUsed;
        FEN_CALL(GameRecEqual);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Whether a used record of id 173 or 174 lacks the creation mark.
FEN_FUNC(GameRecHas173Unmarked) {
    FEN_CYCLES(5);
    r[2] = CurrentArray(r);
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(7);
        r[3] = r[2] + r[1] * kGameRecBytes;
        r[0] = fen::Ld8(r, r[3] + kGameRecFlags);
        if ((r[0] & kRecUsed) && ((fen::LdS16(r, r[3] + kGameRecId) - 173) & 0xFFFF) < 2 && !(r[0] & kRecMark)) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Whether a used record holds an id other than 0, 178, 183 and 187.
FEN_FUNC(GameRecHasIdNotIn178Set) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kArrayRecords; r[4]++) {
        FEN_CYCLES(5);
        r[5] = CurrentArray(r) + r[4] * kGameRecBytes;
        if (!(fen::Ld8(r, r[5] + kGameRecFlags) & kRecUsed)) continue;
        r[0] = fen::LdS16(r, r[5] + kGameRecId);
        FEN_CALL(IdNotIn178_183_187);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// The index of the record at an address, or -1.
FEN_FUNC(GameRecIndexOf) {
    FEN_CYCLES(5);
    r[2] = CurrentArray(r);
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(4);
        if (r[2] + r[1] * kGameRecBytes == r[0]) {
            r[0] = fen::Sext16(r[1]);
            FEN_RETURN_LR();
        }
    }
    r[0] = kNotFound;
    FEN_RETURN_LR();
}

// The index of the first used record equal to rec in bits 0, 1 and 3, owner,
// value and id, or -1.
FEN_FUNC(GameRecFindEqual) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(5);
        r[6] = CurrentArray(r) + r[5] * kGameRecBytes;
        if (!(fen::Ld8(r, r[6] + kGameRecFlags) & kRecUsed)) continue;
        r[0] = r[6], r[1] = r[4], r[2] = kMaskUsedApartMark;
        FEN_CALL(GameRecEqual);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::Sext16(r[5]);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = kNotFound;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The index of the first used record with the second mark, or -1.
FEN_FUNC(GameRecFindBit4) {
    FEN_CYCLES(5);
    r[2] = CurrentArray(r);
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld8(r, r[2] + r[1] * kGameRecBytes + kGameRecFlags);
        if ((r[0] & kRecUsed) && (r[0] & kRecMark2)) {
            r[0] = fen::Sext16(r[1]);
            FEN_RETURN_LR();
        }
    }
    r[0] = kNotFound;
    FEN_RETURN_LR();
}

// The index of a record of the id, an unowned one first, or -1 (always for id 0).
FEN_FUNC(GameRecFindId) {
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = kNotFound;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[2] = CurrentArray(r);
    r[3] = kNotFound;
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(5);
        r[12] = r[2] + r[1] * kGameRecBytes;
        if (fen::LdS16(r, r[12] + kGameRecId) != r[0]) continue;
        if (fen::Ld8(r, r[12] + kGameRecOwner) == 0) {
            r[0] = fen::Sext16(r[1]);
            FEN_RETURN_LR();
        }
        if (r[3] == kNotFound) r[3] = r[1];
    }
    r[0] = fen::Sext16(r[3]);
    FEN_RETURN_LR();
}

// Copies record n out when it is used (1); clears out otherwise (0).
FEN_FUNC(GameRecCopyOut) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[2] = CurrentArray(r) + fen::Sext16(r[0]) * kGameRecBytes;
    if (fen::Ld8(r, r[2] + kGameRecFlags) & kRecUsed) {
        FEN_CYCLES(8);
        fen::St16(r, r[4] + 0, fen::Ld16(r, r[2] + 0));
        fen::St16(r, r[4] + 2, fen::Ld16(r, r[2] + 2));
        fen::St16(r, r[4] + 4, fen::Ld16(r, r[2] + 4));
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(GameRecClear);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Number of used records with the creation mark.
FEN_FUNC(GameRecsCountBit3) {
    FEN_CYCLES(5);
    r[2] = CurrentArray(r);
    r[0] = 0;
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(5);
        r[3] = fen::Ld8(r, r[2] + r[1] * kGameRecBytes + kGameRecFlags);
        if ((r[3] & kRecUsed) && (r[3] & kRecMark)) r[0] = fen::Sext16(r[0] + 1);
    }
    FEN_RETURN_LR();
}
