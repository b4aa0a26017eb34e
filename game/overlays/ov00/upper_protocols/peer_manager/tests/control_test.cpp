// The control types an entry receives, the gap request's resend read off the
// link through the real socket layer; the socket errors reported for one
// address, through the real close paths and the real datagram report.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_link_fixture.h"

namespace peerlink_control_test {
namespace {
using namespace peerlink_test;

using Octets = std::vector<u8>;

// A call of the received (sent 0) or sent (sent 1) hook: r0-r3, three stack words.
struct Hooked {
    u32 manager, entry, address, port, w0, data, length, sent;
};

class PeerControlTest : public PeerLinkTest {
protected:
    static constexpr int kNone = -1;

    void SetUp() override {
        PeerLinkTest::SetUp();
        Fake(kReceivedHook, [this](u32* r) {
            hooked.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), 0});
        });
        Fake(kSentHook, [this](u32* r) {
            hooked.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), 1});
        });
    }
    std::vector<Hooked> hooked;
};

// On the real socket layer: what a gap request resends is read off the link.
class PeerControlIpTest : public PeerIpTest {
protected:
    static constexpr u32 kDatagram = kData + 0x800;

    void SetUp() override {
        PeerIpTest::SetUp();
        // Any nonzero answer goes on as 1.
        Fake(UpPeerOnEchoRequest_routine.address, [this](u32* r) {
            echoRequests.push_back({r[0], r[1], r[2]});
            return 2u;
        });
        Fake(UpPeerOnEchoReply_routine.address, [this](u32* r) {
            echoReplies.push_back({r[0], r[1], r[2]});
            return 1u;
        });
    }
    u32 Control(u32 e, u32 type, const Octets& body) {
        Octets d;
        const u32 follows = kUpPeerControlHeaderBytes + static_cast<u32>(body.size());
        if (Prefix() == 2) d = {static_cast<u8>(follows), 0};
        d.insert(d.end(), {kTag0, kTag1, static_cast<u8>(type)});
        d.insert(d.end(), body.begin(), body.end());
        Plant(kDatagram, d);
        length = static_cast<u32>(d.size());
        if (!watched) return Call(UpPeerDispatchControl_routine.address, {e, type, kDatagram, length});
        // The handlers doubled here store nothing; a reset closes the entry.
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(UpPeerDispatchControl_routine.address, {e, type, kDatagram, length});
        if (type == kUpPeerTypeReset)
            watch.ExpectChangesWithin(
                {{e, e + kUpPeerEntryBytes}},
                {fentest::At32(e + kUpPeerEntryState, kUpPeerStateClosed), watch.Kept(e + kUpPeerEntryRefCount, 4)});
        else
            watch.ExpectUnchanged();
        return result;
    }
    bool watched = false;
    struct Echo {
        u32 entry, data, length;
    };
    std::vector<Echo> echoRequests, echoReplies;
    u32 length = 0;
};

TEST_F(PeerControlIpTest, EachTypeReachesItsHandlerWithTheBodyAfterTheHeader) {
    // One round per mode, each on an entry of its own port.
    struct Round {
        u32 mode, port, entry, prefix, lengthAtRequest;
        std::vector<u32> results, states, pendingAfterAck;
    };
    std::vector<Round> rounds = {{kUpPeerModePlain, kPeerPort, 0, 0, 0, {}, {}, {}},
                                 {kUpPeerModePrefixed, kPeerPort + 1, 0, 0, 0, {}, {}, {}}};
    Start([&] {
        StartManager(kUpPeerModePlain);
        for (Round& o : rounds) {
            Wr(kManager + kUpPeerMgrMode, o.mode);
            Wr(kManager + kUpPeerMgrPrefixLength, o.mode);
            o.prefix = Prefix();
            const u32 e = o.entry = NewEntry(kUpPeerStateConnected, kPeerAddress, o.port);
            for (u32 s : {10u, 11u, 12u}) {
                // In mode 2 the length of what follows comes first.
                Octets d = o.prefix == 2 ? Octets{8, 0} : Octets{};
                const Octets plain = Plain(s, 0, 1);
                d.insert(d.end(), plain.begin(), plain.end());
                PlantPending(e, s, d, 0);
            }
            o.results.push_back(Control(e, kUpPeerTypeAck, {0, 11}));
            o.pendingAfterAck = PendingSeqs(e);
            o.results.push_back(Control(e, kUpPeerTypeGap, {0, 12}));
            watched = true;
            o.results.push_back(Control(e, kUpPeerTypeEchoRequest, {1, 2, 3, 4, 5, 6, 7, 8}));
            o.lengthAtRequest = length;
            o.results.push_back(Control(e, kUpPeerTypeEchoReply, {1, 2, 3, 4, 5, 6, 7, 8}));
            // Types around the known ones: 99 below the first, 105 past the last.
            for (u32 other : {99u, 105u, 7u}) o.results.push_back(Control(e, other, {1, 2}));
            o.states.push_back(Rd(e + kUpPeerEntryState));
            o.results.push_back(Control(e, kUpPeerTypeReset, {}));
            watched = false;
            o.states.push_back(Rd(e + kUpPeerEntryState));
        }
    });
    ASSERT_TRUE(ended);
    // The gap request for 12 sends the pending message 12 again, to the
    // entry's port.
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), rounds.size());
    ASSERT_EQ(echoRequests.size(), rounds.size());
    ASSERT_EQ(echoReplies.size(), rounds.size());
    for (size_t i = 0; i < rounds.size(); i++) {
        const Round& o = rounds[i];
        SCOPED_TRACE(testing::Message() << "mode " << o.mode);
        EXPECT_EQ(o.results, (std::vector<u32>(8, 1)));
        EXPECT_EQ(o.pendingAfterAck, (std::vector<u32>{11, 12}));
        EXPECT_EQ(wire[i].bytes.size(), o.prefix + 8);
        EXPECT_EQ(wire[i].bytes.at(o.prefix + 4), 12);
        EXPECT_EQ(wire[i].to,
                  (std::vector<u8>{8, 2, static_cast<u8>(o.port >> 8), static_cast<u8>(o.port), 10, 0, 0, 5}));
        EXPECT_EQ(echoRequests[i].entry, o.entry);
        EXPECT_EQ(echoRequests[i].data, kDatagram) << "the whole datagram";
        EXPECT_EQ(echoRequests[i].length, o.lengthAtRequest);
        EXPECT_EQ(echoReplies[i].data, kDatagram + o.prefix + 3) << "the body";
        EXPECT_EQ(echoReplies[i].length, 8u);
        EXPECT_EQ(o.states, (std::vector<u32>{kUpPeerStateConnected, kUpPeerStateClosed}));
    }
}

TEST_F(PeerControlTest, AResetClosesByTheEntrysState) {
    struct Case {
        u32 state, openedByUs;
        int event, detail;
        u32 next;
    };
    const Case cases[] = {
        {5, 1, kNone, 1, 7},     {6, 1, kNone, 0, 7},     {0, 1, 2, kNone, 7},
        {3, 0, kNone, kNone, 7}, {7, 1, kNone, kNone, 7},
    };
    u32 port = 1;
    for (const Case& c : cases) {
        events.clear(), closes.clear();
        const u32 e = NewEntry(c.state, kPeerAddress, port++, c.openedByUs);
        const u32 refs = Peek32(e + kUpPeerEntryRefCount);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerOnReset_routine, {e}).r0, 1u);
        // Of the entry, its state alone, the hold a hook's call takes on it
        // and gives back, and a reported result's code.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(e + kUpPeerEntryState, c.next)};
        if (c.event != kNone || c.detail != kNone) rows.push_back(fentest::At32(e + kUpPeerEntryRefCount, refs));
        if (c.event != kNone) rows.push_back(fentest::At32(e + kUpPeerEntryLastResult, static_cast<u32>(c.event)));
        watch.ExpectChangesWithin({{e, e + kUpPeerEntryBytes}}, rows);
        EXPECT_EQ(events.size(), c.event == kNone ? 0u : 1u) << c.state;
        if (c.event != kNone && !events.empty()) {
            // (entry, code, no data)
            EXPECT_EQ((std::vector<u32>{events[0].r0, events[0].r1, events[0].r2, events[0].r3}),
                      (std::vector<u32>{e, static_cast<u32>(c.event), 0, 0}));
        }
        EXPECT_EQ(closes.size(), c.detail == kNone ? 0u : 1u) << c.state;
        if (c.detail != kNone && !closes.empty()) {
            EXPECT_EQ(closes[0].r0, e) << "the entry";
            EXPECT_EQ(closes[0].r1, static_cast<u32>(c.detail));
        }
    }
}

TEST_F(PeerControlTest, SoftAddressErrorsSpareAConnectWithinItsTimeOut) {
    struct Case {
        const char* what;
        u32 state, openedByUs, limit, elapsed;
        bool closed;
        int event, detail;
    };
    const Case cases[] = {
        {"established", 5, 1, 0, 0, true, kNone, 1},
        {"incoming handshake", 3, 0, 0, 0, true, kNone, kNone},
        {"connecting, no time-out", 0, 1, 0, 99999, false, kNone, kNone},
        {"connecting, time left", 0, 1, 500, 499, false, kNone, kNone},
        {"connecting, time up", 0, 1, 500, 500, true, 6, kNone},
        // a time-out word past a halfword (its low halfword 0)
        {"connecting, a long time-out, time left", 0, 1, 0x00010000, 0xFFFF, false, kNone, kNone},
        {"connecting, a long time-out, time up", 0, 1, 0x00010000, 0x10000, true, 6, kNone},
        {"response sent", 1, 1, 500, 0, true, 2, kNone},
    };
    u32 port = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear(), closes.clear();
        const u32 e = NewEntry(c.state, kPeerAddress, port, c.openedByUs);
        Plant32(e + kUpPeerEntryConnectLimit, c.limit);
        Plant32(e + kUpPeerEntryCreated, now - c.elapsed);
        const u32 refs = Peek32(e + kUpPeerEntryRefCount);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerAddrErrorSoft_routine, {kManager, kPeerAddress, port}).r0, 1u);
        // Of the entry, its state when it closes, else nothing, the hold a
        // hook's call takes on it and gives back, and a reported result's code.
        std::vector<fentest::ChangedBytes> rows;
        if (c.closed) rows.push_back(fentest::At32(e + kUpPeerEntryState, kUpPeerStateClosed));
        if (c.event != kNone || c.detail != kNone) rows.push_back(fentest::At32(e + kUpPeerEntryRefCount, refs));
        if (c.event != kNone) rows.push_back(fentest::At32(e + kUpPeerEntryLastResult, static_cast<u32>(c.event)));
        watch.ExpectChangesWithin({{e, e + kUpPeerEntryBytes}}, rows);
        ASSERT_EQ(events.size(), c.event == kNone ? 0u : 1u);
        if (c.event != kNone) {
            // (entry, code, no data)
            EXPECT_EQ((std::vector<u32>{events[0].r0, events[0].r1, events[0].r2, events[0].r3}),
                      (std::vector<u32>{e, static_cast<u32>(c.event), 0, 0}));
        }
        ASSERT_EQ(closes.size(), c.detail == kNone ? 0u : 1u);
        if (c.detail != kNone) {
            EXPECT_EQ(closes[0].r0, e) << "the entry";
            EXPECT_EQ(closes[0].r1, static_cast<u32>(c.detail));
        }
        port++;
    }
    EXPECT_EQ(Call(UpPeerAddrErrorSoft_routine, {kManager, kPeerAddress, 999}).r0, 1u) << "no entry";
    EXPECT_TRUE(hooked.empty()) << "no received-datagram hook set";
}

TEST_F(PeerControlTest, HardAddressErrorsEndTheEntryInAnyState) {
    // A connect within its time-out ends all the same, as a time-out.
    struct Case {
        const char* what;
        u32 state, openedByUs, selector;
        int event, detail;
    };
    const Case cases[] = {
        {"connecting, no time-out", kUpPeerStateHelloSent, 1, 0, static_cast<int>(kUpPeerEventTimeout), kNone},
        {"established", kUpPeerStateConnected, 0, 1, kNone, static_cast<int>(kUpPeerDetailPeer)},
    };
    u32 port = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear(), closes.clear();
        const u32 e = NewEntry(c.state, kPeerAddress, port, c.openedByUs);
        Plant32(e + kUpPeerEntryConnectLimit, 0);
        Plant32(e + kUpPeerEntryCreated, now);
        const u32 refs = Peek32(e + kUpPeerEntryRefCount);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerAddrErrorHard_routine, {kManager, kPeerAddress, port, c.selector}).r0, 1u);
        // Of the entry, its state, the hold a hook's call takes and gives
        // back, a reported result's code; of the manager, the hook depth it
        // counts up and down.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(e + kUpPeerEntryState, kUpPeerStateClosed),
                                                fentest::At32(e + kUpPeerEntryRefCount, refs),
                                                watch.Kept(kManager + kUpPeerMgrHookDepth, 4)};
        if (c.event != kNone) rows.push_back(fentest::At32(e + kUpPeerEntryLastResult, static_cast<u32>(c.event)));
        watch.ExpectChangesWithin({{e, e + kUpPeerEntryBytes}, {kManager, kManager + kUpPeerMgrBytes}}, rows);
        ASSERT_EQ(events.size(), c.event == kNone ? 0u : 1u);
        if (c.event != kNone) {
            // (entry, code, no data)
            EXPECT_EQ((std::vector<u32>{events[0].r0, events[0].r1, events[0].r2, events[0].r3}),
                      (std::vector<u32>{e, static_cast<u32>(c.event), 0, 0}));
        }
        ASSERT_EQ(closes.size(), c.detail == kNone ? 0u : 1u);
        if (c.detail != kNone) {
            EXPECT_EQ(closes[0].r0, e);
            EXPECT_EQ(closes[0].r1, static_cast<u32>(c.detail));
        }
        port++;
    }
    // No entry of the address: nothing to end.
    events.clear(), closes.clear();
    EXPECT_EQ(CallChanging(UpPeerAddrErrorHard_routine, {kManager, kPeerAddress, 999, 1}, {}), 1u);
    EXPECT_TRUE(events.empty() && closes.empty());
}

// Ends in the manager's release from a hook: the stack's real close of its
// datagram socket.
TEST_F(PeerControlIpTest, TheReceivedHookHearsOfAddressErrorsFirst) {
    constexpr u32 kReceivedHook = 0x021C2040, kSentHook = 0x021C2050;
    PlantItemRelease();
    std::vector<Hooked> hooked;
    bool releaseInHook = false;
    Fake(kReceivedHook, [&](u32* r) {
        hooked.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), 0});
        if (releaseInHook) Wr(kManager + kUpPeerMgrReleasePending, 1);
    });
    Fake(kSentHook, [&](u32* r) {
        hooked.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), 1});
    });
    std::vector<u32> got;
    size_t hookedWithSentOnly = 0;
    u32 f = 0;
    bool closed = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, 1);
        // Only the sent hook: the received hook decides whether anything is reported.
        Wr(kManager + kUpPeerMgrHookSent, kSentHook);
        got.push_back(Call(UpPeerAddrErrorHard_routine.address, {kManager, kPeerAddress, 1, 1}));
        hookedWithSentOnly = hooked.size();
        got.push_back(Rd(e + kUpPeerEntryState)); // closed all the same
        // Both hooks: the send side's error goes to the sent hook, the receive side's to the received hook.
        Wr(kManager + kUpPeerMgrHookReceived, kReceivedHook);
        f = NewEntry(kUpPeerStateConnected, kPeerAddress, 2);
        got.push_back(Call(UpPeerAddrErrorHard_routine.address, {kManager, kPeerAddress, 2, 1}));
        got.push_back(Call(UpPeerAddrErrorSoft_routine.address, {kManager, kPeerAddress, 3}));
        // A hook that released the manager ends it there, the entry untouched.
        releaseInHook = true;
        const u32 g = NewEntry(kUpPeerStateConnected, kPeerAddress, 4);
        got.push_back(Call(UpPeerAddrErrorSoft_routine.address, {kManager, kPeerAddress, 4}));
        got.push_back(Rd(g + kUpPeerEntryState));
        closed = SocketClosed();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, kUpPeerStateClosed, 1, 1, 0, kUpPeerStateConnected}));
    EXPECT_EQ(hookedWithSentOnly, 0u);
    ASSERT_EQ(hooked.size(), 3u);
    EXPECT_EQ(hooked[0].sent, 1u);
    EXPECT_EQ(hooked[0].manager, kManager);
    EXPECT_EQ(hooked[0].entry, f);
    EXPECT_EQ(hooked[0].address, kPeerAddress);
    EXPECT_EQ(hooked[0].port, 2u);
    EXPECT_EQ(hooked[0].w0, 1u);
    EXPECT_EQ(hooked[0].data, 0u);
    EXPECT_EQ(hooked[0].length, 0u);
    EXPECT_EQ(hooked[1].sent, 0u);
    EXPECT_EQ(hooked[1].entry, 0u) << "no entry for port 3";
    EXPECT_EQ(hooked[2].sent, 0u);
    EXPECT_EQ(hooked[2].port, 4u);
    EXPECT_TRUE(closed) << "the release closed the socket";
}

} // namespace
} // namespace peerlink_control_test
