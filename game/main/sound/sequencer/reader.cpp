// The byte-code reader of a sequence track: notes, rests and commands until
// a wait is set, and the flow commands (end, rests, loop point, repeat
// blocks, octave, gate, tie).
#include "game/main/sound/sequencer/byte_code.h"

namespace {
using namespace sndeng;

constexpr u32 kCommandTablePool = 0x020713DC, kRestTablePool = 0x020713E0, kGateReciprocalPool = 0x020713E4;
constexpr u32 kFirstRest = 0x80, kFirstCommand = 0x90;

// The innermost open repeat frame; 0 when none is open (or the depth byte
// lies outside the four frames).
inline u32 InnermostFrame(u32* r, u32 st) {
    const u32 depth = fen::Ld8(r, st + kStDepth);
    if (depth == 0 || depth > kRepeatFrames) return 0;
    return st + kStRepeats + (depth - 1) * kRepeatFrameBytes;
}
// A rest of n steps that the next rest command may repeat.
inline void Rest(u32* r, u32 st, u32 n) {
    fen::St32(r, st + kStLastRest, n);
    fen::St32(r, st + kStWait, n);
}
} // namespace

// One sequence step of one track reader: byte-codes until one sets a wait or
// stops the reader, then the wait counts down by one.
FEN_FUNC(SndSeqTrackStep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kEventBytes;
    r[4] = r[0], r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kStPosition);
    r[7] = fen::Ld32(r, r[5] + kStTrack);
    if (fen::Ld32(r, r[5] + kStWait) == 0) {
        do {
            FEN_CYCLES(5);
            r[8] = fen::Ld8(r, r[6]++);
            if (r[8] < kFirstRest) {
                // A note: the velocity, then semitone, octave change and the
                // number of length bytes (most significant first).
                FEN_CYCLES(10);
                r[9] = fen::Ld8(r, r[6]++);
                r[0] = fen::LdS8(r, r[5] + kStOctave) + ((r[9] >> 4) & 3) - 2;
                fen::St8(r, r[5] + kStOctave, r[0]);
                fen::St8(r, r[fen::SP] + kEvKey, 12 * r[0] + (r[9] & 0x0F));
                if (r[9] >> 6 == 0) {
                    r[0] = fen::Ld32(r, r[5] + kStLastLength);
                } else {
                    for (r[0] = 0, r[1] = r[9] >> 6; r[1] != 0; r[1]--) {
                        FEN_CYCLES(3);
                        r[0] = r[0] << 8 | fen::Ld8(r, r[6]++);
                    }
                    fen::St32(r, r[5] + kStLastLength, r[0]);
                }
                FEN_CYCLES(14);
                r[0] *= fen::Ld8(r, r[5] + kStGate);
                r[1] = fen::UMulHi(r[0], fen::Ld32(r, kGateReciprocalPool));
                fen::St8(r, r[fen::SP] + kEvKind, 0);
                fen::St8(r, r[fen::SP] + kEvVelocity, r[8]);
                fen::St32(r, r[fen::SP] + kEvLength, (((r[0] - r[1]) >> 1) + r[1]) >> 6);
                r[9] = fen::Ld8(r, r[fen::SP] + kEvKey);
                if (fen::Ld8(r, r[5] + kStMute) == 0) {
                    if (fen::Ld8(r, r[7] + kTrFlags) & kTrTie) {
                        FEN_CYCLES(4);
                        r[0] = r[7], r[1] = r[fen::SP], r[2] = fen::Ld8(r, r[5] + kStLastKey);
                        FEN_CALL(SndNoteChange);
                    } else {
                        FEN_CYCLES(3);
                        r[0] = r[7], r[1] = r[fen::SP];
                        FEN_CALL(SndNoteOff);
                        FEN_CYCLES(4);
                        fen::St32(r, r[7] + kTrPitchSweep + kSwCurrent, 0);
                        r[0] = r[7], r[1] = r[fen::SP];
                        FEN_CALL(SndNoteAdd);
                        FEN_CYCLES(2);
                        if (r[0] != 0) {
                            r[1] = r[0], r[0] = r[7];
                            FEN_CALL(SndNoteStartVoices);
                        }
                    }
                }
                FEN_CYCLES(5);
                fen::St8(r, r[5] + kStLastKey, r[9]);
                fen::St8(r, r[7] + kTrFlags, fen::Ld8(r, r[7] + kTrFlags) & ~kTrTie);
            } else if (r[8] < kFirstCommand) {
                FEN_CYCLES(6);
                Rest(r, r[5], fen::Ld8(r, fen::Ld32(r, kRestTablePool) + r[8] - kFirstRest));
            } else {
                FEN_CYCLES(6);
                r[12] = fen::Ld32(r, fen::Ld32(r, kCommandTablePool) + 4 * (r[8] - kFirstCommand));
                r[0] = r[6], r[1] = r[4], r[2] = r[5], r[3] = r[7];
                FEN_CALL_ADDRESS(r[12]);
                r[6] = r[0];
            }
            FEN_CYCLES(4);
        } while (fen::LdS8(r, r[5] + kStRunning) != 0 && fen::Ld32(r, r[5] + kStWait) == 0);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[5] + kStWait, fen::Ld32(r, r[5] + kStWait) - 1);
    fen::St32(r, r[5] + kStPosition, r[6]);
    r[fen::SP] += kEventBytes;
    FEN_POP_RETURN(kR4ToR9);
}

// End of the track: the reader stops.
FEN_FUNC(SndCmdEnd) {
    FEN_CYCLES(3);
    fen::St8(r, r[2] + kStRunning, 0);
    FEN_RETURN_LR();
}

// The last rest again.
FEN_FUNC(SndCmdRestAgain) {
    FEN_CYCLES(3);
    fen::St32(r, r[2] + kStWait, fen::Ld32(r, r[2] + kStLastRest));
    FEN_RETURN_LR();
}

// The last rest, longer or shorter.
FEN_FUNC(SndCmdRestAdjust) {
    FEN_CYCLES(6);
    Rest(r, r[2], fen::Ld32(r, r[2] + kStLastRest) + fen::LdS8(r, r[0]));
    r[0] += 1;
    FEN_RETURN_LR();
}

// A rest of a byte's length.
FEN_FUNC(SndCmdRest8) {
    FEN_CYCLES(4);
    Rest(r, r[2], fen::Ld8(r, r[0]));
    r[0] += 1;
    FEN_RETURN_LR();
}

// A rest of a halfword's length.
FEN_FUNC(SndCmdRest16) {
    FEN_CYCLES(5);
    Rest(r, r[2], Le16(r, r[0]));
    r[0] += 2;
    FEN_RETURN_LR();
}

// A rest of three bytes' length.
FEN_FUNC(SndCmdRest24) {
    FEN_CYCLES(6);
    Rest(r, r[2], Le16(r, r[0]) | fen::Ld8(r, r[0] + 2) << 16);
    r[0] += 3;
    FEN_RETURN_LR();
}

// Waits while any channel of the track still sounds, asking again every n steps.
FEN_FUNC(SndCmdWaitSilent) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0], r[5] = r[2];
    r[0] = r[3];
    FEN_CALL(SndTrackSoundingCount);
    FEN_CYCLES(3);
    if (S(r[0]) > 0) {
        fen::St32(r, r[5] + kStWait, fen::Ld8(r, r[4]));
        r[0] = r[4] - 1; // this command runs again
    } else {
        r[0] = r[4] + 1;
    }
    FEN_POP_RETURN(kR4ToR5);
}

// Back to the loop point (the sequence has looped); without one the track
// ends and its channels are released.
FEN_FUNC(SndCmdLoopBack) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, r[2] + kStLoopPoint);
    if (r[12] != 0) {
        FEN_CYCLES(5);
        fen::St16(r, r[2] + kStLoops, fen::Ld16(r, r[2] + kStLoops) + 1);
        fen::St8(r, r[1] + kSqLooped, 1);
        r[0] = r[12];
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] - 1;
    fen::St8(r, r[2] + kStRunning, 0);
    r[0] = r[3];
    FEN_CALL(SndTrackReleaseChannels);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// The loop point is here.
FEN_FUNC(SndCmdLoopPoint) {
    FEN_CYCLES(2);
    fen::St32(r, r[2] + kStLoopPoint, r[0]);
    FEN_RETURN_LR();
}

// Opens a repeat block that runs count times (0: 256 times). A fifth nested
// block is not opened: the frames end at four.
FEN_FUNC(SndCmdRepeatStart) {
    FEN_CYCLES(5);
    r[12] = fen::Ld8(r, r[0]++);
    r[1] = fen::Ld8(r, r[2] + kStDepth);
    if (r[1] >= kRepeatFrames) FEN_RETURN_LR();
    FEN_CYCLES(8);
    r[3] = r[2] + kStRepeats + r[1] * kRepeatFrameBytes;
    fen::St32(r, r[3] + kRfStart, r[0]);
    fen::St32(r, r[3] + kRfEnd, 0);
    fen::St8(r, r[3] + kRfPasses, r[12]);
    fen::St8(r, r[3] + kRfOctave, fen::Ld8(r, r[2] + kStOctave));
    fen::St8(r, r[2] + kStDepth, r[1] + 1);
    FEN_RETURN_LR();
}

// End of a repeat block: back to its start at the octave it started with,
// until the last pass. Without an open block it does nothing.
FEN_FUNC(SndCmdRepeatEnd) {
    FEN_CYCLES(4);
    r[3] = InnermostFrame(r, r[2]);
    if (r[3] == 0) FEN_RETURN_LR();
    FEN_CYCLES(4);
    r[1] = fen::Ld8(r, r[3] + kRfPasses);
    if (r[1] == 1) {
        fen::St8(r, r[2] + kStDepth, fen::Ld8(r, r[2] + kStDepth) - 1);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    fen::St32(r, r[3] + kRfEnd, r[0]);
    fen::St8(r, r[3] + kRfPasses, r[1] - 1);
    fen::St8(r, r[2] + kStOctave, fen::Ld8(r, r[3] + kRfOctave));
    r[0] = fen::Ld32(r, r[3] + kRfStart);
    FEN_RETURN_LR();
}

// Leaves a repeat block on its last pass, after its end. Before the end was
// ever reached (a block of one pass) there is nowhere to go: nothing happens,
// and the block's end closes it.
FEN_FUNC(SndCmdRepeatBreak) {
    FEN_CYCLES(4);
    r[3] = InnermostFrame(r, r[2]);
    if (r[3] == 0 || fen::Ld8(r, r[3] + kRfPasses) != 1 || fen::Ld32(r, r[3] + kRfEnd) == 0) FEN_RETURN_LR();
    FEN_CYCLES(4);
    fen::St8(r, r[2] + kStDepth, fen::Ld8(r, r[2] + kStDepth) - 1);
    r[0] = fen::Ld32(r, r[3] + kRfEnd);
    FEN_RETURN_LR();
}

// Sets the octave.
FEN_FUNC(SndCmdOctave) {
    FEN_CYCLES(3);
    fen::St8(r, r[2] + kStOctave, fen::Ld8(r, r[0]));
    r[0] += 1;
    FEN_RETURN_LR();
}

// Moves the octave.
FEN_FUNC(SndCmdOctaveAdd) {
    FEN_CYCLES(4);
    fen::St8(r, r[2] + kStOctave, fen::Ld8(r, r[2] + kStOctave) + fen::LdS8(r, r[0]));
    r[0] += 1;
    FEN_RETURN_LR();
}

// A command this engine ignores, with one operand byte.
FEN_FUNC(SndCmdSkip1) {
    FEN_CYCLES(2);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Sets the gate: how much of a note's length it sounds.
FEN_FUNC(SndCmdGate) {
    FEN_CYCLES(3);
    fen::St8(r, r[2] + kStGate, fen::Ld8(r, r[0]));
    r[0] += 1;
    FEN_RETURN_LR();
}

// The next note continues the sounding one.
FEN_FUNC(SndCmdTie) {
    FEN_CYCLES(3);
    fen::St8(r, r[3] + kTrFlags, fen::Ld8(r, r[3] + kTrFlags) | kTrTie);
    FEN_RETURN_LR();
}

// A command this engine ignores, with two operand bytes.
FEN_FUNC(SndCmdSkip2) {
    FEN_CYCLES(2);
    r[0] += 2;
    FEN_RETURN_LR();
}

// A second command this engine ignores, with two operand bytes.
FEN_FUNC(SndCmdSkip2B) {
    FEN_CYCLES(2);
    r[0] += 2;
    FEN_RETURN_LR();
}
