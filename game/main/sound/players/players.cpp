// Player blocks: a header and the tracks one sequence (or the live input)
// plays on. Creation and destruction in the engine's player list, the start
// values of the header and of every track, the player volume, and the bank
// and program of a track.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kInitVolumeBlockPool = 0x02073274, kInitReciprocalPool = 0x02073278, kInitHeaderPool = 0x0207327C;
constexpr u32 kCreateGuardPool = 0x02073348, kCreateListPool = 0x0207334C;
constexpr u32 kDestroyGuardPool = 0x020733B4, kDestroyListPool = 0x020733B8;
constexpr u32 kNotesGuardPool = 0x02073450, kNotesBlockPool = 0x02073454;
constexpr u32 kVolumeTablePool = 0x02073644, kVolumeReciprocalPool = 0x02073648, kVolumeGuardPool = 0x0207364C,
              kTrackVolumeReciprocalPool = 0x02073650;
constexpr u32 kResetHoldBlockPool = 0x020738D8;
constexpr u32 kResetHeaderPool = 0x02073A80, kResetBlockPool = 0x02073A84, kResetGuardPool = 0x02073A88,
              kResetReciprocalPool = 0x02073A8C;
constexpr u32 kDefaultVolume = 65; // s8 in the block of kInitVolumeBlockPool
constexpr u32 kResetHold = 61;     // s8 in the block of kResetHoldBlockPool, 0 while the tracks are reset

// The header's effective volume: volume factor x volume / 127.
inline u32 EffectiveVolume(u32* r, u32 player, u32 reciprocal) {
    return DivByReciprocal(reciprocal, fen::LdS8(r, player + kPlVolumeFactor) * fen::Ld8(r, player + kPlVolume), 6);
}
} // namespace

// The header's start values: the manager's default volume, factor 127, centre pan.
FEN_FUNC(SndPlayerInitHeader) {
    FEN_CYCLES(16);
    fen::St8(r, r[0] + kPlVolume, fen::LdS8(r, fen::Ld32(r, kInitVolumeBlockPool) + kDefaultVolume));
    fen::St8(r, r[0] + kPlVolumeIndex, 1);
    fen::St16(r, r[0] + kPlPitch, 0);
    fen::St8(r, r[0] + kPlVolumeFactor, 127);
    fen::St8(r, r[0] + kPlPan, 64);
    fen::St8(r, r[0] + kPlEffVolume, EffectiveVolume(r, r[0], fen::Ld32(r, kInitReciprocalPool)));
    fen::St8(r, r[0] + kPlPaused, 0);
    fen::St8(r, r[0] + kPlByte10, 0);
    fen::St8(r, r[0] + kPlChannelCount, fen::Ld16(r, fen::Ld32(r, kInitHeaderPool) + kHdrChannelCount));
    FEN_RETURN_LR();
}

// A player of N tracks from the manager's heap, appended to the player list;
// 0 when the heap has no room.
FEN_FUNC(SndPlayerCreate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[2] = r[1];
    r[0] = r[4] * kTrackBytes + kPlTracks;
    r[1] = 16;
    FEN_CALL(SndHeapAlloc);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[5] == 0) FEN_POP_RETURN(kR4ToR6);
    fen::St8(r, r[5] + kPlFirst, 0);
    fen::St8(r, r[5] + kPlTrackCount, r[4]);
    fen::St32(r, r[5] + kPlNext, 0);
    r[1] = 0;
    FEN_CALL(SndPlayerInitHeader);
    for (r[6] = 0; r[6] < r[4]; r[6]++) {
        FEN_CYCLES(10);
        r[0] = r[5] + kPlTracks + r[6] * kTrackBytes;
        fen::St32(r, r[0] + kTrOwner, 0);
        fen::St8(r, r[0] + kTrIndex, r[6]);
        fen::St32(r, r[0] + kTrChannels, 0);
        fen::St32(r, r[0] + kTrNotes, 0);
        fen::St32(r, r[0] + kTrBank, 0);
        fen::St32(r, r[0] + kTrInstrument, 0);
        fen::St32(r, r[0] + kTrPlayer, r[5]);
    }
    FEN_CYCLES(4);
    r[6] = GuardTake(r, kCreateGuardPool);
    for (r[1] = fen::Ld32(r, kCreateListPool); fen::Ld32(r, r[1]) != 0; r[1] = fen::Ld32(r, r[1]) + kPlNext)
        FEN_CYCLES(4);
    fen::St32(r, r[1], r[5]);
    GuardRestore(r, kCreateGuardPool, r[6]);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR6);
}

// Stops a player, returns its notes, takes it out of the player list and
// frees it.
FEN_FUNC(SndPlayerDestroy_at_02073350) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SndEngBlockStopTracks);
    FEN_CYCLES(4);
    r[5] = GuardTake(r, kDestroyGuardPool);
    r[0] = r[4];
    FEN_CALL(SndPlayerReleaseNotes);
    FEN_CYCLES(3);
    for (r[1] = fen::Ld32(r, kDestroyListPool); fen::Ld32(r, r[1]) != 0; r[1] = fen::Ld32(r, r[1]) + kPlNext) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[1]) == r[4]) {
            fen::St32(r, r[1], fen::Ld32(r, r[4] + kPlNext));
            break;
        }
    }
    GuardRestore(r, kDestroyGuardPool, r[5]);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SndHeapFree);
    FEN_POP_RETURN(kR4ToR5);
}

// Returns every track's held notes to the engine's pool.
FEN_FUNC(SndPlayerReleaseNotes) {
    FEN_CYCLES(4);
    for (r[1] = 0; r[1] < fen::Ld8(r, r[0] + kPlTrackCount); r[1]++) {
        FEN_CYCLES(6);
        r[2] = GuardTake(r, kNotesGuardPool);
        ReturnNoteList(r, r[0] + kPlTracks + r[1] * kTrackBytes, fen::Ld32(r, kNotesBlockPool));
        GuardRestore(r, kNotesGuardPool, r[2]);
        FEN_CYCLES(2);
    }
    FEN_RETURN_LR();
}

// A player about to play a new sequence: header and tracks from their start
// values, each track on bank and program r1 unless it is negative.
FEN_FUNC(SndPlayerStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SndPlayerInitHeader);
    r[0] = r[4], r[1] = r[5], r[2] = r[6];
    FEN_CALL(SndPlayerResetTracks);
    FEN_POP_RETURN(kR4ToR6);
}

// The player's volume from the manager's table, the effective volume, and
// every track's volume output; r2 = 1 sends the new volume to the channels.
FEN_FUNC(SndPlayerSetVolume) {
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR6 | kLr);
    fen::St8(r, r[0] + kPlVolume, fen::LdS8(r, fen::Ld32(r, kVolumeTablePool) + r[1]));
    fen::St8(r, r[0] + kPlVolumeIndex, r[1]);
    fen::St8(r, r[0] + kPlEffVolume, EffectiveVolume(r, r[0], fen::Ld32(r, kVolumeReciprocalPool)));
    for (r[4] = 0; r[4] < fen::Ld8(r, r[0] + kPlTrackCount); r[4]++) {
        FEN_CYCLES(14);
        r[5] = r[0] + kPlTracks + r[4] * kTrackBytes;
        r[6] = fen::Ld8(r, r[5] + kTrVolume) * fen::Sext16(fen::Asr(fen::Ld32(r, r[5] + kTrVolumeSweep), 16)) *
               fen::LdS8(r, r[0] + kPlEffVolume);
        fen::St16(r, r[5] + kTrVolumeOut, DivByReciprocal(fen::Ld32(r, kTrackVolumeReciprocalPool), r[6], 13));
        if (r[2] == 1) FlagTrackChannels(r, r[5], kReqVolume, kVolumeGuardPool);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR6);
}

// Releases and resets every track, with the same number as bank and program
// unless it is negative.
FEN_FUNC(SndPlayerResetTracks) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[9] = fen::Ld32(r, kResetHoldBlockPool);
    r[8] = fen::LdS8(r, r[9] + kResetHold);
    fen::St8(r, r[9] + kResetHold, 0);
    for (r[7] = 0; r[7] < fen::Ld8(r, r[4] + kPlTrackCount); r[7]++) {
        FEN_CYCLES(4);
        r[0] = r[4] + kPlTracks + r[7] * kTrackBytes;
        FEN_CALL(SndTrackReleaseChannels);
        r[0] = r[4] + kPlTracks + r[7] * kTrackBytes, r[1] = r[6];
        FEN_CALL(SndTrackReset);
        FEN_CYCLES(2);
        if (S(r[5]) < 0) continue;
        r[0] = r[4] + kPlTracks + r[7] * kTrackBytes, r[1] = r[5] & 0xFFFF;
        FEN_CALL(SndTrackSetBank);
        r[0] = r[4] + kPlTracks + r[7] * kTrackBytes, r[1] = r[5] & 0xFFFF;
        FEN_CALL(SndTrackSetProgram);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[9] + kResetHold, r[8]);
    FEN_POP_RETURN(kR4ToR9);
}

// A track's start values: the engine's defaults for bank, volume, pan and
// modulation depth, no sweeps, no notes, no instrument.
FEN_FUNC(SndTrackReset) {
    FEN_CYCLES(40);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kResetBlockPool);
    fen::St32(r, r[4] + kTrOwner, r[1]);
    fen::St8(r, r[4] + kTrFlags, 0);
    fen::St8(r, r[4] + kTrByte6, 0);
    fen::St8(r, r[4] + kTrVoiceMode, 1);
    fen::St8(r, r[4] + kTrByte8, 0);
    fen::St8(r, r[4] + kTrChannelCount, fen::Ld16(r, fen::Ld32(r, kResetHeaderPool) + kHdrChannelCount));
    fen::St16(r, r[4] + kTrDetune, 0);
    fen::St8(r, r[4] + kTrKeyLow, 0);
    fen::St8(r, r[4] + kTrKeyHigh, 0);
    fen::St16(r, r[4] + kTrBankId, fen::LdS8(r, r[5] + kBlkDefBank) * 256 + fen::LdS8(r, r[5] + kBlkDefBankLow));
    fen::St16(r, r[4] + kTrProgram, 0);
    fen::St16(r, r[4] + kTrHalf20, 0);
    fen::St32(r, r[4] + kTrPitchSweep + kSwCurrent, 0);
    fen::St16(r, r[4] + kTrPitchSweep + kSwTicks, 0);
    fen::St32(r, r[4] + kTrVolumeSweep + kSwCurrent, fen::Lsl(fen::LdS8(r, r[5] + kBlkDefVolume), 16));
    fen::St16(r, r[4] + kTrVolumeSweep + kSwTicks, 0);
    fen::St32(r, r[4] + kTrPanSweep + kSwCurrent, fen::Lsl(fen::LdS8(r, r[5] + kBlkDefPan), 16));
    fen::St16(r, r[4] + kTrPanSweep + kSwTicks, 0);
    fen::St16(r, r[4] + kTrTranspose, 0);
    fen::St8(r, r[4] + kTrVolume, fen::Ld8(r, r[5] + kBlkDefTrackVolume));
    fen::St8(r, r[4] + kTrModDepth, fen::Ld8(r, r[5] + kBlkDefModDepth));
    fen::St16(r, r[4] + kTrBend, 0);
    fen::St16(r, r[4] + kTrHalf86, 0);
    fen::St8(r, r[4] + kTrAuxVolume, 127);
    for (r[0] = kTrBendRange; r[0] <= kTrBendRange + 7; r[0]++) fen::St8(r, r[4] + r[0], 0);
    for (r[0] = 0; r[0] < kLfos; r[0]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kTrLfoDescs + r[0] * kDescBytes + kDescKind, 0);
        fen::St8(r, r[4] + kTrLfoDescs + r[0] * kDescBytes + kDescTarget, 0);
    }
    r[0] = r[4] + kTrEnvOverride;
    FEN_CALL(SndEnvOverrideReset);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kTrChannels, 0);
    r[6] = GuardTake(r, kResetGuardPool);
    ReturnNoteList(r, r[4], r[5]);
    GuardRestore(r, kResetGuardPool, r[6]);
    FEN_CYCLES(14);
    fen::St32(r, r[4] + kTrBank, 0);
    fen::St32(r, r[4] + kTrInstrument, 0);
    fen::St16(r, r[4] + kTrPitchOut, 0);
    r[0] = fen::LdS8(r, r[5] + kBlkDefTrackVolume) * fen::LdS8(r, r[5] + kBlkDefVolume) * 127;
    fen::St16(r, r[4] + kTrVolumeOut, DivByReciprocal(fen::Ld32(r, kResetReciprocalPool), r[0], 13));
    fen::St16(r, r[4] + kTrPanOut, 64);
    FEN_POP_RETURN(kR4ToR6);
}

// Selects a track's bank by id and chooses its program again from it.
FEN_FUNC(SndTrackSetBank) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St16(r, r[4] + kTrBankId, r[1]);
    r[0] = r[1];
    FEN_CALL(SndInstBankById);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kTrBank, r[0]);
    if (r[0] == 0) {
        fen::St32(r, r[4] + kTrInstrument, 0);
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4], r[1] = fen::Ld16(r, r[4] + kTrProgram);
    FEN_CALL(SndTrackSetProgram);
    FEN_POP_RETURN(kR4);
}

// Selects a track's program in its bank and takes over the instrument's
// modulator descriptions; the envelope override starts afresh.
FEN_FUNC(SndTrackSetProgram) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[0] = fen::Ld32(r, r[4] + kTrBank);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kTrInstrument, 0);
        fen::St16(r, r[4] + kTrProgram, 0);
    } else {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kTrProgram, r[5]);
        r[1] = fen::Sext16(r[5]);
        FEN_CALL(SndInstBankEntryB);
        FEN_CYCLES(3);
        r[6] = r[0];
        if (r[6] != 0) {
            fen::St8(r, r[4] + kTrBendRange, 0);
            for (r[2] = 0; r[2] < kLfos; r[2]++) {
                FEN_CYCLES(4);
                r[0] = r[6] + kInstLfoDescs + r[2] * kDescBytes;
                r[1] = r[4] + kTrLfoDescs + r[2] * kDescBytes;
                if (fen::Ld8(r, r[0] + kDescKind) == 0) {
                    fen::St8(r, r[1] + kDescKind, 0);
                    continue;
                }
                for (r[3] = 0; r[3] < kDescBytes; r[3] += 4) fen::St32(r, r[1] + r[3], fen::Ld32(r, r[0] + r[3]));
            }
        }
        fen::St32(r, r[4] + kTrInstrument, r[6]);
    }
    FEN_CYCLES(2);
    r[0] = r[4] + kTrEnvOverride;
    FEN_CALL(SndEnvOverrideReset);
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR6);
}
