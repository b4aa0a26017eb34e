// The peer transfer service's state: the starts, the stop and the own id,
// the request queue from free list to completion and back, receive
// descriptors, the record list and the events, on the service's statics
// behind their literal words.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/peer_transfer/tests/iso_fixture.h"

namespace iso_state_test {
namespace {
using namespace ov00test;

using IsoStateTest = IsoTest;

TEST_F(IsoStateTest, StartsStopAndOwnId) {
    Fill(kModule, 1200, 0xEE);
    Wr(kModule + kMbActive, 0);
    SetupParent();
    EXPECT_EQ(Rd(kModule + kMbActive), 1u);
    EXPECT_EQ(S(kSOwnId), 0u);
    EXPECT_EQ(Rd16(kState + kSSendBlock), 242u);
    EXPECT_EQ(Rd16(kState + kSRecvBlock), 18u);
    EXPECT_EQ(S(kSEventCallback), kOnEvent);
    EXPECT_EQ(S(kSFree), kReq1);
    EXPECT_EQ(Rd(kReq1 + kQLink), kReq0);
    EXPECT_EQ(Rd(kReq0 + kQLink), 0u);
    EXPECT_EQ(S(kSQueue), 0u);
    EXPECT_EQ(S(kSCursor), 0xFFFFFFFFu);
    EXPECT_EQ(S(kSLastBlock), 0xFFFFFFFFu);
    EXPECT_EQ(S(kSPeers + 36 * 15 + 35), 0u); // peer records cleared
    EXPECT_EQ(irqDepth, 0);
    // A running service is left alone.
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(IsoBufferSetupA_routine.address, {100, 100, 0});
        watch.ExpectUnchanged();
    }
    irqRestores.clear();
    {
        // Before the state only the active word; the requests stay (the state is the reset's).
        fentest::MemoryWatch watch = WatchMemory();
        Run(IsoStop_routine.address, {});
        watch.ExpectChangesWithin({{kModule, kState}}, {fentest::At32(kModule + kMbActive, 0)});
    }
    ASSERT_FALSE(irqRestores.empty());
    EXPECT_EQ(irqRestores.back(), 0x80u) << "the state its masking saved";
    EXPECT_EQ(Rd(kModule + kMbActive), 0u);
    EXPECT_EQ(S(kSEventCallback), 0u);
    EXPECT_EQ(S(kSOwnId), 0xFFFFFFFFu);
    {
        // A stopped service is stopped again without a store.
        fentest::MemoryWatch watch = WatchMemory();
        Run(IsoStop_routine.address, {});
        watch.ExpectUnchanged();
    }
    Run(IsoBufferSetupB_routine.address, {kOnEvent});
    EXPECT_EQ(S(kSOwnId), 0xFFFFFFFFu);
    EXPECT_EQ(Rd16(kState + kSSendBlock), 0u);
    // Only an unset id is set, and with it both block sizes cleared.
    Wr16(kState + kSSendBlock, 0x1234), Wr16(kState + kSRecvBlock, 0x5678);
    for (u32 id : {3u, 5u}) {
        fentest::MemoryWatch watch = WatchMemory();
        Run(IsoSetOwnId_routine.address, {id});
        if (id == 3)
            watch.ExpectChanges({fentest::At16(kState + kSSendBlock, 0), fentest::At16(kState + kSRecvBlock, 0),
                                 fentest::At32(kState + kSOwnId, 3)});
        else
            watch.ExpectUnchanged();
    }
}

TEST_F(IsoStateTest, RequestsGoFromTheFreeListThroughTheQueueAndBack) {
    SetupParent();
    EXPECT_EQ(Run(IsoSendA_routine.address, {0b110, kDone}), 1u);
    EXPECT_EQ(S(kSQueue), kReq1);
    EXPECT_EQ(Rd(kReq1 + kQKind), kKindHello);
    EXPECT_EQ(Rd16(kReq1 + kQMask), 0b110u);
    EXPECT_EQ(nds->ARM9Read8(kReq1 + kQSeq), 1u);
    nds->Load(kSource, std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(Run(IsoSendCopy_routine.address, {0b10, kSource, 9, kDone}), 1u);
    EXPECT_EQ(Rd(kReq1 + kQLink), kReq0); // behind the hello
    EXPECT_EQ(Bytes(kReq0 + kQPayload, 9), Bytes(kSource, 9));
    EXPECT_EQ(nds->ARM9Read8(kReq0 + kQPayloadLength), 9u);
    EXPECT_EQ(Run(IsoSendA_routine.address, {1, kDone}), 0u) << "no third request";
    // A reply to an older packet is not a completion.
    nds->ARM9Write8(Peer(kState, 1) + kPSeq, 7);
    Run(IsoQueuePeerDone_routine.address, {kState, 3, 1});
    EXPECT_TRUE(completions.empty());
    PeerDone(1, 3);
    PeerDone(2, 5);
    EXPECT_EQ(completions, (std::vector<Completion>{{kReq1, 3, 0b10, 0b100}, {kReq1, 5, 0b100, 0}}));
    // The hello is free again and the message is the head, numbered 2.
    EXPECT_EQ(S(kSQueue), kReq0);
    EXPECT_EQ(S(kSFree), kReq1);
    EXPECT_EQ(nds->ARM9Read8(kReq0 + kQSeq), 2u);
}

TEST_F(IsoStateTest, SequenceNumbersSkipZero) {
    SetupParent();
    ASSERT_EQ(Run(IsoSendA_routine.address, {0b10, kDone}), 1u);
    std::vector<u32> seqs;
    for (u32 counter : {253u, 254u, 255u, 0u}) {
        nds->ARM9Write8(kState + kSSeq, static_cast<u8>(counter));
        const u32 head = S(kSQueue);
        fentest::MemoryWatch watch = WatchMemory();
        Run(IsoQueueStartHead_routine.address, {kState});
        seqs.push_back(nds->ARM9Read8(head + kQSeq));
        // A hello: the counter and the head's number, bytes both, and nothing else.
        watch.ExpectChanges({fentest::At8(kState + kSSeq, seqs.back()), fentest::At8(head + kQSeq, seqs.back())});
    }
    EXPECT_EQ(seqs, (std::vector<u32>{254, 255, 1, 1}));
    // An empty queue: nothing is numbered.
    Wr(kState + kSQueue, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(IsoQueueStartHead_routine.address, {kState});
    watch.ExpectUnchanged();
}

TEST_F(IsoStateTest, FetchesSetUpAReceiveDescriptorPerTargetPeer) {
    SetupParent();
    for (u32 i = 0; i < 16; i++) Wr(kDests + 4 * i, kBuffer + 0x100 * i), Wr(kBitmaps + 4 * i, kBits + 0x10 * i);
    Fill(kBits, 0x100, 0xFF);
    EXPECT_EQ(CallStack(IsoSendC_routine.address, {0b1010, 1000, kDests, 40}, {kBitmaps, kDone}), 1u);
    for (u32 peer : {1u, 3u}) {
        const u32 d = Peer(kState, peer) + kPRx;
        EXPECT_EQ(Rd(d + kRxSize), 40u);
        EXPECT_EQ(Rd(d + kRxBuffer), kBuffer + 0x100 * peer);
        EXPECT_EQ(Rd(d + kRxBlocks), 3u); // 40 bytes in blocks of 18
        EXPECT_EQ(Rd(d + kRxBitmap), kBits + 0x10 * peer);
        EXPECT_EQ(Rd(kBits + 0x10 * peer), 0u);
        EXPECT_EQ(Rd(kBits + 0x10 * peer + 4), 0xFFFFFFFFu); // one word of bitmap only
    }
    EXPECT_EQ(Rd(Peer(kState, 2) + kPRx + kRxSize), 0u);
    EXPECT_EQ(Rd(kReq1 + kQBitmaps + 4 * 3), kBits + 0x30);
    // A list-entry fetch uses the service's own bitmap areas.
    PeerDone(1, 3), PeerDone(3, 3);
    EXPECT_EQ(Run(IsoSendB_routine.address, {0b100, 2, kDests, kDone}), 1u);
    EXPECT_EQ(Rd(kReq1 + kQSize), 40u);
    EXPECT_EQ(Rd(kReq1 + kQBitmaps + 4 * 2), kBitmapArea + 80);
    EXPECT_EQ(Rd(Peer(kState, 2) + kPRx + kRxBitmap), kBitmapArea + 80);
}

TEST_F(IsoStateTest, ReceiveDescriptorStoresBlocksOnce) {
    SetupParent(); // receive blocks of 18
    for (u32 i = 0; i < 40; i++) nds->ARM9Write8(kSource + i, static_cast<u8>(0x80 + i));
    PlantDistinct(kBuffer, 64, 3);
    CallStack(IsoRxDescInit_routine.address, {kState, kDesc, 40, kBits}, {kBuffer, 18});
    Wr(kDesc + kRxLast, 0);
    EXPECT_EQ(Run(IsoRxNextMissing_routine.address, {kDesc}), 1u);
    // Each store copies its block (the last one its 4 bytes), sets its bit and
    // counts it; a block already there changes nothing.
    struct Step {
        u32 index, source, result, length, bits, stored;
    } steps[] = {{1, 18, 1, 18, 0b010, 1}, {2, 36, 1, 4, 0b110, 2}, {2, 0, 0, 0, 0, 0}, {0, 0, 1, 18, 0b111, 3}};
    for (const Step& st : steps) {
        if (st.index == 0) EXPECT_EQ(Run(IsoRxNextMissing_routine.address, {kDesc}), 0u);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IsoRxStoreBlock_routine.address, {kDesc, st.index, 18, kSource + st.source}), st.result)
            << st.index;
        if (st.result == 0) {
            watch.ExpectUnchanged();
            continue;
        }
        watch.ExpectChanges({{kBuffer + 18 * st.index, Bytes(kSource + 18 * st.index, st.length)},
                             fentest::At32(kBits, st.bits),
                             fentest::At32(kDesc + kRxStored, st.stored)});
    }
    EXPECT_EQ(Run(IsoRxNextMissing_routine.address, {kDesc}), 0xFFFFFFFFu);
}

TEST_F(IsoStateTest, CancellingFinishesTheHeadForPeersWithACallback) {
    SetupParent();
    EXPECT_EQ(Run(IsoCancelPeers_routine.address, {0}), 0u);
    ASSERT_EQ(Run(IsoSendA_routine.address, {0b11, 0}), 1u); // no callback: stays
    EXPECT_EQ(Run(IsoCancelPeers_routine.address, {0b11}), 1u);
    EXPECT_EQ(S(kSQueue), kReq1);
    EXPECT_EQ(Rd16(kReq1 + kQMask), 0b11u);
    Wr(kReq1 + kQCallback, kDone);
    EXPECT_EQ(Run(IsoCancelPeers_routine.address, {0b01}), 1u);
    EXPECT_EQ(completions, (std::vector<Completion>{{kReq1, kResultCancelled, 1, 0b10}}));
    EXPECT_EQ(S(kSQueue), kReq1);
    // A mask past the peers' bits ends the walk instead of looping on.
    EXPECT_EQ(Run(IsoCancelPeers_routine.address, {0x40000002}), 1u);
    EXPECT_EQ(S(kSQueue), 0u);
    EXPECT_EQ(S(kSFree), kReq1);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(IsoStateTest, RecordListAddressesAndRemoval) {
    SetupParent();
    EXPECT_EQ(Run(IsoRecordBlockAddr_routine.address, {kState, 0, 0}), 0u) << "empty list";
    for (u32 i = 0; i < 33; i++) nds->ARM9Write8(kSource + i, static_cast<u8>(i + 1));
    Fill(kNodeA, 52, 0xEE), Fill(kNodeB, 52, 0xEE);
    EXPECT_EQ(CallStack(IsoRecordAdd_routine.address, {kNodeA, 1000, kSource, kBuffer}, {300}), 1u);
    EXPECT_EQ(Rd(kNodeA + kRLink), 0u) << "32 bytes of info: the link behind them stays 0";
    EXPECT_EQ(CallStack(IsoRecordAdd_routine.address, {kNodeB, 1001, 0, 0}, {64}), 1u);
    EXPECT_EQ(Run(IsoRecordCount_routine.address, {kState}), 2u);
    EXPECT_EQ(Rd(kNodeA + kRLink), kNodeB);
    EXPECT_EQ(Rd(kNodeB + kRLink), 0u);
    EXPECT_EQ(Rd16(kNodeA + kROnDemand), 0u);
    EXPECT_EQ(Rd16(kNodeB + kROnDemand), 1u);
    EXPECT_EQ(Bytes(kNodeB + kRInfo, 32), std::vector<u8>(32, 0));
    // Positions give the list entry, ids the data.
    EXPECT_EQ(Run(IsoRecordBlockAddr_routine.address, {kState, 0, 0}), kEntryArea);
    EXPECT_EQ(Rd(kEntryArea), 1000u);
    EXPECT_EQ(Rd(kEntryArea + 4), 300u);
    EXPECT_EQ(Bytes(kEntryArea + 8, 32), Bytes(kSource, 32));
    EXPECT_EQ(Run(IsoRecordBlockAddr_routine.address, {kState, 1000, 2}), kBuffer + 2 * 242);
    EXPECT_EQ(Run(IsoRecordBlockAddr_routine.address, {kState, 1001, 0}), 0u) << "on demand";
    EXPECT_EQ(Run(IsoRecordBlockAddr_routine.address, {kState, 2, 0}), 0u);
    EXPECT_EQ(Run(IsoForwardD_routine.address, {999}), 0u);
    EXPECT_EQ(Run(IsoForwardD_routine.address, {1000}), kNodeA);
    EXPECT_EQ(S(kSRecords), kNodeB);
    EXPECT_EQ(Run(IsoRecordCount_routine.address, {kState}), 1u);
    EXPECT_EQ(Run(IsoRecordListWalk_routine.address, {}), 0u);
}

TEST_F(IsoStateTest, EventsOncePerPacket) {
    SetupParent();
    const u32 p2 = Peer(kState, 2);
    nds->ARM9Write8(p2 + kPSeq, 9);
    Run(IsoNotify_routine.address, {kState, kEventHello, 2, 0});
    Run(IsoNotify_routine.address, {kState, kEventHello, 2, 0}); // the same packet again
    Run(IsoNotify_routine.address, {kState, kEventBlockNeeded, 2, 0});
    nds->ARM9Write8(p2 + kPSeq, 10);
    Wr(p2 + kPWord1, 999);
    Run(IsoNotify_routine.address, {kState, kEventDone, 2, 0}); // a record below 1000
    Wr(p2 + kPWord1, 1000);
    Run(IsoNotify_routine.address, {kState, kEventDone, 2, 0});
    nds->ARM9Write8(p2 + kPSeq, 11);
    Run(IsoNotify_routine.address, {kState, kEventError, 2, 6});
    EXPECT_EQ(
        events,
        (std::vector<Event>{
            {kEventHello, 4, 9, 0}, {kEventBlockNeeded, 4, 9, 0}, {kEventDone, 4, 10, 0}, {kEventError, 4, 11, 6}}));
    // The alternative callback takes the context word first.
    std::vector<u32> alt;
    Fake(0x02300200, [&](u32* r) { alt = {r[0], r[1]}; });
    Wr(kState + kSAltCallback, 0x02300200), Wr(kState + kSContext, 0xC0C0);
    nds->ARM9Write8(p2 + kPSeq, 12);
    Run(IsoNotify_routine.address, {kState, kEventMessage, 2, 0});
    EXPECT_EQ(alt, (std::vector<u32>{0xC0C0, kState + kSEvent}));
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(IsoStateTest, LowestSetBit) {
    struct Case {
        u32 word, index;
    } cases[] = {{0, 0xFFFFFFFF}, {0x80000000, 31}, {0x12, 1}, {1, 0}, {0xFFFF0000, 16}};
    for (const Case& c : cases) EXPECT_EQ(Run(IsoLowestSetBit_routine.address, {c.word}), c.index) << c.word;
}

} // namespace
} // namespace iso_state_test
