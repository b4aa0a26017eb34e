// Close and shutdown on real worker threads over the real IP stack: a
// stream's queued sends go out before its FIN, the peer's FIN ends the
// connection, the workers end and the record moves from the live to the
// closed list; repeated and refused closes; shutdown sends the FIN from the
// send worker and does nothing for a datagram socket.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"

namespace sock_close_test {
namespace {
using namespace socktest;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr u32 kData = 0x02130000, kSegments = 0x02131000;
constexpr u32 kConnected = kSockFlagCreated | kSockFlagOpening | kSockFlagConnected;
constexpr u32 kPort = 4321, kPeerPort = 0xC350; // the peer's with its top bit set

class SockCloseTest : public SockIpTest {
protected:
    u32 record = 0;

    void SetUp() override {
        SockIpTest::SetUp();
        Wr(kSockSegmentRecordPool, kSegments);
        Wr(kSegments + kSockDefaultSegment, 1460);
        Wr(kSockCloseHandlerPool, SockCloseHandler_routine.address);
        Wr(kSockShutdownHandlerPool, SockShutdownHandler_routine.address);
        // The peer acknowledges data and answers a FIN with its own.
        onSegment = [this](const Segment& s) {
            if (!s.data.empty()) Answer(s, kTcpAckFlag);
            if ((s.flags & kTcpFin) != 0) Answer(s, kTcpFin | kTcpAckFlag);
        };
    }
    std::string Who(u32 thread) {
        if (thread == ThreadOf(Rd(record + kSockWorkerBlock1))) return "worker 1";
        if (thread == ThreadOf(Rd(record + kSockWorkerBlock2))) return "worker 2";
        if (thread == kRxThread) return "receive thread";
        return "caller";
    }
    // The console's segments: flags, data length and sender.
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const Segment& s : segments) {
            EXPECT_EQ(s.connection, record);
            std::string what = (s.flags & kTcpFin) != 0 ? "FIN+ACK" : s.data.empty() ? "ACK" : "data";
            if (!s.data.empty()) what += " " + std::to_string(s.data.size());
            out.push_back(what + " on " + Who(s.thread));
        }
        return out;
    }
    u32 MakeSocket(u32 kind, u32 blocking, u32 priority, u32 flags) {
        PlantTemplate(kTemplates, {kind,
                                   blocking,
                                   64,
                                   0,
                                   kind == kSockKindDatagram ? 0u : 200u,
                                   0,
                                   0,
                                   256,
                                   0,
                                   {1024, priority, 4},
                                   {1024, priority, 4}});
        const u32 s = Call(SockRecordNew_routine.address, {kTemplates});
        Created(s);
        nds->ARM9Write16(s + kSockFlags, static_cast<u16>(flags));
        return s;
    }
    u32 Send(u32 n) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], 0);
        RecompWrite32(recomp.regs[13] + 4, 0);
        const u32 out = Call(SockSendCore_routine.address, {record, kData, n, 0});
        recomp.regs[13] += 8;
        return out;
    }
};

TEST_F(SockCloseTest, QueuedSendsGoOutBeforeTheFinAndTheRecordMovesToTheClosedList) {
    std::vector<u32> results;
    Start([&] {
        StartReceiveThread();
        MakePool(8);
        // A bit of the flags' upper byte, which every change of the flags keeps; the workers wait while this
        // thread runs.
        record = MakeSocket(kSockKindStream, 1, 20, kConnected | 0x0100);
        Established(record, kPort, kPeerPort);
        results.push_back(Send(100));
        results.push_back(Send(100));
        results.push_back(Call(SockClose_routine.address, {record}));
        results.push_back(Call(SockClose_routine.address, {record}));
        EXPECT_TRUE(segments.empty()) << "the sends and the close run later, on the workers";
        Call(SysThreadJoin_routine.address, {ThreadOf(Rd(record + kSockWorkerBlock1))});
        results.push_back(Call(SockClose_routine.address, {record}));
        results.push_back(Call(SockIsReleased_routine.address, {record}));
        results.push_back(Call(SockIsInvalid_routine.address, {record}));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{100, 100, 0, Err(-26), Err(-26), 0, 1}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"data 100 on worker 2", "data 100 on worker 2", "FIN+ACK on worker 1",
                                                "ACK on receive thread"}));
    EXPECT_EQ(segments[2].seq, kIsn + 201);
    EXPECT_EQ(segments[3].ack, kPeerIsn + 2) << "the peer's FIN acknowledged";
    EXPECT_EQ(Rd8(record + kIcState), kIcClosed);
    EXPECT_EQ(Rd(record + kIcOwner), 0u) << "the stack no longer sees the record";
    EXPECT_EQ(Rd(ThreadOf(Rd(record + kSockWorkerBlock1)) + kThreadSelectedConn), 0u);
    EXPECT_EQ(Rd16(record + kSockFlags),
              0x0100 | kSockFlagCreated | kSockFlagShut | kSockFlagClosePosted | kSockFlagClosed);
    EXPECT_EQ(List(kLiveHead), std::vector<u32>{});
    EXPECT_EQ(List(kClosedHead), std::vector<u32>{record});
    EXPECT_EQ(Rd(ThreadOf(Rd(record + kSockWorkerBlock1)) + kThreadState), 2u);
    EXPECT_EQ(Rd(ThreadOf(Rd(record + kSockWorkerBlock2)) + kThreadState), 2u);
    EXPECT_EQ(FreeCount(), 8u);
}

TEST_F(SockCloseTest, AClosedConnectionThatThePeerNeverAnswersIsGivenUpAfter39Units) {
    u32 result = 1, from = 0;
    onSegment = nullptr; // the peer has gone
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        record = MakeSocket(kSockKindStream, 1, 5, kConnected);
        Established(record, kPort, kPeerPort);
        from = now;
        result = Call(SockClose_routine.address, {record});
        Call(SysThreadJoin_routine.address, {ThreadOf(Rd(record + kSockWorkerBlock1))});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Sent(), std::vector<std::string>{"FIN+ACK on worker 1"});
    EXPECT_EQ(now - from, 39u);
    EXPECT_EQ(Rd8(record + kIcState), kIcClosed);
    EXPECT_EQ(List(kClosedHead), std::vector<u32>{record});
}

TEST_F(SockCloseTest, CloseRefusesOrIgnoresWhatIsNotALiveCreatedSocket) {
    std::vector<u32> results;
    u32 other = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        other = MakeSocket(kSockKindStream, 1, 5, kConnected);
        record = MakeSocket(kSockKindStream, 1, 5, 0);
        fentest::MemoryWatch watch = WatchMemory();
        for (u32 d : {0u, Err(-1), 0x02135000u, record}) results.push_back(Call(SockClose_routine.address, {d}));
        for (u32 d : {0u, Err(-1), 0x02135000u, record}) results.push_back(Call(SockIsReleased_routine.address, {d}));
        // Not a byte of the layer's state, its lists or its records.
        watch.ExpectChangesWithin({{kSettings, kTemplates}, {kHeap, kHeapEnd}}, {});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-28), Err(-28), 0, Err(-39), 1, 0, 1, 0}));
    EXPECT_EQ(List(kLiveHead), (std::vector<u32>{record, other}));
    EXPECT_EQ(FreeCount(), 4u) << "nothing posted";
    EXPECT_TRUE(segments.empty());
}

TEST_F(SockCloseTest, ShutdownSendsTheFinFromTheSendWorkerAndEndsTheStreamsTraffic) {
    std::vector<u32> results;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        record = MakeSocket(kSockKindStream, 0, 5, kSockFlagCreated);
        Established(record, kPort, kPeerPort);
        // A refusal (not connected, shut already, no such socket) stores nothing and posts nothing.
        const auto refused = [&](u32 socket) {
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(SockShutdown_routine.address, {socket}));
            watch.ExpectUnchanged();
        };
        refused(record);
        nds->ARM9Write16(record + kSockFlags, kConnected);
        results.push_back(Call(SockShutdown_routine.address, {record}));
        refused(record);
        results.push_back(Send(10));
        results.push_back(Call(SockClose_routine.address, {record}));
        nds->ARM9Write16(0x02135000 + kSockFlags, kConnected);
        refused(0x02135000);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-56), 0, Err(-56), Err(-56), 0, Err(-28)}));
    const std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], "FIN+ACK on worker 2");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "FIN+ACK on worker 1"), 0) << "one FIN only";
    EXPECT_EQ(Rd8(record + kIcState), kIcClosed);
}

TEST_F(SockCloseTest, ShutdownNeverCreatedOrWithoutASendWorkerOrAFreeMessage) {
    std::vector<u32> results;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        record = MakeSocket(kSockKindStream, 0, 5, kConnected);
        Established(record, kPort, kPeerPort);
        const u32 w2 = Rd(record + kSockWorkerBlock2), owner = Rd(w2 + kSw2Owner);
        ASSERT_NE(owner, 0u);
        const struct {
            const char* what;
            u32 flags, owner;
            bool noMessage, shut;
        } cases[] = {
            {"never created", kSockFlagOpening | kSockFlagConnected, owner, false, false},
            {"no send worker to close it: shut at once", kConnected, 0, false, true},
            {"no free message, and no waiting for one", kConnected, owner, true, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            nds->ARM9Write16(record + kSockFlags, c.flags);
            Wr(w2 + kSw2Owner, c.owner);
            const u32 count = FreeCount();
            if (c.noMessage) Wr(kFreeQueue + kMqCount, 0);
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(SockShutdown_routine.address, {record}));
            watch.ExpectChanges(c.shut ? std::vector<fentest::ChangedBytes>{fentest::At16(record + kSockFlags,
                                                                                          c.flags | kSockFlagShut)}
                                       : std::vector<fentest::ChangedBytes>{});
            Wr(kFreeQueue + kMqCount, count), Wr(w2 + kSw2Owner, owner);
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-39), 0, Err(-33)}));
    EXPECT_EQ(FreeCount(), 4u) << "nothing posted";
    EXPECT_TRUE(segments.empty());
}

TEST_F(SockCloseTest, ShutdownOfADatagramSocketRunsACommandThatDoesNothing) {
    u32 result = 1;
    u32 def = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        def = MakeSocket(kSockKindDefault, 1, 5, kSockFlagCreated);
        Wr(kLayerState + kSockLayerDefaultRecord, def);
        record = MakeSocket(kSockKindDatagram, 1, 5, kConnected);
        ASSERT_EQ(Rd(record + kSockWorkerBlock2), Rd(def + kSockWorkerBlock2));
        result = Call(SockShutdown_routine.address, {record});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Rd16(record + kSockFlags), kConnected | kSockFlagShut);
    EXPECT_EQ(Rd(def + kSockResult), 0u) << "the command ran for the worker's owner";
    EXPECT_TRUE(segments.empty());
    EXPECT_TRUE(frames.empty());
}

} // namespace
} // namespace sock_close_test
