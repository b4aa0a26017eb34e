// The extension block's operations on a peer: connecting for a named service
// with the address text of the real formatting chain, the connection and
// pending records that follow, name-prefixed sends checked byte for byte, and
// the status and send-space queries. Connecting and sending run on a started
// peer manager over the real socket layer: the session layer's real connect
// call, its hello read off the link, and the sends through the real transmit
// step and manager's send, read off the link as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/tests/upext_fixture.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"
#include "game/tests/fixture/clib_format.h"

namespace ov0_upext_connect_test {
namespace {
using namespace upext_test;

// The operations that send nothing; the transmit step is the real one behind
// a recording row, so that a call to it shows.
class ExtConnectTest : public ExtBlockTest {
protected:
    static constexpr u32 kPeer = 0x04030201, kPort = 5000, kPayload = 0x02126000;

    void SetUp() override {
        ExtBlockTest::SetUp();
        MarkPassThrough(SvcrUpperEntryStep_routine.address);
        Spy(SvcrUpperEntryStep_routine.address, [](u32*) { SvcrUpperEntryStep(); });
    }
};

TEST_F(ExtConnectTest, NotStartedOperationsMakeNothing) {
    const u32 name = Text(0, "svc");
    constexpr u32 kStatus = 0x02125800;
    Plant32(kStatus, 0xAAAAAAAA); // the status is a whole word
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocExtSend_routine, {kPeer, kPort, name, kPayload}, {4, 1}).r0, kDocExtNotStarted);
    EXPECT_EQ(Call(DocExtLookupEntry_routine, {kPeer, kPort, kStatus}).r0, kDocExtLookupNotStarted);
    EXPECT_EQ(Call(DocExtSendSpace_routine, {kPeer, kPort}).r0, 0u);
    watch.ExpectChanges({fentest::At32(kStatus, kUpPeerStatusGone)});
    EXPECT_TRUE(CallsTo(SvcrUpperEntryStep_routine.address).empty());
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
    Plant32(kStatus, 0xAAAAAAAA); // the status is a whole word
    EXPECT_EQ(CallChanging(DocExtLookupEntry_routine, {kPeer, kPort, kStatus},
                           {fentest::At32(kStatus, kUpPeerStatusRefused)}),
              kDocExtOk);
    Plant32(kStatus, 0xAAAAAAAA);
    EXPECT_EQ(CallChanging(DocExtLookupEntry_routine, {kPeer + 1, kPort, kStatus},
                           {fentest::At32(kStatus, kUpPeerStatusGone)}),
              kDocExtOk);
    EXPECT_EQ(CallChanging(DocExtSendSpace_routine, {kPeer, kPort}, {}), 0x2D0u);
    EXPECT_EQ(CallChanging(DocExtSendSpace_routine, {kPeer, kPort + 1}, {}), 0u);
}

// The block over a started peer manager on the real upper-library wrappers,
// socket layer and IP stack: the connect call, the entry creation and the
// hello read off the link are the real ones; the address resolution (not
// translated) stands in with its contract.
class ExtConnectOnManagerTest
    : public fentest::WithClibFormat<WithExtContext<peerlink_test::PeerIpConnectTest, 0x021C3000>> {
protected:
    static constexpr u32 kTexts = 0x021C3100, kFormats = 0x021C3A00, kNtop = 0x021C3B00, kStatus = 0x021C3C00,
                         kDottedFormat = 0x021C3C40, kFormatClasses = 0x021C3D00, kNullText = 0x021C3E00,
                         kNullWide = 0x021C3E10, kServiceHandlers = 0x021C2400;
    static constexpr u32 kResultSlot = 16;  // the result handler, after the failure one
    std::vector<std::string> resolvedTexts; // the texts the resolution was handed
    u32 resolves = 1;

    void SetUp() override {
        PeerIpConnectTest::SetUp();
        for (u32 a = 0; a < 64; a += 4) Wr(kContext + a, 0);
        Returns(DocExtContextGet_routine.address, kContext);
        StandInCompares();
        // The address text through SvcqAddrPortText, the socket layer's dotted
        // form and the C library's formatter.
        PlantClibFormat(kFormatClasses, kNullText, kNullWide);
        const char* formats[] = {"%s:%u", "%s", ":%u"};
        for (u32 i = 0; i < 3; i++) {
            PlantText(kFormats + 16 * i, formats[i]);
            Wr(0x02310C98 + 4 * i, kFormats + 16 * i);
        }
        Wr(kSockNtopBufferPool, kNtop);
        Wr(kSockAddrFormatPool, kDottedFormat);
        PlantText(kDottedFormat, "%u.%u.%u.%u");
        // (text, address word, port halfword): nonzero when both were resolved.
        Fake(UpPeerResolveServer_routine.address, [this](u32* r) {
            resolvedTexts.push_back(Text(r[0]));
            Wr(r[1], kPeerAddress);
            nds->ARM9Write16(r[2], static_cast<u16>(kPeerPort));
            return resolves;
        });
        for (u32 n = 0; n < 2; n++) {
            for (u32 slot = 0; slot < 80; slot += 16) Spy(Handler(n, slot));
        }
    }
    // Inside a guest thread: the manager started, and the block as its start
    // leaves it over that manager.
    void Begin() {
        StartManager(kUpPeerModePlain);
        const u32 conns = Call(ULibArrayCreate_routine.address, {kDocExtConnRecordBytes, 1, 0});
        const u32 services =
            Call(ULibArrayCreate_routine.address, {kDocExtServiceBytes, 1, DocExtServiceRelease_routine.address});
        ASSERT_NE(conns, 0u);
        ASSERT_NE(services, 0u);
        Wr(kContext + kDocExtManager, kManager);
        Wr(kContext + kDocExtConns, conns);
        Wr(kContext + kDocExtServices, services);
        Wr(kContext + kDocExtStarted, 1);
    }
    u32 Pending(u32 i) { return Rd(Service(i) + kDesPending); }
    u32 Name(u32 slot, const std::string& s) {
        const u32 a = kTexts + 32 * slot;
        for (u32 i = 0; i < 32; i += 4) Wr(a + i, 0);
        PlantText(a, s);
        return a;
    }
    static u32 Handler(u32 n, u32 slot) { return kServiceHandlers + 0x100 * n + slot; }
    // Inside a guest thread: service n by the real registration, name = tag,
    // recording handlers, user word n.
    void Register(u32 n, const std::string& name) {
        const u32 text = Name(n, name);
        const u32 stack[] = {Handler(n, 32), Handler(n, 48), Handler(n, 64), 0x5E000000 + n};
        recomp.regs[13] -= 16;
        for (u32 i = 0; i < 4; i++) RecompWrite32(recomp.regs[13] + 4 * i, stack[i]);
        const u32 result = Call(DocExtRegister_routine.address, {text, text, Handler(n, 0), Handler(n, kResultSlot)});
        recomp.regs[13] += 16;
        ASSERT_EQ(result, kDocExtOk);
    }
    // Inside a guest thread.
    u32 Connect(u32 name, u32 limit = 3000, u32 address = kPeerAddress, u32 port = kPeerPort) {
        return Call(DocExtConnect_routine.address, {address, port, name, limit});
    }
    void AddRecord(u32 array, Conn c) {
        const u32 rec = kTexts + 0x800;
        Wr(rec + kDecAddress, c.address);
        Wr(rec + kDecPort, c.port);
        Wr(rec + kDecEntry, c.entry);
        Call(ULibArrayAppend_routine.address, {array, rec});
    }
    u32 Status() {
        Wr(kStatus, 0xAAAA);
        EXPECT_EQ(Call(DocExtLookupEntry_routine.address, {kPeerAddress, kPeerPort, kStatus}), kDocExtOk);
        return Rd(kStatus);
    }
};

// The block's sends on the manager's entries: sequenced ones through the
// manager's send onto the link, unsequenced ones to the raw path, played by
// its contract (entry, data, length) -> nonzero when sent.
class ExtSendOnManagerTest : public ExtConnectOnManagerTest {
protected:
    static constexpr u32 kPayload = kTexts + 0x600;
    struct Raw {
        u32 entry;
        std::vector<u8> bytes;
        bool operator==(const Raw&) const = default;
    };
    std::vector<Raw> raw;
    u32 rawResult = 1;

    void SetUp() override {
        ExtConnectOnManagerTest::SetUp();
        Fake(UpPeerSendUnsequenced_routine.address, [this](u32* r) {
            raw.push_back({r[0], Bytes(r[1], r[2])});
            return rawResult;
        });
    }
    // Inside a guest thread: a connected entry on `port` at send sequence
    // 0x01FF expecting 0x0203, with its record, its send buffer `capacity` bytes.
    u32 Connected(u32 port, u32 capacity) {
        const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port);
        nds->ARM9Write16(e + kUpPeerEntrySendSeq, 0x01FF);
        nds->ARM9Write16(e + kUpPeerEntryExpectSeq, 0x0203);
        Wr(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, capacity);
        AddRecord(Conns(), {kPeerAddress, port, e});
        return e;
    }
    // Inside a guest thread: DocExtSend (address, port, name, payload; length, flag).
    u32 Send(u32 port, u32 name, u32 length, u32 flag) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], length);
        RecompWrite32(recomp.regs[13] + 4, flag);
        const u32 result = Call(DocExtSend_routine.address, {kPeerAddress, port, name, kPayload});
        recomp.regs[13] += 8;
        return result;
    }
    // The manager's data message at send sequence 0x01FF expecting 0x0203.
    static std::vector<u8> Message(const std::vector<u8>& body) {
        std::vector<u8> d = {peerlink_test::kTag0, peerlink_test::kTag1, 0, 0x01, 0xFF, 0x02, 0x03};
        d.insert(d.end(), body.begin(), body.end());
        return d;
    }
};

TEST_F(ExtSendOnManagerTest, SendPutsTheServiceNameBeforeThePayload) {
    const std::vector<u8> payload = {'h', 'e', 'l', 'l', 'o', 0, 0xFF};
    u32 e = 0;
    std::vector<u32> results;
    std::vector<size_t> blocks;
    // The message block is asked for exactly name plus payload: a shorter one
    // is overrun by the payload copy.
    std::vector<std::vector<u32>> asked(2);
    std::vector<u32>* asking = nullptr;
    Fake(kAllocHook, [&](u32* r) {
        if (asking) asking->push_back(r[0]);
        return Allocate(r[0]);
    });
    Start([&] {
        Begin();
        e = Connected(kPeerPort, 0x100);
        Plant(kPayload, payload);
        const u32 name = Name(5, "svc");
        nds->ARM9Write8(name + 12, 0x5A); // all 16 bytes travel, not only the text
        blocks.push_back(live.size());
        asking = &asked[0];
        results.push_back(Send(kPeerPort, name, 7, 1));
        blocks.push_back(live.size());
        // An empty name: the payload alone; a refused send is 8.
        rawResult = 0;
        asking = &asked[1];
        results.push_back(Send(kPeerPort, Name(6, ""), 7, 0));
        asking = nullptr;
        blocks.push_back(live.size());
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{kDocExtOk, kDocExtNotTaken}));
    EXPECT_EQ(blocks, std::vector<size_t>(3, blocks[0])) << "the message block is freed after each send";
    ASSERT_FALSE(asked[0].empty());
    ASSERT_FALSE(asked[1].empty());
    EXPECT_EQ(asked[0][0], 7u + kDocExtNameBytes);
    EXPECT_EQ(asked[1][0], 7u);
    std::vector<u8> named = {'s', 'v', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0, 0, 0};
    named.insert(named.end(), payload.begin(), payload.end());
    const std::vector<peerlink_test::Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].to, To(kPeerAddress, kPeerPort));
    EXPECT_EQ(wire[0].bytes, Message(named));
    EXPECT_EQ(raw, (std::vector<Raw>{{e, payload}}));
}

// Only a delivery is held to the send buffer, and only the name and payload
// count, not the manager's 7-byte header: at a capacity of 47, 24 + 16
// bytes go; 31 + 16 pass the check, and the manager, finding no room, takes
// the message as handled (its message start closes the entry); 32 + 16 are
// too large.
TEST_F(ExtSendOnManagerTest, SendChecksTheSendBufferOnlyForDelivery) {
    struct Case {
        u32 payload, flag, result;
        size_t wires, raws;
    } cases[] = {{24, 1, kDocExtOk, 1, 0},
                 {31, 1, kDocExtOk, 0, 0},
                 {32, 1, kDocExtTooLarge, 0, 0},
                 {32, 0, kDocExtOk, 0, 1},
                 {200, 0, kDocExtOk, 0, 1}};
    struct Seen {
        u32 result;
        size_t wires, raws;
    };
    std::vector<Seen> seen;
    u32 noConnection = 0;
    Start([&] {
        Begin();
        const u32 name = Name(5, "svc");
        u32 port = kPeerPort;
        for (const Case& c : cases) {
            Connected(++port, 47);
            const size_t w0 = Wires().size(), r0 = raw.size();
            const u32 result = Send(port, name, c.payload, c.flag);
            seen.push_back({result, Wires().size() - w0, raw.size() - r0});
        }
        noConnection = Send(port + 1, name, 4, 1);
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.payload << " bytes, flag " << c.flag);
        EXPECT_EQ(seen[i].result, c.result);
        EXPECT_EQ(seen[i].wires, c.wires);
        EXPECT_EQ(seen[i].raws, c.raws);
    }
    EXPECT_EQ(beginTotals, (std::vector<u32>{47, 54})) << "the manager was asked for the two that passed";
    EXPECT_EQ(beginOverflows.size(), 1u);
    EXPECT_EQ(noConnection, kDocExtNoConnection);
}

TEST_F(ExtConnectOnManagerTest, ANewPeerIsOpenedForTheNamedServiceAndGreeted) {
    u32 e = 0;
    std::vector<u32> fields, hooks;
    std::vector<u8> payload, name;
    std::vector<Conn> conns, pending1, pending1Again;
    std::vector<u32> after;
    Start([&] {
        Begin();
        ms = 700;
        Register(0, "first");
        Register(1, "opener");
        const u32 text = Name(5, "opener");
        name = Bytes(text, kDocExtNameBytes);
        EXPECT_EQ(Connect(text, 0x12BB8), kDocExtOk); // a limit past a halfword reaches the entry whole
        e = Lookup(kPeerAddress, kPeerPort);
        ASSERT_NE(e, 0u) << "the manager holds the new entry";
        fields = {Rd(e + kUpPeerEntryState), Rd(e + kUpPeerEntryOpenedByUs), Rd(e + kUpPeerEntryConnectLimit),
                  Rd(e + kUpPeerEntryPayloadLength)};
        payload = Bytes(Rd(e + kUpPeerEntryPayload), kDocExtNameBytes);
        for (u32 i = 0; i < 4; i++) hooks.push_back(Rd(e + kUpPeerEntryHooks + 4 * i));
        conns = Records(Conns());
        pending1 = Records(Pending(1));
        after = {Count(Pending(0)), Rd(kContext + kDocExtUnclaimed), Status()};
        // Still connecting: no second entry or hello, one more pending copy.
        ms = 800;
        EXPECT_EQ(Connect(text), kDocExtOk);
        pending1Again = Records(Pending(1));
    });
    ASSERT_TRUE(ended);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(resolvedTexts, std::vector<std::string>{"10.0.0.5:49716"}) << "the second connect resolves nothing";
    EXPECT_EQ(fields, (std::vector<u32>{kUpPeerStateHelloSent, 1, 0x12BB8, kDocExtNameBytes}))
        << "state, opened by us, the time limit, the name's 16 bytes";
    EXPECT_EQ(payload, name);
    EXPECT_EQ(hooks, (std::vector<u32>{DocExtOnResult_routine.address, DocExtOnData_routine.address,
                                       DocExtOnClosed_routine.address, DocExtOnRoundTrip_routine.address}));
    const std::vector<peerlink_test::Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].to, (std::vector<u8>{8, 2, 0xC2, 0x34, 10, 0, 0, 5}));
    EXPECT_EQ(wire[0].bytes, Hello(700));
    const Conn peer{kPeerAddress, kPeerPort, e};
    EXPECT_EQ(conns, std::vector<Conn>{peer});
    EXPECT_EQ(pending1, std::vector<Conn>{peer});
    EXPECT_EQ(after, (std::vector<u32>{0, 0, kUpPeerStatusConnecting})) << "service 0's pending, unclaimed, status";
    EXPECT_EQ(pending1Again, (std::vector<Conn>{peer, peer}));
}

TEST_F(ExtConnectOnManagerTest, AConnectForAnUnregisteredNameIsCountedAsUnclaimed) {
    ms = 900;
    Start([&] {
        Begin();
        Register(0, "svc");
        Wr(kContext + kDocExtUnclaimed, 0x1FFFF); // a count of its own: it carries past 16 bits
        EXPECT_EQ(Connect(Name(5, "other")), kDocExtOk);
        const u32 e = Lookup(kPeerAddress, kPeerPort);
        ASSERT_NE(e, 0u);
        EXPECT_EQ(Records(Conns()), (std::vector<Conn>{{kPeerAddress, kPeerPort, e}}));
        EXPECT_EQ(Count(Pending(0)), 0u);
        EXPECT_EQ(Rd(kContext + kDocExtUnclaimed), 0x20000u);
    });
    ASSERT_TRUE(ended);
    const std::vector<peerlink_test::Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].bytes, Hello(900));
}

// The answer to a connection comes back through the block's own hooks: the
// service that opened it hears the result once, and a refusal forgets the peer.
TEST_F(ExtConnectOnManagerTest, TheResultOfAConnectReachesTheServiceThatOpenedIt) {
    Start([&] {
        Begin();
        Register(0, "first");
        Register(1, "opener");
        const u32 text = Name(5, "opener");
        EXPECT_EQ(Connect(text), kDocExtOk);
        EXPECT_EQ(Connect(text), kDocExtOk);
        const u32 e = Lookup(kPeerAddress, kPeerPort), pending = Pending(1);
        ASSERT_NE(e, 0u);
        ASSERT_EQ(Count(pending), 2u);
        Call(DocExtOnResult_routine.address, {e, 2, 0, 0});
        EXPECT_EQ(Count(pending), 1u);
        EXPECT_EQ(Count(Conns()), 0u);
        EXPECT_EQ(Status(), kUpPeerStatusGone);
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(CallsTo(Handler(1, kResultSlot)).size(), 1u);
    const fentest::Call h = CallsTo(Handler(1, kResultSlot))[0];
    EXPECT_EQ((std::vector<u32>{h.r0, h.r1, h.r2, h.r3, h.stack[0]}),
              (std::vector<u32>{kPeerAddress, kPeerPort, 2, 1, 0x5E000001}));
    EXPECT_TRUE(CallsTo(Handler(0, kResultSlot)).empty());
    EXPECT_EQ(Wires().size(), 1u) << "one hello for both connects";
}

// A connect call that fails writes no entry: the block keeps no record of the
// peer (it would hold whatever the stack held) and counts nothing.
TEST_F(ExtConnectOnManagerTest, AFailedConnectLeavesNoRecord) {
    struct Case {
        const char* what;
        u32 resolves;
        bool known; // the manager has an entry for the peer the block does not
    } cases[] = {{"unresolved", 0, false}, {"entry exists", 1, true}};
    Start([&] {
        Begin();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            resolves = c.resolves;
            const u32 known = c.known ? NewEntry(kUpPeerStateHelloSent) : 0;
            Register(0, "svc");
            const size_t blocks = live.size();
            EXPECT_EQ(Connect(Name(5, "svc")), kDocExtOk);
            EXPECT_EQ(Count(Conns()), 0u);
            EXPECT_EQ(Count(Pending(0)), 0u);
            EXPECT_EQ(Rd(kContext + kDocExtUnclaimed), 0u);
            EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), known);
            EXPECT_EQ(live.size(), blocks);
            EXPECT_EQ(Status(), kUpPeerStatusGone);
            Call(ULibArrayRemoveAt_routine.address, {Services(), 0});
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(Wires().empty());
}

TEST_F(ExtConnectOnManagerTest, ConnectsThatOpenNothing) {
    struct Case {
        const char* what;
        u32 started, address, port, result;
    } cases[] = {{"not started", 0, kPeerAddress, kPeerPort, kDocExtNotStarted},
                 {"no address", 1, 0, kPeerPort, kDocExtMissing},
                 {"no port", 1, kPeerAddress, 0, kDocExtMissing}};
    Start([&] {
        Begin();
        const u32 name = Name(5, "svc");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Wr(kContext + kDocExtStarted, c.started);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Connect(name, 3000, c.address, c.port), c.result);
            watch.ExpectUnchanged();
        }
        EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), 0u);
        EXPECT_EQ(Count(Conns()), 0u);
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(resolvedTexts.empty());
    EXPECT_TRUE(Wires().empty());
}

TEST_F(ExtConnectOnManagerTest, AKnownPeerIsNotOpenedAgain) {
    struct Case {
        u32 state, result, pendingCopies;
    } cases[] = {{kUpPeerStateConnected, kDocExtAlreadyConnected, 0},
                 {kUpPeerStateHelloSent, kDocExtOk, 2}, // connecting: one more copy a call
                 {kUpPeerStateRequested, kDocExtOk, 2},
                 {kUpPeerStateRefused, kDocExtOk, 0},
                 {7, kDocExtOk, 0}};
    Start([&] {
        Begin();
        Register(0, "svc");
        const u32 name = Name(5, "svc");
        const u32 pending = Pending(0);
        u32 port = kPeerPort;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.state);
            port++;
            const u32 e = NewEntry(c.state, kPeerAddress, port);
            AddRecord(Conns(), {kPeerAddress, port, e});
            {
                // Only a peer still connecting takes a pending copy (the list's own effect).
                fentest::MemoryWatch watch = WatchMemory();
                EXPECT_EQ(Connect(name, 3000, kPeerAddress, port), c.result);
                if (c.pendingCopies == 0)
                    watch.ExpectUnchanged();
                else
                    watch.Stop();
            }
            EXPECT_EQ(Connect(name, 3000, kPeerAddress, port), c.result);
            EXPECT_EQ(Records(pending), std::vector<Conn>(c.pendingCopies, Conn{kPeerAddress, port, e}));
            EXPECT_EQ(Count(Conns()), 1u);
            EXPECT_EQ(Lookup(kPeerAddress, port), e);
            Call(ULibArrayRemoveAt_routine.address, {Conns(), 0});
            while (Count(pending) > 0) {
                Call(ULibArrayRemoveAt_routine.address, {pending, 0});
            }
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(resolvedTexts.empty());
    EXPECT_TRUE(Wires().empty()) << "no second hello";
}

} // namespace
} // namespace ov0_upext_connect_test
