// Wireless controller: register file, baseband and RF serial registers, power
// states, the 8-µs tick, the microsecond counter and beacon timing.
#include "core/wifi/wifi.h"

#include <algorithm>
#include <cstring>

#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

// 8 µs at 33,513,982 Hz is 268.111856 system cycles; the fraction carries the
// millionths.
constexpr u32 kTickCyclesMillionths = 269111855;
constexpr u32 kFirstTickFraction = 888144;
constexpr s32 kFirstTickDelay = 269;
constexpr s32 kPowerOnDelay = -2048;

constexpr u8 kRfStatusPins[10] = {0x04, 0x84, 0x00, 0x46, 0x00, 0x84, 0x87, 0x00, 0x46, 0x04};

// Firmware bytes; an image without data (or too short) reads as zeros.
u8 firmwareByte(const Wifi& w, u32 offset) {
    const FirmwareImage& fw = w.nds.spi.firmware;
    return (fw.HasData() && offset < fw.size) ? fw.data[offset] : 0;
}

bool isDsi(const Wifi& w) { return w.nds.consoleType == 1; }

void resetBaseband(Wifi& w) {
    std::memset(w.bbRegs, 0, sizeof(w.bbRegs));
    std::memset(w.bbReadOnly, 0, sizeof(w.bbReadOnly));
    w.bbRegs[0x00] = 0x6D;
    w.bbRegs[0x5D] = 0x01;
    w.bbRegs[0x64] = 0xFF;
    auto readOnly = [&](u32 first, u32 last) {
        for (u32 i = first; i <= last; i++) w.bbReadOnly[i] = 1;
    };
    readOnly(0x00, 0x00);
    readOnly(0x0D, 0x12);
    readOnly(0x16, 0x1A);
    readOnly(0x27, 0x27);
    readOnly(0x4D, 0x4D);
    readOnly(0x5D, 0x61);
    readOnly(0x64, 0x64);
    readOnly(0x66, 0x66);
    readOnly(0x69, 0xFF);
}

// The RF register pair that carries the channel, with the values each of
// channels 1-14 gives it, from the firmware's radio calibration.
void loadChannelTable(Wifi& w) {
    if (w.rfChipType == 3) {
        w.channelRegIndex[0] = firmwareByte(w, 0x116) & 0x3F;
        w.channelRegIndex[1] = firmwareByte(w, 0x125) & 0x3F;
        for (u32 k = 1; k <= 13; k++) {
            w.channelValues[k - 1][0] = firmwareByte(w, 0x116 + k);
            w.channelValues[k - 1][1] = firmwareByte(w, 0x125 + k);
        }
        w.channelValues[13][0] = firmwareByte(w, 0x124);
        w.channelValues[13][1] = firmwareByte(w, 0x133);
    } else {
        w.channelRegIndex[0] = firmwareByte(w, 0xF4) >> 2;
        w.channelRegIndex[1] = firmwareByte(w, 0xF7) >> 2;
        for (u32 j = 0; j < 28; j++) {
            u32 at = 0xF2 + 3 * j;
            u32 value =
                (u32(firmwareByte(w, at + 2) & 3) << 16) | firmwareByte(w, at) | (u32(firmwareByte(w, at + 1)) << 8);
            w.channelValues[j / 2][j & 1] = value;
        }
    }
}

u16 chipId(const Wifi& w) {
    u8 type = firmwareByte(w, kFirmwareConsoleType);
    switch (type) {
    case 0x20:
    case 0x63: return 0xC340;
    case 0x43:
    case 0xFF: return 0x1440;
    case kFirmwareConsoleTypeDsi:
        if (isDsi(w)) return 0xC340;
        [[fallthrough]];
    default: PlatformLog(LogWarn, "wifi: unknown console type %02X\n", type); return 0x1440;
    }
}

void evaluatePower(Wifi& w) {
    bool on = isDsi(w) ? w.powcnt2 : (w.powcnt2 && !(w.Reg(W_PowerUS) & 1));
    if (on == w.enabled) return;
    w.enabled = on;
    if (on) {
        PlatformLog(LogDebug, "WIFI: ON\n");
        w.tickFraction = kFirstTickFraction;
        w.nds.ScheduleEvent(Event_Wifi, false, kFirstTickDelay, 0, 0);
        PlatformMpBegin();
    } else {
        PlatformLog(LogDebug, "WIFI: OFF\n");
        w.nds.CancelEvent(Event_Wifi);
        PlatformMpEnd();
    }
}

void checkIrq(Wifi& w, u16 oldPending) {
    if (!oldPending && (w.Reg(W_IF) & w.Reg(W_IE))) w.nds.SetIrq(1, IRQ_Wifi);
}

void beaconIrq(Wifi& w, int cause) {
    if (cause != 2) {
        w.Reg(W_BeaconCount1) = w.Reg(W_BeaconInterval);
        if (cause == 1 && w.blockBeaconIrq) return;
    }
    if (!(w.Reg(W_USCompareCnt) & 1)) return;
    WifiSetIrq(w, kIrqBeaconTimeslot);
    if (cause == 2) PlatformLog(LogDebug, "wifi: weird forced IRQ14\n");
    w.Reg(W_BeaconCount2) = 0xFFFF;
    w.Reg(W_TXReqRead) &= ~0x000D;
    if (w.Reg(W_TXSlotBeacon) & 0x8000) {
        WifiStartSlot(w, kSlotBeacon, w.Reg(W_TXSlotBeacon));
        w.Reg(W_TXBusy) |= 0x0010;
    }
    if (w.Reg(W_ListenCount) == 0) w.Reg(W_ListenCount) = w.Reg(W_ListenInterval);
    w.Reg(W_ListenCount)--;
}

void beaconStep(Wifi& w) {
    if (w.Reg(W_USCompareCnt) && (w.usCounter & ~u64(0x3FF)) == w.usCompare) {
        w.blockBeaconIrq = false;
        beaconIrq(w, 0);
    }
    if (w.Reg(W_BeaconCount1)) {
        if (--w.Reg(W_BeaconCount1) == 0) beaconIrq(w, 1);
        if (w.Reg(W_BeaconCount1) == 0) w.Reg(W_BeaconCount1) = w.Reg(W_BeaconInterval);
    }
    if (w.Reg(W_BeaconCount2)) {
        if (--w.Reg(W_BeaconCount2) == 0) {
            WifiSetIrq(w, kIrqPostBeacon);
            if (!(w.Reg(W_ModeWEP) & 7) && !(w.Reg(W_PowerTX) & 2)) WifiUpdatePowerState(w, -1);
        }
    }
}

void setRfChannel(Wifi& w) {
    u32 a = w.rfRegs[w.channelRegIndex[0] & 0x3F];
    u32 b = w.rfRegs[w.channelRegIndex[1] & 0x3F];
    for (u32 k = 0; k < 14; k++) {
        if (w.channelValues[k][0] == a && w.channelValues[k][1] == b) {
            w.currentChannel = k + 1;
            PlatformLog(LogDebug, "wifi: switching to channel %d\n", int(k + 1));
            return;
        }
    }
    PlatformLog(LogWarn, "wifi: invalid channel values %05X:%05X\n", a, b);
    w.currentChannel = 0;
}

void rfTransfer(Wifi& w) {
    u16 cnt = w.Reg(W_RFData2);
    u32 index;
    if (w.rfChipType == 3) {
        index = (w.Reg(W_RFData1) >> 8) & 0x3F;
        switch (cnt & 0xF) {
        case 5: w.rfRegs[index] = w.Reg(W_RFData1) & 0xFF; break;
        case 6: w.Reg(W_RFData1) = u16((w.Reg(W_RFData1) & 0xFF00) | (w.rfRegs[index] & 0xFF)); return;
        default: return;
        }
    } else {
        index = (cnt >> 2) & 0x1F;
        if (cnt & 0x80) {
            w.Reg(W_RFData1) = u16(w.rfRegs[index]);
            w.Reg(W_RFData2) = u16((cnt & ~3u) | ((w.rfRegs[index] >> 16) & 3));
            return;
        }
        w.rfRegs[index] = (u32(cnt & 3) << 16) | w.Reg(W_RFData1);
    }
    if (index == w.channelRegIndex[0] || index == w.channelRegIndex[1]) setRfChannel(w);
}

// Read cursor of the receive ring: two bytes on, wrapping at the ring's end,
// skipping the gap.
void advanceReadCursor(Wifi& w) {
    u16 begin = w.Reg(W_RXBufBegin) & 0x1FFE;
    u16 end = w.Reg(W_RXBufEnd) & 0x1FFE;
    u32 cursor = (w.Reg(W_RXBufReadAddr) + 2) & 0x1FFE;
    if (cursor == end) cursor = begin;
    if (cursor == (w.Reg(W_RXBufGap) & 0x1FFE)) {
        cursor += u32(w.Reg(W_RXBufGapDisp)) * 2;
        if (end > begin && cursor >= end) cursor = begin + (cursor - end) % (end - begin);
        if (w.Reg(W_ID) == 0xC340) w.Reg(W_RXBufGapDisp) = 0;
    }
    w.Reg(W_RXBufReadAddr) = u16(cursor & 0x1FFE);
}

void countDown(Wifi& w, u32 reg, u32 irqBit) {
    if (w.Reg(reg) && --w.Reg(reg) == 0) WifiSetIrq(w, irqBit);
}

void resetRegisters14(Wifi& w) {
    for (u32 r : {0x006u, 0x008u, 0x00Au, 0x028u, 0x02Au, 0x02Eu, 0x084u, 0x194u, 0x198u}) w.Reg(r) = 0;
    for (u32 i = 0; i < 6; i += 2) {
        w.Reg(W_MACAddr0 + i) = 0;
        w.Reg(W_BSSID0 + i) = 0;
    }
    w.Reg(0x02C) = 0x0707;
    w.Reg(W_RXBufBegin) = 0x4000;
    w.Reg(W_RXBufEnd) = 0x4800;
    w.Reg(W_Preamble) = 1;
    w.Reg(W_RXFilter) = 0x0401;
    w.Reg(0x0D4) = 1;
    w.Reg(W_RXFilter2) = 8;
    w.Reg(0x0EC) = 0x3F03;
    w.Reg(0x1A2) = 1;
    w.Reg(0x224) = 3;
    w.Reg(0x230) = 0x47;
}

} // namespace

Wifi::Wifi(NDS& nds) : nds(nds), ap(std::make_unique<WifiAP>()) {
    nds.RegisterEventFuncs(Event_Wifi, this, {&WifiTick});
    ap->wifi = this;
    ap->userData = nds.userData;
}

Wifi::~Wifi() { nds.UnregisterEventFuncs(Event_Wifi); }

void Wifi::Reset() { WifiReset(*this); }
void Wifi::SetPowerCnt(u32 value) { WifiSetPowerCnt(*this, value); }
u16 Wifi::Read(u32 addr) { return WifiRead(*this, addr); }
void Wifi::Write(u32 addr, u16 value) { WifiWrite(*this, addr, value); }
void Wifi::DoSavestate(Savestate* state) { WifiDoSavestate(*this, state); }

void WifiReset(Wifi& w) {
    std::memset(w.ram, 0, sizeof(w.ram));
    std::memset(w.io, 0, sizeof(w.io));
    w.powcnt2 = false;
    w.enabled = false;
    w.random = 1;

    resetBaseband(w);
    w.rfChipType = firmwareByte(w, kFirmwareRadioBlock);
    std::memset(w.rfRegs, 0, sizeof(w.rfRegs));
    loadChannelTable(w);
    w.currentChannel = 0;

    w.Reg(W_ID) = chipId(w);
    for (u32 i = 0; i < 6; i += 2) {
        w.Reg(W_MACAddr0 + i) = 0xFFFF;
        w.Reg(W_BSSID0 + i) = 0xFFFF;
    }
    w.Reg(W_PowerUS) = 1;

    w.tickFraction = 0;
    w.timerClock = 0;
    w.usCounter = 0;
    w.usCompare = 0;
    w.blockBeaconIrq = false;
    w.contentionFreeTime = 0;
    for (WifiTxSlot& s : w.slots) s = WifiTxSlot{};
    std::memset(w.txPacket, 0, sizeof(w.txPacket));
    std::memset(w.rxPacket, 0, sizeof(w.rxPacket));
    w.rxPos = 0;
    w.rxTime = 0;
    w.rxHalfwordMask = 0xFFFFFFFF;
    w.comStatus = 0;
    w.currentSlot = -1;
    w.rxPollCounter = 0;
    w.mpReplyTimer = 0;
    w.mpClientMask = 0;
    w.mpClientFail = 0;
    std::memset(w.mpReplies, 0, sizeof(w.mpReplies));
    w.mpLastSeqno = 0xFFFF;
    w.powerOnDelay = 0;
    w.mpMode = false;
    w.clientMode = false;
    w.nextSync = 0;
    w.hostSync = 0;
    WifiApReset(*w.ap);
}

void WifiSetPowerCnt(Wifi& w, u32 value) {
    w.powcnt2 = (value & 2) != 0;
    evaluatePower(w);
}

void WifiStartClock(Wifi& w, bool immediately) {
    s32 delay = immediately ? 0 : s32((kTickCyclesMillionths - w.tickFraction) / 1000000);
    w.nds.ScheduleEvent(Event_Wifi, false, delay, 0, 0);
}

void WifiSetIrq(Wifi& w, u32 bit) {
    u16 oldPending = w.Reg(W_IF) & w.Reg(W_IE);
    w.Reg(W_IF) |= u16(1u << bit);
    checkIrq(w, oldPending);
}

void WifiSetRfStatus(Wifi& w, u32 status) {
    w.Reg(W_RFStatus) = u16(status);
    w.Reg(W_RFPins) = kRfStatusPins[status < 10 ? status : 0];
}

void WifiUpdatePowerState(Wifi& w, int trigger) {
    u16 state = w.Reg(W_PowerState);
    u32 current = (w.Reg(0x034) == 1 ? 1u : 0u) | (!(state & 0x200) ? 2u : 0u);
    u16 downCtrl = w.Reg(W_PowerDownCtrl);
    auto hold = [&] { return (downCtrl & 2) ? 3u : current; };
    auto postBeacon = [&] {
        if (downCtrl & 1) return hold();
        return downCtrl ? 3u : 0u;
    };

    u32 desired;
    if (w.Reg(W_PowerForce) & 0x8000)
        desired = (w.Reg(W_PowerForce) & 1) ? 0 : 3;
    else if (!(w.Reg(W_ModeReset) & 1))
        desired = 0;
    else if (trigger == 1)
        desired = 3;
    else if (trigger == 0) {
        if ((state & 0x202) == 0x202)
            desired = 3;
        else if ((state & 1) && !(state & 0x200))
            desired = postBeacon();
        else
            desired = hold();
    } else
        desired = postBeacon();
    if (desired == current) return;

    if (!(desired & 1)) {
        w.Reg(0x034) = 2;
        if (w.comStatus == 0) {
            w.Reg(0x034) = 0;
            WifiSetRfStatus(w, 9);
        }
    } else {
        w.Reg(0x034) = 1;
        WifiSetRfStatus(w, 1);
    }

    if (desired & 2) {
        w.Reg(W_PowerState) |= 0x100;
        if ((state & 0x200) && w.powerOnDelay == 0) {
            PlatformLog(LogDebug, "wifi: TRX power ON\n");
            w.powerOnDelay = kPowerOnDelay;
            WifiSetIrq(w, kIrqRfWakeup);
        }
    } else {
        if (!(state & 0x200)) PlatformLog(LogDebug, "wifi: TRX power OFF\n");
        w.Reg(W_PowerState) = u16((w.Reg(W_PowerState) & ~0x301) | 0x200);
        w.powerOnDelay = 0;
    }
}

void WifiTick(void* owner, u32) {
    Wifi& w = *static_cast<Wifi*>(owner);

    w.timerClock += 8;
    if (w.clientMode && w.comStatus == 0) {
        if (w.hostSync && w.hostSync <= w.timerClock) {
            w.hostSync = 0;
            WifiRxStart(w);
        } else if (w.timerClock >= w.nextSync) {
            WifiRxCheck(w, true);
        }
    }

    if (!(w.timerClock & 0x3F8)) WifiApMsTimer(*w.ap);

    if (w.powerOnDelay < 0) {
        w.powerOnDelay += 8;
        if (w.powerOnDelay > -8) {
            w.powerOnDelay = 0;
            w.Reg(W_PowerState) = 0;
            WifiSetRfStatus(w, 1);
            WifiUpdatePowerState(w, 0);
        }
    }

    if (w.Reg(W_USCountCnt)) {
        w.usCounter += 8;
        if (w.Reg(W_USCompareCnt)) {
            u32 preBeacon = w.Reg(W_PreBeacon) & ~7u;
            u32 untilBeacon = (u32(w.Reg(W_BeaconCount1)) << 10) | u32(w.usCounter & 0x3F8);
            if ((preBeacon ^ untilBeacon) == 0x3F8) {
                WifiSetIrq(w, kIrqPreBeacon);
                if (w.Reg(W_PowerTX) & 1) WifiUpdatePowerState(w, 1);
            }
        }
        if (!(w.usCounter & 0x3F8)) beaconStep(w);
    }

    if (w.Reg(W_CmdCountCnt) & 1) w.contentionFreeTime = w.contentionFreeTime > 8 ? w.contentionFreeTime - 8 : 0;
    w.Reg(W_ContentFree) = w.Reg(W_ContentFree) > 8 ? u16(w.Reg(W_ContentFree) - 8) : 0;

    if (w.comStatus == 0) {
        u16 busy = w.Reg(W_TXBusy);
        if (busy) {
            int next = WifiNextSlot(busy);
            if (w.Reg(W_PowerState) & 0x200 || next < 0) {
                w.currentSlot = -1;
            } else {
                w.comStatus = 2;
                w.currentSlot = next;
            }
        } else {
            if (!w.clientMode && !(w.rxPollCounter & 0x1F8)) WifiRxCheck(w, false);
            w.rxPollCounter += 8;
        }
    }
    if ((w.comStatus & 2) && w.currentSlot >= 0 && WifiSlotStep(w, w.currentSlot)) {
        if (w.Reg(W_PowerState) & 0x200) {
            w.Reg(W_TXBusy) = 0;
            w.Reg(0x034) = 0;
            WifiSetRfStatus(w, 9);
            w.comStatus = 0;
            w.currentSlot = -1;
            w.rxPollCounter = 0;
        } else {
            w.currentSlot = WifiNextSlot(w.Reg(W_TXBusy));
            if (w.currentSlot < 0) {
                w.comStatus = 0;
                w.rxPollCounter = 0;
            }
        }
    }

    if (w.comStatus & 1) WifiRxStep(w);

    u32 due = kTickCyclesMillionths - w.tickFraction;
    w.tickFraction = 999999 - due % 1000000;
    w.nds.ScheduleEvent(Event_Wifi, true, s32(due / 1000000), 0, 0);
}

u16 WifiRead(Wifi& w, u32 addr) {
    if (addr < 0x04800000 || addr > 0x0480FFFF) return 0;
    switch (addr & 0x6000) {
    case 0x2000: return 0xFFFF;
    case 0x4000: return u16(w.ram[addr & 0x1FFE] | (w.ram[(addr & 0x1FFE) + 1] << 8));
    default: break;
    }
    u32 off = addr & 0xFFE;
    if (addr & 0x1000) return w.Reg(off);

    switch (off) {
    case W_Random: w.random = u16((w.random & 1) ^ (((w.random << 1) & 0x7FE) | (w.random >> 10))); return w.random;
    case W_RXBufDataRead: {
        u32 at = w.Reg(W_RXBufReadAddr) & 0x1FFE;
        u16 value = u16(w.ram[at] | (w.ram[at + 1] << 8));
        advanceReadCursor(w);
        w.Reg(W_RXBufDataRead) = value;
        countDown(w, W_RXBufCount, kIrqRxBufCount);
        return value;
    }
    case W_TXBusy: return w.Reg(W_TXBusy) & 0x1F;
    case W_Preamble: return w.Reg(W_Preamble) & 3;
    case 0x0F0:
    case 0x0F2:
    case 0x0F4:
    case 0x0F6: return u16(w.usCompare >> ((off - 0x0F0) * 8));
    case 0x0F8:
    case 0x0FA:
    case 0x0FC:
    case 0x0FE: return u16(w.usCounter >> ((off - 0x0F8) * 8));
    case W_CmdCount: return u16((w.contentionFreeTime + 9) / 10);
    case W_BBRead:
        if ((w.Reg(W_BBCnt) & 0xF000) != 0x6000) {
            PlatformLog(LogError, "WIFI: bad BB read, CNT=%04X\n", w.Reg(W_BBCnt));
            return 0;
        }
        return w.bbRegs[w.Reg(W_BBCnt) & 0xFF];
    case W_BBBusy:
    case W_RFBusy: return 0;
    default: break;
    }
    if (off >= 0x1B0 && off <= 0x1BE) {
        u16 value = w.Reg(off);
        w.Reg(off) = 0;
        return value;
    }
    return w.Reg(off);
}

void WifiWrite(Wifi& w, u32 addr, u16 value) {
    if (addr < 0x04800000 || addr > 0x0480FFFF) return;
    switch (addr & 0x6000) {
    case 0x2000: return;
    case 0x4000:
        w.ram[addr & 0x1FFE] = u8(value);
        w.ram[(addr & 0x1FFE) + 1] = u8(value >> 8);
        return;
    default: break;
    }
    u32 off = addr & 0xFFE;
    if (addr & 0x1000) {
        w.Reg(off) = value;
        return;
    }

    switch (off) {
    case 0x000:
    case 0x034:
    case 0x044:
    case 0x054:
    case 0x098:
    case 0x0B0:
    case 0x0B6:
    case 0x0B8:
    case 0x15C:
    case 0x15E:
    case 0x180:
    case 0x19C:
    case 0x1A8:
    case 0x1AC:
    case 0x1C4:
    case 0x210:
    case 0x214:
    case 0x268: return;

    case W_ModeReset: {
        u16 old = w.Reg(W_ModeReset);
        // Only the mode bit is state; bits 13 and 14 are one-shot resets.
        w.Reg(W_ModeReset) = value & 1;
        if ((value & 1) != (old & 1)) {
            w.Reg(0x27C) = (value & 1) ? 5 : 10;
            WifiUpdatePowerState(w, 0);
        }
        if (value & 0x2000) {
            w.Reg(W_RXBufWrAddr) = 0;
            w.Reg(W_CmdTotalTime) = 0;
            w.Reg(W_CmdReplyTime) = 0;
            w.Reg(0x1A4) = 0;
            w.Reg(0x278) = 0x0F;
        }
        if (value & 0x4000) resetRegisters14(w);
        return;
    }
    case W_ModeWEP: {
        w.Reg(W_ModeWEP) = value & 0x7F;
        u16 mode = value & 7;
        if ((w.Reg(W_PowerTX) & 2) && mode != 3) {
            if (mode == 2) w.Reg(W_PowerDownCtrl) = 3;
            if (mode == 1) w.Reg(W_PowerDownCtrl) |= 2;
            w.Reg(W_PowerState) &= 0x0300;
        }
        WifiUpdatePowerState(w, 0);
        return;
    }
    case W_IF: w.Reg(W_IF) &= u16(~value); return;
    case W_IE: {
        u16 oldPending = w.Reg(W_IF) & w.Reg(W_IE);
        w.Reg(W_IE) = value;
        checkIrq(w, oldPending);
        return;
    }
    case W_AID_Low: w.Reg(off) = value & 0x0F; return;
    case 0x02A: w.Reg(off) = value & 0x7FF; return;
    case W_RXCnt:
        if (value & 1) w.Reg(W_RXBufWriteCursor) = w.Reg(W_RXBufWrAddr);
        if (value & 0x80) {
            w.Reg(W_TXSlotReply2) = w.Reg(W_TXSlotReply1);
            w.Reg(W_TXSlotReply1) = 0;
        }
        if (value & 0x7F0E) PlatformLog(LogWarn, "wifi: unknown RXCNT bits set %04X\n", value);
        w.Reg(W_RXCnt) = value & 0xFF0E;
        if (value & 0x8000) WifiTxRequestCheck(w);
        return;
    case W_PowerUS:
        w.Reg(W_PowerUS) = value & 3;
        evaluatePower(w);
        return;
    case W_PowerTX: {
        w.Reg(W_PowerTX) = value & 3;
        u16 mode = w.Reg(W_ModeWEP) & 7;
        if (value & 2) {
            if (mode == 2) w.Reg(W_PowerDownCtrl) = 3;
            if (mode == 1) w.Reg(W_PowerDownCtrl) |= 2;
        }
        WifiUpdatePowerState(w, 0);
        return;
    }
    case W_PowerState: {
        if ((w.Reg(W_ModeWEP) & 7) != 3) return;
        u16 old = w.Reg(W_PowerState);
        u16 next = value;
        if (old & 0x200) next = u16((next & ~0x300) | (old & 0x300));
        next &= ((old & 0x300) == 0x200) ? 0x0202 : 0x0301;
        w.Reg(W_PowerState) = next;
        WifiUpdatePowerState(w, 0);
        return;
    }
    case W_PowerForce:
        w.Reg(W_PowerForce) = value & 0x8001;
        WifiUpdatePowerState(w, 0);
        return;
    case W_PowerDownCtrl: {
        u16 v = value & 3;
        if (w.Reg(W_PowerTX) & 2) {
            u16 mode = w.Reg(W_ModeWEP) & 7;
            if (mode == 2) v = 3;
            if (mode == 1) v |= 2;
        }
        if (value != 0 && value != 3) PlatformLog(LogWarn, "wifi: unusual W_PowerDownCtrl value %04X\n", value);
        w.Reg(W_PowerDownCtrl) = v;
        WifiUpdatePowerState(w, 0);
        return;
    }
    case 0x056:
    case 0x05A:
    case 0x05C:
    case 0x064:
    case 0x06C:
    case 0x076: w.Reg(off) = value & 0xFFF; return;
    case 0x058:
    case 0x062:
    case 0x068:
    case 0x074: w.Reg(off) = value & 0x1FFE; return;
    case W_RXBufDataRead:
        PlatformLog(LogWarn, "wifi: writing to RXBUF_DATA_READ. wat\n");
        countDown(w, W_RXBufCount, kIrqRxBufCount);
        return;
    case W_TXBufDataWrite: {
        u32 at = w.Reg(W_TXBufWriteAddr) & 0x1FFE;
        w.ram[at] = u8(value);
        w.ram[at + 1] = u8(value >> 8);
        at += 2;
        if (at == (w.Reg(W_TXBufGap) & 0x1FFE)) at += u32(w.Reg(W_TXBufGapDisp)) * 2;
        w.Reg(W_TXBufWriteAddr) = u16(at & 0x1FFE);
        countDown(w, W_TXBufCount, kIrqTxBufCount);
        return;
    }
    case W_TXSlotBeacon:
        w.mpMode = (value & 0x8000) != 0;
        w.Reg(off) = value;
        return;
    case W_TXSlotCmd:
        if (w.contentionFreeTime)
            w.Reg(off) = value;
        else
            w.Reg(off) = u16((value & 0x7FFF) | (w.Reg(off) & 0x8000));
        WifiTxRequestCheck(w);
        return;
    case W_TXSlotLoc1:
    case W_TXSlotLoc2:
    case W_TXSlotLoc3:
        w.Reg(off) = value;
        WifiTxRequestCheck(w);
        return;
    case W_TXReqReset:
        w.Reg(W_TXReqRead) &= u16(~value);
        WifiTxRequestCheck(w);
        return;
    case W_TXReqSet:
        w.Reg(W_TXReqRead) |= value;
        WifiTxRequestCheck(w);
        return;
    case W_TXSlotReset: {
        static constexpr u32 kSlotRegs[8] = {W_TXSlotLoc1,   W_TXSlotCmd,   W_TXSlotLoc2, W_TXSlotLoc3, 0, 0,
                                             W_TXSlotReply2, W_TXSlotReply1};
        for (u32 bit : {0u, 1u, 2u, 3u, 6u, 7u})
            if (value & (1u << bit)) w.Reg(kSlotRegs[bit]) &= 0x7FFF;
        if ((value & 0xFF30) && value != 0xFFFF) PlatformLog(LogWarn, "unusual TXSLOTRESET %04X\n", value);
        w.Reg(off) = 0;
        return;
    }
    case W_USCountCnt: w.Reg(off) = value & 1; return;
    case W_USCompareCnt:
        w.Reg(off) = value & 1;
        if (value & 2) beaconIrq(w, 2);
        return;
    case 0x0F0:
    case 0x0F2:
    case 0x0F4:
    case 0x0F6: {
        u32 shift = (off - 0x0F0) * 8;
        u16 part = value;
        if (off == 0x0F0) {
            part &= 0xFC00;
            if (value & 1) w.blockBeaconIrq = true;
        }
        w.usCompare = (w.usCompare & ~(u64(0xFFFF) << shift)) | (u64(part) << shift);
        return;
    }
    case 0x0F8:
    case 0x0FA:
    case 0x0FC:
    case 0x0FE: {
        u32 shift = (off - 0x0F8) * 8;
        w.usCounter = (w.usCounter & ~(u64(0xFFFF) << shift)) | (u64(value) << shift);
        return;
    }
    case W_CmdCount: w.contentionFreeTime = u32(value) * 10; return;
    case W_BBCnt: {
        w.Reg(off) = value;
        u8 index = value & 0xFF;
        if ((value & 0xF000) == 0x5000 && !w.bbReadOnly[index]) w.bbRegs[index] = u8(w.Reg(W_BBWrite));
        return;
    }
    case W_RFData2:
        w.Reg(off) = value;
        rfTransfer(w);
        return;
    case W_RFCnt: w.Reg(off) = value & 0x413F; return;
    case W_IFSet: {
        u16 oldPending = w.Reg(W_IF) & w.Reg(W_IE);
        w.Reg(W_IF) |= value & 0xFBFF;
        checkIrq(w, oldPending);
        PlatformLog(LogDebug, "wifi: force-setting IF %04X\n", value);
        return;
    }
    default: w.Reg(off) = value; return;
    }
}

void WifiDoSavestate(Wifi& w, Savestate* s) {
    SavestateSection(s, "WIFI");
    SavestateBytes(s, w.ram, sizeof(w.ram));
    SavestateBytes(s, w.io, sizeof(w.io));
    SavestateBool32(s, w.powcnt2);
    SavestateBool32(s, w.enabled);
    s->Var(w.random);
    s->Var(w.tickFraction);
    SavestateBytes(s, w.bbRegs, sizeof(w.bbRegs));
    SavestateBytes(s, w.bbReadOnly, sizeof(w.bbReadOnly));
    s->Var(w.rfChipType);
    SavestateBytes(s, w.rfRegs, sizeof(w.rfRegs));
    s->Var(w.currentChannel);
    s->Var(w.usCounter);
    s->Var(w.usCompare);
    SavestateBool32(s, w.blockBeaconIrq);
    s->Var(w.contentionFreeTime);
    s->Var(w.timerClock);
    for (WifiTxSlot& slot : w.slots) {
        SavestateBool32(s, slot.valid);
        s->Var(slot.addr);
        s->Var(slot.length);
        s->Var(slot.rate);
        s->Var(slot.phase);
        s->Var(slot.phaseTime);
        s->Var(slot.halfwordMask);
    }
    SavestateBytes(s, w.txPacket, sizeof(w.txPacket));
    SavestateBytes(s, w.rxPacket, sizeof(w.rxPacket));
    s->Var(w.rxPos);
    s->Var(w.rxTime);
    s->Var(w.rxHalfwordMask);
    s->Var(w.comStatus);
    s->Var(w.currentSlot);
    s->Var(w.rxPollCounter);
    s->Var(w.mpReplyTimer);
    s->Var(w.mpClientMask);
    s->Var(w.mpClientFail);
    SavestateBytes(s, w.mpReplies, sizeof(w.mpReplies));
    s->Var(w.mpLastSeqno);
    s->Var(w.powerOnDelay);
    SavestateBool32(s, w.mpMode);
    SavestateBool32(s, w.clientMode);
    s->Var(w.nextSync);
    s->Var(w.hostSync);

    if (!s->saving) {
        // A damaged state must not index past the buffers, pick a slot that
        // does not exist or underflow the tick delay.
        if (w.tickFraction > 999999) w.tickFraction = 999999;
        if (w.currentSlot < -1 || w.currentSlot > kSlotReply) w.currentSlot = -1;
        if (w.rxPos > kWifiPacketMax) w.rxPos = kWifiPacketMax;
        w.comStatus &= 3;
        if ((w.comStatus & 2) && w.currentSlot < 0) w.comStatus &= ~2u;
        for (WifiTxSlot& slot : w.slots) {
            slot.addr &= 0x1FFE;
            slot.length &= 0x3FFF;
            if (slot.rate != 2) slot.rate = 1;
        }
        // The channel table is not saved: it follows from the firmware.
        loadChannelTable(w);
    }
}

} // namespace Tessarin
