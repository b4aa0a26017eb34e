// Layer R's binary messages of a role-0 session end to end: the real peer
// send, address text and parse back, the server-list connection's forward
// and the socket layer, as the master server takes them off its stream.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_ip_fixture.h"

namespace svcr_send_ip_test {
namespace {
using namespace svcr_ip_test;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

// The forward message that carries it: length with the 9-byte header
// (big-endian), type 2, the host's address bytes, its port big-endian.
Bytes_ Forward(const Bytes_& address, u32 port, const Bytes_& payload) {
    const u32 n = static_cast<u32>(payload.size()) + 9;
    Bytes_ out{static_cast<u8>(n >> 8), static_cast<u8>(n), 2};
    out.insert(out.end(), address.begin(), address.end());
    out.push_back(static_cast<u8>(port >> 8));
    out.push_back(static_cast<u8>(port));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
// Layer R's datagram from this station (port 0xBEEF, address 0x11223344,
// id 0x999): "QFsg", version 3, kind, payload length, then the words, all
// little-endian.
Bytes_ Datagram(u8 kind, const std::vector<u32>& words) {
    Bytes_ d{'Q',  'F',  's',  'g',  3,    0,    0,    0,    kind, static_cast<u8>(4 * words.size()),
             0xEF, 0xBE, 0x44, 0x33, 0x22, 0x11, 0x99, 0x09, 0,    0};
    for (u32 w : words)
        for (u32 k = 0; k < 32; k += 8) d.push_back(static_cast<u8>(w >> k));
    return d;
}

class SvcrSendIpTest : public SvcrIpSendTest {
protected:
    static constexpr u32 kWords = 0x021E7000, kList = 0x021E7200;
    std::vector<u32> DataSizes() {
        std::vector<u32> out;
        for (const Segment& s : segments) {
            if (!s.data.empty()) out.push_back(static_cast<u32>(s.data.size()));
        }
        return out;
    }
};

// Kind 2 with three words to the host at 192.168.1.10:8080: the forward's
// header and then layer R's datagram, in two sends; the message is kept for
// the driver's re-sends.
TEST_F(SvcrSendIpTest, PeerMessageReachesTheMasterServerAsAForward) {
    u32 result = ~0u;
    Start([&] {
        Open();
        for (u32 i = 0; i < 3; i++) Wr(kWords + 4 * i, std::vector<u32>{0x01020304, 0xA0B0C0D0, 7}[i]);
        // The re-send count is the driver's, and the words after the third stay.
        Put8(kCtx + kSvcrLastSentResends, 0xA5);
        Fill(kCtx + kSvcrLastSentArgs, 128, 0xEE);
        MemoryWatch watch = WatchMemory();
        result = Call6(SvcrPeerSend_routine.address, {2, kIds[0], kPeerAddrs[0], kPeerPorts[0]}, kWords, 3);
        const u32 from = kCtx + kSvcrLastSentKind, to = kCtx + kSvcrLastSentTick + 8;
        watch.ExpectChangesWithin(
            {{from, to}},
            std::vector<ChangedBytes>{
                At8(kCtx + kSvcrLastSentKind, 2), At16(kCtx + kSvcrLastSentPort, kPeerPorts[0]),
                At32(kCtx + kSvcrLastSentAddress, kPeerAddrs[0]), At32(kCtx + kSvcrLastSentArgs, 0x01020304),
                At32(kCtx + kSvcrLastSentArgs + 4, 0xA0B0C0D0), At32(kCtx + kSvcrLastSentArgs + 8, 7),
                At32(kCtx + kSvcrLastSentPeerId, kIds[0]), At32(kCtx + kSvcrLastSentArgCount, 3)} +
                watch.AsLeftWithin({{kCtx + kSvcrLastSentTick, to}}));
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(received, (Bytes_{0x00, 0x29, 0x02, 0xC0, 0xA8, 0x01, 0x0A, 0x1F, 0x90,             // forward
                                'Q',  'F',  's',  'g',  0x03, 0x00, 0x00, 0x00, 0x02, 0x0C, 0xEF, // header
                                0xBE, 0x44, 0x33, 0x22, 0x11, 0x99, 0x09, 0x00, 0x00,             // own words
                                0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0, 0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(DataSizes(), (std::vector<u32>{9, 32})) << "the header, then the datagram";
    EXPECT_EQ(Rd8(kCtx + kSvcrLastSentKind), 2u);
    EXPECT_EQ(Rd(kCtx + kSvcrLastSentAddress), kPeerAddrs[0]);
    EXPECT_EQ(Rd16(kCtx + kSvcrLastSentPort), kPeerPorts[0]);
    EXPECT_EQ(Rd(kCtx + kSvcrLastSentArgCount), 3u);
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

// At most 32 words travel; a message without words is the bare header; the
// cancel of a join request goes to the host's address.
TEST_F(SvcrSendIpTest, WordsAreCappedAndEmptyMessagesAreBareHeaders) {
    std::vector<u32> results;
    Start([&] {
        Open();
        for (u32 i = 0; i < 40; i++) Wr(kWords + 4 * i, 0x100 + i);
        Plant32(kCtx + kSvcContextJoinTarget, kIds[0]);
        results.push_back(
            Call6(SvcrPeerSend_routine.address, {1, kIds[1], kPeerAddrs[1], kPeerPorts[1]}, kWords, 40));
        results.push_back(
            Call6(SvcrPeerSend_routine.address, {64, kIds[2], kPeerAddrs[2], kPeerPorts[2]}, kWords, 0));
        results.push_back(Call(SvcrLinkCloseSend_routine.address, {kIds[0]}));
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{0, 0, 0}));
    std::vector<u32> words(32);
    for (u32 i = 0; i < 32; i++) words[i] = 0x100 + i;
    Bytes_ expected = Forward({0xC0, 0xA8, 0x01, 0x0B}, 0x1F91, Datagram(1, words));
    ASSERT_EQ(expected.size(), 157u);
    ASSERT_EQ(expected[9 + 9], 128u);
    for (const Bytes_& next : {Forward({0xC0, 0xA8, 0x01, 0x0C}, 0x1F92, Datagram(64, {})),
                               Forward({0xC0, 0xA8, 0x01, 0x0A}, 0x1F90, Datagram(5, {}))})
        expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(Rd8(kCtx + kSvcrLastSentKind), kSvcrLastSentNone) << "kinds 1, 64 and 5 are not kept";
    EXPECT_EQ(Rd(kCtx + kSvcContextJoinTarget), 0u) << "the join request cancelled";
}

// A host change: each member is told the stored list (kind 10: the count
// word, the new host, the ids) in slot order, then the admission is closed
// and the peer manager released.
TEST_F(SvcrSendIpTest, MembersAreToldTheNewHostInSlotOrder) {
    u32 result = ~0u;
    Start([&] {
        Open();
        for (u32 i = 0; i < 3; i++) Wr(kList + 4 * i, std::vector<u32>{2, 0x501, 0x502}[i]);
        Call(SvcrMemberListStore_routine.address, {0x808, kList});
        Put8(kCtx + kSvcContextAdmitting, 1);
        Wr(kCtx + kSvcContextAdmitId, 0x777);
        result = Call(SvcrMembersMigrate_routine.address, {});
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    const Bytes_ message = Datagram(10, {3, 0x808, 0x501, 0x502});
    Bytes_ expected = Forward({0xC0, 0xA8, 0x01, 0x0B}, 0x1F91, message);
    const Bytes_ second = Forward({0xC0, 0xA8, 0x01, 0x0C}, 0x1F92, message);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(expected[1], 0x2Du) << "9 + 20 + 16";
    EXPECT_EQ(Rd8(kCtx + kSvcContextAdmitting), 0u);
    EXPECT_EQ(Rd(kCtx + kSvcContextAdmitId), 0u);
    EXPECT_EQ(Rd(kReleaseGuard), 0u) << "the release ran and let go of its guard";
}

// The master server's stream reset under a send: the header's send fails,
// the connection reopens once (the bare request, not translated, doubled) and
// the message goes out on the new stream; a refused reopen fails the
// connection, and the send's busy answer is tried again only to find the
// connection closed.
class SvcrSendIpResetTest : public SvcrSendIpTest {
protected:
    u32 composeResult = 0, reopened = 0;
    std::vector<std::vector<u32>> composes;

    void SetUp() override {
        SvcrSendIpTest::SetUp();
        // UpLinkComposeRequest is not translated: (connection, key list,
        // filter, options; limit on the stack) -> 0 with the request sent on
        // a new stream and the connection awaiting its reply, or its failure.
        Fake(UpLinkComposeRequest_routine.address, [this](u32* r) {
            composes.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
            if (composeResult != 0) return composeResult;
            return Nested([&] {
                reopened = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
                EXPECT_EQ(Call(ULibSockConnect_routine.address, {reopened, kAddr, 8}), 0u);
                Wr(kConn + kUlcSocket, reopened);
                Wr(kConn + kUlcState, kUlcAwaiting);
                Wr(kConn + kUlcOptions, r[3]);
                return 0u;
            });
        });
    }
    Bytes_ StreamOf(u32 connection) {
        Bytes_ out;
        for (const Segment& seg : segments) {
            if (seg.connection == connection) out.insert(out.end(), seg.data.begin(), seg.data.end());
        }
        return out;
    }
};

struct ResetCase {
    const char* name;
    u32 composeResult, result, composes, fails;
};
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class SvcrSendIpResetCaseTest : public SvcrSendIpResetTest, public testing::WithParamInterface<ResetCase> {};

TEST_P(SvcrSendIpResetCaseTest, AResetStreamIsReopenedOnceOrTheSendFails) {
    const ResetCase& c = GetParam();
    composeResult = c.composeResult;
    u32 result = ~0u;
    Start([&] {
        Open();
        PeerSends(80, 1024, peerSeq, kIsn + 1, kTcpRst | kTcpAckFlag);
        Receive();
        EXPECT_EQ(Call(ULibSockCanRead_routine.address, {socket}), 1u) << "the hang-up seen";
        Wr(kWords, 0x01020304);
        result = Call6(SvcrPeerSend_routine.address, {2, kIds[0], kPeerAddrs[0], kPeerPorts[0]}, kWords, 1);
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(composes.size(), c.composes);
    for (const auto& compose : composes) {
        EXPECT_EQ(compose, (std::vector<u32>{kConn, 0, 0, 2, 0})) << "the bare request";
    }
    EXPECT_EQ(CallsTo(UpLinkFail_routine.address).size(), c.fails);
    EXPECT_TRUE(StreamOf(socket).empty());
    if (c.composeResult == 0) {
        EXPECT_EQ(StreamOf(reopened), Forward({0xC0, 0xA8, 0x01, 0x0A}, 0x1F90, Datagram(2, {0x01020304})));
    }
    EXPECT_EQ(Rd8(kCtx + kSvcrLastSentKind), 2u) << "kept for the driver either way";
}

// The reopen's busy answer is tried again, only to find the connection closed.
INSTANTIATE_TEST_SUITE_P(Cases, SvcrSendIpResetCaseTest,
                         testing::Values(ResetCase{"reopened", 0, 0, 1, 0}, ResetCase{"reopenbusy", 2, 3, 2, 1},
                                         ResetCase{"reopenrefused", 3, 3, 1, 1}),
                         [](const testing::TestParamInfo<ResetCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace svcr_send_ip_test
