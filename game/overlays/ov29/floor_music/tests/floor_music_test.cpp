// The floor music state at the mode's start: the given tune handed to the
// music block initialiser (doubled), or the three slots emptied.
#include "game/overlays/ov29/tests/mode_state_test.h"

namespace floor_music_test {
namespace {
using namespace ov29test;

constexpr u32 kNone = 0x3E7;
constexpr u32 kSetCurrent = MusicStateInit_routine.address;

class FloorMusicTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState(0x5A);
        Plant32(0x022EAEA8, kNone);
        Ov29Double(kSetCurrent);
    }
};

TEST_F(FloorMusicTest, TuneKeptOrSlotsEmptied) {
    const struct {
        u32 tune, restored;
        bool current;
    } cases[] = {{0x21, 0, true}, {0x21, 1, false}, {kNone, 0, false}, {0, 0, true}};
    for (const auto& c : cases) {
        BindModeState(0x5A);
        ForgetCalls();
        Call(InitFloorMusicState_routine, {c.tune, c.restored});
        EXPECT_EQ(Ms32(0x2CAF8), 0u);
        EXPECT_EQ(Ms32(0x2CAFC), 0u);
        EXPECT_EQ(Ms16(kMsHalf796), kNone);
        const auto calls = fentest::callLog.To(kSetCurrent);
        ASSERT_EQ(calls.size(), c.current ? 1u : 0u) << c.tune << " " << c.restored;
        if (c.current) {
            EXPECT_EQ(calls[0].r0, c.tune);
        }
        for (u32 slot = 0; slot < 3; slot++) EXPECT_EQ(Ms16(0x2CB02 + 2 * slot), c.current ? 0x5A5Au : kNone) << slot;
        EXPECT_EQ(Ms16(0x2CB00), 0x5A5Au);
        EXPECT_EQ(Ms16(0x2CB08), 0x5A5Au);
    }
}

} // namespace
} // namespace floor_music_test
