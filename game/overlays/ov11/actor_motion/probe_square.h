// The probe square that the kind-1 look-ahead and line-of-sight ray push
// from an actor's edge one direction step at a time, and the map-cell
// rectangle of a box.
#pragma once

#include "game/overlays/ov11/actor_motion/actor_layout.h"

namespace ov11::actors {

// The square on the routine's stack: the direction step {x, y}, then the
// square's minimum and maximum corners.
constexpr u32 kSqStep = 0x00, kSqMin = 0x08, kSqMax = 0x10, kSquareFrame = 0x18;

// Division by a power of two rounding toward zero, as the compiled code does it.
inline u32 DivPow2(u32 v, u32 shift) { return fen::Asr(v + fen::Lsr(fen::Asr(v, 31), 32 - shift), shift); }
inline u32 CellOf(u32 v) { return DivPow2(v, 11); }

// Cell origin and size pairs of the box [min, max).
void CellRect(u32 min, u32 max, u32 origin, u32 size);

// The actor's box moved one step.
inline void SquareAhead(u32 record, u32 sq) {
    const u32 box = record + kKind1.box;
    const u32 dx = fen::Ld32(sq + kSqStep), dy = fen::Ld32(sq + kSqStep + 4);
    fen::St32(sq + kSqMin, fen::Ld32(box + kX0) + dx);
    fen::St32(sq + kSqMin + 4, fen::Ld32(box + kY0) + dy);
    fen::St32(sq + kSqMax, fen::Ld32(box + kX1) + dx);
    fen::St32(sq + kSqMax + 4, fen::Ld32(box + kY1) + dy);
}

// A six-pixel square whose centre lies (half size + 2 pixels) x step / 256
// from the actor's centre: just beyond its edge in the step's direction.
inline void SquareInFront(u32 record, u32 sq) {
    const u32 box = record + kKind1.box;
    const u32 w = fen::Ld32(record + kKind1.width), h = fen::Ld32(record + kKind1.width + 4);
    const u32 ox = DivPow2((DivPow2(w, 1) + 0x200) * fen::Ld32(sq + kSqStep), 8);
    const u32 oy = DivPow2((DivPow2(h, 1) + 0x200) * fen::Ld32(sq + kSqStep + 4), 8);
    const u32 x = fen::Ld32(box + kX0) + fen::Ld32(record + kKind1.halfWidth) + ox - 0x300;
    const u32 y = fen::Ld32(box + kY0) + fen::Ld32(record + kKind1.halfWidth + 4) + oy - 0x300;
    fen::St32(sq + kSqMin, x);
    fen::St32(sq + kSqMin + 4, y);
    fen::St32(sq + kSqMax, x + 0x600);
    fen::St32(sq + kSqMax + 4, y + 0x600);
}

// Whether the square has left the actor's bounds (touching the maximum is out).
inline bool SquareOut(u32 record, u32 sq) {
    const auto lt = [](u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); };
    return lt(fen::Ld32(sq + kSqMin), fen::Ld32(record + kKind1.boundMin)) ||
           !lt(fen::Ld32(sq + kSqMax), fen::Ld32(record + kKind1.boundMax)) ||
           lt(fen::Ld32(sq + kSqMin + 4), fen::Ld32(record + kKind1.boundMin + 4)) ||
           !lt(fen::Ld32(sq + kSqMax + 4), fen::Ld32(record + kKind1.boundMax + 4));
}

inline void SquareMove(u32 sq) {
    for (u32 i = 0; i < 2; i++) {
        const u32 d = fen::Ld32(sq + kSqStep + 4 * i);
        fen::St32(sq + kSqMin + 4 * i, fen::Ld32(sq + kSqMin + 4 * i) + d);
        fen::St32(sq + kSqMax + 4 * i, fen::Ld32(sq + kSqMax + 4 * i) + d);
    }
}

} // namespace ov11::actors
