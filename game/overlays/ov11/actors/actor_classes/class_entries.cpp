// The entries of the three actor kinds' script owner classes, through which
// the script machine reads an actor's index, size, position, depth, facing
// and flags, places, moves and turns it, starts its animations and effects
// and waits for them; and the move-to routines at the head of kinds 2 and 3.
#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"

using namespace ov11;
using namespace ov11::actors;

namespace {
// Pool words of the forwarding entries, per kind: +0x1C, +0x38, +0x3C, +0x40.
struct Forwards {
    u32 veneer1C, setFlags, clearFlags, spriteCall;
};
constexpr Forwards kForward1{0x022FAB2C, 0x022FAC40, 0x022FAC50, 0x022FAC60};
constexpr Forwards kForward2{0x022FD188, 0x022FD2F4, 0x022FD304, 0x022FD314};
constexpr Forwards kForward3{0x022FE5B8, 0x022FE738, 0x022FE748, 0x022FE758};
constexpr u32 kK1LookPool = 0x022FABC8, kK1AnimationPool = 0x022FABCC;
constexpr u32 kK2AnimTablePool = 0x022FD284, kK3AnimTablePool = 0x022FE6B4;
constexpr u32 kNone = ~0u;
constexpr u32 kOutOfBounds = 0x40;
constexpr u32 kLookVariant = 600; // the second look of the kind-1 party members whose animations are rewritten

inline bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }

inline void Size(u32* r, const KindLayout& k) {
    fen::St32(r, r[1], fen::Ld32(r, r[0] + k.size2));
    r[0] = fen::Ld32(r, r[0] + k.size2 + 4);
    fen::St32(r, r[1] + 4, r[0]);
}
inline void Centre(u32* r, const KindLayout& k) {
    fen::St32(r, r[1], fen::Ld32(r, r[0] + k.box + kX0) + fen::Ld32(r, r[0] + k.halfSize));
    r[0] = fen::Ld32(r, r[0] + k.box + kY0) + fen::Ld32(r, r[0] + k.halfSize + 4);
    fen::St32(r, r[1] + 4, r[0]);
}
inline void Depth(u32* r, const KindLayout& k) {
    fen::St32(r, r[1], fen::Ld32(r, r[0] + k.depth));
    r[0] = fen::Ld32(r, r[0] + k.depth + 4);
    fen::St32(r, r[2], r[0]);
}
inline void Facing(u32* r, const KindLayout& k) {
    r[0] = fen::LdS8(r, r[0] + k.facing);
    fen::St8(r, r[1], r[0]);
}
inline void Flags(u32* r, const KindLayout& k) {
    r[0] = fen::Ld32(r, r[0] + k.flags);
    fen::St32(r, r[1], r[0]);
}
inline void SetBounds(u32* r, const KindLayout& k) {
    fen::St32(r, r[0] + k.boundMin, fen::Ld32(r, r[1]));
    fen::St32(r, r[0] + k.boundMin + 4, fen::Ld32(r, r[1] + 4));
    fen::St32(r, r[0] + k.boundMax, fen::Ld32(r, r[2]));
    fen::St32(r, r[0] + k.boundMax + 4, fen::Ld32(r, r[2] + 4));
}

// The box centred on r1, or with r1 = 0 back at the start position with the
// start facing and no depth.
inline void Place(u32* r, const KindLayout& k) {
    const u32 rec = r[0];
    const bool home = r[1] == 0;
    const u32 cx = home ? fen::Ld32(r, rec + k.startPos) : fen::Ld32(r, r[1]);
    const u32 cy = home ? fen::Ld32(r, rec + k.startPos + 4) : fen::Ld32(r, r[1] + 4);
    const u32 hw = fen::Ld32(r, rec + k.halfSize), hh = fen::Ld32(r, rec + k.halfSize + 4);
    fen::St32(r, rec + k.box + kX0, cx - hw);
    fen::St32(r, rec + k.box + kX1, cx + hw);
    fen::St32(r, rec + k.box + kY0, cy - hh);
    fen::St32(r, rec + k.box + kY1, cy + hh);
    if (!home) return;
    fen::St32(r, rec + k.depth, 0);
    fen::St32(r, rec + k.depth + 4, 0);
    const u32 start = fen::LdS8(r, rec + k.startFacing);
    if (fen::LdS8(r, rec + k.facing) != start) fen::St8(r, rec + k.animChanged, 1);
    fen::St8(r, rec + k.facing, start);
}

// Facing r1 unless it is -1; kind 1 also marks its animation for re-applying
// when the sprite shows another facing.
inline void SetFacing(u32* r, const KindLayout& k, bool kind1) {
    if (r[1] == kNone) return;
    fen::St8(r, r[0] + k.facing, r[1]);
    if (kind1 && fen::LdS8(r, r[0] + kK1AppliedFacing) != fen::LdS8(r, r[0] + k.facing))
        fen::St8(r, r[0] + k.animChanged, 1);
}

// Kinds 2 and 3 apply an animation code themselves: mode byte through the
// kind's table, variant bits 8..10 ORed in.
inline void ApplyAnimation(u32* r, const KindLayout& k, u32 tablePool) {
    const u32 rec = r[0], code = r[1];
    if (code & 0x800) {
        fen::St16(r, rec + k.anim, 0x400);
        fen::St8(r, rec + k.animChanged, 1);
        return;
    }
    const u32 mode = code & 0xFF, variant = code & 0x700;
    u32 value = mode != 0 ? fen::LdS16(r, fen::Ld32(r, tablePool) + 2 * mode) : fen::LdS16(r, rec + k.anim);
    if (variant == 0x100)
        value |= 0x300;
    else if (variant == 0x200)
        value |= 0x100;
    else if (variant == 0x400)
        value |= 0x200;
    value = static_cast<u32>(static_cast<s32>(static_cast<s16>(value)));
    if (value != fen::LdS16(r, rec + k.anim)) {
        fen::St16(r, rec + k.anim, value);
        fen::St8(r, rec + k.animChanged, 1);
    } else if (value & 0x1000) {
        fen::St8(r, rec + k.animChanged, 1);
    }
}

inline void QueueEffect(u32* r, const KindLayout& k) {
    fen::St16(r, r[0] + k.pendingEffect, r[1]);
    fen::St16(r, r[0] + k.pendingEffectId, r[2]);
}

// The box moved by the step at r1, clamped into the bounds on each axis;
// whether a clamp happened.
inline bool ClampedStep(u32* r, u32 rec, const KindLayout& k, u32 step, u32 min, u32 max) {
    bool clamped = false;
    for (u32 axis = 0; axis < 2; axis++) {
        const u32 d = fen::Ld32(r, step + 4 * axis), size = fen::Ld32(r, rec + k.size2 + 4 * axis);
        u32 a0 = fen::Ld32(r, rec + k.box + 4 * axis) + d, a1 = fen::Ld32(r, rec + k.box + 8 + 4 * axis) + d;
        const u32 lo = fen::Ld32(r, rec + k.boundMin + 4 * axis), hi = fen::Ld32(r, rec + k.boundMax + 4 * axis);
        if (Less(a0, lo)) {
            a0 = lo;
            a1 = lo + size;
            clamped = true;
        } else if (!Less(a1, hi)) {
            a1 = hi;
            a0 = hi - size;
            clamped = true;
        }
        fen::St32(r, min + 4 * axis, a0);
        fen::St32(r, max + 4 * axis, a1);
    }
    return clamped;
}
inline void StoreBox(u32* r, u32 rec, const KindLayout& k, u32 min, u32 max) {
    fen::St32(r, rec + k.box + kX0, fen::Ld32(r, min));
    fen::St32(r, rec + k.box + kY0, fen::Ld32(r, min + 4));
    fen::St32(r, rec + k.box + kX1, fen::Ld32(r, max));
    fen::St32(r, rec + k.box + kY1, fen::Ld32(r, max + 4));
}
// The box centred on the pair at r1; whether it lies inside the bounds.
inline bool CentredBox(u32* r, u32 rec, const KindLayout& k, u32 centre, u32 min, u32 max) {
    const u32 hw = fen::Ld32(r, rec + k.halfSize), hh = fen::Ld32(r, rec + k.halfSize + 4);
    const u32 x0 = fen::Ld32(r, centre) - hw, y0 = fen::Ld32(r, centre + 4) - hh;
    const u32 x1 = fen::Ld32(r, centre) + hw, y1 = fen::Ld32(r, centre + 4) + hh;
    fen::St32(r, min, x0);
    fen::St32(r, min + 4, y0);
    fen::St32(r, max, x1);
    fen::St32(r, max + 4, y1);
    return !Less(x0, fen::Ld32(r, rec + k.boundMin)) && Less(x1, fen::Ld32(r, rec + k.boundMax)) &&
           !Less(y0, fen::Ld32(r, rec + k.boundMin + 4)) && Less(y1, fen::Ld32(r, rec + k.boundMax + 4));
}

fen::Flow AnimBusy(fen::Frame& f, u32* r, const KindLayout& k) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + k.animChanged) != 0) {
        r[0] = 1;
        return fen::Flow::Next;
    }
    r[0] += k.sprite;
    OV11_HELPER_CALL_NTH(SceneSpriteIsVisible, 1);
    return fen::Flow::Next;
}
fen::Flow EffectBusy(fen::Frame& f, u32* r, const KindLayout& k, bool testCommand) {
    FEN_CYCLES(4);
    if ((testCommand && fen::LdS16(r, r[0] + k.pendingEffect) != kNone) ||
        fen::LdS16(r, r[0] + k.pendingEffectId) != 0) {
        r[0] = 1;
        return fen::Flow::Next;
    }
    r[0] += k.sprite;
    OV11_HELPER_CALL_NTH(SpriteEffectBusy, 1);
    return fen::Flow::Next;
}

constexpr u32 kMoveFrame = 0x10; // the new box: min pair, max pair
} // namespace

// clang-format off
#define FORWARD_INDEX(K, pool) do { FEN_CYCLES(4); r[0] = fen::LdS16(r, r[0] + (K).index); FEN_JUMP(fen::Ld32(r, pool)); } while (0)
// clang-format on

// ---- kind 1 ----------------------------------------------------------------

// The actor's slot index.
FEN_FUNC(EntityKind1ClassIndex) {
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[0] + kKind1.index);
    FEN_RETURN_LR();
}
// Width and height; r0 = the height.
FEN_FUNC(EntityKind1ClassSize) {
    FEN_CYCLES(5);
    Size(r, kKind1);
    FEN_RETURN_LR();
}
// Places the box on a centre, or back at the start.
FEN_FUNC(EntityKind1ClassPlace) {
    FEN_CYCLES(14);
    Place(r, kKind1);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind1ClassSetBounds) {
    FEN_CYCLES(8);
    SetBounds(r, kKind1);
    FEN_RETURN_LR();
}
// The box centre; r0 = its y.
FEN_FUNC(EntityKind1ClassCentre) {
    FEN_CYCLES(8);
    Centre(r, kKind1);
    FEN_RETURN_LR();
}
// Forwards the record unchanged to the routine of its pool word.
FEN_FUNC(EntityKind1ClassVeneer1C) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kForward1.veneer1C));
}
// Both depth parts; r0 = the second.
FEN_FUNC(EntityKind1ClassDepth) {
    FEN_CYCLES(5);
    Depth(r, kKind1);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind1ClassSetDepth) {
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kKind1.depth, r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind1ClassFacing) {
    FEN_CYCLES(4);
    Facing(r, kKind1);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind1ClassSetFacing) {
    FEN_CYCLES(7);
    SetFacing(r, kKind1, true);
    FEN_RETURN_LR();
}
// Party members showing one of the two rewritten looks play their
// animations of mode 22 and above as mode 0x53; the code goes on to the
// kind-1 animation routine.
FEN_FUNC(EntityKind1ClassSetAnimation) {
    FEN_CYCLES(12);
    if (fen::Ld16(r, r[0] + kKind1.index) <= 2) {
        const u32 look = fen::LdS16(r, r[0] + kK1LookId), rewritten = fen::Ld32(r, kK1LookPool);
        if ((look == rewritten || look == rewritten + kLookVariant) && (r[1] & 0xFF) >= 22)
            r[1] = (r[1] & 0x1F00) | 0x53;
    }
    FEN_JUMP(fen::Ld32(r, kK1AnimationPool));
}
// An effect command for the next display pass.
FEN_FUNC(EntityKind1ClassQueueEffect) {
    FEN_CYCLES(4);
    QueueEffect(r, kKind1);
    fen::St32(r, r[0] + kK1EffectAnchor, r[3]);
    FEN_RETURN_LR();
}
// 1 while an animation waits to be applied or the sprite still shows.
FEN_FUNC(EntityKind1ClassAnimBusy) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(AnimBusy(f, r, kKind1));
    FEN_POP_RETURN(0);
}
// 1 while an effect waits for the display pass or the sprite's effect runs.
FEN_FUNC(EntityKind1ClassEffectBusy) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(EffectBusy(f, r, kKind1, false));
    FEN_POP_RETURN(0);
}
FEN_FUNC(EntityKind1ClassFlags) {
    FEN_CYCLES(4);
    Flags(r, kKind1);
    FEN_RETURN_LR();
}
// Sets flag bits: (index, bits) to the kind's flag routine.
FEN_FUNC(EntityKind1ClassSetFlags) { FORWARD_INDEX(kKind1, kForward1.setFlags); }
// Clears flag bits: (index, bits) to the kind's flag routine.
FEN_FUNC(EntityKind1ClassClearFlags) { FORWARD_INDEX(kKind1, kForward1.clearFlags); }
// Hands (sprite, a, b) to the sprite routine of its pool word.
FEN_FUNC(EntityKind1ClassSpriteCall) {
    FEN_CYCLES(3);
    r[0] += kKind1.sprite;
    FEN_JUMP(fen::Ld32(r, kForward1.spriteCall));
}
// Moves the box by a step: 0, 0x40 when clamped to the bounds, or the
// blocking class; a running script moves it without tests.
FEN_FUNC(EntityKind1ClassMoveBy) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kMoveFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[4] + kKind1.script;
    FEN_CALL(ScriptContextIsBusy);
    FEN_CYCLES(6);
    const u32 min = r[fen::SP], max = r[fen::SP] + 8;
    if (r[0] != 0) {
        for (u32 i = 0; i < 2; i++) {
            const u32 d = fen::Ld32(r, r[5] + 4 * i);
            fen::St32(r, min + 4 * i, fen::Ld32(r, r[4] + kKind1.box + 4 * i) + d);
            fen::St32(r, max + 4 * i, fen::Ld32(r, r[4] + kKind1.box + 8 + 4 * i) + d);
        }
        StoreBox(r, r[4], kKind1, min, max);
        r[6] = 0;
    } else {
        const bool clamped = ClampedStep(r, r[4], kKind1, r[5], min, max);
        r[0] = r[4];
        r[1] = min;
        r[2] = max;
        FEN_CALL(EntityKind1TestBlocked);
        FEN_CYCLES(3);
        r[6] = r[0];
        if (r[6] == 0) {
            StoreBox(r, r[4], kKind1, r[fen::SP], r[fen::SP] + 8);
            if (clamped) r[6] = kOutOfBounds;
        }
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kKind1.flags) & kFlagHook) {
        r[0] = fen::LdS16(r, r[4] + kKind1.index);
        r[1] = kFlagHookBit;
        FEN_CALL(EntityKind1SetFlags);
    }
    r[0] = r[6];
    r[fen::SP] += kMoveFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// ---- kind 2 ----------------------------------------------------------------

// Moves the box onto a centre: 0, 0x40 outside the bounds, or the blocking class.
FEN_FUNC(EntityKind2MoveTo) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kMoveFrame;
    r[4] = r[0];
    if (!CentredBox(r, r[4], kKind2, r[1], r[fen::SP], r[fen::SP] + 8)) {
        r[0] = kOutOfBounds;
    } else {
        r[0] = r[4];
        r[1] = r[fen::SP];
        r[2] = r[fen::SP] + 8;
        FEN_CALL(EntityKind2TestBlocked);
        FEN_CYCLES(3);
        if (r[0] == 0) StoreBox(r, r[4], kKind2, r[fen::SP], r[fen::SP] + 8);
    }
    r[fen::SP] += kMoveFrame;
    FEN_POP_RETURN(kR4);
}
FEN_FUNC(EntityKind2ClassIndex) {
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[0] + kKind2.index);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassSize) {
    FEN_CYCLES(5);
    Size(r, kKind2);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassPlace) {
    FEN_CYCLES(14);
    Place(r, kKind2);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassSetBounds) {
    FEN_CYCLES(8);
    SetBounds(r, kKind2);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassCentre) {
    FEN_CYCLES(8);
    Centre(r, kKind2);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassVeneer1C) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kForward2.veneer1C));
}
FEN_FUNC(EntityKind2ClassDepth) {
    FEN_CYCLES(5);
    Depth(r, kKind2);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassSetDepth) {
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kKind2.depth, r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassFacing) {
    FEN_CYCLES(4);
    Facing(r, kKind2);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassSetFacing) {
    FEN_CYCLES(4);
    SetFacing(r, kKind2, false);
    FEN_RETURN_LR();
}
// Applies an animation code through the kind's mode table.
FEN_FUNC(EntityKind2ClassSetAnimation) {
    FEN_CYCLES(16);
    ApplyAnimation(r, kKind2, kK2AnimTablePool);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassQueueEffect) {
    FEN_CYCLES(3);
    QueueEffect(r, kKind2);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassAnimBusy) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(AnimBusy(f, r, kKind2));
    FEN_POP_RETURN(0);
}
FEN_FUNC(EntityKind2ClassEffectBusy) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(EffectBusy(f, r, kKind2, false));
    FEN_POP_RETURN(0);
}
FEN_FUNC(EntityKind2ClassFlags) {
    FEN_CYCLES(4);
    Flags(r, kKind2);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind2ClassSetFlags) { FORWARD_INDEX(kKind2, kForward2.setFlags); }
FEN_FUNC(EntityKind2ClassClearFlags) { FORWARD_INDEX(kKind2, kForward2.clearFlags); }
FEN_FUNC(EntityKind2ClassSpriteCall) {
    FEN_CYCLES(3);
    r[0] += kKind2.sprite;
    FEN_JUMP(fen::Ld32(r, kForward2.spriteCall));
}
// Moves the box by a step: 0, 0x40 when clamped, or the blocking class.
FEN_FUNC(EntityKind2ClassMoveBy) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kMoveFrame;
    r[4] = r[0];
    r[5] = ClampedStep(r, r[4], kKind2, r[1], r[fen::SP], r[fen::SP] + 8) ? kOutOfBounds : 0;
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = r[fen::SP] + 8;
    FEN_CALL(EntityKind2TestBlocked);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        StoreBox(r, r[4], kKind2, r[fen::SP], r[fen::SP] + 8);
        r[0] = r[5];
    }
    r[fen::SP] += kMoveFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// ---- kind 3 ----------------------------------------------------------------

// Moves the box onto a centre: 0, or 0x40 outside the bounds; nothing blocks kind 3.
FEN_FUNC(EntityKind3MoveTo) {
    FEN_CYCLES(14);
    r[fen::SP] -= kMoveFrame;
    if (!CentredBox(r, r[0], kKind3, r[1], r[fen::SP], r[fen::SP] + 8)) {
        r[0] = kOutOfBounds;
    } else {
        StoreBox(r, r[0], kKind3, r[fen::SP], r[fen::SP] + 8);
        r[0] = 0;
    }
    r[fen::SP] += kMoveFrame;
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassIndex) {
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[0] + kKind3.index);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassSize) {
    FEN_CYCLES(5);
    Size(r, kKind3);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassPlace) {
    FEN_CYCLES(14);
    Place(r, kKind3);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassSetBounds) {
    FEN_CYCLES(8);
    SetBounds(r, kKind3);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassCentre) {
    FEN_CYCLES(8);
    Centre(r, kKind3);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassVeneer1C) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kForward3.veneer1C));
}
FEN_FUNC(EntityKind3ClassDepth) {
    FEN_CYCLES(5);
    Depth(r, kKind3);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassSetDepth) {
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kKind3.depth, r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassFacing) {
    FEN_CYCLES(4);
    Facing(r, kKind3);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassSetFacing) {
    FEN_CYCLES(4);
    SetFacing(r, kKind3, false);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassSetAnimation) {
    FEN_CYCLES(16);
    ApplyAnimation(r, kKind3, kK3AnimTablePool);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassQueueEffect) {
    FEN_CYCLES(3);
    QueueEffect(r, kKind3);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassAnimBusy) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(AnimBusy(f, r, kKind3));
    FEN_POP_RETURN(0);
}
// Kind 3 also waits while a queued command has not reached the display pass.
FEN_FUNC(EntityKind3ClassEffectBusy) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(EffectBusy(f, r, kKind3, true));
    FEN_POP_RETURN(0);
}
FEN_FUNC(EntityKind3ClassFlags) {
    FEN_CYCLES(4);
    Flags(r, kKind3);
    FEN_RETURN_LR();
}
FEN_FUNC(EntityKind3ClassSetFlags) { FORWARD_INDEX(kKind3, kForward3.setFlags); }
FEN_FUNC(EntityKind3ClassClearFlags) { FORWARD_INDEX(kKind3, kForward3.clearFlags); }
FEN_FUNC(EntityKind3ClassSpriteCall) {
    FEN_CYCLES(3);
    r[0] += kKind3.sprite;
    FEN_JUMP(fen::Ld32(r, kForward3.spriteCall));
}
// Moves the box by a step, clamped into the bounds; always 0.
FEN_FUNC(EntityKind3ClassMoveBy) {
    FEN_CYCLES(14);
    r[fen::SP] -= kMoveFrame;
    ClampedStep(r, r[0], kKind3, r[1], r[fen::SP], r[fen::SP] + 8);
    StoreBox(r, r[0], kKind3, r[fen::SP], r[fen::SP] + 8);
    r[0] = 0;
    r[fen::SP] += kMoveFrame;
    FEN_RETURN_LR();
}

#undef FORWARD_INDEX
