// The music player record: a walk over a list of tracks that starts and
// stops them through the sound manager, moves on by itself when a track has
// ended or played long enough, and takes the pad keys, two touch buttons and
// the closed lid. The three window kinds of the overlay run its step every
// frame; overlay 1 keeps two records and initialises them with Ov9Head.
#include "game/overlays/ov09/layout.h"

using namespace ov09;

namespace {
// The step's frame: the pressed keys (a halfword MaskRecordStep writes).
constexpr u32 kStepKeys = 0, kStepFrame = 8;
// The touch buttons' frame: one rectangle {top, bottom, left, right}.
constexpr u32 kButtonsRect = 0, kButtonsFrame = 16;

// Button rectangles relative to the menu's top and left pixel edges.
constexpr u32 kButton1Bottom = 14, kButton1Left = 138, kButton1Right = 154;
constexpr u32 kButton2Top = 1, kButton2Bottom = 15, kButton2Left = 158, kButton2Right = 174;

// The sound id of the current track (r[4] = player); a current index of -1
// reads the word before the list, as the game does.
u32 CurrentSound(u32* r) {
    return fen::Ld16(r, fen::Ld32(r, r[4] + kTpEntries) + fen::Lsl(fen::Ld32(r, r[4] + kTpCurrent), 2) + kTeSound);
}

void Toggle(u32* r, u32 at) { fen::St8(r, at, fen::Ld8(r, at) == 0 ? 1 : 0); }

// MenuListSound(menu in r[5], n).
fen::Flow Sound(fen::Frame& f, u32* r, u32 n, u32 nth) {
    r[0] = r[5];
    r[1] = n;
    FEN_CALL_NTH(MenuListSound, nth);
    return fen::Flow::Next;
}
} // namespace

// Takes the list (which may be 0), clears the playback state and timers and
// counts the rows.
FEN_FUNC(Ov9Head) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kTpEntries, r[1]);
    fen::St32(r, r[4] + kTpChosen, kNoTrack);
    fen::St32(r, r[4] + kTpCurrent, kNoTrack);
    fen::St16(r, r[4] + kTpSpare16, 0);
    fen::St16(r, r[4] + kTpSpare16 + 2, 0);
    fen::St8(r, r[4] + kTpPlaying, 0);
    fen::St8(r, r[4] + kTpLocked, 0);
    fen::St8(r, r[4] + kTpRepeat, 0);
    fen::St32(r, r[4] + kTpPlayed, kNoTrack);
    fen::St32(r, r[4] + kTpCountdown, kNoTrack);
    FEN_CALL(Ov9PlayerResetTimers);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[4] + kTpEntries);
    if (r[1] != 0) {
        while (fen::Ld16(r, r[1] + kTeTitle) != 0) {
            FEN_CYCLES(4);
            r[0]++;
            r[1] += kTeSize;
        }
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kTpCount, r[0]);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// The button highlights, the lock notice, the key guard and the spare word.
FEN_FUNC(Ov9PlayerResetTimers) {
    FEN_CYCLES(7);
    r[1] = 0;
    fen::St32(r, r[0] + kTpButton1, r[1]);
    fen::St32(r, r[0] + kTpButton2, r[1]);
    fen::St32(r, r[0] + kTpNotice, r[1]);
    fen::St32(r, r[0] + kTpKeyGuard, r[1]);
    fen::St32(r, r[0] + kTpWord48, r[1]);
    FEN_RETURN_LR();
}

// Starts the current track (the window's chosen row when there is none yet);
// a row without a sound does nothing.
FEN_FUNC(Ov9PlayerStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kTpCurrent) == kNoTrack) fen::St32(r, r[4] + kTpCurrent, fen::Ld32(r, r[4] + kTpChosen));
    r[0] = CurrentSound(r);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(SndVeneer17b58);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kTpPlaying, 1);
    fen::St32(r, r[4] + kTpPlayed, 0);
    fen::St32(r, r[4] + kTpCountdown, kNoTrack);
    FEN_POP_RETURN(kR4);
}

// Stops playback; the current track stays.
FEN_FUNC(Ov9PlayerStop) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SndVeneer17b70);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kTpPlaying, 0);
    fen::St32(r, r[4] + kTpPlayed, kNoTrack);
    fen::St32(r, r[4] + kTpCountdown, kNoTrack);
    FEN_POP_RETURN(kR4);
}

// The next row with a sound, wrapping to row 0; playing goes on with it.
// A list without any row with a sound ends the walk after one lap.
FEN_FUNC(Ov9PlayerNext) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kTpCurrent) == kNoTrack) FEN_POP_RETURN(kR4);
    r[2] = fen::Ld32(r, r[4] + kTpCount);
    for (u32 walked = 0;;) {
        FEN_CYCLES(9);
        r[0] = fen::Ld32(r, r[4] + kTpCurrent);
        r[1] = r[2] - 1;
        fen::St32(r, r[4] + kTpCurrent, S(r[0]) < S(r[1]) ? r[0] + 1 : 0);
        if (CurrentSound(r) != 0 || ++walked >= (S(r[2]) > 0 ? r[2] : 1)) break;
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kTpPlaying) == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(Ov9PlayerStart);
    FEN_POP_RETURN(kR4);
}

// Past 180 frames the track starts again; otherwise the previous row with a
// sound, wrapping to the last row. One lap at most, as in Ov9PlayerNext.
FEN_FUNC(Ov9PlayerPrevious) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kTpCurrent) == kNoTrack) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[4] + kTpPlaying) != 0 && S(fen::Ld32(r, r[4] + kTpPlayed)) > S(kRestartAfter)) {
        r[0] = r[4];
        FEN_CALL(Ov9PlayerStop);
        r[0] = r[4];
        FEN_CALL_NTH(Ov9PlayerStart, 1);
        FEN_POP_RETURN(kR4);
    }
    r[2] = fen::Ld32(r, r[4] + kTpCount);
    for (u32 walked = 0;;) {
        FEN_CYCLES(9);
        r[0] = fen::Ld32(r, r[4] + kTpCurrent);
        fen::St32(r, r[4] + kTpCurrent, S(r[0]) > 0 ? r[0] - 1 : r[2] - 1);
        if (CurrentSound(r) != 0 || ++walked >= (S(r[2]) > 0 ? r[2] : 1)) break;
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kTpPlaying) == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL_NTH(Ov9PlayerStart, 2);
    FEN_POP_RETURN(kR4);
}

// START and touch button 1.
FEN_FUNC(Ov9PlayerToggleLock) {
    FEN_CYCLES(5);
    Toggle(r, r[0] + kTpLocked);
    FEN_RETURN_LR();
}

// SELECT and touch button 2.
FEN_FUNC(Ov9PlayerToggleRepeat) {
    FEN_CYCLES(5);
    Toggle(r, r[0] + kTpRepeat);
    FEN_RETURN_LR();
}

// A locked key was pressed: the notice shows for 120 frames.
FEN_FUNC(Ov9PlayerShowLockNotice) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kTpNotice, kNoticeFrames);
    FEN_RETURN_LR();
}

// One frame of the player for its window: the timers, the watch over the
// playing track with auto-advance or repeat, then START, the lock, SELECT
// and one of X, Y, L and R. r3 is the window's enabled byte (0: X starts the
// track itself), the stack word its changed byte.
FEN_FUNC(Ov9PlayerStep) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kStepFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[6] = 1;
    if (r[7] != 0) {
        r[6] = fen::Ld8(r, r[7]);
        fen::St8(r, r[7], 0);
    }
    fen::St8(r, r[8], 0);
    if (S(fen::Ld32(r, r[4] + kTpButton1)) > 0) fen::St32(r, r[4] + kTpButton1, fen::Ld32(r, r[4] + kTpButton1) - 1);
    if (S(fen::Ld32(r, r[4] + kTpButton2)) > 0) fen::St32(r, r[4] + kTpButton2, fen::Ld32(r, r[4] + kTpButton2) - 1);
    r[0] = 0;
    r[1] = r[fen::SP] + kStepKeys;
    FEN_CALL(MaskRecordStep);
    FEN_CALL_NTH(LidIsClosed, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) fen::St16(r, r[fen::SP] + kStepKeys, fen::Ld16(r, r[fen::SP] + kStepKeys) & kPadShoulders);

    // The watch over the playing track.
    if (fen::Ld8(r, r[4] + kTpPlaying) != 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kTpPlayed, fen::Ld32(r, r[4] + kTpPlayed) + 1);
        if (S(fen::Ld32(r, r[4] + kTpCountdown)) < 0) {
            r[0] = CurrentSound(r);
            FEN_CALL_NTH(SndIsActiveIdA, 1);
            FEN_CYCLES(3);
            if (r[0] == 0) {
                fen::St32(r, r[4] + kTpCountdown, kEndedGap);
            } else {
                FEN_CALL(SndVeneer17b0c);
                FEN_CYCLES(3);
                if (r[0] != 0 && fen::Ld8(r, r[4] + kTpRepeat) == 0) fen::St32(r, r[4] + kTpCountdown, kLoopGrant);
            }
        } else {
            FEN_CYCLES(5);
            fen::St32(r, r[4] + kTpCountdown, fen::Ld32(r, r[4] + kTpCountdown) - 1);
            if (fen::Ld8(r, r[4] + kTpRepeat) != 0) {
                r[0] = CurrentSound(r);
                FEN_CALL_NTH(SndIsActiveIdA, 2);
                FEN_CYCLES(3);
                if (r[0] != 0) {
                    fen::St32(r, r[4] + kTpCountdown, 0);
                } else if (S(fen::Ld32(r, r[4] + kTpCountdown)) <= 0) {
                    r[0] = r[4];
                    FEN_CALL_NTH(Ov9PlayerStart, 1);
                }
            } else if (fen::Ld32(r, r[4] + kTpCountdown) == kFadeAt) {
                r[0] = kFadeAt;
                FEN_CALL(SndVeneer17b7c);
            } else if (S(fen::Ld32(r, r[4] + kTpCountdown)) <= 0) {
                r[0] = r[4];
                FEN_CALL_NTH(Ov9PlayerStop, 1);
                r[0] = r[4];
                FEN_CALL_NTH(Ov9PlayerNext, 1);
                r[0] = r[4];
                FEN_CALL_NTH(Ov9PlayerStart, 2);
                fen::St8(r, r[8], 1);
            }
        }
    }

    FEN_CYCLES(4);
    r[3] = fen::Ld16(r, r[fen::SP] + kStepKeys);
    if (r[3] & kKeyStart) {
        FEN_DO(Sound(f, r, kSoundConfirm, 1));
        Toggle(r, r[4] + kTpLocked);
    }
    if (fen::Ld8(r, r[4] + kTpLocked) != 0) {
        FEN_CYCLES(6);
        if (S(fen::Ld32(r, r[4] + kTpNotice)) > 0) fen::St32(r, r[4] + kTpNotice, fen::Ld32(r, r[4] + kTpNotice) - 1);
        if ((fen::Ld16(r, r[fen::SP] + kStepKeys) & fen::Ld32(r, kLockedKeysPool)) != 0) {
            FEN_CALL_NTH(LidIsClosed, 2);
            if (r[0] == 0) FEN_DO(Sound(f, r, kSoundRefused, 2));
            fen::St32(r, r[4] + kTpNotice, kNoticeFrames);
        }
        r[0] = 0;
        r[fen::SP] += kStepFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }

    FEN_CYCLES(5);
    fen::St32(r, r[4] + kTpNotice, 0);
    if (fen::Ld16(r, r[fen::SP] + kStepKeys) & kKeySelect) {
        FEN_DO(Sound(f, r, kSoundConfirm, 3));
        Toggle(r, r[4] + kTpRepeat);
    }
    if (S(fen::Ld32(r, r[4] + kTpKeyGuard)) > 0) {
        fen::St32(r, r[4] + kTpKeyGuard, fen::Ld32(r, r[4] + kTpKeyGuard) - 1);
        r[0] = 0;
        r[fen::SP] += kStepFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[3] = fen::Ld16(r, r[fen::SP] + kStepKeys);
    if (r[3] & kKeyX) {
        if (r[6] == 0) {
            FEN_DO(Sound(f, r, kSoundRefused, 4));
        } else {
            FEN_DO(Sound(f, r, kSoundConfirm, 5));
            if (r[7] != 0) {
                fen::St8(r, r[7], 1);
            } else {
                r[0] = r[4];
                FEN_CALL_NTH(Ov9PlayerStart, 3);
            }
        }
        fen::St32(r, r[4] + kTpKeyGuard, kGuardFrames);
        fen::St8(r, r[8], 1);
    } else if (r[3] & kKeyY) {
        FEN_DO(Sound(f, r, kSoundConfirm, 6));
        fen::St32(r, r[4] + kTpKeyGuard, kGuardFrames);
        r[0] = r[4];
        FEN_CALL_NTH(Ov9PlayerStop, 2);
        if (r[7] != 0) fen::St32(r, r[4] + kTpCurrent, kNoTrack);
        fen::St8(r, r[8], 1);
    } else if (r[3] & (kKeyL | kKeyR)) {
        const bool back = (r[3] & kKeyL) != 0;
        fen::St32(r, r[4] + kTpKeyGuard, kGuardFrames);
        if (fen::Ld32(r, r[4] + kTpCurrent) == kNoTrack) {
            FEN_DO(Sound(f, r, kSoundRefused, 7));
        } else {
            FEN_DO(Sound(f, r, kSoundConfirm, 8));
            r[0] = r[4];
            if (back)
                FEN_CALL(Ov9PlayerPrevious);
            else
                FEN_CALL_NTH(Ov9PlayerNext, 2);
            fen::St8(r, r[8], 1);
        }
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[fen::SP] += kStepFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The list window's two touch buttons beside its top edge: button 1 toggles
// the lock, button 2 the repeat (refused while locked); a non-zero r2 starts
// the menu's highlight with it. r0 = 1 when anything was handled.
FEN_FUNC(Ov9PlayerTouchButtons) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kButtonsFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(LidIsClosed);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += kButtonsFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(12);
    r[8] = 0;
    r[0] = fen::Ld32(r, r[5] + kMenuTop);
    r[1] = fen::Ld32(r, r[5] + kMenuLeft);
    fen::St32(r, r[fen::SP] + kButtonsRect + 0, r[0]);
    fen::St32(r, r[fen::SP] + kButtonsRect + 4, r[0] + kButton1Bottom);
    fen::St32(r, r[fen::SP] + kButtonsRect + 8, r[1] + kButton1Left);
    fen::St32(r, r[fen::SP] + kButtonsRect + 12, r[1] + kButton1Right);
    r[0] = r[7];
    r[1] = kTouchPressed;
    r[2] = r[fen::SP] + kButtonsRect;
    FEN_CALL_NTH(TouchInRect, 1);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kTpButton1, kHighlightFrames);
        FEN_DO(Sound(f, r, kSoundConfirm, 1));
        r[8] = 1;
        Toggle(r, r[4] + kTpLocked);
    }
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[5] + kMenuTop);
    r[1] = fen::Ld32(r, r[5] + kMenuLeft);
    fen::St32(r, r[fen::SP] + kButtonsRect + 0, r[0] + kButton2Top);
    fen::St32(r, r[fen::SP] + kButtonsRect + 4, r[0] + kButton2Bottom);
    fen::St32(r, r[fen::SP] + kButtonsRect + 8, r[1] + kButton2Left);
    fen::St32(r, r[fen::SP] + kButtonsRect + 12, r[1] + kButton2Right);
    r[0] = r[7];
    r[1] = kTouchPressed;
    r[2] = r[fen::SP] + kButtonsRect;
    FEN_CALL_NTH(TouchInRect, 2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kTpButton2, kHighlightFrames);
        r[8] = 1;
        if (fen::Ld8(r, r[4] + kTpLocked) != 0) {
            FEN_DO(Sound(f, r, kSoundRefused, 2));
        } else {
            FEN_DO(Sound(f, r, kSoundConfirm, 3));
            Toggle(r, r[4] + kTpRepeat);
        }
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(ListCoreMarkStart);
        r[8] = 1;
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    r[fen::SP] += kButtonsFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
