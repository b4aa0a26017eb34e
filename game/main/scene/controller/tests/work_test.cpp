// Opening and closing the controller, the mode test over the real list
// filler and area counter, and the readers of the list and its marks.
#include "game/main/scene/tests/scene_fixture.h"

namespace work_test {
namespace {
using namespace scenetest;
using namespace scene;

class SceneWorkTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        UseSceneAnchor({0x0206698C, 0x02066A40, 0x020676A8, 0x02067520, 0x020674E4, 0x02067580});
        Plant32(0x02066988, kWorkSize);
        Plant32(0x02066A3C, kWorkSize);
        Spy(SceneCtlListMenuClose_routine.address);
        Spy(SceneCtlPanelOpenForMode_routine.address);
        Spy(SceneCtlPanelFree_routine.address);
        Spy(WinHPanelClose_routine.address);
    }
    // The list builder as a double: it sees the mode in the object.
    void BuildAnswers(u32 result) {
        Fake<SceneCtlListBuild_routine.address>([this, result](u32*) {
            builtMode = Peek32(Work() + kWorkMode);
            return result;
        });
    }
    // An object as an open leaves it over the heap's dirty block: zeroed whole, then tagged.
    static std::vector<ChangedBytes> Opened(u32 w, u32 mode, u32 value, bool windows) {
        std::vector<ChangedBytes> out = {ZerosAt(w, kWorkSize), At32(w + kWorkMode, mode),
                                         At32(w + kWorkValue, value)};
        if (windows) out.push_back(At8(w + kWorkMenu, 0xFE)), out.push_back(At8(w + kWorkSideWindow, 0xFE));
        return out;
    }
    u32 builtMode = ~0u;
    u32 teamCount = 0;
};

TEST_F(SceneWorkTest, OpenBuildsAZeroedObjectInStateZero) {
    BuildAnswers(1);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SceneCtlOpen_routine, {14}).r0, 1u);
    ASSERT_EQ(allocs.size(), 1u);
    const u32 w = allocs[0].address;
    EXPECT_EQ(builtMode, 14u);
    // State, cursor, table and marks 0 over the whole size; the windows none yet.
    std::vector<ChangedBytes> effect = Opened(w, 14, 0xFFFFFFFF, true);
    effect.push_back(At32(kSceneAnchor + kLiveWork, w));
    watch.ExpectChanges(effect);
    ExpectCallList({{MemAlloc_routine.address, {kWorkSize, 8}},
                    {SceneCtlListBuild_routine.address, {}},
                    {SceneCtlPanelOpenForMode_routine.address, {}}});
}

TEST_F(SceneWorkTest, OpenTagsEachFieldWholeOverADirtyBlock) {
    // With the zeroing left to a double, every field the open itself writes shows at its full width.
    Spy(MemZero8_routine.address);
    BuildAnswers(1);
    struct Case {
        bool list;
        u32 mode, value;
    } cases[] = {{false, 14, 0xFFFFFFFF}, {true, 20, 0x12345678}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        allocs.clear();
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        if (c.list) {
            EXPECT_EQ(Call(SceneCtlOpenList_routine, {c.mode, kScratch, 5, c.value}).r0, 1u);
        } else {
            EXPECT_EQ(Call(SceneCtlOpen_routine, {c.mode}).r0, 1u);
        }
        ASSERT_EQ(allocs.size(), 1u);
        const u32 w = allocs[0].address;
        // The heap's 0xA5 block, then the fields.
        std::vector<u8> block(kWorkSize, 0xA5);
        auto put = [&block](u32 at, u32 value, u32 width) {
            for (u32 b = 0; b < width; b++) block[at + b] = static_cast<u8>(value >> 8 * b);
        };
        put(kWorkState, 0, 4), put(kWorkMode, c.mode, 4), put(kWorkCursor, 0, 4);
        if (!c.list) {
            for (u32 i = 0; i < kMarkBytes; i++) put(kWorkMarks + i, 0, 1); // the open clears the marks itself
        }
        put(kWorkTable, c.list ? kScratch : 0, 4), put(kWorkValue, c.value, 4);
        put(kWorkMenu, 0xFE, 1), put(kWorkSideWindow, 0xFE, 1), put(kWorkCursorByte, 0, 4);
        if (c.list) put(kWorkCount, 5, 4);
        watch.ExpectChanges({{w, block}, At32(kSceneAnchor + kLiveWork, w)});
        ExpectCallsTo(MemZero8_routine, {{w, kWorkSize}});
    }
}

TEST_F(SceneWorkTest, OpenFailsForCallerTableModesAndEmptyLists) {
    BuildAnswers(1);
    for (u32 mode : {19u, 20u, 21u}) {
        EXPECT_EQ(Call(SceneCtlOpen_routine, {mode}).r0, 0u) << mode;
        EXPECT_TRUE(allocs.empty());
    }
    // The modes beside them open.
    for (u32 mode : {18u, 22u}) {
        EXPECT_EQ(Call(SceneCtlOpen_routine, {mode}).r0, 1u) << mode;
        EXPECT_EQ(builtMode, mode);
    }
    allocs.clear();
    BuildAnswers(0);
    Plant32(kSceneAnchor + kLiveWork, 0x1234);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SceneCtlOpen_routine, {4}).r0, 0u);
    ASSERT_EQ(allocs.size(), 1u);
    // The object was tagged before the build failed, then freed and let go.
    std::vector<ChangedBytes> effect = Opened(allocs[0].address, 4, 0xFFFFFFFF, false);
    effect.push_back(At32(kSceneAnchor + kLiveWork, 0));
    watch.ExpectChanges(effect);
    ExpectCallList({{MemAlloc_routine.address, {kWorkSize, 8}},
                    {SceneCtlListBuild_routine.address, {}},
                    {SceneCtlListMenuClose_routine.address, {}},
                    {MemFree_routine.address, {allocs[0].address}}});
}

TEST_F(SceneWorkTest, OpenListTakesTheCallersTable) {
    BuildAnswers(1);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SceneCtlOpenList_routine, {20, kScratch, 5, 0x12345678}).r0, 1u);
        const u32 w = Work();
        EXPECT_EQ(builtMode, 20u);
        std::vector<ChangedBytes> effect = Opened(w, 20, 0x12345678, true);
        effect.insert(effect.end(),
                      {At32(w + kWorkTable, kScratch), At32(w + kWorkCount, 5), At32(kSceneAnchor + kLiveWork, w)});
        watch.ExpectChanges(effect);
        ExpectCallList({{MemAlloc_routine.address, {kWorkSize, 8}},
                        {SceneCtlListBuild_routine.address, {}},
                        {SceneCtlPanelOpenForMode_routine.address, {}}});
    }

    BuildAnswers(0);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SceneCtlOpenList_routine, {19, kScratch, 3, 7}).r0, 0u);
    const u32 w = allocs.back().address;
    std::vector<ChangedBytes> effect = Opened(w, 19, 7, false);
    effect.insert(effect.end(),
                  {At32(w + kWorkTable, kScratch), At32(w + kWorkCount, 3), At32(kSceneAnchor + kLiveWork, 0)});
    watch.ExpectChanges(effect);
    ExpectCallList({{MemAlloc_routine.address, {kWorkSize, 8}},
                    {SceneCtlListBuild_routine.address, {}},
                    {SceneCtlListMenuClose_routine.address, {}},
                    {MemFree_routine.address, {w}}});
}

TEST_F(SceneWorkTest, CloseReleasesEverythingOnceAndNothingWithoutAnObject) {
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlClose_routine, {});
        watch.ExpectUnchanged();
        EXPECT_TRUE(callLog.calls.empty());
    }
    const u32 w = PutWork(4);
    MemoryWatch watch = WatchMemory();
    Call(SceneCtlClose_routine, {});
    watch.ExpectChanges({At32(kSceneAnchor + kLiveWork, 0)});
    ExpectCallList({{WinHPanelClose_routine.address, {w + kWorkPanel}},
                    {SceneCtlPanelFree_routine.address, {}},
                    {SceneCtlListMenuClose_routine.address, {}},
                    {MemFree_routine.address, {w}}});
}

TEST_F(SceneWorkTest, ModeSwitchAnswersWhetherAModeIsEmpty) {
    // Kinds 2 and 5 in slots 3 and 6 of the state table; area +0x100 holds two
    // entries, one of them of the current team (key 9).
    Put8(kStateTable + 3 * 176, 2);
    Put8(kStateTable + 6 * 176, 5);
    PlantAnchorPools({0x0205ED9C, 0x0205E9A4, 0x0205EB24, 0x0205EC14, 0x0205EC74, 0x0205F114});
    Fill(kBlock, 0x400, 0);
    PutEntry(kBlock + 0x100 + 32, {.state = 5, .key = 9});
    PutEntry(kBlock + 0x100 + 64, {.state = 5, .key = 3});
    PutEntry(kBlock + 0x200, {.state = 1});
    Plant32(0x0205EDA0, Entry32ArrayCountUsed_routine.address);
    Put8(kScratch + 0x900, 9); // the current team's key
    Fake<GlobalArea632Addr_routine.address>([](u32*) { return kScratch + 0x900; });
    Fake<PoolForwardR1Zero_routine.address>([this](u32* r) -> u32 { return r[0] == 9 ? teamCount : 0u; });
    struct Case {
        u32 mode, var50, teamCount, empty;
    } cases[] = {
        {0, 0, 0, 0},  {1, 0, 0, 1},  {2, 0, 0, 0},  {3, 0, 0, 1},  {5, 0, 0, 0},          {8, 0, 0, 1},
        {9, 0, 0, 0},  {10, 0, 0, 1}, {11, 0, 0, 0}, {12, 0, 0, 1}, {13, 0, 0, 1},         {14, 0, 0, 0},
        {15, 0, 0, 0}, {16, 0, 0, 0}, {17, 0, 0, 0}, {17, 1, 2, 1}, {17, 1, 1, 0},         {17, 2, 2, 0},
        {18, 0, 0, 0}, {19, 0, 0, 0}, {20, 0, 0, 1}, {21, 0, 0, 1}, {0xFFFFFFFF, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " var " << c.var50);
        Returns(GameVarMode50_routine.address, c.var50);
        teamCount = c.teamCount;
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SceneCtlModeSwitch_routine, {c.mode}).r0, c.empty);
        watch.ExpectUnchanged(); // the list is filled on the stack only
        // Modes 17 and 18 (the latter through its list) ask the variable; in mode 17's team mode the
        // team's count of its key byte (key, 0).
        const bool team = c.mode == 17 && c.var50 == 1;
        ExpectCallsTo(GameVarMode50_routine,
                      c.mode == 17 || c.mode == 18 ? std::vector<ArgList>{{}} : std::vector<ArgList>{});
        ExpectCallsTo(GlobalArea632Addr_routine, team ? std::vector<ArgList>{{}} : std::vector<ArgList>{});
        ExpectCallsTo(PoolForwardR1Zero_routine, team ? std::vector<ArgList>{{9}} : std::vector<ArgList>{});
    }
}

TEST_F(SceneWorkTest, MarksAndCursorReaders) {
    const u32 w = PutWork(18, 5);
    const s16 list[] = {4, -3, 7, 0x1FF, 9};
    for (u32 i = 0; i < 5; i++) Put16(w + kWorkList + 2 * i, static_cast<u16>(list[i]));
    // Any non-zero mark byte counts, those with the top bit set too; 5 lies just beyond the count.
    for (auto [i, mark] : {std::pair{1u, 1u}, {3u, 0x80u}, {4u, 0xFFu}, {5u, 1u}}) Put8(w + kWorkMarks + i, mark);
    Put16(w + kWorkList + 10, 0x2222);
    Plant32(w + kWorkCursor, 1);
    EXPECT_EQ(static_cast<s32>(CallChanging(SceneCtlEntryHalf12_routine, {}, {})), -3);
    // The cursor is a whole word: past its low byte the halfword lies beyond the list.
    Plant32(w + kWorkCursor, 0x101);
    Put16(w + kWorkList + 2 * 0x101, 0x8ABC);
    EXPECT_EQ(static_cast<s32>(CallChanging(SceneCtlEntryHalf12_routine, {}, {})), -0x7544);
    Plant32(w + kWorkCursor, 1);
    EXPECT_EQ(CallChanging(SceneCtlMarkCount_routine, {}, {}), 3u);

    struct Case {
        u32 count, capacity, result;
        std::vector<s32> copied;
    } cases[] = {
        {5, 8, 1, {-3, 0x1FF, 9}},
        {5, 3, 1, {-3, 0x1FF, 9}},
        {5, 2, 0, {-3, 0x1FF}},
        {4, 2, 1, {-3, 0x1FF}},
        {0, 0, 1, {}},
        {1, 0, 0, {}},
        {0xFFFFFFFF, 8, 1, {}}, // a negative count walks no row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.capacity);
        Plant32(w + kWorkCount, c.count);
        Fill(kScratch, 32, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SceneCtlMarkedEntriesCopy_routine, {kScratch, c.capacity}).r0, c.result);
        std::vector<ChangedBytes> copies;
        for (u32 i = 0; i < c.copied.size(); i++) copies.push_back(At16(kScratch + 2 * i, c.copied[i]));
        watch.ExpectChanges(copies); // nothing past the copies
    }
    for (u32 count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        Plant32(w + kWorkCount, count);
        EXPECT_EQ(CallChanging(SceneCtlMarkCount_routine, {}, {}), 0u) << count;
    }
}

TEST_F(SceneWorkTest, PromptResultMap) {
    const std::pair<u32, u32> cases[] = {{0xFFFFFFFE, 8}, {0xFFFFFFFD, 8}, {0xFFFFFFFF, 0}, {0xFFFFFFFC, 0xFFFFFFFC},
                                         {0, 0},          {1, 1},          {7, 7},          {8, 8}};
    for (auto [in, out] : cases) EXPECT_EQ(CallChanging(SceneCtlPromptResultMap_routine, {in}, {}), out) << in;
}

} // namespace
} // namespace work_test
