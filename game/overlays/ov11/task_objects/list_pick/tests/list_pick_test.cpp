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
    Plant32(kModeWord, 9);
    Put16(kArgs + kArgsResult, 0xFFFF), Put16(kArgs + kArgsPreselected, 17);
    EXPECT_NE(Call(TaskListPickRequest_routine, {4, 0xFFFFFFFF}).r0, 0u);
    EXPECT_TRUE(Requested(kDesc));
    EXPECT_EQ(Peek32(kModeWord), 4u);
    EXPECT_EQ(S16(kArgs + kArgsResult), 213);
    EXPECT_EQ(S16(kArgs + kArgsPreselected), -1);
    Put16(kArgs + kArgsResult, 5);
    EXPECT_EQ(Call(TaskListPickRequest_routine, {2, 30}).r0, 0u) << "already pending";
    EXPECT_EQ(Peek32(kModeWord), 4u);
    EXPECT_EQ(S16(kArgs + kArgsResult), 5) << "the slot keeps the outcome";
    EXPECT_EQ(S16(kArgs + kArgsPreselected), -1);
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
    } cases[] = {{1, 2, 3}, {-2, -2, -2}, {1, -2, -2}, {-2, 2, -2}, {-2, -2, 3}, {0, -2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << " " << c.box << " " << c.confirm);
        ForgetCalls();
        Plant32(kArgs + kArgsBlock, kBlock);
        Put8(kBlock + kListMenuId, static_cast<u32>(c.list));
        Put8(kBlock + kTextBoxId, static_cast<u32>(c.box));
        Put8(kBlock + kConfirmMenuId, static_cast<u32>(c.confirm));
        Call(TaskListPickRelease_routine, {});
        std::vector<u32> expected;
        if (c.list != -2) expected.push_back(MenuCClose_routine.address);
        if (c.box != -2) expected.push_back(TextBoxClose_routine.address);
        if (c.confirm != -2) expected.push_back(MenuAClose_routine.address);
        expected.push_back(MemFree_routine.address);
        EXPECT_EQ(CallOrder(), expected);
        for (const fentest::Call& call : fentest::callLog.calls)
            EXPECT_EQ(call.r0, call.address == MenuCClose_routine.address     ? static_cast<u32>(c.list)
                               : call.address == TextBoxClose_routine.address ? static_cast<u32>(c.box)
                               : call.address == MenuAClose_routine.address   ? static_cast<u32>(c.confirm)
                                                                              : kBlock);
        EXPECT_EQ(Peek32(kArgs + kArgsBlock), 0u);
    }
    ForgetCalls();
    Call(TaskListPickRelease_routine, {});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no block";
}

} // namespace
} // namespace list_pick_test
