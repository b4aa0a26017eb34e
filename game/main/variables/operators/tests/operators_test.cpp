// Script operators against host arithmetic written here (with the division
// hook's rules for 0 and INT_MIN / -1), comparisons against a host table, the
// fatal report of unknown codes, and the four routines over variables.
#include <limits>

#include "game/main/variables/tests/vars_fixture.h"

namespace operators_test {
namespace {
using namespace varstest;

s32 HostOperate(s32 a, s32 b, u32 code) {
    const u32 ua = static_cast<u32>(a), ub = static_cast<u32>(b), s = ub & 0xFF;
    switch (code) {
    case 0: return b;
    case 1: return static_cast<s32>(ua - ub);
    case 2: return static_cast<s32>(ua + ub);
    case 3: return static_cast<s32>(ua * ub);
    case 4:
        if (b == 0) return 0;
        if (a == std::numeric_limits<s32>::min() && b == -1) return a;
        return a / b;
    case 5:
        if (b == 0) return a;
        if (b == -1) return 0;
        return a % b;
    case 6: return static_cast<s32>(ua & ub);
    case 7: return static_cast<s32>(ua | ub);
    case 8: return static_cast<s32>(ua ^ ub);
    case 9: return s < 32 ? static_cast<s32>(ua | 1u << s) : a;
    default: return s < 32 ? static_cast<s32>(ua & ~(1u << s)) : a;
    }
}

bool HostCompare(s32 a, s32 b, u32 code) {
    const u32 s = static_cast<u32>(b) & 0xFF;
    switch (code) {
    case 0: return true;
    case 1: return false;
    case 2: return a == b;
    case 3: return a > b;
    case 4: return a < b;
    case 5: return a >= b;
    case 6: return a <= b;
    case 7:
    case 9: return a != b;
    case 8: return (a & b) != 0;
    default: return s < 32 && (static_cast<u32>(a) >> s & 1);
    }
}

class OperatorsTest : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        Spy(HookDivS32_routine.address, SignedDivide);
    }
    std::vector<u32> record_;
};

const s32 kOperands[] = {
    0,          1,      -1, 2, -2, 7, -7, 31, 32, 40, 255, 256, 287, 0x7FFFFFFF, std::numeric_limits<s32>::min(),
    0x12345678, -0x1000};

TEST_F(OperatorsTest, OperateAndCompareMatchHostArithmetic) {
    MemoryWatch watch = WatchMemory();
    for (s32 a : kOperands)
        for (s32 b : kOperands) {
            for (u32 code = 0; code <= 10; code++) {
                EXPECT_EQ(static_cast<s32>(
                              Call(GameVarOperate_routine, {static_cast<u32>(a), static_cast<u32>(b), code}).r0),
                          HostOperate(a, b, code))
                    << a << " op" << code << " " << b;
                EXPECT_EQ(Call(GameVarCompareOp_routine, {static_cast<u32>(a), static_cast<u32>(b), code}).r0,
                          HostCompare(a, b, code) ? 1u : 0u)
                    << a << " cmp" << code << " " << b;
            }
        }
    // The cases worked by hand.
    EXPECT_EQ(static_cast<s32>(Call(GameVarOperate_routine, {static_cast<u32>(-7), 2, 4}).r0), -3);
    EXPECT_EQ(static_cast<s32>(Call(GameVarOperate_routine, {static_cast<u32>(-7), 2, 5}).r0), -1);
    EXPECT_EQ(Call(GameVarOperate_routine, {0, 31, 9}).r0, 0x80000000u);
    EXPECT_EQ(Call(GameVarOperate_routine, {0xFFFFFFFF, 256, 10}).r0, 0xFFFFFFFEu);
    watch.ExpectUnchanged();
}

TEST_F(OperatorsTest, RandomOperatorDrawsBelowTheOperand) {
    const u32 state = 0x021D0000;
    Plant32(0x02002270, state);
    Put16(state, 0x1234);
    const u32 next = (0x1234 * 109 + 1021) & 0xFFFF;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GameVarOperate_routine, {999, 600, 11}).r0, next * 600 >> 16);
    watch.ExpectChanges({At16(state, next)});
}

TEST_F(OperatorsTest, UnknownCodesAreReportedFatally) {
    Spy(DiagnosticFormat_routine.address, [this](u32* r) {
        // The 8-byte record copied to the caller's stack.
        record_ = {Peek32(r[0]), Peek32(r[0] + 4)};
    });
    const u32 records = 0x021D1000;
    Plant32(records, 0xA1A2A3A4);
    Plant32(records + 4, 0xB1B2B3B4);
    Plant32(records + 8, 0xC1C2C3C4);
    Plant32(records + 12, 0xD1D2D3D4);
    Plant32(0x0204BD90, records);
    Plant32(0x0204BD94, 0x02120100);
    Plant32(0x0204BEC4, records);
    Plant32(0x0204BEC8, 0x02120200);
    struct Case {
        const fen::Routine* routine;
        u32 code, text;
        std::vector<u32> record;
    } cases[] = {
        {&GameVarOperate_routine, 12, 0x02120100, {0xA1A2A3A4, 0xB1B2B3B4}},
        {&GameVarOperate_routine, 0xFFFFFFFF, 0x02120100, {0xA1A2A3A4, 0xB1B2B3B4}},
        {&GameVarCompareOp_routine, 11, 0x02120200, {0xC1C2C3C4, 0xD1D2D3D4}},
        {&GameVarCompareOp_routine, 0x80000000, 0x02120200, {0xC1C2C3C4, 0xD1D2D3D4}},
    };
    for (const Case& c : cases) {
        callLog.calls.clear();
        Call(*c.routine, {1, 2, c.code});
        const auto calls = CallsTo(DiagnosticFormat_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r1, c.text);
        EXPECT_EQ(calls[0].r2, c.code);
        EXPECT_EQ(record_, c.record);
    }
    EXPECT_TRUE(CallsTo(HookDivS32_routine.address).empty());
}

TEST_F(OperatorsTest, ApplyAndCompareOverVariables) {
    Define(0x10, 2, 0);
    Define(0x11, 7, 4);
    Define(0x401, 7, 1);
    Put8(kArea, 250);
    auto leaves = [&](std::initializer_list<u32> args, const fen::Routine& routine, ChangedBytes want) {
        MemoryWatch watch = WatchMemory();
        Call(routine, args);
        watch.ExpectChanges({want});
    };
    leaves({0, 0x10, 10, 2}, GameVarApply_routine, At8(kArea, 4)); // 260 held as a byte
    Plant32(kArea + 4, static_cast<u32>(-9));
    leaves({0, 0x10, 0x11, 1}, GameVarApplyVar_routine, At8(kArea, 13)); // 4 - (-9)
    Plant32(kContext + 4, 6);
    leaves({kContext, 0x401, 0x10, 3}, GameVarApplyVar_routine, At32(kContext + 4, 78));
    EXPECT_EQ(CallChanging(GameVarCompare_routine, {0, 0x11, 1, 4}, {}), 1u); // -9 < 1
    EXPECT_EQ(CallChanging(GameVarCompare_routine, {0, 0x11, 1, 3}, {}), 0u);
    EXPECT_EQ(CallChanging(GameVarCompareVar_routine, {kContext, 0x401, 0x10, 3}, {}), 1u); // 78 > 13
    EXPECT_EQ(CallChanging(GameVarCompareVar_routine, {kContext, 0x10, 0x401, 3}, {}), 0u);
    leaves({kContext, 0x401, 5, 2}, GameVarApply_routine, At32(kContext + 4, 83)); // a local, through the context
    // Values equal or a low bit apart, both orders: a value or the code off by its low bit flips the answer.
    struct Row {
        u32 a, b, idA, idB, code, holds;
    } rows[] = {
        {13, 13, 0x401, 0x10, 2, 1}, {13, 13, 0x401, 0x10, 3, 0}, {13, 13, 0x10, 0x401, 5, 1},
        {12, 13, 0x401, 0x10, 4, 1}, {12, 13, 0x10, 0x401, 4, 0}, {12, 13, 0x10, 0x401, 3, 1},
        {12, 13, 0x401, 0x10, 2, 0}, {12, 13, 0x401, 0x10, 7, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.a * 1000 + row.code);
        Plant32(kContext + 4, row.a), Put8(kArea, row.b);
        EXPECT_EQ(CallChanging(GameVarCompareVar_routine, {kContext, row.idA, row.idB, row.code}, {}), row.holds);
    }
    // The same against an operand: -9 (0x11) against -9 and -8.
    const u32 operand[][3] = {{static_cast<u32>(-9), 2, 1}, {static_cast<u32>(-9), 4, 0},
                              {static_cast<u32>(-8), 2, 0}, {static_cast<u32>(-8), 4, 1},
                              {static_cast<u32>(-8), 5, 0}, {static_cast<u32>(-9), 6, 1}};
    for (const auto& [b, code, holds] : operand) {
        SCOPED_TRACE(static_cast<s32>(b) * 100 + static_cast<s32>(code));
        EXPECT_EQ(CallChanging(GameVarCompare_routine, {0, 0x11, b, code}, {}), holds);
    }
}

u32 gArrived[4];
void Target() {
    for (int i = 0; i < 3; i++) gArrived[i] = recomp.regs[i];
    gArrived[3] = recomp.regs[fen::LR];
    recomp.regs[0] = 0xF00;
    fen::ReturnToLr();
}

TEST_F(OperatorsTest, ForwardersKeepTheRegisters) {
    Double(0x02300000, Target);
    for (auto [routine, pool] : {std::pair{&GameVarOperateForward_routine, 0x0204BED4u},
                                 std::pair{&GameVarCompareForward_routine, 0x0204BF64u}}) {
        Plant32(pool, 0x02300000);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*routine, {5, 6, 7}).r0, 0xF00u);
        watch.ExpectUnchanged();
        EXPECT_EQ((std::vector<u32>{gArrived[0], gArrived[1], gArrived[2], gArrived[3]}),
                  (std::vector<u32>{5, 6, 7, fentest::kTestReturn}));
    }
}

} // namespace
} // namespace operators_test
