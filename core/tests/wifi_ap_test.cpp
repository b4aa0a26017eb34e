#include <cstring>

#include "core/tests/wifi_fixture.h"

namespace Tessarin {
namespace wifi_ap_test {
namespace {

using testing::Bytes;
using testing::MgmtFrame;
using testing::StderrCapture;
using testing::VerboseLog;
using testing::kBroadcastMac;
using testing::kConsoleMac;

u16 Le16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u64 Le64(const u8* p) {
    u64 v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}
bool Contains(const std::string& text, const char* line) { return text.find(line) != std::string::npos; }

// A packet as the controller hands it over: 12-byte header with the channel,
// the frame, a 4-byte checksum.
Bytes Packet(const Bytes& frame, u8 channel = kWifiApChannel) {
    Bytes p(12, 0);
    p[8] = 0x14;
    p[9] = channel;
    u16 length = u16(frame.size() + 4);
    p[10] = u8(length);
    p[11] = u8(length >> 8);
    p.insert(p.end(), frame.begin(), frame.end());
    p.insert(p.end(), 4, 0);
    return p;
}

class WifiApTest : public testing::WifiTest {
protected:
    void SetUp() override {
        WifiTest::SetUp();
        for (u32 i = 0; i < 6; i += 2) W(W_MACAddr0 + i, u16(kConsoleMac[i] | (kConsoleMac[i + 1] << 8)));
    }
    WifiAP& ap() { return *wifi().ap; }
    int Send(const Bytes& frame, u8 channel = kWifiApChannel) {
        Bytes p = Packet(frame, channel);
        return WifiApSendPacket(ap(), p.data(), int(p.size()));
    }
    int SendMgmt(u16 fc, const u8* a3 = kWifiApBssid, const Bytes& body = {}) {
        return Send(MgmtFrame(fc, kWifiApBssid, kConsoleMac, a3, body));
    }
    Bytes Receive() {
        u8 out[kWifiPacketMax];
        int n = WifiApRecvPacket(ap(), out);
        return Bytes(out, out + n);
    }
};

TEST_F(WifiApTest, BeaconPacketLayout) {
    ap().beaconDue = 1;
    Bytes p = Receive();
    ASSERT_EQ(p.size(), 76u);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 12), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x14, 6, 64, 0}));
    const u8* f = p.data() + 12;
    EXPECT_EQ(Le16(f), 0x0080);
    EXPECT_EQ(std::memcmp(f + 4, kBroadcastMac, 6), 0);
    EXPECT_EQ(std::memcmp(f + 10, kWifiApBssid, 6), 0);
    EXPECT_EQ(std::memcmp(f + 16, kWifiApBssid, 6), 0);
    EXPECT_EQ(Le16(f + 22), 0x120);
    EXPECT_EQ(Le64(f + 24), kWifiApResetTimestamp);
    EXPECT_EQ(Le16(f + 32), 0x0080);
    EXPECT_EQ(Le16(f + 34), 0x0021);
    Bytes elements(f + 36, f + 58);
    EXPECT_EQ(elements, (Bytes{0x01, 0x02, 0x82, 0x84, 0x03, 0x01, 0x06, 0x05, 0x04, 0,   0,
                               0,    0,    0x00, 0x07, 'T',  'e',  's',  's',  'a',  'A', 'P'}));
    EXPECT_EQ(Bytes(p.begin() + 70, p.end()), (Bytes{0xFF, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_TRUE(Receive().empty()) << "one beacon per due flag";

    ap().beaconDue = 1;
    EXPECT_EQ(Le16(Receive().data() + 12 + 22), 0x130) << "sequence steps by 16";
}

TEST_F(WifiApTest, BeaconsEvery131072Microseconds) {
    // From the reset timestamp the next multiple of 0x20000 is 96 ms away.
    int calls = 0;
    while (!ap().beaconDue && calls < 1000) {
        WifiApMsTimer(ap());
        calls++;
    }
    EXPECT_EQ(calls, 96);
    EXPECT_EQ(ap().timestamp % 0x20000, 0u);
    ap().beaconDue = 0;
    calls = 0;
    while (!ap().beaconDue && calls < 1000) {
        WifiApMsTimer(ap());
        calls++;
    }
    EXPECT_EQ(calls, 128);
}

TEST_F(WifiApTest, ManagementRequests) {
    struct Case {
        const char* name;
        u32 stateBefore;
        u16 request;
        u16 replyFc; // 0: no reply
        size_t frameLength;
        u32 stateAfter;
        const char* log;
    };
    const Case cases[] = {
        {"probe", 0, 0x0040, 0x0050, 52, 0, nullptr},
        {"authentication", 0, 0x00B0, 0x00B0, 30, 1, "wifiAP: client authenticated\n"},
        {"re-authentication", 2, 0x00B0, 0x00B0, 30, 1, "wifiAP: client authenticated\n"},
        {"association", 1, 0x0000, 0x0010, 34, 2, "wifiAP: client associated\n"},
        {"association without authentication", 0, 0x0000, 0, 0, 0, "wifiAP: bad assoc request, needs auth prior\n"},
        {"disassociation", 2, 0x00A0, 0x00A0, 26, 1, "wifiAP: client deassociated\n"},
        {"deauthentication", 2, 0x00C0, 0x00C0, 26, 0, "wifiAP: client deauthenticated\n"},
        {"action frame", 1, 0x00D0, 0, 0, 1, "wifiAP: unknown management frame type D\n"},
    };
    VerboseLog verbose;
    for (const Case& c : cases) {
        WifiApReset(ap());
        ap().clientState = c.stateBefore;
        StderrCapture capture;
        SendMgmt(c.request);
        EXPECT_EQ(ap().clientState, c.stateAfter) << c.name;
        if (c.log) {
            EXPECT_TRUE(Contains(capture.Text(), c.log)) << c.name;
        }
        Bytes p = Receive();
        if (!c.replyFc) {
            EXPECT_TRUE(p.empty()) << c.name;
            continue;
        }
        ASSERT_GE(p.size(), 12 + c.frameLength + 4) << c.name;
        const u8* f = p.data() + 12;
        EXPECT_EQ(Le16(f), c.replyFc) << c.name;
        EXPECT_EQ(std::memcmp(f + 4, kConsoleMac, 6), 0) << c.name << ": to the requester";
        EXPECT_EQ(std::memcmp(f + 10, kWifiApBssid, 6), 0) << c.name;
        EXPECT_EQ(std::memcmp(f + 16, kWifiApBssid, 6), 0) << c.name;
        EXPECT_EQ(Le16(p.data() + 10), ((12 + c.frameLength + 3) & ~3u) + 4 - 12) << c.name;
        EXPECT_EQ(p.size() % 4, 0u) << c.name;
    }
}

TEST_F(WifiApTest, ReplyBodies) {
    SendMgmt(0x00B0);
    Bytes auth = Receive();
    EXPECT_EQ(Bytes(auth.begin() + 36, auth.begin() + 42), (Bytes{0, 0, 2, 0, 0, 0}));
    SendMgmt(0x0000);
    Bytes assoc = Receive();
    EXPECT_EQ(Bytes(assoc.begin() + 36, assoc.begin() + 46),
              (Bytes{0x21, 0x00, 0x00, 0x00, 0x01, 0xC0, 0x01, 0x02, 0x82, 0x84}));
    EXPECT_EQ(Le16(assoc.data() + 12 + 22), 0x130) << "second frame built";
    Send(MgmtFrame(0x0040, kBroadcastMac, kConsoleMac, kBroadcastMac));
    Bytes probe = Receive();
    const u8* f = probe.data() + 12;
    EXPECT_EQ(Le64(f + 24), ap().timestamp);
    EXPECT_EQ(Bytes(f + 36, f + 52),
              (Bytes{0x01, 0x02, 0x82, 0x84, 0x03, 0x01, 0x06, 0x00, 0x07, 'T', 'e', 's', 's', 'a', 'A', 'P'}));
}

TEST_F(WifiApTest, OneReplyAtATime) {
    StderrCapture capture;
    SendMgmt(0x0040);
    SendMgmt(0x00B0);
    EXPECT_TRUE(Contains(capture.Text(), "wifiAP: can't reply!!\n"));
    EXPECT_EQ(ap().clientState, 0u) << "the dropped request had no effect";
    EXPECT_EQ(Le16(Receive().data() + 12), 0x0050);
    EXPECT_TRUE(Receive().empty());
}

TEST_F(WifiApTest, FramesItDoesNotTake) {
    const u8 otherBssid[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(SendMgmt(0x0040), 12 + 24 + 4) << "probe taken";
    Receive();
    struct Case {
        const char* name;
        Bytes packet;
    };
    const Case cases[] = {
        {"other channel", Packet(MgmtFrame(0x0040, kWifiApBssid, kConsoleMac, kWifiApBssid), 1)},
        {"other network", Packet(MgmtFrame(0x00B0, otherBssid, kConsoleMac, otherBssid))},
        {"control frame", Packet(MgmtFrame(0x00B4, kWifiApBssid, kConsoleMac, kWifiApBssid))},
        {"short packet", Bytes(20, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WifiApSendPacket(ap(), c.packet.data(), int(c.packet.size())), 0) << c.name;
        EXPECT_TRUE(Receive().empty()) << c.name;
        EXPECT_EQ(ap().clientState, 0u) << c.name;
    }
}

TEST_F(WifiApTest, DataFramesNeedAssociation) {
    // To the distribution system: BSSID, source, destination, then LLC/SNAP.
    const u8 gateway[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    Bytes data = MgmtFrame(0x0108, kWifiApBssid, kConsoleMac, gateway,
                           {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00, 'p', 'i', 'n', 'g'});
    StderrCapture capture;
    EXPECT_EQ(Send(data), 0);
    EXPECT_TRUE(Contains(capture.Text(), "wifiAP: trying to send shit without being associated\n"));

    ap().clientState = kApClientAssociated;
    int length = int(Packet(data).size());
    EXPECT_EQ(Send(data), length) << "handed to the (absent) network";

    Bytes noSnap = MgmtFrame(0x0108, kWifiApBssid, kConsoleMac, gateway, Bytes(12, 0x55));
    EXPECT_EQ(Send(noSnap), length) << "taken and dropped";

    Bytes wrongDirection = data;
    wrongDirection[1] = 0x03;
    EXPECT_EQ(Send(wrongDirection), 0);
    EXPECT_TRUE(Contains(capture.Text(), "wifiAP: got data frame with bad fromDS/toDS bits 0308\n"));

    // A frame longer than any Ethernet frame is not copied.
    Bytes huge = data;
    huge.resize(4000, 0x11);
    EXPECT_EQ(Send(huge), 0);
    EXPECT_TRUE(Receive().empty()) << "nothing comes back from the network";
}

} // namespace
} // namespace wifi_ap_test
} // namespace Tessarin
