// The DHCP client (RFC 2131) the timer thread runs on its own connection:
// DISCOVER, REQUEST and RELEASE messages of 300 bytes, the replies polled for
// and their options taken, the discover and request phases with their
// retries and lease timers, and the check of the address once configured.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"

using namespace ov00;

namespace {
// DhcpBuildHeader's words: op and htype, the own hardware address, the two
// cookie halves, option 53's code and length, the host name's address.
constexpr u32 kOpHtypePool = 0x022CC120, kBuildMacPool = 0x022CC128, kCookieLowPool = 0x022CC12C,
              kCookieHighPool = 0x022CC130, kOption53Pool = 0x022CC134, kHostNamePool = 0x022CC138;
// The message buffers and DhcpParseReply's own hardware address word.
constexpr u32 kDiscoverBufferPool = 0x022CC22C, kRequestBufferPool = 0x022CC334, kReleaseBufferPool = 0x022CC848,
              kParseMacPool = 0x022CC684;
constexpr u32 kDhcpMessageBytes = 300, kDhcpFixedBytes = 236, kDhcpOptions = 240, kDhcpChaddr = 28, kDhcpYiaddr = 16,
              kDhcpXid = 4, kDhcpCiaddr = 12;
constexpr u32 kClientPort = 68, kServerPort = 67, kBroadcast = 0xFFFFFFFF;
constexpr u32 kDhcpDiscover = 1, kDhcpRequest = 3, kDhcpRelease = 7, kDhcpOffer = 2, kDhcpAck = 5;
constexpr u32 kAttempts = 4, kReplyWaitStep = 15, kConfirmUnits = 23;

u32 State(u32* r) { return fen::Ld32(r, kIpStatePoolInput); }

fen::Flow Now(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(SysTickGet, nth);
    r[0] = fen::Lsr(r[0], 16) | r[1] << 16;
    return fen::Flow::Next;
}
fen::Flow LinkUp(fen::Frame& f, u32* r) {
    FEN_CALL_ADDRESS(fen::Ld32(r, State(r) + kIpLinkStateFn));
    return fen::Flow::Next;
}
// Option code, length 4 and a host-order address, at r[4]; r[4] advances.
void PutAddressOption(u32* r, u32 code, u32 v) {
    fen::St8(r, r[4], code);
    fen::St8(r, r[4] + 1, 4);
    IpStNet32(r, r[4] + 2, v);
    r[4] += 6;
}
// The end option, the zero pad to 300 bytes and the write of the message at
// r[5] ending at r[4].
fen::Flow FinishAndWrite(fen::Frame& f, u32* r) {
    fen::St8(r, r[4], 255);
    r[0] = 0;
    r[1] = kDhcpMessageBytes;
    r[2] = r[4] + 1;
    r[3] = r[2] - r[5];
    FEN_CALL(DhcpPadTo);
    r[1] = r[0] - r[5];
    r[0] = r[5];
    FEN_CALL(IpConnWrite);
    return fen::Flow::Next;
}
// IpConnReset, IpConnSetDatagram, IpConnSetEndpoints(68, 67, remote).
fen::Flow OpenEndpoint(fen::Frame& f, u32* r, u32 remote) {
    FEN_CALL(IpConnReset);
    FEN_CALL(IpConnSetDatagram);
    r[0] = kClientPort;
    r[1] = kServerPort;
    r[2] = remote;
    FEN_CALL(IpConnSetEndpoints);
    return fen::Flow::Next;
}
} // namespace

// The part every message shares, up to option 55; the position after it.
FEN_FUNC(DhcpBuildHeader) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = 0;
    r[2] = kDhcpFixedBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(16);
    fen::St16(r, r[4], fen::Ld32(r, kOpHtypePool));
    fen::St8(r, r[4] + 2, 6);
    r[7] = State(r);
    r[0] = IpRandomStep(r, r[7]);
    if (r[6] != 0) fen::St32(r, r[6], r[0]);
    IpStNet32(r, r[4] + kDhcpXid, r[0]);
    IpStNet32(r, r[4] + kDhcpCiaddr, fen::Ld32(r, r[7] + kIpOwnAddr));
    r[0] = fen::Ld32(r, kBuildMacPool);
    r[1] = r[4] + kDhcpChaddr;
    r[2] = 6;
    FEN_CALL_NTH(SysByteCopy, 1);
    fen::St16(r, r[4] + 236, fen::Ld32(r, kCookieLowPool));
    fen::St16(r, r[4] + 238, fen::Ld32(r, kCookieHighPool));
    fen::St16(r, r[4] + 240, fen::Ld32(r, kOption53Pool));
    fen::St8(r, r[4] + 242, r[5]);
    fen::St8(r, r[4] + 243, 61);
    fen::St8(r, r[4] + 244, 7);
    fen::St8(r, r[4] + 245, 1);
    r[0] = fen::Ld32(r, kBuildMacPool);
    r[1] = r[4] + 246;
    r[2] = 6;
    FEN_CALL_NTH(SysByteCopy, 2);
    fen::St8(r, r[4] + 252, 12);
    fen::St8(r, r[4] + 253, 10);
    r[0] = fen::Ld32(r, kHostNamePool);
    r[1] = r[4] + 254;
    r[2] = 10;
    FEN_CALL_NTH(SysByteCopy, 3);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + 264, 55);
    fen::St8(r, r[4] + 265, 3);
    fen::St8(r, r[4] + 266, 1);
    fen::St8(r, r[4] + 267, 3);
    fen::St8(r, r[4] + 268, 6);
    r[0] = r[4] + 269;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Fills with the byte from the end up to the minimum length.
FEN_FUNC(DhcpPadTo) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (r[3] >= r[1]) {
        r[0] = r[2];
        FEN_POP_RETURN(kR4);
    }
    r[4] = r[2] + (r[1] - r[3]);
    r[12] = r[1] - r[3];
    r[1] = r[0];
    r[0] = r[2];
    r[2] = r[12];
    FEN_CALL(SysByteFill);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// A DISCOVER, asking for requestedAddr when there is one; the xid.
FEN_FUNC(DhcpSendDiscover) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = fen::Ld32(r, kDiscoverBufferPool);
    r[0] = r[5];
    r[1] = kDhcpDiscover;
    r[2] = r[fen::SP];
    FEN_CALL(DhcpBuildHeader);
    r[4] = r[0];
    r[1] = fen::Ld32(r, State(r) + kIpRequestedAddr);
    if (r[1] != 0) PutAddressOption(r, 50, r[1]);
    FEN_DO(FinishAndWrite(f, r));
    r[0] = fen::Ld32(r, r[fen::SP]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// A REQUEST; while selecting (mode 0) it names the address and the server.
FEN_FUNC(DhcpSendRequest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[6] = r[0];
    r[5] = fen::Ld32(r, kRequestBufferPool);
    r[0] = r[5];
    r[1] = kDhcpRequest;
    r[2] = r[fen::SP];
    FEN_CALL(DhcpBuildHeader);
    r[4] = r[0];
    if (r[6] == 0) {
        PutAddressOption(r, 50, fen::Ld32(r, State(r) + kIpRequestedAddr));
        PutAddressOption(r, 54, fen::Ld32(r, State(r) + kIpDhcpServer));
    }
    FEN_DO(FinishAndWrite(f, r));
    r[0] = fen::Ld32(r, r[fen::SP]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Gives the lease back to the server.
FEN_FUNC(DhcpSendRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_DO(OpenEndpoint(f, r, fen::Ld32(r, State(r) + kIpDhcpServer)));
    r[5] = fen::Ld32(r, kReleaseBufferPool);
    r[0] = r[5];
    r[1] = kDhcpRelease;
    r[2] = 0;
    FEN_CALL(DhcpBuildHeader);
    r[4] = r[0];
    FEN_DO(FinishAndWrite(f, r));
    FEN_CALL(IpConnClearHead);
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
// Takes the options of one accepted reply at r[4] (length r[5]); r[6] the
// result so far, r[8] IpStackState, r[9] yiaddr.
void TakeOptions(u32* r) {
    u32 q = r[4] + kDhcpOptions;
    while (q < r[4] + r[5]) {
        const u32 code = fen::Ld8(r, q);
        if (code == 255) break;
        if (code == 0) {
            q += 1;
            continue;
        }
        const u32 len = fen::Ld8(r, q + 1), v = IpLdNet32(r, q + 2);
        switch (code) {
        case 1: fen::St32(r, r[8] + kIpNetMask, v); break;
        case 3: fen::St32(r, r[8] + kIpGateway, v); break;
        case 51: fen::St32(r, r[8] + kIpLeaseTime, v); break;
        case 54: fen::St32(r, r[8] + kIpDhcpServer, v); break;
        case 6:
            fen::St32(r, r[8] + kIpDnsServer1, v);
            fen::St32(r, r[8] + kIpDnsServer2, len > 7 ? IpLdNet32(r, q + 6) : 0);
            break;
        case 53:
            if (fen::Ld8(r, q + 2) == kDhcpOffer) {
                r[6] = 1;
                fen::St32(r, r[8] + kIpRequestedAddr, r[9]);
            } else if (fen::Ld8(r, q + 2) == kDhcpAck) {
                r[6] = 2;
                fen::St32(r, r[8] + kIpOwnAddr, r[9]);
            }
            break;
        default: break;
        }
        q += 2 + len;
    }
}
} // namespace

// Polls for replies to this xid for 15 x (attempt + 1) units: 1 for an
// accepted OFFER, 2 for an ACK, 0 when none came (or the link went).
FEN_FUNC(DhcpParseReply) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[10] = r[0];                        // xid
    r[11] = kReplyWaitStep * (r[1] + 1); // limit
    r[8] = State(r);
    FEN_DO(Now(f, r, 1));
    r[7] = r[0];
    r[6] = 0;
    for (;;) {
        FEN_CYCLES(8);
        FEN_DO(LinkUp(f, r));
        if (r[0] == 0 || r[6] != 0) break;
        FEN_DO(Now(f, r, 2));
        if (static_cast<s32>(r[0] - r[7]) >= static_cast<s32>(r[11])) break;
        FEN_CALL(IpConnPending);
        if (r[0] == 0) {
            FEN_CALL(IpPollPause);
            continue;
        }
        r[0] = r[fen::SP];
        FEN_CALL(IpConnWaitReadable);
        r[4] = r[0];
        r[5] = fen::Ld32(r, r[fen::SP]);
        if (r[5] > kDhcpOptions && fen::Ld8(r, r[4]) == 2 && IpLdNet32(r, r[4] + kDhcpXid) == r[10]) {
            r[0] = r[4] + kDhcpChaddr;
            r[1] = fen::Ld32(r, kParseMacPool);
            FEN_CALL(MacAddrDiffers);
            FEN_CYCLES(10);
            if (r[0] == 0 && fen::Ld8(r, r[4] + 236) == 99 && fen::Ld8(r, r[4] + 237) == 130 &&
                fen::Ld8(r, r[4] + 238) == 83 && fen::Ld8(r, r[4] + 239) == 99) {
                r[9] = IpLdNet32(r, r[4] + kDhcpYiaddr);
                TakeOptions(r);
            }
        }
        r[0] = r[5];
        FEN_CALL(IpConnRead);
    }
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Up to four DISCOVERs until an OFFER is accepted; 1 when one was.
FEN_FUNC(DhcpDiscoverPhase) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_DO(OpenEndpoint(f, r, kBroadcast));
    for (r[4] = 0; r[4] < kAttempts; r[4]++) {
        FEN_CYCLES(6);
        FEN_CALL(DhcpSendDiscover);
        r[1] = r[4];
        FEN_CALL(DhcpParseReply);
        r[5] = r[0];
        if (r[5] == 1) break;
    }
    FEN_CALL(IpConnClearHead);
    r[0] = r[5] == 1 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Up to four REQUESTs until a reply is accepted; an ACK sets the renewal
// countdown to half the lease and dhcpTimer to 3/8 of it, a failure halves
// dhcpTimer and moves on once half of it is below a minute.
FEN_FUNC(DhcpRequestPhase) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[6] = r[0];
    r[7] = r[1];
    r[8] = State(r);
    FEN_DO(OpenEndpoint(f, r, r[7] == 1 ? fen::Ld32(r, r[8] + kIpDhcpServer) : kBroadcast));
    for (r[4] = 0; r[4] < kAttempts; r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[7];
        FEN_CALL(DhcpSendRequest);
        r[1] = r[4];
        FEN_CALL(DhcpParseReply);
        r[5] = r[0];
        if (r[5] != 0) break;
    }
    FEN_CALL(IpConnClearHead);
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[8] + kIpLeaseTime);
    if (r[5] == 2) {
        fen::St32(r, r[6], fen::Lsr(r[0], 1));
        fen::St32(r, r[8] + kIpDhcpTimer, fen::Lsr(r[0] * 3, 3));
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[1] = fen::Lsr(fen::Ld32(r, r[8] + kIpDhcpTimer), 1);
    fen::St32(r, r[8] + kIpDhcpTimer, r[1]);
    fen::St32(r, r[6], r[1]);
    if (r[1] < 60 && (r[7] == 1 || r[7] == 2)) {
        fen::St32(r, r[6], 1);
        if (r[7] == 1) fen::St32(r, r[8] + kIpDhcpTimer, fen::Lsr(r[0], 3));
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Reports the finished configuration; then two ARP requests for the own
// address and up to 23 units of watching for a station that claims it.
FEN_FUNC(IpAddrConfirm) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = State(r);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kIpModeHook));
    if (fen::Ld32(r, r[4] + kIpOwnAddr) == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = fen::Ld32(r, r[4] + kIpOwnAddr);
    FEN_CALL_NTH(ArpSendRequest, 1);
    r[0] = 100;
    FEN_CALL_NTH(SysThreadSleep, 1);
    r[0] = fen::Ld32(r, r[4] + kIpOwnAddr);
    FEN_CALL_NTH(ArpSendRequest, 2);
    FEN_DO(Now(f, r, 1));
    r[5] = r[0];
    for (;;) {
        FEN_CYCLES(8);
        FEN_DO(LinkUp(f, r));
        if (r[0] == 0) break;
        FEN_DO(Now(f, r, 2));
        if (static_cast<s32>(r[0] - r[5]) >= static_cast<s32>(kConfirmUnits)) break;
        if (fen::Ld8(r, r[4] + kIpAddrConflict) != 0) {
            r[0] = 4;
            FEN_CALL(IpAddrClear);
            break;
        }
        r[0] = 100;
        FEN_CALL_NTH(SysThreadSleep, 2);
    }
    FEN_POP_RETURN(kR4 | kR5);
}
