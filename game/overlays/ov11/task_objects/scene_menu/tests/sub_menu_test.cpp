// The scene sub-menu's request; the routine that ends the scene or asks for a
// further process; and the request that prepares a 12-byte block.
#include "game/overlays/ov11/task_objects/scene_menu/scene_menu_layout.h"
#include "game/overlays/ov11/task_objects/scene_menu/tests/task_fixture.h"

namespace sub_menu_test {
namespace {
using namespace task_fixture;
using namespace ov11::scene_menu;

constexpr u32 kSubDesc = 0x02171000, kExitDesc = 0x02171020, kBlock12Desc = 0x02171030;
constexpr u32 kSubWord = 0x02171100, kExitWord = 0x02171110, kBlock12Word = 0x02171120;

class Ov11SubMenuTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        Plant32(0x02301194, kSubDesc);
        Plant32(0x02301198, kSubWord);
        Plant32(0x023013D4, kExitDesc);
        Plant32(0x023013D8, kExitWord);
        Plant32(0x0230A0CC, kBlock12Desc);
        Plant32(0x0230A0D0, kBlock12Word);
        // Descriptors compare by value: each gets an update routine of its own.
        u32 update = 0x02161000;
        for (u32 desc : {kSubDesc, kExitDesc, kBlock12Desc}) {
            Desc(desc, 0, 0, update);
            Returns(update, 1);
            update += 0x10;
        }
    }
};

TEST_F(Ov11SubMenuTest, AnAcceptedRequestClearsItsWord) {
    Plant32(kSubWord, 0x33);
    ASSERT_NE(Call(TaskSceneSubMenuRequest_routine, {}).r0, 0u);
    EXPECT_TRUE(Requested(kSubDesc));
    EXPECT_EQ(Peek32(kSubWord), 0u);
    Plant32(kSubWord, 0x44);
    EXPECT_EQ(Call(TaskSceneSubMenuRequest_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kSubWord), 0x44u) << "a refused request clears nothing";
}

TEST_F(Ov11SubMenuTest, ExitOrRequest) {
    Plant32(kSceneMenuRec + kRecExitCode, 0xC5B4A392); // every byte of the word is stored
    Plant32(kExitWord, 0x77);
    MemoryWatch watch = WatchMemory();
    Call(SceneExitOrRequest_routine, {0xAB, 1});
    watch.ExpectChanges({At32(kSceneMenuRec + kRecExitCode, 1)}); // the exit word kept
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
