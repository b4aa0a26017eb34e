// The emulated access point: beacons, management replies and the bridge to
// the platform's (absent) network.
#include "core/wifi/wifi_ap.h"

#include <algorithm>
#include <cstring>

#include "core/platform.h"
#include "core/wifi/wifi.h"

namespace Tessarin {

const char* WifiApSsid = "TessaAP";

namespace {

constexpr u32 kHeaderSize = 12;
constexpr u32 kMacHeaderSize = 24;
constexpr u32 kChecksumSize = 4;
constexpr u32 kSnapSize = 8;
constexpr u32 kEthernetHeaderSize = 14;
constexpr u8 kSnapHeader[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
constexpr u8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr u8 kRates[4] = {0x01, 0x02, 0x82, 0x84};
constexpr u8 kChannelElement[3] = {0x03, 0x01, kWifiApChannel};
constexpr u8 kTimElement[6] = {0x05, 0x04, 0x00, 0x00, 0x00, 0x00};

enum : u16 {
    kFcAssocResponse = 0x0010,
    kFcProbeResponse = 0x0050,
    kFcBeacon = 0x0080,
    kFcDisassoc = 0x00A0,
    kFcAuth = 0x00B0,
    kFcDeauth = 0x00C0,
    kFcDataFromDs = 0x0208,
};

enum : u32 { kSubAssocRequest = 0, kSubProbeRequest = 4, kSubDisassoc = 10, kSubAuth = 11, kSubDeauth = 12 };

u16 get16(const u8* p) { return u16(p[0] | (p[1] << 8)); }

u32 ssidLength() { return u32(std::min<size_t>(std::strlen(WifiApSsid), 32)); }

// Writes little-endian fields and byte strings into a frame.
struct FrameWriter {
    u8* out;
    u32 pos = 0;
    void u16le(u16 v) {
        out[pos++] = u8(v);
        out[pos++] = u8(v >> 8);
    }
    void u64le(u64 v) {
        for (int i = 0; i < 8; i++) out[pos++] = u8(v >> (8 * i));
    }
    void bytes(const u8* data, u32 count) {
        std::memcpy(out + pos, data, count);
        pos += count;
    }
    void ssid() {
        out[pos++] = 0x00;
        out[pos++] = u8(ssidLength());
        bytes(reinterpret_cast<const u8*>(WifiApSsid), ssidLength());
    }
};

u16 nextSequence(WifiAP& ap) {
    u16 s = ap.sequence;
    ap.sequence = u16(ap.sequence + 16);
    return s;
}

// Frame control, duration 0, the three addresses and the sequence number.
void macHeader(WifiAP& ap, FrameWriter& fw, u16 frameControl, const u8* addr1, const u8* addr2, const u8* addr3) {
    fw.u16le(frameControl);
    fw.u16le(0);
    fw.bytes(addr1, 6);
    fw.bytes(addr2, 6);
    fw.bytes(addr3, 6);
    fw.u16le(nextSequence(ap));
}

// Wraps a frame in the controller's packet format: header, frame, 0xFF up to
// a multiple of 4, the checksum placeholder. The frame is already at
// out + kHeaderSize.
int finishPacket(u8* out, u32 frameLength) {
    u32 end = kHeaderSize + frameLength;
    while (end & 3) out[end++] = 0xFF;
    out[end++] = 0xEF;
    out[end++] = 0xBE;
    out[end++] = 0xAD;
    out[end++] = 0xDE;
    std::memset(out, 0, 8);
    out[8] = 0x14;
    out[9] = kWifiApChannel;
    out[10] = u8(end - kHeaderSize);
    out[11] = u8((end - kHeaderSize) >> 8);
    return int(end);
}

// Room a frame of `frameLength` bytes needs as a packet.
u32 packetSize(u32 frameLength) { return ((kHeaderSize + frameLength + 3) & ~3u) + kChecksumSize; }

int buildBeacon(WifiAP& ap, u8* out) {
    FrameWriter fw{out + kHeaderSize};
    macHeader(ap, fw, kFcBeacon, kBroadcast, kWifiApBssid, kWifiApBssid);
    fw.u64le(ap.timestamp);
    fw.u16le(kWifiApBeaconInterval);
    fw.u16le(kWifiApCapability);
    fw.bytes(kRates, sizeof(kRates));
    fw.bytes(kChannelElement, sizeof(kChannelElement));
    fw.bytes(kTimElement, sizeof(kTimElement));
    fw.ssid();
    return finishPacket(out, fw.pos);
}

// An Ethernet frame from the platform as a data frame from the distribution
// system; 0 when it does not fit a packet.
int buildDataFrame(WifiAP& ap, u8* out, u32 ethernetLength) {
    const u8* eth = ap.ethernet;
    u32 payload = ethernetLength - kEthernetHeaderSize;
    if (packetSize(kMacHeaderSize + kSnapSize + payload) > kWifiPacketMax) {
        PlatformLog(LogWarn, "wifiAP: dropping oversized frame of %u bytes\n", ethernetLength);
        return 0;
    }
    FrameWriter fw{out + kHeaderSize};
    macHeader(ap, fw, kFcDataFromDs, eth, kWifiApBssid, eth + 6);
    fw.bytes(kSnapHeader, sizeof(kSnapHeader));
    fw.bytes(eth + 12, 2); // EtherType, network order as received
    fw.bytes(eth + kEthernetHeaderSize, payload);
    return finishPacket(out, fw.pos);
}

bool macIsRegister(const Wifi& w, const u8* mac) {
    for (u32 i = 0; i < 6; i += 2)
        if (w.Reg(W_MACAddr0 + i) != get16(mac + i)) return false;
    return true;
}

int sendDataFrame(WifiAP& ap, const u8* packet, int length) {
    const u8* frame = packet + kHeaderSize;
    u16 fc = get16(frame);
    u32 ds = (fc >> 8) & 3;
    if (ds != 1) {
        PlatformLog(LogError, "wifiAP: got data frame with bad fromDS/toDS bits %04X\n", fc);
        return 0;
    }
    // Header, MAC header, LLC/SNAP and the checksum must all be there.
    u32 minimum = kHeaderSize + kMacHeaderSize + kSnapSize + kChecksumSize;
    if (u32(length) < minimum || std::memcmp(frame + kMacHeaderSize, kSnapHeader, 6) != 0) return length;
    if (ap.clientState != kApClientAssociated) {
        PlatformLog(LogWarn, "wifiAP: trying to send shit without being associated\n");
        return 0;
    }
    u32 payload = u32(length) - minimum;
    u8 eth[kWifiPacketMax];
    if (kEthernetHeaderSize + payload > sizeof(eth)) {
        PlatformLog(LogWarn, "wifiAP: dropping oversized frame of %u bytes\n", u32(length));
        return 0;
    }
    std::memcpy(eth, frame + 16, 6);     // destination: third address
    std::memcpy(eth + 6, frame + 10, 6); // source: second address
    std::memcpy(eth + 12, frame + kMacHeaderSize + 6, 2);
    std::memcpy(eth + kEthernetHeaderSize, frame + kMacHeaderSize + kSnapSize, payload);
    PlatformNetSendPacket(eth, int(kEthernetHeaderSize + payload), ap.userData);
    return length;
}

} // namespace

void WifiApReset(WifiAP& ap) {
    ap.timestamp = kWifiApResetTimestamp;
    ap.sequence = kWifiApResetSequence;
    ap.beaconDue = 0;
    ap.replyLength = 0;
    ap.replyPending = false;
    ap.clientState = kApClientNone;
}

void WifiApMsTimer(WifiAP& ap) {
    ap.timestamp += 1024;
    if (!(ap.timestamp & 0x1FC00)) ap.beaconDue = 1;
}

int WifiApSendPacket(WifiAP& ap, const u8* packet, int length) {
    if (length < int(kHeaderSize + kMacHeaderSize)) return 0;
    if (packet[9] != kWifiApChannel) return 0;
    const u8* frame = packet + kHeaderSize;
    switch ((get16(frame) >> 2) & 3) {
    case 0: return WifiApHandleFrame(ap, frame, length - int(kHeaderSize)) ? length : 0;
    case 2: return sendDataFrame(ap, packet, length);
    default: return 0;
    }
}

int WifiApHandleFrame(WifiAP& ap, const u8* frame, int length) {
    if (length < int(kMacHeaderSize)) return 0;
    if (ap.replyPending) {
        PlatformLog(LogWarn, "wifiAP: can't reply!!\n");
        return 0;
    }
    u32 subtype = (get16(frame) >> 4) & 0xF;
    const u8* requester = frame + 10;
    bool toUs = std::memcmp(frame + 16, kWifiApBssid, 6) == 0;

    FrameWriter fw{ap.reply};
    switch (subtype) {
    case kSubAssocRequest:
        if (!toUs) return 0;
        if (ap.clientState != kApClientAuthenticated) {
            PlatformLog(LogError, "wifiAP: bad assoc request, needs auth prior\n");
            return 0;
        }
        ap.clientState = kApClientAssociated;
        PlatformLog(LogDebug, "wifiAP: client associated\n");
        macHeader(ap, fw, kFcAssocResponse, requester, kWifiApBssid, kWifiApBssid);
        fw.u16le(kWifiApCapability);
        fw.u16le(0);      // status: success
        fw.u16le(0xC001); // association id 1
        fw.bytes(kRates, sizeof(kRates));
        break;
    case kSubProbeRequest:
        macHeader(ap, fw, kFcProbeResponse, requester, kWifiApBssid, kWifiApBssid);
        fw.u64le(ap.timestamp);
        fw.u16le(kWifiApBeaconInterval);
        fw.u16le(kWifiApCapability);
        fw.bytes(kRates, sizeof(kRates));
        fw.bytes(kChannelElement, sizeof(kChannelElement));
        fw.ssid();
        break;
    case kSubDisassoc:
        if (!toUs) return 0;
        ap.clientState = kApClientAuthenticated;
        PlatformLog(LogDebug, "wifiAP: client deassociated\n");
        macHeader(ap, fw, kFcDisassoc, requester, kWifiApBssid, kWifiApBssid);
        fw.u16le(3); // reason: leaving
        break;
    case kSubAuth:
        if (!toUs) return 0;
        ap.clientState = kApClientAuthenticated;
        PlatformLog(LogDebug, "wifiAP: client authenticated\n");
        macHeader(ap, fw, kFcAuth, requester, kWifiApBssid, kWifiApBssid);
        fw.u16le(0); // open system
        fw.u16le(2); // transaction 2
        fw.u16le(0); // success
        break;
    case kSubDeauth:
        if (!toUs) return 0;
        ap.clientState = kApClientNone;
        PlatformLog(LogDebug, "wifiAP: client deauthenticated\n");
        macHeader(ap, fw, kFcDeauth, requester, kWifiApBssid, kWifiApBssid);
        fw.u16le(3);
        break;
    default: PlatformLog(LogWarn, "wifiAP: unknown management frame type %X\n", subtype); return 0;
    }
    ap.replyLength = fw.pos;
    ap.replyPending = true;
    return length;
}

int WifiApRecvPacket(WifiAP& ap, u8* out) {
    if (ap.beaconDue) {
        ap.beaconDue = 0;
        return buildBeacon(ap, out);
    }
    if (ap.replyPending) {
        ap.replyPending = false;
        if (packetSize(ap.replyLength) > kWifiPacketMax) return 0;
        std::memcpy(out + kHeaderSize, ap.reply, ap.replyLength);
        return finishPacket(out, ap.replyLength);
    }
    if (ap.clientState == kApClientAssociated) {
        const Wifi& w = *ap.wifi;
        for (;;) {
            int count = PlatformNetRecvPacket(ap.ethernet, ap.userData);
            if (count <= 0) return 0;
            if (count < int(kEthernetHeaderSize) || count > int(kWifiPacketMax)) continue;
            bool broadcast = std::memcmp(ap.ethernet, kBroadcast, 6) == 0;
            if (!broadcast && !macIsRegister(w, ap.ethernet)) continue;
            if (macIsRegister(w, ap.ethernet + 6)) continue;
            int length = buildDataFrame(ap, out, u32(count));
            if (length) return length;
        }
    }
    return 0;
}

} // namespace Tessarin
