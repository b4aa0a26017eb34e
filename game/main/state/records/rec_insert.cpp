// Putting a record into the current GameRec array and changing records where
// they stand: decrements, flag changes, owner rewrites and remaps.
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using namespace gamestate;
using fen::s32;
using fen::u32;
constexpr u32 kMaskUsed = 0x01, kMaskUsedApartMark = 0x0B;
constexpr u32 kRemapStatePool = 0x0200FA64; // GameRecsRemapByte1In's own word for the state cell
inline u32 CurrentArray(u32* r) { return fen::Ld32(r, GameStateVia(r, kGameStatePool) + kCurrentArray); }
inline void CopyRec(u32* r, u32 dst, u32 src) {
    fen::St16(r, dst + 0, fen::Ld16(r, src + 0));
    fen::St16(r, dst + 2, fen::Ld16(r, src + 2));
    fen::St16(r, dst + 4, fen::Ld16(r, src + 4));
}
} // namespace

// Decrements the value of the first used record equal to rec.
FEN_FUNC(GameRecDecrementMatch) {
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
        if (r[0] == 0) continue;
        FEN_CYCLES(3);
        fen::St16(r, r[6] + kGameRecValue, fen::Ld16(r, r[6] + kGameRecValue) - 1);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Inserts a record built from a pair, unowned.
FEN_FUNC(GameRecAddPair) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(GameRecFromPair);
    FEN_CYCLES(2);
    r[0] = r[fen::SP], r[1] = 0;
    FEN_CALL(GameRecInsert);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Forwards (a, 0) to the routine its pool word names.
FEN_FUNC(GameStateVeneerD) {
    FEN_CYCLES(3);
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, 0x0200F880));
}

// Copies src with the given owner into the first free record below the
// capacity and marks the id as seen: 1, or 0 when no such record is free.
FEN_FUNC(GameRecInsert) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(2);
    r[7] = r[0];
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[7]); r[6]++) {
        FEN_CYCLES(5);
        r[0] = CurrentArray(r) + r[6] * kGameRecBytes;
        if (fen::Ld8(r, r[0] + kGameRecFlags) & kRecUsed) continue;
        FEN_CYCLES(8);
        CopyRec(r, r[0], r[4]);
        fen::St8(r, r[0] + kGameRecOwner, r[5]);
        FEN_CALL(ProgressMarkId);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Drops the creation mark of all 50 records, used or not.
FEN_FUNC(GameRecsClearBit3) {
    FEN_CYCLES(5);
    r[2] = CurrentArray(r);
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(5);
        r[3] = r[2] + r[1] * kGameRecBytes;
        fen::St8(r, r[3] + kGameRecFlags, fen::Ld8(r, r[3] + kGameRecFlags) & ~kRecMark);
    }
    FEN_RETURN_LR();
}

// New owners for the owned used records of the current array, from a 256-byte map.
FEN_FUNC(GameRecsRemapByte1) {
    FEN_CYCLES(5);
    r[2] = CurrentArray(r);
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(6);
        r[3] = r[2] + r[1] * kGameRecBytes;
        r[12] = fen::Ld8(r, r[3] + kGameRecOwner);
        if ((fen::Ld8(r, r[3] + kGameRecFlags) & kRecUsed) && r[12] != 0)
            fen::St8(r, r[3] + kGameRecOwner, fen::Ld8(r, r[0] + r[12]));
    }
    FEN_RETURN_LR();
}

// The same on array a, whichever array is current.
FEN_FUNC(GameRecsRemapByte1In) {
    FEN_CYCLES(6);
    r[2] = GameStateVia(r, kRemapStatePool) + r[1] * kArrayBytes;
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(6);
        r[3] = r[2] + r[1] * kGameRecBytes;
        r[12] = fen::Ld8(r, r[3] + kGameRecOwner);
        if ((fen::Ld8(r, r[3] + kGameRecFlags) & kRecUsed) && r[12] != 0)
            fen::St8(r, r[3] + kGameRecOwner, fen::Ld8(r, r[0] + r[12]));
    }
    FEN_RETURN_LR();
}

// Overwrites the first used record with src's owner by src.
FEN_FUNC(GameRecReplaceByByte1) {
    FEN_CYCLES(6);
    r[2] = CurrentArray(r);
    r[3] = fen::Ld8(r, r[0] + kGameRecOwner);
    for (r[1] = 0; r[1] < kArrayRecords; r[1]++) {
        FEN_CYCLES(6);
        r[12] = r[2] + r[1] * kGameRecBytes;
        if (!(fen::Ld8(r, r[12] + kGameRecFlags) & kRecUsed) || fen::Ld8(r, r[12] + kGameRecOwner) != r[3]) continue;
        FEN_CYCLES(7);
        CopyRec(r, r[12], r[0]);
        r[0] = 1;
        FEN_RETURN_LR();
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Sets flag bits on every used record owned by k (k = 0 does nothing).
FEN_FUNC(GameRecsSetFlagsByte1) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    r[3] = CurrentArray(r);
    for (r[2] = 0; r[2] < kArrayRecords; r[2]++) {
        FEN_CYCLES(6);
        r[12] = r[3] + r[2] * kGameRecBytes;
        if ((fen::Ld8(r, r[12] + kGameRecFlags) & kRecUsed) && fen::Ld8(r, r[12] + kGameRecOwner) == r[0])
            fen::St8(r, r[12] + kGameRecFlags, fen::Ld8(r, r[12] + kGameRecFlags) | r[1]);
    }
    FEN_RETURN_LR();
}

// The first used record equal to rec in bit 0, owner, value and id loses its
// owner and takes rec's flags.
FEN_FUNC(GameRecMatchClearByte1) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(5);
        r[6] = CurrentArray(r) + r[5] * kGameRecBytes;
        if (!(fen::Ld8(r, r[6] + kGameRecFlags) & kRecUsed)) continue;
        r[0] = r[6], r[1] = r[4], r[2] = kMaskUsed;
        FEN_CALL(GameRecEqual);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kGameRecOwner, 0);
        fen::St8(r, r[6] + kGameRecFlags, fen::Ld8(r, r[4] + kGameRecFlags));
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Gives record n and another record owner b; record n takes the other's flags
// (so with itself as the other it only loses the second mark).
FEN_FUNC(GameRecSetByte1) {
    FEN_CYCLES(10);
    r[0] = CurrentArray(r) + fen::Sext16(r[0]) * kGameRecBytes;
    fen::St8(r, r[0] + kGameRecFlags, fen::Ld8(r, r[0] + kGameRecFlags) & ~kRecMark2);
    fen::St8(r, r[1] + kGameRecOwner, r[2]);
    fen::St8(r, r[0] + kGameRecOwner, r[2]);
    fen::St8(r, r[0] + kGameRecFlags, fen::Ld8(r, r[1] + kGameRecFlags));
    FEN_RETURN_LR();
}
