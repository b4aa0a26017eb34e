// The game's Mersenne Twister (MT19937) behind its seeded random streams; the
// state block, its index word, the constants and the twist table are the
// game's static data, read through the routines' own pool words.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kStateWords = 624, kFirstLoopEnd = 227, kForward = 397;
} // namespace

// Fills the state from a seed; the next draw regenerates the block.
FEN_FUNC(Mt19937Seed) {
    FEN_CYCLES(6);
    const u32 mt = fen::Ld32(r, 0x02051128);
    const u32 multiplier = fen::Ld32(r, 0x0205112C);
    fen::St32(r, mt, r[0]);
    u32 prev = r[0];
    for (u32 i = 1; i < kStateWords; i++) {
        FEN_CYCLES(7);
        prev = (prev ^ (prev >> 30)) * multiplier + i;
        fen::St32(r, mt + 4 * i, prev);
    }
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, 0x02051130), kStateWords);
    FEN_RETURN_LR();
}

// The next tempered output; seeds with the default seed when never seeded.
FEN_FUNC(Mt19937Next) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    u32 index = fen::Ld32(r, fen::Ld32(r, 0x0205126C));
    if (static_cast<s32>(index) >= static_cast<s32>(kStateWords)) {
        FEN_CYCLES(4);
        const u32 marker = fen::Ld32(r, 0x02051270);
        if (index == marker) {
            r[0] = marker + 0x1300;
            FEN_CALL(Mt19937Seed);
        }
        FEN_CYCLES(5);
        const u32 mt = fen::Ld32(r, 0x02051274);
        const u32 table = fen::Ld32(r, 0x02051278);
        u32 kk = 0;
        do {
            FEN_CYCLES(12);
            const u32 next = fen::Ld32(r, mt + 4 * (kk + 1));
            const u32 y = (fen::Ld32(r, mt + 4 * kk) & 0x80000000u) | (next & 0x7FFFFFFFu);
            fen::St32(r, mt + 4 * kk,
                      fen::Ld32(r, mt + 4 * (kk + kForward)) ^ (y >> 1) ^ fen::Ld32(r, table + 4 * (next & 1)));
            kk++;
        } while (kk < kFirstLoopEnd);
        const u32 bound = fen::Ld32(r, 0x0205127C);
        while (static_cast<s32>(kk) < static_cast<s32>(bound)) {
            FEN_CYCLES(12);
            const u32 next = fen::Ld32(r, mt + 4 * (kk + 1));
            const u32 y = (fen::Ld32(r, mt + 4 * kk) & 0x80000000u) | (next & 0x7FFFFFFFu);
            fen::St32(r, mt + 4 * kk,
                      fen::Ld32(r, mt + 4 * (kk - kFirstLoopEnd)) ^ (y >> 1) ^ fen::Ld32(r, table + 4 * (next & 1)));
            kk++;
        }
        FEN_CYCLES(12);
        const u32 first = fen::Ld32(r, mt);
        const u32 y = (fen::Ld32(r, mt + 4 * 623) & 0x80000000u) | (first & 0x7FFFFFFFu);
        fen::St32(r, mt + 4 * 623, fen::Ld32(r, mt + 4 * 396) ^ (y >> 1) ^ fen::Ld32(r, table + 4 * (first & 1)));
        index = 0;
    }
    FEN_CYCLES(14);
    u32 y = fen::Ld32(r, fen::Ld32(r, 0x02051274) + 4 * index);
    fen::St32(r, fen::Ld32(r, 0x0205126C), index + 1);
    y ^= y >> 11;
    y ^= (y << 7) & fen::Ld32(r, 0x02051280);
    y ^= (y << 15) & fen::Ld32(r, 0x02051284);
    y ^= y >> 18;
    r[0] = y;
    FEN_POP_RETURN(kR4);
}
