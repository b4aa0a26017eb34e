// Screen commands among the map manager's routines: the reset of a screen's
// display layering, the script's screen-fade command and a script veneer.
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
constexpr u32 kVeneerPool = 0x022EF708;
constexpr u32 kDecorParamSelector = 1;
} // namespace

// Puts a screen's display layering back to its defaults.
FEN_FUNC(DisplayLayersReset) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(DispScreenDefaults);
    for (u32 column = 2; column <= 4; column++) {
        FEN_CYCLES(4);
        r[0] = column;
        r[1] = 2;
        r[2] = r[4];
        FEN_CALL_NTH(DispGridSet10, column - 1);
    }
    for (u32 entry = 2; entry <= 3; entry++) {
        FEN_CYCLES(3);
        r[0] = entry;
        r[1] = r[4];
        FEN_CALL_NTH(DispGridClear5, entry - 1);
    }
    FEN_POP_RETURN(kR4);
}

// The script's screen-fade command: runs one fade of a screen by sub-command;
// the fade routine's r0 is the result, and unknown sub-commands leave r0 as it is.
FEN_FUNC(ScriptCmdScreenFade) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    switch (r[1]) {
    case 0:
        r[1] = 3, r[2] = 0;
        FEN_CALL_NTH(ScreenEffectStart1, 1);
        break;
    case 1:
        r[1] = 1;
        FEN_CALL_NTH(ScreenEffectStart1, 2);
        break;
    case 2:
        r[1] = 2;
        FEN_CALL_NTH(ScreenEffectStart1, 3);
        break;
    case 3:
        r[1] = 3;
        FEN_CALL_NTH(ScreenEffectStart1, 4);
        break;
    case 4:
        r[1] = 4;
        FEN_CALL_NTH(ScreenEffectStart1, 5);
        break;
    case 5:
        r[1] = 3;
        FEN_CALL_NTH(ScreenEffectStart2, 1);
        break;
    case 6:
        r[1] = 4;
        FEN_CALL_NTH(ScreenEffectStart2, 2);
        break;
    case 7:
        r[1] = 6;
        FEN_CALL_NTH(ScreenEffectStart1, 6);
        break;
    case 8:
        r[1] = 7;
        FEN_CALL_NTH(ScreenEffectStart1, 7);
        break;
    case 9:
        r[1] = 6;
        FEN_CALL_NTH(ScreenEffectStart2, 3);
        break;
    case 10:
        r[1] = 7;
        FEN_CALL_NTH(ScreenEffectStart2, 4);
        break;
    case 11:
        r[1] = 5;
        FEN_CALL_NTH(ScreenEffectStart1, 8);
        break;
    case 12:
        r[1] = 5;
        FEN_CALL_NTH(ScreenEffectStart2, 5);
        break;
    case 13:
        r[1] = 8;
        FEN_CALL_NTH(ScreenEffectStart1, 9);
        break;
    case 14:
        r[1] = 8;
        FEN_CALL_NTH(ScreenEffectStart2, 6);
        break;
    case 15:
        r[1] = 5, r[2] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[2])));
        FEN_CALL_NTH(ScreenEffectSetLevel, 1);
        break;
    case 16:
        r[1] = 8, r[2] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[2])));
        FEN_CALL_NTH(ScreenEffectSetLevel, 2);
        break;
    case 17:
        r[0] = kDecorParamSelector, r[1] = r[2];
        FEN_CALL(DecorSetParam);
        break;
    case 18:
        r[1] = 9;
        FEN_CALL(ScreenEffectStart3);
        break;
    case 19:
        r[1] = 10, r[2] = 0;
        FEN_CALL_NTH(ScreenEffectSetLevel, 3);
        break;
    default: break;
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(0);
}

// Continues in the routine of its pool word with the script's registers.
FEN_FUNC(MapScriptVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kVeneerPool));
}
