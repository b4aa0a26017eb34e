// Held notes and their voices: a note taken from the engine's pool for every
// note-on, one channel per instrument region that covers its key and
// velocity, note-off, legato key changes, the pedal and the pitch bend.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kAddBlockPool = 0x02073D64, kReleaseBlockPool = 0x02073E0C;
constexpr u32 kOutputModeBlockPool = 0x02074144, kAuxVolumePool = 0x02074148, kVolumePool = 0x0207414C;
constexpr u32 kAuxVolumeMode = 7;
constexpr u32 kNoNote = 0xFFFFFFFF;

// The bend offset of a bend range and value: range x value semitones / 32
// in 1/256 semitone.
inline u32 BendOffset(u32 range, u32 value) { return fen::DivPow2(range * fen::Lsl(value, 8), 13); }

// The link that points at a track's first note of a key (the last link when
// there is none).
inline u32 FindNoteLink(u32* r, u32 track, u32 key) {
    u32 link = track + kTrNotes;
    for (; fen::Ld32(r, link) != 0; link = fen::Ld32(r, link) + kNoteNext) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, fen::Ld32(r, link) + kNoteKey) == key) break;
    }
    return link;
}
} // namespace

// Sets a track's bend and the bend offsets of its channels.
FEN_FUNC(SndTrackSetBend) {
    FEN_CYCLES(4);
    fen::St16(r, r[0] + kTrBend, r[1]);
    for (r[2] = fen::Ld32(r, r[0] + kTrChannels); r[2] != 0; r[2] = fen::Ld32(r, r[2] + kChNext)) {
        FEN_CYCLES(9);
        fen::St16(r, r[2] + kChBendOffset, BendOffset(fen::Ld8(r, r[2] + kChBendRange), r[1]));
        fen::St16(r, r[2] + kChRequests, fen::Ld16(r, r[2] + kChRequests) | kReqTimer);
    }
    FEN_RETURN_LR();
}

// Takes a note from the pool for an event (after the track's random key) and
// puts it at the front of the track's held notes; 0 when the pool is empty.
FEN_FUNC(SndNoteAdd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[0] = fen::Ld8(r, r[4] + kTrKeyHigh);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[6] = r[0] - fen::Ld8(r, r[4] + kTrKeyLow) + 1;
        FEN_CALL(SndRandNext);
        FEN_CYCLES(6);
        fen::St8(r, r[5] + kEvKey, fen::Ld8(r, r[4] + kTrKeyLow) + fen::DivPow2(r[0] * r[6], 15));
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kAddBlockPool);
    r[0] = fen::Ld32(r, r[1] + kBlkFreeNotes);
    if (r[0] == 0) FEN_POP_RETURN(kR4ToR6);
    FEN_CYCLES(12);
    fen::St32(r, r[1] + kBlkFreeNotes, fen::Ld32(r, r[0] + kNoteNext));
    fen::St32(r, r[0], fen::Ld32(r, r[5]));
    fen::St32(r, r[0] + kNoteLength, fen::Ld32(r, r[5] + kEvLength));
    fen::St8(r, r[0] + kNoteInUse, 1);
    fen::St32(r, r[0] + kNoteNext, fen::Ld32(r, r[4] + kTrNotes));
    fen::St32(r, r[4] + kTrNotes, r[0]);
    FEN_POP_RETURN(kR4ToR6);
}

// Releases the channels of a note's key and returns the track's first held
// note of that key to the pool.
FEN_FUNC(SndNoteRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld8(r, r[1] + kNoteKey);
    r[6] = FindNoteLink(r, r[4], r[5]);
    if (fen::Ld32(r, r[6]) == 0) FEN_POP_RETURN(kR4ToR7);
    for (r[7] = fen::Ld32(r, r[4] + kTrChannels); r[7] != 0; r[7] = fen::Ld32(r, r[7] + kChNext)) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[7] + kChKey) != r[5]) continue;
        r[0] = r[4], r[1] = r[7];
        FEN_CALL(SndChanRelease);
    }
    FEN_CYCLES(14);
    r[0] = fen::Ld32(r, r[6]);
    fen::St32(r, r[6], fen::Ld32(r, r[0] + kNoteNext));
    r[1] = fen::Ld32(r, kReleaseBlockPool);
    fen::St32(r, r[0] + kNoteNext, fen::Ld32(r, r[1] + kBlkFreeNotes));
    fen::St32(r, r[1] + kBlkFreeNotes, r[0]);
    fen::St32(r, r[0] + kNoteLength, kNoNote);
    fen::St8(r, r[0] + kNoteInUse, 0);
    FEN_POP_RETURN(kR4ToR7);
}

// Legato: the held note of the old key and its channels move to the event's key.
FEN_FUNC(SndNoteChange) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, FindNoteLink(r, r[0], r[2]));
    if (r[3] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[3], fen::Ld32(r, r[1]));
        fen::St32(r, r[3] + kNoteLength, fen::Ld32(r, r[1] + kEvLength));
        fen::St8(r, r[3] + kNoteInUse, 1);
    }
    for (r[3] = fen::Ld32(r, r[0] + kTrChannels); r[3] != 0; r[3] = fen::Ld32(r, r[3] + kChNext)) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[3] + kChKey) != r[2]) continue;
        FEN_CYCLES(9);
        r[12] = fen::Ld8(r, r[1] + kEvKey);
        fen::St8(r, r[3] + kChKey, r[12]);
        fen::St16(r, r[3] + kChBasePitch, r[12] * 256 + fen::LdS16(r, r[3] + kChTune));
        fen::St16(r, r[3] + kChRequests, fen::Ld16(r, r[3] + kChRequests) | kReqTimer);
    }
    FEN_RETURN_LR();
}

// Note-off: releases the track's first held note of the event's key.
FEN_FUNC(SndNoteOff) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, FindNoteLink(r, r[0], fen::Ld8(r, r[1] + kEvKey)));
    if (r[1] == 0) FEN_RETURN_LR();
    FEN_TAIL(SndNoteRelease);
}

// Starts one voice per instrument region that covers the note's key and
// velocity: a channel from the region's allocation entry, filled from the
// region, its wave, the bank and the track.
FEN_FUNC(SndNoteStartVoices) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kAllocInfoBytes;
    r[4] = r[0], r[5] = r[1];
    r[11] = 0; // random detune
    r[9] = fen::LdS16(r, r[4] + kTrDetune);
    if (r[9] != 0) {
        FEN_CALL(SndRandNext);
        FEN_CYCLES(6);
        r[11] = fen::Sext16(fen::DivPow2(2 * r[9] * r[0], 15) - r[9]);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kTrInstrument) == 0) {
        r[fen::SP] += kAllocInfoBytes;
        FEN_POP_RETURN(kR4ToR11);
    }
    for (r[6] = 0;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kTrInstrument), r[1] = r[6];
        r[2] = fen::Ld8(r, r[5] + kEvKey), r[3] = fen::LdS8(r, r[5] + kEvVelocity);
        FEN_CALL(SndRegionFind);
        FEN_CYCLES(10);
        r[6] = r[0];
        if (r[6] == 0) break;
        r[9] = fen::Ld32(r, r[4] + kTrBank);
        r[0] = fen::Ld8(r, r[6] + kRgnGroup);
        if (S(r[0]) >= S(fen::Ld8(r, r[9] + kBankAllocCount))) r[0] = 0;
        r[1] = fen::Ld32(r, r[9] + kBankAllocTable) + r[0] * kAllocInfoBytes;
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[1]));
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[1] + 4));
        r[0] = r[9], r[1] = fen::LdS16(r, r[6] + kRgnWave);
        FEN_CALL(SndInstBankInstrument);
        FEN_CYCLES(8);
        r[7] = r[0];
        if (r[7] == 0) continue;
        r[10] = (fen::Ld8(r, r[4] + kTrIndex) << 8) + fen::Ld8(r, r[6] + kRgnGroup); // the group key
        r[0] = r[4], r[1] = r[fen::SP], r[2] = r[10], r[3] = fen::Ld8(r, r[fen::SP] + kAiPriority);
        FEN_CALL(SndChanAlloc);
        FEN_CYCLES(12);
        r[8] = r[0];
        if (r[8] == 0) continue;
        fen::St16(r, r[8] + kChNoteState, 0);
        fen::St32(r, r[8] + kChOwner, fen::Ld32(r, r[4] + kTrOwner));
        fen::St16(r, r[8] + kChGroupKey, r[10]);
        fen::St8(r, r[8] + kChWaveByte, fen::Ld16(r, r[6] + kRgnWave));
        for (r[0] = 0; r[0] < kWaveBytes; r[0] += 4) {
            FEN_CYCLES(3);
            fen::St32(r, r[8] + kChWave + r[0], fen::Ld32(r, r[7] + r[0]));
        }
        FEN_CYCLES(16);
        fen::St32(r, r[8] + kChData, fen::Ld32(r, r[8] + kChData) + fen::Ld32(r, r[9] + kBankWaveBase));
        r[0] = fen::Ld8(r, r[5] + kEvKey);
        fen::St8(r, r[8] + kChKey, r[0]);
        fen::St16(r, r[8] + kChTune,
                  fen::Lsl(fen::LdS8(r, r[6] + kRgnCoarseTune), 8) + fen::LdS16(r, r[6] + kRgnFineTune) + r[11]);
        fen::St16(r, r[8] + kChBasePitch, r[0] * 256 + fen::LdS16(r, r[8] + kChTune));
        fen::St8(r, r[8] + kChPan, fen::Ld8(r, r[6] + kRgnPan));
        FEN_CYCLES(14);
        r[1] = fen::Ld32(r, r[4] + kTrInstrument);
        r[0] = fen::Ld8(r, r[5] + kEvVelocity) * fen::Ld8(r, r[1] + kInstVolume) * fen::Ld8(r, r[6] + kRgnVolume);
        if (fen::Ld8(r, fen::Ld32(r, kOutputModeBlockPool) + kBlkOutputMode) == kAuxVolumeMode) {
            r[0] *= fen::Ld8(r, r[4] + kTrAuxVolume);
            r[0] = fen::Asr(fen::SMulHi(fen::Ld32(r, kAuxVolumePool), r[0]), 19) + (r[0] >> 31);
        } else {
            r[0] = DivByReciprocal(fen::Ld32(r, kVolumePool), r[0], 13);
        }
        fen::St8(r, r[8] + kChVolume, r[0]);
        FEN_CYCLES(10);
        r[0] = fen::Ld8(r, r[4] + kTrBendRange);
        if (r[0] == 0) r[0] = fen::Ld8(r, r[6] + kRgnBendRange);
        fen::St16(r, r[8] + kChBendOffset, BendOffset(r[0], fen::LdS16(r, r[4] + kTrBend)));
        fen::St8(r, r[8] + kChBendRange, r[0]);
        fen::St16(r, r[8] + kChRequests, fen::Ld16(r, r[8] + kChRequests) | kReqNoteOn);
        r[0] = r[8] + kChMod, r[1] = r[4] + kTrLfoDescs, r[2] = fen::LdS8(r, r[4] + kTrModDepth);
        FEN_CALL(SndModSetup);
        for (r[0] = 0; r[0] < kEnvBytes; r[0] += 4) {
            FEN_CYCLES(3);
            fen::St32(r, r[8] + kChEnvelope + r[0], fen::Ld32(r, r[6] + kRgnEnvelope + r[0]));
        }
        FEN_CYCLES(4);
        fen::St8(r, r[8] + kChEnvelope + kEnvMode, 1);
        if (fen::Ld8(r, r[4] + kTrEnvOverride + kOvFlag) != 0) {
            r[0] = r[8] + kChEnvelope, r[1] = r[4] + kTrEnvOverride;
            FEN_CALL(SndEnvOverrideApply);
        }
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = r[8], r[2] = fen::Ld8(r, r[fen::SP] + kAiPriority);
        FEN_CALL(SndChanAttach);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kAllocInfoBytes;
    FEN_POP_RETURN(kR4ToR11);
}

// Pedal up: the held notes whose length has run out are released.
FEN_FUNC(SndTrackPedalRelease) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kTrFlags) & (kTrPedal | kTrTie)) FEN_RETURN_LR();
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = r[4] + kTrNotes; // the link to fill next
    for (r[6] = fen::Ld32(r, r[5]); r[6] != 0; r[6] = r[7]) {
        FEN_CYCLES(6);
        r[7] = fen::Ld32(r, r[6] + kNoteNext);
        if (S(fen::Ld32(r, r[6] + kNoteLength)) > 0) {
            fen::St32(r, r[5], r[6]);
            r[5] = r[6] + kNoteNext;
        } else {
            r[0] = r[4], r[1] = r[6];
            FEN_CALL(SndNoteRelease);
        }
    }
    FEN_CYCLES(2);
    fen::St32(r, r[5], 0);
    FEN_POP_RETURN(kR4ToR7);
}
