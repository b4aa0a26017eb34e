// The two pick sets of the game state (an 8-entry and a 4-entry block each, one
// set active) and the counters that follow them.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kWord5024MaxPool = 0x02010750, kWord5024AddTargetPool = 0x02010778;
constexpr u32 kPairSize = 4, kBlock8Pairs = 8, kBlock4Pairs = 4;

void ClearPairs(u32* r, u32 block, u32 n) {
    for (u32 i = 0; i < n; i++) {
        FEN_CYCLES(3);
        fen::St16(r, block + i * kPairSize + 0, 0);
        fen::St16(r, block + i * kPairSize + 2, 0);
    }
}
} // namespace

// Empties both pick sets and zeroes the counters; the active set stays selected.
FEN_FUNC(GamePicksInit) {
    FEN_CYCLES(4);
    r[0] = GameStateAddress(r);
    ClearPairs(r, r[0] + kPick8Blocks, kBlock8Pairs);
    ClearPairs(r, r[0] + (kPick8Blocks + kPick8SetBytes), kBlock8Pairs);
    ClearPairs(r, r[0] + kPick4Blocks, kBlock4Pairs);
    ClearPairs(r, r[0] + (kPick4Blocks + kPick4SetBytes), kBlock4Pairs);
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kCounterWord, 0);
    fen::St16(r, r[0] + kCounterHalfA, 0);
    fen::St16(r, r[0] + kCounterHalfB, 0);
    fen::St16(r, r[0] + kCounterHalfC, 0);
    FEN_RETURN_LR();
}

// Empties pick set 1.
FEN_FUNC(GamePicksClearSet1) {
    FEN_CYCLES(4);
    r[0] = GameStateAddress(r);
    ClearPairs(r, r[0] + (kPick8Blocks + kPick8SetBytes), kBlock8Pairs);
    ClearPairs(r, r[0] + (kPick4Blocks + kPick4SetBytes), kBlock4Pairs);
    FEN_RETURN_LR();
}

// Makes set 0 or 1 the active one.
FEN_FUNC(GamePickSetSelect) {
    FEN_CYCLES(9);
    r[1] = GameStateAddress(r);
    fen::St8(r, r[1] + kPickSet, r[0]);
    fen::St32(r, r[1] + kPick8Active, r[1] + kPick8Blocks + fen::Lsl(r[0], 5));
    fen::St32(r, r[1] + kPick4Active, r[1] + kPick4Blocks + fen::Lsl(r[0], 4));
    FEN_RETURN_LR();
}

FEN_FUNC(GameWord5024Get) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, GameStateAddress(r) + kCounterWord);
    FEN_RETURN_LR();
}

// Stores the counter kept between 0 and the game's maximum.
FEN_FUNC(GameWord5024Set) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kWord5024MaxPool);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[1]))
        r[0] = r[1];
    else if (static_cast<s32>(r[0]) < 0)
        r[0] = 0;
    fen::St32(r, GameStateAddress(r) + kCounterWord, r[0]);
    FEN_RETURN_LR();
}

// Hands counter + d to the routine that stores it.
FEN_FUNC(GameWord5024Add) {
    FEN_CYCLES(6);
    r[0] = r[0] + fen::Ld32(r, GameStateAddress(r) + kCounterWord);
    FEN_JUMP(fen::Ld32(r, kWord5024AddTargetPool));
}

FEN_FUNC(GameHalf5028Get) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, GameStateAddress(r) + kCounterHalfA);
    FEN_RETURN_LR();
}

FEN_FUNC(GameHalf5028Set) {
    FEN_CYCLES(4);
    fen::St16(r, GameStateAddress(r) + kCounterHalfA, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(GameHalf5030Get) {
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, GameStateAddress(r) + kCounterHalfB);
    FEN_RETURN_LR();
}

FEN_FUNC(GameHalf5030Set) {
    FEN_CYCLES(4);
    fen::St16(r, GameStateAddress(r) + kCounterHalfB, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(GameHalf5032Get) {
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, GameStateAddress(r) + kCounterHalfC);
    FEN_RETURN_LR();
}

FEN_FUNC(GameHalf5032Set) {
    FEN_CYCLES(4);
    fen::St16(r, GameStateAddress(r) + kCounterHalfC, r[0]);
    FEN_RETURN_LR();
}

// Counts the halfword down towards 0, never below.
FEN_FUNC(GameHalf5032Dec) {
    FEN_CYCLES(5);
    r[1] = GameStateAddress(r);
    r[0] = fen::Ld16(r, r[1] + kCounterHalfC);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        fen::St16(r, r[1] + kCounterHalfC, r[0] - 1);
    }
    FEN_RETURN_LR();
}
