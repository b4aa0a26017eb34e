// Bind and the open command on real worker threads over the real IP stack:
// a stream socket's bind only records the port; a datagram socket's bind sets
// its endpoints; the open runs on worker 1 under its mutex, where the
// handshake with the peer (or the peer's refusals, one per SYN) decides
// whether the socket is connected or failed.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"

namespace sock_connect_test {
namespace {
using namespace socktest;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr u32 kMss1400[] = {2, 4, 0x05, 0x78};

class SockConnectTest : public SockIpTest {
protected:
    u32 record = 0;
    bool refuse = false;
    std::vector<u32> mutexHeld;   // per segment: worker 1 holds its mutex
    std::vector<u32> waitReasons; // the connection's, as each answer arrives

    void SetUp() override {
        SockIpTest::SetUp();
        onReceive = [this] { waitReasons.push_back(Rd(record + kIcWaitReason)); };
        // The peer: a SYN+ACK with its MSS to a SYN (or a reset when it
        // refuses); nothing to anything else.
        onSegment = [this](const Segment& s) {
            mutexHeld.push_back(Rd(W1() + kSockWorkerMutex + 8) == s.thread);
            if (s.flags != kTcpSyn) return;
            if (refuse) {
                PeerSends(s.dport, s.sport, 0, s.seq + 1, kTcpRst | kTcpAckFlag);
            } else {
                PeerSends(s.dport, s.sport, kPeerIsn, s.seq + 1, kTcpSyn | kTcpAckFlag, {}, 4096,
                          Bytes_(std::begin(kMss1400), std::end(kMss1400)));
            }
        };
    }
    u32 W1() { return Rd(record + kSockWorkerBlock1); }
    void MakeSocket(u32 kind, u32 blocking) {
        PlantTemplate(kTemplates, {kind, blocking, 64, 0, 64, 0, 0, 64, 0, {1024, 5, 2}, {1024, 5, 2}});
        record = Call(SockRecordNew_routine.address, {kTemplates});
        Created(record);
        Wr(W1() + kSw1Consumed, 0x00012345); // a count past a halfword: the open clears it whole
    }
    u32 Flags() { return Rd16(record + kSockFlags); }
};

struct OpenCase {
    u32 blocking;
    bool refuse;
    u32 result, flags;
};
class SockStreamOpenTest : public SockConnectTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(SockStreamOpenTest, AStreamBindRecordsThePortAndTheOpenShakesHandsOnWorker1) {
    const OpenCase& c = GetParam();
    refuse = c.refuse;
    Start([&] {
        StartReceiveThread();
        const u32 messages = MakePool(2) + 8;
        for (u32 i = 0; i < 2; i++) Wr(messages + 44 * i + kSmHandler, 0x0BAD0000 + i);
        MakeSocket(kSockKindStream, c.blocking);
        nds->ARM9Write16(record + kSockLocalPort, 0x5A5A);
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SockBindCore_routine.address, {record, 0}), 0u);
            watch.ExpectStores({{record + kSockLocalPort, 2, 0}}); // the port alone, no connection work
        }
        nds->ARM9Write16(record + kSockRemotePort, 0xC350);
        Wr(record + kSockRemoteAddr, kPeerAddr);
        {
            // Of the layer's state and lists only the free queue's own words
            // move; the open's work on the record is read below.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SockOpenPost_routine.address, {record}), c.result);
            watch.ExpectChangesWithin({{kSettings, kTemplates}},
                                      watch.AsLeftWithin({{kFreeQueue, kFreeQueue + kMqBytes}}));
        }
        // The open's message names its handler and the socket.
        std::vector<std::pair<u32, u32>> posted;
        for (u32 i = 0; i < 2; i++) {
            const u32 m = messages + 44 * i;
            if (Rd(m + kSmHandler) != 0x0BAD0000 + i)
                posted.push_back({Rd(m + kSmHandler), Rd(m + kSslAttachSocket)});
        }
        EXPECT_EQ(posted, (std::vector<std::pair<u32, u32>>{{SockOpenHandler_routine.address, record}}));
        EXPECT_EQ(Call(SockBindCore_routine.address, {record, 99}), Err(-7)) << "already opening";
        EXPECT_EQ(Rd16(record + kSockLocalPort), 0u);
    });
    ASSERT_TRUE(ended);
    // Port 1024, the first the stack hands out; one initial sequence number
    // for every SYN.
    struct Seen {
        u32 sport, dport, seq, ack, flags;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const Segment& s : segments) {
        seen.push_back({s.sport, s.dport, s.seq, s.ack, s.flags});
        EXPECT_EQ(s.connection, record);
        // SYNs from the open on worker 1, the handshake's ACK from TCP input.
        EXPECT_EQ(s.thread, s.flags == kTcpSyn ? ThreadOf(W1()) : kRxThread);
    }
    const Seen syn{1024, 0xC350, kIsn, 0, kTcpSyn};
    if (c.refuse) {
        EXPECT_EQ(seen, (std::vector<Seen>{syn, syn, syn})) << "three SYNs, each refused";
        EXPECT_EQ(Rd8(record + kIcState), kIcClosed);
    } else {
        EXPECT_EQ(seen, (std::vector<Seen>{syn, {1024, 0xC350, kIsn + 1, kPeerIsn + 1, kTcpAckFlag}}));
        EXPECT_EQ(Rd8(record + kIcState), kIcEstablished);
        EXPECT_EQ(Rd16(record + kIcPeerMss), 1400u);
        EXPECT_EQ(Rd16(record + kIcSndWindow), 4096u);
    }
    EXPECT_EQ(mutexHeld, (c.refuse ? std::vector<u32>{1, 1, 1} : std::vector<u32>{1, 0}));
    EXPECT_EQ(waitReasons, std::vector<u32>(c.refuse ? 3 : 1, kIcWaitOpen)) << "each answer finds the open asleep";
    EXPECT_EQ(Rd(record + kIcWaitReason), 0u);
    EXPECT_EQ(Rd16(record + kIcRemotePort), 0xC350u);
    EXPECT_EQ(Rd(record + kIcRemoteAddr), kPeerAddr);
    EXPECT_EQ(Flags(), c.flags);
    EXPECT_EQ(Rd(record + kSockResult), c.refuse ? Err(-76) : 0u);
    EXPECT_EQ(Rd(W1() + kSw1Consumed), 0u);
    EXPECT_EQ(Rd(W1() + kSockWorkerMutex + 8), 0u) << "mutex released";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SockStreamOpenTest,
    testing::Values(OpenCase{1, false, 0, kSockFlagCreated | kSockFlagOpening | kSockFlagConnected},
                    OpenCase{1, true, Err(-76), kSockFlagCreated | kSockFlagOpening | kSockFlagOpenFailed},
                    // non-blocking: the post's result, the outcome in the flags
                    OpenCase{0, false, 0, kSockFlagCreated | kSockFlagOpening | kSockFlagConnected},
                    OpenCase{0, true, 0, kSockFlagCreated | kSockFlagOpening | kSockFlagOpenFailed}));

TEST_F(SockConnectTest, ADatagramBindSetsItsEndpointsWithoutAConnectionAttempt) {
    u32 first = 1, second = 1;
    Start([&] {
        StartReceiveThread();
        MakePool(2);
        MakeSocket(kSockKindDatagram, 1);
        first = Call(SockBindCore_routine.address, {record, 5000});
        fentest::MemoryWatch again = WatchMemory();
        second = Call(SockBindCore_routine.address, {record, 5001});
        again.ExpectStores({});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, Err(-7));
    EXPECT_EQ(Rd16(record + kSockLocalPort), 5000u);
    EXPECT_EQ(Rd16(record + kIcLocalPort), 5000u);
    EXPECT_EQ(Rd16(record + kIcRemotePort), 0u);
    EXPECT_EQ(Rd(record + kIcRemoteAddr), 0u);
    EXPECT_EQ(Rd8(record + kIcState), kIcDatagram);
    EXPECT_TRUE(segments.empty());
    EXPECT_EQ(Flags(), kSockFlagCreated | kSockFlagOpening | kSockFlagConnected);
}

TEST_F(SockConnectTest, BindRefusesWhatIsNotACreatedLiveSocket) {
    Start([&] {
        StartReceiveThread();
        MakePool(2);
        MakeSocket(kSockKindDatagram, 1);
        nds->ARM9Write16(record + kSockFlags, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SockBindCore_routine.address, {record, 7}), Err(-39));
        watch.ExpectStores({});
        Wr(kLiveHead, 0);
        nds->ARM9Write16(record + kSockFlags, kSockFlagCreated);
        fentest::MemoryWatch dead = WatchMemory();
        EXPECT_EQ(Call(SockBindCore_routine.address, {record, 7}), Err(-28));
        EXPECT_EQ(Call(SockBindCore_routine.address, {0, 7}), Err(-28));
        dead.ExpectStores({});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(Rd16(record + kSockLocalPort), 0u);
    EXPECT_EQ(Rd16(record + kIcLocalPort), 0u);
    EXPECT_TRUE(segments.empty());
}

// A non-blocking socket does not wait for a message: with none free the open
// is refused before the socket is marked opening.
TEST_F(SockConnectTest, ANonBlockingOpenWithoutAFreeMessageIsRefused) {
    Start([&] {
        StartReceiveThread();
        MakePool(2);
        MakeSocket(kSockKindStream, 0);
        nds->ARM9Write16(record + kSockRemotePort, 80);
        Wr(record + kSockRemoteAddr, kPeerAddr);
        Wr(kFreeQueue + kMqCount, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SockOpenPost_routine.address, {record}), Err(-33));
        watch.ExpectUnchanged();
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(segments.empty());
}

} // namespace
} // namespace sock_connect_test
