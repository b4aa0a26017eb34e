// The button sampler: each tick reads the keypad into a raw sample per input
// channel and copies it into the channel record the frame update reads.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

constexpr u32 kSampleSize = 12, kChannelSize = 68;
// InputSample (and the first 12 bytes of an InputChannel)
constexpr u32 kKind = 0, kTicks = 4, kHeld = 8, kHeldThroughout = 10;
// InputChannel words the sampler clears
constexpr u32 kEdgeBCurrent = 30, kEdgeACurrent = 18, kRepeatBCurrent = 60, kRepeatACurrent = 44;
constexpr u32 kChannels = 2;
constexpr u32 kButtonsKind = 2;
} // namespace

// Input start-up: the input mutex, both channels reset to "no source", then a
// first tick that finds the buttons.
FEN_FUNC(InputSamplerInit) {
    FEN_CYCLES(5);
    fen::Push(r, 0x30u | 1u << 14);
    r[0] = fen::Ld32(r, 0x02005EA4);
    FEN_CALL(PrioMutexInit);
    r[0] = fen::Ld32(r, 0x02005EA4);
    r[1] = 8;
    FEN_CALL(PrioMutexSetCeiling);
    r[5] = fen::Ld32(r, 0x02005EA8);
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[5] + r[4] * kSampleSize;
        r[1] = 0;
        FEN_CALL(InputSampleReset);
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL(InputChannelReset);
        r[4] += 1;
        fen::Subs(r, r[4], kChannels);
        if (!fen::LT(r)) break;
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x02005EA4);
    FEN_CALL(PrioMutexUnlock);
    FEN_CALL(InputSampleTick);
    FEN_POP_RETURN(0x30u);
}

// Clears the edge and repeat records of both channels before the game starts.
FEN_FUNC(InputChannelsClear) {
    FEN_CYCLES(4);
    fen::Push(r, 0x70u | 1u << 14);
    r[6] = fen::Ld32(r, 0x02005F10);
    r[4] = 0;
    r[5] = 0;
    for (;;) {
        FEN_CYCLES(14);
        r[1] = r[6] + r[4] * kChannelSize;
        fen::St16(r, r[1] + kEdgeBCurrent, r[5]);
        fen::St16(r, r[1] + kEdgeACurrent, fen::Ld16(r, r[1] + kEdgeBCurrent));
        r[0] = r[4];
        FEN_CALL(InputEdgeReset);
        r[1] = r[6] + r[4] * kChannelSize;
        fen::St16(r, r[1] + kRepeatBCurrent, r[5]);
        fen::St16(r, r[1] + kRepeatACurrent, fen::Ld16(r, r[1] + kRepeatBCurrent));
        r[0] = r[4];
        FEN_CALL(InputRepeatResetA);
        r[0] = r[4];
        FEN_CALL(InputRepeatResetB);
        r[4] += 1;
        fen::Subs(r, r[4], kChannels);
        if (!fen::LT(r)) break;
    }
    FEN_POP_RETURN(0x70u);
}

// Restarts a sample with a new input kind.
FEN_FUNC(InputSampleReset) {
    FEN_CYCLES(7);
    fen::St32(r, r[0] + kKind, r[1]);
    r[2] = 0;
    fen::St32(r, r[0] + kTicks, r[2]);
    fen::St16(r, r[0] + kHeld, r[2]);
    r[1] = fen::Ld32(r, 0x02005F2C);
    fen::St16(r, r[0] + kHeldThroughout, r[1]);
    FEN_RETURN_LR();
}

// Resets a whole channel record when its input kind changes.
FEN_FUNC(InputChannelReset) {
    FEN_CYCLES(8);
    fen::Push(r, 0x30u | 1u << 14);
    r[4] = r[0];
    r[2] = fen::Ld32(r, 0x02005F80);
    r[5] = r[2] + r[4] * kChannelSize;
    r[0] = r[5];
    FEN_CALL(InputSampleReset);
    FEN_CYCLES(6);
    r[1] = 0;
    fen::St16(r, r[5] + kEdgeBCurrent, r[1]);
    fen::St16(r, r[5] + kEdgeACurrent, r[1]);
    r[0] = r[4];
    FEN_CALL(InputEdgeReset);
    FEN_CYCLES(5);
    r[1] = 0;
    fen::St16(r, r[5] + kRepeatBCurrent, r[1]);
    fen::St16(r, r[5] + kRepeatACurrent, r[1]);
    r[0] = r[4];
    FEN_CALL(InputRepeatResetA);
    r[0] = r[4];
    FEN_CALL(InputRepeatResetB);
    FEN_POP_RETURN(0x30u);
}

// Reads one channel's buttons into its sample; only channel 0 has a source.
FEN_FUNC(InputSampleRead) {
    FEN_CYCLES(6);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0];
    r[6] = fen::Ld32(r, 0x0200602C); // latest button state
    fen::Subs(r, r[4], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(10);
        // The registers read 0 for a pressed button.
        r[0] = fen::Ld16(r, fen::Ld32(r, 0x02006020));
        r[1] = fen::Ld16(r, fen::Ld32(r, 0x02006024));
        r[2] = fen::Ld32(r, 0x02006028);
        r[0] |= r[1];
        r[0] ^= r[2];
        r[0] &= r[2];
        fen::St16(r, r[6], r[0]);
        r[5] = kButtonsKind;
    } else {
        FEN_CYCLES(1);
        r[5] = 0;
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, 0x0200601C);
    r[0] += r[4] * kSampleSize;
    r[1] = fen::Ld32(r, r[0] + kKind);
    fen::Subs(r, r[1], r[5]);
    if (fen::NE(r)) {
        FEN_CYCLES(4);
        r[1] = r[5];
        FEN_CALL(InputSampleReset);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(InputChannelReset);
        r[0] = fen::Ld32(r, 0x0200601C);
        r[0] += r[4] * kSampleSize;
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld16(r, r[6]);
    fen::St16(r, r[0] + kHeld, r[1]);
    r[2] = fen::Ld16(r, r[0] + kHeldThroughout);
    fen::St16(r, r[0] + kHeldThroughout, r[2] & r[1]);
    fen::St32(r, r[0] + kTicks, fen::Ld32(r, r[0] + kTicks) + 1);
    r[0] = r[5];
    FEN_POP_RETURN(0x70u);
}

// One sampling tick: both channels, copied into the channel records under the
// input mutex.
FEN_FUNC(InputSampleTick) {
    FEN_CYCLES(4);
    fen::Push(r, 0x70u | 1u << 14);
    r[0] = fen::Ld32(r, 0x0200608C);
    FEN_CALL(PrioMutexLock);
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL(InputSampleRead);
        r[5] = fen::Ld32(r, 0x02006094) + r[4] * kChannelSize;
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) {
            FEN_CYCLES(2);
            fen::St32(r, r[5] + kKind, 0);
        } else {
            fen::Subs(r, r[0], 1);
            if (fen::NE(r)) {
                FEN_CYCLES(8);
                r[6] = fen::Ld32(r, 0x02006090) + r[4] * kSampleSize;
                fen::St32(r, r[5] + 0, fen::Ld32(r, r[6] + 0));
                fen::St32(r, r[5] + 4, fen::Ld32(r, r[6] + 4));
                fen::St32(r, r[5] + 8, fen::Ld32(r, r[6] + 8));
            }
        }
        r[4] += 1;
        fen::Subs(r, r[4], kChannels);
        if (!fen::LT(r)) break;
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, 0x0200608C);
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(0x70u);
}
