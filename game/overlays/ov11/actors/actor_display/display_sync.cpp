// The actors' display passes: every active actor's sprite follows the actor's
// box each frame, with a retried animation, its pending effect command and,
// for kind 1, the walk timer that ends the walk animation.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
using namespace fen::regs;
constexpr u32 kNone = 0xFFFFFFFF;
// Sprite fields read here: the unit request and the first allocated unit.
constexpr u32 kSprUnitsWanted = 0x8C, kSprFirstUnit = 0x92;

// Where each kind keeps what the pass reads.
struct Kind1 {
    static constexpr u32 kPool = 0x022FBBC4, kTableWord = 4, kSlots = 24, kSize = 0x250;
    static constexpr u32 kId = 0x02, kActive = 0x04, kLook = 0x0A, kHalfW = 0x14, kHalfH = 0x18, kFacing = 0x15A,
                         kBoxX = 0x15C, kBoxY = 0x160, kDepth1 = 0x16C, kDepth2 = 0x170, kAnimChanged = 0x174,
                         kAnimFacing = 0x175, kAnimMode = 0x178, kAnimTimer = 0x17C, kAnim = 0x180, kFx = 0x182,
                         kFxId = 0x184, kFxAnchor = 0x188, kSprite = 0x18C;
};
struct Kind2 {
    static constexpr u32 kPool = 0x022FD620, kTableWord = 0, kSlots = 16, kSize = 0x218;
    static constexpr u32 kId = 0x06, kActive = 0x08, kHalfW = 0x18, kHalfH = 0x1C, kFacing = 0x130, kBoxX = 0x134,
                         kBoxY = 0x138, kDepth1 = 0x144, kDepth2 = 0x148, kAnimChanged = 0x14C, kAnim = 0x14E,
                         kFx = 0x150, kFxId = 0x152, kSprite = 0x154;
};
struct Kind3 {
    static constexpr u32 kPool = 0x022FE9DC, kTableWord = 0, kSlots = 16, kSize = 0x214;
    static constexpr u32 kId = 0x06, kActive = 0x08, kHalfW = 0x18, kHalfH = 0x1C, kFacing = 0x12C, kBoxX = 0x130,
                         kBoxY = 0x134, kDepth1 = 0x140, kDepth2 = 0x144, kAnimChanged = 0x148, kAnim = 0x14A,
                         kFx = 0x14C, kFxId = 0x14E, kSprite = 0x150;
};

bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }

// The pass of one kind; r4 = slot, r5 = record, r6 = sprite, r7 = height,
// r8 = the record table; the centre pair lies at SP + 8.
template <class K>
fen::Flow DisplaySync(fen::Frame& f, u32* r) {
    constexpr bool kKind1 = std::is_same_v<K, Kind1>;
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 0x10;
    r[8] = fen::Ld32(r, fen::Ld32(r, K::kPool) + K::kTableWord);
    for (r[4] = 0; Less(r[4], K::kSlots); r[4] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[4] + 1)))) {
        FEN_CYCLES(7);
        r[5] = r[8] + r[4] * K::kSize;
        if (fen::LdS16(r, r[5] + K::kId) == kNone || fen::Ld8(r, r[5] + K::kActive) == 0) continue;
        FEN_CYCLES(14);
        fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[5] + K::kBoxX) + fen::Ld32(r, r[5] + K::kHalfW));
        fen::St32(r, r[fen::SP] + 12, fen::Ld32(r, r[5] + K::kBoxY) + fen::Ld32(r, r[5] + K::kHalfH));
        r[7] = fen::Ld32(r, r[5] + K::kDepth1) + fen::Ld32(r, r[5] + K::kDepth2);
        r[6] = r[5] + K::kSprite;
        if constexpr (kKind1) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[5] + K::kAnimTimer);
            if (Less(0, r[0])) {
                FEN_CYCLES(6);
                r[0]--;
                fen::St32(r, r[5] + K::kAnimTimer, r[0]);
                r[1] = fen::Ld16(r, r[5] + K::kAnimMode);
                if (!Less(0, r[0]) && (r[1] == 1 || r[1] == 2)) {
                    r[0] = r[5];
                    FEN_CALL(EntityKind1SetAnimation);
                }
            }
        }
        FEN_CYCLES(6);
        if (Less(fen::LdS16(r, r[6] + kSprFirstUnit), 0) && Less(0, fen::LdS16(r, r[6] + kSprUnitsWanted))) {
            FEN_CYCLES(5);
            fen::St8(r, r[5] + K::kAnimChanged, 0);
            r[0] = r[6];
            r[1] = fen::LdS16(r, r[5] + K::kAnim);
            if constexpr (kKind1)
                r[2] = fen::LdS8(r, r[5] + K::kAnimFacing);
            else
                r[2] = 0;
            FEN_CALL(Ov11ObjSetAnimation);
        }
        FEN_CYCLES(4);
        r[1] = fen::LdS16(r, r[5] + K::kFx);
        if (r[1] != kNone) {
            FEN_CYCLES(8);
            r[0] = r[6];
            r[2] = fen::LdS16(r, r[5] + K::kFxId);
            r[3] = fen::LdS8(r, r[5] + K::kFacing);
            if constexpr (kKind1) {
                fen::OutArg(r, 0, fen::Ld32(r, r[5] + K::kFxAnchor));
                FEN_CALL(SpriteEffectCommandEx);
            } else {
                fen::OutArg(r, 0, 0);
                FEN_CALL(SpriteEffectCommand);
            }
            FEN_CYCLES(3);
            fen::St16(r, r[5] + K::kFx, kNone);
            fen::St16(r, r[5] + K::kFxId, 0);
        }
        FEN_CYCLES(5);
        r[0] = r[6];
        if constexpr (kKind1) {
            r[1] = fen::LdS16(r, r[5] + K::kLook);
            r[2] = r[fen::SP] + 8;
            r[3] = r[7];
            FEN_CALL(SceneSpriteDraw);
        } else {
            r[1] = r[fen::SP] + 8;
            r[2] = r[7];
            if constexpr (std::is_same_v<K, Kind2>)
                FEN_CALL(SceneSpritePlaceWithEffect);
            else
                FEN_CALL(SceneSpritePlaceWithEffect_at_022F6FA8);
        }
    }
    FEN_CYCLES(3);
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
} // namespace

// The kind-1 actors' sprites, shadows and walk timers.
FEN_FUNC(EntityKind1DisplaySync) { return DisplaySync<Kind1>(f, r); }

// The kind-2 actors' sprites.
FEN_FUNC(EntityKind2DisplaySync) { return DisplaySync<Kind2>(f, r); }

// The kind-3 actors' sprites.
FEN_FUNC(EntityKind3DisplaySync) { return DisplaySync<Kind3>(f, r); }
