// The mode queries over planted game variables 50, 46, 44 and 40, with the
// save-mode word, the save state and the state table as doubles.
#include "game/main/variables/tests/vars_fixture.h"

namespace mode_queries_test {
namespace {
using namespace varstest;

class ModeQueriesTest : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        Define(50, 7, 0, 3);
        Define(46, 2, 16, 3);
        Define(44, 7, 20);
        Define(40, 7, 24);
    }
    void Entries(s32 a, s32 b, s32 c) {
        Plant32(kArea, static_cast<u32>(a));
        Plant32(kArea + 4, static_cast<u32>(b));
        Plant32(kArea + 8, static_cast<u32>(c));
    }
};

TEST_F(ModeQueriesTest, ActiveEntryByMode) {
    PlantBytes(kArea + 16, {0xFF, 0x05, 0x80});
    Plant32(kArea + 24, 0x1FE);
    struct Case {
        u32 mode;
        s32 e0, e1, e2, v44;
        s32 expected;
    } cases[] = {
        {0, 10, 0, 0, 6, -1}, // element 0 of 46 as a signed byte
        {1, 3, 6, 10, 0, 5},    {1, 3, 4, 6, 0, 2},  {0, 3, 4, 5, 6, -1},  {1, 3, 10, 0, 0, 5},
        {2, 10, 10, 10, 6, -2}, {5, 0, 0, 0, 6, -2}, {3, 10, 6, 6, 5, -1}, {4, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        Mode(c.mode);
        Entries(c.e0, c.e1, c.e2);
        Plant32(kArea + 20, static_cast<u32>(c.v44));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(GameVarMode50_routine, {}).r0), c.expected)
            << c.mode << ": " << c.e0 << " " << c.e1 << " " << c.e2 << " / " << c.v44;
        watch.ExpectUnchanged();
    }
}

TEST_F(ModeQueriesTest, SaveModeChecksStopAtTheFirstFailure) {
    // The clean save state is a whole word: a state equal to it in the low half only is not clean.
    constexpr u32 kClean = 0x80010077, kLowHalfOnly = 0x00000077;
    Plant32(0x0204E408, kClean);
    u32 saveMode = 0, state = 0, key1 = 0, key7 = 0;
    Fake(GlobalWord4Get_routine.address, [&](u32*) { return saveMode; });
    Fake(SaveStateQuery_routine.address, [&](u32*) { return state; });
    Fake(StateTableCountKind_routine.address, [&](u32* r) { return r[0] == 1 ? key1 : r[0] == 7 ? key7 : 99u; });
    struct Case {
        u32 saveMode, state, key1, key7;
        s32 entry;
        u32 check2, check1;
        u32 calls2; // calls of SaveModeCheck's three tests
    } cases[] = {
        {2, kClean, 0, 0, 3, 1, 0, 3},  {2, kClean, 1, 0, -1, 0, 0, 3},
        {2, 0x76, 0, 0, -1, 0, 0, 2},   {2, kLowHalfOnly, 0, 0, -1, 0, 0, 2},
        {1, kClean, 0, 0, -1, 0, 1, 1}, {1, 0, 0, 1, -1, 0, 0, 1},
        {1, 0, 0, 0, 2, 0, 0, 1},       {1, 0, 2, 0, -1, 0, 0, 1},
        {0, kClean, 0, 0, -1, 0, 0, 1},
    };
    Mode(0);
    for (const Case& c : cases) {
        saveMode = c.saveMode, state = c.state, key1 = c.key1, key7 = c.key7;
        // The entry query: element 0 of 50 active, 46's byte the entry.
        Entries(c.entry >= 0 ? 10 : 0, 0, 0);
        Put8(kArea + 16, static_cast<u32>(c.entry));
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SaveModeCheck_routine, {}).r0, c.check2) << c.saveMode << " " << c.state << " " << c.key1;
        const std::vector<fentest::CallRow> asked2 = {{GlobalWord4Get_routine.address, {}},
                                                      {SaveStateQuery_routine.address, {}},
                                                      {StateTableCountKind_routine.address, {1, 0}}};
        ExpectCallList({asked2.begin(), asked2.begin() + c.calls2});
        callLog.calls.clear();
        EXPECT_EQ(Call(SaveMode1Check_routine, {}).r0, c.check1) << c.saveMode << " " << c.key1 << " " << c.key7;
        // Kinds 1 then 7, each counted from entry 0, the second only when the first found none.
        std::vector<fentest::CallRow> asked1 = {{GlobalWord4Get_routine.address, {}}};
        if (c.saveMode == 1) asked1.push_back({StateTableCountKind_routine.address, {1, 0}});
        if (c.saveMode == 1 && c.key1 == 0) asked1.push_back({StateTableCountKind_routine.address, {7, 0}});
        ExpectCallList(asked1);
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace mode_queries_test
