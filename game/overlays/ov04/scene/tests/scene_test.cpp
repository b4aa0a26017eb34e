// Scene start and end on the real heap: the block of the size in the literal
// word, zero but for the fields the start sets, the aligned information area,
// the list-menu byte from the variant word and the kind table's buffer; the
// end gives block and table back once, however often it is called.
#include "game/overlays/ov04/tests/item_exchange_fixture.h"

namespace ov04_scene_test {
namespace {
using namespace ov04test;

constexpr u32 kWorkBytes = 0x1D28, kPath = 0x02353000, kTableKind = 6, kTableBytes = 0x40;

class Ov4SceneTest : public ItemExchangeTest {
protected:
    void SetUp() override {
        ItemExchangeTest::SetUp();
        Plant32(kWorkBytesPool, kWorkBytes);
        Plant32(kKindTablePathPool, kPath);
        Plant32(kKindTableKindPool, kTableKind);
        PlantString(kPath, "item/kinds.bin");
        // FileLoadToBuffer (buffer record, path, kind): the file in a new heap block.
        table = HeapBlock(kTableBytes, kTableKind);
        Fake(FileLoadToBuffer_routine.address, [this](u32* r) {
            EXPECT_EQ(String(r[1]), "item/kinds.bin");
            EXPECT_EQ(r[2], kTableKind);
            Plant32(r[0], table);
            Plant32(r[0] + 4, kTableBytes);
        });
    }
    u32 table = 0;
};

TEST_F(Ov4SceneTest, StartLeavesAZeroBlockButForItsOpeningFields) {
    const struct { u32 variant, listMenu; } kCases[] = {{0, 0}, {1, 1}, {2, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.variant);
        Plant32(kGlobals + kGlobVariant, c.variant);
        Plant32(kWorkPtr, 0x0BADF00D); // overwritten whatever it held
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov4SceneStart_routine, {});
        const u32 block = Block();
        ASSERT_TRUE(HeapHolds(block, kWorkBytes));
        const u32 marks = Peek32(kG01 + kG01Marks);
        EXPECT_TRUE(HeapHolds(marks, 1000)) << "the storage list's mark block";
        const u32 info = Peek32(block + kWbInfoArea);
        EXPECT_EQ(info % 32, 0u);
        EXPECT_GE(info, block + 0x18);
        EXPECT_LE(info, block + 0x18 + 31);
        // The heap's free bytes read 0xA5, so every zero of the block shows; the storage
        // list's globals and marks are its own routines' (their tests check them).
        std::vector<fentest::ChangedBytes> changes{fentest::At32(kWorkPtr, block),
                                                   fentest::ZerosAt(block, kWorkBytes),
                                                   fentest::At8(block + kWbWindow, kNoWindow),
                                                   fentest::At8(block + kWbListMenu, c.listMenu),
                                                   fentest::At32(block + kWbInfoArea, (block + 0x18 + 31) & ~31u),
                                                   fentest::At32(block + kWbKindTable, table),
                                                   fentest::At32(block + kWbKindTableSize, kTableBytes)};
        ov29services::ExpectChangesWithHeap(
            watch, changes + watch.AsLeftWithin({{kG01, kG01 + kG01Bytes}, {marks, marks + 1000}}));
        ExpectCallsTo(FileLoadToBuffer_routine, {{Reg(fen::SP) - 16, kPath, kTableKind}});
        Call(Ov4SceneEnd_routine, {});
        table = HeapBlock(kTableBytes, kTableKind);
    }
}

TEST_F(Ov4SceneTest, EndFreesBlockAndTableOnceAndToleratesAMissingBlock) {
    Call(Ov4SceneStart_routine, {});
    const u32 block = Block();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov4SceneEnd_routine, {});
    // The table's buffer record emptied before the block goes, the pointer word and the mark block's
    // word; the heap's own bytes.
    std::vector<fentest::ChangedBytes> changes = {fentest::ZerosAt(block + kWbKindTable, 8),
                                                  fentest::At32(kWorkPtr, 0), fentest::At32(kG01 + kG01Marks, 0)};
    ov29services::ExpectChangesWithHeap(watch, changes);
    EXPECT_FALSE(HeapHolds(block, kWorkBytes));
    EXPECT_FALSE(HeapHolds(table, kTableBytes));
    EXPECT_EQ(Peek32(kG01 + kG01Marks), 0u) << "the mark block is given back";
    const size_t live = LiveBlocks().size();
    Spy(G01SubFree_routine.address);
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov4SceneEnd_routine, {});
    again.ExpectUnchanged();
    EXPECT_EQ(LiveBlocks().size(), live);
    EXPECT_EQ(CallsTo(G01SubFree_routine.address).size(), 0u) << "nothing is done without a block";
}

} // namespace
} // namespace ov04_scene_test
