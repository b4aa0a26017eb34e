// The session extension block's lifecycle and services: several users of
// overlay 0 share one datagram peer manager, each as a service under a 16-byte
// name and tag. Also the small readers of peer-manager records the block uses.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

using namespace ov00;

// Release routine of the service list: the service's pending list goes with it.
FEN_FUNC(DocExtServiceRelease) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kDesPending);
    FEN_TAIL(ULibArrayDestroy);
}

// Compare routine of the connection searches by peer: 0 when address and port match.
FEN_FUNC(DocExtCompareAddrPort) {
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[0] + kDecAddress) == fen::Ld32(r, r[1] + kDecAddress) &&
        fen::Ld16(r, r[0] + kDecPort) == fen::Ld16(r, r[1] + kDecPort)) {
        r[0] = 0;
    } else {
        r[0] = 1;
    }
    FEN_RETURN_LR();
}

// Compare routine of the connection searches by peer entry.
FEN_FUNC(DocExtCompareConn) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kDecEntry) == fen::Ld32(r, r[1] + kDecEntry) ? 0 : 1;
    FEN_RETURN_LR();
}

// 1 while the block runs.
FEN_FUNC(DocExtIsStarted) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(DocExtContextGet);
    r[0] = fen::Ld32(r, r[0] + kDocExtStarted);
    FEN_POP_RETURN(0);
}

// One step of the peer manager; every hook of the block runs inside it.
FEN_FUNC(DocExtStep) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(DocExtContextGet);
    if (fen::Ld32(r, r[0] + kDocExtStarted) == 0) {
        r[0] = kDocExtNotStarted;
        FEN_POP_RETURN(0);
    }
    r[0] = fen::Ld32(r, r[0] + kDocExtManager);
    FEN_CALL(SvcUpperHandlerStep);
    r[0] = kDocExtOk;
    FEN_POP_RETURN(0);
}

// Releases the manager and both lists; the handlers and counts stay as they were.
FEN_FUNC(DocExtRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(DocExtContextGet);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kDocExtStarted) == 0) {
        r[0] = kDocExtNotStarted;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4] + kDocExtManager);
    FEN_CALL(SvcqItemRelease);
    r[0] = fen::Ld32(r, r[4] + kDocExtServices);
    FEN_CALL_NTH(ULibArrayDestroy, 1);
    r[0] = fen::Ld32(r, r[4] + kDocExtConns);
    FEN_CALL_NTH(ULibArrayDestroy, 2);
    fen::St32(r, r[4] + kDocExtStarted, 0);
    r[0] = kDocExtOk;
    FEN_POP_RETURN(kR4);
}

// The manager socket's local port, 0 while not started.
FEN_FUNC(DocExtLocalPort) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(DocExtContextGet);
    r[0] = fen::Ld32(r, r[0] + kDocExtStarted) == 0 ? 0 : fen::Ld16(r, r[0] + kDocExtLocalPort);
    FEN_POP_RETURN(0);
}

// Adds a service under the 16 bytes at the name and at the tag (copied whole,
// whatever the texts' lengths): 0, 1 out of memory, 3 not started, 10 an empty text.
FEN_FUNC(DocExtRegister) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kDocExtServiceBytes;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    FEN_CALL(DocExtContextGet);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kDocExtStarted) == 0) {
        r[0] = kDocExtNotStarted;
        r[fen::SP] += kDocExtServiceBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (fen::Ld8(r, r[5]) == 0 || fen::Ld8(r, r[6]) == 0) {
        r[0] = kDocExtMissing;
        r[fen::SP] += kDocExtServiceBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    for (u32 i = 0; i < kDocExtNameBytes; i += 2) {
        FEN_CYCLES(8);
        fen::St8(r, r[fen::SP] + kDesName + i, fen::Ld8(r, r[5] + i));
        fen::St8(r, r[fen::SP] + kDesName + i + 1, fen::Ld8(r, r[5] + i + 1));
        fen::St8(r, r[fen::SP] + kDesTag + i, fen::Ld8(r, r[6] + i));
        fen::St8(r, r[fen::SP] + kDesTag + i + 1, fen::Ld8(r, r[6] + i + 1));
    }
    FEN_CYCLES(14);
    fen::St32(r, r[fen::SP] + kDesOnFailure, r[7]);
    fen::St32(r, r[fen::SP] + kDesOnResult, r[8]);
    fen::St32(r, r[fen::SP] + kDesOnClosed, fen::InArg(r, f, 0));
    fen::St32(r, r[fen::SP] + kDesOnRoundTrip, fen::InArg(r, f, 1));
    fen::St32(r, r[fen::SP] + kDesOnData, fen::InArg(r, f, 2));
    fen::St32(r, r[fen::SP] + kDesUser, fen::InArg(r, f, 3));
    r[0] = kDocExtConnRecordBytes;
    r[1] = 1;
    r[2] = 0;
    FEN_CALL(ULibArrayCreate);
    fen::St32(r, r[fen::SP] + kDesPending, r[0]);
    if (r[0] == 0) {
        r[0] = kDocExtNoMemory;
        r[fen::SP] += kDocExtServiceBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = fen::Ld32(r, r[4] + kDocExtServices);
    r[1] = r[fen::SP];
    FEN_CALL(ULibArrayAppend);
    r[0] = kDocExtOk;
    r[fen::SP] += kDocExtServiceBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Deletes the first service with the 16-byte tag; 0 also when there is none.
FEN_FUNC(DocExtUnregister) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8 + kDocExtServiceBytes;
    r[5] = r[0];
    FEN_CALL(DocExtContextGet);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kDocExtStarted) == 0) {
        r[0] = kDocExtNotStarted;
        r[fen::SP] += 8 + kDocExtServiceBytes;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[5] == 0 || fen::Ld8(r, r[5]) == 0) {
        r[0] = kDocExtMissing;
        r[fen::SP] += 8 + kDocExtServiceBytes;
        FEN_POP_RETURN(kR4 | kR5);
    }
    // The key is a service record on the stack with only its tag filled.
    for (u32 i = 0; i < kDocExtNameBytes; i++) {
        FEN_CYCLES(4);
        fen::St8(r, r[fen::SP] + 8 + kDesTag + i, fen::Ld8(r, r[5] + i));
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4] + kDocExtServices);
    r[1] = r[fen::SP] + 8;
    r[2] = DocExtCompareTag_routine.address;
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL(ULibArrayFind);
    if (r[0] != ~0u) {
        r[1] = r[0];
        r[0] = fen::Ld32(r, r[4] + kDocExtServices);
        FEN_CALL(ULibArrayDeleteAt);
    }
    r[0] = kDocExtOk;
    r[fen::SP] += 8 + kDocExtServiceBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 while not started or no service is registered.
FEN_FUNC(DocExtHasNoServices) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(DocExtContextGet);
    if (fen::Ld32(r, r[0] + kDocExtStarted) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    r[0] = fen::Ld32(r, r[0] + kDocExtServices);
    FEN_CALL(ULibArrayCount);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// 1 while not started or none of the seven context handlers is set.
FEN_FUNC(DocExtHasNoHandlers) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(DocExtContextGet);
    if (fen::Ld32(r, r[0] + kDocExtStarted) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    static constexpr u32 kHandlers[] = {kDocExtOnClosed,    kDocExtOnRequest, kDocExtOnResult, kDocExtOnFailure,
                                        kDocExtOnRoundTrip, kDocExtOnData,    kDocExtOnUnknown};
    for (const u32 handler : kHandlers) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[0] + handler) != 0) {
            r[0] = 0;
            FEN_POP_RETURN(0);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// Readers of two-word records for the upper HTTPS client.
FEN_FUNC(UpHttpsWord0) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(UpHttpsWord4) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0] + 4);
    FEN_RETURN_LR();
}

// The connection status of a peer entry: 0 connecting, 1 connected, 2 refused,
// 3 closed or failed.
FEN_FUNC(UpPeerEntryStatus) {
    FEN_CYCLES(5);
    const s32 state = static_cast<s32>(fen::Ld32(r, r[0] + kUpPeerEntryState));
    r[0] = state < static_cast<s32>(kUpPeerStateConnected)    ? kUpPeerStatusConnecting
           : state == static_cast<s32>(kUpPeerStateConnected) ? kUpPeerStatusConnected
           : state == static_cast<s32>(kUpPeerStateRefused)   ? kUpPeerStatusRefused
                                                              : kUpPeerStatusGone;
    FEN_RETURN_LR();
}

FEN_FUNC(UpPeerEntryAddress) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0] + kUpPeerEntryAddress);
    FEN_RETURN_LR();
}

FEN_FUNC(UpPeerEntryPort) {
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[0] + kUpPeerEntryPort);
    FEN_RETURN_LR();
}

FEN_FUNC(UpPeerLocalAddress) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0] + kUpPeerMgrLocalAddress);
    FEN_RETURN_LR();
}

// The capacity of the entry's send buffer.
FEN_FUNC(UpPeerSendCapacity) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0] + kUpPeerEntrySendBuffer + kUpPeerBufCapacity);
    FEN_RETURN_LR();
}
