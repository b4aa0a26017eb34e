// The IP stack's records: its state record, the receive ring, the ARP cache,
// the IPv4, TCP and UDP headers, the reassembly slots, the fields in network
// order and the output tail UDP and ICMP share. The connection record every
// socket begins with is in layout.h (IpConnRecord); the connection manager's
// record the stack reads is connmgr's (kCm*).
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// IpStackState, the stack's one state record (offsets from its start).
constexpr u32 kIpAddrConflict = 0x01, kIpTcpMss = 0x02, kIpIcmpSeq = 0x04, kIpIdent = 0x06, kIpNextLocalPort = 0x08,
              kIpConfigStatus = 0x0C, kIpConfigFlags = 0x10, kIpBufAllocFn = 0x14, kIpModeHook = 0x18,
              kIpNetMask = 0x1C, kIpDhcpServer = 0x20, kIpPollPause = 0x24, kIpRxWrite = 0x28, kIpGateway = 0x2C,
              kIpRxRead = 0x30, kIpRequestedAddr = 0x34, kIpDhcpTimer = 0x38, kIpSecondHook = 0x3C,
              kIpBufFreeFn = 0x40, kIpTimerStop = 0x44, kIpLinkStateFn = 0x48, kIpLeaseTime = 0x4C, kIpOwnAddr = 0x50,
              kIpRxWaiter = 0x54, kIpRxRingBase = 0x58, kIpRxRingSize = 0x5C, kIpDnsServer1 = 0x60,
              kIpDnsServer2 = 0x64, kIpRandState = 0x68, kIpRandMul = 0x70, kIpRandAdd = 0x78, kIpDhcpConn = 0xE0;

// Words that hold IpStackState's address (IpReassemble's and IpInput's).
constexpr u32 kIpStatePoolReassemble = 0x022CAE14, kIpStatePoolInput = 0x022CAFD8;

// The kernel's thread-information record (kThreadInfo*), as UdpInput's word
// names it.
constexpr u32 kIpThreadInfoPool = 0x022CAB48;

// The console's own MAC address buffer (IpStackConfigure's word) and the byte
// that records whether the last frame send failed (IpConnTransmit's word).
constexpr u32 kIpOwnMacPool = 0x022C8488, kIpLinkSendFailedPool = 0x022CBA54;

// A receive ring record: u16 size (0 = wrap marker), destination and source
// MAC, the ethertype, then the payload.
constexpr u32 kRxRecSize = 0, kRxRecDst = 2, kRxRecSrc = 8, kRxRecType = 14, kRxRecPayload = 16;

// The loopback address, kept in the routines' pools.
constexpr u32 kIpLoopback = 0x7F000001;

// The ARP cache: 8 entries of 12 bytes (IpTimerThread's and IpAddrClear's
// words name it): +0 IPv4 address (0 = free), +4 MAC, +10 u16 stamp.
constexpr u32 kArpCachePoolTimer = 0x022CBFA0, kArpCachePoolClear = 0x022C822C;
constexpr u32 kArpEntries = 8, kArpEntrySize = 12, kArpEntryMac = 4, kArpEntryStamp = 10;

// An ARP packet (after the Ethernet header).
constexpr u32 kArpHwType = 0, kArpProtoType = 2, kArpHwLen = 4, kArpProtoLen = 5, kArpOp = 6, kArpSenderMac = 8,
              kArpSenderIp = 14, kArpTargetMac = 18, kArpTargetIp = 24, kArpPacketSize = 28, kArpFrameSize = 42;

// The IPv4 header (no options), and the largest fragment payload.
constexpr u32 kIpHdrVerLen = 0, kIpHdrTos = 1, kIpHdrTotalLen = 2, kIpHdrIdent = 4, kIpHdrFragment = 6, kIpHdrTtl = 8,
              kIpHdrProtocol = 9, kIpHdrChecksum = 10, kIpHdrSrc = 12, kIpHdrDst = 16, kIpHdrSize = 20;
constexpr u32 kIpMaxFragment = 1480, kIpMoreFragments = 0x2000;

// The transport header is built this far into txBuffer: room for the
// Ethernet and IPv4 headers in front of it.
constexpr u32 kIpTxHeaderRoom = 34;

// Connection states and the reasons an owner sleeps for.
constexpr u32 kIcClosed = 0, kIcListen = 1, kIcSynSent = 2, kIcSynReceived = 3, kIcEstablished = 4,
              kIcFinAnswered = 6, kIcFinSent = 7, kIcFinAcked = 8, kIcClosing = 9, kIcDatagram = 10, kIcEcho = 11;
constexpr u32 kIcWaitOpen = 1, kIcWaitData = 2, kIcWaitDatagram = 3;

// IpPortAllocate's upper port limit and IpConnSetEndpoints' address that
// stands for the own address.
constexpr u32 kIpPortLimitPool = 0x022CB0F0, kIpEndpointsOwnAddrPool = 0x022CB1E8;
constexpr u32 kIpFirstLocalPort = 1024;

// The stack's receive thread record (IpStackConfigure's word).
constexpr u32 kIpReceiveThreadPool = 0x022C8494;

// TCP header (offsets; network order on the wire) and its flag bits.
constexpr u32 kTcpSrcPort = 0, kTcpDstPort = 2, kTcpSeq = 4, kTcpAck = 8, kTcpDataOffset = 12, kTcpFlags = 13,
              kTcpWindow = 14, kTcpChecksum = 16, kTcpUrgent = 18, kTcpHdrSize = 20;
constexpr u32 kTcpFin = 0x01, kTcpSyn = 0x02, kTcpRst = 0x04, kTcpPsh = 0x08, kTcpAckFlag = 0x10, kTcpUrg = 0x20;
constexpr u32 kTcpDefaultMss = 536;

// UDP header.
constexpr u32 kUdpSrcPort = 0, kUdpDstPort = 2, kUdpLength = 4, kUdpChecksum = 6, kUdpHdrSize = 8;
constexpr u32 kIpProtoIcmp = 1, kIpProtoTcp = 6, kIpProtoUdp = 17;


// IpReassemblySlot: 8 of 56 bytes, the table named by IpReassemble's and
// IpAddrClear's words. +4 counts the fragments held (0 = free); +8 and +10
// are set by the last fragment; +12 and +28 hold each fragment's start and
// end in 8-byte units; +48 is the data area inside the buffer at +52.
constexpr u32 kRsSource = 0, kRsCount = 4, kRsIdent = 6, kRsTotalUnits = 8, kRsTotalBytes = 10, kRsStarts = 12,
              kRsEnds = 28, kRsStamp = 44, kRsData = 48, kRsBuffer = 52;
constexpr u32 kReasmSlots = 8, kReasmSlotBytes = 56;
constexpr u32 kReasmSlotsPoolReassemble = 0x022CAE0C, kReasmSlotsPoolClear = 0x022C8234;

// Header fields in network order.
inline u32 IpLdNet16(u32* r, u32 at) { return fen::Ld8(r, at) << 8 | fen::Ld8(r, at + 1); }
inline u32 IpLdNet32(u32* r, u32 at) { return IpLdNet16(r, at) << 16 | IpLdNet16(r, at + 2); }
inline void IpStNet16(u32* r, u32 at, u32 v) {
    fen::St8(r, at, v >> 8);
    fen::St8(r, at + 1, v);
}
inline void IpStNet32(u32* r, u32 at, u32 v) {
    IpStNet16(r, at, v >> 16);
    IpStNet16(r, at + 2, v);
}

// One step of the stack's random generator in place in IpStackState at
// `state`: randState = randState x randMul + randAdd (mod 2^64); the new high
// word.
inline u32 IpRandomStep(u32* r, u32 state) {
    const u32 lo = fen::Ld32(r, state + kIpRandState), hi = fen::Ld32(r, state + kIpRandState + 4);
    const u32 mulLo = fen::Ld32(r, state + kIpRandMul), mulHi = fen::Ld32(r, state + kIpRandMul + 4);
    u32 newLo, newHi;
    fen::UMull(newLo, newHi, lo, mulLo);
    newHi += hi * mulLo + lo * mulHi;
    newLo = fen::Adds(r, newLo, fen::Ld32(r, state + kIpRandAdd));
    newHi += fen::Ld32(r, state + kIpRandAdd + 4) + (fen::CS(r) ? 1 : 0);
    fen::St32(r, state + kIpRandState, newLo);
    fen::St32(r, state + kIpRandState + 4, newHi);
    return newHi;
}

// The current thread, through UdpInput's word for the thread-information
// record, and the connection it has selected (0 when none).
inline u32 IpCurrentThread(u32* r) { return CurrentThreadVia(r, kIpThreadInfoPool); }
inline u32 IpCurrentConn(u32* r) { return fen::Ld32(r, IpCurrentThread(r) + kThreadSelectedConn); }

// The tail that UDP and ICMP output share: with the data (r4, length r5),
// the connection (r6) and the header (r7) in place, the Internet checksum of
// `sumBytes` from `sumFrom` and then of the data goes into the header at
// `checksumAt`, and IpOutput sends header and data to the connection's
// remote address. The caller's frame has the two stack-argument slots.
inline fen::Flow IpChecksumAndOutput(fen::Frame& f, u32* r, u32 sumFrom, u32 sumBytes, u32 headerBytes,
                                     u32 checksumAt, u32 protocol) {
    r[0] = sumFrom;
    r[1] = sumBytes;
    r[2] = 0;
    FEN_CALL_NTH(IpChecksumAdd, 1);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(IpChecksumAdd, 2);
    r[0] &= 0xFFFF;
    FEN_CALL(IpChecksumFinish);
    IpStNet16(r, r[7] + checksumAt, r[0]);
    r[0] = r[7];
    r[1] = headerBytes;
    r[2] = r[4];
    r[3] = r[5];
    fen::OutArg(r, 0, fen::Ld32(r, r[6] + kIcRemoteAddr));
    fen::OutArg(r, 1, protocol);
    FEN_CALL(IpOutput);
    return fen::Flow::Next;
}

} // namespace ov00
