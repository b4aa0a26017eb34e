// The input side above the link layer: the receive thread's loop over the
// ring, IPv4 input with its checks and the sender's MAC learned, reassembly
// of fragmented datagrams into buffers of the stack's allocator, and UDP
// input into the datagram connection that takes it.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
// IpReassemble's words: the MF and offset bits, the offset bits alone; IpInput's valid header checksum; the receive
// thread's ARP ethertype, as the frame's halfword load gives it.
constexpr u32 kFragmentMaskPool = 0x022CAE08, kOffsetMaskPool = 0x022CAE10;
constexpr u32 kValidChecksumPool = 0x022CAFD4, kArpTypePool = 0x022CB048;
constexpr u32 kEtherTypeIpv4 = 0x0008; // 0x0800 as a halfword load sees it
constexpr u32 kEtherHeader = 14, kSmallestFrame = 34;
} // namespace

// Drains the receive ring for ever: IPv4 and ARP frames to their input, every
// other frame (and every frame of 34 bytes or less) ignored.
FEN_FUNC(IpReceiveThread) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP];
        FEN_CALL(RxRingGet);
        r[4] = r[0];
        r[5] = fen::Ld32(r, r[fen::SP]);
        if (r[5] > kSmallestFrame) {
            r[2] = fen::Ld16(r, r[4] + 12);
            r[0] = r[4] + kEtherHeader;
            r[1] = r[5] - kEtherHeader;
            if (r[2] == kEtherTypeIpv4) {
                FEN_CALL(IpInput);
            } else if (r[2] == fen::Ld32(r, kArpTypePool)) {
                FEN_CALL(ArpInput);
            }
        }
        FEN_CALL(RxRingRelease);
    }
}

// IPv4 input: the checks (skipped for a datagram looped back to the console
// itself), the sender's MAC learned, reassembly, then UDP, and ICMP and TCP
// once the stack has an address. A header length below 5 words or a total
// length inside the header is dropped.
FEN_FUNC(IpInput) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[8] = fen::Ld32(r, kIpStatePoolInput);
    r[6] = IpLdNet32(r, r[4] + kIpHdrSrc);
    r[7] = IpLdNet32(r, r[4] + kIpHdrDst);
    r[0] = (fen::Ld8(r, r[4] + kIpHdrVerLen) & 0xF) * 4;
    if (r[0] < kIpHdrSize || IpLdNet16(r, r[4] + kIpHdrTotalLen) < r[0]) {
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[7] != r[6]) {
        FEN_CYCLES(6);
        r[0] = r[7];
        FEN_CALL(IpAddrIsForUs);
        if (r[0] == 0 || static_cast<s32>(r[5]) < static_cast<s32>(IpLdNet16(r, r[4] + kIpHdrTotalLen))) {
            r[fen::SP] += 4;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        r[0] = r[4];
        r[1] = (fen::Ld8(r, r[4] + kIpHdrVerLen) & 0xF) * 4;
        FEN_CALL(IpChecksum);
        if (r[0] != fen::Ld32(r, kValidChecksumPool)) {
            r[fen::SP] += 4;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        if (r[7] == fen::Ld32(r, r[8] + kIpOwnAddr)) {
            // Every unicast datagram to the console teaches its sender's MAC.
            r[0] = r[4] - 8;
            r[1] = r[6];
            r[2] = 1;
            FEN_CALL(ArpCacheUpdate);
        }
    }
    FEN_CYCLES(10);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(IpReassemble);
    r[4] = r[0];
    if (r[4] == 0) {
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[1] = (fen::Ld8(r, r[4] + kIpHdrVerLen) & 0xF) * 4;
    r[2] = IpLdNet16(r, r[4] + kIpHdrTotalLen) - r[1];
    r[1] += r[4];
    r[0] = r[4];
    r[3] = fen::Ld8(r, r[4] + kIpHdrProtocol);
    if (r[3] == kIpProtoUdp) {
        FEN_CALL(UdpInput);
    } else if (fen::Ld32(r, r[8] + kIpOwnAddr) != 0) {
        if (r[3] == kIpProtoIcmp) {
            FEN_CALL(IcmpInput);
        } else if (r[3] == kIpProtoTcp) {
            FEN_CALL(TcpInput);
        }
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[fen::SP]) == 1) {
        r[0] = r[4] - kEtherHeader;
        FEN_CALL_ADDRESS(fen::Ld32(r, r[8] + kIpBufFreeFn));
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
constexpr u32 kReasmMaxFragments = 8, kReasmMaxData = 4096;

// Gives the slot (r5) up and frees its buffer; the result is 0.
fen::Flow Abandon(fen::Frame& f, u32* r) {
    fen::St16(r, r[5] + kRsCount, 0);
    r[0] = fen::Ld32(r, r[5] + kRsBuffer);
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kIpStatePoolReassemble) + kIpBufFreeFn));
    r[0] = 0;
    return fen::Flow::Next;
}
} // namespace

// The datagram for this header: the header itself when it is no fragment,
// else the reassembly buffer once every byte has come (the flag at r1 then
// says the caller frees it), else 0.
FEN_FUNC(IpReassemble) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[11] = r[1];
    fen::St32(r, r[11], 0);
    r[6] = IpLdNet16(r, r[4] + kIpHdrFragment);
    if ((r[6] & fen::Ld32(r, kFragmentMaskPool)) == 0) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    // The datagram's slot by source and identification; the first free one
    // seen on the way.
    r[9] = IpLdNet16(r, r[4] + kIpHdrIdent);
    r[10] = IpLdNet32(r, r[4] + kIpHdrSrc);
    r[1] = fen::Ld32(r, kReasmSlotsPoolReassemble);
    r[5] = 0;
    r[12] = 0;
    for (u32 i = 0; i < kReasmSlots; i++) {
        FEN_CYCLES(8);
        const u32 s = r[1] + i * kReasmSlotBytes;
        if (fen::Ld16(r, s + kRsCount) != 0) {
            if (fen::Ld32(r, s + kRsSource) == r[10] && fen::Ld16(r, s + kRsIdent) == r[9]) {
                r[5] = s;
                break;
            }
        } else if (r[12] == 0) {
            r[12] = s;
        }
    }
    FEN_CYCLES(10);
    r[7] = (fen::Ld8(r, r[4] + kIpHdrVerLen) & 0xF) * 4;
    r[8] = IpLdNet16(r, r[4] + kIpHdrTotalLen) - r[7]; // data length
    r[6] &= fen::Ld32(r, kOffsetMaskPool);             // offset, 8-byte units
    r[3] = r[8] + r[6] * 8;                            // end
    if (r[6] == 0) {
        // A first fragment always opens the free slot.
        if (r[12] == 0 || r[3] > kReasmMaxData) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        r[5] = r[12];
        r[0] = r[7] + kEtherHeader + kReasmMaxData;
        FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kIpStatePoolReassemble) + kIpBufAllocFn));
        fen::St32(r, r[5] + kRsBuffer, r[0]);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        FEN_CYCLES(12);
        fen::St32(r, r[5] + kRsSource, r[10]);
        fen::St16(r, r[5] + kRsIdent, r[9]);
        fen::St16(r, r[5] + kRsTotalUnits, 0);
        r[10] = r[0];
        FEN_CALL(SysTickGet);
        fen::St32(r, r[5] + kRsStamp, fen::Lsr(r[0], 16) | r[1] << 16);
        fen::St32(r, r[5] + kRsData, r[10] + r[7] + kEtherHeader);
        r[0] = r[4];
        r[1] = r[10] + kEtherHeader;
        r[2] = r[7];
        FEN_CALL_NTH(SysByteCopy, 1);
        r[3] = r[8] + r[6] * 8;
    } else if (r[5] == 0) {
        // A later fragment whose datagram has no slot.
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(10);
    r[9] = fen::Ld16(r, r[5] + kRsCount);
    if (r[9] >= kReasmMaxFragments || r[3] > kReasmMaxData) {
        FEN_DO(Abandon(f, r));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[10] = fen::Lsr(r[8] + 7, 3) + r[6]; // end, 8-byte units
    if ((IpLdNet16(r, r[4] + kIpHdrFragment) & kIpMoreFragments) == 0) {
        fen::St16(r, r[5] + kRsTotalBytes, r[3]);
        fen::St16(r, r[5] + kRsTotalUnits, r[10]);
    }
    fen::St16(r, r[5] + kRsStarts + 2 * r[9], r[6]);
    fen::St16(r, r[5] + kRsEnds + 2 * r[9], r[10]);
    fen::St16(r, r[5] + kRsCount, r[9] + 1);
    r[0] = r[4] + r[7];
    r[1] = fen::Ld32(r, r[5] + kRsData) + r[6] * 8;
    r[2] = r[8];
    FEN_CALL_NTH(SysByteCopy, 2);
    FEN_CYCLES(6);
    r[3] = fen::Ld16(r, r[5] + kRsTotalUnits);
    if (r[3] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    // Covered from 0 up: a fragment that starts inside the covered part and
    // ends past it extends it, and the scan starts again.
    r[9] = fen::Ld16(r, r[5] + kRsCount);
    r[0] = 0;
    for (u32 i = 0; i < r[9];) {
        FEN_CYCLES(8);
        const u32 start = fen::Ld16(r, r[5] + kRsStarts + 2 * i), end = fen::Ld16(r, r[5] + kRsEnds + 2 * i);
        if (start > r[0] || end <= r[0]) {
            i++;
        } else {
            r[0] = end;
            i = 0;
        }
    }
    if (r[0] < r[3]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(10);
    r[12] = fen::Ld32(r, r[5] + kRsBuffer) + kEtherHeader;
    IpStNet16(r, r[12] + kIpHdrTotalLen,
              (fen::Ld8(r, r[12] + kIpHdrVerLen) & 0xF) * 4 + fen::Ld16(r, r[5] + kRsTotalBytes));
    fen::St16(r, r[5] + kRsCount, 0);
    fen::St32(r, r[11], 1);
    r[0] = r[12];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// UDP input: the first datagram connection in thread order that takes the
// datagram holds it (one at a time) for its owner or hands it to its routine.
// A UDP length below the header is dropped.
FEN_FUNC(UdpInput) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    if (static_cast<s32>(r[7]) < static_cast<s32>(kUdpHdrSize)) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    if (fen::Ld16(r, r[6] + kUdpChecksum) != 0) {
        r[0] = r[6];
        r[1] = r[7];
        r[2] = r[5];
        r[3] = kIpProtoUdp;
        FEN_CALL(IpPseudoChecksumCheck);
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    r[9] = IpLdNet32(r, r[5] + kIpHdrSrc);
    for (r[1] = fen::Ld32(r, fen::Ld32(r, kIpThreadInfoPool) + kThreadInfoFirst); r[1] != 0;
         r[1] = fen::Ld32(r, r[1] + kThreadNext)) {
        FEN_CYCLES(16);
        r[4] = fen::Ld32(r, r[1] + kThreadSelectedConn);
        if (r[4] == 0 || fen::Ld32(r, r[4] + kIcOwner) == 0 || fen::Ld8(r, r[4] + kIcState) != kIcDatagram ||
            fen::Ld16(r, r[4] + kIcLocalPort) != IpLdNet16(r, r[6] + kUdpDstPort))
            continue;
        r[2] = fen::Ld16(r, r[4] + kIcRemotePort);
        r[3] = fen::Ld32(r, r[4] + kIcRemoteAddr);
        if ((r[2] != 0 && r[2] != IpLdNet16(r, r[6] + kUdpSrcPort)) ||
            (r[3] != 0 && r[3] != 0xFFFFFFFF && r[3] != r[9]))
            continue;
        FEN_CYCLES(10);
        fen::St32(r, r[4] + kIcLocalAddr, IpLdNet32(r, r[5] + kIpHdrDst));
        if (r[3] == 0) {
            // An open endpoint latches its first sender.
            fen::St32(r, r[4] + kIcRemoteAddr, r[9]);
            fen::St16(r, r[4] + kIcRemotePort, IpLdNet16(r, r[6] + kUdpSrcPort));
        }
        if (fen::Ld32(r, r[4] + kIcRxCount) == 0) {
            r[2] = r[7] - kUdpHdrSize;
            if (r[2] > fen::Ld32(r, r[4] + kIcRxCapacity)) r[2] = fen::Ld32(r, r[4] + kIcRxCapacity);
            fen::St32(r, r[4] + kIcRxCount, r[2]);
            r[0] = r[6] + kUdpHdrSize;
            r[1] = fen::Ld32(r, r[4] + kIcRxBuffer);
            FEN_CALL(SysByteCopy);
            if (fen::Ld32(r, r[4] + kIcWaitReason) == kIcWaitDatagram) {
                fen::St32(r, r[4] + kIcWaitReason, 0);
                r[0] = fen::Ld32(r, r[4] + kIcOwner);
                FEN_CALL(SysThreadWakeupDirect);
            } else if (fen::Ld32(r, r[4] + kIcRxCallback) != 0) {
                r[0] = fen::Ld32(r, r[4] + kIcRxBuffer);
                r[1] = fen::Ld32(r, r[4] + kIcRxCount);
                r[2] = r[4];
                FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kIcRxCallback));
                if (r[0] != 0) fen::St32(r, r[4] + kIcRxCount, 0);
            }
        }
        break;
    }
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
