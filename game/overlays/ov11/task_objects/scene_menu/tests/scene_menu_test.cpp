// The scene main menu through the process sequencer and the runtime's menu
// hook: request and refusal, the step's frames per chosen action (counted by
// hand from the state table), the release of its three windows, the info
// window's close and busy query, and the exit code.
#include "game/overlays/ov11/task_objects/scene_menu/scene_menu_layout.h"
#include "game/overlays/ov11/task_objects/scene_menu/tests/task_fixture.h"

namespace scene_menu_test {
namespace {
using namespace task_fixture;
using namespace ov11::scene_menu;

constexpr u32 kMenuDesc = 0x02171000, kSubDesc = 0x02171010, kSubRec = 0x02171100;
constexpr u32 kBlock = 0x02172000, kInfoObject = 0x02173000;
constexpr s32 kMenu = -3, kValueWin = -4, kInfoWin = -5, kPicture = 6; // the ids are s8

class Ov11SceneMenuTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        Plant32(0x02300D80, kMenuDesc);
        Plant32(0x02300D84, kSceneMenuRec);
        Desc(kMenuDesc, 0, TaskSceneMenuRelease_routine.address, TaskSceneMenuStep_routine.address);
        Plant32(0x02301194, kSubDesc);
        Plant32(0x02301198, kSubRec);
        Desc(kSubDesc, 0, 0, 0x02161000);
        // The runtime's menu hook stands at the step's address in the program
        // and runs the step unless its own options menu was chosen.
        AddRows({RegistryEntry{TaskSceneMenuStep_routine.address, 0, 11, 0, 0, &TaskSceneMenuStep}});
        Fake(SlotObjectById_routine.address,
             [](u32* r) { return r[0] == static_cast<u32>(kInfoWin) ? kInfoObject : 0u; });
        for (u32 a : {WinKindHSetA_routine.address, WinKindHClose_routine.address, WindowClose_routine.address,
                      MenuAClose_routine.address, LabelWinClose_routine.address})
            Spy(a);
        heapBefore_ = HeapNext();
    }
    // The sequencer's cell and heap record, whose own tests check them, as the call left them.
    std::vector<ChangedBytes> Sequencer(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kSeqCell, kIdleDesc}, {kHeap, heapBefore_}});
    }
    u32 heapBefore_ = 0;

    // The block Create would have left: the three ids, state 0; the info
    // window's object opened with a picture window.
    void PlantMenu() {
        Fill(kBlock, kMenuBlockSize, 0);
        Put8(kBlock + kMenuId, kMenu), Put8(kBlock + kValueWinId, kValueWin), Put8(kBlock + kInfoWinId, kInfoWin);
        Plant32(kSceneMenuRec + kRecBlock, kBlock);
        Plant32(kInfoObject + kInfoState, 3);
        Put8(kInfoObject + kInfoPictureId, kPicture);
    }
};

TEST_F(Ov11SceneMenuTest, ARequestIsTakenOnceAndStartsWithNoActionAndNoExitCode) {
    Plant32(kSceneMenuRec + kRecExitCode, 0x17171717), Plant32(kSceneMenuRec + kRecAction, 0x19191919);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_NE(Call(TaskSceneMenuRequest_routine, {}).r0, 0u);
        watch.ExpectChanges(Sequencer(watch) + std::vector<ChangedBytes>{At32(kSceneMenuRec + kRecExitCode, 0),
                                                                         At32(kSceneMenuRec + kRecAction, 0)});
    }
    EXPECT_TRUE(Requested(kMenuDesc));
    Plant32(kSceneMenuRec + kRecExitCode, 7), Plant32(kSceneMenuRec + kRecAction, 9);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TaskSceneMenuRequest_routine, {}).r0, 0u) << "already pending";
    watch.ExpectChanges(Sequencer(watch));
}

// Every frame of the menu through the sequencer, with the hook in front of
// the step: the task group is idle, the menu chooses on its second poll and
// stays open one poll longer, the value window is busy once, during which the
// info window's handler reports it closed.
TEST_F(Ov11SceneMenuTest, EachActionEndsTheMenuAndLeadsOnOrBecomesTheExitCode) {
    struct Case {
        u32 action;
        u32 startedBy; // the request the dispatch makes, 0 for none
        u32 frames;    // steps until the one that returns 4
        u32 exitCode;
    } cases[] = {
        {0, 0, 8, 0},
        {1, 0, 7, 1}, // the menu closes by itself: no close request, one frame less
        {2, TaskRecListRequest_routine.address, 8, 0x55},
        {3, TaskPickerRequest_routine.address, 8, 0x55},
        {4, TaskSceneCtlRequest_routine.address, 8, 0x55},
        {5, TaskSceneSubMenuRequest_routine.address, 8, 0x55},
        {6, 0, 8, 6},
        {8, 0, 8, 8},
        {0x10002, 0, 8, 0x10002}, // a whole action word: action 2 in its low half only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Call(ProcMgrReset_routine, {});
        ForgetCalls();
        for (u32 a : {TaskRecListRequest_routine.address, TaskPickerRequest_routine.address,
                      TaskSceneCtlRequest_routine.address, TaskObjStartByKind_routine.address,
                      LabelWinRequestClose_routine.address, MenuAStartClose_routine.address})
            Ov11Double(a);
        Ov11Double(TaskObjPoll_routine.address, fentest::Scripted({1}, 0));
        Spy(MenuAResult_routine.address, fentest::Scripted({1}, 0));
        Returns(MenuASelectedItem_routine.address, c.action);
        Spy(MenuAIsOpen_routine.address, fentest::Scripted({1}, 0));
        Spy(LabelWinIsBusy_routine.address, [this, first = true](u32* r) mutable {
            r[0] = first;
            if (first) Plant32(kInfoObject + kInfoState, kInfoClosed);
            first = false;
        });
        ASSERT_NE(Call(TaskSceneMenuRequest_routine, {}).r0, 0u);
        Plant32(kSceneMenuRec + kRecExitCode, 0x55);
        PlantMenu();
        RunFrame(); // the request becomes current
        u32 steps = 0;
        MemoryWatch frames = WatchMemory();
        while (Peek32(kSceneMenuRec + kRecBlock) != 0 && steps < 20) {
            RunFrame();
            steps++;
        }
        // The block's state goes from one small value to the next: only its stores' width shows a halfword.
        frames.ExpectFieldWidths([](u32 a) { return a == kBlock + kMenuState ? 4u : 0u; });
        // The frame in which the task group was busy comes first.
        EXPECT_EQ(steps, c.frames + 1);
        EXPECT_FALSE(Requested(kMenuDesc)) << "released and idle";
        EXPECT_EQ(Peek32(kSceneMenuRec + kRecAction), c.action);
        EXPECT_EQ(Peek32(kSceneMenuRec + kRecExitCode), c.exitCode);
        ExpectCallsTo(MenuAStartClose_routine,
                      std::vector<ArgList>(c.action == 1 ? 0 : 1, {static_cast<u32>(kMenu)})); // the id signed
        ExpectCallsTo(LabelWinRequestClose_routine, {{static_cast<u32>(kValueWin)}});
        // Every question and close of the menu goes to its own id, of the value window to its own, both
        // sign-extended.
        for (u32 a : {MenuAResult_routine.address, MenuASelectedItem_routine.address, MenuAIsOpen_routine.address,
                      MenuAClose_routine.address})
            ExpectCallsTo(a, std::vector<ArgList>(CallsTo(a).size(), {static_cast<u32>(kMenu)}));
        for (u32 a : {LabelWinIsBusy_routine.address, LabelWinClose_routine.address})
            ExpectCallsTo(a, std::vector<ArgList>(CallsTo(a).size(), {static_cast<u32>(kValueWin)}));
        EXPECT_EQ(CallsTo(MenuAClose_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(LabelWinClose_routine.address).size(), 1u);
        // The info window's close request: its picture window's value word to -2.
        ExpectCallsTo(WinKindHSetA_routine, {{kPicture, kNotOpen}});
        // The request of the action: the scene control's with 0, the others with nothing.
        for (u32 a : {TaskRecListRequest_routine.address, TaskPickerRequest_routine.address,
                      TaskSceneCtlRequest_routine.address}) {
            const fentest::ArgList args =
                a == TaskSceneCtlRequest_routine.address ? fentest::ArgList{0} : fentest::ArgList{};
            ExpectCallsTo(a, std::vector<ArgList>(a == c.startedBy ? 1 : 0, args));
        }
        EXPECT_EQ(Requested(kSubDesc), c.action == 5);
        ExpectCallsTo(TaskObjStartByKind_routine, {{}});
    }
}

TEST_F(Ov11SceneMenuTest, ReleaseClosesTheThreeWindowsAndFreesTheBlock) {
    Plant32(kSceneMenuRec + kRecBlock, 0);
    CallChanging(TaskSceneMenuRelease_routine, {}, {});
    ExpectCallList({}); // no block, nothing to do
    PlantMenu();
    // The info window's close runs for real: its picture window, its object, the window.
    CallChanging(TaskSceneMenuRelease_routine, {}, {At32(kSceneMenuRec + kRecBlock, 0)});
    ExpectCallList({{MenuAClose_routine.address, {static_cast<u32>(kMenu)}},
                    {LabelWinClose_routine.address, {static_cast<u32>(kValueWin)}},
                    {SlotObjectById_routine.address, {static_cast<u32>(kInfoWin)}},
                    {WinKindHClose_routine.address, {static_cast<u32>(kPicture)}},
                    {MemFree_routine.address, {kInfoObject}},
                    {WindowClose_routine.address, {static_cast<u32>(kInfoWin)}},
                    {MemFree_routine.address, {kBlock}}});
}

TEST_F(Ov11SceneMenuTest, InfoWindowCloseRequestBusyQueryAndClose) {
    for (s32 picture : {kPicture, -1, -2}) {
        SCOPED_TRACE(picture);
        ForgetCalls();
        Put8(kInfoObject + kInfoPictureId, static_cast<u32>(picture));
        Plant32(kInfoObject + kInfoState, 0x03030303);
        CallChanging(SceneInfoWinReqClose_routine, {static_cast<u32>(kInfoWin)},
                     {At32(kInfoObject + kInfoState, kInfoClosing)});
        std::vector<CallRow> calls = {{SlotObjectById_routine.address, {static_cast<u32>(kInfoWin)}}};
        if (picture != -2) calls.push_back({WinKindHSetA_routine.address, {static_cast<u32>(picture), kNotOpen}});
        ExpectCallList(calls);
        ForgetCalls();
        CallChanging(SceneInfoWinClose_routine, {static_cast<u32>(kInfoWin)}, {});
        calls = {{SlotObjectById_routine.address, {static_cast<u32>(kInfoWin)}}};
        if (picture != -2) calls.push_back({WinKindHClose_routine.address, {static_cast<u32>(picture)}});
        calls.push_back({MemFree_routine.address, {kInfoObject}});
        calls.push_back({WindowClose_routine.address, {static_cast<u32>(kInfoWin)}});
        ExpectCallList(calls);
    }
    for (u32 state : {0u, 1u, 3u, kInfoClosing, kInfoClosed, kInfoClosed + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        Plant32(kInfoObject + kInfoState, state);
        EXPECT_EQ(CallChanging(SceneInfoWinBusy_routine, {static_cast<u32>(kInfoWin)}, {}),
                  state == kInfoClosed ? 0u : 1u);
        ExpectCallsTo(SlotObjectById_routine, {{static_cast<u32>(kInfoWin)}});
    }
}

TEST_F(Ov11SceneMenuTest, ExitCodeIsCopiedOutEvenWhenZero) {
    constexpr u32 kOut = kData;
    for (u32 code : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        Plant32(kSceneMenuRec + kRecExitCode, 0x5A5A5A5A);
        CallChanging(SceneExitCodeSet_routine, {code}, {At32(kSceneMenuRec + kRecExitCode, code)});
        Plant32(kOut, 0xDEADBEEF);
        EXPECT_EQ(CallChanging(SceneExitCodeGet_routine, {kOut}, {At32(kOut, code)}), code != 0 ? 1u : 0u);
    }
}

TEST_F(Ov11SceneMenuTest, ItemChecksOfTheMenu) {
    struct Case {
        u32 callee, result, expected;
    } cases[] = {
        {SceneCtlModeSwitch_routine.address, 0, 1},
        {SceneCtlModeSwitch_routine.address, 1, 0},
        {SceneCtlModeSwitch_routine.address, 0xFFFFFFFF, 0},
        {GameRecCountUsed_routine.address, 0, 0},
        {GameRecCountUsed_routine.address, 50, 1},
        {GameRecCountUsed_routine.address, 0xFFFFFFFF, 0}, // a negative count is none
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Returns(c.callee, c.result);
        SCOPED_TRACE(testing::Message() << std::hex << c.callee << " " << c.result);
        const bool ctl = c.callee == SceneCtlModeSwitch_routine.address;
        EXPECT_EQ(CallChanging(ctl ? TaskSceneCtlAllowed_routine : GameRecAnyUsed_routine, {}, {}), c.expected);
        // The mode switch is asked about mode 14; the count takes nothing.
        if (ctl)
            ExpectCallsTo(c.callee, {{14}});
        else
            EXPECT_EQ(CallsTo(c.callee).size(), 1u);
    }
}

} // namespace
} // namespace scene_menu_test
