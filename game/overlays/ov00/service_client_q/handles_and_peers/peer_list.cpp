// The datagram peer manager's peer-list socket, drained once per pass of the
// handle-set step into a growable buffer whose text the peer table merges.
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;

namespace {
constexpr u32 kClosed = 0xFFFFFFFF;
}

// 1 while the peer-list socket is open.
FEN_FUNC(SvcqPeerSocketOpen) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSvcqPeerSocketGlobalsOpenPool) + kSvcqPeerSocket) != kClosed;
    FEN_RETURN_LR();
}

// Reads every waiting byte of the peer list, hands the buffered text to the
// peer table's merge and keeps what it did not take; an end of the link
// closes the socket. 1 while the socket stays open.
FEN_FUNC(SvcqPeerListReceive) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = fen::Ld32(r, kSvcqPeerSocketGlobalsReceivePool);
    r[5] = fen::Ld32(r, kSvcqPeerBufferGlobalsReceivePool);
    if (fen::Ld32(r, r[4] + kSvcqPeerSocket) == kClosed ||
        fen::Ld32(r, r[5] + kSvcqPeerBufferLinkState) != kSvcqPeerLinkReceiving) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    for (;;) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kSvcqPeerSocket);
        FEN_CALL(UpReqVeneer);
        if (r[0] == 0) break;
        FEN_CYCLES(6);
        r[6] = fen::Ld32(r, r[5] + kSvcqPeerBufferCapacity);
        if (static_cast<s32>(r[6] - fen::Ld32(r, r[5] + kSvcqPeerBufferHeld)) <
            static_cast<s32>(kSvcqPeerBufferMinFree)) {
            FEN_CYCLES(6);
            r[7] = static_cast<s32>(r[6]) < static_cast<s32>(kSvcqPeerBufferFirstCapacity)
                       ? kSvcqPeerBufferFirstCapacity
                       : r[6] << 1;
            r[0] = fen::Ld32(r, r[5] + kSvcqPeerBufferData);
            r[1] = r[7] + 1;
            FEN_CALL(ULibRealloc);
            // A failed growth keeps the old buffer and the bytes it holds.
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            fen::St32(r, r[5] + kSvcqPeerBufferData, r[0]);
            fen::St32(r, r[5] + kSvcqPeerBufferCapacity, r[7]);
        }
        FEN_CYCLES(8);
        r[6] = fen::Ld32(r, r[5] + kSvcqPeerBufferHeld);
        r[0] = fen::Ld32(r, r[4] + kSvcqPeerSocket);
        r[1] = fen::Ld32(r, r[5] + kSvcqPeerBufferData) + r[6];
        r[2] = fen::Ld32(r, r[5] + kSvcqPeerBufferCapacity) - r[6];
        r[3] = 0;
        FEN_CALL(ULibSockRecv);
        if (static_cast<s32>(r[0]) < 1) {
            FEN_CALL(SvcqDatagramShutdown);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        FEN_CYCLES(8);
        r[6] += r[0];
        fen::St32(r, r[5] + kSvcqPeerBufferHeld, r[6]);
        fen::St8(r, fen::Ld32(r, r[5] + kSvcqPeerBufferData) + r[6], 0);
        r[0] = fen::Ld32(r, r[5] + kSvcqPeerBufferData);
        r[1] = r[6];
        FEN_CALL(UpReqReceive);
        r[6] = fen::Ld32(r, r[5] + kSvcqPeerBufferHeld);
        if (r[0] == r[6]) {
            fen::St32(r, r[5] + kSvcqPeerBufferHeld, 0);
            continue;
        }
        FEN_CYCLES(8);
        r[7] = r[0];
        r[0] = fen::Ld32(r, r[5] + kSvcqPeerBufferData);
        r[1] = r[0] + r[7];
        r[2] = r[6] - r[7];
        FEN_CALL(MemMove);
        fen::St32(r, r[5] + kSvcqPeerBufferHeld, r[6] - r[7]);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kSvcqPeerSocket) != kClosed;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
