// The wireless module's message layer: HTC service set-up, WMI commands and
// events, data frames both ways and the 1 ms timer that drives scans,
// beacon reports and receive polling. The one network is the core's
// emulated access point.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/dsi/dsi.h"
#include "core/dsi/nwifi.h"
#include "core/platform.h"
#include "core/wifi/wifi_ap.h"

namespace Tessarin {

namespace {

// About 1 ms of system cycles.
constexpr s32 kTickCycles = 33611;
constexpr u16 kApChannelMhz = 2437;
constexpr u32 kMacBytes = 6;
// Ethernet header: destination, source, EtherType.
constexpr u32 kEthernetHeader = 14;
// The largest Ethernet frame (without its checksum). Its message just fills
// module-to-host mailbox 0; a longer one could never be delivered.
constexpr u32 kMaxFrame = 1514;
constexpr u8 kLlcSnap[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
constexpr u8 kBroadcast[kMacBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Bytes after the HTC header of an event besides its payload: id, trailer.
constexpr u32 kEventOverhead = 2 + 8;
constexpr u8 kEventTrailer[8] = {0x02, 0x06, 0, 0, 0, 0, 0, 0};

enum : u16 {
    kHtcServiceConnect = 2,
    kHtcSetupComplete = 4,
    kEventHtcReady = 0x0001,
    kEventServiceConnected = 0x0003,
    kEventChannelList = 0x000E,
    kEventReady = 0x1001,
    kEventConnected = 0x1002,
    kEventDisconnected = 0x1003,
    kEventBssInfo = 0x1004,
    kEventRegDomain = 0x1006,
    kEventScanDone = 0x100A,
    kEventExtension = 0x1010,
};

// The beacon a scan reports: timestamp, interval 128, capabilities 0x21,
// supported rates, channel 6, traffic indication and the SSID last.
std::vector<u8> BeaconBody() {
    std::vector<u8> body = {0,    0,    0,    0,    0,    0,    0,    0,    0x80, 0x00, 0x21,
                            0x00, 0x01, 0x08, 0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24,
                            0x03, 0x01, 0x06, 0x05, 0x04, 0,    0,    0,    0};
    const size_t ssid = std::min<size_t>(std::strlen(WifiApSsid), 32);
    body.push_back(0x00);
    body.push_back(u8(ssid));
    body.insert(body.end(), WifiApSsid, WifiApSsid + ssid);
    return body;
}

// A message assembled before it goes into the staging ring whole.
struct Message {
    std::vector<u8> bytes;
    void U8(u8 v) { bytes.push_back(v); }
    void U16(u16 v) {
        U8(u8(v));
        U8(u8(v >> 8));
    }
    void U32(u32 v) {
        U16(u16(v));
        U16(u16(v >> 16));
    }
    void Bytes(const u8* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
};

bool Push(ByteRing& ring, const Message& m) {
    if (ring.Free() < m.bytes.size()) return false;
    for (u8 b : m.bytes) ring.Write(b);
    return true;
}

void HexDump(ByteRing& ring, u32 count) {
    for (u32 i = 0; i < count; i++) {
        std::printf("%02X ", ring.Read());
        if ((i & 15) == 15) std::printf("\n");
    }
    std::printf("\n");
}

void ReadBytes(ByteRing& ring, u8* dest, u32 count) {
    for (u32 i = 0; i < count; i++) dest[i] = ring.Read();
}

} // namespace

// ---------------------------------------------------------------------------
// Messages to the host

void DSi_NWifi::WmiSendEvent(u8 endpoint, u16 id, const u8* payload, u32 length) {
    Message m;
    m.U8(endpoint);
    m.U8(0x02);
    m.U16(u16(length + kEventOverhead));
    m.U8(sizeof(kEventTrailer));
    m.U8(0);
    m.U16(id);
    m.Bytes(payload, length);
    m.Bytes(kEventTrailer, sizeof(kEventTrailer));
    if (!Push(Mailboxes[kRingStaging], m)) {
        PlatformLog(LogError, "NWifi: !! not enough space in RX buffer for WMI event %04X\n", id);
        return;
    }
    FlushRxBuffer();
}

void DSi_NWifi::WmiSendAck(u8 endpoint) {
    // One credit back for the endpoint.
    static constexpr u8 kHeader[8] = {0x00, 0x02, 0x0C, 0x00, 0x0C, 0x00, 0x01, 0x02};
    static constexpr u8 kTail[8] = {0x02, 0x06, 0, 0, 0, 0, 0, 0};
    Message m;
    m.Bytes(kHeader, sizeof(kHeader));
    m.U8(endpoint);
    m.U8(0x01);
    m.Bytes(kTail, sizeof(kTail));
    if (!Push(Mailboxes[kRingStaging], m)) {
        PlatformLog(LogError, "NWifi: !! not enough space in RX buffer for WMI ack (ep #%d)\n", endpoint);
        return;
    }
    FlushRxBuffer();
}

void DSi_NWifi::WmiSendBssInfo(u8 frameType, const u8* body, u32 length) {
    if (!ApVisible) {
        PlatformLog(LogInfo, "NWifi: TessaAP filtered, not sending WMI BSSINFO event\n");
        return;
    }
    Message m;
    m.U8(0x01);
    m.U8(0x00);
    m.U16(u16(length + 18));
    m.U8(0xFF);
    m.U8(0xFF);
    m.U16(kEventBssInfo);
    m.U16(kApChannelMhz);
    m.U8(frameType);
    m.U8(27);             // signal-to-noise ratio
    m.U16(u16(s16(-68))); // RSSI
    m.Bytes(kWifiApBssid, kMacBytes);
    m.U32(0);
    m.Bytes(body, length);
    if (!Push(Mailboxes[kRingStaging], m)) {
        PlatformLog(LogError, "NWifi: !! not enough space in RX buffer for WMI BSSINFO event\n");
        return;
    }
    FlushRxBuffer();
}

// Whole messages, each padded to 128 bytes, while mailbox 0 has room.
void DSi_NWifi::FlushRxBuffer() {
    ByteRing& staging = Mailboxes[kRingStaging];
    ByteRing& out = Mailboxes[kRingToHost];
    while (staging.Level >= 6) {
        const u32 payload = staging.Peek(2) | (staging.Peek(3) << 8);
        const u32 size = payload + 6;
        const u32 padded = (payload + 0x85) & ~0x7Fu;
        if (padded > out.Capacity || size > staging.Level) {
            // Cannot be delivered whole, ever: it would hold up all that follows.
            PlatformLog(LogError, "NWifi: !! dropping undeliverable message of %u bytes\n", size);
            staging.Discard();
            break;
        }
        if (out.Level + padded > out.Capacity) break;
        for (u32 i = 0; i < size; i++) out.Write(staging.Read());
        for (u32 i = size; i < padded; i++) out.Write(0);
    }
    UpdateFunc1Irq();
}

// ---------------------------------------------------------------------------
// HTC set-up

void DSi_NWifi::HtcCommand() {
    ByteRing& in = Mailboxes[kRingToModule];
    MailboxRead16(in); // endpoint and flags
    const u16 length = MailboxRead16(in);
    MailboxRead16(in); // control bytes
    const u16 id = MailboxRead16(in);
    if (id == kHtcSetupComplete) {
        u8 ready[12];
        std::copy(&Eeprom[0x0A], &Eeprom[0x10], ready);
        StoreLE<u16>(&ready[6], 0x0002);
        StoreLE<u32>(&ready[8], 0x2300006C);
        WmiSendEvent(1, kEventReady, ready, sizeof(ready));
        u8 domain[4];
        StoreLE<u32>(domain, 0x80000000 | (LoadLE<u16>(&Eeprom[0x008]) & 0x0FFF));
        WmiSendEvent(1, kEventRegDomain, domain, sizeof(domain));
        Stage = 2;
        Console.ScheduleEvent(Event_DSi_NWifi, false, kTickCycles, 0, 0);
    } else if (id == kHtcServiceConnect) {
        const u16 service = MailboxRead16(in), flags = MailboxRead16(in), third = MailboxRead16(in);
        PlatformLog(LogDebug, "service connect %04X %04X %04X\n", service, flags, third);
        u8 reply[8];
        StoreLE<u16>(&reply[0], service);
        reply[2] = 0x00;
        reply[3] = u8((service & 0xFF) + 1); // the endpoint it is given
        StoreLE<u16>(&reply[4], service == 0x0100 ? 0x0602 : 0x0600);
        reply[6] = reply[7] = 0;
        WmiSendEvent(0, kEventServiceConnected, reply, sizeof(reply));
    } else {
        PlatformLog(LogWarn, "unknown HTC command %04X\n", id);
        HexDump(in, length);
    }
    in.Discard();
}

// ---------------------------------------------------------------------------
// WMI

void DSi_NWifi::WmiCommand() {
    ByteRing& in = Mailboxes[kRingToModule];
    const u8 endpoint = in.Read(), flags = in.Read();
    const u16 length = MailboxRead16(in), control = MailboxRead16(in);
    if (endpoint >= 2) {
        WmiSendPacket(length);
    } else {
        const u16 command = MailboxRead16(in);
        switch (command) {
        case 0x0001: WMI_Connect(); break;
        case 0x0003: WmiDisconnect(); break;
        case 0x0007: WmiStartScan(); break;
        case 0x0009: {
            const u32 filter = MailboxRead32(in), ieMask = MailboxRead32(in);
            PlatformLog(LogDebug, "WMI: set BSS filter, filter=%02X, iemask=%08X\n", filter & 0xFF, ieMask);
            break;
        }
        case 0x000A: WmiSetProbedSsid(); break;
        case 0x000E: {
            u8 list[26] = {0x00, 11};
            for (u32 i = 0; i < 11; i++) StoreLE<u16>(&list[2 + 2 * i], u16(2412 + 5 * i));
            WmiSendEvent(1, kEventChannelList, list, sizeof(list));
            break;
        }
        case 0x0011: WmiSetChannelParams(); break;
        case 0x0022: ErrorReportMask = MailboxRead32(in); break;
        case 0x002E: WmiExtension(); break;
        case 0x0004:
        case 0x0005:
        case 0x0008:
        case 0x000D:
        case 0x0012:
        case 0x0017:
        case 0x003D:
        case 0x0041:
        case 0x0047:
        case 0x0048:
        case 0x0049:
        case 0xF000: break;
        default:
            PlatformLog(LogWarn, "unknown WMI command %04X (header: %04X:%04X:%04X)\n", command,
                        endpoint | (flags << 8), length, control);
            HexDump(in, length >= 3 ? length - 2 : 0);
            break;
        }
    }
    if (flags & 1) WmiSendAck(endpoint);
    in.Discard();
}

void DSi_NWifi::WMI_Connect() {
    ByteRing& in = Mailboxes[kRingToModule];
    u8 modes[8];
    ReadBytes(in, modes, sizeof(modes));
    const u8 networkType = modes[0], dot11Auth = modes[1], auth = modes[2], pairwise = modes[3], group = modes[5],
             ssidLength = modes[7];
    char ssid[33] = {};
    ReadBytes(in, reinterpret_cast<u8*>(ssid), 32);
    if (ssidLength <= 32) ssid[ssidLength] = 0;
    MailboxRead16(in); // channel
    u8 bssid[kMacBytes];
    ReadBytes(in, bssid, kMacBytes);
    MailboxRead32(in); // control flags

    // Any SSID will do: there is one network.
    if (networkType != 1 || dot11Auth != 1 || auth != 1 || pairwise != 1 || group != 1 ||
        std::memcmp(bssid, kWifiApBssid, kMacBytes) != 0) {
        PlatformLog(LogError, "WMI_Connect: bad parameters\n");
        return;
    }
    PlatformLog(LogDebug, "WMI: connecting to network %s\n", ssid);
    u8 event[20];
    StoreLE<u16>(&event[0], kApChannelMhz);
    std::copy(kWifiApBssid, kWifiApBssid + kMacBytes, &event[2]);
    StoreLE<u16>(&event[8], 128);
    StoreLE<u16>(&event[10], 128);
    StoreLE<u32>(&event[12], 1);
    const u8 tail[4] = {0x16, 0x2F, 0x16, 0x00};
    std::copy(tail, tail + 4, &event[16]);
    WmiSendEvent(1, kEventConnected, event, sizeof(event));
    Connected = 1;
}

void DSi_NWifi::WmiDisconnect() {
    if (Connected != 1) PlatformLog(LogWarn, "WMI: ?? trying to disconnect while not connected\n");
    PlatformLog(LogDebug, "WMI: disconnect\n");
    Connected = 0;
    u8 event[11];
    StoreLE<u16>(&event[0], 3);
    std::copy(kWifiApBssid, kWifiApBssid + kMacBytes, &event[2]);
    event[8] = 3;
    event[9] = event[10] = 0;
    WmiSendEvent(1, kEventDisconnected, event, sizeof(event));
}

void DSi_NWifi::WmiStartScan() {
    ByteRing& in = Mailboxes[kRingToModule];
    const u32 forceForeground = MailboxRead32(in), legacy = MailboxRead32(in), scanTime = MailboxRead32(in),
              interval = MailboxRead32(in);
    const u8 scanType = in.Read(), channel = in.Read();
    PlatformLog(LogDebug, "WMI: start scan, forceFG=%d, legacy=%d, scanTime=%d, interval=%d, scanType=%d, chan=%d\n",
                int(forceForeground), int(legacy), int(scanTime), int(interval), scanType, channel);
    if (ScanTicksLeft)
        PlatformLog(LogDebug, "!! CHECKME: START SCAN BUT WAS ALREADY SCANNING (%d)\n", int(ScanTicksLeft));
    ScanTicksLeft = scanTime * 8;
}

void DSi_NWifi::WmiSetProbedSsid() {
    ByteRing& in = Mailboxes[kRingToModule];
    const u8 index = in.Read(), flags = in.Read(), length = in.Read();
    char ssid[33] = {};
    ReadBytes(in, reinterpret_cast<u8*>(ssid), std::min<u32>(length, 32));
    PlatformLog(LogDebug, "WMI: set probed SSID: id=%d, flags=%02X, len=%d, SSID=%s\n", index, flags, length, ssid);
    ApVisible = flags == 0 || std::strcmp(ssid, WifiApSsid) == 0;
}

void DSi_NWifi::WmiSetChannelParams() {
    ByteRing& in = Mailboxes[kRingToModule];
    in.Read();
    const u8 scan = in.Read(), phyMode = in.Read(), count = in.Read();
    PlatformLog(LogDebug, "WMI: set channel params: scan=%d, phymode=%d, len=%d, channels=", scan, phyMode, count);
    for (u32 i = 0; i < std::min<u32>(count, 32); i++) std::printf("%d,", MailboxRead16(in));
    std::printf("\n");
}

void DSi_NWifi::WmiExtension() {
    ByteRing& in = Mailboxes[kRingToModule];
    const u32 command = MailboxRead32(in);
    if (command != 0x2008) {
        PlatformLog(LogWarn, "WMI: unknown ext cmd 002E:%04X\n", command);
        return;
    }
    u8 event[12];
    StoreLE<u32>(&event[0], 0x3007);
    StoreLE<u32>(&event[4], MailboxRead32(in));
    StoreLE<u32>(&event[8], MailboxRead32(in));
    WmiSendEvent(1, kEventExtension, event, sizeof(event));
}

// ---------------------------------------------------------------------------
// Data frames

void DSi_NWifi::WmiSendPacket(u16 length) {
    ByteRing& in = Mailboxes[kRingToModule];
    if (Connected != 1) {
        PlatformLog(LogWarn, "WMI: !! trying to send shit while not connected\n");
        return;
    }
    const u16 high = in.Read();
    const u16 header = u16((high << 8) | in.Read());
    switch (header & 3) {
    case 2: PlatformLog(LogDebug, "WMI: data sync\n"); return;
    case 1:
    case 3:
        PlatformLog(LogDebug, "WMI: special frame %04X len=%d\n", header, length);
        HexDump(in, length >= 3 ? length - 2 : 0);
        return;
    }
    PlatformLog(LogDebug, "WMI: send packet, hdr=%04X, len=%d\n", header, length);

    u8 addresses[2 * kMacBytes];
    ReadBytes(in, addresses, sizeof(addresses));
    const u16 lengthHigh = in.Read();
    const u32 frameLength = (lengthHigh << 8) | in.Read(); // LLC/SNAP, EtherType and payload
    if (s32(length) - 16 < s32(frameLength)) {
        PlatformLog(LogError, "WMI: bad packet length %d > %d\n", int(frameLength), int(length) - 16);
        return;
    }
    u8 llc[6];
    ReadBytes(in, llc, sizeof(llc));
    if (std::memcmp(llc, kLlcSnap, sizeof(llc)) != 0) {
        PlatformLog(LogError, "WMI: bad LLC/SLIP header\n");
        return;
    }
    // The Ethernet frame must fit the frame buffer.
    if (frameLength + 6 > sizeof(FrameBuffer)) {
        PlatformLog(LogError, "WMI: packet of %u bytes too long, dropped\n", frameLength + 6);
        return;
    }
    std::copy(addresses, addresses + sizeof(addresses), FrameBuffer);
    FrameBuffer[12] = in.Read();
    FrameBuffer[13] = in.Read();
    if (frameLength > 8) ReadBytes(in, &FrameBuffer[kEthernetHeader], frameLength - 8);
    SendFrame(FrameBuffer, int(frameLength + 6));
}

void DSi_NWifi::PollReceive() {
    ByteRing& staging = Mailboxes[kRingStaging];
    if (staging.Free() < sizeof(FrameBuffer)) return;
    const u8* ownMac = &Eeprom[0x0A];
    for (;;) {
        const int received = ReceiveFrame(FrameBuffer);
        if (received <= 0) return;
        const u32 n = u32(received);
        // Shorter than its own header, or too long to be delivered.
        if (n < kEthernetHeader || n > kMaxFrame) {
            PlatformLog(LogError, "WMI: dropping received frame of %u bytes\n", n);
            continue;
        }
        const bool forUs =
            std::memcmp(FrameBuffer, kBroadcast, kMacBytes) == 0 || std::memcmp(FrameBuffer, ownMac, kMacBytes) == 0;
        if (!forUs || std::memcmp(&FrameBuffer[6], ownMac, kMacBytes) == 0) continue;

        PlatformLog(LogDebug, "WMI: receive packet %04X, len=%d\n", LoadLE<u16>(&FrameBuffer[12]), received);
        Message m;
        m.U8(0x02);
        m.U8(0x00);
        m.U16(u16(n + 10));
        m.U8(0);
        m.U8(0);
        m.U8(0x80);
        m.U8(0x00);
        m.Bytes(FrameBuffer, 2 * kMacBytes);
        m.U8(u8((n - 6) >> 8));
        m.U8(u8(n - 6));
        m.Bytes(kLlcSnap, sizeof(kLlcSnap));
        m.Bytes(&FrameBuffer[12], 2);
        m.Bytes(&FrameBuffer[kEthernetHeader], n - kEthernetHeader);
        Push(staging, m);
        FlushRxBuffer();
        return;
    }
}

void DSi_NWifi::TimerTick(void* owner, u32) {
    auto* w = static_cast<DSi_NWifi*>(owner);
    w->TickCount++;
    if (w->ScanTicksLeft) {
        w->ScanTicksLeft--;
        if ((w->TickCount & 0x7F) == 0) {
            const std::vector<u8> beacon = BeaconBody();
            w->WmiSendBssInfo(1, beacon.data(), u32(beacon.size()));
            PlatformLog(LogDebug, "send beacon\n");
        }
        if (w->ScanTicksLeft == 0) {
            const u8 done[4] = {};
            w->WmiSendEvent(1, kEventScanDone, done, sizeof(done));
        }
    }
    if (w->Connected == 1) w->PollReceive();
    w->Console.ScheduleEvent(Event_DSi_NWifi, true, kTickCycles, 0, 0);
}

} // namespace Tessarin
