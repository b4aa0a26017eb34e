// Overlay groups over doubles of the system library's overlay routines; the
// group-to-overlay tables are planted (group k loads overlay 100 + k and
// unloads overlay 200 + k). The loader has no registry row of its own (the
// runtime's hook owns its address); here it is put at that address directly.
#include "game/tests/fixture/file_fixture.h"

namespace overlay_groups_test {
namespace {

using namespace filetest;

constexpr u32 kSlots = 0x02100000, kLocation = 0x02100100, kMessage = 0x02100200;
// The slots and the stop message through the loader's and the unloader's own pool words:
// the same globals in the game, planted apart so that each routine's word shows.
constexpr u32 kLocationWord = 0xA0C010C0; // the location words are copied whole
constexpr u32 kLoadSlots = 0x02100020, kUnloadSlots = 0x02100040, kLoadMessage = 0x02100210,
              kUnloadMessage = 0x02100220;

class OverlayGroupsTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        Plant32(0x020040A0, kSlots), Plant32(0x020047CC, kLoadSlots), Plant32(0x02004ED8, kUnloadSlots);
        for (u32 pool : {0x020040A4u, 0x020047D0u, 0x02004EDCu}) Plant32(pool, kLocation);
        Plant32(0x020040A8, kMessage), Plant32(0x020047D4, kLoadMessage), Plant32(0x02004EE0, kUnloadMessage);
        for (u32 i = 0; i < 12; i++) Plant32(kLocation + 4 * i, kLocationWord + i);
        for (u32 k = 1; k <= 36; k++) {
            Plant32(0x020047D8 + 4 * (k - 1), 100 + k);
            Plant32(0x02004EE4 + 4 * (k - 1), 200 + k);
        }
        Log<FileAccessBegin_routine.address>();
        Log<FileAccessEnd_routine.address>();
        Log<SysICacheInvalidateAll_routine.address>();
        Log<SysDCacheFlushAll_routine.address>();
        Log<FsOverlayInfoGet_routine.address>();
        Log<FsOverlayLoadImage_routine.address>();
        Log<FsOverlayStart_routine.address>();
        Log<FsOverlayUnloadById_routine.address>();
        Log<FatalErrorCheck_routine.address>();
        Log<DiagnosticFormat_routine.address>();
        for (u32 a : {FsOverlayInfoGet_routine.address, FsOverlayLoadImage_routine.address,
                      FsOverlayUnloadById_routine.address})
            doubles.actions[a] = [](u32* r) { r[0] = 1; };
        Double(OverlayGroupLoad_routine.address, OverlayGroupLoad);
    }
    void Slots(u32 level3, u32 level2, u32 level1) {
        Plant32(kSlots, level3);
        Plant32(kSlots + 4, level2);
        Plant32(kSlots + 8, level1);
    }
    std::vector<u32> SlotWords() { return {Peek32(kSlots), Peek32(kSlots + 4), Peek32(kSlots + 8)}; }
};

TEST_F(OverlayGroupsTest, LoadedTestsTheSlotAndTheImmediateParent) {
    struct Case {
        std::vector<u32> slots;
        std::vector<std::pair<u32, u32>> answers;
    } cases[] = {
        {{0, 0, 0}, {{0, 1}, {1, 0}, {2, 0}, {4, 0}, {13, 0}}},
        {{7, 4, 0}, {{7, 1}, {4, 0}, {6, 0}, {0, 1}}},
        {{0, 15, 2}, {{15, 1}, {14, 0}, {2, 1}, {16, 0}, {1, 0}}},
        {{20, 13, 2}, {{20, 1}, {13, 1}, {32, 0}, {33, 0}, {12, 0}}},
        {{34, 14, 2}, {{34, 1}, {14, 1}, {36, 0}, {20, 0}}},
        {{5, 5, 1}, {{5, 1}, {4, 0}, {1, 1}, {3, 0}}},
        {{36, 14, 9}, {{36, 1}, {14, 0}}},
        {{12, 4, 1}, {{12, 1}, {4, 1}, {13, 0}}},
        {{0, 0, 3}, {{3, 1}, {2, 0}, {4, 0}}},      // 3, the last first-level group
        {{32, 13, 2}, {{32, 1}, {33, 0}, {31, 0}}}, // 32, the last group under 13
        {{33, 14, 2}, {{33, 1}, {32, 0}}},          // 33, the first group under 14
    };
    for (const Case& c : cases) {
        Slots(c.slots[0], c.slots[1], c.slots[2]);
        for (auto [id, loaded] : c.answers)
            EXPECT_EQ(CallChanging(IdDispatch37A_routine, {id}, {}), loaded)
                << "slots " << c.slots[0] << "/" << c.slots[1] << "/" << c.slots[2] << " group " << id;
    }
    EXPECT_TRUE(doubles.events.empty());
}

TEST_F(OverlayGroupsTest, OutOfRangeIdsStopTheGameWithTheirLocation) {
    struct Case {
        const fen::Routine* routine;
        u32 pair, message;
    } cases[] = {{&IdDispatch37A_routine, 4, kMessage},
                 {&IdDispatch37B_routine, 8, kUnloadMessage},
                 {&OverlayGroupLoad_routine, 6, kLoadMessage}};
    for (const Case& c : cases) {
        for (u32 id : {37u, 0xFFFFFFFFu}) {
            doubles.events.clear();
            Slots(1, 2, 3);
            // The location pair is on the routine's stack: nothing changes (the slots neither).
            CallChanging(*c.routine, {id}, {});
            ASSERT_EQ(doubles.Order(), std::vector<u32>{DiagnosticFormat_routine.address});
            const Event e = doubles.events[0];
            EXPECT_GE(e.r0, e.sp) << "the location is a copy on the routine's own stack";
            EXPECT_EQ(Peek32(e.r0), kLocationWord + c.pair);
            EXPECT_EQ(Peek32(e.r0 + 4), kLocationWord + c.pair + 1);
            EXPECT_EQ(e.r1, c.message);
            EXPECT_EQ(SlotWords(), (std::vector<u32>{1, 2, 3}));
        }
    }
}

TEST_F(OverlayGroupsTest, LoadRecordsTheGroupThenLoadsAndStartsItsOverlay) {
    // Level 1 is the word at +8, level 2 at +4, level 3 at +0; the group a level held is not unloaded.
    struct Case {
        u32 id, slot;
    } cases[] = {{1, 8},  {3, 8},  {4, 4},  {5, 4},  {6, 0},  {12, 0},
                 {13, 4}, {15, 4}, {16, 0}, {32, 0}, {33, 0}, {36, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        doubles.events.clear();
        PlantDistinct(kLoadSlots, 12, c.id);
        doubles.actions[FileAccessBegin_routine.address] = [this, c](u32*) {
            EXPECT_EQ(Peek32(kLoadSlots + c.slot), c.id) << "recorded first";
        };
        MemoryWatch watch = WatchMemory();
        Call(OverlayGroupLoad_routine, {c.id});
        watch.ExpectChanges({At32(kLoadSlots + c.slot, c.id)});
        ASSERT_EQ(doubles.Count(FsOverlayInfoGet_routine.address), 1u);
        const u32 record = doubles.Of(FsOverlayInfoGet_routine.address)[0].r0; // on the stack, one for all three
        ExpectCallList({{FileAccessBegin_routine.address, {}},
                        {SysICacheInvalidateAll_routine.address, {}},
                        {SysDCacheFlushAll_routine.address, {}},
                        {FsOverlayInfoGet_routine.address, {record, 0, 100 + c.id}},
                        {FsOverlayLoadImage_routine.address, {record}},
                        {FsOverlayStart_routine.address, {record}},
                        {FileAccessEnd_routine.address, {}}});
    }
    doubles.actions.erase(FileAccessBegin_routine.address);
    doubles.events.clear();
    Slots(7, 8, 9);
    MemoryWatch watch = WatchMemory();
    Call(OverlayGroupLoad_routine, {0});
    EXPECT_TRUE(doubles.events.empty()) << "group 0: no lock, no cache work";
    watch.ExpectUnchanged();
}

TEST_F(OverlayGroupsTest, AFailedStepIsReportedAndTheLaterStepsSkipped) {
    for (u32 failing : {FsOverlayInfoGet_routine.address, FsOverlayLoadImage_routine.address}) {
        doubles.events.clear();
        doubles.actions[FsOverlayInfoGet_routine.address] = [](u32* r) { r[0] = 1; };
        doubles.actions[FsOverlayLoadImage_routine.address] = [](u32* r) { r[0] = 1; };
        doubles.actions[failing] = [](u32* r) { r[0] = 0; };
        Call(OverlayGroupLoad_routine, {13});
        ASSERT_EQ(doubles.Count(FsOverlayInfoGet_routine.address), 1u);
        const u32 record = doubles.Of(FsOverlayInfoGet_routine.address)[0].r0;
        std::vector<CallRow> calls{{FileAccessBegin_routine.address, {}},
                                   {SysICacheInvalidateAll_routine.address, {}},
                                   {SysDCacheFlushAll_routine.address, {}},
                                   {FsOverlayInfoGet_routine.address, {record, 0, 113}}};
        if (failing == FsOverlayLoadImage_routine.address)
            calls.push_back({FsOverlayLoadImage_routine.address, {record}});
        calls.push_back({FatalErrorCheck_routine.address, {1}});
        calls.push_back({FileAccessEnd_routine.address, {}});
        ExpectCallList(calls);
    }
}

TEST_F(OverlayGroupsTest, UnloadClearsTheLevelAndUnloadsTheGroupsOverlay) {
    struct Case {
        u32 id, slot, result;
    } cases[] = {{14, 4, 1}, {2, 8, 1}, {31, 0, 0}, {1, 8, 1}, {5, 4, 1}, {12, 0, 1}, {13, 4, 1}, {36, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        doubles.events.clear();
        PlantDistinct(kUnloadSlots, 12, c.id); // whatever group the level held
        doubles.actions[FsOverlayUnloadById_routine.address] = [c](u32* r) { r[0] = c.result; };
        MemoryWatch watch = WatchMemory();
        Call(IdDispatch37B_routine, {c.id});
        watch.ExpectChanges({ZerosAt(kUnloadSlots + c.slot, 4)});
        std::vector<CallRow> calls{{FileAccessBegin_routine.address, {}},
                                   {FsOverlayUnloadById_routine.address, {0, 200 + c.id}}};
        if (!c.result) calls.push_back({FatalErrorCheck_routine.address, {1}});
        calls.push_back({FileAccessEnd_routine.address, {}});
        ExpectCallList(calls);
    }
    doubles.events.clear();
    Slots(7, 8, 9);
    MemoryWatch watch = WatchMemory();
    Call(IdDispatch37B_routine, {0});
    EXPECT_TRUE(doubles.events.empty());
    watch.ExpectUnchanged();
}

} // namespace
} // namespace overlay_groups_test
