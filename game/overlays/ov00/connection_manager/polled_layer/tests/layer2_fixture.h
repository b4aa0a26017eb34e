// Layer 2 over the real layer 1: layer 1's fixture (its record on the driver
// fixture's staging block, the real driver interface with the scripted ARM7,
// the kernel's real alarm list) with layer 2's area table, control record and
// work area planted beside it, layer 2's notification routine behind the word
// the open passes, and the scan's default address, name and channel words.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/connmgr_fixture.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"

namespace l2test {
using namespace ov00;

// A scan's access-point address, name, channel bit and mode.
struct ScanParams {
    std::vector<u8> bssid;
    std::string ssid;
    u32 channelBit, mode;
    bool operator==(const ScanParams&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const ScanParams& p) {
    o << "{";
    for (u8 b : p.bssid) o << std::hex << static_cast<u32>(b) << " ";
    return o << "\"" << p.ssid << "\" 0x" << std::hex << p.channelBit << " mode " << std::dec << p.mode << "}";
}

class Layer2OnLayer1Test : public cmtest::ConnMgrTest {
protected:
    static constexpr u32 kTable = 0x02110000, kControl = 0x02120000, kWork = 0x02121000, kSock = 0x02128000,
                         kHooks = 0x02128100, kWorkBytes = 3352;
    static constexpr u32 kDefaultBssid = 0x02192080, kDefaultSsid = 0x021920A0, kScanWordCell = 0x02192300,
                         kScanWord = 0x1234, kConnectWord = 0x00ABCDEF;

    void SetUp() override {
        ConnMgrTest::SetUp();
        // The C library's string routines' words.
        for (u32 pool : {0x02089754u, 0x02089938u}) Wr(pool, 0xFEFEFEFF), Wr(pool + 4, 0x80808080);
        Wr(kCmAreaTablePool, kTable);
        Fill(kTable, 20, 0);
        Wr(kTable + kCmAtControl, kControl), Wr(kTable + kCmAtWork, kWork);
        Wr(kTable + kCmAtRecord, kRecord);
        Fill(kControl, kCmControlBytes, 0);
        Fill(kWork, kWorkBytes, 0);
        Wr(kCmSearchEventPool, ConnMgrSearchEvent_routine.address);
        // Layer 1's scan and connect words, as its own scan tests plant them.
        Wr(0x022D59CC, kDefaultBssid), Wr(0x022D59D0, kDefaultSsid);
        Fill(kDefaultBssid, 6, 0xFF), Fill(kDefaultSsid, 32, 0);
        Wr(0x022D5708, 0x3FFE);
        Wr(0x022D530C, kConnectWord);
        Wr(0x022BF80C, kScanWordCell), Wr(kScanWordCell, kScanWord), Wr(0x022BF810, 0x66666667);
        Wr(kStatusWord, 0x0001); // the ARM7's driver is there
    }

    // Layer 1's record as ConnMgrInit leaves it, in `state`, with layer 2's
    // notification routine (as the open registers it).
    void Layer1(u32 state, u32 pending = 0) {
        Planted(state, pending);
        Wr(kRecord + kCmNotifyCallback, ConnMgrSearchEvent_routine.address);
    }
    // The driver interface started afresh on the record's work area, the
    // driver in `driverState`.
    void Restart(u32 driverState) {
        Wr16(kInterface + kDiStarted, 0), Wr(kInterface + kDiStaging, 0);
        DriverUp(driverState);
    }
    // Layer 1 idle over a driver in state 2.
    void Layer1Idle() {
        Layer1(kCmsIdle);
        Restart(2);
    }

    // Guest memory as layer 2's tests use it.
    u32 Peek8(u32 a) { return nds->ARM9Read8(a); }
    u32 Peek16(u32 a) { return nds->ARM9Read16(a); }
    u32 Peek32(u32 a) { return Rd(a); }
    void Put8(u32 a, u32 v) { nds->ARM9Write8(a, static_cast<u8>(v)); }
    void Put16(u32 a, u32 v) { Wr16(a, v); }
    void PlantString(u32 a, const std::string& s) {
        for (u32 i = 0; i < s.size(); i++) Put8(a + i, static_cast<u8>(s[i]));
        Put8(a + static_cast<u32>(s.size()), 0);
    }
    void PlantBytes(u32 a, const std::vector<u8>& b) {
        for (u32 i = 0; i < b.size(); i++) Put8(a + i, b[i]);
    }

    void Stage(u32 s) { Put8(kControl + kCcStage, s); }
    u32 Desc(u32 k) { return kWork + kCwCandDesc + kCmCandDescBytes * k; }

    // The ARM7 answers a scan command's block: `found` descriptions (status 5)
    // on the channel whose bit it gives, each with its value.
    void Arm7ScanReply(u32 block, u32 channelBit, const std::vector<u32>& descs, u32 result = 0) {
        Wr16(block + kCmrpStatus, descs.empty() ? 0 : 5);
        Wr16(block + kCmrpChannel, channelBit);
        Wr16(block + kCmrpCount, static_cast<u32>(descs.size()));
        for (u32 i = 0; i < descs.size(); i++) {
            Wr(block + kCmrpDescs + 4 * i, descs[i]);
            Wr16(block + kCmrpValues + 2 * i, 40);
        }
        Arm7Reply(block, result);
    }
    // A heard access point's description at `at`.
    void Heard(u32 at, const std::string& name, u32 signal, u32 channel, u8 last, u32 capability = 0) {
        Fill(at, kCmCandDescBytes, 0);
        Wr16(at + kCcdSignal, signal);
        PlantBytes(at + kCcdBssid, {0x00, 0x09, 0xBF, 0x10, 0x20, last});
        Wr16(at + kCcdNameLength, static_cast<u32>(name.size()));
        PlantBytes(at + kCcdName, std::vector<u8>(name.begin(), name.end()));
        Wr16(at + kCcdCapability, capability);
        Wr16(at + kCcdChannel, channel);
        Wr16(at + kCcdChannel - 2, 0x4D00 | last); // a halfword of layer 1's own in the channel's word
    }

    // A scan as layer 1 holds it in its scan parameters, and as command 38's
    // block carries it.
    ScanParams Params(u32 at, u32 channel, u32 bssid, u32 mode, u32 length, u32 ssid) {
        ScanParams p{Bytes(at + bssid, 6), "", Rd16(at + channel), Rd16(at + mode)};
        for (u32 i = 0; i < Rd16(at + length) && i < 32; i++)
            p.ssid.push_back(static_cast<char>(Peek8(at + ssid + i)));
        return p;
    }
    ScanParams RecordParams() { return Params(kRecord + kCmScanParams, 6, 10, 16, 18, 20); }
    ScanParams SentParams(u32 block) { return Params(block, 2, 12, 18, 20, 22); }
};

} // namespace l2test
