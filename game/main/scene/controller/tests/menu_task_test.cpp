// Overlay 11's menu task frame by frame: the prompt's items and cursor, the
// mode chosen, the controller's results, and the ends where no controller
// is left to step.
#include "game/main/scene/tests/scene_fixture.h"

namespace menu_task_test {
namespace {
using namespace scenetest;
using namespace scene;

constexpr u32 kTaskAnchor = 0x02140300, kTables = 0x02172000;
constexpr u32 kOpen = SceneCtlOpen_routine.address, kUpdate = SceneCtlUpdate_routine.address,
              kClose = SceneCtlClose_routine.address, kInit = ChoicePromptInit_routine.address,
              kPromptUpdate = ChoicePromptUpdate_routine.address;

class SceneMenuTaskTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        UseSceneAnchor({0x02067704});
        for (u32 pool : {0x0206650Cu, 0x02066874u, 0x020668B0u}) Plant32(pool, kTaskAnchor);
        Plant32(kTaskAnchor + 4, 0);
        Plant32(0x02066878, kTables);
        Plant32(0x0206687C, kTables + 0x100);
        Plant32(0x02066880, 0x00A10880);
        Plant32(0x02066884, 0x00A20884);
        for (u32 i = 0; i < 8; i++) {
            Plant32(kTables + 8 * i + 4, 0x00A50040 + i); // cursor words past a halfword
            Plant32(kTables + 0x100 + 8 * i + 4, 0x00A50050 + i);
        }
        PlantAnchorPools({0x0205E968, 0x0205EAE0, 0x0205ED9C});
        for (u32 pool : {0x0205E96Cu, 0x0205EAE4u, 0x0205EDA0u}) Plant32(pool, Entry32ArrayCountUsed_routine.address);
        Fill(kBlock, 0x400, 0);
        Through(MemZero8_routine.address, &MemZero8); // the zeroing's stores its own
        Spy(kInit);
        Spy(kClose);
        Returns(kOpen, 1);
        Returns(ChoicePromptResult_routine.address, 2);
    }
    u32 Task() { return Peek32(kTaskAnchor + 4); }
    u32 Step() { return Call(SceneMenuTaskStep_routine, {}).r0; }
    // One frame whose whole effect is `rows`.
    // Its stores to the task's words (state, mode, kind, the view's cursor and flags) are whole words.
    u32 Step(const std::vector<ChangedBytes>& rows) {
        const u32 task = Task();
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(SceneMenuTaskStep_routine, {}).r0;
        watch.ExpectChanges(rows);
        ExpectWordStores(watch, task);
        return result;
    }
    // The four item flags are bytes: a flag of 3 stored as a halfword clears the next one.
    static void ExpectWordStores(MemoryWatch& watch, u32 task) {
        for (const BusStore& st : watch.Stores()) {
            for (u32 field : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x6Cu}) {
                if (st.address == task + field) {
                    EXPECT_EQ(st.width, 4u) << "a store to +0x" << std::hex << field;
                }
            }
            if (st.address >= task + 0xA4 && st.address < task + 0xA8) {
                EXPECT_EQ(st.width, 1u) << "a store to flag +" << st.address - task - 0xA4;
            }
        }
    }
    u32 State() { return Peek32(Task()); }
};

TEST_F(SceneMenuTaskTest, CreateClearsTheCursorBytesAndFreeReleases) {
    Fill(kSceneAnchor, 20, 0x33);
    Put8(kTaskAnchor, 5);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SceneMenuTaskCreate_routine, {1}).r0, 1u);
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs.back().size, 168u);
    EXPECT_EQ(allocs.back().kind, 8u);
    EXPECT_EQ(Task(), allocs.back().address);
    // The cursor bytes but +0x0C cleared, the task's cursor byte, the task zeroed with its kind and state 0.
    std::vector<ChangedBytes> want = {At8(kTaskAnchor, 0), At32(kTaskAnchor + 4, Task()), ZerosAt(Task(), 168),
                                      At32(Task() + 8, 1)};
    for (u32 i = 0; i < 20; i++)
        if (i != 0x0C) want.push_back(At8(kSceneAnchor + i, 0));
    watch.ExpectChanges(want);
    ExpectWordStores(watch, Task());
    const u32 task = Task();
    CallChanging(SceneMenuTaskFree_routine, {}, {ZerosAt(kTaskAnchor + 4, 4)});
    CallChanging(SceneMenuTaskFree_routine, {}, {});
    ExpectCallsTo(MemFree_routine, {{task}});
}

// Overlay 11 clears the cursor record on its own too: 19 byte stores of 0, +0x0C and the bytes around
// the record keep theirs.
TEST_F(SceneMenuTaskTest, CursorBytesClearStoresByteByByteAroundTheKeptOne) {
    PlantDistinct(kSceneAnchor - 4, 28, 12);
    MemoryWatch watch = WatchMemory();
    Call(SceneCursorBytesClear_routine, {});
    std::vector<ChangedBytes> want;
    for (u32 i = 0; i < 20; i++)
        if (i != 0x0C) want.push_back(At8(kSceneAnchor + i, 0));
    watch.ExpectChanges(want);
    EXPECT_EQ(watch.Stores().size(), 19u);
    for (const BusStore& st : watch.Stores()) EXPECT_EQ(st.width, 1u) << std::hex << st.address;
}

TEST_F(SceneMenuTaskTest, PromptItemsFollowTheAreas) {
    struct Case {
        u32 kind, area, used256;
        u32 flag0, flag1, table, cursor;
        u32 remembered = 2; // the anchor's s8 cursor
    } cases[] = {
        {0, 0x000, 1, 0, 0, kTables, 0x00A50042},
        {0, 0x200, 1, 3, 0, kTables, 0x00A50042},
        {1, 0x200, 0, 0, 3, kTables + 0x100, 0x00A50052},
        {1, 0x000, 0, 3, 3, kTables + 0x100, 0x00A50052},
        {1, 0x000, 0, 3, 3, kTables + 0x100, 0x00A5003F, 0xFF}, // entry -1: the word just before the table
    };
    Plant32(kTables + 0xFC, 0x00A5003F);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.area);
        callLog.calls.clear();
        Fill(kBlock, 0x400, 0);
        Put8(kBlock + c.area + 32, 1);
        if (c.used256) Put8(kBlock + 0x100, 1);
        Call(SceneMenuTaskCreate_routine, {c.kind});
        Put8(kTaskAnchor, c.remembered);
        // Every field the frame sets planted otherwise: the view cleared, its flags word, the cursor item's
        // value, the four flag bytes and state 1.
        const u32 t = Task();
        PlantDistinct(t + 0x0C, 156);
        Plant32(t + 4, 0x77);
        EXPECT_EQ(Step({ZerosAt(t + 0x0C, 152),
                        At32(t + 0x6C, t + 0xA4),
                        At32(t + 0x0C, c.cursor),
                        {t + 0xA4, {static_cast<u8>(c.flag0), static_cast<u8>(c.flag1), 0, 0}},
                        At32(t, 1)}),
                  0u);
        // (parameters, 0, parameters, initial cursor; table, 0, 0)
        ExpectCallsTo(kInit, {{0x00A10880, 0, 0x00A20884, t + 0x0C, c.table, 0, 0}});
    }
}

TEST_F(SceneMenuTaskTest, FramesFromPromptToController) {
    Call(SceneMenuTaskCreate_routine, {0});
    Plant32(Task(), 1);
    struct Case {
        u32 prompt; // ChoicePromptUpdate
        u32 state, mode;
    } prompts[] = {{0xFFFFFFFF, 1, 0}, {0, 1, 0},          {1, 3, 10}, {2, 3, 11},         {3, 3, 14},
                   {5, 1, 0},          {0xFFFFFFFC, 1, 0}, {4, 2, 0},  {0xFFFFFFFE, 2, 0}, {0xFFFFFFFD, 2, 0}};
    for (const Case& c : prompts) {
        SCOPED_TRACE(static_cast<s32>(c.prompt));
        Plant32(Task(), 1);
        Plant32(Task() + 4, 0x5A6B7C8D);
        Put8(kTaskAnchor, 0);
        Returns(kPromptUpdate, c.prompt);
        // The cursor is remembered every frame; the mode word is written only when one is chosen.
        std::vector<ChangedBytes> rows = {At32(Task(), c.state), At8(kTaskAnchor, 2)};
        if (c.mode) rows.push_back(At32(Task() + 4, c.mode));
        callLog.calls.clear();
        EXPECT_EQ(Step(rows), 0u);
        ExpectCallList({{kPromptUpdate, {}}, {ChoicePromptResult_routine.address, {}}}); // the step, then the cursor
    }
    EXPECT_EQ(Step({}), 1u) << "cancelled";
    EXPECT_EQ(Step({}), 1u);

    // Open, then the controller's results.
    struct Result {
        u32 update, step, state;
    } results[] = {{0, 0, 4}, {0xFFFFFFFF, 0, 0}, {1, 0, 0}, {3, 2, 4}, {22, 21, 4}, {2, 1, 2}, {23, 1, 2}};
    for (const Result& c : results) {
        SCOPED_TRACE(static_cast<s32>(c.update));
        callLog.calls.clear();
        Plant32(Task(), 3);
        Plant32(Task() + 4, 14);
        EXPECT_EQ(Step({At32(Task(), 4)}), 0u);
        ExpectCallsTo(kOpen, {{14}});
        Returns(kUpdate, c.update);
        EXPECT_EQ(Step({At32(Task(), c.state)}), c.step);
        EXPECT_EQ(callLog.Count(kClose), c.update ? 1u : 0u);
        // The open of the chosen mode, one update, and the close only once the controller has a result.
        std::vector<fentest::CallRow> calls = {{kOpen, {14}}, {kUpdate, {}}};
        if (c.update) calls.push_back({kClose, {}});
        ExpectCallList(calls);
    }
    // A mode with nothing to show: no controller is stepped.
    callLog.calls.clear();
    Returns(kOpen, 0);
    Plant32(Task(), 3);
    EXPECT_EQ(Step({ZerosAt(Task(), 4)}), 0u);
    EXPECT_EQ(callLog.Count(kUpdate), 0u);
    Plant32(Task(), 5);
    EXPECT_EQ(Step({}), 0u);
}

} // namespace
} // namespace menu_task_test
