// The save-mode and mode-1 predicates over scripted answers of their callees,
// with the order of the questions asked and where they stop.
#include "game/main/variables/tests/shared_tables_fixture.h"

namespace mode_predicates_test {
namespace {
using namespace tablestest;

constexpr u32 kK = 40;

class ModePredicatesTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        for (u32 pool : {0x0204E460u, 0x0204E4B8u, 0x0204E6F8u, 0x0204E4E8u, 0x0204E52Cu}) Plant32(pool, kK);
    }
    // Answers: mode word, state word, counts of kinds 1 and 7, variable-50 mode, team byte, query 4.
    void Answers(u32 m, u32 q, u32 c1, u32 c7, u32 mode50 = 0xFFFFFFFF, u32 team = 0, u32 q4 = 1) {
        Returns(GlobalWord4Get_routine.address, m);
        Returns(SaveStateQuery_routine.address, q);
        Fake<StateTableCountKind_routine.address>([c1, c7](u32* r) { return r[0] == 1 ? c1 : c7; });
        Returns(GameVarMode50_routine.address, mode50);
        Returns(RosterActiveTeamByte_routine.address, team);
        Returns(RosterTeamFlagAny01_routine.address, team);
        Returns(GameVarQuery8_routine.address, q4);
        callLog.calls.clear();
    }
    // The predicate's answer; a predicate stores nothing.
    u32 Ask(const fen::Routine& routine) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, {}).r0;
        watch.ExpectUnchanged();
        return result;
    }
    // The questions asked, in order, each with its arguments: the counts (kind, 0) for
    // kinds 1 and 7 in turn, query 4; the others take none.
    std::vector<fentest::CallRow> Whole(std::initializer_list<u32> asked) {
        std::vector<fentest::CallRow> rows;
        int counts = 0;
        for (u32 a : asked) {
            if (a == C) {
                rows.push_back({a, {counts++ == 0 ? 1u : 7u, 0}});
            } else if (a == G) {
                rows.push_back({a, {4}});
            } else {
                rows.push_back({a, {}});
            }
        }
        return rows;
    }
    u32 M = GlobalWord4Get_routine.address, Q = SaveStateQuery_routine.address,
        C = StateTableCountKind_routine.address, V = GameVarMode50_routine.address,
        T = RosterActiveTeamByte_routine.address, F = RosterTeamFlagAny01_routine.address,
        G = GameVarQuery8_routine.address;
};

TEST_F(ModePredicatesTest, SaveModeCountChecks) {
    struct Case {
        u32 m, q, c1, c7, select, checkB;
    } cases[] = {{2, kK, 0, 3, 1, 0},           {2, kK, 5, 0, 0, 1},           {2, kK, 0, 0, 0, 0},
                 {2, kK, 1, 1, 0, 0},           {2, kK + 1, 0, 3, 0, 0},       {1, kK, 0, 3, 0, 0},
                 {2, kK + 0x10000, 0, 3, 0, 0}, {2, kK + 0x10000, 5, 0, 0, 0}, {0x10002, kK, 0, 3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " " << c.q << " " << c.c1 << " " << c.c7);
        // Each stops at its first failed test: mode, state, then the count it wants zero or not.
        const auto asked = [&](bool firstZero) {
            if (c.m != 2) return Whole({M});
            if (c.q != kK) return Whole({M, Q});
            if ((c.c1 == 0) != firstZero) return Whole({M, Q, C});
            return Whole({M, Q, C, C});
        };
        Answers(c.m, c.q, c.c1, c.c7);
        EXPECT_EQ(Ask(SaveModeSelect_routine), c.select);
        ExpectCallList(asked(true));
        Answers(c.m, c.q, c.c1, c.c7);
        EXPECT_EQ(Ask(SaveModeCheckB_routine), c.checkB);
        ExpectCallList(asked(false));
        Answers(c.m, c.q, c.c1, c.c7);
        EXPECT_EQ(Ask(SaveModeCheckE_routine), c.checkB);
        ExpectCallList(asked(false));
    }
    Answers(2, kK, 0, 3);
    Call(SaveModeSelect_routine, {});
    ExpectCallList(Whole({M, Q, C, C}));
    ExpectCallsTo(C, {{1, 0}, {7, 0}}); // both counted from entry 0
    Answers(2, kK, 4, 0);
    Call(SaveModeSelect_routine, {});
    ExpectCallList(Whole({M, Q, C})); // stops at the first failed test
    Answers(3, kK, 0, 3);
    Call(SaveModeCheckB_routine, {});
    ExpectCallList(Whole({M}));
}

TEST_F(ModePredicatesTest, StateWordChecks) {
    Answers(1, kK, 0, 0);
    EXPECT_EQ(Ask(SaveModeCheckC_routine), 1u);
    ExpectCallList(Whole({M})); // the state word is not read
    Answers(2, kK, 0, 0);
    EXPECT_EQ(Ask(SaveModeCheckC_routine), 0u);
    ExpectCallList(Whole({M, Q}));
    Answers(2, kK + 2, 0, 0);
    EXPECT_EQ(Ask(SaveModeCheckC_routine), 1u);
    ExpectCallList(Whole({M, Q}));
    struct Case {
        u32 m, q, want;
    } cases[] = {{2, kK + 2, 1}, {2, kK, 0}, {2, kK + 1, 0}, {2, kK + 3, 0}, {2, kK + 4, 1}, {1, kK + 2, 0}};
    for (const Case& c : cases) {
        Answers(c.m, c.q, 0, 0);
        EXPECT_EQ(Ask(SaveModeCheckD_routine), c.want) << c.m << " " << c.q;
        ExpectCallList(Whole({Q, M})); // the state word first
    }
}

TEST_F(ModePredicatesTest, ModeOneChecks) {
    Answers(1, 0, 0, 0);
    EXPECT_EQ(Ask(ModeOneCheckA_routine), 1u);
    ExpectCallList(Whole({M, C, C, V, T}));
    ExpectCallsTo(C, {{1, 0}, {7, 0}});
    Answers(1, 0, 0, 0, 0xFFFF); // -1 as a whole word only
    EXPECT_EQ(Ask(ModeOneCheckA_routine), 0u);
    Answers(1, 0, 0, 0, 3);
    EXPECT_EQ(Ask(ModeOneCheckA_routine), 0u);
    ExpectCallList(Whole({M, C, C, V})); // the roster is not asked
    Answers(1, 0, 0, 0, 0xFFFFFFFF, 2);
    EXPECT_EQ(Ask(ModeOneCheckA_routine), 0u);
    Answers(1, 0, 0, 9);
    EXPECT_EQ(Ask(ModeOneCheckA_routine), 0u);
    Answers(2, 0, 0, 0);
    EXPECT_EQ(Ask(ModeOneCheckA_routine), 0u);
    Answers(1, 0, 0, 0);
    EXPECT_EQ(Ask(ModeOneCheckB_routine), 1u);
    ExpectCallList(Whole({M, C, C, V, F}));
    ExpectCallsTo(C, {{1, 0}, {7, 0}});
    Answers(1, 0, 0, 0, 0xFFFFFFFF, 0, 5);
    EXPECT_EQ(Ask(ModeOneCheckC_routine), 1u);
    ExpectCallList(Whole({G, M, C, C, T}));
    ExpectCallsTo(G, {{4}});
    ExpectCallsTo(C, {{1, 0}, {7, 0}});
    Answers(1, 0, 0, 0, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(Ask(ModeOneCheckC_routine), 0u);
    ExpectCallList(Whole({G}));
    Answers(1, 0, 0, 0, 7, 0, 1);
    EXPECT_EQ(Ask(ModeOneCheckC_routine), 1u) << "variable 50 plays no part";
}

} // namespace
} // namespace mode_predicates_test
