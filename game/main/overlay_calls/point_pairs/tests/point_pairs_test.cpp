// The point-pair table: a store and load round trip that leaves the other
// entries alone, and the forwarder seen at its pool target.
#include <gtest/gtest.h>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace point_pairs_test {
namespace {

using namespace fentest;

constexpr u32 kTable = 0x021C0000, kBuffer = 0x021C0100, kTarget = 0x02370000;

class PointPairsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x02065CD4u, 0x02065CF0u, 0x02065D18u}) Plant32(pool, kTable);
        for (u32 n = 0; n < 4; n++) Plant32(kTable + 4 * n, 0x11111111 * (n + 1));
    }
};

TEST_F(PointPairsTest, StoreThenLoadRoundTrip) {
    Put16(kBuffer, 0x1305), Put16(kBuffer + 2, 0xFFF9); // both halves past a byte
    MemoryWatch store = WatchMemory();
    Call(PointPairStore_routine, {2, kBuffer});
    store.ExpectChanges({At32(kTable + 8, 0xFFF91305)});
    // A word store of the first half would be hidden by the second's halfword.
    store.ExpectStores({{kTable + 8, 2, 0x1305}, {kTable + 10, 2, 0xFFF9}});
    MemoryWatch load = WatchMemory();
    Call(PointPairLoad_routine, {2, kBuffer + 0x10});
    load.ExpectChanges({At16(kBuffer + 0x10, 0x1305), At16(kBuffer + 0x12, 0xFFF9)});
    load.ExpectStores({{kBuffer + 0x10, 2, 0x1305}, {kBuffer + 0x12, 2, 0xFFF9}});
    Call(PointPairLoad_routine, {3, kBuffer + 0x10});
    EXPECT_EQ(Peek32(kBuffer + 0x10), 0x44444444u);
}

TEST_F(PointPairsTest, EntryCallAndNop) {
    Spy(kTarget);
    Plant32(0x02065CF4, kTarget);
    CallChanging(PointPairEntryCall_routine, {3, 0xAB}, {});
    ExpectCallsTo(kTarget, {{0xAB, kTable + 12, kTable, 3}});
    EXPECT_EQ(CallsTo(kTarget).at(0).lr, fentest::kTestReturn);
    MemoryWatch watch = WatchMemory();
    GuestCallResult out = Call(ScriptModuleFreeNop_routine, {7, 8});
    watch.ExpectUnchanged();
    EXPECT_EQ(out.r0, 7u);
    EXPECT_EQ(out.r1, 8u);
}

} // namespace
} // namespace point_pairs_test
