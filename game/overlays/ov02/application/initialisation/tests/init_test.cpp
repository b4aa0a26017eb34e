// Pieces of the set-up and teardown over the real heap, rings, queues, lists
// and sprite runs, the real input poll (over planted key words and the
// record the set-up allocates) and display clear; the VRAM bank and fill
// routines and the touch-panel client are doubles per their contracts (they
// talk to VRAM and the ARM7, which the test console lacks).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace init_test {
namespace {
using namespace ov02test;

class Ov2InitTest : public Ov2Test {
protected:
    static constexpr u32 kSavedBanks = 0x02101000, kHolder = 0x02101040;
    static constexpr u32 kSpritePoolsGlobal = 0x02101080, kRangePoolsGlobal = 0x02101084, kSoundGlobal = 0x02101088,
                         kSpriteEntriesGlobal = 0x0210108C;
    static constexpr u32 kEntryBlockGlobal = 0x02101090, kEntryBlock = 0x02104000;

    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        Plant32(0x0234F6C0, kSavedBanks);
        Plant32(kInputHolderPool, kHolder);
        Plant32(kSpritePoolsPool, kSpritePoolsGlobal), Plant32(kRangePoolsPool, kRangePoolsGlobal);
        Plant32(kSoundBlockPool, kSoundGlobal), Plant32(kSpriteEntriesPool, kSpriteEntriesGlobal);
    }
    u32 GlobalOf(u32 pool) { return Peek32(Peek32(pool)); }
    // The input poll, recorded as it runs: the key words (no key held), the
    // readers' words naming the input holder, the touch panel not calibrated.
    static constexpr u32 kKeys = 0x02101100, kCounters = 0x02101110, kTpState = 0x02101140;
    void UseInputPoll() {
        Plant32(0x0234EA0C, kKeys), Plant32(0x0234EA10, kKeys), Plant32(0x0234EA18, 0x2FFF), Plant32(kKeys, 0);
        Plant32(0x0234EA14, kHolder), Plant32(0x0234EBB8, kHolder), Plant32(0x0234EA1C, kCounters);
        Fill(kCounters, 16, 0);
        Plant32(0x020811E4, kTpState), Fill(kTpState, 64, 0);
        MarkPassThrough(Ov2InputPoll_routine.address);
        Ov2Double(Ov2InputPoll_routine.address, [](u32*) { Ov2InputPoll(); });
    }
    // The list records and the sentinels' links run as translated: the head and tail forwarders
    // continue in the masked link through their words, the entry addresses come from the entry
    // block behind its word.
    void UseListRecords() {
        UseListRoutines();
        Plant32(0x0234F18C, Ov2IrqMaskedA_routine.address), Plant32(0x0234F17C, Ov2IrqMaskedA_routine.address);
        Plant32(0x0234F320, kEntryBlockGlobal), Plant32(kEntryBlockGlobal, kEntryBlock);
    }
    // A list record with the sentinels `head` and `tail` linked in between its two nodes.
    static std::vector<ChangedBytes> LinkedSentinels(u32 record, u32 head, u32 tail) {
        return {At32(record + kLinkPrev, 0),        At32(record + kLinkNext, head),
                At32(record + 8 + kLinkPrev, tail), At32(record + 8 + kLinkNext, 0),
                At32(head + kLinkPrev, record),     At32(head + kLinkNext, tail),
                At32(tail + kLinkPrev, head),       At32(tail + kLinkNext, record + 8)};
    }
};

TEST_F(Ov2InitTest, BankReleaseKeepsEverySlotAndGivesTheArm7ItsBanks) {
    const u32 release[] = {SysVramDisableBg_routine.address,           SysVramDisableObj_routine.address,
                           SysVramDisableBgExtPal_routine.address,     SysVramDisableObjExtPal_routine.address,
                           SysVramDisableTex_routine.address,          SysVramDisableTexPal_routine.address,
                           SysVramDisableClearImage_routine.address,   SysVramDisableSubBg_routine.address,
                           SysVramDisableSubObj_routine.address,       SysVramDisableSubBgExtPal_routine.address,
                           SysVramDisableSubObjExtPal_routine.address, SysVramDisableArm7_routine.address,
                           SysVramDisableLcdc_routine.address};
    // Each answer a whole word, distinct in both halves.
    const auto answer = [](u32 k) { return (k + 1) << 16 | (0x100 + k); };
    for (u32 k = 0; k < 13; k++) Returns(release[k], answer(k));
    Spy(SysVramSetArm7_routine.address);
    // The display clear (real) maps its banks to the LCD controller and fills both engines' memory.
    Plant32(0x0234F840, 0x1F), Plant32(0x0234F844, 0x06894000), Plant32(0x0234F848, 0x07000400),
        Plant32(0x0234F84C, 0x05000400);
    Spy(SysVramAddLcdc_routine.address);
    Spy(SysCpuFillFast32_routine.address);
    MemoryWatch watch = WatchMemory();
    Call(Ov2VramBanksRelease_routine, {});
    std::vector<ChangedBytes> slots;
    for (u32 k = 0; k < 13; k++) slots.push_back(At32(kSavedBanks + 4 * k, answer(k)));
    watch.ExpectChanges(slots);
    std::vector<fentest::CallRow> calls;
    for (u32 a : release) calls.push_back({a, {}});
    // Slot 11's banks go back to the ARM7; then the display clear.
    calls.push_back({SysVramSetArm7_routine.address, {answer(11)}});
    for (const fentest::CallRow& c : DisplayClearCalls()) calls.push_back(c);
    ExpectCallList(calls);
}

TEST_F(Ov2InitTest, HeapIsBuiltOverTheClearedWorkAreaAndHandedOnAtTheEnd) {
    constexpr u32 kArea = 0x02250000;
    Plant32(kHeapHandle, 0);
    Plant32(kRootReady, 0);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2HeapSetUp_routine, {kArea}).r0, kArea);
    // The whole 256 KiB cleared and not a byte past it; the heap's header and
    // its one free block over it, the tree's root list naming it.
    watch.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(kArea, 0x40000),
                                                  {kArea, Bytes(kArea, kHeapHeaderBytes)},
                                                  At32(kHeapHandle, kArea),
                                                  {kRootList, Bytes(kRootList, 12)},
                                                  At32(kRootReady, 1)} +
                        HeapBookkeeping(kArea));
    EXPECT_EQ(Blocks(kArea + kHeapFreeList), (std::vector<HeapBlock>{{kArea + kHeapHeaderBytes, 0x40000 - 72, 0}}));
    EXPECT_EQ(Peek32(kArea + kHeapDataEnd), kArea + 0x40000);
    constexpr u32 kTarget = 0x0234A000;
    Plant32(0x02329D94, kTarget);
    Ov2Double(kTarget);
    MemoryWatch forward = WatchMemory();
    Call(Ov2HeapForward_routine, {});
    forward.ExpectChanges({At32(kHeapHandle, 0)});
    ExpectCallList({{kTarget, {kArea}}});
}

TEST_F(Ov2InitTest, TouchSamplingStartsIntoTheInputRecord) {
    Fake(TpCalibrationLoad_routine.address, [](u32*) { return 1u; });
    Spy(TpCalibrationSet_routine.address);
    Spy(TpAutoSamplingStart_routine.address);
    Spy(TpWaitBusy_routine.address);
    Returns(TpStatusGet_routine.address, 0);
    UseInputPoll();
    MemoryWatch watch = WatchMemory();
    Call(Ov2TouchSetUp_routine, {});
    const u32 record = Peek32(kHolder + kHolderRecord);
    ASSERT_EQ(Blocks(kArena + kHeapUsedList).size(), 1u);
    EXPECT_EQ(Blocks(kArena + kHeapUsedList)[0], (HeapBlock{record - 16, 60, 0}));
    // The record zeroed (no key held, no touch: the poll leaves it so) and named by the holder; the
    // poll's touch counter (holder +1) cleared, its look through the sample ring ending at 6 mod 5.
    watch.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(record, kInputRecordBytes),
                                                  At32(kHolder + kHolderRecord, record), At8(kHolder + 1, 0)} +
                        HeapBookkeeping() + Division(6, 5));
    // The calibration record lives on the stack: loaded into and applied from the same place.
    const u32 calibration = CallsTo(TpCalibrationLoad_routine.address)[0].r0;
    EXPECT_EQ(calibration, CallsTo(TpCalibrationLoad_routine.address)[0].sp);
    ExpectCallList({{TpCalibrationLoad_routine.address, {calibration}},
                    {TpCalibrationSet_routine.address, {calibration}},
                    {TpAutoSamplingStart_routine.address, {0, 4, record, 5}},
                    {TpWaitBusy_routine.address, {2}},
                    {TpStatusGet_routine.address, {2}},
                    {Ov2InputPoll_routine.address, {}}});
}

TEST_F(Ov2InitTest, TouchSetUpStopsTheSystemOnABadCalibrationOrStatus) {
    Spy(TpCalibrationSet_routine.address);
    Spy(TpAutoSamplingStart_routine.address);
    Spy(TpWaitBusy_routine.address);
    UseInputPoll();
    // No calibration stops before it is applied; a bad status (one with its upper bits set too)
    // after the sampling started, before the first poll.
    const struct { u32 calibration, status; } cases[] = {{0, 0}, {1, 2}, {1, 0x10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Returns(TpCalibrationLoad_routine.address, c.calibration);
        Returns(TpStatusGet_routine.address, c.status);
        ForgetCalls();
        EXPECT_FALSE(Finishes(Ov2TouchSetUp_routine.address, {}));
        const auto loads = CallsTo(TpCalibrationLoad_routine.address);
        ASSERT_EQ(loads.size(), 1u);
        const u32 calibration = loads[0].r0, record = Peek32(kHolder + kHolderRecord);
        EXPECT_EQ(calibration, loads[0].sp) << "the calibration record on the stack";
        std::vector<fentest::CallRow> calls{{TpCalibrationLoad_routine.address, {calibration}}};
        if (c.calibration != 0)
            calls.insert(calls.end(), {{TpCalibrationSet_routine.address, {calibration}},
                                       {TpAutoSamplingStart_routine.address, {0, 4, record, 5}},
                                       {TpWaitBusy_routine.address, {2}},
                                       {TpStatusGet_routine.address, {2}}});
        ExpectCallList(calls);
    }
}

TEST_F(Ov2InitTest, TouchShutdownAsksAgainWhileTheStatusIsBad) {
    const u32 record = Call(Ov2AllocZero_routine, {58, 4}).r0;
    Plant32(kHolder + kHolderRecord, record);
    Spy(TpAutoSamplingStop_routine.address);
    Spy(TpWaitBusy_routine.address);
    Script<TpStatusGet_routine.address>({4, 4, 0});
    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch watch = WatchMemory();
    Call(Ov2TouchShutdown_routine, {});
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kHolder + kHolderRecord, 0)} +
                        HeapBookkeeping(kArena, headers));
    EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
    std::vector<fentest::CallRow> calls;
    for (u32 k = 0; k < 3; k++)
        for (const fentest::CallRow& c : std::vector<fentest::CallRow>{{TpAutoSamplingStop_routine.address, {}},
                                                                       {TpWaitBusy_routine.address, {4}},
                                                                       {TpStatusGet_routine.address, {4}}})
            calls.push_back(c);
    ExpectCallList(calls);
}

TEST_F(Ov2InitTest, SpritePoolsAreBuiltForTheirRunsAndFreedAgain) {
    UseListRecords();
    MemoryWatch watch = WatchMemory();
    Call(Ov2SpritePoolsCreate_routine, {});
    const u32 pools = Peek32(kSpritePoolsGlobal);
    ExpectAllocation(pools, 1104, 4);
    std::vector<ChangedBytes> want{ZerosAt(pools, 1104), At32(kSpritePoolsGlobal, pools)};
    for (u32 i = 0; i < 2; i++) {
        const u32 P = pools + 552 * i, ring = Peek32(P + kPoolRing), record = Peek32(P + kPoolRecord);
        ExpectAllocation(ring, 4 * 32 + 12, 4);
        ExpectAllocation(record, 16, 4);
        // The head sentinel at entry 64 of screen i, the tail at the end of entry 127.
        want = want + FilledRing(ring, 32, P, 16) + LinkedSentinels(record, P + kPoolHead, P + kPoolTail) +
               std::vector<ChangedBytes>{At32(P + kPoolRing, ring), At32(P + kPoolRecord, record),
                                         At32(P + kPoolHead + kGroupEntries, kEntryBlock + 1024 * i + 8 * 64),
                                         At32(P + kPoolTail + kGroupEntries, kEntryBlock + 1024 * i + 1024)};
    }
    watch.ExpectChanges(want + HeapBookkeeping());
    ASSERT_EQ(Blocks(kArena + kHeapUsedList).size(), 5u) << "the pools, two rings, two list records";
    Plant32(kPoolTablePool, kSpritePoolsGlobal); // Ov2BlockAlloc's word names the same global
    for (u32 i = 0; i < 2; i++) {
        const u32 g = Call(Ov2BlockAlloc_routine, {i, 8, 0}).r0;
        EXPECT_EQ(Peek32(g + kGroupEntries), kEntryBlock + 1024 * i + 8 * 120) << "a run at the top";
    }
    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch free = WatchMemory();
    Call(Ov2SpritePoolsFree_routine, {});
    EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
    free.ExpectChanges(std::vector<ChangedBytes>{At32(kSpritePoolsGlobal, 0)} + HeapBookkeeping(kArena, headers));
}

TEST_F(Ov2InitTest, RangePoolsHaveTheirSentinelKeys) {
    UseListRecords();
    MemoryWatch watch = WatchMemory();
    Call(Ov2RangePoolsCreate_routine, {});
    const u32 pools = Peek32(kRangePoolsGlobal);
    ExpectAllocation(pools, 832, 4);
    std::vector<ChangedBytes> want{ZerosAt(pools, 832), At32(kRangePoolsGlobal, pools)};
    for (u32 i = 0; i < 2; i++) {
        const u32 P = pools + 416 * i, ring = Peek32(P + kRangeRing), record = Peek32(P + kRangeList);
        ExpectAllocation(ring, 4 * 32 + 12, 4);
        ExpectAllocation(record, 16, 4);
        want = want + FilledRing(ring, 32, P, kRangeRecordBytes) +
               LinkedSentinels(record, P + kRangeHead, P + kRangeTail) +
               std::vector<ChangedBytes>{At32(P + kRangeRing, ring), At32(P + kRangeList, record),
                                         At16(P + kRangeHead + kRangeKey, 0x300),
                                         At16(P + kRangeTail + kRangeKey, 0x400)};
    }
    watch.ExpectChanges(want + HeapBookkeeping());
}

TEST_F(Ov2InitTest, SoundAndSpriteTasksEndAndTheirBlocksGo) {
    PlantQueues(4);
    UseListDoubles();
    Plant32(0x0234FB5C, Ov2RingPush_routine.address);
    Plant32(0x0234FB68, Ov2TaskRemove_routine.address); // Ov2ForwardA's target, the task removal
    struct Case {
        const char* what;
        const fen::Routine& routine;
        u32 queue, blockBytes, taskField, global;
    };
    const Case cases[] = {
        {"sound", Ov2SoundShutdown_routine, 0, 160, kSoundTaskNode, kSoundGlobal},
        {"sprites", Ov2SpriteEntriesFree_routine, 1, 0x80C, kEntrySpriteTask, kSpriteEntriesGlobal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 block = Call(Ov2AllocZero_routine, {c.blockBytes, 4}).r0;
        Plant32(c.global, block);
        const u32 node = Call(Ov2TaskPost_routine, {c.queue, 0x0234A000, 0, 200}).r0;
        Plant32(block + c.taskField, node);
        const u32 release = Peek32(QueueAt(c.queue) + kQueueReleaseRing);
        const std::vector<u32> headers = HeapHeaders();
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {});
        // The task goes onto its own queue's release ring (the node stays linked till the queue runs).
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(release + kRingSlots, node), At8(release + kRingTop, 1),
                                                      At32(c.global, 0)} +
                            Division(1, 5) + HeapBookkeeping(kArena, headers));
        EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
    }
}

} // namespace
} // namespace init_test
