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
    // 99 = 1 -> L10; 99 = 2 -> L20; 99 = 2 -> L30; 102 (<) 0x8500 -> L40; 104 (<) 9 -> L50;
    // 105 (=) var 3 -> L60; then 100 ends the run.
    Script({99, 1, 10, 99, 2, 20, 99, 2, 30, 102, 4, 0x8500, 40, 104, 4, 9, 50, 105, 2, 3, 60, 100, 0});
    struct Case {
        s32 selector;
        u32 target;
    } cases[] = {
        {1, kCode + 20},  {2, kCode + 40},   {-7, kCode + 80}, // 0x8500 decodes to 5
        {7, kCode + 100}, {30, kCode + 120}, {31, kCode + 0x100 + 2 * 21},
    };
    for (const Case& c : cases) EXPECT_EQ(Select(static_cast<u32>(c.selector)), c.target) << c.selector;
    // The operator word of 102/104/105 is passed raw; 99 always compares with 2; 105 reads the local block.
    const auto gets = CallsTo(GameVarGet_routine.address);
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets[0].r0, kCtx + 0x6C);
    EXPECT_EQ(gets[0].r1, 3u);
    Script({102, 0x8002, 5, 10, 100});
    ForgetCalls();
    EXPECT_EQ(Select(5), kCode + 0x108);
    const auto compares = CallsTo(GameVarCompareForward_routine.address);
    ASSERT_EQ(compares.size(), 1u);
    EXPECT_EQ(compares[0].r2, 0x8002u) << "an operator word of 0x8000 and up is not sign-extended";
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
        EXPECT_EQ(Call(ScriptDataItemAddress_routine, {kCtx + kRunCodeBase, n}).r0, address) << n;
}

} // namespace
} // namespace cases_test
