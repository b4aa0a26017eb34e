// The sound client's state block: the per-frame update that releases players
// whose song has ended and resumes A and B after C, the id queries, player
// A's event and maximum queries, and the suspend, resume and shutdown entries.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kUpdateNoSongPool = 0x02019058, kUpdateIdleCPool = 0x02019060;
constexpr u32 kShutdownDonePool = 0x02019294, kSuspendCommandPool = 0x020192CC, kResumeCommandPool = 0x02019300,
              kBlockGetPool = 0x02019310;
constexpr u32 kResumeFadeWord = client::kResumeFadeMs << 16;
constexpr u32 kQueryMinTrackCounter = 10;
constexpr u32 kParamFrame = 24; // a SndParamBlock on the stack
} // namespace

// After C has ended, restarts a held slot where it was, fading in to its kept volume.
#define SND_RESUME_AFTER_C(state, handle, volume, nth)                               \
    if (fen::Ld32(r, r[4] + (state)) == client::kPlaying) {                          \
        FEN_CYCLES(8);                                                               \
        r[fen::SP] -= kParamFrame;                                                   \
        fen::St8(r, r[fen::SP] + params_block::kFlags, params_block::kVolumeFlag);   \
        fen::St32(r, r[fen::SP] + params_block::kVolume,                             \
                  kResumeFadeWord + client::Volume7(fen::Ld16(r, r[4] + (volume)))); \
        r[0] = fen::Ld32(r, r[4] + (handle)), r[1] = r[fen::SP], r[2] = 0;           \
        FEN_CALL_NTH(SndDedicatedPlay, nth);                                         \
        FEN_CYCLES(1);                                                               \
        r[fen::SP] += kParamFrame;                                                   \
    }

// Once a frame: releases A or B when their song is over; while C is active,
// releases C when it has ended and resumes A and B.
FEN_FUNC(SndClientUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, client::kStatePool);
    r[5] = fen::Ld32(r, client::kMutexPool);
    r[0] = r[5];
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + client::kCActive);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + client::kStateA) == client::kPlaying) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[4] + client::kHandleA);
            FEN_CALL_NTH(SndDedicatedState, 1);
            if (r[0] == 0) {
                FEN_CALL(SndClientReleaseA);
                FEN_CYCLES(4);
                fen::St32(r, r[4] + client::kStateA, client::kIdle);
                fen::St16(r, r[4] + client::kIdA, fen::Ld32(r, kUpdateNoSongPool));
            }
        }
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + client::kStateB) == client::kPlaying) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[4] + client::kHandleB);
            FEN_CALL_NTH(SndDedicatedState, 2);
            if (r[0] == 0) {
                FEN_CALL(SndClientReleaseB);
                FEN_CYCLES(4);
                fen::St32(r, r[4] + client::kStateB, client::kIdle);
                fen::St16(r, r[4] + client::kIdB, fen::Ld32(r, kUpdateNoSongPool));
            }
        }
    } else if (r[0] == 1 && fen::Ld32(r, r[4] + client::kStateC) == client::kPlaying) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4] + client::kHandleC);
        FEN_CALL_NTH(SndDedicatedState, 3);
        if (r[0] == 0) {
            FEN_CALL(SndClientReleaseC);
            FEN_CYCLES(4);
            fen::St32(r, r[4] + client::kStateC, client::kIdle);
            fen::St16(r, r[4] + client::kIdC, fen::Ld32(r, kUpdateIdleCPool));
            SND_RESUME_AFTER_C(client::kStateA, client::kHandleA, client::kVolumeA, 1);
            SND_RESUME_AFTER_C(client::kStateB, client::kHandleB, client::kVolumeB, 2);
            FEN_CYCLES(1);
            fen::St32(r, r[4] + client::kCActive, 0);
        }
    }
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(kR4 | kR5);
}
#undef SND_RESUME_AFTER_C

// Once only: takes the client's mutex for good and shuts the manager down.
FEN_FUNC(SndClientShutdown) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kShutdownDonePool);
    if (fen::Ld8(r, r[4]) != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, client::kMutexPool);
    FEN_CALL(PrioMutexLock);
    FEN_CALL(SndMgrShutdown);
    FEN_CYCLES(2);
    fen::St8(r, r[4], 1);
    FEN_POP_RETURN(kR4);
}

// Pauses the manager and posts ARM7 command 27.
FEN_FUNC(SndClientSuspend) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | kLr);
    r[0] = fen::Ld32(r, client::kMutexPool);
    FEN_CALL(PrioMutexLock);
    FEN_CALL(SndMgrPause);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kSuspendCommandPool), r[1] = 0;
    FEN_CALL(SysArm7Cmd27);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, client::kMutexPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(1u << 3);
}

// Posts ARM7 command 26 and resumes the manager at once.
FEN_FUNC(SndClientResume) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | kLr);
    r[0] = fen::Ld32(r, client::kMutexPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kResumeCommandPool), r[1] = 0;
    FEN_CALL(SysArm7Cmd26);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(SndMgrResume);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, client::kMutexPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(1u << 3);
}

// The word at +4 of the record of the pool (a graphics load's data address).
FEN_FUNC(SndClientBlockGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kBlockGetPool) + 4);
    FEN_RETURN_LR();
}

// A slot's id, read under the client's mutex.
#define SND_CLIENT_ID(field)                                         \
    FEN_CYCLES(3);                                                   \
    fen::Push(r, kR4 | kLr);                                         \
    r[0] = fen::Ld32(r, client::kMutexPool);                         \
    FEN_CALL(PrioMutexLock);                                         \
    FEN_CYCLES(3);                                                   \
    r[4] = fen::Ld16(r, fen::Ld32(r, client::kStatePool) + (field)); \
    r[0] = fen::Ld32(r, client::kMutexPool);                         \
    FEN_CALL(PrioMutexUnlock);                                       \
    r[0] = r[4];                                                     \
    FEN_POP_RETURN(kR4)

// Player A's id (the no-song id while idle).
FEN_FUNC(SndClientIdA) { SND_CLIENT_ID(client::kIdA); }

// 1 when player A's smallest track counter reached a new maximum.
FEN_FUNC(SndClientQueryMaxA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, client::kStatePool);
    r[0] = fen::Ld32(r, client::kMutexPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(3);
    r[5] = 0;
    if (fen::Ld32(r, r[4] + client::kStateA) == client::kPlaying) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + client::kHandleA), r[1] = kQueryMinTrackCounter, r[2] = r[fen::SP];
        FEN_CALL(SndPlayerQuery);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[fen::SP]);
        if (static_cast<s32>(r[0]) > static_cast<s32>(fen::Ld32(r, r[4] + client::kQueryMaxA))) {
            fen::St32(r, r[4] + client::kQueryMaxA, r[0]);
            r[5] = 1;
        }
    }
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, client::kMutexPool);
    FEN_CALL(PrioMutexUnlock);
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when player A is idle or one of its events was taken, else 0.
FEN_FUNC(SndClientEventTakeA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, client::kStatePool);
    r[0] = fen::Ld32(r, client::kMutexPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(5);
    r[5] = 1;
    if (fen::Ld32(r, r[4] + client::kStateA) != client::kIdle) {
        r[0] = fen::Ld32(r, r[4] + client::kEventsA);
        if (static_cast<s32>(r[0]) > 0) {
            fen::St32(r, r[4] + client::kEventsA, r[0] - 1);
        } else {
            r[5] = 0;
        }
    }
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, client::kMutexPool);
    FEN_CALL(PrioMutexUnlock);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Player B's id (the no-song id while idle).
FEN_FUNC(SndClientIdB) { SND_CLIENT_ID(client::kIdB); }

// Player C's id (C's idle id while idle).
FEN_FUNC(SndClientIdC) { SND_CLIENT_ID(client::kIdC); }
#undef SND_CLIENT_ID
