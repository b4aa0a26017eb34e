#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "runtime/hooks/hooks.h"
#include "test_console.h"

namespace {

using namespace fentest;
using fen::u32;
using fen::u64;

constexpr u32 kCallerLr = 0x02001234;

class ArithmeticHookTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
        nds->arm9Target = ~0ull;
    }
    u32* r = nullptr;
    void Call(void (*hook)(), std::initializer_list<u32> args) {
        r = recomp.regs;
        int i = 0;
        for (u32 a : args) r[i++] = a;
        r[14] = kCallerLr;
        recomp.nextPc = 0;
        recomp.N = recomp.Z = recomp.C = recomp.V = 1;
        hook();
    }
};

TEST_F(ArithmeticHookTest, ThirtyTwoBitDivisionKeepsTheLibrarysAnswers) {
    struct Case {
        void (*hook)();
        u32 n, d, q, m;
    } cases[] = {
        {HookDivS32, 7, static_cast<u32>(-2), static_cast<u32>(-3), 1},
        {HookDivS32, static_cast<u32>(-7), 2, static_cast<u32>(-3), static_cast<u32>(-1)},
        {HookDivS32, static_cast<u32>(-7), static_cast<u32>(-2), 3, static_cast<u32>(-1)},
        {HookDivS32, 5, 0, 0, 5},
        {HookDivS32, 0x80000000u, 0xFFFFFFFFu, 0x80000000u, 0},
        {HookDivS32, 0x80000000u, 1, 0x80000000u, 0},
        {HookDivU32, 5, 0, 0, 5},
        {HookDivU32, 0xFFFFFFFFu, 2, 0x7FFFFFFFu, 1},
        {HookDivU32, 0x80000000u, 0xFFFFFFFFu, 0, 0x80000000u},
        {HookDivU32B, 100, 7, 14, 2},
        {HookDivU32B, 9, 0, 0, 9},
    };
    for (const Case& c : cases) {
        Call(c.hook, {c.n, c.d, 0xAAAA, 0xBBBB});
        EXPECT_EQ(r[0], c.q) << std::hex << c.n << " / " << c.d;
        EXPECT_EQ(r[1], c.m) << std::hex << c.n << " % " << c.d;
        EXPECT_EQ(r[2], 0xAAAAu);
        EXPECT_EQ(r[3], 0xBBBBu);
        EXPECT_EQ(recomp.nextPc, kCallerLr);
        EXPECT_EQ(recomp.N + recomp.Z + recomp.C + recomp.V, 4u) << "flags untouched";
    }
}

TEST_F(ArithmeticHookTest, SixtyFourBitArithmeticInRegisterPairs) {
    auto lo = [](u64 v) { return static_cast<u32>(v); };
    auto hi = [](u64 v) { return static_cast<u32>(v >> 32); };
    constexpr u64 kMin = 0x8000000000000000ull, kMinus1 = ~0ull;
    struct Case {
        void (*hook)();
        u64 a, b, result;
    } cases[] = {
        {HookDivS64, kMin, kMinus1, kMin},
        {HookDivS64, 12345, kMinus1, static_cast<u64>(-12345)},
        {HookDivS64, static_cast<u64>(-7), 2, static_cast<u64>(-3)},
        {HookDivS64, 0x123456789ull, 0, 0x123456789ull},
        {HookModS64, static_cast<u64>(-7), 2, static_cast<u64>(-1)},
        {HookModS64, kMin, kMinus1, 0},
        {HookModS64, 0x123456789ull, 0, 0x123456789ull},
        {HookDivU64, kMin, kMinus1, 0},
        {HookDivU64, 0xFFFFFFFFFFFFFFFEull, 2, 0x7FFFFFFFFFFFFFFFull},
        {HookDivU64, 42, 0, 42},
        {HookModU64, 0x100000003ull, 0x100000000ull, 3},
        {HookModU64, 42, 0, 42},
        {HookMul64, 0x100000001ull, 0x100000001ull, 0x200000001ull},
        {HookMul64, kMinus1, kMinus1, 1},
    };
    for (const Case& c : cases) {
        Call(c.hook, {lo(c.a), hi(c.a), lo(c.b), hi(c.b)});
        EXPECT_EQ(static_cast<u64>(r[1]) << 32 | r[0], c.result) << std::hex << c.a << ", " << c.b;
        EXPECT_EQ(r[2], lo(c.b));
        EXPECT_EQ(r[3], hi(c.b));
        EXPECT_EQ(recomp.nextPc, kCallerLr);
    }
}

} // namespace

// The system library's context save, as the hook sees it: stores SP at +0x38
// of the record and returns 0.
int contextSaves = 0;
void SysContextSave() {
    u32* r = recomp.regs;
    RecompWrite32(r[0] + 0x38, r[13]);
    r[0] = 0;
    contextSaves++;
    recomp.nextPc = r[14];
}

namespace {

TEST_F(ArithmeticHookTest, ContextSaveLeavesOneReturnFrame) {
    RecompFiber fiber;
    fiber.returnFrames.push_back({0x02005000, 0x023FF000});
    recomp.currentFiber = &fiber;
    const u32 record = 0x02100000;
    recomp.regs[13] = 0x023FE000;
    for (int i = 0; i < 2; i++) {
        Call(HookContextSwitch, {record});
        EXPECT_EQ(r[0], 0u);
        EXPECT_EQ(recomp.nextPc, kCallerLr);
    }
    EXPECT_EQ(contextSaves, 2);
    ASSERT_EQ(fiber.returnFrames.size(), 2u);
    EXPECT_EQ(fiber.returnFrames[0], (ReturnFrame{0x02005000, 0x023FF000}));
    EXPECT_EQ(fiber.returnFrames[1], (ReturnFrame{kContextResumePc, 0x023FE000}));
    recomp.currentFiber = nullptr;
}

TEST(HookRegistry, EveryHookIsLinkedOnceAtItsAddress) {
    const std::set<std::pair<u32, int>> expected = {
        {0x020040AC, 0xFF}, {0x0201B9B0, 0xFF}, {0x02025788, 0xFF}, {0x0202A5CC, 0xFF}, {0x02079D08, 0xFF},
        {0x0208FC7C, 0xFF}, {0x0208FC8C, 0xFF}, {0x0208FE3C, 0xFF}, {0x0208FE48, 0xFF}, {0x0208FE84, 0xFF},
        {0x0208FEA4, 0xFF}, {0x020900B0, 0xFF}, {0x020900B8, 0xFF}, {0x022EEAAC, 11},   {0x022EEBF8, 11},
        {0x022EED98, 11},   {0x022EEFC0, 11},   {0x022F1F3C, 11},   {0x02300F50, 11},   {0x02336F4C, 29},
        {0x0233711C, 29},   {0x023372A4, 29},   {0x02382B54, 31},
    };
    std::multiset<std::pair<u32, int>> linked;
    for (const RegistryEntry& e : RecompLinkedRegistry()) {
        linked.insert({e.address, e.overlay});
        EXPECT_EQ(e.thumb, 0);
        EXPECT_EQ(e.enhancementMask, 0);
        EXPECT_NE(e.native, nullptr);
    }
    EXPECT_EQ(linked.size(), expected.size());
    for (const auto& row : expected) EXPECT_EQ(linked.count(row), 1u) << std::hex << row.first;
}

} // namespace
