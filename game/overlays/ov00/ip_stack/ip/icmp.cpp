// ICMP echo (RFC 792): requests sent for echo connections, requests to the
// console answered in place, replies handed to the waiting echo connection.
// The identifier and sequence are kept in the console's own byte order.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
constexpr u32 kIcmpType = 0, kIcmpCode = 1, kIcmpChecksum = 2, kIcmpIdent = 4, kIcmpSeq = 6, kIcmpHdrSize = 8;
constexpr u32 kIcmpEchoReply = 0, kIcmpEchoRequest = 8;
} // namespace

// One request to the connection's remote address; its sequence number is
// kept in the connection's localPort.
FEN_FUNC(IcmpEchoRequestSend) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[6] + kIcTxBuffer) + kIpTxHeaderRoom;
    fen::St8(r, r[7] + kIcmpType, kIcmpEchoRequest);
    fen::St8(r, r[7] + kIcmpCode, 0);
    fen::St16(r, r[7] + kIcmpChecksum, 0);
    fen::St16(r, r[7] + kIcmpIdent, IpCurrentThread(r));
    r[12] = fen::Ld32(r, kIpStatePoolInput);
    r[0] = fen::Ld16(r, r[12] + kIpIcmpSeq);
    fen::St16(r, r[6] + kIcLocalPort, r[0]);
    fen::St16(r, r[12] + kIpIcmpSeq, r[0] + 1);
    fen::St16(r, r[7] + kIcmpSeq, r[0]);
    FEN_DO(IpChecksumAndOutput(f, r, r[7], kIcmpHdrSize, kIcmpHdrSize, kIcmpChecksum, kIpProtoIcmp));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Turns the request into its reply in the received frame and sends it; a
// requester whose address is not cached only gets an ARP request.
FEN_FUNC(IcmpEchoReply) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[1];
    r[6] = r[2];
    r[7] = IpLdNet32(r, r[0] + kIpHdrSrc);
    r[0] = r[7];
    FEN_CALL(IpNextHop);
    r[4] = r[0];
    if (r[4] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(ArpLookup);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(ArpSendRequest);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[5] + kIcmpType, kIcmpEchoReply);
    fen::St16(r, r[5] + kIcmpChecksum, 0);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(IpChecksum);
    IpStNet16(r, r[5] + kIcmpChecksum, r[0]);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = 0;
    r[3] = 0;
    fen::OutArg(r, 0, r[7]);
    fen::OutArg(r, 1, kIpProtoIcmp);
    FEN_CALL(IpOutput);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The first echo connection waiting for this very reply takes its data (cut
// to the buffer) and its owner is woken.
FEN_FUNC(IcmpEchoReplyDeliver) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[7] = IpLdNet32(r, r[0] + kIpHdrSrc);
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    for (r[9] = fen::Ld32(r, fen::Ld32(r, kIpThreadInfoPool) + kThreadInfoFirst); r[9] != 0;
         r[9] = fen::Ld32(r, r[9] + kThreadNext)) {
        FEN_CYCLES(16);
        r[4] = fen::Ld32(r, r[9] + kThreadSelectedConn);
        if (r[4] == 0) continue;
        r[0] = fen::Ld32(r, r[4] + kIcOwner);
        if (r[0] == 0 || fen::Ld8(r, r[4] + kIcState) != kIcEcho ||
            fen::Ld16(r, r[5] + kIcmpIdent) != (r[0] & 0xFFFF) ||
            fen::Ld16(r, r[5] + kIcmpSeq) != fen::Ld16(r, r[4] + kIcLocalPort) ||
            fen::Ld32(r, r[4] + kIcRxCount) != 0 || fen::Ld32(r, r[4] + kIcRemoteAddr) != r[7])
            continue;
        r[2] = r[6] - kIcmpHdrSize;
        if (r[2] > fen::Ld32(r, r[4] + kIcRxCapacity)) r[2] = fen::Ld32(r, r[4] + kIcRxCapacity);
        fen::St32(r, r[4] + kIcRxCount, r[2]);
        r[0] = r[5] + kIcmpHdrSize;
        r[1] = fen::Ld32(r, r[4] + kIcRxBuffer);
        FEN_CALL(SysByteCopy);
        if (fen::Ld32(r, r[4] + kIcWaitReason) == kIcWaitDatagram) {
            fen::St32(r, r[4] + kIcWaitReason, 0);
            r[0] = fen::Ld32(r, r[4] + kIcOwner);
            FEN_CALL(SysThreadWakeupDirect);
        }
        break;
    }
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Entry from IP input: a sound checksum and sound addresses, then echo
// requests and replies; every other type is ignored.
FEN_FUNC(IcmpInput) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(IpChecksum);
    if (r[0] != 0xFFFF) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = IpLdNet32(r, r[4] + kIpHdrSrc);
    r[1] = IpLdNet32(r, r[4] + kIpHdrDst);
    FEN_CALL(IpAddrPairValid);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(5);
    r[3] = fen::Ld8(r, r[5] + kIcmpType);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    if (r[3] == kIcmpEchoReply) {
        FEN_CALL(IcmpEchoReplyDeliver);
    } else if (r[3] == kIcmpEchoRequest) {
        FEN_CALL(IcmpEchoReply);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
