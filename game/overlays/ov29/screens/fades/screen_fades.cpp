// The grid mode's screen fades: a record per screen whose level runs from
// full black (-1.0) through normal (0) to full white (+1.0), shown each frame
// as the screen's master brightness or, on screen 0 when asked, as the
// opacity of a full-screen colour rectangle.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// ScreenFadeRecord: 156 bytes.
constexpr u32 kRecordBytes = 156;
constexpr u32 kFadeRect = 0x48;      // GfxParams64 of the colour rectangle
constexpr u32 kFadeRectWidth = 0x4C; // s16
constexpr u32 kFadeRectHeight = 0x4E;
constexpr u32 kFadeRect72 = 0x72; // s16
constexpr u32 kFadeRed = 0x74, kFadeGreen = 0x75, kFadeBlue = 0x76, kFadeOpacity = 0x77;
constexpr u32 kFadeRect84 = 0x84, kFadeRect86 = 0x86; // u8
constexpr u32 kFadeScreen = 0x88;                     // u8
constexpr u32 kFadeState = 0x8C;                      // s32
constexpr u32 kFadeLevel = 0x90;                      // s32, 16.16
constexpr u32 kFadeStep = 0x94;                       // s32
constexpr u32 kFadeActive = 0x98;                     // u8
constexpr u32 kFadeRectMode = 0x99;                   // u8

constexpr u32 kStateFromBlack = 2, kStateToBlack = 3, kStateFromWhite = 4, kStateToWhite = 5;
constexpr u32 kFullBlack = 0xFFFF0000, kFullWhite = 0x10000;
constexpr u32 kScreenSub = 1;
constexpr u32 kRectWidth = 256, kRectHeight = 192;
constexpr u32 kOpaque = 0x100, kMostOpaque = 0xFF;

// Whether the record shows its level as brightness (screen 1, or no rectangle).
inline bool AsBrightness(u32* r, u32 record) {
    return fen::Ld8(r, record + kFadeScreen) == kScreenSub || fen::Ld8(r, record + kFadeRectMode) == 0;
}
inline void SetColour(u32* r, u32 record, u32 value) {
    fen::St8(r, record + kFadeRed, value);
    fen::St8(r, record + kFadeGreen, value);
    fen::St8(r, record + kFadeBlue, value);
}
} // namespace

// Sets up record r0 for screen r1: stopped, a 256 x 192 rectangle of no colour.
FEN_FUNC(ScreenFadeRecordInit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[0] = 0; r[0] < kRecordBytes; r[0] += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + r[0], 0);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kFadeScreen, r[5]);
    r[0] = r[4] + kFadeRect;
    FEN_CALL(GfxParams64Init);
    FEN_CYCLES(14);
    fen::St16(r, r[4] + kFadeRectWidth, kRectWidth);
    fen::St16(r, r[4] + kFadeRectHeight, kRectHeight);
    fen::St16(r, r[4] + kFadeRect72, 1);
    fen::St8(r, r[4] + kFadeRect86, 1);
    fen::St8(r, r[4] + kFadeRect84, 2);
    fen::St8(r, r[4] + kFadeOpacity, 0);
    SetColour(r, r[4], 0);
    fen::St8(r, r[4] + kFadeRectMode, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Stops the record and shows normal brightness (or no rectangle).
FEN_FUNC(ScreenFadeRecordStop) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kFadeLevel, 0);
    fen::St32(r, r[4] + kFadeState, 0);
    fen::St32(r, r[4] + kFadeStep, 0);
    fen::St8(r, r[4] + kFadeActive, 0);
    if (AsBrightness(r, r[4])) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[1] = fen::Ld8(r, r[4] + kFadeScreen);
        FEN_CALL(ArgShiftVeneer);
    } else {
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kFadeOpacity, 0);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Shows the record's level: the brightness (returns the level) or the
// rectangle's opacity (returns the opacity written).
FEN_FUNC(ScreenFadeRecordApply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0] + kFadeLevel);
    if (AsBrightness(r, r[0])) {
        FEN_CYCLES(3);
        r[1] = fen::Ld8(r, r[0] + kFadeScreen);
        r[0] = fen::Asr(r[4], 12);
        FEN_CALL(ArgShiftVeneer);
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    r[1] = static_cast<s32>(r[4]) < 0 ? 0 - r[4] : r[4];
    r[1] = fen::Asr(r[1], 8) & ~0xFu;
    if (r[1] == kOpaque) r[1] = kMostOpaque;
    fen::St8(r, r[0] + kFadeOpacity, r[1]);
    r[0] = r[1];
    FEN_POP_RETURN(kR4);
}

// Starts record r0 in state r2 (2 to 5) at step r1 per frame and shows its
// first level.
FEN_FUNC(ScreenFadeRecordStart) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kFadeState, r[2]);
    fen::St32(r, r[4] + kFadeStep, r[1]);
    fen::St8(r, r[4] + kFadeActive, 1);
    r[3] = fen::Ld8(r, r[4] + kFadeScreen) != kScreenSub ? 1 : 0;
    switch (r[2]) {
    case kStateFromBlack:
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kFadeLevel, kFullBlack);
        if (r[3] != 0) SetColour(r, r[4], 0);
        break;
    case kStateToBlack:
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kFadeLevel, 0);
        if (r[3] != 0) SetColour(r, r[4], 0);
        break;
    case kStateFromWhite:
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kFadeLevel, kFullWhite);
        if (r[3] != 0) SetColour(r, r[4], 0xFF);
        break;
    case kStateToWhite:
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kFadeLevel, 0);
        if (r[3] != 0) SetColour(r, r[4], 0xFF);
        break;
    default: break;
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(ScreenFadeRecordApply);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// One frame of both screens' fades.
FEN_FUNC(ScreenFadeStepBoth) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = 0;
    FEN_CALL_NTH(ScreenFadeStep, 1);
    r[0] = 1;
    FEN_CALL_NTH(ScreenFadeStep, 2);
    FEN_CYCLES(1);
    FEN_POP_RETURN(0);
}
