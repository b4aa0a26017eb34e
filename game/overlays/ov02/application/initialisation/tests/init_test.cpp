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
};

TEST_F(Ov2InitTest, BankReleaseKeepsEverySlotAndGivesTheArm7ItsBanks) {
    const u32 release[] = {SysVramDisableBg_routine.address,           SysVramDisableObj_routine.address,
                           SysVramDisableBgExtPal_routine.address,     SysVramDisableObjExtPal_routine.address,
                           SysVramDisableTex_routine.address,          SysVramDisableTexPal_routine.address,
                           SysVramDisableClearImage_routine.address,   SysVramDisableSubBg_routine.address,
                           SysVramDisableSubObj_routine.address,       SysVramDisableSubBgExtPal_routine.address,
                           SysVramDisableSubObjExtPal_routine.address, SysVramDisableArm7_routine.address,
                           SysVramDisableLcdc_routine.address};
    for (u32 k = 0; k < 13; k++) Returns(release[k], 0x100 + k);
    Spy(SysVramSetArm7_routine.address);
    // The display clear (real) maps its banks to the LCD controller and fills both engines' memory.
    Plant32(0x0234F840, 0x1F), Plant32(0x0234F844, 0x06894000), Plant32(0x0234F848, 0x07000400),
        Plant32(0x0234F84C, 0x05000400);
    Spy(SysVramAddLcdc_routine.address);
    Spy(SysCpuFillFast32_routine.address);
    Call(Ov2VramBanksRelease_routine, {});
    for (u32 k = 0; k < 13; k++) EXPECT_EQ(Peek32(kSavedBanks + 4 * k), 0x100 + k);
    std::vector<u32> order(release, release + 13);
    order.push_back(SysVramSetArm7_routine.address);
    // Then the clear: the banks to the LCD controller, two graphics fills, the banks back, four fills.
    const u32 fill = SysCpuFillFast32_routine.address;
    for (u32 a :
         {SysVramAddLcdc_routine.address, fill, fill, SysVramDisableLcdc_routine.address, fill, fill, fill, fill})
        order.push_back(a);
    EXPECT_EQ(CallOrder(), order);
    EXPECT_EQ(CallsTo(SysVramSetArm7_routine.address)[0].r0, 0x10Bu);
    EXPECT_EQ(CallsTo(SysVramAddLcdc_routine.address)[0].r0, 0x1Fu);
}

TEST_F(Ov2InitTest, HeapIsBuiltOverTheClearedWorkAreaAndHandedOnAtTheEnd) {
    constexpr u32 kArea = 0x02250000;
    Fill(kArea, 0x40010, 0xAB);
    Plant32(kHeapHandle, 0);
    Plant32(kRootReady, 0);
    Call(Ov2HeapSetUp_routine, {kArea});
    EXPECT_EQ(Peek32(kHeapHandle), kArea);
    EXPECT_EQ(Peek32(kArea + kHeapDataEnd), kArea + 0x40000);
    EXPECT_EQ(Peek8(kArea + 0x3FFFF), 0u);
    EXPECT_EQ(Peek8(kArea + 0x40000), 0xABu) << "only the 256 KiB";
    constexpr u32 kTarget = 0x0234A000;
    Plant32(0x02329D94, kTarget);
    Ov2Double(kTarget);
    Call(Ov2HeapForward_routine, {});
    EXPECT_EQ(CallsTo(kTarget)[0].r0, kArea);
    EXPECT_EQ(Peek32(kHeapHandle), 0u);
}

TEST_F(Ov2InitTest, TouchSamplingStartsIntoTheInputRecord) {
    Fake(TpCalibrationLoad_routine.address, [](u32*) { return 1u; });
    Spy(TpCalibrationSet_routine.address);
    Spy(TpAutoSamplingStart_routine.address);
    Spy(TpWaitBusy_routine.address);
    Returns(TpStatusGet_routine.address, 0);
    UseInputPoll();
    Call(Ov2TouchSetUp_routine, {});
    const u32 record = Peek32(kHolder + kHolderRecord);
    ASSERT_EQ(Blocks(kArena + kHeapUsedList).size(), 1u);
    EXPECT_EQ(Blocks(kArena + kHeapUsedList)[0], (HeapBlock{record - 16, 60, 0}));
    EXPECT_EQ(CallsTo(TpCalibrationSet_routine.address)[0].r0, CallsTo(TpCalibrationLoad_routine.address)[0].r0);
    const auto start = CallsTo(TpAutoSamplingStart_routine.address)[0];
    EXPECT_EQ((std::vector<u32>{start.r0, start.r1, start.r2, start.r3}), (std::vector<u32>{0, 4, record, 5}));
    EXPECT_EQ(CallsTo(TpWaitBusy_routine.address)[0].r0, 2u);
    EXPECT_EQ(CallsTo(TpStatusGet_routine.address)[0].r0, 2u);
    EXPECT_EQ(CallOrder().back(), Ov2InputPoll_routine.address);
}

TEST_F(Ov2InitTest, TouchSetUpStopsTheSystemOnABadCalibrationOrStatus) {
    Spy(TpCalibrationSet_routine.address);
    Spy(TpAutoSamplingStart_routine.address);
    Spy(TpWaitBusy_routine.address);
    UseInputPoll();
    Returns(TpCalibrationLoad_routine.address, 0);
    Returns(TpStatusGet_routine.address, 0);
    EXPECT_FALSE(Finishes(Ov2TouchSetUp_routine.address, {}));
    EXPECT_TRUE(CallsTo(TpAutoSamplingStart_routine.address).empty());
    Returns(TpCalibrationLoad_routine.address, 1);
    Returns(TpStatusGet_routine.address, 2);
    EXPECT_FALSE(Finishes(Ov2TouchSetUp_routine.address, {}));
    EXPECT_TRUE(CallsTo(Ov2InputPoll_routine.address).empty());
}

TEST_F(Ov2InitTest, TouchShutdownAsksAgainWhileTheStatusIsBad) {
    const u32 record = Call(Ov2AllocZero_routine, {58, 4}).r0;
    Plant32(kHolder + kHolderRecord, record);
    Spy(TpAutoSamplingStop_routine.address);
    Spy(TpWaitBusy_routine.address);
    Script<TpStatusGet_routine.address>({4, 4, 0});
    Call(Ov2TouchShutdown_routine, {});
    EXPECT_EQ(CallsTo(TpAutoSamplingStop_routine.address).size(), 3u);
    for (const auto& c : CallsTo(TpWaitBusy_routine.address)) EXPECT_EQ(c.r0, 4u);
    EXPECT_EQ(Peek32(kHolder + kHolderRecord), 0u);
    EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
}

TEST_F(Ov2InitTest, SpritePoolsAreBuiltForTheirRunsAndFreedAgain) {
    UseListRecords();
    Call(Ov2SpritePoolsCreate_routine, {});
    const u32 pools = Peek32(kSpritePoolsGlobal);
    EXPECT_EQ(Peek32(pools - 16 + kMemSize), 1104u);
    Plant32(kPoolTablePool, kSpritePoolsGlobal); // Ov2BlockAlloc's word names the same global
    for (u32 i = 0; i < 2; i++) {
        const u32 P = pools + 552 * i;
        EXPECT_EQ(Peek32(P + kPoolHead + kGroupEntries), kEntryBlock + 1024 * i + 8 * 64);
        EXPECT_EQ(Peek32(P + kPoolTail + kGroupEntries), kEntryBlock + 1024 * i + 1024);
        EXPECT_EQ(Peek32(P + kPoolHead + kGroupNext), P + kPoolTail);
        EXPECT_EQ(Peek32(P + kPoolTail + kGroupPrev), P + kPoolHead);
        const u32 ring = Peek32(P + kPoolRing);
        EXPECT_EQ(Peek16(ring), 33u);
        const u32 g = Call(Ov2BlockAlloc_routine, {i, 8, 0}).r0;
        EXPECT_EQ(Peek32(g + kGroupEntries), kEntryBlock + 1024 * i + 8 * 120) << "a run at the top";
    }
    ASSERT_EQ(Blocks(kArena + kHeapUsedList).size(), 5u) << "the pools, two rings, two list records";
    Call(Ov2SpritePoolsFree_routine, {});
    EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
    EXPECT_EQ(GlobalOf(kSpritePoolsPool), 0u);
}

TEST_F(Ov2InitTest, RangePoolsHaveTheirSentinelKeys) {
    UseListRecords();
    Call(Ov2RangePoolsCreate_routine, {});
    const u32 pools = Peek32(kRangePoolsGlobal);
    EXPECT_EQ(Peek32(pools - 16 + kMemSize), 832u);
    for (u32 i = 0; i < 2; i++) {
        const u32 P = pools + 416 * i;
        EXPECT_EQ(Peek16(P + 392), 0x300u);
        EXPECT_EQ(Peek16(P + 404), 0x400u);
        EXPECT_EQ(Peek32(P + kRangeHead + kLinkNext), P + kRangeTail);
        EXPECT_EQ(Peek32(P + kRangeTail + kLinkPrev), P + kRangeHead);
        const u32 ring = Peek32(P + kRangeRing);
        EXPECT_EQ(Peek8(ring + kRingTop), 32u);
        EXPECT_EQ(Peek32(ring + 4 + 4 * 31), P + 12 * 31);
    }
}

TEST_F(Ov2InitTest, SoundAndSpriteTasksEndAndTheirBlocksGo) {
    PlantQueues(4);
    UseListDoubles();
    Plant32(0x0234FB5C, Ov2RingPush_routine.address);
    const u32 sound = Call(Ov2AllocZero_routine, {160, 4}).r0;
    Plant32(kSoundGlobal, sound);
    const u32 node = Call(Ov2TaskPost_routine, {0, 0x0234A000, 0, 200}).r0;
    Plant32(sound + kSoundTaskNode, node);
    Call(Ov2SoundShutdown_routine, {});
    EXPECT_EQ(GlobalOf(kSoundBlockPool), 0u);
    EXPECT_EQ(Peek8(Peek32(QueueAt(0) + kQueueReleaseRing) + kRingTop), 1u) << "the sound task's removal";
    const u32 entries = Call(Ov2AllocZero_routine, {0x80C, 4}).r0;
    Plant32(kSpriteEntriesGlobal, entries);
    const u32 sprites = Call(Ov2TaskPost_routine, {1, 0x0234A100, 0, 100}).r0;
    Plant32(entries + 0x808, sprites);
    Plant32(0x0234FB68, Ov2TaskRemove_routine.address); // Ov2ForwardA's target, the task removal
    Call(Ov2SpriteEntriesFree_routine, {});
    EXPECT_EQ(Peek8(Peek32(QueueAt(1) + kQueueReleaseRing) + kRingTop), 1u) << "the sprite task's removal";
    EXPECT_EQ(Peek32(Peek32(QueueAt(1) + kQueueReleaseRing) + kRingSlots), sprites);
    EXPECT_EQ(GlobalOf(kSpriteEntriesPool), 0u);
    EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
}

} // namespace
} // namespace init_test
