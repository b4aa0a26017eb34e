// Start-up and reset sequences: their call order, the data files, and a reset
// of array 1 over the real record and pick-set routines.
#include "game/main/state/tests/save_fakes.h"

namespace startup_test {
namespace {

using namespace state3test;

constexpr u32 kCell = 0x02190F00, kBufferG = 0x02190F10;
constexpr u32 kPathA = 0x02191000, kOutA = 0x02191100, kPathB = 0x02191200, kOutB = 0x02191300, kPathC = 0x02191400;

class GameStateStartupTest : public State3Test {
protected:
    template <u32 Address>
    void Log() {
        Fake<Address>([](u32* r) { return r[0]; });
    }
    std::vector<u32> Order() const { return CallOrder(); }
};

TEST_F(GameStateStartupTest, DataLoadInitStoresTheWordThenRunsItsSteps) {
    Plant32(0x0200CAB4, 0x12345678);
    Plant32(0x0200CAB8, kCell);
    Log<GameDataFilesLoad_routine.address>();
    Log<GameStateVeneerF_routine.address>();
    Log<GameStateNopA_routine.address>();
    Log<GameStateNopB_routine.address>();
    Log<GameReqStateReset_routine.address>();
    MemoryWatch watch = WatchMemory();
    Call(GameDataLoadInit_routine, {});
    watch.ExpectChanges({At32(kCell, 0x12345678)});
    EXPECT_EQ(Order(), (std::vector<u32>{GameDataFilesLoad_routine.address, GameStateVeneerF_routine.address,
                                         GameStateNopA_routine.address, GameStateNopB_routine.address,
                                         GameReqStateReset_routine.address}));
}

TEST_F(GameStateStartupTest, ResetAllRunsItsFourResetsInOrder) {
    Log<GameRecsInitAll_routine.address>();
    Log<GameStateVeneerG_routine.address>();
    Log<GamePicksInit_routine.address>();
    Log<GameReqStateReset_routine.address>();
    MemoryWatch watch = WatchMemory();
    Call(GameStateResetAll_routine, {});
    watch.ExpectUnchanged(); // the four resets do it all
    EXPECT_EQ(Order(), (std::vector<u32>{GameRecsInitAll_routine.address, GameStateVeneerG_routine.address,
                                         GamePicksInit_routine.address, GameReqStateReset_routine.address}));
}

TEST_F(GameStateStartupTest, ResetArray1LeavesArrays0And2AndTheSelection) {
    for (u32 a = 0; a < 3; a++)
        for (u32 k = 0; k < 50; k++) PutRec(RecAddr(a, k), {1, a + 1, 10 + k, static_cast<s32>(100 * a + k + 1)});
    for (u32 a = 0; a < 3; a++) Plant32(kState + 5012 + 4 * a, 7 + a);
    for (u32 i = 0; i < 64; i += 4) Plant32(kState + 4912 + i, 0x00050003);
    for (u32 i = 0; i < 32; i += 4) Plant32(kState + 4980 + i, 0x00060004);
    Select(2);
    MemoryWatch watch = WatchMemory();
    Call(GameStateResetArray1_routine, {});
    // Array 1, its slot word and both blocks of pick set 1, whole; arrays 0 and 2, the selection and pick set 0
    // stay.
    watch.ExpectChanges({ZerosAt(RecAddr(1, 0), 300), ZerosAt(kState + 5016, 4), ZerosAt(kState + 4944, 32),
                         ZerosAt(kState + 4996, 16)});
}

TEST_F(GameStateStartupTest, DataFilesLoadAAndBAlwaysAndCOnlyIntoAnEmptyBuffer) {
    Plant32(0x0200E748, kPathA), Plant32(0x0200E74C, kOutA);
    Plant32(0x0200E750, kPathB), Plant32(0x0200E754, kOutB);
    Plant32(0x0200E758, kBufferG), Plant32(0x0200E75C, kPathC);
    u32 nextData = 0x02400000;
    Fake<FileLoadToBuffer_routine.address>([&nextData](u32* r) {
        RecompWrite32(r[0], nextData);
        RecompWrite32(r[0] + 4, 0x100);
        nextData += 0x1000;
        return 1u;
    });
    Fake<RelocContainerOpen_routine.address>([](u32* r) { return r[0]; });
    Fake<FileBufferIsEmpty_routine.address>([](u32* r) { return RecompRead32(r[0]) == 0 ? 1u : 0u; });
    Fake<FileBufferClear_routine.address>([](u32* r) {
        RecompWrite32(r[0], 0);
        RecompWrite32(r[0] + 4, 0);
        return r[0];
    });
    Plant32(kBufferG, 0), Plant32(kBufferG + 4, 0x99);

    MemoryWatch watch = WatchMemory();
    Call(GameDataFilesLoad_routine, {});
    // A and B are read on the stack; only C's buffer (cleared, then loaded, by the doubles) changes.
    watch.ExpectChanges({At32(kBufferG, 0x02402000), At32(kBufferG + 4, 0x100)});
    auto loads = CallsTo(FileLoadToBuffer_routine.address);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0].r1, kPathA);
    EXPECT_EQ(loads[0].r2, 1u);
    EXPECT_EQ(loads[1].r1, kPathB);
    EXPECT_EQ(loads[1].r2, 1u);
    EXPECT_EQ(loads[1].r0, loads[0].r0) << "A and B into the same buffer of the frame";
    EXPECT_EQ(loads[2].r0, kBufferG);
    EXPECT_EQ(loads[2].r1, kPathC);
    EXPECT_EQ(loads[2].r2, 1u);
    auto opens = CallsTo(RelocContainerOpen_routine.address);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].r0, kOutA);
    EXPECT_EQ(opens[0].r1, 0x02400000u);
    EXPECT_EQ(opens[1].r0, kOutB);
    EXPECT_EQ(opens[1].r1, 0x02401000u);
    ExpectCallsTo(FileBufferIsEmpty_routine, {{kBufferG}});
    ExpectCallsTo(FileBufferClear_routine, {{kBufferG}});
    EXPECT_EQ(Peek32(kBufferG), 0x02402000u);

    // (buffer, path, kind) and (out, block): A and B again, C kept.
    const u32 frameBuffer = loads[0].r0;
    state2test::calls.clear();
    CallChanging(GameDataFilesLoad_routine, {}, {});
    ExpectCallList({{FileLoadToBuffer_routine.address, {frameBuffer, kPathA, 1}},
                    {RelocContainerOpen_routine.address, {kOutA, 0x02403000}},
                    {FileLoadToBuffer_routine.address, {frameBuffer, kPathB, 1}},
                    {RelocContainerOpen_routine.address, {kOutB, 0x02404000}},
                    {FileBufferIsEmpty_routine.address, {kBufferG}}});
    EXPECT_EQ(Peek32(kBufferG), 0x02402000u);
}

} // namespace
} // namespace startup_test
