// The emulated access point "TessaAP": one open network on channel 6 that the
// wireless controller talks to outside local-multiplayer mode. It sends
// beacons, answers probe, authentication and association requests, and
// bridges an associated console's data frames to the platform's network
// operations (which report no network in this program).
#pragma once

#include "core/types.h"

namespace Tessarin {

class Wifi;

// The network name the access point announces; at most 32 bytes are used.
extern const char* WifiApSsid;

constexpr u8 kWifiApChannel = 6;
constexpr u8 kWifiApBssid[6] = {0x00, 0xF0, 0x77, 0x77, 0x77, 0x77};
constexpr u16 kWifiApBeaconInterval = 0x0080;
constexpr u16 kWifiApCapability = 0x0021; // ESS, short preamble
constexpr u64 kWifiApResetTimestamp = 0x428888000;
constexpr u16 kWifiApResetSequence = 0x120;

// Controller packets are at most this long, header and checksum included.
constexpr u32 kWifiPacketMax = 2048;

enum WifiApClientState : u32 { kApClientNone = 0, kApClientAuthenticated = 1, kApClientAssociated = 2 };

struct WifiAP {
    Wifi* wifi = nullptr;
    void* userData = nullptr;
    u64 timestamp = kWifiApResetTimestamp; // µs
    u16 sequence = kWifiApResetSequence;
    u8 beaconDue = 0;
    u8 reply[kWifiPacketMax] = {}; // an 802.11 frame
    u32 replyLength = 0;
    bool replyPending = false;
    // One Ethernet frame from the platform: destination, source, EtherType, payload.
    u8 ethernet[kWifiPacketMax] = {};
    u32 clientState = kApClientNone;
};

void WifiApReset(WifiAP& ap);
// Every 1024 µs of the controller's timer clock.
void WifiApMsTimer(WifiAP& ap);
// A packet the console transmitted (12-byte header, then the frame with its
// checksum); returns the length when taken, else 0.
int WifiApSendPacket(WifiAP& ap, const u8* packet, int length);
// At most one packet for the console into `out` (kWifiPacketMax bytes);
// returns its length or 0.
int WifiApRecvPacket(WifiAP& ap, u8* out);
int WifiApHandleFrame(WifiAP& ap, const u8* frame, int length);

} // namespace Tessarin
