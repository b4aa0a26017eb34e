// The card state's fields the card modules share, and what every card request
// shares at its end: the running flags cleared, the waiters woken, then the
// completion callback, which may start the next request.
#pragma once

#include "runtime/kit.h"

namespace card {
// CardState: the fields the card modules share.
constexpr fen::u32 kCommandBlock = 0, kSource = 28, kDestination = 32, kRemaining = 36, kDmaChannel = 40,
                   kCallback = 56, kCallbackArg = 60, kThread = 68, kRequestThread = 260, kRequestQueue = 268,
                   kFlags = 276, kICacheThreshold = 280, kDCacheThreshold = 284;
constexpr fen::u32 kFlagRunning = 0x4, kFlagWakeThread = 0x10, kFlagsDone = 0x4C;
} // namespace card

// Uses r0 and r5-r7 of the routine it ends, as the ARM code does.
#define CARD_REQUEST_COMPLETE(state)                                                                    \
    do {                                                                                                \
        r[5] = fen::Ld32(r, (state) + card::kCallback);                                                 \
        r[6] = fen::Ld32(r, (state) + card::kCallbackArg);                                              \
        FEN_CALL(SysIrqDisable);                                                                        \
        FEN_CYCLES(6);                                                                                  \
        r[7] = r[0];                                                                                    \
        fen::St32(r, (state) + card::kFlags, fen::Ld32(r, (state) + card::kFlags) & ~card::kFlagsDone); \
        r[0] = (state) + card::kRequestQueue;                                                           \
        FEN_CALL(SysThreadWakeupQueue);                                                                 \
        if (fen::Ld32(r, (state) + card::kFlags) & card::kFlagWakeThread) {                             \
            r[0] = (state) + card::kThread;                                                             \
            FEN_CALL(SysThreadWakeupDirect);                                                            \
        }                                                                                               \
        r[0] = r[7];                                                                                    \
        FEN_CALL(SysIrqRestore);                                                                        \
        if (r[5] != 0) {                                                                                \
            r[0] = r[6];                                                                                \
            FEN_CALL_ADDRESS(r[5]);                                                                     \
        }                                                                                               \
    } while (0)
