// The channel envelope: attack, hold, decay to the sustain level, a fade of
// the sustain and the release, as linear ramps of a level with 23 fraction
// bits; and the per-track override of its bytes that sequence commands set.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kTimeTable32Pool = 0x02074E00, kTickBlockPool = 0x02074E04, kTimeTable16Pool = 0x02074E08;
constexpr u32 kOverrideBytes[] = {1, 8, 9, 10, 11, 12, 13, 14};

// Phase, level, ticks and running flag back to 0.
inline void Reset(u32* r, u32 env) {
    fen::St8(r, env + kEnvPhase, kPhaseOff);
    fen::St32(r, env + kEnvLevel, 0);
    fen::St32(r, env + kEnvTicks, 0);
    fen::St8(r, env + kEnvRunning, 0);
}
} // namespace

// A channel's envelope before its first note: no envelope, off, silent.
FEN_FUNC(SndEnvInit) {
    FEN_CYCLES(5);
    fen::St8(r, r[0] + kEnvMode, 0);
    fen::St8(r, r[0] + kEnvPhase, kPhaseOff);
    fen::St32(r, r[0] + kEnvLevel, 0);
    FEN_RETURN_LR();
}

// No byte of the track's envelope override is set.
FEN_FUNC(SndEnvOverrideReset) {
    FEN_CYCLES(4);
    fen::St8(r, r[0] + kOvFlag, 0);
    for (r[1] = 1; r[1] < kOvBytes; r[1]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[0] + r[1], 0xFF);
    }
    FEN_RETURN_LR();
}

// The override's flag: set while any of its bytes is 127 or less.
FEN_FUNC(SndEnvOverrideUpdateFlag) {
    FEN_CYCLES(4);
    r[1] = 0;
    for (u32 offset : kOverrideBytes) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[0] + offset) <= 127) {
            r[1] = 1;
            break;
        }
    }
    fen::St8(r, r[0] + kOvFlag, r[1]);
    FEN_RETURN_LR();
}

// Copies the set bytes of a track's override into an envelope.
FEN_FUNC(SndEnvOverrideApply) {
    FEN_CYCLES(3);
    for (u32 offset : kOverrideBytes) {
        FEN_CYCLES(4);
        r[2] = fen::Ld8(r, r[1] + offset);
        if (r[2] <= 127) fen::St8(r, r[0] + offset, r[2]);
    }
    FEN_RETURN_LR();
}

// Starts a ramp to a target level over the time of a table index (127: a
// ramp that never ends).
FEN_FUNC(SndEnvRamp) {
    FEN_CYCLES(6);
    if (r[2] == kEndlessTime) {
        fen::St32(r, r[0] + kEnvStep, 0);
        fen::St32(r, r[0] + kEnvTicks, kEndlessTicks);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0], r[5] = r[1];
    fen::St8(r, r[4] + kEnvTarget, r[5]);
    r[3] = fen::Ld8(r, r[4] + kEnvTimeScale);
    if (r[3] == 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, kTimeTable32Pool) + 4 * r[2]) * 1000;
        r[1] = fen::LdS16(r, fen::Ld32(r, kTickBlockPool) + kTickLength);
        FEN_CALL(HookDivU32);
    } else {
        FEN_CYCLES(7);
        r[0] = fen::Ld16(r, fen::Ld32(r, kTimeTable16Pool) + 2 * r[2]) * r[3] * 1000;
        r[1] = fen::LdS16(r, fen::Ld32(r, kTickBlockPool) + kTickLength);
        FEN_CALL_NTH(HookDivS32, 1);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kEnvTicks, r[0]);
    if (r[0] == 0) {
        fen::St32(r, r[4] + kEnvStep, 0);
        FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = fen::Lsl(r[5], 23) - fen::Ld32(r, r[4] + kEnvLevel);
    FEN_CALL_NTH(HookDivS32, 2);
    fen::St32(r, r[4] + kEnvStep, r[0]);
    FEN_POP_RETURN(kR4ToR5);
}

// Note-on: the attack from the start level, or straight to the first phase
// whose time is not 0; without an envelope the full level.
FEN_FUNC(SndEnvStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kEnvMode) == 0) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kEnvPhase) != kPhaseFixed) {
            fen::St8(r, r[4] + kEnvPhase, kPhaseOff);
            fen::St32(r, r[4] + kEnvLevel, kFullLevel);
        }
        FEN_POP_RETURN(kR4);
    }
    if (fen::Ld8(r, r[4] + kEnvAttack) == 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kEnvLevel, kFullLevel);
        if (fen::Ld8(r, r[4] + kEnvHold) != 0) {
            r[0] = r[4], r[1] = 127, r[2] = fen::Ld8(r, r[4] + kEnvHold);
            FEN_CALL_NTH(SndEnvRamp, 1);
            fen::St8(r, r[4] + kEnvPhase, kPhaseHold);
        } else if (fen::Ld8(r, r[4] + kEnvDecay) != 0) {
            r[0] = r[4], r[1] = fen::LdS8(r, r[4] + kEnvSustain), r[2] = fen::Ld8(r, r[4] + kEnvDecay);
            FEN_CALL_NTH(SndEnvRamp, 2);
            fen::St8(r, r[4] + kEnvPhase, kPhaseDecay);
        } else {
            r[0] = r[4], r[1] = 0, r[2] = fen::Ld8(r, r[4] + kEnvFade);
            FEN_CALL_NTH(SndEnvRamp, 3);
            fen::St8(r, r[4] + kEnvPhase, kPhaseFade);
        }
    } else {
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kEnvLevel, fen::Lsl(fen::Ld8(r, r[4] + kEnvStartLevel), 23));
        fen::St8(r, r[4] + kEnvPhase, kPhaseAttack);
        r[0] = r[4], r[1] = 127, r[2] = fen::Ld8(r, r[4] + kEnvAttack);
        FEN_CALL_NTH(SndEnvRamp, 4);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kEnvRunning, 1);
    FEN_POP_RETURN(kR4);
}

// Key-off: the release ramp to 0.
FEN_FUNC(SndEnvRelease) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kEnvPhase) == kPhaseOff) FEN_RETURN_LR();
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0, r[2] = fen::Ld8(r, r[4] + kEnvRelease);
    FEN_CALL(SndEnvRamp);
    fen::St8(r, r[4] + kEnvPhase, kPhaseRelease);
    FEN_POP_RETURN(kR4);
}

// Envelope off: phase, level, ticks and running flag 0.
FEN_FUNC(SndEnvReset) {
    FEN_CYCLES(6);
    Reset(r, r[0]);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(SndEnvReset, 0x02074F3C, kMainProgram, 0);

// A fixed level without envelope, for the channels the manager plays itself.
FEN_FUNC(SndEnvSetFixed) {
    FEN_CYCLES(7);
    fen::St8(r, r[0] + kEnvMode, 0);
    fen::St8(r, r[0] + kEnvPhase, kPhaseFixed);
    fen::St32(r, r[0] + kEnvLevel, r[1]);
    fen::St32(r, r[0] + kEnvTicks, 0);
    fen::St8(r, r[0] + kEnvRunning, 1);
    FEN_RETURN_LR();
}

// One tick of an envelope: a step of the running ramp, or at its end the next
// phase; returns the level byte.
FEN_FUNC(SndEnvStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld8(r, r[4] + kEnvPhase);
    if (r[1] > kPhaseHeld) {
        r[2] = fen::Ld32(r, r[4] + kEnvTicks);
        if (r[2] != 0) {
            FEN_CYCLES(9);
            r[0] = fen::Ld32(r, r[4] + kEnvLevel) + fen::Ld32(r, r[4] + kEnvStep);
            if (S(r[0]) > S(kLevelCeiling)) r[0] = kLevelCeiling;
            if (S(r[0]) < 0) r[0] = 0;
            fen::St32(r, r[4] + kEnvLevel, r[0]);
            fen::St32(r, r[4] + kEnvTicks, r[2] - 1);
        } else {
            FEN_CYCLES(5);
            fen::St32(r, r[4] + kEnvLevel, fen::Lsl(fen::Ld8(r, r[4] + kEnvTarget), 23));
            switch (r[1]) {
            case kPhaseAttack:
                FEN_CYCLES(3);
                if (fen::Ld8(r, r[4] + kEnvHold) != 0) {
                    r[0] = r[4], r[1] = 127, r[2] = fen::Ld8(r, r[4] + kEnvHold);
                    FEN_CALL_NTH(SndEnvRamp, 1);
                    fen::St8(r, r[4] + kEnvPhase, kPhaseHold);
                    break;
                }
                [[fallthrough]];
            case kPhaseHold:
                FEN_CYCLES(3);
                if (fen::Ld8(r, r[4] + kEnvDecay) != 0) {
                    r[0] = r[4], r[1] = fen::LdS8(r, r[4] + kEnvSustain), r[2] = fen::Ld8(r, r[4] + kEnvDecay);
                    FEN_CALL_NTH(SndEnvRamp, 2);
                    fen::St8(r, r[4] + kEnvPhase, kPhaseDecay);
                    break;
                }
                fen::St32(r, r[4] + kEnvLevel, fen::Lsl(fen::LdS8(r, r[4] + kEnvSustain), 23));
                [[fallthrough]];
            case kPhaseDecay:
                FEN_CYCLES(3);
                if (fen::Ld8(r, r[4] + kEnvFade) != 0) {
                    r[0] = r[4], r[1] = 0, r[2] = fen::Ld8(r, r[4] + kEnvFade);
                    FEN_CALL_NTH(SndEnvRamp, 3);
                    fen::St8(r, r[4] + kEnvPhase, kPhaseFade);
                    break;
                }
                [[fallthrough]];
            case kPhaseFade:
                // At the end of the sustain the level holds: phase 2 never steps.
                FEN_CYCLES(3);
                r[0] = r[4], r[1] = 0, r[2] = 0;
                FEN_CALL_NTH(SndEnvRamp, 4);
                fen::St8(r, r[4] + kEnvPhase, kPhaseHeld);
                break;
            case kPhaseRelease:
                FEN_CYCLES(4);
                fen::St8(r, r[4] + kEnvPhase, kPhaseDone);
                fen::St32(r, r[4] + kEnvLevel, 0);
                fen::St32(r, r[4] + kEnvTicks, 0);
                break;
            default: break;
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Sext8(fen::Asr(fen::Ld32(r, r[4] + kEnvLevel), 23));
    FEN_POP_RETURN(kR4);
}
