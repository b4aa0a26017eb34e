// Overlay groups over doubles of the system library's overlay routines; the
// group-to-overlay tables are planted (group k loads overlay 100 + k and
// unloads overlay 200 + k). The loader has no registry row of its own (the
// runtime's hook owns its address); here it is put at that address directly.
#include "game/tests/fixture/file_fixture.h"

namespace overlay_groups_test {
namespace {

using namespace filetest;

constexpr u32 kSlots = 0x02100000, kLocation = 0x02100100, kMessage = 0x02100200;

class OverlayGroupsTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        for (u32 pool : {0x020040A0u, 0x020047CCu, 0x02004ED8u}) Plant32(pool, kSlots);
        for (u32 pool : {0x020040A4u, 0x020047D0u, 0x02004EDCu}) Plant32(pool, kLocation);
        for (u32 pool : {0x020040A8u, 0x020047D4u, 0x02004EE0u}) Plant32(pool, kMessage);
        for (u32 i = 0; i < 12; i++) Plant32(kLocation + 4 * i, 0x10C0 + i);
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
    };
    for (const Case& c : cases) {
        Slots(c.slots[0], c.slots[1], c.slots[2]);
        for (auto [id, loaded] : c.answers)
            EXPECT_EQ(Call(IdDispatch37A_routine, {id}).r0, loaded)
                << "slots " << c.slots[0] << "/" << c.slots[1] << "/" << c.slots[2] << " group " << id;
    }
    EXPECT_TRUE(doubles.events.empty());
}

TEST_F(OverlayGroupsTest, OutOfRangeIdsStopTheGameWithTheirLocation) {
    struct Case {
        const fen::Routine* routine;
        u32 pair;
    } cases[] = {{&IdDispatch37A_routine, 4}, {&IdDispatch37B_routine, 8}, {&OverlayGroupLoad_routine, 6}};
    for (const Case& c : cases) {
        for (u32 id : {37u, 0xFFFFFFFFu}) {
            doubles.events.clear();
            Slots(1, 2, 3);
            Call(*c.routine, {id});
            ASSERT_EQ(doubles.Order(), std::vector<u32>{DiagnosticFormat_routine.address});
            const Event e = doubles.events[0];
            EXPECT_EQ(Peek32(e.r0), 0x10C0 + c.pair);
            EXPECT_EQ(Peek32(e.r0 + 4), 0x10C0 + c.pair + 1);
            EXPECT_EQ(e.r1, kMessage);
            EXPECT_EQ(SlotWords(), (std::vector<u32>{1, 2, 3}));
        }
    }
}

TEST_F(OverlayGroupsTest, LoadRecordsTheGroupThenLoadsAndStartsItsOverlay) {
    struct Case {
        u32 id;
        std::vector<u32> before, after;
    } cases[] = {
        {2, {0, 0, 0}, {0, 0, 2}},      {15, {0, 0, 2}, {0, 15, 2}},
        {20, {17, 13, 2}, {20, 13, 2}}, // the group it replaces is not unloaded
        {5, {0, 0, 1}, {0, 5, 1}},      {36, {0, 14, 2}, {36, 14, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        doubles.events.clear();
        Slots(c.before[0], c.before[1], c.before[2]);
        doubles.actions[FileAccessBegin_routine.address] = [this, c](u32*) {
            EXPECT_EQ(SlotWords(), c.after) << "recorded first";
        };
        Call(OverlayGroupLoad_routine, {c.id});
        EXPECT_EQ(SlotWords(), c.after);
        ASSERT_EQ(doubles.Order(),
                  (std::vector<u32>{FileAccessBegin_routine.address, SysICacheInvalidateAll_routine.address,
                                    SysDCacheFlushAll_routine.address, FsOverlayInfoGet_routine.address,
                                    FsOverlayLoadImage_routine.address, FsOverlayStart_routine.address,
                                    FileAccessEnd_routine.address}));
        const Event info = doubles.Of(FsOverlayInfoGet_routine.address)[0];
        EXPECT_EQ(info.r1, 0u);
        EXPECT_EQ(info.r2, 100 + c.id);
        EXPECT_EQ(doubles.Of(FsOverlayLoadImage_routine.address)[0].r0, info.r0) << "the same record";
        EXPECT_EQ(doubles.Of(FsOverlayStart_routine.address)[0].r0, info.r0);
    }
    doubles.actions.erase(FileAccessBegin_routine.address);
    doubles.events.clear();
    Slots(7, 8, 9);
    Call(OverlayGroupLoad_routine, {0});
    EXPECT_TRUE(doubles.events.empty()) << "group 0: no lock, no cache work";
    EXPECT_EQ(SlotWords(), (std::vector<u32>{7, 8, 9}));
}

TEST_F(OverlayGroupsTest, AFailedStepIsReportedAndTheLaterStepsSkipped) {
    struct Case {
        u32 failing;
        std::vector<u32> fsCalls;
    } cases[] = {
        {FsOverlayInfoGet_routine.address, {FsOverlayInfoGet_routine.address}},
        {FsOverlayLoadImage_routine.address, {FsOverlayInfoGet_routine.address, FsOverlayLoadImage_routine.address}},
    };
    for (const Case& c : cases) {
        doubles.events.clear();
        doubles.actions[FsOverlayInfoGet_routine.address] = [](u32* r) { r[0] = 1; };
        doubles.actions[FsOverlayLoadImage_routine.address] = [](u32* r) { r[0] = 1; };
        doubles.actions[c.failing] = [](u32* r) { r[0] = 0; };
        Call(OverlayGroupLoad_routine, {13});
        std::vector<u32> fsCalls;
        for (u32 a : doubles.Order())
            if (a == FsOverlayInfoGet_routine.address || a == FsOverlayLoadImage_routine.address ||
                a == FsOverlayStart_routine.address)
                fsCalls.push_back(a);
        EXPECT_EQ(fsCalls, c.fsCalls);
        ASSERT_EQ(doubles.Count(FatalErrorCheck_routine.address), 1u);
        EXPECT_EQ(doubles.Of(FatalErrorCheck_routine.address)[0].r0, 1u);
        EXPECT_EQ(doubles.Count(FileAccessEnd_routine.address), 1u);
    }
}

TEST_F(OverlayGroupsTest, UnloadClearsTheLevelAndUnloadsTheGroupsOverlay) {
    struct Case {
        u32 id;
        std::vector<u32> before, after;
        u32 result;
    } cases[] = {
        {14, {0, 13, 2}, {0, 0, 2}, 1}, // whatever group the level held
        {2, {0, 0, 2}, {0, 0, 0}, 1},
        {31, {31, 13, 2}, {0, 13, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        doubles.events.clear();
        Slots(c.before[0], c.before[1], c.before[2]);
        doubles.actions[FsOverlayUnloadById_routine.address] = [c](u32* r) { r[0] = c.result; };
        Call(IdDispatch37B_routine, {c.id});
        EXPECT_EQ(SlotWords(), c.after);
        const auto unload = doubles.Of(FsOverlayUnloadById_routine.address);
        ASSERT_EQ(unload.size(), 1u);
        EXPECT_EQ(unload[0].r0, 0u);
        EXPECT_EQ(unload[0].r1, 200 + c.id);
        EXPECT_EQ(doubles.Count(FatalErrorCheck_routine.address), c.result ? 0u : 1u);
        EXPECT_EQ(doubles.Count(SysDCacheFlushAll_routine.address) +
                      doubles.Count(SysICacheInvalidateAll_routine.address),
                  0u);
        ASSERT_FALSE(doubles.Order().empty());
        EXPECT_EQ(doubles.Order().front(), FileAccessBegin_routine.address);
        EXPECT_EQ(doubles.Order().back(), FileAccessEnd_routine.address);
    }
    doubles.events.clear();
    Slots(7, 8, 9);
    Call(IdDispatch37B_routine, {0});
    EXPECT_TRUE(doubles.events.empty());
    EXPECT_EQ(SlotWords(), (std::vector<u32>{7, 8, 9}));
}

} // namespace
} // namespace overlay_groups_test
