// The ids that never join (the real always-true predicate consulted on the
// way).
#include "game/tests/fixture/grid_mode_state.h"

namespace join_chance_test {
namespace {
using namespace ov29test;

constexpr u32 kP = 300; // the refused list's first id

class JoinIdAllowedTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState(0xA5);
        Plant32(0x0230DBC8, kModeStatePointerWord);
        Plant32(0x0230DBCC, kP);
        MainThrough(PredicateTrue_routine.address, &PredicateTrue);
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    u32 Allowed(u32 id) {
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 got = Call(JoinIdAllowed_routine, {id}).r0;
        watch.ExpectUnchanged(); // a test, and nothing else
        return got;
    }
};

TEST_F(JoinIdAllowedTest, RefusedIds) {
    const struct {
        u32 open, runKind, id, want;
        bool asks;
    } cases[] = {
        {0, 0, 5, 0, false}, // ModeState +0x759 clear: none joins, nothing asked
        {1, 0, 5, 1, true},       {0xFF, 0, 5, 1, true},   {1, 2, 151, 0, true},
        {1, 0x82, 151, 1, true}, // +0x798 is signed: 0x82 is not 2
        {1, 1, 151, 1, true},     {1, 3, 151, 1, true},    {1, 2, 150, 1, true},
        {1, 0, kP, 0, true},      {1, 0, 420, 0, true},    {1, 0, kP + 2, 0, true},
        {1, 0, kP - 10, 0, true}, {1, 0, kP - 9, 0, true}, {1, 0, kP - 8, 0, true},
        {1, 0, kP + 1, 1, true},  {1, 0, kP - 7, 1, true}, {1, 0, kP - 11, 1, true},
        {1, 0, 419, 1, true},     {1, 0, 421, 1, true},    {1, 0, 0xFFFFFFFF, 1, true}, // a negative id
    };
    for (const auto& c : cases) {
        SetMs8(kMsRunParam06, c.open);
        SetMs8(kMsRunKind, c.runKind);
        EXPECT_EQ(Allowed(c.id), c.want) << "open " << c.open << " kind " << c.runKind << " id " << c.id;
        ExpectCallsTo(PredicateTrue_routine,
                      c.asks ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
    }
}

// P near the bottom of the id range: P - 10 wraps to a negative id.
TEST_F(JoinIdAllowedTest, RefusedListBelowZero) {
    Plant32(0x0230DBCC, 4);
    SetMs8(kMsRunParam06, 1);
    SetMs8(kMsRunKind, 0);
    EXPECT_EQ(Allowed(0xFFFFFFFA), 0u) << "P - 10 = -6";
    EXPECT_EQ(Allowed(0xFFFFFFFC), 0u) << "P - 8 = -4";
    EXPECT_EQ(Allowed(0xFFFFFFFD), 1u) << "-3 is not in the list";
    // P is a whole word: past 0xFFFF its low half refuses nothing.
    Plant32(0x0230DBCC, 0x00010000 + kP);
    EXPECT_EQ(Allowed(kP), 1u);
    EXPECT_EQ(Allowed(0x00010000 + kP), 0u);
}

} // namespace
} // namespace join_chance_test
