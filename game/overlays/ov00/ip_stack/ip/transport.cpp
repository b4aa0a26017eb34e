// UDP datagram output, the TCP connection lookups over the threads' selected
// records, the peer's MSS option and the data-less TCP segments that must not
// block the receive thread on ARP.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"

using namespace ov00;

// One datagram of the data to the connection's remote end, from txBuffer +
// 34; the pseudo header sits in the room that IpOutput overwrites.
FEN_FUNC(UdpOutput) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[6] + kIcTxBuffer) + kIpTxHeaderRoom;
    IpStNet32(r, r[7] - 12, fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpOwnAddr));
    IpStNet32(r, r[7] - 8, fen::Ld32(r, r[6] + kIcRemoteAddr));
    fen::St8(r, r[7] - 4, 0);
    fen::St8(r, r[7] - 3, kIpProtoUdp);
    IpStNet16(r, r[7] - 2, r[5] + kUdpHdrSize);
    IpStNet16(r, r[7] + kUdpSrcPort, fen::Ld16(r, r[6] + kIcLocalPort));
    IpStNet16(r, r[7] + kUdpDstPort, fen::Ld16(r, r[6] + kIcRemotePort));
    IpStNet16(r, r[7] + kUdpLength, r[5] + kUdpHdrSize);
    fen::St16(r, r[7] + kUdpChecksum, 0);
    FEN_DO(IpChecksumAndOutput(f, r, r[7] - 12, 12 + kUdpHdrSize, kUdpHdrSize, kUdpChecksum, kIpProtoUdp));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The first listening record for the SYN's destination port whose remote
// port and address are open (0) or the SYN's own.
FEN_FUNC(TcpListenLookup) {
    FEN_CYCLES(10);
    r[2] = IpLdNet16(r, r[1] + kTcpDstPort);
    r[3] = IpLdNet16(r, r[1] + kTcpSrcPort);
    r[1] = IpLdNet32(r, r[0] + kIpHdrSrc);
    for (r[12] = fen::Ld32(r, fen::Ld32(r, kIpThreadInfoPool) + kThreadInfoFirst); r[12] != 0;
         r[12] = fen::Ld32(r, r[12] + kThreadNext)) {
        FEN_CYCLES(14);
        r[0] = fen::Ld32(r, r[12] + kThreadSelectedConn);
        if (r[0] == 0 || fen::Ld32(r, r[0] + kIcOwner) == 0 || fen::Ld8(r, r[0] + kIcState) != kIcListen ||
            fen::Ld16(r, r[0] + kIcLocalPort) != r[2])
            continue;
        const u32 port = fen::Ld16(r, r[0] + kIcRemotePort), addr = fen::Ld32(r, r[0] + kIcRemoteAddr);
        if ((port == 0 || port == r[3]) && (addr == 0 || addr == r[1])) FEN_RETURN_LR();
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// 1 when the fully specified, non-datagram record is the segment's.
FEN_FUNC(TcpConnMatches) {
    FEN_CYCLES(8);
    r[3] = fen::Ld8(r, r[2] + kIcState);
    r[0] = r[3] != kIcDatagram && r[3] != kIcEcho &&
                   fen::Ld16(r, r[2] + kIcLocalPort) == IpLdNet16(r, r[1] + kTcpDstPort) &&
                   fen::Ld16(r, r[2] + kIcRemotePort) == IpLdNet16(r, r[1] + kTcpSrcPort) &&
                   fen::Ld32(r, r[2] + kIcRemoteAddr) == IpLdNet32(r, r[0] + kIpHdrSrc)
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// The first selected, owned record in thread-list order that the segment
// belongs to; listeners are TcpListenLookup's.
FEN_FUNC(TcpConnLookup) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    for (r[5] = fen::Ld32(r, fen::Ld32(r, kIpThreadInfoPool) + kThreadInfoFirst); r[5] != 0;
         r[5] = fen::Ld32(r, r[5] + kThreadNext)) {
        FEN_CYCLES(8);
        r[4] = fen::Ld32(r, r[5] + kThreadSelectedConn);
        if (r[4] == 0 || fen::Ld32(r, r[4] + kIcOwner) == 0) continue;
        r[0] = r[7];
        r[1] = r[6];
        r[2] = r[4];
        FEN_CALL(TcpConnMatches);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The peer's MSS from the options of its SYN, 536 when it gives none. The
// walk stays inside the header's option bytes: an option whose length is
// below 2 or runs past them ends it.
FEN_FUNC(TcpParseOptions) {
    FEN_CYCLES(8);
    fen::St16(r, r[1] + kIcPeerMss, kTcpDefaultMss);
    r[2] = fen::Lsr(fen::Ld8(r, r[0] + kTcpDataOffset) & 0xF0, 2) - kTcpHdrSize;
    if (static_cast<s32>(r[2]) <= 0) FEN_RETURN_LR();
    r[0] += kTcpHdrSize;
    r[2] -= 1; // bytes after the current one
    for (;;) {
        FEN_CYCLES(8);
        r[3] = fen::Ld8(r, r[0]);
        if (r[3] == 0) break;
        if (r[3] == 1) {
            r[0] += 1;
        } else if (r[3] == 2) {
            if (static_cast<s32>(r[2]) < 3) break;
            fen::St16(r, r[1] + kIcPeerMss, IpLdNet16(r, r[0] + 2));
            r[0] += 4;
            r[2] -= 3;
        } else {
            r[12] = fen::Ld8(r, r[0] + 1);
            if (r[12] < 2 || static_cast<s32>(r[12] - 1) > static_cast<s32>(r[2])) break;
            r[0] += r[12];
            r[2] -= r[12] - 1;
        }
        if (r[2] == 0) break;
        r[2] -= 1;
    }
    FEN_RETURN_LR();
}

// Non-zero when the next hop's MAC address is cached or there is no hop.
FEN_FUNC(IpPeerResolved) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(IpNextHop);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(ArpLookup);
    FEN_POP_RETURN(kR4);
}

// A segment without data; on the receive thread an unresolved peer gets an
// ARP request instead, so that thread never waits for ARP.
FEN_FUNC(TcpSendControl) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, r[4] + kIcRemoteAddr);
    FEN_CALL(IpPeerResolved);
    FEN_CYCLES(6);
    if (r[0] == 0 && IpCurrentThread(r) == fen::Ld32(r, kIpReceiveThreadPool)) {
        r[0] = fen::Ld32(r, r[4] + kIcRemoteAddr);
        FEN_CALL(IpNextHop);
        FEN_CALL(ArpSendRequest);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 0;
    r[1] = 0;
    r[2] = r[4];
    r[3] = r[5];
    FEN_CALL(TcpOutput);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
