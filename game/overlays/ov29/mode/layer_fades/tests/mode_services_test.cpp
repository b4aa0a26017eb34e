// The entry region's small services: the threshold test and the two layer
// fade sequences, with the fade-slot routines (the game image's) doubled and
// the real display-layer flags.
#include "game/tests/fixture/grid_mode_state.h"

namespace mode_services_test {
namespace {
using namespace ov29test;

constexpr u32 kGrid = 0x02181100; // display layer flags, 5 per row

class ModeServicesTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        Plant32(0x020091AC, kGrid); // the flags' pool words
        Plant32(0x020091C8, kGrid);
        Ov29Double(SetFadeTableValue_routine.address);
        Ov29Fake(SetSlotAnimMode_routine.address, [this](u32*) { layersAtFade = Bytes(kGrid, 10); });
        Ov29Double(WaitSlotAnim_routine.address);
    }
    std::vector<u8> layersAtFade;
};

TEST_F(ModeServicesTest, AtLeast16IsASignedTest) {
    const std::pair<u32, u32> cases[] = {{15, 0},         {16, 1},         {17, 1},
                                         {0xFFFFFFFF, 0}, {0x7FFFFFFF, 1}, {0x80000000, 0}};
    for (const auto& [value, result] : cases)
        EXPECT_EQ(CallChanging(AtLeast16_routine, {value}, {}), result) << value;
}

TEST_F(ModeServicesTest, FadeInShowsLayersTwoAndThreeOfTheTopRowThenFadesSlotZeroIn) {
    Fill(kGrid, 10, 0x77);
    // The top row's five flags, nothing else.
    CallChanging(FadeInLayers23_routine, {},
                 {fentest::At8(kGrid, 0), fentest::At8(kGrid + 1, 0), fentest::At8(kGrid + 2, 1),
                  fentest::At8(kGrid + 3, 1), fentest::At8(kGrid + 4, 0)});
    ExpectCallList({{SetFadeTableValue_routine.address, {32}},
                    {SetSlotAnimMode_routine.address, {1, 0x4000, 0}},
                    {WaitSlotAnim_routine.address, {0}}});
    EXPECT_EQ(layersAtFade, (std::vector<u8>{0, 0, 1, 1, 0, 0x77, 0x77, 0x77, 0x77, 0x77}))
        << "the top row set before the fade starts; the bottom row untouched";
}

TEST_F(ModeServicesTest, FadeOutWaitsForSlotZeroThenTurnsTheTopRowOff) {
    Fill(kGrid, 10, 1);
    CallChanging(FadeOutAndHideLayers_routine, {}, {fentest::ZerosAt(kGrid, 5)});
    ExpectCallList({{SetSlotAnimMode_routine.address, {2, 0x4000, 0}},
                    {WaitSlotAnim_routine.address, {0}},
                    {SetFadeTableValue_routine.address, {1}}});
    EXPECT_EQ(layersAtFade, std::vector<u8>(10, 1)) << "the layers stay shown while the slot fades";
    EXPECT_EQ(Bytes(kGrid, 10), (std::vector<u8>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
}

} // namespace
} // namespace mode_services_test
