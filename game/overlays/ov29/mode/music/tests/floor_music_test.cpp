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
    } cases[] = {{0x21, 0, true}, {0x21, 1, false}, {kNone, 0, false}, {0, 0, true}};
    for (const auto& c : cases) {
        BindModeState(0x5A);
        Call(InitFloorMusicState_routine, {c.tune, c.restored});
        SCOPED_TRACE(testing::Message() << c.tune << " " << c.restored);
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
