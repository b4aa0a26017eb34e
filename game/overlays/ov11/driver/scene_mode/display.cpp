// The scene's display set-up and release around the mode, the transition
// state's reset at every scene start, the two transition-fade requests, the
// leave request of the leave input, and a few trivial routines.
#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"

using namespace ov11scene;

namespace {
// SceneDisplayInit's words: the transition record, five channels, the
// two-record table with its halfwords, the graphics-parameter record.
constexpr u32 kInitTransPool = 0x022E9824, kInitChannelPools = 0x022E9828, kInitHalvesPool = 0x022E983C,
              kInitTablePool = 0x022E9840, kInitParamsPool = 0x022E9844;
// SceneDisplayRelease's: the two linked channels, then the other three.
constexpr u32 kReleaseLinkedA = 0x022E98B8, kReleaseLinkedB = 0x022E98BC, kReleaseStopA = 0x022E98C0,
              kReleaseStopB = 0x022E98C4, kReleaseStopC = 0x022E98C8;
constexpr u32 kResetTransPool = 0x022E99D0, kResetChannelA = 0x022E99D4, kResetChannelB = 0x022E99D8,
              kResetChannelC = 0x022E99DC;
constexpr u32 kRequestATransPool = 0x022E9AEC, kRequestBTransPool = 0x022E9B08;
constexpr u32 kLeaveStatePool = 0x022E968C, kLeaveFormatPool = 0x022E9690;
constexpr u32 kDirectionFirstPool = 0x022E9FEC, kDirectionSecondPool = 0x022E9FF0;
constexpr u32 kWordClearPool = 0x022EA918;

constexpr u32 kScreenKindFirst = 0, kScreenKindLater = 1, kScreenKindWide = 2;
constexpr u32 kFullLevel = 0x100;
constexpr u32 kLeaveDelay = 1;
} // namespace

// Opens the scene's fade channels, links the panels to them and sets the
// transition state up for the mode (screen kind 2 for the wide entry).
FEN_FUNC(SceneDisplayInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    fen::St32(r, fen::Ld32(r, kInitTransPool) + kTransScreenKind, r[0]);
#define OPEN_CHANNEL(i, preset)                       \
    r[0] = fen::Ld32(r, kInitChannelPools + 4 * (i)); \
    r[1] = (preset);                                  \
    FEN_CALL_NTH(FadeStartWithLayer, (i) + 1)
    OPEN_CHANNEL(0, 1);
    OPEN_CHANNEL(1, 0);
    OPEN_CHANNEL(2, 0);
    OPEN_CHANNEL(3, 1);
    OPEN_CHANNEL(4, 0);
#undef OPEN_CHANNEL
    r[5] = fen::Ld32(r, kInitHalvesPool);
    r[6] = fen::Ld32(r, kInitTablePool);
    for (r[4] = 0; r[4] < 2; r[4]++) {
        FEN_CYCLES(6);
        fen::St16(r, r[5] + r[4] * 2, 0);
        r[0] = r[6] + r[4] * kFadeRecSize;
        r[1] = 0;
        FEN_CALL_NTH(FadeStartWithLayer, 6);
    }
    FEN_CALL(MapMgrColorTablesAttach);
    r[0] = 0;
    FEN_CALL_NTH(GfxPalSetCallA, 1);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kInitChannelPools + 8);
    FEN_CALL_NTH(FadeAttachWork, 1);
    r[0] = 0;
    FEN_CALL(GfxPalSetCallB);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kInitChannelPools + 8);
    FEN_CALL_NTH(FadeAttachWork, 2);
    r[0] = 1;
    FEN_CALL_NTH(GfxPalSetCallA, 2);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kInitChannelPools + 16);
    FEN_CALL_NTH(FadeAttachWork, 3);
    FEN_CALL(SceneFadesReset);
    FEN_CALL(SceneFadesStart);
    r[4] = fen::Ld32(r, kInitParamsPool);
    r[0] = r[4];
    FEN_CALL(GfxParams64Init);
    FEN_CYCLES(8);
    fen::St16(r, r[4] + 0x04, 0x100);
    fen::St16(r, r[4] + 0x06, 0xC0);
    fen::St16(r, r[4] + 0x2A, 0x20);
    fen::St8(r, r[4] + 0x3E, 1);
    fen::St8(r, r[4] + 0x3C, 2);
    fen::St8(r, r[4] + 0x2F, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Unlinks the panels from the scene's channels and stops the channels.
FEN_FUNC(SceneDisplayRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = 0;
    FEN_CALL_NTH(GfxPalSetCallA, 1);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kReleaseLinkedA);
    FEN_CALL_NTH(FadeDetachWork, 1);
    r[0] = 0;
    FEN_CALL(GfxPalSetCallB);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kReleaseLinkedA);
    FEN_CALL_NTH(FadeDetachWork, 2);
    r[0] = 1;
    FEN_CALL_NTH(GfxPalSetCallA, 2);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kReleaseLinkedB);
    FEN_CALL_NTH(FadeDetachWork, 3);
    FEN_CALL(MapMgrColorTablesDetach);
    r[0] = fen::Ld32(r, kReleaseStopA);
    FEN_CALL_NTH(FadeStop, 1);
    r[0] = fen::Ld32(r, kReleaseStopB);
    FEN_CALL_NTH(FadeStop, 2);
    r[0] = fen::Ld32(r, kReleaseLinkedA);
    FEN_CALL_NTH(FadeStop, 3);
    r[0] = fen::Ld32(r, kReleaseStopC);
    FEN_CALL_NTH(FadeStop, 4);
    r[0] = fen::Ld32(r, kReleaseLinkedB);
    FEN_CALL_NTH(FadeStop, 5);
    FEN_POP_RETURN(kR3);
}

// Clears the transition requests at a scene start and opens the two screen
// channels by screen kind (the first scene of a mode opens both fully).
FEN_FUNC(SceneFadesReset) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kResetTransPool);
    fen::St8(r, r[4] + kTransRequestA, 0);
    fen::St8(r, r[4] + kTransRequestB, 0);
    fen::St32(r, r[4] + kTransArg, 0);
    fen::St32(r, r[4] + kTransCleared, 0);
    fen::St8(r, r[4] + kTransResetMark, 1);
    r[0] = fen::Ld32(r, r[4] + kTransScreenKind);
    if (r[0] == kScreenKindWide) {
        r[0] = fen::Ld32(r, kResetChannelA);
        r[1] = 0;
        FEN_CALL_NTH(FadeStart, 1);
        r[0] = 0;
        FEN_CALL(DispSettingGetWord);
        FEN_CYCLES(3);
        r[1] = r[0] == kFullLevel ? 2 : 0;
        r[0] = fen::Ld32(r, kResetChannelB);
        FEN_CALL_NTH(FadeStart, 2);
    } else if (r[0] == kScreenKindFirst) {
        r[0] = fen::Ld32(r, kResetChannelA);
        r[1] = 1;
        FEN_CALL_NTH(FadeStart, 3);
        r[0] = fen::Ld32(r, kResetChannelB);
        r[1] = 1;
        FEN_CALL_NTH(FadeStart, 4);
        fen::St32(r, r[4] + kTransScreenKind, kScreenKindLater);
    } else {
        r[0] = fen::Ld32(r, kResetChannelA);
        r[1] = 1;
        FEN_CALL_NTH(FadeStart, 5);
        r[0] = fen::Ld32(r, kResetChannelB);
        r[1] = 0;
        FEN_CALL_NTH(FadeStart, 6);
    }
    r[0] = fen::Ld32(r, kResetChannelC);
    r[1] = 0;
    FEN_CALL_NTH(FadeStart, 7);
    FEN_CYCLES(3);
    r[0] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kResetChannelA) + kFadeLevel));
    FEN_CALL(SceneTintApply);
    FEN_CYCLES(3);
    r[0] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kResetChannelB) + kFadeLevel));
    FEN_CALL(SceneScreenLevelSet0);
    FEN_POP_RETURN(kR4);
}

// Asks for the restart transition with its fade argument.
FEN_FUNC(SceneFadeRequestA) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kRequestATransPool);
    fen::St8(r, r[1] + kTransRequestA, 1);
    fen::St32(r, r[1] + kTransArg, r[0]);
    FEN_RETURN_LR();
}

// Asks for the leave transition with its fade argument and restart flag.
FEN_FUNC(SceneFadeRequestB) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, kRequestBTransPool);
    fen::St8(r, r[2] + kTransRequestB, 1);
    fen::St8(r, r[2] + kTransRestartB, r[1]);
    fen::St32(r, r[2] + kTransArg, r[0]);
    FEN_RETURN_LR();
}

// The leave input's request (7): accepted only while no request is pending.
FEN_FUNC(SceneLeaveRequest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kLeaveStatePool);
    if (fen::Ld32(r, r[4] + kModeRequest) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[2] = r[5];
    r[1] = fen::Ld32(r, kLeaveFormatPool);
    r[0] = 1;
    FEN_CALL(DebugPrintStub);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kModeRequest, kRequestLeaveInput);
    fen::St32(r, r[4] + kModeDelay, kLeaveDelay);
    fen::St32(r, r[4] + kModeFadeArg, r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The direction of the first (which = 0) or second transition channel.
FEN_FUNC(SceneFadeDirection) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, r[0] == 0 ? kDirectionFirstPool : kDirectionSecondPool);
    FEN_CALL(FadeDirection);
    FEN_POP_RETURN(kR3);
}

// Resets both view records.
FEN_FUNC(Ov11Record84OpBoth) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = 0;
    FEN_CALL_NTH(Ov11Record84Op, 1);
    r[0] = 1;
    FEN_CALL_NTH(Ov11Record84Op, 2);
    FEN_POP_RETURN(kR3);
}

// Clears one global word of the mode at its set-up.
FEN_FUNC(Ov11WordClear) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kWordClearPool), 0);
    FEN_RETURN_LR();
}

// Empty routines of the mode's set-up and teardown.
FEN_FUNC(Ov11NopA) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov11NopB) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov11NopC) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov11NopD) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
