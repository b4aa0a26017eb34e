// The signature check and the partner's senders: the check on the first six
// bytes only; the ping and the partner-address ack as the link peer receives
// them on the real socket layer.
#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace upmsg_senders_test {
namespace {
using namespace upmsg_test;

const std::vector<u8> kSignatureBytes = {0x50, 0x4E, 0x03, 0x9A, 0x00, 0x7F};

struct CompareCase {
    const char* name;
    std::vector<u8> data;
    u32 result;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class UpMsgCompareIdTest : public UpMsgTest, public testing::WithParamInterface<CompareCase> {
protected:
    static constexpr u32 kSignature = 0x02132000;
};

TEST_P(UpMsgCompareIdTest, OnlyTheFirstSixBytesAreCompared) {
    const CompareCase& c = GetParam();
    Plant32(kUpMsgSignaturePool, kSignature);
    PlantBytes(kSignature, kSignatureBytes);
    PlantBytes(kText, c.data);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpMsgCompareId_routine, {kText}).r0, c.result);
    watch.ExpectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Data, UpMsgCompareIdTest,
                         testing::Values(CompareCase{"equal", {0x50, 0x4E, 0x03, 0x9A, 0x00, 0x7F}, 1},
                                         CompareCase{
                                             "equalthenmore", {0x50, 0x4E, 0x03, 0x9A, 0x00, 0x7F, 0x03, 0x07}, 1},
                                         CompareCase{"firstdiffers", {0x51, 0x4E, 0x03, 0x9A, 0x00, 0x7F}, 0},
                                         CompareCase{"sixthdiffers", {0x50, 0x4E, 0x03, 0x9A, 0x00, 0x7E}, 0},
                                         CompareCase{"highbitdiffers", {0x50, 0x4E, 0x03, 0x1A, 0x00, 0x7F}, 0}),
                         [](const testing::TestParamInfo<CompareCase>& i) { return std::string(i.param.name); });

class UpMsgSendersIpTest : public UpMsgIpTest {
protected:
    static constexpr u32 kSignature = kIpScratch + 0x6000, kSender = kIpScratch + 0x6100;
    static constexpr u32 kCookie = 0xC0FFEE42, kNoSocket = 77, kNone = 0xFFFFFFFFu;
    // The partner: 10.1.2.3 port 40000.
    static constexpr u32 kPartner = 0x0A010203, kPartnerPort = 40000;

    void SetUp() override {
        UpMsgIpTest::SetUp();
        now = 0x9000C350; // past a halfword: deadlines are stored whole
        Wr(kUpMsgSignaturePool, kSignature);
        Plant(kSignature, kSignatureBytes);
    }
    // The header every datagram opens with, for the cookie and the kind.
    static Bytes_ Header(u32 kind) {
        Bytes_ h(kSignatureBytes.begin(), kSignatureBytes.end());
        h.insert(h.end(), {3, static_cast<u8>(kind), 0xC0, 0xFF, 0xEE, 0x42});
        return h;
    }
};

struct PingCase {
    const char* name;
    bool gameSocket; // the entry has one; its negotiation socket is then no socket
    u32 state;
    u8 pinged; // the partner's ping came
    u8 past;   // byte 19
};
void PrintTo(const PingCase& c, std::ostream* os) { *os << c.name; }

class UpMsgSendPingIpTest : public UpMsgSendersIpTest, public testing::WithParamInterface<PingCase> {};

// A 20-byte ping to the partner's address and port: its address as held, its
// port big-endian, the two flags; the deadline 700 ms on with a limit of 12.
TEST_P(UpMsgSendPingIpTest, APingGoesToThePartnerWithBothFlags) {
    const PingCase& c = GetParam();
    u32 e = 0;
    Start([&] {
        StartLayer();
        const u32 s = DatagramSocket();
        e = c.gameSocket ? AddEntry(kCookie, c.state, kNoSocket, s) : AddEntry(kCookie, c.state, s, kNone);
        Plant(e + kUpMsgEntryPartnerAddress, {10, 1, 2, 3});
        nds->ARM9Write16(e + kUpMsgEntryPartnerPort, kPartnerPort);
        nds->ARM9Write8(e + kUpMsgEntryPartnerPinged, c.pinged);
        Wr(e + kUpMsgEntryAttempts, 4);
        Wr(e + kUpMsgEntryLimit, 0xA5A5A5A5);
        Wr(e + kUpMsgEntryDeadline, 0x5A5A5A5A);
        nds->ARM9Write8(e + kUpMsgEntryPartnerTold, 0xA7);
        // The send keeps the port's low half only: its call shows the port whole.
        Through(UpMsgSendTo_routine.address, &UpMsgSendTo);
        fentest::callLog.calls.clear();
        // Of the entry, the deadline and limit, the flag only once the
        // partner's ping came; the send's own effect is the link's.
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpMsgSendPing_routine.address, {e});
        // (socket, address as held, port, datagram; stack: its 20 bytes).
        const std::vector<fentest::Call> sends = CallsTo(UpMsgSendTo_routine.address);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ((std::vector<u32>{sends[0].r0, sends[0].r1, sends[0].r2, sends[0].stack[0]}),
                  (std::vector<u32>{s, 0x0302010A, kPartnerPort, 20}));
        std::vector<fentest::ChangedBytes> rows{fentest::At32(e + kUpMsgEntryDeadline, now + kUpMsgPingWait),
                                                fentest::At32(e + kUpMsgEntryLimit, kUpMsgPingLimit)};
        if (c.pinged != 0) rows.push_back(fentest::At8(e + kUpMsgEntryPartnerTold, 1));
        watch.ExpectChangesWithin({{e, e + kUpMsgEntryBytes}}, rows);
    });
    ASSERT_TRUE(ended);
    Bytes_ ping = Header(kUpMsgKindPing);
    ping.insert(ping.end(), {10, 1, 2, 3, 0x9C, 0x40, c.pinged, c.past});
    EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(1, 1024, kPartnerPort, kPartner, ping)}));
    EXPECT_EQ(Rd(e + kUpMsgEntryDeadline), now + 700);
    EXPECT_EQ(Rd(e + kUpMsgEntryLimit), 12u);
    EXPECT_EQ(Rd(e + kUpMsgEntryAttempts), 4u);
}

INSTANTIATE_TEST_SUITE_P(Entries, UpMsgSendPingIpTest,
                         testing::Values(PingCase{"pinging", false, kUpMsgPinging, 0, 0},
                                         PingCase{"pingingtold", false, kUpMsgPinging, 1, 0},
                                         PingCase{"confirmedgamesocket", true, kUpMsgConfirmed, 1, 1},
                                         PingCase{"reporting", false, kUpMsgReporting, 0, 1}),
                         [](const testing::TestParamInfo<PingCase>& i) { return std::string(i.param.name); });

// The ack goes on the negotiation socket, never the game socket, to the
// sender's address and port; 21 bytes, the client index at 13.
TEST_F(UpMsgSendersIpTest, APartnerAckAnswersTheSenderOnTheNegotiationSocket) {
    u32 e = 0;
    Start([&] {
        StartLayer();
        const u32 s = DatagramSocket();
        e = AddEntry(kCookie, kUpMsgWaiting, s, kNoSocket);
        PlantSockAddr(kSender, {192, 0, 2, 7}, 27901);
        Wr(e + kUpMsgEntryDeadline, 1234);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpMsgSendPartnerAck_routine.address, {e, kSender});
        watch.ExpectChangesWithin({{e, e + kUpMsgEntryBytes}}, {}); // the entry as it was
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(frames.size(), 1u);
    const Bytes_& f = frames[0];
    ASSERT_EQ(f.size(), 42u + 21u);
    Bytes_ payload(f.begin() + 42, f.end());
    const Bytes_ header = Header(kUpMsgKindPartnerAck);
    EXPECT_EQ(Bytes_(payload.begin(), payload.begin() + 12), header);
    EXPECT_EQ(payload[13], 3u) << "the client index";
    // Only the filled bytes are the routine's: the frame with those as sent.
    payload.assign(21, 0);
    std::copy(header.begin(), header.end(), payload.begin());
    payload[12] = f[42 + 12];
    payload[13] = 3;
    for (u32 i = 14; i < 21; i++) payload[i] = f[42 + i];
    EXPECT_EQ(f, UdpFrame(1, 1024, 27901, 0xC0000207, payload));
    EXPECT_EQ(Rd(e + kUpMsgEntryDeadline), 1234u);
}

// The handlers with the real senders: a server's partner address with
// status 0 is acknowledged to the server, then the partner is pinged, both on
// the negotiation socket.
TEST_F(UpMsgSendersIpTest, APartnerAddressIsAcknowledgedThenThePartnerPinged) {
    constexpr u32 kCopy = kIpScratch + 0x6200;
    u32 e = 0;
    Start([&] {
        StartLayer();
        e = AddEntry(kCookie, kUpMsgHello, DatagramSocket(), kNone);
        Plant(kCopy, {0, 0, 0, 0, 0, 0, 3, 5, 0xC0, 0xFF, 0xEE, 0x42, 10, 1, 2, 3, 0x9C, 0x40, 0, 0});
        PlantSockAddr(kSender, {192, 0, 2, 7}, 27901);
        Wr(e + kUpMsgEntryAttempts, 0x5A5A5A5A);
        Plant(e + kUpMsgEntryPartnerAddress, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6});
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpMsgHandleKind5_routine.address, {e, kCopy, kSender});
        // Of the entry: the partner's address as received, its port in host order, the attempts
        // restarted, the ping state, and the ping's own deadline and limit.
        watch.ExpectChangesWithin({{e, e + kUpMsgEntryBytes}},
                                  {{e + kUpMsgEntryPartnerAddress, {10, 1, 2, 3}},
                                   fentest::At16(e + kUpMsgEntryPartnerPort, kPartnerPort),
                                   fentest::At32(e + kUpMsgEntryAttempts, 0),
                                   fentest::At32(e + kUpMsgEntryState, kUpMsgPinging),
                                   fentest::At32(e + kUpMsgEntryDeadline, now + kUpMsgPingWait),
                                   fentest::At32(e + kUpMsgEntryLimit, kUpMsgPingLimit)});
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[0].size(), 42u + 21u);
    EXPECT_EQ(Bytes_(frames[0].begin() + 42, frames[0].begin() + 54), Header(kUpMsgKindPartnerAck));
    EXPECT_EQ(frames[0][42 + 13], 3u);
    EXPECT_EQ(iptest::Be16(frames[0], 36), 27901u);
    EXPECT_EQ(iptest::Be32(frames[0], 30), 0xC0000207u);
    Bytes_ ping = Header(kUpMsgKindPing);
    ping.insert(ping.end(), {10, 1, 2, 3, 0x9C, 0x40, 0, 0});
    EXPECT_EQ(frames[1], UdpFrame(2, 1024, kPartnerPort, kPartner, ping));
    EXPECT_EQ(Rd(e + kUpMsgEntryState), kUpMsgPinging);
    EXPECT_EQ(Rd(e + kUpMsgEntryDeadline), now + 700);
    ExpectCallsTo(kIpProgress, {{2, kIpUser}});
}

// The partner's ping telling that this console's ping came, while pinging:
// one more ping to where the partner's came from, saying its ping came too;
// then the grace period.
TEST_F(UpMsgSendersIpTest, APartnersConfirmingPingIsAnsweredOnceFromItsAddress) {
    constexpr u32 kCopy = kIpScratch + 0x6200;
    u32 e = 0;
    Start([&] {
        StartLayer();
        e = AddEntry(kCookie, kUpMsgPinging, DatagramSocket(), kNone);
        Plant(e + kUpMsgEntryPartnerAddress, {10, 1, 2, 3});
        nds->ARM9Write16(e + kUpMsgEntryPartnerPort, kPartnerPort);
        Plant(kCopy, {0, 0, 0, 0, 0, 0, 3, 7, 0xC0, 0xFF, 0xEE, 0x42, 0, 0, 0, 0, 0, 0, 1, 0});
        PlantSockAddr(kSender, {10, 9, 8, 7}, 5555);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpMsgHandleKind7_routine.address, {e, kCopy, kSender});
        // Of the entry: the sender's address and host-order port over the server's, both ping
        // bytes, the grace period's state and deadline, and the ping's limit.
        watch.ExpectChangesWithin({{e, e + kUpMsgEntryBytes}},
                                  {{e + kUpMsgEntryPartnerAddress, {10, 9, 8, 7}},
                                   fentest::At16(e + kUpMsgEntryPartnerPort, 5555),
                                   fentest::At8(e + kUpMsgEntryPartnerPinged, 1),
                                   fentest::At8(e + kUpMsgEntryPartnerTold, 1),
                                   fentest::At32(e + kUpMsgEntryState, kUpMsgConfirmed),
                                   fentest::At32(e + kUpMsgEntryDeadline, now + 5000),
                                   fentest::At32(e + kUpMsgEntryLimit, kUpMsgPingLimit)});
    });
    ASSERT_TRUE(ended);
    Bytes_ ping = Header(kUpMsgKindPing);
    ping.insert(ping.end(), {10, 9, 8, 7, 0x15, 0xB3, 1, 0});
    EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(1, 1024, 5555, 0x0A090807, ping)}));
    EXPECT_EQ(Rd(e + kUpMsgEntryState), kUpMsgConfirmed);
    EXPECT_EQ(Rd(e + kUpMsgEntryDeadline), now + 5000);
    EXPECT_EQ(Rd8(e + kUpMsgEntryPartnerTold), 1u);
}

} // namespace
} // namespace upmsg_senders_test
