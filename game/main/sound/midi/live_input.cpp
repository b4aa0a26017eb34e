// Live MIDI input: channel messages from a 128-byte ring played on the tracks
// of a player, MIDI channel n on track n; notes sound until their note-off.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kReadLivePool = 0x02072BB4, kPumpLivePool = 0x02072D94, kControllerTablePool = 0x02072D98;
constexpr u32 kVolumeReciprocalPool = 0x02072E88, kVolumeGuardPool = 0x02072E8C;
constexpr u32 kPlayerOffLivePool = 0x02072FD4;
constexpr u32 kTrackOffGuardPool = 0x02073074, kTrackOffBlockPool = 0x02073078;
constexpr u32 kNoteOff = 0x80, kNoteOn = 0x90, kController = 0xB0, kProgram = 0xC0, kChannelPressure = 0xD0,
              kPitchBend = 0xE0, kStatusBit = 0x80;
constexpr u32 kBendCentre = 8192, kPedalDown = 64;
// Message buffer and note event in the pump's frame.
constexpr u32 kMsgStatus = 0, kMsgChannel = 1, kMsgData1 = 2, kMsgData2 = 3, kFrameEvent = 4, kFrameBytes = 16;

// Message length by status, the status byte included.
inline u32 MessageLength(u32 status) { return status == kProgram || status == kChannelPressure ? 2 : 3; }
// A note event in the pump's frame: kind, key, velocity, no length.
inline void BuildEvent(u32* r, u32 event, u32 kind, u32 key, u32 velocity) {
    fen::St8(r, event + kEvKind, kind);
    fen::St8(r, event + kEvKey, key);
    fen::St8(r, event + kEvVelocity, velocity);
    fen::St32(r, event + kEvLength, 0);
}
} // namespace

// Assembles the next complete message from the ring into a 4-byte buffer
// (status, channel, data 1, data 2); 0 when the bytes run out first (the part
// read stays for the next call).
FEN_FUNC(SndLiveInputRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[12] = fen::Ld32(r, fen::Ld32(r, kReadLivePool));
    r[4] = fen::Ld8(r, r[12] + kLiUnread);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR6);
    }
    r[5] = fen::Ld8(r, r[12] + kLiRead);
    r[6] = 0;
    while (r[4] != 0) {
        FEN_CYCLES(8);
        r[1] = fen::Ld8(r, r[12] + kLiRing + r[5]);
        r[5] = (r[5] + 1) & (kLiRingBytes - 1);
        r[4]--;
        r[2] = fen::Ld8(r, r[12] + kLiCollected);
        if (r[2] != 0) {
            fen::St8(r, r[12] + kLiChannel + r[2], r[1]);
        } else if (r[1] < kStatusBit) {
            // Running status: the last status again.
            r[2] = 1;
            fen::St8(r, r[12] + kLiData1, r[1]);
        } else {
            fen::St8(r, r[12] + kLiStatus, r[1] & 0xF0);
            fen::St8(r, r[12] + kLiChannel, r[1] & 0x0F);
            fen::St8(r, r[12] + kLiLength, MessageLength(r[1] & 0xF0));
        }
        r[2] = (r[2] + 1) & 0xFF;
        fen::St8(r, r[12] + kLiCollected, r[2]);
        if (r[2] == fen::Ld8(r, r[12] + kLiLength)) {
            FEN_CYCLES(10);
            fen::St8(r, r[12] + kLiCollected, 0);
            fen::St8(r, r[0] + kMsgStatus, fen::Ld8(r, r[12] + kLiStatus));
            fen::St8(r, r[0] + kMsgChannel, fen::Ld8(r, r[12] + kLiChannel));
            fen::St8(r, r[0] + kMsgData1, fen::Ld8(r, r[12] + kLiData1));
            fen::St8(r, r[0] + kMsgData2, fen::Ld8(r, r[12] + kLiData2));
            r[6] = 1;
            break;
        }
    }
    FEN_CYCLES(3);
    fen::St8(r, r[12] + kLiRead, r[5]);
    fen::St8(r, r[12] + kLiUnread, r[4]);
    r[0] = r[6];
    FEN_POP_RETURN(kR4ToR6);
}

// Applies every complete message in the ring to the live player's tracks.
FEN_FUNC(SndLiveInputPump) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kPumpLivePool)) + kLiPlayer);
    while (r[4] != 0) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        FEN_CALL(SndLiveInputRead);
        if (r[0] != 1) break;
        FEN_CYCLES(10);
        r[5] = r[4] + kPlTracks + fen::Ld8(r, r[fen::SP] + kMsgChannel) * kTrackBytes;
        r[1] = fen::Ld8(r, r[fen::SP] + kMsgStatus);
        r[2] = fen::Ld8(r, r[fen::SP] + kMsgData1), r[3] = fen::Ld8(r, r[fen::SP] + kMsgData2);
        if (r[1] == kNoteOn && r[3] == 0) r[1] = kNoteOff;
        switch (r[1]) {
        case kNoteOff:
            FEN_CYCLES(8);
            BuildEvent(r, r[fen::SP] + kFrameEvent, 0, r[2], r[3]);
            if (fen::Ld8(r, r[5] + kTrFlags) & kTrPedal) break;
            r[0] = r[5], r[1] = r[fen::SP] + kFrameEvent;
            FEN_CALL(SndNoteRelease);
            break;
        case kNoteOn:
            FEN_CYCLES(8);
            BuildEvent(r, r[fen::SP] + kFrameEvent, 1, r[2], r[3]);
            r[0] = r[5], r[1] = r[fen::SP] + kFrameEvent;
            FEN_CALL(SndNoteOff);
            r[0] = r[5], r[1] = r[fen::SP] + kFrameEvent;
            FEN_CALL(SndNoteAdd);
            FEN_CYCLES(2);
            if (r[0] == 0) break;
            r[1] = r[0], r[0] = r[5];
            FEN_CALL(SndNoteStartVoices);
            break;
        case kController:
            FEN_CYCLES(5);
            r[12] = fen::Ld32(r, fen::Ld32(r, kControllerTablePool) + 4 * r[2]);
            if (r[12] == 0) break;
            r[0] = r[5], r[1] = r[3];
            FEN_CALL_ADDRESS(r[12]);
            break;
        case kProgram:
            FEN_CYCLES(2);
            r[0] = r[5], r[1] = r[2];
            FEN_CALL(SndTrackSetProgram);
            break;
        case kPitchBend:
            FEN_CYCLES(4);
            r[0] = r[5], r[1] = (r[3] << 7 | r[2]) - kBendCentre;
            FEN_CALL(SndTrackSetBend);
            break;
        default: break; // key and channel pressure, system messages
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4ToR5);
}

// Controller: the track's volume.
FEN_FUNC(SndLiveCtlVolume) {
    FEN_CYCLES(16);
    SetVolumeNow(r, r[0], r[1], kVolumeReciprocalPool, kVolumeGuardPool);
    FEN_RETURN_LR();
}

// Controller: the pedal.
FEN_FUNC(SndLiveCtlPedal) {
    FEN_CYCLES(4);
    if (r[1] >= kPedalDown) {
        fen::St8(r, r[0] + kTrFlags, fen::Ld8(r, r[0] + kTrFlags) | kTrPedal);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    fen::St8(r, r[0] + kTrFlags, fen::Ld8(r, r[0] + kTrFlags) & ~kTrPedal);
    FEN_TAIL(SndTrackPedalRelease);
}

// Controllers the engine ignores.
FEN_FUNC(SndLiveCtlNone) { FEN_RETURN_LR(); }
FEN_ALSO_AT(SndLiveCtlNone, 0x02072F6C, kMainProgram, 0);
FEN_ALSO_AT(SndLiveCtlNone, 0x02072F70, kMainProgram, 0);
FEN_ALSO_AT(SndLiveCtlNone, 0x02072FA4, kMainProgram, 0);
FEN_ALSO_AT(SndLiveCtlNone, 0x02072FA8, kMainProgram, 0);
FEN_ALSO_AT(SndLiveCtlNone, 0x020731FC, kMainProgram, 0);
FEN_ALSO_AT(SndLiveCtlNone, 0x02073200, kMainProgram, 0);
FEN_ALSO_AT(SndLiveCtlNone, 0x02073204, kMainProgram, 0);

// Controller: every note of the live player off, its notes back to the pool.
FEN_FUNC(SndLiveCtlPlayerOff) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kPlayerOffLivePool)) + kLiPlayer);
    r[0] = r[4];
    FEN_CALL(SndEngBlockStopTracks);
    r[0] = r[4];
    FEN_CALL(SndPlayerReleaseNotes);
    FEN_POP_RETURN(kR4);
}

// Controller: the track's channels and notes off.
FEN_FUNC(SndLiveCtlTrackOff) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SndTrackReleaseChannels);
    FEN_CYCLES(6);
    r[1] = GuardTake(r, kTrackOffGuardPool);
    ReturnNoteList(r, r[4], fen::Ld32(r, kTrackOffBlockPool));
    GuardRestore(r, kTrackOffGuardPool, r[1]);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}
