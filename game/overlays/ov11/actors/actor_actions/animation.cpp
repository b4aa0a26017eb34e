// A kind-1 actor's animation code: a mode, a variant, a reset bit and a timer
// bit, turned into the animation value the sprite gets; `animChanged` is
// raised when the display must apply it again.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
constexpr u32 kIdleAnimPool = 0x022F9520, kModeTablePool = 0x022F9524;
constexpr u32 kModeMask = 0xFF, kVariantMask = 0x700, kResetBit = 0x800, kTimerCode = 0x1000, kRepeatBit = 0x1000;
constexpr u32 kResetAnim = 0x400, kMovingAnim = 0x800, kTimerFrames = 4;
} // namespace

// Applies an animation code to a kind-1 record; the record's animChanged byte.
FEN_FUNC(EntityKind1SetAnimation) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] & kResetBit) {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kActorKind1.anim, kResetAnim);
        fen::St8(r, r[4] + kActorKind1.animChanged, 1);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    if (r[5] & kModeMask) fen::St16(r, r[4] + kA1AnimMode, r[5] & kModeMask);
    if (r[5] & kVariantMask) fen::St16(r, r[4] + kA1AnimVariant, r[5] & kVariantMask);
    const u32 mode = fen::Ld16(r, r[4] + kA1AnimMode);
    if (mode == 1 || mode == 2) {
        FEN_CYCLES(4);
        if (r[5] == kTimerCode) {
            fen::St32(r, r[4] + kA1AnimTimer, kTimerFrames);
            r[6] = kMovingAnim;
        } else if (static_cast<s32>(fen::Ld32(r, r[4] + kA1AnimTimer)) > 0) {
            r[6] = kMovingAnim;
        } else if (mode == 1) {
            r[6] = fen::Ld32(r, kIdleAnimPool);
        } else {
            r[0] = fen::LdS16(r, r[4] + kA1LookId);
            r[1] = fen::LdS16(r, r[4] + kActorKind1.anim);
            FEN_CALL(SpriteAnimForId);
            r[6] = r[0];
        }
    } else {
        FEN_CYCLES(3);
        r[6] = fen::LdS16(r, fen::Ld32(r, kModeTablePool) + mode * 2);
    }
    FEN_CYCLES(8);
    if ((r[6] & kVariantMask) == 0) {
        switch (fen::Ld16(r, r[4] + kA1AnimVariant)) {
        case 0x100: r[6] |= 0x300; break;
        case 0x200: r[6] |= 0x100; break;
        case 0x400: r[6] |= 0x200; break;
        default: break;
        }
        r[6] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[6])));
    }
    if (fen::LdS16(r, r[4] + kActorKind1.anim) != r[6]) {
        fen::St16(r, r[4] + kActorKind1.anim, r[6]);
        fen::St8(r, r[4] + kActorKind1.animChanged, 1);
    } else if (r[6] & kRepeatBit) {
        fen::St8(r, r[4] + kActorKind1.animChanged, 1);
    }
    r[0] = fen::Ld8(r, r[4] + kActorKind1.animChanged);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
