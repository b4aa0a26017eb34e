// Both scenes' work blocks on the real heap: the size asked for, every byte
// zero but the fields the creator sets, the aligned buffers inside, and a
// free that gives the block back once (the network layer's blocks first).
#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov05/tests/team_exchange_fixture.h"

namespace ov05_blocks_test {
namespace {
using namespace ov05test;

constexpr u32 kNetBytes = 0x1890, kOvl0State = 0x02352000;

class Ov5BlocksTest : public TeamExchangeTest {
protected:
    void SetUp() override {
        TeamExchangeTest::SetUp();
        Plant32(kNetBytesPool, kNetBytes);
        PlantOverlaySignature(0);
    }
};

TEST_F(Ov5BlocksTest, CreatorsLeaveZeroBlocksButForTheirOpeningFields) {
    const struct {
        const fen::Routine &create, &free;
        u32 pointer, bytes, areaField, areaLow, areaHigh;
        std::vector<std::pair<u32, u8>> bytesSet;
    } kCases[] = {
        {Ov5XferSceneCreate_routine,
         Ov5XferSceneFree_routine,
         kXferPtr,
         0x1DC,
         kXbInfoArea,
         0x14,
         0x33,
         {{kXbWindow, 0xFE}}},
        {Ov5NetSceneCreate_routine,
         Ov5NetSceneFree_routine,
         kNetPtr,
         kNetBytes,
         kNbMessage,
         0xA4,
         0xC3,
         {{kNbListWindow, 0xFE},
          {kNbSelected, 0xFF},
          {kNbSelected + 1, 0xFF},
          {kNbSelected + 2, 0xFF},
          {kNbSelected + 3, 0xFF}}},
    };
    for (const auto& c : kCases) {
        Plant32(c.pointer, 0x0BADF00D); // overwritten whatever it held
        fentest::MemoryWatch created = WatchMemory();
        Call(c.create, {});
        const u32 block = Peek32(c.pointer);
        ASSERT_TRUE(HeapHolds(block, c.bytes));
        const u32 area = Peek32(block + c.areaField);
        EXPECT_EQ(area % 32, 0u);
        EXPECT_GE(area, block + c.areaLow);
        EXPECT_LE(area, block + c.areaHigh);
        // The heap's free bytes read 0xA5, so every zero of the block shows.
        std::vector<u8> expected(c.bytes, 0);
        for (const auto& [offset, value] : c.bytesSet) expected[offset] = value;
        for (u32 i = 0; i < 4; i++) expected[c.areaField + i] = (area >> (8 * i)) & 0xFF;
        ov29services::ExpectChangesWithHeap(created, {fentest::At32(c.pointer, block), {block, expected}});
        Call(c.free, {});
        EXPECT_EQ(Peek32(c.pointer), 0u);
        EXPECT_FALSE(HeapHolds(block, c.bytes));
        fentest::MemoryWatch watch = WatchMemory();
        Call(c.free, {});
        watch.ExpectUnchanged(); // a second free does nothing
    }
}

TEST_F(Ov5BlocksTest, NetFreeReleasesTheNetworkLayersBlocksOnlyWithABlock) {
    // Overlay 0 started twice with its work area on the game heap: a forced
    // release frees the area and ends both starts.
    const u32 area = Call(MemAlloc_routine, {0x40, 8}).r0;
    ov00test::PlantOvl0State(*nds, kOvl0State, 2, area);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov5NetSceneFree_routine, {});
        watch.ExpectUnchanged(); // no block: the network layer's left alone
    }
    EXPECT_EQ(Peek32(kOvl0State + ov00test::kOvl0StateStarts), 2u);
    EXPECT_TRUE(HeapHolds(area, 0x40));
    Call(Ov5NetSceneCreate_routine, {});
    Call(Ov5NetSceneFree_routine, {});
    EXPECT_EQ(Peek32(kOvl0State + ov00test::kOvl0StateStarts), 0u);
    EXPECT_EQ(Peek32(kOvl0State + ov00test::kOvl0StateWorkArea), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
}

} // namespace
} // namespace ov05_blocks_test
