// The handshake messages byte for byte as the link carries them, framed by a
// double of the manager's message start as its contract gives it and sent by
// the real message send over the real socket layer, and the entry states of
// accept and refuse.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"

namespace peermgr_handshake_test {
namespace {
using namespace peerlink_test;

class PeerHandshakeTest : public PeerIpTest {
protected:
    static constexpr u32 kSeed = kData + 0x200, kText = kData + 0x300, kHooks = kData + 0x400;

    void SetUp() override {
        PeerIpTest::SetUp();
        ModelMessageStart();
        for (u32 i = 0; i < kUpPeerTokenBytes; i++) nds->ARM9Write8(kSeed + i, static_cast<u8>(0x40 + i));
        Plant(kText, {'n', 'o', 0});
    }
    // Inside a guest thread: the manager in the plain mode and one entry
    // with no hooks, a 256-byte send buffer and sequences 0102 and 0A0B.
    void StartWithEntry() {
        StartManager(kUpPeerModePlain);
        entry = NewEntry(0);
        for (u32 a = 0; a < kUpPeerHooksBytes; a += 4) Wr(entry + kUpPeerEntryHooks + a, 0);
        Wr(entry + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, 0x100);
        Restart();
        nds->ARM9Write16(entry + kUpPeerEntryExpectSeq, 0x0A0B);
    }
    // The send sequence back at 0102 and the send buffer empty.
    void Restart() {
        nds->ARM9Write16(entry + kUpPeerEntrySendSeq, 0x0102);
        Wr(entry + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0);
    }
    void Mode2() {
        Wr(kManager + kUpPeerMgrMode, kUpPeerModePrefixed);
        Wr(kManager + kUpPeerMgrPrefixLength, 2);
    }
    std::vector<std::vector<u8>> Sent() const {
        std::vector<std::vector<u8>> out;
        for (const Wire& w : Wires()) out.push_back(w.bytes);
        return out;
    }
    static std::vector<u8> SeedBytes() {
        std::vector<u8> v;
        for (u32 i = 0; i < kUpPeerTokenBytes; i++) v.push_back(static_cast<u8>(0x40 + i));
        return v;
    }
    // A message's whole effect on the entry and its send buffer: the message
    // and the buffer's end, the next number, the acknowledgement carried and
    // the send's time (the pending list is the heap's).
    std::vector<fentest::ChangedBytes> SentRows(u32 data, u32 nextSeq, const std::vector<u8>& message) {
        return {{data, message},
                fentest::At32(entry + kUpPeerEntrySendBuffer + kUpPeerBufPosition, static_cast<u32>(message.size())),
                fentest::At16(entry + kUpPeerEntrySendSeq, nextSeq),
                fentest::At32(entry + kUpPeerEntryAckPending, 0),
                fentest::At32(entry + kUpPeerEntryLastSend, ms)};
    }
    static std::vector<u8> Join(std::vector<u8> a, const std::vector<u8>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    u32 entry = 0;
};

TEST_F(PeerHandshakeTest, HelloCarriesTheSeedAfterTheHeader) {
    std::vector<u32> got;
    Start([&] {
        StartWithEntry();
        {
            const u32 data = Rd(entry + kUpPeerEntrySendBuffer + kUpPeerBufData);
            Wr(entry + kUpPeerEntryLastSend, 0xA5A5A5A5), Wr(entry + kUpPeerEntryAckPending, 0x01010101);
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(UpPeerSendHello_routine.address, {entry, kSeed}));
            watch.ExpectChangesWithin(
                {{entry, entry + kUpPeerEntryBytes}, {data, data + 0x100}},
                SentRows(data, 0x0103, Join({kTag0, kTag1, 1, 0x01, 0x02, 0x0A, 0x0B}, SeedBytes())));
        }
        Mode2();
        got.push_back(Call(UpPeerSendHello_routine.address, {entry, kSeed}));
        got.push_back(Rd(entry + kUpPeerEntrySendBuffer + kUpPeerBufPosition));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 1, 39 + 41}));
    EXPECT_EQ(beginTotals, (std::vector<u32>{39, 41}));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], Join({kTag0, kTag1, 1, 0x01, 0x02, 0x0A, 0x0B}, SeedBytes()));
    EXPECT_EQ(sent[1], Join({39, 0, kTag0, kTag1, 1, 0x01, 0x03, 0x0A, 0x0B}, SeedBytes()));
    EXPECT_EQ(Wires()[0].to, (std::vector<u8>{8, 2, 0xC2, 0x34, 10, 0, 0, 5}));
}

TEST_F(PeerHandshakeTest, AcceptAndRefuseMessages) {
    struct Case {
        const char* name;
        bool refuse;
        u32 text, length;
        std::vector<u8> message;
    };
    const std::vector<Case> cases = {
        {"accept", false, 0, 0, {7, 0, kTag0, kTag1, 4, 0x01, 0x02, 0x0A, 0x0B}},
        {"refuse, no reason", true, 0, 0, {7, 0, kTag0, kTag1, 5, 0x01, 0x02, 0x0A, 0x0B}},
        {"refuse", true, kText, 3, {10, 0, kTag0, kTag1, 5, 0x01, 0x02, 0x0A, 0x0B, 'n', 'o', 0}},
        {"refuse, a one-byte reason", true, kText, 1, {8, 0, kTag0, kTag1, 5, 0x01, 0x02, 0x0A, 0x0B, 'n'}},
    };
    std::vector<u32> results;
    Start([&] {
        StartWithEntry();
        Mode2();
        for (const Case& c : cases) {
            Restart();
            const u32 data = Rd(entry + kUpPeerEntrySendBuffer + kUpPeerBufData);
            Wr(entry + kUpPeerEntryLastSend, 0xA5A5A5A5), Wr(entry + kUpPeerEntryAckPending, 0x01010101);
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(c.refuse ? Call(UpPeerSendRefuse_routine.address, {entry, c.text, c.length})
                                       : Call(UpPeerSendAccept_routine.address, {entry}));
            watch.ExpectChangesWithin({{entry, entry + kUpPeerEntryBytes}, {data, data + 0x100}},
                                      SentRows(data, 0x0103, c.message));
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{1, 1, 1, 1}));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(sent[i], cases[i].message);
    }
}

TEST_F(PeerHandshakeTest, SendersStopOrGiveUpAsTheFramingSays) {
    std::vector<u32> got;
    Start([&] {
        StartWithEntry();
        // No room: the framing closed the entry; nothing is appended or sent.
        Wr(entry + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0x100 - 38);
        const u32 data = Rd(entry + kUpPeerEntrySendBuffer + kUpPeerBufData);
        {
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(UpPeerSendHello_routine.address, {entry, kSeed}));
            watch.ExpectChangesWithin(
                {{data, data + 0x100}, {entry + kUpPeerEntrySendBuffer, entry + kUpPeerEntrySendBuffer + 12}}, {});
        }
        got.push_back(Rd(entry + kUpPeerEntrySendBuffer + kUpPeerBufPosition));
        // The framing reported the manager gone: 0, nothing sent, nothing stored.
        Restart();
        beginStops = true;
        {
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(UpPeerSendRefuse_routine.address, {entry, kText, 3}));
            watch.ExpectUnchanged();
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 0x100 - 38, 0}));
    EXPECT_EQ(beginOverflows, std::vector<u32>{entry});
    EXPECT_TRUE(Wires().empty());
}

// A send the socket layer refuses for good (-28, no such socket) shuts the
// manager down, and the answer reports 0.
TEST_F(PeerHandshakeTest, AnAnswerOnALostSocketFailsTheManager) {
    constexpr u32 kNoSocket = kData + 0x600;
    PlantItemRelease();
    std::vector<u32> got;
    Start([&] {
        StartWithEntry();
        Wr(kManager + kUpPeerMgrMode, kUpPeerModeUnbound);
        Wr(kManager + kUpPeerMgrPrefixLength, 0);
        got.push_back(Call(UpPeerSendAccept_routine.address, {entry}));
        for (u32 a = 0; a < 0x40; a += 4) Wr(kNoSocket + a, 0);
        Wr(kManager + kUpPeerMgrSocket, kNoSocket);
        Restart();
        got.push_back(Call(UpPeerSendAccept_routine.address, {entry}));
        got.push_back(LastError());
        got.push_back(Rd(kManager + kUpPeerMgrFatal));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 0, static_cast<u32>(-28), 1}));
    EXPECT_EQ(Wires().size(), 1u);
}

TEST_F(PeerHandshakeTest, AcceptAndRefuseActOnlyOnAPendingRequest) {
    struct Case {
        u32 state, withdrawn;
        u32 acceptResult, stateAfterAccept, stateAfterRefuse;
    };
    const Case cases[] = {
        {kUpPeerStateRequested, 0, 1, kUpPeerStateConnected, kUpPeerStateRefused},
        {kUpPeerStateRequested, 1, 0, kUpPeerStateRequested, kUpPeerStateRefused},
        {kUpPeerStateIncoming, 0, 0, kUpPeerStateIncoming, kUpPeerStateIncoming},
        {kUpPeerStateConnected, 1, 0, kUpPeerStateConnected, kUpPeerStateConnected},
    };
    // What each call left: its result, the state, the withdrawn flag and
    // the datagrams it sent.
    struct Seen {
        u32 result, state, withdrawn;
        std::vector<std::vector<u8>> sent;
    };
    std::vector<Seen> seen;
    Start([&] {
        StartWithEntry();
        for (const Case& c : cases) {
            for (bool accept : {true, false}) {
                Restart();
                Wr(entry + kUpPeerEntryState, c.state);
                Wr(entry + kUpPeerEntryWithdrawn, c.withdrawn);
                const size_t before = Sent().size();
                Seen s{0, 0, 0, {}};
                fentest::MemoryWatch watch = WatchMemory();
                if (accept) {
                    s.result = Call(UpPeerAccept_routine.address, {entry, 0});
                } else {
                    Call(UpPeerRefuse_routine.address, {entry, 0, ~0u});
                }
                // Of the entry's bytes: the withdrawn flag cleared and the state; an answer's
                // sequence, stamp, buffer and counter are the sender's (its datagram is read below).
                const u32 state = accept ? c.stateAfterAccept : c.stateAfterRefuse;
                watch.ExpectChangesWithin(
                    {{entry, entry + kUpPeerEntryBytes}},
                    std::vector<fentest::ChangedBytes>{fentest::At32(entry + kUpPeerEntryWithdrawn, 0),
                                                       fentest::At32(entry + kUpPeerEntryState, state)} +
                        watch.AsLeftWithin({{entry + kUpPeerEntrySendBuffer, entry + kUpPeerEntryRecvList},
                                            {entry + kUpPeerEntrySendSeq, entry + kUpPeerEntrySendSeq + 2},
                                            {entry + kUpPeerEntryLastSend, entry + kUpPeerEntryStamp},
                                            {entry + kUpPeerEntrySendCounter, entry + kUpPeerEntrySendFilters}}));
                // The flag and the state stored whole (0 over 1 keeps the upper half either way).
                watch.ExpectFieldWidths([this](u32 a) {
                    return (a >= entry + kUpPeerEntryWithdrawn && a < entry + kUpPeerEntryWithdrawn + 4) ||
                                   (a >= entry + kUpPeerEntryState && a < entry + kUpPeerEntryState + 4)
                               ? 4u
                               : 0u;
                });
                s.state = Rd(entry + kUpPeerEntryState);
                s.withdrawn = Rd(entry + kUpPeerEntryWithdrawn);
                const auto sent = Sent();
                s.sent.assign(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
                seen.push_back(s);
            }
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(seen.size(), 8u);
    for (size_t i = 0; i < seen.size(); i++) {
        const Case& c = cases[i / 2];
        const bool accept = i % 2 == 0;
        SCOPED_TRACE(testing::Message() << c.state << " " << c.withdrawn << (accept ? " accept" : " refuse"));
        const Seen& s = seen[i];
        if (accept) {
            EXPECT_EQ(s.result, c.acceptResult);
        }
        EXPECT_EQ(s.state, accept ? c.stateAfterAccept : c.stateAfterRefuse);
        EXPECT_EQ(s.withdrawn, 0u);
        const bool answered = c.state == kUpPeerStateRequested && (!accept || c.withdrawn == 0);
        ASSERT_EQ(s.sent.size(), answered ? 1u : 0u);
        if (answered) {
            EXPECT_EQ(s.sent[0].at(2), accept ? 4u : 5u);
            EXPECT_EQ(s.sent[0].size(), 7u) << "a null reason sends an empty body";
        }
    }
}

TEST_F(PeerHandshakeTest, AcceptTakesHooksOnlyWhenGiven) {
    const u32 old[] = {0x02300000, 0, 0x02300200, 0};
    const u32 given[] = {0x02310000, 0x02310100, 0x02310200, 0x02310300};
    std::vector<u32> got;
    Start([&] {
        StartWithEntry();
        for (u32 i = 0; i < 4; i++) {
            Wr(entry + kUpPeerEntryHooks + 4 * i, old[i]);
            Wr(kHooks + 4 * i, given[i]);
        }
        for (u32 hooks : {0u, kHooks}) {
            Wr(entry + kUpPeerEntryState, kUpPeerStateRequested);
            got.push_back(Call(UpPeerAccept_routine.address, {entry, hooks}));
            for (u32 i = 0; i < 4; i++) got.push_back(Rd(entry + kUpPeerEntryHooks + 4 * i));
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, old[0], old[1], old[2], old[3], 1, given[0], given[1], given[2], given[3]}));
}

TEST_F(PeerHandshakeTest, AnswersLeaveAnEntryReleasedDuringTheSendAlone) {
    std::vector<u32> got;
    Start([&] {
        StartWithEntry();
        beginStops = true;
        Wr(entry + kUpPeerEntryState, kUpPeerStateRequested);
        Wr(kHooks, 0x02310000);
        got.push_back(Call(UpPeerAccept_routine.address, {entry, kHooks}));
        got.push_back(Rd(entry + kUpPeerEntryState));
        got.push_back(Rd(entry + kUpPeerEntryHookResult));
        Call(UpPeerRefuse_routine.address, {entry, kText, 2});
        got.push_back(Rd(entry + kUpPeerEntryState));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, kUpPeerStateRequested, 0, kUpPeerStateRequested}));
}

} // namespace
} // namespace peermgr_handshake_test
