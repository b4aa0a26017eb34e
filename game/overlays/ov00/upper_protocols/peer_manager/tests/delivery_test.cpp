// Ordered delivery over the reorder queue with its gap requests, cumulative
// acknowledgements that cut the send buffer, resends on request and on time,
// and the delayed acknowledgement, sequence numbers at their wrap included;
// what is resent read off the link through the real socket layer.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_link_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace peerlink_delivery_test {
namespace {
using namespace peerlink_test;

using Octets = std::vector<u8>;

class PeerDeliveryTest : public PeerLinkTest {
protected:
    u32 Established(u32 expected) {
        const u32 e = NewEntry(kUpPeerStateConnected);
        Put16(e + kUpPeerEntryExpectSeq, expected);
        return e;
    }
    u32 Data(u32 e, u32 seq, u8 byte, u32 ack = 0) {
        return Receive(e, Sequenced(kUpPeerKindData, seq, ack, {byte}));
    }
    std::vector<u32> QueueSeqs(u32 e) {
        std::vector<u32> out;
        const u32 q = Peek32(e + kUpPeerEntryReorderQueue);
        for (u32 i = 0; i < Count(q); i++) out.push_back(Peek16(At(q, i) + kUpPeerQueuedSeq));
        return out;
    }
    Octets Delivered() {
        Octets out;
        for (const Octets& d : deliveredBytes) out.insert(out.end(), d.begin(), d.end());
        return out;
    }
    struct Gap {
        u32 first, last;
        bool operator==(const Gap&) const = default;
    };
    // The gap requests for entry e: (entry, first, last), each for e.
    std::vector<Gap> Gaps(u32 e) {
        std::vector<Gap> out;
        for (const auto& c : CallsTo(UpPeerSendGapRequest_routine.address)) {
            EXPECT_EQ(c.r0, e) << "the entry";
            out.push_back({c.r1, c.r2});
        }
        return out;
    }
    // Pending messages numbered `seqs`, each datagram one byte longer than the last.
    void Pending(u32 e, const std::vector<u32>& seqs, u32 sentAt = 0) {
        u8 body = 1;
        for (u32 s : seqs) {
            Octets payload(body, body);
            PlantPending(e, s, Sequenced(kUpPeerKindData, s, 0, payload), sentAt);
            body++;
        }
    }
    u32 Body(u32 at, const Octets& bytes) {
        PlantBytes(at, bytes);
        return at;
    }
    static constexpr u32 kBody = kData + 0xA00;
};

// On the real socket layer: what a gap request or the resend timer sends
// again is read off the link.
class PeerDeliveryIpTest : public PeerIpTest {
protected:
    static constexpr u32 kBody = kData + 0xA00;

    // A data message as the peer counts it, its payload `n` bytes of `n`.
    static Octets Message(u32 seq, u8 n) {
        Octets d = {kTag0, kTag1, static_cast<u8>(kUpPeerKindData), static_cast<u8>(seq >> 8), static_cast<u8>(seq),
                    0,     0};
        d.insert(d.end(), n, n);
        return d;
    }
    // Inside a guest thread: an established entry at `port` expecting
    // `expected`, with pending messages numbered `seqs`, each datagram one
    // byte longer than the last.
    u32 Established(u32 port, u32 expected, const std::vector<u32>& seqs, u32 sentAt = 0) {
        const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port);
        nds->ARM9Write16(e + kUpPeerEntryExpectSeq, static_cast<u16>(expected));
        u8 n = 1;
        for (u32 s : seqs) PlantPending(e, s, Message(s, n++), sentAt);
        return e;
    }
    static std::vector<u32> Seqs(const std::vector<Wire>& wire) {
        std::vector<u32> out;
        for (const Wire& w : wire) out.push_back(static_cast<u32>(w.bytes.at(3) << 8 | w.bytes.at(4)));
        return out;
    }
};

TEST_F(PeerDeliveryIpTest, GapRequestsResendTheirRange) {
    struct Case {
        std::vector<u32> pending;
        Octets body;
        std::vector<u32> resent;
    };
    const std::vector<Case> cases = {
        {{20, 21, 22, 23}, {0, 21}, {21}},
        {{20, 21, 22, 23}, {0, 21, 0, 22}, {21, 22}},
        {{20, 21, 22, 23}, {0, 23, 0, 21}, {}},
        {{20, 21, 22, 23}, {0, 19, 0, 30}, {20, 21, 22, 23}},
        {{65535, 0, 1}, {0xFF, 0xFF, 0, 0}, {65535, 0}},
    };
    std::vector<u32> results;
    std::vector<size_t> sentBefore;
    Start([&] {
        StartManager(kUpPeerModePlain);
        u32 port = kPeerPort;
        for (const Case& c : cases) {
            const u32 e = Established(port++, 0x0305, c.pending);
            Plant(kBody, c.body);
            sentBefore.push_back(Wires().size());
            results.push_back(Call(UpPeerOnGapRequest_routine.address, {e, kBody, static_cast<u32>(c.body.size())}));
        }
        sentBefore.push_back(Wires().size());
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, std::vector<u32>(cases.size(), 1));
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(sentBefore.back(), wire.size());
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        const std::vector<Wire> mine(wire.begin() + static_cast<std::ptrdiff_t>(sentBefore[i]),
                                     wire.begin() + static_cast<std::ptrdiff_t>(sentBefore[i + 1]));
        EXPECT_EQ(Seqs(mine), cases[i].resent);
        for (const Wire& w : mine) {
            const u32 port = kPeerPort + static_cast<u32>(i);
            EXPECT_EQ(w.to, (std::vector<u8>{8, 2, static_cast<u8>(port >> 8), static_cast<u8>(port), 10, 0, 0, 5}));
            EXPECT_EQ(w.bytes[5] << 8 | w.bytes[6], 0x0305) << "resent with today's acknowledgement";
            // Each datagram goes out whole, by its own length.
            EXPECT_EQ(w.bytes.size(), 7u + w.bytes.at(7));
        }
    }
}

// A resend the socket layer refuses for good (-28, no such socket) stops the
// pass and shuts the manager down.
TEST_F(PeerDeliveryIpTest, AResendThatFailsStopsThePass) {
    constexpr u32 kNoSocket = kData + 0x600;
    PlantItemRelease();
    constexpr u32 kNow = 100000;
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModeUnbound);
        const u32 e = Established(kPeerPort, 0, {1, 2}, kNow - 2000);
        for (u32 a = 0; a < 0x40; a += 4) Wr(kNoSocket + a, 0);
        Wr(kManager + kUpPeerMgrSocket, kNoSocket);
        ms = kNow;
        got.push_back(Call(UpPeerResendDue_routine.address, {e, kNow}));
        got.push_back(LastError());
        got.push_back(Rd(kManager + kUpPeerMgrFatal));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, static_cast<u32>(-28), 1}));
    EXPECT_TRUE(Wires().empty());
}

// Marking closed stores the state word whole and moves the entry from the
// hash to the closed list once; a closed entry is left as it is.
TEST_F(PeerDeliveryTest, MarkClosedStoresTheStateWordOnce) {
    const u32 e = Established(0);
    const u32 closed = Peek32(kManager + kUpPeerMgrClosedList);
    const u32 before = Count(closed);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpPeerMarkClosed_routine, {e});
        std::vector<fentest::BusStore> entryStores;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address - e < kUpPeerEntryBytes) entryStores.push_back(st);
        EXPECT_EQ(entryStores, (std::vector<fentest::BusStore>{{e + kUpPeerEntryState, 4, kUpPeerStateClosed}}));
    }
    ASSERT_EQ(Count(closed), before + 1);
    EXPECT_EQ(Peek32(At(closed, before)), e);
    fentest::MemoryWatch again = WatchMemory();
    Call(UpPeerMarkClosed_routine, {e});
    again.ExpectUnchanged();
    EXPECT_EQ(Count(closed), before + 1);
}

// A pending acknowledgement keeps its first time: the flag is a whole word.
TEST_F(PeerDeliveryTest, ScheduleAckKeepsThePendingOnesTime) {
    const u32 e = Established(0);
    now = 0x00012345;
    for (u32 pending : {0x00010000u, 0x80000000u}) {
        Plant32(e + kUpPeerEntryAckPending, pending);
        Plant32(e + kUpPeerEntryAckSince, 0x0A0B0C0D);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpPeerScheduleAck_routine, {e});
        watch.ExpectUnchanged();
        EXPECT_TRUE(CallsTo(ULibMilliseconds_routine.address).empty());
    }
    Plant32(e + kUpPeerEntryAckPending, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(UpPeerScheduleAck_routine, {e});
    watch.ExpectChanges({fentest::At32(e + kUpPeerEntryAckPending, 1), fentest::At32(e + kUpPeerEntryAckSince, now)});
    watch.ExpectStores({{e + kUpPeerEntryAckPending, 4, 1}, {e + kUpPeerEntryAckSince, 4, now}});
}

TEST_F(PeerDeliveryTest, BigEndianHalfwordsAtAnOffset) {
    // (buffer, offset) -> the halfword high byte first, at an odd address
    // too; (buffer, offset, value) stores its low halfword so, two bytes
    // only, the bytes around kept.
    constexpr u32 kBuf = 0x02150000;
    PlantDistinct(kBuf, 16, 21);
    PlantBytes(kBuf + 5, {0x9A, 0x7C});
    EXPECT_EQ(CallChanging(UpPeerGetBE16_routine, {kBuf, 5}, {}), 0x9A7Cu);
    PlantBytes(kBuf + 8, {0x01, 0xFE});
    EXPECT_EQ(CallChanging(UpPeerGetBE16_routine, {kBuf + 2, 6}, {}), 0x01FEu);
    CallChanging(UpPeerPutBE16_routine, {kBuf, 3, 0xABC1D2E3},
                 {fentest::At8(kBuf + 3, 0xD2), fentest::At8(kBuf + 4, 0xE3)});
    CallChanging(UpPeerPutBE16_routine, {kBuf + 8, 2, 0x80FF},
                 {fentest::At8(kBuf + 10, 0x80), fentest::At8(kBuf + 11, 0xFF)});
}

TEST_F(PeerDeliveryTest, SequenceDifferencesAreSignedHalfwords) {
    struct Case {
        u32 a, b, diff;
    };
    const Case cases[] = {
        {5, 3, 2},           {3, 5, 0xFFFFFFFE},      {0, 65535, 1},   {65535, 0, 0xFFFFFFFF},
        {0x7FFF, 0, 0x7FFF}, {0x8000, 0, 0xFFFF8000}, {0x10005, 3, 2}, // the upper half is not looked at
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallChanging(UpPeerSeqDiff_routine, {c.a, c.b}, {}), c.diff) << c.a << " - " << c.b;
    }
}

TEST_F(PeerDeliveryTest, EarlyMessagesWaitAndFollowTheOneExpected) {
    const u32 e = Established(3);
    EXPECT_EQ(Data(e, 5, 'E'), 1u);
    EXPECT_EQ(Data(e, 4, 'D'), 1u);
    EXPECT_TRUE(deliveredBytes.empty());
    EXPECT_EQ(QueueSeqs(e), (std::vector<u32>{4, 5}));
    EXPECT_EQ(Gaps(e), (std::vector<Gap>{{3, 4}})) << "4 fills the gap before 5: no second request";
    EXPECT_EQ(Peek32(e + kUpPeerEntryAckPending), 0u) << "early messages are not acknowledged";
    now = 0x8A5BC738; // past a halfword: the acknowledgement's time is stored whole
    EXPECT_EQ(Data(e, 3, 'C'), 1u);
    EXPECT_EQ(Delivered(), (Octets{'C', 'D', 'E'}));
    EXPECT_EQ(Seq(e, kUpPeerEntryExpectSeq), 6u);
    EXPECT_TRUE(QueueSeqs(e).empty());
    EXPECT_EQ(Peek32(e + kUpPeerEntryReorderBuffer + kUpPeerBufPosition), 0u);
    EXPECT_EQ(Peek32(e + kUpPeerEntryAckPending), 1u);
    EXPECT_EQ(Peek32(e + kUpPeerEntryAckSince), 0x8A5BC738u);
}

// On its own, with the entry, kind, sequence and payload in r0-r3 and the
// length and full word on the stack: the record, its bytes, the gap before it.
TEST_F(PeerDeliveryTest, QueueInsertTakesItsOwnArguments) {
    const u32 e = Established(3), full = kBody + 0x40;
    Body(kBody, {0xA1, 0xB2, 0xC3, 0xD4});
    Plant32(full, 0xAAAAAAAA);
    EXPECT_EQ(Call(UpPeerQueueInsert_routine, {e, kUpPeerKindData, 5, kBody}, {4, full}).r0, 1u);
    EXPECT_EQ(Peek32(full), 0u);
    const u32 q = Peek32(e + kUpPeerEntryReorderQueue), rec = At(q, 0);
    ASSERT_EQ(Count(q), 1u);
    EXPECT_EQ(Peek32(rec + kUpPeerQueuedOffset), 0u);
    EXPECT_EQ(Peek32(rec + kUpPeerQueuedLength), 4u);
    EXPECT_EQ(Peek32(rec + kUpPeerQueuedKind), static_cast<u32>(kUpPeerKindData));
    EXPECT_EQ(Peek16(rec + kUpPeerQueuedSeq), 5u);
    EXPECT_EQ(Bytes(Peek32(e + kUpPeerEntryReorderBuffer + kUpPeerBufData), 4), (Octets{0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(Gaps(e), (std::vector<Gap>{{3, 4}}));
}

// Removal and the drain on their own, the entry and record in r0-r2: the
// payload taken out with the later offsets closed up, then the queued
// messages now in turn dispatched.
TEST_F(PeerDeliveryTest, QueueRemoveAndDrainTakeTheirOwnArguments) {
    const u32 e = Established(3);
    for (u32 seq : {5u, 6u, 7u}) EXPECT_EQ(Data(e, seq, static_cast<u8>('A' + seq)), 1u);
    const u32 q = Peek32(e + kUpPeerEntryReorderQueue), buf = e + kUpPeerEntryReorderBuffer;
    const u32 position = Peek32(buf + kUpPeerBufPosition), first = Peek32(At(q, 0) + kUpPeerQueuedLength);
    Call(UpPeerQueueRemove_routine, {e, At(q, 0), 0});
    EXPECT_EQ(QueueSeqs(e), (std::vector<u32>{6, 7}));
    EXPECT_EQ(Peek32(buf + kUpPeerBufPosition), position - first);
    EXPECT_EQ(Peek32(At(q, 0) + kUpPeerQueuedOffset), 0u);
    EXPECT_TRUE(deliveredBytes.empty());
    Put16(e + kUpPeerEntryExpectSeq, 6);
    EXPECT_EQ(Call(UpPeerQueueDrain_routine, {e}).r0, 1u);
    EXPECT_EQ(Delivered(), (Octets{'G', 'H'}));
    EXPECT_TRUE(QueueSeqs(e).empty());
    EXPECT_EQ(Seq(e, kUpPeerEntryExpectSeq), 8u);
}

// Early messages that came in order sit in the buffer in order: each one
// delivered closes up the offsets of those behind it.
TEST_F(PeerDeliveryTest, EarlyMessagesInOrderCloseUpBehindEachDelivery) {
    const u32 e = Established(3);
    for (u32 seq : {4u, 5u, 6u}) EXPECT_EQ(Data(e, seq, static_cast<u8>('A' + seq)), 1u);
    EXPECT_EQ(QueueSeqs(e), (std::vector<u32>{4, 5, 6}));
    EXPECT_EQ(Data(e, 3, 'D'), 1u);
    EXPECT_EQ(Delivered(), (Octets{'D', 'E', 'F', 'G'}));
    EXPECT_TRUE(QueueSeqs(e).empty());
    EXPECT_EQ(Peek32(e + kUpPeerEntryReorderBuffer + kUpPeerBufPosition), 0u);
}

// A reorder buffer past 64 KiB: early payloads held from 0xFFFF on are
// delivered from their whole offsets and close up across the line.
TEST_F(PeerDeliveryTest, EarlyMessagesPastSixteenBitsOfTheReorderBufferCloseUpWhole) {
    Plant32(kManager + kUpPeerMgrRecvCapacity, 0x10400);
    const u32 e = Established(3);
    const u32 buf = e + kUpPeerEntryReorderBuffer;
    Plant32(buf + kUpPeerBufPosition, 0xFFFF); // bytes of no queued message before them
    const u32 data = Peek32(buf + kUpPeerBufData);
    PlantDistinct(data, 16, 0x31), PlantDistinct(data + 0xFFEF, 16, 0x32);
    const Octets low = Bytes(data, 16), below = Bytes(data + 0xFFEF, 16);
    // 4 arrives last: it lies past the line and goes first.
    for (u32 seq : {5u, 6u, 4u}) EXPECT_EQ(Data(e, seq, static_cast<u8>('A' + seq)), 1u);
    const u32 q = Peek32(e + kUpPeerEntryReorderQueue);
    std::vector<u32> offsets;
    for (u32 i = 0; i < 3; i++) offsets.push_back(Peek32(At(q, i) + kUpPeerQueuedOffset));
    ASSERT_EQ(offsets, (std::vector<u32>{0x10001, 0xFFFF, 0x10000})) << "by sequence: 4, 5, 6";
    EXPECT_EQ(Data(e, 3, 'D'), 1u);
    EXPECT_EQ(Delivered(), (Octets{'D', 'E', 'F', 'G'}));
    EXPECT_TRUE(QueueSeqs(e).empty());
    EXPECT_EQ(Peek32(buf + kUpPeerBufPosition), 0xFFFFu) << "each payload taken out";
    EXPECT_EQ(Bytes(data, 16), low) << "the bytes before the payloads kept";
    EXPECT_EQ(Bytes(data + 0xFFEF, 16), below);
}

TEST_F(PeerDeliveryTest, SequenceNumbersWrap) {
    const u32 e = Established(65535);
    EXPECT_EQ(Data(e, 0, 'b'), 1u);
    EXPECT_EQ(QueueSeqs(e), std::vector<u32>{0}) << "0 comes after 65535";
    EXPECT_EQ(Gaps(e), (std::vector<Gap>{{65535, 65535}}));
    EXPECT_EQ(Data(e, 65534, 'x'), 1u);
    EXPECT_TRUE(deliveredBytes.empty()) << "65534 is an old duplicate";
    EXPECT_EQ(Peek32(e + kUpPeerEntryAckPending), 1u) << "and is acknowledged again";
    EXPECT_EQ(Data(e, 65535, 'a'), 1u);
    EXPECT_EQ(Delivered(), (Octets{'a', 'b'}));
    EXPECT_EQ(Seq(e, kUpPeerEntryExpectSeq), 1u);

    // Sequences past 0x7FFF drain from the queue like any other.
    deliveredBytes.clear();
    const u32 h = e;
    Put16(h + kUpPeerEntryExpectSeq, 0x8000);
    EXPECT_EQ(Data(h, 0x8001, 'd'), 1u);
    EXPECT_EQ(QueueSeqs(h), std::vector<u32>{0x8001});
    // A later hole past 0x7FFF is asked for from the early message before it.
    EXPECT_EQ(Data(h, 0x8003, 'f'), 1u);
    EXPECT_EQ(QueueSeqs(h), (std::vector<u32>{0x8001, 0x8003}));
    EXPECT_EQ(Gaps(h), (std::vector<Gap>{{65535, 65535}, {0x8000, 0x8000}, {0x8002, 0x8002}}));
    EXPECT_EQ(Data(h, 0x8001, 'x'), 1u);
    EXPECT_EQ(QueueSeqs(h), (std::vector<u32>{0x8001, 0x8003})) << "a duplicate past 0x7FFF is dropped";
    EXPECT_EQ(Data(h, 0x8000, 'c'), 1u);
    EXPECT_EQ(Delivered(), (Octets{'c', 'd'}));
    EXPECT_EQ(QueueSeqs(h), std::vector<u32>{0x8003});
    EXPECT_EQ(Seq(h, kUpPeerEntryExpectSeq), 0x8002u);
}

TEST_F(PeerDeliveryTest, EarlyMessagesAskForWhatIsMissingBeforeThem) {
    struct Step {
        u32 seq;
        std::vector<Gap> gaps; // requests so far
        std::vector<u32> queue;
    };
    const Step steps[] = {
        {10, {{8, 9}}, {10}},
        {14, {{8, 9}, {11, 13}}, {10, 14}},
        {12, {{8, 9}, {11, 13}}, {10, 12, 14}}, // fills a gap: no request
        {15, {{8, 9}, {11, 13}}, {10, 12, 14, 15}},
        {12, {{8, 9}, {11, 13}}, {10, 12, 14, 15}}, // a duplicate: dropped
    };
    const u32 e = Established(8);
    for (const Step& s : steps) {
        EXPECT_EQ(Data(e, s.seq, static_cast<u8>(s.seq)), 1u) << s.seq;
        EXPECT_EQ(Gaps(e), s.gaps) << s.seq;
        EXPECT_EQ(QueueSeqs(e), s.queue) << s.seq;
    }
    EXPECT_EQ(Peek32(e + kUpPeerEntryReorderBuffer + kUpPeerBufPosition), 4u) << "the duplicate's byte was not kept";
    EXPECT_EQ(Peek32(e + kUpPeerEntryAckPending), 0u);
    // 8 and 9 arrive: everything up to 10 goes; 11 is still missing.
    EXPECT_EQ(Data(e, 8, 8), 1u);
    EXPECT_EQ(Data(e, 9, 9), 1u);
    EXPECT_EQ(Delivered(), (Octets{8, 9, 10}));
    EXPECT_EQ(QueueSeqs(e), (std::vector<u32>{12, 14, 15}));
    // The payloads left close up in the reorder buffer: 12, 14, 15 in arrival order 14, 12, 15.
    const u32 q = Peek32(e + kUpPeerEntryReorderQueue), data = Peek32(e + kUpPeerEntryReorderBuffer);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(Peek8(data + Peek32(At(q, i) + kUpPeerQueuedOffset)), QueueSeqs(e)[i]);
    }
    EXPECT_EQ(Peek32(e + kUpPeerEntryReorderBuffer + kUpPeerBufPosition), 3u);
}

TEST_F(PeerDeliveryTest, AFailedGapRequestStops) {
    const u32 e = Established(8);
    gapResult = 0;
    EXPECT_EQ(Data(e, 10, 1), 0u);
    EXPECT_EQ(QueueSeqs(e), std::vector<u32>{10}) << "queued before the request";
}

// A later hole, behind the last one queued, stops the same way.
TEST_F(PeerDeliveryTest, AFailedGapRequestForALaterHoleStops) {
    const u32 e = Established(8);
    EXPECT_EQ(Data(e, 10, 1), 1u);
    gapResult = 0;
    EXPECT_EQ(Data(e, 14, 2), 0u);
    EXPECT_EQ(QueueSeqs(e), (std::vector<u32>{10, 14}));
    ExpectCallsTo(UpPeerSendGapRequest_routine, {{e, 8, 9}, {e, 11, 13}}); // (entry, first, last)
}

TEST_F(PeerDeliveryTest, AFullReorderBufferClosesTheEntry) {
    Plant32(kManager + kUpPeerMgrRecvCapacity, 4);
    const u32 e = Established(8);
    EXPECT_EQ(Receive(e, Sequenced(kUpPeerKindData, 9, 0, {1, 2, 3, 4})), 1u) << "exactly the room left";
    EXPECT_EQ(Receive(e, Sequenced(kUpPeerKindData, 10, 0, {5})), 1u);
    EXPECT_EQ(State(e), kUpPeerStateClosed);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].r1, kUpPeerDetailOverflow);
    ExpectCallsTo(UpPeerSendReset_routine, {{e}});
    EXPECT_EQ(QueueSeqs(e), std::vector<u32>{9});
    // The free space compares signed: a buffer already past its capacity has none.
    const u32 past = Established(8);
    Plant32(past + kUpPeerEntryReorderBuffer + kUpPeerBufCapacity, 0);
    Plant32(past + kUpPeerEntryReorderBuffer + kUpPeerBufPosition, 2);
    EXPECT_EQ(Receive(past, Sequenced(kUpPeerKindData, 9, 0, {1})), 1u);
    EXPECT_EQ(State(past), kUpPeerStateClosed);
    EXPECT_TRUE(QueueSeqs(past).empty());
    // A reset that cannot go out stops the delivery.
    resetResult = 0;
    const u32 unreset = Established(8);
    EXPECT_EQ(Receive(unreset, Sequenced(kUpPeerKindData, 9, 0, {1, 2, 3, 4})), 1u);
    EXPECT_EQ(Receive(unreset, Sequenced(kUpPeerKindData, 10, 0, {5})), 0u);
}

// A queue that cannot grow for one more early message closes the entry the
// same way, with nothing of the message kept.
TEST_F(PeerDeliveryTest, AReorderQueueThatCannotGrowClosesTheEntry) {
    const u32 e = Established(8);
    const u32 q = Peek32(e + kUpPeerEntryReorderQueue), room = Peek32(q + kUlaCapacity);
    std::vector<u32> seqs;
    for (u32 s = 10; Count(q) < room; s++) {
        ASSERT_EQ(Data(e, s, static_cast<u8>(s)), 1u);
        seqs.push_back(s);
    }
    const u32 used = Peek32(e + kUpPeerEntryReorderBuffer + kUpPeerBufPosition);
    const size_t gaps = Gaps(e).size();
    failRealloc = true;
    EXPECT_EQ(Data(e, 9, 9), 1u);
    EXPECT_EQ(State(e), kUpPeerStateClosed);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].r1, kUpPeerDetailOverflow);
    ExpectCallsTo(UpPeerSendReset_routine, {{e}});
    EXPECT_EQ(QueueSeqs(e), seqs);
    EXPECT_EQ(Peek32(e + kUpPeerEntryReorderBuffer + kUpPeerBufPosition), used) << "its payload is not kept";
    EXPECT_EQ(Gaps(e).size(), gaps) << "and no gap is asked for";
    EXPECT_TRUE(deliveredBytes.empty());
}

TEST_F(PeerDeliveryTest, HeaderAndPrefixRules) {
    // Shorter than a header: a protocol error, nothing taken.
    const u32 e = Established(0);
    PlantBytes(kData + 0x800, {kTag0, kTag1, 0, 0, 0, 0});
    EXPECT_EQ(CallChanging(UpPeerOnSequenced_routine, {e, 0, kData + 0x800, 6}, {}), 1u);
    ExpectCallsTo(UpPeerProtocolError_routine, {{e}});
    // Prefixed data reaches the consumer with its 2-byte prefix in front; other kinds do not.
    StartManager(kUpPeerModePrefixed);
    const u32 p = Established(0);
    const Octets d = Sequenced(kUpPeerKindData, 0, 0, {'o', 'k'});
    EXPECT_EQ(Receive(p, d), 1u);
    ASSERT_EQ(deliveredBytes.size(), 1u);
    EXPECT_EQ(deliveredBytes[0], (Octets{d[0], d[1], 'o', 'k'}));
    PlantBytes(kData + 0x800, {7, 0, kTag0, kTag1, 0, 0, 1, 0});
    EXPECT_EQ(Call(UpPeerOnSequenced_routine, {p, 0, kData + 0x800, 8}).r0, 1u);
    ExpectCallsTo(UpPeerProtocolError_routine, {{e}, {p}}); // 8 bytes are one short of a prefixed header
}

TEST_F(PeerDeliveryTest, AcknowledgementsCutTheSendBuffer) {
    struct Case {
        std::vector<u32> pending;
        u32 ack;
        std::vector<u32> left;
    };
    const Case cases[] = {
        {{10, 11, 12}, 10, {10, 11, 12}}, // the oldest itself: nothing yet
        {{10, 11, 12}, 9, {10, 11, 12}},  {{10, 11, 12}, 12, {12}},
        {{10, 11, 12}, 13, {}}, // the next to send: everything
        {{65534, 65535, 0}, 0, {0}},      {{65535, 0, 1}, 65535, {65535, 0, 1}},
    };
    // Each through the acknowledgement's message, then (entry, sequence) handed to the cut on its own.
    for (const Case& c : cases)
        for (bool direct : {false, true}) {
            SCOPED_TRACE(testing::Message() << "ack " << c.ack << (direct ? " direct" : ""));
            const u32 e = Established(0);
            Pending(e, c.pending);
            const Octets all = SendBuffer(e);
            const u32 body = Body(kBody, {static_cast<u8>(c.ack >> 8), static_cast<u8>(c.ack)});
            if (direct) {
                EXPECT_EQ(Call(UpPeerAckReceived_routine, {e, c.ack}).r0, 1u);
            } else if (c.left == c.pending) {
                // Nothing to cut: no message leaves, the buffer and its records stay.
                EXPECT_EQ(CallChanging(UpPeerOnAck_routine, {e, body, 2}, {}), 1u);
            } else {
                EXPECT_EQ(Call(UpPeerOnAck_routine, {e, body, 2}).r0, 1u);
            }
            EXPECT_EQ(PendingSeqs(e), c.left);
            // What is left moved to the buffer's start, its records with it.
            const u32 cut = static_cast<u32>(all.size() - SendBuffer(e).size());
            EXPECT_EQ(SendBuffer(e), Octets(all.begin() + cut, all.end()));
            const u32 list = Peek32(e + kUpPeerEntryPending);
            u32 offset = 0;
            for (u32 i = 0; i < Count(list); i++) {
                EXPECT_EQ(Peek32(At(list, i) + kUpPeerQueueOffset), offset);
                offset += Peek32(At(list, i) + kUpPeerQueueLength);
            }
            Call(UpPeerMarkClosed_routine, {e});
        }
    const u32 e = Established(0);
    // No message pending over a buffer that holds bytes: its position stays.
    Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0x01020304);
    EXPECT_EQ(CallChanging(UpPeerOnAck_routine, {e, Body(kBody, {0, 7}), 2}, {}), 1u);
    EXPECT_EQ(CallChanging(UpPeerOnAck_routine, {e, kBody, 3}, {}), 1u);
    ExpectCallsTo(UpPeerProtocolError_routine, {{e}}); // a body of 3 bytes
}

// A send buffer past 64 KiB (its capacity may be 65,536 and more): messages
// held from 0x10000 on are cut and moved down by their whole offsets.
TEST_F(PeerDeliveryTest, AcknowledgementsCutASendBufferPastSixteenBitsByWholeOffsets) {
    Plant32(kManager + kUpPeerMgrSendCapacity, 0x10400);
    const u32 e = Established(0);
    const u32 buf = e + kUpPeerEntrySendBuffer;
    Plant32(buf + kUpPeerBufPosition, 0x10000); // bytes of no pending message before them
    Pending(e, {10, 11, 12});
    const u32 list = Peek32(e + kUpPeerEntryPending);
    const u32 cut = Peek32(At(list, 1) + kUpPeerQueueOffset), length11 = Peek32(At(list, 1) + kUpPeerQueueLength);
    ASSERT_GT(cut, 0x10000u);
    const Octets all = SendBuffer(e);
    EXPECT_EQ(Call(UpPeerOnAck_routine, {e, Body(kBody, {0, 11}), 2}).r0, 1u);
    EXPECT_EQ(PendingSeqs(e), (std::vector<u32>{11, 12}));
    EXPECT_EQ(SendBuffer(e), Octets(all.begin() + cut, all.end()));
    EXPECT_EQ(Peek32(At(list, 0) + kUpPeerQueueOffset), 0u);
    EXPECT_EQ(Peek32(At(list, 1) + kUpPeerQueueOffset), length11);

    // Everything acknowledged empties such a buffer whole, its position's upper half too.
    Call(UpPeerMarkClosed_routine, {e});
    const u32 all2 = Established(0);
    Plant32(all2 + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0x10000);
    Pending(all2, {10, 11});
    EXPECT_EQ(Call(UpPeerOnAck_routine, {all2, Body(kBody, {0, 12}), 2}).r0, 1u);
    EXPECT_TRUE(PendingSeqs(all2).empty());
    EXPECT_EQ(Peek32(all2 + kUpPeerEntrySendBuffer + kUpPeerBufPosition), 0u);
}

// A message stored past 64 KiB is resent from its whole offset, with today's acknowledgement.
TEST_F(PeerDeliveryTest, AResendFromPastSixteenBitsSendsTheStoredDatagramWhole) {
    Plant32(kManager + kUpPeerMgrSendCapacity, 0x10400);
    const u32 e = Established(0x1234);
    const u32 buf = e + kUpPeerEntrySendBuffer;
    Plant32(buf + kUpPeerBufPosition, 0x10000);
    Pending(e, {10});
    const u32 rec = At(Peek32(e + kUpPeerEntryPending), 0);
    ASSERT_EQ(Peek32(rec + kUpPeerQueueOffset), 0x10000u);
    const u32 stored = Peek32(buf + kUpPeerBufData) + 0x10000, length = Peek32(rec + kUpPeerQueueLength);
    Octets resent = Bytes(stored, length);
    const u32 ack = Peek32(kManager + kUpPeerMgrPrefixLength) + kUpPeerHeaderAck;
    resent[ack] = 0x12, resent[ack + 1] = 0x34;
    DoubleSocketApi();
    wire.clear();
    EXPECT_EQ(Call(UpPeerResend_routine, {e, rec}).r0, 1u);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].bytes, resent);
    EXPECT_EQ(Bytes(stored, length), resent) << "the acknowledgement patched in place";
}

TEST_F(PeerDeliveryTest, EverySequencedDatagramAcknowledges) {
    const u32 e = Established(40);
    Pending(e, {7, 8});
    EXPECT_EQ(Data(e, 39, 'x', 8), 1u) << "an old duplicate";
    EXPECT_EQ(PendingSeqs(e), std::vector<u32>{8});
    EXPECT_EQ(Data(e, 45, 'y', 9), 1u) << "an early one";
    EXPECT_TRUE(PendingSeqs(e).empty());
    EXPECT_EQ(Peek32(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition), 0u);
}

TEST_F(PeerDeliveryTest, AGapRequestOfAnOddBodyIsAProtocolError) {
    const u32 e = Established(0);
    EXPECT_EQ(CallChanging(UpPeerOnGapRequest_routine, {e, kBody, 3}, {}), 1u) << "nothing resent";
    ExpectCallsTo(UpPeerProtocolError_routine, {{e}}); // a body of 3 bytes
}

TEST_F(PeerDeliveryTest, TheAcknowledgementWaitsMoreThan100Ms) {
    struct Case {
        u32 pending, since, now, sent, result;
    };
    const Case cases[] = {
        {1, 1000, 1100, 0, 1}, {1, 1000, 1101, 1, 1},
        {0, 0, 99999, 0, 1},   {1, 0xFFFFFFC0, 0x30, 1, 1}, // 112 ms across the wrap
        {1, 1000, 1101, 1, 0},                              // its send failed
        {1, 1000, 1101, 1, 2},                              // any nonzero answer is 1
    };
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        const u32 e = Established(0);
        Plant32(e + kUpPeerEntryAckPending, c.pending);
        Plant32(e + kUpPeerEntryAckSince, c.since);
        ackResult = c.result;
        // Only the acknowledgement's own send (doubled) clears what is owed.
        std::vector<fentest::ChangedBytes> rows;
        if (c.sent != 0 && c.result != 0) rows.push_back(fentest::At32(e + kUpPeerEntryAckPending, 0));
        EXPECT_EQ(CallChanging(UpPeerAckDue_routine, {e, c.now}, rows), c.result != 0 ? 1u : 0u) << c.now;
        ExpectCallsTo(UpPeerSendAck_routine,
                      c.sent != 0 ? std::vector<std::vector<u32>>{{e}} : std::vector<std::vector<u32>>{});
        Call(UpPeerMarkClosed_routine, {e});
    }
}

TEST_F(PeerDeliveryIpTest, MessagesAreResentAfterMoreThanASecond) {
    constexpr u32 kNow = 100000;
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModePlain);
        const u32 e = Established(kPeerPort, 0x0305, {});
        PlantPending(e, 1, Message(1, 1), kNow - 1000);
        PlantPending(e, 2, Message(2, 2), kNow - 1001);
        PlantPending(e, 3, Message(3, 3), kNow + 5);    // stamped after now: wraps far back
        PlantPending(e, 4, Message(4, 4), kNow - 5000); // the loop's last entry is due too
        ms = kNow;
        const u32 list = Rd(e + kUpPeerEntryPending), at = Rd(list + kUlaData), size = Rd(list + kUlaElementSize);
        const u32 data = Rd(e + kUpPeerEntrySendBuffer + kUpPeerBufData),
                  used = Rd(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition);
        fentest::MemoryWatch watch = WatchMemory();
        got.push_back(Call(UpPeerResendDue_routine.address, {e, kNow}));
        // Of the queue and the stored datagrams: the two resent get today's
        // acknowledgement and time.
        std::vector<fentest::ChangedBytes> rows;
        for (u32 i : {1u, 2u, 3u}) {
            const u32 rec = at + i * size, d = data + Rd(rec + kUpPeerQueueOffset);
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At32(rec + kUpPeerQueueTime, kNow),
                                                             fentest::At8(d + kUpPeerHeaderAck, 0x03),
                                                             fentest::At8(d + kUpPeerHeaderAck + 1, 0x05)};
        }
        watch.ExpectChangesWithin({{at, at + 4 * size}, {data, data + used}}, rows);
        for (u32 i = 0; i < 4; i++) got.push_back(Rd(at + i * size + kUpPeerQueueTime));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, kNow - 1000, kNow, kNow, kNow}));
    const std::vector<Wire> wire = Wires();
    EXPECT_EQ(Seqs(wire), (std::vector<u32>{2, 3, 4}));
    for (const Wire& w : wire) {
        EXPECT_EQ(w.bytes.size(), 7u + w.bytes.at(7)) << "each goes out whole";
    }
}

TEST_F(PeerDeliveryIpTest, APendingAcknowledgementKeepsItsFirstTimeUntilCarried) {
    constexpr u32 kDataHook = 0x021C2030;
    ModelMessageStart();
    // (entry) -> 1 = sent, the owed flag cleared; untranslated.
    std::vector<u32> acks;
    Fake(UpPeerSendAck_routine.address, [&](u32* r) {
        acks.push_back(r[0]);
        Wr(r[0] + kUpPeerEntryAckPending, 0);
        return 1u;
    });
    std::vector<u32> delivered;
    Fake(kDataHook, [&](u32* r) { delivered.push_back(r[2]); });
    Plant(kBody, {'r'});
    std::vector<u32> got;
    u32 e = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        e = Established(kPeerPort, 0, {});
        Wr(e + kUpPeerEntryHookData, kDataHook);
        auto receive = [&](u32 seq) {
            const Octets d = Message(seq, 1);
            Plant(kData + 0x800, d);
            return Call(UpPeerOnSequenced_routine.address, {e, d[2], kData + 0x800, static_cast<u32>(d.size())});
        };
        ms = 1000;
        got.push_back(receive(0));
        ms = 1090;
        got.push_back(receive(1));
        got.push_back(Rd(e + kUpPeerEntryAckSince));
        got.push_back(Call(UpPeerAckDue_routine.address, {e, 1101}));
        // A sequenced message sent meanwhile carries it: nothing more to send.
        ms = 2000;
        got.push_back(receive(2));
        got.push_back(Call(UpPeerSendData_routine.address, {e, kBody, 1}));
        got.push_back(Call(UpPeerAckDue_routine.address, {e, 2500}));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 1, 1000, 1, 1, 1, 1}));
    EXPECT_EQ(delivered, (std::vector<u32>{1, 1, 1}));
    EXPECT_EQ(acks, std::vector<u32>{e}) << "only the first one owed was sent on its own";
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].bytes, (Octets{kTag0, kTag1, 0, 0, 0, 0, 3, 'r'})) << "it acknowledges up to 3";
}

TEST_F(PeerDeliveryIpTest, AConsumerThatReleasesTheManagerStopsTheDelivery) {
    constexpr u32 kDataHook = 0x021C2030;
    PlantItemRelease();
    // Untranslated: the gap request (entry, first, last) -> 1 = sent; the
    // reorder comparison, ascending by sequence as the peers count.
    Fake(UpPeerSendGapRequest_routine.address, [](u32*) { return 1u; });
    ModelQueueCompare();
    // The consumer releases the manager from its first delivery.
    Octets delivered;
    Fake(kDataHook, [&](u32* r) {
        for (u32 i = 0; i < r[2]; i++) delivered.push_back(static_cast<u8>(Rd8(r[1] + i)));
        Wr(kManager + kUpPeerMgrReleasePending, 1);
    });
    std::vector<u32> got;
    bool closed = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        const u32 e = Established(kPeerPort, 3, {});
        Wr(e + kUpPeerEntryHookData, kDataHook);
        auto receive = [&](u32 seq) {
            const Octets d = Message(seq, static_cast<u8>(seq));
            Plant(kData + 0x800, d);
            return Call(UpPeerOnSequenced_routine.address, {e, d[2], kData + 0x800, static_cast<u32>(d.size())});
        };
        got.push_back(receive(4));
        got.push_back(receive(5));
        got.push_back(receive(3));
        closed = SocketClosed();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 1, 0}));
    EXPECT_EQ(delivered, Octets(3, 3)) << "nothing after the release";
    EXPECT_EQ(live.count(kManager), 0u);
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace peerlink_delivery_test
