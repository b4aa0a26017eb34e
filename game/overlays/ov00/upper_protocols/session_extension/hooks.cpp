// The extension block's hooks in the peer manager: each report of the manager
// becomes calls of the handlers of the services and of the context. Requests
// go to the service named by their first 16 bytes, data to the service whose
// tag opens it, results to the service that opened the connection, closes and
// failures to everyone, round trips to the first service that wants them.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

using namespace ov00;

namespace {

// r5 = the peer's address, r6 = its port, from the entry at r4.
fen::Flow DocExtPeerOf(fen::Frame& f, u32* r) {
    r[0] = r[4];
    FEN_CALL(UpPeerEntryAddress);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(UpPeerEntryPort);
    r[6] = r[0];
    return fen::Flow::Next;
}

// Mapped close code: the manager's 2 and 3 are one close to the handlers, its 4 another.
u32 DocExtCloseCode(u32 code) { return code == 2 || code == 3 ? 2 : code == 4 ? 3 : code; }

// Calls the handler at `kHandler` of the services of the context at r9, in
// list order, with (address r5, port r6, value r7, the service's user word);
// with `kFirst` only the first service that has one (`called` tells). A list
// shortened by a handler ends the walk. Uses r8 and r10.
template <u32 kHandler, bool kFirst>
fen::Flow DocExtServicesCall(fen::Frame& f, u32* r, bool& called) {
    r[0] = fen::Ld32(r, r[9] + kDocExtServices);
    FEN_CALL(ULibArrayCount);
    r[8] = r[0];
    for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[8]); r[10]++) {
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, r[9] + kDocExtServices);
        r[1] = r[10];
        FEN_CALL(ULibArrayAt);
        if (r[0] == 0) break;
        r[12] = fen::Ld32(r, r[0] + kHandler);
        if (r[12] != 0) {
            r[3] = fen::Ld32(r, r[0] + kDesUser);
            r[0] = r[5];
            r[1] = r[6];
            r[2] = r[7];
            FEN_CALL_ADDRESS_NTH(r[12], 1);
            called = true;
            if (kFirst) break;
        }
    }
    return fen::Flow::Next;
}

} // namespace

// Failure event 3 to the context's failure handler, then to every service's.
FEN_FUNC(DocExtOnFailure) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(DocExtContextGet);
    r[4] = r[0];
    r[12] = fen::Ld32(r, r[4] + kDocExtOnFailure);
    if (r[12] != 0) {
        r[0] = kDocExtFailureEvent;
        r[1] = fen::Ld32(r, r[4] + kDocExtUser);
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    }
    r[0] = fen::Ld32(r, r[4] + kDocExtServices);
    FEN_CALL(ULibArrayCount);
    r[5] = r[0];
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[5]); r[6]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kDocExtServices);
        r[1] = r[6];
        FEN_CALL(ULibArrayAt);
        // A handler that unregistered services shortened the list under the walk.
        if (r[0] == 0) break;
        r[12] = fen::Ld32(r, r[0] + kDesOnFailure);
        if (r[12] != 0) {
            r[1] = fen::Ld32(r, r[0] + kDesUser);
            r[0] = kDocExtFailureEvent;
            FEN_CALL_ADDRESS_NTH(r[12], 2);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Reports the close to every service and the context, then forgets the connection.
FEN_FUNC(DocExtOnClosed) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 4 + kDocExtConnRecordBytes;
    r[4] = r[0];
    r[7] = DocExtCloseCode(r[1]);
    FEN_CALL(DocExtContextGet);
    r[9] = r[0];
    FEN_DO(DocExtPeerOf(f, r));
    bool called = false;
    FEN_DO((DocExtServicesCall<kDesOnClosed, false>(f, r, called)));
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[9] + kDocExtOnClosed);
    if (r[12] != 0) {
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        r[3] = fen::Ld32(r, r[9] + kDocExtUser);
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    fen::St32(r, r[fen::SP] + 4 + kDecEntry, r[4]);
    DocExtFindArgs(r, fen::Ld32(r, r[9] + kDocExtConns), r[fen::SP] + 4, DocExtCompareConn_routine.address);
    FEN_CALL(ULibArrayFind);
    if (r[0] != ~0u) {
        r[1] = r[0];
        r[0] = fen::Ld32(r, r[9] + kDocExtConns);
        FEN_CALL(ULibArrayDeleteAt);
    }
    r[fen::SP] += 4 + kDocExtConnRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Routes the result of an outgoing connection to the service whose pending
// list holds the peer, else to the context while unclaimed connects remain.
FEN_FUNC(DocExtOnResult) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 4 + kDocExtConnRecordBytes;
    r[4] = r[0];
    r[8] = r[1] == kUpPeerResultRefused ? 1 : 0;
    r[7] = r[1] == 0 || r[1] == 2 || r[1] == 6 || r[1] == 7 ? r[1] : kDocExtResultOther;
    FEN_CALL(DocExtContextGet);
    r[9] = r[0];
    FEN_DO(DocExtPeerOf(f, r));
    fen::St32(r, r[fen::SP] + 4 + kDecAddress, r[5]);
    fen::St16(r, r[fen::SP] + 4 + kDecPort, r[6]);
    if (r[8] != 0) {
        FEN_CYCLES(6);
        DocExtFindArgs(r, fen::Ld32(r, r[9] + kDocExtConns), r[fen::SP] + 4, DocExtCompareAddrPort_routine.address);
        FEN_CALL_NTH(ULibArrayFind, 1);
        if (r[0] != ~0u) {
            r[1] = r[0];
            r[0] = fen::Ld32(r, r[9] + kDocExtConns);
            FEN_CALL_NTH(ULibArrayDeleteAt, 1);
        }
    }
    r[0] = fen::Ld32(r, r[9] + kDocExtServices);
    FEN_CALL(ULibArrayCount);
    r[10] = r[0];
    for (r[11] = 0; static_cast<s32>(r[11]) < static_cast<s32>(r[10]); r[11]++) {
        FEN_CYCLES(12);
        r[0] = fen::Ld32(r, r[9] + kDocExtServices);
        r[1] = r[11];
        FEN_CALL_NTH(ULibArrayAt, 1);
        if (r[0] == 0) break;
        r[12] = r[0];
        DocExtFindArgs(r, fen::Ld32(r, r[12] + kDesPending), r[fen::SP] + 4, DocExtCompareAddrPort_routine.address);
        FEN_CALL_NTH(ULibArrayFind, 2);
        if (r[0] == ~0u) continue;
        // Found: r10 = the pending index, r11 = the service, read again for its handler.
        FEN_CYCLES(10);
        r[10] = r[0];
        r[0] = fen::Ld32(r, r[9] + kDocExtServices);
        r[1] = r[11];
        FEN_CALL_NTH(ULibArrayAt, 2);
        r[11] = r[0];
        r[12] = fen::Ld32(r, r[11] + kDesOnResult);
        if (r[12] != 0) {
            fen::OutArg(r, 0, fen::Ld32(r, r[11] + kDesUser));
            r[0] = r[5];
            r[1] = r[6];
            r[2] = r[7];
            r[3] = r[8];
            FEN_CALL_ADDRESS_NTH(r[12], 1);
        }
        r[0] = fen::Ld32(r, r[11] + kDesPending);
        r[1] = r[10];
        FEN_CALL_NTH(ULibArrayDeleteAt, 2);
        r[fen::SP] += 4 + kDocExtConnRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(6);
    if (static_cast<s32>(fen::Ld32(r, r[9] + kDocExtUnclaimed)) > 0) {
        r[12] = fen::Ld32(r, r[9] + kDocExtOnResult);
        if (r[12] != 0) {
            fen::OutArg(r, 0, fen::Ld32(r, r[9] + kDocExtUser));
            r[0] = r[5];
            r[1] = r[6];
            r[2] = r[7];
            r[3] = r[8];
            FEN_CALL_ADDRESS_NTH(r[12], 2);
        }
        fen::St32(r, r[9] + kDocExtUnclaimed, fen::Ld32(r, r[9] + kDocExtUnclaimed) - 1);
    }
    r[fen::SP] += 4 + kDocExtConnRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// A round-trip time to the first service that takes them, else to the context.
FEN_FUNC(DocExtOnRoundTrip) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[7] = r[1];
    FEN_CALL(DocExtContextGet);
    r[9] = r[0];
    FEN_DO(DocExtPeerOf(f, r));
    bool called = false;
    FEN_DO((DocExtServicesCall<kDesOnRoundTrip, true>(f, r, called)));
    if (called) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[9] + kDocExtOnRoundTrip);
    if (r[12] != 0) {
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        r[3] = fen::Ld32(r, r[9] + kDocExtUser);
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Received data to the service whose tag its first 16 bytes spell, else to
// the context; the handlers get the whole data, the tag included.
FEN_FUNC(DocExtOnData) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8 + kDesTag + kDocExtNameBytes;
    r[4] = r[0];
    r[7] = r[1];
    r[8] = r[2];
    r[9] = r[3];
    FEN_CALL(DocExtContextGet);
    r[10] = r[0];
    FEN_DO(DocExtPeerOf(f, r));
    if (static_cast<s32>(r[8]) >= static_cast<s32>(kDocExtNameBytes)) {
        for (u32 i = 0; i < kDocExtNameBytes; i++) {
            FEN_CYCLES(4);
            fen::St8(r, r[fen::SP] + 8 + kDesTag + i, fen::Ld8(r, r[7] + i));
        }
        FEN_CYCLES(8);
        DocExtFindArgs(r, fen::Ld32(r, r[10] + kDocExtServices), r[fen::SP] + 8, DocExtCompareTag_routine.address);
        FEN_CALL(ULibArrayFind);
        if (r[0] != ~0u) {
            r[1] = r[0];
            r[0] = fen::Ld32(r, r[10] + kDocExtServices);
            FEN_CALL(ULibArrayAt);
            r[12] = fen::Ld32(r, r[0] + kDesOnData);
            if (r[12] != 0) {
                fen::OutArg(r, 0, r[9]);
                fen::OutArg(r, 1, fen::Ld32(r, r[0] + kDesUser));
                r[0] = r[5];
                r[1] = r[6];
                r[2] = r[7];
                r[3] = r[8];
                FEN_CALL_ADDRESS_NTH(r[12], 1);
                r[fen::SP] += 8 + kDesTag + kDocExtNameBytes;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
        }
    }
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[10] + kDocExtOnData);
    if (r[12] != 0) {
        fen::OutArg(r, 0, r[9]);
        fen::OutArg(r, 1, fen::Ld32(r, r[10] + kDocExtUser));
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        r[3] = r[8];
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    r[fen::SP] += 8 + kDesTag + kDocExtNameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Asks the context's handler about a datagram from a peer without entry:
// 1 when the handler took it.
FEN_FUNC(DocExtOnUnknownSender) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(DocExtContextGet);
    r[4] = r[0];
    r[12] = fen::Ld32(r, r[4] + kDocExtOnUnknown);
    if (r[12] == 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    fen::OutArg(r, 0, fen::Ld32(r, r[4] + kDocExtUser));
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[7];
    r[3] = fen::InArg(r, f, 0);
    FEN_CALL_ADDRESS(r[12]);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// An incoming connection request: recorded when it holds a 16-byte name, then
// accepted for the service of that name, handed to the context's request
// handler, or refused.
FEN_FUNC(DocExtOnRequest) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    constexpr u32 kKey = 8, kRecord = kKey + kDocExtNameBytes, kHooks = kRecord + kDocExtConnRecordBytes,
                  kFrame = kHooks + kUpPeerHooksBytes + 4;
    r[fen::SP] -= kFrame;
    r[4] = r[1];
    r[5] = r[2];
    r[6] = r[3];
    r[8] = 0;
    FEN_CALL(DocExtContextGet);
    r[7] = r[0];
    if (static_cast<s32>(fen::InArg(r, f, 2)) >= static_cast<s32>(kDocExtNameBytes)) {
        r[1] = fen::InArg(r, f, 1);
        for (u32 i = 0; i < kDocExtNameBytes; i++) {
            FEN_CYCLES(4);
            fen::St8(r, r[fen::SP] + kKey + kDesName + i, fen::Ld8(r, r[1] + i));
        }
        FEN_CYCLES(12);
        fen::St32(r, r[fen::SP] + kRecord + kDecAddress, r[5]);
        fen::St16(r, r[fen::SP] + kRecord + kDecPort, r[6]);
        fen::St32(r, r[fen::SP] + kRecord + kDecEntry, r[4]);
        r[0] = fen::Ld32(r, r[7] + kDocExtConns);
        r[1] = r[fen::SP] + kRecord;
        FEN_CALL(ULibArrayAppend);
        r[8] = 1;
        DocExtFindArgs(r, fen::Ld32(r, r[7] + kDocExtServices), r[fen::SP] + kKey, DocExtCompareName_routine.address);
        FEN_CALL(ULibArrayFind);
        if (r[0] != ~0u) {
            FEN_CYCLES(8);
            DocExtPlantHooks(r, r[fen::SP] + kHooks);
            r[0] = r[4];
            r[1] = r[fen::SP] + kHooks;
            FEN_CALL(SvcrJoinAccept);
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[7] + kDocExtOnRequest);
    if (r[12] != 0) {
        fen::OutArg(r, 0, fen::InArg(r, f, 2));
        fen::OutArg(r, 1, fen::Ld32(r, r[7] + kDocExtUser));
        r[0] = r[5];
        r[1] = r[6];
        r[2] = fen::InArg(r, f, 0);
        r[3] = fen::InArg(r, f, 1);
        FEN_CALL_ADDRESS(r[12]);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(SvcrJoinRefuse);
    if (r[8] != 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[7] + kDocExtConns);
        FEN_CALL(ULibArrayCount);
        r[1] = r[0] - 1;
        r[0] = fen::Ld32(r, r[7] + kDocExtConns);
        FEN_CALL(ULibArrayDeleteAt);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
