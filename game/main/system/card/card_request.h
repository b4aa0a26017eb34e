// What every card request shares at its end: the running flags cleared, the
// waiters woken, then the completion callback, which may start the next request.
#pragma once

#include "runtime/kit.h"

namespace card {
// CardState
constexpr fen::u32 kRequestCallback = 56, kRequestCallbackArg = 60, kCardThread = 68, kRequestQueue = 268,
                   kRequestFlags = 276;
constexpr fen::u32 kFlagWakeThread = 0x10, kFlagsDone = 0x4C;
} // namespace card

// Uses r0 and r5-r7 of the routine it ends, as the ARM code does.
#define CARD_REQUEST_COMPLETE(state)                                                \
    do {                                                                            \
        r[5] = fen::Ld32(r, (state) + card::kRequestCallback);                      \
        r[6] = fen::Ld32(r, (state) + card::kRequestCallbackArg);                   \
        FEN_CALL(SysIrqDisable);                                                    \
        FEN_CYCLES(6);                                                              \
        r[7] = r[0];                                                                \
        fen::St32(r, (state) + card::kRequestFlags,                                 \
                  fen::Ld32(r, (state) + card::kRequestFlags) & ~card::kFlagsDone); \
        r[0] = (state) + card::kRequestQueue;                                       \
        FEN_CALL(SysThreadWakeupQueue);                                             \
        if (fen::Ld32(r, (state) + card::kRequestFlags) & card::kFlagWakeThread) {  \
            r[0] = (state) + card::kCardThread;                                     \
            FEN_CALL(SysThreadWakeupDirect);                                        \
        }                                                                           \
        r[0] = r[7];                                                                \
        FEN_CALL(SysIrqRestore);                                                    \
        if (r[5] != 0) {                                                            \
            r[0] = r[6];                                                            \
            FEN_CALL_ADDRESS(r[5]);                                                 \
        }                                                                           \
    } while (0)
