// Kind-1 movement against the scene: one step of an actor's box with its
// map, actor and area tests; the probes for an activatable actor inside a
// box; the line-of-sight ray from an actor's edge toward a target.
#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"
#include "game/overlays/ov11/actors/actor_motion/probe_square.h"

using namespace ov11;
using namespace ov11::actors;

namespace {
// The step reads the flags of the kind-1 actor it walks into through the
// kind-1 global, whose address it shares with the box search's pool word.
constexpr u32 kKind1Pool = 0x022F9218;
constexpr u32 kRayRangePool1 = 0x022F9F5C, kRayRangePool2 = 0x022F9F60, kRayRangePool3 = 0x022F9F64;
constexpr u32 kRayTextPool = 0x022F9F58, kRayTextPools = 0x022F9F68;
constexpr u32 kBlocking = kFlagKind1 | kFlagBlocks; // 0x1100
constexpr u32 kNone = ~0u;
constexpr u32 kFound = kProbeFound, kReachAcross = kProbeAcross;
constexpr u32 kReachAcrossCell = 0x10;

// The step's frame: the proposed box (min pair, max pair), the cell origin
// and size pairs, the kind-2 flag word.
constexpr u32 kMin = 0x00, kMax = 0x08, kOrigin = 0x10, kSize = 0x18, kFlagsOut = 0x20, kStepFrame = 0x28;
constexpr u32 kStepSaved = kR4 | kR5 | kR6 | kR7;
// The probes' frame: the cell origin and size pairs.
constexpr u32 kProbeFrame = 0x10;
constexpr u32 kProbeSaved = kR4 | kR5 | kR6 | kR7 | kR8;

inline bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }

// Pushes the box [x0, x1) back inside [lo, hi) on one axis, keeping its size.
inline void PushInside(u32& a0, u32& a1, u32 lo, u32 hi, u32 size) {
    if (Less(a0, lo)) {
        a0 = lo;
        a1 = lo + size;
    } else if (!Less(a1, hi)) {
        a0 = hi - size;
        a1 = hi;
    }
}
} // namespace

namespace ov11::actors {
void CellRect(u32* r, u32 min, u32 max, u32 origin, u32 size) {
    const u32 cx0 = CellOf(fen::Ld32(r, min)), cy0 = CellOf(fen::Ld32(r, min + 4));
    const u32 cx1 = CellOf(fen::Ld32(r, max) - 1), cy1 = CellOf(fen::Ld32(r, max + 4) - 1);
    fen::St32(r, origin, cx0);
    fen::St32(r, origin + 4, cy0);
    fen::St32(r, size, cx1 - cx0 + 1);
    fen::St32(r, size + 4, cy1 - cy0 + 1);
}

fen::Flow SquareExitLine(fen::Frame& f, u32* r, u32 firstPool, u32 runPool, u32 exit, u32 distance) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, exit == 0 ? firstPool : runPool + 4 * (exit - 1));
    r[1] = distance;
    OV11_HELPER_CALL_NTH(DebugFormat256, 1);
    return fen::Flow::Next;
}
} // namespace ov11::actors

// Moves the actor's box by the step r1 unless something blocks it: 0 moved,
// 1 blocked, 2 the blocker (or the area entered) took an activation.
FEN_FUNC(EntityKind1TryStep) {
    FEN_CYCLES(20);
    fen::Push(r, kStepSaved | kLr);
    r[fen::SP] -= kStepFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kKind1.flags);
    r[6] = fen::LdS16(r, r[4] + kKind1.index);
    const u32 box = r[4] + kKind1.box;
    const u32 dx = fen::Ld32(r, r[1]), dy = fen::Ld32(r, r[1] + 4);
    u32 x0 = fen::Ld32(r, box + kX0) + dx, x1 = fen::Ld32(r, box + kX1) + dx;
    u32 y0 = fen::Ld32(r, box + kY0) + dy, y1 = fen::Ld32(r, box + kY1) + dy;
    PushInside(x0, x1, fen::Ld32(r, r[4] + kKind1.boundMin), fen::Ld32(r, r[4] + kKind1.boundMax),
               fen::Ld32(r, r[4] + kKind1.size2));
    PushInside(y0, y1, fen::Ld32(r, r[4] + kKind1.boundMin + 4), fen::Ld32(r, r[4] + kKind1.boundMax + 4),
               fen::Ld32(r, r[4] + kKind1.size2 + 4));
    fen::St32(r, r[fen::SP] + kMin, x0);
    fen::St32(r, r[fen::SP] + kMin + 4, y0);
    fen::St32(r, r[fen::SP] + kMax, x1);
    fen::St32(r, r[fen::SP] + kMax + 4, y1);
    CellRect(r, r[fen::SP] + kMin, r[fen::SP] + kMax, r[fen::SP] + kOrigin, r[fen::SP] + kSize);

    r[7] = kNone; // undecided
    if (r[5] & kFlagMapA) {
        r[0] = r[fen::SP] + kOrigin;
        r[1] = r[fen::SP] + kSize;
        FEN_CALL(MainLayerProbeA);
        FEN_CYCLES(2);
        if (r[0] != 0) r[7] = 1;
    }
    if (r[7] == kNone && (r[5] & kFlagMapB)) {
        r[0] = r[fen::SP] + kOrigin;
        r[1] = r[fen::SP] + kSize;
        FEN_CALL(MainLayerProbeB);
        FEN_CYCLES(2);
        if (r[0] != 0) r[7] = 1;
    }
    if (r[7] == kNone && (r[5] & kFlagKind1)) {
        r[0] = r[6];
        r[1] = kBlocking;
        r[2] = r[fen::SP] + kMin;
        r[3] = r[fen::SP] + kMax;
        FEN_CALL(EntityKind1FindInBox);
        FEN_CYCLES(4);
        if (static_cast<s32>(r[0]) >= 0) {
            r[1] = r[0];
            const u32 other = fen::Ld32(r, fen::Ld32(r, kKind1Pool) + 4) +
                              static_cast<u32>(static_cast<s32>(static_cast<s16>(r[1]))) * kKind1.size;
            r[7] = 1;
            if (fen::Ld32(r, other + kKind1.flags) & kFlagBlocks) {
                r[0] = r[6];
                FEN_CALL(EntityKind1ActivateWith);
                FEN_CYCLES(2);
                r[7] = r[0] != 0 ? 2 : 1;
            }
        }
    }
    if (r[7] == kNone && (r[5] & kFlagKind2)) {
        r[0] = kBlocking;
        r[1] = r[fen::SP] + kMin;
        r[2] = r[fen::SP] + kMax;
        FEN_CALL(EntityKind2FindInBox);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) >= 0) {
            r[7] = r[0];
            r[1] = r[fen::SP] + kFlagsOut;
            FEN_CALL(EntityKind2Flags);
            FEN_CYCLES(3);
            r[1] = r[7];
            r[7] = 1;
            if (fen::Ld32(r, r[fen::SP] + kFlagsOut) & kFlagBlocks) {
                r[0] = r[6];
                FEN_CALL(EntityKind2ActivateWith);
                FEN_CYCLES(2);
                r[7] = r[0] != 0 ? 2 : 1;
            }
        }
    }
    if (r[7] == kNone && (r[5] & kFlagAreas)) {
        r[0] = kFlagBlocks;
        r[1] = r[fen::SP] + kMin;
        r[2] = r[fen::SP] + kMax;
        FEN_CALL_NTH(AreaFindInBox, 1);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) >= 0) {
            r[1] = r[0];
            r[0] = r[6];
            FEN_CALL_NTH(AreaActivateWith, 1);
            FEN_CYCLES(2);
            r[7] = r[0] != 0 ? 2 : 1;
        }
    }
    if (r[7] != kNone) {
        r[0] = r[7];
        r[fen::SP] += kStepFrame;
        FEN_POP_RETURN(kStepSaved);
    }

    // Moved: look for an area that reports being entered.
    FEN_CYCLES(8);
    fen::St32(r, box + kX0, fen::Ld32(r, r[fen::SP] + kMin));
    fen::St32(r, box + kY0, fen::Ld32(r, r[fen::SP] + kMin + 4));
    fen::St32(r, box + kX1, fen::Ld32(r, r[fen::SP] + kMax));
    fen::St32(r, box + kY1, fen::Ld32(r, r[fen::SP] + kMax + 4));
    r[7] = 0;
    if (r[5] & kFlagAreas) {
        r[0] = kFlagEnterReport;
        r[1] = r[fen::SP] + kMin;
        r[2] = r[fen::SP] + kMax;
        FEN_CALL_NTH(AreaFindInBox, 2);
        FEN_CYCLES(4);
        if (static_cast<s32>(r[0]) < 0) {
            fen::St16(r, r[4] + kK1CurrentArea, kNone);
        } else if (fen::Ld8(r, r[4] + kK1AreaCheckHeld) != 0) {
            fen::St16(r, r[4] + kK1CurrentArea, r[0]);
        } else if (fen::LdS16(r, r[4] + kK1CurrentArea) != r[0]) {
            r[5] = r[0];
            r[1] = r[0];
            r[0] = r[6];
            FEN_CALL_NTH(AreaActivateWith, 2);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                fen::St16(r, r[4] + kK1CurrentArea, r[5]);
                r[7] = 2;
            }
        }
        fen::St8(r, r[4] + kK1AreaCheckHeld, 0);
    }
    r[0] = r[7];
    r[fen::SP] += kStepFrame;
    FEN_POP_RETURN(kStepSaved);
}

// Whether the first activatable actor in the box [r3, stack word) is the
// kind-1 target r1 or the kind-2 target r2: 3 it is, 6 the box lies on
// reach-across cells, else 0. Nothing is activated.
FEN_FUNC(EntityKind1ProbeTargetBox) {
    FEN_CYCLES(10);
    fen::Push(r, kProbeSaved | kLr);
    r[fen::SP] -= kProbeFrame;
    r[4] = r[0];
    r[5] = r[1];                // kind-1 target
    r[6] = r[2];                // kind-2 target
    r[7] = r[3];                // min
    r[8] = fen::InArg(r, f, 0); // max
    CellRect(r, r[7], r[8], r[fen::SP], r[fen::SP] + 8);
    r[0] = fen::LdS16(r, r[4] + kKind1.index);
    r[1] = kFlagFront;
    r[2] = r[7];
    r[3] = r[8];
    FEN_CALL(EntityKind1FindInBox);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) >= 0) {
        r[0] = r[0] == r[5] ? kFound : 0;
    } else {
        r[0] = kFlagFront;
        r[1] = r[7];
        r[2] = r[8];
        FEN_CALL(EntityKind2FindInBox);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) >= 0) {
            r[0] = r[0] == r[6] ? kFound : 0;
        } else {
            r[0] = kReachAcrossCell;
            r[1] = r[fen::SP];
            r[2] = r[fen::SP] + 8;
            FEN_CALL(MainLayerProbeMask);
            FEN_CYCLES(2);
            r[0] = r[0] != 0 ? kReachAcross : 0;
        }
    }
    r[fen::SP] += kProbeFrame;
    FEN_POP_RETURN(kProbeSaved);
}

namespace {
// ProbeTargetBox(record, kind-1 target, kind-2 target, the square) for a
// phase of the ray: r0 = its result. Across and beyond the reach-across
// cells only the kind-1 target counts.
fen::Flow RayProbe(fen::Frame& f, u32* r, u32 sq, u32 phase) {
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, sq + kSqMax);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = phase <= 1 ? r[7] : kNone;
    r[3] = sq + kSqMin;
    switch (phase) {
    case 0: OV11_HELPER_CALL_NTH(EntityKind1ProbeTargetBox, 1); break;
    case 1: OV11_HELPER_CALL_NTH(EntityKind1ProbeTargetBox, 2); break;
    case 2: OV11_HELPER_CALL_NTH(EntityKind1ProbeTargetBox, 3); break;
    default: OV11_HELPER_CALL_NTH(EntityKind1ProbeTargetBox, 4); break;
    }
    r[fen::SP] += 8;
    return fen::Flow::Next;
}
} // namespace

// Whether a straight line in direction r1 from the actor's edge reaches the
// kind-1 target r2 or the kind-2 target r3, across a row of reach-across cells.
FEN_FUNC(EntityKind1ProbeRay) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kSquareFrame;
    r[4] = r[0];
    r[5] = r[1]; // direction
    r[6] = r[2]; // kind-1 target
    r[7] = r[3]; // kind-2 target
    const u32 sq = r[fen::SP];
    r[0] = r[5];
    r[1] = sq + kSqStep;
    r[2] = 0x100;
    FEN_CALL(DirToVector);
    FEN_CYCLES(6);
    const u32 d = r[5];
    const u32 range1 = fen::Ld32(r, fen::Ld32(r, kRayRangePool1) + 4 * d);
    const u32 range2 = fen::Ld32(r, fen::Ld32(r, kRayRangePool2) + 4 * d);
    const u32 range3 = fen::Ld32(r, fen::Ld32(r, kRayRangePool3) + 4 * d);
    u32 exit;
    const auto probe = [&](u32 phase) { return RayProbe(f, r, sq, phase); };
    FEN_DO(WalkSquare(r, r[4], sq, range1, range2, range3, 0, probe, exit));
    FEN_DO(SquareExitLine(f, r, kRayTextPool, kRayTextPools, exit, r[9]));
    r[0] = FoundExit(exit) ? 1 : 0;
    r[fen::SP] += kSquareFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

namespace {
// delta = the centre pair at `centre` minus the actor's centre.
inline void DeltaFromActor(u32* r, u32 record, u32 centre, u32 delta) {
    const u32 box = record + kKind1.box;
    fen::St32(r, delta, fen::Ld32(r, centre) - (fen::Ld32(r, box + kX0) + fen::Ld32(r, record + kKind1.halfSize)));
    fen::St32(r, delta + 4,
              fen::Ld32(r, centre + 4) - (fen::Ld32(r, box + kY0) + fen::Ld32(r, record + kKind1.halfSize + 4)));
}
constexpr u32 kSeeCentre = 0x00, kSeeDelta = 0x08, kSeeFrame = 0x10;

// r0 = whether the ray reaches target `slot` of kind 1 or kind 2 (r4 the
// actor): it needs a direction toward the target's centre; toward a kind-1
// target the ray runs that way, toward a kind-2 target along the actor's
// own facing.
fen::Flow SeeTarget(fen::Frame& f, u32* r, u32 slot, bool kind2) {
    FEN_CYCLES(4);
    r[0] = slot;
    r[1] = r[fen::SP] + kSeeCentre;
    if (kind2) {
        OV11_HELPER_CALL_NTH(EntityKind2Centre, 1);
    } else {
        OV11_HELPER_CALL_NTH(EntityKind1Centre, 1);
    }
    FEN_CYCLES(8);
    DeltaFromActor(r, r[4], r[fen::SP] + kSeeCentre, r[fen::SP] + kSeeDelta);
    r[0] = r[fen::SP] + kSeeDelta;
    if (kind2) {
        OV11_HELPER_CALL_NTH(DirFromDelta8_at_020055C8, 2);
    } else {
        OV11_HELPER_CALL_NTH(DirFromDelta8_at_020055C8, 1);
    }
    FEN_CYCLES(2);
    if (r[0] == kNone) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[1] = kind2 ? fen::LdS8(r, r[4] + kKind1.facing) : r[0];
    r[0] = r[4];
    r[2] = kind2 ? kNone : slot;
    r[3] = kind2 ? slot : kNone;
    if (kind2) {
        OV11_HELPER_CALL_NTH(EntityKind1ProbeRay, 2);
    } else {
        OV11_HELPER_CALL_NTH(EntityKind1ProbeRay, 1);
    }
    return fen::Flow::Next;
}
} // namespace

// Whether the actor can reach the kind-1 target r1 or else the kind-2 target r2: 1 or 0.
FEN_FUNC(EntityKind1CanSeeTarget) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kSeeFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    bool seen = false;
    if (static_cast<s32>(r[5]) >= 0) {
        FEN_DO(SeeTarget(f, r, r[5], false));
        seen = r[0] != 0;
    }
    FEN_CYCLES(2);
    if (!seen && static_cast<s32>(r[6]) >= 0) {
        FEN_DO(SeeTarget(f, r, r[6], true));
        seen = r[0] != 0;
    }
    r[0] = seen ? 1 : 0;
    r[fen::SP] += kSeeFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// The box probe's search of one kind for an actor with the front flag in the
// box [r6, r7), activated with the own index r8: r0 = 1 when one took it.
fen::Flow ActivateInBox(fen::Frame& f, u32* r, bool kind2) {
    FEN_CYCLES(4);
    if (kind2) {
        r[0] = kFlagFront;
        r[1] = r[6];
        r[2] = r[7];
        OV11_HELPER_CALL_NTH(EntityKind2FindInBox, 1);
    } else {
        r[0] = r[8];
        r[1] = kFlagFront;
        r[2] = r[6];
        r[3] = r[7];
        OV11_HELPER_CALL_NTH(EntityKind1FindInBox, 1);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[1] = r[0];
    r[0] = r[8];
    if (kind2) {
        OV11_HELPER_CALL_NTH(EntityKind2ActivateWith, 1);
    } else {
        OV11_HELPER_CALL_NTH(EntityKind1ActivateWith, 1);
    }
    return fen::Flow::Next;
}
} // namespace

// Activates the first activatable actor in the box [r2, r3) of the kinds in
// mask r1: 3 one took the activation, 6 the box lies on reach-across cells, else 0.
FEN_FUNC(EntityKind1ProbeBox) {
    FEN_CYCLES(10);
    fen::Push(r, kProbeSaved | kLr);
    r[fen::SP] -= kProbeFrame;
    r[4] = r[0];
    r[5] = r[1]; // kinds
    r[6] = r[2]; // min
    r[7] = r[3]; // max
    r[8] = fen::LdS16(r, r[4] + kKind1.index);
    CellRect(r, r[6], r[7], r[fen::SP], r[fen::SP] + 8);
    for (const bool kind2 : {false, true}) {
        if (!(r[5] & (kind2 ? kFlagKind2 : kFlagKind1))) continue;
        FEN_DO(ActivateInBox(f, r, kind2));
        if (r[0] != 0) {
            r[0] = kFound;
            r[fen::SP] += kProbeFrame;
            FEN_POP_RETURN(kProbeSaved);
        }
    }
    r[0] = kReachAcrossCell;
    r[1] = r[fen::SP];
    r[2] = r[fen::SP] + 8;
    FEN_CALL(MainLayerProbeMask);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? kReachAcross : 0;
    r[fen::SP] += kProbeFrame;
    FEN_POP_RETURN(kProbeSaved);
}
