// The extension block's operations on a peer: connecting for a named service
// with the address text of the real formatting chain, the connection and
// pending records that follow, name-prefixed sends checked byte for byte, and
// the status and send-space queries. The peer manager's connect and send calls
// stand in with their contracts.
#include <gtest/gtest.h>

#include "game/overlays/ov00/upext/tests/upext_fixture.h"

namespace ov0_upext_connect_test {
namespace {
using namespace upext_test;

class ExtConnectTest : public ExtBlockTest {
protected:
    static constexpr u32 kPeer = 0x04030201, kPort = 5000, kFormats = 0x02125000, kNtop = 0x02125100,
                         kFormatter = 0x021B0100, kDottedFormatter = 0x021B0110, kPayload = 0x02126000;
    u32 openResult = 0;
    std::vector<u32> openHooks;
    std::string openText;
    std::vector<u8> sent; // the bytes the manager's send call was handed
    u32 sendResult = 0;

    void SetUp() override {
        ExtBlockTest::SetUp();
        // The address text through SvcqAddrPortText, the socket layer's dotted
        // form and the system library's formatters over a model of the C
        // library's formatter that knows %s and %u.
        const char* formats[] = {"%s:%u", "%s", ":%u"};
        for (u32 i = 0; i < 3; i++) {
            PlantString(kFormats + 16 * i, formats[i]);
            Plant32(0x02310C98 + 4 * i, kFormats + 16 * i);
        }
        Plant32(kSockNtopBufferPool, kNtop);
        Plant32(0x02079118, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            const std::string format = String(r[2]);
            std::string out;
            u32 list = r[3];
            for (size_t i = 0; i < format.size(); i++) {
                if (format[i] != '%' || i + 1 == format.size()) {
                    out.push_back(format[i]);
                    continue;
                }
                const u32 v = Peek32(list);
                list += 4;
                out += format[++i] == 's' ? String(v) : std::to_string(v);
            }
            PlantString(r[0], out);
        });
        Plant32(0x0207914C, kDottedFormatter);
        Fake(kDottedFormatter, [this](u32* r) {
            std::string out;
            for (u32 i = 0; i < 4; i++) out += (i ? "." : "") + std::to_string(Peek32(r[3] + 4 * i));
            PlantString(r[0], out);
        });
        // SvcrConnectOpen (manager, entry word, address text, payload; length,
        // time limit, hook table, wait flag): 0 with the new entry stored, or
        // a code with the word not written.
        Fake(SvcrConnectOpen_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kManager);
            openText = String(r[2]);
            openHooks.clear();
            for (u32 i = 0; i < 4; i++) openHooks.push_back(Peek32(fen::StackArg(2) + 4 * i));
            if (openResult == 0) Plant32(r[1], Entry(0, kPeer, kPort, kUpPeerStateHelloSent));
            return openResult;
        });
        // SvcrUpperEntryStep (entry, data, length, flag): 0 when taken.
        Fake(SvcrUpperEntryStep_routine.address, [this](u32* r) {
            sent = Bytes(r[1], r[2]);
            return sendResult;
        });
    }
    u32 Connect(u32 address, u32 port, u32 name, u32 limit = 3000) {
        return Call(DocExtConnect_routine, {address, port, name, limit}).r0;
    }
};

TEST_F(ExtConnectTest, NotStartedOperationsMakeNothing) {
    const u32 name = Text(0, "svc");
    constexpr u32 kStatus = 0x02125800;
    Plant32(kStatus, 0xAAAA);
    EXPECT_EQ(Connect(kPeer, kPort, name), kDocExtNotStarted);
    EXPECT_EQ(Call(DocExtSend_routine, {kPeer, kPort, name, kPayload}, {4, 1}).r0, kDocExtNotStarted);
    EXPECT_EQ(Call(DocExtLookupEntry_routine, {kPeer, kPort, kStatus}).r0, kDocExtLookupNotStarted);
    EXPECT_EQ(Peek32(kStatus), kUpPeerStatusGone);
    EXPECT_EQ(Call(DocExtSendSpace_routine, {kPeer, kPort}).r0, 0u);
    EXPECT_TRUE(CallsTo(SvcrConnectOpen_routine.address).empty());
    EXPECT_TRUE(CallsTo(SvcrUpperEntryStep_routine.address).empty());
}

TEST_F(ExtConnectTest, ANewPeerIsOpenedForTheNamedService) {
    Start();
    Register(0, "first");
    Register(1, "opener");
    const u32 name = Text(5, "opener");
    EXPECT_EQ(Connect(kPeer, kPort, name, 3000), kDocExtOk);
    ASSERT_EQ(CallsTo(SvcrConnectOpen_routine.address).size(), 1u);
    const fentest::Call c = CallsTo(SvcrConnectOpen_routine.address)[0];
    EXPECT_EQ(openText, "1.2.3.4:5000");
    EXPECT_EQ(c.r3, name) << "the request is the service name";
    EXPECT_EQ((std::vector<u32>{c.stack[0], c.stack[1]}), (std::vector<u32>{16, 3000}));
    EXPECT_EQ(openHooks, (std::vector<u32>{DocExtOnResult_routine.address, DocExtOnData_routine.address,
                                           DocExtOnClosed_routine.address, DocExtOnRoundTrip_routine.address}));
    const Conn peer{kPeer, kPort, kEntries};
    EXPECT_EQ(Records(Conns()), std::vector<Conn>{peer});
    EXPECT_EQ(Records(Peek32(Service(1) + kDesPending)), std::vector<Conn>{peer});
    EXPECT_EQ(Count(Peek32(Service(0) + kDesPending)), 0u);
    EXPECT_EQ(Peek32(kContext + kDocExtUnclaimed), 0u);
}

TEST_F(ExtConnectTest, AConnectForAnUnregisteredNameIsCountedAsUnclaimed) {
    Start();
    Register(0, "svc");
    EXPECT_EQ(Connect(kPeer, kPort, Text(5, "other")), kDocExtOk);
    EXPECT_EQ(Count(Conns()), 1u);
    EXPECT_EQ(Count(Peek32(Service(0) + kDesPending)), 0u);
    EXPECT_EQ(Peek32(kContext + kDocExtUnclaimed), 1u);
}

TEST_F(ExtConnectTest, MissingPeerHalvesAreRefused) {
    Start();
    const u32 name = Text(5, "svc");
    EXPECT_EQ(Connect(0, kPort, name), kDocExtMissing);
    EXPECT_EQ(Connect(kPeer, 0, name), kDocExtMissing);
    EXPECT_TRUE(CallsTo(SvcrConnectOpen_routine.address).empty());
    EXPECT_EQ(Count(Conns()), 0u);
}

TEST_F(ExtConnectTest, AKnownPeerIsNotOpenedAgain) {
    Start();
    Register(0, "svc");
    const u32 name = Text(5, "svc");
    struct Case {
        u32 state, result, pendingCopies;
    } cases[] = {{kUpPeerStateConnected, kDocExtAlreadyConnected, 0},
                 {kUpPeerStateHelloSent, kDocExtOk, 2}, // connecting: one more copy a call
                 {kUpPeerStateRequested, kDocExtOk, 2},
                 {kUpPeerStateRefused, kDocExtOk, 0},
                 {7, kDocExtOk, 0}};
    const u32 pending = Peek32(Service(0) + kDesPending);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const u32 e = Entry(1, kPeer, kPort, c.state);
        AddRecord(Conns(), {kPeer, kPort, e});
        EXPECT_EQ(Connect(kPeer, kPort, name), c.result);
        EXPECT_EQ(Connect(kPeer, kPort, name), c.result);
        EXPECT_EQ(Records(pending), std::vector<Conn>(c.pendingCopies, Conn{kPeer, kPort, e}));
        EXPECT_EQ(Count(Conns()), 1u);
        Call(ULibArrayRemoveAt_routine, {Conns(), 0});
        while (Count(pending) > 0) Call(ULibArrayRemoveAt_routine, {pending, 0});
    }
    EXPECT_TRUE(CallsTo(SvcrConnectOpen_routine.address).empty());
}

// The answer to a connection comes back through the block's own hooks: the
// service that opened it hears the result once, and a refusal forgets the peer.
TEST_F(ExtConnectTest, TheResultOfAConnectReachesTheServiceThatOpenedIt) {
    Start();
    Register(0, "first");
    Register(1, "opener");
    const u32 name = Text(5, "opener");
    EXPECT_EQ(Connect(kPeer, kPort, name), kDocExtOk);
    EXPECT_EQ(Connect(kPeer, kPort, name), kDocExtOk) << "still connecting: a second pending copy";
    const u32 pending = Peek32(Service(1) + kDesPending);
    ASSERT_EQ(Count(pending), 2u);
    Call(DocExtOnResult_routine, {kEntries, 2, 0, 0});
    ASSERT_EQ(CallsTo(ServiceHandler(1, kSlotResult)).size(), 1u);
    const fentest::Call h = CallsTo(ServiceHandler(1, kSlotResult))[0];
    EXPECT_EQ((std::vector<u32>{h.r0, h.r1, h.r2, h.r3, h.stack[0]}),
              (std::vector<u32>{kPeer, kPort, 2, 1, ServiceUser(1)}));
    EXPECT_EQ(Count(pending), 1u);
    EXPECT_EQ(Count(Conns()), 0u);
    EXPECT_TRUE(CallsTo(ServiceHandler(0, kSlotResult)).empty());
    constexpr u32 kStatus = 0x02125800;
    EXPECT_EQ(Call(DocExtLookupEntry_routine, {kPeer, kPort, kStatus}).r0, kDocExtOk);
    EXPECT_EQ(Peek32(kStatus), kUpPeerStatusGone);
}

// A connect call that fails writes no entry: the block keeps no record of the
// peer (it would hold whatever the stack held) and counts nothing.
TEST_F(ExtConnectTest, AFailedConnectLeavesNoRecord) {
    Start();
    Register(0, "svc");
    openResult = 4;
    EXPECT_EQ(Connect(kPeer, kPort, Text(5, "svc")), kDocExtOk);
    EXPECT_EQ(Count(Conns()), 0u);
    EXPECT_EQ(Count(Peek32(Service(0) + kDesPending)), 0u);
    EXPECT_EQ(Peek32(kContext + kDocExtUnclaimed), 0u);
    constexpr u32 kStatus = 0x02125800;
    EXPECT_EQ(Call(DocExtLookupEntry_routine, {kPeer, kPort, kStatus}).r0, kDocExtOk);
    EXPECT_EQ(Peek32(kStatus), kUpPeerStatusGone);
}

TEST_F(ExtConnectTest, SendPutsTheServiceNameBeforeThePayload) {
    Start();
    const u32 e = Entry(1, kPeer, kPort, kUpPeerStateConnected);
    Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, 0x100);
    AddRecord(Conns(), {kPeer, kPort, e});
    const std::vector<u8> payload = {'h', 'e', 'l', 'l', 'o', 0, 0xFF};
    PlantBytes(kPayload, payload);
    const u32 name = Text(5, "svc");
    Put8(name + 12, 0x5A); // all 16 bytes travel, not only the text
    const size_t blocks = live.size();
    EXPECT_EQ(Call(DocExtSend_routine, {kPeer, kPort, name, kPayload}, {7, 1}).r0, kDocExtOk);
    ASSERT_EQ(CallsTo(SvcrUpperEntryStep_routine.address).size(), 1u);
    const fentest::Call c = CallsTo(SvcrUpperEntryStep_routine.address)[0];
    EXPECT_EQ(c.r0, e);
    EXPECT_EQ(c.r3, 1u);
    std::vector<u8> expected = Bytes(name, 16);
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(live.size(), blocks) << "the message block is freed after the send";

    // An empty name: the payload alone; a refused send is 8.
    sendResult = 8;
    EXPECT_EQ(Call(DocExtSend_routine, {kPeer, kPort, Text(6, ""), kPayload}, {7, 0}).r0, kDocExtNotTaken);
    EXPECT_EQ(sent, payload);
    EXPECT_EQ(live.size(), blocks);
}

TEST_F(ExtConnectTest, SendChecksTheSendBufferOnlyForDelivery) {
    Start();
    const u32 e = Entry(1, kPeer, kPort, kUpPeerStateConnected);
    Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, 40);
    AddRecord(Conns(), {kPeer, kPort, e});
    const u32 name = Text(5, "svc");
    struct Case {
        u32 payload, flag, result;
    } cases[] = {{24, 1, kDocExtOk}, {25, 1, kDocExtTooLarge}, {25, 0, kDocExtOk}, {200, 0, kDocExtOk}};
    for (const Case& c : cases) {
        const size_t before = CallsTo(SvcrUpperEntryStep_routine.address).size();
        EXPECT_EQ(Call(DocExtSend_routine, {kPeer, kPort, name, kPayload}, {c.payload, c.flag}).r0, c.result)
            << c.payload << " bytes, flag " << c.flag;
        EXPECT_EQ(CallsTo(SvcrUpperEntryStep_routine.address).size() - before, c.result == kDocExtOk ? 1u : 0u);
    }
    EXPECT_EQ(Call(DocExtSend_routine, {kPeer, kPort + 1, name, kPayload}, {4, 1}).r0, kDocExtNoConnection);
}

// Without a block for the message the send reports out of memory instead of
// copying the message to address 0.
TEST_F(ExtConnectTest, SendWithoutMemoryFails) {
    Start();
    const u32 e = Entry(1, kPeer, kPort, kUpPeerStateConnected);
    Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, 0x100);
    AddRecord(Conns(), {kPeer, kPort, e});
    failAt = allocations + 1;
    EXPECT_EQ(Call(DocExtSend_routine, {kPeer, kPort, Text(5, "svc"), kPayload}, {8, 1}).r0, kDocExtNoMemory);
    EXPECT_TRUE(CallsTo(SvcrUpperEntryStep_routine.address).empty());
}

TEST_F(ExtConnectTest, StatusAndSendSpaceOfAConnection) {
    Start();
    const u32 e = Entry(1, kPeer, kPort, kUpPeerStateRefused);
    Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, 0x400);
    Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0x130);
    AddRecord(Conns(), {kPeer, kPort, e});
    constexpr u32 kStatus = 0x02125800;
    EXPECT_EQ(Call(DocExtLookupEntry_routine, {kPeer, kPort, kStatus}).r0, kDocExtOk);
    EXPECT_EQ(Peek32(kStatus), kUpPeerStatusRefused);
    EXPECT_EQ(Call(DocExtLookupEntry_routine, {kPeer + 1, kPort, kStatus}).r0, kDocExtOk);
    EXPECT_EQ(Peek32(kStatus), kUpPeerStatusGone);
    EXPECT_EQ(Call(DocExtSendSpace_routine, {kPeer, kPort}).r0, 0x2D0u);
    EXPECT_EQ(Call(DocExtSendSpace_routine, {kPeer, kPort + 1}).r0, 0u);
}

} // namespace
} // namespace ov0_upext_connect_test
