// The loss of the interface address: the address configuration forgotten,
// the ARP cache emptied, every waiting connection's owner woken with its
// connection closed, the reassembly buffers released and one more table
// cleared.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
// IpAddrClear's word for the kernel's thread-information record;
// IpTableClear's: the clearing routine and its table.
constexpr u32 kClearThreadInfoPool = 0x022C8230;
constexpr u32 kTableClearRoutinePool = 0x022D2C68, kTableClearTablePool = 0x022D2C6C, kTableClearBytes = 368;
} // namespace

// Stores the new status; when an address was configured, drops it and
// everything bound to it.
FEN_FUNC(IpAddrClear) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kIpStatePoolInput);
    r[5] = fen::Ld32(r, r[4] + kIpOwnAddr);
    fen::St32(r, r[4] + kIpConfigStatus, r[0]);
    fen::St32(r, r[4] + kIpOwnAddr, 0);
    fen::St32(r, r[4] + kIpNetMask, 0);
    fen::St32(r, r[4] + kIpGateway, 0);
    fen::St32(r, r[4] + kIpDnsServer1, 0);
    fen::St32(r, r[4] + kIpDnsServer2, 0);
    fen::St32(r, r[4] + kIpDhcpServer, 0);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = fen::Ld32(r, kArpCachePoolClear);
    r[1] = 0;
    r[2] = kArpEntries * kArpEntrySize;
    FEN_CALL(SysByteFill);
    for (r[5] = fen::Ld32(r, fen::Ld32(r, kClearThreadInfoPool) + kThreadInfoFirst); r[5] != 0;
         r[5] = fen::Ld32(r, r[5] + kThreadNext)) {
        FEN_CYCLES(12);
        r[6] = fen::Ld32(r, r[5] + kThreadSelectedConn);
        if (r[6] == 0 || fen::Ld32(r, r[6] + kIcOwner) == 0) continue;
        r[0] = fen::Ld8(r, r[6] + kIcState);
        if (r[0] != kIcDatagram && r[0] != kIcEcho) fen::St8(r, r[6] + kIcState, kIcClosed);
        if (fen::Ld32(r, r[6] + kIcWaitReason) != 0) {
            fen::St32(r, r[6] + kIcWaitReason, 0);
            r[0] = fen::Ld32(r, r[6] + kIcOwner);
            FEN_CALL(SysThreadWakeupDirect);
        }
    }
    for (r[5] = 0; r[5] < kReasmSlots; r[5]++) {
        FEN_CYCLES(8);
        r[6] = fen::Ld32(r, kReasmSlotsPoolClear) + r[5] * kReasmSlotBytes;
        if (fen::Ld16(r, r[6] + kRsCount) == 0) continue;
        r[0] = fen::Ld32(r, r[6] + kRsBuffer);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kIpBufFreeFn));
        fen::St16(r, r[6] + kRsCount, 0);
    }
    FEN_CALL(IpTableClear);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears the 368-byte table through the routine its word names.
FEN_FUNC(IpTableClear) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kTableClearTablePool);
    r[1] = 0;
    r[2] = kTableClearBytes;
    FEN_JUMP(fen::Ld32(r, kTableClearRoutinePool));
}
