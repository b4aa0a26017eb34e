// The probe square that the kind-1 look-ahead and line-of-sight ray push
// from an actor's edge one direction step at a time, and the map-cell
// rectangle of a box.
#pragma once

#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"

namespace ov11::actors {

// The square on the routine's stack: the direction step {x, y}, then the
// square's minimum and maximum corners.
constexpr u32 kSqStep = 0x00, kSqMin = 0x08, kSqMax = 0x10, kSquareFrame = 0x18;

// The cell of a coordinate in 1/256 pixel (cells of 8 pixels).
inline u32 CellOf(u32 v) { return fen::DivPow2(v, 11); }

// Cell origin and size pairs of the box [min, max).
void CellRect(u32* r, u32 min, u32 max, u32 origin, u32 size);

// The actor's box moved one step.
inline void SquareAhead(u32* r, u32 record, u32 sq) {
    const u32 box = record + kKind1.box;
    const u32 dx = fen::Ld32(r, sq + kSqStep), dy = fen::Ld32(r, sq + kSqStep + 4);
    fen::St32(r, sq + kSqMin, fen::Ld32(r, box + kX0) + dx);
    fen::St32(r, sq + kSqMin + 4, fen::Ld32(r, box + kY0) + dy);
    fen::St32(r, sq + kSqMax, fen::Ld32(r, box + kX1) + dx);
    fen::St32(r, sq + kSqMax + 4, fen::Ld32(r, box + kY1) + dy);
}

// A six-pixel square whose centre lies (half size + 2 pixels) x step / 256
// from the actor's centre: just beyond its edge in the step's direction.
inline void SquareInFront(u32* r, u32 record, u32 sq) {
    const u32 box = record + kKind1.box;
    const u32 w = fen::Ld32(r, record + kKind1.size2), h = fen::Ld32(r, record + kKind1.size2 + 4);
    const u32 ox = fen::DivPow2((fen::DivPow2(w, 1) + 0x200) * fen::Ld32(r, sq + kSqStep), 8);
    const u32 oy = fen::DivPow2((fen::DivPow2(h, 1) + 0x200) * fen::Ld32(r, sq + kSqStep + 4), 8);
    const u32 x = fen::Ld32(r, box + kX0) + fen::Ld32(r, record + kKind1.halfSize) + ox - 0x300;
    const u32 y = fen::Ld32(r, box + kY0) + fen::Ld32(r, record + kKind1.halfSize + 4) + oy - 0x300;
    fen::St32(r, sq + kSqMin, x);
    fen::St32(r, sq + kSqMin + 4, y);
    fen::St32(r, sq + kSqMax, x + 0x600);
    fen::St32(r, sq + kSqMax + 4, y + 0x600);
}

// Whether the square has left the actor's bounds (touching the maximum is out).
inline bool SquareOut(u32* r, u32 record, u32 sq) {
    const auto lt = [](u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); };
    return lt(fen::Ld32(r, sq + kSqMin), fen::Ld32(r, record + kKind1.boundMin)) ||
           !lt(fen::Ld32(r, sq + kSqMax), fen::Ld32(r, record + kKind1.boundMax)) ||
           lt(fen::Ld32(r, sq + kSqMin + 4), fen::Ld32(r, record + kKind1.boundMin + 4)) ||
           !lt(fen::Ld32(r, sq + kSqMax + 4), fen::Ld32(r, record + kKind1.boundMax + 4));
}

inline void SquareMove(u32* r, u32 sq) {
    for (u32 i = 0; i < 2; i++) {
        const u32 d = fen::Ld32(r, sq + kSqStep + 4 * i);
        fen::St32(r, sq + kSqMin + 4 * i, fen::Ld32(r, sq + kSqMin + 4 * i) + d);
        fen::St32(r, sq + kSqMax + 4 * i, fen::Ld32(r, sq + kSqMax + 4 * i) + d);
    }
}

// What a probe of the square answers: an actor found, or every cell under
// the square a reach-across cell.
constexpr u32 kProbeFound = 3, kProbeAcross = 6;

// Where the square's walk ended, in the order of the walkers' diagnostic
// texts: found one step ahead; then for the phases up to the reach-across
// cells (near), over them (across) and beyond them: out of bounds, found,
// range ended (beyond: also on reach-across cells again).
enum SquareExit : u32 {
    kAheadFound,
    kNearOut,
    kNearFound,
    kNearEnd,
    kAcrossOut,
    kAcrossFound,
    kAcrossEnd,
    kBeyondOut,
    kBeyondFound,
    kBeyondAcross,
    kBeyondEnd,
};
// An exit's discarded diagnostic line: the text of the first pool word for
// exit 0, of the run of ten words from `runPool` for the others, with the distance.
fen::Flow SquareExitLine(fen::Frame& f, u32* r, u32 firstPool, u32 runPool, u32 exit, u32 distance);

inline bool FoundExit(u32 exit) {
    return exit == kAheadFound || exit == kNearFound || exit == kAcrossFound || exit == kBeyondFound;
}

// Walks the square of the actor at `record` (its direction step already at
// sq) one step at a time: the box one step ahead, then the square from two
// pixels out while the distance is below range1, on across reach-across
// cells below range2, and beyond them for range3 counted from beyondStart.
// probe(phase) probes the square for phase 0 (ahead), 1 (near), 2 (across)
// or 3 (beyond), leaving its answer in r0. The exit goes to `exit`, the
// distance reached to r9 (r8: the last answer).
template <class Probe>
fen::Flow WalkSquare(u32* r, u32 record, u32 sq, u32 range1, u32 range2, u32 range3, u32 beyondStart, Probe probe,
                     u32& exit) {
    const auto lt = [](u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); };
    SquareAhead(r, record, sq);
    r[9] = 0;
    FEN_DO(probe(0u));
    exit = kAheadFound;
    if (r[0] == kProbeFound) return fen::Flow::Next;
    r[8] = r[0];
    SquareInFront(r, record, sq);
    for (r[9] = 0x200; lt(r[9], range1);) {
        FEN_CYCLES(8);
        exit = kNearOut;
        if (SquareOut(r, record, sq)) return fen::Flow::Next;
        FEN_DO(probe(1u));
        r[8] = r[0];
        exit = kNearFound;
        if (r[8] == kProbeFound) return fen::Flow::Next;
        SquareMove(r, sq);
        if (r[8] == kProbeAcross) break;
        r[9] += 0x100;
    }
    exit = kNearEnd;
    if (r[8] != kProbeAcross) return fen::Flow::Next;
    for (; lt(r[9], range2);) {
        FEN_CYCLES(8);
        exit = kAcrossOut;
        if (SquareOut(r, record, sq)) return fen::Flow::Next;
        FEN_DO(probe(2u));
        r[8] = r[0];
        exit = kAcrossFound;
        if (r[8] == kProbeFound) return fen::Flow::Next;
        SquareMove(r, sq);
        if (r[8] != kProbeAcross) break;
        r[9] += 0x100;
    }
    exit = kAcrossEnd;
    if (r[8] == kProbeAcross) return fen::Flow::Next;
    for (r[9] = beyondStart; lt(r[9], range3); r[9] += 0x100) {
        FEN_CYCLES(8);
        exit = kBeyondOut;
        if (SquareOut(r, record, sq)) return fen::Flow::Next;
        FEN_DO(probe(3u));
        exit = kBeyondFound;
        if (r[0] == kProbeFound) return fen::Flow::Next;
        exit = kBeyondAcross;
        if (r[0] == kProbeAcross) return fen::Flow::Next;
        SquareMove(r, sq);
    }
    exit = kBeyondEnd;
    return fen::Flow::Next;
}

} // namespace ov11::actors
