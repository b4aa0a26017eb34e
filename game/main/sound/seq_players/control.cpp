// Sequence player control: starting songs (bank entries on pooled players),
// tempo ratio, pitch offset, volume and pan set at once or faded over a time
// in milliseconds, stops at once or with a fade-out, holding and releasing
// whole player lists for the global pause, and the player queries.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kListPauseImePool = 0x0206DC74, kTempoNumeratorPool = 0x0206E060, kStopImePool = 0x0206E4E4;
constexpr u32 kUnchangedTempo = 256;
constexpr u32 kAllHandles = 0xFFFFFFFF;
constexpr u32 kSongMakeRoom = 0x01; // song header byte +24 bit 0 clear: a start may stop the oldest

// The three pooled-player selectors: by tag alone (handle -1), by handle and
// tag, or by handle alone; stop and state also require a playing player.
bool Selected(u32* r, u32 p, u32 handle, u32 tag, bool needPlaying) {
    const bool playing = fen::Ld8(r, p + player::kPlaying) == 1;
    if (handle == kAllHandles) return playing && fen::Ld16(r, p + player::kTag) == tag;
    if (tag != 0)
        return fen::Ld32(r, p + player::kHandle) == handle && fen::Ld16(r, p + player::kTag) == tag &&
               (playing || !needPlaying);
    return playing && fen::Ld32(r, p + player::kHandle) == handle;
}
} // namespace

// Milliseconds to engine ticks: the low half of ms x 1000 / the tick period
// (unsigned); a time that is not 0 gives at least one tick.
#define SND_TICKS(dst, ms, nth)                                            \
    if ((ms) == 0) {                                                       \
        dst = 0;                                                           \
    } else {                                                               \
        r[0] = (ms)*1000;                                                  \
        r[1] = fen::LdS16(r, fen::Ld32(r, kStatePool) + mgr::kTickPeriod); \
        FEN_CALL_NTH(HookDivU32, nth);                                     \
        dst = r[0] & 0xFFFF;                                               \
        if (dst == 0) dst = 1;                                             \
    }

// A fade of player r[4] towards `target` over k ticks: at once for 0 ticks;
// otherwise the step (unchanged when there is nothing to move) and the count.
#define SND_FADE(fade, target, k, nth)                                      \
    fen::St32(r, r[4] + (fade) + player::kFadeTarget, target);              \
    if ((k) == 0) {                                                         \
        fen::St32(r, r[4] + (fade) + player::kFadeCurrent, target);         \
        fen::St16(r, r[4] + (fade) + player::kFadeRemaining, 0);            \
    } else {                                                                \
        r[0] = (target)-fen::Ld32(r, r[4] + (fade) + player::kFadeCurrent); \
        if (r[0] == 0) {                                                    \
            fen::St16(r, r[4] + (fade) + player::kFadeRemaining, 0);        \
        } else {                                                            \
            r[1] = k;                                                       \
            FEN_CALL_NTH(HookDivS32, nth);                                  \
            fen::St32(r, r[4] + (fade) + player::kFadeStep, r[0]);          \
            fen::St16(r, r[4] + (fade) + player::kFadeRemaining, k);        \
        }                                                                   \
    }

// With no ticks to fade over the engine block takes the value at once;
// otherwise the fade's bit is set and the engine's tick moves it.
#define SND_AT_ONCE_OR_FADING(value, Setter, bit)                                             \
    FEN_CYCLES(3);                                                                            \
    if (r[7] == 0) {                                                                          \
        FEN_CYCLES(3);                                                                        \
        r[0] = fen::Ld32(r, r[4] + player::kEngineBlock);                                     \
        r[1] = value;                                                                         \
        FEN_CALL(Setter);                                                                     \
    } else {                                                                                  \
        fen::St8(r, r[4] + player::kFadeBits, fen::Ld8(r, r[4] + player::kFadeBits) | (bit)); \
    }

// Starts a bound, reset player after its start delay, with the parameters.
FEN_FUNC(SndPlayerStart_at_0206DB7C) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    fen::St16(r, r[4] + player::kTag, r[5]);
    fen::St8(r, r[4] + player::kGroup, r[6]);
    r[0] = fen::LdS16(r, r[7] + params_block::kDelay);
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = 0;
    } else {
        FEN_CYCLES(4);
        r[0] *= 1000;
        r[1] = fen::LdS16(r, fen::Ld32(r, kStatePool) + mgr::kTickPeriod);
        FEN_CALL(HookDivS32);
    }
    FEN_CYCLES(5);
    fen::St16(r, r[4] + player::kStartDelay, r[0]);
    fen::St8(r, r[4] + player::kStartPending, 0);
    fen::St8(r, r[4] + player::kFadeOutKind, 0);
    r[0] = r[4], r[1] = r[7];
    FEN_CALL(SndPlayerApplyParams);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + player::kHeld) == 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4] + player::kEngineBlock);
        FEN_CALL(SndEngBlockStart);
        fen::St8(r, r[4] + player::kEngineRunning, 1);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[4] + player::kPlaying, 1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}

// Holds the list's playing, pausable players that do not hold themselves.
FEN_FUNC(SndPlayerListPause) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = r[0]; r[4] != 0; r[4] = fen::Ld32(r, r[4] + player::kNext)) {
        FEN_CYCLES(8);
        if (fen::Ld8(r, r[4] + player::kPlaying) != 1 || fen::Ld8(r, r[4] + player::kOwnHold) != 0 ||
            fen::Ld8(r, r[4] + player::kPausable) != 1)
            continue;
        FEN_CYCLES(6);
        fen::St8(r, r[4] + player::kEngineRunning, 0);
        r[5] = MaskIrq(r, fen::Ld32(r, kListPauseImePool));
        r[0] = fen::Ld32(r, r[4] + player::kEngineBlock);
        FEN_CALL(SndEngBlockStopTracks);
        FEN_CYCLES(4);
        RestoreIrq(r, fen::Ld32(r, kListPauseImePool), r[5]);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + player::kHeld, 1);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Releases the list's held players, fading back to their volume setting;
// mode 1 also releases the players that hold themselves.
FEN_FUNC(SndPlayerListResume) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR8 | kLr);
    r[5] = r[1], r[6] = r[2];
    for (r[4] = r[0]; r[4] != 0; r[4] = fen::Ld32(r, r[4] + player::kNext)) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + player::kHeld) != 1) continue;
        if (r[6] == 1) {
            FEN_CYCLES(6);
            fen::St32(r, r[4] + player::kVolumeFade + player::kFadeCurrent, 0);
            fen::St16(r, r[4] + player::kVolumeFade + player::kFadeRemaining, 0);
            fen::St8(r, r[4] + player::kOwnHold, 0);
            r[0] = fen::Ld32(r, r[4] + player::kEngineBlock), r[1] = 0;
            FEN_CALL(SndEngBlockSetPaused);
        }
        FEN_CYCLES(4);
        SND_TICKS(r[8], r[5], 1);
        FEN_CYCLES(6);
        r[7] = fen::Lsl(fen::LdS8(r, r[4] + player::kVolumeSetting), 16);
        SND_FADE(player::kVolumeFade, r[7], r[8], 1);
        FEN_CYCLES(3);
        if (r[8] != 0) {
            fen::St8(r, r[4] + player::kFadeBits, fen::Ld8(r, r[4] + player::kFadeBits) | player::kFadeVolume);
        } else {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[4] + player::kEngineBlock);
            r[1] = fen::LdS8(r, r[4] + player::kVolumeSetting);
            FEN_CALL(SndEngBlockSetVolume);
        }
        FEN_CYCLES(3);
        fen::St8(r, r[4] + player::kEngineRunning, 1);
        fen::St8(r, r[4] + player::kHeld, 0);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR8);
}

// Sets or starts fading, by the block's flags, the tempo ratio, pitch offset,
// volume and pan of a player.
FEN_FUNC(SndPlayerApplyParams) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0], r[5] = r[1];
    if (fen::Ld8(r, r[5] + params_block::kFlags) & params_block::kTempoFlag) {
        FEN_CYCLES(6);
        r[6] = fen::LdS16(r, r[5] + params_block::kTempo);
        if (r[6] == 0) r[6] = kUnchangedTempo;
        r[6] = fen::Lsl(r[6], 16);
        r[8] = fen::Ld16(r, r[5] + params_block::kTempoFade);
        SND_TICKS(r[7], r[8], 1);
        FEN_CYCLES(6);
        SND_FADE(player::kTempoFade, r[6], r[7], 1);
        FEN_CYCLES(3);
        if (r[7] == 0) {
            FEN_CYCLES(8);
            r[1] = fen::LdS16(r, r[4] + player::kTempoFade + player::kFadeCurrent + 2) *
                   fen::Ld8(r, r[4] + player::kTempo);
            r[1] = fen::Asr(r[1], 8);
            if (static_cast<s32>(r[1]) < 1) r[1] = 1;
            r[0] = fen::Ld32(r, kTempoNumeratorPool);
            FEN_CALL_NTH(HookDivU32, 2);
            fen::St32(r, r[4] + player::kTickThreshold, r[0]);
        } else {
            fen::St8(r, r[4] + player::kFadeBits, fen::Ld8(r, r[4] + player::kFadeBits) | player::kFadeTempo);
        }
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + params_block::kFlags) & params_block::kPitchFlag) {
        FEN_CYCLES(5);
        r[6] = fen::Lsl(fen::LdS16(r, r[5] + params_block::kPitch), 16);
        r[8] = fen::Ld16(r, r[5] + params_block::kPitchFade);
        SND_TICKS(r[7], r[8], 3);
        FEN_CYCLES(6);
        SND_FADE(player::kPitchFade, r[6], r[7], 2);
        SND_AT_ONCE_OR_FADING(fen::LdS16(r, r[4] + player::kPitchFade + player::kFadeCurrent + 2),
                              SndEngBlockSetPitch, player::kFadePitch);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + params_block::kFlags) & params_block::kVolumeFlag) {
        FEN_CYCLES(5);
        r[6] = fen::LdS16(r, r[5] + params_block::kVolume);
        r[8] = fen::Ld16(r, r[5] + params_block::kVolumeFade);
        SND_TICKS(r[7], r[8], 4);
        FEN_CYCLES(5);
        fen::St8(r, r[4] + player::kVolumeSetting, r[6]);
        if (fen::Ld8(r, r[4] + player::kHeld) == 1) r[6] = 0, r[7] = 0;
        r[6] = fen::Lsl(static_cast<u32>(static_cast<s8>(r[6])), 16);
        SND_FADE(player::kVolumeFade, r[6], r[7], 3);
        SND_AT_ONCE_OR_FADING(fen::Asr(r[6], 16), SndEngBlockSetVolume, player::kFadeVolume);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + params_block::kFlags) & params_block::kPanFlag) {
        FEN_CYCLES(5);
        r[6] = fen::Lsl(fen::LdS8(r, r[5] + params_block::kPan), 16);
        r[8] = fen::Ld16(r, r[5] + params_block::kPanFade);
        SND_TICKS(r[7], r[8], 5);
        FEN_CYCLES(6);
        SND_FADE(player::kPanFade, r[6], r[7], 4);
        SND_AT_ONCE_OR_FADING(fen::Lsr(fen::Ld32(r, r[4] + player::kPanFade + player::kFadeCurrent), 16) & 0xFF,
                              SndEngBlockSetPan, player::kFadePan);
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(fen::LdS16(r, r[4] + player::kStartDelay)) < 0) fen::St16(r, r[4] + player::kStartDelay, 0);
    FEN_POP_RETURN(kR4ToR8);
}

// Answers one query about a dedicated player into *out: 0, or a reported
// -66 (no such player) or -24 (no out, unknown kind).
FEN_FUNC(SndPlayerQuery) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SndPlayerByHandle);
    r[7] = r[0];
    if (r[7] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoPlayer, r[1] = r[4], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kNoPlayer;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(4);
    if (r[6] != 0) {
        switch (r[5]) {
        case 1:
            FEN_CYCLES(12);
            fen::St8(r, r[6] + 0, fen::Ld8(r, r[7] + player::kPlaying));
            fen::St8(r, r[6] + 1, fen::Ld8(r, r[7] + player::kOwnHold));
            fen::St8(r, r[6] + 2, fen::Ld8(r, r[7] + player::kStopLock));
            fen::St8(r, r[6] + 3, 0);
            r[0] = fen::Ld32(r, r[7] + player::kElapsed) * 1000;
            r[1] = fen::Ld32(r, fen::Ld32(r, kStatePool) + mgr::kTicksPerSecond);
            FEN_CALL_NTH(HookDivU32, 1);
            FEN_CYCLES(4);
            fen::St32(r, r[6] + 4, r[0]);
            fen::St32(r, r[6] + 8, fen::Ld32(r, r[7] + player::kWord56));
            r[0] = r[7];
            FEN_CALL_NTH(SndSeqLoopCount, 1);
            FEN_CYCLES(5);
            fen::St16(r, r[6] + 12, r[0]);
            fen::St8(r, r[6] + 14, fen::Ld8(r, r[7] + player::kByte22));
            fen::St8(r, r[6] + 15, fen::Ld8(r, r[7] + player::kTempo));
            break;
        case 2: fen::St32(r, r[6], fen::LdS8(r, r[7] + player::kPlaying)); break;
        case 3:
        case 12: fen::St32(r, r[6], fen::Ld8(r, r[7] + player::kTempo)); break;
        case 4: fen::St32(r, r[6], fen::LdS8(r, r[7] + player::kStopLock)); break;
        case 8: fen::St32(r, r[6], fen::Ld32(r, r[7] + player::kWord56)); break;
        case 9:
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[7] + player::kElapsed) * 1000;
            r[1] = fen::Ld32(r, fen::Ld32(r, kStatePool) + mgr::kTicksPerSecond);
            FEN_CALL_NTH(HookDivU32, 2);
            fen::St32(r, r[6], r[0]);
            break;
        case 10:
            FEN_CYCLES(2);
            r[0] = r[7];
            FEN_CALL_NTH(SndSeqLoopCount, 2);
            fen::St32(r, r[6], r[0]);
            break;
        case 11: fen::St32(r, r[6], fen::Ld8(r, r[7] + player::kByte22)); break;
        case 18:
            fen::St32(r, r[6], fen::Asr(fen::Ld32(r, r[7] + player::kVolumeFade + player::kFadeCurrent), 16));
            break;
        default: r[6] = 0; break; // 0, 5 to 7, 13 to 17 and beyond 18: a bad argument
        }
    }
    if (r[6] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kBadArgument, r[1] = r[4], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kBadArgument;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}

// Stops a playing player at once (mode 1 also drops its pending notes) or
// fades it out; a player with its stop lock set is left alone.
FEN_FUNC(SndPlayerStop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    if (fen::Ld8(r, r[4] + player::kStopLock) == 1 || fen::Ld8(r, r[4] + player::kPlaying) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    if (r[5] == 0 || fen::Asr(fen::Ld32(r, r[4] + player::kVolumeFade + player::kFadeCurrent), 16) == 0) {
        FEN_CYCLES(8);
        fen::St32(r, r[4] + player::kPlaying, 0);
        fen::St8(r, r[4] + player::kHeld, 0);
        r[7] = MaskIrq(r, fen::Ld32(r, kStopImePool));
        r[0] = fen::Ld32(r, r[4] + player::kEngineBlock);
        FEN_CALL(SndEngBlockStopTracks);
        if (r[6] == 1) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[4] + player::kEngineBlock);
            FEN_CALL(SndPlayerReleaseNotes);
        }
        FEN_CYCLES(4);
        RestoreIrq(r, fen::Ld32(r, kStopImePool), r[7]);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[4] + player::kFadeOutKind, 1);
    fen::St8(r, r[4] + player::kVolumeSetting, 0);
    fen::St32(r, r[4] + player::kVolumeFade + player::kFadeTarget, 0);
    SND_TICKS(r[7], r[5], 1);
    FEN_CYCLES(8);
    r[0] = 0 - fen::Ld32(r, r[4] + player::kVolumeFade + player::kFadeCurrent);
    r[1] = r[7];
    FEN_CALL(HookDivS32);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + player::kVolumeFade + player::kFadeStep, r[0]);
    fen::St16(r, r[4] + player::kVolumeFade + player::kFadeRemaining, r[7]);
    fen::St8(r, r[4] + player::kFadeBits, fen::Ld8(r, r[4] + player::kFadeBits) | player::kFadeVolume);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}

// The play state of the first selected pooled player: 2 when it holds
// itself, 1 playing, 0 none.
FEN_FUNC(SndPlayStateByHandle) {
    FEN_CYCLES(4);
    for (r[2] = fen::Ld32(r, fen::Ld32(r, kStatePool) + mgr::kPooled); r[2] != 0;
         r[2] = fen::Ld32(r, r[2] + player::kNext)) {
        FEN_CYCLES(8);
        if (Selected(r, r[2], r[0], r[1], true)) {
            r[0] = fen::Ld8(r, r[2] + player::kOwnHold) != 0 ? 2 : 1;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Plays a bank entry on a pooled player, through the entry's gate and the
// player choice: 0 (also when refused or no player is free), or -68, -69, -79.
FEN_FUNC(SndSongPlay) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = r[4] & 0xFFFF;
    FEN_CALL(SndDefSetFind);
    r[7] = r[0];
    if (r[7] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoBank, r[1] = r[4] & 0xFFFF, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kNoBank;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[7] + bank::kFile);
    r[1] = fen::Asr(r[4], 16);
    r[2] = fen::Ld32(r, r[7] + bank::kEntries);
    FEN_CALL(SndDefSetEntry);
    r[8] = r[0];
    if (r[8] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoEntry, r[1] = r[4], r[2] = 0;
        FEN_CALL(SndMgrWarn);
        r[0] = err::kNoEntry;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(6);
    r[9] = (fen::Ld8(r, r[8] + song::kFlags) & kSongMakeRoom) == 0 ? 1 : 0;
    if (fen::Ld8(r, r[6] + params_block::kFlags) & params_block::kTagGate) {
        FEN_CYCLES(2);
        r[0] = r[5], r[1] = r[9];
        FEN_CALL(SndSeqStopByKey);
    } else if (fen::Ld8(r, r[8] + song::kGroup) == 0) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = fen::Ld8(r, r[8] + song::kLimit), r[2] = r[9];
        FEN_CALL(SndSeqLimitById);
    } else {
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, r[8] + song::kGroup), r[1] = fen::Ld8(r, r[8] + song::kLimit), r[2] = r[9];
        FEN_CALL(SndSeqLimitByGroup);
    }
    FEN_CYCLES(2);
    if ((r[0] & 0xFF) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[8] + song::kPriority);
    r[1] = fen::Ld8(r, r[8] + song::kByte25);
    r[2] = fen::Ld8(r, r[8] + song::kLimit);
    FEN_CALL(SndSeqPickFree);
    r[9] = r[0];
    if (r[9] == 0) FEN_POP_RETURN(kR4ToR9);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[9] + player::kPlaying) == 1) {
        FEN_CYCLES(2);
        r[1] = 0, r[2] = 1;
        FEN_CALL(SndPlayerStop);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[9] + player::kHandle, r[4]);
    fen::St32(r, r[9] + player::kBankFile, fen::Ld32(r, r[7] + bank::kFile));
    r[0] = r[9];
    FEN_CALL(SndSeqTracksReset);
    FEN_CYCLES(1);
    r[0] = r[9], r[1] = r[8];
    FEN_CALL(SndPlayerBindSong);
    if (static_cast<s32>(r[0]) < 0) {
        FEN_CYCLES(4);
        r[1] = r[0];
        r[0] = err::kBindFailed, r[2] = r[4];
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kBindFailed;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(1);
    r[0] = r[9];
    FEN_CALL(SndPlayerRewind);
    FEN_CYCLES(8);
    fen::St32(r, r[9] + player::kVolumeFade + player::kFadeCurrent, 0);
    fen::St16(r, r[9] + player::kVolumeFade + player::kFadeRemaining, 0);
    fen::St8(r, r[9] + player::kStartPending, 1);
    fen::St8(r, r[9] + player::kPausable, fen::Ld8(r, r[7] + bank::kFlag));
    FEN_CALL(SndMgrPauseState);
    FEN_CYCLES(6);
    fen::St8(r, r[9] + player::kHeld, r[0] & fen::Ld8(r, r[7] + bank::kFlag));
    fen::St8(r, r[9] + player::kBankStart, 1);
    r[0] = r[9], r[1] = r[5], r[2] = fen::Ld8(r, r[8] + song::kGroup), r[3] = r[6];
    FEN_CALL(SndPlayerStart_at_0206DB7C);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR9);
}

// Calls a routine on the pooled players that `selected` picks (player r[7];
// r[4]-r[6] the arguments), interrupts masked for the whole walk.
#define SND_POOLED_WALK(selected, setArguments, Routine)                          \
    FEN_CYCLES(6);                                                                \
    fen::Push(r, kR4ToR8 | kLr);                                                  \
    r[4] = r[0], r[5] = r[1], r[6] = r[2];                                        \
    r[8] = MaskIrq(r, fen::Ld32(r, kImePool));                                    \
    for (r[7] = fen::Ld32(r, fen::Ld32(r, kStatePool) + mgr::kPooled); r[7] != 0; \
         r[7] = fen::Ld32(r, r[7] + player::kNext)) {                             \
        FEN_CYCLES(8);                                                            \
        if (!(selected)) continue;                                                \
        FEN_CYCLES(3);                                                            \
        setArguments;                                                             \
        FEN_CALL(Routine);                                                        \
    }                                                                             \
    RestoreIrq(r, fen::Ld32(r, kImePool), r[8]);                                  \
    FEN_CYCLES(1);                                                                \
    r[0] = 0;                                                                     \
    FEN_POP_RETURN(kR4ToR8)

// Stops the selected playing pooled players (mode 1).
FEN_FUNC(SndSongStop) {
    SND_POOLED_WALK(Selected(r, r[7], r[4], r[5], true), (r[0] = r[7], r[1] = r[6], r[2] = 1), SndPlayerStop);
}

// Stops every playing pooled player (mode 1).
FEN_FUNC(SndSongStopAll) {
    SND_POOLED_WALK(fen::Ld8(r, r[7] + player::kPlaying) == 1, (r[0] = r[7], r[1] = r[4], r[2] = 1), SndPlayerStop);
}

// Applies parameters to the selected pooled players (playing or not when a
// handle and a tag are given).
FEN_FUNC(SndSongSetParams) {
    SND_POOLED_WALK(Selected(r, r[7], r[4], r[5], false), (r[0] = r[7], r[1] = r[6]), SndPlayerApplyParams);
}
#undef SND_POOLED_WALK

#undef SND_TICKS
#undef SND_FADE
#undef SND_AT_ONCE_OR_FADING
