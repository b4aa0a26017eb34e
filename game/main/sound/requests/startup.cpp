// Bringing the sound client up once from the main loop: the sound manager
// with its resident banks and sample file, the request layer's lock, queues,
// semaphore, pool and tasks, and the record of what the players were asked.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kInitNoSongPool = 0x02017D74, kInitStatePool = 0x02017D78, kInitReadyPool = 0x02017D7C;
constexpr u32 kThreadsMutexPool = 0x020185CC, kThreadsRouterQueuePool = 0x020185D0,
              kThreadsDispatchQueuePool = 0x020185D4, kThreadsSlotsPool = 0x020185D8,
              kThreadsPoolBasePool = 0x020185DC, kThreadsTaskBlockPool = 0x020185E0,
              kThreadsAllocKindPool = 0x020185E4;
// The three tasks and their descriptors, in the order they are created.
constexpr u32 kTaskPools[3][2] = {{0x020185EC, 0x020185E8}, {0x020185F0, 0x020185F4}, {0x020185F8, 0x020185FC}};
constexpr u32 kSetupMutexPool = 0x02018E44, kSetupArm7WordPool = 0x02018E48, kSetupPoolRecordPool = 0x02018E4C,
              kSetupStatePool = 0x02018E54, kSetupNoSongPool = 0x02018E74, kSetupLastBufferPool = 0x02018E98,
              kSetupBufferRowPool = 0x02018E9C, kSetupSampleFilePool = 0x02018EA0;
// The resident banks: instrument bank of group 0x3F, its song bank, then group 1's.
constexpr u32 kInstBank3FPathPool = 0x02018E50, kSongBank3FPathPool = 0x02018E5C, kInstBank01PathPool = 0x02018E64,
              kSongBank01PathPool = 0x02018E6C;
constexpr u32 kFirstBufferPool = 0x02018E78, kBufferRow = 4, kBufferSize = 8;
constexpr u32 kQueueEntries = 17, kSlotTokens = 16, kRequestCeiling = 8, kClientCeiling = 4;
constexpr u32 kHeapBytes = 0x10000, kHeapKind = 2, kPoolBytes = 0x3C000, kPoolSetting = 20, kPoolKind = 2;
constexpr u32 kSoundThreadPriority = 4, kLastChannel = 15;
// SndTaskBlock: the ready byte, and each task's stack address and size.
constexpr u32 kTaskReady = 1, kStackA = 8, kStackSizeA = 12, kStackB = 28, kStackSizeB = 32, kStackC = 48,
              kStackSizeC = 52;
// SndClientSetup's frame: the parameter block, then the two FileBuffers of the bank loads.
constexpr u32 kSetupParams = 0, kSetupInstBuffer = 64, kSetupSongBuffer = 72, kSetupFrame = 80;
// The client's pool record: the manager's heap block, the pool handle.
constexpr u32 kPoolRecordBlock = 0, kPoolRecordHandle = 4;
constexpr u32 kMutexCeiling = 32;
} // namespace

// The whole start-up, called once by the main loop: threads, then the record
// of what the players were asked, then the ready byte.
FEN_FUNC(SndClientInit) {
    FEN_CYCLES(2);
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL(SndClientStartThreads);
    FEN_CALL(SndRequestEnter);
    FEN_CYCLES(16);
    r[0] = fen::Ld32(r, kInitStatePool);
    r[1] = fen::Ld32(r, kInitNoSongPool);
    fen::St16(r, r[0] + request::kRequestedA, r[1]);
    fen::St16(r, r[0] + request::kPlayingA, r[1]);
    fen::St16(r, r[0] + request::kVolumeA, 0);
    fen::St16(r, r[0] + request::kRequestedB, r[1]);
    fen::St16(r, r[0] + request::kPlayingB, r[1]);
    fen::St16(r, r[0] + request::kVolumeB, 0);
    fen::St16(r, r[0] + request::kIdC, r[1] - 1);
    fen::St16(r, r[0] + request::kWord16, client::kNoSequence);
    FEN_CALL(SndRequestLeave);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kInitReadyPool), 1);
    FEN_POP_RETURN(1u << 3);
}

// The manager and banks, then the request layer's lock, queues, semaphore,
// pool and tasks; the update task starts the other two.
FEN_FUNC(SndClientStartThreads) {
    FEN_CYCLES(3);
    fen::Push(r, kR4ToR5 | kLr);
    FEN_CALL(SndClientSetup);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kThreadsMutexPool);
    FEN_CALL(PrioMutexInit);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kThreadsRouterQueuePool), r[1] = kQueueEntries;
    FEN_CALL_NTH(MsgQueueCreate, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kThreadsDispatchQueuePool), r[1] = kQueueEntries;
    FEN_CALL_NTH(MsgQueueCreate, 2);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kThreadsSlotsPool), r[1] = kSlotTokens, r[2] = kSlotTokens;
    FEN_CALL(SemaphoreInit);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kThreadsPoolBasePool);
    for (r[1] = 0; r[1] < request::kSlots; r[1]++) {
        FEN_CYCLES(3);
        fen::St32(r, r[0] + request::kSize * r[1] + request::kKind, 0);
    }
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, kThreadsTaskBlockPool);
    r[5] = fen::Ld32(r, kThreadsAllocKindPool);
    r[0] = fen::Ld32(r, r[4] + kStackSizeC), r[1] = r[5];
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kStackC, r[0]);
    r[0] = fen::Ld32(r, r[4] + kStackSizeA), r[1] = r[5];
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kStackA, r[0]);
    r[0] = fen::Ld32(r, r[4] + kStackSizeB), r[1] = r[5];
    FEN_CALL_NTH(MemAlloc, 3);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kStackB, r[0]);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kTaskPools[0][0]), r[1] = fen::Ld32(r, kTaskPools[0][1]), r[2] = 0;
    FEN_CALL_NTH(TaskCreate, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kTaskPools[1][0]), r[1] = fen::Ld32(r, kTaskPools[1][1]), r[2] = 0;
    FEN_CALL_NTH(TaskCreate, 2);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kTaskPools[2][0]), r[1] = fen::Ld32(r, kTaskPools[2][1]), r[2] = 0;
    FEN_CALL_NTH(TaskCreate, 3);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kThreadsMutexPool);
    FEN_CALL_NTH(PrioMutexUnlock, 1);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kTaskPools[0][0]);
    FEN_CALL(TaskStart);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kThreadsMutexPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kThreadsMutexPool), r[1] = kRequestCeiling;
    FEN_CALL(PrioMutexSetCeiling);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kThreadsMutexPool);
    FEN_CALL_NTH(PrioMutexUnlock, 2);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kTaskReady, 1);
    FEN_POP_RETURN(kR4ToR5);
}

// Starts the sound manager (64 KiB heap, alarm tick, sound thread priority 4,
// channels 0 to 15), registers the resident banks, sets the client's state
// and opens the sample file, all under the client's mutex.
FEN_FUNC(SndClientSetup) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kSetupFrame;
    r[4] = fen::Ld32(r, kSetupStatePool);
    r[5] = fen::Ld32(r, kSetupMutexPool);
    r[0] = r[5];
    FEN_CALL(PrioMutexInit);
    FEN_CYCLES(2);
    fen::St32(r, r[5] + kMutexCeiling, kClientCeiling);
    FEN_CALL(SysArm7CmdInit);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kSetupArm7WordPool), r[1] = 0;
    FEN_CALL(SysArm7Cmd26);
    FEN_CYCLES(1);
    r[0] = r[fen::SP] + kSetupParams;
    FEN_CALL(SndParamDefaults);
    FEN_CYCLES(2);
    r[0] = kHeapBytes, r[1] = kHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[6] = r[0];
    fen::St32(r, fen::Ld32(r, kSetupPoolRecordPool) + kPoolRecordBlock, r[6]);
    r[0] = 0, r[1] = kPoolBytes, r[2] = kPoolSetting, r[3] = kPoolKind;
    FEN_CALL(SubHeapCreate);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kSetupPoolRecordPool) + kPoolRecordHandle, r[0]);
    r[0] = r[fen::SP] + kSetupParams, r[1] = r[6], r[2] = kHeapBytes;
    FEN_CALL(SndMgrParamsSetHeap);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kSetupParams, r[1] = 0, r[2] = kSoundThreadPriority;
    FEN_CALL(SndMgrParamsSetTick);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kSetupParams, r[1] = 0, r[2] = kLastChannel;
    FEN_CALL(SndMgrParamsSetChannels);
    FEN_CYCLES(1);
    r[0] = r[fen::SP] + kSetupParams;
    FEN_CALL(SndMgrInit);

    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kSetupInstBuffer, r[1] = fen::Ld32(r, kInstBank3FPathPool);
    FEN_CALL_NTH(SndClientFileLoad, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kSetupInstBuffer + client::kBufferData), r[1] = 0, r[2] = 0;
    FEN_CALL_NTH(SndInstBankRegister, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + client::kInstBank3F, r[0]);
    r[0] = r[fen::SP] + kSetupSongBuffer, r[1] = fen::Ld32(r, kSongBank3FPathPool);
    FEN_CALL_NTH(SndClientFileLoad, 2);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, r[fen::SP] + kSetupSongBuffer + client::kBufferData);
    FEN_CALL_NTH(SndBankRegister, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + client::kSlot3F, r[0]);
    r[0] = r[fen::SP] + kSetupInstBuffer, r[1] = fen::Ld32(r, kInstBank01PathPool);
    FEN_CALL_NTH(SndClientFileLoad, 3);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kSetupInstBuffer + client::kBufferData), r[1] = 0, r[2] = 0;
    FEN_CALL_NTH(SndInstBankRegister, 2);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + client::kInstBank01, r[0]);
    r[0] = r[fen::SP] + kSetupSongBuffer, r[1] = fen::Ld32(r, kSongBank01PathPool);
    FEN_CALL_NTH(SndClientFileLoad, 4);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, r[fen::SP] + kSetupSongBuffer + client::kBufferData);
    FEN_CALL_NTH(SndBankRegister, 2);

    FEN_CYCLES(20);
    fen::St32(r, r[4] + client::kSlot01, r[0]);
    fen::St32(r, r[4] + client::kSeqInstCount, 0);
    fen::St32(r, r[4] + client::kCActive, 0);
    fen::St32(r, r[4] + client::kStateA, client::kIdle);
    fen::St32(r, r[4] + client::kStateB, client::kIdle);
    fen::St32(r, r[4] + client::kStateC, client::kIdle);
    r[0] = fen::Ld32(r, kSetupNoSongPool);
    fen::St16(r, r[4] + client::kIdA, r[0]);
    fen::St16(r, r[4] + client::kIdB, r[0]);
    fen::St16(r, r[4] + client::kIdC, r[0] - 1);
    fen::St32(r, r[4] + client::kSeqState, client::kIdle);
    fen::St16(r, r[4] + client::kSeqRequested, client::kNoSequence);
    fen::St16(r, r[4] + client::kSeqLoaded, client::kNoSequence);
    for (r[6] = kFirstBufferPool; r[6] <= kSetupLastBufferPool; r[6] += 4) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[6]);
        FEN_CALL_NTH(FileBufferClear, 1);
    }
    for (r[6] = 0; r[6] < kBufferRow; r[6]++) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kSetupBufferRowPool) + kBufferSize * r[6];
        FEN_CALL_NTH(FileBufferClear, 2);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kSetupSampleFilePool), r[1] = 0, r[2] = 0, r[3] = 0;
    FEN_CALL(SndSampleFileOpen);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + client::kBankA, r[0]);
    r[0] = r[5];
    FEN_CALL(PrioMutexUnlock);
    r[fen::SP] += kSetupFrame;
    FEN_POP_RETURN(kR4ToR6);
}
