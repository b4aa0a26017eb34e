// The grid mode's sound ids and background music: the two sound wrappers,
// the fixed-argument veneers of the same stretch, the track picker with its
// four-variant entries, the music block's set-up, the situation byte's
// accessors and the per-frame music step, which fades the old track out
// over 30 frames before the new one starts.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kFullVolume = 256;
constexpr u32 kAltNoSoundPool = 0x022EACFC;

// The picker's tables: 170 u16 entries; rows of four u16 variants; the mask.
constexpr u32 kEntryTablePool = 0x022EAD5C, kEntryMaskPool = 0x022EAD60, kVariantTablePool = 0x022EAD64;
constexpr u32 kEntries = 170, kVariantFlag = 0x8000, kVariants = 4, kVariantRowBytes = 8;

// MusicBlock in ModeState: state, fade countdown, start argument, pending
// track, track playing, default track.
constexpr u32 kMusicBlock = kMsWord2CAF8;
constexpr u32 kMbState = 0, kMbCountdown = 4, kMbStartArg = 8, kMbPending = 10, kMbPlaying = 12, kMbDefault = 14;
constexpr u32 kMusicIdle = 0, kMusicStart = 1, kMusicFadeBegin = 2, kMusicFading = 3, kMusicPlaying = 4;
constexpr u32 kFadeFrames = 30;
// The situation flags' fixed tracks.
constexpr u32 kTrack791 = 13, kTrack794 = 11, kTrack7C9 = 12;

// ModeState offsets of MusicBlock +14 and +10, the no-track id of each
// routine, the situation table and the track-id mask.
constexpr u32 kDefaultTrackOffsetPool = 0x022EAE3C, kPendingOffsetPool = 0x022EAEA4;
constexpr u32 kInitNoTrackPool = 0x022EAEA8, kStepNoTrackPool = 0x022EB16C;
constexpr u32 kSituationTablePool = 0x022EB170, kTrackMaskPool = 0x022EB174;
constexpr u32 kStoredRoutinePool = 0x022EAEF8;

// The fixed-argument veneers: r0 = the constant, on to the routine in the
// word behind the veneer with r1-r3, the stack and LR as the caller left them.
template <u32 Arg, u32 TargetPool>
fen::Flow FixedArgJump(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    r[0] = Arg;
    r[12] = fen::Ld32(r, TargetPool);
    FEN_JUMP(r[12]);
}
} // namespace

FEN_FUNC(FixedArgVeneer1) { return FixedArgJump<1, 0x022EAC88>(f, r); }
FEN_FUNC(FixedArgVeneer7A) { return FixedArgJump<7, 0x022EAC98>(f, r); }
FEN_FUNC(FixedArgVeneer0) { return FixedArgJump<0, 0x022EACA8>(f, r); }
FEN_FUNC(FixedArgVeneer5) { return FixedArgJump<5, 0x022EACB8>(f, r); }
FEN_FUNC(FixedArgVeneer7B) { return FixedArgJump<7, 0x022EACC8>(f, r); }

// Plays a sound effect at full volume; 0x3F00 is no sound.
FEN_FUNC(PlaySoundId) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    if (r[0] != kNoSound) {
        FEN_CYCLES(1);
        r[1] = kFullVolume;
        FEN_CALL(SndVeneer17c74);
    }
    FEN_POP_RETURN(kR4);
}

// The other sound entry, with the game's no-sound value as its second word.
FEN_FUNC(PlaySoundIdAlt) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[1] = fen::Ld32(r, kAltNoSoundPool);
    if (r[0] != r[1]) FEN_CALL(SndVeneer17c50);
    FEN_POP_RETURN(kR4);
}

// Entry n mod 170 of the track table; an entry with bit 15 names a row of
// four variants, one of which is drawn.
FEN_FUNC(PickRandomTableEntry) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[1] = kEntries;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(8);
    r[0] = fen::Ld16(r, fen::Ld32(r, kEntryTablePool) + fen::Lsl(r[1], 1));
    r[4] = r[0] & fen::Ld32(r, kEntryMaskPool);
    if ((r[0] & kVariantFlag) == 0) {
        FEN_CYCLES(2);
        r[0] = r[4] & 0xFFFF;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(1);
    r[0] = kVariants;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kVariantTablePool) + (r[4] & 0xFFFF) * kVariantRowBytes;
    r[0] = fen::Ld16(r, r[1] + fen::Lsl(r[0], 1));
    FEN_POP_RETURN(kR4);
}

// The default track = r0; the start argument is cleared.
FEN_FUNC(SetTable16Pair) {
    FEN_CYCLES(7);
    r[1] = ModeState(r) + fen::Ld32(r, kDefaultTrackOffsetPool);
    fen::St16(r, r[1], r[0]);
    r[0] = 0;
    fen::St16(r, r[1] - 6, r[0]);
    FEN_RETURN_LR();
}

// The block as if r0 were playing: r0 also the default, nothing pending,
// nothing requested.
FEN_FUNC(MusicStateInit) {
    FEN_CYCLES(14);
    r[3] = ModeState(r);
    r[1] = r[3] + fen::Ld32(r, kPendingOffsetPool);
    r[2] = fen::Ld32(r, kInitNoTrackPool);
    fen::St16(r, r[1], r[2]);
    fen::St16(r, r[1] + 4, r[0]);
    fen::St16(r, r[1] + 2, r[0]);
    fen::St32(r, r[3] + kMusicBlock + kMbState, kMusicPlaying);
    fen::St16(r, r[1] - 2, 0);
    fen::St16(r, r[3] + kMsHalf796, r[2]);
    FEN_RETURN_LR();
}

// On to the routine in the word behind, r0-r3 as they are.
FEN_FUNC(StoredRoutineVeneer) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kStoredRoutinePool);
    FEN_JUMP(r[12]);
}

// 1 while no music situation is set.
FEN_FUNC(ModeByte792IsZero) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsByte792) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// The music situation index.
FEN_FUNC(ModeByte792Get) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, ModeState(r) + kMsByte792);
    FEN_RETURN_LR();
}

// Once per frame: the wanted track from the mode's situation, queued behind
// a fade-out of the track playing, and the block's state stepped.
FEN_FUNC(MusicUpdateStep) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = ModeState(r);
    if (r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(6);
    r[4] = r[6] + kMusicBlock;
    r[5] = fen::Ld32(r, kStepNoTrackPool);
    r[0] = fen::Ld16(r, r[6] + kMsHalf796);
    if (r[0] == r[5]) {
        FEN_CYCLES(3);
        r[1] = fen::Ld8(r, r[6] + kMsByte792);
        if (r[1] != 0) {
            FEN_CYCLES(4);
            r[0] = fen::Sext16(fen::Ld32(r, fen::Ld32(r, kSituationTablePool) + fen::Lsl(r[1], 2)));
            FEN_CALL(PickRandomTableEntry);
        } else if (fen::Ld8(r, r[6] + kMsByte791) != 0) {
            r[0] = kTrack791;
        } else if (fen::Ld8(r, r[6] + kMsByte794) != 0) {
            r[0] = kTrack794;
        } else if (fen::Ld8(r, r[6] + kMsByte7C9) != 0) {
            r[0] = kTrack7C9;
        } else {
            r[0] = fen::Ld16(r, r[4] + kMbDefault);
        }
    }
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[4] + kMbState);
    if (r[1] == kMusicPlaying) {
        if (r[0] != fen::Ld16(r, r[4] + kMbPlaying)) {
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kMbState, kMusicFadeBegin);
            fen::St16(r, r[4] + kMbPending, r[0]);
        }
    } else if (r[0] != r[5] && fen::Ld16(r, r[4] + kMbPending) == r[5]) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kMbState, kMusicStart);
        fen::St16(r, r[4] + kMbPending, r[0]);
    }

    FEN_CYCLES(3);
    switch (fen::Ld32(r, r[4] + kMbState)) {
    case kMusicStart:
        FEN_CYCLES(3);
        r[0] = fen::Ld16(r, r[4] + kMbPending);
        if (r[0] == r[5]) {
            fen::St32(r, r[4] + kMbState, kMusicIdle);
        } else {
            FEN_CYCLES(4);
            r[6] = r[0];
            r[1] = fen::Ld32(r, kTrackMaskPool);
            if ((r[0] & 0x8000) == 0) {
                r[0] = r[0] & r[1];
                FEN_CALL(SndVeneer17b58);
            } else {
                FEN_CYCLES(3);
                r[0] = r[0] & r[1] & 0xFFFF;
                r[1] = fen::Ld16(r, r[4] + kMbStartArg);
                r[2] = kFullVolume;
                FEN_CALL(SndVeneer17b64);
            }
            FEN_CYCLES(3);
            fen::St16(r, r[4] + kMbPlaying, r[6]);
            fen::St32(r, r[4] + kMbState, kMusicPlaying);
        }
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kMbPending, r[5]);
        break;
    case kMusicFadeBegin:
        FEN_CYCLES(1);
        r[0] = kFadeFrames;
        FEN_CALL(SndVeneer17b7c);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kMbCountdown, kFadeFrames);
        fen::St32(r, r[4] + kMbState, kMusicFading);
        break;
    case kMusicFading:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + kMbCountdown);
        if (r[0] != 0) {
            r[0] -= 1;
            fen::St32(r, r[4] + kMbCountdown, r[0]);
            if (r[0] != 0) break;
        }
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[4] + kMbPending) != r[5]) {
            fen::St32(r, r[4] + kMbState, kMusicStart);
        } else {
            FEN_CALL(SndVeneer17b70);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kMbState, kMusicIdle);
        }
        break;
    default: // idle, playing and anything above
        break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
