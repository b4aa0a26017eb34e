// The second list's graphics block table: first-fit runs, marking, counting
// and the relay of a whole list, with the kind table read by the real
// KindDefByteByMod and the real allocation-index test, recorded on the way.
#include <tuple>
#include <vector>

#include "game/main/objects/layout.h"
#include "game/tests/fixture/grid_entities.h"

namespace blocks_test {
namespace {
using namespace entity_fixture;

constexpr u32 kAtLeast16 = AtLeast16_routine.address, kPick = PickEntityAnimation_routine.address,
              kStart = StartEntityAnimation_routine.address;

class BlocksTest : public EntityFixture {
protected:
    // A query's answer; it stores nothing.
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args) { return CallChanging(routine, args, {}); }
    static constexpr u32 kOutFirst = kScratch, kOutCount = kScratch + 4;

    void SetUp() override {
        EntityFixture::SetUp();
        // r0 -> 1 when r0 >= 16, signed.
        Ov29Through(kAtLeast16, &AtLeast16);
        Fill(kSecondBlockTable, kSecondBlockBytes, 0);
    }
    void Use(u32 first, u32 count) { Fill(kSecondBlockTable + first, count, 1); }
    std::vector<u8> Table() { return Bytes(kSecondBlockTable, kSecondBlockBytes); }
    // FindSecondBlocks for kind 3 with the allocation index stacked; outputs preset to a marker.
    u32 Find(u32 index, u32 kind = 3) {
        return Call(FindSecondBlocks_routine, {kOutFirst, kOutCount, kind, 0x1234}, {index}).r0;
    }
};

TEST_F(BlocksTest, FindTakesTheFirstRunThatFits) {
    struct Case {
        const char* what;
        std::vector<std::pair<u32, u32>> used;
        u32 kindByte, index;
        bool found;
        u32 first, count;
    };
    // clang-format off
    const Case cases[] = {
        {"empty table",              {},                    3, 0,  true, 0, 6},
        {"after the used bytes",     {{0, 6}},              3, 0,  true, 6, 6},
        {"a short hole is passed",   {{0, 2}, {7, 1}},      5, 0,  true, 8, 6},
        {"exact hole",               {{0, 2}, {8, 1}},      6, 0,  true, 2, 6},
        {"last start fits",          {{0, 168}},            3, 0,  true, 168, 6},
        {"last start tried is 168",  {{0, 169}},            3, 0,  false, 0, 0},
        {"index 16 doubles",         {{0, 6}},              3, 16, true, 6, 12},
        {"index 15 does not",        {{0, 6}},              3, 15, true, 6, 6},
        {"index read as a halfword", {},                    3, 0x10010, true, 0, 12},
        {"negative index",           {},                    3, 0x8000, false, 0, 0},
        {"kind count above 6",       {{3, 1}},              9, 0,  true, 4, 9},
        {"more than the table",      {},                    200, 0, false, 0, 0},
        {"no blocks: index 0",       {{0, 174}},            0, 0,  true, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kSecondBlockTable, kSecondBlockBytes, 0);
        for (auto [first, count] : c.used) Use(first, count);
        KindBlocks(3, c.kindByte);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Find(c.index), c.found ? 1u : 0u);
        // The two words and nothing else: the search marks nothing.
        if (c.found)
            watch.ExpectStores({{kOutFirst, 4, c.first}, {kOutCount, 4, c.count}});
        else
            watch.ExpectStores({});
        ForgetCalls();
    }
}

TEST_F(BlocksTest, FindAsksTheIndexTestWithTheIndexHalfword) {
    KindBlocks(3, 1);
    EXPECT_EQ(Find(0xABCD0011), 1u);
    ExpectCallsTo(kAtLeast16, {{0x11}});
    EXPECT_EQ(Peek32(kOutCount), 12u);
}

TEST_F(BlocksTest, MarkAndCount) {
    EXPECT_EQ(Ask(CountFreeSecondBlocks_routine, {}), 174u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(MarkSecondBlocks_routine, {10, 6});
        std::vector<fentest::BusStore> bytes;
        for (u32 i = 10; i < 16; i++) bytes.push_back({kSecondBlockTable + i, 1, 1});
        watch.ExpectStores(bytes);
    }
    Call(MarkSecondBlocks_routine, {172, 2});
    Call(MarkSecondBlocks_routine, {50, 0});
    CallChanging(MarkSecondBlocks_routine, {50, 0xFFFFFFFF}, {}); // a negative count marks nothing
    std::vector<u8> want(kSecondBlockBytes, 0);
    for (u32 i : {10u, 11u, 12u, 13u, 14u, 15u, 172u, 173u}) want[i] = 1;
    EXPECT_EQ(Table(), want);
    EXPECT_EQ(Ask(CountFreeSecondBlocks_routine, {}), 166u);
    Put8(kSecondBlockTable + 20, 7); // any nonzero byte is in use
    EXPECT_EQ(Ask(CountFreeSecondBlocks_routine, {}), 165u);
}

TEST_F(BlocksTest, RelayPacksTheListFromTheStartAndFreesTheRest) {
    Fill(kSecondBlockTable, kSecondBlockBytes, 1);
    KindBlocks(21, 3); // 6 blocks
    KindBlocks(22, 8);
    // Records whose neighbouring fields differ from what the relay stores.
    for (u32 slot : {4u, 6u}) {
        PlantDistinct(Actor(slot), kGridEntityBytes, slot);
        PlantDistinct(ActorData(slot), kDataBytes, slot + 1);
    }
    const u32 a = PutActor(4, 21), b = PutActor(6, 622); // kind 622 folds to 22
    Put8(a + kEntAllocIndex, 2);
    Put8(b + kEntAllocIndex, 3);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RelaySecondBlocks_routine, {0});
    // Each field at its width, the 14 blocks used (they were already), the
    // rest of the table up to its last byte freed.
    std::vector<fentest::ChangedBytes> rows = {fentest::At16(a + kEntFirstUnit, 98),
                                               fentest::At16(b + kEntFirstUnit, 104),
                                               fentest::At8(ActorData(4) + kDataFirstBlock, 0),
                                               fentest::At8(ActorData(4) + kDataBlockCount, 6),
                                               fentest::At8(ActorData(6) + kDataFirstBlock, 6),
                                               fentest::At8(ActorData(6) + kDataBlockCount, 8),
                                               fentest::ZerosAt(kSecondBlockTable + 14, kSecondBlockBytes - 14)};
    for (u32 i = 0; i < 14; i++) rows.push_back(fentest::At8(kSecondBlockTable + i, 1)); // marked again
    watch.ExpectChanges(rows);
    std::vector<u8> want(kSecondBlockBytes, 0);
    for (u32 i = 0; i < 14; i++) want[i] = 1;
    EXPECT_EQ(Table(), want);
    EXPECT_TRUE(CallsTo(kStart).empty());
}

TEST_F(BlocksTest, RelayCapsAtTheTableEnd) {
    KindBlocks(30, 100);
    KindBlocks(31, 10);
    const u32 a = PutActor(5, 30), b = PutActor(7, 31), c = PutActor(19, 31);
    Put8(a + kEntAllocIndex, 0x91); // an unsigned byte: 200 blocks, the table holds 174
    Call(RelaySecondBlocks_routine, {0});
    EXPECT_EQ(Peek8(ActorData(5) + kDataBlockCount), 200u);
    EXPECT_EQ(Peek16(b + kEntFirstUnit), 98u + 174);
    EXPECT_EQ(Peek8(ActorData(7) + kDataFirstBlock), 174u);
    EXPECT_EQ(Peek16(c + kEntFirstUnit), 98u + 174);
    EXPECT_EQ(Table(), std::vector<u8>(kSecondBlockBytes, 1));
}

// The animation pick and start are the real ones (recorded): a by its +0xBD
// status (5), b by its +0xD2 status (11); the object record takes the
// entity's graphics resource for real, the object engine's start under the
// start is doubled (the animation records it plays come from the game's
// files).
TEST_F(BlocksTest, RelayRestartsEachActorsAnimationWhenAsked) {
    KindBlocks(21, 3);
    for (u32 slot : {4u, 9u}) PlantZero(ActorData(slot), kDataBytes); // no status but the test's
    PlantZero(Ms(kMsRestoreByte1A245), 1);                            // no sequence in play
    const u32 a = PutActor(4, 21), b = PutActor(9, 21);
    PutActor(0, 21); // the party is not the second list's
    Put8(ActorData(4) + kDataStatusBD, 1);
    Put8(ActorData(9) + kDataStatusD2, 1);
    Put8(ActorData(4) + kDataDirection, 3);
    Put8(ActorData(9) + kDataDirection, 6);
    Ov29Through(kPick, &PickEntityAnimation);
    Ov29Through(kStart, &StartEntityAnimation);
    Put16(a + kEntGfxResource, 0x31);
    Put16(b + kEntGfxResource, 0x32);
    Spy(ObjRecSetupAndStart_routine.address);
    Plant32(0x02002270, kScratch + 0x100); // the 16-bit generator's state
    Call(RelaySecondBlocks_routine, {1});
    const auto starts = CallsTo(kStart);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].r0, a);
    EXPECT_EQ(starts[0].r1, 5u);
    EXPECT_EQ(starts[1].r0, b);
    EXPECT_EQ(starts[1].r1, 11u);
    for (const auto& [e, anim, facing] : {std::tuple{a, 5u, 3u}, std::tuple{b, 11u, 6u}}) {
        EXPECT_EQ(Peek8(e + kEntAnim), anim);
        EXPECT_EQ(Peek8(e + kEntAnimRequest), anim);
        EXPECT_EQ(Peek8(e + kEntFacingRequest), facing) << "the data block's direction";
        EXPECT_EQ(Peek16(e + kEntObject + objects::kObjResource), Peek16(e + kEntGfxResource))
            << "the object record's resource";
        EXPECT_EQ(Peek8(e + kEntObject + objects::kObjPaletteLoaded), 0xFFu) << "a new resource: loaded again";
    }
    // ObjRecSetupAndStart(object, animation, facing, first unit; ...): the
    // entity's object started in the animation asked for.
    const auto objects = CallsTo(ObjRecSetupAndStart_routine.address);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(std::vector<u32>({objects[0].r0, objects[0].r1, objects[0].r2}),
              std::vector<u32>({a + kEntObject, 5, 3}));
    EXPECT_EQ(std::vector<u32>({objects[1].r0, objects[1].r1, objects[1].r2}),
              std::vector<u32>({b + kEntObject, 11, 6}));
    std::vector<u32> order;
    for (u32 address : CallOrder())
        if (address == kAtLeast16 || address == kPick || address == kStart) order.push_back(address);
    EXPECT_EQ(order, (std::vector<u32>{kAtLeast16, kPick, kStart, kAtLeast16, kPick, kStart}));
}

TEST_F(BlocksTest, BlockCounts) {
    struct Case {
        u32 byte, index, want;
    };
    const Case cases[] = {{0, 0, 0}, {3, 0, 6}, {3, 16, 12}, {3, 15, 6}, {9, 0xFFFFFFFF, 9}, {9, 20, 18}};
    for (const Case& c : cases) {
        KindBlocks(45, c.byte);
        ForgetCalls();
        EXPECT_EQ(Ask(KindBlockCount_routine, {645, c.index}), c.want) << c.byte << "/" << c.index;
        // The index test's answer hides a low bit of its argument, so it is compared as asked.
        ExpectCallsTo(kAtLeast16, {{c.index}});
    }
    const u32 e = PutActor(2);
    Put8(ActorData(2) + kDataBlockCount, 14);
    EXPECT_EQ(Ask(EntityBlockCount_routine, {e}), 14u);
    Free(e);
    EXPECT_EQ(Ask(EntityBlockCount_routine, {e}), 0u);
    EXPECT_EQ(Ask(EntityBlockCount_routine, {0}), 0u);
}

} // namespace
} // namespace blocks_test
