// The three GameRec arrays: clearing them, selecting the current one, its slot
// word, how many of its records may be used, and record addresses.
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using namespace gamestate;
using fen::s32;
using fen::u32;
constexpr u32 kCapacityUnset = 0xFFFFFFFF; // game variable 0x49 before it is chosen
constexpr u32 kCapacityQuery = 2;
} // namespace

// A fresh game: all 150 records and the three slot words cleared, array 0 current.
FEN_FUNC(GameRecsInitAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[4] = 0; r[4] < 3; r[4]++) {
        for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
            FEN_CYCLES(5);
            r[0] = GameStateVia(r, kGameStatePool) + kArrays + r[4] * kArrayBytes + r[5] * kGameRecBytes;
            FEN_CALL(GameRecClear);
        }
        FEN_CYCLES(5);
        r[6] = GameStateVia(r, kGameStatePool);
        fen::St32(r, r[6] + kSlotWords + 4 * r[4], 0);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(GameRecsSelect);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears array 1 and its slot word; the selection stays.
FEN_FUNC(GameRecsClearArray1) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kArrayRecords; r[4]++) {
        FEN_CYCLES(5);
        r[0] = GameStateVia(r, kGameStatePool) + kArrayBytes + r[4] * kGameRecBytes;
        FEN_CALL(GameRecClear);
    }
    FEN_CYCLES(4);
    fen::St32(r, GameStateVia(r, kGameStatePool) + kSlotWords + 4, 0);
    FEN_POP_RETURN(kR4);
}

// Clears array 2 and its slot word; the selection stays.
FEN_FUNC(GameRecsClearArray2) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kArrayRecords; r[4]++) {
        FEN_CYCLES(5);
        r[0] = GameStateVia(r, kGameStatePool) + 2 * kArrayBytes + r[4] * kGameRecBytes;
        FEN_CALL(GameRecClear);
    }
    FEN_CYCLES(4);
    fen::St32(r, GameStateVia(r, kGameStatePool) + kSlotWords + 8, 0);
    FEN_POP_RETURN(kR4);
}

// Makes array n current (n is not checked).
FEN_FUNC(GameRecsSelect) {
    FEN_CYCLES(7);
    r[1] = GameStateVia(r, kGameStatePool);
    fen::St8(r, r[1] + kCurrentIndex, r[0]);
    fen::St32(r, r[1] + kCurrentArray, r[1] + r[0] * kArrayBytes);
    FEN_RETURN_LR();
}

// The current array's slot word.
FEN_FUNC(GameSlotWordGet) {
    FEN_CYCLES(7);
    r[1] = GameStateVia(r, kGameStatePool);
    r[0] = fen::Ld32(r, r[1] + kSlotWords + 4 * fen::Ld8(r, r[1] + kCurrentIndex));
    FEN_RETURN_LR();
}

// Stores the current slot word kept within 0 and the pool maximum.
FEN_FUNC(GameSlotWordSet) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, 0x0200ED50);
    if (S(r[0]) > S(r[1]))
        r[0] = r[1];
    else if (S(r[0]) < 0)
        r[0] = 0;
    r[2] = GameStateVia(r, kGameStatePool);
    fen::St32(r, r[2] + kSlotWords + 4 * fen::Ld8(r, r[2] + kCurrentIndex), r[0]);
    FEN_RETURN_LR();
}

// Hands x plus the current slot word on to the routine its pool word names.
FEN_FUNC(GameSlotWordCall) {
    FEN_CYCLES(8);
    r[12] = GameStateVia(r, kGameStatePool);
    r[12] = fen::Ld32(r, r[12] + kSlotWords + 4 * fen::Ld8(r, r[12] + kCurrentIndex));
    r[0] += r[12];
    FEN_JUMP(fen::Ld32(r, 0x0200ED80));
}

// How many records of the current array may be used: by game variable 0x49
// once it is set, else by the derived tier when the capacity query allows any.
FEN_FUNC(GameRecCapacity) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GameVar49Get);
    FEN_CYCLES(2);
    if (r[0] != kCapacityUnset) {
        FEN_CALL(SelWordTableB);
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(2);
    r[0] = kCapacityQuery;
    FEN_CALL(GameVarQuery8);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(0);
    FEN_CALL(GameVarDerived49);
    FEN_CALL(SelWordTableA);
    FEN_POP_RETURN(0);
}

// Whether the last usable record is taken (the array stays packed). With no
// usable record at all the array counts as full.
FEN_FUNC(GameRecsFull) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(8);
    if (S(r[0]) <= 0) {
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    r[1] = fen::Ld32(r, GameStateVia(r, kGameStatePool) + kCurrentArray);
    r[0] = fen::Ld8(r, r[1] + kGameRecBytes * (r[0] - 1) + kGameRecFlags) & kRecUsed;
    FEN_POP_RETURN(0);
}

// The address of record n of the current array; 0 for a negative n.
FEN_FUNC(GameRecAt) {
    FEN_CYCLES(6);
    if (S(r[0]) < 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[1] = fen::Ld32(r, GameStateVia(r, kGameStatePool) + kCurrentArray);
    r[0] = r[1] + r[0] * kGameRecBytes;
    FEN_RETURN_LR();
}

// Hands the current array and its length on to the routine its pool word names.
FEN_FUNC(GameRecsCall) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, GameStateVia(r, kGameStatePool) + kCurrentArray);
    r[1] = kArrayRecords;
    FEN_JUMP(fen::Ld32(r, 0x0200F38C));
}

// Clears the 50 records of the current array; the slot words stay.
FEN_FUNC(GameRecsClearCur) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kArrayRecords; r[4]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, GameStateVia(r, kGameStatePool) + kCurrentArray) + r[4] * kGameRecBytes;
        FEN_CALL(GameRecClear);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}
