// The datagram send path over doubles of the socket API, for what the real
// socket layer cannot be brought to (send_ip_test.cpp has the rest): a socket
// not writable, a short send, each error code; the manager's real
// address-error handlers and shut-down behind it, the sent hook reached
// through the real datagram report.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_link_fixture.h"

namespace peermgr_send_test {
namespace {
using namespace peerlink_test;

constexpr u32 kText = 0x02111000;

class PeerSendTest : public PeerLinkTest {
protected:
    void SetUp() override {
        PeerLinkTest::SetUp();
        DoubleSocketApi();
        Fake(kSentHook, [this](u32* r) {
            hooked.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2)});
            if (releaseInCallback) Plant32(kManager + kUpPeerMgrReleasePending, 1);
        });
        Fake(kReceivedHook, [this](u32* r) {
            heard.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2)});
        });
    }
    u32 Send(u32 data, u32 length, u32 address = kPeerAddress) {
        return CallWith(UpPeerSendTo_routine.address, {kManager, address, kPeerPort, data}, {length}).r0;
    }
    struct Hooked {
        u32 manager, entry, address, port, w0, data, length;
        bool operator==(const Hooked&) const = default;
    };
    std::vector<Hooked> hooked, heard; // the sent and the received hook's calls
};

TEST_F(PeerSendTest, PollsForWritabilityExceptInModeThree) {
    // Neither an unwritable socket nor a send without a sent hook stores
    // anything of the manager's.
    writable = 0;
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Send(kText, 3), 1u);
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(wire.empty());
    SetMode(kUpPeerModeUnbound);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Send(kText, 3), 1u);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(wire.size(), 1u);
    EXPECT_EQ(CallsTo(SockPoll_routine.address).size(), 1u);
}

TEST_F(PeerSendTest, SentHookHearsOfEveryDatagram) {
    Plant32(kManager + kUpPeerMgrHookSent, kSentHook);
    Plant32(kManager + kUpPeerMgrHookReceived, kReceivedHook);
    // The entry of the address when there is one, else 0; the normalised data.
    const u32 entry = NewEntry(kUpPeerStateConnected);
    for (u32 address : {kPeerAddress, kPeerAddress + 1}) {
        sendShort = 2; // fewer bytes than asked: the hook still gets the length asked
        EXPECT_EQ(Send(kText, 5, address), 1u);
        ASSERT_FALSE(hooked.empty());
        const Hooked& c = hooked.back();
        EXPECT_EQ(c.manager, kManager);
        EXPECT_EQ(c.entry, address == kPeerAddress ? entry : 0u);
        EXPECT_EQ(c.address, address);
        EXPECT_EQ(c.port, kPeerPort);
        EXPECT_EQ(c.w0, 0u);
        EXPECT_EQ(c.data, kText);
        EXPECT_EQ(c.length, 5u);
    }
    // A hook that releases the manager stops the send path.
    releaseInCallback = true;
    EXPECT_EQ(Send(kText, 5), 0u);
    EXPECT_EQ(live.count(kManager), 0u);
}

// Each socket error the send leaves, with an outgoing entry still connecting
// at the address: -15 spares it, -23 ends it, some are passed over, the rest
// end the manager; a handler whose report released the manager gives 0. The
// real send path never returns -15, -23 or -42, and its -6 needs a busy send
// lock or a full send ring, which the rig's worker never leaves; its -35 and
// its fatal -28 run there (send_ip_test.cpp, sequenced_test.cpp).
TEST_F(PeerSendTest, SendErrorsAreSorted) {
    struct Case {
        s32 error;
        bool releaseInReport;
        u32 result;
        bool entryClosed, managerShutDown;
    };
    const Case cases[] = {
        {-15, false, 1, false, false}, {-23, false, 1, true, false}, {-23, true, 0, true, false},
        {-42, false, 1, false, false}, {-6, false, 1, false, false}, {-35, false, 1, false, false},
        {-26, false, 0, false, true},  {-1, false, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        StartManager(kUpPeerModePlain);
        events.clear(), hooked.clear(), heard.clear();
        fentest::callLog.calls.clear();
        Plant32(kManager + kUpPeerMgrHookSent, kSentHook);
        // With the received hook set, the address error is reported first:
        // -15 to the received hook, -23 (the send side's) to the sent one.
        if (!c.releaseInReport) Plant32(kManager + kUpPeerMgrHookReceived, kReceivedHook);
        const u32 e = NewEntry(kUpPeerStateHelloSent);
        Plant32(e + kUpPeerEntryConnectLimit, 0);
        releaseInCallback = c.releaseInReport;
        SendsFailWith(static_cast<u32>(c.error));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Send(kText, 5), c.result);
        // A code passed over leaves only the socket layer's last error (and
        // the hook depth and entry hold a report takes and gives back); the
        // close's and the shut-down's own effects are their tests'.
        if (!c.entryClosed && !c.managerShutDown)
            watch.ExpectChanges({fentest::At32(kSharedGlobals + kUssLastError, static_cast<u32>(c.error)),
                                 watch.Kept(kManager + kUpPeerMgrHookDepth, 4),
                                 watch.Kept(e + kUpPeerEntryRefCount, 4)});
        else
            watch.Stop();
        EXPECT_EQ(State(e) == kUpPeerStateClosed, c.entryClosed);
        if (c.entryClosed) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].r1, kUpPeerEventTimeout);
        }
        EXPECT_EQ(Peek32(kManager + kUpPeerMgrFatal), c.managerShutDown ? 1u : 0u);
        EXPECT_EQ(CallsTo(SockCloseForward_routine.address).size(), c.managerShutDown || c.releaseInReport ? 1u : 0u);
        // (manager, entry, address, port; 1 = an error, no data, no length).
        const std::vector<Hooked> report{{kManager, e, kPeerAddress, kPeerPort, 1, 0, 0}};
        const bool reported = !c.releaseInReport && (c.error == -15 || c.error == -23);
        EXPECT_EQ(hooked, reported && c.error == -23 ? report : std::vector<Hooked>{})
            << "a failed send is not reported as sent";
        EXPECT_EQ(heard, reported && c.error == -15 ? report : std::vector<Hooked>{});
        releaseInCallback = false;
        sendFails = false;
    }
    // -15 on an entry past its handshake ends it too.
    StartManager(kUpPeerModePlain);
    const u32 e = NewEntry(kUpPeerStateConnected);
    SendsFailWith(static_cast<u32>(-15));
    EXPECT_EQ(Send(kText, 5), 1u);
    EXPECT_EQ(State(e), kUpPeerStateClosed);
}

// An unwritable socket and a fatal code other than the real layer's -28.
TEST_F(PeerSendTest, EntrySendStampsUnlessTheManagerStopped) {
    const u32 entry = NewEntry(kUpPeerStateConnected);
    // The send keeps the port's low half only: its call shows the entry's port whole.
    Through(UpPeerSendTo_routine.address, &UpPeerSendTo);
    struct Case {
        u32 writable;
        bool fails;
        u32 error, result, stamp;
    } cases[] = {
        {1, false, 0, 1, 0x8001F4A5},
        {0, false, 0, 1, 0x9002A6B7},                    // not writable: counts as sent
        {1, true, static_cast<u32>(-35), 1, 0xA003C8D9}, // an ignored error too
        {1, true, static_cast<u32>(-99), 0, 0xA003C8D9}, // the manager failed: untouched
    };
    for (const Case& c : cases) {
        now = c.stamp;
        writable = c.writable;
        sendFails = false;
        if (c.fails) SendsFailWith(c.error);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerEntrySend_routine, {entry, kText, 3}).r0, c.result);
        // (manager, address, port, data; stack: length).
        ExpectCallsTo(UpPeerSendTo_routine, {{kManager, kPeerAddress, kPeerPort, kText, 3}});
        if (c.result == 1) {
            // The stamp, and the socket layer's last error of a failed send.
            std::vector<fentest::ChangedBytes> changes = {fentest::At32(entry + kUpPeerEntryLastSend, c.stamp)};
            if (c.fails) changes.push_back(fentest::At32(kSharedGlobals + kUssLastError, c.error));
            watch.ExpectChanges(changes);
        } else
            EXPECT_EQ(Peek32(entry + kUpPeerEntryLastSend), c.stamp);
        now = 0;
    }
    EXPECT_EQ(wire.at(0).to, (std::vector<u8>{8, 2, 0xC2, 0x34, 0xC0, 0xA8, 0x01, 0x0A}));
    EXPECT_EQ(wire.at(0).bytes.size(), 3u);
}

} // namespace
} // namespace peermgr_send_test
