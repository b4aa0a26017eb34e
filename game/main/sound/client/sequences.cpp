// Sound sequences: songs played on the manager's pooled players from the two
// resident song banks (groups 0x3F and 1) or from one bank loaded on demand
// with the instrument banks its entry lists; play, volume, pan and stop
// commands, the playing query and the loaded bank's poll and release.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kLoadStatePool = 0x02019760, kGroupNamesPool = 0x02019764, kSongPathPool = 0x02019768,
              kSongBufferPool = 0x02019774, kInstBuffersPool = 0x0201977C, kInstPathPool = 0x02019784,
              kLoadPoolRecordPool = 0x0201978C;
constexpr u32 kReleasePoolRecordPool = 0x02019820;
constexpr u32 kParamFrame = 24;
// SndSeqBankLoad's frame: the entry's list of instrument banks (4 halfwords), then a 256-byte path.
constexpr u32 kListArray = 0, kLoadPath = 8, kLoadFrame = 8 + 256;

// The handle of entry `index` of the group's bank: the resident banks' slots,
// or the loaded bank's for any other group.
inline u32 SlotField(u32 group) {
    return group == client::kResidentGroupA   ? client::kSlot3F
           : group == client::kResidentGroupB ? client::kSlot01
                                              : client::kSeqSlot;
}
inline u32 GroupOf(u32 id) { return fen::Lsr(id, 8) & 0xFF; }
} // namespace

// Releases the loaded bank once its song has ended.
FEN_FUNC(SndSeqBankPoll) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, client::kStatePool);
    r[5] = fen::Ld32(r, client::kMutexPool);
    r[0] = r[5];
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + client::kSeqState) == client::kPlaying) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4] + client::kSeqHandle), r[1] = 0;
        FEN_CALL(SndPlayStateByHandle);
        if (r[0] == 0) {
            FEN_CALL(SndSeqBankRelease);
            FEN_CYCLES(4);
            fen::St16(r, r[4] + client::kSeqRequested, client::kNoSequence);
            fen::St32(r, r[4] + client::kSeqState, client::kIdle);
        }
    }
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(kR4 | kR5);
}

// Loads the song bank of a non-resident id and the instrument banks its entry
// lists (the caller holds the client's mutex): 1 ready, 0 not.
FEN_FUNC(SndSeqBankLoad) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kLoadFrame;
    r[4] = r[0];
    FEN_CALL(SndSeqIdIsResident);
    FEN_CYCLES(3);
    if (r[0] == 1 || (r[4] & 0xFF) == 0) {
        r[0] = 0;
        r[fen::SP] += kLoadFrame;
        FEN_POP_RETURN(kR4ToR8);
    }
    FEN_CYCLES(3);
    r[5] = fen::Ld32(r, kLoadStatePool);
    r[6] = fen::Ld32(r, client::kMutexPool);
    if (fen::Ld16(r, r[5] + client::kSeqLoaded) == r[4]) {
        r[0] = 1;
        r[fen::SP] += kLoadFrame;
        FEN_POP_RETURN(kR4ToR8);
    }
    if (fen::Ld16(r, r[5] + client::kSeqLoaded) != client::kNoSequence) FEN_CALL(SndSeqBankRelease);
    FEN_CYCLES(8);
    fen::St32(r, r[5] + client::kSeqState, client::kLoading);
    fen::St16(r, r[5] + client::kSeqLoaded, r[4]);
    fen::St32(r, r[5] + client::kSeqInstCount, 0);
    r[0] = r[fen::SP] + kLoadPath;
    r[1] = fen::Ld32(r, kSongPathPool);
    r[2] = fen::Ld32(r, fen::Ld32(r, kGroupNamesPool) + 4 * GroupOf(r[4]));
    FEN_CALL_NTH(StrPrintFormat, 1);
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL_NTH(PrioMutexUnlock, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kSongBufferPool), r[1] = r[fen::SP] + kLoadPath;
    FEN_CALL_NTH(SndClientFileLoadMode, 1);
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL_NTH(PrioMutexLock, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[5] + client::kSeqBankFile + client::kBufferData);
    FEN_CALL(SndBankRegister);
    FEN_CYCLES(6);
    fen::St32(r, r[5] + client::kSeqSlot, r[0]);
    r[0] = fen::Lsl(r[4] & 0xFF, 16) + r[0];
    fen::St32(r, r[5] + client::kSeqHandle, r[0]);
    r[1] = r[fen::SP] + kListArray, r[2] = client::kMaxSeqInstBanks;
    FEN_CALL(SndBankEntryList);
    r[7] = r[0];
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[7]); r[8]++) {
        FEN_CYCLES(5);
        r[0] = r[fen::SP] + kLoadPath;
        r[1] = fen::Ld32(r, kInstPathPool);
        r[2] = fen::Ld8(r, r[fen::SP] + kListArray + 2 * r[8]);
        FEN_CALL_NTH(StrPrintFormat, 2);
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL_NTH(PrioMutexUnlock, 2);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kInstBuffersPool) + 8 * r[8], r[1] = r[fen::SP] + kLoadPath;
        FEN_CALL_NTH(SndClientFileLoadMode, 2);
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL_NTH(PrioMutexLock, 2);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, fen::Ld32(r, kInstBuffersPool) + 8 * r[8] + client::kBufferData), r[1] = 0, r[2] = 0;
        FEN_CALL(SndInstBankRegister);
        FEN_CYCLES(2);
        fen::St32(r, r[5] + client::kSeqInstBanks + 4 * r[8], r[0]);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[7]) < 0) r[7] = 0;
    fen::St32(r, r[5] + client::kSeqInstCount, r[7]);
    if (r[7] != 0) {
        r[0] = 1;
        r[fen::SP] += kLoadFrame;
        FEN_POP_RETURN(kR4ToR8);
    }
    FEN_CYCLES(3);
    fen::St16(r, r[5] + client::kSeqLoaded, client::kNoSequence);
    r[0] = fen::Ld32(r, r[5] + client::kSeqSlot) & 0xFFFF;
    FEN_CALL(SndBankUnregister);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kLoadPoolRecordPool) + client::kPoolHandle);
    r[1] = fen::Ld32(r, r[5] + client::kSeqBankFile + client::kBufferData);
    FEN_CALL(HeapFree);
    FEN_CYCLES(1);
    r[0] = 0;
    r[fen::SP] += kLoadFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// Releases the loaded bank and its instrument banks (the caller holds the
// client's mutex and has stopped the song).
FEN_FUNC(SndSeqBankRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = fen::Ld32(r, client::kStatePool);
    r[5] = fen::Ld32(r, r[4] + client::kSeqInstCount);
    if (static_cast<s32>(r[5]) <= 0) FEN_POP_RETURN(kR4ToR7);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + client::kSeqInstCount, 0);
    r[7] = fen::Ld32(r, fen::Ld32(r, kReleasePoolRecordPool) + client::kPoolHandle);
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[5]); r[6]++) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + client::kSeqInstBanks + 4 * r[6]) & 0xFFFF;
        FEN_CALL(SndInstBankUnregister);
        FEN_CYCLES(3);
        r[0] = r[7], r[1] = fen::Ld32(r, r[4] + client::kSeqInstFiles + 8 * r[6] + client::kBufferData);
        FEN_CALL_NTH(HeapFree, 1);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + client::kSeqSlot) & 0xFFFF;
    FEN_CALL(SndBankUnregister);
    FEN_CYCLES(3);
    r[0] = r[7], r[1] = fen::Ld32(r, r[4] + client::kSeqBankFile + client::kBufferData);
    FEN_CALL_NTH(HeapFree, 2);
    FEN_CYCLES(2);
    fen::St16(r, r[4] + client::kSeqLoaded, client::kNoSequence);
    FEN_POP_RETURN(kR4ToR7);
}

// Whether a sequence plays: never for group 0x3F, by the player state for
// group 1, by the requested id for the loaded bank.
FEN_FUNC(SndSeqIsPlaying) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, client::kStatePool);
    r[6] = fen::Ld32(r, client::kMutexPool);
    r[0] = r[6];
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(4);
    r[7] = 0;
    if ((r[4] & 0xFF) != 0 && GroupOf(r[4]) != client::kResidentGroupA) {
        if (GroupOf(r[4]) == client::kResidentGroupB) {
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, r[5] + client::kSlot01), r[1] = r[4] & 0xFF;
            FEN_CALL(SndPlayStateByHandle);
            r[7] = static_cast<s32>(r[0]) > 0 ? 1 : 0;
        } else {
            FEN_CYCLES(2);
            r[7] = fen::Ld16(r, r[5] + client::kSeqRequested) == r[4] ? 1 : 0;
        }
    }
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(PrioMutexUnlock);
    r[0] = r[7];
    FEN_POP_RETURN(kR4ToR7);
}

// Plays a sequence with the parameter block on the stack (r[4] id, r[5] the
// state block, r[6] the mutex): on a resident bank at once, else after
// stopping the loaded bank's song and loading the id's bank.
#define SND_SEQ_PLAY()                                                                    \
    FEN_CYCLES(3);                                                                        \
    if ((r[4] & 0xFF) != 0) {                                                             \
        r[0] = GroupOf(r[4]);                                                             \
        if (r[0] == client::kResidentGroupA || r[0] == client::kResidentGroupB) {         \
            FEN_CYCLES(6);                                                                \
            r[1] = r[0] == client::kResidentGroupA ? client::kSlot3F : client::kSlot01;   \
            r[0] = fen::Lsl(r[4] & 0xFF, 16) + fen::Ld32(r, r[5] + r[1]);                 \
            fen::St32(r, r[5] + r[1] + 8, r[0]);                                          \
            r[1] = 0, r[2] = r[fen::SP];                                                  \
            FEN_CALL_NTH(SndSongPlay, 1);                                                 \
        } else {                                                                          \
            FEN_CYCLES(8);                                                                \
            r[7] = fen::Ld32(r, r[5] + client::kSeqState);                                \
            r[8] = fen::Ld16(r, r[5] + client::kSeqRequested);                            \
            fen::St32(r, r[5] + client::kSeqState, client::kLoading);                     \
            fen::St16(r, r[5] + client::kSeqRequested, r[4]);                             \
            if (r[7] != client::kIdle && r[8] != client::kNoSequence) {                   \
                FEN_CYCLES(3);                                                            \
                r[0] = fen::Ld32(r, r[5] + client::kSeqHandle), r[1] = 0, r[2] = 0;       \
                FEN_CALL(SndSongStop);                                                    \
                for (;;) {                                                                \
                    FEN_CYCLES(3);                                                        \
                    r[0] = fen::Ld32(r, r[5] + client::kSeqHandle), r[1] = 0;             \
                    FEN_CALL(SndPlayStateByHandle);                                       \
                    if (static_cast<s32>(r[0]) <= 0) break;                               \
                    FEN_CYCLES(1);                                                        \
                    r[0] = r[6];                                                          \
                    FEN_CALL_NTH(PrioMutexUnlock, 2);                                     \
                    FEN_CALL(FrameTickWait);                                              \
                    FEN_CYCLES(1);                                                        \
                    r[0] = r[6];                                                          \
                    FEN_CALL_NTH(PrioMutexLock, 2);                                       \
                }                                                                         \
            }                                                                             \
            FEN_CYCLES(1);                                                                \
            r[0] = r[4];                                                                  \
            FEN_CALL(SndSeqBankLoad);                                                     \
            FEN_CYCLES(4);                                                                \
            if (r[0] == 0) {                                                              \
                fen::St32(r, r[5] + client::kSeqState, client::kIdle);                    \
                fen::St16(r, r[5] + client::kSeqRequested, client::kNoSequence);          \
            } else {                                                                      \
                FEN_CYCLES(6);                                                            \
                fen::St32(r, r[5] + client::kSeqState, client::kPlaying);                 \
                r[0] = fen::Lsl(r[4] & 0xFF, 16) + fen::Ld32(r, r[5] + client::kSeqSlot); \
                fen::St32(r, r[5] + client::kSeqHandle, r[0]);                            \
                r[1] = 0, r[2] = r[fen::SP];                                              \
                FEN_CALL_NTH(SndSongPlay, 2);                                             \
            }                                                                             \
        }                                                                                 \
    }                                                                                     \
    FEN_CYCLES(1);                                                                        \
    r[0] = r[6];                                                                          \
    FEN_CALL_NTH(PrioMutexUnlock, 1);                                                     \
    r[fen::SP] += kParamFrame;                                                            \
    FEN_POP_RETURN(kR4ToR9)

// Plays a sequence with its volume set at once.
FEN_FUNC(SndSeqPlay) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kParamFrame;
    r[4] = r[0], r[9] = r[1];
    r[5] = fen::Ld32(r, client::kStatePool);
    r[6] = fen::Ld32(r, client::kMutexPool);
    r[0] = r[6];
    FEN_CALL_NTH(PrioMutexLock, 1);
    FEN_CYCLES(4);
    fen::St8(r, r[fen::SP] + params_block::kFlags, params_block::kVolumeFlag);
    fen::St32(r, r[fen::SP] + params_block::kVolume, client::Volume7(r[9]));
    SND_SEQ_PLAY();
}

// Plays a sequence with a volume fade-in and a pan.
FEN_FUNC(SndSeqPlayEx) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kParamFrame;
    r[4] = r[0], r[7] = r[1], r[8] = r[2], r[9] = r[3];
    r[5] = fen::Ld32(r, client::kStatePool);
    r[6] = fen::Ld32(r, client::kMutexPool);
    r[0] = r[6];
    FEN_CALL_NTH(PrioMutexLock, 1);
    SND_FRAMES_TO_MS(r[7], r[7], 1);
    FEN_CYCLES(8);
    fen::St8(r, r[fen::SP] + params_block::kFlags, params_block::kVolumeFlag | params_block::kPanFlag);
    fen::St32(r, r[fen::SP] + params_block::kVolume, fen::Lsl(r[7], 16) + client::Volume7(r[8]));
    fen::St32(r, r[fen::SP] + params_block::kPan, client::Pan7(r[9]));
    SND_SEQ_PLAY();
}
#undef SND_SEQ_PLAY

// Applies a parameter block on the stack to the id's pooled songs (r[4] id,
// r[5] the state block, r[6] the mutex).
#define SND_SEQ_SET_PARAMS()                                                              \
    FEN_CYCLES(3);                                                                        \
    if ((r[4] & 0xFF) != 0) {                                                             \
        FEN_CYCLES(5);                                                                    \
        r[0] = fen::Lsl(r[4] & 0xFF, 16) + fen::Ld32(r, r[5] + SlotField(GroupOf(r[4]))); \
        r[1] = 0, r[2] = r[fen::SP];                                                      \
        FEN_CALL(SndSongSetParams);                                                       \
    }                                                                                     \
    FEN_CYCLES(1);                                                                        \
    r[0] = r[6];                                                                          \
    FEN_CALL(PrioMutexUnlock);                                                            \
    r[fen::SP] += kParamFrame;                                                            \
    FEN_POP_RETURN(kR4ToR8)

// The common entry of volume and pan: the id in r[4], the fade in ms in r[7],
// the volume or pan in r[8].
#define SND_SEQ_ENTER()                      \
    FEN_CYCLES(5);                           \
    fen::Push(r, kR4ToR8 | kLr);             \
    r[fen::SP] -= kParamFrame;               \
    r[4] = r[0], r[7] = r[1], r[8] = r[2];   \
    r[5] = fen::Ld32(r, client::kStatePool); \
    r[6] = fen::Ld32(r, client::kMutexPool); \
    r[0] = r[6];                             \
    FEN_CALL(PrioMutexLock);                 \
    SND_FRAMES_TO_MS(r[7], r[7], 1)

// Fades the volume of the id's pooled songs.
FEN_FUNC(SndSeqVolume) {
    SND_SEQ_ENTER();
    FEN_CYCLES(6);
    fen::St8(r, r[fen::SP] + params_block::kFlags, params_block::kVolumeFlag);
    fen::St32(r, r[fen::SP] + params_block::kVolume, fen::Lsl(r[7], 16) + client::Volume7(r[8]));
    SND_SEQ_SET_PARAMS();
}

// Moves the pan of the id's pooled songs.
FEN_FUNC(SndSeqPan) {
    SND_SEQ_ENTER();
    FEN_CYCLES(6);
    fen::St8(r, r[fen::SP] + params_block::kFlags, params_block::kPanFlag);
    fen::St32(r, r[fen::SP] + params_block::kPan, fen::Lsl(r[7], 16) + client::Pan7(r[8]));
    SND_SEQ_SET_PARAMS();
}
#undef SND_SEQ_ENTER
#undef SND_SEQ_SET_PARAMS

// Stops the id's pooled songs with a fade; 0x3F00 stops every pooled song at once.
FEN_FUNC(SndSeqStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[6] = fen::Ld32(r, client::kMutexPool);
    r[0] = r[6];
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(3);
    if (r[4] == client::kNoSequence) {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL(SndSongStopAll);
    } else if ((r[4] & 0xFF) != 0) {
        SND_FRAMES_TO_MS(r[5], r[5], 1);
        FEN_CYCLES(6);
        r[0] = fen::Lsl(r[4] & 0xFF, 16) + fen::Ld32(r, fen::Ld32(r, client::kStatePool) + SlotField(GroupOf(r[4])));
        r[1] = 0, r[2] = r[5] & 0xFFFF;
        FEN_CALL(SndSongStop);
    }
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(kR4ToR6);
}

// 1 when the id belongs to a resident group (0x3F or 1); takes no lock.
FEN_FUNC(SndSeqIdIsResident) {
    FEN_CYCLES(5);
    r[1] = GroupOf(r[0]);
    r[0] = r[1] == client::kResidentGroupA || r[1] == client::kResidentGroupB ? 1 : 0;
    FEN_RETURN_LR();
}
