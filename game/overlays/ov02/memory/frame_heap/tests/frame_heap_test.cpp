// The frame heap inside the overlay's real heap: both ends, alignment, the
// clearing option, the resets and the saved states' high pointers.
#include <gtest/gtest.h>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace frame_heap_test {
namespace {
using namespace ov02test;

class Ov2FrameHeapTest : public Ov2Test {
protected:
    static constexpr u32 kFrameSignature = 0x46524D48;

    void SetUp() override {
        Ov2Test::SetUp();
        Plant32(0x02329E48, kFrameSignature);
        CreateHeap();
        region = Call(Ov2AllocZero_routine, {0x400, 32}).r0;
        fh = Call(Ov2FrameHeapCreate_routine, {region, 0x400, 0}).r0;
        ASSERT_EQ(fh, region);
    }
    u32 Alloc(u32 size, s32 align) { return Call(Ov2FrameHeapAlloc_routine, {fh, size, static_cast<u32>(align)}).r0; }
    u32 Low() { return Peek32(fh + kFrameLow); }
    u32 High() { return Peek32(fh + kFrameHigh); }
    u32 Start() { return fh + kFrameHeaderBytes; }
    u32 End() { return region + 0x400; }

    u32 region = 0, fh = 0;

    // Everything a new frame heap at h over [h + 48, end) writes, as the only heap of a fresh tree:
    // the common header, both end pointers, no saved state, and the root list it leads.
    static std::vector<ChangedBytes> Created(u32 h, u32 end, u32 options) {
        return HeapCommonCreated(h, kFrameSignature, h + kFrameHeaderBytes, end, options) +
               std::vector{At32(h + kFrameLow, h + kFrameHeaderBytes), At32(h + kFrameHigh, end),
                           At32(h + kFrameSaved, 0)};
    }
};

TEST_F(Ov2FrameHeapTest, NewFrameHeapIsAChildOfTheHeapHoldingIt) {
    EXPECT_EQ(Peek32(fh + kHeapKind), kFrameSignature);
    EXPECT_EQ(Peek32(fh + kHeapDataStart), Start());
    EXPECT_EQ(Peek32(fh + kHeapDataEnd), End());
    EXPECT_EQ(Low(), Start());
    EXPECT_EQ(High(), End());
    EXPECT_EQ(Peek32(fh + kFrameSaved), 0u);
    EXPECT_EQ(Peek32(kArena + kHeapChildren + kListFirst), fh);
}

TEST_F(Ov2FrameHeapTest, CreationNeedsAHeaderAfterRounding) {
    struct Case {
        u32 start, size;
        bool made;
    };
    const Case cases[] = {{0x02250000, 48, true},
                          {0x02250001, 51, true},
                          {0x02250002, 48, false},
                          {0x02250000, 44, false},
                          {0xFFFFFFF8, 0x10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " " << c.size);
        Plant32(kRootReady, 0);
        PlantDistinct(0x02250000, 0x40, 0x31);
        // The option word keeps the argument's low byte.
        const u32 h = (c.start + 3) & ~3u;
        EXPECT_EQ(CallChanging(Ov2FrameHeapCreate_routine, {c.start, c.size, 0x4301},
                               c.made ? Created(h, (c.start + c.size) & ~3u, 1) : std::vector<ChangedBytes>{}),
                  c.made ? h : 0u);
        if (c.made) {
            EXPECT_EQ(Call(Ov2FrameHeapAlloc_routine, {h, 4, 4}).r0, 0u) << "an empty data range";
            EXPECT_EQ(Call(Ov2FrameHeapAlloc_routine, {h, 4, static_cast<u32>(-4)}).r0, 0u);
        }
    }
}

TEST_F(Ov2FrameHeapTest, BothEndsMoveTowardEachOther) {
    const u32 a = Alloc(0, 4);
    EXPECT_EQ(a, Start());
    EXPECT_EQ(Low(), Start() + 4) << "0 bytes take 4";
    const u32 b = Alloc(8, 32);
    EXPECT_EQ(b, (Start() + 4 + 31) & ~31u) << "the gap up to the alignment is lost";
    EXPECT_EQ(Low(), b + 8);
    const u32 c = Alloc(5, -16);
    EXPECT_EQ(c, (End() - 8) & ~15u);
    EXPECT_EQ(High(), c);
    const u32 lowBefore = Low(), highBefore = High();
    EXPECT_EQ(Alloc(highBefore - lowBefore + 4, -4), 0u) << "would reach below the low pointer";
    EXPECT_EQ(Alloc(highBefore - lowBefore + 4, 4), 0u) << "would pass the high pointer";
    EXPECT_EQ(Low(), lowBefore);
    EXPECT_EQ(High(), highBefore);
    EXPECT_EQ(Alloc(highBefore - lowBefore, 4), lowBefore) << "an exact fit";
}

// A heap across a 64 KiB line: an end pointer that moves over it changes its
// upper half too, and the move is all a taking changes.
TEST_F(Ov2FrameHeapTest, ATakingMovesItsEndPointerWholeAndNothingElse) {
    constexpr u32 kRegion = 0x0224FF80, kEnd = kRegion + 0x100; // the data from 0x0224FFB4 to 0x02250080
    struct Case {
        u32 size;
        s32 align;
        u32 block, field, pointer;
    };
    const Case cases[] = {{0x60, 4, kRegion + kFrameHeaderBytes, kFrameLow, kRegion + kFrameHeaderBytes + 0x60},
                          {0x60, 1, kRegion + kFrameHeaderBytes, kFrameLow, kRegion + kFrameHeaderBytes + 0x60},
                          {0x90, -4, kEnd - 0x90, kFrameHigh, kEnd - 0x90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        Plant32(kRootReady, 0);
        const u32 h = Call(Ov2FrameHeapCreate_routine, {kRegion, 0x100, 0}).r0;
        ASSERT_EQ(h, kRegion);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2FrameHeapAlloc_routine, {h, c.size, static_cast<u32>(c.align)}).r0, c.block);
        watch.ExpectChanges({At32(h + c.field, c.pointer)});
    }
}

TEST_F(Ov2FrameHeapTest, ClearingOptionZeroesTheGapAndTheBlock) {
    Plant32(kRootReady, 0);
    constexpr u32 kRegion = 0x02250000;
    Fill(kRegion, 0x200, 0xAB);
    const u32 h = Call(Ov2FrameHeapCreate_routine, {kRegion, 0x200, 1}).r0;
    // The real fill, its requests compared: (value, from the old end, bytes up to the new end).
    Through(SysCpuFill32_routine.address, &SysCpuFill32);
    ForgetCalls();
    Call(Ov2FrameHeapAlloc_routine, {h, 4, 4});
    const u32 b = Call(Ov2FrameHeapAlloc_routine, {h, 12, 32}).r0;
    for (u32 a = h + 52; a < b + 12; a++) EXPECT_EQ(Peek8(a), 0u);
    EXPECT_EQ(Peek8(b + 12), 0xABu);
    const u32 t = Call(Ov2FrameHeapAlloc_routine, {h, 6, static_cast<u32>(-4)}).r0;
    for (u32 a = t; a < kRegion + 0x200; a++) EXPECT_EQ(Peek8(a), 0u);
    EXPECT_EQ(Peek8(t - 1), 0xABu);
    ExpectCallsTo(SysCpuFill32_routine,
                  {{0, h + 48, 4}, {0, h + 52, b + 12 - (h + 52)}, {0, t, kRegion + 0x200 - t}});
}

TEST_F(Ov2FrameHeapTest, ResetsMoveTheEndsTheModeNames) {
    constexpr u32 kStateA = 0x02101000, kStateB = 0x02101020;
    struct Case {
        u32 mode;
        bool lowBack, highBack;
    };
    for (const Case& c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}, Case{0, false, false},
                          Case{0xFFFFFFFC, false, false}, Case{0xFFFFFFFE, false, true}}) {
        Call(Ov2FrameHeapFree_routine, {fh, 3});
        Alloc(16, 4);
        Alloc(16, -4);
        // Every pointer a reset may write holds a wrong upper half first: only a whole word puts it back.
        const u32 low = Low() ^ 0x00FF0000, high = High() ^ 0x00FF0000;
        Plant32(fh + kFrameLow, low), Plant32(fh + kFrameHigh, high);
        // Two saved states, the newer first.
        Plant32(fh + kFrameSaved, kStateB);
        Plant32(kStateB + kFrameStateHigh, high), Plant32(kStateB + kFrameStatePrev, kStateA);
        Plant32(kStateA + kFrameStateHigh, high), Plant32(kStateA + kFrameStatePrev, 0);
        // Mode 3 empties the state list before the high end is reset: the states keep theirs; the
        // last state of the list (A) moves as the first does.
        const bool statesMoved = c.highBack && !c.lowBack;
        std::vector<ChangedBytes> rows;
        if (c.lowBack) rows = rows + std::vector{At32(fh + kFrameLow, Start()), At32(fh + kFrameSaved, 0)};
        if (c.highBack) rows.push_back(At32(fh + kFrameHigh, End()));
        if (statesMoved)
            rows = rows + std::vector{At32(kStateA + kFrameStateHigh, End()), At32(kStateB + kFrameStateHigh, End())};
        SCOPED_TRACE(c.mode);
        CallChanging(Ov2FrameHeapFree_routine, {fh, c.mode}, rows);
        EXPECT_EQ(Low(), c.lowBack ? Start() : low);
    }
}

TEST_F(Ov2FrameHeapTest, JumpStubPassesItsArgumentOn) {
    constexpr u32 kTarget = 0x0234A000;
    Plant32(0x02329F80, kTarget);
    Ov2Fake(kTarget, [](u32* r) { return r[0] ^ 1; });
    EXPECT_EQ(CallChanging(Ov2JumpStubB_routine, {fh}, {}), fh ^ 1);
    Plant32(0x02329D94, kTarget);
    EXPECT_EQ(CallChanging(Ov2JumpStubA_routine, {7}, {}), 6u);
    ExpectCallsTo(kTarget, {{fh}, {7}});
}

} // namespace
} // namespace frame_heap_test
