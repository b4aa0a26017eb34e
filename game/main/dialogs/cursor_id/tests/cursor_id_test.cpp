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

TEST_F(CursorIdTest, OpenResetsEveryFieldAndReusesTheRecord) {
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {5}), 0u) << "no record";
    Call(CursorIdRecStop_routine, {});
    Call(CursorIdRecResetCount_routine, {});
    EXPECT_EQ(Run(CursorIdRecActive_routine), 0u);
    EXPECT_EQ(Run(CursorIdRecState4_routine), 0u);
    EXPECT_EQ(Run(CursorIdRecFree_routine), 1u);
    const u32 rec = Run(CursorIdRecOpen_routine, {0x1234});
    EXPECT_EQ(rec, Rec());
    EXPECT_EQ(Allocations(), (std::vector<std::pair<u32, u32>>{{16, 8}}));
    EXPECT_EQ(Bytes(rec, 3), (std::vector<u8>{0xFE, 0xFE, 0xFE}));
    EXPECT_EQ(Peek16(rec + 4), 0x1234u);
    EXPECT_EQ(PeekS16(rec + 6), -1);
    EXPECT_EQ(Peek16(rec + 8), 0u);
    EXPECT_EQ(Peek8(rec + 10), 0u);
    EXPECT_EQ(Peek32(rec + 12), 0u);
    Put16(rec + 8, 33), Put8(rec + 10, 1), Plant32(rec + 12, 9), Put16(rec + 6, 4);
    EXPECT_EQ(Run(CursorIdRecOpen_routine, {0xFFFF}), rec) << "reused";
    EXPECT_EQ(Allocations().size(), 1u);
    EXPECT_EQ(PeekS16(rec + 4), -1);
    EXPECT_EQ(PeekS16(rec + 6), -1);
    EXPECT_EQ(Peek16(rec + 8), 0u);
    EXPECT_EQ(Peek8(rec + 10), 0u);
    EXPECT_EQ(Peek32(rec + 12), 0u);
    // SetId: only a change counts; the counter is not touched.
    Put16(rec + 8, 12);
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {3}), 1u);
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {3}), 0u);
    EXPECT_EQ(Run(CursorIdRecSetId_routine, {0x10003}), 0u) << "16-bit ids";
    EXPECT_EQ(Peek16(rec + 8), 12u);
    Call(CursorIdRecResetCount_routine, {});
    EXPECT_EQ(Peek16(rec + 8), 0u);
}

TEST_F(CursorIdTest, StopMovesTheStateOnAndFreeWaitsForTheEnd) {
    const u32 rec = Run(CursorIdRecOpen_routine, {1});
    const u32 after[] = {7, 7, 7, 3, 5, 5, 6, 7, 8, 9, 10};
    for (u32 state = 0; state <= 10; state++) {
        Plant32(rec + 12, state);
        Put8(rec + 10, 0);
        Call(CursorIdRecStop_routine, {});
        EXPECT_EQ(Peek32(rec + 12), after[state]) << state;
        EXPECT_EQ(Peek8(rec + 10), 1u);
        EXPECT_EQ(Run(CursorIdRecActive_routine), after[state] == 10 ? 0u : 1u);
    }
    Plant32(rec + 12, 4);
    EXPECT_EQ(Run(CursorIdRecState4_routine), 1u);
    Plant32(rec + 12, 9);
    EXPECT_EQ(Run(CursorIdRecState4_routine), 0u);
    EXPECT_EQ(Run(CursorIdRecFree_routine), 0u);
    EXPECT_TRUE(Freed().empty());
    Plant32(rec + 12, 10);
    EXPECT_EQ(Run(CursorIdRecFree_routine), 1u);
    EXPECT_EQ(Freed(), std::vector<u32>{rec});
    EXPECT_EQ(Rec(), 0u);
}

} // namespace
} // namespace cursor_id_test
