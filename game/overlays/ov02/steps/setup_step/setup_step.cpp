// The settings application's first steps: the set-up step, its fade-in with
// the branch on the start sub-kind, the two-option choice screen (load,
// fade-in, choice by touch or keys, fade-out and the hand-over of the option
// through pair A) and the opening steps of the screen after it.
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;
using namespace ov02::steps;

namespace {
// The set-up step's words: the alternative main data file, the main data
// file's variable, the per-variant data files, the two start files, eight
// named loads, the sub-kind's named loads, a background control register.
constexpr u32 kSetupAltDataPool = 0x023397B4, kSetupDataBlockPool = 0x023397B8, kSetupDataTablePool = 0x023397BC,
              kSetupFile1Pool = 0x023397C0, kSetupFile0Pool = 0x023397C4, kSetupNamedLoadsPool = 0x023397C8,
              kSetupKindLoad0Pool = 0x02339808, kSetupKindLoaderPool = 0x0233980C, kSetupKindLoad1Pool = 0x02339810,
              kSetupBgControlPool = 0x02339814;
constexpr u32 kSetupNamedLoads = 8, kAltDataFlag = 2, kBg1 = 2, kSubBgControlOffset = 0x1000;
// The choice screen's record (+0 the option, +4 the palette file) as each routine's word names
// it, its touch areas, its display records after a touch and after a key, its highlight lines.
constexpr u32 kChoiceOption = 0, kChoicePalette = 4;
constexpr u32 kChoiceLoadPool = 0x02339A28, kChoiceInputPool = 0x02339C28, kChoiceClosePool = 0x02339D88,
              kChoiceTogglePool = 0x02339DF0, kChoiceHighlightPool = 0x02339E40;
constexpr u32 kChoiceTouchAreasPool = 0x02339C14, kChoiceTouchTablesPool = 0x02339C18,
              kChoiceKeyTablesPool = 0x02339DF4, kChoiceHighlightLinesPool = 0x02339E3C;
constexpr u32 kChoiceOptionRecordBytes = 8, kTouchRectBytes = 8, kChoiceNameBytes = 22;

// Shows the highlight of one option: the four 16-bit values at option x 8 of four tables whose
// words follow one another from `tables`.
fen::Flow ShowOption(fen::Frame& f, u32* r, u32 tables, u32 option) {
    FEN_CYCLES(10);
    r[12] = fen::Lsl(option, 3);
    r[0] = fen::Ld16(r, fen::Ld32(r, tables) + r[12]);
    r[1] = fen::Ld16(r, fen::Ld32(r, tables + 4) + r[12]);
    r[2] = fen::Ld16(r, fen::Ld32(r, tables + 8) + r[12]);
    r[3] = fen::Ld16(r, fen::Ld32(r, tables + 12) + r[12]);
    FEN_CALL(Ov2MarkCornersShow);
    return fen::Flow::Next;
}

// A named load through a pair of words.
template <u32 Nth>
fen::Flow NamedLoad(fen::Frame& f, u32* r, u32 firstPool, u32 secondPool) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, firstPool);
    r[1] = fen::Ld32(r, secondPool);
    FEN_CALL_NTH(Ov2NameLoad, Nth);
    return fen::Flow::Next;
}

template <u32 Nth>
fen::Flow SetUpLoads(fen::Frame& f, u32* r) {
    if constexpr (Nth <= kSetupNamedLoads) {
        FEN_DO(NamedLoad<Nth>(f, r, kSetupNamedLoadsPool + 8 * (Nth - 1), kSetupNamedLoadsPool + 8 * (Nth - 1) + 4));
        return SetUpLoads<Nth + 1>(f, r);
    } else {
        return fen::Flow::Next;
    }
}
} // namespace

// The application's first step: the settings block and the base's objects,
// the main data file, the start files and named resources, BG1 on both screens.
FEN_FUNC(Ov2Step_0233963C) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2SettingsCreate);
    FEN_CALL(Ov2ArchivePoolCreate);
    FEN_CALL(Ov2MarkSetCreate);
    FEN_CALL(Ov2NamedLoad);
    FEN_CALL(Ov2NoticeReset);
    FEN_CALL_NTH(Ov2Byte0, 1);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = 0;
    if (r[4] == 1) {
        FEN_CYCLES(2);
        r[0] = kAltDataFlag;
        FEN_CALL(Ov2TestFlagBit);
    }
    FEN_CYCLES(4);
    if (r[0] == 1) {
        r[0] = fen::Ld32(r, kSetupAltDataPool);
        FEN_CALL_NTH(Ov2ArchiveLoad, 1);
    } else {
        FEN_CALL_NTH(Ov2Byte0, 2);
        r[0] = fen::Ld32(r, fen::Ld32(r, kSetupDataTablePool) + fen::Lsl(r[0], 2));
        FEN_CALL_NTH(Ov2ArchiveLoad, 2);
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSetupDataBlockPool), r[0]);
    r[0] = fen::Ld32(r, kSetupFile1Pool);
    FEN_CALL_NTH(Ov2NameCopy63, 1);
    r[1] = r[0];
    r[0] = 1;
    FEN_CALL_NTH(Ov2FileTableLoad, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kSetupFile0Pool);
    FEN_CALL_NTH(Ov2NameCopy63, 2);
    r[1] = r[0];
    r[0] = 0;
    FEN_CALL_NTH(Ov2FileTableLoad, 2);
    FEN_DO(SetUpLoads<1>(f, r));
    FEN_CALL(Ov2WordGetA);
    FEN_CYCLES(2);
    if (r[0] == 0)
        FEN_DO(NamedLoad<kSetupNamedLoads + 1>(f, r, kSetupKindLoad0Pool, kSetupKindLoaderPool));
    else if (r[0] == 1)
        FEN_DO(NamedLoad<kSetupNamedLoads + 2>(f, r, kSetupKindLoad1Pool, kSetupKindLoaderPool));
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kSetupBgControlPool);
    BgPriority3(r, r[0]);
    BgPriority3(r, r[0] - kSubBgControlOffset);
    FEN_DO(ShowPlanes<1>(f, r, 1, kBg1));
    FEN_DO(ShowPlanes<2>(f, r, 0, kBg1));
    FEN_DO(SetNext(f, r, 0x02339818));
    OV2_STEP_LEAVE();
}

FEN_FUNC(Ov2Step_0233981C) { return FadeStart(f, r, kFadeIn, 2, 2, 20, false, 0x02339854); }

// After the fade-in, the start sub-kind picks the first screen and its pair A.
FEN_FUNC(Ov2Step_02339858) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine<1>(f, r, 1));
    FEN_DO(WaitEngine<2>(f, r, 0));
    FEN_CALL(Ov2WordGetA);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_DO(PairA<1>(f, r, 0, 1));
        FEN_DO(SetNext<1>(f, r, 0x023398C4));
    } else if (r[0] == 1) {
        FEN_DO(PairA<2>(f, r, 1, 1));
        FEN_DO(SetNext<2>(f, r, 0x023398C8));
    }
    OV2_STEP_LEAVE();
}

// The choice screen's load step.
FEN_FUNC(Ov2Step_023398CC) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2Sub_02339948);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2CopyNamed);
    FEN_CYCLES(4);
    r[0] = 46;
    r[1] = ~0u;
    r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    FEN_CYCLES(2);
    r[0] = 4;
    FEN_CALL(Ov2StepLoadNamed);
    FEN_DO(ShowOption(f, r, 0x02339934, fen::Ld8(r, fen::Ld32(r, 0x02339930))));
    FEN_DO(SetNext(f, r, 0x02339944));
    OV2_STEP_LEAVE();
}

// Loads the choice screen's resources and its palette file, priority 3 on its backgrounds.
FEN_FUNC(Ov2Sub_02339948) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 24;
    r[1] = fen::Ld32(r, 0x02339A0C);
    for (u32 i = 0; i < kChoiceNameBytes; i++) fen::St8(r, r[fen::SP] + i, fen::Ld8(r, r[1] + i));
    FEN_DO(NamedLoad<1>(f, r, 0x02339A10, 0x02339A14));
    FEN_DO(NamedLoad<2>(f, r, 0x02339A18, 0x02339A1C));
    FEN_DO(NamedLoad<3>(f, r, 0x02339A20, 0x02339A24));
    r[0] = r[fen::SP];
    FEN_CALL(Ov2NameCopy63);
    FEN_CYCLES(3);
    r[1] = 0;
    r[2] = 4;
    FEN_CALL(Ov2FileLoad);
    FEN_CYCLES(12);
    fen::St32(r, fen::Ld32(r, kChoiceLoadPool) + kChoicePalette, r[0]);
    r[0] = fen::Ld32(r, 0x02339A2C);
    BgPriority3(r, r[0]);
    BgPriority3(r, r[0] + 2);
    r[0] = fen::Ld32(r, 0x02339A30);
    BgPriority3(r, r[0]);
    BgPriority3(r, r[0] + 2);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Step_02339A34) { return FadeStart(f, r, kFadeIn, 1, 0x14, 8, true, 0x02339A84); }
FEN_FUNC(Ov2Step_02339A88) { return FadeWait(f, r, 0x02339AC0, 0); }
FEN_FUNC(Ov2Step_02339AC4) { return ModeCheck(f, r, 0x02339AE8); }

// The choice step: input, then the result routine, once a frame.
FEN_FUNC(Ov2Step_02339AEC) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2Sub_02339B00);
    FEN_CALL(Ov2Sub_02339C2C);
    FEN_CALL(Ov2Sub_02339C30);
    OV2_STEP_LEAVE();
}

// A touch on an option or A confirms (1), B cancels (0); the first answer
// stands. Left and Right switch the option.
FEN_FUNC(Ov2Sub_02339B00) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    for (r[4] = 0; r[4] < 2; r[4]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, kChoiceTouchAreasPool) + r[4] * kTouchRectBytes;
        FEN_CALL(Ov2TouchBeganIn);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = 1;
            FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 1);
            fen::St8(r, fen::Ld32(r, kChoiceInputPool) + kChoiceOption, r[4]);
            FEN_DO(ShowOption(f, r, kChoiceTouchTablesPool, r[4]));
            OV2_STEP_LEAVE();
        }
    }
    FEN_CYCLES(2);
    r[0] = kKeyA;
    FEN_CALL_NTH(Ov2KeyPressed, 1);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 2);
        OV2_STEP_LEAVE();
    }
    FEN_CYCLES(2);
    r[0] = kKeyB;
    FEN_CALL_NTH(Ov2KeyPressed, 2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 3);
        OV2_STEP_LEAVE();
    }
    constexpr u32 kKeys[4] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight}, kDirections[4] = {1, 3, 0, 2};
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(3);
        r[0] = kKeys[r[4]];
        FEN_CALL(Ov2KeyRepeat);
        if (r[0] != 0) {
            r[0] = kDirections[r[4]];
            FEN_CALL(Ov2Sub_02339D94);
            break;
        }
    }
    OV2_STEP_LEAVE();
}

FEN_FUNC(Ov2Sub_02339C2C) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Answer 0 cancels, answer 1 confirms and highlights the option.
FEN_FUNC(Ov2Sub_02339C30) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0) {
        FEN_DO(Cue<1>(f, r, kCueCancelled));
        FEN_DO(SetNext<1>(f, r, 0x02339C78));
    } else if (r[0] == 1) {
        FEN_DO(Cue<2>(f, r, kCueConfirmed));
        FEN_CALL(Ov2Sub_02339E04);
        FEN_DO(SetNext<2>(f, r, 0x02339C7C));
    }
    OV2_STEP_LEAVE();
}

FEN_FUNC(Ov2Step_02339C80) { return Delay(f, r, 8, 0x02339C9C); }
FEN_FUNC(Ov2Step_02339CA0) { return FadeStart(f, r, kFadeOut, 1, 0x16, 8, false, 0x02339CE8, 1); }

// Close: the screen's objects and palette file released, its planes hidden;
// option 0 hands over (1, 0), option 1 (0, 0).
FEN_FUNC(Ov2Step_02339CEC) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine<1>(f, r, 1));
    FEN_DO(WaitEngine<2>(f, r, 0));
    FEN_CALL(Ov2MarkSetClear);
    FEN_CALL(Ov2NoticeHide);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kChoiceClosePool) + kChoicePalette);
    FEN_CALL(Ov2FileRelease);
    FEN_DO(HidePlanes<1>(f, r, 1, 1));
    FEN_DO(HidePlanes<2>(f, r, 0, 0x14));
    FEN_CYCLES(3);
    r[4] = fen::Ld8(r, fen::Ld32(r, kChoiceClosePool) + kChoiceOption);
    if (r[4] == 0) {
        FEN_DO(PairA<1>(f, r, 1, 0));
        FEN_DO(SetNext<1>(f, r, 0x02339D8C));
    } else if (r[4] == 1) {
        FEN_DO(PairA<2>(f, r, 0, 0));
        FEN_DO(SetNext<2>(f, r, 0x02339D90));
    }
    OV2_STEP_LEAVE();
}

// Switches the option on directions 0 and 2 (Left, Right); 1 and 3 do nothing.
FEN_FUNC(Ov2Sub_02339D94) {
    FEN_CYCLES(4);
    OV2_STEP_ENTER();
    if (r[0] == 1 || r[0] == 3) OV2_STEP_LEAVE();
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, kChoiceTogglePool);
    fen::St8(r, r[4] + kChoiceOption, fen::Ld8(r, r[4] + kChoiceOption) ^ 1);
    FEN_DO(Cue(f, r, kCueMoved));
    FEN_DO(ShowOption(f, r, kChoiceKeyTablesPool, fen::Ld8(r, r[4] + kChoiceOption)));
    OV2_STEP_LEAVE();
}

// The chosen option's palette line from the screen's palette file.
FEN_FUNC(Ov2Sub_02339E04) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[3] = fen::Ld32(r, kChoiceHighlightPool);
    r[1] = fen::Ld8(r, fen::Ld32(r, kChoiceHighlightLinesPool) + fen::Ld8(r, r[3] + kChoiceOption));
    r[0] = fen::Ld32(r, r[3] + kChoicePalette);
    r[2] = r[1];
    FEN_CALL(Ov2PaletteLineCopy);
    FEN_POP_RETURN(kR3);
}

// The next screen's load step.
FEN_FUNC(Ov2Step_02339E44) {
    FEN_CYCLES(4);
    OV2_STEP_ENTER();
    fen::St8(r, fen::Ld32(r, 0x02339E84), 0);
    FEN_CALL(Ov2Sub_02339E8C);
    FEN_CYCLES(2);
    r[0] = 18;
    FEN_CALL(Ov2CopyNamed);
    FEN_CYCLES(4);
    r[0] = 59;
    r[1] = ~0u;
    r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    FEN_CYCLES(2);
    r[0] = 23;
    FEN_CALL(Ov2MessageShow);
    FEN_DO(SetNext(f, r, 0x02339E88));
    OV2_STEP_LEAVE();
}

FEN_FUNC(Ov2Sub_02339E8C) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(NamedLoad<1>(f, r, 0x02339EFC, 0x02339F00));
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, 0x02339F04);
    BgPriority3(r, r[0]);
    BgPriority3(r, r[0] + 2);
    BgPriority3(r, r[0] - kSubBgControlOffset);
    r[0] = fen::Ld32(r, 0x02339F08);
    BgPriority3(r, r[0]);
    BgPriority3(r, r[0] + 2);
    OV2_STEP_LEAVE();
}

FEN_FUNC(Ov2Step_02339F0C) { return FadeStart(f, r, kFadeIn, 1, 0x15, 8, true, 0x02339F5C); }
FEN_FUNC(Ov2Step_02339F60) { return FadeWait(f, r, 0x02339F98, 3); }
FEN_FUNC(Ov2Step_02339F9C) { return ModeCheck(f, r, 0x02339FC0); }
