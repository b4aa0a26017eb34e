// The pick-list screen's steps on the real fades, screen-state record, task
// queues, sprite entries and heap. The load step's file, notice and canvas
// services (other modules' translations that load real files and resources)
// are doubles held to their contracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov02/tests/entry_screens_fixture.h"

namespace pick_list_steps_test {
namespace {
using namespace ov02test;

class Ov2PickListStepTest : public Ov2ScreenStepTest {
protected:
    static constexpr u32 kState = 0x02112000, kTable = 0x02113000, kBgReg = 0x02112400;
    static constexpr u32 kFileRing = 0x02112800, kArchiveVar = 0x02112900, kArchive = 0x02112A00;

    void SetUp() override {
        Ov2ScreenStepTest::SetUp();
        Plant32(kPickStatePool, kState), Plant32(kPickCursorPool, kState);
        Fill(kState, 8, 0);
        Put8(kState + 1, 0xC3); // beside the cursor, not the screen's: a cursor access too wide shows
        Plant32(0x0233DC44, kBgReg);
        Plant32(0x0233DC58, kState + kPickWork);
        // The file layer's ring that a released file's slot goes back to.
        Plant32(0x0234CFA8, kArchiveVar), Plant32(kArchiveVar, kArchive), Plant32(kArchive + 132, kFileRing);
        PlantRing(kFileRing, 8, {});
        Plant32(kStateBgReleasePool, kDisplayVar);
        // Overlay 0's driver status: not ready, so block A may go.
        Fake(DrvStatusWord_routine.address, [](u32*) { return 0x8000u; });
    }
    // A work record as the load leaves it: two files, icons for min(count, 5) slots, a background task;
    // the thumb travel and a drag countdown beside the picked index and flag.
    u32 PlantWork(u32 count) {
        const u32 w = Call(Ov2AllocZero_routine, {kPickWorkBytes, 4}).r0;
        Plant32(kState + kPickWork, w);
        Plant32(w + kPickTable, kTable);
        Put8(w + kPickCount, count);
        Put8(w + kPickTravel, count <= 4 ? 0 : count <= 8 ? 31 : 55), Put8(w + kPickDragWait, 2);
        Plant32(w + kPickGfxFile, Call(Ov2AllocZero_routine, {64, 4}).r0);
        Plant32(w + kPickPaletteFile, Call(Ov2AllocZero_routine, {64, 4}).r0);
        Plant32(w + kPickCanvas, kDisplay + kStateBgPanels);
        for (u32 s = 0; s < count && s < 5; s++) {
            Plant32(w + kPickKindIcons + 4 * s, kSingles + 16 * s);
            Plant32(w + kPickLevelIcons + 4 * s, kSingles + 16 * s + 8);
        }
        Plant32(w + kPickBgTask, Call(Ov2TaskPost_routine, {1, 0x0233E118, 0, 110}).r0);
        return w;
    }
    static ChangedBytes Next(u32 step) { return At32(kStepControl + kStepCurrent, step); }
    // The screen's own records: its state, the step control and the screen-state record.
    static std::vector<std::pair<u32, u32>> Own(std::vector<std::pair<u32, u32>> more = {}) {
        more.insert(more.end(), {{kState, kState + 8}, {kStepControl, kStepControl + 32}, {kBar, kBar + kBarBytes}});
        return more;
    }
};

TEST_F(Ov2PickListStepTest, FrameCountNamesItsSuccessorFromTheHundredAndTwentiethFrame) {
    const u32 next = PlantNext(0x0233CEE8);
    constexpr u32 kCounter = 0x02112300;
    Plant32(0x0233CEE4, kCounter);
    struct Case {
        u32 before;
        bool names;
    };
    for (const Case c : {Case{0, false}, Case{118, false}, Case{119, true}, Case{200, true}, Case{255, false}}) {
        SCOPED_TRACE(c.before);
        Put8(kCounter, c.before);
        Plant32(kStepControl + kStepCurrent, 0);
        std::vector<ChangedBytes> rows{At8(kCounter, c.before + 1)}; // never reset: 255 wraps to 0
        if (c.names) rows.push_back(Next(next));
        CallChanging(Ov2StepFrameWait120_routine, {}, rows);
    }
}

TEST_F(Ov2PickListStepTest, FadeInWaitAndModeCheckSteps) {
    const u32 fadeIn = PlantNext(0x0233D384), waited = PlantNext(0x0233D3C0), checked = PlantNext(0x0233D3E8);
    // The fades, the blend and display registers as the fades left them, the next step; nothing else.
    MemoryWatch watch = WatchMemory();
    Call(Ov2Step_0233D334_routine, {});
    watch.ExpectChanges(FadeStepAsLeft(watch) + std::vector{At32(kStepControl + kStepCurrent, fadeIn)});
    EXPECT_EQ(FadeOf(1), (std::vector<u32>{2, 8, 1, 0x01}));
    EXPECT_EQ(FadeOf(0), (std::vector<u32>{2, 8, 1, 0x1D}));
    EXPECT_EQ(Planes(1), 0x01u);
    EXPECT_EQ(Planes(0), 0x1Du);
    EXPECT_EQ(NextStep(), fadeIn);

    // Engine 1 busy, engine 0 done: the step waits on engine 1 alone; then engine 0 busy; then on.
    Plant32(kStepControl + kStepCurrent, 0);
    FadeBusy(1, 1), FadeBusy(0, 0);
    CallChanging(Ov2Step_0233D388_routine, {}, {});
    FadeBusy(1, 0), FadeBusy(0, 1);
    CallChanging(Ov2Step_0233D388_routine, {}, {});
    FadeBusy(0, 0);
    CallChanging(Ov2Step_0233D388_routine, {}, {Next(waited)});

    SetChoice(-2);
    Put8(kBar + kBarLocked, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0233D3C4_routine, {}, {}); // the record has just been created
    SetChoice(-1);
    CallChanging(Ov2Step_0233D3C4_routine, {}, {At8(kBar + kBarLocked, 0), Next(checked)});
}

TEST_F(Ov2PickListStepTest, DelayAndFadeOutTheClosingWorkOnlyAfterAPick) {
    const u32 delayed = PlantNext(0x0233D9EC), faded = PlantNext(0x0233DA5C);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233D9D0_routine, {});
        watch.ExpectChangesWithin(Own(), {At8(kBar + kBarLocked, 1), Next(delayed)}); // the delay is the fades'
    }
    EXPECT_EQ(DelayFrames(), 8u);
    EXPECT_EQ(NextStep(), delayed);

    for (u32 picked : {0u, 1u}) {
        SCOPED_TRACE(picked);
        const u32 w = PlantWork(3);
        Put8(w + kPickPicked, picked);
        Put8(kBar + kBarClosing, 0), Put8(kBar + kBarLocked, 0);
        PlantFades();
        FadeBusy(1, 1);
        Plant32(kStepControl + kStepCurrent, 0);
        CallChanging(Ov2Step_0233D9F0_routine, {}, {}); // waits for engine 1
        FadeBusy(1, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233D9F0_routine, {});
        // After a pick the closing work is marked; without one the bar is locked (the fades are theirs).
        watch.ExpectChangesWithin(Own(),
                                  {picked ? At8(kBar + kBarClosing, 1) : At8(kBar + kBarLocked, 1), Next(faded)});
        EXPECT_EQ(FadeOf(1), (std::vector<u32>{3, 8, 1, 0x01}));
        EXPECT_EQ(FadeOf(0), (std::vector<u32>{3, 8, 1, 0x1D}));
        EXPECT_EQ(NextStep(), faded);
    }
}

TEST_F(Ov2PickListStepTest, CloseHandsTheResultOnAndFreesTheScreen) {
    const u32 cancelled = PlantNext(0x0233DC48), button = PlantNext(0x0233DC4C), kind = PlantNext(0x0233DC50),
              kind0 = PlantNext(0x0233DC54);
    struct Case {
        u32 picked, cursor, index, entryKind;
        u32 next;
        std::vector<u32> pairA, pairB;
        u32 freedBlocks, setNames, editLoads;
    };
    const Case cases[] = {{0, 1, 0, 0, cancelled, {2, 0}, {7, 7}, 1, 0, 1},
                          {1, 4, 0, 0, button, {0, 1}, {7, 7}, 1, 0, 0},
                          {1, 2, 6, 1, kind, {0, 1}, {1, 1}, 0, 1, 0},
                          {1, 2, 6, 0, kind0, {0, 1}, {0, 1}, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picked << " " << c.cursor << " kind " << c.entryKind);
        ForgetCalls();
        released.clear();
        const u32 w = PlantWork(9);
        Put8(w + kPickPicked, c.picked), Put8(kState + kPickCursor, c.cursor), Put8(w + kPickIndex, c.index);
        PlantString(kTable + 6 * kPickEntryBytes, "STATION6");
        Put8(kTable + c.index * kPickEntryBytes + kPickEntryKind, c.entryKind);
        Put8(kSettingsEdit + kWorkSlot, 2);
        PlantString(kSettingsEdit + kWorkName, "KEPT"), Put8(kSettingsEdit + kWorkStatus, 0x55);
        const u32 blockA = Call(Ov2AllocZero_routine, {64, 32}).r0;
        Plant32(kWlBlockVar, blockA);
        Call(Ov2ScrollBarCreate_routine, {1, 85, 236, 63}, {0});
        Call(Ov2MapStageCreate_routine, {kTable});
        const u32 bgTask = Peek32(w + kPickBgTask);
        Plant32(kDisplay + kStateBgPanels + kStatePanelBuffer, Call(Ov2AllocZero_routine, {64, 4}).r0);
        Plant32(kDisplay + kStateBgPanels + kPanelTask, Call(Ov2TaskPost_routine, {1, 0x02369000, 0, 120}).r0);
        // Slot 2 of the settings block as the edit copy's load finds it.
        PlantString(kSettingsEdit - kSettingsWork + 2 * kSlotBytes + kWorkName, "SLOT2");
        SetPlanes(1, 0x1F), SetPlanes(0, 0x1F);
        PlantRing(kFileRing, 8, {});
        SetPairB(7, 7);
        Plant32(kBgReg, 0x01230011), Plant32(kBgReg + 8, 0x04560022);
        Plant32(kStepControl + kStepCurrent, 0);
        // The waits, each on its own with the others done: engine 1, engine 0, the closing work.
        const u32 waits[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (const auto& busy : waits) {
            SCOPED_TRACE(testing::Message() << busy[0] << busy[1] << busy[2]);
            FadeBusy(1, busy[0]), FadeBusy(0, busy[1]), Put8(kBar + kBarClosing, busy[2]);
            CallChanging(Ov2StepPickListClose_routine, {}, {});
        }
        Put8(kBar + kBarClosing, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepPickListClose_routine, {});
        // The pairs, the next step, the work record's word and both offset registers cleared (the
        // releases are their own tests').
        watch.ExpectChangesWithin(Own({{kBgReg, kBgReg + 12}}),
                                  {Next(c.next), At32(kStepControl + kStepPairA, c.pairA[0]),
                                   At32(kStepControl + kStepPairA + 4, c.pairA[1]),
                                   At32(kStepControl + kStepPairB, c.pairB[0]),
                                   At32(kStepControl + kStepPairB + 4, c.pairB[1]), At32(kState + kPickWork, 0),
                                   At32(kBgReg, 0), At32(kBgReg + 8, 0)});
        std::vector<u32> icons; // five slots' kind and level icons, slot by slot
        for (u32 i = 0; i < 10; i++) icons.push_back(kSingles + 8 * i);
        EXPECT_EQ(released, icons);
        EXPECT_EQ(Planes(1), 0x1Eu);
        EXPECT_EQ(Planes(0), 0x02u);
        EXPECT_EQ(Peek32(kDisplay + kStateBgPanels + kStatePanelBuffer), 0u) << "the text canvas released";
        EXPECT_EQ(Peek32(kScrollVar), 0u) << "the scroll bar released";
        EXPECT_EQ(Peek32(kMapStageVar), 0u) << "the staging released";
        EXPECT_EQ(Peek32(kBgReg), 0u);
        EXPECT_EQ(Peek32(kBgReg + 8), 0u);
        EXPECT_EQ(Peek32(kWlBlockVar), c.freedBlocks ? 0u : blockA) << "block A freed on a cancel or the button";
        if (c.editLoads) {
            EXPECT_EQ(String(kSettingsEdit + kWorkName, 32), "SLOT2") << "the slot of the edit copy loaded again";
        }
        if (!c.editLoads) {
            EXPECT_EQ(String(kSettingsEdit + kWorkName, 32), c.setNames ? "STATION6" : "KEPT");
            EXPECT_EQ(Peek8(kSettingsEdit + kWorkStatus), c.setNames ? 0u : 0x55u);
        }
        // The background-offset task, the canvas's and the staging's upload task ended on queue 1.
        const u32 ring = Peek32(QueueAt(1) + kQueueReleaseRing);
        EXPECT_EQ(Peek8(ring + kRingTop), 3u);
        EXPECT_EQ(Peek32(ring + kRingSlots), bgTask);
        PlantQueues(8);
    }
}

TEST_F(Ov2PickListStepTest, PanelClosingStepsWaitForTheAnswerThenForThePanelToGo) {
    const u32 answered = PlantNext(0x0233E45C), gone = PlantNext(0x0233E484);
    for (u32 answer : {0xFFFFFFFEu, 1u}) {
        PanelAnswer(answer);
        CallChanging(Ov2Step_0233E434_routine, {}, {});
    }
    EXPECT_EQ(PanelClosing(), 0u);
    PanelAnswer(0);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233E434_routine, {});
        watch.ExpectChangesWithin(Own(), {Next(answered)}); // the panel's switch is its own test's
    }
    EXPECT_EQ(Cues(), (std::vector<u32>{6}));
    EXPECT_EQ(PanelClosing(), 1u);

    Put8(kBar + kBarLocked, 1);
    BarLocked(1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0233E460_routine, {}, {});
    PanelPresent(0);
    CallChanging(Ov2Step_0233E460_routine, {},
                 {At8(Peek32(kScrollVar) + kScrollLock, 0), At8(kBar + kBarLocked, 0), Next(gone)});
}

TEST_F(Ov2PickListStepTest, LoadBuildsTheScreenAndKeepsThePositionWhenComingBack) {
    const u32 next = PlantNext(0x0233CFC0);
    constexpr u32 kNames = 0x02112D00, kRegs = 0x02114800;
    Plant32(0x0233CFBC, 0x0233E118);
    Plant32(0x0233D0FC, kNames), Plant32(0x0233D100, kNames + 0x40);
    PlantString(kNames, "pick/graphics_data_1.bin"), PlantString(kNames + 0x40, "pick/palette_01.bin..");
    Put8(kSettingsEdit + kWorkSlot, 1); // the edit copy is slot 1's

    Plant32(0x0233D110, kRegs + 0x1000), Plant32(0x0233D114, kRegs + 0x1100);
    for (u32 i = 0; i < 0x1200; i += 2) Put16(kRegs + i, 0x12F0); // bits above the priority kept
    Plant32(0x0233D328, kTable + 0x400), Plant32(0x0233D330, kTable + 0x400), Plant32(0x0233D32C, 0x3FF);
    Plant32(0x0233DFC0, 0xFE00FF00), Plant32(0x0233E1B4, kTable + 0x500), Plant32(0x0233E1B8, kTable + 0x500);
    Plant32(0x0233E1BC, kTable + 0x500);
    // Block A's found-station table: six stations of 20 (the others keep the all-zero identifier).
    const u32 blockA = kTable - kWlStations;
    Plant32(kWlBlockVar, blockA);
    Fill(kTable, 20 * kPickEntryBytes, 0);
    for (u32 i : {0u, 1u, 2u, 3u, 4u, 7u}) Put8(kTable + i * kPickEntryBytes + kPickEntryId + 5, 1);
    for (u32 i = 0; i < 8; i++) PlantString(kTable + i * kPickEntryBytes, "S" + std::to_string(i));
    // The files: the graphics (2048 bytes, byte i = i * 7) and the palette (64 bytes, 0x40 + i).
    UseFiles();
    const std::string gfxName = WithLetter("pick/graphics_data_1.bin"),
                      paletteName = WithLetter("pick/palette_01.bin..");
    std::vector<u8> gfx(2048), palette(64);
    for (u32 i = 0; i < gfx.size(); i++) gfx[i] = static_cast<u8>(i * 7);
    for (u32 i = 0; i < palette.size(); i++) palette[i] = static_cast<u8>(0x40 + i);
    files[gfxName] = gfx, files[paletteName] = palette;
    UseNamedLoads();
    PlantNamedLoad(0x0233D104, 0x0233D108, 1);
    // The named loads for real, recorded: each (name, loader routine) as its pool words give them.
    OverlayThrough(2, Ov2NameLoad_routine.address, &Ov2NameLoad);
    UseMapRows();
    // Pair A's first word 1: the side icon row is built, of the screen's kind.
    Ov2Double(Ov2SideIconsCreate_routine.address);
    // The heap aligns every block to 4 whatever is asked: the request shows the alignment.
    OverlayThrough(2, Ov2AllocZero_routine.address, &Ov2AllocZero);
    Plant32(kStepControl + kStepPairA, 1);

    // Pair B's first word is a whole word: one with its low half 0 is a return (a third load would exhaust the heap).
    for (u32 back : {0u, 0x00010000u}) {
        SCOPED_TRACE(back);
        ForgetCalls();
        notices.clear();
        Put8(kNoticeFlag, 0);
        RefillSingles();
        // A first visit finds what an earlier list left (its offset past 255); a return its own position.
        Put8(kState + kPickCursor, 2), Put16(kState + kPickScroll, back ? 56 : 0x138);
        SetPairB(back, 0);
        Plant32(kStepControl + kStepCurrent, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepPickListLoad_routine, {});
        const u32 w = Peek32(kState + kPickWork);
        // The state (the position kept when coming back), the work record's word, the next step and
        // the registers' priorities: A, A + 2, A - 0x1000 to 3; B and B + 4 to 2; B + 2 to 3. The
        // work record's fields are checked below; the loads, sprites and tasks are their own tests'.
        watch.ExpectChangesWithin(Own({{kRegs, kRegs + 0x1200}}),
                                  {At8(kState + kPickCursor, back ? 2 : 0), At16(kState + kPickScroll, back ? 56 : 0),
                                   At32(kState + kPickWork, w), Next(next), At16(kRegs + 0x1000, 0x12F3),
                                   At16(kRegs + 0x1002, 0x12F3), At16(kRegs, 0x12F3), At16(kRegs + 0x1100, 0x12F2),
                                   At16(kRegs + 0x1104, 0x12F2), At16(kRegs + 0x1102, 0x12F3)});
        {
            // Each priority register is read, changed and written back as a halfword.
            std::vector<std::vector<u32>> regStores;
            for (const auto& st : watch.Stores())
                if (st.address >= kRegs && st.address < kRegs + 0x1200)
                    regStores.push_back({st.address, st.width, st.value});
            EXPECT_EQ(regStores, (std::vector<std::vector<u32>>{{kRegs + 0x1000, 2, 0x12F3},
                                                                {kRegs + 0x1002, 2, 0x12F3},
                                                                {kRegs, 2, 0x12F3},
                                                                {kRegs + 0x1100, 2, 0x12F2},
                                                                {kRegs + 0x1104, 2, 0x12F2},
                                                                {kRegs + 0x1102, 2, 0x12F3}}));
        }
        ASSERT_NE(w, 0u);
        ExpectAllocation(w, kPickWorkBytes, 4);
        // The work record's request first, (size, alignment); the loads' own follow.
        const std::vector<fentest::Call> allocs = CallsTo(Ov2AllocZero_routine.address);
        ASSERT_FALSE(allocs.empty());
        EXPECT_EQ((std::vector<u32>{allocs[0].r0, allocs[0].r1}), (std::vector<u32>{kPickWorkBytes, 4}));
        ExpectCallsTo(Ov2SideIconsCreate_routine, {{2}});
        ExpectCallsTo(Ov2BgCanvasOpen_routine, {{1, 0}, {0, 0}}); // (screen, font): the notice's, then the list's
        EXPECT_EQ(Peek8(w + kPickCount), 6u);
        // Each name (25 and 22 bytes, through the name buffer) found its own file (the three other
        // opens are the named loads' and the map rows').
        EXPECT_EQ(Count(FsFileOpen_routine.address), 2u + 3);
        const u32 gfxBlock = Peek32(w + kPickGfxFile), paletteBlock = Peek32(w + kPickPaletteFile);
        EXPECT_EQ(Bytes(gfxBlock, 2048), gfx) << "the graphics file read whole";
        EXPECT_EQ(Bytes(paletteBlock, 64), palette);
        EXPECT_EQ(gfxBlock % 4 | paletteBlock % 4, 0u) << "on 4 bytes";
        const u32 stage = Peek32(kMapStageVar);
        ASSERT_NE(stage, 0u) << "the graphics staged";
        EXPECT_EQ(Bytes(stage + kMapStageEntries, 1536), std::vector<u8>(gfx.begin(), gfx.begin() + 1536));
        EXPECT_EQ(Peek8(stage + kMapStageRequest), 1u) << "and their upload asked";
        Plant32(kMapStageVar, 0);
        EXPECT_EQ(namedLoads, (std::vector<u32>{1, 0})) << "the screen's one, then the notice's graphics";
        ExpectCallsTo(Ov2NameLoad_routine, {{kLoadNames + 32, kLoaderStandIn}, {kLoadNames, kLoaderStandIn}});
        namedLoads.clear();
        EXPECT_EQ(notices, (std::vector<Shown>{{0x34, 0xFFFFFFFF, 0}}));
        EXPECT_EQ(MapRows(), Peek8(kSettingsEdit + kWorkSlot) + 5u) << "the edit copy's slot's map rows";
        ResetMapRows();
        for (u32 i = 0; i < 0x1200; i += 2) Put16(kRegs + i, 0x12F0);
        EXPECT_EQ(SinglesHanded(), 10u) << "five slots of icons";
        EXPECT_EQ(Peek8(Peek32(kScrollVar) + kScrollMode), 1u);
        EXPECT_EQ(Peek8(Peek32(kScrollVar) + kScrollOffset), back ? 31u * 56 / 56 : 0u);
        EXPECT_EQ(Peek32(w + kPickCanvas), kDisplay + kStateBgPanels);
        const u32 task = Peek32(w + kPickBgTask);
        EXPECT_EQ(Peek32(task + kTaskRoutine), 0x0233E118u);
        EXPECT_EQ(Peek8(task + kTaskPriority), 110u);
        const auto queued = Queued(1);
        EXPECT_NE(std::find(queued.begin(), queued.end(), task), queued.end());
        EXPECT_EQ(drawn.size(), back ? 4u : 5u) << "the rows drawn, from entry 2 when back";
        drawn.clear();
        EXPECT_NE(Mark(0), 0u) << "the cursor shown";
    }
}

} // namespace
} // namespace pick_list_steps_test
