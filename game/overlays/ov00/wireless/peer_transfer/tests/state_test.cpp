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
        // The reset on a state nothing clears first: every peer's reported
        // byte and the queued requests' kinds go to 0, the records stay.
        PlantDistinct(kState, 784, 9);
        Wr(kState + kSQueue, kReq1);
        Wr(kReq1 + kQLink, kReq0), Wr(kReq0 + kQLink, 0);
        Wr(kReq1 + kQKind, 0x01020304), Wr(kReq0 + kQKind, 0x05060708);
        std::vector<fentest::ChangedBytes> changes = {fentest::At32(kModule + kMbActive, 0),
                                                      fentest::At32(kReq1 + kQKind, 0),
                                                      fentest::At32(kReq0 + kQKind, 0),
                                                      fentest::At32(kState + kSQueue, 0),
                                                      fentest::At32(kState + kSEventCallback, 0),
                                                      fentest::At32(kState + kSAltCallback, 0),
                                                      fentest::At32(kState + kSOwnId, 0xFFFFFFFF),
                                                      fentest::At16(kState + kSRecvBlock, 0),
                                                      fentest::At16(kState + kSSendBlock, 0),
                                                      fentest::At32(kState + kSRecords, 0),
                                                      fentest::At32(kState + kSEvent + kEvTag, 0),
                                                      fentest::At16(kState + kSEvent + kEvHalf8, 0),
                                                      fentest::At16(kState + kSEvent + kEvPeerBit, 0)};
        for (u32 p = 0; p < kPeerCount; p++) changes.push_back(fentest::At8(Peer(kState, p) + kPReported, 0));
        fentest::MemoryWatch watch = WatchMemory();
        Run(IsoStop_routine.address, {});
        watch.ExpectChanges(changes);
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
    // Packet sizes past a byte give block sizes past a byte.
    Run(IsoBufferSetupA_routine.address, {300, 270, kOnEvent});
    EXPECT_EQ(Rd16(kState + kSSendBlock), 286u);
    EXPECT_EQ(Rd16(kState + kSRecvBlock), 256u);
    Run(IsoStop_routine.address, {});
    {
        // A child's start: the state from scratch, the requests cleared and
        // both on the free list, the id and sizes left unset.
        PlantDistinct(kState, 784, 5), PlantDistinct(kModule + kMbRequests, kRequestBytes * kRequestCount, 6);
        irqRestores.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Run(IsoBufferSetupB_routine.address, {kOnEvent});
        watch.ExpectChanges({fentest::At32(kModule + kMbActive, 1),
                             fentest::ZerosAt(kReq0, kRequestBytes * kRequestCount),
                             fentest::At32(kReq1 + kQLink, kReq0),
                             fentest::At32(kState + kSQueue, 0),
                             fentest::At32(kState + kSFree, kReq1),
                             fentest::At32(kState + kSContext, 0),
                             fentest::At32(kState + kSAltCallback, 0),
                             fentest::ZerosAt(kState + kSEvent, kStateHeadBytes),
                             fentest::At32(kState + kSEventCallback, kOnEvent),
                             fentest::ZerosAt(kState + kSPeers, kPeerAreaBytes),
                             fentest::At32(kState + kSOwnId, 0xFFFFFFFF),
                             fentest::At16(kState + kSRecvBlock, 0),
                             fentest::At16(kState + kSSendBlock, 0),
                             fentest::At32(kState + kSRecords, 0),
                             fentest::At8(kState + kSSeq, 0),
                             fentest::At32(kState + kSCursor, 0xFFFFFFFF),
                             fentest::At32(kState + kSLastId, 0xFFFFFFFF),
                             fentest::At32(kState + kSLastBlock, 0xFFFFFFFF),
                             fentest::At32(kState + kSPrevBlock, 0xFFFFFFFF),
                             fentest::At32(kState + kSPending, 0)});
        EXPECT_EQ(irqRestores, (std::vector<u32>{0x80}));
        EXPECT_EQ(irqDepth, 0);
    }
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
    using fentest::At16, fentest::At32, fentest::At8;
    SetupParent();
    nds->ARM9Write8(kState + kSSeq, 0x90); // sequence numbers past 0x7F: bytes, compared as such
    // Requests planted over their cleared fields, links kept, so that a
    // dropped store of 0 shows.
    PlantDistinct(kReq1, kRequestBytes, 7), Wr(kReq1 + kQLink, kReq0);
    PlantDistinct(kReq0, kRequestBytes, 8), Wr(kReq0 + kQLink, 0);
    // The hello reaches the empty queue's head and is numbered at once.
    EXPECT_EQ(
        RunChanging(IsoSendA_routine.address, {0b110, kDone},
                    {At32(kState + kSFree, kReq0), At32(kReq1 + kQLink, 0), At32(kReq1 + kQCallback, kDone),
                     At32(kReq1 + kQKind, kKindHello), At32(kState + kSQueue, kReq1), At16(kReq1 + kQMask, 0b110),
                     At32(kReq1 + kQAltCallback, 0), At8(kState + kSSeq, 0x91), At8(kReq1 + kQSeq, 0x91)}),
        1u);
    nds->Load(kSource, std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The message queues behind the hello, unnumbered.
    EXPECT_EQ(RunChanging(IsoSendCopy_routine.address, {0b10, kSource, 9, kDone},
                          {At32(kState + kSFree, 0),
                           At32(kReq0 + kQLink, 0),
                           At32(kReq0 + kQCallback, kDone),
                           At8(kReq0 + kQPayloadLength, 9),
                           {kReq0 + kQPayload, Bytes(kSource, 9)},
                           At32(kReq0 + kQKind, kKindMessage),
                           At32(kReq1 + kQLink, kReq0),
                           At16(kReq0 + kQMask, 0b10),
                           At32(kReq0 + kQAltCallback, 0)}),
              1u);
    EXPECT_EQ(RunChanging(IsoSendA_routine.address, {1, kDone}, {}), 0u) << "no third request";
    EXPECT_EQ(RunChanging(IsoSendCopy_routine.address, {1, kSource, 9, kDone}, {}), 0u);
    // A reply to an older packet is not a completion.
    nds->ARM9Write8(Peer(kState, 1) + kPSeq, 0x90);
    RunChanging(IsoQueuePeerDone_routine.address, {kState, 3, 1}, {});
    EXPECT_TRUE(completions.empty());
    // A peer outside the mask is noted but finishes nothing.
    nds->ARM9Write8(Peer(kState, 15) + kPSeq, 0x91);
    RunChanging(IsoQueuePeerDone_routine.address, {kState, 9, 15},
                {At8(kReq1 + kQSeqCopy, 0x91), At16(kReq1 + kQDoneBit, 0x8000)});
    nds->ARM9Write8(Peer(kState, 1) + kPSeq, 0x91);
    RunChanging(IsoQueuePeerDone_routine.address, {kState, 3, 1},
                {At8(kReq1 + kQSeqCopy, 0x91), At16(kReq1 + kQDoneBit, 0b10), At16(kReq1 + kQMask, 0b100),
                 At32(kReq1 + kQResult, 3), At16(kReq1 + kQHalf18, 0)});
    // The last peer: the hello goes back to the free list and the message
    // becomes the head, numbered 0x92.
    nds->ARM9Write8(Peer(kState, 2) + kPSeq, 0x91);
    RunChanging(IsoQueuePeerDone_routine.address, {kState, 5, 2},
                {At8(kReq1 + kQSeqCopy, 0x91), At16(kReq1 + kQDoneBit, 0b100), At16(kReq1 + kQMask, 0),
                 At32(kReq1 + kQResult, 5), At16(kReq1 + kQHalf18, 0), At32(kState + kSQueue, kReq0),
                 At32(kReq1 + kQLink, 0), At32(kState + kSFree, kReq1), At8(kState + kSSeq, 0x92),
                 At8(kReq0 + kQSeq, 0x92)});
    EXPECT_EQ(completions, (std::vector<Completion>{{kReq1, 3, 0b10, 0b100}, {kReq1, 5, 0b100, 0}}));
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
    // A kind with no packets (3 between hello and record, 11 past a message, a hello's 2 with a high
    // byte) is numbered and turned into kind 0.
    for (u32 kind : {3u, 11u, 0x01000002u}) {
        SCOPED_TRACE(kind);
        const u32 head = S(kSQueue);
        Wr(head + kQKind, kind);
        fentest::MemoryWatch watch = WatchMemory();
        Run(IsoQueueStartHead_routine.address, {kState});
        watch.ExpectChanges(
            {fentest::At8(kState + kSSeq, 2), fentest::At8(head + kQSeq, 2), fentest::At32(head + kQKind, 0)});
        nds->ARM9Write8(kState + kSSeq, 1);
    }
    // An empty queue: nothing is numbered.
    Wr(kState + kSQueue, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(IsoQueueStartHead_routine.address, {kState});
    watch.ExpectUnchanged();
}

TEST_F(IsoStateTest, FetchesSetUpAReceiveDescriptorPerTargetPeer) {
    using fentest::At32, fentest::At16, fentest::At8, fentest::ChangedBytes;
    SetupParent();
    for (u32 i = 0; i < 16; i++) Wr(kDests + 4 * i, kBuffer + 0x100 * i), Wr(kBitmaps + 4 * i, kBits + 0x10 * i);
    Fill(kBits, 0x100, 0xFF);
    PlantDistinct(kReq1, kRequestBytes, 7), Wr(kReq1 + kQLink, kReq0);
    PlantDistinct(kState + kSPeers, kPeerAreaBytes, 9);
    // A receive descriptor of 40 bytes in blocks of 18 with its one bitmap
    // word cleared, asking from block 0.
    auto desc = [&](u32 peer, u32 buffer, u32 bitmap) {
        const u32 d = Peer(kState, peer) + kPRx;
        return std::vector<ChangedBytes>{
            At32(d + kRxSize, 40),       At32(d + kRxBuffer, buffer), At32(d + kRxBlocks, 3), At32(d + kRxStored, 0),
            At32(d + kRxBitmap, bitmap), fentest::ZerosAt(bitmap, 4), At32(d + kRxLast, 0)};
    };
    // Peers 1, 3 and the last, 15.
    const u32 mask = 0x800A;
    std::vector<ChangedBytes> rows{
        At32(kState + kSFree, kReq0),  At32(kReq1 + kQLink, 0),    At32(kReq1 + kQCallback, kDone),
        At32(kReq1 + kQId, 1000),      At32(kReq1 + kQSize, 40),   At32(kReq1 + kQKind, kKindRecord),
        At32(kState + kSQueue, kReq1), At16(kReq1 + kQMask, mask), At32(kReq1 + kQAltCallback, 0),
        At8(kState + kSSeq, 1),        At8(kReq1 + kQSeq, 1)};
    for (u32 i = 0; i < 16; i++)
        rows.push_back(At32(kReq1 + kQBuffers + 4 * i, kBuffer + 0x100 * i)),
            rows.push_back(At32(kReq1 + kQBitmaps + 4 * i, kBits + 0x10 * i));
    for (u32 peer : {1u, 3u, 15u}) rows = rows + desc(peer, kBuffer + 0x100 * peer, kBits + 0x10 * peer);
    EXPECT_EQ(CallStackChanging(IsoSendC_routine.address, {mask, 1000, kDests, 40}, {kBitmaps, kDone}, rows), 1u);
    // A list-entry fetch uses the service's own bitmap areas.
    PeerDone(1, 3), PeerDone(3, 3), PeerDone(15, 3);
    ASSERT_EQ(S(kSQueue), 0u);
    PlantDistinct(kReq1, kRequestBytes, 10), Wr(kReq1 + kQLink, kReq0);
    PlantDistinct(kBitmapArea, 16 * 40, 11);
    rows = {At32(kState + kSFree, kReq0),  At32(kReq1 + kQLink, 0),     At32(kReq1 + kQCallback, kDone),
            At32(kReq1 + kQId, 2),         At32(kReq1 + kQSize, 40),    At32(kReq1 + kQKind, kKindEntry),
            At32(kState + kSQueue, kReq1), At16(kReq1 + kQMask, 0b100), At32(kReq1 + kQAltCallback, 0),
            At8(kState + kSSeq, 2),        At8(kReq1 + kQSeq, 2)};
    for (u32 i = 0; i < 16; i++)
        rows.push_back(At32(kReq1 + kQBuffers + 4 * i, kBuffer + 0x100 * i)),
            rows.push_back(At32(kReq1 + kQBitmaps + 4 * i, kBitmapArea + 40 * i));
    EXPECT_EQ(RunChanging(IsoSendB_routine.address, {0b100, 2, kDests, kDone},
                          rows + desc(2, kBuffer + 0x200, kBitmapArea + 80)),
              1u);
    // The other request taken too, none is free.
    PlantDistinct(kReq0, kRequestBytes, 12), Wr(kReq0 + kQLink, 0);
    ASSERT_EQ(Run(IsoSendA_routine.address, {1, 0}), 1u);
    EXPECT_EQ(RunChanging(IsoSendB_routine.address, {0b100, 2, kDests, kDone}, {}), 0u);
    EXPECT_EQ(CallStackChanging(IsoSendC_routine.address, {mask, 1000, kDests, 40}, {kBitmaps, kDone}, {}), 0u);
}

// One bit per block of the receive block size (a signed halfword), in whole words.
TEST_F(IsoStateTest, BitmapBytesRoundBlocksUpToWholeWords) {
    struct Case {
        u32 block, size, bytes;
    } cases[] = {
        {16, 1, 4},
        {16, 512, 4},
        {16, 513, 8},
        {16, 0x1000, 32},
        {18, 18 * 32 + 1, 8},
        {17, 17 * 32, 4},             // an odd block: 544 bytes round up to 32 blocks, one word
        {0xFFF0, 0x1001, 0xFFFFFFE4}, // -16: (4097 - 17) / -16 = -255 blocks, (-255 + 31) / 32 words
        {0xFF10, 0x1001, 0},          // -240, past a byte's sign: -16 blocks, (-16 + 31) / 32 = 0 words
    };
    for (const Case& c : cases) {
        Wr16(kState + kSRecvBlock, c.block);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IsoBitmapBytes_routine.address, {kState, c.size}), c.bytes) << c.block << "/" << c.size;
        watch.ExpectUnchanged();
    }
}

// The receive block size handed to each descriptor is the state's signed halfword, whole.
TEST_F(IsoStateTest, AFetchHeadHandsItsDescriptorsTheSignedReceiveBlock) {
    using fentest::At32, fentest::At8;
    SetupParent();
    Wr16(kState + kSRecvBlock, 0xFF10); // -240
    PlantDistinct(kReq1, kRequestBytes, 7);
    Wr(kState + kSQueue, kReq1);
    Wr(kReq1 + kQKind, kKindRecord), Wr16(kReq1 + kQMask, 0x8002), Wr(kReq1 + kQSize, 0x103E8); // past 64 KiB
    for (u32 peer : {1u, 15u})
        Wr(kReq1 + kQBuffers + 4 * peer, kBuffer + 0x100 * peer),
            Wr(kReq1 + kQBitmaps + 4 * peer, kBits + 0x10 * peer);
    PlantDistinct(kState + kSPeers, kPeerAreaBytes, 9);
    PlantDistinct(kBits, 0x100, 3);
    nds->ARM9Write8(kState + kSSeq, 4);
    std::vector<fentest::ChangedBytes> rows{At8(kState + kSSeq, 5), At8(kReq1 + kQSeq, 5)};
    for (u32 peer : {1u, 15u}) {
        // (66536 - 241) / -240 = -276 blocks; a fill of -28 bytes, of which the
        // real fill clears the first word.
        const u32 d = Peer(kState, peer) + kPRx;
        rows.insert(rows.end(), {At32(d + kRxSize, 0x103E8), At32(d + kRxBuffer, kBuffer + 0x100 * peer),
                                 At32(d + kRxBlocks, 0xFFFFFEEC), At32(d + kRxStored, 0),
                                 At32(d + kRxBitmap, kBits + 0x10 * peer), At32(d + kRxLast, 0),
                                 fentest::ZerosAt(kBits + 0x10 * peer, 4)});
    }
    fentest::MemoryWatch watch = WatchMemory();
    Run(IsoQueueStartHead_routine.address, {kState});
    watch.ExpectChanges(rows);
}

TEST_F(IsoStateTest, ReceiveDescriptorStoresBlocksOnce) {
    SetupParent(); // receive blocks of 18
    for (u32 i = 0; i < 40; i++) nds->ARM9Write8(kSource + i, static_cast<u8>(0x80 + i));
    PlantDistinct(kBuffer, 64, 3);
    PlantDistinct(kDesc, 24, 4), PlantDistinct(kBits, 8, 5);
    // Blocks of 18 from the stack, not the state's own size; one bitmap word.
    CallStackChanging(IsoRxDescInit_routine.address, {kState, kDesc, 40, kBits}, {kBuffer, 18},
                      {fentest::At32(kDesc + kRxSize, 40), fentest::At32(kDesc + kRxBuffer, kBuffer),
                       fentest::At32(kDesc + kRxBlocks, 3), fentest::At32(kDesc + kRxStored, 0),
                       fentest::At32(kDesc + kRxBitmap, kBits), fentest::ZerosAt(kBits, 4)});
    Wr(kDesc + kRxLast, 0);
    EXPECT_EQ(RunChanging(IsoRxNextMissing_routine.address, {kDesc}, {}), 1u);
    // Each store copies its block (the last one its 4 bytes), sets its bit and
    // counts it; a block already there changes nothing.
    struct Step {
        u32 index, source, result, length, bits, stored;
    } steps[] = {{1, 18, 1, 18, 0b010, 1}, {2, 36, 1, 4, 0b110, 2}, {2, 0, 0, 0, 0, 0}, {0, 0, 1, 18, 0b111, 3}};
    for (const Step& st : steps) {
        if (st.index == 0) {
            EXPECT_EQ(RunChanging(IsoRxNextMissing_routine.address, {kDesc}, {}), 0u);
        }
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
    EXPECT_EQ(RunChanging(IsoRxNextMissing_routine.address, {kDesc}, {}), 0xFFFFFFFFu);
    // An index with its top bit set: its bitmap word is found by an unsigned shift
    // (the base chosen so that word is the second one), its offset wraps to 0.
    Wr(kDesc + kRxBitmap, kBits + 4 - 0x10000000u), Wr(kBits + 4, 0xFFFFFFFE);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IsoRxStoreBlock_routine.address, {kDesc, 0x80000000u, 18, kSource + 18}), 1u);
        watch.ExpectChanges({{kBuffer, Bytes(kSource + 18, 18)},
                             fentest::At32(kBits + 4, 0xFFFFFFFF),
                             fentest::At32(kDesc + kRxStored, 4)});
    }
    // A receive past 64 KiB: its size is a word, so block 3641 of 18 bytes takes the last 2.
    constexpr u32 kLargeBits = 0x02200000, kLargeBuffer = 0x02210000;
    PlantZero(kLargeBits, 0x200);
    PlantDistinct(kLargeBuffer + 3641 * 18, 18, 6);
    Wr(kDesc + kRxBitmap, kLargeBits), Wr(kDesc + kRxBuffer, kLargeBuffer), Wr(kDesc + kRxSize, 0x10004);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IsoRxStoreBlock_routine.address, {kDesc, 3641, 18, kSource}), 1u);
        watch.ExpectChanges({{kLargeBuffer + 3641 * 18, Bytes(kSource, 2)},
                             fentest::At32(kLargeBits + 4 * 113, 1u << 25),
                             fentest::At32(kDesc + kRxStored, 5)});
    }
}

TEST_F(IsoStateTest, TheNextMissingBlockIsSearchedFromAfterTheLastOneRoundTheBitmap) {
    // 40 blocks, all in but 20 (in the first word's upper half) and 35.
    PlantDistinct(kDesc, 24, 4);
    Wr(kDesc + kRxBlocks, 40), Wr(kDesc + kRxBitmap, kBits);
    struct Case {
        u32 last, bits0, bits1, next;
    } cases[] = {
        {10, ~(1u << 20), 0xFF & ~(1u << 3), 20},
        {20, ~(1u << 20), 0xFF & ~(1u << 3), 35},
        {35, ~(1u << 20), 0xFF & ~(1u << 3), 20},
        {39, ~(1u << 20), 0xFF & ~(1u << 3), 20},
        {10, ~0u, 0xFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        Wr(kDesc + kRxLast, c.last);
        Wr(kBits, c.bits0), Wr(kBits + 4, c.bits1);
        EXPECT_EQ(RunChanging(IsoRxNextMissing_routine.address, {kDesc}, {}), c.next) << c.last;
    }
}

TEST_F(IsoStateTest, CancellingFinishesTheHeadForPeersWithACallback) {
    using fentest::At16, fentest::At32;
    SetupParent();
    EXPECT_EQ(RunChanging(IsoCancelPeers_routine.address, {0}, {}), 0u);
    EXPECT_EQ(RunChanging(IsoCancelPeers_routine.address, {0b11}, {}), 1u) << "an empty queue";
    ASSERT_EQ(Run(IsoSendA_routine.address, {0b11, 0}), 1u); // no callback: stays
    EXPECT_EQ(RunChanging(IsoCancelPeers_routine.address, {0b11}, {}), 1u);
    Wr(kReq1 + kQCallback, kDone);
    Wr(kReq1 + kQResult, 0xA5A5A5A5), Wr16(kReq1 + kQDoneBit, 0x5A5A);
    // A negative mask ends the walk before its first bit.
    EXPECT_EQ(RunChanging(IsoCancelPeers_routine.address, {0x80000001}, {}), 1u);
    EXPECT_EQ(RunChanging(
                  IsoCancelPeers_routine.address, {0b01},
                  {At32(kReq1 + kQResult, kResultCancelled), At16(kReq1 + kQMask, 0b10), At16(kReq1 + kQDoneBit, 1)}),
              1u);
    EXPECT_EQ(completions, (std::vector<Completion>{{kReq1, kResultCancelled, 1, 0b10}}));
    // Bit 30 is walked too (its done bit is 0 in the halfword), and the walk
    // then ends instead of looping on; the head goes back to the free list.
    Wr(kReq1 + kQResult, 0xA5A5A5A5);
    EXPECT_EQ(
        RunChanging(IsoCancelPeers_routine.address, {0x40000002},
                    {At32(kReq1 + kQResult, kResultCancelled), At16(kReq1 + kQMask, 0), At16(kReq1 + kQDoneBit, 0),
                     At32(kState + kSQueue, 0), At32(kReq1 + kQLink, kReq0), At32(kState + kSFree, kReq1)}),
        1u);
    EXPECT_EQ(completions, (std::vector<Completion>{{kReq1, kResultCancelled, 1, 0b10},
                                                    {kReq1, kResultCancelled, 2, 0},
                                                    {kReq1, kResultCancelled, 0, 0}}));
    // The alternative completion goes first, with the state's context word; the plain one is not called.
    constexpr u32 kAlt = 0x02300200;
    Spy(kAlt);
    ASSERT_EQ(Run(IsoSendA_routine.address, {0b1, kDone}), 1u);
    const u32 head = S(kSQueue), free = S(kSFree);
    Wr(head + kQAltCallback, kAlt), Wr(kState + kSContext, 0x0C0C0C0C);
    Wr(head + kQResult, 0xA5A5A5A5), Wr16(head + kQDoneBit, 0x5A5A);
    EXPECT_EQ(RunChanging(IsoCancelPeers_routine.address, {0b1},
                          {At32(head + kQResult, kResultCancelled), At16(head + kQMask, 0), At16(head + kQDoneBit, 1),
                           At32(kState + kSQueue, 0), At32(head + kQLink, free), At32(kState + kSFree, head)}),
              1u);
    ExpectCallsTo(kAlt, {{0x0C0C0C0C, head + kQKind, kAlt}}); // (context, request, the routine)
    EXPECT_EQ(completions.size(), 3u);
    // Peers past the mask's low byte: peer 1 cancelled leaves peer 9 awaited,
    // then peer 9's cancel finishes the head.
    ASSERT_EQ(Run(IsoSendA_routine.address, {0x0202, kDone}), 1u);
    const u32 wide = S(kSQueue), wideFree = S(kSFree);
    Wr(wide + kQResult, 0xA5A5A5A5), Wr16(wide + kQDoneBit, 0x5A5A);
    EXPECT_EQ(RunChanging(IsoCancelPeers_routine.address, {0x0002},
                          {At32(wide + kQResult, kResultCancelled), At16(wide + kQMask, 0x0200),
                           At16(wide + kQDoneBit, 0x0002)}),
              1u);
    EXPECT_EQ(completions.back(), (Completion{wide, kResultCancelled, 0x0002, 0x0200}));
    Wr(wide + kQResult, 0xA5A5A5A5);
    EXPECT_EQ(
        RunChanging(IsoCancelPeers_routine.address, {0x0200},
                    {At32(wide + kQResult, kResultCancelled), At16(wide + kQMask, 0), At16(wide + kQDoneBit, 0x0200),
                     At32(kState + kSQueue, 0), At32(wide + kQLink, wideFree), At32(kState + kSFree, wide)}),
        1u);
    EXPECT_EQ(completions.back(), (Completion{wide, kResultCancelled, 0x0200, 0}));
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(IsoStateTest, RecordListAddressesAndRemoval) {
    using fentest::At16, fentest::At32;
    SetupParent();
    EXPECT_EQ(RunChanging(IsoRecordBlockAddr_routine.address, {kState, 0, 0}, {}), 0u) << "empty list";
    for (u32 i = 0; i < 33; i++) nds->ARM9Write8(kSource + i, static_cast<u8>(i + 1));
    Fill(kNodeA, 52, 0xEE), Fill(kNodeB, 52, 0xEE);
    // 32 bytes of info: the link behind them is the record's own.
    EXPECT_EQ(CallStackChanging(IsoRecordAdd_routine.address, {kNodeA, 1000, kSource, kBuffer}, {300},
                                {At32(kState + kSRecords, kNodeA),
                                 At32(kNodeA + kRLink, 0),
                                 At32(kNodeA + kRId, 1000),
                                 At32(kNodeA + kRSize, 300),
                                 {kNodeA + kRInfo, Bytes(kSource, 32)},
                                 At32(kNodeA + kRData, kBuffer),
                                 At16(kNodeA + kRHalf48, 0),
                                 At16(kNodeA + kROnDemand, 0)}),
              1u);
    // No info and no data: cleared info, served on demand, at the list's end.
    EXPECT_EQ(CallStackChanging(IsoRecordAdd_routine.address, {kNodeB, 1001, 0, 0}, {64},
                                {At32(kNodeA + kRLink, kNodeB), At32(kNodeB + kRLink, 0), At32(kNodeB + kRId, 1001),
                                 At32(kNodeB + kRSize, 64), fentest::ZerosAt(kNodeB + kRInfo, 32),
                                 At32(kNodeB + kRData, 0), At16(kNodeB + kRHalf48, 0), At16(kNodeB + kROnDemand, 1)}),
              1u);
    EXPECT_EQ(irqRestores, (std::vector<u32>{0x80, 0x80, 0x80}));
    EXPECT_EQ(RunChanging(IsoRecordCount_routine.address, {kState}, {}), 2u);
    EXPECT_EQ(RunChanging(IsoRecordListWalk_routine.address, {}, {}), 0u) << "to the end of two";
    // Positions give the list entry, ids the data.
    PlantDistinct(kEntryArea, 40, 13);
    EXPECT_EQ(RunChanging(IsoRecordBlockAddr_routine.address, {kState, 0, 0}, {{kEntryArea, Bytes(kNodeA, 40)}}),
              kEntryArea);
    EXPECT_EQ(Rd(kEntryArea), 1000u);
    EXPECT_EQ(Rd(kEntryArea + 4), 300u);
    EXPECT_EQ(Bytes(kEntryArea + 8, 32), Bytes(kSource, 32));
    PlantDistinct(kEntryArea, 40, 14);
    EXPECT_EQ(RunChanging(IsoRecordBlockAddr_routine.address, {kState, 1, 1}, {{kEntryArea, Bytes(kNodeB, 40)}}),
              kEntryArea + 242);
    EXPECT_EQ(RunChanging(IsoRecordBlockAddr_routine.address, {kState, 2, 0}, {}), 0u) << "past the last";
    EXPECT_EQ(RunChanging(IsoRecordBlockAddr_routine.address, {kState, 1000, 2}, {}), kBuffer + 2 * 242);
    // The block size is a signed halfword.
    Wr16(kState + kSSendBlock, 0xFFF0);
    EXPECT_EQ(RunChanging(IsoRecordBlockAddr_routine.address, {kState, 1000, 2}, {}), kBuffer - 32);
    Wr16(kState + kSSendBlock, 242);
    EXPECT_EQ(RunChanging(IsoRecordBlockAddr_routine.address, {kState, 1001, 0}, {}), 0u) << "on demand";
    EXPECT_EQ(RunChanging(IsoRecordBlockAddr_routine.address, {kState, 999, 0}, {}), 0u);
    EXPECT_EQ(RunChanging(IsoForwardD_routine.address, {999}, {}), 0u);
    EXPECT_EQ(RunChanging(IsoForwardD_routine.address, {1000}, {At32(kState + kSRecords, kNodeB)}), kNodeA);
    EXPECT_EQ(RunChanging(IsoRecordCount_routine.address, {kState}, {}), 1u);
    EXPECT_EQ(RunChanging(IsoForwardD_routine.address, {1001}, {At32(kState + kSRecords, 0)}), kNodeB);
    EXPECT_EQ(RunChanging(IsoRecordListWalk_routine.address, {}, {}), 0u);
    // A repeated id: the first of them goes from the middle, its
    // predecessor's link taking its own, which stays as it was.
    constexpr u32 kNodeC = kNodeB + 0x100;
    CallStack(IsoRecordAdd_routine.address, {kNodeA, 0x12345678, kSource, kBuffer}, {8});
    CallStack(IsoRecordAdd_routine.address, {kNodeB, 0x80001001, kSource, kBuffer}, {8});
    CallStack(IsoRecordAdd_routine.address, {kNodeC, 0x80001001, kSource, kBuffer}, {8});
    EXPECT_EQ(RunChanging(IsoRecordRemove_routine.address, {kState, 0x80001001}, {At32(kNodeA + kRLink, kNodeC)}),
              kNodeB);
    EXPECT_EQ(Rd(kNodeB + kRLink), kNodeC);
    EXPECT_EQ(RunChanging(IsoRecordRemove_routine.address, {kState, 0x00001001}, {}), 0u)
        << "the whole word is the id";
    EXPECT_EQ(RunChanging(IsoRecordRemove_routine.address, {kState, 0x80001001}, {At32(kNodeA + kRLink, 0)}), kNodeC);
    EXPECT_EQ(RunChanging(IsoRecordRemove_routine.address, {kState, 0x12345678}, {At32(kState + kSRecords, 0)}),
              kNodeA);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(IsoStateTest, EventsOncePerPacket) {
    using fentest::At16, fentest::At32, fentest::At8;
    SetupParent();
    PlantDistinct(kState + kSEvent, 16, 15);
    const u32 ev = kState + kSEvent;
    struct Step {
        u32 code, peer, seq, word1, detail;
        bool reported;
    } steps[] = {
        // Sequence numbers past 0x7F: a byte, compared as one.
        {kEventHello, 2, 0x89, 0, 0, true},       {kEventHello, 2, 0x89, 0, 0, false},  // the same packet again
        {kEventBlockNeeded, 2, 0x89, 0, 0, true}, {kEventDone, 2, 0x8A, 999, 0, false}, // a record below 1000
        {kEventDone, 2, 0x8A, 1000, 0, true},     {kEventError, 2, 0x8B, 1000, 0xFFFF, true},
        {kEventError, 15, 0x8C, 0, 6, true}, // the last peer
    };
    std::vector<Event> want;
    for (const Step& st : steps) {
        const u32 p = Peer(kState, st.peer);
        nds->ARM9Write8(p + kPSeq, st.seq);
        Wr(p + kPWord1, st.word1);
        if (!st.reported) {
            RunChanging(IsoNotify_routine.address, {kState, st.code, st.peer, st.detail}, {});
            continue;
        }
        RunChanging(IsoNotify_routine.address, {kState, st.code, st.peer, st.detail},
                    {At8(p + kPReported, st.seq), At8(ev + kEvSeq, st.seq), At16(ev + kEvDetail, st.detail),
                     At32(ev + kEvCode, st.code), At32(ev + kEvTag, kEventTag),
                     At16(ev + kEvPeerBit, 1u << st.peer)});
        want.push_back({st.code, 1u << st.peer, st.seq, st.detail});
    }
    EXPECT_EQ(events, want);
    // The alternative callback takes the context word first.
    std::vector<u32> alt;
    Fake(0x02300200, [&](u32* r) { alt = {r[0], r[1]}; });
    Wr(kState + kSAltCallback, 0x02300200), Wr(kState + kSContext, 0x0C0DC0C0); // a word past a halfword
    const u32 p2 = Peer(kState, 2);
    nds->ARM9Write8(p2 + kPSeq, 12);
    RunChanging(IsoNotify_routine.address, {kState, kEventMessage, 2, 0},
                {At8(p2 + kPReported, 12), At8(ev + kEvSeq, 12), At16(ev + kEvDetail, 0),
                 At32(ev + kEvCode, kEventMessage), At32(ev + kEvTag, kEventTag), At16(ev + kEvPeerBit, 4)});
    EXPECT_EQ(alt, (std::vector<u32>{0x0C0DC0C0, kState + kSEvent}));
    EXPECT_EQ(events.size(), want.size());
}

TEST_F(IsoStateTest, LowestSetBit) {
    struct Case {
        u32 word, index;
    } cases[] = {{0, 0xFFFFFFFF}, {0x80000000, 31}, {0x12, 1}, {1, 0}, {0xFFFF0000, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(RunChanging(IsoLowestSetBit_routine.address, {c.word}, {}), c.index) << c.word;
}

} // namespace
} // namespace iso_state_test
