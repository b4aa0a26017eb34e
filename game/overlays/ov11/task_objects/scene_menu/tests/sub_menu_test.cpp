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
        heapBefore_ = HeapNext();
    }
    // The sequencer's cell and heap record, whose own tests check them, as the call left them.
    std::vector<ChangedBytes> Sequencer(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kSeqCell, kIdleDesc}, {kHeap, heapBefore_}});
    }
    u32 heapBefore_ = 0;
};

TEST_F(Ov11SubMenuTest, AnAcceptedRequestClearsItsWord) {
    Plant32(kSubWord, 0x33333333);
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_NE(Call(TaskSceneSubMenuRequest_routine, {}).r0, 0u);
        watch.ExpectChanges(Sequencer(watch) + std::vector<ChangedBytes>{At32(kSubWord, 0)});
    }
    EXPECT_TRUE(Requested(kSubDesc));
    Plant32(kSubWord, 0x44444444);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TaskSceneSubMenuRequest_routine, {}).r0, 0u);
    watch.ExpectChanges(Sequencer(watch)); // a refused request clears nothing
}

TEST_F(Ov11SubMenuTest, ExitOrRequest) {
    Plant32(kSceneMenuRec + kRecExitCode, 0xC5B4A392); // every byte of the word is stored
    Plant32(kExitWord, 0x77777777);
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneExitOrRequest_routine, {0xAB, 1});
        watch.ExpectChanges({At32(kSceneMenuRec + kRecExitCode, 1)}); // the exit word kept
    }
    EXPECT_FALSE(Requested(kExitDesc)) << "the scene ends without a request";
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneExitOrRequest_routine, {0xAB, 0});
        watch.ExpectChanges(Sequencer(watch) + std::vector<ChangedBytes>{At32(kExitWord, 0)});
    }
    EXPECT_TRUE(Requested(kExitDesc));
    Plant32(kExitWord, 0x77777777);
    MemoryWatch watch = WatchMemory();
    Call(SceneExitOrRequest_routine, {0xAB, 0});
    watch.ExpectChanges(Sequencer(watch)); // refused: the word stays
}

TEST_F(Ov11SubMenuTest, Block12RequestPreparesTheBlockOnlyWhenTaken) {
    Plant32(kBlock12Word, 0x66666666);
    u32 block = 0;
    {
        MemoryWatch watch = WatchMemory();
        block = Call(TaskBlock12Request_routine, {}).r0;
        ASSERT_EQ(block, heapBefore_) << "the allocator's block";
        // Two ids not open, the allocator's fill between them and the two cleared words.
        watch.ExpectChanges(Sequencer(watch) + std::vector<ChangedBytes>{At32(kBlock12Word, block), At8(block, 0xFE),
                                                                         At8(block + 1, 0xFE), At8(block + 2, 0xA5),
                                                                         At8(block + 3, 0xA5),
                                                                         ZerosAt(block + 4, 8)});
    }
    ExpectCallsTo(MemAlloc_routine, {{12, 8}});
    EXPECT_TRUE(Requested(kBlock12Desc));
    Put8(block + 4, 9);
    ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TaskBlock12Request_routine, {}).r0, 0u);
        watch.ExpectChanges(Sequencer(watch)); // a refused request leaves the word and the block alone
    }
    ExpectCallsTo(MemAlloc_routine, {});

    // No memory: the word is cleared and the routine answers with the null block.
    Call(ProcMgrReset_routine, {});
    FailAllocations();
    ForgetCalls();
    Plant32(kBlock12Word, 0x66666666);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TaskBlock12Request_routine, {}).r0, 0u);
    watch.ExpectChanges(Sequencer(watch) + std::vector<ChangedBytes>{At32(kBlock12Word, 0)});
    ExpectCallsTo(MemAlloc_routine, {{12, 8}});
    EXPECT_TRUE(Requested(kBlock12Desc));
}

} // namespace
} // namespace sub_menu_test
