// Song players A and B: the two equal slots for songs 1 to 201, each loading
// an instrument bank and a song file per id, its samples through the
// manager's worker thread, and playing the song on a dedicated player; the
// whole-file loaders the client's players and banks share.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;

// The fields of one slot in SndClientState, and the other slot's id.
struct Slot {
    u32 handle, bank, state, id, volume, bankFile, samples, samplesSize, songFile, otherId;
};
constexpr Slot kSlotA{client::kHandleA,   client::kBankA,     client::kStateA,   client::kIdA,
                      client::kVolumeA,   client::kBankFileA, client::kSamplesA, client::kSamplesSizeA,
                      client::kSongFileA, client::kIdB};
constexpr Slot kSlotB{client::kHandleB,   client::kBankB,     client::kStateB,   client::kIdB,
                      client::kVolumeB,   client::kBankFileB, client::kSamplesB, client::kSamplesSizeB,
                      client::kSongFileB, client::kIdA};

// The play routines' words: mutex, state block, no-song id, the two path
// formats and the FileBuffers their files go to, the pool record, the handler.
struct PlayPools {
    u32 mutex, state, noSong, format1, buffer1, format2, buffer2, pool, handler;
};
constexpr PlayPools kPlayA{0x02019B00, 0x02019B08, 0x02019B0C, 0x02019B10, 0x02019B14,
                           0x02019B18, 0x02019B1C, 0x02019B20, 0x02019B24};
constexpr PlayPools kPlayB{0x02019FC0, 0x02019FC8, 0x02019FCC, 0x02019FD0, 0x02019FD4,
                           0x02019FD8, 0x02019FDC, 0x02019FE0, 0x02019FE4};
constexpr u32 kStopNoSongA = 0x02019C4C, kStopNoSongB = 0x0201A0E4;
// ReleaseA/B: the FileBuffer tested for a loaded slot, and the pool record.
constexpr u32 kReleaseBufferA = 0x0201947C, kReleasePoolA = 0x02019484;
constexpr u32 kReleaseBufferB = 0x020194FC, kReleasePoolB = 0x02019504;
constexpr u32 kLoadPool = 0x02019388, kLoadModePool = 0x02019400, kLoadModeWordPool = 0x02019404;

constexpr u32 kPathBuffer = 24, kPlayFrame = 24 + 128; // SndParamBlock, then a 128-byte path
constexpr u32 kFileFrame = 72;                         // a file object
} // namespace

// Reads a whole file into a block of the client's pool; gives the read's result.
#define SND_FILE_LOAD(poolRecordPool, modeExpr)                                                            \
    FEN_CYCLES(5);                                                                                         \
    fen::Push(r, kR4ToR7 | kLr);                                                                           \
    r[fen::SP] -= kFileFrame;                                                                              \
    r[4] = r[0], r[5] = r[1];                                                                              \
    FEN_CALL(FileAccessBegin);                                                                             \
    FEN_CYCLES(1);                                                                                         \
    r[0] = r[fen::SP];                                                                                     \
    FEN_CALL(FileInitVeneer);                                                                              \
    FEN_CYCLES(2);                                                                                         \
    r[0] = r[fen::SP], r[1] = r[5];                                                                        \
    FEN_CALL(FileOpenRetry);                                                                               \
    FEN_CYCLES(1);                                                                                         \
    r[0] = r[fen::SP];                                                                                     \
    FEN_CALL(FileGetLength);                                                                               \
    FEN_CYCLES(6);                                                                                         \
    r[6] = r[0];                                                                                           \
    fen::St32(r, r[4] + client::kBufferSize, r[6]);                                                        \
    r[0] = fen::Ld32(r, fen::Ld32(r, poolRecordPool) + client::kPoolHandle), r[1] = r[6], r[2] = modeExpr; \
    FEN_CALL(HeapAlloc);                                                                                   \
    FEN_CYCLES(4);                                                                                         \
    fen::St32(r, r[4] + client::kBufferData, r[0]);                                                        \
    r[1] = r[0], r[2] = r[6], r[0] = r[fen::SP];                                                           \
    FEN_CALL(FileReadExact);                                                                               \
    r[7] = r[0];                                                                                           \
    FEN_CYCLES(1);                                                                                         \
    r[0] = r[fen::SP];                                                                                     \
    FEN_CALL(FileCloseChecked);                                                                            \
    FEN_CALL(FileAccessEnd);                                                                               \
    FEN_CYCLES(2);                                                                                         \
    r[0] = r[7];                                                                                           \
    r[fen::SP] += kFileFrame;                                                                              \
    FEN_POP_RETURN(kR4ToR7)

// Player A's loader: a block of the client's pool in allocation mode 2.
FEN_FUNC(SndClientFileLoad) { SND_FILE_LOAD(kLoadPool, client::kAllocMode); }

// The loader of player B and the sequence banks: pool record and mode from its pool.
FEN_FUNC(SndClientFileLoadMode) { SND_FILE_LOAD(kLoadModePool, fen::Ld32(r, kLoadModeWordPool)); }
#undef SND_FILE_LOAD

// Closes a loaded slot's player, unregisters its bank and frees its song,
// bank and sample blocks (its caller holds the client's mutex).
#define SND_RELEASE_AB(slot, bufferPool, poolRecordPool)                            \
    FEN_CYCLES(3);                                                                  \
    fen::Push(r, kR4 | kR5 | kLr);                                                  \
    r[0] = fen::Ld32(r, bufferPool);                                                \
    FEN_CALL(FileBufferIsEmpty);                                                    \
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);                                       \
    FEN_CYCLES(3);                                                                  \
    r[4] = fen::Ld32(r, client::kStatePool);                                        \
    r[0] = fen::Ld32(r, r[4] + (slot).handle);                                      \
    FEN_CALL(SndDedicatedClose);                                                    \
    FEN_CYCLES(2);                                                                  \
    r[0] = fen::Ld32(r, r[4] + (slot).bank) & 0xFFFF;                               \
    FEN_CALL(SndInstBankUnregister);                                                \
    FEN_CYCLES(4);                                                                  \
    r[5] = fen::Ld32(r, fen::Ld32(r, poolRecordPool) + client::kPoolHandle);        \
    r[0] = r[5], r[1] = fen::Ld32(r, r[4] + (slot).songFile + client::kBufferData); \
    FEN_CALL_NTH(HeapFree, 1);                                                      \
    FEN_CYCLES(2);                                                                  \
    r[0] = r[5], r[1] = fen::Ld32(r, r[4] + (slot).bankFile + client::kBufferData); \
    FEN_CALL_NTH(HeapFree, 2);                                                      \
    FEN_CYCLES(2);                                                                  \
    r[0] = r[5], r[1] = fen::Ld32(r, r[4] + (slot).samples);                        \
    FEN_CALL_NTH(HeapFree, 3);                                                      \
    FEN_POP_RETURN(kR4 | kR5)

// Releases player A's player, bank and blocks.
FEN_FUNC(SndClientReleaseA) { SND_RELEASE_AB(kSlotA, kReleaseBufferA, kReleasePoolA); }

// Releases player B's player, bank and blocks.
FEN_FUNC(SndClientReleaseB) { SND_RELEASE_AB(kSlotB, kReleaseBufferB, kReleasePoolB); }
#undef SND_RELEASE_AB

// Loads the id's instrument bank, song and samples and plays the song on the
// slot with a fade-in; the other slot gives the id up first, and this slot's
// song is stopped and released first. Ids 0 and above 201 leave it idle.
#define SND_PLAY_AB(slot, pools, StopOther, StopSelf, FileLoad, resetCounts)                              \
    FEN_CYCLES(6);                                                                                        \
    fen::Push(r, kR4ToR8 | kLr);                                                                          \
    r[fen::SP] -= kPlayFrame;                                                                             \
    r[4] = r[0], r[5] = r[1], r[6] = r[2];                                                                \
    r[7] = fen::Ld32(r, (pools).state);                                                                   \
    r[8] = fen::Ld32(r, (pools).mutex);                                                                   \
    r[0] = r[8];                                                                                          \
    FEN_CALL_NTH(PrioMutexLock, 1);                                                                       \
    FEN_CYCLES(3);                                                                                        \
    if (r[4] == fen::Ld16(r, r[7] + (slot).otherId)) {                                                    \
        FEN_CYCLES(1);                                                                                    \
        r[0] = r[8];                                                                                      \
        FEN_CALL_NTH(PrioMutexUnlock, 1);                                                                 \
        FEN_CYCLES(1);                                                                                    \
        r[0] = 0;                                                                                         \
        FEN_CALL(StopOther);                                                                              \
        FEN_CYCLES(1);                                                                                    \
        r[0] = r[8];                                                                                      \
        FEN_CALL_NTH(PrioMutexLock, 2);                                                                   \
    }                                                                                                     \
    FEN_CYCLES(3);                                                                                        \
    if (fen::Ld16(r, r[7] + (slot).id) != fen::Ld32(r, (pools).noSong)) {                                 \
        FEN_CYCLES(1);                                                                                    \
        r[0] = r[8];                                                                                      \
        FEN_CALL_NTH(PrioMutexUnlock, 2);                                                                 \
        FEN_CYCLES(1);                                                                                    \
        r[0] = 0;                                                                                         \
        FEN_CALL(StopSelf);                                                                               \
        FEN_CYCLES(1);                                                                                    \
        r[0] = r[8];                                                                                      \
        FEN_CALL_NTH(PrioMutexLock, 3);                                                                   \
    }                                                                                                     \
    FEN_CYCLES(3);                                                                                        \
    if (r[4] == 0 || r[4] > client::kMaxSongId) {                                                         \
        FEN_CYCLES(4);                                                                                    \
        fen::St32(r, r[7] + (slot).state, client::kIdle);                                                 \
        fen::St16(r, r[7] + (slot).id, fen::Ld32(r, (pools).noSong));                                     \
        r[0] = r[8];                                                                                      \
        FEN_CALL_NTH(PrioMutexUnlock, 3);                                                                 \
        r[fen::SP] += kPlayFrame;                                                                         \
        FEN_POP_RETURN(kR4ToR8);                                                                          \
    }                                                                                                     \
    FEN_CYCLES(8);                                                                                        \
    fen::St32(r, r[7] + (slot).state, client::kLoading);                                                  \
    fen::St16(r, r[7] + (slot).id, r[4]);                                                                 \
    fen::St16(r, r[7] + (slot).volume, r[6]);                                                             \
    resetCounts;                                                                                          \
    /* Entered while C is active (the dispatcher waits for C to be idle first):                           \
       the slot is marked playing without loading anything. */                                            \
    if (fen::Ld32(r, r[7] + client::kCActive) == 0) {                                                     \
        FEN_CYCLES(1);                                                                                    \
        r[0] = r[8];                                                                                      \
        FEN_CALL_NTH(PrioMutexUnlock, 4);                                                                 \
        FEN_CYCLES(3);                                                                                    \
        r[0] = r[fen::SP] + kPathBuffer, r[1] = fen::Ld32(r, (pools).format1), r[2] = r[4];               \
        FEN_CALL_NTH(StrPrintFormat, 1);                                                                  \
        FEN_CYCLES(2);                                                                                    \
        r[0] = fen::Ld32(r, (pools).buffer1), r[1] = r[fen::SP] + kPathBuffer;                            \
        FEN_CALL_NTH(FileLoad, 1);                                                                        \
        FEN_CYCLES(3);                                                                                    \
        r[0] = r[fen::SP] + kPathBuffer, r[1] = fen::Ld32(r, (pools).format2), r[2] = r[4];               \
        FEN_CALL_NTH(StrPrintFormat, 2);                                                                  \
        FEN_CYCLES(2);                                                                                    \
        r[0] = fen::Ld32(r, (pools).buffer2), r[1] = r[fen::SP] + kPathBuffer;                            \
        FEN_CALL_NTH(FileLoad, 2);                                                                        \
        FEN_CYCLES(1);                                                                                    \
        r[0] = r[8];                                                                                      \
        FEN_CALL_NTH(PrioMutexLock, 4);                                                                   \
        FEN_CYCLES(3);                                                                                    \
        r[0] = fen::Ld32(r, r[7] + (slot).bankFile + client::kBufferData), r[1] = 0, r[2] = 0;            \
        FEN_CALL(SndInstBankRegister);                                                                    \
        FEN_CYCLES(3);                                                                                    \
        fen::St32(r, r[7] + (slot).bank, r[0]);                                                           \
        r[0] &= 0xFFFF, r[1] = 0;                                                                         \
        FEN_CALL_NTH(SndInstBankLoad, 1);                                                                 \
        FEN_CYCLES(4);                                                                                    \
        fen::St32(r, r[7] + (slot).samplesSize, r[0]);                                                    \
        r[1] = r[0];                                                                                      \
        r[0] = fen::Ld32(r, fen::Ld32(r, (pools).pool) + client::kPoolHandle), r[2] = client::kAllocMode; \
        FEN_CALL(HeapAlloc);                                                                              \
        FEN_CYCLES(2);                                                                                    \
        fen::St32(r, r[7] + (slot).samples, r[0]);                                                        \
        r[0] = r[8];                                                                                      \
        FEN_CALL_NTH(PrioMutexUnlock, 5);                                                                 \
        FEN_CALL(FileAccessBegin);                                                                        \
        FEN_CALL_NTH(FrameTickWait, 1);                                                                   \
        FEN_CYCLES(3);                                                                                    \
        r[0] = fen::Ld32(r, r[7] + (slot).bank) & 0xFFFF, r[1] = fen::Ld32(r, r[7] + (slot).samples);     \
        FEN_CALL_NTH(SndInstBankLoad, 2);                                                                 \
        do {                                                                                              \
            FEN_CYCLES(2);                                                                                \
            FEN_CALL_NTH(FrameTickWait, 2);                                                               \
            FEN_CALL(SndWorkerBusy);                                                                      \
        } while (r[0] != 0);                                                                              \
        FEN_CALL(FileAccessEnd);                                                                          \
        FEN_CYCLES(1);                                                                                    \
        r[0] = r[8];                                                                                      \
        FEN_CALL_NTH(PrioMutexLock, 5);                                                                   \
        FEN_CYCLES(2);                                                                                    \
        r[0] = fen::Ld32(r, r[7] + (slot).songFile + client::kBufferData);                                \
        FEN_CALL(SndDedicatedOpen);                                                                       \
        FEN_CYCLES(3);                                                                                    \
        fen::St32(r, r[7] + (slot).handle, r[0]);                                                         \
        r[1] = fen::Ld32(r, (pools).handler), r[2] = 0;                                                   \
        FEN_CALL(SndDedicatedSetHandler);                                                                 \
        SND_FRAMES_TO_MS(r[5], r[5], 1);                                                                  \
        FEN_CYCLES(8);                                                                                    \
        fen::St8(r, r[fen::SP] + params_block::kFlags, params_block::kVolumeFlag);                        \
        fen::St32(r, r[fen::SP] + params_block::kVolume, fen::Lsl(r[5], 16) + client::Volume7(r[6]));     \
        r[0] = fen::Ld32(r, r[7] + (slot).handle), r[1] = r[fen::SP], r[2] = 1;                           \
        FEN_CALL(SndDedicatedPlay);                                                                       \
    }                                                                                                     \
    FEN_CYCLES(3);                                                                                        \
    fen::St32(r, r[7] + (slot).state, client::kPlaying);                                                  \
    r[0] = r[8];                                                                                          \
    FEN_CALL_NTH(PrioMutexUnlock, 6);                                                                     \
    r[fen::SP] += kPlayFrame;                                                                             \
    FEN_POP_RETURN(kR4ToR8)

// Stops the slot's song: with 0 frames (or while C is active) at once, waiting
// for its player and releasing the slot; else with a fade that the per-frame
// update finishes. Waits for a load under way first.
#define SND_STOP_AB(slot, noSongPool, Release)                                      \
    FEN_CYCLES(5);                                                                  \
    fen::Push(r, kR4ToR6 | kLr);                                                    \
    r[4] = r[0];                                                                    \
    r[5] = fen::Ld32(r, client::kStatePool);                                        \
    r[6] = fen::Ld32(r, client::kMutexPool);                                        \
    r[0] = r[6];                                                                    \
    FEN_CALL_NTH(PrioMutexLock, 1);                                                 \
    FEN_CYCLES(3);                                                                  \
    if (fen::Ld32(r, r[5] + (slot).state) == client::kIdle) {                       \
        r[0] = r[6];                                                                \
        FEN_CALL_NTH(PrioMutexUnlock, 1);                                           \
        FEN_POP_RETURN(kR4ToR6);                                                    \
    }                                                                               \
    while (fen::Ld32(r, r[5] + (slot).state) == client::kLoading) {                 \
        FEN_CYCLES(3);                                                              \
        r[0] = r[6];                                                                \
        FEN_CALL_NTH(PrioMutexUnlock, 2);                                           \
        FEN_CALL_NTH(FrameTickWait, 1);                                             \
        FEN_CYCLES(1);                                                              \
        r[0] = r[6];                                                                \
        FEN_CALL_NTH(PrioMutexLock, 2);                                             \
    }                                                                               \
    FEN_CYCLES(3);                                                                  \
    if (fen::Ld32(r, r[5] + (slot).state) == client::kPlaying) {                    \
        SND_FRAMES_TO_MS(r[1], r[4], 1);                                            \
        FEN_CYCLES(3);                                                              \
        r[1] &= 0xFFFF;                                                             \
        r[0] = fen::Ld32(r, r[5] + (slot).handle);                                  \
        FEN_CALL(SndDedicatedStop);                                                 \
        FEN_CYCLES(3);                                                              \
        if (r[4] == 0 || fen::Ld32(r, r[5] + client::kCActive) != 0) {              \
            for (;;) {                                                              \
                FEN_CYCLES(3);                                                      \
                r[0] = fen::Ld32(r, r[5] + (slot).handle);                          \
                FEN_CALL(SndDedicatedState);                                        \
                /* A handle the manager does not know has no player to wait for. */ \
                if (static_cast<s32>(r[0]) <= 0) break;                             \
                FEN_CYCLES(1);                                                      \
                r[0] = r[6];                                                        \
                FEN_CALL_NTH(PrioMutexUnlock, 3);                                   \
                FEN_CALL_NTH(FrameTickWait, 2);                                     \
                FEN_CYCLES(1);                                                      \
                r[0] = r[6];                                                        \
                FEN_CALL_NTH(PrioMutexLock, 3);                                     \
            }                                                                       \
            FEN_CALL(Release);                                                      \
            FEN_CYCLES(4);                                                          \
            fen::St32(r, r[5] + (slot).state, client::kIdle);                       \
            fen::St16(r, r[5] + (slot).id, fen::Ld32(r, noSongPool));               \
        }                                                                           \
    }                                                                               \
    FEN_CYCLES(1);                                                                  \
    r[0] = r[6];                                                                    \
    FEN_CALL_NTH(PrioMutexUnlock, 4);                                               \
    FEN_POP_RETURN(kR4ToR6)

// Fades the slot's volume (only its kept volume while C is active).
#define SND_VOLUME_AB(slot)                                                                               \
    FEN_CYCLES(5);                                                                                        \
    fen::Push(r, kR4ToR7 | kLr);                                                                          \
    r[fen::SP] -= 24;                                                                                     \
    r[4] = r[0], r[5] = r[1];                                                                             \
    r[6] = fen::Ld32(r, client::kStatePool);                                                              \
    r[7] = fen::Ld32(r, client::kMutexPool);                                                              \
    r[0] = r[7];                                                                                          \
    FEN_CALL(PrioMutexLock);                                                                              \
    FEN_CYCLES(3);                                                                                        \
    if (fen::Ld32(r, r[6] + (slot).state) != client::kIdle) {                                             \
        FEN_CYCLES(3);                                                                                    \
        if (fen::Ld32(r, r[6] + client::kCActive) == 0) {                                                 \
            SND_FRAMES_TO_MS(r[4], r[4], 1);                                                              \
            FEN_CYCLES(8);                                                                                \
            fen::St8(r, r[fen::SP] + params_block::kFlags, params_block::kVolumeFlag);                    \
            fen::St32(r, r[fen::SP] + params_block::kVolume, fen::Lsl(r[4], 16) + client::Volume7(r[5])); \
            r[0] = fen::Ld32(r, r[6] + (slot).handle), r[1] = r[fen::SP];                                 \
            FEN_CALL(SndDedicatedSetParams);                                                              \
        }                                                                                                 \
        FEN_CYCLES(2);                                                                                    \
        fen::St16(r, r[6] + (slot).volume, r[5]);                                                         \
    }                                                                                                     \
    FEN_CYCLES(1);                                                                                        \
    r[0] = r[7];                                                                                          \
    FEN_CALL(PrioMutexUnlock);                                                                            \
    r[fen::SP] += 24;                                                                                     \
    FEN_POP_RETURN(kR4ToR7)

// Plays a song on player A; its event count and query maximum start at 0.
FEN_FUNC(SndClientPlayA) {
    SND_PLAY_AB(kSlotA, kPlayA, SndClientStopB, SndClientStopA, SndClientFileLoad,
                (fen::St32(r, r[7] + client::kEventsA, 0), fen::St32(r, r[7] + client::kQueryMaxA, 0)));
}

// Stops player A.
FEN_FUNC(SndClientStopA) { SND_STOP_AB(kSlotA, kStopNoSongA, SndClientReleaseA); }

// Fades player A's volume.
FEN_FUNC(SndClientVolumeA) { SND_VOLUME_AB(kSlotA); }

// Plays a song on player B.
FEN_FUNC(SndClientPlayB) {
    SND_PLAY_AB(kSlotB, kPlayB, SndClientStopA, SndClientStopB, SndClientFileLoadMode, (void)0);
}

// Stops player B.
FEN_FUNC(SndClientStopB) { SND_STOP_AB(kSlotB, kStopNoSongB, SndClientReleaseB); }

// Fades player B's volume.
FEN_FUNC(SndClientVolumeB) { SND_VOLUME_AB(kSlotB); }
#undef SND_PLAY_AB
#undef SND_STOP_AB
#undef SND_VOLUME_AB
