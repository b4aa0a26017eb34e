// Fades: a level that ramps toward a target over a number of frames and, in
// every frame it moves, is installed as a colour effect into the palette work
// records attached to the fade. No display register is written here.
#include "game/declarations/main.h"
#include "game/declarations/hooks.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

using namespace display;

namespace {
// FadeRec
constexpr u32 kFadeEffect = 0, kFadeState = 4, kFadeRemaining = 8, kFadeTotal = 12, kFadeTarget = 16, kFadeDelta = 18,
              kFadeLevel = 20, kFadeColour = 22, kFadeList = 28;
constexpr u32 kStateIdle = 0, kStateOnce = 1, kStateUp = 2, kStateDown = 3, kStateUpHold = 4, kStateDownHold = 5;
constexpr u32 kEffectNone = 0, kEffectDarken = 1;
constexpr u32 kModeDarken = 1, kModeColour = 2;
constexpr u32 kDefaultFrames = 30;
constexpr s32 kFullLevel = 256;

// Mode tables of the game's data: start levels, ramp targets, ramp states.
constexpr u32 kStartLevelsPool = 0x0200B904, kTargetsPool = 0x0200BA00, kRampStatesPool = 0x0200BA04;
// Routines of the game's data that the fade continues in.
constexpr u32 kAttachPool = 0x0200B914, kDetachPool = 0x0200B924, kActiveAPool = 0x0200BB70,
              kActiveBPool = 0x0200BB84, kVeneerPool = 0x0200BC5C, kVeneerBPool = 0x0200C01C;

inline s32 Level(u32* r, u32 fade) { return static_cast<s32>(fen::LdS16(r, fade + kFadeLevel)); }

// Effects 3, 5, 7, 9 and 11 show black or white at level 0 and run toward 0
// to appear; the even ones run toward the colour mode's target.
inline bool EndsAtZero(u32 effect) { return effect >= 3 && effect <= 11 && (effect & 1); }

// A ramp that is already where it should end: shown once at that level.
inline void SetAtOnce(u32* r, u32 fade, u32 level) {
    fen::St16(r, fade + kFadeLevel, level);
    fen::St32(r, fade + kFadeState, kStateOnce);
    fen::St32(r, fade + kFadeRemaining, 0);
    fen::St32(r, fade + kFadeTotal, 0);
}
inline u32 Frames(u32 frames) { return static_cast<s32>(frames) < 0 ? kDefaultFrames : frames; }
inline void SetFrames(u32* r, u32 fade, u32 frames) {
    fen::St32(r, fade + kFadeRemaining, frames);
    fen::St32(r, fade + kFadeTotal, frames);
}
} // namespace

// Starts a fade over an empty list of work records.
FEN_FUNC(FadeStartWithLayer) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[4] + kFadeList;
    FEN_CALL(PaletteListInit);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(FadeStart);
    FEN_POP_RETURN(kR4 | kR5);
}

// Ends a fade and lets go of its work records, which keep their last effect.
FEN_FUNC(FadeStop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL(FadeStart);
    FEN_CYCLES(3);
    r[0] = r[4] + kFadeList;
    FEN_CALL(PaletteListDissolve);
    FEN_POP_RETURN(kR4);
}

// Puts a fade at a mode's start level, to be shown once, with no effect.
FEN_FUNC(FadeStart) {
    FEN_CYCLES(12);
    r[2] = fen::Ld32(r, kStartLevelsPool);
    r[2] = fen::LdS16(r, r[2] + fen::Lsl(r[1], 1));
    r[3] = 0;
    fen::St32(r, r[0] + kFadeEffect, r[3]);
    fen::St32(r, r[0] + kFadeState, kStateOnce);
    fen::St32(r, r[0] + kFadeRemaining, r[3]);
    fen::St32(r, r[0] + kFadeTotal, r[3]);
    fen::St16(r, r[0] + kFadeTarget, r[2]);
    fen::St16(r, r[0] + kFadeLevel, r[2]);
    FEN_RETURN_LR();
}

// Attaches a work record to the fade's list.
FEN_FUNC(FadeAttachWork) {
    FEN_CYCLES(4);
    r[0] += kFadeList;
    FEN_JUMP(fen::Ld32(r, kAttachPool));
}

// Takes a work record off the fade's list.
FEN_FUNC(FadeDetachWork) {
    FEN_CYCLES(4);
    r[0] += kFadeList;
    FEN_JUMP(fen::Ld32(r, kDetachPool));
}

// Ramps back to level 0 (no effect) over a number of frames.
FEN_FUNC(FadeToNormal) {
    FEN_CYCLES(8);
    const s32 level = Level(r, r[0]);
    fen::St16(r, r[0] + kFadeTarget, 0);
    if (r[1] == 0 || level == 0) {
        FEN_CYCLES(6);
        SetAtOnce(r, r[0], 0);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(10);
    r[1] = Frames(r[1]);
    fen::St32(r, r[0] + kFadeState, level < 0 ? kStateUp : kStateDown);
    fen::St16(r, r[0] + kFadeDelta, static_cast<u32>(level < 0 ? -level : level));
    SetFrames(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// Ramps to a mode's target level in the mode's ramp state.
FEN_FUNC(FadeToMode) {
    FEN_CYCLES(10);
    const s32 level = Level(r, r[0]);
    r[3] = fen::Ld32(r, kTargetsPool);
    const s32 target = static_cast<s32>(fen::LdS16(r, r[3] + fen::Lsl(r[1], 1)));
    fen::St16(r, r[0] + kFadeTarget, static_cast<u32>(target));
    if (r[2] == 0 || level == target) {
        FEN_CYCLES(6);
        SetAtOnce(r, r[0], static_cast<u32>(target));
        FEN_RETURN_LR();
    }
    FEN_CYCLES(12);
    r[2] = Frames(r[2]);
    fen::St16(r, r[0] + kFadeDelta, static_cast<u32>(target >= 0 ? target - level : level - target));
    r[3] = fen::Ld32(r, kRampStatesPool);
    fen::St32(r, r[0] + kFadeState, fen::Ld32(r, r[3] + fen::Lsl(r[1], 2)));
    SetFrames(r, r[0], r[2]);
    FEN_RETURN_LR();
}

// Advances the ramp one frame; r0 = 1 when the level is to be shown.
FEN_FUNC(FadeStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    const u32 state = fen::Ld32(r, r[4] + kFadeState);
    switch (state) {
    case kStateOnce:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kFadeState, kStateIdle);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    case kStateUp:
    case kStateDown:
    case kStateUpHold:
    case kStateDownHold: {
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, r[4] + kFadeRemaining) - 1;
        fen::St32(r, r[4] + kFadeRemaining, r[1]);
        const u32 target = fen::LdS16(r, r[4] + kFadeTarget);
        if (static_cast<s32>(r[1]) <= 0) {
            FEN_CYCLES(4);
            fen::St16(r, r[4] + kFadeLevel, target);
            if (state == kStateUp || state == kStateDown) fen::St32(r, r[4] + kFadeState, kStateIdle);
        } else {
            FEN_CYCLES(8);
            r[0] = fen::LdS16(r, r[4] + kFadeDelta) * r[1];
            r[1] = fen::Ld32(r, r[4] + kFadeTotal);
            FEN_CALL(HookDivS32);
            FEN_CYCLES(5);
            const bool up = state == kStateUp || state == kStateUpHold;
            fen::St16(r, r[4] + kFadeLevel, up ? target - r[0] : target + r[0]);
        }
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    default: // idle, and states the fade does not know
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
}

// Starts a script command's fade: darkening, continued by the game's starter.
FEN_FUNC(FadeSetActiveA) {
    FEN_CYCLES(5);
    r[2] = 1;
    fen::St32(r, r[0] + kFadeEffect, r[2]);
    FEN_JUMP(fen::Ld32(r, kActiveAPool));
}

// The same with a mode in r1 and the frames in r2.
FEN_FUNC(FadeSetActiveB) {
    FEN_CYCLES(5);
    r[3] = 1;
    fen::St32(r, r[0] + kFadeEffect, r[3]);
    FEN_JUMP(fen::Ld32(r, kActiveBPool));
}

// Darkening ramp back to level 0 that keeps showing its level once it is there.
FEN_FUNC(FadeToNormalHold) {
    FEN_CYCLES(10);
    fen::St32(r, r[0] + kFadeEffect, kEffectDarken);
    const s32 level = Level(r, r[0]);
    fen::St16(r, r[0] + kFadeTarget, 0);
    if (r[1] == 0 || level == 0) {
        FEN_CYCLES(6);
        SetAtOnce(r, r[0], 0);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(10);
    r[1] = Frames(r[1]);
    fen::St32(r, r[0] + kFadeState, level < 0 ? kStateUpHold : kStateDownHold);
    fen::St16(r, r[0] + kFadeDelta, static_cast<u32>(level < 0 ? -level : level));
    SetFrames(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// Darkening ramp between two given levels.
FEN_FUNC(FadeRange) {
    FEN_CYCLES(14);
    fen::St32(r, r[0] + kFadeEffect, kEffectDarken);
    r[1] = Frames(r[1]);
    const s32 from = static_cast<s32>(r[2]), to = static_cast<s32>(r[3]);
    if (from > to) {
        fen::St32(r, r[0] + kFadeState, kStateDown);
        fen::St16(r, r[0] + kFadeDelta, r[2] - r[3]);
    } else if (from < to) {
        fen::St32(r, r[0] + kFadeState, kStateUp);
        fen::St16(r, r[0] + kFadeDelta, r[3] - r[2]);
    } else {
        fen::St32(r, r[0] + kFadeState, kStateOnce);
        fen::St16(r, r[0] + kFadeDelta, 0);
    }
    SetFrames(r, r[0], r[1]);
    fen::St16(r, r[0] + kFadeLevel, r[2]);
    fen::St16(r, r[0] + kFadeTarget, r[3]);
    FEN_RETURN_LR();
}

// Passes every register on to the game's routine behind the pool word.
FEN_FUNC(FadeVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kVeneerPool));
}

// Takes an effect away again: ramps to where it shows no change.
FEN_FUNC(FadeEffectRevert) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    fen::St32(r, r[0] + kFadeEffect, r[1]);
    CopyColour(r, r[0] + kFadeColour, r[3]);
    if (EndsAtZero(r[1])) {
        FEN_CYCLES(3);
        r[1] = kModeColour;
        FEN_CALL(FadeToMode);
    } else {
        FEN_CYCLES(3);
        r[1] = r[2];
        FEN_CALL(FadeToNormal);
    }
    FEN_POP_RETURN(kR4);
}

// Brings an effect in: ramps to where it shows fully.
FEN_FUNC(FadeEffectApply) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    fen::St32(r, r[0] + kFadeEffect, r[1]);
    CopyColour(r, r[0] + kFadeColour, r[3]);
    if (r[1] == kEffectDarken) {
        FEN_CYCLES(3);
        r[1] = kModeDarken;
        FEN_CALL_NTH(FadeToMode, 1);
    } else if (EndsAtZero(r[1])) {
        FEN_CYCLES(3);
        r[1] = r[2];
        FEN_CALL(FadeToNormal);
    } else {
        FEN_CYCLES(3);
        r[1] = kModeColour;
        FEN_CALL_NTH(FadeToMode, 2);
    }
    FEN_POP_RETURN(kR4);
}

// 1 while the fade still has a level to show.
FEN_FUNC(FadeIsActive) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kFadeState) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Which way the fade runs: 1 toward black, 2 toward the full colour effect.
FEN_FUNC(FadeDirection) {
    FEN_CYCLES(6);
    const s32 target = static_cast<s32>(fen::LdS16(r, r[0] + kFadeTarget));
    r[0] = target == -kFullLevel ? 1 : target == kFullLevel ? 2 : 0;
    FEN_RETURN_LR();
}

// The per-frame routine: advances the level and, while it moves, installs the
// effect at that level into every attached work record.
FEN_FUNC(FadeUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8; // a fixed effect colour for the list setters
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kFadeEffect) == kEffectNone && fen::Ld32(r, r[4] + kFadeState) == kStateIdle) {
        FEN_CYCLES(2);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(FadeStep);
    FEN_CYCLES(4);
    const u32 effect = fen::Ld32(r, r[4] + kFadeEffect);
    const s32 level = Level(r, r[4]);
    if (r[0] == 1) {
        FEN_CYCLES(6);
        const u32 colour = r[fen::SP];
        auto fixed = [r, colour](u32 red, u32 green, u32 blue) {
            fen::St8(r, colour + 0, red);
            fen::St8(r, colour + 1, green);
            fen::St8(r, colour + 2, blue);
            fen::St8(r, colour + 3, 0xFF);
            return colour;
        };
        const u32 inverse = static_cast<u32>(kFullLevel - level) & 0xFFFF;
        const u32 direct = static_cast<u32>(level) & 0xFFFF;
        r[0] = r[4] + kFadeList;
        switch (effect) {
        case 1:
            r[1] = static_cast<u32>(level + kFullLevel) & 0xFFFF;
            FEN_CALL(PaletteListSetDarken);
            break;
        case 2:
            r[1] = inverse, r[2] = r[4] + kFadeColour;
            FEN_CALL_NTH(PaletteListSetBlend, 1);
            break;
        case 3:
            r[1] = direct, r[2] = r[4] + kFadeColour;
            FEN_CALL(PaletteListSetFill);
            break;
        case 4:
            r[1] = inverse, r[2] = r[4] + kFadeColour;
            FEN_CALL_NTH(PaletteListSetTint, 1);
            break;
        case 5:
            r[1] = direct, r[2] = r[4] + kFadeColour;
            FEN_CALL_NTH(PaletteListSetMultiply, 1);
            break;
        case 6: // a cold blue tint
            r[1] = inverse, r[2] = fixed(0x90, 0x90, 0xFF);
            FEN_CALL_NTH(PaletteListSetTint, 2);
            break;
        case 7:
            r[1] = direct, r[2] = fixed(0x90, 0x90, 0xFF);
            FEN_CALL_NTH(PaletteListSetMultiply, 2);
            break;
        case 8: // a warm orange tint
            r[1] = inverse, r[2] = fixed(0xFF, 0xC0, 0x80);
            FEN_CALL_NTH(PaletteListSetTint, 3);
            break;
        case 9:
            r[1] = direct, r[2] = fixed(0xFF, 0xC0, 0x80);
            FEN_CALL_NTH(PaletteListSetMultiply, 3);
            break;
        case 10: // toward white, three quarters of the way at most
            r[1] =
                static_cast<u32>(kFullLevel - static_cast<s32>(fen::DivS32(static_cast<u32>(3 * level), 4))) & 0xFFFF;
            r[2] = fixed(0xFF, 0xFF, 0xFF);
            FEN_CALL_NTH(PaletteListSetBlend, 2);
            break;
        case 11: // from a quarter toward white to solid white
            r[1] = fen::DivS32(static_cast<u32>(kFullLevel - level), 4) & 0xFFFF;
            r[2] = fixed(0xFF, 0xFF, 0xFF);
            FEN_CALL_NTH(PaletteListSetBlend, 3);
            break;
        default: break; // no effect, or one the fade does not know
        }
    } else if (fen::Ld32(r, r[4] + kFadeState) == kStateIdle) {
        // A colour effect that has run out to its far end is over.
        FEN_CYCLES(6);
        const bool evenEnded = effect >= 2 && effect <= 10 && !(effect & 1) && level >= kFullLevel;
        const bool oddEnded = EndsAtZero(effect) && level <= 0;
        if (evenEnded || oddEnded) fen::St32(r, r[4] + kFadeEffect, kEffectNone);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Reorders its arguments for the game's routine behind the pool word:
// r1 = the low half of r2, r2 = r1, r3 = r2 << 16.
FEN_FUNC(FadeVeneerB) {
    FEN_CYCLES(6);
    r[3] = fen::Lsl(r[2], 16);
    r[2] = r[1];
    r[1] = fen::Lsr(r[3], 16);
    FEN_JUMP(fen::Ld32(r, kVeneerBPool));
}
