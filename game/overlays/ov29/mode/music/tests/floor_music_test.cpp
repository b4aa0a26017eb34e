// The floor music state at the mode's start: the given tune started by the
// real music block initialiser, or the three slots emptied.
#include "game/tests/fixture/grid_mode_state.h"

namespace floor_music_test {
namespace {
using namespace ov29test;

constexpr u32 kNone = 0x3E7;

class FloorMusicTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState(0x5A);
        Plant32(0x022EAEA8, kNone);
        Plant32(0x022EAEA4, 0x2CB02); // the initialiser's first slot
    }
};

TEST_F(FloorMusicTest, TuneKeptOrSlotsEmptied) {
    const struct {
        u32 tune, restored;
        bool current;
    } cases[] = {{0x21, 0, true}, {0x0321, 0, true}, {0x21, 1, false}, {kNone, 0, false}, {0, 0, true}};
    for (const auto& c : cases) {
        BindModeState(0x5A);
        SCOPED_TRACE(testing::Message() << c.tune << " " << c.restored);
        const auto ms = [](u32 field) { return kModeStateBlock + field; };
        std::vector<fentest::ChangedBytes> effect = {fentest::At32(ms(0x2CAF8), c.current ? 4u : 0u),
                                                     fentest::At32(ms(0x2CAFC), 0),
                                                     fentest::At16(ms(kMsHalf796), kNone),
                                                     fentest::At16(ms(0x2CB02), kNone),
                                                     fentest::At16(ms(0x2CB04), c.current ? c.tune : kNone),
                                                     fentest::At16(ms(0x2CB06), c.current ? c.tune : kNone)};
        if (c.current) effect.push_back(fentest::At16(ms(0x2CB00), 0));
        CallChanging(InitFloorMusicState_routine, {c.tune, c.restored}, effect);
        // Started: the block playing the tune (state 4), nothing pending;
        // otherwise stopped with every slot empty.
        EXPECT_EQ(Ms32(0x2CAF8), c.current ? 4u : 0u);
        EXPECT_EQ(Ms32(0x2CAFC), 0u);
        EXPECT_EQ(Ms16(kMsHalf796), kNone);
        EXPECT_EQ(Ms16(0x2CB00), c.current ? 0u : 0x5A5Au);
        EXPECT_EQ(Ms16(0x2CB02), kNone);
        EXPECT_EQ(Ms16(0x2CB04), c.current ? c.tune : kNone);
        EXPECT_EQ(Ms16(0x2CB06), c.current ? c.tune : kNone);
        EXPECT_EQ(Ms16(0x2CB08), 0x5A5Au);
    }
}

} // namespace
} // namespace floor_music_test
