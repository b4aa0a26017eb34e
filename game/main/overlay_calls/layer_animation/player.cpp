// The layer-animation player that overlay 10's objects keep: open on a layer
// (saving the display settings it changes), step once per frame with palette
// fades and an interpolated blend pair, hold, and close.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
// LayerAnimPlayer
constexpr u32 kPlayerId = 0x00, kPlayerSheet = 0x04, kPlayerImage = 0x08, kPlayerLayer = 0x0C, kPlayerIndex = 0x10,
              kPlayerDelay = 0x14, kPlayerFade = 0x1C, kPlayerLevel = 0x20, kPlayerStep = 0x24,
              kPlayerOrderSave = 0x28, kPlayerGridSave = 0x2C, kPlayerPairSaveA = 0x32, kPlayerPairSaveB = 0x34,
              kPlayerPosSaveA = 0x38, kPlayerPosSaveB = 0x3A, kPlayerHold = 0x3C, kPlayerOpened = 0x3D,
              kPlayerFinished = 0x3E, kPlayerSize = 0x40;
constexpr u32 kQuadLayerIndex = 2;
constexpr u32 kFullFadePool = 0x02064660;
constexpr u32 kJumpToFull = 99;
constexpr u32 kFullBlend = 0xFF00, kNoBlend = 0xFF;
// Sheet and frame fields read here.
constexpr u32 kSheetFrames = 0x00, kSheetFrameTable = 0x04, kSheetColours = 0x10;
constexpr u32 kFrameDelay = 0x08, kFrameParam0 = 0x0C, kFrameLevel = 0x1C;
constexpr u32 kFadeColours = 0x380, kFadeEntries = 16, kColourBase = 0xE0;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 FrameOf(u32* r, u32 sheet, u32 j) { return fen::Ld32(r, fen::Ld32(r, sheet + kSheetFrameTable) + 4 * j); }
// v mod 256 with the sign of v, as the ARM code's signed remainder gives it.
inline u32 Mod256(u32 v) {
    u32 rem;
    fen::DivS32(v, 256, &rem);
    return rem;
}
} // namespace

// r0 = the display of layer r4's player (its layer word).
#define PLAYER_DISPLAY(nth)                                  \
    do {                                                     \
        r[0] = fen::Ld32(r, r[4] + kPlayerLayer);            \
        FEN_CALL_NTH(LayerScreenToDisplay_at_02064228, nth); \
    } while (0)

// Clears the 64-byte player through the routine of its pool word.
FEN_FUNC(LayerAnimPlayerClear) {
    FEN_CYCLES(3);
    r[1] = kPlayerSize;
    FEN_JUMP(fen::Ld32(r, 0x020640C8));
}

// Sets the player's slot id.
FEN_FUNC(LayerAnimPlayerSetId) {
    FEN_CYCLES(3);
    fen::St16(r, r[0] + kPlayerId, r[1]);
    FEN_RETURN_LR();
}

// Sets the player's hold byte.
FEN_FUNC(LayerAnimPlayerHold) {
    FEN_CYCLES(3);
    fen::St8(r, r[0] + kPlayerHold, r[1]);
    FEN_RETURN_LR();
}

// Opens the player on layer s: saves the display's settings, then sets up
// plain mode (a quad image on layer 2) or sheet mode (a tile-map sheet).
FEN_FUNC(LayerAnimPlayerOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[4] + kPlayerLayer, r[5]);
    fen::St8(r, r[4] + kPlayerOpened, 1);
    fen::St8(r, r[4] + kPlayerFinished, 0);
    fen::St32(r, r[4] + kPlayerIndex, 0);
    r[0] = fen::LdS16(r, r[4] + kPlayerId);
    FEN_CALL(LayerAnimSlotData);
    r[6] = r[0];
    PLAYER_DISPLAY(1);
    r[1] = r[0];
    r[0] = r[4] + kPlayerGridSave;
    FEN_CALL(DispBlendTargetsGet);
    PLAYER_DISPLAY(2);
    r[2] = r[0];
    r[0] = r[4] + kPlayerPairSaveA;
    r[1] = r[4] + kPlayerPairSaveB;
    FEN_CALL(DispPairGet);
    PLAYER_DISPLAY(3);
    r[1] = r[0];
    r[0] = r[4] + kPlayerOrderSave;
    FEN_CALL(DispPriorityGetAll);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[6] + 8) == 0) {
        fen::St32(r, r[4] + kPlayerSheet, 0);
        fen::St32(r, r[4] + kPlayerImage, fen::Ld32(r, r[6] + 0x0C));
        r[0] = fen::Ld32(r, r[4] + kPlayerImage);
        r[1] = fen::Ld32(r, r[4] + kPlayerIndex);
        FEN_CALL(QuadLayerCallA);
        r[0] = fen::Ld32(r, r[4] + kPlayerImage);
        FEN_CALL(QuadLayerCallB);
        r[0] = 0;
        r[1] = kQuadLayerIndex;
        FEN_CALL_NTH(LayerAnimScreenCallA, 1);
        r[0] = fen::Ld32(r, r[4] + kPlayerImage);
        r[1] = fen::Ld32(r, r[4] + kPlayerIndex);
        r[2] = r[4] + kPlayerDelay;
        FEN_CALL(QuadFrameDelayGet);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    FEN_CALL(LayerAnimScreenCallC);
    FEN_CYCLES(10);
    fen::St16(r, r[4] + kPlayerPosSaveA, fen::Ld32(r, r[0] + 4));
    fen::St16(r, r[4] + kPlayerPosSaveB, fen::Ld32(r, r[0] + 8));
    fen::St32(r, r[0] + 4, 0);
    fen::St32(r, r[0] + 8, 0);
    fen::St32(r, r[4] + kPlayerSheet, fen::Ld32(r, r[6] + 8));
    fen::St32(r, r[4] + kPlayerImage, 0);
    FEN_CALL(LayerAnimOrderFlagGet);
    if (r[0] != 0) {
        r[0] = 0;
        r[1] = r[5];
        FEN_CALL_NTH(LayerOrderPresetSet, 1);
    } else {
        r[0] = 0;
        r[1] = 1;
        r[2] = 0;
        FEN_CALL_NTH(DispGridSet10, 1);
        r[0] = 2;
        r[1] = 1;
        r[2] = 0;
        FEN_CALL_NTH(DispGridSet10, 2);
        r[0] = 1;
        r[1] = r[5];
        FEN_CALL_NTH(LayerOrderPresetSet, 2);
    }
    r[0] = fen::LdS16(r, r[4] + kPlayerId);
    r[1] = r[5];
    FEN_CALL(LayerColoursLoad);
    r[0] = 0;
    r[1] = r[5];
    FEN_CALL_NTH(LayerAnimScreenCallA, 2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Restores what opening saved: the layer's position words and the display's settings.
FEN_FUNC(LayerAnimPlayerClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kPlayerLayer);
    if (r[0] != kQuadLayerIndex) {
        FEN_CALL(LayerAnimScreenCallC);
        FEN_CYCLES(5);
        fen::St32(r, r[0] + 4, fen::LdS16(r, r[4] + kPlayerPosSaveA));
        fen::St32(r, r[0] + 8, fen::LdS16(r, r[4] + kPlayerPosSaveB));
    }
    PLAYER_DISPLAY(1);
    r[1] = r[0];
    r[0] = r[4] + kPlayerGridSave;
    FEN_CALL(DispBlendTargetsSet);
    PLAYER_DISPLAY(2);
    r[2] = r[0];
    r[0] = fen::LdS16(r, r[4] + kPlayerPairSaveA);
    r[1] = fen::LdS16(r, r[4] + kPlayerPairSaveB);
    FEN_CALL(DispPairSet);
    PLAYER_DISPLAY(3);
    r[1] = r[0];
    r[0] = r[4] + kPlayerOrderSave;
    FEN_CALL(DispPrioritySetAll);
    FEN_POP_RETURN(kR4);
}

// One frame of the player: 1 while it runs, 0 when it has ended or holds nothing.
FEN_FUNC(LayerAnimPlayerStep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 16; // q0..q3, then the stack words of the frame draw
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kPlayerLayer);
    if (fen::Ld32(r, r[4] + kPlayerSheet) == 0) {
        // Plain mode: frames loop for ever.
        r[0] = 0;
        if (fen::Ld32(r, r[4] + kPlayerImage) == 0) goto leave;
        if (fen::Ld32(r, r[4] + kPlayerDelay) == 0) {
            fen::St32(r, r[4] + kPlayerIndex, fen::Ld32(r, r[4] + kPlayerIndex) + 1);
            r[0] = fen::Ld32(r, r[4] + kPlayerImage);
            r[1] = fen::Ld32(r, r[4] + kPlayerIndex);
            r[2] = r[4] + kPlayerDelay;
            FEN_CALL_NTH(QuadFrameDelayGet, 1);
            if (r[0] == 0) {
                fen::St32(r, r[4] + kPlayerIndex, 0);
                r[0] = fen::Ld32(r, r[4] + kPlayerImage);
                r[1] = 0;
                r[2] = r[4] + kPlayerDelay;
                FEN_CALL_NTH(QuadFrameDelayGet, 2);
            }
        }
        FEN_CYCLES(6);
        r[6] = fen::Ld8(r, r[4] + kPlayerHold) != 0 ? 1 : 0;
        r[0] = fen::Ld32(r, r[4] + kPlayerImage);
        r[1] = fen::Ld32(r, r[4] + kPlayerIndex);
        r[2] = fen::Ld32(r, r[4] + kPlayerDelay);
        r[3] = r[6];
        FEN_CALL(QuadLayerDraw);
        if (r[6] == 0) fen::St32(r, r[4] + kPlayerDelay, fen::Ld32(r, r[4] + kPlayerDelay) - 1);
        r[0] = 1;
        goto leave;
    }
    // Sheet mode.
    if (fen::Ld8(r, r[4] + kPlayerFinished) != 0) {
        r[0] = r[4];
        FEN_CALL(LayerAnimPlayerClose);
        r[0] = 0;
        goto leave;
    }
    r[0] = 1;
    if (fen::Ld8(r, r[4] + kPlayerHold) != 0) goto leave;
    if (fen::Ld32(r, r[4] + kPlayerDelay) == 0) {
        r[fen::SP] -= 16;
        fen::OutArg(r, 0, 1);
        fen::OutArg(r, 1, r[4] + kPlayerDelay);
        fen::OutArg(r, 2, r[5]);
        r[0] = fen::LdS16(r, r[4] + kPlayerId);
        r[1] = r[4] + kPlayerIndex;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(LayerFrameDraw);
        r[fen::SP] += 16;
        r[6] = r[0]; // ok
        r[0] = r[fen::SP];
        r[1] = 4;
        r[2] = r[5];
        FEN_CALL(LayerFrameParamsGet);
        FEN_CYCLES(6);
        if (r[6] == 0) {
            r[0] = r[5];
            FEN_CALL(LayerAnimScreenClear);
            fen::St8(r, r[4] + kPlayerFinished, 1);
            r[0] = 1;
            goto leave;
        }
        if (fen::Ld16(r, r[fen::SP]) != 0) {
            fen::St8(r, r[4] + kPlayerFade, 1);
            fen::St32(r, r[4] + kPlayerLevel, 0);
            fen::St32(r, r[4] + kPlayerStep, 0);
        }
        r[7] = fen::LdS16(r, r[fen::SP] + 2); // q1
        if (r[7] != 0) {
            FEN_CYCLES(5);
            if (r[7] == kJumpToFull) {
                fen::St32(r, r[4] + kPlayerLevel, fen::Ld32(r, kFullFadePool));
                fen::St32(r, r[4] + kPlayerStep, 0);
            } else {
                r[0] = fen::Ld32(r, kFullFadePool);
                r[1] = r[7];
                FEN_CALL_NTH(HookDivS32, 1);
                fen::St32(r, r[4] + kPlayerStep, r[0]);
                fen::St32(r, r[4] + kPlayerLevel, S(r[7]) > 0 ? r[0] : fen::Ld32(r, kFullFadePool));
            }
        }
        if (fen::Ld8(r, r[4] + kPlayerFade) != 0) {
            r[0] = fen::Ld32(r, r[4] + kPlayerLevel);
            r[1] = 100;
            FEN_CALL_NTH(HookDivS32, 2);
            r[8] = r[0]; // v
            r[9] = fen::Ld32(r, fen::Ld32(r, r[4] + kPlayerSheet) + kSheetColours) + kFadeColours;
            for (r[7] = 0; r[7] < kFadeEntries; r[7]++) {
                FEN_CYCLES(8);
                r[0] = r[5];
                FEN_CALL_NTH(LayerAnimScreenCallB, 1);
                r[fen::SP] -= 8;
                fen::OutArg(r, 0, 0);
                r[1] = r[9] + 4 * r[7];
                r[2] = kColourBase + r[7];
                r[3] = r[8];
                FEN_CALL(PaletteWorkSetScaled);
                r[fen::SP] += 8;
            }
            r[0] = r[5];
            FEN_CALL_NTH(LayerAnimScreenCallB, 2);
            FEN_CALL(PaletteWorkMarkPending);
            r[0] = 3;
            r[1] = r[5];
            FEN_CALL_NTH(LayerBlendPresetSet, 1);
            r[0] = r[5];
            FEN_CALL_NTH(LayerScreenIsOne, 1);
            r[2] = r[0];
            r[0] = 0x50;
            r[1] = 0x50;
            FEN_CALL_NTH(DispPairSet, 1);
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[4] + kPlayerLevel) + fen::Ld32(r, r[4] + kPlayerStep);
            if (S(r[0]) < 0) r[0] = 0;
            if (S(r[0]) > S(fen::Ld32(r, kFullFadePool))) r[0] = fen::Ld32(r, kFullFadePool);
            fen::St32(r, r[4] + kPlayerLevel, r[0]);
        }
        fen::St32(r, r[4] + kPlayerIndex, fen::Ld32(r, r[4] + kPlayerIndex) + 1);
    }
    if (fen::Ld8(r, r[4] + kPlayerFade) == 0) {
        // The blend pair of the frame on show, interpolated toward the next one.
        r[0] = fen::LdS16(r, r[4] + kPlayerId);
        FEN_CALL(LayerAnimSlotData);
        FEN_CYCLES(8);
        r[6] = fen::Ld32(r, r[4] + kPlayerIndex) - 1; // j
        if (S(r[6]) < 0) r[6] = 0;
        r[7] = kNoBlend;               // b
        r[8] = fen::Ld32(r, r[0] + 8); // the sheet
        if (r[8] != 0) {
            r[9] = FrameOf(r, r[8], r[6]); // E
            if (r[6] != fen::Ld32(r, r[8] + kSheetFrames) - 1) {
                if (fen::LdS16(r, r[9] + kFrameParam0) == 0 && fen::Ld32(r, r[9] + kFrameLevel) != kFullBlend) {
                    r[0] = fen::Lsl(fen::LdS16(r, r[9] + kFrameDelay) - fen::Ld32(r, r[4] + kPlayerDelay), 8);
                    r[1] = fen::Lsl(fen::LdS16(r, r[9] + kFrameDelay), 8);
                    FEN_CALL(Fixed8Div);
                    r[1] = fen::Ld32(r, FrameOf(r, r[8], r[6] + 1) + kFrameLevel) - fen::Ld32(r, r[9] + kFrameLevel);
                    FEN_CALL(Fixed8Mul);
                    r[7] = Mod256(fen::Asr(fen::Ld32(r, r[9] + kFrameLevel) + r[0], 8));
                    r[0] = r[5];
                    FEN_CALL_NTH(LayerScreenIsOne, 2);
                    r[2] = r[0];
                    r[0] = fen::Sext16(fen::DivS32(r[7], 2));
                    r[1] = fen::Sext16(0x80 - fen::DivS32(r[7], 2));
                    FEN_CALL_NTH(DispPairSet, 2);
                }
            } else {
                r[7] = Mod256(fen::Asr(fen::Ld32(r, r[9] + kFrameLevel), 8));
                r[0] = r[5];
                FEN_CALL_NTH(LayerScreenIsOne, 3);
                r[2] = r[0];
                r[0] = r[7];
                r[1] = 0xFF - r[7];
                FEN_CALL_NTH(DispPairSet, 3);
            }
        }
        r[0] = r[7] == kNoBlend ? 0 : 2;
        r[1] = r[5];
        FEN_CALL_NTH(LayerBlendPresetSet, 2);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kPlayerDelay, fen::Ld32(r, r[4] + kPlayerDelay) - 1);
    r[0] = 1;
leave:
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

#undef PLAYER_DISPLAY
