// The list window's accessors on a record whose every byte is set.

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/tests/fixture/game_test.h"

namespace list_window_test {
namespace {
using fen::u32;

constexpr u32 kRecord = 0x02140000;
constexpr u32 kId = 5;

class Ov10ListWindowTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(10);
        PlantDistinct(kRecord, 420, 10);
        Returns(SlotObjectById_routine.address, kRecord);
        Spy(MemFree_routine.address);
        Spy(WindowClose_routine.address);
    }
    u32 State() { return Peek32(kRecord + 0x19C); }
};

TEST_F(Ov10ListWindowTest, AccessorsReadAndForceTheState) {
    struct Case {
        u32 state;
        u32 idle, waiting, afterResume;
    };
    const Case cases[] = {{0, 1, 0, 0},
                          {2, 1, 0, 2},
                          {3, 1, 1, 2},
                          {4, 1, 0, 4},
                          {5, 1, 0, 5},
                          {6, 1, 0, 6},
                          {7, 0, 0, 7},
                          {8, 0, 0, 8},
                          {9, 1, 0, 9},
                          // the state is a whole word: these are none of 3, 7 or 8
                          {0x103, 1, 0, 0x103},
                          {0x10003, 1, 0, 0x10003},
                          {0x10007, 1, 0, 0x10007},
                          {0x80000008, 1, 0, 0x80000008}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(kRecord + 0x19C, c.state);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch readers = WatchMemory();
        EXPECT_EQ(Call(Ov10SlotStateIdle_routine, {kId}).r0, c.idle);
        EXPECT_EQ(Call(ListWindowIsWaiting_routine, {kId}).r0, c.waiting);
        readers.ExpectUnchanged();
        fentest::MemoryWatch resume = WatchMemory();
        Call(ListWindowResume_routine, {kId});
        if (c.afterResume != c.state)
            resume.ExpectChanges({fentest::At32(kRecord + 0x19C, c.afterResume)});
        else
            resume.ExpectUnchanged();
        ExpectCallList({{SlotObjectById_routine.address, {kId}},
                        {SlotObjectById_routine.address, {kId}},
                        {SlotObjectById_routine.address, {kId}}});
    }
    // Forced states replace the whole word, whatever it held.
    for (auto [routine, state] :
         {std::pair{&ListWindowCloseRequest_routine, 6u}, {&ListWindowStateReset_routine, 0u}}) {
        SCOPED_TRACE(state);
        Plant32(kRecord + 0x19C, 0x01030507);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(*routine, {kId});
        watch.ExpectChanges({fentest::At32(kRecord + 0x19C, state)});
        ExpectCallList({{SlotObjectById_routine.address, {kId}}});
    }
}

// The answered and timed-out bytes are single bytes among set neighbours:
// the cancel and window bytes between them, and whatever follows the record.
TEST_F(Ov10ListWindowTest, AnsweredAndTimedOutBytesAreReadAlone) {
    Put8(kRecord + 0x1A1, 0x81);
    Put8(kRecord + 0x1A2, 0x42);
    Plant32(kRecord + 0x1A4, 0x5A5A5A5A);
    Put8(kRecord + 0x1A0, 0);
    fentest::MemoryWatch active = WatchMemory();
    EXPECT_EQ(Call(ListWindowActive_routine, {kId}).r0, 1u);
    for (u32 answered : {1u, 0x80u}) {
        Put8(kRecord + 0x1A0, answered);
        EXPECT_EQ(Call(ListWindowActive_routine, {kId}).r0, 0u) << answered;
    }
    active.ExpectChanges({fentest::At8(kRecord + 0x1A0, 0x80)});  // the test's own store
    ExpectCallsTo(SlotObjectById_routine, {{kId}, {kId}, {kId}}); // (window id), once a call

    Put8(kRecord + 0x1A0, 0);
    for (u32 flag : {1u, 0x81u}) { // the byte comes back whole, as an unsigned byte
        Put8(kRecord + 0x1A3, flag);
        fentest::MemoryWatch take = WatchMemory();
        EXPECT_EQ(Call(Ov10SlotTakeFlag_routine, {kId}).r0, flag);
        take.ExpectChanges({fentest::At8(kRecord + 0x1A3, 0)}); // taken once
    }
    fentest::MemoryWatch again = WatchMemory();
    EXPECT_EQ(Call(Ov10SlotTakeFlag_routine, {kId}).r0, 0u);
    again.ExpectChanges({fentest::At8(kRecord + 0x1A3, 0)}); // cleared whatever it held
    ExpectCallsTo(SlotObjectById_routine, std::vector<fentest::ArgList>(6, fentest::ArgList{kId}));
}

TEST_F(Ov10ListWindowTest, ReleaseFreesTheRecordThenClosesTheWindow) {
    fentest::callLog.calls.clear();
    fentest::MemoryWatch release = WatchMemory();
    Call(Ov10ReleaseEntry_routine, {kId});
    release.ExpectUnchanged();
    ExpectCallList({{SlotObjectById_routine.address, {kId}},
                    {MemFree_routine.address, {kRecord}},
                    {WindowClose_routine.address, {kId}}});
}

} // namespace
} // namespace list_window_test
