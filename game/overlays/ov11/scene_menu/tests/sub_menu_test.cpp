// The scene sub-menu through the process sequencer, frame by frame for each
// chosen action (frames counted by hand from the state table); the routine
// that ends the scene or asks for a further process; and the request that
// prepares a 12-byte block.
#include "game/overlays/ov11/scene_menu/scene_menu_layout.h"
#include "game/overlays/ov11/scene_menu/tests/task_fixture.h"

namespace sub_menu_test {
namespace {
using namespace task_fixture;
using namespace ov11::scene_menu;

constexpr u32 kSubDesc = 0x02171000, kMenuDesc = 0x02171010, kExitDesc = 0x02171020, kBlock12Desc = 0x02171030;
constexpr u32 kSubRec = 0x02171100, kExitWord = 0x02171110, kBlock12Word = 0x02171120;
constexpr u32 kTemplate = 0x02174000, kFlags = 0x0813, kItems = 0x02174100, kParamHalf = 0x12345678,
              kDlgWord = 0x02174200;
constexpr u32 kMenu = 7;

class Ov11SubMenuTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        Plant32(0x02301194, kSubDesc);
        Plant32(0x02301198, kSubRec);
        Plant32(0x02301210, kParamHalf);
        Plant32(0x02301214, kTemplate);
        Plant32(0x02301218, kFlags);
        Plant32(0x0230121C, kItems);
        Plant32(0x0230139C, kDlgWord);
        Plant32(0x023013D4, kExitDesc);
        Plant32(0x023013D8, kExitWord);
        Plant32(0x0230A0CC, kBlock12Desc);
        Plant32(0x0230A0D0, kBlock12Word);
        Plant32(0x02300D80, kMenuDesc);
        Plant32(0x02300D84, kSceneMenuRec);
        Desc(kSubDesc, TaskSceneSubMenuCreate_routine.address, TaskSceneSubMenuRelease_routine.address,
             TaskSceneSubMenuStep_routine.address);
        // Descriptors compare by value: each gets an update routine of its own.
        u32 update = 0x02161000;
        for (u32 desc : {kMenuDesc, kExitDesc, kBlock12Desc}) {
            Desc(desc, 0, 0, update);
            Returns(update, 1);
            update += 0x10;
        }
        Spy(MenuAClose_routine.address);
    }
};

// Choice on the menu's second poll, the menu finishing on its second poll:
// frame 1 makes the request current, frame 2 creates and steps, frames 3-5
// wait, frame 6 dispatches and the sequencer releases the task.
TEST_F(Ov11SubMenuTest, EachActionEndsTheTaskInItsDispatchFrame) {
    struct Case {
        u32 action;
        u32 leadsTo; // the descriptor requested on the way out, 0 for none
        u32 exitCode;
    } cases[] = {
        {0, 0, 1},    {1, kMenuDesc, 0}, // the main menu's request clears the code
        {2, 0, 0x55}, {3, 0, 0x55},      {4, 0, 1}, {5, 0, 1}, {6, 0, 1}, {7, kBlock12Desc, 0x55},
        {8, 0, 1},    {100, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Call(ProcMgrReset_routine, {});
        ForgetCalls();
        Spy(MenuAResult_routine.address, fentest::Scripted({1}, 0));
        Spy(MenuAIsOpen_routine.address, fentest::Scripted({1}, 0));
        Returns(MenuASelectedItem_routine.address, c.action);
        u32 paramWord = 0, paramHalf = 0, paramWidth = 0;
        Spy(MenuAOpenTextIds_routine.address, [&](u32* r) {
            paramWord = fen::Ld32(r[2]), paramHalf = fen::Ld16(r[2] + 8), paramWidth = fen::Ld32(r[2] + 12);
            r[0] = kMenu;
        });
        u32 dlgParamsWord = 0, dlgParamsZero = 1;
        auto readParams = [&](u32 record) {
            dlgParamsWord = fen::Ld32(record + 0x84), dlgParamsZero = fen::Ld32(record + 0x88);
        };
        Spy(ValueArrayDlgRequest_routine.address, [&](u32* r) { readParams(r[1]); });
        Spy(ValueByteDlgOpen_routine.address, [&](u32* r) { readParams(r[2]); });
        Plant32(kSceneMenuRec + kRecExitCode, 0x55);

        Plant32(kSubRec + kSubAction, 0x33);
        ASSERT_NE(Call(TaskSceneSubMenuRequest_routine, {}).r0, 0u);
        EXPECT_EQ(Peek32(kSubRec + kSubAction), 0u);
        Plant32(kSubRec + kSubAction, 0x44);
        EXPECT_EQ(Call(TaskSceneSubMenuRequest_routine, {}).r0, 0u);
        EXPECT_EQ(Peek32(kSubRec + kSubAction), 0x44u) << "a refused request clears nothing";

        Plant32(kSubRec + kSubBlock, 0xBAD);
        RunFrame();
        EXPECT_EQ(Peek32(kSubRec + kSubBlock), 0xBADu) << "not created before the second frame";
        RunFrame();
        const u32 block = Peek32(kSubRec + kSubBlock);
        ASSERT_EQ(CallsTo(MemAlloc_routine.address).size(), 1u);
        EXPECT_EQ(
            std::vector<u32>({CallsTo(MemAlloc_routine.address)[0].r0, CallsTo(MemAlloc_routine.address)[0].r1}),
            std::vector<u32>({8, 8}));
        const auto create = CallsTo(MenuAOpenTextIds_routine.address);
        ASSERT_EQ(create.size(), 1u);
        EXPECT_EQ(std::vector<u32>({create[0].r0, create[0].r1, create[0].r3}),
                  std::vector<u32>({kTemplate, kFlags, kItems}));
        EXPECT_EQ(std::vector<u32>({paramWord, paramHalf, paramWidth}), std::vector<u32>({0, 0x5678, 16}));
        EXPECT_EQ(Peek8(block + kSubMenuId), kMenu);
        EXPECT_EQ(Peek32(kSubRec + kSubAction), 0u);
        EXPECT_EQ(CallsTo(MenuAResult_routine.address).size(), 1u) << "the first step runs in the creating frame";
        for (int frame = 3; frame <= 5; frame++) RunFrame();
        EXPECT_EQ(Peek32(kSubRec + kSubBlock), block) << "still running after frame 5";
        EXPECT_EQ(Peek32(kSubRec + kSubAction), c.action);
        RunFrame();
        EXPECT_EQ(Peek32(kSubRec + kSubBlock), 0u) << "released in the dispatch frame";
        ASSERT_EQ(CallsTo(MenuAClose_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(MenuAClose_routine.address)[0].r0, kMenu);
        ASSERT_FALSE(CallsTo(MemFree_routine.address).empty());
        EXPECT_EQ(CallsTo(MemFree_routine.address).back().r0, block);
        EXPECT_EQ(Peek32(kSceneMenuRec + kRecExitCode), c.exitCode);
        for (u32 desc : {kMenuDesc, kBlock12Desc, kSubDesc}) EXPECT_EQ(Requested(desc), desc == c.leadsTo);
        const auto dlgA = CallsTo(ValueArrayDlgRequest_routine.address);
        const auto dlgB = CallsTo(ValueByteDlgOpen_routine.address);
        ASSERT_EQ(dlgA.size(), c.action == 2 ? 1u : 0u);
        ASSERT_EQ(dlgB.size(), c.action == 3 ? 1u : 0u);
        if (!dlgA.empty()) {
            EXPECT_EQ(std::vector<u32>({dlgA[0].r0, dlgA[0].r2, dlgA[0].r3}), std::vector<u32>({0x100, 0, kDlgWord}));
        }
        if (!dlgB.empty()) {
            EXPECT_EQ(std::vector<u32>({dlgB[0].r0, dlgB[0].r1, dlgB[0].r3}), std::vector<u32>({0, 0x100, kDlgWord}));
        }
        if (c.action == 2 || c.action == 3) {
            EXPECT_EQ(std::vector<u32>({dlgParamsWord, dlgParamsZero}), std::vector<u32>({kDlgWord, 0}));
        }
    }
}

TEST_F(Ov11SubMenuTest, ReleaseWithoutABlockDoesNothing) {
    Plant32(kSubRec + kSubBlock, 0);
    Call(TaskSceneSubMenuRelease_routine, {});
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(Ov11SubMenuTest, ExitOrRequest) {
    Plant32(kSceneMenuRec + kRecExitCode, 0);
    Plant32(kExitWord, 0x77);
    Call(SceneExitOrRequest_routine, {0xAB, 1});
    EXPECT_EQ(Peek32(kSceneMenuRec + kRecExitCode), 1u);
    EXPECT_FALSE(Requested(kExitDesc)) << "the scene ends without a request";
    EXPECT_EQ(Peek32(kExitWord), 0x77u);
    Call(SceneExitOrRequest_routine, {0xAB, 0});
    EXPECT_TRUE(Requested(kExitDesc));
    EXPECT_EQ(Peek32(kExitWord), 0u);
    Plant32(kExitWord, 0x77);
    Call(SceneExitOrRequest_routine, {0xAB, 0});
    EXPECT_EQ(Peek32(kExitWord), 0x77u) << "refused: the word stays";
}

TEST_F(Ov11SubMenuTest, Block12RequestPreparesTheBlockOnlyWhenTaken) {
    const u32 block = Call(TaskBlock12Request_routine, {}).r0;
    ASSERT_NE(block, 0u);
    EXPECT_TRUE(Requested(kBlock12Desc));
    EXPECT_EQ(Peek32(kBlock12Word), block);
    EXPECT_EQ(Bytes(block, 12), std::vector<u8>({0xFE, 0xFE, 0xA5, 0xA5, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<u32>({CallsTo(MemAlloc_routine.address)[0].r0, CallsTo(MemAlloc_routine.address)[0].r1}),
              std::vector<u32>({12, 8}));
    Put8(block + 4, 9);
    EXPECT_EQ(Call(TaskBlock12Request_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kBlock12Word), block);
    EXPECT_EQ(Peek8(block + 4), 9) << "a refused request leaves the block alone";
    EXPECT_EQ(CallsTo(MemAlloc_routine.address).size(), 1u);

    // No memory: the word is cleared and the routine answers with the null block.
    Call(ProcMgrReset_routine, {});
    FailAllocations();
    EXPECT_EQ(Call(TaskBlock12Request_routine, {}).r0, 0u);
    EXPECT_TRUE(Requested(kBlock12Desc));
    EXPECT_EQ(Peek32(kBlock12Word), 0u);
}

} // namespace
} // namespace sub_menu_test
