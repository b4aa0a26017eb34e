// The stack's once-a-second timer thread: the DHCP client's state machine
// (or the fixed address's confirmation), link loss, ARP ageing and the
// gateway refresh, half-open TCP time-outs and pointless waits, stale
// reassembly buffers, the SSL cache and handshake time-outs, the socket
// layer's hook.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {
// IpTimerThread's words: the DHCP connection's two buffers, the ARP cache
// and its largest age, the kernel's thread-information record, the
// reassembly slots. SslTimerTick's: the session cache, its largest age, the
// thread-information record.
constexpr u32 kDhcpRxBufferPool = 0x022CBF98, kDhcpTxBufferPool = 0x022CBF9C, kTimerArpCachePool = 0x022CBFA0,
              kArpMaxAgePool = 0x022CBFA4, kTimerThreadInfoPool = 0x022CBFA8, kTimerReasmSlotsPool = 0x022CBFAC;
constexpr u32 kSslTickCachePool = 0x022D2C48, kSslTickMaxAgePool = 0x022D2C4C, kSslTickThreadInfoPool = 0x022D2C50;
constexpr u32 kDhcpBufferBytes = 384, kGatewayRefreshPasses = 105, kHalfOpenUnits = 39, kStaleUnits = 239;
constexpr u32 kDhcpNoAddress = 0, kDhcpBound = 1, kDhcpRebinding = 2, kDhcpGivenUp = 3;
constexpr u32 kRenewSoon = 60;

// The thread's frame: r4 IpStackState, r5 gwRefresh, r6 firstDiscovery,
// r7 dhcpState, r8 now; the countdown in the stack word at SP.

// This second's address step: countdown - 1, and at 0 the fixed address's
// confirmation or the DHCP action for the state.
fen::Flow AddressStep(fen::Frame& f, u32* r) {
    r[0] = fen::Ld32(r, r[fen::SP]) - 1;
    fen::St32(r, r[fen::SP], r[0]);
    if (r[0] != 0) return fen::Flow::Next;
    if ((fen::Ld32(r, r[4] + kIpConfigFlags) & 1) != 0) {
        if (r[7] == kDhcpNoAddress) {
            FEN_CALL(IpAddrConfirm);
            r[7] = kDhcpBound;
        }
        return fen::Flow::Next;
    }
    switch (r[7]) {
    case kDhcpNoAddress:
        if (r[6] == 1) {
            fen::St32(r, r[4] + kIpConfigStatus, 2);
            r[6] = 0;
        }
        FEN_CALL(DhcpDiscoverPhase);
        if (r[0] == 1) {
            r[0] = r[fen::SP];
            r[1] = 0;
            FEN_CALL_NTH(DhcpRequestPhase, 1);
            if (r[0] == 1) {
                r[7] = kDhcpBound;
                return fen::Flow::Next;
            }
        }
        FEN_CALL(IpAddrConfirm);
        r[7] = kDhcpGivenUp;
        return fen::Flow::Next;
    case kDhcpBound:
        r[0] = r[fen::SP];
        r[1] = 1;
        FEN_CALL_NTH(DhcpRequestPhase, 2);
        if (r[0] == 0 && static_cast<s32>(fen::Ld32(r, r[fen::SP])) < static_cast<s32>(kRenewSoon))
            r[7] = kDhcpRebinding;
        return fen::Flow::Next;
    case kDhcpRebinding:
        r[0] = r[fen::SP];
        r[1] = 2;
        FEN_CALL_NTH(DhcpRequestPhase, 3);
        if (r[0] == 1) {
            r[7] = kDhcpBound;
        } else if (static_cast<s32>(fen::Ld32(r, r[fen::SP])) < static_cast<s32>(kRenewSoon)) {
            r[0] = 3;
            FEN_CALL_NTH(IpAddrClear, 2);
            fen::St32(r, r[fen::SP], 1);
            r[7] = kDhcpNoAddress;
            r[5] = 1;
        }
        return fen::Flow::Next;
    default: return fen::Flow::Next;
    }
}

// Half-open connections given up, and owners woken whose data wait can no
// longer end by data.
fen::Flow ConnectionTimeouts(fen::Frame& f, u32* r) {
    for (r[9] = fen::Ld32(r, fen::Ld32(r, kTimerThreadInfoPool) + kThreadInfoFirst); r[9] != 0;
         r[9] = fen::Ld32(r, r[9] + kThreadNext)) {
        FEN_CYCLES(14);
        r[10] = fen::Ld32(r, r[9] + kThreadSelectedConn);
        if (r[10] == 0 || fen::Ld32(r, r[10] + kIcOwner) == 0) continue;
        r[0] = fen::Ld8(r, r[10] + kIcState);
        const bool late =
            static_cast<s32>(r[8] - fen::Ld32(r, r[10] + kIcOpenStamp)) > static_cast<s32>(kHalfOpenUnits);
        if (r[0] == kIcSynReceived && late) {
            fen::St8(r, r[10] + kIcState, kIcListen);
            fen::St16(r, r[10] + kIcRemotePort, fen::Ld16(r, r[10] + kIcRemotePortSet));
            fen::St32(r, r[10] + kIcRemoteAddr, fen::Ld32(r, r[10] + kIcRemoteAddrSet));
            continue;
        }
        if (r[0] == kIcSynSent && late) {
            if (fen::Ld32(r, r[10] + kIcWaitReason) == kIcWaitOpen) {
                fen::St8(r, r[10] + kIcState, kIcClosed);
                fen::St32(r, r[10] + kIcWaitReason, 0);
                r[0] = fen::Ld32(r, r[10] + kIcOwner);
                FEN_CALL_NTH(SysThreadWakeupDirect, 1);
            }
            continue;
        }
        if (r[0] != kIcEstablished && fen::Ld32(r, r[10] + kIcWaitReason) == kIcWaitData) {
            fen::St32(r, r[10] + kIcWaitReason, 0);
            r[0] = fen::Ld32(r, r[10] + kIcOwner);
            FEN_CALL_NTH(SysThreadWakeupDirect, 2);
        }
    }
    return fen::Flow::Next;
}
} // namespace

// Once a second until the stop request: see the file's head. Ends after
// giving a DHCP lease back.
FEN_FUNC(IpTimerThread) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, kIpStatePoolInput);
    fen::St32(r, r[4] + kIpTimerStop, 0);
    r[0] = r[4] + kIpDhcpConn;
    r[1] = 0;
    r[2] = kIpConnBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kIpDhcpConn + kIcRxCapacity, kDhcpBufferBytes);
    fen::St32(r, r[4] + kIpDhcpConn + kIcRxBuffer, fen::Ld32(r, kDhcpRxBufferPool));
    fen::St32(r, r[4] + kIpDhcpConn + kIcTxCapacity, kDhcpBufferBytes);
    fen::St32(r, r[4] + kIpDhcpConn + kIcTxBuffer, fen::Ld32(r, kDhcpTxBufferPool));
    r[0] = r[4] + kIpDhcpConn;
    FEN_CALL(IpConnSelect);
    fen::St32(r, r[fen::SP], 1);
    fen::St32(r, r[4] + kIpConfigStatus, 1);
    r[5] = 1;
    r[6] = 1;
    r[7] = kDhcpNoAddress;
    for (;;) {
        FEN_CYCLES(8);
        r[0] = 1000;
        FEN_CALL(SysThreadSleep);
        if (fen::Ld32(r, r[4] + kIpTimerStop) != 0) {
            if ((fen::Ld32(r, r[4] + kIpConfigFlags) & 1) == 0 && r[7] != kDhcpGivenUp) FEN_CALL(DhcpSendRelease);
            FEN_CALL(IpConnDeselect);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        FEN_CALL(SysTickGet);
        r[8] = fen::Lsr(r[0], 16) | r[1] << 16;
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kIpLinkStateFn));
        if (r[0] == 0) {
            r[0] = 1;
            FEN_CALL_NTH(IpAddrClear, 1);
            r[5] = 1;
            fen::St32(r, r[fen::SP], 1);
            r[7] = kDhcpNoAddress;
        } else {
            FEN_DO(AddressStep(f, r));
        }
        // ARP ageing by the entries' 16-bit stamps.
        r[9] = fen::Ld32(r, kTimerArpCachePool);
        r[10] = fen::Ld32(r, kArpMaxAgePool);
        for (u32 i = 0; i < kArpEntries; i++) {
            FEN_CYCLES(8);
            const u32 e = r[9] + i * kArpEntrySize;
            if (fen::Ld32(r, e) == 0) continue;
            const s32 age = static_cast<s16>(static_cast<u16>(r[8] - fen::Ld16(r, e + kArpEntryStamp)));
            if (age > static_cast<s32>(r[10])) fen::St32(r, e, 0);
        }
        r[0] = fen::Ld32(r, r[4] + kIpGateway);
        if (r[0] != 0) {
            r[5] -= 1;
            if (r[5] == 0) {
                FEN_CALL(ArpSendRequest);
                r[5] = kGatewayRefreshPasses;
            }
        }
        FEN_DO(ConnectionTimeouts(f, r));
        // Stale reassembly buffers.
        for (r[9] = 0; r[9] < kReasmSlots; r[9]++) {
            FEN_CYCLES(8);
            r[10] = fen::Ld32(r, kTimerReasmSlotsPool) + r[9] * kReasmSlotBytes;
            if (fen::Ld16(r, r[10] + kRsCount) == 0 ||
                static_cast<s32>(r[8] - fen::Ld32(r, r[10] + kRsStamp)) <= static_cast<s32>(kStaleUnits))
                continue;
            r[0] = fen::Ld32(r, r[10] + kRsBuffer);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kIpBufFreeFn), 2);
            fen::St16(r, r[10] + kRsCount, 0);
        }
        r[0] = r[8];
        FEN_CALL(SslTimerTick);
        r[0] = fen::Ld32(r, r[4] + kIpSecondHook);
        if (r[0] != 0) FEN_CALL_ADDRESS_NTH(r[0], 3);
    }
}

// Ages the SSL session cache and ends handshakes that have stalled for 240
// units while their owner waits for data.
FEN_FUNC(SslTimerTick) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[1] = fen::Ld32(r, kSslTickCachePool);
    r[2] = fen::Ld32(r, kSslTickMaxAgePool);
    for (u32 i = 0; i < kSslSessionEntries; i++) {
        FEN_CYCLES(8);
        const u32 e = r[1] + i * kSslSessionEntryBytes;
        if (fen::Ld8(r, e + kSscInUse) != 0 &&
            static_cast<s32>(r[4] - fen::Ld32(r, e + kSscTime)) > static_cast<s32>(r[2]))
            fen::St8(r, e + kSscInUse, 0);
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    for (r[5] = fen::Ld32(r, fen::Ld32(r, kSslTickThreadInfoPool) + kThreadInfoFirst); r[5] != 0;
         r[5] = fen::Ld32(r, r[5] + kThreadNext)) {
        FEN_CYCLES(16);
        r[6] = fen::Ld32(r, r[5] + kThreadSelectedConn);
        if (r[6] == 0 || fen::Ld32(r, r[6] + kIcOwner) == 0) continue;
        if (fen::Ld8(r, r[6] + kIcSsl) == 0 || fen::Ld8(r, r[6] + kIcState) != kIcEstablished ||
            fen::Ld8(r, fen::Ld32(r, r[6] + kIcSslSession) + kSslState) >= kSslStateEstablished ||
            static_cast<s32>(r[4] - fen::Ld32(r, r[6] + kIcOpenStamp)) <= static_cast<s32>(kStaleUnits) ||
            fen::Ld32(r, r[6] + kIcWaitReason) != kIcWaitData)
            continue;
        fen::St8(r, r[6] + kIcState, kIcClosed);
        fen::St32(r, r[6] + kIcWaitReason, 0);
        r[0] = fen::Ld32(r, r[6] + kIcOwner);
        FEN_CALL(SysThreadWakeupDirect);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
