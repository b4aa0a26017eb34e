// Bind and the open command on real worker threads: a stream socket's bind
// only records the port; a datagram socket's bind opens it; the open runs on
// worker 1 under its mutex with the endpoints on the worker's connection and
// marks the socket connected or failed.
#include "game/overlays/ov00/socket/tests/sock_fixture.h"

namespace sock_connect_test {
namespace {
using namespace socktest;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }

class SockConnectTest : public SockTest {
protected:
    struct Seen {
        std::vector<u32> args;
        u32 connection, mutexHeld;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> endpoints, opens;
    u32 openResult = 0;
    u32 record = 0;

    void SetUp() override {
        SockTest::SetUp();
        // The IP stack (built apart): both act on the calling thread's current connection.
        Fake(IpConnSetEndpoints_routine.address, [this](u32* r) {
            endpoints.push_back({{r[0], r[1], r[2]}, Connection(), MutexHeld()});
        });
        Fake(IpConnOpen_routine.address, [this](u32*) {
            opens.push_back({{}, Connection(), MutexHeld()});
            return openResult;
        });
    }
    u32 Connection() { return Rd(CurrentThread() + kSockWorkerConnection - kSwThread); }
    u32 MutexHeld() { return Rd(Rd(record + kSockWorkerBlock1) + kSockWorkerMutex + 8) == CurrentThread(); }
    // A socket as its create command leaves it: created, the record the
    // current connection of worker 1's thread.
    void MakeSocket(u32 kind, u32 blocking) {
        PlantTemplate(kTemplates, {kind, blocking, 64, 0, 64, 0, 0, 64, 0, {1024, 5, 2}, {1024, 5, 2}});
        record = Call(SockRecordNew_routine.address, {kTemplates});
        nds->ARM9Write16(record + kSockFlags, kSockFlagCreated);
        Wr(Rd(record + kSockWorkerBlock1) + kSockWorkerConnection, record);
        Wr(Rd(record + kSockWorkerBlock1) + kSw1Consumed, 0x55);
    }
    u32 Flags() { return Rd16(record + kSockFlags); }
};

struct OpenCase {
    u32 blocking, openResult, result, flags;
};
class SockStreamOpenTest : public SockConnectTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(SockStreamOpenTest, AStreamBindRecordsThePortAndTheOpenConnectsOnWorker1) {
    const OpenCase& c = GetParam();
    openResult = c.openResult;
    Start([&] {
        MakePool(2);
        MakeSocket(kSockKindStream, c.blocking);
        EXPECT_EQ(Call(SockBindCore_routine.address, {record, 0}), 0u);
        EXPECT_EQ(Rd16(record + kSockLocalPort), 0u);
        EXPECT_TRUE(endpoints.empty()) << "a stream bind posts nothing";
        nds->ARM9Write16(record + kSockRemotePort, 80);
        Wr(record + kSockRemoteAddr, 0xC0A80001);
        EXPECT_EQ(Call(SockOpenPost_routine.address, {record}), c.result);
        EXPECT_EQ(Call(SockBindCore_routine.address, {record, 99}), Err(-7)) << "already opening";
        EXPECT_EQ(Rd16(record + kSockLocalPort), 0u);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(endpoints, (std::vector<Seen>{{{0, 80, 0xC0A80001}, record, 1}}));
    EXPECT_EQ(opens, (std::vector<Seen>{{{}, record, 1}}));
    EXPECT_EQ(Flags(), c.flags);
    EXPECT_EQ(Rd(record + kSockResult), c.openResult ? Err(-76) : 0u);
    EXPECT_EQ(Rd(Rd(record + kSockWorkerBlock1) + kSw1Consumed), 0u);
    EXPECT_EQ(Rd(Rd(record + kSockWorkerBlock1) + kSockWorkerMutex + 8), 0u) << "mutex released";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SockStreamOpenTest,
    testing::Values(OpenCase{1, 0, 0, kSockFlagCreated | kSockFlagOpening | kSockFlagConnected},
                    OpenCase{1, 1, Err(-76), kSockFlagCreated | kSockFlagOpening | kSockFlagOpenFailed},
                    // non-blocking: the post's result, the outcome in the flags
                    OpenCase{0, 0, 0, kSockFlagCreated | kSockFlagOpening | kSockFlagConnected},
                    OpenCase{0, 5, 0, kSockFlagCreated | kSockFlagOpening | kSockFlagOpenFailed}));

TEST_F(SockConnectTest, ADatagramBindOpensWithoutAConnectionAttempt) {
    u32 first = 1, second = 1;
    Start([&] {
        MakePool(2);
        MakeSocket(kSockKindDatagram, 1);
        first = Call(SockBindCore_routine.address, {record, 5000});
        second = Call(SockBindCore_routine.address, {record, 5001});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, Err(-7));
    EXPECT_EQ(Rd16(record + kSockLocalPort), 5000u);
    EXPECT_EQ(endpoints, (std::vector<Seen>{{{5000, 0, 0}, record, 1}}));
    EXPECT_TRUE(opens.empty());
    EXPECT_EQ(Flags(), kSockFlagCreated | kSockFlagOpening | kSockFlagConnected);
}

TEST_F(SockConnectTest, BindRefusesWhatIsNotACreatedLiveSocket) {
    Start([&] {
        MakePool(2);
        MakeSocket(kSockKindDatagram, 1);
        nds->ARM9Write16(record + kSockFlags, 0);
        EXPECT_EQ(Call(SockBindCore_routine.address, {record, 7}), Err(-39));
        Wr(kLiveHead, 0);
        nds->ARM9Write16(record + kSockFlags, kSockFlagCreated);
        EXPECT_EQ(Call(SockBindCore_routine.address, {record, 7}), Err(-28));
        EXPECT_EQ(Call(SockBindCore_routine.address, {0, 7}), Err(-28));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(Rd16(record + kSockLocalPort), 0u);
    EXPECT_TRUE(endpoints.empty());
}

} // namespace
} // namespace sock_connect_test
