// Transfer C's routines around its step, on a block from the real heap (its
// creator has no translation): the run wrapper against a scripted link layer
// that takes one or more frames to close, the freer with overlay 0's real
// release, the menu clear and the save reset's hand-over. Transfer C's own
// step and overlay 0's link test and overlay 1's close are doubled by their
// contracts.
#include <deque>

#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov03/tests/exchange_fixture.h"

namespace transfer_c_test {
namespace {
using namespace ov03test;

constexpr u32 kBlockBytes = 0x1B00; // the fields up to +0x1AEA
constexpr u32 kCloseForResult2 = 0xE123;

class Ov3TransferCTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        block = Call(MemAlloc_routine, {kBlockBytes, 8}).r0;
        Fill(block, kBlockBytes, 0);
        Plant32(kXferCPtr, block);
        Plant32(kXcCloseForResult2Pool, kCloseForResult2);
        // The step: its scripted results (0 while it runs; 1..4 at its end).
        Fake(Ov3XferCUpdate_routine.address, [this](u32*) { return fentest::PopFront(steps); });
        // Overlay 0: non-zero while the link and the network layer still have to be closed.
        Fake(Ovl0LinkActive_routine.address, [this](u32*) { return linkActive; });
        // Overlay 1's close: begin, then polls (0 closing, 1 or 3 closed, 2 failed), then the end.
        Spy(Ov1LinkCloseBegin_routine.address);
        Fake(Ov1LinkClosePoll_routine.address, [this](u32*) { return fentest::PopFront(polls); });
        Spy(Ov1LinkCloseEnd_routine.address);
    }
    u32 Run() { return Call(Ov3XferCRun_routine, {}).r0; }
    u32 Count(const fen::Routine& routine) { return static_cast<u32>(CallsTo(routine.address).size()); }

    u32 block = 0, linkActive = 0;
    std::deque<u32> steps, polls;
};

TEST_F(Ov3TransferCTest, RunHandsOnAResultAtOnceWhenNoLinkIsLeftToClose) {
    struct Case {
        u32 result, active, expected, linkTests;
    } cases[] = {{1, 0, 1, 1}, {2, 0, 2, 1}, {0, 1, 0, 0}, {3, 1, 3, 0}, {4, 1, 4, 0}, {7, 1, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ForgetCalls();
        steps = {c.result};
        linkActive = c.active;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(), c.expected);
        watch.ExpectUnchanged(); // no close pending
        std::vector<fentest::CallRow> calls = {{Ov3XferCUpdate_routine.address, {}}};
        if (c.linkTests) calls.push_back({Ovl0LinkActive_routine.address, {}});
        ExpectCallList(calls);
    }
}

TEST_F(Ov3TransferCTest, RunClosesAnOpenLinkBeforeItHandsTheResultOn) {
    // The step's result, the close polls frame by frame and what the scene is told.
    struct Case {
        u32 result;
        std::deque<u32> polls;
        u32 pending, expected;
    } cases[] = {
        {1, {0, 0, 3}, kXcCloseForResult1, 1},
        {1, {1}, kXcCloseForResult1, 1},
        {2, {0, 1}, kCloseForResult2, 2},
        {2, {3}, kCloseForResult2, 2},
        {1, {0, 2}, kXcCloseForResult1, 4},
        {2, {2}, kCloseForResult2, 4},
        {2, {4, 0xFFFFFFFF, 1}, kCloseForResult2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.result << " closed by " << c.polls.back());
        ForgetCalls();
        Plant32(block + kXcClosePending, 0);
        steps = {c.result};
        polls = c.polls;
        linkActive = 1;
        fentest::MemoryWatch start = WatchMemory();
        EXPECT_EQ(Run(), 0u) << "the close starts";
        start.ExpectChanges({fentest::At32(block + kXcClosePending, c.pending)});
        EXPECT_EQ(Count(Ov1LinkCloseBegin_routine), 1u);
        fentest::MemoryWatch closing = WatchMemory();
        for (size_t frame = 1; frame < c.polls.size(); frame++) EXPECT_EQ(Run(), 0u) << "closing";
        EXPECT_EQ(Run(), c.expected);
        closing.ExpectUnchanged(); // the pending result stays
        EXPECT_EQ(Count(Ov3XferCUpdate_routine), 1u) << "the step is not run while the link closes";
        EXPECT_EQ(Count(Ov1LinkClosePoll_routine), c.polls.size());
        EXPECT_EQ(Count(Ov1LinkCloseEnd_routine), 1u);
        EXPECT_EQ(CallOrder().back(), Ov1LinkCloseEnd_routine.address);
    }
}

TEST_F(Ov3TransferCTest, FreeReleasesOverlay0sBlocksFirstAndOnlyOnce) {
    // Overlay 0 started twice with its work area on the game heap: the
    // forced release frees the area before the block and ends both starts.
    constexpr u32 kOvl0State = 0x02352000;
    PlantOverlaySignature(0);
    const u32 area = Call(MemAlloc_routine, {0x40, 8}).r0;
    ov00test::PlantOvl0State(*nds, kOvl0State, 2, area);
    Through(MemFree_routine.address, &MemFree);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov3XferCFree_routine, {});
    // Overlay 0's starts and both its areas' words, the pointer word; the heap's own bytes.
    std::vector<fentest::ChangedBytes> changes = {fentest::At32(kXferCPtr, 0)};
    for (u32 at : {ov00test::kOvl0StateStarts, ov00test::kOvl0StateWorkArea, 24u, 32u})
        changes.push_back(fentest::At32(kOvl0State + at, 0));
    ov29services::ExpectChangesWithHeap(watch, changes);
    const auto frees = CallsTo(MemFree_routine.address);
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0].r0, area);
    EXPECT_EQ(frees[1].r0, block);
    EXPECT_EQ(Peek32(kOvl0State + ov00test::kOvl0StateStarts), 0u);
    EXPECT_FALSE(HeapHolds(block, kBlockBytes));
    EXPECT_EQ(Peek32(kXferCPtr), 0u);
    ov00test::PlantOvl0State(*nds, kOvl0State, 2, 0);
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov3XferCFree_routine, {});
    again.ExpectUnchanged();
    EXPECT_EQ(CallsTo(MemFree_routine.address).size(), 2u) << "nothing more without a block";
    EXPECT_EQ(Peek32(kOvl0State + ov00test::kOvl0StateStarts), 2u);
}

TEST_F(Ov3TransferCTest, MenuClearZeroesTheMenuRecordAndItsFlagsAndNamesTheFlags) {
    PlantDistinct(block + kXcMenu - 8, 152 + 6 + 16, 5);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov3XferCMenuClear_routine, {});
    // +5736..+5887 with +5832 the flags' address, the six flags at +5888; the bytes around kept.
    watch.ExpectChanges({fentest::ZerosAt(block + 5736, 152), fentest::At32(block + 5832, block + 5888),
                         fentest::ZerosAt(block + 5888, 6)});
}

TEST_F(Ov3TransferCTest, SaveResetClearsTheSubStepAndHandsOverToTheRoutineInItsLiteralWord) {
    constexpr u32 kTarget = 0x02355000;
    Plant32(kXcSaveResetTargetPool, kTarget);
    Plant32(block + 6616, 4);
    Fill(block + 6620, 4, 0x5A);
    u32 seen[4] = {};
    Fake(kTarget, [&](u32* r) {
        seen[0] = r[0], seen[1] = r[1], seen[2] = r[2], seen[3] = r[fen::LR];
        r[0] = 0x99;
    });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov3XferCSaveReset_routine, {7, 7, 7}).r0, 0x99u) << "the routine returns to our caller";
    // The sub-step word and only the saved byte.
    watch.ExpectChanges({fentest::At32(block + 6616, 0), fentest::At8(block + 6620, 0)});
    EXPECT_EQ(seen[0], 0u);
    EXPECT_EQ(seen[1], block + 0x1000);
    EXPECT_EQ(seen[2], kXferCPtr) << "the pointer word's address";
    EXPECT_EQ(seen[3], fentest::kTestReturn);
}

} // namespace
} // namespace transfer_c_test
