// Fades and frame counts over the real blend, divider and task-removal
// routines, the V-blank step over the real task queues; the uploads and
// clears against recording doubles of the cache, fill and graphics loaders
// (their destinations are video memory and DMA the test console does not
// map), the forwarders against doubles at their words' targets; the list
// dispatch through the real character draw into a canvas with a host-built font.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/text/character_canvas/tests/canvas_fixture.h"
#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace link_display_test {
namespace {
using namespace ov02test;

class Ov2DisplayStepTest : public Ov2Test {
protected:
    static constexpr u32 kFadeTable = 0x02100600, kRecordAVar = 0x02100610, kRegA = 0x02100680, kRegB = 0x02100690,
                         kRecord = 0x02100620, kEntry = 0x02100640;
    void SetUp() override {
        Ov2Test::SetUp();
        PlantQueues(4);
        Plant32(0x0234FB5C, Ov2RingPush_routine.address); // Ov2TaskRemove's target
        Plant32(0x0234DAD0, kFadeTable);
        // Phases 0-3: final levels 16, 0, -16, 5; directions 0, count down, count down and negate, negate.
        for (u32 i = 0; i < 8; i++) Put8(kFadeTable + i, (u8[]){16, 0, 0xF0, 5, 0, 1, 0x11, 0x10}[i]);
        Plant32(0x0234DAD4, kRecordAVar), Plant32(0x0234DAD8, kRegA), Plant32(0x0234DADC, kRegB);
    }
    void Fade(u32 limit, u32 phase) {
        Fill(kRecord, 12, 0);
        Put16(kRecord + 6, limit), Put8(kRecord + 8, phase), Put8(kRecord + 9, 1);
    }
    // A blend register pair at a level: darkening mode for a negative one, the size at +4.
    static std::vector<ChangedBytes> BlendRows(u32 reg, s32 level) {
        return {At16(reg, level < 0 ? 0xC0 : 0x80), At16(reg + 4, static_cast<u32>(level < 0 ? -level : level))};
    }
};

TEST_F(Ov2DisplayStepTest, FadeLevelsFollowThePhaseAndEndOnTheFinalLevel) {
    const struct {
        u32 phase;
        std::vector<s32> levels;
        s32 final;
    } cases[] = {
        {0, {2, 4, 6, 8, 10, 12, 14, 16}, 16},
        {1, {14, 12, 10, 8, 6, 4, 2, 0}, 0},
        {2, {-14, -12, -10, -8, -6, -4, -2, 0}, -16},
        {3, {-2, -4, -6, -8, -10, -12, -14, -16}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        PlantQueues(4);
        Fade(8, c.phase);
        Plant32(kRecordAVar, kRecord); // this record drives register A
        Put16(kRegA, 0x80), Put16(kRegB, 0x80), Put16(kRegB + 4, 0x0B0B);
        for (u32 step = 0; step < 8; step++) {
            SCOPED_TRACE(step);
            MemoryWatch watch = WatchMemory();
            Call(Ov2FadeStep_routine, {kEntry, kRecord});
            // 16 x count / limit a step; at the limit the final level, and the task ends itself in
            // slot 1. The other register is untouched.
            const s32 level = step < 7 ? c.levels[step] : c.final;
            std::vector<ChangedBytes> want = std::vector<ChangedBytes>{At16(kRecord + 4, step + 1)} +
                                             BlendRows(kRegA, level) + Division(static_cast<s32>(16 * (step + 1)), 8);
            if (step == 7) want = want + std::vector<ChangedBytes>{At8(kRecord + 9, 0)} + RemovalAsked(1, kEntry, 0);
            watch.ExpectChanges(want);
        }
    }
    // Another record drives register B; past the limit it completes again.
    PlantQueues(4);
    Fade(2, 0);
    Plant32(kRecordAVar, 0x02100700);
    Put16(kRecord + 4, 5);
    MemoryWatch past = WatchMemory();
    Call(Ov2FadeStep_routine, {kEntry, kRecord});
    past.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 4, 6), At8(kRecord + 9, 0)} + BlendRows(kRegB, 16) +
                       RemovalAsked(1, kEntry, 0));
    // The counter compares signed: a negative count has not reached the limit (16 x -1 / 2 darkens).
    PlantQueues(4);
    Fade(2, 0);
    Put16(kRecord + 4, 0xFFFE);
    MemoryWatch negative = WatchMemory();
    Call(Ov2FadeStep_routine, {kEntry, kRecord});
    negative.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 4, 0xFFFF)} + BlendRows(kRegB, -8) +
                           Division(-16, 2));
    // The limit is a whole halfword: at 256 the first step is still level 0, far from the end.
    PlantQueues(4);
    Fade(0x100, 0);
    MemoryWatch wide = WatchMemory();
    Call(Ov2FadeStep_routine, {kEntry, kRecord});
    wide.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 4, 1)} + BlendRows(kRegB, 0) + Division(16, 0x100));
    // A count past one byte reaches its limit: 299 + 1 against 300 is the end.
    PlantQueues(4);
    Fade(300, 0);
    Put16(kRecord + 4, 299);
    MemoryWatch reached = WatchMemory();
    Call(Ov2FadeStep_routine, {kEntry, kRecord});
    reached.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 4, 300), At8(kRecord + 9, 0)} +
                          BlendRows(kRegB, 16) + Division(16 * 300, 300) + RemovalAsked(1, kEntry, 0));
    // Short of the end the level comes from the whole count: 16 x 304 / 512 is 9.
    PlantQueues(4);
    Fade(512, 0);
    Put16(kRecord + 4, 303);
    MemoryWatch midway = WatchMemory();
    Call(Ov2FadeStep_routine, {kEntry, kRecord});
    midway.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 4, 304)} + BlendRows(kRegB, 9) +
                         Division(16 * 304, 512));
    // The step from 255 carries into the counter's high byte: 16 x 256 / 512 is 8.
    PlantQueues(4);
    Fade(512, 0);
    Put16(kRecord + 4, 0xFF);
    MemoryWatch carry = WatchMemory();
    Call(Ov2FadeStep_routine, {kEntry, kRecord});
    carry.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 4, 0x100)} + BlendRows(kRegB, 8) +
                        Division(16 * 256, 512));
}

TEST_F(Ov2DisplayStepTest, FrameCountEndsAtItsLimit) {
    Fade(3, 0);
    for (u32 step = 1; step <= 4; step++) {
        SCOPED_TRACE(step);
        MemoryWatch watch = WatchMemory();
        Call(Ov2FrameCountStep_routine, {kEntry, kRecord});
        // At or past the limit it completes (again).
        std::vector<ChangedBytes> want{At16(kRecord + 4, step)};
        if (step >= 3)
            want = want + std::vector<ChangedBytes>{At8(kRecord + 9, 0)} + RemovalAsked(1, kEntry, step - 3);
        watch.ExpectChanges(want);
    }
    // A negative counter has not reached the limit: the compare is signed.
    Fade(3, 0);
    Put16(kRecord + 4, 0xFFFE);
    MemoryWatch negative = WatchMemory();
    Call(Ov2FrameCountStep_routine, {kEntry, kRecord});
    negative.ExpectChanges({At16(kRecord + 4, 0xFFFF)});
    // Nor has a count of 1 against a limit of 256.
    Fade(0x100, 0);
    MemoryWatch wide = WatchMemory();
    Call(Ov2FrameCountStep_routine, {kEntry, kRecord});
    wide.ExpectChanges({At16(kRecord + 4, 1)});
    // 299 + 1 against 300: the whole halfword reaches it.
    PlantQueues(4);
    Fade(300, 0);
    Put16(kRecord + 4, 299);
    MemoryWatch reached = WatchMemory();
    Call(Ov2FrameCountStep_routine, {kEntry, kRecord});
    reached.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 4, 300), At8(kRecord + 9, 0)} +
                          RemovalAsked(1, kEntry, 0));
    // From 255 the count carries into its high byte.
    Fade(300, 0);
    Put16(kRecord + 4, 0xFF);
    MemoryWatch carry = WatchMemory();
    Call(Ov2FrameCountStep_routine, {kEntry, kRecord});
    carry.ExpectChanges({At16(kRecord + 4, 0x100)});
}

TEST_F(Ov2DisplayStepTest, UploadOnlyWhenPendingAndByScreen) {
    static constexpr u32 kStateVar = 0x02100800, kState = 0x0210B000, kBufA = 0x0210C000, kBufB = 0x02112000;
    Plant32(0x0234DFC4, kStateVar), Plant32(kStateVar, kState);
    Plant32(kState + 1592, kBufA), Plant32(kState + 1640, kBufB);
    Put8(kBufA, 0xA1), Put8(kBufA + 0x5FFF, 0xA2), Put8(kBufB, 0xB1), Put8(kBufB + 0x2FFF, 0xB2);
    Spy(SysLoadBg0Char_routine.address);
    Spy(SysLoadSubBg0Char_routine.address);
    Spy(SysDCacheFlushRange_routine.address);
    Put8(kState + 1660, 0), Put8(kState + 1661, 1);
    MemoryWatch idle = WatchMemory();
    Call(Ov2GfxUploadPending_routine, {0, kState + 1660});
    idle.ExpectUnchanged();
    EXPECT_EQ(CallOrder(), std::vector<u32>{}) << "nothing, not even the cache";
    Put8(kState + 1660, 1);
    MemoryWatch watch = WatchMemory();
    Call(Ov2GfxUploadPending_routine, {0, kState + 1660});
    Call(Ov2GfxUploadPending_routine, {0, kState + 1661});
    watch.ExpectChanges({At8(kState + 1660, 0), At8(kState + 1661, 0)});
    // Flush (address, bytes), then load (source, offset, bytes): the main screen's 24 KiB at
    // its start, the sub screen's 12 KiB behind its first 12 KiB.
    ExpectCallList({{SysDCacheFlushRange_routine.address, {kBufA, 0x6000}},
                    {SysLoadBg0Char_routine.address, {kBufA, 0, 0x6000}},
                    {SysDCacheFlushRange_routine.address, {kBufB, 0x3000}},
                    {SysLoadSubBg0Char_routine.address, {kBufB, 0x3000, 0x3000}}});
}

TEST_F(Ov2DisplayStepTest, ShadowCommitSendsEachHalfToItsEngine) {
    static constexpr u32 kShadowVar = 0x02100810, kShadow = 0x02114000;
    Plant32(0x0234F270, kShadowVar), Plant32(kShadowVar, kShadow);
    Spy(SysDCacheFlushRange_routine.address);
    Spy(SysLoadOam_routine.address);
    Spy(SysLoadSubOam_routine.address);
    MemoryWatch watch = WatchMemory();
    Call(Ov2GfxShadowCommit_routine, {});
    watch.ExpectUnchanged();
    // The whole 2 KiB flushed; (source, offset, bytes): the first half at the main engine's start,
    // the second at the sub engine's.
    ExpectCallList({{SysDCacheFlushRange_routine.address, {kShadow, 0x800}},
                    {SysLoadOam_routine.address, {kShadow, 0, 0x400}},
                    {SysLoadSubOam_routine.address, {kShadow + 0x400, 0, 0x400}}});
}

TEST_F(Ov2DisplayStepTest, ForwardersPassTheirArgument) {
    constexpr u32 kList = 0x02100900, kBlockVar = 0x02100910, kBlock = 0x02113000, kTableVar = 0x02100914;
    constexpr u32 kTargetC = 0x02340300, kTargetD = 0x02340304, kTargetE = 0x02340308;
    Plant32(0x0234F18C, kTargetC), Plant32(0x0234F17C, kTargetD), Plant32(0x0234F2BC, kTargetE);
    Plant32(0x0234F2B8, kBlockVar), Plant32(kBlockVar, kBlock), Plant32(kBlock + 0x800 + 4, 0x8E7D6CE1);
    Plant32(kList + 4, 0x8C7B6AC1); // whole words, every byte set
    for (u32 t : {kTargetC, kTargetD, kTargetE}) Ov2Fake(t, [](u32* r) { return r[0] + 1; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2ForwardC_routine, {kList, 0x77}).r0, 0x8C7B6AC2u);
    EXPECT_EQ(Call(Ov2ForwardD_routine, {kList, 0x78}).r0, kList + 9);
    EXPECT_EQ(Call(Ov2ForwardE_routine, {1, 0x79}).r0, 0x8E7D6CE2u);
    watch.ExpectUnchanged();
    // The list's first node or tail node, screen 1's ring; r1 passes unchanged.
    ExpectCallList({{kTargetC, {0x8C7B6AC1, 0x77}}, {kTargetD, {kList + 8, 0x78}}, {kTargetE, {0x8E7D6CE1, 0x79}}});
    Plant32(0x0234F320, kTableVar), Plant32(kTableVar, 0x02120000);
    // Entry 5 of table 1 (8-byte entries, 1024 bytes a table); entry 0 of table 0.
    EXPECT_EQ(CallChanging(Ov2TableEntryAddr_routine, {1, 5}, {}), 0x02120000u + 1024 + 40);
    EXPECT_EQ(CallChanging(Ov2TableEntryAddr_routine, {0, 0}, {}), 0x02120000u);
    Put8(kList + 12, 0x9C);
    EXPECT_EQ(CallChanging(Ov2RecordByte12_routine, {kList}, {}), 0x9Cu) << "unsigned";
}

// The list dispatch draws a character with the font of the table's entry for
// the index, the other arguments one place on (canvas, pen x and y, colour,
// the code's low half), through the real character draw into a canvas.
class Ov2ListDispatchTest : public Ov2CanvasTest {
protected:
    static constexpr u32 kTableVar = 0x02136000, kTable = 0x02136100;
    void SetUp() override {
        Ov2CanvasTest::SetUp();
        Canvas(16, 16, 4, false, 16);
        Fill(kArea, 16 * 16 * 32, 0);
        Plant32(0x0234E138, kTableVar), Plant32(kTableVar, kTable);
        Fill(kTable, 64, 0);
        PlantDotFont(kTable + 3 * 8); // entry 3's font
    }
};

TEST_F(Ov2ListDispatchTest, DrawsWithTheFontOfTheEntryAndTheArgumentsOnePlaceOn) {
    // 'A' (the code's high half ignored) in colour 2 at (20, 30); the dot font's 'A' advances 5.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2ListDispatchCall_routine, {kCanvas, 20, 30, 2}, {0xFFFF0000 | 'A', 3}).r0, 5u);
    watch.ExpectChanges({{kArea, Bytes(kArea, 16 * 16 * 32)}}); // the canvas only (its pixels below)
    EXPECT_EQ(Drawn(), (std::set<std::pair<s32, s32>>{{20, 30}}));
    EXPECT_EQ(Pixel(20, 30), 2u) << "the colour";
}

TEST_F(Ov2DisplayStepTest, VBlankRunsTheFrameTasksAndSetsTheCheckBit) {
    constexpr u32 kBase = 0x02114000, kTaskFn = 0x02340400;
    Plant32(0x0234F0BC, kBase), Plant32(kBase + 0x3FF8, 0x00050100); // other bits in both halves stay
    UseListRoutines();
    // A frame task (queue 1) and a step task (queue 0): only the frame task runs.
    Ov2Fake(kTaskFn, [](u32*) {});
    const u32 frame = Call(Ov2TaskPost_routine, {1, kTaskFn, 0x71, 100}).r0;
    Call(Ov2TaskPost_routine, {0, kTaskFn, 0x70, 100});
    ASSERT_NE(frame, 0u);
    ForgetCalls();
    MemoryWatch watch = WatchMemory();
    Call(Ov2VBlankStep_routine, {});
    watch.ExpectChanges({At32(kBase + 0x3FF8, 0x00050101)});
    ExpectCallList({{kTaskFn, {frame, 0x71}}});
}

TEST_F(Ov2DisplayStepTest, ClearFillsBothEnginesMemory) {
    Plant32(0x0234F840, 0x1F), Plant32(0x0234F844, 0x06894000), Plant32(0x0234F848, 0x07000400),
        Plant32(0x0234F84C, 0x05000400);
    Spy(SysVramAddLcdc_routine.address);
    Spy(SysVramDisableLcdc_routine.address);
    Spy(SysCpuFillFast32_routine.address);
    MemoryWatch watch = WatchMemory();
    Call(Ov2DisplayClear_routine, {});
    watch.ExpectUnchanged();
    ExpectCallList(DisplayClearCalls()); // the banks go back after the two graphics clears
}

} // namespace
} // namespace link_display_test
