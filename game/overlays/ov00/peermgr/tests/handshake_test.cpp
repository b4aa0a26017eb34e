// The handshake messages byte for byte, framed by a double of the manager's
// message start as its contract gives it and sent by the real message send,
// and the entry states of accept and refuse.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/peermgr/tests/peer_link_fixture.h"

namespace peermgr_handshake_test {
namespace {
using namespace peerlink_test;

constexpr u32 kSeed = 0x02112000, kText = 0x02112100, kHooks = 0x02112200;

class PeerHandshakeTest : public PeerLinkTest {
protected:
    void SetUp() override {
        PeerLinkTest::SetUp();
        kEntry = NewEntry(0, kPeerAddress, kPeerPort, 0);
        Fill(kEntry + kUpPeerEntryHooks, kUpPeerHooksBytes, 0);
        Plant32(kEntry + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, 0x100);
        Put16(kEntry + kUpPeerEntrySendSeq, 0x0102);
        Put16(kEntry + kUpPeerEntryExpectSeq, 0x0A0B);
        for (u32 i = 0; i < kUpPeerTokenBytes; i++) Put8(kSeed + i, 0x40 + i);
    }
    void Mode2() { SetMode(kUpPeerModePrefixed); }
    std::vector<std::vector<u8>> Sent() {
        std::vector<std::vector<u8>> out;
        for (const Wire& w : wire) out.push_back(w.bytes);
        return out;
    }
    u32 kEntry = 0;
    static std::vector<u8> SeedBytes() {
        std::vector<u8> v;
        for (u32 i = 0; i < kUpPeerTokenBytes; i++) v.push_back(static_cast<u8>(0x40 + i));
        return v;
    }
    static std::vector<u8> Join(std::vector<u8> a, const std::vector<u8>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(PeerHandshakeTest, HelloCarriesTheSeedAfterTheHeader) {
    EXPECT_EQ(Call(UpPeerSendHello_routine, {kEntry, kSeed}).r0, 1u);
    Mode2();
    EXPECT_EQ(Call(UpPeerSendHello_routine, {kEntry, kSeed}).r0, 1u);
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(Sent()[0], Join({kTag0, kTag1, 1, 0x01, 0x02, 0x0A, 0x0B}, SeedBytes()));
    EXPECT_EQ(Sent()[1], Join({39, 0, kTag0, kTag1, 1, 0x01, 0x03, 0x0A, 0x0B}, SeedBytes()));
    const auto begins = CallsTo(UpPeerMsgBegin_routine.address);
    EXPECT_EQ(begins.at(0).r2, 39u);
    EXPECT_EQ(begins.at(1).r2, 41u);
    EXPECT_EQ(Peek32(kEntry + kUpPeerEntrySendBuffer + kUpPeerBufPosition), 39u + 41u);
}

TEST_F(PeerHandshakeTest, AcceptAndRefuseMessages) {
    Mode2();
    PlantString(kText, "no");
    struct Case {
        const char* name;
        const fen::Routine* routine;
        std::vector<u32> args;
        std::vector<u8> message;
    } cases[] = {
        {"accept", &UpPeerSendAccept_routine, {kEntry}, {7, 0, kTag0, kTag1, 4, 0x01, 0x02, 0x0A, 0x0B}},
        {"refuse, no reason",
         &UpPeerSendRefuse_routine,
         {kEntry, 0, 0},
         {7, 0, kTag0, kTag1, 5, 0x01, 0x02, 0x0A, 0x0B}},
        {"refuse",
         &UpPeerSendRefuse_routine,
         {kEntry, kText, 3},
         {10, 0, kTag0, kTag1, 5, 0x01, 0x02, 0x0A, 0x0B, 'n', 'o', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wire.clear();
        Put16(kEntry + kUpPeerEntrySendSeq, 0x0102);
        Plant32(kEntry + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0);
        EXPECT_EQ(CallWith(c.routine->address, c.args).r0, 1u);
        ASSERT_EQ(wire.size(), 1u);
        EXPECT_EQ(Sent()[0], c.message);
    }
}

TEST_F(PeerHandshakeTest, SendersStopOrGiveUpAsTheFramingSays) {
    // No room: the framing closed the entry; nothing is appended or sent.
    Plant32(kEntry + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0x100 - 38);
    EXPECT_EQ(Call(UpPeerSendHello_routine, {kEntry, kSeed}).r0, 1u);
    EXPECT_EQ(overflows, std::vector<u32>{kEntry});
    EXPECT_TRUE(wire.empty());
    EXPECT_EQ(Peek32(kEntry + kUpPeerEntrySendBuffer + kUpPeerBufPosition), 0x100u - 38);
    // The send stopped, or the framing reported the manager gone: 0.
    Plant32(kEntry + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0);
    EXPECT_EQ(Call(UpPeerSendAccept_routine, {kEntry}).r0, 1u);
    SendsFailFatally();
    EXPECT_EQ(Call(UpPeerSendAccept_routine, {kEntry}).r0, 0u);
    beginStops = true;
    EXPECT_EQ(Call(UpPeerSendRefuse_routine, {kEntry, kText, 3}).r0, 0u);
    EXPECT_EQ(wire.size(), 2u);
}

TEST_F(PeerHandshakeTest, AcceptAndRefuseActOnlyOnAPendingRequest) {
    struct Case {
        u32 state, withdrawn;
        u32 acceptResult, stateAfterAccept, stateAfterRefuse;
    } cases[] = {
        {kUpPeerStateRequested, 0, 1, kUpPeerStateConnected, kUpPeerStateRefused},
        {kUpPeerStateRequested, 1, 0, kUpPeerStateRequested, kUpPeerStateRefused},
        {kUpPeerStateIncoming, 0, 0, kUpPeerStateIncoming, kUpPeerStateIncoming},
        {kUpPeerStateConnected, 1, 0, kUpPeerStateConnected, kUpPeerStateConnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.withdrawn);
        for (bool accept : {true, false}) {
            wire.clear();
            Plant32(kEntry + kUpPeerEntryState, c.state);
            Plant32(kEntry + kUpPeerEntryWithdrawn, c.withdrawn);
            Plant32(kEntry + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0);
            u32 want;
            if (accept) {
                EXPECT_EQ(Call(UpPeerAccept_routine, {kEntry, 0}).r0, c.acceptResult);
                want = c.stateAfterAccept;
            } else {
                Call(UpPeerRefuse_routine, {kEntry, 0, ~0u});
                want = c.stateAfterRefuse;
            }
            EXPECT_EQ(Peek32(kEntry + kUpPeerEntryState), want);
            EXPECT_EQ(Peek32(kEntry + kUpPeerEntryWithdrawn), 0u);
            const bool answered = c.state == kUpPeerStateRequested && (!accept || c.withdrawn == 0);
            ASSERT_EQ(wire.size(), answered ? 1u : 0u);
            if (answered) {
                EXPECT_EQ(Sent()[0].at(2), accept ? 4u : 5u);
                EXPECT_EQ(Sent()[0].size(), 7u) << "a null reason sends an empty body";
            }
        }
    }
}

TEST_F(PeerHandshakeTest, AcceptTakesHooksOnlyWhenGiven) {
    const u32 old[] = {0x02300000, 0, 0x02300200, 0};
    const u32 given[] = {0x02310000, 0x02310100, 0x02310200, 0x02310300};
    for (u32 i = 0; i < 4; i++)
        Plant32(kEntry + kUpPeerEntryHooks + 4 * i, old[i]), Plant32(kHooks + 4 * i, given[i]);
    Plant32(kEntry + kUpPeerEntryState, kUpPeerStateRequested);
    EXPECT_EQ(Call(UpPeerAccept_routine, {kEntry, 0}).r0, 1u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(kEntry + kUpPeerEntryHooks + 4 * i), old[i]);
    Plant32(kEntry + kUpPeerEntryState, kUpPeerStateRequested);
    EXPECT_EQ(Call(UpPeerAccept_routine, {kEntry, kHooks}).r0, 1u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(kEntry + kUpPeerEntryHooks + 4 * i), given[i]);
}

TEST_F(PeerHandshakeTest, AnswersLeaveAnEntryReleasedDuringTheSendAlone) {
    beginStops = true;
    Plant32(kEntry + kUpPeerEntryState, kUpPeerStateRequested);
    Plant32(kHooks, 0x02310000);
    EXPECT_EQ(Call(UpPeerAccept_routine, {kEntry, kHooks}).r0, 0u);
    EXPECT_EQ(Peek32(kEntry + kUpPeerEntryState), kUpPeerStateRequested);
    EXPECT_EQ(Peek32(kEntry + kUpPeerEntryHookResult), 0u);
    Call(UpPeerRefuse_routine, {kEntry, kText, 2});
    EXPECT_EQ(Peek32(kEntry + kUpPeerEntryState), kUpPeerStateRequested);
}

} // namespace
} // namespace peermgr_handshake_test
