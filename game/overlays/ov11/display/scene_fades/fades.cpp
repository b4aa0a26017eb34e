// The scene's fade channels stepped every frame: the two transition requests
// carried out over the tint and the two screen channels, the per-screen blend
// effects, the appliers that turn a level into display state, the channels'
// start at a scene's set-up, the effect starters and the transition's busy test.
#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"

using namespace ov11scene;

namespace {
constexpr u32 kPalFadeAPool = 0x022EA7EC, kPalFadeBPool = 0x022EA7F0, kTransPool = 0x022EA7F4,
              kTintFadePool = 0x022EA7F8, kScreenFade0Pool = 0x022EA7FC, kScreenFade1Pool = 0x022EA800,
              kEffectFadePool = 0x022EA804, kEffectModePool = 0x022EA808;
constexpr u32 kTintObjectPool = 0x022EA89C;
constexpr u32 kStartTransPool = 0x022E9A6C, kStartTintPool = 0x022E9A70, kStartSecondPool = 0x022E9A74;
constexpr u32 kBusyTransPool = 0x022E9F3C, kBusyFirstPool = 0x022E9F40, kBusySecondPool = 0x022E9F44;
// Each effect starter's words for the mode array and the fade array.
constexpr u32 kStart1ModePool = 0x022E9E24, kStart1FadePool = 0x022E9E28, kStart2ModePool = 0x022E9E6C,
              kStart2FadePool = 0x022E9E70, kStart3ModePool = 0x022E9EB4, kStart3FadePool = 0x022E9EB8,
              kSetLevelModePool = 0x022E9EF8, kSetLevelFadePool = 0x022E9EF4;

// The tint object's colour bytes and alpha.
constexpr u32 kTintRed = 0x2C, kTintGreen = 0x2D, kTintBlue = 0x2E, kTintAlpha = 0x2F;
constexpr s32 kFullLevel = 256;
constexpr u32 kGridColumns = 5, kScreenKindWide = 2, kBlendFull = 128;
constexpr u32 kModeLast = 10;

inline s32 Level(u32* r, u32 fade) { return static_cast<s32>(fen::LdS16(r, fade + kFadeLevel)); }
// Arms a screen channel (register `reg`) with the transition's argument; the
// transition is not over this frame (r5 = the transition, r4 = finished flag).
fen::Flow ArmScreen(fen::Frame& f, u32* r, u32 reg) {
    FEN_CYCLES(4);
    r[0] = r[reg];
    r[1] = 1;
    r[2] = fen::Ld32(r, r[5] + kTransArg);
    OV11_HELPER_CALL_NTH(FadeSetActiveB, 1);
    r[4] = 0;
    return fen::Flow::Next;
}

// A screen channel (register `reg`) under the leave transition: opened when
// it never started, re-armed over its grid row when it finished heading up
// (on screen 0 only with the restart flag).
fen::Flow LeaveScreenStep(fen::Frame& f, u32* r, u32 reg, u32 row, bool askRestartFlag) {
    FEN_CYCLES(3);
    r[0] = r[reg];
    OV11_HELPER_CALL_NTH(FadeDirection, 1);
    FEN_CYCLES(3);
    if (r[0] == 0) return ArmScreen(f, r, reg);
    r[0] = r[reg];
    OV11_HELPER_CALL_NTH(FadeVeneer, 2);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[4] = 0;
        return fen::Flow::Next;
    }
    r[0] = r[reg];
    OV11_HELPER_CALL_NTH(FadeDirection, 2);
    FEN_CYCLES(3);
    if (r[0] != kDirectionUp || (askRestartFlag && fen::Ld8(r, r[5] + kTransRestartB) == 0)) return fen::Flow::Next;
    for (r[9] = 0; r[9] < kGridColumns; r[9]++) {
        FEN_CYCLES(3);
        r[0] = r[9];
        r[1] = row;
        OV11_HELPER_CALL_NTH(DispGridSet5, 1);
    }
    return ArmScreen(f, r, reg);
}
} // namespace

// Steps the palette, transition and blend-effect channels for one frame.
FEN_FUNC(SceneFadesUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = 1;
    r[0] = fen::Ld32(r, kPalFadeAPool);
    FEN_CALL_NTH(FadeUpdate, 1);
    r[0] = fen::Ld32(r, kPalFadeBPool);
    FEN_CALL_NTH(FadeUpdate, 2);
    r[5] = fen::Ld32(r, kTransPool);
    r[6] = fen::Ld32(r, kTintFadePool);
    r[7] = fen::Ld32(r, kScreenFade0Pool);
    r[8] = fen::Ld32(r, kScreenFade1Pool);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kTransRequestB) != 0) {
        // The leave transition: every screen channel is opened and re-armed until all finish together.
        r[0] = r[6];
        FEN_CALL_NTH(FadeVeneer, 1);
        if (r[0] != 0) r[4] = 0;
        r[0] = fen::Sext16(fen::Ld16(r, r[6] + kFadeLevel));
        FEN_CALL_NTH(SceneTintApply, 1);

        FEN_DO(LeaveScreenStep(f, r, 7, 0, true));
        r[0] = fen::Sext16(fen::Ld16(r, r[7] + kFadeLevel));
        FEN_CALL_NTH(SceneScreenLevelSet0, 1);
        FEN_DO(LeaveScreenStep(f, r, 8, 1, false));
        r[0] = fen::Sext16(fen::Ld16(r, r[8] + kFadeLevel));
        FEN_CALL_NTH(SceneScreenLevelSet1, 1);

        FEN_CYCLES(2);
        if (r[4] == 1) {
            fen::St8(r, r[5] + kTransRequestB, 0);
            fen::St8(r, r[5] + kTransRequestA, 0);
            for (r[10] = 0; r[10] < 2; r[10]++) {
                for (r[9] = 0; r[9] < kGridColumns; r[9]++) {
                    FEN_CYCLES(3);
                    r[0] = r[9];
                    r[1] = r[10];
                    FEN_CALL_NTH(DispGridClear5, 1);
                }
            }
        }
    } else if (fen::Ld8(r, r[5] + kTransRequestA) != 0) {
        // The restart transition waits for the tint and screen 0 only.
        r[0] = r[6];
        FEN_CALL_NTH(FadeVeneer, 4);
        if (r[0] != 0) r[4] = 0;
        r[0] = fen::Sext16(fen::Ld16(r, r[6] + kFadeLevel));
        FEN_CALL_NTH(SceneTintApply, 2);
        r[0] = r[7];
        FEN_CALL_NTH(FadeDirection, 5);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            FEN_DO(ArmScreen(f, r, 7));
        } else {
            r[0] = r[7];
            FEN_CALL_NTH(FadeVeneer, 5);
            if (r[0] != 0) r[4] = 0;
        }
        r[0] = fen::Sext16(fen::Ld16(r, r[7] + kFadeLevel));
        FEN_CALL_NTH(SceneScreenLevelSet0, 2);
        r[0] = r[8];
        FEN_CALL_NTH(FadeVeneer, 6);
        r[0] = fen::Sext16(fen::Ld16(r, r[8] + kFadeLevel));
        FEN_CALL_NTH(SceneScreenLevelSet1, 2);
        FEN_CYCLES(2);
        if (r[4] == 1) fen::St8(r, r[5] + kTransRequestA, 0);
    } else {
        r[0] = r[6];
        FEN_CALL_NTH(FadeVeneer, 7);
        r[0] = fen::Sext16(fen::Ld16(r, r[6] + kFadeLevel));
        FEN_CALL_NTH(SceneTintApply, 3);
        r[0] = r[7];
        FEN_CALL_NTH(FadeVeneer, 8);
        r[0] = fen::Sext16(fen::Ld16(r, r[7] + kFadeLevel));
        FEN_CALL_NTH(SceneScreenLevelSet0, 3);
        r[0] = r[8];
        FEN_CALL_NTH(FadeVeneer, 9);
        r[0] = fen::Sext16(fen::Ld16(r, r[8] + kFadeLevel));
        FEN_CALL_NTH(SceneScreenLevelSet1, 3);
    }

    // The blend effects of the two screens.
    r[10] = fen::Ld32(r, kEffectModePool);
    r[11] = fen::Ld32(r, kEffectFadePool);
    for (r[9] = 0; r[9] < 2; r[9]++) {
        FEN_CYCLES(5);
        r[5] = fen::Ld16(r, r[10] + r[9] * 2);
        if (r[5] == 0) continue;
        r[6] = r[11] + r[9] * kFadeRecSize;
        r[0] = r[6];
        FEN_CALL_NTH(FadeVeneer, 10);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            const u32 w = fen::Sext16(static_cast<u32>(Level(r, r[6]) + kFullLevel));
            const s32 ws = static_cast<s32>(w);
            r[7] = ws > 255 ? kBlendFull : ws < 0 ? 0 : fen::Lsr(w, 1);
            r[0] = 2;
            r[1] = r[9];
            FEN_CALL_NTH(DispGridClear5, 2);
            r[0] = 3;
            r[1] = r[9];
            FEN_CALL_NTH(DispGridClear5, 3);
            r[0] = r[9];
            FEN_CALL(DispScreenDefaults);
            FEN_CYCLES(3);
            if (r[5] <= kModeLast) {
                // The column that shows the effect (value 1, none for 0), the
                // column after it (r4) and the pair's two weights.
                u32 first = 2;
                r[4] = 3;
                r[8] = kBlendFull - r[7];
                switch (r[5]) {
                case 1:
                case 3: break;
                case 2:
                case 4:
                    first = 3;
                    r[4] = 2;
                    break;
                case 5: first = 0; break;
                case 6: r[8] = kBlendFull; break;
                case 7:
                    first = 3;
                    r[4] = 2;
                    r[8] = kBlendFull;
                    break;
                case 8:
                    first = 0;
                    r[8] = kBlendFull;
                    break;
                case 9:
                case 10:
                    r[7] = fen::Lsr(r[7], 1);
                    r[8] = kBlendFull;
                    break;
                default: FEN_BAD_JUMP(r[5]);
                }
                if (first != 0) {
                    r[0] = first;
                    r[1] = 1;
                    r[2] = r[9];
                    FEN_CALL_NTH(DispGridSet10, 1);
                    r[0] = r[4];
                } else {
                    r[0] = 2;
                    r[1] = 2;
                    r[2] = r[9];
                    FEN_CALL_NTH(DispGridSet10, 1);
                    r[0] = 3;
                }
                r[1] = 2;
                r[2] = r[9];
                FEN_CALL_NTH(DispGridSet10, 2);
                r[0] = 4;
                r[1] = 2;
                r[2] = r[9];
                FEN_CALL_NTH(DispGridSet10, 3);
                r[0] = fen::Sext16(r[7]);
                r[1] = fen::Sext16(r[8]);
                r[2] = r[9];
                FEN_CALL_NTH(DispPairSet, 1);
            }
        } else {
            // Finished: the mode's completion, by the channel's final level.
            FEN_CYCLES(4);
            const bool negative = Level(r, r[6]) < 0;
            u32 mark = 0; // grid column marked after the reset, 0 none
            bool reset = true;
            switch (r[5]) {
            case 1: mark = 3; break;
            case 2: mark = 2; break;
            case 3: mark = negative ? 2 : 0; break;
            case 4: mark = negative ? 3 : 0; break;
            case 5:
            case 8:
            case 10:
            case 9: reset = false; break;
            case 6:
                reset = negative;
                mark = 2;
                break;
            case 7:
                reset = negative;
                mark = 3;
                break;
            default: break;
            }
            r[7] = mark;
            if (r[5] == 9) {
                r[0] = 0;
                r[1] = kBlendFull;
                r[2] = r[9];
                FEN_CALL_NTH(DispPairSet, 2);
            } else if (reset) {
                r[0] = r[9];
                FEN_CALL(DisplayLayersReset);
                if (r[7] != 0) {
                    r[0] = r[7];
                    r[1] = r[9];
                    FEN_CALL_NTH(DispGridSet5, 3);
                }
            }
            FEN_CYCLES(2);
            fen::St16(r, r[10] + r[9] * 2, 0);
        }
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Shows the tint level over the scene: white above 0, black below, nothing at 0.
FEN_FUNC(SceneTintApply) {
    FEN_CYCLES(4);
    const s32 level = static_cast<s16>(r[0]);
    if (level == 0) FEN_RETURN_LR();
    fen::Push(r, kR3 | kLr);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kTintObjectPool);
    const u32 colour = level > 0 ? 255 : 0;
    const s32 magnitude = level > 0 ? level : -level;
    fen::St8(r, r[0] + kTintRed, colour);
    fen::St8(r, r[0] + kTintGreen, colour);
    fen::St8(r, r[0] + kTintBlue, colour);
    fen::St8(r, r[0] + kTintAlpha, magnitude >= kFullLevel ? 255u : static_cast<u32>(magnitude));
    FEN_CALL(ObjRecVeneer1f2a0);
    FEN_POP_RETURN(kR3);
}

// Screen 0's brightness level.
FEN_FUNC(SceneScreenLevelSet0) {
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = 0;
    FEN_TAIL(DispSettingSetWord);
}

// Screen 1's brightness level.
FEN_FUNC(SceneScreenLevelSet1) {
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = 1;
    FEN_TAIL(DispSettingSetWord);
}

// Opens the tint channel at a scene's set-up (for the wide entry, from the
// level screen 1 already shows) and a second channel at its neutral level.
FEN_FUNC(SceneFadesStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld32(r, fen::Ld32(r, kStartTransPool) + kTransScreenKind) == kScreenKindWide) {
        r[0] = 1;
        FEN_CALL(DispSettingGetWord);
        FEN_CYCLES(4);
        r[1] = r[0] == static_cast<u32>(kFullLevel) ? 2 : r[0] == 0 ? 1 : 0;
        r[0] = fen::Ld32(r, kStartTintPool);
        FEN_CALL_NTH(FadeStart, 1);
    } else {
        r[0] = fen::Ld32(r, kStartTintPool);
        r[1] = 1;
        FEN_CALL_NTH(FadeStart, 2);
    }
    r[0] = fen::Ld32(r, kStartSecondPool);
    r[1] = 0;
    FEN_CALL_NTH(FadeStart, 3);
    FEN_CYCLES(3);
    r[0] = fen::Sext16(fen::Ld16(r, fen::Ld32(r, kStartTintPool) + kFadeLevel));
    FEN_CALL(SceneTintApply);
    FEN_POP_RETURN(kR3);
}

namespace {
// Stores the effect mode of screen r0 and leaves its channel in r4 (frame: r4, lr).
inline void StoreEffectMode(u32* r, u32 modePool, u32 fadePool) {
    fen::St16(r, fen::Ld32(r, modePool) + r[0] * 2, r[1]);
    r[4] = fen::Ld32(r, fadePool) + r[0] * kFadeRecSize;
}
} // namespace

// Arms a screen's blend effect ramping in over the argument's frames.
FEN_FUNC(ScreenEffectStart1) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[2];
    StoreEffectMode(r, kStart1ModePool, kStart1FadePool);
    r[0] = r[4];
    r[1] = 1;
    r[2] = 0;
    FEN_CALL(FadeSetActiveB);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(FadeSetActiveA);
    FEN_POP_RETURN(kR4 | kR5);
}

// Arms a screen's blend effect, the second channel start taking the argument.
FEN_FUNC(ScreenEffectStart2) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[2];
    StoreEffectMode(r, kStart2ModePool, kStart2FadePool);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(FadeSetActiveA);
    r[0] = r[4];
    r[1] = 1;
    r[2] = r[5];
    FEN_CALL(FadeSetActiveB);
    FEN_POP_RETURN(kR4 | kR5);
}

// Arms a screen's blend effect ramping back to neutral over the argument's frames.
FEN_FUNC(ScreenEffectStart3) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[2];
    StoreEffectMode(r, kStart3ModePool, kStart3FadePool);
    r[0] = r[4];
    r[1] = 1;
    r[2] = 0;
    FEN_CALL(FadeSetActiveB);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(FadeToNormalHold);
    FEN_POP_RETURN(kR4 | kR5);
}

// Sets a screen's blend level at once (argument 256 is neutral).
FEN_FUNC(ScreenEffectSetLevel) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    StoreEffectMode(r, kSetLevelModePool, kSetLevelFadePool);
    r[3] = fen::Sext16(r[2] - kFullLevel);
    r[2] = r[3];
    r[1] = 0;
    r[0] = r[4];
    FEN_CALL(FadeRange);
    FEN_POP_RETURN(kR4);
}

// Whether a transition is still pending or one of its two channels runs.
FEN_FUNC(SceneFadesBusy) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kBusyTransPool);
    if (fen::Ld8(r, r[1] + kTransRequestA) != 0 || fen::Ld8(r, r[1] + kTransRequestB) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    r[0] = fen::Ld32(r, kBusyFirstPool);
    FEN_CALL_NTH(FadeIsActive, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    r[0] = fen::Ld32(r, kBusySecondPool);
    FEN_CALL_NTH(FadeIsActive, 2);
    FEN_POP_RETURN(kR3);
}
