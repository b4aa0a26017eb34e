// Scene B's and the sub-scenes' blocks on the real heap: each creator stores
// a zero-filled block of its size into its pointer word (over heap bytes
// that are not zero) with its first fields set, each freer gives it back
// once; scene B counts the marks of its list entries over its entry count,
// and sub-scene B reports its change flag.
#include "game/overlays/ov07/tests/peer_fixture.h"

namespace ov07_blocks_test {
namespace {
using namespace ov07test;

class Ov7BlocksTest : public PeerTest {};

TEST_F(Ov7BlocksTest, CreatorsStoreTheirBlockWithItsFirstFieldsAndFreersGiveItBackOnce) {
    savedIndex[2] = 0xFFFFFFFF;
    ForgetCalls();
    fentest::MemoryWatch createB = WatchMemory();
    Call(Ov7SceneBCreate_routine, {});
    const u32 b = Peek32(kSceneBPtr);
    ExpectCallsTo(Ov1SavedIndexGetE_routine.address, {{2}});
    ASSERT_NE(b, 0u);
    EXPECT_TRUE(HeapHolds(b, 0x30C));
    std::vector<u8> want(0x30C, 0);
    want[4] = 0xFE;                                     // no list menu
    for (u32 i = 0; i < 4; i++) want[0x1CC + i] = 0xFF; // the remembered list cursor, -1
    const u32 flags = b + 0x304;
    for (u32 i = 0; i < 4; i++) want[0x2CC + i] = static_cast<u8>(flags >> (8 * i));
    EXPECT_EQ(Bytes(b, 0x30C), want);
    ov29services::ExpectChangesWithHeap(createB, {fentest::At32(kSceneBPtr, b), {b, want}});
    ExpectFieldWidths(createB, b, kSceneBFields); // over the clear, only the widths tell a 0 stored too wide

    fentest::MemoryWatch createA = WatchMemory();
    Call(Ov7XferACreate_routine, {});
    const u32 a = Peek32(kXferAPtr);
    ASSERT_NE(a, 0u);
    EXPECT_TRUE(HeapHolds(a, 0xD8));
    const u32 area = Peek32(a + 0x90);
    EXPECT_EQ(area % 32, 0u);
    EXPECT_GE(area, a + 0x94) << "the area lies past its own address word";
    EXPECT_LT(area, a + 0x94 + 32);
    EXPECT_LE(area + 32, a + 0xD4) << "and ends before byte +0xD4";
    std::vector<u8> wantA(0xD8, 0); // zero but the area's word and byte +0xD4
    for (u32 i = 0; i < 4; i++) wantA[0x90 + i] = static_cast<u8>(area >> (8 * i));
    wantA[0xD4] = 1;
    EXPECT_EQ(Bytes(a, 0xD8), wantA);
    ov29services::ExpectChangesWithHeap(createA, {fentest::At32(kXferAPtr, a), {a, wantA}});
    ExpectFieldWidths(createA, a, kXferAFields);

    for (auto [free, pointer] : {std::pair{&Ov7SceneBFree_routine, kSceneBPtr}, {&Ov7XferAFree_routine, kXferAPtr}}) {
        fentest::MemoryWatch first = WatchMemory();
        Call(*free, {});
        ov29services::ExpectChangesWithHeap(first, {fentest::At32(pointer, 0)});
        fentest::MemoryWatch second = WatchMemory();
        Call(*free, {});
        second.ExpectUnchanged();
    }
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "a second free does nothing";
    ExpectASecondFreeDoesNothing(Ov7SceneBFree_routine);
    ExpectASecondFreeDoesNothing(Ov7XferAFree_routine);
}

TEST_F(Ov7BlocksTest, TheInformationAreaIsAlignedWhereverTheBlockLies) {
    // Shift the heap's next block by 8-byte steps: the area moves within its 32-byte window.
    std::vector<u32> pads;
    for (u32 step = 0; step < 4; step++) {
        Call(Ov7XferACreate_routine, {});
        const u32 a = Peek32(kXferAPtr);
        const u32 area = Peek32(a + 0x90);
        EXPECT_EQ(area, (a + 0xB3) & ~31u) << std::hex << a;
        Call(MemAlloc_routine, {8, 8});
        pads.push_back(Reg(0));
    }
}

TEST_F(Ov7BlocksTest, MarkedCountCountsMarksOverTheEntryCountOnly) {
    Call(Ov7SceneBCreate_routine, {});
    const u32 b = Peek32(kSceneBPtr);
    const u8 marks[16] = {1, 0, 0xFF, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    for (u32 i = 0; i < 16; i++) {
        Put16(b + 0x0C + 4 * i, i);
        Put8(b + 0x0C + 4 * i + 2, marks[i]);
        Put8(b + 0x0C + 4 * i + 3, 0x77); // not used
    }
    struct Case {
        s32 n;
        u32 count;
    } cases[] = {{0, 0}, {1, 1}, {3, 2}, {6, 3}, {14, 3}, {16, 5}, {-1, 0}, {static_cast<s32>(0x80000000), 0}};
    for (const Case& c : cases) {
        Plant32(b + 8, static_cast<u32>(c.n));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov7SceneBMarkedCount_routine, {}).r0, c.count) << c.n;
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov7BlocksTest, SubSceneBReportsItsChangeFlag) {
    constexpr u32 kBlock = 0x02354000;
    Plant32(kXferBPtr, kBlock);
    for (u32 flag : {0u, 1u, 0xFFu}) {
        Fill(kBlock, 0x58, 0x5A);
        Put8(kBlock + 0x54, flag);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov7XferBChanged_routine, {}).r0, flag);
        watch.ExpectUnchanged();
    }
    fentest::MemoryWatch first = WatchMemory();
    Call(Ov7XferBFree_routine, {});
    ov29services::ExpectChangesWithHeap(first, {fentest::At32(kXferBPtr, 0)});
    EXPECT_EQ(ov29services::strayFrees, std::vector<u32>{kBlock}) << "the freer gives back what the word holds";
    CallChanging(Ov7XferBFree_routine, {}, {}); // no block: nothing freed, nothing stored
    EXPECT_EQ(ov29services::strayFrees, std::vector<u32>{kBlock});
    ExpectASecondFreeDoesNothing(Ov7XferBFree_routine);
}

} // namespace
} // namespace ov07_blocks_test
