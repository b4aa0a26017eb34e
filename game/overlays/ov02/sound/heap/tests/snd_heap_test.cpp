// The sound heap over a real frame heap inside the overlay's heap, with the
// real list routines; disposal routines are recording doubles, the queue's
// tag routines stand in for the ARM7.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace snd_heap_test {
namespace {
using namespace ov02test;
using V = std::vector<u32>;

class Ov2SndHeapTest : public Ov2Test {
protected:
    static constexpr u32 kFrameSignature = 0x46524D48;
    static constexpr u32 kDisposeA = 0x02107000, kDisposeB = 0x02107100, kStubTarget = 0x02107200;

    void SetUp() override {
        Ov2Test::SetUp();
        Plant32(0x02329E48, kFrameSignature);
        CreateHeap();
        region = Call(Ov2AllocZero_routine, {0x800, 32}).r0;
        for (u32 d : {kDisposeA, kDisposeB})
            Fake(d, [this, d](u32* r) { disposed.push_back({d, r[0], r[1], r[2], r[3]}); });
        Plant32(0x02329F80, kStubTarget);
        Fake(kStubTarget, [this](u32* r) { stubbed.push_back(r[0]); });
        Returns(SysArm7CmdCurrentTag_routine.address, 9);
        Returns(SysArm7CmdFlush_routine.address, 1);
        Returns(SysArm7CmdTagDone_routine.address, 1);
    }
    u32 Create(u32 start, u32 size) { return Call(Ov2SndHeapCreate_routine, {start, size}).r0; }
    u32 Alloc(u32 h, u32 size, u32 routine = 0, u32 d1 = 0, u32 d2 = 0) {
        return Call(Ov2SndHeapAlloc_routine, {h, size, routine, d1}, {d2}).r0;
    }
    V Members(u32 list) {
        V out;
        for (u32 m = Call(Ov2ListNext_routine, {list, 0}).r0; m != 0 && out.size() < 40;
             m = Call(Ov2ListNext_routine, {list, m}).r0)
            out.push_back(m);
        return out;
    }
    static u32 Up32(u32 a) { return (a + 31) & ~31u; }
    // A call whose effect stays inside the sound heap's region (its header, frame heap, levels
    // and blocks, checked by the structure this test reads back), and the overlay heap's child
    // list the frame heap joins or leaves.
    u32 Within(const fen::Routine& routine, std::initializer_list<u32> args) {
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(routine, args).r0;
        watch.ExpectChanges(
            watch.AsLeftWithin({{region, region + 0x800}, {kArena + kHeapChildren, kArena + kHeapChildren + 12}}));
        return out;
    }
    u32 region = 0;
    std::vector<V> disposed;
    V stubbed;
};

TEST_F(Ov2SndHeapTest, CreateRoundsTheHeaderAndOpensOneEmptyLevel) {
    const u32 h = Within(Ov2SndHeapCreate_routine, {region + 1, 0x400});
    ASSERT_EQ(h, region + 4);
    const u32 fh = Peek32(h + kSndHeapFrame);
    EXPECT_EQ(fh, h + kSndHeapBytes);
    EXPECT_EQ(Peek32(fh + kHeapDataEnd), (region + 1 + 0x400) & ~3u);
    const V levels = Members(h + kSndHeapLevels);
    ASSERT_EQ(levels, (V{fh + kFrameHeaderBytes}));
    EXPECT_EQ(Peek16(h + kSndHeapLevels + kListLinkOffset), kSndLevelLink);
    EXPECT_EQ(Peek16(levels[0] + kListLinkOffset), 0u);
    EXPECT_EQ(Peek16(levels[0] + kListCount), 0u);
    EXPECT_EQ(Peek32(fh + kFrameLow), levels[0] + kSndLevelBytes);
    EXPECT_TRUE(stubbed.empty());
}

// Too short for the header, for the frame heap's header, or for the first
// level; only the last has a frame heap to hand back.
TEST_F(Ov2SndHeapTest, CreateRefusesRangesTooShort) {
    Through(Ov2FrameHeapCreate_routine.address, &Ov2FrameHeapCreate);
    struct Case {
        u32 start, size;
        bool stub, frameHeap;
    } cases[] = {
        {region + 1, 18, false, false},         // 15 bytes behind the rounded start
        {region, 16 + 47, false, true},         // no room for the frame heap's header
        {region, 16 + 48 + 19, true, true},     // the frame heap, but no first level
        {region + 8, 0xFFFFFFF0, false, false}, // the end wraps below the start
    };
    for (const Case& c : cases) {
        stubbed.clear();
        ForgetCalls();
        EXPECT_EQ(Within(Ov2SndHeapCreate_routine, {c.start, c.size}), 0u) << c.size;
        EXPECT_EQ(stubbed, c.stub ? V{c.start + 16} : V{}) << c.size;
        // The frame heap takes what is left behind the header, without clearing.
        if (c.frameHeap)
            ExpectCallsTo(Ov2FrameHeapCreate_routine, {{c.start + 16, c.size - 16, 0}});
        else
            ExpectCallsTo(Ov2FrameHeapCreate_routine, {});
    }
    EXPECT_EQ(Create(region, 16 + 48 + 20), region); // just enough
}

TEST_F(Ov2SndHeapTest, AllocTakesWholeBlocksOf32BehindAHeader) {
    const u32 h = Create(region, 0x400);
    const u32 fh = Peek32(h + kSndHeapFrame);
    const u32 level = Members(h + kSndHeapLevels)[0];
    // The free memory holds other bytes, so every header word shows whole, a 0 too.
    const u32 free = Peek32(fh + kFrameLow);
    PlantDistinct(free, Peek32(fh + kFrameHigh) - free, 0x47);
    struct Case {
        u32 size, taken;
    } cases[] = {{0, 32}, {33, 96}, {64, 96}, {1, 64}};
    std::vector<u32> blocks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const u32 low = Peek32(fh + kFrameLow), b = Up32(low);
        MemoryWatch watch = WatchMemory();
        const u32 m = Alloc(h, c.size, kDisposeA, 0xA1B2C300 + c.size, 0xD4E5F600 + c.size);
        EXPECT_EQ(m, b + 32);
        // The frame's low end moves; the header holds the size, the routine and both data words
        // and is appended to the newest level behind the block before it.
        std::vector<ChangedBytes> want{At32(fh + kFrameLow, Up32(low) + c.taken),
                                       At32(b + kSndBlockSize, c.size),
                                       At32(b + kSndBlockDispose, kDisposeA),
                                       At32(b + kSndBlockData1, 0xA1B2C300 + c.size),
                                       At32(b + kSndBlockData2, 0xD4E5F600 + c.size),
                                       At32(b + kLinkPrev, blocks.empty() ? 0 : blocks.back()),
                                       At32(b + kLinkNext, 0),
                                       At32(level + kListLast, b),
                                       At16(level + kListCount, blocks.size() + 1)};
        if (blocks.empty())
            want.push_back(At32(level + kListFirst, b));
        else
            want.push_back(At32(blocks.back() + kLinkNext, b));
        watch.ExpectChanges(want);
        blocks.push_back(b);
    }
    EXPECT_EQ(Members(level), blocks);
    // No room: 0, nothing changed.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Alloc(h, 0x400), 0u);
    watch.ExpectUnchanged();
}

TEST_F(Ov2SndHeapTest, ClearDisposesNewestFirstThenWaitsAndReopens) {
    const u32 h = Create(region, 0x600);
    const u32 fh = Peek32(h + kSndHeapFrame);
    // Data words with every byte set, handed on whole.
    const u32 a = Alloc(h, 8, kDisposeA, 0x81828384, 0x91929394);
    Alloc(h, 8); // no routine
    ASSERT_EQ(Within(Ov2SndHeapPushLevel_routine, {h}), 1u);
    const u32 c = Alloc(h, 40, kDisposeB, 0xA3A4A5A6, 0xB3B4B5B6);
    const u32 d = Alloc(h, 0, kDisposeA, 0xC5C6C7C8, 0xD5D6D7D8);
    EXPECT_EQ(Members(Members(h + kSndHeapLevels)[1]), (V{c - 32, d - 32}));
    // The unlinking has no result: its registers come back spoilt, so each list call after it names
    // its list anew.
    MarkPassThrough(Ov2ListRemove_routine.address);
    Spy(Ov2ListRemove_routine.address, [](u32* r) { RunRealSpoilt(r, &Ov2ListRemove, 0xD0DE0000); });
    const V opened = Members(h + kSndHeapLevels);
    ASSERT_EQ(opened.size(), 2u);
    fentest::callLog.calls.clear();
    Within(Ov2SndHeapClear_routine, {h});
    // Newest first, each with (data, size, data 1, data 2), each level unlinked (list, member) once
    // its blocks are; the wait after the disposals: the current tag, a flush that may wait, the wait
    // for that tag.
    ExpectCallList({{kDisposeA, {d, 0, 0xC5C6C7C8, 0xD5D6D7D8}},
                    {kDisposeB, {c, 40, 0xA3A4A5A6, 0xB3B4B5B6}},
                    {Ov2ListRemove_routine.address, {h + kSndHeapLevels, opened[1]}},
                    {kDisposeA, {a, 8, 0x81828384, 0x91929394}},
                    {Ov2ListRemove_routine.address, {h + kSndHeapLevels, opened[0]}},
                    {SysArm7CmdCurrentTag_routine.address, {}},
                    {SysArm7CmdFlush_routine.address, {1}},
                    {SysArm7CmdTagDone_routine.address, {9}}});
    // One empty level at the data start; the next block at the first 32 behind it.
    const V levels = Members(h + kSndHeapLevels);
    ASSERT_EQ(levels, (V{fh + kFrameHeaderBytes}));
    EXPECT_TRUE(Members(levels[0]).empty());
    EXPECT_EQ(Peek32(fh + kFrameHigh), Peek32(fh + kHeapDataEnd));
    EXPECT_EQ(Alloc(h, 4), Up32(levels[0] + kSndLevelBytes) + 32);
}

TEST_F(Ov2SndHeapTest, ClearWithoutDisposalRoutinesDoesNotWait) {
    const u32 h = Create(region, 0x400);
    Alloc(h, 8), Alloc(h, 100);
    fentest::callLog.calls.clear();
    Within(Ov2SndHeapClear_routine, {h});
    EXPECT_EQ(Count(SysArm7CmdFlush_routine.address), 0u);
    EXPECT_EQ(Count(SysArm7CmdCurrentTag_routine.address), 0u);
    EXPECT_EQ(Members(h + kSndHeapLevels).size(), 1u);
}

TEST_F(Ov2SndHeapTest, DestroyClearsThenHandsTheFrameHeapOn) {
    const u32 h = Create(region, 0x400);
    const u32 a = Alloc(h, 8, kDisposeB, 7, 8);
    Within(Ov2SndHeapDestroy_routine, {h});
    EXPECT_EQ(disposed, (std::vector<V>{{kDisposeB, a, 8, 7, 8}}));
    EXPECT_EQ(stubbed, (V{h + kSndHeapBytes}));
}

TEST_F(Ov2SndHeapTest, LevelVeneerPassesALinkOffsetOfZero) {
    constexpr u32 kTarget = 0x02107300;
    Plant32(0x0232D028, kTarget);
    Spy(kTarget);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndVeneer2d01c_routine, {0x02108000, 0x55});
    watch.ExpectUnchanged();
    ExpectCallsTo(kTarget, {{0x02108000, 0}});
}

} // namespace
} // namespace snd_heap_test
