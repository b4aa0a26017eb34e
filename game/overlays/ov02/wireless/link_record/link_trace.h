// The link control's reach: the link record through the anchor, and the
// anchor's optional trace routine, called with a text word of the caller's pool.
#pragma once

#include "game/overlays/ov02/layout.h"

namespace ov02 {

// The link record's address, read from the anchor each time as the game does.
FEN_INLINE u32 WlLink(u32* r) { return fen::Ld32(r, fen::Ld32(r, kWlAnchorPool) + kWlAnchorLink); }
// The exchange block (the link session), through its pointer.
FEN_INLINE u32 WlExchange(u32* r) { return fen::Ld32(r, fen::Ld32(r, kLinkRecordStepPool)); }

// trace(0x08000000, text, value, extra) when the anchor holds a trace routine;
// `nth` is the call's place among the routine's calls through a register.
// Macros, so that each call site keeps its own return address.
#define WL_TRACE(nth, textPool, value, extra)                               \
    do {                                                                    \
        FEN_CYCLES(4);                                                      \
        r[12] = fen::Ld32(r, fen::Ld32(r, kWlAnchorPool) + kWlAnchorTrace); \
        if (r[12] != 0) {                                                   \
            const u32 wlValue = (value), wlExtra = (extra);                 \
            FEN_CYCLES(4);                                                  \
            r[0] = kWlTraceTag;                                             \
            r[1] = fen::Ld32(r, (textPool));                                \
            r[2] = wlValue;                                                 \
            r[3] = wlExtra;                                                 \
            FEN_CALL_ADDRESS_NTH(r[12], nth);                               \
        }                                                                   \
    } while (0)

// Ov2WlSetState(state) and Ov2WlSetResult(code) as the routine's `nth` call of each.
#define WL_SET_STATE(nth, state)          \
    do {                                  \
        r[0] = (state);                   \
        FEN_CALL_NTH(Ov2WlSetState, nth); \
    } while (0)
#define WL_SET_RESULT(nth, code)           \
    do {                                   \
        r[0] = (code);                     \
        FEN_CALL_NTH(Ov2WlSetResult, nth); \
    } while (0)

} // namespace ov02
