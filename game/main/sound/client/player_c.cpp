// Player C, which interrupts A and B for songs 0 to 13 (the per-frame update
// resumes them when it ends), and the stop-all command.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kStopAllMutexPool = 0x0201924C, kStopAllStatePool = 0x02019254, kStopAllIdleCPool = 0x02019258,
              kStopAllNoSongPool = 0x0201925C;
constexpr u32 kReleaseBufferPool = 0x02019568, kReleasePoolRecordPool = 0x02019570;
constexpr u32 kPlayMutexPool = 0x0201A3F0, kPlayStatePool = 0x0201A3F8, kPlayFormat1Pool = 0x0201A3FC,
              kPlayBuffer1Pool = 0x0201A400, kPlayFormat2Pool = 0x0201A404, kPlayBuffer2Pool = 0x0201A408;
constexpr u32 kPathBuffer = 24, kPlayFrame = 24 + 128; // SndParamBlock, then a 128-byte path
} // namespace

// Waits, the mutex given back, until the dedicated player of a handle field no
// longer plays (a handle the manager does not know has no player to wait for).
#define SND_WAIT_SILENT(handleField, nth)          \
    for (;;) {                                     \
        FEN_CYCLES(3);                             \
        r[0] = fen::Ld32(r, r[4] + (handleField)); \
        FEN_CALL_NTH(SndDedicatedState, nth);      \
        if (static_cast<s32>(r[0]) <= 0) break;    \
        FEN_CYCLES(1);                             \
        r[0] = r[5];                               \
        FEN_CALL_NTH(PrioMutexUnlock, 10 + (nth)); \
        FEN_CALL_NTH(FrameTickWait, 10 + (nth));   \
        FEN_CYCLES(1);                             \
        r[0] = r[5];                               \
        FEN_CALL_NTH(PrioMutexLock, 10 + (nth));   \
    }

// Ends everything the client plays: C first (waited for and released), then
// A and B, then every pooled song.
FEN_FUNC(SndClientStopAll) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kStopAllStatePool);
    r[5] = fen::Ld32(r, kStopAllMutexPool);
    r[0] = r[5];
    FEN_CALL_NTH(PrioMutexLock, 1);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + client::kCActive) == 1) {
        while (fen::Ld32(r, r[4] + client::kStateC) == client::kLoading) {
            FEN_CYCLES(3);
            r[0] = r[5];
            FEN_CALL_NTH(PrioMutexUnlock, 1);
            FEN_CALL_NTH(FrameTickWait, 1);
            FEN_CYCLES(1);
            r[0] = r[5];
            FEN_CALL_NTH(PrioMutexLock, 2);
        }
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + client::kStateC) == client::kPlaying) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[4] + client::kHandleC);
            FEN_CALL_NTH(SndDedicatedState, 1);
            if (static_cast<s32>(r[0]) > 0) {
                FEN_CYCLES(2);
                r[0] = fen::Ld32(r, r[4] + client::kHandleC), r[1] = 0;
                FEN_CALL_NTH(SndDedicatedStop, 1);
                SND_WAIT_SILENT(client::kHandleC, 2);
            }
        }
        FEN_CALL(SndClientReleaseC);
        FEN_CYCLES(6);
        fen::St32(r, r[4] + client::kStateC, client::kIdle);
        fen::St16(r, r[4] + client::kIdC, fen::Ld32(r, kStopAllIdleCPool));
        fen::St32(r, r[4] + client::kCActive, 0);
    }
    for (;;) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + client::kStateA) == client::kPlaying) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[4] + client::kHandleA), r[1] = 0;
            FEN_CALL_NTH(SndDedicatedStop, 2);
            FEN_CYCLES(1);
            r[0] = fen::Ld32(r, r[4] + client::kHandleA);
            FEN_CALL_NTH(SndDedicatedState, 3);
            // Below 0 (a handle the manager does not know) counts as ended too: with
            // both slots on such handles the loop would otherwise never end.
            if (static_cast<s32>(r[0]) <= 0) {
                FEN_CALL(SndClientReleaseA);
                FEN_CYCLES(4);
                fen::St32(r, r[4] + client::kStateA, client::kIdle);
                fen::St16(r, r[4] + client::kIdA, fen::Ld32(r, kStopAllNoSongPool));
            }
        }
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + client::kStateB) == client::kPlaying) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[4] + client::kHandleB), r[1] = 0;
            FEN_CALL_NTH(SndDedicatedStop, 3);
            FEN_CYCLES(1);
            r[0] = fen::Ld32(r, r[4] + client::kHandleB);
            FEN_CALL_NTH(SndDedicatedState, 4);
            if (static_cast<s32>(r[0]) <= 0) {
                FEN_CALL(SndClientReleaseB);
                FEN_CYCLES(4);
                fen::St32(r, r[4] + client::kStateB, client::kIdle);
                fen::St16(r, r[4] + client::kIdB, fen::Ld32(r, kStopAllNoSongPool));
            }
        }
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[4] + client::kStateA) == client::kIdle ||
            fen::Ld32(r, r[4] + client::kStateB) == client::kIdle)
            break;
        r[0] = r[5];
        FEN_CALL_NTH(PrioMutexUnlock, 2);
        FEN_CALL_NTH(FrameTickWait, 2);
        FEN_CYCLES(1);
        r[0] = r[5];
        FEN_CALL_NTH(PrioMutexLock, 3);
    }
    FEN_CYCLES(2);
    r[0] = client::kNoSequence, r[1] = 0;
    FEN_CALL(SndSeqStop);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL_NTH(PrioMutexUnlock, 3);
    FEN_POP_RETURN(kR4 | kR5);
}

// Closes C's player, unregisters its bank and frees its two file blocks (its
// callers hold the client's mutex).
FEN_FUNC(SndClientReleaseC) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[0] = fen::Ld32(r, kReleaseBufferPool);
    FEN_CALL(FileBufferIsEmpty);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, client::kStatePool);
    r[0] = fen::Ld32(r, r[4] + client::kHandleC);
    FEN_CALL(SndDedicatedClose);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + client::kBankC) & 0xFFFF;
    FEN_CALL(SndInstBankUnregister);
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, fen::Ld32(r, kReleasePoolRecordPool) + client::kPoolHandle);
    r[0] = r[5], r[1] = fen::Ld32(r, r[4] + client::kSongFileC + client::kBufferData);
    FEN_CALL_NTH(HeapFree, 1);
    FEN_CYCLES(2);
    r[0] = r[5], r[1] = fen::Ld32(r, r[4] + client::kBankFileC + client::kBufferData);
    FEN_CALL_NTH(HeapFree, 2);
    FEN_POP_RETURN(kR4 | kR5);
}

// Plays a song on C (ids above 13 play 0): A and B are stopped at once but
// keep their slots; a C song under way is stopped, waited for and released.
FEN_FUNC(SndClientPlayC) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kPlayFrame;
    r[6] = r[0], r[7] = r[1], r[8] = r[2];
    r[4] = fen::Ld32(r, kPlayStatePool);
    r[5] = fen::Ld32(r, kPlayMutexPool);
    r[0] = r[5];
    FEN_CALL_NTH(PrioMutexLock, 1);
    FEN_CYCLES(4);
    if (r[6] > client::kMaxCId) r[6] = 0;
    if (fen::Ld32(r, r[4] + client::kCActive) != 0) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + client::kStateC) == client::kPlaying) {
            FEN_CYCLES(1);
            r[0] = r[5];
            FEN_CALL_NTH(PrioMutexUnlock, 1);
            FEN_CYCLES(1);
            r[0] = 0;
            FEN_CALL(SndClientStopC);
            FEN_CYCLES(1);
            r[0] = r[5];
            FEN_CALL_NTH(PrioMutexLock, 2);
            SND_WAIT_SILENT(client::kHandleC, 1);
            FEN_CALL(SndClientReleaseC);
        }
    } else {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + client::kCActive, 1);
        fen::St32(r, r[4] + client::kStateC, client::kLoading);
        fen::St16(r, r[4] + client::kIdC, r[6]);
        for (;;) {
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, r[4] + client::kStateA);
            if (r[0] == client::kIdle) break;
            if (r[0] == client::kPlaying) {
                FEN_CYCLES(2);
                r[0] = fen::Ld32(r, r[4] + client::kHandleA), r[1] = 0;
                FEN_CALL_NTH(SndDedicatedStop, 1);
                break;
            }
            FEN_CYCLES(1);
            r[0] = r[5];
            FEN_CALL_NTH(PrioMutexUnlock, 2);
            FEN_CALL_NTH(FrameTickWait, 1);
            FEN_CYCLES(1);
            r[0] = r[5];
            FEN_CALL_NTH(PrioMutexLock, 3);
        }
        for (;;) {
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, r[4] + client::kStateB);
            if (r[0] == client::kIdle) break;
            if (r[0] == client::kPlaying) {
                FEN_CYCLES(2);
                r[0] = fen::Ld32(r, r[4] + client::kHandleB), r[1] = 0;
                FEN_CALL_NTH(SndDedicatedStop, 2);
                break;
            }
            FEN_CYCLES(1);
            r[0] = r[5];
            FEN_CALL_NTH(PrioMutexUnlock, 3);
            FEN_CALL_NTH(FrameTickWait, 2);
            FEN_CYCLES(1);
            r[0] = r[5];
            FEN_CALL_NTH(PrioMutexLock, 4);
        }
    }
    FEN_CYCLES(7);
    fen::St32(r, r[4] + client::kCActive, 1);
    fen::St32(r, r[4] + client::kStateC, client::kLoading);
    fen::St16(r, r[4] + client::kIdC, r[6]);
    r[0] = r[5];
    FEN_CALL_NTH(PrioMutexUnlock, 4);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kPathBuffer, r[1] = fen::Ld32(r, kPlayFormat1Pool), r[2] = r[6];
    FEN_CALL_NTH(StrPrintFormat, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kPlayBuffer1Pool), r[1] = r[fen::SP] + kPathBuffer;
    FEN_CALL_NTH(SndClientFileLoad, 1);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kPathBuffer, r[1] = fen::Ld32(r, kPlayFormat2Pool);
    FEN_CALL_NTH(StrPrintFormat, 2);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kPlayBuffer2Pool), r[1] = r[fen::SP] + kPathBuffer;
    FEN_CALL_NTH(SndClientFileLoad, 2);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL_NTH(PrioMutexLock, 5);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + client::kBankFileC + client::kBufferData), r[1] = 0, r[2] = 0;
    FEN_CALL(SndInstBankRegister);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + client::kBankC, r[0]);
    r[0] = fen::Ld32(r, r[4] + client::kSongFileC + client::kBufferData);
    FEN_CALL(SndDedicatedOpen);
    FEN_CYCLES(1);
    fen::St32(r, r[4] + client::kHandleC, r[0]);
    SND_FRAMES_TO_MS(r[7], r[7], 1);
    FEN_CYCLES(8);
    fen::St8(r, r[fen::SP] + params_block::kFlags, params_block::kVolumeFlag);
    fen::St32(r, r[fen::SP] + params_block::kVolume, fen::Lsl(r[7], 16) + client::Volume7(r[8]));
    r[0] = fen::Ld32(r, r[4] + client::kHandleC), r[1] = r[fen::SP], r[2] = 1;
    FEN_CALL(SndDedicatedPlay);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + client::kStateC, client::kPlaying);
    r[0] = r[5];
    FEN_CALL_NTH(PrioMutexUnlock, 5);
    r[fen::SP] += kPlayFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// Stops C's song with a fade; the per-frame update releases C when it has ended.
FEN_FUNC(SndClientStopC) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, client::kStatePool);
    r[6] = fen::Ld32(r, client::kMutexPool);
    r[0] = r[6];
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[5] + client::kCActive) == 1 && fen::Ld32(r, r[5] + client::kStateC) == client::kPlaying) {
        SND_FRAMES_TO_MS(r[1], r[4], 1);
        FEN_CYCLES(3);
        r[1] &= 0xFFFF;
        r[0] = fen::Ld32(r, r[5] + client::kHandleC);
        FEN_CALL(SndDedicatedStop);
    }
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(kR4ToR6);
}
#undef SND_WAIT_SILENT
