// What the effect routines of the grid mode share: the effect-id sources of
// the wrappers, and the stack words of a PlayEntityEffect call.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29fx {
using namespace ov29;

// An effect id as a wrapper holds it: `id` is what it plays (kFromPool: the
// word of `pool`); the anchor lookup reads `pool` when it is set, else `id`.
constexpr u32 kFromPool = ~0u;
struct Fx {
    u32 id;
    u32 pool;
};
inline u32 PlayedId(u32* r, Fx e) { return e.id == kFromPool ? fen::Ld32(r, e.pool) : e.id; }
inline u32 LookupId(u32* r, Fx e) { return e.pool != 0 ? fen::Ld32(r, e.pool) : e.id; }
constexpr Fx Lit(u32 pool) { return {kFromPool, pool}; }
constexpr Fx Id(u32 id, u32 pool = 0) { return {id, pool}; }

// PlayEntityEffect's stack words: settle mode, force byte, direction, parameter record.
constexpr u32 kSettleAtTile = 2, kNoDirection = ~0u, kEffectArgBytes = 16;
inline void EffectArgs(u32* r, u32 settle, u32 force, u32 direction, u32 params) {
    fen::OutArg(r, 0, settle);
    fen::OutArg(r, 1, force);
    fen::OutArg(r, 2, direction);
    fen::OutArg(r, 3, params);
}

// The effect-wait bounds: frames polled before a wait gives up.
constexpr u32 kLongWait = 1000, kShortWait = 100;

// A position's s16 pair held in one word (x low, y high) and the pixel of an
// entity's 1/256-pixel word.
inline u32 Pixel(u32* r, u32 entity, u32 field) { return fen::Asr(fen::Ld32(r, entity + field), 8); }

} // namespace ov29fx
