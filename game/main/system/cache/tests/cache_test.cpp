#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/main.h"
#include "game/main/system/tests/kernel_console.h"

namespace cache_test {
namespace {

using namespace kerneltest;
using fentest::MemoryWatch;

struct CoprocWrite {
    u32 crn, crm, op2, value;
    bool operator==(const CoprocWrite&) const = default;
};
std::vector<CoprocWrite> writes;
void Observe(u32 cp, u32 op1, u32 crn, u32 crm, u32 op2, u32 value) {
    EXPECT_EQ(cp, 15u);
    EXPECT_EQ(op1, 0u);
    writes.push_back({crn, crm, op2, value});
}

class CacheTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        writes.clear();
        fen::mcrObserver = Observe;
    }
    void TearDown() override {
        fen::mcrObserver = nullptr;
        KernelTest::TearDown();
    }
    u32 Control() { return nds->arm9.Cp15Read(0x100); }
};

TEST_F(CacheTest, TranslationsAreLinked) { EXPECT_NE(SysDCacheFlushRange, nullptr); }

// Start rounded down to a line, end inside a line treats that line, size 0
// still treats one line; the flush drains the write buffer before each line.
TEST_F(CacheTest, RangeOperationsTreatEveryLineTheRangeTouches) {
    struct Case {
        u32 address, start, size, lines, crm;
        bool drain;
    } cases[] = {
        {SysDCacheFlushRange_routine.address, 0x02000010, 0x40, 3, 14, true},
        {SysDCacheInvalidateRange_routine.address, 0x02000044, 0, 1, 6, false},
        {0x0207A2A4, 0x02000040, 0x20, 1, 6, false},
        {SysDCacheCleanRange_routine.address, 0x02000000, 0x41, 3, 10, false},
        {SysICacheInvalidateRange_routine.address, 0x0200001F, 2, 2, 5, false},
        // The end compares signed: one past 0x80000000 is below every line under it, so one line only.
        {SysDCacheFlushRange_routine.address, 0x7FFFFFC0, 0x60, 1, 14, true},
        {SysDCacheCleanRange_routine.address, 0x7FFFFFC0, 0x60, 1, 10, false},
    };
    for (const Case& c : cases) {
        writes.clear();
        MemoryWatch watch = WatchMemory();
        Call(c.address, {c.start, c.size});
        watch.ExpectUnchanged(); // cache maintenance only
        std::vector<CoprocWrite> expected;
        for (u32 i = 0; i < c.lines; i++) {
            if (c.drain) expected.push_back({7, 10, 4, 0});
            expected.push_back({7, c.crm, 1, (c.start & ~31u) + 32 * i});
        }
        EXPECT_EQ(writes, expected) << std::hex << c.address << " " << c.start << " " << c.size;
    }
}

TEST_F(CacheTest, WholeCacheLoopsVisitEverySegmentAndLine) {
    for (bool flush : {false, true}) {
        writes.clear();
        MemoryWatch watch = WatchMemory();
        Call(flush ? 0x0207A270 : 0x0207A244, {});
        watch.ExpectUnchanged();
        std::vector<CoprocWrite> expected;
        for (u32 segment = 0; segment < 4; segment++) {
            for (u32 line = 0; line < 1024; line += 32) {
                if (flush) expected.push_back({7, 10, 4, 0});
                expected.push_back({7, flush ? 14u : 10u, 2, segment << 30 | line});
            }
        }
        EXPECT_EQ(writes, expected) << flush;
    }
}

TEST_F(CacheTest, SingleOperations) {
    struct Case {
        u32 address;
        CoprocWrite write;
    } cases[] = {
        {SysDCacheInvalidateAll_routine.address, {7, 6, 0, 0}},
        {SysWriteBufferDrain_routine.address, {7, 10, 4, 0}},
        {SysICacheInvalidateAll_routine.address, {7, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        writes.clear();
        MemoryWatch watch = WatchMemory();
        Call(c.address, {0x1234});
        watch.ExpectUnchanged();
        EXPECT_EQ(writes, std::vector<CoprocWrite>{c.write}) << std::hex << c.address;
    }
}

TEST_F(CacheTest, EnablesSetOneControlBitAndReturnItsOldValue) {
    const u32 before = Control();
    ASSERT_EQ(before & 0x1005, 0u);
    MemoryWatch watch = WatchMemory(); // control register writes only
    EXPECT_EQ(Call(0x0207A220, {}).r0, 0u);
    EXPECT_EQ(Control(), before | 0x4);
    EXPECT_EQ(Call(0x0207A220, {}).r0, 1u);
    EXPECT_EQ(Call(0x0207A30C, {}).r0, 0u);
    EXPECT_EQ(Call(0x0207A30C, {}).r0, 1u);
    EXPECT_EQ(Control(), before | 0x1004);
    Call(0x0207AAE0, {});
    EXPECT_EQ(Control(), before | 0x1005);
    Call(0x0207AAF0, {});
    EXPECT_EQ(Control(), before | 0x1004);
    watch.ExpectUnchanged();
}

TEST_F(CacheTest, PermissionsRegionsAndDtcmBase) {
    nds->arm9.Cp15Write(0x502, 0x12345678);
    MemoryWatch watch = WatchMemory();
    Call(0x0207AB00, {0xF0, 0x30});
    EXPECT_EQ(nds->arm9.Cp15Read(0x502), 0x12345638u);

    Call(0x0207AB14, {0x0200002B});
    Call(0x0207AB1C, {0x027E0021});
    EXPECT_EQ(writes,
              (std::vector<CoprocWrite>{{5, 0, 2, 0x12345638}, {6, 1, 0, 0x0200002B}, {6, 2, 0, 0x027E0021}}));
    EXPECT_EQ(nds->arm9.Cp15Read(0x610), 0x0200002Bu);
    EXPECT_EQ(nds->arm9.Cp15Read(0x620), 0x027E0021u);
    watch.ExpectUnchanged();

    nds->arm9.Cp15Write(0x910, 0x027E000A);
    nds->Poke32(0x0207AADC, 0xFFFFF000);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x0207AACC, {}).r0, 0x027E0000u);
        watch.ExpectChanges({});
    }
}

} // namespace
} // namespace cache_test
