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

// The system library's context save, translated as the game code has it (the
// hook owns its address): stores SP at +0x38 of the record and returns 0.
FEN_ROUTINE(SysContextSave, 0x02079D08, kMainProgram, 0);
int contextSaves = 0;
FEN_FUNC_UNREGISTERED(SysContextSave) {
    fen::St32(r, r[0] + 0x38, r[fen::SP]);
    r[0] = 0;
    contextSaves++;
    FEN_RETURN_LR();
}

// The signed division by a name of the kind the declarations table gives, with
// no translation of its own.
FEN_ROUTINE(LibDivS32, 0x0208FEA4, kMainProgram, 0);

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

// Calls by name to an address a hook owns land on the hook, as calls through
// the registry do: the division routine's name, and the translated context
// save (the hook wraps it and leaves its return frame).
struct ByName {
    u32 quotient, remainder, saves, frames, framePc, frameSp;
} byName;
constexpr u32 kByNameCaller = 0x02001000, kRecord = 0x02100000;

void CallByNames() {
    fentest::InBody([&](u32* r) {
        fen::Frame f{kByNameCaller, r[fen::LR], r[fen::SP]};
        fen::Push(r, 1u << 14);
        r[0] = static_cast<u32>(-7), r[1] = 2;
        FEN_CALL(LibDivS32);
        byName.quotient = r[0], byName.remainder = r[1];
        const int before = contextSaves;
        r[0] = kRecord;
        FEN_CALL(SysContextSave);
        byName.saves = static_cast<u32>(contextSaves - before);
        byName.frames = static_cast<u32>(recomp.currentFiber->returnFrames.size());
        if (byName.frames) byName.framePc = recomp.currentFiber->returnFrames.back().pc;
        if (byName.frames) byName.frameSp = recomp.currentFiber->returnFrames.back().sp;
        FEN_POP_RETURN(0);
    });
}

TEST_F(RuntimeTest, CallsByNameLandOnTheHooks) {
    // ARM code at the division's address that gives another answer, were it run.
    nds->Poke32(0x0208FEA4, 0xE3A00099); // MOV R0, #0x99
    nds->Poke32(0x0208FEA8, 0xE12FFF1E); // BX LR
    std::vector<RegistryEntry> rows(RecompLinkedRegistry().begin(), RecompLinkedRegistry().end());
    rows.push_back({kByNameCaller, 0, 0xFF, 0, 0, CallByNames});
    InstallRegistry(rows);
    nds->arm9.R[13] = 0x023F0000;
    for (bool viaRegistry : {false, true}) {
        SCOPED_TRACE(viaRegistry ? "direct calls through the registry" : "direct calls");
        recomp.directCallsViaRegistry = viaRegistry;
        byName = {};
        const GuestCallResult out = CallGuest(*nds, kByNameCaller, {});
        ASSERT_TRUE(out.returned);
        EXPECT_EQ(byName.quotient, static_cast<u32>(-3));
        EXPECT_EQ(byName.remainder, static_cast<u32>(-1));
        EXPECT_EQ(byName.saves, 1u) << "the hook ran the translated body once";
        ASSERT_EQ(byName.frames, 1u) << "the hook left its return frame";
        EXPECT_EQ(byName.framePc, kContextResumePc);
        EXPECT_EQ(byName.frameSp, 0x023F0000u - 4);
        EXPECT_EQ(nds->Peek32(kRecord + 0x38), 0x023F0000u - 4);
    }
    recomp.directCallsViaRegistry = false;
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
