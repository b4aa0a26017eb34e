// The datagram send path over the real wrappers, socket layer and IP stack:
// what the manager sends is read from the link as UDP frames.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace peermgr_send_ip_test {
namespace {
using namespace peerlink_test;

class PeerSendIpTest : public PeerIpTest {
protected:
    u32 Send(u32 data, u32 length, u32 address = kPeerAddress) {
        return Call6(UpPeerSendTo_routine.address, {kManager, address, kPeerPort, data}, length, 0);
    }
    // Text with its zero, null data, two bytes of text, to the peer in `mode`.
    void SendsThree(u32 mode) {
        const u32 text = kData + 0x100;
        Plant(text, {'a', 'b', 'c', 0});
        std::vector<u32> results;
        Start([&] {
            StartManager(mode);
            results.push_back(Send(text, ~0u));
            results.push_back(Send(0, 9));
            results.push_back(Send(text, 2));
        });
        ASSERT_TRUE(ended);
        EXPECT_EQ(results, (std::vector<u32>{1, 1, 1}));
        const std::vector<Wire> wire = Wires();
        ASSERT_EQ(wire.size(), 2u);
        // 10.0.0.5, port 12 34 on the wire.
        EXPECT_EQ(wire[0].to, (std::vector<u8>{8, 2, 0xC2, 0x34, 10, 0, 0, 5}));
        EXPECT_EQ(wire[0].bytes, (std::vector<u8>{'a', 'b', 'c', 0})) << "the terminating zero goes too";
        // Null data is an empty text, which the socket layer's send loop
        // frames no datagram for; the manager still counts it sent.
        EXPECT_EQ(wire[1].bytes, (std::vector<u8>{'a', 'b'}));
        // The first send binds the first free port; both leave from it.
        EXPECT_EQ(SourcePorts(), (std::vector<u32>{1024, 1024}));
    }
};

// A fresh datagram socket is writable, so the readiness test lets them through.
TEST_F(PeerSendIpTest, SendsToTheAddressOfThePeer) { SendsThree(kUpPeerModePlain); }
TEST_F(PeerSendIpTest, SendsWithoutTheReadinessTestInModeThree) { SendsThree(kUpPeerModeUnbound); }

// A datagram longer than the send buffer can frame (982 bytes) fails in the socket layer
// with -35: passed over, the manager goes on, the sent hook never hears of
// it; the next datagram goes out and is reported.
TEST_F(PeerSendIpTest, AnOversizeDatagramIsPassedOverAndNotReported) {
    constexpr u32 kSentHook = 0x021C2010;
    struct Hooked {
        u32 manager, entry, address, port, length;
    };
    std::vector<Hooked> hooked;
    Fake(kSentHook, [&](u32* r) { hooked.push_back({r[0], r[1], r[2], r[3], fen::StackArg(2)}); });
    const u32 text = kData + 0x100;
    Plant(text, ulib_test::Bytes_(1000, 'x'));
    std::vector<u32> results;
    Start([&] {
        StartManager(kUpPeerModePlain);
        Wr(kManager + kUpPeerMgrHookSent, kSentHook);
        results.push_back(Send(text, 1000));
        results.push_back(LastError());
        results.push_back(Send(text, 5));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{1, static_cast<u32>(-35), 1}));
    EXPECT_EQ(Rd(kManager + kUpPeerMgrFatal), 0u);
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].bytes, ulib_test::Bytes_(5, 'x'));
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].manager, kManager);
    EXPECT_EQ(hooked[0].entry, 0u) << "no entry at the address";
    EXPECT_EQ(hooked[0].address, kPeerAddress);
    EXPECT_EQ(hooked[0].port, kPeerPort);
    EXPECT_EQ(hooked[0].length, 5u);
}

// An entry's send stamps it with the clock whether the datagram went out or
// the socket layer refused it with an error the manager passes over.
TEST_F(PeerSendIpTest, EntrySendStampsAfterASentOrPassedOverDatagram) {
    const u32 text = kData + 0x100;
    Plant(text, ulib_test::Bytes_(1000, 'y'));
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModePlain);
        const u32 e = NewEntry(kUpPeerStateConnected);
        // Stamps that need the whole word.
        for (const auto& [length, stamp] :
             {std::pair<u32, u32>{3, 0x12345678}, std::pair<u32, u32>{1000, 0x89ABCDEF}}) {
            ms = stamp;
            got.push_back(Call(UpPeerEntrySend_routine.address, {e, text, length}));
            ms = 0;
            got.push_back(Rd(e + kUpPeerEntryLastSend));
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 0x12345678, 1, 0x89ABCDEF}));
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].to, (std::vector<u8>{8, 2, 0xC2, 0x34, 10, 0, 0, 5}));
    EXPECT_EQ(wire[0].bytes, ulib_test::Bytes_(3, 'y'));
}

// Pending messages last sent more than a second ago go out again on the link
// with the entry's acknowledgement of today, each stamped anew.
TEST_F(PeerSendIpTest, DueMessagesAreResentWithTodaysAcknowledgement) {
    constexpr u32 kNow = 100000;
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModePlain);
        const u32 e = NewEntry(kUpPeerStateConnected);
        nds->ARM9Write16(e + kUpPeerEntryExpectSeq, 0x0102);
        PlantPending(e, 1, Plain(1, 0, 0xA1), kNow - 1000);
        PlantPending(e, 2, Plain(2, 0, 0xA2), kNow - 1001);
        PlantPending(e, 3, Plain(3, 0, 0xA3), kNow + 5); // stamped after now: wraps far back
        ms = kNow;
        got.push_back(Call(UpPeerResendDue_routine.address, {e, kNow}));
        const u32 list = Rd(e + kUpPeerEntryPending), at = Rd(list + kUlaData), size = Rd(list + kUlaElementSize);
        for (u32 i = 0; i < 3; i++) got.push_back(Rd(at + i * size + kUpPeerQueueTime));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, kNow - 1000, kNow, kNow}));
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].bytes, Plain(2, 0x0102, 0xA2));
    EXPECT_EQ(wire[1].bytes, Plain(3, 0x0102, 0xA3));
}

} // namespace
} // namespace peermgr_send_ip_test
