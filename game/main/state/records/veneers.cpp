// Forwarders of the game-state module to routines named by pool words, the id
// sort key used to order record lists, and a 16-entry key-pair table.
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using fen::s32;
using fen::u32;
constexpr u32 kKeyPairEntries = 16;
} // namespace

// Forwards to the routine its pool word names.
FEN_FUNC(GameStateVeneerI) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0200CAEC));
}

// Forwards to the routine its pool word names; callers read the result as a class byte.
FEN_FUNC(GameStateVeneerA) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0200CAF8));
}

// Forwards to the routine its pool word names.
FEN_FUNC(GameStateVeneerJ) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0200CF74));
}

// Forwards to the routine its pool word names; the key of the pick-block sorts.
FEN_FUNC(GameStateVeneerH) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0200D1F8));
}

// Forwards to the routine its pool word names.
FEN_FUNC(GameStateVeneerK) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0200D204));
}

// Forwards to the routine its pool word names.
FEN_FUNC(GameStateVeneerL) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0200D210));
}

// Forwards to the routine its pool word names; an id test, non-zero or 0.
FEN_FUNC(GameStateVeneerC) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0200EB60));
}

// Forwards (r0, r1, r2) as (r0, r1, 0, r2).
FEN_FUNC(GameStateVeneerB) {
    FEN_CYCLES(4);
    r[3] = r[2];
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, 0x0200CF68));
}

// The 16-bit sort key of an id: two keys per table word, the odd id's in the
// high half (arithmetically shifted, so the pool mask decides what survives).
FEN_FUNC(GameIdSortKey) {
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x0200EB88) + 8);
    r[1] = fen::Ld32(r, r[1] + 4 * fen::Asr(r[0], 1));
    r[0] = fen::Asr(r[1], 16 * (r[0] & 1)) & fen::Ld32(r, 0x0200EB8C);
    FEN_RETURN_LR();
}

// The value of the first of 16 {value, key} entries whose key matches, else 0.
FEN_FUNC(GameKeyPairLookup) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, 0x0200EBC8);
    for (r[1] = 0; r[1] < kKeyPairEntries; r[1]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, r[2] + 4 * r[1] + 2) == r[0]) {
            r[0] = fen::LdS16(r, r[2] + 4 * r[1]);
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Forwards with r0 = 0.
FEN_FUNC(GameStateVeneerF) {
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_JUMP(fen::Ld32(r, 0x0200EBD8));
}
