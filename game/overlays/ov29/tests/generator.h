// The grid mode's random generator run for real: StreamRand16 through its
// own pool words over a state block and a stream table in the test area,
// with a host model of the main sequence (seed x M + 1, the upper half) that
// finds the seed whose next draws come out as a test wants them.
#pragma once

#include <vector>

#include "game/tests/fixture/game_test.h"

namespace ov29generator {
using fen::u32;

constexpr u32 kMultiplier = 0x5D588B65, kIncrement = 0x00269EC3;
constexpr u32 kState = 0x02397000, kStreams = 0x02397040;
// The state block: mode byte, draw counter, master seed, main seed, stream index.
constexpr u32 kMode = 0, kCounter = 4, kMainSeed = 12, kStreamIndex = 16;

// A draw below `bound` that must give `value` (or any value up to `last`);
// bound 0x10000 is the raw 16-bit value.
struct Draw {
    u32 bound, value, last = 0;
    bool Gives(u32 v) const { return v >= value && v <= (last > value ? last : value); }
};

// The bounded draw of a main-sequence state, its product wrapping at 32 bits.
inline u32 Below(u32 state, u32 bound) { return (state >> 16) * bound >> 16; }

// The main seed whose next draws are `draws`; 0 with a failure when the
// search finds none.
inline u32 SeedFor(const std::vector<Draw>& draws) {
    u32 inverse = kMultiplier; // Newton's step doubles the good bits
    for (int i = 0; i < 5; i++) inverse *= 2 - kMultiplier * inverse;
    if (draws.empty()) return 1;
    for (u32 high = 0; high < 0x10000; high++) {
        if (!draws[0].Gives(Below(high << 16, draws[0].bound))) continue;
        for (u32 low = 0; low < 0x10000; low++) {
            u32 state = high << 16 | low;
            bool all = true;
            for (size_t i = 1; i < draws.size() && all; i++) {
                state = state * kMultiplier + 1;
                all = draws[i].Gives(Below(state, draws[i].bound));
            }
            if (all) return ((high << 16 | low) - 1) * inverse;
        }
    }
    ADD_FAILURE() << "no seed gives these " << draws.size() << " draws";
    return 0;
}

// A side stream's word whose next draws are `draws`: each step is word x
// `multiplier` + `increment`, its value the low half, so only the word's low
// half matters; 0 with a failure when none gives them.
inline u32 SideStreamSeedFor(const std::vector<Draw>& draws, u32 multiplier, u32 increment) {
    for (u32 seed = 0; seed < 0x10000; seed++) {
        u32 word = seed;
        bool all = true;
        for (size_t i = 0; i < draws.size() && all; i++) {
            word = word * multiplier + increment;
            all = draws[i].Gives(((word & 0xFFFF) * draws[i].bound) >> 16);
        }
        if (all) return seed;
    }
    ADD_FAILURE() << "no side-stream word gives these " << draws.size() << " draws";
    return 0;
}

template <class Self>
class WithGenerator {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // The generator's pool words over a zeroed state on the main sequence.
    void UseGenerator() {
        // The draws, the side stream's set and its clear each reach the state through a word of their own.
        for (u32 pool : {0x022EAA88u, 0x022EAC60u, 0x022EAC74u}) self().Plant32(pool, kState);
        self().Plant32(0x022EAA8C, kMultiplier);
        self().Plant32(0x022EAA90, kStreams);
        self().Plant32(0x022EAA94, kIncrement);
        self().Fill(kState, 0x40, 0);
        self().Fill(kStreams, 20, 0);
    }
    // The main sequence set so that its next draws are `draws`; the counter
    // back at 0.
    void PlantDraws(const std::vector<Draw>& draws) { PlantSeed(SeedFor(draws)); }
    void PlantSeed(u32 seed) {
        self().Plant32(kState + kMainSeed, seed);
        self().Plant32(kState + kCounter, 0);
    }
    // Draws taken from the main sequence since the seed was planted.
    u32 DrawsTaken() { return self().Peek32(kState + kCounter); }
};

} // namespace ov29generator
