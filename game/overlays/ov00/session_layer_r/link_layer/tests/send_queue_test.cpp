// The pending-send queue's flush as the layer reaches it: the queue hands its
// copies to the real transmit step, which sends them on the real peer
// manager's entries over the real socket layer; the datagrams are read back
// from the link. The queue itself is untranslated (its record's word is the
// ROM's): its flush is played by its contract over a host list of copies.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/tests/fixture/call_log.h"

namespace svcr_send_queue_test {
namespace {
using namespace peerlink_test;

using Octets = std::vector<u8>;

class SvcrQueueFlushTest : public PeerIpTest {
protected:
    static constexpr u32 kCopies = kData + 0x400;
    struct Copy {
        u32 conn, buffer, length;
    };
    std::vector<Copy> queue;
    std::vector<u32> tries; // the send routine's results, in call order

    void SetUp() override {
        PeerIpTest::SetUp();
        ModelMessageStart();
        // (send routine) -> 1 when the queue is empty afterwards: each copy in
        // order up to 3 tries; the first copy that is never taken stops it.
        Fake(SvcrQueueFlush_routine.address, [this](u32* r) {
            const u32 send = r[0];
            while (!queue.empty()) {
                const Copy c = queue.front();
                bool sent = false;
                for (u32 i = 0; i < 3 && !sent; i++) {
                    const u32 result = fentest::GuestCall(send, {c.conn, c.buffer, c.length, 1});
                    tries.push_back(result);
                    sent = result == 0;
                }
                if (!sent) break;
                queue.erase(queue.begin());
            }
            return queue.empty() ? 1u : 0u;
        });
    }
    // Inside the guest thread.
    void Queue(u32 conn, const Octets& bytes) {
        const u32 at = kCopies + 0x40 * static_cast<u32>(queue.size());
        for (u32 i = 0; i < bytes.size(); i++) nds->ARM9Write8(at + i, bytes[i]);
        queue.push_back({conn, at, static_cast<u32>(bytes.size())});
    }
    u32 Connected(u32 port) {
        const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port);
        nds->ARM9Write16(e + kUpPeerEntrySendSeq, 0x01FF);
        nds->ARM9Write16(e + kUpPeerEntryExpectSeq, 0x0203);
        return e;
    }
    u32 Flush() { return Call(SvcrForwardA_routine.address, {}); }
};

TEST_F(SvcrQueueFlushTest, QueuedCopiesGoOutThroughTheTransmitStepInOrder) {
    u32 flushed = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        Queue(Connected(kPeerPort), {'o', 'n', 'e'});
        Queue(Connected(kPeerPort + 1), {'t', 'w', 'o'});
        flushed = Flush();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(flushed, 1u);
    ExpectCallsTo(SvcrQueueFlush_routine, {{SvcrUpperEntryStep_routine.address}}); // (send routine)
    EXPECT_EQ(tries, (std::vector<u32>{0, 0}));
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].bytes, (Octets{kTag0, kTag1, 0, 0x01, 0xFF, 0x02, 0x03, 'o', 'n', 'e'}));
    EXPECT_EQ(wire[1].bytes, (Octets{kTag0, kTag1, 0, 0x01, 0xFF, 0x02, 0x03, 't', 'w', 'o'}));
    // Each on its own connection: the destination port, high byte first.
    EXPECT_EQ((Octets{wire[0].to[2], wire[0].to[3]}),
              (Octets{static_cast<u8>(kPeerPort >> 8), static_cast<u8>(kPeerPort)}));
    EXPECT_EQ((Octets{wire[1].to[2], wire[1].to[3]}),
              (Octets{static_cast<u8>((kPeerPort + 1) >> 8), static_cast<u8>(kPeerPort + 1)}));
}

TEST_F(SvcrQueueFlushTest, ACopyForAConnectionNotReadyStaysAndHoldsTheRestBack) {
    u32 flushed = 1;
    Start([&] {
        StartManager(kUpPeerModePlain);
        Queue(NewEntry(kUpPeerStateRequested), {'x'});
        Queue(Connected(kPeerPort + 1), {'y'});
        fentest::MemoryWatch watch = WatchMemory();
        flushed = Flush();
        // The copies wait as they were queued.
        watch.ExpectChangesWithin({{kCopies, kCopies + 0x80}}, {});
    });
    ExpectCallsTo(SvcrQueueFlush_routine, {{SvcrUpperEntryStep_routine.address}});
    ASSERT_TRUE(ended);
    EXPECT_EQ(flushed, 0u);
    EXPECT_EQ(tries, (std::vector<u32>(3, kSvcrTransmitNotReady)));
    EXPECT_TRUE(Wires().empty());
    EXPECT_EQ(queue.size(), 2u);
}

} // namespace
} // namespace svcr_send_queue_test
