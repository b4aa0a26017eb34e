// The sound client's three tasks: the update task that advances the players
// every frame, the router that serves sequence requests for resident ids at
// once and forwards the rest, and the dispatcher that carries out everything
// else, waiting where a player has to fall silent first. Both give each slot
// back when its request is done.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kUpdateRouterTaskPool = 0x02018624, kUpdateDispatchTaskPool = 0x02018628;
constexpr u32 kRouterDispatchQueuePool = 0x020187F0, kRouterQueuePool = 0x020187F4, kRouterMutexPool = 0x020187FC,
              kRouterSlotsPool = 0x02018800;
constexpr u32 kDispatchQueuePool = 0x02018A64, kDispatchIdleCPool = 0x02018A68, kDispatchNoSongPool = 0x02018A6C,
              kDispatchMutexPool = 0x02018A70, kDispatchSlotsPool = 0x02018A74;
constexpr u32 kWait = 1;
constexpr u32 kDropped = 1, kLastPlayerKind = 12, kSeqPlay = 13, kSeqPlayEx = 14, kSeqStop = 15, kSeqVolume = 16,
              kSeqPan = 17, kLastKind = 17;
} // namespace

// Gives a request's slot back to the pool: kind 0 under the mutex, then the
// mutex released with one free-slot token.
#define SND_GIVE_BACK(mutexPool, slotsPool, nth)                    \
    FEN_CYCLES(2);                                                  \
    r[0] = fen::Ld32(r, mutexPool);                                 \
    FEN_CALL_NTH(PrioMutexLock, nth);                               \
    FEN_CYCLES(4);                                                  \
    fen::St32(r, r[4] + request::kKind, 0);                         \
    r[0] = fen::Ld32(r, mutexPool), r[1] = fen::Ld32(r, slotsPool); \
    FEN_CALL_NTH(PrioMutexUnlockPost, nth)

// Updates the players, starts the router and the dispatcher, then updates
// the players after every frame tick.
FEN_FUNC(SndUpdateThread) {
    FEN_CYCLES(2);
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL_NTH(SndClientUpdate, 1);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kUpdateRouterTaskPool);
    FEN_CALL_NTH(TaskStart, 1);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kUpdateDispatchTaskPool);
    FEN_CALL_NTH(TaskStart, 2);
    for (;;) {
        FEN_CYCLES(2);
        FEN_CALL(FrameTickWait);
        FEN_CALL_NTH(SndClientUpdate, 2);
    }
}

// Takes every request first: sequence requests for resident ids are carried
// out here, the rest go on to the dispatcher.
FEN_FUNC(SndRouterThread) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    for (;;) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kRouterQueuePool), r[1] = r[fen::SP], r[2] = kWait;
        FEN_CALL(MsgQueueReceive);
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[fen::SP]);
        r[5] = fen::Ld32(r, r[4] + request::kKind);
        if (r[5] == kDropped) continue; // its slot is not given back
        bool forward = false;
        if (r[5] != 0 && r[5] <= kLastKind) {
            if (r[5] <= kLastPlayerKind) {
                forward = true;
            } else {
                FEN_CYCLES(3);
                if (r[5] == kSeqStop && fen::Ld16(r, r[4] + request::kId) == client::kNoSequence) {
                    forward = true;
                } else {
                    r[0] = fen::Ld16(r, r[4] + request::kId);
                    FEN_CALL(SndSeqIdIsResident);
                    forward = r[0] == 0;
                }
            }
        }
        if (forward) {
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, kRouterDispatchQueuePool), r[1] = r[4], r[2] = kWait;
            FEN_CALL(MsgQueueSend);
            continue;
        }
        FEN_CYCLES(6);
        r[0] = fen::Ld16(r, r[4] + request::kId);
        switch (r[5]) {
        case kSeqPlay:
            r[1] = fen::Ld16(r, r[4] + request::kFadeOrVolume);
            FEN_CALL(SndSeqPlay);
            break;
        case kSeqPlayEx:
            r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            r[2] = fen::Ld16(r, r[4] + request::kFadeOrVolume);
            r[3] = fen::LdS16(r, r[4] + request::kPan);
            FEN_CALL(SndSeqPlayEx);
            break;
        case kSeqStop:
            r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            FEN_CALL(SndSeqStop);
            break;
        case kSeqVolume:
            r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            r[2] = fen::Ld16(r, r[4] + request::kFadeOrVolume);
            FEN_CALL(SndSeqVolume);
            break;
        case kSeqPan:
            r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            r[2] = fen::LdS16(r, r[4] + request::kPan);
            FEN_CALL(SndSeqPan);
            break;
        default: break; // kind 0 and kinds above 17: only the slot goes back
        }
        SND_GIVE_BACK(kRouterMutexPool, kRouterSlotsPool, 1);
    }
}

// Waits frame by frame until a player's id is its idle id.
#define SND_WAIT_IDLE(ClientId, idNth, idlePool, nth) \
    for (;;) {                                        \
        FEN_CYCLES(3);                                \
        FEN_CALL_NTH(ClientId, idNth);                \
        if (r[0] == fen::Ld32(r, idlePool)) break;    \
        FEN_CALL_NTH(FrameTickWait, nth);             \
    }

// Carries out request kinds 2 to 17 one at a time, in the order received.
FEN_FUNC(SndDispatchThread) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    for (;;) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kDispatchQueuePool), r[1] = r[fen::SP], r[2] = kWait;
        FEN_CALL(MsgQueueReceive);
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[fen::SP]);
        r[5] = fen::Ld32(r, r[4] + request::kKind);
        switch (r[5]) {
        case 2: FEN_CALL(SndClientStopAll); break;
        case 3:
        case 4:
            SND_WAIT_IDLE(SndClientIdC, 1, kDispatchIdleCPool, 2);
            if (r[5] == 4) SND_WAIT_IDLE(SndClientIdA, 1, kDispatchNoSongPool, 3);
            FEN_CYCLES(4);
            r[0] = fen::Ld16(r, r[4] + request::kId), r[1] = fen::Ld16(r, r[4] + request::kFadeOrVolume),
            r[2] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            FEN_CALL(SndClientPlayA);
            break;
        case 5:
            r[0] = fen::Ld16(r, r[4] + request::kFadeOrVolume);
            FEN_CALL(SndClientStopA);
            break;
        case 6:
            r[0] = fen::Ld16(r, r[4] + request::kFadeOrVolume), r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            FEN_CALL(SndClientVolumeA);
            break;
        case 7:
        case 8:
            SND_WAIT_IDLE(SndClientIdC, 2, kDispatchIdleCPool, 4);
            if (r[5] == 8) SND_WAIT_IDLE(SndClientIdB, 1, kDispatchNoSongPool, 5);
            FEN_CYCLES(4);
            r[0] = fen::Ld16(r, r[4] + request::kId), r[1] = fen::Ld16(r, r[4] + request::kFadeOrVolume),
            r[2] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            FEN_CALL(SndClientPlayB);
            break;
        case 9:
            r[0] = fen::Ld16(r, r[4] + request::kFadeOrVolume);
            FEN_CALL(SndClientStopB);
            break;
        case 10:
            r[0] = fen::Ld16(r, r[4] + request::kFadeOrVolume), r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            FEN_CALL(SndClientVolumeB);
            break;
        case 11:
            r[0] = fen::Ld16(r, r[4] + request::kId), r[1] = fen::Ld16(r, r[4] + request::kFadeOrVolume),
            r[2] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            FEN_CALL(SndClientPlayC);
            break;
        case 12:
            r[0] = fen::Ld16(r, r[4] + request::kFadeOrVolume);
            FEN_CALL(SndClientStopC);
            break;
        case kSeqPlay:
            r[0] = fen::Ld16(r, r[4] + request::kId), r[1] = fen::Ld16(r, r[4] + request::kFadeOrVolume);
            FEN_CALL(SndSeqPlay);
            break;
        case kSeqPlayEx:
            r[0] = fen::Ld16(r, r[4] + request::kId), r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade),
            r[2] = fen::Ld16(r, r[4] + request::kFadeOrVolume), r[3] = fen::LdS16(r, r[4] + request::kPan);
            FEN_CALL(SndSeqPlayEx);
            break;
        case kSeqStop:
            r[0] = fen::Ld16(r, r[4] + request::kId), r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade);
            FEN_CALL(SndSeqStop);
            break;
        case kSeqVolume:
            r[0] = fen::Ld16(r, r[4] + request::kId), r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade),
            r[2] = fen::Ld16(r, r[4] + request::kFadeOrVolume);
            FEN_CALL(SndSeqVolume);
            break;
        case kSeqPan:
            r[0] = fen::Ld16(r, r[4] + request::kId), r[1] = fen::Ld16(r, r[4] + request::kVolumeOrFade),
            r[2] = fen::LdS16(r, r[4] + request::kPan);
            FEN_CALL(SndSeqPan);
            break;
        default: break; // kinds 0, 1 and above 17: only the slot goes back
        }
        // Starts are spaced a frame apart.
        if (r[5] == 3 || r[5] == 4 || r[5] == 7 || r[5] == 8 || r[5] == 11 || r[5] == kSeqPlay || r[5] == kSeqPlayEx)
            FEN_CALL_NTH(FrameTickWait, 1);
        SND_GIVE_BACK(kDispatchMutexPool, kDispatchSlotsPool, 1);
    }
}
#undef SND_WAIT_IDLE
#undef SND_GIVE_BACK
