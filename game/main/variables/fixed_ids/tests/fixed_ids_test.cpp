// Fixed-id accessors over planted descriptors: the pair order with its 53 and
// negative-b rules, flag arrays and their forwarders, the mode-3 overrides of
// the eight-way query, the derived value and the completion list.
#include "game/main/variables/tests/vars_fixture.h"

namespace fixed_ids_test {
namespace {
using namespace varstest;

class FixedIdsTest : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        for (u32 id = 2; id <= 12; id++) Define(id, 7, static_cast<s16>(8 * id), 2); // pairs of words
        Define(0x13, 7, 0x70);
        Define(0x14, 7, 0x74);
        Define(0x33, 7, 0x78);
        Define(0x49, 7, 0x7C); // a plain word here: the derived value only reads it
        for (u32 id : {0x4Bu, 0x4Cu, 0x4Du, 0x4Eu, 0x50u, 0x52u, 0x55u, 0x56u})
            Define(id, 1, static_cast<s16>(0x100 + 8 * (id - 0x4B)), 40);
        Define(0x4E, 5, 0x200, 32); // halfwords, so that an element can hold 0x100
        Define(0x57, 7, 0x280);
        Define(0x6F, 2, 0x284);
    }
    void Pair(u32 id, s32 e0, s32 e1) {
        Plant32(kArea + 8 * id, static_cast<u32>(e0));
        Plant32(kArea + 8 * id + 4, static_cast<u32>(e1));
    }
    // Runs a query: nothing may change.
    u32 Run(const fen::Routine& routine, std::initializer_list<u32> args) { return RunLeaving(routine, args, {}); }
    // Runs the routine; then only `want` may have changed.
    u32 RunLeaving(const fen::Routine& routine, std::initializer_list<u32> args,
                   const std::vector<ChangedBytes>& want) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectChanges(want);
        return result;
    }
};

TEST_F(FixedIdsTest, PairComparisons) {
    struct Case {
        s32 e0, e1, a, b;
        u32 less, lessEq, equal, greaterEq, greater;
    } cases[] = {
        {53, 0, 60, 0, 0, 0, 0, 0, 0}, {53, 0, 53, -1, 0, 0, 1, 0, 0}, {53, 0, 40, 0, 0, 0, 0, 0, 0},
        {7, 3, 7, -1, 0, 1, 1, 1, 0},  {7, 3, 6, 99, 0, 0, 0, 1, 1},   {7, 3, 8, -5, 1, 1, 0, 0, 0},
        {7, 3, 7, 3, 0, 1, 1, 1, 0},   {7, 3, 7, 4, 1, 1, 0, 0, 0},    {7, 3, 7, 2, 0, 0, 0, 1, 1},
        {-2, 3, 1, 0, 1, 1, 0, 0, 0},  {7, -9, 7, 0, 1, 1, 0, 0, 0},   {7, 0x7FFFFFFF, 7, 0, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        Pair(5, c.e0, c.e1);
        const u32 a = static_cast<u32>(c.a), b = static_cast<u32>(c.b);
        SCOPED_TRACE(testing::Message() << c.e0 << "," << c.e1 << " against " << c.a << "," << c.b);
        EXPECT_EQ(Run(GameVarPairLess_routine, {5, a, b}), c.less);
        EXPECT_EQ(Run(GameVarPairLessEq_routine, {5, a, b}), c.lessEq);
        EXPECT_EQ(Run(GameVarPairEqual_routine, {5, a, b}), c.equal);
        EXPECT_EQ(Run(GameVarPairGreaterEq_routine, {5, a, b}), c.greaterEq);
        EXPECT_EQ(Run(GameVarPairGreater_routine, {5, a, b}), c.greater);
    }
}

TEST_F(FixedIdsTest, PairGetAndUpdate) {
    Pair(4, -3, 17);
    const u32 out = 0x0219E000;
    MemoryWatch get = WatchMemory();
    Call(GameVarPairGet_routine, {4, out, out + 8});
    get.ExpectChanges({At32(out, static_cast<u32>(-3)), At32(out + 8, 17)});

    Spy(DebugPrintStub_routine.address);
    Plant32(0x0204C6C4, 0x02123450);
    struct Case {
        u32 id;
        s32 old0, old1, new0, new1;
        bool clears;
    } cases[] = {{3, 4, 5, 4, 5, false},
                 {3, 4, 5, 4, 6, true},
                 {3, 4, 5, 9, 5, true},
                 {6, 4, 5, 1, 2, false},
                 // Whole words compared: equal low halves are no match.
                 {3, 0x00010004, -5, 4, -5, true},
                 {3, -4, 0x00020005, -4, 5, true},
                 {3, -4, -0x12345, -4, -0x12345, false}};
    for (const Case& c : cases) {
        Pair(c.id, c.old0, c.old1);
        Plant32(kArea + 0x78, 0x3333);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(GameVarUpdatePair_routine, {c.id, static_cast<u32>(c.new0), static_cast<u32>(c.new1)});
        std::vector<ChangedBytes> want = {At32(kArea + 8 * c.id, static_cast<u32>(c.new0)),
                                          At32(kArea + 8 * c.id + 4, static_cast<u32>(c.new1))};
        if (c.clears) want.push_back(At32(kArea + 0x78, 0));
        watch.ExpectChanges(want);
        if (HasFailure()) FAIL() << c.id << " " << c.new0 << "," << c.new1;
        const auto calls = CallsTo(DebugPrintStub_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        const fentest::Call& d = calls[0];
        EXPECT_EQ((std::vector<u32>{d.r0, d.r1, d.r2, d.r3, d.stack[0], d.stack[1], d.stack[2]}),
                  (std::vector<u32>{9, 0x02123450, c.id, static_cast<u32>(c.old0), static_cast<u32>(c.old1),
                                    static_cast<u32>(c.new0), static_cast<u32>(c.new1)}));
    }
}

TEST_F(FixedIdsTest, FlagArraysTestAndForward) {
    struct Case {
        const fen::Routine* test;
        const fen::Routine* forward; // or null
        u32 id, pool;
    } cases[] = {
        {&GameVar4BTest_routine, &GameVar4BForward_routine, 0x4B, 0x0204C99C},
        {&GameVar4CTest_routine, &GameVar4CForward_routine, 0x4C, 0x0204CA18},
        {&GameVar4DTest_routine, &GameVar4DForward_routine, 0x4D, 0x0204CA6C},
        {&GameVar50Test_routine, nullptr, 0x50, 0},
        {&GameVar52Test_routine, nullptr, 0x52, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const u32 bytes = kArea + 0x100 + 8 * (c.id - 0x4B);
        Fill(bytes, 5, 0);
        Put8(bytes + 2, 0x10); // flag 20
        EXPECT_EQ(Run(*c.test, {20}), 1u);
        EXPECT_EQ(Run(*c.test, {0x10014}), 1u) << "the index is cut to 16 bits";
        EXPECT_EQ(Run(*c.test, {21}), 0u);
        if (!c.forward) continue;
        Plant32(c.pool, GameVarSetAt_routine.address); // the game's target: the indexed write
        MemoryWatch set = WatchMemory();
        Call(*c.forward, {0x10021, 7});
        set.ExpectChanges({At8(bytes + 4, 0x02)});
        MemoryWatch clear = WatchMemory();
        Call(*c.forward, {20, 0});
        clear.ExpectChanges({At8(bytes + 2, 0x00)});
    }
    // 0x4B and 0x4C differ.
    Fill(kArea + 0x100, 16, 0);
    EXPECT_EQ(Run(GameVar4B4CDiffer_routine, {}), 0u);
    Put8(kArea + 0x108 + 4, 0x80); // flag 39 of 0x4C
    EXPECT_EQ(Run(GameVar4B4CDiffer_routine, {}), 1u);
}

TEST_F(FixedIdsTest, Query8AndFlag4EFollowTheModeRules) {
    for (u32 i = 0; i < 32; i++) Put16(kArea + 0x200 + 2 * i, 0x0101 * (i + 1) & 0x1FF);
    Put16(kArea + 0x200 + 2 * 9, 0x100);
    Put16(kArea + 0x200 + 2 * 5, 0x1);
    struct Case {
        u32 mode, n, expected;
    } cases[] = {
        {3, 2, 1},
        {3, 1, 1},
        {3, 5, 0},
        {3, 7, 0},
        {3, 8, 9},
        {3, 9, 0},
        {2, 5, 1},
        {2, 2, 3},
        {0, 7, 8},
        {4, 9, 0},
        {5, 22, (0x0101 * 23) & 0xFF},
    };
    for (const Case& c : cases) {
        Mode(c.mode);
        EXPECT_EQ(Run(GameVarQuery8_routine, {c.n}), c.expected) << c.mode << " " << c.n;
    }
    Mode(3);
    Pair(3, 53, 0);
    EXPECT_EQ(Run(GameVarQuery8_routine, {0}), 1u);
    Pair(3, 52, 0);
    EXPECT_EQ(Run(GameVarQuery8_routine, {0}), 0u);

    Fill(kArea + 0x200, 64, 0);
    RunLeaving(GameVarFlag4ESet_routine, {4, 1}, {}); // mode 3 keeps flags 1 to 7
    RunLeaving(GameVarFlag4ESet_routine, {7, 1}, {});
    RunLeaving(GameVarFlag4ESet_routine, {0, 1}, {At16(kArea + 0x200, 1)});
    RunLeaving(GameVarFlag4ESet_routine, {8, 0x40}, {At16(kArea + 0x210, 1)});
    Mode(2);
    RunLeaving(GameVarFlag4ESet_routine, {0x10004, 0x100}, {At16(kArea + 0x208, 1)});
}

TEST_F(FixedIdsTest, Derived49) {
    struct Case {
        s32 v49, v14, v13, expected;
    } cases[] = {{-1, -2, 0x1234, 0x34}, {-1, 0x2FF, 7, 0xFF}, {-1, 0, 7, 0},
                 {0, 5, 5, 1},           {2, 5, 5, 3},         {-2, 5, 5, 3}};
    for (const Case& c : cases) {
        Plant32(kArea + 0x7C, static_cast<u32>(c.v49));
        Plant32(kArea + 0x74, static_cast<u32>(c.v14));
        Plant32(kArea + 0x70, static_cast<u32>(c.v13));
        EXPECT_EQ(static_cast<s32>(Run(GameVarDerived49_routine, {})), c.expected) << c.v49 << " " << c.v14;
    }
}

TEST_F(FixedIdsTest, ModeArraysSignedByteAndFlag) {
    const u32 a55 = kArea + 0x100 + 8 * (0x55 - 0x4B), a56 = kArea + 0x100 + 8 * (0x56 - 0x4B);
    Fill(a55, 5, 0);
    Fill(a56, 5, 0);
    Mode(3);
    RunLeaving(GameVar55Or56Set_routine, {0x10003, 1}, {At8(a56, 0x08)});
    EXPECT_EQ(Run(GameVar55Or56Test_routine, {3}), 1u);
    Mode(4);
    EXPECT_EQ(Run(GameVar55Or56Test_routine, {3}), 0u);
    RunLeaving(GameVar55Or56Set_routine, {9, 2}, {At8(a55 + 1, 0x02)});
    EXPECT_EQ(Run(GameVar55Or56Test_routine, {9}), 1u);

    Plant32(kArea + 0x280, 0x1FE);
    EXPECT_EQ(Run(GameVar57Get_routine, {}), static_cast<u32>(-2));
    Plant32(kArea + 0x280, 0x17F);
    EXPECT_EQ(Run(GameVar57Get_routine, {}), 0x7Fu);
    Put8(kArea + 0x284, 0);
    EXPECT_EQ(Run(GameVar6FIsSet_routine, {}), 0u);
    Put8(kArea + 0x284, 0x80);
    EXPECT_EQ(Run(GameVar6FIsSet_routine, {}), 1u);
}

u32 gArrived[4];
void ForwardTarget() {
    for (int i = 0; i < 3; i++) gArrived[i] = recomp.regs[i];
    gArrived[3] = recomp.regs[fen::LR];
    recomp.regs[0] = 0x600D;
    fen::ReturnToLr();
}

TEST_F(FixedIdsTest, ForwardersLoadTheirIds) {
    struct Case {
        const fen::Routine* routine;
        u32 pool, r0, r1, r2;
    } cases[] = {
        {&GameVar4ASet_routine, 0x0204C914, 0, 0x4A, 77},
        {&GameVar49Get_routine, 0x0204C948, 0, 0x49, 3},
        {&GameVar56Forward_routine, 0x0204CDC8, 0, 0x56, 3},
        {&GameVar57Set_routine, 0x0204CDFC, 0, 0x57, 77},
    };
    Double(0x02300000, ForwardTarget);
    for (const Case& c : cases) {
        Plant32(c.pool, 0x02300000);
        EXPECT_EQ(CallChanging(*c.routine, {77, 2, 3}, {}), 0x600Du);
        EXPECT_EQ((std::vector<u32>{gArrived[0], gArrived[1], gArrived[2], gArrived[3]}),
                  (std::vector<u32>{c.r0, c.r1, c.r2, fentest::kTestReturn}))
            << std::hex << c.routine->address;
    }
}

TEST_F(FixedIdsTest, SetAndCheckMarksOnceTheListIsComplete) {
    const u32 list = 0x0219F000;
    Plant32(0x0204CF98, list);
    Returns(FlagBitSet_routine.address, 0xABC);
    const u32 a52 = kArea + 0x100 + 8 * (0x52 - 0x4B);
    Fill(a52, 5, 0);
    PlantBytes(list, {0xFF});
    Put8(a52, 0x01); // element 0 set, so that its clear shows
    EXPECT_EQ(RunLeaving(GameVar52SetAndCheck_routine, {0, 0}, {At8(a52, 0)}), 0xABCu)
        << "an empty list marks at once";

    PlantBytes(list, {3, 9, 0xFF});
    EXPECT_EQ(RunLeaving(GameVar52SetAndCheck_routine, {3, 1}, {At8(a52, 0x08)}), 0u);
    EXPECT_EQ(RunLeaving(GameVar52SetAndCheck_routine, {0x10009, 5}, {At8(a52 + 1, 0x02)}), 0xABCu);
    EXPECT_EQ(RunLeaving(GameVar52SetAndCheck_routine, {3, 0}, {At8(a52, 0)}), 0u);
    ExpectCallsTo(FlagBitSet_routine, {{35}, {35}});
}

} // namespace
} // namespace fixed_ids_test
