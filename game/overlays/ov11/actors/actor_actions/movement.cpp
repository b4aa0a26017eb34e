// Moving a kind-1 actor's box to a new centre, refused outside its bounds or
// where a blocking test finds the map, another actor or an area in the way;
// a busy script moves its actor freely. The blocking tests, each enabled by a
// bit of the mover's flag word, return the class of the first that blocks.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
constexpr u32 kOrigin = 0x00, kSize = 0x08, kCellFrame = 0x10;
constexpr u32 kBlockMap = 0x40, kBlockKind1 = 0x100, kBlockKind2 = 0x200, kBlockArea = 0x400;
constexpr u32 kNone = ~0u;

// The cell of a coordinate: (v / 8) / 256.
inline u32 Cell(u32 v) { return fen::DivPow2(fen::DivPow2(v, 3), 8); }

// The cells the box [*min, *max) covers, as origin and size pairs on the stack.
void CellRect(u32* r, u32 min, u32 max) {
    FEN_CYCLES(14);
    const u32 x0 = Cell(fen::Ld32(r, min)), y0 = Cell(fen::Ld32(r, min + 4));
    const u32 x1 = Cell(fen::Ld32(r, max) - 1), y1 = Cell(fen::Ld32(r, max + 4) - 1);
    fen::St32(r, r[fen::SP] + kOrigin, x0);
    fen::St32(r, r[fen::SP] + kOrigin + 4, y0);
    fen::St32(r, r[fen::SP] + kSize, x1 - x0 + 1);
    fen::St32(r, r[fen::SP] + kSize + 4, y1 - y0 + 1);
}

// r0 = a map probe's answer for the cell rectangle on the stack (B: mask 0x48).
fen::Flow ProbeMap(fen::Frame& f, u32* r, bool b) {
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kOrigin;
    r[1] = r[fen::SP] + kSize;
    if (b)
        OV11_HELPER_CALL_NTH(MainLayerProbeB, 1);
    else
        OV11_HELPER_CALL_NTH(MainLayerProbeA, 1);
    return fen::Flow::Next;
}

// r0 = the first kind-1 actor other than slot `skip` that blocks movers within [r5, r6), or -1.
fen::Flow FindKind1Blocker(fen::Frame& f, u32* r, u32 skip) {
    FEN_CYCLES(4);
    r[0] = skip;
    r[1] = kFlagKind1;
    r[2] = r[5];
    r[3] = r[6];
    OV11_HELPER_CALL_NTH(EntityKind1FindInBox, 1);
    return fen::Flow::Next;
}

inline fen::Flow Leave(fen::Frame& f, u32* r, u32 result) {
    r[0] = result;
    r[fen::SP] += kCellFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// The class of the first enabled test that blocks the box [*r1, *r2) for the
// kind-1 actor at r0, or 0 (always 0 while its script is busy).
FEN_FUNC(EntityKind1TestBlocked) {
    constexpr ActorKind A = kActorKind1;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kCellFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[4] + A.script;
    FEN_CALL(ScriptContextIsBusy);
    FEN_CYCLES(2);
    if (r[0] != 0) return Leave(f, r, 0);
    CellRect(r, r[5], r[6]);
    if (fen::Ld32(r, r[4] + A.flags) & kFlagMapA) {
        FEN_DO(ProbeMap(f, r, false));
        if (r[0] != 0) return Leave(f, r, kBlockMap);
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + A.flags) & kFlagMapB) {
        FEN_DO(ProbeMap(f, r, true));
        if (r[0] != 0) return Leave(f, r, kBlockMap);
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + A.flags) & kFlagKind1) {
        FEN_DO(FindKind1Blocker(f, r, fen::LdS16(r, r[4] + A.index)));
        if (static_cast<s32>(r[0]) >= 0) return Leave(f, r, kBlockKind1);
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + A.flags) & kFlagKind2) {
        r[0] = kFlagKind1;
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(EntityKind2FindInBox);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) >= 0) return Leave(f, r, kBlockKind2);
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + A.flags) & kFlagAreas) {
        r[0] = kFlagBlocks;
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(AreaFindInBox);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) >= 0) return Leave(f, r, kBlockArea);
    }
    return Leave(f, r, 0);
}

// Moves a kind-1 actor's box around the centre at r1: 0, or the class that
// refused the place (the bounds count as the map's).
FEN_FUNC(EntityKind1MoveTo) {
    constexpr ActorKind A = kActorKind1;
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kCellFrame;
    r[4] = r[0];
    r[5] = r[fen::SP];     // min pair
    r[6] = r[fen::SP] + 8; // max pair
    fen::St32(r, r[5], fen::Ld32(r, r[1]) - fen::Ld32(r, r[4] + A.halfSize));
    fen::St32(r, r[5] + 4, fen::Ld32(r, r[1] + 4) - fen::Ld32(r, r[4] + A.halfSize + 4));
    fen::St32(r, r[6], fen::Ld32(r, r[1]) + fen::Ld32(r, r[4] + A.halfSize));
    fen::St32(r, r[6] + 4, fen::Ld32(r, r[1] + 4) + fen::Ld32(r, r[4] + A.halfSize + 4));
    r[0] = r[4] + A.script;
    FEN_CALL(ScriptContextIsBusy);
    FEN_CYCLES(8);
    if (r[0] == 0) {
        const auto below = [r](u32 a, u32 b) {
            return static_cast<s32>(fen::Ld32(r, a)) < static_cast<s32>(fen::Ld32(r, b));
        };
        if (below(r[5], r[4] + A.boundMin) || !below(r[6], r[4] + A.boundMax) ||
            below(r[5] + 4, r[4] + A.boundMin + 4) || !below(r[6] + 4, r[4] + A.boundMax + 4))
            return Leave(f, r, kBlockMap);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(EntityKind1TestBlocked);
        FEN_CYCLES(2);
        if (r[0] != 0) return Leave(f, r, r[0]);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + A.box, fen::Ld32(r, r[5]));
    fen::St32(r, r[4] + A.box + 4, fen::Ld32(r, r[5] + 4));
    fen::St32(r, r[4] + A.box + 8, fen::Ld32(r, r[6]));
    fen::St32(r, r[4] + A.box + 12, fen::Ld32(r, r[6] + 4));
    return Leave(f, r, 0);
}

// The reduced blocking test of a kind-2 actor: the map's first class, then
// every kind-1 actor that blocks.
FEN_FUNC(EntityKind2TestBlocked) {
    constexpr ActorKind A = kActorKind2;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kCellFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    CellRect(r, r[5], r[6]);
    if (fen::Ld32(r, r[4] + A.flags) & kFlagMapA) {
        FEN_DO(ProbeMap(f, r, false));
        if (r[0] != 0) return Leave(f, r, kBlockMap);
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + A.flags) & kFlagKind1) {
        FEN_DO(FindKind1Blocker(f, r, kNone));
        if (static_cast<s32>(r[0]) >= 0) return Leave(f, r, kBlockKind1);
    }
    return Leave(f, r, 0);
}
