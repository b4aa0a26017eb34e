// The two scrolling sprite layers over the grid view, each 3 x 3 large
// sprites: a layer's creation with its random wobble phases, its motion
// mode and velocity, shown or hidden (showing again restarts the fade-in),
// and one sprite block set up from the sprite-kind table.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
// ScrollLayer fields.
constexpr u32 kSlMode = 576, kSlLevel = 580, kSlLevelStep = 584, kSlX = 588, kSlY = 592, kSlVelocityX = 596,
              kSlVelocityY = 600, kSlPhaseX = 604, kSlPhaseY = 608, kSlPhaseStepX = 612, kSlPhaseStepY = 616,
              kSlFadeRising = 620, kSlShown = 621, kSlFadingIn = 622, kSlSpriteKind = 624;
constexpr u32 kSpriteRowBytes = 192, kSpriteBytes = 64, kSpriteGrid = 3;
constexpr u32 kStartLevel = 0x4000, kPhaseRange = 1024, kPhaseStepX = 4, kPhaseStepY = 1;
// Sprite block fields.
constexpr u32 kSbX = 0, kSbY = 2, kSbAttributes = 20, kSbHalf22 = 22, kSbHalf24 = 24, kSbHalf26 = 26, kSbHalf28 = 28,
              kSbGraphics = 32, kSbCharacterBase = 36, kSbHalf42 = 42, kSbLevel = 47, kSbByte60 = 60, kSbByte62 = 62;
constexpr u32 kSbHalf26Value = 128;
constexpr u32 kVelocityTablePool = 0x02338D54, kSpriteKindTablePool = 0x02338F08, kCharacterRecordPool = 0x02338F0C;
constexpr u32 kVelocityEntryBytes = 8, kSpriteKindEntryBytes = 20;
constexpr u32 kSkGraphics = 4, kSkCharacterBlock = 8, kSkHalf42 = 12, kSkByte62 = 16;
constexpr u32 kCharacterBaseWord = 224, kCharacterBlockBytes = 512;

// Bits lo..hi of v set to `field`.
constexpr u32 SetBits(u32 v, u32 lo, u32 width, u32 field) {
    const u32 mask = ((1u << width) - 1) << lo;
    return (v & ~mask) | ((field << lo) & mask);
}
} // namespace

// r0 layer, r1 mode: its velocity from the table entry of the mode.
FEN_FUNC(ScrollLayerSetMode) {
    FEN_CYCLES(8);
    fen::St8(r, r[0] + kSlMode, r[1]);
    r[2] = fen::Ld32(r, kVelocityTablePool) + fen::Lsl(r[1], 3);
    fen::St32(r, r[0] + kSlVelocityX, fen::Ld32(r, r[2]));
    fen::St32(r, r[0] + kSlVelocityY, fen::Ld32(r, r[2] + 4));
    FEN_RETURN_LR();
}

// r0 layer: its shown byte while it has a mode, else 0.
FEN_FUNC(ScrollLayerIsShown) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[0] + kSlMode) != 0 ? fen::Ld8(r, r[0] + kSlShown) : 0;
    FEN_RETURN_LR();
}

// r0 layer, r1 shown: a hidden layer being shown fades in from level 0.
FEN_FUNC(ScrollLayerSetShown) {
    FEN_CYCLES(6);
    if (r[1] != 0 && fen::Ld8(r, r[0] + kSlShown) == 0) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + kSlFadingIn, 1);
        fen::St32(r, r[0] + kSlLevel, 0);
    }
    fen::St8(r, r[0] + kSlShown, r[1]);
    FEN_RETURN_LR();
}

// r0 layer, r1 sprite kind: the layer created shown, at level 0x4000, with
// two draws of the current stream for its wobble phases and its nine sprite
// blocks set up; its mode and velocity are left for the mode setter.
FEN_FUNC(ScrollLayerInit) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[4] + kSlLevel, kStartLevel);
    fen::St32(r, r[4] + kSlLevelStep, 0);
    fen::St8(r, r[4] + kSlFadeRising, 0);
    fen::St32(r, r[4] + kSlX, 0);
    fen::St32(r, r[4] + kSlY, 0);
    r[0] = kPhaseRange;
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSlPhaseX, r[0]);
    r[0] = kPhaseRange;
    FEN_CALL_NTH(StreamRandBelow, 2);
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kSlPhaseY, r[0]);
    fen::St32(r, r[4] + kSlPhaseStepX, kPhaseStepX);
    fen::St32(r, r[4] + kSlPhaseStepY, kPhaseStepY);
    fen::St8(r, r[4] + kSlShown, 1);
    fen::St8(r, r[4] + kSlFadingIn, 0);
    fen::St32(r, r[4] + kSlSpriteKind, r[5]);
    for (r[6] = 0; r[6] < kSpriteGrid; r[6]++)
        for (r[7] = 0; r[7] < kSpriteGrid; r[7]++) {
            FEN_CYCLES(4);
            r[8] = r[4] + r[6] * kSpriteRowBytes + r[7] * kSpriteBytes;
            r[0] = r[8];
            FEN_CALL(GfxParams64Init);
            FEN_CYCLES(10);
            fen::St8(r, r[8] + kSbByte60, 0);
            fen::St16(r, r[8] + kSbX, 0);
            fen::St16(r, r[8] + kSbY, 0);
            fen::St8(r, r[8] + kSbLevel, fen::Ld32(r, r[4] + kSlLevel));
            r[0] = r[8];
            r[1] = r[5];
            FEN_CALL(ScrollLayerSpriteInit);
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// r0 sprite block, r1 sprite kind: graphics, attributes and character base
// from the kind's entry of the sprite-kind table.
FEN_FUNC(ScrollLayerSpriteInit) {
    FEN_CYCLES(20);
    r[2] = fen::Ld32(r, kSpriteKindTablePool) + r[1] * kSpriteKindEntryBytes;
    fen::St32(r, r[0] + kSbGraphics, fen::Ld32(r, r[2] + kSkGraphics));
    fen::St16(r, r[0] + kSbHalf22, 0);
    fen::St16(r, r[0] + kSbHalf24, 0);
    fen::St16(r, r[0] + kSbHalf26, kSbHalf26Value);
    fen::St16(r, r[0] + kSbHalf28, 0);
    r[3] = fen::Ld16(r, r[0] + kSbAttributes);
    r[3] = SetBits(r[3], 0, 3, 4);
    r[3] = SetBits(r[3], 3, 3, 4);
    r[3] = SetBits(r[3], 6, 2, 0);
    r[3] = SetBits(r[3], 8, 3, 3);
    r[3] = SetBits(r[3], 11, 2, 0);
    r[3] = SetBits(r[3], 13, 2, 0);
    r[3] = SetBits(r[3], 15, 1, 1);
    fen::St16(r, r[0] + kSbAttributes, r[3]);
    r[3] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kCharacterRecordPool)) + kCharacterBaseWord);
    fen::St32(r, r[0] + kSbCharacterBase, r[3] + fen::LdS16(r, r[2] + kSkCharacterBlock) * kCharacterBlockBytes);
    fen::St16(r, r[0] + kSbHalf42, fen::Ld32(r, r[2] + kSkHalf42));
    fen::St8(r, r[0] + kSbByte62, fen::Ld32(r, r[2] + kSkByte62));
    FEN_RETURN_LR();
}
