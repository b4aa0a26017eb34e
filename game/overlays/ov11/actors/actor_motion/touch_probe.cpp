// The touched point as a map point (view 0's scroll origin added), and the
// actor that stands at a map point in front of the actor being steered.
#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"

using namespace ov11;
using namespace ov11::actors;

namespace {
constexpr u32 kKind1Pool = 0x022FBDB8;
constexpr u32 kBlockerId = 13;
constexpr u32 kNone = ~0u;
// ProbeArea's frame: box A's corners, box B's corners, then the saved registers.
constexpr u32 kAMin = 0x00, kAMax = 0x08, kBMin = 0x10, kBMax = 0x18, kProbeFrame = 0x20;
constexpr u32 kProbeSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;

inline bool Overlaps(u32* r, u32 box, u32 min, u32 max) {
    const auto lt = [](u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); };
    return lt(fen::Ld32(r, box + kX0), fen::Ld32(r, max)) && lt(fen::Ld32(r, min), fen::Ld32(r, box + kX1)) &&
           lt(fen::Ld32(r, box + kY0), fen::Ld32(r, max + 4)) && lt(fen::Ld32(r, min + 4), fen::Ld32(r, box + kY1));
}
} // namespace

// out = view 0's scroll origin + the point in.
FEN_FUNC(Ov11Record84OriginAdd) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL(Ov11Record84Pos);
    FEN_CYCLES(8);
    fen::St32(r, r[4], fen::Ld32(r, r[fen::SP]) + fen::Ld32(r, r[5]));
    fen::St32(r, r[4] + 4, fen::Ld32(r, r[fen::SP] + 4) + fen::Ld32(r, r[5] + 4));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// What stands at map point r1 (pixels) for the steered actor: 0 a kind-1 actor
// (r0's byte = whether it can be reached), 1 a kind-2 actor (likewise), 2 only
// the steered actor itself, 3 only a blocker (id 13), -1 nothing.
FEN_FUNC(EntityKind1ProbeArea) {
    FEN_CYCLES(12);
    fen::Push(r, kProbeSaved | kLr);
    r[fen::SP] -= kProbeFrame;
    r[4] = r[0]; // result byte
    const u32 px = fen::Ld32(r, r[1]), py = fen::Ld32(r, r[1] + 4);
    fen::St32(r, r[fen::SP] + kAMin, fen::Lsl(px - 12, 8));
    fen::St32(r, r[fen::SP] + kAMax, fen::Lsl(px + 12, 8));
    fen::St32(r, r[fen::SP] + kAMin + 4, fen::Lsl(py + 4, 8));
    fen::St32(r, r[fen::SP] + kAMax + 4, fen::Lsl(py + 28, 8));
    r[5] = 0; // self seen
    r[6] = 0; // blocker seen
    r[9] = fen::Ld32(r, kKind1Pool);
    for (r[7] = 0; Below(r[7], kKind1.slots); r[7] = NextSlot(r[7])) {
        FEN_CYCLES(9);
        r[8] = fen::Ld32(r, r[9] + 4) + r[7] * kKind1.size;
        if (fen::LdS16(r, r[8] + kKind1.id) == kNone) continue;
        if (!Overlaps(r, r[8] + kKind1.box, r[fen::SP] + kAMin, r[fen::SP] + kAMax)) continue;
        FEN_CYCLES(5);
        const u32 block = fen::Ld32(r, r[9]);
        if (r[7] == fen::LdS16(r, block + kBlockCurrentIndex)) {
            r[5] = 1;
        } else if (fen::LdS16(r, r[8] + kKind1.id) == kBlockerId) {
            r[6] = 1;
        } else if (fen::Ld32(r, r[8] + kKind1.flags) & kFlagFront) {
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, r[fen::SP] + 8 + kAMax);
            r[0] = fen::Ld32(r, block + kBlockCurrentRecord);
            r[1] = r[7];
            r[2] = kNone;
            r[3] = r[fen::SP] + 8 + kAMin;
            FEN_CALL_NTH(EntityKind1CanSeeTarget, 1);
            FEN_CYCLES(4);
            r[fen::SP] += 8;
            fen::St8(r, r[4], r[0]);
            r[0] = 0;
            r[fen::SP] += kProbeFrame;
            FEN_POP_RETURN(kProbeSaved);
        }
    }
    FEN_CYCLES(12);
    const u32 bx = fen::Lsl(px, 8), by = fen::Lsl(py + 8, 8);
    fen::St32(r, r[fen::SP] + kBMin, bx - 0x600);
    fen::St32(r, r[fen::SP] + kBMax, bx + 0x600);
    fen::St32(r, r[fen::SP] + kBMin + 4, by - 0x600);
    fen::St32(r, r[fen::SP] + kBMax + 4, by + 0x600);
    r[0] = kFlagFront;
    r[1] = r[fen::SP] + kBMin;
    r[2] = r[fen::SP] + kBMax;
    FEN_CALL(EntityKind2FindInBoxB);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) >= 0) {
        r[2] = r[0];
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, r[fen::SP] + 8 + kBMax);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[9]) + kBlockCurrentRecord);
        r[1] = kNone;
        r[3] = r[fen::SP] + 8 + kBMin;
        FEN_CALL_NTH(EntityKind1CanSeeTarget, 2);
        FEN_CYCLES(4);
        r[fen::SP] += 8;
        fen::St8(r, r[4], r[0]);
        r[0] = 1;
    } else {
        r[0] = r[5] ? 2 : r[6] ? 3 : kNone;
    }
    r[fen::SP] += kProbeFrame;
    FEN_POP_RETURN(kProbeSaved);
}
