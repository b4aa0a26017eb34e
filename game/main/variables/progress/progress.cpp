// The progress block: its reset, the address of the area other modules keep in
// it, the capped value at +60, and marking an id in its bit set (with the
// seven-id group that raises flag 21 of game variable 0x4E).
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kArrayAWords = 37, kArrayCWords = 17, kMarkedWords = 44, kDescendingWords = 5;
constexpr u32 kGroupFirst = 59, kGroupLast = 65, kGroupBitOffset = 33, kGroupBitFirst = 26, kGroupBitLast = 32;
constexpr u32 kGroupFlag = 21;
// The single words the reset clears, in its order.
constexpr u32 kClearedWords[] = {0, 4, 8, 12, 44, 48, 52, 40, 16, 20, 24, 28, 32, 36, 56, 60, 64};

inline u32 Block(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
} // namespace

// The address of the area at +632 of the progress block.
FEN_FUNC(GlobalArea632Addr) {
    FEN_CYCLES(5);
    r[0] = Block(r, 0x0204FA6C) + kProgressOthers;
    FEN_RETURN_LR();
}

// Resets the progress block's words; the five descending values start at 5000.
FEN_FUNC(StateWordsClear4fa70) {
    FEN_CYCLES(20);
    r[1] = Block(r, 0x0204FB98);
    r[2] = 0;
    for (u32 at : kClearedWords) fen::St32(r, r[1] + at, r[2]);
    for (r[3] = 0; r[3] < kArrayAWords; r[3]++) {
        FEN_CYCLES(4);
        fen::St32(r, r[1] + kProgressArrayA + 4 * r[3], r[2]);
        fen::St32(r, r[1] + kProgressArrayB + 4 * r[3], r[2]);
    }
    for (r[3] = 0; r[3] < kArrayCWords; r[3]++) {
        FEN_CYCLES(3);
        fen::St32(r, r[1] + kProgressArrayC + 4 * r[3], r[2]);
    }
    for (r[3] = 0; r[3] < kMarkedWords; r[3]++) {
        FEN_CYCLES(3);
        fen::St32(r, r[1] + kProgressMarked + 4 * r[3], r[2]);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[1] + kProgressWord608, r[2]);
    for (r[3] = 0; r[3] < kDescendingWords; r[3]++) {
        FEN_CYCLES(4);
        fen::St32(r, r[1] + kProgressDescending + 4 * r[3], (kDescendingWords - r[3]) * 1000);
    }
    FEN_RETURN_LR();
}

// Sets the value at +60, capped at the pool's limit, and flags it.
FEN_FUNC(ProgressValue60Set) {
    FEN_CYCLES(9);
    r[1] = Block(r, 0x0204FF64);
    fen::St32(r, r[1] + kProgressFlags, fen::Ld32(r, r[1] + kProgressFlags) | kProgressFlagValue60);
    r[2] = fen::Ld32(r, 0x0204FF68);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[2])) r[0] = r[2];
    fen::St32(r, r[1] + kProgressValue60, r[0]);
    FEN_RETURN_LR();
}

// Marks the group-first id of a record's value in the progress bit set when
// the game state accepts it; the ids 59 to 65 also go into the game's bit set,
// and once all seven are there flag 21 of 0x4E is raised.
FEN_FUNC(ProgressMarkId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[0] = fen::LdS16(r, r[0] + 4);
    FEN_CALL(IdGroupOf3Base);
    FEN_CYCLES(2);
    r[4] = r[0];
    FEN_CALL(GameStateVeneerC);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    if (static_cast<s32>(r[4]) >= static_cast<s32>(kGroupFirst) &&
        static_cast<s32>(r[4]) <= static_cast<s32>(kGroupLast)) {
        FEN_CYCLES(3);
        r[0] = r[4] - kGroupBitOffset;
        FEN_CALL(FlagBitSet);
        for (r[5] = kGroupBitFirst; r[5] <= kGroupBitLast; r[5]++) {
            FEN_CYCLES(4);
            r[0] = r[5];
            FEN_CALL(FlagBitTest);
            if (r[0] == 0) break;
        }
        FEN_CYCLES(2);
        if (r[5] > kGroupBitLast) {
            r[0] = kGroupFlag;
            r[1] = 1;
            FEN_CALL(GameVarFlag4ESet);
        }
    }
    FEN_CYCLES(10);
    r[1] = Block(r, 0x020503C8);
    r[2] = r[1] + kProgressMarked + 4 * fen::Asr(r[4], 5);
    fen::St32(r, r[2], fen::Ld32(r, r[2]) | fen::Lsl(1, r[4] & 31));
    fen::St32(r, r[1] + kProgressFlags, fen::Ld32(r, r[1] + kProgressFlags) | kProgressFlagMarked);
    FEN_POP_RETURN(kR4 | kR5);
}
