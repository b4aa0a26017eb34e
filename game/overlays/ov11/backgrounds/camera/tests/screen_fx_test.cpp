// The screen-effect manager's record: creation and release, the request and
// busy queries against a table, and the command bookkeeping.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace screen_fx_test {
namespace {

using namespace maptest;

constexpr u32 kGlobal = 0x02190000, kFx = 0x021E0000;

class ScreenFxTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        Plant32(0x022F3E48, kGlobal);
        Plant32(kGlobal, kFx);
        Ov11Double(ScreenFxStop_routine.address);
    }
};

// Create clears the command words and flags of a poisoned block (its
// parameters stay as the heap left them); release frees it and forgets it.
TEST_F(ScreenFxTest, CreateLeavesAnIdleManagerAndReleaseFreesIt) {
    Plant32(kGlobal, 0);
    Poison(kFx, 856);
    Fake(MemAlloc_routine.address, [](u32*) { return kFx; });
    {
        MemoryWatch diff = WatchMemory();
        Call(ScreenFxCreate_routine, {});
        ExpectCallsTo(MemAlloc_routine, {{856, 1}}); // (size, kind)
        EXPECT_EQ(CallsTo(ScreenFxStop_routine.address).size(), 1u);
        diff.ExpectChanges({At32(kGlobal, kFx), ZerosAt(kFx, 8), ZerosAt(kFx + 0x10, 7), At16(kFx + 0x338, 0),
                            ZerosAt(kFx + 0x344, 16), At8(kFx + 0x354, 0)});
    }
    MemoryWatch diff = WatchMemory();
    Call(ScreenFxRelease_routine, {});
    ExpectFreed({kFx});
    EXPECT_EQ(CallsTo(ScreenFxStop_routine.address).size(), 2u);
    diff.ExpectChanges(
        {At32(kGlobal, 0), At32(kFx, 0), At16(kFx + 4, 0), At16(kFx + 0x338, 0), ZerosAt(kFx + 0x344, 16)});
}

TEST_F(ScreenFxTest, ResetStopsAndForgetsTheCommands) {
    Poison(kFx, 856);
    MemoryWatch diff = WatchMemory();
    Call(ScreenFxReset_routine, {});
    EXPECT_EQ(CallsTo(ScreenFxStop_routine.address).size(), 1u);
    // The started command and the pending parameters stay.
    diff.ExpectChanges({At32(kFx, 0), At16(kFx + 4, 0), At16(kFx + 0x338, 0), ZerosAt(kFx + 0x344, 16)});
}

TEST_F(ScreenFxTest, BusyQueriesFollowPendingCommandAndState) {
    struct Case {
        u16 pending, command;
        u32 state, busy, loading;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {3, 0, 0, 1, 1},      {0, 5, 0, 1, 0},
        {0, 5, 1, 1, 1}, {0, 5, 2, 1, 1},      {0, 5, 3, 1, 0},
        {0, 0, 2, 0, 0}, {0x8000, 0, 0, 1, 1}, {0, 0x8000, 0x10001, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pending << " " << c.command << " " << c.state);
        Poison(kFx, 856);
        Put16(kFx + 0x338, c.pending);
        Put16(kFx + 0x004, c.command);
        Plant32(kFx, c.state);
        EXPECT_EQ(CallChanging(ScreenFxBusy_routine, {}, {}), c.busy);
        EXPECT_EQ(CallChanging(ScreenFxBusyLoading_routine, {}, {}), c.loading);
    }
}

TEST_F(ScreenFxTest, RequestStartAndEnd) {
    Poison(kFx, 856);
    Call(ScreenFxRequest_routine, {20, 0x11, 0x22});
    {
        MemoryWatch diff = WatchMemory();
        Call(ScreenFxRequest_routine, {0x10013, 0x33, 0x44});
        diff.ExpectChanges({At16(kFx + 0x338, 19), At32(kFx + 0x33C, 0x33), At32(kFx + 0x340, 0x44)});
    }
    for (u32 end : {0u, 1u}) {
        SCOPED_TRACE(end);
        Poison(kFx, 856);
        Put16(kFx + 0x004, 0x8007);
        MemoryWatch diff = WatchMemory();
        Call(ScreenFxMarkStarted_routine, {end});
        if (end)
            diff.ExpectChanges({At16(kFx + 0x006, 0x8007), At16(kFx + 0x004, 0), At32(kFx, 0)});
        else
            diff.ExpectChanges({At16(kFx + 0x006, 0x8007)});
    }
}

TEST_F(ScreenFxTest, FreeObjectsReleasesWhatIsLoaded) {
    constexpr u32 kArray = 0x021F0000;
    Ov11Double(Ov11Veneer6efc_routine.address);
    const u32 slotRelease = Ov10FxRelease_routine.address;
    RemoveRow(slotRelease);
    AddRows({RegistryEntry{slotRelease, 0, 10, 0, 0, fentest::callLog.Recorder(slotRelease, {})}});
    // Overlay 10 stays loaded beside overlay 11.
    LoadOverlay(10);
    Poison(kFx, 856);
    Put8(kFx + 0x011, 0);    // A
    Put8(kFx + 0x012, 1);    // B
    Put8(kFx + 0x013, 0);    // C
    Put8(kFx + 0x014, 0x80); // D
    Put8(kFx + 0x016, 1);
    Put16(kFx + 0x328, 0xFFFE);
    Plant32(kGlobal + 4, kArray);
    MemoryWatch diff = WatchMemory();
    Call(ScreenFxFreeObjects_routine, {});
    diff.ExpectChanges({At8(kFx + 0x012, 0), At8(kFx + 0x014, 0), At8(kFx + 0x016, 0), At32(kGlobal + 4, 0)});
    std::vector<fentest::ArgList> released = {{kFx + 0x264}, {kFx + 0x0DC}};
    for (u32 i = 0; i < 64; i++) released.push_back({kArray + 196 * i});
    ExpectCallsTo(Ov11Veneer6efc_routine, released);
    ExpectCallsTo(slotRelease, {{0xFFFFFFFE}}); // the handle, a signed halfword
    ExpectFreed({kArray});

    fentest::callLog.calls.clear();
    Call(ScreenFxFreeObjects_routine, {});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "nothing left to release";
}

} // namespace
} // namespace screen_fx_test
