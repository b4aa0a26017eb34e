// The peer transfer service's state, its record list and its request queue:
// the starts and the stop, the receive descriptors of block transfers, the
// two requests a console can have out at once, and the events it hands to
// overlay 1's callback.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/wireless/peer_transfer/iso.h"

using namespace ov00;
using namespace ov00::iso;

namespace {
constexpr u32 kSetupAModulePool = 0x022C2E0C, kSetupAStatePool = 0x022C2E10, kSetupARequestsPool = 0x022C2E14,
              kSetupASizesPool = 0x022C2E18, kSetupBModulePool = 0x022C2EA0, kSetupBStatePool = 0x022C2EA4,
              kSetupBRequestsPool = 0x022C2EA8, kStopModulePool = 0x022C2EE8, kStopStatePool = 0x022C2EEC,
              kOwnIdStatePool = 0x022C2F1C, kForwardATargetPool = 0x022C2F3C, kForwardAStatePool = 0x022C2F40,
              kForwardBTargetPool = 0x022C2F60, kForwardBStatePool = 0x022C2F64, kRunStatePool = 0x022C2F88,
              kForwardCTargetPool = 0x022C2FA4, kForwardCStatePool = 0x022C2FA8, kRecordAddStatePool = 0x022C2FEC,
              kForwardDTargetPool = 0x022C3000, kForwardDStatePool = 0x022C3004, kWalkModulePool = 0x022C2D38,
              kSendAModulePool = 0x022C3064, kSendAStatePool = 0x022C3068, kSendBModulePool = 0x022C3104,
              kSendBBitmapsPool = 0x022C3108, kSendBStatePool = 0x022C310C, kSendCModulePool = 0x022C31CC,
              kSendCStatePool = 0x022C31D0, kSendCopyModulePool = 0x022C3244, kSendCopyStatePool = 0x022C3248,
              kCancelStatePool = 0x022C326C, kEntryAreaPool = 0x022C18B8;
constexpr u32 kBitmapAreaBytes = 40, kPacketHeaderBytes = 14;

// r0 = the game's signed division r0 / r1.
fen::Flow Divide(fen::Frame& f, u32* r, u32 dividend, u32 divisor) {
    FEN_CYCLES(2);
    r[0] = dividend;
    r[1] = divisor;
    FEN_CALL(HookDivS32);
    return fen::Flow::Next;
}

// Calls a request's completion for the head request r5 of state r4: the
// alternative one with the context word, else the plain one.
fen::Flow CallCompletion(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, r[5] + kQAltCallback);
    if (r[12] != 0) {
        r[0] = fen::Ld32(r, r[4] + kSContext);
        r[1] = r[5] + kQKind;
        r[2] = r[12];
        FEN_CALL_ADDRESS_NTH(r[12], 1);
        return fen::Flow::Next;
    }
    r[12] = fen::Ld32(r, r[5] + kQCallback);
    if (r[12] != 0) {
        r[0] = r[5] + kQKind;
        r[1] = r[12];
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    return fen::Flow::Next;
}

// Takes the head request r5 of state r4 off the queue onto the free list and
// starts the next.
fen::Flow ReleaseHead(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kSQueue, fen::Ld32(r, r[5] + kQLink));
    fen::St32(r, r[5] + kQLink, fen::Ld32(r, r[4] + kSFree));
    fen::St32(r, r[4] + kSFree, r[5]);
    r[0] = r[4];
    FEN_CALL(IsoQueueStartHead);
    return fen::Flow::Next;
}

// The free-list pop of the queueing entry points: r5 = the request or 0.
void PopFree(u32* r, u32 state) {
    r[5] = fen::Ld32(r, state + kSFree);
    if (r[5] == 0) return;
    fen::St32(r, state + kSFree, fen::Ld32(r, r[5] + kQLink));
    fen::St32(r, r[5] + kQLink, 0);
}

// The queueing entry points' tail: IsoQueueAppend(state, r5, mask r4, 0); r0 = 1.
fen::Flow Queue(fen::Frame& f, u32* r, u32 statePool) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, statePool);
    r[1] = r[5];
    r[2] = r[4];
    r[3] = 0;
    FEN_CALL(IsoQueueAppend);
    r[0] = 1;
    return fen::Flow::Next;
}

// The shared steps of both starts: active flag, state, callback, free list.
// r4 = the callback; leaves the interrupt state in r7, 0 in r8 when the
// service was running already.
fen::Flow StartCommon(fen::Frame& f, u32* r, u32 modulePool, u32 statePool, u32 requestsPool) {
    FEN_CYCLES(4);
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    r[6] = fen::Ld32(r, modulePool);
    r[8] = 0;
    if (fen::Ld32(r, r[6] + kMbActive) != 0) return fen::Flow::Next;
    FEN_CYCLES(6);
    r[8] = 1;
    fen::St32(r, r[6] + kMbActive, 1);
    r[0] = fen::Ld32(r, statePool);
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(IsoStateInit);
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, statePool);
    fen::St32(r, r[5] + kSEventCallback, r[4]);
    r[0] = fen::Ld32(r, requestsPool);
    r[1] = 0;
    r[2] = kRequestBytes * kRequestCount;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, requestsPool);
    for (r[1] = 0; r[1] < kRequestCount; r[1]++) {
        r[2] = r[0] + kRequestBytes * r[1];
        fen::St32(r, r[2] + kQLink, fen::Ld32(r, r[5] + kSFree));
        fen::St32(r, r[5] + kSFree, r[2]);
    }
    return fen::Flow::Next;
}
} // namespace

// Sets up a receive descriptor: the object's size, its buffer, its block
// count and a cleared bitmap.
FEN_FUNC(IsoRxDescInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St32(r, r[5] + kRxSize, r[6]);
    fen::St32(r, r[5] + kRxBuffer, fen::InArg(r, f, 0));
    FEN_DO(Divide(f, r, r[6] + fen::InArg(r, f, 1) - 1, fen::InArg(r, f, 1)));
    FEN_CYCLES(5);
    fen::St32(r, r[5] + kRxBlocks, r[0]);
    fen::St32(r, r[5] + kRxStored, 0);
    fen::St32(r, r[5] + kRxBitmap, r[7]);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(IsoBitmapBytes);
    FEN_CYCLES(3);
    r[2] = r[0];
    r[0] = r[7];
    r[1] = 0;
    FEN_CALL(SysByteFill);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Stores block r1 of a transfer unless it is there already (1 stored, 0 not).
FEN_FUNC(IsoRxStoreBlock) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[7] = fen::Ld32(r, r[4] + kRxBitmap) + 4 * fen::Lsr(r[1], 5);
    r[6] = fen::Lsl(1, r[1] & 31);
    if (fen::Ld32(r, r[7]) & r[6]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    r[5] = r[1] * r[2]; // the block's offset
    r[0] = r[3];
    r[1] = fen::Ld32(r, r[4] + kRxBuffer) + r[5];
    r[5] = fen::Ld32(r, r[4] + kRxSize) - r[5];
    r[2] = static_cast<s32>(r[2]) < static_cast<s32>(r[5]) ? r[2] : r[5];
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(6);
    fen::St32(r, r[7], fen::Ld32(r, r[7]) | r[6]);
    fen::St32(r, r[4] + kRxStored, fen::Ld32(r, r[4] + kRxStored) + 1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The next block to ask for, after the one stored last; -1 when all are in.
FEN_FUNC(IsoRxNextMissing) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, r[0] + kRxBlocks);
    r[1] = fen::Ld32(r, r[0] + kRxLast) + 1;
    if (static_cast<s32>(r[1]) >= static_cast<s32>(r[3])) r[1] = 0;
    r[2] = r[1];
    r[12] = fen::Ld32(r, r[0] + kRxBitmap);
    for (;;) {
        FEN_CYCLES(8);
        if ((fen::Ld32(r, r[12] + 4 * fen::Lsr(r[1], 5)) & fen::Lsl(1, r[1] & 31)) == 0) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
        r[1]++;
        if (r[1] == r[3]) r[1] = 0;
        if (r[1] == r[2]) {
            r[0] = 0xFFFFFFFF;
            FEN_RETURN_LR();
        }
    }
}

// The address of block r2 of the record a key names (a position below 1000,
// whose list entry is copied out; an id from 1000), 0 when there is none.
FEN_FUNC(IsoRecordBlockAddr) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[4] + kSRecords);
    r[0] = 0;
    for (r[1] = 0; r[7] != 0; r[1]++, r[7] = fen::Ld32(r, r[7] + kRLink)) {
        FEN_CYCLES(6);
        if (r[5] < kFirstFetchId) {
            if (r[1] != r[5]) continue;
            r[0] = r[7];
            r[1] = fen::Ld32(r, kEntryAreaPool);
            r[2] = kEntryBytes;
            FEN_CALL(SysByteCopy);
            r[0] = fen::Ld32(r, kEntryAreaPool);
            break;
        }
        if (fen::Ld32(r, r[7] + kRId) == r[5]) {
            r[0] = fen::Ld32(r, r[7] + kRData);
            break;
        }
    }
    FEN_CYCLES(4);
    if (r[0] != 0) r[0] += r[6] * static_cast<u32>(fen::LdS16(r, r[4] + kSSendBlock));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Gives the head request its sequence number (1 to 255) and, for fetches,
// a receive descriptor per target peer.
FEN_FUNC(IsoQueueStartHead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSQueue);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(8);
    r[0] = (fen::Ld8(r, r[4] + kSSeq) + 1) & 0xFF;
    if (r[0] == 0) r[0] = 1;
    fen::St8(r, r[4] + kSSeq, r[0]);
    fen::St8(r, r[5] + kQSeq, r[0]);
    r[0] = fen::Ld32(r, r[5] + kQKind);
    if (r[0] == kKindHello || r[0] == kKindMessage) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    if (r[0] != kKindRecord && r[0] != kKindEntry) {
        fen::St32(r, r[5] + kQKind, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    for (r[6] = 0; r[6] < kPeerCount; r[6]++) {
        FEN_CYCLES(5);
        if ((fen::Ld16(r, r[5] + kQMask) & fen::Lsl(1, r[6])) == 0) continue;
        FEN_CYCLES(10);
        r[7] = Peer(r[4], r[6]) + kPRx;
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, fen::Ld32(r, r[5] + kQBuffers + 4 * r[6]));
        fen::OutArg(r, 1, static_cast<u32>(fen::LdS16(r, r[4] + kSRecvBlock)));
        r[0] = r[4];
        r[1] = r[7];
        r[2] = fen::Ld32(r, r[5] + kQSize);
        r[3] = fen::Ld32(r, r[5] + kQBitmaps + 4 * r[6]);
        FEN_CALL(IsoRxDescInit);
        r[fen::SP] += 8;
        fen::St32(r, r[7] + kRxLast, 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Hands an event to the application, once per packet of a peer (block
// requests excepted); completions of records below id 1000 stay silent.
FEN_FUNC(IsoNotify) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = Peer(r[4], r[2]);
    if (r[1] != kEventBlockNeeded && fen::Ld8(r, r[5] + kPSeq) == fen::Ld8(r, r[5] + kPReported))
        FEN_POP_RETURN(kR4 | kR5);
    if (r[1] == kEventDone && fen::Ld32(r, r[5] + kPWord1) < kFirstFetchId) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(12);
    fen::St8(r, r[5] + kPReported, fen::Ld8(r, r[5] + kPSeq));
    r[0] = r[4] + kSEvent;
    fen::St8(r, r[0] + kEvSeq, fen::Ld8(r, r[5] + kPSeq));
    fen::St16(r, r[0] + kEvDetail, r[3]);
    fen::St32(r, r[0] + kEvCode, r[1]);
    fen::St32(r, r[0] + kEvTag, kEventTag);
    fen::St16(r, r[0] + kEvPeerBit, fen::Lsl(1, r[2]));
    r[12] = fen::Ld32(r, r[4] + kSAltCallback);
    if (r[12] != 0) {
        r[1] = r[0];
        r[0] = fen::Ld32(r, r[4] + kSContext);
        FEN_CALL_ADDRESS_NTH(r[12], 1);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[12] = fen::Ld32(r, r[4] + kSEventCallback);
    if (r[12] != 0) {
        r[1] = r[12];
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// One peer answered the head request with a result; the request goes back to
// the free list once every target peer has.
FEN_FUNC(IsoQueuePeerDone) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[5] = fen::Ld32(r, r[4] + kSQueue);
    r[0] = fen::Ld8(r, Peer(r[4], r[7]) + kPSeq);
    if (fen::Ld8(r, r[5] + kQSeq) != r[0]) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(8);
    fen::St8(r, r[5] + kQSeqCopy, r[0]);
    r[1] = fen::Lsl(1, r[7]);
    fen::St16(r, r[5] + kQDoneBit, r[1]);
    if (fen::Ld16(r, r[5] + kQMask) & r[1]) {
        fen::St16(r, r[5] + kQMask, fen::Ld16(r, r[5] + kQMask) & ~r[1]);
        fen::St32(r, r[5] + kQResult, r[6]);
        fen::St16(r, r[5] + kQHalf18, 0);
        FEN_DO(CallCompletion(f, r));
    }
    if (fen::Ld16(r, r[5] + kQMask) == 0) FEN_DO(ReleaseHead(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Full initialisation of the state.
FEN_FUNC(IsoStateInit) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    fen::St32(r, r[4] + kSContext, r[1]);
    fen::St32(r, r[4] + kSAltCallback, r[5]);
    fen::St32(r, r[4] + kSLastId, 0xFFFFFFFF);
    fen::St32(r, r[4] + kSLastBlock, 0xFFFFFFFF);
    fen::St32(r, r[4] + kSPrevBlock, 0xFFFFFFFF);
    fen::St32(r, r[4] + kSQueue, 0);
    fen::St32(r, r[4] + kSFree, 0);
    fen::St8(r, r[4] + kSSeq, 0);
    fen::St32(r, r[4] + kSCursor, 0xFFFFFFFF);
    fen::St32(r, r[4] + kSPending, 0);
    r[0] = r[4] + kSEvent;
    r[1] = 0;
    r[2] = kStateHeadBytes;
    FEN_CALL_NTH(SysByteFill, 1);
    r[0] = r[4] + kSPeers;
    r[1] = 0;
    r[2] = kPeerAreaBytes;
    FEN_CALL_NTH(SysByteFill, 2);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(IsoStateReset);
    FEN_POP_RETURN(kR4 | kR5);
}

// Forgets the own id, the sizes and the record list; queued requests lose
// their kind (the next start rebuilds the free list).
FEN_FUNC(IsoStateReset) {
    FEN_CYCLES(10);
    fen::St32(r, r[0] + kSOwnId, 0xFFFFFFFF);
    fen::St16(r, r[0] + kSRecvBlock, 0);
    fen::St16(r, r[0] + kSSendBlock, 0);
    fen::St32(r, r[0] + kSRecords, 0);
    fen::St32(r, r[0] + kSAltCallback, r[1]);
    for (r[2] = fen::Ld32(r, r[0] + kSQueue); r[2] != 0; r[2] = fen::Ld32(r, r[0] + kSQueue)) {
        FEN_CYCLES(5);
        fen::St32(r, r[0] + kSQueue, fen::Ld32(r, r[2] + kQLink));
        fen::St32(r, r[2] + kQKind, 0);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kSEvent + kEvTag, 0);
    fen::St16(r, r[0] + kSEvent + kEvHalf8, 0);
    fen::St16(r, r[0] + kSEvent + kEvPeerBit, 0);
    for (r[2] = 0; r[2] < kPeerCount; r[2]++) fen::St8(r, Peer(r[0], r[2]) + kPReported, 0);
    FEN_RETURN_LR();
}

// Queues a request for the peers of a mask; a request reaching the head
// starts at once.
FEN_FUNC(IsoQueueAppend) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    if (r[5] != 0) {
        FEN_CYCLES(5);
        r[0] = r[4] + kSQueue; // the link word to fill
        while (fen::Ld32(r, r[0]) != 0) {
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, r[0]) + kQLink;
        }
        FEN_CYCLES(6);
        fen::St32(r, r[0], r[5]);
        fen::St32(r, r[5] + kQLink, 0);
        fen::St16(r, r[5] + kQMask, r[6]);
        fen::St32(r, r[5] + kQAltCallback, r[7]);
        if (fen::Ld32(r, r[4] + kSQueue) == r[5]) {
            r[0] = r[4];
            FEN_CALL(IsoQueueStartHead);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Finishes the head request for the peers of a mask with result 16; a
// request with no callback keeps them.
FEN_FUNC(IsoQueueCancelPeers) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[6] = r[1];
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSQueue);
    if (r[5] != 0) {
        for (r[7] = 0; static_cast<s32>(fen::Lsl(1, r[7])) <= static_cast<s32>(r[6]); r[7]++) {
            FEN_CYCLES(5);
            if (r[7] >= 32) break; // a shift of 32 or more is 0 and ends nothing otherwise
            if ((r[6] & fen::Lsl(1, r[7])) == 0) continue;
            if (fen::Ld32(r, r[5] + kQAltCallback) == 0 && fen::Ld32(r, r[5] + kQCallback) == 0) continue;
            FEN_CYCLES(6);
            fen::St32(r, r[5] + kQResult, kResultCancelled);
            fen::St16(r, r[5] + kQMask, fen::Ld16(r, r[5] + kQMask) & ~fen::Lsl(1, r[7]));
            fen::St16(r, r[5] + kQDoneBit, fen::Lsl(1, r[7]));
            FEN_DO(CallCompletion(f, r));
        }
        if (fen::Ld16(r, r[5] + kQMask) == 0) FEN_DO(ReleaseHead(f, r));
    }
    FEN_CYCLES(3);
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The bytes of a transfer's bitmap: one bit per block, in whole words.
FEN_FUNC(IsoBitmapBytes) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = static_cast<u32>(fen::LdS16(r, r[0] + kSRecvBlock));
    FEN_DO(Divide(f, r, r[1] + r[4] - 1, r[4]));
    FEN_CYCLES(4);
    r[0] = fen::Lsl(fen::DivPow2(r[0] + 31, 5), 2);
    FEN_POP_RETURN(kR4);
}

// Adds a record at the end of the list (no check for a repeated id).
FEN_FUNC(IsoRecordAddLocked) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    FEN_CYCLES(5);
    r[0] = r[4] + kSRecords;
    while (fen::Ld32(r, r[0]) != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[0]) + kRLink;
    }
    FEN_CYCLES(6);
    fen::St32(r, r[0], r[5]);
    fen::St32(r, r[5] + kRLink, 0);
    fen::St32(r, r[5] + kRId, r[6]);
    fen::St32(r, r[5] + kRSize, fen::InArg(r, f, 1));
    r[1] = r[5] + kRInfo;
    r[2] = kInfoBytes;
    if (r[7] != 0) {
        r[0] = r[7];
        FEN_CALL(SysByteCopy);
    } else {
        r[0] = r[1];
        r[1] = 0;
        FEN_CALL(SysByteFill);
    }
    FEN_CYCLES(6);
    r[0] = fen::InArg(r, f, 0);
    fen::St32(r, r[5] + kRData, r[0]);
    fen::St16(r, r[5] + kRHalf48, 0);
    fen::St16(r, r[5] + kROnDemand, r[0] == 0 ? 1 : 0);
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Unlinks the first record with an id; its own link is left as it was.
FEN_FUNC(IsoRecordRemove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    r[1] = r[4] + kSRecords; // the link word pointing at the current record
    r[0] = 0;
    for (r[2] = fen::Ld32(r, r[1]); r[2] != 0; r[1] = r[2] + kRLink, r[2] = fen::Ld32(r, r[1])) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[2] + kRId) == r[5]) {
            fen::St32(r, r[1], fen::Ld32(r, r[2] + kRLink));
            r[0] = r[2];
            break;
        }
    }
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The number of records offered.
FEN_FUNC(IsoRecordCount) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = 0;
    for (r[1] = fen::Ld32(r, r[4] + kSRecords); r[1] != 0; r[1] = fen::Ld32(r, r[1] + kRLink)) {
        FEN_CYCLES(4);
        r[5]++;
    }
    FEN_CALL(SysIrqRestore);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Walks the record list to its end; returns 0.
FEN_FUNC(IsoRecordListWalk) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kWalkModulePool) + kMbState + kSRecords);
    while (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[0] + kRLink);
    }
    FEN_RETURN_LR();
}

// The index of the lowest set bit, -1 for 0.
FEN_FUNC(IsoLowestSetBit) {
    FEN_CYCLES(5);
    if (r[0] == 0) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    r[0] = 31 - fen::Clz(r[0] & (0 - r[0]));
    FEN_RETURN_LR();
}

// Starts the service as the parent with the two packet sizes (each less the
// 14-byte packet header).
FEN_FUNC(IsoBufferSetupA) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[9] = r[0];
    r[10] = r[1];
    r[4] = r[2];
    FEN_DO(StartCommon(f, r, kSetupAModulePool, kSetupAStatePool, kSetupARequestsPool));
    if (r[8] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, fen::Ld32(r, kSetupAStatePool) + kSOwnId, 0);
        r[0] = fen::Ld32(r, kSetupASizesPool);
        fen::St16(r, r[0] + 62, r[9] - kPacketHeaderBytes);
        fen::St16(r, r[0] + 60, r[10] - kPacketHeaderBytes);
    }
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Starts the service as a child; its id and sizes come later.
FEN_FUNC(IsoBufferSetupB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    FEN_DO(StartCommon(f, r, kSetupBModulePool, kSetupBStatePool, kSetupBRequestsPool));
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Stops the service: no callback, no records, no id.
FEN_FUNC(IsoStop) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kStopModulePool);
    if (fen::Ld32(r, r[4] + kMbActive) != 0) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kMbActive, 0);
        r[0] = fen::Ld32(r, kStopStatePool);
        fen::St32(r, r[0] + kSEventCallback, 0);
        r[1] = 0;
        FEN_CALL(IsoStateReset);
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5);
}

// Takes the own peer id when none is set yet.
FEN_FUNC(IsoSetOwnId) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kOwnIdStatePool);
    if (fen::Ld32(r, r[1] + kSOwnId) == 0xFFFFFFFF) {
        fen::St16(r, r[1] + kSSendBlock, 0);
        fen::St16(r, r[1] + kSRecvBlock, 0);
        fen::St32(r, r[1] + kSOwnId, r[0]);
    }
    FEN_RETURN_LR();
}

// The parent's next packet (IsoComposePacket as parent).
FEN_FUNC(IsoForwardA) {
    FEN_CYCLES(5);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = fen::Ld32(r, kForwardAStatePool);
    r[3] = 1;
    FEN_JUMP(fen::Ld32(r, kForwardATargetPool));
}

// A child's next packet.
FEN_FUNC(IsoForwardB) {
    FEN_CYCLES(5);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = fen::Ld32(r, kForwardBStatePool);
    r[3] = 0;
    FEN_JUMP(fen::Ld32(r, kForwardBTargetPool));
}

// A packet a child sent the parent.
FEN_FUNC(IsoRun) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[3] = r[1];
    r[1] = r[2];
    r[2] = r[0];
    r[0] = fen::Ld32(r, kRunStatePool);
    FEN_CALL(IsoReceive);
    FEN_POP_RETURN(0);
}

// A packet the parent sent a child.
FEN_FUNC(IsoForwardC) {
    FEN_CYCLES(5);
    r[3] = r[1];
    r[2] = r[0];
    r[1] = 0;
    r[0] = fen::Ld32(r, kForwardCStatePool);
    FEN_JUMP(fen::Ld32(r, kForwardCTargetPool));
}

// Offers a record (node, id, info, data, size); returns 1.
FEN_FUNC(IsoRecordAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, fen::InArg(r, f, 0));
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = fen::Ld32(r, kRecordAddStatePool);
    FEN_CALL(IsoRecordAddLocked);
    r[0] = 1;
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// Withdraws the record with an id.
FEN_FUNC(IsoForwardD) {
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kForwardDStatePool);
    FEN_JUMP(fen::Ld32(r, kForwardDTargetPool));
}

// Queues a hello to the peers of a mask.
FEN_FUNC(IsoSendA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = r[1];
    PopFree(r, fen::Ld32(r, kSendAModulePool) + kMbState);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kQCallback, r[6]);
    fen::St32(r, r[5] + kQKind, kKindHello);
    FEN_DO(Queue(f, r, kSendAStatePool));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Queues a list-entry fetch of a key into 16 destinations.
FEN_FUNC(IsoSendB) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    PopFree(r, fen::Ld32(r, kSendBModulePool) + kMbState);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kQCallback, r[8]);
    fen::St32(r, r[5] + kQId, r[6]);
    fen::St32(r, r[5] + kQSize, kEntryBytes);
    r[1] = fen::Ld32(r, kSendBBitmapsPool);
    for (r[0] = 0; r[0] < kPeerCount; r[0]++) {
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kQBitmaps + 4 * r[0], r[1] + kBitmapAreaBytes * r[0]);
        fen::St32(r, r[5] + kQBuffers + 4 * r[0], fen::Ld32(r, r[7] + 4 * r[0]));
    }
    fen::St32(r, r[5] + kQKind, kKindEntry);
    FEN_DO(Queue(f, r, kSendBStatePool));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Queues a record fetch of an id with its size, destinations and bitmaps.
FEN_FUNC(IsoSendC) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    PopFree(r, fen::Ld32(r, kSendCModulePool) + kMbState);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kQCallback, fen::InArg(r, f, 1));
    fen::St32(r, r[5] + kQId, r[6]);
    fen::St32(r, r[5] + kQSize, r[8]);
    r[1] = fen::InArg(r, f, 0);
    for (r[0] = 0; r[0] < kPeerCount; r[0]++) {
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kQBuffers + 4 * r[0], fen::Ld32(r, r[7] + 4 * r[0]));
        fen::St32(r, r[5] + kQBitmaps + 4 * r[0], fen::Ld32(r, r[1] + 4 * r[0]));
    }
    fen::St32(r, r[5] + kQKind, kKindRecord);
    FEN_DO(Queue(f, r, kSendCStatePool));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Queues a short message of up to 9 bytes.
FEN_FUNC(IsoSendCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    PopFree(r, fen::Ld32(r, kSendCopyModulePool) + kMbState);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kQCallback, r[8]);
    fen::St8(r, r[5] + kQPayloadLength, r[7]);
    r[0] = r[6];
    r[1] = r[5] + kQPayload;
    r[2] = r[7];
    FEN_CALL(SysByteCopy);
    fen::St32(r, r[5] + kQKind, kKindMessage);
    FEN_DO(Queue(f, r, kSendCopyStatePool));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Ends the head request for the peers of a mask; 1 when the mask was not 0.
FEN_FUNC(IsoCancelPeers) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kCancelStatePool);
    FEN_CALL(IsoQueueCancelPeers);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}
