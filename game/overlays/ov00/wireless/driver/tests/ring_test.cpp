// The shared-data ring on the real interface and command 15, with the ARM7
// completing sends (indication 129) and delivering received blocks (port
// indications) as the driver does: start limits, a host step from its own
// record through a peer's record to the next block's send, a peer's receive
// and hand-over, the completion's checks, and the slot arithmetic.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <utility>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace drv_ring_test {
namespace {
using namespace ov00test;

constexpr u32 kArea = 0x02140000, kOwn = 0x02141000, kRecv = 0x02141100, kPeerData = 0x02141400;
constexpr u32 kNoPeerSize = 0x12AB;                       // game data: both bytes set
constexpr u32 kNoPeerPoolWord = 0x6D5E0000 | kNoPeerSize; // only its low half is the size
constexpr u32 kFill = 2056, kNext = 2058, kRead = 2060, kMask = 2062, kLength = 2068, kState = 2076;

class DrvRingTest : public IrqPairedDriverTest {
protected:
    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        Wr(0x022C0A54, DrvSeqHostPortRoutine_routine.address);
        Wr(0x022C0A60, DrvSeqPeerPortRoutine_routine.address);
        for (u32 pool : {0x022C0A58u, 0x022C0DECu, 0x022C1304u}) Wr(pool, DrvSeqSendDone_routine.address);
        for (u32 pool : {0x022C0A5Cu, 0x022C0DF0u, 0x022C1308u}) Wr(pool, kNoPeerPoolWord);
        Wr(0x022C0EC4, DrvSeqHostPortRoutine_routine.address);
        Wr(0x022C0EC8, DrvSeqPeerPortRoutine_routine.address);
        ASSERT_EQ(Start(), 0u);
        SetState(9);
    }
    // Every store into the ring's header (its 16 halfwords past the blocks) and into each block's
    // two station masks is a halfword: a state or index of 0 or 1 over a cleared halfword shows its
    // width only here. The records are the callers' bytes; outside the ring the stores go by the
    // staging block's own widths.
    static u32 RingFieldWidth(u32 a) {
        if (a < kArea || a >= kArea + 2080) return StagingFieldWidth(kStaging, a);
        const u32 at = a - kArea;
        return at >= 2048 || at % 512 < 4 ? 2 : 0;
    }
    static void ExpectRingStoreWidths(fentest::MemoryWatch& watch) { watch.ExpectFieldWidths(RingFieldWidth); }
    // The same for a start, which clears the whole ring word by word first: the stores after the
    // clear's last word (all of them when it refused before clearing).
    static void ExpectStartStoreWidths(fentest::MemoryWatch& watch) {
        for (const fentest::BusStore& st : StoresAfterClear(watch, kArea + kState)) {
            const u32 width = RingFieldWidth(st.address);
            if (width != 0) {
                EXPECT_EQ(st.width, width) << std::hex << "a store at 0x" << st.address;
            }
        }
    }
    u32 Ring(u32 offset) { return Rd16(kArea + offset); }
    static u32 BlockAddr(u32 i) { return kArea + 512 * i; }
    // Peers present as the driver and the reply handler see them.
    void Present(u32 stations) {
        Wr16(kStatus + kDstPeerBitmap, stations);
        Wr(kStaging + kDsPeerMask, stations);
    }
    // `check`, when given, sees the call's effect (its stack word apart).
    u32 StartRing(u32 port, u32 stations, u32 recordSize, u32 doubled,
                  const std::function<void(fentest::MemoryWatch&)>& check = {}) {
        u32 out = 0;
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 8;
            Wr(sp, doubled);
            fentest::MemoryWatch watch = WatchMemory();
            out = Call(DrvCmdSequenceA_routine.address, {kArea, port, stations, recordSize});
            if (check) check(watch);
            ExpectStartStoreWidths(watch);
            sp += 8;
        });
        return out;
    }
    u32 Step() { return Run(DrvCmdSequenceB_routine.address, {kArea, kOwn, kRecv}); }
    // A call that must store nothing: a refusal or a reader.
    u32 Quiet(u32 address, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Run(address, args);
        watch.ExpectUnchanged();
        return result;
    }
    // The command-15 requests sent since the last look: their seven words.
    std::vector<std::vector<u32>> Sends() {
        std::vector<std::vector<u32>> out;
        for (u32 w : Arm7Received()) {
            const u32 block = w >> 6;
            EXPECT_EQ(Rd16(block), 15u);
            std::vector<u32> words;
            for (u32 i = 0; i < 7; i++) words.push_back(Rd(block + 4 + 4 * i));
            out.push_back(words);
            pending.push_back(block);
        }
        return out;
    }
    // The ARM7 answers the oldest send's request block, then reports the send
    // done through the completion routine the request named.
    void Complete(u32 result, u32 size) {
        ASSERT_FALSE(pending.empty());
        const u32 block = pending.front();
        pending.erase(pending.begin());
        Arm7Reply(block, 0);
        // The fields the ring does not read hold values of their own: the port and the size are halfwords.
        PlantDistinct(kIndBuf, 64, 0x4B);
        Wr16(kIndBuf, kDrvIndCallback), Wr16(kIndBuf + 2, result), Wr16(kIndBuf + 10, Rd(block + 16));
        Wr16(kIndBuf + 26, size), Wr(kIndBuf + 28, Rd(block + 24)), Wr(kIndBuf + 32, Rd(block + 28));
        Arm7Send(kIndBuf);
    }
    // A received block or record, as the ARM7 reports it on a port.
    void Receive(u32 port, u32 station, u32 data, u32 length, u32 size = 0, u32 event = 21, u32 result = 0) {
        Fill(kIndBuf, 64, 0);
        PlantDistinct(kIndBuf + kDiAddress, 6, 0x3A); // beside the station number
        Wr16(kIndBuf, kDrvIndPort), Wr16(kIndBuf + kDiEvent, event), Wr16(kIndBuf + kDiPort, port);
        Wr16(kIndBuf + 2, result);
        Wr(kIndBuf + 8, data), Wr(kIndBuf + 12, data), Wr16(kIndBuf + 16, length), Wr16(kIndBuf + 18, station);
        Wr16(kIndBuf + 26, size);
        Arm7Send(kIndBuf);
    }
    // Single-buffered with peer 9: the host's record and the peer's planted, block 0 sent and done.
    void StartWithPeer9() {
        Present(1u << 9);
        for (u32 i = 0; i < 2; i++) nds->ARM9Write8(kOwn + i, static_cast<u8>(0xA0 + i));
        ASSERT_EQ(StartRing(3, 1u << 9, 2, 0), 0u);
        ASSERT_EQ(Sends().size(), 1u);
        Complete(0, 0x40);
        nds->Load(kPeerData, std::vector<u8>{0xB0, 0xB1});
    }
    std::vector<u32> pending;
};

TEST_F(DrvRingTest, StartRefusals) {
    struct Case {
        const char* what;
        u32 state, port, stations, recordSize, result;
    } cases[] = {
        {"16 stations of 32 bytes", 9, 3, 0xFFFF, 32, 6},
        {"port 16", 9, 16, 2, 2, 6},
        {"no stations", 9, 3, 0, 2, 6},
        {"driver state 8", 8, 3, 2, 2, 3},
        {"driver state 11", 11, 3, 2, 2, 3},
    };
    for (const Case& c : cases) {
        SetState(c.state);
        Wr16(kArea + kMask, 0x5555);
        // Too long a block is found after the ring was set up: the area is
        // cleared whole, its fields stored, then the mask taken back.
        std::vector<u8> area(2080, 0);
        const auto put = [&](u32 at, u32 v) {
            area[at] = static_cast<u8>(v), area[at + 1] = static_cast<u8>(v >> 8);
        };
        put(2064, c.recordSize), put(2066, 16), put(kLength, 16 * c.recordSize), put(2070, c.port);
        EXPECT_EQ(StartRing(c.port, c.stations, c.recordSize, 0,
                            [&](fentest::MemoryWatch& watch) {
                                if (c.stations != 0xFFFF) return watch.ExpectUnchanged();
                                watch.ExpectChanges({{kArea, area}});
                            }),
                  c.result)
            << c.what;
    }
    EXPECT_EQ(Quiet(DrvCmdSequenceEnd_routine.address, {0}), 6u);
    Wr16(kArea + kMask, 0);
    EXPECT_EQ(Quiet(DrvCmdSequenceEnd_routine.address, {kArea}), 3u);
    // 508 bytes of records is the most a block holds: 4 stations of 127 bytes start, here in
    // driver state 10, the other state a start is let in.
    SetState(10);
    Present(0);
    EXPECT_EQ(StartRing(3, 0xF, 127, 0), 0u);
    EXPECT_EQ(Ring(kLength), 512u);
    EXPECT_EQ(Ring(kMask), 0xFu);
    // One byte more is refused after the set-up, the mask taken back.
    SetState(9);
    {
        std::vector<u8> area(2080, 0);
        const auto put = [&](u32 at, u32 v) {
            area[at] = static_cast<u8>(v), area[at + 1] = static_cast<u8>(v >> 8);
        };
        put(2064, 509), put(2066, 1), put(kLength, 509), put(2070, 3);
        EXPECT_EQ(StartRing(3, 1, 509, 0,
                            [&](fentest::MemoryWatch& watch) {
                                watch.ExpectChanges({{kArea, area}});
                            }),
                  6u);
    }
    // Port 15 is the last one let in.
    EXPECT_EQ(StartRing(15, 1, 2, 0), 0u);
    EXPECT_EQ(Ring(2070), 15u);
    EXPECT_EQ(Ring(kMask), 1u);
    // The host alone with a record past a byte, double-buffered: the ring's own fields after
    // the clear, each a halfword (the record size's high byte, the length's), in the order
    // they are set up; then each block's missing stations (over the cleared present count
    // beside it), and both sends find no peer.
    SetState(9);
    std::vector<fentest::BusStore> fields;
    EXPECT_EQ(StartRing(5, 1, 300, 1,
                        [&](fentest::MemoryWatch& watch) {
                            for (const fentest::BusStore& st : watch.Stores())
                                if (st.address >= kArea && st.address < kArea + 2080 && st.value != 0)
                                    fields.push_back({st.address - kArea, st.width, st.value});
                        }),
              0u);
    EXPECT_EQ(fields, (std::vector<fentest::BusStore>{{2064, 2, 300},
                                                      {2070, 2, 5},
                                                      {kMask, 2, 1},
                                                      {2072, 2, 1},
                                                      {2066, 2, 1},
                                                      {kLength, 2, 300},
                                                      {kLength, 2, 304},
                                                      {kState, 2, 1},
                                                      {0, 2, 1},
                                                      {512, 2, 1},
                                                      {1024, 2, 1},
                                                      {1536, 2, 1},
                                                      {kFill, 2, 1},
                                                      {2048, 2, kNoPeerSize},
                                                      {kNext, 2, 1},
                                                      {kFill, 2, 2},
                                                      {2050, 2, kNoPeerSize},
                                                      {kNext, 2, 2}}));
    EXPECT_EQ(Ring(2064), 300u);
    EXPECT_EQ(Ring(kLength), 304u);
    // Double-buffered with a peer present, the first block refused (the driver still holds it in
    // flight): the ring fails there and the second block is not sent.
    Present(1u << 1);
    Wr(kStatus + 124, BlockAddr(0));
    EXPECT_EQ(StartRing(3, 1u << 1, 2, 1), 1u);
    EXPECT_EQ(Ring(kState), 5u);
    EXPECT_EQ(Ring(kFill), 1u);
    EXPECT_TRUE(Sends().empty());
}

// A port indication whose area word is 0 (the port's argument cleared) reaches no ring: neither
// the null area's memory nor the ring's changes, whichever station's routine the port has.
TEST_F(DrvRingTest, PortIndicationsWithoutAnAreaAreDropped) {
    ASSERT_NO_FATAL_FAILURE(StartWithPeer9());
    Wr(kStaging + kDsPortArgs + 4 * 3, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Receive(3, 9, kPeerData, 2);
        Receive(3, 9, 0, 0, 0, kDrvEventPeerLeft);
        watch.ExpectChangesWithin({{0, 0x8000}, {kArea, kArea + 2080}}, {});
    }
    EXPECT_TRUE(Sends().empty());
    Wr16(kStaging + kDsLinkWord, 9);
    nds->Load(kOwn, std::vector<u8>{0xC0, 0xC1, 0xC2});
    ASSERT_EQ(StartRing(5, 1u << 0, 3, 0), 0u);
    Wr(kStaging + kDsPortArgs + 4 * 5, 0);
    nds->Load(kPeerData, std::vector<u8>{0, 2, 1, 2, 7, 7, 7});
    fentest::MemoryWatch watch = WatchMemory();
    Receive(5, 0, kPeerData, 10, 0x30);
    watch.ExpectChangesWithin({{0, 0x8000}, {kArea, kArea + 2080}}, {});
}

TEST_F(DrvRingTest, HostStartsWithNoPeerPresent) {
    SetState(9);
    Present(0);
    EXPECT_EQ(StartRing(3, 0xFFFF, 31, 0), 0u);
    EXPECT_EQ(Ring(kLength), 500u);
    EXPECT_EQ(Ring(kMask), 0xFFFFu);
    EXPECT_EQ(Ring(kState), 1u);
    EXPECT_EQ(Ring(kFill), 1u);
    // Command 15 finds no peer: the block counts as done with the pool's size.
    EXPECT_TRUE(Sends().empty());
    EXPECT_EQ(Ring(kNext), 1u);
    EXPECT_EQ(Ring(2048), kNoPeerSize);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Rd16(BlockAddr(i)), 1u) << i; // only the host's own record awaited
    EXPECT_EQ(Rd(kStaging + kDsPortCallbacks + 4 * 3), DrvSeqHostPortRoutine_routine.address);
    EXPECT_EQ(Rd(kStaging + kDsPortArgs + 4 * 3), kArea);
    // A step without any one of its three records is a bad argument.
    for (const std::vector<u32>& args : {std::vector<u32>{0, kOwn, kRecv}, {kArea, 0, kRecv}, {kArea, kOwn, 0}})
        EXPECT_EQ(Quiet(DrvCmdSequenceB_routine.address, {args[0], args[1], args[2]}), 6u);
    // The end stores the state without reading it: a high byte planted there shows a byte store.
    Wr16(kArea + kState, 0x7101);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DrvCmdSequenceEnd_routine.address, {kArea}), 0u);
        watch.ExpectChangesWithin({{kArea, kArea + 2080}},
                                  {fentest::At16(kArea + kMask, 0), fentest::At16(kArea + kState, 0)});
        ExpectRingStoreWidths(watch);
    }
    EXPECT_EQ(Rd(kStaging + kDsPortCallbacks + 4 * 3), 0u);
}

// Peer 15 makes the station mask 0x8001: the masks, bitmaps and present bits
// are halfwords, not bytes.
class DrvRingPeerTest : public DrvRingTest, public ::testing::WithParamInterface<u32> {};

TEST_P(DrvRingPeerTest, HostExchangeStepByStep) {
    const u32 peer = GetParam(), bit = 1u << peer, mask = bit | 1;
    const u8 lo = static_cast<u8>(mask), hi = static_cast<u8>(mask >> 8);
    Present(bit);
    for (u32 i = 0; i < 2; i++) nds->ARM9Write8(kOwn + i, static_cast<u8>(0xA0 + i));
    ASSERT_EQ(StartRing(3, bit, 2, 0), 0u);
    EXPECT_EQ(Sends(),
              (std::vector<std::vector<u32>>{{BlockAddr(0), 8, bit, 3, 1, DrvSeqSendDone_routine.address, kArea}}));
    // The completion's size halfword is unsigned: its top bit halves to bit 14.
    Complete(0, 0x8040);
    EXPECT_EQ(Ring(kNext), 1u);
    EXPECT_EQ(Ring(2048), 0x4020u);
    // The step hands block 0 over and puts the host's record into block 1.
    Fill(kRecv, 512, 0xEE);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Bytes(kRecv, 4), Bytes(BlockAddr(0), 4));
    EXPECT_EQ(Rd16(kRecv), mask);
    EXPECT_EQ(Ring(kRead), 1u);
    EXPECT_EQ(Ring(2074), 0x4020u);
    EXPECT_EQ(Rd16(BlockAddr(1)), bit); // the peer's record still awaited
    EXPECT_EQ(Rd16(BlockAddr(1) + 2), 1u);
    EXPECT_TRUE(Sends().empty());
    // The peer's record completes block 1, which goes at once; block 2 is prepared.
    nds->Load(kPeerData, std::vector<u8>{0xB0, 0xB1});
    Receive(3, peer, kPeerData, 2);
    EXPECT_EQ(Sends(),
              (std::vector<std::vector<u32>>{{BlockAddr(1), 8, bit, 3, 1, DrvSeqSendDone_routine.address, kArea}}));
    EXPECT_EQ(Bytes(BlockAddr(1), 8), (std::vector<u8>{lo, hi, lo, hi, 0xA0, 0xA1, 0xB0, 0xB1}));
    EXPECT_EQ(Ring(kFill), 2u);
    EXPECT_EQ(Rd16(BlockAddr(2)), mask);
    EXPECT_EQ(Step(), 5u); // block 1 is not done yet
    Complete(0, 0x0210);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Bytes(kRecv, 8), (std::vector<u8>{lo, hi, lo, hi, 0xA0, 0xA1, 0xB0, 0xB1}));
    EXPECT_EQ(Ring(2074), 0x108u);
    // The station data of the handed block.
    EXPECT_EQ(Quiet(DrvSeqStationData_routine.address, {kArea, kRecv, peer}), kRecv + 6);
    EXPECT_EQ(Quiet(DrvSeqStationData_routine.address, {kArea, kRecv, 0}), kRecv + 4);
    Wr16(kRecv + 2, 1);
    EXPECT_EQ(Quiet(DrvSeqStationData_routine.address, {kArea, kRecv, peer}), 0u);
    EXPECT_EQ(Quiet(DrvSeqStationData_routine.address, {kArea, 0, peer}), 0u);
    // The end after two hand-overs: the read index beside the mask is kept, and a second end
    // finds the ring not running.
    ASSERT_EQ(Ring(kRead), 2u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DrvCmdSequenceEnd_routine.address, {kArea}), 0u);
        watch.ExpectChangesWithin({{kArea, kArea + 2080}},
                                  {fentest::At16(kArea + kMask, 0), fentest::At16(kArea + kState, 0)});
        ExpectRingStoreWidths(watch);
    }
    EXPECT_EQ(Quiet(DrvCmdSequenceEnd_routine.address, {kArea}), 3u);
}

// Single-buffered, after a hand-over (the handed size beside the double-buffering flag): a peer
// leaving is no longer awaited in the fill block alone, the records already in it kept.
TEST_F(DrvRingTest, APeerLeavingASingleBufferedRingIsNoLongerAwaited) {
    Present(0x0600); // peers 9 and 10
    ASSERT_EQ(StartRing(3, 0x0600, 2, 0), 0u);
    ASSERT_EQ(Sends().size(), 1u);
    Complete(0, 0x40);
    ASSERT_EQ(Step(), 0u);
    ASSERT_EQ(Ring(2074), 0x20u);
    ASSERT_EQ(Rd16(BlockAddr(1)), 0x0600u);
    ASSERT_EQ(Rd16(BlockAddr(1) + 2), 1u) << "the host's record in";
    Spy(DrvSeqHostSendNext_routine.address, [](u32*) { fentest::RunReal(DrvSeqHostSendNext); });
    const size_t from = fentest::callLog.calls.size();
    fentest::MemoryWatch watch = WatchMemory();
    Receive(3, 10, 0, 0, 0, kDrvEventPeerLeft);
    watch.ExpectChangesWithin({{kArea, kArea + 2080}}, {fentest::At16(BlockAddr(1), 0x0200)});
    ExpectRingStoreWidths(watch);
    ExpectCallsTo(DrvSeqHostSendNext_routine, {{kArea, 0}}, from); // (area, flag): one fill block to try
    EXPECT_TRUE(Sends().empty()) << "peer 9's record still awaited";
}

INSTANTIATE_TEST_SUITE_P(Peers, DrvRingPeerTest, ::testing::Values(1u, 15u));

// Single-buffered, the peer's record in the fill block before the step: with only the host's own bit
// missing there, the block goes out after the merge with bit 0 of its mask cleared.
TEST_F(DrvRingTest, APeerRecordAheadOfTheStepSendsTheFillBlockWithoutTheHostBit) {
    ASSERT_NO_FATAL_FAILURE(StartWithPeer9());
    Spy(DrvSeqMergeStation_routine.address, [](u32*) { fentest::RunReal(DrvSeqMergeStation); });
    const size_t from = fentest::callLog.calls.size();
    Receive(3, 9, kPeerData, 2);
    ExpectCallsTo(DrvSeqMergeStation_routine, {{kArea, 9, kPeerData}}, from); // (area, station, record)
    ASSERT_EQ(Rd16(BlockAddr(1)), 1u) << "the host's own record alone awaited";
    ASSERT_TRUE(Sends().empty());
    EXPECT_EQ(Step(), 0u);
    ExpectCallsTo(DrvSeqMergeStation_routine, {{kArea, 9, kPeerData}, {kArea, 0, kOwn}}, from); // then the host's own
    EXPECT_EQ(Sends(),
              (std::vector<std::vector<u32>>{{BlockAddr(1), 8, 0x200, 3, 1, DrvSeqSendDone_routine.address, kArea}}));
    EXPECT_EQ(Rd16(BlockAddr(1)), 0x200u) << "the station mask less the host's bit";
    EXPECT_EQ(Bytes(BlockAddr(1) + 4, 4), (std::vector<u8>{0xA0, 0xA1, 0xB0, 0xB1}));
    EXPECT_EQ(Ring(kFill), 2u);
    EXPECT_EQ(Rd16(BlockAddr(2)), 0x201u);
}

// The same with the peer gone by the step: no station left to hear the block, so the host's bit stays
// in its mask.
TEST_F(DrvRingTest, APeerRecordAheadOfAStepWithNoPeerLeftKeepsTheHostBit) {
    ASSERT_NO_FATAL_FAILURE(StartWithPeer9());
    Receive(3, 9, kPeerData, 2);
    ASSERT_EQ(Rd16(BlockAddr(1)), 1u) << "the host's own record alone awaited";
    Present(0);
    Spy(DrvSeqHostSendNext_routine.address, [](u32*) { fentest::RunReal(DrvSeqHostSendNext); });
    const size_t from = fentest::callLog.calls.size();
    const u32 result = Step();
    ExpectCallsTo(DrvSeqHostSendNext_routine, {{kArea, 0}, {kArea, 0}}, from);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Rd16(BlockAddr(1)), 0x201u) << "the station mask, the host's bit kept";
    EXPECT_EQ(Ring(kFill), 2u);
    EXPECT_EQ(Rd16(BlockAddr(2)), 1u);
    // The send finds no peer: the block counts as gone with the no-peer size, and the ring runs on.
    EXPECT_TRUE(Sends().empty());
    EXPECT_EQ(Ring(2048 + 2), kNoPeerSize);
    EXPECT_EQ(Ring(kNext), 2u);
    EXPECT_EQ(Ring(kState), 1u);
}

TEST_F(DrvRingTest, HostDoubleBufferingHasTwoBlocksInFlight) {
    Present(0x0600); // peers 9 and 10
    ASSERT_EQ(StartRing(4, 0x0600, 4, 1), 0u);
    const std::vector<std::vector<u32>> sends = Sends();
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0][0], BlockAddr(0));
    EXPECT_EQ(sends[1][0], BlockAddr(1));
    EXPECT_EQ(Ring(kFill), 2u);
    // A peer leaving drops its bit from the block being filled and the next.
    Receive(4, 10, 0, 0, 0, kDrvEventPeerLeft);
    EXPECT_EQ(Rd16(BlockAddr(2)), 0x0201u);
    EXPECT_EQ(Rd16(BlockAddr(3)), 0x0201u);

    // Block 0 done, block 1 to be sent again, but the resend is refused (the
    // driver still holds that buffer in flight): the ring fails there, block
    // 0 not handed over, nothing sent or merged.
    Complete(0, 0x40);
    Complete(10, 0);
    ASSERT_EQ(Ring(kState), 4u);
    ASSERT_NE(Ring(kRead), Ring(kNext));
    Wr(kStatus + 124, BlockAddr(1)); // the status's in-flight buffer
    Fill(kRecv, 512, 0xEE);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        watch.ExpectChanges({fentest::At16(kArea + kState, 5)});
        ExpectRingStoreWidths(watch);
    }
    EXPECT_TRUE(Sends().empty());
}

// Double-buffered, a peer leaving completes both blocks being filled: each goes out in turn.
TEST_F(DrvRingTest, APeerLeavingADoubleBufferedRingSendsBothBlocksItCompletes) {
    Present(0x0600); // peers 9 and 10
    ASSERT_EQ(StartRing(4, 0x0600, 4, 1), 0u);
    ASSERT_EQ(Sends().size(), 2u);
    ASSERT_EQ(Ring(kFill), 2u);
    // Both fill blocks wait for peer 10 alone, which leaves; the host's and peer 9's records are in.
    Wr16(BlockAddr(2), 0x0400), Wr16(BlockAddr(3), 0x0400);
    Wr16(BlockAddr(2) + 2, 0x0201), Wr16(BlockAddr(3) + 2, 0x0201);
    Wr16(kArea + 2074, 0x0030); // a block handed over before, beside the double-buffering flag
    Present(0x0200);
    Receive(4, 10, 0, 0, 0, kDrvEventPeerLeft);
    const u32 done = DrvSeqSendDone_routine.address;
    EXPECT_EQ(Sends(), (std::vector<std::vector<u32>>{{BlockAddr(2), 16, 0x200, 4, 1, done, kArea},
                                                      {BlockAddr(3), 16, 0x200, 4, 1, done, kArea}}));
    EXPECT_EQ(Ring(kFill), 0u);
    EXPECT_EQ(Rd16(BlockAddr(2) + 2), 0x0201u);
    EXPECT_EQ(Rd16(BlockAddr(3) + 2), 0x0201u);
}

TEST_F(DrvRingTest, PeerReceivesAndSendsItsRecord) {
    Wr16(kStaging + kDsLinkWord, 9);
    nds->Load(kOwn, std::vector<u8>{0xC0, 0xC1, 0xC2});
    // The fields go in after the area's clear, over zeros: only their stores show their width.
    ASSERT_EQ(StartRing(5, 1u << 0, 3, 0,
                        [&](fentest::MemoryWatch& watch) {
                            std::vector<fentest::BusStore> fields;
                            for (const fentest::BusStore& st : watch.Stores())
                                if (st.address >= kArea + 2048 && st.address < kArea + 2080 &&
                                    !(st.width == 4 && st.value == 0)) // the clear's words
                                    fields.push_back(st);
                            EXPECT_EQ(fields, (std::vector<fentest::BusStore>{{kArea + 2064, 2, 3},
                                                                              {kArea + 2070, 2, 5},
                                                                              {kArea + kMask, 2, 0x201},
                                                                              {kArea + 2072, 2, 0},
                                                                              {kArea + 2066, 2, 2},
                                                                              {kArea + kLength, 2, 6},
                                                                              {kArea + kLength, 2, 10},
                                                                              {kArea + kState, 2, 1},
                                                                              {kArea + kNext, 2, 3}}));
                        }),
              0u);
    EXPECT_EQ(Ring(kMask), 0x201u);
    EXPECT_EQ(Ring(kNext), 3u);
    EXPECT_TRUE(Sends().empty());
    EXPECT_EQ(Rd(kStaging + kDsPortCallbacks + 4 * 5), DrvSeqPeerPortRoutine_routine.address);
    Present(1u << 0);
    {
        // The read index meets the fill index: no block is marked for the next step either.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 5u) << "nothing received";
        watch.ExpectChangesWithin({{kArea, kArea + 2080}}, {});
        ExpectRingStoreWidths(watch);
    }
    EXPECT_TRUE(Sends().empty());
    // A block that does not name this station is dropped; one that does is kept.
    nds->Load(kPeerData, std::vector<u8>{0xFF, 0xFD, 1, 0, 9, 9, 9}); // all but station 9
    Receive(5, 0, kPeerData, 10, 0x30);
    EXPECT_EQ(Ring(kFill), 0u);
    nds->Load(kPeerData, std::vector<u8>{0, 2, 1, 2, 7, 7, 7});
    Receive(5, 0, kPeerData, 10, 0x30, 0x0100 | 21); // the event a halfword: no block
    EXPECT_EQ(Ring(kFill), 0u);
    Receive(5, 0, kPeerData, 10, 0x9030); // an unsigned size halfword
    EXPECT_EQ(Ring(kFill), 1u);
    EXPECT_EQ(Ring(2048), 0x4818u);
    // Bit 0 clear: handed over one step later; the record goes every step.
    EXPECT_EQ(Step(), 5u);
    std::vector<std::vector<u32>> sends = Sends();
    ASSERT_EQ(sends.size(), 0u);
    EXPECT_EQ(Rd16(BlockAddr(0)) & 1, 1u);
    // The whole block is handed over, and nothing past it.
    const std::vector<u8> handed = Bytes(BlockAddr(0), 512), past = Bytes(kRecv + 512, 16);
    // The driver keeps only the low halves of its stack words: the call shows them whole (the port
    // beside the ring's length of 10).
    Through(DrvCmdSendData_routine.address, &DrvCmdSendData);
    const size_t from = fentest::callLog.calls.size();
    EXPECT_EQ(Step(), 0u);
    ExpectCallsTo(DrvCmdSendData_routine,
                  {{DrvSeqSendDone_routine.address, kArea, BlockAddr(3) + 32, 3, 0x201, 5, 1}}, from);
    EXPECT_EQ(Bytes(kRecv, 7), (std::vector<u8>{1, 2, 1, 2, 7, 7, 7}));
    EXPECT_EQ(Bytes(kRecv, 512), handed);
    EXPECT_EQ(Bytes(kRecv + 512, 16), past);
    sends = Sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0], (std::vector<u32>{BlockAddr(3) + 32, 3, 0x201, 5, 1, DrvSeqSendDone_routine.address, kArea}));
    EXPECT_EQ(Bytes(BlockAddr(3) + 32, 3), (std::vector<u8>{0xC0, 0xC1, 0xC2}));
    EXPECT_EQ(Ring(kNext), 0u);
    // The driver asks for the send again: the next step repeats it from the same block.
    // The completion stores the state unread, so its planted high byte shows a byte store.
    Wr16(kArea + kState, 0x6301);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Complete(10, 0);
        watch.ExpectChangesWithin({{kArea, kArea + 2080}},
                                  {fentest::At16(kArea + kNext, 3), fentest::At16(kArea + kState, 4)});
        ExpectRingStoreWidths(watch);
    }
    EXPECT_EQ(Step(), 5u);
    sends = Sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0][0], BlockAddr(3) + 32);
    EXPECT_EQ(Ring(kState), 1u);
    // Another error fails the ring, one in the result's high byte too.
    Wr16(kArea + kState, 0x6301);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Complete(0x0100, 0);
        watch.ExpectChangesWithin({{kArea, kArea + 2080}}, {fentest::At16(kArea + kState, 5)});
        ExpectRingStoreWidths(watch);
    }
    EXPECT_EQ(Step(), 1u);

    // A block of another length than the ring's: copied at its own length
    // up to a whole block, the block's bytes past it kept; 3 bytes or fewer
    // are no block.
    const struct {
        u32 length, copied;
    } cases[] = {{8, 8}, {4, 4}, {3, 0}, {510, 510}, {512, 512}, {513, 512}, {600, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const u32 fill = Ring(kFill);
        PlantDistinct(BlockAddr(fill), 512, 0x61);
        PlantDistinct(kPeerData, 1024, static_cast<u8>(c.length));
        Wr16(kPeerData, 0x0200); // names this station
        const std::vector<u8> block = Bytes(kPeerData, c.copied);
        fentest::MemoryWatch watch = WatchMemory();
        Receive(5, 0, kPeerData, c.length, 0x30);
        if (c.copied == 0) {
            watch.ExpectChangesWithin({{kArea, kArea + 2080}}, {});
            ExpectRingStoreWidths(watch);
        } else {
            watch.ExpectChangesWithin({{kArea, kArea + 2080}}, {{BlockAddr(fill), block},
                                                                fentest::At16(kArea + 2048 + 2 * fill, 0x18),
                                                                fentest::At16(kArea + kFill, (fill + 1) & 3)});
        }
    }
}

TEST_F(DrvRingTest, CompletionsForOtherPortsOrAreasAreIgnored) {
    Present(1u << 1);
    ASSERT_EQ(StartRing(3, 1u << 1, 2, 0), 0u);
    Sends();
    const u32 block = pending.front();
    Wr(block + 28, kArea + 4); // another area
    Complete(0, 0x40);
    EXPECT_EQ(Ring(kNext), 0u);
    // The port no longer has a ring routine: another routine still holding the area, then none at all.
    const struct { u32 routine, argument; } others[] = {{DrvSeqStationSlot_routine.address, kArea}, {0, 0}};
    for (const auto& o : others) {
        SCOPED_TRACE(o.routine);
        Run(DrvSetPortCallback_routine.address, {3, o.routine, o.argument});
        Fill(kIndBuf, 64, 0);
        Wr16(kIndBuf, kDrvIndCallback), Wr16(kIndBuf + 10, 3), Wr(kIndBuf + 28, DrvSeqSendDone_routine.address);
        Wr(kIndBuf + 32, kArea), Wr16(kIndBuf + 2, 4);
        Arm7Send(kIndBuf);
        EXPECT_EQ(Ring(kState), 1u);
        EXPECT_EQ(Ring(kNext), 0u);
    }
}

TEST_F(DrvRingTest, StationSlots) {
    struct Case {
        u32 size, mask, station, slot;
    } cases[] = {
        {6, 0xFFFF, 0, 0},  {6, 0xFFFF, 5, 30},
        {6, 0x8001, 15, 6}, {6, 0x00F0, 4, 0},
        {6, 0x00F0, 7, 18}, {0x8002, 0x00F0, 7, 3 * 0x8002}}; // a record size with its top bit set is unsigned
    for (const Case& c : cases) {
        Wr16(kArea + 2064, c.size);
        EXPECT_EQ(Quiet(DrvSeqStationSlot_routine.address, {kArea, c.mask, 0x02150000, c.station}),
                  0x02150000 + c.slot)
            << c.mask << "/" << c.station;
    }
}

TEST_F(DrvRingTest, StartForEveryStationDoubleBuffered) {
    Present(0);
    PlantDistinct(kArea, 2080, 0x3C);
    // Area, port 6, all 16 stations of 2-byte records, double buffering:
    // two blocks go at once and, with no peer, count as done.
    std::vector<u8> area(2080, 0);
    const auto put = [&](u32 at, u32 v) { area[at] = static_cast<u8>(v), area[at + 1] = static_cast<u8>(v >> 8); };
    for (u32 i = 0; i < 4; i++) put(512 * i, 1);
    put(2048, kNoPeerSize), put(2050, kNoPeerSize), put(kFill, 2), put(kNext, 2), put(kMask, 0xFFFF);
    put(2064, 2), put(2066, 16), put(kLength, 36), put(2070, 6), put(2072, 1), put(kState, 1);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(DrvCmdSequenceAStart_routine.address, {kArea, 6}), 0u);
    watch.ExpectChangesWithin({{kArea, kArea + 2080}}, {{kArea, area}});
    EXPECT_TRUE(Sends().empty());
    EXPECT_EQ(Rd(kStaging + kDsPortCallbacks + 4 * 6), DrvSeqHostPortRoutine_routine.address);
    EXPECT_EQ(Rd(kStaging + kDsPortArgs + 4 * 6), kArea);
    // Its refusal comes back as the start's own.
    SetState(8);
    EXPECT_EQ(Quiet(DrvCmdSequenceAStart_routine.address, {kArea, 6}), 3u);
}

TEST_F(DrvRingTest, StepOnARingNeitherRunningNorResendingIsRefused) {
    Present(0);
    ASSERT_EQ(StartRing(3, 1u << 1, 2, 0), 0u);
    for (u32 state : {0u, 2u, 3u, 6u}) {
        Wr16(kArea + kState, state);
        EXPECT_EQ(Quiet(DrvCmdSequenceB_routine.address, {kArea, kOwn, kRecv}), 3u) << state;
    }
    // A running ring on a driver in neither session state: refused before the ring or the
    // arguments are looked at.
    Wr16(kArea + kState, 1);
    SetState(8);
    EXPECT_EQ(Quiet(DrvCmdSequenceB_routine.address, {kArea, kOwn, kRecv}), 3u);
    EXPECT_EQ(Quiet(DrvCmdSequenceB_routine.address, {kArea, 0, kRecv}), 3u);
    EXPECT_TRUE(Sends().empty());
}

TEST_F(DrvRingTest, HostPortEvents) {
    Present(0);
    ASSERT_EQ(StartRing(3, 1u << 1, 2, 0), 0u); // block 0 gone, found no peer
    ASSERT_EQ(Ring(kFill), 1u);
    // A peer joins while block 1 lacks no record: it goes to the peers now
    // present and block 2 is prepared for the host and peer 1.
    Present(1u << 1);
    Wr16(BlockAddr(1), 0);
    PlantDistinct(BlockAddr(2), 512, 0x47);
    // An event halfword whose low byte alone is the join's is no join.
    {
        fentest::MemoryWatch watch = WatchMemory();
        Receive(3, 1, 0, 0, 0, 0x0100 | kDrvEventPeerJoined);
        watch.ExpectChangesWithin({{kArea, kArea + 2080}}, {});
        ExpectRingStoreWidths(watch);
        EXPECT_TRUE(Sends().empty());
    }
    std::vector<u8> next(512, 0);
    next[0] = 3;
    {
        fentest::MemoryWatch watch = WatchMemory();
        Receive(3, 1, 0, 0, 0, kDrvEventPeerJoined);
        watch.ExpectChangesWithin(
            {{kArea, kArea + 2080}},
            {fentest::At16(BlockAddr(1), 3), {BlockAddr(2), next}, fentest::At16(kArea + kFill, 2)});
        ExpectRingStoreWidths(watch);
    }
    EXPECT_EQ(Sends(),
              (std::vector<std::vector<u32>>{{BlockAddr(1), 8, 2, 3, 1, DrvSeqSendDone_routine.address, kArea}}));
    // An indication with an error fails the ring, whatever its event; the result is a halfword.
    for (const auto& [event, result] : {std::pair<u32, u32>{21, 4}, {kDrvEventPeerJoined, 0x0100}}) {
        Wr16(kArea + kState, 0x5A01); // stored unread: the high byte shows a byte store
        fentest::MemoryWatch watch = WatchMemory();
        Receive(3, 1, kPeerData, 2, 0, event, result);
        watch.ExpectChangesWithin({{kArea, kArea + 2080}}, {fentest::At16(kArea + kState, 5)});
        ExpectRingStoreWidths(watch);
        EXPECT_TRUE(Sends().empty());
    }
}

TEST_F(DrvRingTest, PeerFailures) {
    Wr16(kStaging + kDsLinkWord, 1);
    nds->Load(kOwn, std::vector<u8>{0xC0, 0xC1, 0xC2, 0xC3});
    ASSERT_EQ(StartRing(5, 1u << 0, 4, 0), 0u);
    Present(1u << 0);
    // A resend of the own record refused (the driver holds block 3 in
    // flight): the record is in place, the next send moves on, the ring fails.
    Wr16(kArea + kState, 4);
    Wr(kStatus + 124, BlockAddr(3) + 32);
    PlantDistinct(BlockAddr(3) + 32, 4, 0x52);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        watch.ExpectChangesWithin({{kArea, kArea + 2080}},
                                  {fentest::At32(BlockAddr(3) + 32, 0xC3C2C1C0), fentest::At16(kArea + kNext, 0),
                                   fentest::At16(kArea + kState, 5)});
        ExpectRingStoreWidths(watch);
    }
    EXPECT_TRUE(Sends().empty());
    // A block indication with an error fails the ring and copies nothing.
    Wr16(kArea + kState, 0x5A01); // stored unread: the high byte shows a byte store
    nds->Load(kPeerData, std::vector<u8>{2, 0, 3, 0, 7, 7, 7, 7});
    fentest::MemoryWatch watch = WatchMemory();
    Receive(5, 0, kPeerData, 12, 0x30, 21, 0x0100); // an error in the result's high byte
    watch.ExpectChangesWithin({{kArea, kArea + 2080}}, {fentest::At16(kArea + kState, 5)});
    ExpectRingStoreWidths(watch);
}

TEST_F(DrvRingTest, MergeStation) {
    constexpr u32 kRecord = 0x02141800;
    struct Case {
        const char* what;
        u32 mask, station, doubled, missing0, missing1, record, size;
        int block; // the block merged into, -1 none
        u32 slot;  // the station's slot within that block
    } cases[] = {
        {"station outside the mask", 0x0016, 3, 1, 0xFFFF, 0xFFFF, kRecord, 4, -1, 0},
        {"fill block has it", 0x0016, 2, 0, 0x0006, 0x0006, kRecord, 4, 0, 8},
        {"fill block lacks it, single", 0x0016, 2, 0, 0x0012, 0x0016, kRecord, 4, -1, 0},
        {"fill block lacks it, double", 0x0016, 2, 1, 0x0012, 0x0016, kRecord, 4, 1, 8},
        {"neither block has it", 0x0016, 2, 1, 0x0012, 0x0012, kRecord, 4, -1, 0},
        {"no record: the slot cleared", 0x0016, 4, 0, 0x0016, 0x0016, 0, 4, 0, 12},
        // The mask's and the missing stations' high byte, and a record past a byte.
        {"station 9, fill block has it", 0x0216, 9, 0, 0x0206, 0x0206, kRecord, 4, 0, 16},
        {"station 9, next block has it", 0x0216, 9, 1, 0x0006, 0x0206, kRecord, 4, 1, 16},
        {"260-byte record", 0x0016, 1, 0, 0x0006, 0x0006, kRecord, 260, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Blocks 2 and 3 of the ring; fill index 2.
        PlantDistinct(kArea, 2080, 0x29);
        Wr16(kArea + kFill, 2), Wr16(kArea + kMask, c.mask), Wr16(kArea + 2064, c.size),
            Wr16(kArea + 2072, c.doubled);
        Wr16(BlockAddr(2), c.missing0), Wr16(BlockAddr(3), c.missing1);
        Wr16(BlockAddr(2) + 2, 0x0100), Wr16(BlockAddr(3) + 2, 0x0100);
        PlantDistinct(kRecord, c.size, 0xD1);
        std::vector<fentest::ChangedBytes> rows;
        if (c.block >= 0) {
            const u32 b = BlockAddr(2 + c.block), bit = 1u << c.station;
            rows.push_back({b + c.slot, c.record != 0 ? Bytes(kRecord, c.size) : std::vector<u8>(c.size, 0)});
            rows.push_back(fentest::At16(b, Rd16(b) & ~bit));
            rows.push_back(fentest::At16(b + 2, 0x0100 | bit));
        }
        fentest::MemoryWatch watch = WatchMemory();
        Run(DrvSeqMergeStation_routine.address, {kArea, c.station, c.record});
        watch.ExpectChanges(rows);
        ExpectRingStoreWidths(watch);
    }
}

} // namespace
} // namespace drv_ring_test
