// The extension block's operations on a peer named by address and port:
// connection status, connecting for a named service, sending name-prefixed
// messages and the free space of a connection's send buffer. Every message
// carries the 16-byte service name in front; a connection request is the name.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

using namespace ov00;

namespace {

// The arguments of the connection search for the peer {r0 address, r1 port},
// its key built at `key`; the search's fifth argument (not sorted) goes at SP.
void DocExtPeerSearchArgs(u32* r, u32 conns, u32 key, u32 address, u32 port) {
    fen::St32(r, key + kDecAddress, address);
    fen::St16(r, key + kDecPort, port);
    DocExtFindArgs(r, conns, key, DocExtCompareAddrPort_routine.address);
}

} // namespace

// Stores the status of the connection to the peer through r2 (3 when the
// block has none); 11 while not started.
FEN_FUNC(DocExtLookupEntry) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4 + kDocExtConnRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(DocExtContextGet);
    r[7] = r[0];
    if (fen::Ld32(r, r[7] + kDocExtStarted) == 0) {
        fen::St32(r, r[6], kUpPeerStatusGone);
        r[0] = kDocExtLookupNotStarted;
        r[fen::SP] += 4 + kDocExtConnRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    DocExtPeerSearchArgs(r, fen::Ld32(r, r[7] + kDocExtConns), r[fen::SP] + 4, r[4], r[5]);
    FEN_CALL(ULibArrayFind);
    if (r[0] == ~0u) {
        fen::St32(r, r[6], kUpPeerStatusGone);
    } else {
        FEN_CYCLES(6);
        r[1] = r[0];
        r[0] = fen::Ld32(r, r[7] + kDocExtConns);
        FEN_CALL(ULibArrayAt);
        r[0] = fen::Ld32(r, r[0] + kDecEntry);
        FEN_CALL(UpPeerEntryStatus);
        fen::St32(r, r[6], r[0]);
    }
    r[0] = kDocExtOk;
    r[fen::SP] += 4 + kDocExtConnRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Opens a connection to the peer for the service named by the 16 bytes at r2,
// or, while one is connecting, adds it to that service's pending list again;
// r3 is a new entry's connect time limit. 0, 3, 5 connected already, 10.
FEN_FUNC(DocExtConnect) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    constexpr u32 kRecord = 16, kHooks = kRecord + kDocExtConnRecordBytes, kText = kHooks + kUpPeerHooksBytes,
                  kEntryWord = kText + 24, kFrame = kEntryWord + 4;
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(DocExtContextGet);
    r[8] = r[0];
    if (fen::Ld32(r, r[8] + kDocExtStarted) == 0) {
        r[0] = kDocExtNotStarted;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    if (r[4] == 0 || r[5] == 0) {
        r[0] = kDocExtMissing;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    DocExtPeerSearchArgs(r, fen::Ld32(r, r[8] + kDocExtConns), r[fen::SP] + kRecord, r[4], r[5]);
    FEN_CALL_NTH(ULibArrayFind, 1);
    if (r[0] != ~0u) {
        FEN_CYCLES(8);
        r[1] = r[0];
        r[0] = fen::Ld32(r, r[8] + kDocExtConns);
        FEN_CALL_NTH(ULibArrayAt, 1);
        r[9] = r[0];
        r[0] = fen::Ld32(r, r[9] + kDecEntry);
        FEN_CALL(UpPeerEntryStatus);
        if (r[0] == kUpPeerStatusConnected) {
            r[0] = kDocExtAlreadyConnected;
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        if (r[0] == kUpPeerStatusConnecting) {
            // The name at r2 is the key: the compare reads only a service's first 16 bytes.
            FEN_CYCLES(8);
            DocExtFindArgs(r, fen::Ld32(r, r[8] + kDocExtServices), r[6], DocExtCompareName_routine.address);
            FEN_CALL_NTH(ULibArrayFind, 2);
            if (r[0] != ~0u) {
                r[1] = r[0];
                r[0] = fen::Ld32(r, r[8] + kDocExtServices);
                FEN_CALL_NTH(ULibArrayAt, 2);
                r[0] = fen::Ld32(r, r[0] + kDesPending);
                r[1] = r[9];
                FEN_CALL_NTH(ULibArrayAppend, 1);
            }
        }
        r[0] = kDocExtOk;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(16);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP] + kText;
    FEN_CALL(SvcqAddrPortText);
    DocExtPlantHooks(r, r[fen::SP] + kHooks);
    fen::St32(r, r[fen::SP] + kEntryWord, 0);
    fen::OutArg(r, 0, kDocExtNameBytes);
    fen::OutArg(r, 1, r[7]);
    fen::OutArg(r, 2, r[fen::SP] + kHooks);
    fen::OutArg(r, 3, 0);
    r[0] = fen::Ld32(r, r[8] + kDocExtManager);
    r[1] = r[fen::SP] + kEntryWord;
    r[2] = r[fen::SP] + kText;
    r[3] = r[6];
    FEN_CALL(SvcrConnectOpen);
    // A connect that failed wrote no entry: nothing is recorded for the peer.
    if (r[0] != 0) {
        r[0] = kDocExtOk;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(10);
    fen::St32(r, r[fen::SP] + kRecord + kDecAddress, r[4]);
    fen::St16(r, r[fen::SP] + kRecord + kDecPort, r[5]);
    fen::St32(r, r[fen::SP] + kRecord + kDecEntry, fen::Ld32(r, r[fen::SP] + kEntryWord));
    r[0] = fen::Ld32(r, r[8] + kDocExtConns);
    r[1] = r[fen::SP] + kRecord;
    FEN_CALL_NTH(ULibArrayAppend, 2);
    DocExtFindArgs(r, fen::Ld32(r, r[8] + kDocExtServices), r[6], DocExtCompareName_routine.address);
    FEN_CALL_NTH(ULibArrayFind, 3);
    if (r[0] == ~0u) {
        fen::St32(r, r[8] + kDocExtUnclaimed, fen::Ld32(r, r[8] + kDocExtUnclaimed) + 1);
    } else {
        // The pending list takes a copy of the record as the connection list holds it.
        FEN_CYCLES(12);
        r[1] = r[0];
        r[0] = fen::Ld32(r, r[8] + kDocExtServices);
        FEN_CALL_NTH(ULibArrayAt, 3);
        r[9] = fen::Ld32(r, r[0] + kDesPending);
        r[0] = fen::Ld32(r, r[8] + kDocExtConns);
        FEN_CALL(ULibArrayCount);
        r[1] = r[0] - 1;
        r[0] = fen::Ld32(r, r[8] + kDocExtConns);
        FEN_CALL_NTH(ULibArrayAt, 4);
        r[1] = r[0];
        r[0] = r[9];
        FEN_CALL_NTH(ULibArrayAppend, 3);
    }
    r[0] = kDocExtOk;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Sends the 16-byte name (none when its first byte is 0) and the payload to
// the peer: 0, 3, 4 no connection, 8 not taken, 12 longer than the send
// buffer with the delivery flag set.
FEN_FUNC(DocExtSend) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 4 + kDocExtConnRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[10] = fen::InArg(r, f, 1);
    FEN_CALL(DocExtContextGet);
    r[8] = r[0];
    if (fen::Ld32(r, r[8] + kDocExtStarted) == 0) {
        r[0] = kDocExtNotStarted;
        r[fen::SP] += 4 + kDocExtConnRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[9] = fen::InArg(r, f, 0) + (fen::Ld8(r, r[6]) != 0 ? kDocExtNameBytes : 0);
    DocExtPeerSearchArgs(r, fen::Ld32(r, r[8] + kDocExtConns), r[fen::SP] + 4, r[4], r[5]);
    FEN_CALL(ULibArrayFind);
    if (r[0] == ~0u) {
        r[0] = kDocExtNoConnection;
        r[fen::SP] += 4 + kDocExtConnRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(6);
    r[1] = r[0];
    r[0] = fen::Ld32(r, r[8] + kDocExtConns);
    FEN_CALL(ULibArrayAt);
    r[4] = fen::Ld32(r, r[0] + kDecEntry);
    r[0] = r[4];
    FEN_CALL(UpPeerSendCapacity);
    if (static_cast<s32>(r[9]) > static_cast<s32>(r[0]) && r[10] != 0) {
        r[0] = kDocExtTooLarge;
        r[fen::SP] += 4 + kDocExtConnRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[9];
    FEN_CALL(ULibAlloc);
    r[5] = r[0];
    // No block for the message: the send fails as out of memory.
    if (r[5] == 0) {
        r[0] = kDocExtNoMemory;
        r[fen::SP] += 4 + kDocExtConnRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[5];
    if (fen::Ld8(r, r[6]) != 0) {
        for (u32 i = 0; i < kDocExtNameBytes; i++) {
            FEN_CYCLES(4);
            fen::St8(r, r[5] + i, fen::Ld8(r, r[6] + i));
        }
        r[0] = r[5] + kDocExtNameBytes;
    }
    FEN_CYCLES(10);
    r[1] = r[7];
    r[2] = fen::InArg(r, f, 0);
    FEN_CALL(MemCopy);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[9];
    r[3] = r[10];
    FEN_CALL(SvcrUpperEntryStep);
    r[4] = r[0];
    r[0] = r[5];
    FEN_CALL(ULibFree);
    r[0] = r[4] != 0 ? kDocExtNotTaken : kDocExtOk;
    r[fen::SP] += 4 + kDocExtConnRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Free bytes of the connection's send buffer; 0 when there is none.
FEN_FUNC(DocExtSendSpace) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 4 + kDocExtConnRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(DocExtContextGet);
    r[6] = r[0];
    if (fen::Ld32(r, r[6] + kDocExtStarted) == 0) {
        r[0] = 0;
        r[fen::SP] += 4 + kDocExtConnRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    DocExtPeerSearchArgs(r, fen::Ld32(r, r[6] + kDocExtConns), r[fen::SP] + 4, r[4], r[5]);
    FEN_CALL(ULibArrayFind);
    if (r[0] == ~0u) {
        r[0] = 0;
        r[fen::SP] += 4 + kDocExtConnRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[1] = r[0];
    r[0] = fen::Ld32(r, r[6] + kDocExtConns);
    FEN_CALL(ULibArrayAt);
    r[0] = fen::Ld32(r, r[0] + kDecEntry);
    FEN_CALL(SvcrConnAllowanceRaw);
    r[fen::SP] += 4 + kDocExtConnRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
