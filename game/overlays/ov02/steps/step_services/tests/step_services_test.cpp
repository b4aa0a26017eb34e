// The small step services on real guest memory, heap, task queues, input
// checks, copies and file loading (its ROM file system a host table behind
// doubles of the file routines). Text drawing's glyph lookups are doubles:
// the fonts they read belong to the text module's fixture, and the drawing
// only hands on what they answer; the glyph drawing runs down to the canvas's
// glyph operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/tests/step_fixture.h"
#include "game/overlays/ov02/text/text_panels/tests/panel_fixture.h"

namespace step_services_test {
namespace {
using namespace ov02test;

class Ov2StepServicesTest : public Ov2StepTest {
protected:
    // Video memory reads back (the characters a release clears).
    void UseOv2Console() override { UseConsole<PanelConsole>(); }
    static constexpr u32 kBytes = 0x02118000, kWide = 0x02118100;
};

TEST_F(Ov2StepServicesTest, LengthAndWideningStopAtTheZeroByteOrTheLimit) {
    struct Case {
        std::string text;
        u32 n, length, widened;
    } cases[] = {
        {"ab", 5, 2, 2},  {"abcdefg", 5, 5, 4},      {"abc", 3, 3, 2}, {"abc", 1, 1, 0},
        {"abc", 0, 0, 0}, {"abc", 0xFFFFFFFF, 0, 0}, {"", 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.n));
        PlantString(kBytes, c.text);
        Fill(kWide, 32, 0xEE);
        MemoryWatch length = WatchMemory();
        EXPECT_EQ(Call(Ov2StrLengthMax_routine, {kBytes, c.n}).r0, c.length);
        length.ExpectUnchanged();
        MemoryWatch widen = WatchMemory();
        EXPECT_EQ(Call(Ov2TextWiden_routine, {kWide, kBytes, c.n}).r0, c.widened);
        // Each character as a halfword, then the terminator, nothing past it.
        std::vector<ChangedBytes> want;
        for (u32 i = 0; i < c.widened; i++) want.push_back(At16(kWide + 2 * i, u8(c.text[i])));
        want.push_back(At16(kWide + 2 * c.widened, 0));
        widen.ExpectChanges(want);
    }
}

TEST_F(Ov2StepServicesTest, TextDrawCentresEachGlyphInItsCellAndReplacesUnknownCharacters) {
    constexpr u32 kFonts = 0x02118200, kGlyphs = 0x02118400, kString = 0x02118680;
    constexpr u32 kNotFound = 0xFFFF, kCanvas = 0x02118600;
    Plant32(kTextDrawFontsPool, kFonts), Plant32(kTextDrawNotFoundPool, kNotFound);
    UseGlyphDrawing(kFonts, 2, 0x8009); // the fonts' replacement glyph, past the sign bit
    UseGlyphCanvas(kCanvas, kCanvas + 0x40);
    // Glyph g's record at kGlyphs + 4 g (left bearing 0, width, advance): advance 6 for g = 'A',
    // -3 for the replacement (wider than nothing, centred right), 14 for 'W' (wider than its cell,
    // centred left of it).
    PlantBytes(kGlyphs + 4 * 'A', {0, 6, 6}), PlantBytes(kGlyphs + 4 * 0x8009, {0, 3, 0xFD});
    PlantBytes(kGlyphs + 4 * 'W', {0, 14, 14});
    Ov2Fake(Ov2GlyphIndex_routine.address, [](u32* r) { return r[1] == 'A' || r[1] == 'W' ? r[1] : kNotFound; });
    Ov2Fake(Ov2GlyphWidths_routine.address, [](u32* r) { return kGlyphs + 4 * r[1]; });
    Put16(kString, 'A'), Put16(kString + 2, 0x8A7A) /* unknown, past the sign bit */, Put16(kString + 4, 'A'),
        Put16(kString + 6, 'W');
    Put16(kString + 8, 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2TextDraw_routine, {kCanvas, 20, 30, 4}, {10, kString, 1});
    watch.ExpectUnchanged(); // the glyphs go to the canvas's operation, nothing stored here
    // (font, character): the drawing's lookup and the glyph's own, per character.
    ExpectCallsTo(Ov2GlyphIndex_routine, {{kFonts + 8, 'A'},
                                          {kFonts + 8, 'A'},
                                          {kFonts + 8, 0x8A7A},
                                          {kFonts + 8, 0x8A7A},
                                          {kFonts + 8, 'A'},
                                          {kFonts + 8, 'A'},
                                          {kFonts + 8, 'W'},
                                          {kFonts + 8, 'W'}});
    EXPECT_EQ(glyphsDrawn, (std::vector<GlyphDrawn>{{kCanvas, kFonts + 8, 22, 30, 4, 'A'},
                                                    {kCanvas, kFonts + 8, 36, 30, 4, 0x8009},
                                                    {kCanvas, kFonts + 8, 42, 30, 4, 'A'},
                                                    {kCanvas, kFonts + 8, 48, 30, 4, 'W'}}));
    // (font, glyph): the replacement's record for the unknown character.
    ExpectCallsTo(Ov2GlyphWidths_routine, {{kFonts + 8, 'A'},
                                           {kFonts + 8, 'A'},
                                           {kFonts + 8, 0x8009},
                                           {kFonts + 8, 0x8009},
                                           {kFonts + 8, 'A'},
                                           {kFonts + 8, 'A'},
                                           {kFonts + 8, 'W'},
                                           {kFonts + 8, 'W'}});
    ForgetCalls(), glyphsDrawn.clear();
    Put16(kString, 0);
    MemoryWatch empty = WatchMemory();
    Call(Ov2TextDraw_routine, {kCanvas, 20, 30, 4}, {10, kString, 1});
    empty.ExpectUnchanged();
    EXPECT_TRUE(CallOrder().empty()) << "an empty string draws nothing";
}

TEST_F(Ov2StepServicesTest, TouchInRectTurnsPositionAndSizeIntoInclusiveBounds) {
    constexpr u32 kRect = 0x02118700, kTouchWord = 0x02118710;
    Plant32(kTouchWordPool, kTouchWord);
    Put16(kRect, 100), Put16(kRect + 2, 50), Put16(kRect + 4, 20), Put16(kRect + 6, 10);
    struct Case {
        u32 lock, x, y, inside;
    } cases[] = {{0, 100, 50, 1}, {0, 120, 60, 1},      {0, 121, 60, 0},     {0, 99, 55, 0},
                 {0, 110, 61, 0}, {0x8000, 110, 55, 0}, {0x7FFF, 110, 55, 1}};
    for (const Case& c : cases) {
        Put16(kTouchWord, c.lock);
        Touch(c.x, c.y);
        MemoryWatch watch = WatchMemory(); // the bounds live on the stack
        EXPECT_EQ(Call(Ov2TouchInRect_routine, {kRect}).r0, c.inside) << c.lock << " " << c.x << "," << c.y;
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov2StepServicesTest, EntryReleaseClearsTheEntrysCharactersEndsItsTaskAndFreesItsBuffer) {
    constexpr u32 kStateGlobal = 0x02118800, kState = 0x02119000, kTransfer = 0x0234AD00;
    Plant32(kStateBgReleasePool, kStateGlobal), Plant32(kStateGlobal, kState);
    Ov2Double(kTransfer);
    Plant32(0x020775C8, 0x04000008), Put16(0x04000008, 0x0004); // BG0 characters at 0x06004000
    Plant32(0x04000000, 0);
    const u32 base = 0x06004000;
    struct Case {
        u32 panel, cleared;
    } cases[] = {{kState + kStateBgPanels, 0x6000}, {kState + kStateBgPanels + 48, 0x3000}};
    for (const Case& c : cases) {
        Fill(base, 0x6400, 0x77);
        const u32 buffer = Call(Ov2AllocZero_routine, {64, 4}).r0;
        Plant32(c.panel + kStatePanelBuffer, buffer);
        const u32 node = Call(Ov2TaskPost_routine, {1, kTransfer, c.panel, 120}).r0;
        Plant32(c.panel + kPanelTask, node);
        const u32 top = Peek8(Peek32(QueueAt(1) + kQueueReleaseRing) + kRingTop);
        const std::vector<u32> headers = HeapHeaders();
        MemoryWatch watch = WatchMemory();
        Call(Ov2EntryRelease_routine, {c.panel});
        // The characters cleared to their last byte, the transfer task's removal asked, the buffer
        // freed and its word cleared.
        watch.ExpectChanges(
            std::vector<ChangedBytes>{ZerosAt(base, c.cleared), At32(c.panel + kStatePanelBuffer, 0)} +
            RemovalAsked(1, node, top) + HeapBookkeeping(kArena, headers));
        Call(Ov2TaskQueueRun_routine, {1});
        EXPECT_TRUE(Queued(1).empty());
        EXPECT_TRUE(Blocks(Peek32(kHeapHandle) + kHeapUsedList).empty());
    }
}

TEST_F(Ov2StepServicesTest, JobFlagsFollowTheJobRecord) {
    constexpr u32 kStructure = 0x02118900, kJob = 0x02118A00, kJobRoutine = 0x0234AE00;
    for (u32 pool : {kJobStartPool, kJobRunningPool, kJobIdlePool}) Plant32(pool, kStructure);
    Plant32(kJobRoutinePool, kJobRoutine);
    Plant32(kStructure + kJobRecord, 0);
    EXPECT_EQ(CallChanging(Ov2JobIdle_routine, {}, {}), 1u) << "no job record";
    Plant32(kStructure + kJobRecord, kJob);
    Fill(kJob, 32, 0);
    EXPECT_EQ(CallChanging(Ov2JobIdle_routine, {}, {}), 1u);
    EXPECT_EQ(CallChanging(Ov2JobRunning_routine, {}, {}), 0u);
    const u32 Q = QueueAt(0), top = Peek8(Peek32(Q + kQueueRing) + kRingTop);
    const auto posted = PostedTask(0, Q + kQueueHead, Q + kQueueTail, kJobRoutine, 0, 120, top);
    MemoryWatch watch = WatchMemory();
    Call(Ov2JobStart_routine, {});
    const u32 node = Peek32(kJob + kJobTask);
    EXPECT_EQ(Queued(0), std::vector<u32>{node});
    watch.ExpectChanges(std::vector<ChangedBytes>{At8(kJob + kJobBusy, 1), At32(kJob + kJobTask, node)} + posted);
    EXPECT_EQ(CallChanging(Ov2JobIdle_routine, {}, {}), 0u);
    EXPECT_EQ(CallChanging(Ov2JobRunning_routine, {}, {}), 1u);
    // Each flag reads its own field: the posted task word, the busy byte.
    struct Case {
        u8 fill;
        u32 task, busy, running, idle;
    } cases[] = {{0x00, 0x02118B00, 0, 1, 1}, {0x00, 0, 1, 0, 0}, {0xEE, 0, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy);
        Fill(kJob, 32, c.fill);
        Plant32(kJob + kJobTask, c.task), Put8(kJob + kJobBusy, c.busy);
        EXPECT_EQ(CallChanging(Ov2JobRunning_routine, {}, {}), c.running);
        EXPECT_EQ(CallChanging(Ov2JobIdle_routine, {}, {}), c.idle);
    }
}

TEST_F(Ov2StepServicesTest, ForwardersAndTheMethodCallPassTheirArgumentsOn) {
    constexpr u32 kTarget = 0x0234AF00, kReset = 0x0234B000, kMethod = 0x0234B100, kObject = 0x02118B00;
    Plant32(kForwardARoutinePool, kTarget), Plant32(kForwardAValuePool, 0x55);
    Plant32(kFeedbackObjectPool, kCueObjectGlobal), Plant32(kFeedbackResetPool, kReset);
    Plant32(kObject + 20, 0x02118C00), Plant32(0x02118C04, kMethod);
    for (u32 a : {kTarget, kReset, kMethod}) Ov2Double(a);
    MemoryWatch watch = WatchMemory();
    Call(Ov2StepForwardA_routine, {});
    Call(Ov2StepForwardB_routine, {});
    Call(Ov2StepCallback_routine, {kObject, 7, 8});
    watch.ExpectUnchanged();
    ExpectCallList({{kTarget, {0x55}}, {kReset, {kCueObject + 148, 0}}, {kMethod, {kObject, 7, 8}}});
}

class Ov2StepFilesTest : public Ov2StepServicesTest {
protected:
    static constexpr u32 kNameBuffer = 0x02118D00, kLetters = 0x02118D80, kSuffix = 0x02118D90;
    static constexpr u32 kArchiveGlobal = 0x02118DA0, kArchiveBlock = 0x02118E00, kCountRing = 0x02118F00;
    static constexpr u32 kFileTable = 0x02119000, kNames = 0x02119100, kName0 = 0x02119200, kName1 = 0x02119220;
    static constexpr u32 kBlockGlobal = 0x02119300, kNamedTask = 0x0234B200;

    void SetUp() override {
        Ov2StepServicesTest::SetUp();
        Plant32(0x02334DA0, kNameBuffer), Fill(kNameBuffer, 64, 0);
        Plant32(0x02334DA4, kLetters), PlantString(kLetters, "ABCDEFG");
        Plant32(0x0234CF74, kSuffix), PlantString(kSuffix, "_lz");
        Plant32(0x0234CF70, kArchiveGlobal), Plant32(0x0234CFA8, kArchiveGlobal);
        Plant32(kArchiveGlobal, kArchiveBlock), Plant32(kArchiveBlock + 132, kCountRing);
        PlantRing(kCountRing, 33, std::vector<u32>(32, 0));
        UseFileSystem();
        files["data_x.bin"] = {1, 2, 3, 4, 5, 6, 7, 8};
        files["menu_x.bin"] = {9, 8, 7, 6};
        PlantString(kName0, "data_x.bin"), PlantString(kName1, "menu_x.bin");
    }
};

TEST_F(Ov2StepFilesTest, FileTableLoadKeepsTheWholeFileInItsSlot) {
    Plant32(kFileTablePool, kFileTable);
    Fill(kFileTable, 16, 0x5A);
    MemoryWatch watch = WatchMemory();
    Call(Ov2FileTableLoad_routine, {2, kName0});
    const u32 block = Peek32(kFileTable + 8);
    ExpectAllocation(block, 8, 4);
    // The file in its block, one count off file loading's ring, the slot's word and no neighbour.
    watch.ExpectChanges(HeapBookkeeping() +
                        std::vector<ChangedBytes>{{block, files["data_x.bin"]},
                                                  At8(kCountRing + kRingTop, 31),
                                                  At32(kFileTable + 8, block)} +
                        Division(31 + 33, 33));
}

TEST_F(Ov2StepFilesTest, StepLoadNamedLoadsTheNamedFileAndPostsItsVBlankRoutine) {
    Plant32(kLoadNamedTablePool, kNames), Plant32(kNames + 4, kName0), Plant32(kNames + 12, kName1);
    Plant32(kLoadNamedBlockPool, kBlockGlobal), Plant32(kLoadNamedRoutinePool, kNamedTask);
    const u32 Q = QueueAt(1), top = Peek8(Peek32(Q + kQueueRing) + kRingTop);
    const std::vector<ChangedBytes> posted = PostedTask(1, Q + 12, Q + 32, kNamedTask, 0, 120, top);
    MemoryWatch watch = WatchMemory();
    Call(Ov2StepLoadNamed_routine, {3});
    const u32 block = Peek32(kBlockGlobal);
    ExpectAllocation(block, 4, 4);
    // The name buffer as the name copy leaves it (its tests), the file loaded and the task posted.
    watch.ExpectChanges(watch.AsLeftWithin({{kNameBuffer, kNameBuffer + 64}}) + HeapBookkeeping() +
                        std::vector<ChangedBytes>{
                            {block, files["menu_x.bin"]}, At8(kCountRing + kRingTop, 31), At32(kBlockGlobal, block)} +
                        posted);
    EXPECT_EQ(Bytes(Peek32(kBlockGlobal), 4), files["menu_x.bin"]);
    const auto nodes = Queued(1);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(Peek32(nodes[0] + kTaskRoutine), kNamedTask);
    EXPECT_EQ(Peek32(nodes[0] + kTaskArg), 0u);
    EXPECT_EQ(Peek8(nodes[0] + kTaskPriority), 120u);
}

} // namespace
} // namespace step_services_test
