// The error record's sticky fatal code and classes, the block layer over a
// recording allocator and release hook, and the forwarders' argument shapes.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/svcq_fixture.h"

namespace svcq_errors_test {
namespace {
using namespace svcqlayertest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kAllocate = 0x02140100, kRelease = 0x02140200, kTarget = 0x02140300, kHeap = 0x02134000;
constexpr u32 kTag = 0x424C4B30;

class SvcqErrorsTest : public SvcqLayerFixture {
protected:
    void SetUp() override {
        SvcqLayerFixture::SetUp();
        Plant32(kAllocHooks + kSvcqAllocHooksRelease, kRelease);
        Plant32(kAllocHooks + kSvcqAllocHooksAllocate, kAllocate);
        Plant32(kSvcqBlockTagPool, kTag);
        Spy(kRelease);
        next_ = kHeap;
        Fake(kAllocate, [this](u32* r) {
            if (fail_) return 0u;
            const u32 at = next_;
            next_ += (r[1] + 63) & ~31u;
            return at;
        });
    }
    u32 next_ = kHeap;
    bool fail_ = false;
};

TEST_F(SvcqErrorsTest, FatalCodeStaysAndOthersClear) {
    struct Step {
        enum { kSet, kClear } op;
        u32 code, detail, wantCode, wantDetail;
    } steps[] = {
        {Step::kSet, 16, 2, 16, 2},
        {Step::kSet, 5, 3, 5, 3},
        {Step::kClear, 0, 0, 0, 0},
        // Only the whole word 9 holds the record: a code whose low byte is 9 does not.
        {Step::kSet, 0x109, 0x8D8C8B8A, 0x109, 0x8D8C8B8A},
        {Step::kClear, 0, 0, 0, 0},
        {Step::kSet, 0x109, 0x8D8C8B8A, 0x109, 0x8D8C8B8A},
        {Step::kSet, 0x80000005, 0xFFFF0003, 0x80000005, 0xFFFF0003},
        {Step::kClear, 0, 0, 0, 0},
        {Step::kSet, 9, 1, 9, 1},
        {Step::kSet, 16, 2, 9, 1},
        {Step::kClear, 0, 0, 9, 1},
        {Step::kSet, 0, 0, 9, 1},
    };
    for (const Step& s : steps) {
        {
            MemoryWatch watch = WatchMemory();
            if (s.op == Step::kSet)
                EXPECT_EQ(Call(SvcqSetError_routine, {s.code, s.detail}).r0, s.code) << "r0 comes back";
            else
                Call(SvcqClearError_routine, {});
            watch.ExpectChanges({At32(kErrorRecord, s.wantCode), At32(kErrorRecord + 4, s.wantDetail)});
        }
        MemoryWatch reading = WatchMemory();
        EXPECT_EQ(Call(SvcqErrorPending_routine, {}).r0, s.wantCode != 0 ? 1u : 0u);
        reading.ExpectUnchanged();
    }
}

TEST_F(SvcqErrorsTest, ReadersStoreOnlyWhereAsked) {
    constexpr u32 kDetailOut = 0x02134000, kClassOut = 0x02134004;
    // Classes as the game groups its codes.
    const u32 classOf[22] = {0, 7, 6, 6, 6, 6, 3, 4, 6, 7, 1, 1, 1, 1, 5, 6, 2, 6, 2, 6, 2, 2};
    for (u32 code = 0; code < 40; code++) {
        SCOPED_TRACE(code);
        SetError(code, 0x1000 + code);
        Plant32(kDetailOut, 0xEEEEEEEE), Plant32(kClassOut, 0xEEEEEEEE); // every byte set
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqGetErrorClass_routine, {kDetailOut, kClassOut}).r0, code);
        watch.ExpectChanges({At32(kDetailOut, 0x1000 + code), At32(kClassOut, code < 22 ? classOf[code] : 0u)});
    }
    // A null pointer is skipped: a store through it would land in the ITCM the watch covers.
    SetError(14, 0xFFFFFFEC);
    Plant32(kDetailOut, 0xEEEEEEEE), Plant32(kClassOut, 0xEEEEEEEE); // every byte set
    struct Null {
        const fen::Routine* routine;
        u32 detailOut, classOut;
        std::vector<ChangedBytes> changes;
    } nulls[] = {
        {&SvcqGetErrorClass_routine, 0, kClassOut, {At32(kClassOut, 5)}},
        {&SvcqGetErrorClass_routine, kDetailOut, 0, {At32(kDetailOut, 0xFFFFFFEC)}},
        {&SvcqGetErrorClass_routine, 0, 0, {}},
        {&SvcqGetError_routine, 0, 0, {}},
        {&SvcqGetError_routine, kDetailOut, 0, {At32(kDetailOut, 0xFFFFFFEC)}},
    };
    for (const Null& n : nulls) {
        Plant32(kDetailOut, 0xEEEEEEEE), Plant32(kClassOut, 0xEEEEEEEE); // every byte set
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*n.routine, {n.detailOut, n.classOut}).r0, 14u);
        watch.ExpectChanges(n.changes);
    }
}

TEST_F(SvcqErrorsTest, BlocksCarryTheirHeader) {
    MemoryWatch watch = WatchMemory();
    const u32 block = Call(SvcqBlockAlloc_routine, {4, 100, 16}).r0;
    EXPECT_EQ(block, kHeap + 32);
    ExpectCallsTo(kAllocate, {{4, 132, 16}}); // (pool, size with the header, alignment)
    EXPECT_EQ(Peek32(kHeap), kTag);
    EXPECT_EQ(Peek32(kHeap + 4), 100u);
    EXPECT_EQ(Call(SvcqBlockSize_routine, {block}).r0, 100u);
    EXPECT_EQ(Call(SvcqBlockHeaderOf_routine, {block}).r0, kHeap);
    watch.ExpectChanges({At32(kHeap, kTag), At32(kHeap + 4, 100)}); // the header's other 24 bytes not written
    // The size word whole, among distinct neighbours.
    const u32 other = kHeap + 0x400;
    PlantDistinct(other - 32, 64, 0x21);
    Plant32(other - 28, 0x8A8B8C8D);
    EXPECT_EQ(Call(SvcqBlockSize_routine, {other}).r0, 0x8A8B8C8Du);

    fail_ = true;
    EXPECT_EQ(Call(SvcqBlockAlloc_routine, {4, 100, 16}).r0, 0u);

    // The header set up on its own: tag and a size past a halfword, as words; the block follows it.
    const u32 header = kHeap + 0x800;
    PlantDistinct(header, 40, 0x22);
    MemoryWatch init = WatchMemory();
    EXPECT_EQ(Call(SvcqBlockHeaderInit_routine, {header, 0x00012345}).r0, header + 32);
    init.ExpectChanges({At32(header, kTag), At32(header + 4, 0x00012345)});
    init.ExpectStores({{header, 4, kTag}, {header + 4, 4, 0x00012345}});
}

TEST_F(SvcqErrorsTest, ReallocCopiesTheSmallerSizeAndReleasesTheOldBlock) {
    struct Case {
        u32 oldSize, newSize, copied;
    } cases[] = {{40, 8, 8}, {8, 40, 8}, {16, 16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newSize);
        fentest::callLog.calls.clear();
        const u32 old = Call(SvcqBlockAlloc_routine, {4, c.oldSize, 32}).r0;
        for (u32 i = 0; i < c.oldSize; i++) Put8(old + i, 0x40 + i);
        const u32 target = next_ + 32;
        Fill(target, 48, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqBlockRealloc_routine, {4, old, 0x1234, c.newSize}, {8}).r0, target);
        std::vector<ChangedBytes> changes = {At32(target - 32, kTag), At32(target - 28, c.newSize)};
        for (u32 i = 0; i < c.copied; i++) changes.push_back(At8(target + i, 0x40 + i));
        watch.ExpectChanges(changes); // the old block and its header as they were
        // The new block in the old one's pool, aligned as the stack word says.
        ExpectCallsTo(kAllocate, {{4, c.oldSize + 32, 32}, {4, c.newSize + 32, 8}});
        for (u32 i = 0; i < 48; i++) ASSERT_EQ(Peek8(target + i), i < c.copied ? 0x40 + i : 0xEEu) << i;
        // (pool, header, whole size)
        ExpectCallsTo(kRelease, {{4, old - 32, c.oldSize + 32}});
    }
}

TEST_F(SvcqErrorsTest, ReallocWithoutAnOldBlockOrMemory) {
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqBlockRealloc32_routine, {6, 0, 0, 24}).r0, kHeap + 32);
        watch.ExpectChanges({At32(kHeap, kTag), At32(kHeap + 4, 24)}); // a new block's header, nothing copied
    }
    ExpectCallsTo(kAllocate, {{6, 56, 32}});
    EXPECT_TRUE(CallsTo(kRelease).empty());

    const u32 old = kHeap + 32;
    fail_ = true;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqBlockRealloc_routine, {6, old, 0, 64}, {4}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kRelease).empty()) << "the old block stays when there is no new one";
}

TEST_F(SvcqErrorsTest, ForwardersPassTheirShapes) {
    Fake(kTarget, [](u32*) { return 0x7A7Au; });
    struct Case {
        const fen::Routine* routine;
        u32 pool;
        std::vector<u32> out;
    };
    // Arguments unlike the pool numbers and the fixed words the shapes put in.
    constexpr u32 a0 = 0x02140A10, a1 = 0x02140A24, a2 = 0x02140A38, a3 = 0x02140A4C;
    const Case cases[] = {
        {&SvcqPool5ForwardA_routine, kSvcqPool5ForwardAPool, {5, a0}},
        {&SvcqPool5ForwardB_routine, kSvcqPool5ForwardBPool, {5, a0, a1, a1}},
        {&SvcqForwardA_routine, kSvcqForwardAPool, {5, a0, 0}},
        {&SvcqPool5ForwardC_routine, kSvcqPool5ForwardCPool, {5, a1, a0}},
        {&SvcqForwardFixed_routine, kSvcqForwardFixedPool, {a0, 3, 1, 20}},
        {&SvcqForwardPlain_routine, kSvcqForwardPlainPool, {a0, a1, a2, a3}},
        {&SvcqPool6Alloc_routine, kSvcqPool6AllocPool, {6, a0, a1}},
        {&SvcqPool6Free_routine, kSvcqPool6FreePool, {6, a0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pool);
        fentest::callLog.calls.clear();
        Plant32(c.pool, kTarget);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {a0, a1, a2, a3}).r0, 0x7A7Au);
        watch.ExpectUnchanged();
        // The arguments the shape passes on; registers beyond them are the target's to ignore.
        ExpectCallsTo(kTarget, {c.out});
        EXPECT_EQ(CallsTo(kTarget).at(0).lr, fentest::kTestReturn) << "a tail call";
    }
}

TEST_F(SvcqErrorsTest, GlueModeSetsTheModesValueOnly) {
    for (u32 i = 0; i < 3; i++) Plant32(kSvcqGlueModePool0 + 4 * i, 0xA0 + i);
    for (u32 mode : {2u, 0u, 1u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        const u32 before = Peek32(kGlueWord);
        MemoryWatch watch = WatchMemory();
        Call(SvcqGlueModeSet_routine, {mode});
        watch.ExpectChanges({At32(kGlueWord, mode < 3 ? 0xA0 + mode : before)});
    }
    Plant32(kSvcqGlobalWordPool, kHeap);
    Plant32(kHeap, 0x8E8F600D);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqGlobalWordGet_routine, {}).r0, 0x8E8F600Du);
    watch.ExpectUnchanged();
}

} // namespace
} // namespace svcq_errors_test
