// The connection to the master server over the real socket layer and IP
// stack: the enciphered messages arrive in the peer's segments, whole or cut
// anywhere, and the echoes go back on the stream; the peer's FIN or reset
// ends the connection; the close and the link reset send the console's FIN;
// a send after the peer's reset reopens (or, with reply bytes buffered,
// fails); a forward's header and payload as the peer receives them.
#include <string>
#include <vector>

#include "game/overlays/ov00/srvlist/tests/cipher_model.h"
#include "game/overlays/ov00/srvlist/tests/srvlist_ip_fixture.h"

namespace srvlist_link_ip_test {
namespace {
using namespace srvlist_test;

using SrvListLinkIpTest = SrvListIpTest;

struct CutCase {
    const char* name;
    std::vector<u32> cuts; // segment lengths
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class SrvListLinkIpCutTest : public SrvListLinkIpTest, public testing::WithParamInterface<CutCase> {};

// Two echoes and the start of a third message, enciphered as the server
// sends them; each echo goes back whole in the clear.
TEST_P(SrvListLinkIpCutTest, EncipheredMessagesInThePeersSegmentsAreDecipheredAndEchoed) {
    const CutCase& c = GetParam();
    const Bytes_ plain{0x00, 0x05, 0x03, 0xAB, 0xCD, 0x00, 0x04, 0x03, 0xEF, 0x00, 0x09};
    CipherModel model({1, 2, 3, 4, 5, 6, 7, 8});
    const Bytes_ wire = Encipher(model, plain);
    std::vector<u32> results;
    Start([&] {
        Open();
        u32 at = 0;
        for (u32 n : c.cuts) {
            PeerData(Bytes_(wire.begin() + at, wire.begin() + at + n));
            at += n;
            results.push_back(Call(UpLinkStreamReceive_routine.address, {kConn}));
        }
        Receive(); // the peer's acknowledgements
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, std::vector<u32>(c.cuts.size(), 0u));
    EXPECT_EQ(received, (Bytes_{0x00, 0x05, 0x03, 0xAB, 0xCD, 0x00, 0x04, 0x03, 0xEF}));
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), 2u) << "the start of a third message waits";
    EXPECT_EQ(Bytes(buffer, 2), (Bytes_{0x00, 0x09}));
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

INSTANTIATE_TEST_SUITE_P(Cuts, SrvListLinkIpCutTest,
                         testing::Values(CutCase{"whole", {11}}, CutCase{"headercut", {1, 10}},
                                         CutCase{"payloadcut", {4, 3, 4}},
                                         CutCase{"bytebybyte", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}),
                         [](const testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

class SrvListLinkIpEndTest : public SrvListLinkIpTest, public testing::WithParamInterface<u32> {};

// A FIN reads as the stream's end, a reset as a failed receive: either fails
// the connection with what it has buffered kept.
TEST_P(SrvListLinkIpEndTest, ThePeersFinOrResetFailsTheConnection) {
    CipherModel model({1, 2, 3, 4, 5, 6, 7, 8});
    const Bytes_ wire = Encipher(model, {0x00, 0x05, 0x03});
    u32 first = 0, second = 0;
    Start([&] {
        Open();
        PeerData(wire);
        first = Call(UpLinkStreamReceive_routine.address, {kConn});
        PeerSends(80, 1024, peerSeq, kIsn + 1, GetParam());
        Receive();
        second = Call(UpLinkStreamReceive_routine.address, {kConn});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 3u);
    const auto fails = CallsTo(UpLinkFail_routine.address);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].r0, kConn);
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), 3u);
    EXPECT_TRUE(received.empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, SrvListLinkIpEndTest, testing::Values(kTcpFin | kTcpAckFlag, kTcpRst | kTcpAckFlag),
                         [](const testing::TestParamInfo<u32>& i) {
                             return std::string((i.param & kTcpRst) != 0 ? "reset" : "fin");
                         });

// The close gives the stream back: the peer sees the console's FIN, and its
// own FIN is acknowledged; the connection is marked closed.
TEST_F(SrvListLinkIpTest, CloseSendsTheConsolesFin) {
    std::vector<u32> flags;
    Start([&] {
        Open();
        Call(UpLinkConnClose_routine.address, {kConn});
        Receive();
    });
    ASSERT_TRUE(ended);
    for (const Segment& s : segments) {
        flags.push_back(s.flags);
    }
    EXPECT_EQ(flags, (std::vector<u32>{kTcpSyn, kTcpAckFlag, kTcpFin | kTcpAckFlag, kTcpAckFlag}));
    EXPECT_EQ(Rd(kConn + kUlcSocket), ~0u);
    EXPECT_EQ(Rd(kConn + kUlcState), kUlcClosed);
    EXPECT_EQ(Rd(kConn + kUlcRecvBuffer), 0u);
    EXPECT_EQ(live.count(buffer), 0u);
}

class SrvListLinkIpSendTest : public SrvListLinkIpTest {
protected:
    static constexpr u32 kPayload = 0x021E1200;
    std::vector<std::vector<u32>> composes;
    u32 reopened = 0;

    void SetUp() override {
        SrvListLinkIpTest::SetUp();
        // UpLinkComposeRequest is not translated: (connection, key list,
        // filter, options; limit on the stack) -> 0 with the request sent on
        // a new stream and the connection awaiting its reply.
        Fake(UpLinkComposeRequest_routine.address, [this](u32* r) {
            composes.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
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

// The link reset closes the master server's stream (the peer sees the FIN)
// and empties the queries, but leaves the query engine's datagram socket open
// and the server list as it was.
TEST_F(SrvListLinkIpTest, ResetClosesTheStreamButNotTheEnginesSocketAndKeepsTheRecords) {
    constexpr u32 kRecord = 0x021E3000, kEvent = 0x021E2000;
    u32 engineSocket = 0, records = 0;
    Start([&] {
        Open();
        Wr(kConn + kUlcState, kUlcAwaiting);
        Spy(kEvent);
        Wr(kConn + kUlcEvent, kEvent);
        records = Call(ULibArrayCreate_routine.address, {4, 0, 0});
        Wr(kConn + kUlcRecords, records);
        Wr(kRecord + kUsrAddress, 0x0100007F);
        nds->ARM9Write16(kRecord + kUsrPort, 0x901F);
        Call(UpLinkServerAdd_routine.address, {kConn, kRecord});
        engineSocket = Call(ULibSockSocket_routine.address, {2, 2, 0});
        Wr(kObject + kUqeSocket, engineSocket);
        Wr(kObject + kUqePending + kUqqFirst, kRecord);
        Wr(kObject + kUqePending + kUqqLast, kRecord);
        Wr(kObject + kUqePending + kUqqCount, 1);
        Call(UpLinkConnReset_routine.address, {kObject});
        Receive();
    });
    ASSERT_TRUE(ended);
    std::vector<u32> flags;
    for (const Segment& s : segments) {
        EXPECT_EQ(s.connection, socket);
        flags.push_back(s.flags);
    }
    EXPECT_EQ(flags, (std::vector<u32>{kTcpSyn, kTcpAckFlag, kTcpFin | kTcpAckFlag, kTcpAckFlag}));
    EXPECT_EQ(Rd(kConn + kUlcState), kUlcClosed);
    EXPECT_EQ(Rd(kObject + kUqePending + kUqqFirst), 0u);
    EXPECT_EQ(Rd(kObject + kUqePending + kUqqCount), 0u);
    EXPECT_EQ(Rd(kObject + kUqeSocket), engineSocket);
    EXPECT_EQ(Rd16(engineSocket + kSockFlags), kSockFlagCreated) << "still open";
    EXPECT_EQ(Rd(kConn + kUlcRecords), records);
    ASSERT_EQ(Rd(records + kUlaCount), 1u);
    EXPECT_EQ(Rd(Rd(records + kUlaData)), kRecord);
}

// A stream the peer has reset fails the send; with no reply byte buffered the
// connection reopens once and the bytes go out on the new stream.
TEST_F(SrvListLinkIpSendTest, SendRetryReopensAfterThePeerResetsAndSendsOnTheNewStream) {
    u32 result = 0;
    Start([&] {
        Open();
        Plant(kPayload, {1, 2, 3, 4, 5});
        PeerSends(80, 1024, peerSeq, kIsn + 1, kTcpRst | kTcpAckFlag);
        Receive();
        // The dispatch's poll sees the hang-up; only then does a send fail.
        EXPECT_EQ(Call(ULibSockCanRead_routine.address, {socket}), 1u);
        result = Call(UpLinkSendRetry_routine.address, {kConn, kPayload, 5});
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(composes, (std::vector<std::vector<u32>>{{kConn, 0, 0, 2, 0}})) << "the bare request";
    ASSERT_NE(reopened, 0u);
    EXPECT_NE(reopened, socket);
    EXPECT_TRUE(StreamOf(socket).empty());
    EXPECT_EQ(StreamOf(reopened), (Bytes_{1, 2, 3, 4, 5}));
    EXPECT_EQ(Rd(kConn + kUlcSocket), reopened);
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

// An echo on a stream the peer has reset cannot go out; with the reply's
// bytes buffered there is no reopen, and the loop stops with the message kept.
TEST_F(SrvListLinkIpSendTest, AFailedEchoAfterThePeersResetKeepsTheMessage) {
    u32 result = 0;
    Start([&] {
        Open();
        PeerSends(80, 1024, peerSeq, kIsn + 1, kTcpRst | kTcpAckFlag);
        Receive();
        EXPECT_EQ(Call(ULibSockCanRead_routine.address, {socket}), 1u);
        Plant(buffer, {0, 4, 3, 'z', 0, 4, 3, 'y'});
        Wr(kConn + kUlcRecvCount, 8);
        result = Call(UpLinkMsgLoop_routine.address, {kConn});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), 8u);
    EXPECT_EQ(Bytes(buffer, 4), (Bytes_{0, 4, 3, 'z'}));
    EXPECT_TRUE(composes.empty());
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
    EXPECT_TRUE(StreamOf(socket).empty());
}

// A forward on an open stream: a 9-byte header (length with the header, type
// 2, the host's address and port as held), then the payload.
TEST_F(SrvListLinkIpSendTest, ForwardSendsHeaderThenPayloadOnTheStream) {
    u32 result = 0;
    Start([&] {
        Open();
        Plant(kPayload, {'h', 'i', '!'});
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], 3);
        result = Call(UpLinkForward_routine.address, {kConn, 0x0A01A8C0, 0x3930, kPayload});
        recomp.regs[13] += 8;
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(composes.empty());
    EXPECT_EQ(StreamOf(socket), (Bytes_{0, 12, 2, 0xC0, 0xA8, 0x01, 0x0A, 0x30, 0x39, 'h', 'i', '!'}));
}

} // namespace
} // namespace srvlist_link_ip_test
