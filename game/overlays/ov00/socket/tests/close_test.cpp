// Close and shutdown on real worker threads: a stream's queued sends are
// written before its connection closes, the workers end and the record moves
// from the live to the closed list; repeated and refused closes; shutdown
// closes a stream's connection on its send worker and does nothing for a
// datagram socket.
#include "game/overlays/ov00/socket/tests/sock_fixture.h"

namespace sock_close_test {
namespace {
using namespace socktest;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr u32 kData = 0x02130000, kSegments = 0x02131000;
constexpr u32 kConnected = kSockFlagCreated | kSockFlagOpening | kSockFlagConnected;

class SockCloseTest : public SockTest {
protected:
    std::vector<std::string> events; // the IP stack's calls, with the thread's worker
    u32 record = 0;

    void SetUp() override {
        SockTest::SetUp();
        Wr(kIpConnSetSslThreadInfoPool, kInfo);
        Wr(kSockSegmentRecordPool, kSegments);
        Wr(kSegments + kSockDefaultSegment, 1460);
        Wr(kSockCloseHandlerPool, SockCloseHandler_routine.address);
        Wr(kSockShutdownHandlerPool, SockShutdownHandler_routine.address);
        // The IP stack (built apart), each on the calling thread's current connection.
        auto log = [this](const char* what) {
            events.push_back(std::string(what) + (Connection() == record ? "" : " elsewhere") + " on " + Who());
        };
        Fake(IpConnWrite_routine.address, [=](u32* r) {
            log("write");
            return r[1];
        });
        Fake(IpConnClose_routine.address, [=](u32*) { log("close"); });
        Fake(IpConnWaitIdle_routine.address, [=](u32*) { log("idle"); });
        Fake(IpConnClearHead_routine.address, [=](u32*) { log("clear"); });
        Fake(IpConnDeselect_routine.address, [=](u32*) {
            log("deselect");
            Wr(CurrentThread() + kThreadSelectedConn, 0);
        });
    }
    u32 Connection() { return Rd(CurrentThread() + kThreadSelectedConn); }
    std::string Who() {
        if (CurrentThread() == ThreadOf(Rd(record + kSockWorkerBlock1))) return "worker 1";
        if (CurrentThread() == ThreadOf(Rd(record + kSockWorkerBlock2))) return "worker 2";
        return "caller";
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
        nds->ARM9Write16(s + kSockFlags, static_cast<u16>(flags));
        Wr(Rd(s + kSockWorkerBlock1) + kSockWorkerConnection, s);
        if (Rd(Rd(s + kSockWorkerBlock2) + kSw2Owner) == s) Wr(Rd(s + kSockWorkerBlock2) + kSockWorkerConnection, s);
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

TEST_F(SockCloseTest, QueuedSendsAreWrittenBeforeTheStreamClosesAndTheRecordMovesToTheClosedList) {
    std::vector<u32> results;
    Start([&] {
        MakePool(8);
        record = MakeSocket(kSockKindStream, 1, 20, kConnected); // the workers wait while this thread runs
        results.push_back(Send(100));
        results.push_back(Send(100));
        results.push_back(Call(SockClose_routine.address, {record}));
        results.push_back(Call(SockClose_routine.address, {record}));
        EXPECT_TRUE(events.empty()) << "the close runs later, on the workers";
        Call(SysThreadJoin_routine.address, {ThreadOf(Rd(record + kSockWorkerBlock1))});
        results.push_back(Call(SockClose_routine.address, {record}));
        results.push_back(Call(SockIsReleased_routine.address, {record}));
        results.push_back(Call(SockIsInvalid_routine.address, {record}));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{100, 100, 0, Err(-26), Err(-26), 0, 1}));
    EXPECT_EQ(events, (std::vector<std::string>{"write on worker 2", "write on worker 2", "close on worker 1",
                                                "idle on worker 1", "clear on worker 1", "deselect on worker 1"}));
    EXPECT_EQ(Rd16(record + kSockFlags), kSockFlagCreated | kSockFlagShut | kSockFlagClosePosted | kSockFlagClosed);
    EXPECT_EQ(List(kLiveHead), std::vector<u32>{});
    EXPECT_EQ(List(kClosedHead), std::vector<u32>{record});
    EXPECT_EQ(Rd(ThreadOf(Rd(record + kSockWorkerBlock1)) + kThreadState), 2u);
    EXPECT_EQ(Rd(ThreadOf(Rd(record + kSockWorkerBlock2)) + kThreadState), 2u);
    EXPECT_EQ(FreeCount(), 8u);
}

TEST_F(SockCloseTest, CloseRefusesOrIgnoresWhatIsNotALiveCreatedSocket) {
    std::vector<u32> results;
    u32 other = 0;
    Start([&] {
        MakePool(4);
        other = MakeSocket(kSockKindStream, 1, 5, kConnected);
        record = MakeSocket(kSockKindStream, 1, 5, 0);
        for (u32 d : {0u, Err(-1), 0x02135000u, record}) results.push_back(Call(SockClose_routine.address, {d}));
        for (u32 d : {0u, Err(-1), 0x02135000u, record}) results.push_back(Call(SockIsReleased_routine.address, {d}));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-28), Err(-28), 0, Err(-39), 1, 0, 1, 0}));
    EXPECT_EQ(List(kLiveHead), (std::vector<u32>{record, other}));
    EXPECT_EQ(FreeCount(), 4u) << "nothing posted";
    EXPECT_TRUE(events.empty());
}

TEST_F(SockCloseTest, ShutdownClosesAStreamsConnectionOnItsSendWorkerAndEndsItsTraffic) {
    std::vector<u32> results;
    Start([&] {
        MakePool(4);
        record = MakeSocket(kSockKindStream, 0, 5, kSockFlagCreated);
        results.push_back(Call(SockShutdown_routine.address, {record}));
        nds->ARM9Write16(record + kSockFlags, kConnected);
        results.push_back(Call(SockShutdown_routine.address, {record}));
        results.push_back(Call(SockShutdown_routine.address, {record}));
        results.push_back(Send(10));
        results.push_back(Call(SockClose_routine.address, {record}));
        nds->ARM9Write16(0x02135000 + kSockFlags, kConnected);
        results.push_back(Call(SockShutdown_routine.address, {0x02135000}));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-56), 0, Err(-56), Err(-56), 0, Err(-28)}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "close on worker 2");
}

TEST_F(SockCloseTest, ShutdownOfADatagramSocketRunsACommandThatDoesNothing) {
    u32 result = 1;
    u32 def = 0;
    Start([&] {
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
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace sock_close_test
