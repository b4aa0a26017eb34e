// The code-entry and receive scenes' blocks on the real heap: each creator
// stores a zero-filled block of its size into its pointer word at state 0
// (over heap bytes that are not zero), each freer gives it back once and
// clears the word; the receive scene's freer first releases the network
// layer's blocks through overlay 0's real release, forced (every start
// counted off at once).
#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov00/tests/last_stores.h"
#include "game/overlays/ov06/tests/receive_fixture.h"

namespace scene_blocks_test {
namespace {
using namespace ov06test;

constexpr u32 kOvl0State = 0x02352000;

class Ov6SceneBlocksTest : public ReceiveTest {
protected:
    void SetUp() override {
        ReceiveTest::SetUp();
        PlantOverlaySignature(0);
    }
    // Overlay 0 started twice, without a work area.
    void NetworkStarted() { ov00test::PlantOvl0State(*nds, kOvl0State, 2, 0); }
    u32 NetworkStarts() { return Peek32(kOvl0State + ov00test::kOvl0StateStarts); }
};

TEST_F(Ov6SceneBlocksTest, CreatorsStoreAZeroedBlockAndFreersGiveItBackOnce) {
    struct Case {
        const char* name;
        const fen::Routine &create, &free;
        u32 pointer, bytes;
        bool releasesNetwork;
        std::vector<std::pair<u32, u32>> fields; // (offset, width) stored again over the zeroed block
    } cases[] = {
        // clang-format off
        {"code entry", Ov6CodeSceneCreate_routine, Ov6CodeSceneFree_routine, kCodePtr, 0x70, false, {{0, 4}}},
        {"receive", Ov6LinkSceneCreate_routine, Ov6LinkSceneFree_routine, kLinkPtr, 0x228, true,
         {{0, 4}, {kLsTaken, 1}, {kLsSaved, 1}}},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkStarted();
        Plant32(c.pointer, 0x0BADF00D); // overwritten whatever it held
        fentest::MemoryWatch created = WatchMemory();
        Call(c.create, {});
        const u32 block = Peek32(c.pointer);
        ASSERT_NE(block, 0u);
        EXPECT_TRUE(HeapHolds(block, c.bytes));
        // The heap's bytes were 0xA5; the network layer is left alone.
        ov29services::ExpectChangesWithHeap(created,
                                            {fentest::At32(c.pointer, block), fentest::ZerosAt(block, c.bytes)});
        // The state word and the flag bytes stored again over the zeroed block (the zeroing's own byte
        // stores before): their width shows only in the last store that lands on each.
        std::vector<std::pair<u32, u32>> fields;
        for (auto [offset, width] : c.fields) fields.push_back({block + offset, width});
        ov00test::ExpectLastStoresFit(created, fields);

        Call(c.free, {});
        EXPECT_EQ(Peek32(c.pointer), 0u);
        EXPECT_TRUE(LiveBlocks().empty());
        EXPECT_EQ(NetworkStarts(), c.releasesNetwork ? 0u : 2u) << "a forced release ends every start";

        NetworkStarted();
        fentest::MemoryWatch watch = WatchMemory();
        Call(c.free, {});
        watch.ExpectUnchanged();
        EXPECT_TRUE(ov29services::strayFrees.empty()) << "a second free does nothing";
        EXPECT_EQ(NetworkStarts(), 2u) << "nor releases the network blocks";
    }
}

TEST_F(Ov6SceneBlocksTest, TheNetworkBlocksAreReleasedBeforeTheScenesOwn) {
    // Overlay 0 started with its work area on the game heap.
    const u32 area = Call(MemAlloc_routine, {0x40, 8}).r0;
    ov00test::PlantOvl0State(*nds, kOvl0State, 1, area);
    std::vector<u32> freed;
    ov29services::onRelease = [&](u32 pointer) { freed.push_back(pointer); };
    Call(Ov6LinkSceneCreate_routine, {});
    const u32 block = Peek32(kLinkPtr);
    Call(Ov6LinkSceneFree_routine, {});
    EXPECT_EQ(freed, (std::vector<u32>{area, block}));
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(Peek32(kOvl0State + ov00test::kOvl0StateWorkArea), 0u);
}

} // namespace
} // namespace scene_blocks_test
