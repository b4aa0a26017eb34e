// The list window's accessors on a planted record.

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
        Fill(kRecord, 420, 0);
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
    const Case cases[] = {{0, 1, 0, 0}, {2, 1, 0, 2}, {3, 1, 1, 2}, {5, 1, 0, 5}, {7, 0, 0, 7}, {8, 0, 0, 8}};
    for (const Case& c : cases) {
        Plant32(kRecord + 0x19C, c.state);
        fentest::MemoryWatch readers = WatchMemory();
        EXPECT_EQ(Call(Ov10SlotStateIdle_routine, {kId}).r0, c.idle) << c.state;
        EXPECT_EQ(Call(ListWindowIsWaiting_routine, {kId}).r0, c.waiting) << c.state;
        readers.ExpectUnchanged();
        fentest::MemoryWatch resume = WatchMemory();
        Call(ListWindowResume_routine, {kId});
        if (c.afterResume != c.state)
            resume.ExpectChanges({fentest::At32(kRecord + 0x19C, c.afterResume)});
        else
            resume.ExpectUnchanged();
    }
    EXPECT_EQ(CallsTo(SlotObjectById_routine.address).at(0).r0, kId);
    fentest::MemoryWatch close = WatchMemory();
    Call(ListWindowCloseRequest_routine, {kId});
    close.ExpectChanges({fentest::At32(kRecord + 0x19C, 6)});
    fentest::MemoryWatch reset = WatchMemory();
    Call(ListWindowStateReset_routine, {kId});
    reset.ExpectChanges({fentest::At32(kRecord + 0x19C, 0)});

    fentest::MemoryWatch active = WatchMemory();
    EXPECT_EQ(Call(ListWindowActive_routine, {kId}).r0, 1u);
    Put8(kRecord + 0x1A0, 1);
    EXPECT_EQ(Call(ListWindowActive_routine, {kId}).r0, 0u);
    active.ExpectChanges({fentest::At8(kRecord + 0x1A0, 1)}); // the test's own store

    Put8(kRecord + 0x1A3, 1);
    fentest::MemoryWatch take = WatchMemory();
    EXPECT_EQ(Call(Ov10SlotTakeFlag_routine, {kId}).r0, 1u);
    take.ExpectChanges({fentest::At8(kRecord + 0x1A3, 0)}); // taken once
    fentest::MemoryWatch again = WatchMemory();
    EXPECT_EQ(Call(Ov10SlotTakeFlag_routine, {kId}).r0, 0u);
    again.ExpectChanges({fentest::At8(kRecord + 0x1A3, 0)}); // cleared whatever it held

    fentest::callLog.calls.clear();
    fentest::MemoryWatch release = WatchMemory();
    Call(Ov10ReleaseEntry_routine, {kId});
    release.ExpectUnchanged();
    // The record goes first, then the window.
    ExpectCallList({{SlotObjectById_routine.address, {kId}},
                    {MemFree_routine.address, {kRecord}},
                    {WindowClose_routine.address, {kId}}});
}

} // namespace
} // namespace list_window_test
