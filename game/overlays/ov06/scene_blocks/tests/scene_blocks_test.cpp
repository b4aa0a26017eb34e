// The code-entry and receive scenes' blocks on the real heap: each creator
// stores a zero-filled block of its size into its pointer word at state 0
// (over heap bytes that are not zero), each freer gives it back once and
// clears the word; the receive scene's freer first releases the network
// layer's blocks.
#include "game/overlays/ov06/tests/receive_fixture.h"

namespace scene_blocks_test {
namespace {
using namespace ov06test;

class Ov6SceneBlocksTest : public ReceiveTest {};

TEST_F(Ov6SceneBlocksTest, CreatorsStoreAZeroedBlockAndFreersGiveItBackOnce) {
    Spy(Ovl0ReleaseBlocks_routine.address);
    struct Case {
        const char* name;
        const fen::Routine &create, &free;
        u32 pointer, bytes;
        bool releasesNetwork;
    } cases[] = {
        {"code entry", Ov6CodeSceneCreate_routine, Ov6CodeSceneFree_routine, kCodePtr, 0x70, false},
        {"receive", Ov6LinkSceneCreate_routine, Ov6LinkSceneFree_routine, kLinkPtr, 0x228, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        Call(c.create, {});
        const u32 block = Peek32(c.pointer);
        ASSERT_NE(block, 0u);
        EXPECT_TRUE(HeapHolds(block, c.bytes));
        EXPECT_EQ(Bytes(block, c.bytes), std::vector<u8>(c.bytes, 0)) << "the heap's bytes were 0xA5";
        EXPECT_TRUE(CallsTo(Ovl0ReleaseBlocks_routine.address).empty());

        Call(c.free, {});
        EXPECT_EQ(Peek32(c.pointer), 0u);
        EXPECT_TRUE(LiveBlocks().empty());
        const auto releases = CallsTo(Ovl0ReleaseBlocks_routine.address);
        ASSERT_EQ(releases.size(), c.releasesNetwork ? 1u : 0u);
        if (c.releasesNetwork) {
            EXPECT_EQ(releases[0].r0, 1u);
        }

        ForgetCalls();
        Call(c.free, {});
        EXPECT_TRUE(ov29services::strayFrees.empty()) << "a second free does nothing";
        EXPECT_TRUE(CallsTo(Ovl0ReleaseBlocks_routine.address).empty()) << "nor releases the network blocks";
    }
}

TEST_F(Ov6SceneBlocksTest, TheNetworkBlocksAreReleasedBeforeTheScenesOwn) {
    // Ovl0ReleaseBlocks (1): MemFree of overlay 0's two work-area blocks.
    Call(MemAlloc_routine, {0x40, 8});
    const u32 first = Reg(0);
    Call(MemAlloc_routine, {0x40, 8});
    const u32 second = Reg(0);
    std::vector<u32> freed;
    ov29services::onRelease = [&](u32 pointer) { freed.push_back(pointer); };
    Fake(Ovl0ReleaseBlocks_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], 1u);
        ov29services::GuestCall(MemFree_routine.address, {first});
        ov29services::GuestCall(MemFree_routine.address, {second});
    });
    Call(Ov6LinkSceneCreate_routine, {});
    const u32 block = Peek32(kLinkPtr);
    Call(Ov6LinkSceneFree_routine, {});
    EXPECT_EQ(freed, (std::vector<u32>{first, second, block}));
    EXPECT_TRUE(LiveBlocks().empty());
}

} // namespace
} // namespace scene_blocks_test
