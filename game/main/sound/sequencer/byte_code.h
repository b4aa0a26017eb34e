// What the byte-code commands share: operands read byte by byte from the
// sequence data (which has no alignment), and the set-up of a sweep.
#pragma once

#include "game/main/sound/engine_layout.h"

namespace sndeng {

inline u32 Le16(u32* r, u32 at) { return fen::Ld8(r, at) | fen::Ld8(r, at + 1) << 8; }
inline u32 Be16(u32* r, u32 at) { return fen::Ld8(r, at) << 8 | fen::Ld8(r, at + 1); }

// The divisor of a sequence's step threshold: tempo scale x tempo byte / 256,
// at least 1.
inline u32 TempoDivisor(u32* r, u32 seq) {
    const u32 d = fen::Lsr(
        fen::Sext16(fen::Asr(fen::Ld32(r, seq + kSqTempoSweep + kSwCurrent), 16)) * fen::Ld8(r, seq + kSqTempo), 8);
    return d == 0 ? 1 : d;
}

// Sets a sweep (current, step, target, ticks) going toward `target` over
// `ticks` steps: at once for 0 steps, not at all when it is already there.
// `sweep` and `ticks` must be callee-saved registers: the step divides.
#define SND_SWEEP_SET(sweep, ticks, target)                                                \
    do {                                                                                   \
        fen::St32(r, (sweep) + kSwTarget, (target));                                       \
        if ((ticks) == 0) {                                                                \
            FEN_CYCLES(3);                                                                 \
            fen::St32(r, (sweep) + kSwCurrent, fen::Ld32(r, (sweep) + kSwTarget));         \
            fen::St16(r, (sweep) + kSwTicks, 0);                                           \
        } else {                                                                           \
            FEN_CYCLES(4);                                                                 \
            r[0] = fen::Ld32(r, (sweep) + kSwTarget) - fen::Ld32(r, (sweep) + kSwCurrent); \
            if (r[0] == 0) {                                                               \
                fen::St16(r, (sweep) + kSwTicks, 0);                                       \
            } else {                                                                       \
                r[1] = (ticks);                                                            \
                FEN_CALL(HookDivS32);                                                      \
                FEN_CYCLES(3);                                                             \
                fen::St32(r, (sweep) + kSwStep, r[0]);                                     \
                fen::St16(r, (sweep) + kSwTicks, (ticks));                                 \
            }                                                                              \
        }                                                                                  \
    } while (0)

} // namespace sndeng
