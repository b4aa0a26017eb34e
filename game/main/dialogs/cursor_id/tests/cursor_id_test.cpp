// The cursor-id record: opening and reuse, stop by state, the queries and the free.
#include "game/main/dialogs/tests/dialog_fixture.h"

namespace cursor_id_test {
namespace {

using namespace dialogtest;

constexpr u32 kCell = 0x02100000;

class CursorIdTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        for (u32 pool : {0x0203C870u, 0x0203C8DCu, 0x0203C90Cu, 0x0203C93Cu, 0x0203C980u, 0x0203C99Cu, 0x0203C9C0u})
            Plant32(pool, kCell);
        Plant32(kCell, 0);
    }
    u32 Rec() { return Peek32(kCell); }
};

constexpr u32 kNotAnAnswer = 0x5A5A5A5A; // r0 before a query, so an unset result shows

TEST_F(CursorIdTest, OpenResetsEveryFieldAndReusesTheRecord) {
    // No record: nothing changes, every query answers for itself (a store through the null record lands in the ITCM).
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {5}), 0u) << "no record";
    Call(CursorIdRecStop_routine, {});
    Call(CursorIdRecResetCount_routine, {});
    EXPECT_EQ(Run(CursorIdRecActive_routine, {kNotAnAnswer}), 0u);
    EXPECT_EQ(Run(CursorIdRecState4_routine, {kNotAnAnswer}), 0u);
    EXPECT_EQ(Run(CursorIdRecFree_routine, {kNotAnAnswer}), 1u);
    none.ExpectUnchanged();
    const u32 rec = Run(CursorIdRecOpen_routine, {0x1234});
    EXPECT_EQ(rec, Rec());
    ExpectAllocations(std::vector<std::pair<u32, u32>>{{16, 8}});
    EXPECT_EQ(Bytes(rec, 3), (std::vector<u8>{0xFE, 0xFE, 0xFE}));
    EXPECT_EQ(Peek16(rec + 4), 0x1234u);
    EXPECT_EQ(PeekS16(rec + 6), -1);
    EXPECT_EQ(Peek16(rec + 8), 0u);
    EXPECT_EQ(Peek8(rec + 10), 0u);
    EXPECT_EQ(Peek32(rec + 12), 0u);
    // Reused over distinct bytes: every field at its width, +3 and +11 not the record's to write.
    PlantDistinct(rec, 16, 4);
    MemoryWatch reuse = WatchMemory();
    EXPECT_EQ(Run(CursorIdRecOpen_routine, {0xFFFF}), rec) << "reused";
    reuse.ExpectChanges({At8(rec, 0xFE), At8(rec + 1, 0xFE), At8(rec + 2, 0xFE), At16(rec + 4, 0xFFFF),
                         At16(rec + 6, 0xFFFF), At16(rec + 8, 0), At8(rec + 10, 0), At32(rec + 12, 0)});
    // A store too wide over -1 or 0 leaves the bytes as they are: the widths show it.
    reuse.ExpectStores({{rec + 6, 2, 0xFFFF},
                        {rec + 4, 2, 0xFFFF},
                        {rec + 0, 1, 0xFE},
                        {rec + 1, 1, 0xFE},
                        {rec + 2, 1, 0xFE},
                        {rec + 8, 2, 0},
                        {rec + 10, 1, 0},
                        {rec + 12, 4, 0}});
    EXPECT_EQ(Allocations().size(), 1u);
    // SetId: only a change counts; the counter is not touched.
    Put16(rec + 8, 0x120C); // both bytes, so the reset shows its width
    MemoryWatch set = WatchMemory();
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {3}), 1u);
    set.ExpectChanges({At16(rec + 4, 3)});
    MemoryWatch same = WatchMemory();
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {3}), 0u);
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {0x10003}), 0u) << "16-bit ids";
    same.ExpectUnchanged();
    // The stored id compared as a whole halfword: its low byte alone matches neither way.
    Put16(rec + 4, 0x0103);
    MemoryWatch wide = WatchMemory();
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {0x0103}), 0u);
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {3}), 1u);
    wide.ExpectChanges({At16(rec + 4, 3)});
    Put16(rec + 4, 0xFFFF);
    MemoryWatch negative = WatchMemory();
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {0xFFFFFFFF}), 0u) << "-1 as the caller's word is the stored 0xFFFF";
    negative.ExpectUnchanged();
    MemoryWatch reset = WatchMemory();
    Call(CursorIdRecResetCount_routine, {});
    reset.ExpectChanges({At16(rec + 8, 0)});
}

TEST_F(CursorIdTest, StopMovesTheStateOnAndFreeWaitsForTheEnd) {
    const u32 rec = Run(CursorIdRecOpen_routine, {1});
    PlantDistinct(rec, 16, 10);
    const u32 after[] = {7, 7, 7, 3, 5, 5, 6, 7, 8, 9, 10};
    for (u32 state = 0; state <= 10; state++) {
        SCOPED_TRACE(state);
        Plant32(rec + 12, state);
        Put8(rec + 10, 0);
        MemoryWatch watch = WatchMemory();
        Call(CursorIdRecStop_routine, {});
        watch.ExpectChanges({At32(rec + 12, after[state]), At8(rec + 10, 1)});
        // The new state's upper half is 0 like the old one's: only the width tells a word store.
        std::vector<BusStore> stores{{rec + 10, 1, 1}};
        if (after[state] != state) stores.push_back({rec + 12, 4, after[state]});
        watch.ExpectStores(stores);
        EXPECT_EQ(Run(CursorIdRecActive_routine, {kNotAnAnswer}), after[state] == 10 ? 0u : 1u);
    }
    // The state is a whole unsigned word: 0x10000 and 0x10004 are neither 0 nor 4, and 0xFFFFFFFF is
    // past 2, not below it.
    for (u32 state : {0x10000u, 0x10004u, 0xFFFFFFFFu}) {
        Plant32(rec + 12, state);
        Put8(rec + 10, 0);
        MemoryWatch watch = WatchMemory();
        Call(CursorIdRecStop_routine, {});
        watch.ExpectChanges({At32(rec + 12, state), At8(rec + 10, 1)});
    }
    for (u32 state : {3u, 4u, 5u, 0x10004u}) {
        Plant32(rec + 12, state);
        EXPECT_EQ(Run(CursorIdRecState4_routine, {kNotAnAnswer}), state == 4 ? 1u : 0u) << state;
    }
    // Finished is state 10 as a whole word: 0x1000A is still active and not freed.
    Plant32(rec + 12, 0x1000A);
    EXPECT_EQ(Run(CursorIdRecActive_routine, {kNotAnAnswer}), 1u);
    EXPECT_EQ(CallChanging(CursorIdRecFree_routine, {kNotAnAnswer}, {}), 0u);
    Plant32(rec + 12, 9);
    MemoryWatch early = WatchMemory();
    EXPECT_EQ(Run(CursorIdRecFree_routine, {kNotAnAnswer}), 0u);
    early.ExpectUnchanged();
    EXPECT_TRUE(Freed().empty());
    Plant32(rec + 12, 10);
    MemoryWatch done = WatchMemory();
    EXPECT_EQ(Run(CursorIdRecFree_routine, {kNotAnAnswer}), 1u);
    done.ExpectChanges({At32(kCell, 0)});
    ExpectFreed(std::vector<u32>{rec});
}

} // namespace
} // namespace cursor_id_test
