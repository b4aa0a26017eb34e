// ARP (RFC 826) over Ethernet II: the 8-entry cache, the blocking resolver
// with its fixed retry schedule, the request and reply senders and ARP input.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"

using namespace ov00;

namespace {
// A host-order address stored in network order.
void StoreNet32(u32* r, u32 at, u32 v) {
    fen::St8(r, at, v >> 24);
    fen::St8(r, at + 1, v >> 16);
    fen::St8(r, at + 2, v >> 8);
    fen::St8(r, at + 3, v);
}
u32 LoadNet32(u32* r, u32 at) {
    return fen::Ld8(r, at) << 24 | fen::Ld8(r, at + 1) << 16 | fen::Ld8(r, at + 2) << 8 | fen::Ld8(r, at + 3);
}
void CopyMac(u32* r, u32 from, u32 to) {
    for (u32 i = 0; i < 6; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}
} // namespace

// Broadcasts one request for the address, from the own address (0.0.0.0
// while the stack has none).
FEN_FUNC(ArpSendRequest) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 44;
    r[4] = r[0];
    r[5] = r[fen::SP];
    r[0] = r[5];
    r[1] = 0;
    r[2] = kArpFrameSize;
    FEN_CALL_NTH(SysByteFill, 1);
    r[0] = r[5];
    r[1] = 0xFF;
    r[2] = 6;
    FEN_CALL_NTH(SysByteFill, 2);
    r[6] = fen::Ld32(r, kIpOwnMacPool);
    r[0] = r[6];
    r[1] = r[5] + 6;
    r[2] = 6;
    FEN_CALL_NTH(SysByteCopy, 1);
    r[0] = r[6];
    r[1] = r[5] + 14 + kArpSenderMac;
    r[2] = 6;
    FEN_CALL_NTH(SysByteCopy, 2);
    FEN_CYCLES(14);
    fen::St16(r, r[5] + 12, 0x0608); // 0x0806 in network order
    fen::St8(r, r[5] + 14 + kArpHwType + 1, 1);
    fen::St8(r, r[5] + 14 + kArpProtoType, 0x08);
    fen::St16(r, r[5] + 14 + kArpHwLen, 0x0406); // lengths 6 and 4
    fen::St8(r, r[5] + 14 + kArpOp + 1, 1);
    StoreNet32(r, r[5] + 14 + kArpSenderIp, fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpOwnAddr));
    StoreNet32(r, r[5] + 14 + kArpTargetIp, r[4]);
    r[0] = r[5];
    r[1] = kArpFrameSize;
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(LinkOutput);
    r[fen::SP] += 44;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Up to 8 requests, each followed by up to 20 sleeps of 100 and a cache
// look-up; 0 when none was answered or the own address went away meanwhile.
FEN_FUNC(ArpResolve) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < 8; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4];
        FEN_CALL(ArpSendRequest);
        for (r[6] = 0; r[6] < 20; r[6]++) {
            FEN_CYCLES(6);
            if (fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpOwnAddr) == 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
            r[0] = 100;
            FEN_CALL(SysThreadSleep);
            r[0] = r[4];
            FEN_CALL(ArpLookup);
            if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Refreshes the entry of an on-link unicast address; inserts one only when
// `create` is set, into the first free entry or else the oldest.
FEN_FUNC(ArpCacheUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[5] == kIpLoopback || r[5] == fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpOwnAddr))
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[5];
    FEN_CALL(IpAddrOnLink);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[5];
    FEN_CALL(IpAddrIsMulticast);
    if (r[0] == 1) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CALL(SysTickGet);
    r[7] = fen::Lsr(r[0], 16); // now
    r[8] = fen::Ld32(r, kArpCachePoolTimer);
    for (u32 i = 0; i < kArpEntries; i++) {
        FEN_CYCLES(5);
        const u32 e = r[8] + i * kArpEntrySize;
        if (fen::Ld32(r, e) == r[5]) {
            fen::St16(r, e + kArpEntryStamp, r[7]);
            CopyMac(r, r[4], e + kArpEntryMac);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    if (r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    // The victim: the first free entry, else the greatest positive 16-bit
    // age, the lower index on a tie, entry 0 when no age is positive.
    r[0] = r[8];
    r[1] = 0;
    for (u32 i = 0; i < kArpEntries; i++) {
        FEN_CYCLES(8);
        const u32 e = r[8] + i * kArpEntrySize;
        if (fen::Ld32(r, e) == 0) {
            r[0] = e;
            break;
        }
        const s32 age = static_cast<s16>(static_cast<u16>(r[7] - fen::Ld16(r, e + kArpEntryStamp)));
        if (age > static_cast<s32>(r[1])) {
            r[1] = static_cast<u32>(age);
            r[0] = e;
        }
    }
    FEN_CYCLES(6);
    fen::St32(r, r[0], r[5]);
    CopyMac(r, r[4], r[0] + kArpEntryMac);
    fen::St16(r, r[0] + kArpEntryStamp, r[7]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Turns the received request into its reply in place and sends it back.
FEN_FUNC(ArpSendReply) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    fen::St8(r, r[4] + kArpOp, 0);
    fen::St8(r, r[4] + kArpOp + 1, 2);
    for (u32 i = 0; i < 10; i++) fen::St8(r, r[4] + kArpTargetMac + i, fen::Ld8(r, r[4] + kArpSenderMac + i));
    r[5] = fen::Ld32(r, kIpOwnMacPool);
    CopyMac(r, r[5], r[4] + kArpSenderMac);
    StoreNet32(r, r[4] + kArpSenderIp, fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpOwnAddr));
    CopyMac(r, r[4] + kArpTargetMac, r[4] - 14);
    CopyMac(r, r[5], r[4] - 8);
    r[0] = r[4] - 14;
    r[1] = kArpFrameSize;
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(LinkOutput);
    FEN_POP_RETURN(kR4 | kR5);
}

// Learns the stations that talk to the console, answers requests for the own
// address and flags a reply that claims it.
FEN_FUNC(ArpInput) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    if (static_cast<s32>(r[1]) < static_cast<s32>(kArpPacketSize)) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[4] + kArpSenderMac;
    r[1] = fen::Ld32(r, kIpOwnMacPool);
    FEN_CALL(MacAddrDiffers);
    FEN_CYCLES(12);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[8] = fen::Ld32(r, kIpStatePoolInput);
    r[5] = fen::Ld32(r, r[8] + kIpOwnAddr);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    const bool wellFormed = fen::Ld8(r, r[4] + kArpHwType) == 0 && fen::Ld8(r, r[4] + kArpHwType + 1) == 1 &&
                            fen::Ld8(r, r[4] + kArpProtoType) == 0x08 && fen::Ld8(r, r[4] + kArpProtoType + 1) == 0 &&
                            fen::Ld8(r, r[4] + kArpHwLen) == 6 && fen::Ld8(r, r[4] + kArpProtoLen) == 4;
    r[6] = fen::Ld8(r, r[4] + kArpOp) << 8 | fen::Ld8(r, r[4] + kArpOp + 1);
    if (!wellFormed || (r[6] != 1 && r[6] != 2)) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[1] = LoadNet32(r, r[4] + kArpSenderIp);
    r[7] = (r[1] == r[5] ? 1u : 0u) | (LoadNet32(r, r[4] + kArpTargetIp) == r[5] ? 2u : 0u); // conflict, forUs
    if ((r[7] & 1) == 0) {
        r[0] = r[4] + kArpSenderMac;
        r[2] = r[7] >> 1;
        FEN_CALL(ArpCacheUpdate);
    }
    FEN_CYCLES(4);
    if (r[6] == 1 && (r[7] & 2) != 0) {
        r[0] = r[4];
        FEN_CALL(ArpSendReply);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[6] == 2 && r[7] == 3) fen::St8(r, r[8] + kIpAddrConflict, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
