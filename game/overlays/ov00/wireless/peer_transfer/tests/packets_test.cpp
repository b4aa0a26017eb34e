// The peer transfer service's packets, byte for byte: idle packets, the hello
// exchange that gives a child its sizes, record blocks with the repeat
// avoidance, short messages, packets for other consoles, and a child's whole
// record fetch against hand-written parent packets.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/peer_transfer/tests/iso_fixture.h"

namespace iso_packets_test {
namespace {
using namespace ov00test;

// A fetched record's id past 16 bits; its low half is id 1000.
constexpr u32 kWideId = 0x000203E8;

class IsoPacketsTest : public IsoTest {
protected:
    std::vector<u8> ComposeParent() {
        const u32 n = Run(IsoForwardA_routine.address, {kOut, 256});
        return Bytes(kOut, n);
    }
    std::vector<u8> ComposeChild() {
        const u32 n = Run(IsoForwardB_routine.address, {kOut, 32});
        return Bytes(kOut, n);
    }
    void FromChild(u32 peer, const std::vector<u8>& packet) {
        nds->Load(kPacket, packet);
        Run(IsoRun_routine.address, {kPacket, static_cast<u32>(packet.size()), peer});
    }
    void FromParent(const std::vector<u8>& packet) {
        nds->Load(kPacket, packet);
        Run(IsoForwardC_routine.address, {kPacket, static_cast<u32>(packet.size())});
    }
    void SetupChild(u32 id) {
        Run(IsoBufferSetupB_routine.address, {kOnEvent});
        Run(IsoSetOwnId_routine.address, {id});
    }
    void AddRecord(u32 node, u32 id, u32 data, u32 size) {
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 8;
            Wr(sp, size);
            Call(IsoRecordAdd_routine.address, {node, id, 0, data});
            sp += 8;
        });
    }
};

TEST_F(IsoPacketsTest, IdlePackets) {
    // Both forwarders hand on the state, the buffer, the capacity and the role: 1 parent, 0 child.
    Through(IsoComposePacket_routine.address, &IsoComposePacket);
    SetupParent();
    size_t from = fentest::callLog.calls.size();
    EXPECT_EQ(ComposeParent(), (std::vector<u8>{1, 0xFE, 0xFF, 0}));
    ExpectCallsTo(IsoComposePacket_routine, {{kState, kOut, 256, 1}}, from);
    {
        // No buffer, or a capacity below 1 (signed): nothing composed.
        Fill(kOut, 8, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        for (const auto& [buffer, capacity] : {std::pair<u32, u32>{0, 256}, {kOut, 0}, {kOut, 0xFFFFFFFF}}) {
            SCOPED_TRACE(capacity);
            EXPECT_EQ(Run(IsoForwardA_routine.address, {buffer, capacity}), 0u);
        }
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(ComposeParent(), (std::vector<u8>{1, 0xFE, 0xFF, 0})) << "a capacity of 256 composes again";
    {
        // A capacity of 1 is enough to compose: it is not checked against the packet.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IsoForwardA_routine.address, {kOut, 1}), 4u);
        watch.ExpectChanges(
            {{kOut, {1, 0xFE, 0xFF, 0}}, watch.Kept(kState + kSCursor, 4)}); // the cursor rewritten as it was
        ExpectIsoWidths(watch);
    }
    Run(IsoStop_routine.address, {});
    SetupChild(2);
    from = fentest::callLog.calls.size();
    EXPECT_EQ(ComposeChild(), (std::vector<u8>{1, 1, 0, 0}));
    ExpectCallsTo(IsoComposePacket_routine, {{kState, kOut, 32, 0}}, from);
}

TEST_F(IsoPacketsTest, HelloExchangeGivesTheChildItsSizes) {
    SetupParent();
    AddRecord(kNodeA, 1000, kBuffer, 10);
    AddRecord(kNodeB, 1001, kBuffer, 10);
    using fentest::At16, fentest::At32, fentest::At8;
    const u32 ev = kState + kSEvent, data = ev + kEvData, p3 = Peer(kState, 3);
    PlantDistinct(ev, 32, 3), Wr(kState + kSEventCallback, kOnEvent);
    PlantDistinct(p3, 12, 4);
    nds->Load(kPacket, std::vector<u8>{2, 1, 0, 7, 18, 0, 242, 0});
    // The child's sizes noted, the parent's own kept; the peer pending and told of once.
    RunChanging(IsoRun_routine.address, {kPacket, 8, 3},
                {At32(kState + kSPending, 8), At8(p3 + kPType, 2), At8(p3 + kPSeq, 7), At16(data, 0),
                 At16(data + 2, 18), At16(data + 4, 242), At8(p3 + kPReported, 7), At8(ev + kEvSeq, 7),
                 At16(ev + kEvDetail, 0), At32(ev + kEvCode, kEventHello), At32(ev + kEvTag, kEventTag),
                 At16(ev + kEvPeerBit, 8)});
    EXPECT_EQ(events, (std::vector<Event>{{kEventHello, 8, 7, 0}}));
    fentest::MemoryWatch watch = WatchMemory();
    const std::vector<u8> reply = ComposeParent();
    EXPECT_EQ(reply, (std::vector<u8>{3, 8, 0, 7, 2, 0, 0xF2, 0, 0x12, 0}));
    // The packet, the peer served and no longer pending.
    watch.ExpectChanges({{kOut, reply}, fentest::At32(kState + kSCursor, 3), fentest::At32(kState + kSPending, 0)});
    ExpectIsoWidths(watch);
    EXPECT_EQ(S(kSPending), 0u);
    EXPECT_EQ(Rd16(kState + kSSendBlock), 242u); // the parent keeps its sizes
    // The child's side: its hello, then the parent's answer.
    Run(IsoStop_routine.address, {});
    SetupChild(3);
    ASSERT_EQ(Run(IsoSendA_routine.address, {1, kDone}), 1u);
    PlantDistinct(kOut, 16, 5);
    // Sizes the child kept from an earlier hello, past a byte, go whole.
    Wr16(kState + kSSendBlock, 0x0134), Wr16(kState + kSRecvBlock, 0x0156);
    // A child's first packet starts its cursor at 0.
    EXPECT_EQ(RunChanging(IsoForwardB_routine.address, {kOut, 32},
                          {{kOut, {2, 1, 0, 1, 0x34, 0x01, 0x56, 0x01}}, At32(kState + kSCursor, 0)}),
              8u);
    std::vector<u8> answer = reply;
    answer[3] = 1; // the child's request sequence
    answer[1] = 8;
    answer[7] = 0x01, answer[9] = 0x03; // sizes past a byte: 0x01F2 and 0x0312
    nds->Load(kPacket, answer);
    PlantDistinct(kReq1 + kQId, 6, 6), Wr(kState + kSPending, 0x00010001);
    const u32 p0 = Peer(kState, 0);
    // The hello reply: the parent's count and sizes (its send block the
    // child's receive block), the hello done and freed.
    RunChanging(IsoForwardC_routine.address, {kPacket, static_cast<u32>(answer.size())},
                {At32(kState + kSPending, 0x00010000), At8(p0 + kPType, 3), At8(p0 + kPSeq, 1), At16(kReq1 + kQId, 2),
                 At16(kReq1 + kQId + 2, 0x01F2), At16(kReq1 + kQId + 4, 0x0312), At16(kState + kSSendBlock, 0x0312),
                 At16(kState + kSRecvBlock, 0x01F2), At8(kReq1 + kQSeqCopy, 1), At16(kReq1 + kQDoneBit, 1),
                 At16(kReq1 + kQMask, 0), At32(kReq1 + kQResult, 3), At16(kReq1 + kQHalf18, 0),
                 At32(kState + kSQueue, 0), At32(kReq1 + kQLink, kReq0), At32(kState + kSFree, kReq1)});
    EXPECT_EQ(completions, (std::vector<Completion>{{kReq1, 3, 1, 0}}));
}

// A child's completed transfer: its id noted and answered; the application
// hears of it only for a fetched record's id (1000 or more).
TEST_F(IsoPacketsTest, ACompletedTransferIsNotedAndAnswered) {
    SetupParent();
    using fentest::At16, fentest::At32, fentest::At8;
    const u32 ev = kState + kSEvent, data = ev + kEvData, p3 = Peer(kState, 3);
    const struct {
        u32 id, seq;
        bool told;
    } cases[] = {{999, 5, false}, {1000, 6, true}, {0x12345678, 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        events.clear();
        PlantDistinct(ev, 32, static_cast<u8>(c.seq)), PlantDistinct(p3, 12, static_cast<u8>(c.seq + 1));
        Wr(kState + kSEventCallback, kOnEvent);
        Wr(kState + kSPending, 0);
        const std::vector<u8> id{static_cast<u8>(c.id), static_cast<u8>(c.id >> 8), static_cast<u8>(c.id >> 16),
                                 static_cast<u8>(c.id >> 24)};
        std::vector<u8> packet{8, 1, 0, static_cast<u8>(c.seq)};
        packet.insert(packet.end(), id.begin(), id.end());
        nds->Load(kPacket, packet);
        std::vector<fentest::ChangedBytes> rows{At32(kState + kSPending, 8), At8(p3 + kPType, 8),
                                                At8(p3 + kPSeq, c.seq), At32(data, c.id), At32(p3 + kPWord1, c.id)};
        if (c.told) {
            for (const fentest::ChangedBytes& row :
                 {At8(p3 + kPReported, c.seq), At8(ev + kEvSeq, c.seq), At16(ev + kEvDetail, 0),
                  At32(ev + kEvCode, kEventDone), At32(ev + kEvTag, kEventTag), At16(ev + kEvPeerBit, 8)})
                rows.push_back(row);
        }
        RunChanging(IsoRun_routine.address, {kPacket, 8, 3}, rows);
        const std::vector<Event> told{{kEventDone, 8, c.seq, 0}};
        EXPECT_EQ(events, c.told ? told : std::vector<Event>{});
        std::vector<u8> reply{9, 8, 0, static_cast<u8>(c.seq)};
        reply.insert(reply.end(), id.begin(), id.end());
        PlantDistinct(kOut, 16, 9);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IsoForwardA_routine.address, {kOut, 256}), 8u);
        watch.ExpectChanges({{kOut, reply}, At32(kState + kSCursor, 3), At32(kState + kSPending, 0)});
        ExpectIsoWidths(watch);
    }
}

// On a child: the parent's hello gives it the parent's sizes, and the
// parent's answer to its message completes the message.
TEST_F(IsoPacketsTest, AChildTakesTheParentsHelloSizesAndItsMessageAnswer) {
    using fentest::At16, fentest::At32, fentest::At8;
    SetupChild(3);
    const u32 ev = kState + kSEvent, data = ev + kEvData, p0 = Peer(kState, 0);
    PlantDistinct(ev, 32, 3), Wr(kState + kSEventCallback, kOnEvent);
    PlantDistinct(p0, 12, 4);
    Wr16(kState + kSRecvBlock, 0x5555), Wr16(kState + kSSendBlock, 0x6666);
    Wr(kState + kSPending, 0);
    // Sizes past a byte.
    nds->Load(kPacket, std::vector<u8>{2, 8, 0, 4, 0x12, 0x01, 0xF2, 0x02});
    RunChanging(IsoForwardC_routine.address, {kPacket, 8},
                {At32(kState + kSPending, 1), At8(p0 + kPType, 2), At8(p0 + kPSeq, 4), At16(data, 0),
                 At16(data + 2, 0x0112), At16(data + 4, 0x02F2), At16(kState + kSRecvBlock, 0x0112),
                 At16(kState + kSSendBlock, 0x02F2), At8(p0 + kPReported, 4), At8(ev + kEvSeq, 4),
                 At16(ev + kEvDetail, 0), At32(ev + kEvCode, kEventHello), At32(ev + kEvTag, kEventTag),
                 At16(ev + kEvPeerBit, 1)});
    EXPECT_EQ(events, (std::vector<Event>{{kEventHello, 1, 4, 0}}));

    nds->Load(kSource, std::vector<u8>{0xA1, 0xA2, 0xA3});
    ASSERT_EQ(Run(IsoSendCopy_routine.address, {1, kSource, 3, kDone}), 1u);
    const u32 head = S(kSQueue), seq = nds->ARM9Read8(head + kQSeq), free = S(kSFree);
    ASSERT_NE(head, 0u);
    // The answer of another message's sequence is no answer.
    nds->Load(kPacket, std::vector<u8>{11, 8, 0, static_cast<u8>(seq + 1)});
    RunChanging(IsoForwardC_routine.address, {kPacket, 4},
                {At32(kState + kSPending, 0), At8(p0 + kPType, 11), At8(p0 + kPSeq, seq + 1)});
    EXPECT_TRUE(completions.empty());
    nds->Load(kPacket, std::vector<u8>{11, 8, 0, static_cast<u8>(seq)});
    RunChanging(IsoForwardC_routine.address, {kPacket, 4},
                {At32(kState + kSPending, 0), At8(p0 + kPType, 11), At8(p0 + kPSeq, seq), At8(head + kQSeqCopy, seq),
                 At16(head + kQDoneBit, 1), At16(head + kQMask, 0), At32(head + kQResult, 11),
                 At16(head + kQHalf18, 0), At32(kState + kSQueue, 0), At32(head + kQLink, free),
                 At32(kState + kSFree, head)});
    EXPECT_EQ(completions, (std::vector<Completion>{{head, 11, 1, 0}}));
}

TEST_F(IsoPacketsTest, RecordBlocksStopAtTheDataAndAvoidRepeats) {
    SetupParent();
    for (u32 i = 0; i < 600; i++) nds->ARM9Write8(kBuffer + i, static_cast<u8>(i * 7));
    Fill(kBuffer + 600, 300, 0xEE); // past the record
    AddRecord(kNodeA, kWideId, kBuffer, 600);
    const std::vector<u8> ask{4, 1, 0, 5, 0xE8, 3, 2, 0, 2, 0, 0, 0};
    FromChild(3, ask);
    EXPECT_TRUE(events.empty()) << "block requests are served without an event";
    const u32 lastBlock = S(kSLastBlock);
    fentest::MemoryWatch watch = WatchMemory();
    std::vector<u8> packet = ComposeParent();
    ASSERT_EQ(packet.size(), 254u);
    // The packet; the block remembered against repeats, the one before it kept;
    // the peer served.
    watch.ExpectChanges({{kOut, packet},
                         fentest::At32(kState + kSLastId, kWideId),
                         fentest::At32(kState + kSPrevBlock, lastBlock),
                         fentest::At32(kState + kSLastBlock, 2),
                         fentest::At32(kState + kSCursor, 3),
                         fentest::At32(kState + kSPending, 0)});
    ExpectIsoWidths(watch);
    EXPECT_EQ(std::vector<u8>(packet.begin(), packet.begin() + 12),
              (std::vector<u8>{5, 0xFE, 0xFF, 5, 0xE8, 3, 2, 0, 2, 0, 0, 0}));
    EXPECT_EQ(std::vector<u8>(packet.begin() + 12, packet.begin() + 128), Bytes(kBuffer + 484, 116));
    EXPECT_EQ(std::vector<u8>(packet.begin() + 128, packet.end()), std::vector<u8>(126, 0));
    // The same request at once: block 2 went last, 3 wraps to 0.
    FromChild(3, ask);
    fentest::MemoryWatch again = WatchMemory();
    packet = ComposeParent();
    ASSERT_EQ(packet.size(), 254u);
    // the same peer and record stored over themselves
    again.ExpectChanges({{kOut, packet},
                         again.Kept(kState + kSCursor, 4),
                         again.Kept(kState + kSLastId, 4),
                         fentest::At32(kState + kSPrevBlock, 2),
                         fentest::At32(kState + kSLastBlock, 0),
                         fentest::At32(kState + kSPending, 0)});
    ExpectIsoWidths(again);
    EXPECT_EQ(packet[8], 0u);
    EXPECT_EQ(std::vector<u8>(packet.begin() + 12, packet.end()), Bytes(kBuffer, 242));
    // A record that is not there is not answered; the request stays pending. Id 1000 is
    // the low half of the one there.
    FromChild(3, {4, 1, 0, 6, 0xE8, 3, 0, 0, 5, 0, 1, 0x80});
    EXPECT_EQ(Rd(Peer(kState, 3) + kPWord2), 0x80010005u) << "the asked index, a whole word";
    EXPECT_EQ(ComposeParent(), (std::vector<u8>{1, 0xFE, 0xFF, 0}));
    EXPECT_EQ(S(kSPending), 8u);
    // A cursor on a peer no longer pending is aimed at the highest pending one, even with nothing sent.
    Wr(kState + kSCursor, 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        packet = ComposeParent();
        watch.ExpectChanges({{kOut, packet}, fentest::At32(kState + kSCursor, 3)});
        ExpectIsoWidths(watch);
    }
    EXPECT_EQ(packet, (std::vector<u8>{1, 0xFE, 0xFF, 0}));
    // So too for the data answer alone: the cursor is stored once, aimed, and
    // its second pass finds it so.
    Wr(kState + kSCursor, 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IsoComposeDataReply_routine.address, {kState, kOut, 256}), 0u);
        watch.ExpectStores({{kState + kSCursor, 4, 3}});
        watch.ExpectChanges({fentest::At32(kState + kSCursor, 3)});
        ExpectIsoWidths(watch);
    }
    // Two blocks, both sent last, the one asked for sent before: from block 0
    // the steps go 0, 1, wrap to 0 and end on 1; in a record of exactly two
    // blocks the block after 1 wraps to 0. The block sent becomes the last,
    // the last the previous.
    struct TwoBlocks {
        u32 size, last, prev;
        u8 asked;
        u32 sent, from, bytes; // the block sent, where its data starts, how much of it
    } twoBlocks[] = {{300, 0, 1, 0, 1, 242, 58}, {2 * 242, 1, 5, 1, 0, 0, 242}};
    for (const TwoBlocks& c : twoBlocks) {
        SCOPED_TRACE(c.size);
        Wr(kNodeA + kRSize, c.size);
        Wr(kState + kSLastBlock, c.last);
        Wr(kState + kSPrevBlock, c.prev);
        FromChild(3, {4, 1, 0, 5, 0xE8, 3, 2, 0, c.asked, 0, 0, 0});
        packet = ComposeParent();
        ASSERT_EQ(packet.size(), 254u);
        EXPECT_EQ(packet[8], c.sent);
        EXPECT_EQ(std::vector<u8>(packet.begin() + 12, packet.begin() + 12 + c.bytes),
                  Bytes(kBuffer + c.from, c.bytes));
        EXPECT_EQ(S(kSLastBlock), c.sent);
        EXPECT_EQ(S(kSPrevBlock), c.last);
    }
    // Id 1000 is the first fetched id: a record's data, not a list entry, measures its block,
    // and its block is remembered against repeats as a fetched record's.
    AddRecord(kNodeB, 1000, kBuffer + 100, 100);
    FromChild(3, {4, 1, 0, 5, 0xE8, 3, 0, 0, 0, 0, 0, 0});
    {
        Wr(kState + kSLastBlock, 7); // block 7 of the record before went last
        fentest::MemoryWatch watch = WatchMemory();
        packet = ComposeParent();
        watch.ExpectChanges({{kOut, packet},
                             fentest::At32(kState + kSLastId, 1000),
                             fentest::At32(kState + kSPrevBlock, 7),
                             fentest::At32(kState + kSLastBlock, 0),
                             watch.Kept(kState + kSCursor, 4),
                             fentest::At32(kState + kSPending, 0)});
        ExpectIsoWidths(watch);
    }
    ASSERT_EQ(packet.size(), 254u);
    EXPECT_EQ(std::vector<u8>(packet.begin() + 3, packet.begin() + 12),
              (std::vector<u8>{5, 0xE8, 3, 0, 0, 0, 0, 0, 0}));
    std::vector<u8> data = Bytes(kBuffer + 100, 100);
    data.resize(242, 0);
    EXPECT_EQ(std::vector<u8>(packet.begin() + 12, packet.end()), data) << "100 bytes, then zeros";
    // A record past 64 KiB: its size is a word, so its last block (272, asked for by a word index)
    // holds the 12 bytes left after 272 whole blocks, then zeros.
    constexpr u32 kLargeNode = 0x02166800, kLargeId = 0x000303E8, kLargeData = 0x02200000, kLargeSize = 0x1012C;
    AddRecord(kLargeNode, kLargeId, kLargeData, kLargeSize);
    FromChild(3, {4, 1, 0, 5, 0xE8, 3, 3, 0, 0x10, 0x01, 0, 0});
    packet = ComposeParent();
    ASSERT_EQ(packet.size(), 254u);
    EXPECT_EQ(std::vector<u8>(packet.begin() + 3, packet.begin() + 12),
              (std::vector<u8>{5, 0xE8, 3, 3, 0, 0x10, 0x01, 0, 0}));
    data = Bytes(kLargeData + 272 * 242, kLargeSize - 272 * 242);
    data.resize(242, 0);
    EXPECT_EQ(std::vector<u8>(packet.begin() + 12, packet.end()), data);
    // Block 100 asked for twice: the repeat moves on to 101, well within the record's 273 blocks.
    for (u32 sent : {100u, 101u}) {
        FromChild(3, {4, 1, 0, 5, 0xE8, 3, 3, 0, 100, 0, 0, 0});
        packet = ComposeParent();
        ASSERT_EQ(packet.size(), 254u);
        EXPECT_EQ(packet[8], sent);
        EXPECT_EQ(std::vector<u8>(packet.begin() + 12, packet.end()), Bytes(kLargeData + sent * 242, 242));
    }
    // An index past the record, low half 100, goes as zeros and is remembered whole: block 100
    // asked next is no repeat of it.
    FromChild(3, {4, 1, 0, 5, 0xE8, 3, 3, 0, 100, 0, 1, 0});
    {
        // Block 101 went last before it; the record's id stays the last one served.
        fentest::MemoryWatch watch = WatchMemory();
        packet = ComposeParent();
        watch.ExpectChanges({{kOut, packet},
                             fentest::At32(kState + kSPrevBlock, 101),
                             fentest::At32(kState + kSLastBlock, 0x00010064),
                             watch.Kept(kState + kSLastId, 4),
                             watch.Kept(kState + kSCursor, 4),
                             fentest::At32(kState + kSPending, 0)});
        ExpectIsoWidths(watch);
    }
    ASSERT_EQ(packet.size(), 254u);
    EXPECT_EQ(std::vector<u8>(packet.begin() + 8, packet.begin() + 12), (std::vector<u8>{100, 0, 1, 0}));
    EXPECT_EQ(std::vector<u8>(packet.begin() + 12, packet.end()), std::vector<u8>(242, 0));
    EXPECT_EQ(S(kSLastBlock), 0x00010064u);
    FromChild(3, {4, 1, 0, 5, 0xE8, 3, 3, 0, 100, 0, 0, 0});
    packet = ComposeParent();
    ASSERT_EQ(packet.size(), 254u);
    EXPECT_EQ(packet[8], 100u);
    EXPECT_EQ(std::vector<u8>(packet.begin() + 12, packet.end()), Bytes(kLargeData + 100 * 242, 242));
}

TEST_F(IsoPacketsTest, OnDemandBlocksComeFromTheApplication) {
    SetupParent();
    AddRecord(kNodeA, kWideId, 0, 600);
    Wr16(kNodeA + kRHalf48, 0x5A5A); // the halfword beside the on-demand one
    bool given = true;
    u32 index = 1;
    Fake(kOnEvent, [&](u32* r) {
        events.push_back({Rd(r[0] + kEvCode), Rd16(r[0] + kEvPeerBit), 0, 0});
        EXPECT_EQ(Rd(r[0] + 20), kWideId);
        EXPECT_EQ(Rd(r[0] + 24), index);
        EXPECT_EQ(Rd16(r[0] + 32), 242u);
        if (!given) return;
        Wr(r[0] + 28, kSource);
        // Its own length, past a byte, and the block under another index past a halfword.
        Wr16(r[0] + 32, 260);
        Wr(r[0] + 24, 0x00010000 | index);
    });
    std::vector<u8> supplied(260);
    for (u32 i = 0; i < supplied.size(); i++) supplied[i] = static_cast<u8>(0xA1 + i);
    nds->Load(kSource, supplied);
    FromChild(2, {4, 1, 0, 5, 0xE8, 3, 2, 0, 1, 0, 0, 0});
    // The event's data area holds something before the request is written over it.
    PlantDistinct(kState + kSEvent + kEvData, 16, 7);
    const u32 beyond = Rd16(kState + kSEvent + kEvData + 14);
    std::vector<u8> want{5, 0xFE, 0xFF, 5, 0xE8, 3, 2, 0, 1, 0, 1, 0};
    want.insert(want.end(), supplied.begin(), supplied.end());
    EXPECT_EQ(ComposeParent(), want);
    EXPECT_EQ(Rd16(kState + kSEvent + kEvData + 14), beyond) << "the length is a halfword";
    EXPECT_EQ(events, (std::vector<Event>{{kEventBlockNeeded, 4, 0, 0}}));
    // An application that gives no block gets no block packet; the request stays.
    // Block 1 went last, so the same request asks for block 2.
    given = false, index = 2;
    events.clear();
    FromChild(2, {4, 1, 0, 5, 0xE8, 3, 2, 0, 1, 0, 0, 0});
    EXPECT_EQ(ComposeParent(), (std::vector<u8>{1, 0xFE, 0xFF, 0}));
    EXPECT_EQ(events, (std::vector<Event>{{kEventBlockNeeded, 4, 0, 0}}));
    EXPECT_EQ(S(kSPending), 4u);
    // The on-demand halfword is 1 or the record has nothing to give: 0x0101 asks nothing.
    Wr16(kNodeA + kROnDemand, 0x0101);
    events.clear();
    FromChild(2, {4, 1, 0, 5, 0xE8, 3, 2, 0, 1, 0, 0, 0});
    EXPECT_EQ(ComposeParent(), (std::vector<u8>{1, 0xFE, 0xFF, 0}));
    EXPECT_TRUE(events.empty());
}

TEST_F(IsoPacketsTest, EntryBlocksGoWhenPresentOrForced) {
    SetupParent();
    for (u32 i = 0; i < 600; i++) nds->ARM9Write8(kBuffer + i, static_cast<u8>(i * 7));
    // An id key past a halfword: the packet's key word is taken whole.
    constexpr u32 kKey = 0x7A5003E8;
    AddRecord(kNodeA, kKey, kBuffer, 600);
    const std::vector<u8> head{7, 0xFE, 0xFF, 5, 0xE8, 3, 0x50, 0x7A, 1, 0, 0, 0};
    std::vector<u8> block = Bytes(kBuffer + 242, 242), zeros(242, 0);
    struct Case {
        const char* what;
        u32 key, force;
        std::vector<u8> body; // empty: no packet
    } cases[] = {
        {"present", kKey, 0, block},
        {"present, forced", kKey, 1, block},
        {"absent", kKey + 1, 0, {}},
        {"absent, forced", kKey + 1, 1, zeros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FromChild(3, {6, 1, 0, 5, static_cast<u8>(c.key), static_cast<u8>(c.key >> 8), static_cast<u8>(c.key >> 16),
                      static_cast<u8>(c.key >> 24), 1, 0, 0, 0});
        Fill(kOut, 256, 0xCC);
        Wr(kState + kSPending, 0x80000008); // the last peer's bit stays
        if (c.body.empty()) {
            EXPECT_EQ(CallStackChanging(IsoComposeReply_routine.address, {kState, 3, kOut, 256}, {6, c.force}, {}),
                      0u)
                << "still pending";
            continue;
        }
        std::vector<u8> want = head;
        for (u32 i = 0; i < 4; i++) want[4 + i] = static_cast<u8>(c.key >> (8 * i));
        want.insert(want.end(), c.body.begin(), c.body.end());
        EXPECT_EQ(CallStackChanging(IsoComposeReply_routine.address, {kState, 3, kOut, 256}, {6, c.force},
                                    {{kOut, want}, fentest::At32(kState + kSPending, 0x80000000)}),
                  want.size());
    }
    EXPECT_TRUE(events.empty()) << "entry asks are served without an event";
    // At a send poll the data answer's second pass serves them, an absent block as zeros.
    for (const Case& c : {cases[0], cases[3]}) {
        SCOPED_TRACE(c.what);
        Wr(kState + kSPending, 0);
        FromChild(3, {6, 1, 0, 5, static_cast<u8>(c.key), static_cast<u8>(c.key >> 8), static_cast<u8>(c.key >> 16),
                      static_cast<u8>(c.key >> 24), 1, 0, 0, 0});
        std::vector<u8> want = head;
        for (u32 i = 0; i < 4; i++) want[4 + i] = static_cast<u8>(c.key >> (8 * i));
        want.insert(want.end(), c.body.begin(), c.body.end());
        EXPECT_EQ(ComposeParent(), want);
        EXPECT_EQ(S(kSPending), 0u);
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(IsoPacketsTest, MessagesAndPacketsForOthers) {
    SetupParent();
    FromChild(4, {10, 1, 0, 9, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(events, (std::vector<Event>{{kEventMessage, 16, 9, 0}}));
    EXPECT_EQ(nds->ARM9Read8(kState + kSEvent + 29), 0u) << "a length above 9 gives 0";
    EXPECT_EQ(ComposeParent(), (std::vector<u8>{11, 16, 0, 9}));
    FromChild(4, {10, 1, 0, 10, 3, 0xB1, 0xB2, 0xB3, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Bytes(kState + kSEvent + 20, 3), (std::vector<u8>{0xB1, 0xB2, 0xB3}));
    // Another console's packet: only the sender's type and sequence change.
    FromChild(5, {2, 4, 0, 7, 1, 0, 1, 0});
    Wr(kState + kSPending, 0x20);
    FromChild(5, {4, 4, 0, 8, 0xE8, 3, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(S(kSPending), 0u);
    EXPECT_EQ(nds->ARM9Read8(Peer(kState, 5) + kPType), 4u);
    EXPECT_EQ(nds->ARM9Read8(Peer(kState, 5) + kPSeq), 8u);
    EXPECT_EQ(Rd(Peer(kState, 5) + kPWord1), 0u);
    ASSERT_EQ(events.size(), 2u);
    // A type of neither class.
    FromChild(5, {12, 1, 0, 9});
    EXPECT_EQ(events.back(), (Event{kEventError, 32, 9, 3}));
    // Nine bytes, the most a message carries, keep their length.
    const std::vector<u8> nine{0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9};
    std::vector<u8> packet{10, 1, 0, 11, 9};
    packet.insert(packet.end(), nine.begin(), nine.end());
    FromChild(4, packet);
    EXPECT_EQ(nds->ARM9Read8(kState + kSEvent + 29), 9u);
    EXPECT_EQ(Bytes(kState + kSEvent + 20, 9), nine);
}

// A packet shorter than its header, or with no buffer, only clears the
// sender's pending bit; one shorter than its type's minimum, or of a type past
// the table, is noted (type and sequence) but not acted on.
TEST_F(IsoPacketsTest, ShortPacketsAndTypesPastTheTableAreNotActedOn) {
    SetupParent();
    // A row past the table that would take the packet as one of neither
    // class (an error event), so reading it shows.
    Wr(kTypes + 12 * 17, 4), Wr(kTypes + 12 * 17 + 8, 0);
    const u32 p3 = Peer(kState, 3);
    struct Case {
        const char* what;
        u32 buffer, length;
        u8 type;
        bool noted;
    } cases[] = {
        {"3 bytes", kPacket, 3, 2, false},    {"no buffer", 0, 8, 2, false},
        {"header only", kPacket, 4, 2, true}, {"one short of the hello", kPacket, 7, 2, true},
        {"type 17", kPacket, 8, 17, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nds->Load(kPacket, std::vector<u8>{c.type, 1, 0, 7, 18, 0, 242, 0});
        PlantDistinct(p3, 12, 4), Wr(kState + kSPending, 0x18);
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(kState + kSPending, 0x10)};
        if (c.noted) rows.insert(rows.end(), {fentest::At8(p3 + kPType, c.type), fentest::At8(p3 + kPSeq, 7)});
        events.clear();
        RunChanging(IsoRun_routine.address, {c.buffer, c.length, 3}, rows);
        EXPECT_TRUE(events.empty());
    }
    // At the hello's minimum the packet is taken.
    nds->Load(kPacket, std::vector<u8>{2, 1, 0, 7, 18, 0, 242, 0});
    Run(IsoRun_routine.address, {kPacket, 8, 3});
    EXPECT_EQ(events, (std::vector<Event>{{kEventHello, 8, 7, 0}}));
    // Type 16, the table's last row, is taken: here one of neither class.
    Wr(kTypes + 12 * 16, 4), Wr(kTypes + 12 * 16 + 8, 0);
    events.clear();
    nds->Load(kPacket, std::vector<u8>{16, 1, 0, 8, 18, 0, 242, 0});
    Run(IsoRun_routine.address, {kPacket, 8, 3});
    EXPECT_EQ(events, (std::vector<Event>{{kEventError, 8, 8, 3}}));
}

// The head request's own packet: a message carries its length byte and all
// nine payload bytes (14 in all); a record or entry request for no peer, or
// a kind with no packet, gives none and writes nothing.
TEST_F(IsoPacketsTest, TheHeadRequestsPacketForAMessageOrForNoPeer) {
    SetupParent();
    struct Case {
        u32 kind, mask;
        std::vector<u8> packet;
        u32 queue = kReq1; // the head request; 0: the queue is empty
    };
    const std::vector<u8> payload{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
    std::vector<u8> message{10, 0x06, 0x80, 0x21, 7};
    message.insert(message.end(), payload.begin(), payload.end());
    // An empty queue with a message request planted at address 0, where a
    // read through the empty head would find one.
    for (const Case& c : {Case{kKindMessage, 0x8006, message}, Case{kKindEntry, 0, {}}, Case{kKindRecord, 0, {}},
                          Case{kKindMessage + 1, 0x8006, {}}, Case{kKindMessage, 0x8006, {}, 0}}) {
        SCOPED_TRACE(testing::Message() << c.kind << " at " << c.queue);
        const u32 request = c.queue;
        PlantDistinct(request, kRequestBytes, 5);
        Wr(request + kQKind, c.kind), Wr16(request + kQMask, c.mask);
        nds->ARM9Write8(request + kQSeq, 0x21), nds->ARM9Write8(request + kQPayloadLength, 7);
        nds->Load(request + kQPayload, payload);
        Wr(kState + kSQueue, c.queue);
        Fill(kOut, 32, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IsoComposeRequest_routine.address, {kState, kOut}), c.packet.size());
        watch.ExpectChanges(c.packet.empty() ? std::vector<fentest::ChangedBytes>{}
                                             : std::vector<fentest::ChangedBytes>{{kOut, c.packet}});
        ExpectIsoWidths(watch);
    }
}

TEST_F(IsoPacketsTest, ChildFetchesARecordBlockByBlock) {
    SetupChild(1);
    Wr16(kState + kSRecvBlock, 18), Wr16(kState + kSSendBlock, 18);
    Wr(kDests, kBuffer), Wr(kBitmaps, kBits);
    Fill(kBuffer, 64, 0);
    OnGame([&] {
        u32& sp = recomp.regs[13];
        sp -= 8;
        Wr(sp, kBitmaps), Wr(sp + 4, kDone);
        EXPECT_EQ(Call(IsoSendC_routine.address, {1, kWideId, kDests, 40}), 1u);
        sp += 8;
    });
    EXPECT_EQ(ComposeChild(), (std::vector<u8>{4, 1, 0, 1, 0xE8, 3, 2, 0, 1, 0, 0, 0}));
    std::vector<u8> block{5, 2, 0, 1, 0xE8, 3, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    block.resize(30, 0x55);
    FromParent(block);
    EXPECT_EQ(events, (std::vector<Event>{{kEventError, 1, 1, 6}}));
    EXPECT_EQ(Rd(kBits), 0u);
    // A block of id 1000, the request's low half only, is not the request's.
    std::vector<u8> other = block;
    other[6] = 0, other[8] = 1, other[9] = other[10] = other[11] = 0;
    FromParent(other);
    EXPECT_EQ(Rd(kBits), 0u);
    EXPECT_EQ(events.size(), 1u);
    // The last block comes as the other block reply (7): either answers either request.
    for (u32 i : {1u, 2u, 0u}) {
        for (u32 k = 0; k < 18; k++) block[12 + k] = static_cast<u8>(i * 18 + k);
        block[8] = static_cast<u8>(i), block[9] = block[10] = block[11] = 0;
        block[3] = 1;
        block[0] = i == 0 ? 7 : 5;
        FromParent(block);
    }
    block[0] = 5;
    EXPECT_EQ(Rd(kBits), 7u);
    const u32 last = Peer(kState, 0) + kPRx + kRxLast;
    EXPECT_EQ(Rd(last), 0u) << "the last block stored";
    // A block received twice is stored once and does not move the last index.
    block[8] = 1;
    for (u32 k = 0; k < 18; k++) block[12 + k] = 0xAA;
    FromParent(block);
    EXPECT_EQ(Rd(last), 0u);
    EXPECT_EQ(Rd(Peer(kState, 0) + kPRx + kRxStored), 3u);
    for (u32 k = 0; k < 40; k++) EXPECT_EQ(nds->ARM9Read8(kBuffer + k), k) << k;
    EXPECT_EQ(nds->ARM9Read8(kBuffer + 40), 0u);
    EXPECT_EQ(ComposeChild(), (std::vector<u8>{8, 1, 0, 1, 0xE8, 3, 2, 0}));
    EXPECT_TRUE(completions.empty());
    FromParent({9, 2, 0, 1, 0xE8, 3, 0, 0}); // id 1000, the low half only
    EXPECT_TRUE(completions.empty());
    FromParent({9, 2, 0, 1, 0xE8, 3, 2, 0});
    EXPECT_EQ(completions, (std::vector<Completion>{{kReq1, 5, 1, 0}}));
    EXPECT_EQ(S(kSQueue), 0u);
}

} // namespace
} // namespace iso_packets_test
