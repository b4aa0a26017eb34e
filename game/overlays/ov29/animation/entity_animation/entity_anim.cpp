// An entity's animation and facing: the animation 6 setter, the setter that
// skips an unchanged pair, the wait for an animation to end, the spin on the
// spot, and one frame of the sprite table queued at a screen position.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kAnimSix = 6, kDirectionMask = 7;
constexpr u32 kAnimWaitTag = 33, kAnimWaitLimit = 100;
constexpr u32 kSpinFrames = 2, kSpinTag = 67;

// QueueTableSprite: the sprite table, the mask that keeps the y halfword's
// other bits, and the word that holds the sprite queue.
constexpr u32 kSpriteTablePool = 0x02303F0C, kSpriteYKeepPool = 0x02303F10, kSpriteQueuePool = 0x02303F14;
constexpr u32 kSpriteRowBytes = 72, kSpriteBytes = 12, kNoFrame = 6;
constexpr u32 kSpriteX = 0x02, kSpriteY = 0x06, kSpriteOffsetX = 0x08, kSpriteOffsetY = 0x0A;
constexpr u32 kXKeep = 0xFE00, kXBits = 0x1FF, kYBits = 0xFFF, kYShift = 4;
// The drawn area: 32 pixels beyond each edge of the 256 x 192 screen.
constexpr s32 kMarginLow = -32, kRightLimit = 287, kBottomLimit = 224;
} // namespace

// Animation 6 for a kind-1 entity; r1 0-7 also turns it, other values keep
// its facing.
FEN_FUNC(SetEntityAnim6) {
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[0] + kEntKind) != kKindActor) FEN_RETURN_LR();
    FEN_CYCLES(5);
    r[2] = kAnimSix;
    fen::St8(r, r[0] + kEntAnimRequest, r[2]);
    r[2] = 0;
    fen::St8(r, r[0] + kEntAnimStep, r[2]);
    if (r[1] < kDirections) fen::St8(r, r[0] + kEntFacingRequest, r[1]);
    FEN_RETURN_LR();
}

// Animation r1 facing r2, unless a kind-1 entity already shows that pair.
FEN_FUNC(SetEntityAnimIfChanged) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    if (fen::Ld32(r, r[0] + kEntKind) != kKindActor) FEN_POP_RETURN(0);
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kEntAnim) == r[1] && fen::Ld8(r, r[0] + kEntFacing) == r[2]) FEN_POP_RETURN(0);
    FEN_CYCLES(1);
    FEN_CALL(SetEntityAnimDirect);
    FEN_POP_RETURN(0);
}

// Frames until the running animation is one that cannot be waited for, at
// least one and at most 100.
FEN_FUNC(WaitEntityAnimation) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_023047B8);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    for (r[5] = 0; r[5] < kAnimWaitLimit; r[5]++) {
        FEN_CYCLES(2);
        r[0] = kAnimWaitTag;
        FEN_CALL(ModeWaitFrame);
        FEN_CYCLES(5);
        r[0] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataKindId);
        r[1] = fen::Ld8(r, r[4] + kEntAnim);
        FEN_CALL(KindValuePairCheck);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// One step of the spin: entity r4 faces `dir` for two frames.
#define ESTEP_SPIN_STEP(nth, dir)              \
    do {                                       \
        FEN_CYCLES(5);                         \
        r[0] = r[4];                           \
        r[1] = (dir);                          \
        FEN_CALL_NTH(SetEntityAnimation, nth); \
        r[0] = kSpinFrames;                    \
        r[1] = kSpinTag;                       \
        FEN_CALL_NTH(ModeWaitFrames, nth);     \
    } while (0)

// A shown kind-1 entity turns through all eight directions r1 times (signed),
// on to its own direction, and shows that one once more; two frames a step.
FEN_FUNC(SpinEntity) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[8] = r[1];
    FEN_CALL(EntityExists_at_023047B8);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + kEntKind) != kKindActor) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(4);
    r[6] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection);
    r[0] = r[4];
    FEN_CALL(EntityShownCheck);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[5] = r[6];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::Lsl(r[8], 3)); r[7]++) {
        ESTEP_SPIN_STEP(1, r[5]);
        r[5] = (r[5] + 1) & kDirectionMask;
    }
    while (r[5] != r[6]) {
        ESTEP_SPIN_STEP(2, r[5]);
        r[5] = (r[5] + 1) & kDirectionMask;
    }
    ESTEP_SPIN_STEP(3, r[6]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

#undef ESTEP_SPIN_STEP

// Frame r1 (6: none) of sprite row r2 at screen (r3, first stacked word),
// queued when r0 is set and the spot lies within 32 pixels of the screen.
FEN_FUNC(QueueTableSprite) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::InArg<s16>(r, f, 0);
    if (static_cast<s32>(r[3]) <= kMarginLow || static_cast<s32>(r[12]) <= kMarginLow ||
        static_cast<s32>(r[3]) >= kRightLimit || static_cast<s32>(r[12]) >= kBottomLimit || r[1] == kNoFrame)
        FEN_POP_RETURN(kR4);
    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, kSpriteTablePool) + static_cast<u32>(static_cast<s16>(r[2])) * kSpriteRowBytes +
           r[1] * kSpriteBytes;
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(16);
    r[2] = (fen::Ld16(r, r[4] + kSpriteX) & kXKeep) | ((r[3] + fen::LdS16(r, r[4] + kSpriteOffsetX)) & kXBits);
    fen::St16(r, r[4] + kSpriteX, r[2]);
    r[2] = (fen::Ld16(r, r[4] + kSpriteY) & fen::Ld32(r, kSpriteYKeepPool)) |
           fen::Lsl((r[12] + fen::LdS16(r, r[4] + kSpriteOffsetY)) & kYBits, kYShift);
    fen::St16(r, r[4] + kSpriteY, r[2]);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSpriteQueuePool));
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(GfxOamEntryAdd);
    FEN_POP_RETURN(kR4);
}
