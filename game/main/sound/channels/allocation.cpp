// Handing hardware channels to tracks and taking them back: the choice of a
// channel for a new voice (a free one first, then the weakest of the same or
// lower priority), key-off, detaching and pausing.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kReleaseHeaderPool = 0x02073B10, kAllocHeaderPool = 0x02074774, kAllocChannelsPool = 0x02074778,
              kDetachHeaderPool = 0x020749A0;

// A channel leaves its track: no note, no owner, a fresh envelope, only the
// level byte of its allocation value, and a stop with the next stop command.
// The envelope reset is the caller's.
inline void ForgetOwner(u32* r, u32 ch, u32 header) {
    fen::St32(r, ch + kChAlloc, fen::Ld32(r, ch + kChAlloc) & 0xFF);
    fen::St32(r, ch + kChOwner, 0);
    fen::St16(r, ch + kChGroupKey, 0);
    const u32 bit = fen::Ld16(r, ch + kChBit);
    fen::St16(r, header + kHdrStartMask, fen::Ld16(r, header + kHdrStartMask) & ~bit);
    fen::St16(r, header + kHdrStopMaskB, fen::Ld16(r, header + kHdrStopMaskB) | bit);
}
} // namespace

// Detaches every channel of a track (stop, reset and unlink).
FEN_FUNC(SndTrackReleaseChannels) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = fen::Ld32(r, r[0] + kTrChannels);
    fen::St32(r, r[0] + kTrChannels, 0);
    r[5] = fen::Ld32(r, kReleaseHeaderPool);
    while (r[4] != 0) {
        FEN_CYCLES(8);
        r[6] = fen::Ld32(r, r[4] + kChNext);
        fen::St16(r, r[4] + kChNoteState, 0);
        fen::St32(r, r[4] + kChTrack, 0);
        fen::St32(r, r[4] + kChNext, 0);
        r[0] = r[4] + kChEnvelope;
        FEN_CALL(SndEnvReset);
        FEN_CYCLES(12);
        ForgetOwner(r, r[4], r[5]);
        r[4] = r[6];
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR6);
}

// Pauses (1) or resumes a track: its channels' timer and volume are sent
// again, computed from the track's outputs at the next tick.
FEN_FUNC(SndTrackPause) {
    FEN_CYCLES(4);
    if (r[1] == 1) {
        fen::St8(r, r[0] + kTrFlags, fen::Ld8(r, r[0] + kTrFlags) | kTrPaused);
        for (r[2] = fen::Ld32(r, r[0] + kTrChannels); r[2] != 0; r[2] = fen::Ld32(r, r[2] + kChNext)) {
            FEN_CYCLES(8);
            fen::St32(r, r[2] + kChTimer, 0);
            fen::St32(r, r[2] + kChVolumeWord, 0);
            fen::St16(r, r[2] + kChRequests, fen::Ld16(r, r[2] + kChRequests) | kReqTimer | kReqVolume);
        }
    } else {
        for (r[2] = fen::Ld32(r, r[0] + kTrChannels); r[2] != 0; r[2] = fen::Ld32(r, r[2] + kChNext)) {
            FEN_CYCLES(6);
            fen::St16(r, r[2] + kChRequests, fen::Ld16(r, r[2] + kChRequests) | kReqTimer | kReqVolume);
        }
        FEN_CYCLES(3);
        fen::St8(r, r[0] + kTrFlags, fen::Ld8(r, r[0] + kTrFlags) & ~kTrPaused);
    }
    FEN_RETURN_LR();
}

// Key-off of every channel of a track that plays the note's key.
FEN_FUNC(SndTrackReleaseKey) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld8(r, r[1] + kNoteKey);
    for (r[6] = fen::Ld32(r, r[4] + kTrChannels); r[6] != 0; r[6] = fen::Ld32(r, r[6] + kChNext)) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[6] + kChKey) != r[5]) continue;
        r[0] = r[4], r[1] = r[6];
        FEN_CALL(SndChanRelease);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR6);
}

// Chooses the channel of a new voice in the allocation entry's range: the
// track's own channel in one-voice mode, the oldest-quietest voice of its
// group when the group is full, else a free channel or the weakest one below
// the voice's priority. The channel comes back detached.
FEN_FUNC(SndChanAlloc) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = r[0];                               // track
    r[5] = r[1];                               // allocation entry
    r[6] = r[2];                               // group key
    r[7] = fen::Lsl(r[3], 16) + kAllocStarted; // threshold
    r[8] = fen::Ld8(r, r[5] + kAiHigh);
    r[0] = fen::Ld16(r, fen::Ld32(r, kAllocHeaderPool) + kHdrChannelCount) - 1;
    if (S(r[8]) > S(r[0])) r[8] = r[0];
    r[9] = fen::Ld32(r, kAllocChannelsPool);
    r[0] = fen::Ld8(r, r[4] + kTrVoiceMode);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + kTrChannels);
        if (r[0] != 0) FEN_POP_RETURN(kR4ToR11);
    } else if (r[0] != 1) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR11);
    }
    if (fen::Ld8(r, r[5] + kAiGroupLimit) != 0) {
        FEN_CYCLES(6);
        r[10] = 0;    // voices of the group
        r[11] = r[8]; // the one to steal
        r[2] = r[7];  // lowest value so far
        for (r[3] = fen::Ld8(r, r[5] + kAiLow); S(r[3]) <= S(r[8]); r[3]++) {
            FEN_CYCLES(8);
            r[0] = r[9] + r[3] * kChannelBytes;
            if (fen::Ld32(r, r[0] + kChOwner) != fen::Ld32(r, r[4] + kTrOwner) ||
                fen::Ld16(r, r[0] + kChGroupKey) != r[6])
                continue;
            FEN_CYCLES(5);
            r[10]++;
            r[1] = fen::Ld32(r, r[0] + kChAlloc);
            if (r[1] < r[2]) r[2] = r[1], r[11] = r[3];
            if (S(r[10]) >= S(fen::Ld8(r, r[5] + kAiGroupVoices))) break;
        }
        FEN_CYCLES(3);
        if (S(r[10]) >= S(fen::Ld8(r, r[5] + kAiGroupVoices))) {
            FEN_CYCLES(4);
            r[10] = r[9] + r[11] * kChannelBytes;
            r[0] = r[10];
            FEN_CALL_NTH(SndChanDetach, 1);
            r[0] = r[10];
            FEN_POP_RETURN(kR4ToR11);
        }
    }
    FEN_CYCLES(4);
    r[10] = 0;   // candidate
    r[2] = r[7]; // limit
    for (r[3] = fen::Ld8(r, r[5] + kAiLow); S(r[3]) <= S(r[8]); r[3]++) {
        FEN_CYCLES(7);
        r[0] = r[9] + r[3] * kChannelBytes;
        r[1] = fen::Ld32(r, r[0] + kChAlloc);
        if (r[1] >= r[2]) continue;
        r[10] = r[0];
        if (r[1] == 0) break;
        r[2] = r[1];
    }
    FEN_CYCLES(2);
    if (r[10] != 0) {
        r[0] = r[10];
        FEN_CALL_NTH(SndChanDetach, 2);
    }
    FEN_CYCLES(2);
    r[0] = r[10];
    FEN_POP_RETURN(kR4ToR11);
}

// Gives a chosen channel to a track: start request, sounding at the voice's
// priority, envelope started, at the front of the track's list.
FEN_FUNC(SndChanAttach) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0], r[5] = r[1];
    fen::St16(r, r[5] + kChRequests, (fen::Ld16(r, r[5] + kChRequests) & ~(kReqStart | kReqStop)) | kReqStart);
    fen::St32(r, r[5] + kChAlloc, fen::Ld32(r, r[5] + kChAlloc) | (fen::Lsl(r[2], 16) + kAllocStarted));
    r[0] = r[5] + kChEnvelope;
    FEN_CALL(SndEnvStart);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[5] + kChTrack) != r[4]) {
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kChNext, fen::Ld32(r, r[4] + kTrChannels));
        fen::St32(r, r[4] + kTrChannels, r[5]);
        fen::St32(r, r[5] + kChTrack, r[4]);
    }
    FEN_POP_RETURN(kR4ToR5);
}

// Key-off of one channel; with the pedal held the note keeps sounding.
FEN_FUNC(SndChanRelease) {
    FEN_CYCLES(8);
    fen::St16(r, r[1] + kChNoteState, fen::Ld16(r, r[1] + kChNoteState) | kNoteReleased);
    if (fen::Ld8(r, r[0] + kTrFlags) & kTrPedal) FEN_RETURN_LR();
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    fen::St32(r, r[4] + kChAlloc, fen::Ld32(r, r[4] + kChAlloc) & 0xFF);
    r[0] = r[4] + kChEnvelope;
    FEN_CALL(SndEnvRelease);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kChRequests, fen::Ld16(r, r[4] + kChRequests) & ~kReqStart);
    FEN_POP_RETURN(kR4);
}

// Takes a channel from its track: unlinked, reset, and stopped with the next
// stop command.
FEN_FUNC(SndChanDetach) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kChTrack);
    if (r[1] != 0) {
        for (r[1] += kTrChannels; fen::Ld32(r, r[1]) != 0; r[1] = fen::Ld32(r, r[1]) + kChNext) {
            FEN_CYCLES(4);
            if (fen::Ld32(r, r[1]) == r[4]) {
                fen::St32(r, r[1], fen::Ld32(r, r[4] + kChNext));
                break;
            }
        }
    }
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kChNoteState, 0);
    fen::St32(r, r[4] + kChTrack, 0);
    fen::St32(r, r[4] + kChNext, 0);
    r[0] = r[4] + kChEnvelope;
    FEN_CALL(SndEnvReset);
    FEN_CYCLES(12);
    ForgetOwner(r, r[4], fen::Ld32(r, kDetachHeaderPool));
    FEN_POP_RETURN(kR4);
}
