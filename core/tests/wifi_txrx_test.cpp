#include <cstring>
#include <functional>

#include "core/tests/wifi_fixture.h"

namespace Tessarin {
namespace wifi_txrx_test {
namespace {

using testing::Bytes;
using testing::MgmtFrame;
using testing::StderrCapture;
using testing::VerboseLog;
using testing::kBroadcastMac;
using testing::kConsoleMac;

bool Contains(const std::string& text, const char* line) { return text.find(line) != std::string::npos; }

constexpr u32 kTxAt = 0x1000; // transmit buffers live above the receive ring

class WifiTxRxTest : public testing::WifiTest {
protected:
    void SetUp() override {
        WifiTest::SetUp();
        BringUp();
    }
    WifiAP& ap() { return *wifi().ap; }

    // A probe request padded to `length` frame bytes (checksum included).
    Bytes ProbeRequest(size_t length = 40) {
        Bytes f = MgmtFrame(0x0040, kBroadcastMac, kConsoleMac, kBroadcastMac, {0x00, 0x00, 0x01, 0x02, 0x82, 0x84});
        f.resize(length - 4, 0);
        return f;
    }
    // The access point's next answer, as if a request had been made.
    void PendReply(const Bytes& frame) {
        std::memcpy(ap().reply, frame.data(), frame.size());
        ap().replyLength = u32(frame.size());
        ap().replyPending = true;
    }
    // The 12-byte receive header and the frame at the ring's write cursor.
    Bytes RingAt(u32 halfword, u32 count) { return GetRam(halfword * 2, count); }
};

TEST_F(WifiTxRxTest, ProbeRequestIsAnsweredInTheReceiveRing) {
    PlaceFrame(kTxAt, ProbeRequest(100));
    Transmit(kTxAt);
    W(W_RXCnt, 0x8000);

    // 192 µs of long preamble, then 100 bytes at 2 Mbit/s.
    EXPECT_EQ(TicksUntilIf(kIrqTxStart, 100), 24);
    EXPECT_TRUE(ap().replyPending) << "the access point saw the request";
    EXPECT_EQ(TicksUntilIf(kIrqTxEnd, 100), 50);
    EXPECT_EQ(R(W_TXStat), 0x0001);
    EXPECT_EQ(Ram16(kTxAt), 1) << "header status: sent";
    EXPECT_EQ(R(W_TXSlotLoc1) & 0x8000, 0);
    EXPECT_EQ(R(W_TXBusy), 0);
    EXPECT_EQ(R(W_TXSeqNo), 1) << "sequence number taken on the first transmission";

    // The answer arrives at the next receive poll.
    int start = TicksUntilIf(kIrqRxStart, 200);
    ASSERT_GT(start, 0);
    EXPECT_LE(start, 64) << "polled at least every 512 us";
    ASSERT_GT(TicksUntilIf(kIrqRxEnd, 100), 0);
    EXPECT_TRUE(nds->IF[1] & (1u << IRQ_Wifi));

    Bytes header = RingAt(0, 12);
    const u16 length = 56; // 52-byte frame and the checksum
    EXPECT_EQ(header, (Bytes{0x10, 0x80, 0x40, 0x00, 0x00, 0x00, 0x14, 0x00, u8(length), 0x00, 0x80, 0x40}));
    Bytes frame = RingAt(6, 52);
    EXPECT_EQ(frame[0], 0x50);
    EXPECT_EQ(std::memcmp(&frame[4], kConsoleMac, 6), 0);
    EXPECT_EQ(std::memcmp(&frame[10], kWifiApBssid, 6), 0);
    EXPECT_EQ(std::memcmp(&frame[45], "TessaAP", 7), 0);
    EXPECT_EQ(R(W_RXBufWriteCursor), 6 + length / 2) << "next packet, 4-byte aligned";
    EXPECT_EQ(wifi().comStatus, 0u);
}

TEST_F(WifiTxRxTest, SlotPriorityLoc3BeforeLoc1) {
    PlaceFrame(kTxAt, ProbeRequest());
    PlaceFrame(kTxAt + 0x100, ProbeRequest());
    W(W_TXReqSet, 0x0009);
    W(W_TXSlotLoc1, u16(0x8000 | (kTxAt / 2)));
    W(W_TXSlotLoc3, u16(0x8000 | ((kTxAt + 0x100) / 2)));
    ASSERT_GT(TicksUntilIf(kIrqTxEnd, 200), 0);
    EXPECT_EQ(R(W_TXStat), 0x2001);
    EXPECT_EQ(R(W_TXSlotLoc1) & 0x8000, 0x8000) << "still waiting";
    W(W_IF, 0xFFFF);
    ASSERT_GT(TicksUntilIf(kIrqTxEnd, 200), 0);
    EXPECT_EQ(R(W_TXStat), 0x0001);
    EXPECT_EQ(R(W_TXBusy), 0);
}

TEST_F(WifiTxRxTest, JoiningTheAccessPoint) {
    auto exchange = [&](u16 fc) {
        PlaceFrame(kTxAt, MgmtFrame(fc, kWifiApBssid, kConsoleMac, kWifiApBssid, {0, 0, 1, 0, 0, 0}));
        Transmit(kTxAt);
        W(W_IF, 0xFFFF);
        W(W_RXCnt, 0x8001); // ring from the start again
        int end = TicksUntilIf(kIrqRxEnd, 300);
        return end > 0 ? Ram16(12) : u16(0);
    };
    StderrCapture capture;
    EXPECT_EQ(exchange(0x0000), 0) << "association before authentication";
    EXPECT_EQ(ap().clientState, 0u);
    EXPECT_TRUE(Contains(capture.Text(), "wifiAP: bad assoc request, needs auth prior\n"));
    EXPECT_EQ(exchange(0x00B0), 0x00B0);
    EXPECT_EQ(RingAt(0, 2), (Bytes{0x10, 0x80})) << "management frame of this BSSID";
    EXPECT_EQ(exchange(0x0000), 0x0010);
    EXPECT_EQ(ap().clientState, 2u);
}

TEST_F(WifiTxRxTest, BeaconOfTheAccessPointSetsTheCounter) {
    // From reset the access point's first beacon is 96 ms away.
    ASSERT_GT(TicksUntilIf(kIrqRxEnd, 13000), 0);
    EXPECT_EQ(RingAt(0, 2), (Bytes{0x11, 0x80}));
    EXPECT_EQ(R(W_RXBufWriteCursor), 6 + 32);
    // 64 bytes at 2 Mbit/s take 256 µs.
    EXPECT_EQ(wifi().usCounter, 0x4288A0000ull + 256 - 76);
}

TEST_F(WifiTxRxTest, BadFramesAreDropped) {
    const u8 otherMac[6] = {0x00, 0x09, 0xBF, 0x99, 0x99, 0x99};
    struct Case {
        const char* name;
        std::function<void()> setup;
        bool rxStart;
        const char* log;
    };
    const Case cases[] = {
        {"for another console",
         [&] { PendReply(MgmtFrame(0x0050, otherMac, kWifiApBssid, kWifiApBssid, Bytes(20))); }, true, nullptr},
        {"control frame of a dropped subtype",
         [&] { PendReply(MgmtFrame(0x00B4, kConsoleMac, kWifiApBssid, kWifiApBssid, Bytes(20))); }, true, nullptr},
        {"data frame while the filter refuses its direction",
         [&] {
             W(W_RXFilter2, 0x0F);
             PendReply(MgmtFrame(0x0208, kConsoleMac, kWifiApBssid, kWifiApBssid, Bytes(20)));
         },
         true, nullptr},
        {"short", [&] { PendReply(Bytes(8, 0)); }, false, nullptr},
        {"other channel",
         [&] {
             SelectChannel(1);
             PendReply(MgmtFrame(0x0050, kConsoleMac, kWifiApBssid, kWifiApBssid, Bytes(20)));
         },
         false, "received frame but bad channel 6 (expected 1)\n"},
        {"crop longer than the frame",
         [&] {
             W(W_RXLenCrop, 0x00FF);
             PendReply(MgmtFrame(0x0050, kConsoleMac, kWifiApBssid, kWifiApBssid, Bytes(20)));
         },
         false, "bad frame length 60/60\n"},
        {"longer than a packet", [&] { PendReply(Bytes(kWifiPacketMax, 0x50)); }, false, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        W(W_RXCnt, 0x8000);
        u16 cursor = R(W_RXBufWriteCursor);
        VerboseLog verbose;
        StderrCapture capture;
        c.setup();
        Ticks(200);
        EXPECT_EQ(WifiIf(kIrqRxStart), c.rxStart) << c.name;
        EXPECT_FALSE(WifiIf(kIrqRxEnd)) << c.name;
        EXPECT_EQ(R(W_RXBufWriteCursor), cursor) << c.name;
        EXPECT_EQ(wifi().comStatus, 0u) << c.name;
        if (c.log) {
            EXPECT_TRUE(Contains(capture.Text(), c.log)) << c.name << capture.Text();
        }
    }
}

TEST_F(WifiTxRxTest, ReceiveFilterFlags) {
    const u8 otherBssid[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const u8* bss = kWifiApBssid;
    const u8* me = kConsoleMac;
    const u8* all = kBroadcastMac;
    struct Case {
        const char* name;
        u16 fc;
        const u8* a1;
        const u8* a2;
        const u8* a3;
        u16 rxFilter;
        u16 flags; // 0: dropped
    };
    const Case cases[] = {
        {"beacon of this network", 0x0080, all, bss, bss, 0x0000, 0x8011},
        {"beacon of another network", 0x0080, all, otherBssid, otherBssid, 0x0001, 0x0011},
        {"beacon of another network, not wanted", 0x0080, all, otherBssid, otherBssid, 0x0000, 0},
        {"probe response of this network", 0x0050, me, bss, bss, 0x0000, 0x8010},
        {"probe response of another network", 0x0050, me, otherBssid, otherBssid, 0x0000, 0},
        {"probe response of another network, all wanted", 0x0050, me, otherBssid, otherBssid, 0x0200, 0x0010},
        {"action frame of another network", 0x00D0, me, otherBssid, otherBssid, 0x0000, 0x0010},
        {"PS-Poll", 0x00A4, me, bss, bss, 0x0800, 0x0015},
        {"RTS", 0x00B4, me, bss, bss, 0x0800, 0},
        {"data from the access point", 0x0208, me, bss, otherBssid, 0x0000, 0x8018},
        {"data within another network", 0x0008, me, otherBssid, otherBssid, 0x0000, 0},
        {"data within another network, wanted", 0x0008, me, otherBssid, otherBssid, 0x0800, 0x0018},
        {"data with CF-Ack, not wanted", 0x0218, me, bss, bss, 0x0000, 0},
        {"data with CF-Ack, wanted", 0x0218, me, bss, bss, 0x0002, 0x8018},
        {"retried data, retries wanted", 0x0A08, me, bss, bss, 0x0001, 0x8018},
        {"retried data, retries not wanted", 0x0A08, me, bss, bss, 0x0000, 0},
        {"between access points", 0x0308, me, bss, bss, 0x0800, 0},
        {"protected, encryption off", 0x4208, me, bss, bss, 0x0000, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        W(W_RXFilter, c.rxFilter);
        W(W_RXCnt, 0x8001);
        PendReply(MgmtFrame(c.fc, c.a1, c.a2, c.a3, Bytes(16, 0)));
        int end = TicksUntilIf(kIrqRxEnd, 100);
        if (!c.flags) {
            EXPECT_EQ(end, -1) << c.name;
            EXPECT_EQ(R(W_RXBufWriteCursor), 0) << c.name;
            continue;
        }
        ASSERT_GT(end, 0) << c.name;
        EXPECT_EQ(Ram16(0), c.flags) << c.name;
    }
}

TEST_F(WifiTxRxTest, FullReceiveRingAbandonsTheFrame) {
    W(W_RXBufEnd, 0x4100); // a 256-byte ring
    W(W_RXCnt, 0x8001);
    PendReply(MgmtFrame(0x0050, kConsoleMac, kWifiApBssid, kWifiApBssid, Bytes(300, 0x5A)));
    VerboseLog verbose;
    StderrCapture capture;
    ASSERT_GT(TicksUntilIf(kIrqRxStart, 100), 0);
    Ticks(300);
    EXPECT_TRUE(Contains(capture.Text(), "wifi: RX buffer full (buf=4000/4100 rd=0000")) << capture.Text();
    EXPECT_FALSE(WifiIf(kIrqRxEnd));
    EXPECT_EQ(R(W_RXBufWriteCursor), 0);
    EXPECT_EQ(wifi().comStatus, 0u);
    // The ring is usable again for the next frame.
    W(W_RXBufReadCursor, 0x40);
    PendReply(MgmtFrame(0x0050, kConsoleMac, kWifiApBssid, kWifiApBssid, Bytes(8)));
    EXPECT_GT(TicksUntilIf(kIrqRxEnd, 200), 0);
}

TEST_F(WifiTxRxTest, FrameLengthsPastPacketRam) {
    // A slot at the very end of packet RAM whose length field is the largest
    // the register holds: the copy stops at the end of RAM and the slot still
    // runs its course.
    PlaceFrame(0x1FF0, ProbeRequest());
    SetRam(0x1FF0 + 10, {0xFF, 0x3F});
    Transmit(0x1FF0);
    ASSERT_GT(TicksUntilIf(kIrqTxEnd, 0x3FFF), 0);
    EXPECT_EQ(R(W_TXStat), 0x0001);
    EXPECT_FALSE(ap().replyPending);
}

TEST_F(WifiTxRxTest, RetransmissionSetsTheRetryBit) {
    PlaceFrame(kTxAt, ProbeRequest());
    SetRam(kTxAt + 4, {1}); // sent once before
    Transmit(kTxAt);
    ASSERT_GT(TicksUntilIf(kIrqTxStart, 100), 0);
    EXPECT_EQ(wifi().txPacket[13] & 0x08, 0x08);
    EXPECT_EQ(wifi().txPacket[9], 6) << "channel in the packet copy";
    EXPECT_EQ(R(W_TXSeqNo), 0) << "no new sequence number";
}

TEST_F(WifiTxRxTest, CommandSlot) {
    Bytes cmd = MgmtFrame(0x0228, kBroadcastMac, kConsoleMac, kWifiApBssid, {0x00, 0x01, 0x00, 0x00});
    PlaceFrame(kTxAt, cmd);
    W(W_TXStatCnt, 0x0020);
    // 100 µs of contention-free time is too little for the command.
    W(W_CmdCount, 10);
    W(W_TXSlotCmd, u16(0x8000 | (kTxAt / 2)));
    W(W_TXReqSet, 0x0002);
    ASSERT_GT(TicksUntilIf(kIrqMultiplayer, 100), 0);
    EXPECT_EQ(Ram16(kTxAt), 5);
    EXPECT_EQ(R(W_TXBusy), 0);
    EXPECT_FALSE(WifiIf(kIrqTxStart));

    // With 10 ms it runs: preamble, frame, reply window, acknowledgement.
    W(W_IF, 0xFFFF);
    W(W_CmdCount, 1000);
    W(W_TXSlotCmd, u16(0x8000 | (kTxAt / 2)));
    int ticks = TicksUntilIf(kIrqMultiplayer, 1000);
    EXPECT_EQ(ticks, (192 + 32 * 4 + 112 + 128) / 8);
    EXPECT_EQ(Ram16(kTxAt), 1);
    EXPECT_EQ(R(W_TXStat), 0x0B01);
    EXPECT_EQ(R(W_TXSlotCmd) & 0x8000, 0);
}

TEST_F(WifiTxRxTest, MultiplayerReplySlot) {
    PlaceFrame(kTxAt, ProbeRequest(40));
    W(W_TXSlotReply1, u16(0x8000 | (kTxAt / 2)));
    W(W_TXStatCnt, 0x0010);
    W(W_AID_Low, 2);
    // Client 2 after client 1, each allowed 400 µs.
    WifiSendMpReply(wifi(), 400, 0x0006);
    EXPECT_EQ(R(W_TXSlotReply2), 0x8000 | (kTxAt / 2));
    EXPECT_EQ(R(W_TXSlotReply1), 0);
    EXPECT_EQ(RingAt(kTxAt / 2 + 2, 1)[0], 1) << "transmit count";
    EXPECT_EQ(TicksUntilIf(kIrqTxStart, 200), (410 + 208 + 7) / 8);
    ASSERT_GT(TicksUntilIf(kIrqTxEnd, 200), 0);
    EXPECT_EQ(R(W_TXStat), 0x0401);

    // A reply that does not fit its time goes out empty.
    W(W_IF, 0xFFFF);
    W(W_TXSlotReply1, u16(0x8000 | (kTxAt / 2)));
    WifiSendMpReply(wifi(), 100, 0x0002);
    EXPECT_FALSE(wifi().slots[kSlotReply].valid);
    EXPECT_EQ(Ram16(kTxAt), 1) << "previous reply marked sent";
    ASSERT_GT(TicksUntilIf(kIrqTxStart, 200), 0);
    Ticks(20);
    EXPECT_EQ(wifi().Reg(W_TXBusy), 0);
}

} // namespace
} // namespace wifi_txrx_test
} // namespace Tessarin
