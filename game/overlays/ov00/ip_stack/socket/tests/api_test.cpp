// The socket API: which template a type picks, network order into bind and
// connect (receive-from and send-to run on the real cores in the receive and
// send tests), the forwarders' unchanged registers, the name and flag
// queries, the descriptor test over the live list, and the SSL attach on a
// real worker thread.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_fixture.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/tests/fixture/game_test.h"

namespace sock_api_test {
namespace {
using namespace ov00;

constexpr u32 kStreamTemplate = 0x02100000, kDatagramTemplate = 0x02100020, kSock = 0x02101000, kAddr = 0x02102000,
              kIfAddress = 0x02104000, kIfFirst = 0x02104004, kIfState = 0x02104008, kLive = 0x02104010;
constexpr u32 kShutdownTarget = 0x02200300, kCloseTarget = 0x02200310, kCleanupTarget = 0x02200320;
constexpr u32 Err(s32 code) { return static_cast<u32>(code); }

class SockApiTest : public fentest::GameTest {
protected:
    std::vector<std::vector<u32>> calls;
    u32 coreResult = 0;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kSockStreamTemplatePool, kStreamTemplate);
        Plant32(kSockDatagramTemplatePool, kDatagramTemplate);
        Plant32(kSockBindCorePool, SockBindCore_routine.address);
        Plant32(kSockShutdownTargetPool, kShutdownTarget);
        Plant32(kSockCloseTargetPool, kCloseTarget);
        Plant32(kSockCleanupTargetPool, kCleanupTarget);
        Plant32(kSockIfAddressPool, kIfAddress);
        Plant32(kSockIfFirstPool, kIfFirst);
        Plant32(kSockIfStatePool, kIfState);
        Plant32(kSockIsInvalidLivePool, kLive);
        Fill(kIfAddress, 16, 0);
        Fill(kSock, 128, 0);
        // The socket cores (built apart): each records its arguments as its
        // row gives them and answers coreResult.
        auto record = [this](u32* r, int stackWords) {
            std::vector<u32> a{r[0], r[1], r[2], r[3]};
            for (int i = 0; i < stackWords; i++) a.push_back(fen::StackArg(i));
            calls.push_back(a);
            return coreResult;
        };
        // (kind template) -> descriptor or -49.
        Fake(SockRecordCreate_routine.address, [=](u32* r) { return record(r, 0); });
        // (sock, host-order port, host-order address).
        Fake(SockConnectCore_routine.address, [=](u32* r) { return record(r, 0); });
        for (u32 target : {kShutdownTarget, kCloseTarget, kCleanupTarget})
            Fake(target, [=](u32* r) { return record(r, 0); });
    }
    void PlantAddr(u32 at, std::vector<u8> bytes) { PlantBytes(at, bytes); }
};

TEST_F(SockApiTest, Type1IsAStreamSocketAndEveryOtherTypeADatagramSocket) {
    const struct {
        u32 domain, type, protocol, templ;
    } cases[] = {{2, 1, 0, kStreamTemplate},
                 {2, 2, 0, kDatagramTemplate},
                 {0, 0, 0, kDatagramTemplate},
                 {2, 3, 0, kDatagramTemplate}};
    coreResult = Err(-49);
    for (const auto& c : cases) {
        calls.clear(), fentest::callLog.calls.clear();
        EXPECT_EQ(CallChanging(SockSocket_routine, {c.domain, c.type, c.protocol}, {}), Err(-49));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][0], c.templ) << c.type;
        // (kind template), as a tail call: the creation returns to the caller itself.
        ExpectCallsTo(SockRecordCreate_routine, {{c.templ}});
        EXPECT_EQ(fentest::callLog.calls[0].lr, fentest::kTestReturn);
    }
}

TEST_F(SockApiTest, BindAndConnectPassHostOrderPortAndAddress) {
    PlantAddr(kAddr, {8, 2, 0x1F, 0x90, 192, 168, 0, 5}); // port 8080, 192.168.0.5
    // The real bind core on a created stream socket of the live list.
    Plant32(kLive, kSock);
    Plant32(kSock + kSockNext, 0);
    Put16(kSock + kSockFlags, kSockFlagCreated);
    Put16(kSock + kSockLocalPort, 0x5A5A);
    // 8080 in host order, the port alone.
    EXPECT_EQ(CallChanging(SockBind_routine, {kSock, kAddr, 8}, {fentest::At16(kSock + kSockLocalPort, 8080)}), 0u);
    Put16(kSock + kSockFlags, kSockFlagCreated | kSockFlagOpening);
    EXPECT_EQ(CallChanging(SockBind_routine, {kSock, kAddr, 8}, {}), Err(-7));
    coreResult = Err(-26);
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(SockConnect_routine, {kSock, kAddr, 8}, {}), Err(-26));
    ExpectCallsTo(SockConnectCore_routine, {{kSock, 8080, 0xC0A80005}}); // (sock, port, address)
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0][0], calls[0][1], calls[0][2]}), (std::vector<u32>{kSock, 8080, 0xC0A80005}));
}

TEST_F(SockApiTest, TheForwardersJumpWithEveryArgumentUnchanged) {
    const struct {
        const fen::Routine& forwarder;
        u32 target;
    } cases[] = {{SockShutdownForward_routine, kShutdownTarget},
                 {SockCloseForward_routine, kCloseTarget},
                 {SockCleanupForward_routine, kCleanupTarget}};
    coreResult = Err(-26);
    for (const auto& c : cases) {
        calls.clear(), fentest::callLog.calls.clear();
        EXPECT_EQ(CallChanging(c.forwarder, {kSock, 2, 3, 4}, {}), Err(-26));
        ExpectCallList({{c.target, {kSock, 2, 3, 4}}});
        EXPECT_EQ(calls, (std::vector<std::vector<u32>>{{kSock, 2, 3, 4}})) << std::hex << c.target;
    }
}

TEST_F(SockApiTest, APlainReceiveHandsTheCoreNoPortAndNoAddress) {
    // (socket, buffer, length, port out, address out, flags): no sender wanted, the
    // core's result handed back as it came.
    Fake(SockRecvCore_routine.address, [](u32* r) { r[0] = 0xFFFFFFFA; });
    for (u32 flags : {kSockCallNoWait, 2u}) {
        fentest::callLog.calls.clear();
        EXPECT_EQ(CallChanging(SockRecv_routine, {kSock, 0x02103000, 0x123, flags}, {}), 0xFFFFFFFAu);
        ExpectCallsTo(SockRecvCore_routine, {{kSock, 0x02103000, 0x123, 0, 0, flags}});
    }
}

TEST_F(SockApiTest, TheSocketNameCarriesThePortOnlyOnceTheInterfaceHasAnAddress) {
    Put16(kSock + kSockLocalPort, 0x0450); // port 1104
    Fill(kAddr, 12, 0xEE);                 // the eight bytes and not one past
    EXPECT_EQ(CallChanging(SockGetSockName_routine, {0, kAddr}, {}), Err(-39));
    EXPECT_EQ(CallChanging(SockGetSockName_routine, {kSock, kAddr}, {{kAddr, {8, 2, 0, 0, 0, 0, 0, 0}}}), 0u);
    EXPECT_EQ(CallChanging(SockGetHostId_routine, {}, {}), 0u);

    Plant32(kIfAddress, 0xC0A80105); // 192.168.1.5
    // The first address seen is kept once.
    EXPECT_EQ(CallChanging(SockGetSockName_routine, {kSock, kAddr},
                           {{kAddr, {8, 2, 0x04, 0x50, 192, 168, 1, 5}}, fentest::At32(kIfFirst, 0xC0A80105)}),
              0u);
    EXPECT_EQ(CallChanging(SockGetHostId_routine, {}, {}), 0x0501A8C0u);
}

TEST_F(SockApiTest, TheNonBlockingFlagReadsAndWritesAsBit2) {
    Put8(kSock + kSockBlocking, 1);
    const struct {
        u32 command, value, result, blocking;
    } steps[] = {{3, 0, 0, 1}, {4, 4, 0, 0}, {3, 0, 4, 0},          {7, 4, 0, 0},
                 {4, 0, 0, 1}, {3, 0, 0, 1}, {4, 0xFFFFFFFB, 0, 1}, {4, 0xFFFFFFFF, 0, 0}};
    PlantDistinct(kSock + kSockBlocking + 1, 3, 1);
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.command << " " << s.value);
        // Only the set command stores, the byte alone.
        std::vector<fentest::ChangedBytes> rows;
        if (s.command == 4) rows.push_back(fentest::At8(kSock + kSockBlocking, s.blocking));
        EXPECT_EQ(CallChanging(SockFcntl_routine, {kSock, s.command, s.value}, rows), s.result);
        EXPECT_EQ(Bytes(kSock + kSockBlocking, 1)[0], s.blocking);
    }
    EXPECT_EQ(CallChanging(SockFcntl_routine, {0, 3, 0}, {}), Err(-1));
}

TEST_F(SockApiTest, ADescriptorIsValidOnlyOnTheLiveList) {
    const u32 a = 0x02105000, b = 0x02105100, c = 0x02105200, closed = 0x02105300;
    Plant32(kLive, a);
    Plant32(a + kSockNext, b);
    Plant32(b + kSockNext, c);
    Plant32(c + kSockNext, 0);
    Plant32(closed + kSockNext, 0);
    const struct { u32 record, link; } finds[] = {{a, kLive}, {b, a + kSockNext}, {c, b + kSockNext}, {closed, 0}};
    for (const auto& x : finds) {
        EXPECT_EQ(CallChanging(SockListFindLink_routine, {kLive, x.record}, {}), x.link) << std::hex << x.record;
        EXPECT_EQ(CallChanging(SockIsInvalid_routine, {x.record}, {}), x.link == 0 ? 1u : 0u);
    }
    // Zero and negative descriptors (a record at 0x80000000 would be one) never reach the list:
    // its head left as poison, a walk of it loads from unmapped memory. 1 is searched.
    Plant32(c + kSockNext, 0x80000000);
    const u32 head = Peek32(kLive);
    const struct {
        u32 d;
        bool searched;
    } rows[] = {{0, false}, {Err(-5), false}, {0x80000000, false}, {1, true}};
    for (const auto& x : rows) {
        Plant32(kLive, x.searched ? head : fentest::PoisonWord(kLive));
        EXPECT_EQ(CallChanging(SockIsInvalid_routine, {x.d}, {}), 1u) << std::hex << x.d;
    }
    Plant32(kLive, head);
    Plant32(kLive, 0);
    EXPECT_EQ(CallChanging(SockListFindLink_routine, {kLive, a}, {}), 0u) << "an empty list";
}

// The attach runs on the socket's worker 1 with the real attach handler.
class SockEnableSslTest : public socktest::SockTest {
protected:
    static constexpr u32 kContext = 0x02130000;
    u32 record = 0;
    void SetUp() override {
        SockTest::SetUp();
        Wr(kSockAttachHandlerPool, SockSslAttachHandler_routine.address);
        Wr(kIpConnSetSslThreadInfoPool, basetest::kInfo);
    }
    // An attach's whole effect: `rows` in the record, and what the kernel
    // and the message queues leave of their own as the command runs on
    // worker 1 (their tests check them).
    u32 EnableChanging(u32 context, u32 expected, const std::vector<fentest::ChangedBytes>& rows) {
        const u32 w1 = Rd(record + kSockWorkerBlock1), w2 = Rd(record + kSockWorkerBlock2);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(SockEnableSsl_routine.address, {record, context});
        if (expected == 0)
            watch.ExpectChanges(watch.AsLeftWithin({{basetest::kSystem, basetest::kSystem + 0x100},
                                                    {basetest::kMainThread, basetest::kMainThread + 0x200},
                                                    {basetest::kIdleThread, basetest::kIdleThread + 0x100},
                                                    {w1, w1 + 0x600},
                                                    {w2, w2 + 0x600},
                                                    {kFreeQueue, kFreeQueue + kMqBytes},
                                                    {Rd(kPoolWord), Rd(kPoolWord) + 8 + 88}}) +
                                rows);
        else
            watch.ExpectChanges(rows);
        return result;
    }
    // A stream socket as its create command leaves it: created, its
    // connection selected on worker 1.
    void MakeStreamSocket() {
        PlantTemplate(kTemplates, {0, 1, 64, 0, 64, 0, 0, 64, 0, {1024, 5, 2}, {1024, 5, 2}});
        record = Call(SockRecordNew_routine.address, {kTemplates});
        nds->ARM9Write16(record + kSockFlags, kSockFlagCreated);
        Wr(Rd(record + kSockWorkerBlock1) + kSockWorkerConnection, record);
    }
};

TEST_F(SockEnableSslTest, OnlyACreatedStreamSocketNotYetOpeningTakesAContext) {
    Start([&] {
        MakePool(2);
        MakeStreamSocket();
        const struct {
            u32 kind, flags, result;
        } refusals[] = {{1, kSockFlagCreated, Err(-28)},
                        {2, kSockFlagCreated, Err(-28)},
                        {0, 0, Err(-39)},
                        {0, kSockFlagCreated | kSockFlagOpening, Err(-28)}};
        for (const auto& c : refusals) {
            nds->ARM9Write8(record + kSockKind, static_cast<u8>(c.kind));
            nds->ARM9Write16(record + kSockFlags, static_cast<u16>(c.flags));
            EXPECT_EQ(EnableChanging(kContext, c.result, {}), c.result) << c.kind << " " << c.flags;
        }
        nds->ARM9Write8(record + kSockKind, 0);
        nds->ARM9Write16(record + kSockFlags, kSockFlagCreated);

        EXPECT_EQ(
            EnableChanging(kContext, 0,
                           {fentest::At8(record + kSockKind, 4), fentest::At32(record + kIcSslSession, kContext),
                            fentest::At8(record + kIcSsl, 1), fentest::At32(record + kSockResult, 0)}),
            0u);
        EXPECT_EQ(FreeCount(), 2u);

        EXPECT_EQ(EnableChanging(0, 0,
                                 {fentest::At8(record + kSockKind, 0), fentest::At32(record + kIcSslSession, 0),
                                  fentest::At8(record + kIcSsl, 0), fentest::At32(record + kSockResult, 0)}),
                  0u)
            << "a null context detaches";

        // Off the live list (closed and released): not a socket any more.
        Wr(kLiveHead, 0);
        EXPECT_EQ(EnableChanging(kContext, Err(-28), {}), Err(-28));
    });
    EXPECT_TRUE(ended);
}

// A blocking take never comes back empty from the real queue: the empty
// answer is the callee's, so it is doubled here.
TEST_F(SockEnableSslTest, NoFreeMessageRefusesTheAttachUntouched) {
    Start([&] {
        MakePool(2);
        MakeStreamSocket();
        Returns(SockMsgNew_routine.address, 0);
        Spy(SockMsgCallWorker1_routine.address);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SockSslAttachPost_routine.address, {record, kContext}), Err(-33));
        watch.ExpectUnchanged();
        ExpectCallsTo(SockMsgNew_routine, {{SockSslAttachHandler_routine.address, record, 1}});
        ExpectCallsTo(SockMsgCallWorker1_routine, {});
    });
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace sock_api_test
