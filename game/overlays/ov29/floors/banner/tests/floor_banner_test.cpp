// The floor banner's arguments taken from the state block, the style from
// the real grid-kind class test.
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace floor_banner_test {
namespace {
using namespace party_goal_fixture;

class Ov29FloorBannerTest : public PartyGoalTest {};

TEST_F(Ov29FloorBannerTest, TheBannerShowsTheAreaAndTheFloorCountedFromTheAreasBase) {
    struct Case {
        u32 area;
        s32 base;
        u32 floor, kind, style; // grid kind 112 is style 1, 113 style 2, any other 0
        s32 frames;
        u32 shownFloor;
    } cases[] = {
        {12, 0, 3, 0, 0, 60, 3},
        {200, -1, 3, 112, 1, 0, 2},
        {1, 0x7FFF, 255, 113, 2, -5, 0x80FE},
        {0, -40, 0, 114, 0, 1, 0xFFFFFFD8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        ForgetCalls();
        SetFloor(c.area, c.floor);
        Put16(Ms(kMsFloorBase), static_cast<u32>(c.base));
        SetMs8(kMsGridKind, c.kind);
        Ov29Double(FloorBannerScreen_routine.address);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ShowFloorBanner_routine, {static_cast<u32>(c.frames)});
        watch.ExpectUnchanged();
        // (area, floor from the base, frames, style), the screen alone.
        ExpectCallList(
            {{FloorBannerScreen_routine.address, {c.area, c.shownFloor, static_cast<u32>(c.frames), c.style}}});
    }
}

} // namespace
} // namespace floor_banner_test
