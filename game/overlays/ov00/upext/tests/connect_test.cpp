// The extension block's operations on a peer: connecting for a named service
// with the address text of the real formatting chain, the connection and
// pending records that follow, name-prefixed sends checked byte for byte, and
// the status and send-space queries. Connecting runs the session layer's real
// connect call on a started peer manager; the send step stands in with its
// contract.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/peermgr/tests/peer_link_fixture.h"
#include "game/overlays/ov00/upext/tests/upext_fixture.h"

namespace ov0_upext_connect_test {
namespace {
using namespace upext_test;

class ExtConnectTest : public ExtBlockTest {
protected:
    static constexpr u32 kPeer = 0x04030201, kPort = 5000, kPayload = 0x02126000;
    std::vector<u8> sent; // the bytes the manager's send call was handed
    u32 sendResult = 0;

    void SetUp() override {
        ExtBlockTest::SetUp();
        // SvcrUpperEntryStep (entry, data, length, flag): 0 when taken.
        Fake(SvcrUpperEntryStep_routine.address, [this](u32* r) {
            sent = Bytes(r[1], r[2]);
            return sendResult;
        });
    }
};

TEST_F(ExtConnectTest, NotStartedOperationsMakeNothing) {
    const u32 name = Text(0, "svc");
    constexpr u32 kStatus = 0x02125800;
    Plant32(kStatus, 0xAAAA);
    EXPECT_EQ(Call(DocExtSend_routine, {kPeer, kPort, name, kPayload}, {4, 1}).r0, kDocExtNotStarted);
    EXPECT_EQ(Call(DocExtLookupEntry_routine, {kPeer, kPort, kStatus}).r0, kDocExtLookupNotStarted);
    EXPECT_EQ(Peek32(kStatus), kUpPeerStatusGone);
    EXPECT_EQ(Call(DocExtSendSpace_routine, {kPeer, kPort}).r0, 0u);
    EXPECT_TRUE(CallsTo(SvcrUpperEntryStep_routine.address).empty());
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

// The block over a started peer manager: the connect call, the entry creation
// and the hello are the real ones; the address resolution (not translated)
// stands in with its contract.
class ExtConnectOnManagerTest : public peerlink_test::PeerLinkTest {
protected:
    static constexpr u32 kContext = 0x02120000, kTexts = 0x02121000, kFormats = 0x02125000, kNtop = 0x02125100,
                         kFormatter = 0x02308100, kDottedFormatter = 0x02308110, kServiceHandlers = 0x02309000;
    static constexpr u32 kResultSlot = 16;  // the result handler, after the failure one
    std::vector<std::string> resolvedTexts; // the texts the resolution was handed
    u32 resolves = 1;

    void SetUp() override {
        PeerLinkTest::SetUp();
        DoubleSocketApi();
        Fill(kContext, 64, 0);
        Returns(DocExtContextGet_routine.address, kContext);
        // Both compares: 0 when the 16 bytes at +0, or at +16, are equal.
        Fake(DocExtCompareName_routine.address, [this](u32* r) { return Differ16(r[0], r[1]) ? 1u : 0u; });
        Fake(DocExtCompareTag_routine.address,
             [this](u32* r) { return Differ16(r[0] + kDesTag, r[1] + kDesTag) ? 1u : 0u; });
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
        // (text, address word, port halfword): nonzero when both were resolved.
        Fake(UpPeerResolveServer_routine.address, [this](u32* r) {
            resolvedTexts.push_back(String(r[0]));
            Plant32(r[1], kPeerAddress);
            Put16(r[2], kPeerPort);
            return resolves;
        });
        // Started as the block's start leaves it, over the fixture's manager.
        const u32 conns = Call(ULibArrayCreate_routine, {kDocExtConnRecordBytes, 1, 0}).r0;
        const u32 services =
            Call(ULibArrayCreate_routine, {kDocExtServiceBytes, 1, DocExtServiceRelease_routine.address}).r0;
        ASSERT_NE(conns, 0u);
        ASSERT_NE(services, 0u);
        Plant32(kContext + kDocExtManager, kManager);
        Plant32(kContext + kDocExtConns, conns);
        Plant32(kContext + kDocExtServices, services);
        Plant32(kContext + kDocExtStarted, 1);
    }
    bool Differ16(u32 a, u32 b) {
        for (u32 i = 0; i < kDocExtNameBytes; i++) {
            if (Peek8(a + i) != Peek8(b + i)) return true;
        }
        return false;
    }
    u32 Conns() { return Peek32(kContext + kDocExtConns); }
    u32 Service(u32 i) { return Peek32(Peek32(kContext + kDocExtServices) + kUlaData) + i * kDocExtServiceBytes; }
    u32 Text(u32 slot, const std::string& s) {
        const u32 a = kTexts + 32 * slot;
        Fill(a, 32, 0);
        PlantString(a, s);
        return a;
    }
    static u32 Handler(u32 n, u32 slot) { return kServiceHandlers + 0x100 * n + slot; }
    // Service n by the real registration, name = tag, recording handlers, user word n.
    void Register(u32 n, const std::string& name) {
        const u32 text = Text(n, name);
        for (u32 slot = 0; slot < 80; slot += 16) Spy(Handler(n, slot));
        ASSERT_EQ(Call(DocExtRegister_routine, {text, text, Handler(n, 0), Handler(n, kResultSlot)},
                       {Handler(n, 32), Handler(n, 48), Handler(n, 64), 0x5E000000 + n})
                      .r0,
                  kDocExtOk);
    }
    struct Conn {
        u32 address, port, entry;
        bool operator==(const Conn&) const = default;
    };
    std::vector<Conn> Records(u32 array) {
        std::vector<Conn> out;
        const u32 data = Peek32(array + kUlaData);
        for (u32 i = 0; i < Count(array); i++) {
            const u32 e = data + i * kDocExtConnRecordBytes;
            out.push_back({Peek32(e + kDecAddress), Peek16(e + kDecPort), Peek32(e + kDecEntry)});
        }
        return out;
    }
    u32 Connect(u32 name, u32 limit = 3000, u32 address = kPeerAddress, u32 port = kPeerPort) {
        return Call(DocExtConnect_routine, {address, port, name, limit}).r0;
    }
    void AddRecord(u32 array, Conn c) {
        const u32 rec = kTexts + 0x800;
        Plant32(rec + kDecAddress, c.address);
        Put16(rec + kDecPort, c.port);
        Put16(rec + kDecPort + 2, 0);
        Plant32(rec + kDecEntry, c.entry);
        Call(ULibArrayAppend_routine, {array, rec});
    }
    u32 Status() {
        constexpr u32 kStatus = 0x02125800;
        Plant32(kStatus, 0xAAAA);
        EXPECT_EQ(Call(DocExtLookupEntry_routine, {kPeerAddress, kPeerPort, kStatus}).r0, kDocExtOk);
        return Peek32(kStatus);
    }
};

TEST_F(ExtConnectOnManagerTest, ANewPeerIsOpenedForTheNamedServiceAndGreeted) {
    now = 700;
    Register(0, "first");
    Register(1, "opener");
    const u32 name = Text(5, "opener");
    EXPECT_EQ(Connect(name, 3000), kDocExtOk);
    EXPECT_EQ(resolvedTexts, std::vector<std::string>{"192.168.1.10:4660"});

    const u32 e = Lookup(kPeerAddress, kPeerPort);
    ASSERT_NE(e, 0u) << "the manager holds the new entry";
    EXPECT_EQ(State(e), kUpPeerStateHelloSent);
    EXPECT_EQ(Peek32(e + kUpPeerEntryOpenedByUs), 1u);
    EXPECT_EQ(Peek32(e + kUpPeerEntryConnectLimit), 3000u);
    EXPECT_EQ(Peek32(e + kUpPeerEntryPayloadLength), kDocExtNameBytes);
    EXPECT_EQ(Bytes(Peek32(e + kUpPeerEntryPayload), kDocExtNameBytes), Bytes(name, kDocExtNameBytes));
    const std::vector<u32> hooks = {DocExtOnResult_routine.address, DocExtOnData_routine.address,
                                    DocExtOnClosed_routine.address, DocExtOnRoundTrip_routine.address};
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(Peek32(e + kUpPeerEntryHooks + 4 * i), hooks[i]) << "hook " << i;
    }

    // The hello: tag, kind 1, sequence and acknowledgement 0, the seed drawn from the clock.
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].to, (std::vector<u8>{8, 2, 0x12, 0x34, 0xC0, 0xA8, 0x01, 0x0A}));
    std::vector<u8> hello = {peerlink_test::kTag0, peerlink_test::kTag1, 1, 0, 0, 0, 0};
    for (u8 c : peerlink_test::ModelSeed(700)) hello.push_back(c);
    EXPECT_EQ(wire[0].bytes, hello);

    const Conn peer{kPeerAddress, kPeerPort, e};
    EXPECT_EQ(Records(Conns()), std::vector<Conn>{peer});
    EXPECT_EQ(Records(Peek32(Service(1) + kDesPending)), std::vector<Conn>{peer});
    EXPECT_EQ(Count(Peek32(Service(0) + kDesPending)), 0u);
    EXPECT_EQ(Peek32(kContext + kDocExtUnclaimed), 0u);
    EXPECT_EQ(Status(), kUpPeerStatusConnecting);

    // Still connecting: no second entry or hello, one more pending copy.
    EXPECT_EQ(Connect(name), kDocExtOk);
    EXPECT_EQ(wire.size(), 1u);
    EXPECT_EQ(resolvedTexts.size(), 1u);
    EXPECT_EQ(Records(Peek32(Service(1) + kDesPending)), (std::vector<Conn>{peer, peer}));
}

TEST_F(ExtConnectOnManagerTest, AConnectForAnUnregisteredNameIsCountedAsUnclaimed) {
    Register(0, "svc");
    EXPECT_EQ(Connect(Text(5, "other")), kDocExtOk);
    const u32 e = Lookup(kPeerAddress, kPeerPort);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(Records(Conns()), (std::vector<Conn>{{kPeerAddress, kPeerPort, e}}));
    EXPECT_EQ(Count(Peek32(Service(0) + kDesPending)), 0u);
    EXPECT_EQ(Peek32(kContext + kDocExtUnclaimed), 1u);
    EXPECT_EQ(wire.size(), 1u);
}

// The answer to a connection comes back through the block's own hooks: the
// service that opened it hears the result once, and a refusal forgets the peer.
TEST_F(ExtConnectOnManagerTest, TheResultOfAConnectReachesTheServiceThatOpenedIt) {
    Register(0, "first");
    Register(1, "opener");
    const u32 name = Text(5, "opener");
    EXPECT_EQ(Connect(name), kDocExtOk);
    EXPECT_EQ(Connect(name), kDocExtOk);
    const u32 e = Lookup(kPeerAddress, kPeerPort), pending = Peek32(Service(1) + kDesPending);
    ASSERT_NE(e, 0u);
    ASSERT_EQ(Count(pending), 2u);
    Call(DocExtOnResult_routine, {e, 2, 0, 0});
    ASSERT_EQ(CallsTo(Handler(1, kResultSlot)).size(), 1u);
    const fentest::Call h = CallsTo(Handler(1, kResultSlot))[0];
    EXPECT_EQ((std::vector<u32>{h.r0, h.r1, h.r2, h.r3, h.stack[0]}),
              (std::vector<u32>{kPeerAddress, kPeerPort, 2, 1, 0x5E000001}));
    EXPECT_EQ(Count(pending), 1u);
    EXPECT_EQ(Count(Conns()), 0u);
    EXPECT_TRUE(CallsTo(Handler(0, kResultSlot)).empty());
    EXPECT_EQ(Status(), kUpPeerStatusGone);
}

// A connect call that fails writes no entry: the block keeps no record of the
// peer (it would hold whatever the stack held) and counts nothing.
TEST_F(ExtConnectOnManagerTest, AFailedConnectLeavesNoRecord) {
    struct Case {
        const char* what;
        u32 resolves;
        bool known; // the manager has an entry for the peer the block does not
    } cases[] = {{"unresolved", 0, false}, {"entry exists", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resolves = c.resolves;
        const u32 known = c.known ? NewEntry(kUpPeerStateHelloSent) : 0;
        Register(0, "svc");
        const size_t blocks = live.size();
        EXPECT_EQ(Connect(Text(5, "svc")), kDocExtOk);
        EXPECT_EQ(Count(Conns()), 0u);
        EXPECT_EQ(Count(Peek32(Service(0) + kDesPending)), 0u);
        EXPECT_EQ(Peek32(kContext + kDocExtUnclaimed), 0u);
        EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), known);
        EXPECT_TRUE(wire.empty());
        EXPECT_EQ(live.size(), blocks);
        EXPECT_EQ(Status(), kUpPeerStatusGone);
        Call(ULibArrayRemoveAt_routine, {Peek32(kContext + kDocExtServices), 0});
    }
}

TEST_F(ExtConnectOnManagerTest, ConnectsThatOpenNothing) {
    const u32 name = Text(5, "svc");
    struct Case {
        const char* what;
        u32 started, address, port, result;
    } cases[] = {{"not started", 0, kPeerAddress, kPeerPort, kDocExtNotStarted},
                 {"no address", 1, 0, kPeerPort, kDocExtMissing},
                 {"no port", 1, kPeerAddress, 0, kDocExtMissing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kContext + kDocExtStarted, c.started);
        EXPECT_EQ(Connect(name, 3000, c.address, c.port), c.result);
    }
    EXPECT_TRUE(resolvedTexts.empty());
    EXPECT_TRUE(wire.empty());
    EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), 0u);
    EXPECT_EQ(Count(Conns()), 0u);
}

TEST_F(ExtConnectOnManagerTest, AKnownPeerIsNotOpenedAgain) {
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
    u32 port = kPeerPort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        port++;
        const u32 e = NewEntry(c.state, kPeerAddress, port);
        AddRecord(Conns(), {kPeerAddress, port, e});
        EXPECT_EQ(Connect(name, 3000, kPeerAddress, port), c.result);
        EXPECT_EQ(Connect(name, 3000, kPeerAddress, port), c.result);
        EXPECT_EQ(Records(pending), std::vector<Conn>(c.pendingCopies, Conn{kPeerAddress, port, e}));
        EXPECT_EQ(Count(Conns()), 1u);
        EXPECT_EQ(Lookup(kPeerAddress, port), e);
        Call(ULibArrayRemoveAt_routine, {Conns(), 0});
        while (Count(pending) > 0) {
            Call(ULibArrayRemoveAt_routine, {pending, 0});
        }
    }
    EXPECT_TRUE(resolvedTexts.empty());
    EXPECT_TRUE(wire.empty()) << "no second hello";
}

} // namespace
} // namespace ov0_upext_connect_test
