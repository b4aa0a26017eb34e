// Peer entries: creation for either direction, the set-up of an outgoing
// connection, and the manager's release, which waits while hooks run.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

// r0 = ULibArrayCreate (size, capacity, no release callback) stored at
// entry + field; r0 = 0 when it failed.
fen::Flow PeerEntryCreateList(fen::Frame& f, u32* r, u32 field, u32 size, u32 capacity, u32 nth) {
    r[0] = size;
    r[1] = capacity;
    r[2] = 0;
    FEN_CALL_NTH(ULibArrayCreate, nth);
    fen::St32(r, r[8] + field, r[0]);
    return fen::Flow::Next;
}

// Frees what the half-built entry at r8 holds, then the entry.
fen::Flow PeerEntryFreeParts(fen::Frame& f, u32* r) {
    r[0] = fen::Ld32(r, r[8] + kUpPeerEntryRecvBuffer + kUpPeerBufData);
    FEN_CALL_NTH(ULibFree, 1);
    r[0] = fen::Ld32(r, r[8] + kUpPeerEntrySendBuffer + kUpPeerBufData);
    FEN_CALL_NTH(ULibFree, 2);
    r[0] = fen::Ld32(r, r[8] + kUpPeerEntryRecvList);
    if (r[0] != 0) FEN_CALL_NTH(ULibArrayDestroy, 1);
    r[0] = fen::Ld32(r, r[8] + kUpPeerEntrySendQueue);
    if (r[0] != 0) FEN_CALL_NTH(ULibArrayDestroy, 2);
    r[0] = fen::Ld32(r, r[8] + kUpPeerEntrySendFilters);
    if (r[0] != 0) FEN_CALL_NTH(ULibArrayDestroy, 3);
    r[0] = fen::Ld32(r, r[8] + kUpPeerEntryRecvFilters);
    if (r[0] != 0) FEN_CALL_NTH(ULibArrayDestroy, 4);
    r[0] = r[8];
    FEN_CALL_NTH(ULibFree, 3);
    return fen::Flow::Next;
}

} // namespace

// 0 with the new entry in *r1, 1 out of memory, 5 when the address and port have one.
FEN_FUNC(UpPeerEntryAdd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[1] = r[6];
    r[2] = r[7];
    FEN_CALL_NTH(UpPeerLookup, 1);
    if (r[0] != 0) {
        r[0] = kUpPeerExists;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CALL(UpPeerEntryAllocate);
    r[8] = r[0];
    if (r[8] == 0) {
        r[0] = kUpPeerNoMemory;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[1] = 0;
    r[2] = kUpPeerEntryBytes;
    FEN_CALL(MemSet);
    FEN_CYCLES(6);
    fen::St32(r, r[8] + kUpPeerEntryAddress, r[6]);
    fen::St16(r, r[8] + kUpPeerEntryPort, r[7]);
    fen::St32(r, r[8] + kUpPeerEntryManager, r[4]);
    FEN_CALL(ULibMilliseconds);
    FEN_CYCLES(6);
    fen::St32(r, r[8] + kUpPeerEntryCreated, r[0]);
    fen::St32(r, r[8] + kUpPeerEntryLastSend, r[0]);
    fen::St16(r, r[8] + kUpPeerEntrySendSeq, 0);
    fen::St16(r, r[8] + kUpPeerEntryExpectSeq, 0);
    bool built = false;
    do {
        r[0] = r[8] + kUpPeerEntryRecvBuffer;
        r[1] = fen::Ld32(r, r[4] + kUpPeerMgrRecvCapacity);
        FEN_CALL_NTH(UpPeerBufferInit, 1);
        if (r[0] == 0) break;
        r[0] = r[8] + kUpPeerEntrySendBuffer;
        r[1] = fen::Ld32(r, r[4] + kUpPeerMgrSendCapacity);
        FEN_CALL_NTH(UpPeerBufferInit, 2);
        if (r[0] == 0) break;
        FEN_DO(PeerEntryCreateList(f, r, kUpPeerEntryRecvList, kUpPeerQueueRecordBytes, kUpPeerListCapacity, 1));
        if (r[0] == 0) break;
        FEN_DO(PeerEntryCreateList(f, r, kUpPeerEntrySendQueue, kUpPeerQueueRecordBytes, kUpPeerListCapacity, 2));
        if (r[0] == 0) break;
        FEN_DO(PeerEntryCreateList(f, r, kUpPeerEntrySendFilters, 4, kUpPeerFilterCapacity, 3));
        if (r[0] == 0) break;
        FEN_DO(PeerEntryCreateList(f, r, kUpPeerEntryRecvFilters, 4, kUpPeerFilterCapacity, 4));
        if (r[0] == 0) break;
        // The hash keeps the entry's address; its key is the entry's address and port.
        fen::St32(r, r[fen::SP], r[8]);
        r[0] = fen::Ld32(r, r[4] + kUpPeerMgrHash);
        r[1] = r[fen::SP];
        FEN_CALL(ULibHashPut);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL_NTH(UpPeerLookup, 2);
        fen::St32(r, r[5], r[0]);
        built = r[0] != 0;
    } while (false);
    if (built) {
        r[0] = kUpPeerOk;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_DO(PeerEntryFreeParts(f, r));
    r[0] = kUpPeerNoMemory;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {

// The wrappers' common step: a new entry gets its direction.
fen::Flow PeerEntryAddWithDirection(fen::Frame& f, u32* r, u32 state, u32 openedByUs) {
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(UpPeerEntryAdd);
    if (r[0] == kUpPeerOk) {
        r[1] = fen::Ld32(r, r[4]);
        fen::St32(r, r[1] + kUpPeerEntryState, state);
        fen::St32(r, r[1] + kUpPeerEntryOpenedByUs, openedByUs);
    }
    FEN_POP_RETURN(kR4);
}

} // namespace

// An entry this side opens: hello not yet sent.
FEN_FUNC(UpPeerEntryAddOutgoing) {
    FEN_CYCLES(4);
    return PeerEntryAddWithDirection(f, r, kUpPeerStateHelloSent, 1);
}

// An entry the peer opened.
FEN_FUNC(UpPeerEntryAddIncoming) {
    FEN_CYCLES(4);
    return PeerEntryAddWithDirection(f, r, kUpPeerStateIncoming, 0);
}

// Keeps the payload for the connection request, takes the hooks, keeps the
// token the peer must answer and sends the hello with its seed.
FEN_FUNC(UpPeerEntryConnect) {
    constexpr u32 kData = 0, kLength = 4, kSeed = 8, kFrame = kSeed + kUpPeerTokenBytes;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[6] = r[3];
    fen::St32(r, r[fen::SP] + kData, r[1]);
    fen::St32(r, r[fen::SP] + kLength, r[2]);
    r[0] = r[fen::SP] + kData;
    r[1] = r[fen::SP] + kLength;
    FEN_CALL(UpPeerPayloadNormalize);
    r[5] = fen::Ld32(r, r[fen::SP] + kLength);
    if (static_cast<s32>(r[5]) > 0) {
        r[0] = r[5];
        FEN_CALL(ULibAlloc);
        fen::St32(r, r[4] + kUpPeerEntryPayload, r[0]);
        if (r[0] == 0) {
            r[0] = kUpPeerNoMemory;
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[1] = fen::Ld32(r, r[fen::SP] + kData);
        r[2] = r[5];
        FEN_CALL(MemCopy);
        fen::St32(r, r[4] + kUpPeerEntryPayloadLength, r[5]);
    }
    if (r[6] != 0) {
        FEN_CYCLES(8);
        for (u32 i = 0; i < kUpPeerHooksBytes; i += 4)
            fen::St32(r, r[4] + kUpPeerEntryHooks + i, fen::Ld32(r, r[6] + i));
    }
    r[0] = r[fen::SP] + kSeed;
    FEN_CALL(UpPeerTokenSeedMake);
    r[0] = r[4] + kUpPeerEntryToken;
    r[1] = r[fen::SP] + kSeed;
    FEN_CALL(UpPeerTokenFromSeed);
    r[0] = r[4];
    r[1] = r[fen::SP] + kSeed;
    FEN_CALL(UpPeerSendHello);
    // 0: a hook released the manager, and the entry with it.
    if (r[0] != 0) fen::St32(r, r[4] + kUpPeerEntryState, kUpPeerStateHelloSent);
    r[0] = kUpPeerOk;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Inside a hook call only marks the release; the hook routine that ends the
// outermost call finishes it.
FEN_FUNC(UpPeerRelease) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kUpPeerMgrHookDepth) != 0) {
        fen::St32(r, r[0] + kUpPeerMgrReleasePending, 1);
        r[0] = 1;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUpPeerMgrSocket);
    FEN_CALL(ULibSockClose);
    r[0] = fen::Ld32(r, r[4] + kUpPeerMgrHash);
    FEN_CALL(ULibHashDestroy);
    r[0] = fen::Ld32(r, r[4] + kUpPeerMgrArray);
    FEN_CALL(ULibArrayDestroy);
    r[0] = r[4];
    FEN_CALL(ULibFree);
    FEN_POP_RETURN(kR4);
}
