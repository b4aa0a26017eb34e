// The engine-side entry points through which players reach their engine
// block: volume, pan and pitch offset passed on to every track state and, as
// dirty bits, to the voices each drives; pause, the note start step, stopping
// all tracks; and emptying the engine's list at start-up.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kListHeadPool = 0x020729B4;
constexpr u32 kPausedImePool = 0x02073500, kStartImePool = 0x02073568, kPitchImePool = 0x020736E4;
constexpr u32 kBy127Pool = 0x020737AC, kVolumeImePool = 0x020737B0, kBy16129Pool = 0x020737B4;
constexpr u32 kPanImePool = 0x02073848;
constexpr u32 kBy127Shift = 6, kBy16129Shift = 13;
constexpr u32 kPanCentre = 64;

// Marks every voice a track state drives, with interrupts masked.
void MarkVoices(u32* r, u32 track, u32 imePool, u32 bits) {
    const u32 kept = MaskIrq(r, fen::Ld32(r, imePool));
    for (u32 voice = fen::Ld32(r, track + eng::kVoices); voice != 0; voice = fen::Ld32(r, voice + eng::kVoiceNext)) {
        FEN_CYCLES(5);
        fen::St16(r, voice + eng::kVoiceDirty, fen::Ld16(r, voice + eng::kVoiceDirty) | bits);
    }
    RestoreIrq(r, fen::Ld32(r, imePool), kept);
}
} // namespace

// Empties the engine's global list.
FEN_FUNC(SndEngListInit) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kListHeadPool), 0);
    FEN_RETURN_LR();
}

// Stops every track state of a block (its callers mask interrupts).
FEN_FUNC(SndEngBlockStopTracks) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0, r[6] = r[4] + eng::kTracks; r[5] < fen::Ld8(r, r[4] + eng::kTrackCount);
         r[5]++, r[6] += eng::kTrackSize) {
        FEN_CYCLES(4);
        r[0] = r[6];
        FEN_CALL(SndTrackReleaseChannels);
    }
    FEN_POP_RETURN(kR4ToR6);
}

// Pauses or resumes a block and every track state, interrupts masked throughout.
FEN_FUNC(SndEngBlockSetPaused) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[8] = MaskIrq(r, fen::Ld32(r, kPausedImePool));
    fen::St8(r, r[4] + eng::kPaused, r[5]);
    for (r[6] = 0, r[7] = r[4] + eng::kTracks; r[6] < fen::Ld8(r, r[4] + eng::kTrackCount);
         r[6]++, r[7] += eng::kTrackSize) {
        FEN_CYCLES(4);
        r[0] = r[7], r[1] = r[5];
        FEN_CALL(SndTrackPause);
    }
    RestoreIrq(r, fen::Ld32(r, kPausedImePool), r[8]);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR8);
}

// Runs the note start step for every pending note of every track state.
FEN_FUNC(SndEngBlockStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[8] = MaskIrq(r, fen::Ld32(r, kStartImePool));
    for (r[5] = 0, r[6] = r[4] + eng::kTracks; r[5] < fen::Ld8(r, r[4] + eng::kTrackCount);
         r[5]++, r[6] += eng::kTrackSize) {
        for (r[7] = fen::Ld32(r, r[6] + eng::kNotes); r[7] != 0; r[7] = fen::Ld32(r, r[7] + eng::kNoteNext)) {
            FEN_CYCLES(4);
            r[0] = r[6], r[1] = r[7];
            FEN_CALL(SndNoteStartVoices);
        }
    }
    RestoreIrq(r, fen::Ld32(r, kStartImePool), r[8]);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR8);
}

// Stores the pitch offset and every track state's pitch sum; marks the voices.
FEN_FUNC(SndEngBlockSetPitch) {
    FEN_CYCLES(5);
    fen::St16(r, r[0] + eng::kPitch, r[1]);
    for (r[2] = 0, r[3] = r[0] + eng::kTracks; r[2] < fen::Ld8(r, r[0] + eng::kTrackCount);
         r[2]++, r[3] += eng::kTrackSize) {
        FEN_CYCLES(12);
        fen::St16(r, r[3] + eng::kPitchSum,
                  fen::LdS16(r, r[0] + eng::kPitch) + fen::Asr(fen::Ld32(r, r[3] + eng::kTrackPitch), 16) +
                      fen::LdS16(r, r[3] + eng::kTrackPitchOffset));
        MarkVoices(r, r[3], kPitchImePool, eng::kDirtyPitch);
        FEN_CYCLES(1);
    }
    FEN_RETURN_LR();
}

// Stores the volume, the volume scaled by the block's scale (/127) and every
// track state's volume (/16129); marks the voices.
FEN_FUNC(SndEngBlockSetVolume) {
    FEN_CYCLES(10);
    fen::St8(r, r[0] + eng::kVolume, r[1]);
    r[2] = fen::Ld8(r, r[0] + eng::kScale) * fen::LdS8(r, r[0] + eng::kVolume);
    fen::St8(r, r[0] + eng::kScaledVolume, DivByReciprocal(fen::Ld32(r, kBy127Pool), r[2], kBy127Shift));
    for (r[2] = 0, r[3] = r[0] + eng::kTracks; r[2] < fen::Ld8(r, r[0] + eng::kTrackCount);
         r[2]++, r[3] += eng::kTrackSize) {
        FEN_CYCLES(14);
        r[12] = fen::Ld8(r, r[3] + eng::kTrackVolumeByte) * fen::Asr(fen::Ld32(r, r[3] + eng::kTrackVolume), 16) *
                fen::LdS8(r, r[0] + eng::kScaledVolume);
        fen::St16(r, r[3] + eng::kVolumeOut, DivByReciprocal(fen::Ld32(r, kBy16129Pool), r[12], kBy16129Shift));
        MarkVoices(r, r[3], kVolumeImePool, eng::kDirtyVolume);
        FEN_CYCLES(1);
    }
    FEN_RETURN_LR();
}

// Stores the pan and every track state's pan sum; marks the voices.
FEN_FUNC(SndEngBlockSetPan) {
    FEN_CYCLES(5);
    fen::St8(r, r[0] + eng::kPan, r[1]);
    for (r[2] = 0, r[3] = r[0] + eng::kTracks; r[2] < fen::Ld8(r, r[0] + eng::kTrackCount);
         r[2]++, r[3] += eng::kTrackSize) {
        FEN_CYCLES(12);
        fen::St16(r, r[3] + eng::kPanSum,
                  fen::LdS8(r, fen::Ld32(r, r[3] + eng::kOwner) + eng::kPan) +
                      (fen::Lsr(fen::Ld32(r, r[3] + eng::kTrackPan), 16) & 0xFF) - kPanCentre);
        MarkVoices(r, r[3], kPanImePool, eng::kDirtyPan);
        FEN_CYCLES(1);
    }
    FEN_RETURN_LR();
}
