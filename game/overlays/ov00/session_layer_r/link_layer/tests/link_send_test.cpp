// The link table's accessors, the send allowance and the framed send: every
// byte the real transmit step hands on to the entry is checked against frames
// worked out by hand.
#include <optional>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/tests/link_fixture.h"

namespace svcr_link_test {
namespace {
using fentest::At32, fentest::At8, fentest::MemoryWatch, fentest::ZerosAt;

using Bytes_ = std::vector<u8>;

TEST_F(SvcrLinkTest, EntryAccessorsReadTheIndexedEntry) {
    for (u32 i : {0u, 5u, 31u}) {
        Put8(Entry(i) + kSvleSendBusy, 0x90 + i); // top bit set: read unsigned
        Put8(Entry(i) + kSvleRecvState, 0xC0 + i);
    }
    MemoryWatch watch = WatchMemory();
    for (u32 i : {0u, 5u, 31u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Call(SvcrLinkEntryAt_routine, {i}).r0, kTable + 48 * i);
        EXPECT_EQ(Call(SvcrLinkSendBusy_routine, {i}).r0, 0x90 + i);
        EXPECT_EQ(Call(SvcrEntryRecvState_routine, {i}).r0, 0xC0 + i);
    }
    Plant32(kAreaGlobals, 0x02120000); // the table is read afresh on every call
    EXPECT_EQ(Call(SvcrLinkEntryAt_routine, {2}).r0, 0x02120000u + 96);
    watch.ExpectChanges({At32(kAreaGlobals, 0x02120000)}); // the test's own plant
}

TEST_F(SvcrLinkTest, AllowanceIsTheRecordsRoomPlusTheAdjustmentAndNeverNegative) {
    struct Case {
        u32 in, out, adjust, raw, allowance;
    } cases[] = {
        {100, 40, 0, 60, 60},
        {40, 100, 0, static_cast<u32>(-60), 0},
        {20, 16, static_cast<u32>(-4), 4, 0}, // the sum 0 counts as no room
        {21, 16, static_cast<u32>(-4), 5, 1},
        {0x80000000u, 1, 0, 0x7FFFFFFFu, 0x7FFFFFFFu},
        {0x7FFFFFFFu, 0, 1, 0x7FFFFFFFu, 0}, // the sum wraps negative
    };
    AddConnection(6, 1000); // the index picks the record
    const u32 rec = AddConnection(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " - " << c.out << " + " << static_cast<s32>(c.adjust));
        Plant32(rec + kSvcConnAllowanceIn, c.in);
        Plant32(rec + kSvcConnAllowanceOut, c.out);
        Plant32(kSvcrSendAllowanceAdjustPool, c.adjust);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrConnAllowanceRaw_routine, {rec}).r0, c.raw);
        EXPECT_EQ(Call(SvcrSendAllowance_routine, {7}).r0, c.allowance);
        watch.ExpectUnchanged();
    }
}

TEST_F(SvcrLinkTest, ControlKindsNeedRoomForTheirBody) {
    MemoryWatch watch = WatchMemory();
    for (u32 kind : {0u, 1u, 5u, 0xFFFFu, 0xFFFFFFFFu, 0x80000002u})
        EXPECT_EQ(Call(SvcrKindMinSize_routine, {kind}).r0, 8u) << kind;
    for (u32 kind : {2u, 3u, 4u}) EXPECT_EQ(Call(SvcrKindMinSize_routine, {kind}).r0, 12u) << kind;
    watch.ExpectUnchanged();
}

// One message from SvcrEntrySendStart: what went out, the entry afterwards
// and the send-complete calls.
class SvcrSendStartTest : public SvcrLinkTest {
protected:
    static constexpr u32 kIndex = 3;
    void SetUp() override {
        SvcrLinkTest::SetUp();
        Plant32(kTable + kSvrlSendComplete, kSendComplete);
    }
    // The call's effect is watched from after the body is planted (watch).
    u32 Start(u32 kind, const std::string& body) {
        PlantString(kData, body);
        watch.emplace(*nds);
        return Call(SvcrEntrySendStart_routine, {kind, kIndex, kData, static_cast<u32>(body.size())}).r0;
    }
    std::optional<MemoryWatch> watch;
    // An idle entry whose other fields all hold values of their own, so that a
    // send field left as it was (or a neighbour written) shows.
    void PlantIdleEntry() {
        PlantDistinct(Entry(kIndex), kSvrlEntryBytes, kIndex);
        Put8(Entry(kIndex) + kSvleSendBusy, 0);
    }
    // A message sent whole: its four send fields cleared again, nothing else touched.
    std::vector<fentest::ChangedBytes> EntryIdleAgain() const {
        const u32 e = Entry(kIndex);
        return {ZerosAt(e + kSvleSendData, 4), ZerosAt(e + kSvleSent, 4), ZerosAt(e + kSvleSendTotal, 4),
                At8(e + kSvleSendBusy, 0)};
    }
    static Bytes_ Text(const std::string& s) { return Bytes_(s.begin(), s.end()); }
};

TEST_F(SvcrSendStartTest, ABodyThatFitsGoesOutWithItsHeaderAndCompletes) {
    AddConnection(kIndex);
    const u32 rec = conns[kIndex];
    PlantIdleEntry();
    EXPECT_EQ(Start(1, "LINKUP"), 1u);
    watch->ExpectChanges(EntryIdleAgain() + SendHoldsKept(*watch, rec));
    EXPECT_EQ(CallsTo(SvcrQueueBelowLimit_routine.address).size(), 1u) << "admitted through to its last condition";
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].bytes, (Bytes_{6, 0, 0, 0, 1, 0, 'Q', 'R'}));
    EXPECT_EQ(wire[1].bytes, Text("LINKUP"));
    for (const Sent& s : wire) {
        EXPECT_EQ(s.conn, rec);
        EXPECT_EQ(s.flag, 1u) << "queued sends reach the transmit step with its flag set";
    }
    auto done = CallsTo(kSendComplete);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].r0, 6u);
    EXPECT_EQ(done[0].r1, kIndex);
}

TEST_F(SvcrSendStartTest, ControlMessagesAndEmptyBodies) {
    struct Case {
        u32 kind;
        std::string body;
        Bytes_ header;
        size_t completions;
    } cases[] = {
        {2, "ABCD", {4, 0, 0, 0, 2, 0, 'Q', 'R'}, 0},
        {4, "WXYZ", {4, 0, 0, 0, 4, 0, 'Q', 'R'}, 0},
        {1, "", {0, 0, 0, 0, 1, 0, 'Q', 'R'}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fentest::callLog.calls.clear();
        wire.clear();
        AddConnection(kIndex);
        PlantIdleEntry();
        EXPECT_EQ(Start(c.kind, c.body), 1u);
        watch->ExpectChanges(EntryIdleAgain() + SendHoldsKept(*watch, conns[kIndex]));
        ASSERT_EQ(wire.size(), 2u);
        EXPECT_EQ(wire[0].bytes, c.header);
        EXPECT_EQ(wire[1].bytes, Text(c.body)) << "an empty body still goes as a chunk of 0 bytes";
        // (body length, index), for data messages only.
        ExpectCallsTo(kSendComplete, c.completions != 0 ? std::vector<fentest::ArgList>{{0, kIndex}}
                                                        : std::vector<fentest::ArgList>{});
    }
}

TEST_F(SvcrSendStartTest, ABodyLeftForThePeriodicStepKeepsTheEntryBusy) {
    struct Case {
        s32 allowance;
        u16 maxChunk;
        size_t bodyBytesSent;
    } cases[] = {
        {9, 512, 0},    // the whole body (10) exceeds the allowance: only the header
        {8, 8, 8},      // the first chunk of 8 fits exactly
        {100, 3, 3},    // the table's chunk limit
        {9, 0x8000, 0}, // a limit of 0x8000 and more is unsigned: the body is the smaller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allowance << " / " << c.maxChunk);
        fentest::callLog.calls.clear();
        wire.clear();
        AddConnection(kIndex, c.allowance);
        PlantIdleEntry(); // the last case left it busy; its sent count is an earlier message's
        Put16(kTable + kSvrlMaxChunk, c.maxChunk);
        EXPECT_EQ(Start(1, "0123456789"), 1u);
        const u32 e = Entry(kIndex);
        watch->ExpectChanges(
            std::vector<fentest::ChangedBytes>{At32(e + kSvleSendData, kData), At32(e + kSvleSent, c.bodyBytesSent),
                                               At32(e + kSvleSendTotal, 10), At8(e + kSvleSendBusy, 1)} +
            SendHoldsKept(*watch, conns[kIndex]));
        ASSERT_EQ(wire.size(), c.bodyBytesSent == 0 ? 1u : 2u);
        EXPECT_EQ(wire[0].bytes, (Bytes_{10, 0, 0, 0, 1, 0, 'Q', 'R'}));
        if (c.bodyBytesSent != 0) {
            EXPECT_EQ(wire[1].bytes, Text(std::string("0123456789").substr(0, c.bodyBytesSent)));
        }
        EXPECT_TRUE(CallsTo(kSendComplete).empty());
    }
    // A body past a halfword whose first chunk equals its length's low halfword: not sent whole yet.
    // Only that chunk is read, so only it is planted.
    fentest::callLog.calls.clear();
    wire.clear();
    AddConnection(kIndex, 100);
    PlantIdleEntry();
    Put16(kTable + kSvrlMaxChunk, 16);
    PlantString(kData, "0123456789ABCDEF");
    watch.emplace(*nds);
    EXPECT_EQ(Call(SvcrEntrySendStart_routine, {1, kIndex, kData, 0x10010}).r0, 1u);
    const u32 e = Entry(kIndex);
    watch->ExpectChanges(std::vector<fentest::ChangedBytes>{At32(e + kSvleSendData, kData), At32(e + kSvleSent, 16),
                                                            At32(e + kSvleSendTotal, 0x10010),
                                                            At8(e + kSvleSendBusy, 1)} +
                         SendHoldsKept(*watch, conns[kIndex]));
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[1].bytes, Text("0123456789ABCDEF"));
    EXPECT_TRUE(CallsTo(kSendComplete).empty());
}

TEST_F(SvcrSendStartTest, AHeaderThatHadToWaitKeepsItsBodyBehindIt) {
    // The entry is still being connected: the transmit step refuses the
    // header. By the body's turn it is connected, but the header waits.
    const u32 rec = AddConnection(kIndex);
    Plant32(rec + kUpPeerEntryState, kUpPeerStateRequested);
    Fake(SvcrQueueAppend_routine.address, [this, rec](u32* r) {
        queued.push_back({r[0], 0, Bytes(r[1], r[2])});
        queueEmpty = false; // nothing is flushed in this test
        Plant32(rec + kUpPeerEntryState, kUpPeerStateConnected);
        r[0] = 1;
    });
    PlantIdleEntry();
    EXPECT_EQ(Start(1, "BODY"), 1u);
    std::vector<fentest::ChangedBytes> changes = EntryIdleAgain();
    changes.push_back(At32(rec + kUpPeerEntryState, kUpPeerStateConnected)); // the double's
    watch->ExpectChanges(changes);
    EXPECT_TRUE(wire.empty()) << "the body is not offered while the header waits";
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].bytes, (Bytes_{4, 0, 0, 0, 1, 0, 'Q', 'R'}));
    EXPECT_EQ(queued[1].bytes, Text("BODY"));
    ExpectCallsTo(kSendComplete, {{4, kIndex}}); // queued counts as sent
}

TEST_F(SvcrSendStartTest, ARefusedMessageSendsNothing) {
    AddConnection(kIndex);
    Returns(SvcrQueueBelowLimit_routine.address, 0); // the pending-send queue is full
    PlantIdleEntry();
    EXPECT_EQ(Start(1, "DATA"), 0u);
    watch->ExpectUnchanged();
    EXPECT_TRUE(wire.empty());
    EXPECT_TRUE(CallsTo(SvcrFrameHeaderBuild_routine.address).empty());
}

TEST_F(SvcrLinkTest, QueuedBytesNeverOvertakeEarlierOnes) {
    struct Case {
        const char* what;
        u32 queuedFlag;
        bool queueEmpty, connected;
        u32 appendResult;
        u32 result;
        size_t taken, appends, errors;
    } cases[] = {
        {"direct send, taken", 0, false, true, 1, 0, 1, 0, 0},
        {"direct send, the step's code passed on", 0, false, false, 1, kSvcrTransmitNotReady, 0, 0, 0},
        {"empty queue, taken at once", 1, true, true, 1, 0, 1, 0, 0},
        {"queue not empty: copied behind it", 1, false, true, 1, 1, 0, 1, 0},
        {"the step refuses: copied", 1, true, false, 1, 1, 0, 1, 0},
        {"the queue refuses: error 6, bytes lost", 1, false, true, 0, 6, 0, 1, 1},
    };
    const u32 rec = AddConnection(9);
    PlantString(kData, "PAYLOAD");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        wire.clear();
        queued.clear();
        queueEmpty = c.queueEmpty;
        appendResult = c.appendResult;
        Plant32(rec + kUpPeerEntryState, c.connected ? kUpPeerStateConnected : kUpPeerStateRequested);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrConnSend_routine, {9, kData, 7, c.queuedFlag}).r0, c.result);
        std::vector<fentest::ChangedBytes> changes = SendHoldsKept(watch, rec);
        if (c.errors != 0)
            changes =
                changes + std::vector<fentest::ChangedBytes>{At32(kErrorRecord + kSvcqErrorRecordCode, 6),
                                                             At32(kErrorRecord + kSvcqErrorRecordDetail, kDetail)};
        watch.ExpectChanges(changes);
        EXPECT_EQ(CallsTo(SvcrQueueFlush_routine.address).size(), c.queuedFlag != 0 ? 1u : 0u);
        ASSERT_EQ(wire.size(), c.taken);
        for (const Sent& s : wire) {
            EXPECT_EQ(s.conn, rec);
            EXPECT_EQ(s.flag, c.queuedFlag);
            EXPECT_EQ(s.bytes, (Bytes_{'P', 'A', 'Y', 'L', 'O', 'A', 'D'}));
        }
        ASSERT_EQ(queued.size(), c.appends);
        for (const Sent& s : queued) {
            EXPECT_EQ(s.conn, rec);
            EXPECT_EQ(s.bytes, (Bytes_{'P', 'A', 'Y', 'L', 'O', 'A', 'D'}));
        }
        Fill(kErrorRecord, 8, 0);
    }
}

} // namespace
} // namespace svcr_link_test

// A framed message on a connection of a real datagram peer manager over the
// real socket layer: the connection record is the manager's entry, its send
// allowance the room left in the entry's send buffer; both datagrams are read
// back from the link as the peer receives them. The frame header, the queue
// and the manager's message start are untranslated (ROM words) and played by
// their contracts.
namespace svcr_link_ip_test {
namespace {
using namespace peerlink_test;
using svcr_link_test::kEntryCheckAreaPool, svcr_link_test::kListFindBTablePool, svcr_link_test::kListFindGlobalsPool,
    svcr_link_test::kListFindTablePool;

using Octets = std::vector<u8>;

class SvcrLinkIpTest : public PeerIpTest {
protected:
    static constexpr u32 kAreaGlobals = 0x021C4000, kTable = 0x021C4100, kTableA = 0x021C4800, kQGlobals = 0x021C4900,
                         kWorkArea = 0x021C4A00, kErrorRecord = 0x021C4B00, kDescriptor = 0x021C4C00,
                         kBody = 0x021C4D00;
    static constexpr u32 kSendComplete = 0x02300000, kIndex = 4;
    static constexpr u8 kFrameTag0 = 'Q', kFrameTag1 = 'R';

    void SetUp() override {
        PeerIpTest::SetUp();
        ModelMessageStart();
        Wr(kSvcrAreaGlobalsPool, kAreaGlobals);
        Wr(kAreaGlobals + kSvcrAreaGlobalsArea, kTable);
        Fill(kTable, kSvcrAreaActiveMask + 4, 0);
        nds->ARM9Write16(kTable + kSvrlMaxChunk, 512);
        Wr(kTable + kSvrlSendComplete, kSendComplete);
        Wr(kTable + kSvcrAreaActiveMask, 1u << kIndex);
        Wr(kSvcrSendAllowanceAdjustPool, 0);
        Wr(kListFindGlobalsPool, kQGlobals);
        Wr(kQGlobals + kSvcqGlobalsWorkArea, kWorkArea);
        Wr(kListFindTablePool, kTableA);
        Wr(kListFindBTablePool, kTableA);
        Wr(kEntryCheckAreaPool, kAreaGlobals);
        Fill(kTableA, 4 * kSvcqEntryTableSlots, 0);
        for (u32 pool : {kSvcqErrorRecordPoolSet, kSvcqErrorRecordPoolPending}) Wr(pool, kErrorRecord);
        Fill(kErrorRecord, 8, 0);
        Fill(kDescriptor, 8, 0);
        Put8(kDescriptor + kSvcqEntryBBit, kIndex);
        // (header, kind, length): length, kind and the frame's tag.
        Fake(SvcrFrameHeaderBuild_routine.address, [this](u32* r) {
            Wr(r[0] + kSvfhLength, r[2]);
            nds->ARM9Write16(r[0] + kSvfhKind, static_cast<u16>(r[1]));
            Put8(r[0] + kSvfhTag, kFrameTag0);
            Put8(r[0] + kSvfhTag + 1, kFrameTag1);
        });
        // Nothing is queued here: the flush finds the queue empty, the limit is far.
        Fake(SvcrQueueFlush_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], SvcrUpperEntryStep_routine.address);
            return 1u;
        });
        Returns(SvcrQueueBelowLimit_routine.address, 1);
        Spy(SvcrQueueAppend_routine.address);
        Spy(kSendComplete);
    }
    // Inside the guest thread: a connected entry at send sequence 0x01FF
    // expecting 0x0203, as connection kIndex of table A.
    u32 Connection() {
        const u32 e = NewEntry(kUpPeerStateConnected);
        nds->ARM9Write16(e + kUpPeerEntrySendSeq, 0x01FF);
        nds->ARM9Write16(e + kUpPeerEntryExpectSeq, 0x0203);
        Wr(e + kSvcqEntrySlotRecordWord, kDescriptor);
        Wr(kTableA + 4 * kIndex, e);
        return e;
    }
};

TEST_F(SvcrLinkIpTest, AMessageGoesOutAsTwoSequencedDatagramsAndUsesTheEntrysRoom) {
    const std::string body = "0123456789";
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModePlain);
        Connection();
        for (u32 i = 0; i < body.size(); i++) Put8(kBody + i, static_cast<u8>(body[i]));
        got.push_back(Call(SvcrSendAllowance_routine.address, {kIndex}));
        got.push_back(Call(SvcrEntrySendStart_routine.address, {1, kIndex, kBody, static_cast<u32>(body.size())}));
        got.push_back(Call(SvcrSendAllowance_routine.address, {kIndex}));
        got.push_back(Rd8(Rd(kAreaGlobals) + kIndex * kSvrlEntryBytes + kSvleSendBusy));
    });
    ASSERT_TRUE(ended);
    // The send buffer's room before and after: each datagram kept there
    // until acknowledged, 7 bytes of the manager's header on each.
    EXPECT_EQ(got, (std::vector<u32>{0x400, 1, 0x400 - (7 + 8) - (7 + 10), 0}));
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].bytes,
              (Octets{kTag0, kTag1, 0, 0x01, 0xFF, 0x02, 0x03, 10, 0, 0, 0, 1, 0, kFrameTag0, kFrameTag1}));
    Octets second{kTag0, kTag1, 0, 0x02, 0x00, 0x02, 0x03};
    second.insert(second.end(), body.begin(), body.end());
    EXPECT_EQ(wire[1].bytes, second);
    EXPECT_TRUE(CallsTo(SvcrQueueAppend_routine.address).empty());
    const auto done = CallsTo(kSendComplete);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].r0, 10u);
    EXPECT_EQ(done[0].r1, kIndex);
}

} // namespace
} // namespace svcr_link_ip_test
