// Sequenced messages on the wire byte for byte, their pending records and the
// send buffer they stay in, and their retransmission with a fresh
// acknowledgement field.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/msg_begin_model.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_link_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace peerlink_sequenced_test {
namespace {
using namespace peerlink_test;

using Octets = std::vector<u8>;

Octets Counting(u8 first, u32 n) {
    Octets b;
    for (u32 i = 0; i < n; i++) b.push_back(static_cast<u8>(first + i));
    return b;
}
Octets Cat(std::initializer_list<Octets> parts) {
    Octets out;
    for (const Octets& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class PeerSequencedTest : public PeerLinkTest {
protected:
    u32 Established() {
        const u32 e = NewEntry(kUpPeerStateConnected);
        Put16(e + kUpPeerEntrySendSeq, 0x01FF);
        Put16(e + kUpPeerEntryExpectSeq, 0x0203);
        Plant32(e + kUpPeerEntryAckPending, 0x01010101); // every byte set: a narrow clear shows
        return e;
    }
};

// The sequenced sends over the real socket layer, read back from the link.
class PeerSequencedIpTest : public PeerIpTest {
protected:
    static constexpr u32 kResponse = kData + 0x100, kChallenge = kData + 0x140, kPayload = kData + 0x180;

    void SetUp() override {
        PeerIpTest::SetUp();
        PlantItemRelease();
        // The message start by its contract; every message of these tests fits.
        Fake(UpPeerMsgBegin_routine.address, [this](u32* r) -> u32 {
            return peertest::ModelMsgBegin(r, kTag0, kTag1, ms, Rd(kManager + kUpPeerMgrPrefixLength) == 2) ? 1u : 0u;
        });
    }
    // Inside the guest thread: an entry of the connected stream at sequence
    // 0x01FF expecting 0x0203, an acknowledgement owed.
    u32 Established(u32 port) {
        const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port);
        nds->ARM9Write16(e + kUpPeerEntrySendSeq, 0x01FF);
        nds->ARM9Write16(e + kUpPeerEntryExpectSeq, 0x0203);
        Wr(e + kUpPeerEntryAckPending, 0x01010101); // every byte set: a narrow clear shows
        return e;
    }
    u32 CallWithArgs(u32 address, const std::vector<u32>& args) {
        switch (args.size()) {
        case 1: return Call(address, {args[0]});
        case 2: return Call(address, {args[0], args[1]});
        case 3: return Call(address, {args[0], args[1], args[2]});
        default: return Call(address, {args[0], args[1], args[2], args[3]});
        }
    }
    Octets SendBuffer(u32 e) {
        const u32 buf = e + kUpPeerEntrySendBuffer, data = Rd(buf + kUpPeerBufData);
        Octets out;
        for (u32 i = 0; i < Rd(buf + kUpPeerBufPosition); i++) out.push_back(static_cast<u8>(Rd8(data + i)));
        return out;
    }
    // Inside the guest thread: the manager's socket a record the layer does
    // not know, so that its next send fails for good (-28, no such socket)
    // and the manager shuts down.
    void LoseTheSocket() {
        constexpr u32 kNoSocket = kData + 0x600;
        for (u32 a = 0; a < 0x40; a += 4) Wr(kNoSocket + a, 0);
        Wr(kManager + kUpPeerMgrSocket, kNoSocket);
    }
};

TEST_F(PeerSequencedIpTest, EachKindGoesOutWithItsHeaderAndBody) {
    Plant(kResponse, Counting(0x40, 32));
    Plant(kChallenge, Counting(0x60, 32));
    Plant(kPayload, {'h', 'i', 'x', 'y', 'z', 0});
    const Octets head = {0x01, 0xFF, 0x02, 0x03}; // sequence 0x01FF, acknowledgement 0x0203
    struct Case {
        const char* what;
        u32 mode;
        const fen::Routine& send;
        std::vector<u32> args; // after the entry
        Octets expected;
    };
    const Case cases[] = {
        {"data", kUpPeerModePlain, UpPeerSendData_routine, {kPayload, 2}, Cat({{kTag0, kTag1, 0}, head, {'h', 'i'}})},
        {"empty data", kUpPeerModePlain, UpPeerSendData_routine, {kPayload, 0}, Cat({{kTag0, kTag1, 0}, head})},
        {"data, prefixed",
         kUpPeerModePrefixed,
         UpPeerSendData_routine,
         {kPayload, 2},
         Cat({{9, 0, kTag0, kTag1, 0}, head, {'h', 'i'}})},
        {"challenge reply",
         kUpPeerModePlain,
         UpPeerSendChallengeReply_routine,
         {kResponse, kChallenge},
         Cat({{kTag0, kTag1, 2}, head, Counting(0x40, 32), Counting(0x60, 32)})},
        {"response",
         kUpPeerModePlain,
         UpPeerSendResponse_routine,
         {kResponse, kPayload + 2, 3},
         Cat({{kTag0, kTag1, 3}, head, Counting(0x40, 32), {'x', 'y', 'z'}})},
        {"response, prefixed",
         kUpPeerModePrefixed,
         UpPeerSendResponse_routine,
         {kResponse, kPayload + 2, 3},
         Cat({{42, 0, kTag0, kTag1, 3}, head, Counting(0x40, 32), {'x', 'y', 'z'}})},
        {"close", kUpPeerModePlain, UpPeerSendClose_routine, {}, Cat({{kTag0, kTag1, 6}, head})},
        {"keep-alive", kUpPeerModePrefixed, UpPeerSendKeepAlive_routine, {}, Cat({{7, 0, kTag0, kTag1, 7}, head})},
    };
    constexpr u32 kCases = sizeof(cases) / sizeof(cases[0]);
    // The rig's datagram record frames at most 58 bytes of payload: the
    // challenge reply's 71 are refused with -35, which the manager passes
    // over, keeping the message for its resend.
    constexpr u32 kTooLong = 3;
    defaultSend = 100;
    bool ran = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        // Small buffers keep eight entries within the test heap.
        Wr(kManager + kUpPeerMgrSendCapacity, 0x80);
        Wr(kManager + kUpPeerMgrRecvCapacity, 0x40);
        for (u32 i = 0; i < kCases; i++) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.what);
            SetMode(c.mode);
            ms = 0x8A5B03E8 + i; // past a halfword: the send and handshake times are stored whole
            const u32 e = Established(0x1200 + i);
            std::vector<u32> args{e};
            args.insert(args.end(), c.args.begin(), c.args.end());
            Wr(kULibState + kUssLastError, 0);
            const u32 data = Rd(e + kUpPeerEntrySendBuffer + kUpPeerBufData);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(CallWithArgs(c.send.address, args), 1u);
            // Of the entry and its send buffer: the message, the buffer's end,
            // the next number, the acknowledgement carried, the send's time;
            // a challenge reply dates the handshake. The pending list is the heap's.
            std::vector<fentest::ChangedBytes> dated;
            if (&c.send == &UpPeerSendChallengeReply_routine)
                dated.push_back(fentest::At32(e + kUpPeerEntryChallengeSent, 0x8A5B03E8 + i));
            watch.ExpectChangesWithin({{e, e + kUpPeerEntryBytes}, {data, data + 0x80}},
                                      dated + std::vector<fentest::ChangedBytes>{
                                                  {data, c.expected},
                                                  fentest::At32(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition,
                                                                static_cast<u32>(c.expected.size())),
                                                  fentest::At16(e + kUpPeerEntrySendSeq, 0x0200),
                                                  fentest::At32(e + kUpPeerEntryAckPending, 0),
                                                  fentest::At32(e + kUpPeerEntryLastSend, 0x8A5B03E8 + i)});
            EXPECT_EQ(LastError(), i == kTooLong ? static_cast<u32>(-35) : 0u);
            // It stays in the send buffer, numbered, until acknowledged; it carried the acknowledgement.
            EXPECT_EQ(SendBuffer(e), c.expected);
            EXPECT_EQ(PendingSeqs(e), std::vector<u32>{0x01FF});
            EXPECT_EQ(Rd16(e + kUpPeerEntrySendSeq), 0x0200u);
            EXPECT_EQ(Rd(e + kUpPeerEntryAckPending), 0u);
            EXPECT_EQ(Rd(e + kUpPeerEntryLastSend), 0x8A5B03E8 + i);
        }
        EXPECT_EQ(Rd(kManager + kUpPeerMgrFatal), 0u);
        ran = true;
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ran);
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), kCases - 1) << "one datagram each, the empty data message too";
    for (u32 i = 0, w = 0; i < kCases; i++) {
        if (i == kTooLong) continue;
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(wire[w].to, (Octets{8, 2, 0x12, static_cast<u8>(i), 10, 0, 0, 5}));
        EXPECT_EQ(wire[w].bytes, cases[i].expected);
        w++;
    }
}

TEST_F(PeerSequencedIpTest, ResendCarriesTheAcknowledgementOfItsTime) {
    struct Case {
        u32 mode, kind;
    };
    const Case cases[] = {
        {kUpPeerModePlain, kUpPeerKindData},
        {kUpPeerModePrefixed, kUpPeerKindData},
        {kUpPeerModePlain, kUpPeerKindChallenge},
        {kUpPeerModePrefixed, kUpPeerKindChallenge},
    };
    // As the peer numbers it: prefix in mode 2, tag, kind, sequence and
    // acknowledgement high byte first, payload.
    auto sequenced = [](u32 mode, u32 kind, u32 seq, u32 ack, const Octets& payload) {
        Octets d;
        const u32 follows = kUpPeerHeaderBytes + static_cast<u32>(payload.size());
        if (mode == kUpPeerModePrefixed) d = {static_cast<u8>(follows), static_cast<u8>(follows >> 8)};
        return Cat({d,
                    {kTag0, kTag1, static_cast<u8>(kind), static_cast<u8>(seq >> 8), static_cast<u8>(seq),
                     static_cast<u8>(ack >> 8), static_cast<u8>(ack)},
                    payload});
    };
    constexpr u32 kCases = sizeof(cases) / sizeof(cases[0]);
    bool ran = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        for (u32 i = 0; i < kCases; i++) {
            const Case& c = cases[i];
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind);
            SetMode(c.mode);
            const u32 e = Established(0x1200 + i);
            Wr(e + kUpPeerEntryChallengeSent, 5);
            // An older message first, so that this one lies behind it in the buffer.
            PlantPending(e, 0x0101, sequenced(c.mode, kUpPeerKindData, 0x0101, 0, {1}), 100);
            PlantPending(e, 0x0102, sequenced(c.mode, c.kind, 0x0102, 0x0001, {9, 8}), 100);
            ms = 70000;
            const u32 list = Rd(e + kUpPeerEntryPending), rec = Rd(list + kUlaData) + Rd(list + kUlaElementSize);
            const u32 stored = Rd(e + kUpPeerEntrySendBuffer + kUpPeerBufData) + Rd(rec + kUpPeerQueueOffset);
            const Octets resent = sequenced(c.mode, c.kind, 0x0102, 0x0203, {9, 8});
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(UpPeerResend_routine.address, {e, rec}), 1u);
            // Of the stored datagram, its record and the challenge time: today's acknowledgement in the
            // datagram, the send time in the record, and for a challenge in the entry (the send's own
            // bookkeeping is its tests').
            watch.ExpectChangesWithin(
                {{stored, stored + static_cast<u32>(resent.size())},
                 {rec, rec + kUpPeerQueueRecordBytes},
                 {e + kUpPeerEntryChallengeSent, e + kUpPeerEntryChallengeSent + 4}},
                {{stored, resent},
                 fentest::At32(rec + kUpPeerQueueTime, 70000),
                 fentest::At32(e + kUpPeerEntryChallengeSent, c.kind == kUpPeerKindChallenge ? 70000u : 5u)});
        }
        ran = true;
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ran);
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), kCases);
    for (u32 i = 0; i < kCases; i++) {
        EXPECT_EQ(wire[i].to, (Octets{8, 2, 0x12, static_cast<u8>(i), 10, 0, 0, 5}));
        EXPECT_EQ(wire[i].bytes, sequenced(cases[i].mode, cases[i].kind, 0x0102, 0x0203, {9, 8}))
            << "same sequence number, today's acknowledgement";
    }
}

TEST_F(PeerSequencedTest, PendingRecordTakesTheBufferEndAndTheTime) {
    const u32 e = Established();
    Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0x10030); // a buffer past 64 KiB: the whole end
    now = 0xFFFFFFF0;
    const u32 list = Peek32(e + kUpPeerEntryPending);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerPendingAdd_routine, {e, 0x12345, 0x21}).r0, 1u);
        // Of the entry, the list and its first slot: the slot's fields (its padding is the stack's),
        // one more in the list (the list's growth is the array's own tests').
        const u32 rec = At(list, 0);
        watch.ExpectChangesWithin(
            {{e, e + kUpPeerEntryBytes}, {list, list + kUlaData + 4}, {rec, rec + kUpPeerQueueRecordBytes}},
            watch.AsLeftWithin(
                {{rec + kUpPeerQueueSeq + 2, rec + kUpPeerQueueTime}, {list + kUlaCapacity, list + kUlaData + 4}}) +
                std::vector<fentest::ChangedBytes>{
                    fentest::At32(rec + kUpPeerQueueOffset, 0x10030), fentest::At32(rec + kUpPeerQueueLength, 0x21),
                    fentest::At16(rec + kUpPeerQueueSeq, 0x2345), fentest::At32(rec + kUpPeerQueueTime, 0xFFFFFFF0),
                    fentest::At32(list + kUlaCount, 1)});
    }
    // A full list that cannot grow takes nothing.
    Plant32(list + kUlaCount, Peek32(list + kUlaCapacity));
    failRealloc = true;
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpPeerPendingAdd_routine, {e, 1, 7}).r0, 0u);
    watch.ExpectChanges({watch.Kept(list + kUlaCapacity, 4)}); // the failed growth puts the capacity back
}

// The newest record goes out from its place in the send buffer; only a send
// that went through clears the acknowledgement owed.
TEST_F(PeerSequencedTest, MessageSendTakesTheNewestRecord) {
    const u32 e = Established();
    PlantPending(e, 0x0101, Counting(1, 7), 100);
    PlantPending(e, 0x0102, Counting(0x20, 9), 100);
    const u32 data = Peek32(e + kUpPeerEntrySendBuffer + kUpPeerBufData);
    for (const u32 sent : {1u, 0u}) {
        SCOPED_TRACE(sent);
        fentest::callLog.calls.clear();
        Fake(UpPeerEntrySend_routine.address, [&](u32*) { return sent; });
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerMsgSend_routine, {e}).r0, sent);
        ExpectCallsTo(UpPeerEntrySend_routine, {{e, data + 7, 9}});
        watch.ExpectChanges(sent != 0
                                ? std::vector<fentest::ChangedBytes>{fentest::At32(e + kUpPeerEntryAckPending, 0)}
                                : std::vector<fentest::ChangedBytes>{});
        Plant32(e + kUpPeerEntryAckPending, 0x01010101);
    }
}

TEST_F(PeerSequencedIpTest, UnsequencedSendsLeaveTheStreamAlone) {
    // (entry, data, length): its own path, not translated; nonzero when sent.
    Fake(UpPeerSendUnsequenced_routine.address, [](u32*) { return 1u; });
    Plant(kPayload, {'h', 'i'});
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModePlain);
        const u32 e = Established(kPeerPort);
        {
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(UpPeerSend_routine.address, {e, kPayload, 2, 0}));
            watch.ExpectUnchanged(); // the unsequenced send is doubled: nothing of the entry's
        }
        got.push_back(Rd16(e + kUpPeerEntrySendSeq));
        got.push_back(static_cast<u32>(PendingSeqs(e).size()));
        got.push_back(Call(UpPeerSend_routine.address, {e, kPayload, 2, 1}));
        got.push_back(Rd16(e + kUpPeerEntrySendSeq));
        for (u32 seq : PendingSeqs(e)) got.push_back(seq);
        ExpectCallsTo(UpPeerSendUnsequenced_routine, {{e, kPayload, 2}});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 0x01FF, 0, 1, 0x0200, 0x01FF}));
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 1u) << "only the sequenced one went through the manager's own send";
    EXPECT_EQ(wire[0].bytes, (Octets{kTag0, kTag1, 0, 0x01, 0xFF, 0x02, 0x03, 'h', 'i'}));
}

TEST_F(PeerSequencedIpTest, OnlyASentChallengeReplyDatesTheHandshake) {
    // A message without room closes the entry and is reported done.
    ModelMessageStart();
    Plant(kPayload, {'h'});
    Plant(kResponse, Counting(0x40, 32));
    Plant(kChallenge, Counting(0x60, 32));
    std::vector<u32> got;
    size_t beforeRefused = 0, afterRefused = 0;
    u32 e = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        e = Established(kPeerPort);
        Wr(e + kUpPeerEntryChallengeSent, 1);
        ms = 61000;
        got.push_back(Call(UpPeerSendData_routine.address, {e, kPayload, 1}));
        got.push_back(Rd(e + kUpPeerEntryChallengeSent));
        ms = 62000;
        got.push_back(Call(UpPeerSendChallengeReply_routine.address, {e, kResponse, kChallenge}));
        got.push_back(Rd(e + kUpPeerEntryChallengeSent));
        // A reply refused for room is not sent and dates nothing.
        Wr(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, Rd(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition));
        beforeRefused = Wires().size();
        ms = 63000;
        got.push_back(Call(UpPeerSendChallengeReply_routine.address, {e, kResponse, kChallenge}));
        got.push_back(Rd(e + kUpPeerEntryChallengeSent));
        afterRefused = Wires().size();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 1, 1, 62000, 1, 62000}));
    EXPECT_EQ(beginOverflows, std::vector<u32>{e});
    EXPECT_EQ(afterRefused, beforeRefused);
    const std::vector<Wire> wire = Wires();
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(wire[0].bytes, (Octets{kTag0, kTag1, 0, 0x01, 0xFF, 0x02, 0x03, 'h'}));
}

TEST_F(PeerSequencedIpTest, AMessageWithoutRoomIsNotSentAndReportsTheClose) {
    struct Case {
        u32 free, closeResult, result;
        bool sent;
    };
    const Case cases[] = {
        {9, 1, 1, true},  // exactly the datagram's 9 bytes free
        {8, 1, 1, false}, // one short: closed for overflow, reported as done
        {8, 0, 0, false}, // the close released the manager
    };
    constexpr u32 kCases = sizeof(cases) / sizeof(cases[0]);
    // The message start by its contract; without room, what the entry's
    // close answered.
    u32 closeResult = 1;
    Fake(UpPeerMsgBegin_routine.address,
         [&](u32* r) -> u32 { return peertest::ModelMsgBegin(r, kTag0, kTag1, ms, false) ? 1u : closeResult; });
    Plant(kPayload, {'h', 'i'});
    struct Seen {
        u32 result, buffered, seq;
        size_t sent;
    };
    std::vector<Seen> seen;
    Start([&] {
        StartManager(kUpPeerModePlain);
        for (u32 i = 0; i < kCases; i++) {
            const u32 e = Established(0x1200 + i);
            Wr(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, cases[i].free);
            closeResult = cases[i].closeResult;
            const size_t before = Wires().size();
            const u32 result = Call(UpPeerSendData_routine.address, {e, kPayload, 2});
            seen.push_back({result, static_cast<u32>(SendBuffer(e).size()), Rd16(e + kUpPeerEntrySendSeq),
                            Wires().size() - before});
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(seen.size(), kCases);
    for (u32 i = 0; i < kCases; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.free << " free, close answers " << c.closeResult);
        EXPECT_EQ(seen[i].result, c.result);
        EXPECT_EQ(seen[i].sent, c.sent ? 1u : 0u);
        EXPECT_EQ(seen[i].buffered, c.sent ? 9u : 0u) << "no body without a header";
        EXPECT_EQ(seen[i].seq, c.sent ? 0x0200u : 0x01FFu);
    }
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].bytes, (Octets{kTag0, kTag1, 0, 0x01, 0xFF, 0x02, 0x03, 'h', 'i'}));
}

// A send the socket layer refuses for good keeps the message for its resend
// and shuts the manager down.
TEST_F(PeerSequencedIpTest, AFailedSendKeepsTheMessageForItsResend) {
    std::vector<u32> got;
    std::vector<u32> pending;
    Start([&] {
        StartManager(kUpPeerModeUnbound);
        const u32 e = Established(kPeerPort);
        LoseTheSocket();
        got.push_back(Call(UpPeerSendKeepAlive_routine.address, {e}));
        got.push_back(LastError());
        got.push_back(Rd(kManager + kUpPeerMgrFatal));
        got.push_back(static_cast<u32>(SendBuffer(e).size()));
        got.push_back(Rd(e + kUpPeerEntryAckPending)); // no acknowledgement went out
        pending = PendingSeqs(e);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, static_cast<u32>(-28), 1, 7, 0x01010101}));
    EXPECT_EQ(pending, std::vector<u32>{0x01FF});
    EXPECT_TRUE(Wires().empty());
}

// A resend refused so leaves the record's time and the challenge date alone.
TEST_F(PeerSequencedIpTest, AResendRefusedForGoodLeavesItsRecord) {
    const Octets older = {kTag0, kTag1, static_cast<u8>(kUpPeerKindData), 0x01, 0x01, 0, 0, 1};
    const Octets challenge = {kTag0, kTag1, static_cast<u8>(kUpPeerKindChallenge), 0x01, 0x02, 0, 1, 9, 8};
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModeUnbound);
        const u32 e = Established(kPeerPort);
        Wr(e + kUpPeerEntryChallengeSent, 5);
        // An older message first, so that this one lies behind it in the buffer.
        PlantPending(e, 0x0101, older, 100);
        PlantPending(e, 0x0102, challenge, 100);
        LoseTheSocket();
        ms = 70000;
        const u32 list = Rd(e + kUpPeerEntryPending), rec = Rd(list + kUlaData) + Rd(list + kUlaElementSize);
        got.push_back(Call(UpPeerResend_routine.address, {e, rec}));
        got.push_back(LastError());
        got.push_back(Rd(kManager + kUpPeerMgrFatal));
        got.push_back(Rd(rec + kUpPeerQueueTime));
        got.push_back(Rd(e + kUpPeerEntryChallengeSent));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, static_cast<u32>(-28), 1, 100, 5}));
    EXPECT_TRUE(Wires().empty());
}

} // namespace
} // namespace peerlink_sequenced_test
