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

TEST_F(ScreenFxTest, CreateLeavesAnIdleManagerAndReleaseFreesIt) {
    Plant32(kGlobal, 0);
    Fill(kFx, 856, 0xAA);
    Fake(MemAlloc_routine.address, [](u32*) { return kFx; });
    Call(ScreenFxCreate_routine, {});
    EXPECT_EQ(CallsTo(MemAlloc_routine.address).at(0).r0, 856u);
    EXPECT_EQ(CallsTo(MemAlloc_routine.address).at(0).r1, 1u);
    EXPECT_EQ(Peek32(kGlobal), kFx);
    EXPECT_EQ(Bytes(kFx, 8), std::vector<u8>(8, 0));
    EXPECT_EQ(Bytes(kFx + 0x10, 7), std::vector<u8>(7, 0));
    EXPECT_EQ(Peek16(kFx + 0x338), 0u);
    EXPECT_EQ(Bytes(kFx + 0x344, 17), std::vector<u8>(17, 0));
    EXPECT_EQ(Peek8(kFx + 0x354 + 1), 0xAAu) << "past the record";
    EXPECT_EQ(Peek32(kFx + 0x008), 0xAAAAAAAAu) << "parameters are not cleared";
    EXPECT_EQ(CallsTo(ScreenFxStop_routine.address).size(), 1u);

    Call(ScreenFxRelease_routine, {});
    EXPECT_EQ(FreedBlocks(), std::vector<u32>{kFx});
    EXPECT_EQ(Peek32(kGlobal), 0u);
    EXPECT_EQ(CallsTo(ScreenFxStop_routine.address).size(), 2u);
}

TEST_F(ScreenFxTest, ResetStopsAndForgetsTheCommands) {
    Fill(kFx, 856, 0xAA);
    Call(ScreenFxReset_routine, {});
    EXPECT_EQ(CallsTo(ScreenFxStop_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(kFx), 0u);
    EXPECT_EQ(Peek16(kFx + 0x004), 0u);
    EXPECT_EQ(Peek16(kFx + 0x338), 0u);
    EXPECT_EQ(Bytes(kFx + 0x344, 16), std::vector<u8>(16, 0));
    EXPECT_EQ(Peek8(kFx + 0x354), 0xAAu) << "past the copies";
    EXPECT_EQ(Peek32(kFx + 0x33C), 0xAAAAAAAAu) << "the pending parameters stay";
}

TEST_F(ScreenFxTest, BusyQueriesFollowPendingCommandAndState) {
    struct Case {
        u16 pending, command;
        u32 state, busy, loading;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {3, 0, 0, 1, 1}, {0, 5, 0, 1, 0}, {0, 5, 1, 1, 1},
        {0, 5, 2, 1, 1}, {0, 5, 3, 1, 0}, {0, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pending << " " << c.command << " " << c.state);
        Put16(kFx + 0x338, c.pending);
        Put16(kFx + 0x004, c.command);
        Plant32(kFx, c.state);
        EXPECT_EQ(Call(ScreenFxBusy_routine, {}).r0, c.busy);
        EXPECT_EQ(Call(ScreenFxBusyLoading_routine, {}).r0, c.loading);
    }
}

TEST_F(ScreenFxTest, RequestStartAndEnd) {
    Call(ScreenFxRequest_routine, {20, 0x11, 0x22});
    Call(ScreenFxRequest_routine, {19, 0x33, 0x44});
    EXPECT_EQ(Peek16(kFx + 0x338), 19u);
    EXPECT_EQ(Peek32(kFx + 0x33C), 0x33u);
    EXPECT_EQ(Peek32(kFx + 0x340), 0x44u);
    for (u32 end : {0u, 1u}) {
        Put16(kFx + 0x004, 7);
        Put16(kFx + 0x006, 0);
        Plant32(kFx, 2);
        Call(ScreenFxMarkStarted_routine, {end});
        EXPECT_EQ(Peek16(kFx + 0x006), 7u);
        EXPECT_EQ(Peek16(kFx + 0x004), end ? 0u : 7u);
        EXPECT_EQ(Peek32(kFx), end ? 0u : 2u);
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
    Fill(kFx, 0x20, 0);
    Put8(kFx + 0x012, 1); // B
    Put8(kFx + 0x014, 1); // D
    Put8(kFx + 0x016, 1);
    Put16(kFx + 0x328, 0xFFFE);
    Plant32(kGlobal + 4, kArray);
    Call(ScreenFxFreeObjects_routine, {});
    const auto released = CallsTo(Ov11Veneer6efc_routine.address);
    ASSERT_EQ(released.size(), 66u);
    EXPECT_EQ(released[0].r0, kFx + 0x264);
    EXPECT_EQ(released[1].r0, kFx + 0x0DC);
    EXPECT_EQ(released[2].r0, kArray);
    EXPECT_EQ(released[65].r0, kArray + 63 * 196);
    ASSERT_EQ(CallsTo(slotRelease).size(), 1u);
    EXPECT_EQ(CallsTo(slotRelease)[0].r0, 0xFFFFFFFEu);
    EXPECT_EQ(FreedBlocks(), std::vector<u32>{kArray});
    EXPECT_EQ(Peek32(kGlobal + 4), 0u);
    EXPECT_EQ(Bytes(kFx + 0x11, 6), std::vector<u8>(6, 0));

    fentest::callLog.calls.clear();
    Call(ScreenFxFreeObjects_routine, {});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "nothing left to release";
}

} // namespace
} // namespace screen_fx_test
