// Runs of case instructions assembled by hand after the selecting one, with
// a comparison double that knows equality (2) and less-than (4), and data
// items through their offset table.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace cases_test {
namespace {
using namespace ov11test;

constexpr u32 kCode = 0x02200000; // codeBase; the script follows at +0x100

class CasesTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(0x022E48DC, 0x3FFF);
        MakeContext();
        Plant32(kCtx + kRunCodeBase, kCode);
        Plant32(kCtx + kRunPc, kCode + 0x100);
        Fake(GameVarCompareForward_routine.address, [](u32* r) -> u32 {
            const s32 a = static_cast<s32>(r[0]), b = static_cast<s32>(r[1]);
            return r[2] == 2 ? a == b : r[2] == 4 ? a < b : 0;
        });
        Fake(GameVarGet_routine.address, [](u32* r) { return r[1] * 10; });
    }
    void Script(std::initializer_list<u32> words) {
        u32 at = kCode + 0x100;
        for (u32 w : words) Put16(at, w), at += 2;
    }
    u32 Select(u32 selector) { return Call(ScriptSelectCase_routine, {kCtx, selector}).r0; }
};

TEST_F(CasesTest, TheFirstMatchingCaseWins) {
    // 99 = -1 -> L10; 99 = 2 -> L20; 99 = 2 -> L30; 102 (<) 0x8500 -> L40; 104 (<) 9 -> L50;
    // 105 (=) var -3 -> L60; then 100 ends the run. Values are decoded (0x7FFF is -1, 0x8500 is 5).
    Script({99, 0x7FFF, 10, 99, 2, 20, 99, 2, 30, 102, 4, 0x8500, 40, 104, 4, 9, 50, 105, 2, 0x7FFD, 60, 100, 0});
    Fake(GameVarGet_routine.address, [](u32* r) { return r[1] + 100; });
    const u32 cmp = GameVarCompareForward_routine.address;
    // The comparisons a selector meets, case by case, up to the `n`-th.
    auto scan = [&](u32 sel, size_t n) {
        const std::vector<CallRow> all = {
            {cmp, {sel, 0xFFFFFFFF, 2}}, {cmp, {sel, 2, 2}}, {cmp, {sel, 2, 2}},
            {cmp, {sel, 5, 4}},          {cmp, {sel, 9, 4}}, {GameVarGet_routine.address, {kCtx + 0x6C, 0xFFFFFFFD}},
            {cmp, {sel, 97, 2}}};
        return std::vector<CallRow>(all.begin(), all.begin() + static_cast<long>(n));
    };
    struct Case {
        s32 selector;
        u32 target;
        size_t calls;
    } cases[] = {
        {-1, kCode + 20, 1}, {2, kCode + 40, 2},   {-7, kCode + 80, 4},
        {7, kCode + 100, 5}, {97, kCode + 120, 7}, {98, kCode + 0x100 + 2 * 21, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Select(static_cast<u32>(c.selector)), c.target);
        diff.ExpectUnchanged();
        ExpectCallList(scan(static_cast<u32>(c.selector), c.calls));
    }
    // The operator word of 102/104/105 is passed raw, 0x8000 and up not sign-extended.
    Script({102, 0x8002, 5, 10, 100});
    ForgetCalls();
    EXPECT_EQ(Select(5), kCode + 0x108);
    ExpectCallList({{cmp, {5, 5, 0x8002}}});
}

TEST_F(CasesTest, RunsEndAtTheFirstOtherOpcode) {
    Script({101, 99, 5, 10});
    EXPECT_EQ(Select(5), kCode + 0x100);
    Script({99, 5, 10, 103, 99, 6, 20});
    EXPECT_EQ(Select(6), kCode + 0x106);
    Script({99, 5, 0xFFFF, 0});
    EXPECT_EQ(Select(5), kCode + 0x1FFFE) << "labels are unsigned word counts";
}

TEST_F(CasesTest, DataItemsThroughTheOffsetTable) {
    const u32 data = 0x02210000;
    Plant32(kCtx + kRunDataBase, data);
    Put16(data, 6);
    Put16(data + 2, 0x20);
    Put16(data + 4, 0xFFFE);
    for (auto [n, address] : {std::pair{0u, data + 6}, {1u, data + 0x20}, {2u, data + 0xFFFE}})
        EXPECT_EQ(CallChanging(ScriptDataItemAddress_routine, {kCtx + kRunCodeBase, n}, {}), address) << n;
}

} // namespace
} // namespace cases_test
