// The work blocks of scenes A, B and C and of transfers A and B on the real
// heap: each creator takes a kind-8 block of its size, stores it into its
// pointer word, leaves every byte zero but the fields it sets, and each freer
// gives the block back once however often it is called.
#include <functional>

#include "game/overlays/ov03/tests/exchange_fixture.h"

namespace blocks_test {
namespace {
using namespace ov03test;

class Ov3BlocksTest : public ExchangeTest {};

// A field a creator sets: offset, width in bytes, value (from the block's address).
struct Field {
    u32 offset, width;
    std::function<u32(u32 block)> value;
};
struct Creator {
    const char* name;
    const fen::Routine &create, &free;
    std::vector<u32> args;
    u32 pointer, bytes;
    std::vector<Field> fields;
};

// The information area of transfer A: the first multiple of 32 at or after block + 40.
u32 InfoArea(u32 block) { return (block + 40 + 31) / 32 * 32; }

std::vector<Creator> Creators() {
    return {
        {"scene A",
         Ov3SceneACreate_routine,
         Ov3SceneAFree_routine,
         {},
         kSceneAPtr,
         196,
         {{132, 4, [](u32 b) { return b + 32; }}}},
        {"scene B",
         Ov3SceneBCreate_routine,
         Ov3SceneBFree_routine,
         {},
         kSceneBPtr,
         340,
         {{104, 4, [](u32 b) { return b + 4; }}}},
        {"scene C", Ov3SceneCCreate_routine, Ov3SceneCFree_routine, {}, kSceneCPtr, 4, {}},
        {"transfer A, entry 5",
         Ov3XferACreate_routine,
         Ov3XferAFree_routine,
         {5},
         kXferAPtr,
         644,
         {{0, 4, [](u32) { return 0xA000u; }}, {4, 1, [](u32) { return 5u; }}, {36, 4, InfoArea}}},
        {"transfer A, index -1",
         Ov3XferACreate_routine,
         Ov3XferAFree_routine,
         {0xFFFFFFFF},
         kXferAPtr,
         644,
         {{0, 4, [](u32) { return 0xA000u; }}, {4, 1, [](u32) { return 0xFFu; }}, {36, 4, InfoArea}}},
        {"transfer B, entry 9",
         Ov3XferBCreate_routine,
         Ov3XferBFree_routine,
         {9},
         kXferBPtr,
         332,
         {{208, 1, [](u32) { return 9u; }}}},
        {"transfer B, default", Ov3XferBCreateDefault_routine, Ov3XferBFree_routine, {}, kXferBPtr, 332, {}},
    };
}

TEST_F(Ov3BlocksTest, CreatorsTakeAZeroedKind8BlockAndSetTheirFirstFields) {
    for (const Creator& c : Creators()) {
        SCOPED_TRACE(c.name);
        Plant32(c.pointer, 0x0BADF00D); // overwritten whatever it held
        fentest::MemoryWatch watch = WatchMemory();
        if (c.args.empty())
            Call(c.create, {0x7F});
        else
            Call(c.create, {c.args[0]});
        const u32 block = BlockAt(c.pointer);
        ASSERT_NE(block, 0u);
        EXPECT_TRUE(HeapHolds(block, c.bytes));
        // The heap's free bytes read 0xA5, so every zero of the fill shows.
        std::vector<u8> expected(c.bytes, 0);
        for (const Field& field : c.fields)
            for (u32 i = 0; i < field.width; i++) expected[field.offset + i] = field.value(block) >> (8 * i) & 0xFF;
        ov29services::ExpectChangesWithHeap(watch, {fentest::At32(c.pointer, block), {block, expected}});
        for (const Field& field : c.fields) {
            if (field.offset != 36) continue;
            const u32 area = Peek32(block + 36);
            EXPECT_EQ(area % 32, 0u);
            EXPECT_GE(area, block + 40);
            EXPECT_LE(area + 32, block + c.bytes) << "the area lies inside the block";
        }
        Call(c.free, {});
        EXPECT_FALSE(HeapHolds(block, c.bytes));
    }
}

TEST_F(Ov3BlocksTest, FreersGiveTheBlockBackOnceAndClearThePointerWord) {
    Through(MemFree_routine.address, &MemFree);
    for (const Creator& c : Creators()) {
        SCOPED_TRACE(c.name);
        const auto before = LiveBlocks();
        Call(c.create, {c.args.empty() ? 0u : c.args[0]});
        const u32 block = BlockAt(c.pointer);
        ForgetCalls();
        Call(c.free, {});
        EXPECT_EQ(Peek32(c.pointer), 0u);
        EXPECT_EQ(LiveBlocks(), before);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(c.free, {});
            watch.ExpectUnchanged(); // nothing to free, nothing stored
        }
        EXPECT_EQ(LiveBlocks(), before);
        const auto frees = CallsTo(MemFree_routine.address);
        ASSERT_EQ(frees.size(), 1u) << "the second call frees nothing";
        EXPECT_EQ(frees[0].r0, block);
    }
}

} // namespace
} // namespace blocks_test
