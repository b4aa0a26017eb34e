// The 8-entry and 4-entry pick blocks of the active pick set: count, clear,
// compact, sort, add an id and refill from one of the game's pick lists. Each
// operation reads the active block's address anew, so it always works on the
// set selected at that moment. The twins share one body per operation.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
// These routines' own pool words for GameState are not known; the id search's
// word (0x0200D30C) holds the same pointer cell.
u32 ActiveBlock(u32* r, u32 activeField) {
    return fen::Ld32(r, GameStateVia(r, gamestate::kGameStatePool) + activeField);
}
u32 Entry(u32 block, u32 k) { return block + fen::Lsl(k, 2); }

template <u32 N>
struct Family;
template <>
struct Family<8> {
    static constexpr u32 kActive = gamestate::kPick8Active;
    static constexpr u32 kListTablePool = 0x02010AC0, kBoundPool = 0x02010AC4;
};
template <>
struct Family<4> {
    static constexpr u32 kActive = gamestate::kPick4Active;
    static constexpr u32 kListTablePool = 0x02010DC4, kBoundPool = 0x02010DC8;
};

template <u32 N>
void Count(u32* r) {
    FEN_CYCLES(3);
    r[0] = 0;
    for (r[1] = 0; r[1] < N; r[1]++) {
        FEN_CYCLES(5);
        if (fen::Ld16(r, Entry(ActiveBlock(r, Family<N>::kActive), r[1]) + kPairId) != 0) r[0]++;
    }
}

template <u32 N>
void Clear(u32* r) {
    FEN_CYCLES(6);
    r[1] = Entry(ActiveBlock(r, Family<N>::kActive), r[0]);
    fen::St16(r, r[1] + kPairId, 0);
    fen::St16(r, r[1] + kPairValue, 0);
}

// One instance per calling routine (Caller), so each keeps its own call site.
template <u32 N, u32 Caller>
fen::Flow CallClear(fen::Frame& f, u32* r) {
    if constexpr (N == 8)
        FEN_CALL(GamePick8Clear);
    else
        FEN_CALL(GameStateTable4976Clear);
    return fen::Flow::Next;
}

// Moves the used entries to the front in their order and clears the rest.
template <u32 N>
fen::Flow Compact(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = 0, r[5] = 0; // read and write index
    while (r[4] < N) {
        FEN_CYCLES(5);
        const u32 from = Entry(ActiveBlock(r, Family<N>::kActive), r[4]);
        if (fen::Ld16(r, from + kPairId) != 0) {
            if (r[4] > r[5]) {
                FEN_CYCLES(6);
                const u32 to = Entry(ActiveBlock(r, Family<N>::kActive), r[5]);
                fen::St16(r, to + kPairId, fen::Ld16(r, from + kPairId));
                fen::St16(r, to + kPairValue, fen::Ld16(r, from + kPairValue));
            }
            r[5]++;
        }
        r[4]++;
    }
    for (r[4] = r[5]; r[4] < N; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_DO(CallClear<N, 0>(f, r));
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Exchange sort: ascending by the id's key, among equal keys descending by value.
template <u32 N>
fen::Flow Sort(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR7 | kLr);
    for (r[4] = 0; r[4] < N - 1; r[4]++) {
        for (r[5] = r[4] + 1; r[5] < N; r[5]++) {
            FEN_CYCLES(5);
            r[0] = fen::LdS16(r, Entry(ActiveBlock(r, Family<N>::kActive), r[4]) + kPairId);
            FEN_CALL_NTH(GameStateVeneerH, 1);
            FEN_CYCLES(4);
            r[6] = r[0];
            r[0] = fen::LdS16(r, Entry(ActiveBlock(r, Family<N>::kActive), r[5]) + kPairId);
            FEN_CALL_NTH(GameStateVeneerH, 2);
            FEN_CYCLES(4);
            r[7] = ActiveBlock(r, Family<N>::kActive);
            const u32 a = Entry(r[7], r[4]), b = Entry(r[7], r[5]);
            bool swap;
            if (r[6] != r[0])
                swap = S(r[6]) > S(r[0]);
            else
                swap = fen::Ld16(r, a + kPairValue) < fen::Ld16(r, b + kPairValue);
            if (swap) {
                FEN_CYCLES(10);
                r[2] = fen::Ld16(r, a + kPairId), r[3] = fen::Ld16(r, a + kPairValue);
                fen::St16(r, a + kPairId, fen::Ld16(r, b + kPairId));
                fen::St16(r, a + kPairValue, fen::Ld16(r, b + kPairValue));
                fen::St16(r, b + kPairId, r[2]);
                fen::St16(r, b + kPairValue, r[3]);
            }
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR7);
}

// Stores the id with its default value in the first empty entry: 0, or 1 when full.
template <u32 N>
fen::Flow Add(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8; // the pair, built in the frame
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(GamePairFor);
    for (r[4] = 0; r[4] < N; r[4]++) {
        FEN_CYCLES(5);
        const u32 e = Entry(ActiveBlock(r, Family<N>::kActive), r[4]);
        if (fen::Ld16(r, e + kPairId) == 0) {
            FEN_CYCLES(6);
            fen::St16(r, e + kPairId, fen::Ld16(r, r[fen::SP] + kPairId));
            fen::St16(r, e + kPairValue, fen::Ld16(r, r[fen::SP] + kPairValue));
            r[0] = 0;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Clears the block, adds N random picks of list `list`, sorts; the 8-entry
// refill goes on to the 4-entry block with the same list.
template <u32 N>
fen::Flow Refill(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR8 | kLr);
    r[8] = r[0];
    for (r[4] = 0; r[4] < N; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_DO(CallClear<N, 1>(f, r));
    }
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, fen::Ld32(r, Family<N>::kListTablePool) + fen::Lsl(r[8], 2)); // the list
    r[6] = fen::Ld32(r, Family<N>::kBoundPool);
    for (r[4] = 0; r[4] < N; r[4]++) {
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL_NTH(Rand16BelowAlt, 1);
        FEN_CYCLES(2);
        r[7] = r[0];
        r[0] = r[6];
        FEN_CALL_NTH(Rand16BelowAlt, 2);
        FEN_CYCLES(3);
        r[2] = r[0], r[1] = r[7], r[0] = r[5];
        FEN_CALL(GameIdListPick);
        FEN_CYCLES(1);
        if constexpr (N == 8)
            FEN_CALL(GamePick8Add);
        else
            FEN_CALL(GamePick4Add);
    }
    FEN_CYCLES(1);
    if constexpr (N == 8) {
        FEN_CALL(GamePick8Sort);
        FEN_CYCLES(2);
        r[0] = r[8];
        FEN_CALL(GamePick4Refill);
    } else {
        FEN_CALL(GamePick4Sort);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR8);
}
} // namespace

// Number of used entries of the active 8-entry block.
FEN_FUNC(GamePick8Count) {
    Count<8>(r);
    FEN_RETURN_LR();
}

// Empties entry k (any k) of the active 8-entry block.
FEN_FUNC(GamePick8Clear) {
    Clear<8>(r);
    FEN_RETURN_LR();
}

// The address of entry k of the active 8-entry block.
FEN_FUNC(GamePick8At) {
    FEN_CYCLES(4);
    r[0] = Entry(ActiveBlock(r, gamestate::kPick8Active), r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(GamePick8Compact) { return Compact<8>(f, r); }

FEN_FUNC(GamePick8Sort) { return Sort<8>(f, r); }

FEN_FUNC(GamePick8Refill) { return Refill<8>(f, r); }

FEN_FUNC(GamePick8Add) { return Add<8>(f, r); }

// Number of used entries of the active 4-entry block.
FEN_FUNC(GameStateTable4976CountUsed) {
    Count<4>(r);
    FEN_RETURN_LR();
}

// Empties entry k (any k) of the active 4-entry block.
FEN_FUNC(GameStateTable4976Clear) {
    Clear<4>(r);
    FEN_RETURN_LR();
}

// The address of entry k of the active 4-entry block.
FEN_FUNC(GameStateTable4976At) {
    FEN_CYCLES(4);
    r[0] = Entry(ActiveBlock(r, gamestate::kPick4Active), r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(GameStateTable4976Compact) { return Compact<4>(f, r); }

FEN_FUNC(GamePick4Sort) { return Sort<4>(f, r); }

FEN_FUNC(GamePick4Refill) { return Refill<4>(f, r); }

FEN_FUNC(GamePick4Add) { return Add<4>(f, r); }
