// Wireless controller: transmit slots with their phase timing, the receive
// check, the halfword-by-halfword transfer into the receive ring, the frame
// filter and the local-multiplayer command/reply/acknowledgement exchange.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/nds.h"
#include "core/platform.h"
#include "core/wifi/wifi.h"

namespace Tessarin {

namespace {

constexpr u32 kTxHeaderSize = 12;
constexpr u32 kRxHeaderSize = 12;
// A transmitted frame is copied only up to this RAM byte.
constexpr u32 kTxCopyLimit = 8180;
constexpr u32 kMinRxPacket = 36;

constexpr u8 kMpCmdAddr[6] = {0x03, 0x09, 0xBF, 0x00, 0x00, 0x00};
constexpr u8 kMpReplyAddr[6] = {0x03, 0x09, 0xBF, 0x00, 0x00, 0x10};
constexpr u8 kMpAckAddr[6] = {0x03, 0x09, 0xBF, 0x00, 0x00, 0x03};

// Busy bit in W_TXBusy and location register of each slot.
constexpr u16 kSlotBusyBit[6] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x80};
constexpr u32 kSlotLocReg[6] = {W_TXSlotLoc1, W_TXSlotCmd,    W_TXSlotLoc2,
                                W_TXSlotLoc3, W_TXSlotBeacon, W_TXSlotReply2};

u16 ram16(const Wifi& w, u32 at) {
    at &= 0x1FFE;
    return u16(w.ram[at] | (w.ram[at + 1] << 8));
}
void setRam16(Wifi& w, u32 at, u16 v) {
    at &= 0x1FFE;
    w.ram[at] = u8(v);
    w.ram[at + 1] = u8(v >> 8);
}
u8& ramByte(Wifi& w, u32 at) { return w.ram[at & 0x1FFF]; }

u16 get16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
void put16(u8* p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
u64 get64(const u8* p) {
    u64 v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

bool macEquals(const u8* a, const u8* b) { return std::memcmp(a, b, 6) == 0; }
bool regMacEquals(const Wifi& w, u32 reg, const u8* mac) {
    for (u32 i = 0; i < 6; i += 2)
        if (w.Reg(reg + i) != get16(mac + i)) return false;
    return true;
}
bool forThisConsole(const Wifi& w, const u8* addr1) { return (addr1[0] & 1) || regMacEquals(w, W_MACAddr0, addr1); }

bool shortPreamble(const Wifi& w) { return w.Reg(W_Preamble) & 4; }
u32 clientCount(u16 mask) { return u32(std::popcount(u32(mask & 0xFFFE))); }
u32 replyStride(const Wifi& w) { return u32(w.Reg(W_CmdReplyTime)) + 10; }

void incrementSeqNo(Wifi& w) { w.Reg(W_TXSeqNo) = (w.Reg(W_TXSeqNo) + 1) & 0xFFF; }

// RF status after a transmission or receive: idle, or asleep when powered down.
void rfIdle(Wifi& w) {
    if (w.Reg(W_PowerState) & 0x200) {
        w.Reg(0x034) = 0;
        WifiSetRfStatus(w, 9);
    } else {
        WifiSetRfStatus(w, 1);
    }
}

void sendFrame(Wifi& w, int slotIndex) {
    WifiTxSlot& slot = w.slots[slotIndex];
    u32 addr = slot.addr;
    u32 frame = addr + kTxHeaderSize;
    bool first = ramByte(w, addr + 4) == 0;
    if (slotIndex == kSlotCmd && (w.Reg(W_TXSlotCmd) & 0x4000)) first = false;
    if (first && !(w.Reg(0x194) & 4)) {
        setRam16(w, frame + 22, u16(w.Reg(W_TXSeqNo) << 4));
        incrementSeqNo(w);
    }
    if ((ram16(w, frame) & 0x4000) && (w.Reg(W_WEPCnt) & 0x8000)) {
        u32 at = (addr + slot.length + 5) & ~1u;
        setRam16(w, at, 0x4466);
        setRam16(w, at + 2, 0x2233);
    }

    u32 frameBytes = frame < kTxCopyLimit ? std::min<u32>(slot.length, kTxCopyLimit - frame) : 0;
    u32 total = kTxHeaderSize + frameBytes;
    for (u32 i = 0; i < total; i++) w.txPacket[i] = ramByte(w, addr + i);
    if (!first) w.txPacket[kTxHeaderSize + 1] |= 0x08; // retry
    if (!w.currentChannel) return;
    w.txPacket[9] = u8(w.currentChannel);

    u8* f = w.txPacket + kTxHeaderSize;
    void* user = w.nds.userData;
    switch (slotIndex) {
    case kSlotCmd:
        put16(f + 26, w.mpClientMask);
        PlatformMpSendCmd(w.txPacket, int(total), w.timerClock, user);
        break;
    case kSlotBeacon:
        for (int i = 0; i < 8; i++) f[24 + i] = u8(w.usCounter >> (8 * i));
        PlatformMpSendPacket(w.txPacket, int(total), w.timerClock, user);
        break;
    case kSlotReply: {
        u8& count = ramByte(w, addr + 4);
        if (count < 255) count++;
        PlatformMpSendReply(w.txPacket, int(total), w.timerClock, w.Reg(W_AID_Low) & 0xF);
        break;
    }
    default:
        if (w.clientMode) {
            if (f[0] == 0xC0) {
                PlatformLog(LogInfo, "[CLIENT] deauth\n");
                w.mpMode = false;
                w.clientMode = false;
            } else if (f[0] == 0x10 && get16(f + 16)) {
                PlatformLog(LogDebug, "[HOST] syncing client %04X, sync=%016llX\n", get16(f + 16),
                            static_cast<unsigned long long>(w.timerClock));
            }
        }
        PlatformMpSendPacket(w.txPacket, int(total), w.timerClock, user);
        if (!w.mpMode) WifiApSendPacket(*w.ap, w.txPacket, int(total));
        break;
    }
}

// Time value of the acknowledgement: how long the clients may sleep.
u16 ackTime(const Wifi& w, const WifiTxSlot& slot, u32 preamble) {
    if (w.mpClientFail) return u16(preamble);
    s64 untilBeacon = (s64(w.Reg(W_BeaconCount1)) << 10) - s64(w.usCounter & 0x3FF);
    s64 t = std::min<s64>(untilBeacon, w.contentionFreeTime) - 256;
    if (w.contentionFreeTime < 1000) t -= 210;
    if (slot.rate == 2) t += 128;
    return u16(std::clamp<s64>(t, 0, 0xFFFF));
}

void sendAck(Wifi& w, const WifiTxSlot& slot, u32 preamble) {
    u8 ack[44] = {};
    put16(ack + 0, ackTime(w, slot, preamble));
    ack[8] = slot.rate == 2 ? 0x14 : 0x0A;
    ack[9] = u8(w.currentChannel);
    put16(ack + 10, sizeof(ack) - kTxHeaderSize);
    u8* f = ack + kTxHeaderSize;
    put16(f, 0x0218);
    std::memcpy(f + 4, kMpAckAddr, 6);
    for (u32 i = 0; i < 6; i += 2) {
        put16(f + 10 + i, w.Reg(W_MACAddr0 + i));
        put16(f + 16 + i, w.Reg(W_BSSID0 + i));
    }
    put16(f + 22, u16(w.Reg(W_TXSeqNo) << 4));
    put16(f + 24, w.mpClientFail);
    PlatformMpSendAck(ack, sizeof(ack), w.timerClock, w.nds.userData);
}

// A client's reply, collected from the platform, goes into the receive path.
void takeReply(Wifi& w) {
    u16 pending = w.mpClientMask & 0xFFFE;
    if (!pending) return;
    u32 client = u32(std::countr_zero(u32(pending)));
    w.mpClientMask &= u16(~(1u << client));
    w.mpReplyTimer = s32(replyStride(w));
    if (w.mpClientFail & (1u << client)) return;
    const u8* reply = w.mpReplies + (client - 1) * kWifiReplySize;
    u32 length = kTxHeaderSize + get16(reply + 10);
    if (length < kMinRxPacket || length > kWifiReplySize) return;
    std::memcpy(w.rxPacket, reply, length);
    WifiRxStart(w);
}

// The receive-header flags of a finished frame, or 0 to drop it.
u16 filterFrame(Wifi& w, const u8* f, u32 length) {
    u16 fc = get16(f);
    u16 filter = w.Reg(W_RXFilter);
    u32 type = (fc >> 2) & 3;
    u32 subtype = (fc >> 4) & 0xF;
    auto bssidIs = [&](const u8* a) { return regMacEquals(w, W_BSSID0, a); };
    switch (type) {
    case 0:
        if (subtype == 8) {
            if (bssidIs(f + 16)) return 0x8011;
            return (filter & 1) ? 0x0011 : 0;
        }
        if (bssidIs(f + 16)) return 0x8010;
        if (subtype == 6 || subtype == 7 || subtype == 9 || subtype >= 13 || (filter & 0x0600)) return 0x0010;
        return 0;
    case 1:
        if (subtype != 10) return 0;
        if (bssidIs(f + 4)) return 0x8015;
        return (filter & 0x0800) ? 0x0015 : 0;
    case 2: {
        u32 ds = (fc >> 8) & 3;
        if (w.Reg(W_RXFilter2) & (1u << ds)) return 0;
        u16 flags;
        static constexpr u32 kBssidAt[4] = {16, 4, 10, 0};
        if (ds != 3 && bssidIs(f + kBssidAt[ds]))
            flags = 0x8010;
        else if (filter & 0x0800)
            flags = 0x0010;
        else
            return 0;
        if ((fc & 0x0800) && !(filter & 1)) return 0;
        if (subtype >= 8) return 0;
        u32 kind = 8;
        if (macEquals(f + 16, kMpReplyAddr))
            kind = subtype == 5 ? 15 : 14;
        else if (macEquals(f + 4, kMpAckAddr))
            kind = 13;
        else if (macEquals(f + 4, kMpCmdAddr)) {
            kind = 12;
            if (length >= 24 && get16(f + 22) == w.mpLastSeqno) return 0;
        }
        switch (subtype) {
        case 1:
            if (kind != 14 && !(filter & (kind == 13 ? 0x80 : 0x02))) return 0;
            break;
        case 2:
            if (kind != 12 && !(filter & 0x04)) return 0;
            break;
        case 3:
            if (!(filter & 0x08)) return 0;
            break;
        case 5:
            if (!(filter & (kind == 15 ? 0x100 : 0x10))) return 0;
            break;
        case 6:
            if (!(filter & 0x20)) return 0;
            break;
        case 7:
            if (!(filter & 0x40)) return 0;
            break;
        default: break;
        }
        return u16(flags + kind);
    }
    default: return 0x0010;
    }
}

u32 frameTime(const Wifi& w, u32 storedLength) { return storedLength * (w.rxPacket[8] == 0x14 ? 4 : 8); }

void rxEnd(Wifi& w) {
    w.comStatus &= ~1u;
    w.rxPollCounter = 0;
    if (!(w.comStatus & 2)) rfIdle(w);

    const u8* f = w.rxPacket + kRxHeaderSize;
    u32 length = get16(w.rxPacket + 10); // the stored length
    u16 fc = get16(f);
    if (!forThisConsole(w, f + 4)) return;
    if ((fc & 0x4000) && !(w.Reg(W_WEPCnt) & 0x8000)) return;
    u16 flags = filterFrame(w, f, length);
    if (!flags) return;

    u32 ringBegin = (w.Reg(W_RXBufBegin) & 0x1FFE) >> 1;
    u32 ringEnd = (w.Reg(W_RXBufEnd) & 0x1FFE) >> 1;
    auto advance = [&](u32 pos) {
        pos = (pos + 1) & 0xFFF;
        return pos == ringEnd ? ringBegin : pos;
    };
    u32 pos = w.Reg(W_RXBufWriteCursor) & 0xFFF;
    const u16 header[6] = {flags, 0x0040, 0, u16(w.rxPacket[8]), u16(length), 0x4080};
    for (u32 i = 0; i < 6; i++, pos = advance(pos))
        if (i != 2) setRam16(w, pos * 2, header[i]);
    u32 next = w.Reg(W_RXTXAddr) & 0xFFF;
    if (next & 1) next = advance(next);
    w.Reg(W_RXBufWriteCursor) = u16(next);
    WifiSetIrq(w, kIrqRxEnd);

    if ((flags & 0x800F) == 0x8001 && length >= 32) {
        w.usCounter = get64(f + 24) + frameTime(w, length) - 76;
    } else if ((flags & 0x000F) == 0x000C && length >= 28) {
        u16 replyTime = get16(f + 24);
        u16 clientMask = get16(f + 26);
        w.mpLastSeqno = get16(f + 22);
        u32 aid = w.Reg(W_AID_Low) & 0xF;
        if ((flags & 0x8000) && (clientMask & (1u << aid)))
            WifiSendMpReply(w, replyTime, clientMask);
        else
            PlatformMpSendReply(nullptr, 0, w.timerClock, 0);
    }
}

} // namespace

int WifiNextSlot(u16 busy) {
    if (busy & 0x80) return kSlotReply;
    if (busy & 0x10) return kSlotBeacon;
    if (busy & 0x08) return kSlotLoc3;
    if (busy & 0x04) return kSlotLoc2;
    if (busy & 0x02) return kSlotCmd;
    if (busy & 0x01) return kSlotLoc1;
    return -1;
}

void WifiStartSlot(Wifi& w, int index, u16 location) {
    WifiTxSlot& slot = w.slots[index];
    if (index == kSlotCmd) {
        if (location & 0x3000) PlatformLog(LogWarn, "wifi: !! unusual TXSLOT_CMD bits set %04X\n", location);
    } else if (index != kSlotBeacon && (location & 0x7000)) {
        int n = index == kSlotLoc1 ? 0 : index == kSlotLoc2 ? 1 : 2;
        PlatformLog(LogWarn, "wifi: unusual loc%d bits set %04X\n", n, location);
    }
    slot.valid = true;
    slot.addr = u16((location & 0xFFF) * 2);
    slot.length = ram16(w, slot.addr + 10) & 0x3FFF;
    slot.rate = ramByte(w, slot.addr + 8) == 0x14 ? 2 : 1;
    slot.phase = 0;
    slot.phaseTime = (slot.rate == 2 && shortPreamble(w)) ? 96 : 192;

    if (index == kSlotCmd) {
        w.mpClientFail = 0xFFFE & ram16(w, slot.addr + kTxHeaderSize + 26);
        w.mpClientMask = w.mpClientFail;
        u32 clients = clientCount(w.mpClientMask);
        u32 needed = u32(slot.phaseTime) + (slot.rate == 1 ? 128 : 0) +
                     (u32(slot.length) << (slot.rate == 1 ? 3 : 2)) + replyStride(w) * clients + 340;
        if (needed >= w.contentionFreeTime) {
            slot.phase = 13;
            slot.phaseTime = s32(w.contentionFreeTime) - 100;
        }
    }
    WifiUpdatePowerState(w, 1);
}

void WifiTxRequestCheck(Wifi& w) {
    if (!(w.Reg(W_RXCnt) & 0x8000)) return;
    u16 requested = u16((((w.Reg(W_TXSlotCmd) >> 15) & 1) << 1) | ((w.Reg(W_TXSlotLoc1) >> 15) & 1) |
                        (((w.Reg(W_TXSlotLoc2) >> 15) & 1) << 2) | (((w.Reg(W_TXSlotLoc3) >> 15) & 1) << 3));
    requested &= w.Reg(W_TXReqRead);
    w.Reg(W_TXBusy) |= requested;
    // A slot is new to the controller until it has been started; one starts
    // per check, the rest after the current transmission ends.
    for (int index : {kSlotLoc3, kSlotLoc2, kSlotCmd, kSlotLoc1}) {
        if ((requested & kSlotBusyBit[index]) && !w.slots[index].valid) {
            WifiStartSlot(w, index, w.Reg(kSlotLocReg[index]));
            return;
        }
    }
}

bool WifiSlotStep(Wifi& w, int index) {
    WifiTxSlot& slot = w.slots[index];
    slot.phaseTime -= 8;
    if (slot.phaseTime > 0) {
        if (slot.phase == 2) {
            w.mpReplyTimer -= 8;
            if (w.mpReplyTimer <= 0) takeReply(w);
        } else if (slot.phase == 1 && !(slot.phaseTime & slot.halfwordMask)) {
            w.Reg(W_RXTXAddr)++;
        }
        return false;
    }

    u32 preamble = (slot.rate == 2 && shortPreamble(w)) ? 96 : 192;
    switch (slot.phase) {
    case 0:
        WifiSetIrq(w, kIrqTxStart);
        WifiSetRfStatus(w, index == kSlotReply ? 8 : 3);
        slot.phase = 1;
        slot.phaseTime = s32(slot.length) * (slot.rate == 1 ? 8 : 4);
        slot.halfwordMask = slot.rate == 1 ? 8 : 0;
        w.Reg(W_RXTXAddr) = slot.addr >> 1;
        if (index != kSlotReply) sendFrame(w, index);
        return false;

    case 1:
        if (index != kSlotReply && index != kSlotCmd) setRam16(w, slot.addr, 1);
        ramByte(w, slot.addr + 5) = 0;
        if (index == kSlotReply) {
            w.Reg(W_TXStat) = 0x0401;
            if (w.Reg(W_TXStatCnt) & 0x0010) WifiSetIrq(w, kIrqTxEnd);
            w.Reg(W_TXBusy) &= ~0x80;
        } else if (index == kSlotCmd) {
            w.Reg(W_TXStat) = 0x0800;
            if (w.Reg(W_TXStatCnt) & 0x0040) WifiSetIrq(w, kIrqTxEnd);
            WifiSetRfStatus(w, 5);
            w.mpReplyTimer = (slot.rate == 2 && shortPreamble(w)) ? 112 : 208;
            if (w.mpClientMask) {
                u16 replied = PlatformMpRecvReplies(w.mpReplies, w.timerClock, w.mpClientMask);
                w.mpClientFail &= u16(~replied);
            }
            slot.phase = 2;
            slot.phaseTime = s32(replyStride(w) * clientCount(w.mpClientMask) + 112);
            return false;
        } else if (index == kSlotBeacon) {
            w.Reg(W_TXBusy) &= ~0x10;
            w.Reg(W_TXStat) = 0x0301;
            if (w.Reg(W_TXStatCnt) & 0x8000) WifiSetIrq(w, kIrqTxEnd);
        } else {
            static constexpr u16 kLocStat[6] = {0x0001, 0, 0x1001, 0x2001, 0, 0};
            w.Reg(W_TXBusy) &= u16(~kSlotBusyBit[index]);
            w.Reg(W_TXStat) = kLocStat[index];
            WifiSetIrq(w, kIrqTxEnd);
            w.Reg(kSlotLocReg[index]) &= 0x7FFF;
        }
        break;

    case 2:
        WifiSetIrq(w, kIrqTxStart);
        WifiSetRfStatus(w, 8);
        w.Reg(W_RXTXAddr) = 0xFC0;
        for (u32 n = 1; n < 16; n++) {
            if (!(w.mpClientFail & (1u << n))) continue;
            u32 reg = W_CMDStat0 + n;
            u16& pair = w.Reg(reg);
            u32 shift = (reg & 1) * 8;
            u16 count = u16(((pair >> shift) + 1) & 0xFF);
            pair = u16((pair & ~(0xFF << shift)) | (count << shift));
        }
        sendAck(w, slot, preamble);
        slot.phase = 3;
        slot.phaseTime = slot.rate == 2 ? 128 : 256;
        return false;

    case 3: {
        setRam16(w, slot.addr, w.mpClientFail ? 5 : 1);
        setRam16(w, slot.addr + 2, w.mpClientFail);
        u8& count = ramByte(w, slot.addr + 4);
        if (!w.mpClientFail && count < 255) count++;
        incrementSeqNo(w);
        w.Reg(W_TXStat) = 0x0B01;
        if (w.Reg(W_TXStatCnt) & 0x0020) WifiSetIrq(w, kIrqTxEnd);
        w.Reg(W_TXSlotCmd) &= 0x7FFF;
        w.Reg(W_TXBusy) &= ~0x02;
        WifiSetIrq(w, kIrqMultiplayer);
        break;
    }

    case 10:
        WifiSetIrq(w, kIrqTxStart);
        WifiSetRfStatus(w, 8);
        slot.phase = 11;
        slot.phaseTime = 112;
        return false;

    case 11:
        incrementSeqNo(w);
        w.Reg(W_TXBusy) &= ~0x80;
        break;

    case 13:
        w.Reg(W_TXBusy) &= ~0x02;
        w.Reg(W_TXSlotCmd) &= 0x7FFF;
        setRam16(w, slot.addr, 5);
        incrementSeqNo(w);
        WifiSetIrq(w, kIrqMultiplayer);
        break;

    default:
        // Not a phase the controller enters (a damaged savestate): drop the slot.
        w.Reg(W_TXBusy) &= u16(~kSlotBusyBit[index]);
        break;
    }

    slot.valid = false;
    WifiSetRfStatus(w, 1);
    WifiTxRequestCheck(w);
    return true;
}

void WifiSendMpReply(Wifi& w, u16 replyTime, u16 clientMask) {
    WifiTxSlot& slot = w.slots[kSlotReply];
    if (w.Reg(W_TXSlotReply2) & 0x8000) setRam16(w, (w.Reg(W_TXSlotReply2) & 0xFFF) * 2, 1);
    w.Reg(W_TXSlotReply2) = w.Reg(W_TXSlotReply1);
    w.Reg(W_TXSlotReply1) = 0;

    bool sent = false;
    u16 location = w.Reg(W_TXSlotReply2);
    if (location & 0x8000) {
        u32 addr = (location & 0xFFF) * 2;
        u32 length = ram16(w, addr + 10) & 0x3FFF;
        u32 needed = length * 4 + 192 - (shortPreamble(w) ? 96 : 0);
        if (needed <= replyTime) {
            slot.valid = true;
            slot.addr = u16(addr);
            slot.length = u16(length);
            slot.rate = 2;
            slot.phase = 0;
            sendFrame(w, kSlotReply);
            sent = true;
        }
    }
    if (!sent) {
        slot.valid = false;
        slot.phase = 10;
        u8 empty[40] = {};
        empty[8] = 0x14;
        empty[9] = u8(w.currentChannel);
        put16(empty + 10, sizeof(empty) - kTxHeaderSize);
        u8* f = empty + kTxHeaderSize;
        put16(f, 0x0158);
        std::memcpy(f + 4, kMpReplyAddr, 6);
        for (u32 i = 0; i < 6; i += 2) {
            put16(f + 10 + i, w.Reg(W_MACAddr0 + i));
            put16(f + 16 + i, w.Reg(W_BSSID0 + i));
        }
        PlatformMpSendReply(empty, sizeof(empty), w.timerClock, w.Reg(W_AID_Low) & 0xF);
    }

    u32 aid = w.Reg(W_AID_Low) & 0xF;
    u32 before = clientCount(clientMask & u16((1u << aid) - 1));
    s32 time = s32(before * (u32(replyTime) + 10) + 208);
    if (slot.rate == 2 && shortPreamble(w)) time -= 96;
    slot.phaseTime = time;
    w.Reg(W_TXBusy) |= 0x80;
}

void WifiRxCheck(Wifi& w, bool multiplayerForm) {
    if ((w.Reg(W_PowerState) & 0x200) || !(w.Reg(W_RXCnt) & 0x8000)) return;
    if (w.Reg(W_RXBufBegin) == w.Reg(W_RXBufEnd)) return;

    u64 timestamp = 0;
    int count;
    if (multiplayerForm) {
        // One poll per check: the platform answers at once, so waiting for a
        // packet here would stall the emulation thread.
        count = PlatformMpRecvHostPacket(w.rxPacket, &timestamp, w.nds.userData);
        if (count < 0) {
            w.mpMode = false;
            w.clientMode = false;
            return;
        }
    } else {
        count = PlatformMpRecvPacket(w.rxPacket, &timestamp);
        if (count <= 0 && !w.mpMode) count = WifiApRecvPacket(*w.ap, w.rxPacket);
    }
    if (count < int(kMinRxPacket) || count > int(kWifiPacketMax)) return;

    u32 frameLength = get16(w.rxPacket + 10);
    if (frameLength + kRxHeaderSize != u32(count)) {
        PlatformLog(LogError, "bad frame length %d/%d\n", int(frameLength + kRxHeaderSize), count);
        return;
    }
    u8 channel = w.rxPacket[9];
    if (!w.currentChannel || channel != w.currentChannel) {
        PlatformLog(LogDebug, "received frame but bad channel %d (expected %d)\n", channel, int(w.currentChannel));
        return;
    }
    u8* f = w.rxPacket + kRxHeaderSize;
    if (!w.mpMode &&
        (macEquals(f + 4, kMpCmdAddr) || macEquals(f + 4, kMpReplyAddr) || macEquals(f + 16, kMpReplyAddr)))
        return;

    u16 fc = get16(f);
    bool protectedFrame = fc & 0x4000;
    u32 crop = 2u * (protectedFrame ? (w.Reg(W_RXLenCrop) >> 8) : (w.Reg(W_RXLenCrop) & 0xFF));
    if (crop > frameLength) {
        PlatformLog(LogError, "bad frame length %d/%d\n", int(frameLength + kRxHeaderSize), count);
        return;
    }
    u32 stored = frameLength - crop;
    if (protectedFrame && frameLength > 24) {
        // Drop the 4-byte WEP IV that follows the 24-byte header.
        std::memmove(f + 24, f + 28, frameLength - std::min<u32>(frameLength, 28));
    }
    put16(w.rxPacket + 10, u16(stored));

    u32 time = frameTime(w, stored);
    u8 low = u8(fc);
    bool forUs = forThisConsole(w, f + 4);
    if (forUs && timestamp && (low == 0x10 || low == 0x00 || low == 0xB0) && w.Reg(W_BeaconCount2))
        w.Reg(W_BeaconCount2) = u16(std::min<u32>(w.Reg(W_BeaconCount2) + 10u, 0xFFFF));

    if (forUs && timestamp && low == 0x10 && frameLength >= 30 && get16(f + 28)) {
        PlatformLog(LogDebug, "[CLIENT %01X] host sync=%016llX\n", get16(f + 28) & 0xF,
                    static_cast<unsigned long long>(timestamp));
        w.mpMode = true;
        w.clientMode = true;
        w.timerClock = timestamp;
        w.nextSync = timestamp + time;
    } else if (low == 0xC0 && timestamp && w.clientMode) {
        w.mpMode = false;
        w.clientMode = false;
        w.nextSync = 0;
        w.hostSync = 0;
        WifiRxStart(w);
        return;
    } else if (forUs && w.clientMode) {
        w.hostSync = std::max(w.timerClock, timestamp);
        w.nextSync = w.hostSync + time;
        if (macEquals(f + 4, kMpAckAddr)) {
            w.nextSync += get16(w.rxPacket);
        } else if (macEquals(f + 4, kMpCmdAddr) && frameLength >= 28) {
            w.nextSync += (u64(get16(f + 24)) + 10) * clientCount(get16(f + 26)) + 112;
        }
        return;
    }
    w.hostSync = 0;
    WifiRxStart(w);
}

void WifiRxStart(Wifi& w) {
    u32 stored = get16(w.rxPacket + 10);
    bool rate2 = w.rxPacket[8] == 0x14;
    w.rxTime = s32(stored * (rate2 ? 4 : 8));
    w.rxHalfwordMask = rate2 ? 0 : 8;
    u32 ringBegin = (w.Reg(W_RXBufBegin) & 0x1FFE) >> 1;
    u32 ringEnd = (w.Reg(W_RXBufEnd) & 0x1FFE) >> 1;
    u32 pos = w.Reg(W_RXBufWriteCursor) & 0xFFF;
    for (int i = 0; i < 6; i++) {
        pos = (pos + 1) & 0xFFF;
        if (pos == ringEnd) pos = ringBegin;
    }
    w.Reg(W_RXTXAddr) = u16(pos);
    w.rxPos = kRxHeaderSize;
    WifiSetIrq(w, kIrqRxStart);
    WifiSetRfStatus(w, 6);
    w.comStatus |= 1;
}

void WifiRxStep(Wifi& w) {
    w.rxTime -= 8;
    if (!(u32(w.rxTime) & w.rxHalfwordMask)) {
        u16 value = w.rxPos + 1 < kWifiPacketMax ? get16(w.rxPacket + w.rxPos) : 0;
        u32 pos = w.Reg(W_RXTXAddr) & 0xFFF;
        setRam16(w, pos * 2, value);
        w.rxPos += 2;
        pos = (pos + 1) & 0xFFF;
        if (pos == ((w.Reg(W_RXBufEnd) & 0x1FFE) >> 1)) pos = (w.Reg(W_RXBufBegin) & 0x1FFE) >> 1;
        w.Reg(W_RXTXAddr) = u16(pos);
        if (w.rxTime > 0 && pos * 2 == (u32(w.Reg(W_RXBufReadCursor)) * 2 & 0x1FFE)) {
            PlatformLog(LogDebug,
                        "wifi: RX buffer full (buf=%04X/%04X rd=%04X wr=%04X rxtx=%04X power=%04X com=%d "
                        "rxcnt=%04X filter=%04X/%04X frame=%04X/%04X len=%d)\n",
                        w.Reg(W_RXBufBegin), w.Reg(W_RXBufEnd), w.Reg(W_RXBufReadCursor), w.Reg(W_RXBufWriteCursor),
                        w.Reg(W_RXTXAddr), w.Reg(W_PowerState), int(w.comStatus), w.Reg(W_RXCnt), w.Reg(W_RXFilter),
                        w.Reg(W_RXFilter2), get16(w.rxPacket + 12), get16(w.rxPacket + 14),
                        int(get16(w.rxPacket + 10)));
            // The frame is abandoned: no header, no interrupt.
            w.rxTime = 0;
            w.rxPollCounter = 0;
            if (w.currentSlot < 0) w.comStatus &= ~1u;
            if ((w.Reg(W_PowerState) & 0x200) && w.comStatus == 0) {
                w.Reg(0x034) = 0;
                WifiSetRfStatus(w, 9);
            } else {
                WifiSetRfStatus(w, 1);
            }
            return;
        }
    }
    if (w.rxTime <= 0) rxEnd(w);
}

} // namespace Tessarin
