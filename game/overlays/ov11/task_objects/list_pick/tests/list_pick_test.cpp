// The list pick's request against the real sequencer, its result query and
// its exit routine over every combination of open windows.
#include "game/overlays/ov11/task_objects/list_pick/list_pick_layout.h"
#include "game/overlays/ov11/task_objects/scene_menu/tests/task_fixture.h"

namespace list_pick_test {
namespace {
using namespace task_fixture;
using namespace ov11::list_pick;

constexpr u32 kDesc = 0x02171000, kModeWord = 0x02171100, kArgs = 0x02171110, kBlock = 0x02172000;

class Ov11ListPickTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        Plant32(0x022FFAE4, kDesc);
        Plant32(0x022FFAE8, kModeWord);
        Plant32(0x022FFAEC, kArgs);
        Desc(kDesc, 0, TaskListPickRelease_routine.address, 0x02161000);
        for (u32 a : {MenuCClose_routine.address, TextBoxClose_routine.address, MenuAClose_routine.address}) Spy(a);
    }
};

TEST_F(Ov11ListPickTest, ARequestStoresItsArgumentsOnlyWhenTaken) {
    // The sequencer's cell and its heap record are checked by its own tests; here only as it left them.
    const std::vector<std::pair<u32, u32>> sequencer = {{kSeqCell, kIdleDesc}, {kHeap, HeapNext()}};
    Plant32(kModeWord, 0x99999999);
    Put16(kArgs + kArgsResult, 0x8181), Put16(kArgs + kArgsPreselected, 0x1717);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_NE(Call(TaskListPickRequest_routine, {4, 0xFFFFFFFF}).r0, 0u);
        watch.ExpectChanges(watch.AsLeftWithin(sequencer) +
                            std::vector<ChangedBytes>{At32(kModeWord, 4), At16(kArgs + kArgsResult, 213),
                                                      At16(kArgs + kArgsPreselected, 0xFFFF)});
    }
    EXPECT_TRUE(Requested(kDesc));
    Put16(kArgs + kArgsResult, 5);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TaskListPickRequest_routine, {2, 30}).r0, 0u) << "already pending";
    // The slot keeps the outcome, the mode and the preselection stay.
    watch.ExpectChanges(watch.AsLeftWithin(sequencer));
}

TEST_F(Ov11ListPickTest, QueryCopiesTheSlotAndAnswersOnceItIsNotPending) {
    constexpr u32 kOut = kData;
    for (s32 slot : {213, -1, 0, 212, 179, -213}) {
        Put16(kArgs + kArgsResult, static_cast<u32>(slot));
        Put16(kOut, 0x7777);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TaskListPickQuery_routine, {kOut}).r0, slot == 213 ? 0u : 1u) << slot;
        watch.ExpectChanges({At16(kOut, static_cast<u32>(slot))}); // a halfword, the poison above it kept
    }
}

// Release through the sequencer's stop: each window closed only when its id
// is recorded, then the block.
TEST_F(Ov11ListPickTest, ReleaseClosesTheOpenWindowsAndFreesTheBlock) {
    struct Case {
        s32 list, box, confirm;
    } cases[] = {{1, 2, 3}, {-2, -2, -2}, {1, -2, -2}, {-2, 2, -2}, {-2, -2, 3}, {0, -2, 0}, {-1, -2, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << " " << c.box << " " << c.confirm);
        ForgetCalls();
        Plant32(kArgs + kArgsBlock, kBlock);
        Put8(kBlock + kListMenuId, static_cast<u32>(c.list));
        Put8(kBlock + kTextBoxId, static_cast<u32>(c.box));
        Put8(kBlock + kConfirmMenuId, static_cast<u32>(c.confirm));
        CallChanging(TaskListPickRelease_routine, {}, {At32(kArgs + kArgsBlock, 0)});
        std::vector<CallRow> expected;
        if (c.list != -2) expected.push_back({MenuCClose_routine.address, {static_cast<u32>(c.list)}});
        if (c.box != -2) expected.push_back({TextBoxClose_routine.address, {static_cast<u32>(c.box)}});
        if (c.confirm != -2) expected.push_back({MenuAClose_routine.address, {static_cast<u32>(c.confirm)}});
        expected.push_back({MemFree_routine.address, {kBlock}});
        ExpectCallList(expected);
    }
    ForgetCalls();
    CallChanging(TaskListPickRelease_routine, {}, {});
    ExpectCallList({}); // no block
}

} // namespace
} // namespace list_pick_test
