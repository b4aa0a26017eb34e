// Record layouts and literal words of overlay 0, the network suite's lower half: the command interface to the
// ARM7 wireless driver and the wireless manager above it, the peer transfer service, the IP stack and the layers
// over it. Overlay 0 is loaded at 0x022BCA80 (overlay 10 shares the region).
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "runtime/kit.h"

namespace ov00 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

// ---- IP stack ----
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
// The kernel's thread-information record (UdpInput's word): +4 the current
// thread, +8 the first of the list; a thread's +104 is the next one and +164
// the connection it has selected.
constexpr u32 kIpThreadInfoPool = 0x022CAB48;
constexpr u32 kThreadInfoCurrent = 4, kThreadInfoFirst = 8, kThreadNext = 104, kThreadSelectedConn = 164;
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

} // namespace ov00
