// IPv4 output (RFC 791): the header in front of the transport header,
// fragments of at most 1480 payload bytes, Ethernet II framing with next-hop
// resolution, and the loopback of datagrams for the console itself.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"

using namespace ov00;

namespace {
void StoreNet16(u32* r, u32 at, u32 v) {
    fen::St8(r, at, v >> 8);
    fen::St8(r, at + 1, v);
}
void StoreNet32(u32* r, u32 at, u32 v) {
    StoreNet16(r, at, v >> 16);
    StoreNet16(r, at + 2, v);
}
void CopyMac(u32* r, u32 from, u32 to) {
    for (u32 i = 0; i < 6; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}
// RFC 1042's LLC/SNAP header for IPv4.
constexpr u8 kLlcSnapIpv4[8] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00};
} // namespace

// Frames the datagram at h (n bytes, then the second part) for the next hop
// of `dst`; drops it when there is no hop or ARP cannot resolve it.
FEN_FUNC(EtherOutput) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0); // destination
    StoreNet16(r, r[4] - 2, fen::InArg<u16>(r, f, 1));
    r[0] = r[8];
    FEN_CALL(IpAddrIsMulticast);
    FEN_CYCLES(6);
    if (r[0] != 0) {
        // RFC 1112: 01:00:5E and the low 23 bits of the group.
        fen::St8(r, r[4] - 14, 0x01);
        fen::St8(r, r[4] - 13, 0x00);
        fen::St8(r, r[4] - 12, 0x5E);
        fen::St8(r, r[4] - 11, (r[8] >> 16) & 0x7F);
        fen::St8(r, r[4] - 10, r[8] >> 8);
        fen::St8(r, r[4] - 9, r[8]);
    } else {
        r[0] = r[8];
        FEN_CALL(IpNextHop);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        r[8] = r[0];
        FEN_CALL(ArpLookup);
        if (r[0] == 0) {
            r[0] = r[8];
            FEN_CALL(ArpResolve);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        CopyMac(r, r[0], r[4] - 14);
    }
    FEN_CYCLES(8);
    CopyMac(r, fen::Ld32(r, kIpOwnMacPool), r[4] - 8);
    r[0] = r[4] - 14;
    r[1] = r[5] + 14;
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(LinkOutput);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Completes the header in front of p (lengths, fragment word, checksum) and
// sends the datagram, loops it back to the receive ring when it is for the
// console itself, or both for a multicast group.
FEN_FUNC(IpSendDatagram) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0] - kIpHdrSize;
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    StoreNet16(r, r[4] + kIpHdrTotalLen, r[5] + r[7] + kIpHdrSize);
    StoreNet16(r, r[4] + kIpHdrFragment, fen::InArg(r, f, 1));
    fen::St16(r, r[4] + kIpHdrChecksum, 0);
    r[0] = r[4];
    r[1] = kIpHdrSize;
    FEN_CALL(IpChecksum);
    StoreNet16(r, r[4] + kIpHdrChecksum, r[0]);
    r[9] = fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpOwnAddr);
    const bool forUs = r[8] == kIpLoopback || r[8] == r[9];
    FEN_CYCLES(4);
    if (!forUs) {
        r[0] = r[4];
        r[1] = r[5] + kIpHdrSize;
        r[2] = r[6];
        r[3] = r[7];
        fen::OutArg(r, 0, r[8]);
        fen::OutArg(r, 1, 0x0800);
        FEN_CALL(EtherOutput);
        r[0] = r[8];
        FEN_CALL(IpAddrIsMulticast);
        if (r[0] == 0) {
            r[fen::SP] += 12;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
    }
    FEN_CYCLES(12);
    for (u32 i = 0; i < 8; i++) fen::St8(r, r[4] - 8 + i, kLlcSnapIpv4[i]);
    FEN_CALL(SysIrqDisable);
    r[9] = r[0];
    r[0] = fen::Ld32(r, kIpOwnMacPool);
    r[1] = r[0];
    r[2] = r[4] - 8;
    r[3] = r[5] + kIpHdrSize + 8;
    fen::OutArg(r, 0, r[6]);
    fen::OutArg(r, 1, r[7]);
    FEN_CALL(RxRingPut);
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

namespace {
// IpSendDatagram(p, len1, q, len2, dst, fragment word) from IpOutput's frame:
// r4 = p, r8 = dst.
fen::Flow SendPiece(fen::Frame& f, u32* r, u32 len1, u32 q, u32 len2, u32 fw, u32 nth) {
    r[0] = r[4];
    r[1] = len1;
    r[2] = q;
    r[3] = len2;
    fen::OutArg(r, 0, r[8]);
    fen::OutArg(r, 1, fw & 0xFFFF);
    FEN_CALL_NTH(IpSendDatagram, nth);
    return fen::Flow::Next;
}
} // namespace

// Writes the header in front of the transport header and sends the datagram,
// in fragments when its payload exceeds 1480 bytes.
FEN_FUNC(IpOutput) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1]; // part 1 left
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::Ld32(r, kIpStatePoolInput);
    r[10] = r[4] - kIpHdrSize;
    fen::St8(r, r[10] + kIpHdrVerLen, 0x45);
    fen::St8(r, r[10] + kIpHdrTos, 0);
    r[0] = (fen::Ld16(r, r[9] + kIpIdent) + 1) & 0xFFFF;
    fen::St16(r, r[9] + kIpIdent, r[0]);
    StoreNet16(r, r[10] + kIpHdrIdent, r[0]);
    fen::St8(r, r[10] + kIpHdrTtl, 128);
    fen::St8(r, r[10] + kIpHdrProtocol, fen::InArg<u8>(r, f, 1));
    StoreNet32(r, r[10] + kIpHdrSrc, fen::Ld32(r, r[9] + kIpOwnAddr));
    StoreNet32(r, r[10] + kIpHdrDst, r[8]);
    r[11] = 0; // fragment offset, 8-byte units
    if (static_cast<s32>(r[5]) > static_cast<s32>(kIpMaxFragment)) {
        // Part 1 alone is too long: each piece of it goes as the second part
        // behind the one header.
        r[10] = r[4];
        while (static_cast<s32>(r[5]) > static_cast<s32>(kIpMaxFragment)) {
            FEN_CYCLES(8);
            FEN_DO(SendPiece(f, r, 0, r[10], kIpMaxFragment, r[11] | kIpMoreFragments, 1));
            r[10] += kIpMaxFragment;
            r[5] -= kIpMaxFragment;
            r[11] = (r[11] + 185) & 0xFFFF;
        }
        FEN_CYCLES(6);
        if (r[5] != 0) {
            FEN_DO(SendPiece(f, r, 0, r[10], r[5], r[7] != 0 ? r[11] | kIpMoreFragments : r[11], 2));
            r[11] = (r[11] + fen::Lsr(r[5], 3)) & 0xFFFF;
        }
        r[5] = 0;
    }
    while (static_cast<s32>(r[5] + r[7]) > static_cast<s32>(kIpMaxFragment)) {
        FEN_CYCLES(8);
        const u32 s = kIpMaxFragment - r[5];
        FEN_DO(SendPiece(f, r, r[5], r[6], s, r[11] | kIpMoreFragments, 3));
        r[7] -= s;
        r[6] += s;
        r[5] = 0;
        r[11] = (r[11] + 185) & 0xFFFF;
    }
    FEN_CYCLES(4);
    if (r[5] + r[7] != 0) FEN_DO(SendPiece(f, r, r[5], r[6], r[7], r[11], 4));
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
