// A console whose wireless controller is driven through its register window
// and the scheduler's event 2, as the ARM7 program would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/nds.h"
#include "core/tests/console_fixture.h"
#include "core/wifi/wifi.h"

namespace Tessarin::testing {

using Bytes = std::vector<u8>;

constexpr u32 kWifiRegs = 0x04808000;
constexpr u32 kWifiRam = 0x04804000;
constexpr u8 kConsoleMac[6] = {0x00, 0x09, 0xBF, 0x11, 0x22, 0x33};

// Level 0 and 1 log lines while it lives.
class VerboseLog {
public:
    VerboseLog() { setenv("REF_VERBOSE", "1", 1); }
    ~VerboseLog() { unsetenv("REF_VERBOSE"); }
};

class WifiTest : public ::testing::Test {
protected:
    void SetUp() override { nds = MakeConsole(); }

    Wifi& wifi() { return nds->wifi; }
    u16 R(u32 off) { return WifiRead(nds->wifi, kWifiRegs + off); }
    void W(u32 off, u16 v) { WifiWrite(nds->wifi, kWifiRegs + off, v); }
    u16 Ram16(u32 at) { return WifiRead(nds->wifi, kWifiRam + at); }
    void SetRam(u32 at, const Bytes& bytes) {
        for (size_t i = 0; i < bytes.size(); i++) wifi().ram[(at + i) & 0x1FFF] = bytes[i];
    }
    Bytes GetRam(u32 at, u32 count) {
        Bytes out;
        for (u32 i = 0; i < count; i++) out.push_back(wifi().ram[(at + i) & 0x1FFF]);
        return out;
    }
    bool WifiIf(u32 bit) { return (R(W_IF) >> bit) & 1; }

    void PowerOn() {
        nds->POWCNT2 |= 2;
        W(W_PowerUS, 0);
        wifi().SetPowerCnt(2);
    }
    bool TickArmed() { return nds->armedEvents & (1u << Event_Wifi); }
    // One 8-µs tick through the scheduler.
    void Tick() {
        ASSERT_TRUE(TickArmed());
        nds->RunSystem(nds->events[Event_Wifi].due);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; i++) Tick();
    }
    // Ticks until interrupt bit `bit` is raised; returns the count or -1.
    int TicksUntilIf(u32 bit, int limit) {
        for (int i = 1; i <= limit; i++) {
            Tick();
            if (WifiIf(bit)) return i;
        }
        return -1;
    }

    // Radio on, in the mode the ARM7 program uses: receiver awake on channel
    // 6, the console's MAC address and the access point's BSSID, the receive
    // ring at RAM 0x0000-0x07FF and the receiver enabled.
    void BringUp() {
        PowerOn();
        W(W_ModeReset, 0x4000); // register defaults
        W(W_ModeReset, 0x0001);
        W(W_PowerForce, 0x8001); // transceiver off, then on for good
        W(W_PowerForce, 0x8000);
        Ticks(256);
        ASSERT_EQ(R(W_PowerState), 0);
        SelectChannel(6);
        for (u32 i = 0; i < 6; i += 2) {
            W(W_MACAddr0 + i, u16(kConsoleMac[i] | (kConsoleMac[i + 1] << 8)));
            W(W_BSSID0 + i, u16(kWifiApBssid[i] | (kWifiApBssid[i + 1] << 8)));
        }
        W(W_RXBufWrAddr, 0);
        W(W_RXBufReadCursor, 0);
        W(W_RXCnt, 0x8001);
        W(W_IF, 0xFFFF);
        W(W_IE, 0xFFFF);
    }

    // Channel k through the RF chip (radio type 3), with the values the
    // firmware calibration holds.
    void SelectChannel(u32 k) {
        const u8* fw = nds->spi.firmware.data.data();
        u32 idxA = fw[0x116], idxB = fw[0x125];
        W(W_RFData1, u16((idxA << 8) | fw[0x116 + k]));
        W(W_RFData2, 5);
        W(W_RFData1, u16((idxB << 8) | fw[0x125 + k]));
        W(W_RFData2, 5);
    }

    // A frame placed in packet RAM at `at` with its 12-byte transmit header.
    void PlaceFrame(u32 at, const Bytes& frame, u8 rateByte = 0x14) {
        Bytes header(12, 0);
        header[8] = rateByte;
        u16 length = u16(frame.size() + 4);
        header[10] = u8(length);
        header[11] = u8(length >> 8);
        SetRam(at, header);
        SetRam(at + 12, frame);
    }
    // Queues a frame on LOC1 (or `locReg`) and enables transmission.
    void Transmit(u32 at, u32 locReg = W_TXSlotLoc1, u16 reqBit = 1) {
        W(W_TXReqSet, reqBit);
        W(locReg, u16(0x8000 | (at / 2)));
    }

    std::unique_ptr<NDS> nds;
};

// An 802.11 management frame: frame control, duration, three addresses,
// sequence control, then the body.
inline Bytes MgmtFrame(u16 fc, const u8* a1, const u8* a2, const u8* a3, const Bytes& body = {}) {
    Bytes f = {u8(fc), u8(fc >> 8), 0, 0};
    f.insert(f.end(), a1, a1 + 6);
    f.insert(f.end(), a2, a2 + 6);
    f.insert(f.end(), a3, a3 + 6);
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

constexpr u8 kBroadcastMac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

} // namespace Tessarin::testing
