// The small floor set-up steps: the three records (word +8 kept), the
// floor description marks, and the kind list copied once (by the real copy
// of the fixed list).
#include <vector>

#include "game/declarations/hooks.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace floor_setup_test {
namespace {
using namespace ov29test;

constexpr u32 kFixedList = 0x2C964;

inline void Divide() {
    fentest::SignedDivide(recomp.regs);
    fen::ReturnToLr();
}

class FloorSetupTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState(0x5A);
    }
};

TEST_F(FloorSetupTest, RecordsResetKeepingWordEight) {
    Call(ModeRecordsReset_routine, {});
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(Ms32(kMsRecords618 + 16 * i), 0xFFFFFFFFu) << i;
        EXPECT_EQ(Ms32(kMsRecords618 + 16 * i + 4), 0u);
        EXPECT_EQ(Ms32(kMsRecords618 + 16 * i + 8), 0x5A5A5A5Au);
        EXPECT_EQ(Ms32(kMsRecords618 + 16 * i + 12), 0u);
    }
    EXPECT_EQ(Ms32(kMsRecords618 + 48), 0x5A5A5A5Au) << "a fourth record is not touched";
}

TEST_F(FloorSetupTest, FloorMarksUnset) {
    Call(ModeBytes286B0Reset_routine, {});
    EXPECT_EQ(Ms8(kMsFloorGroupCopy), 0xFFu);
    EXPECT_EQ(Ms8(kMsFloorIndexCopy), 0xFFu);
    EXPECT_EQ(Ms8(kMsFloorIndexCopy + 1), 0x5Au);
}

TEST_F(FloorSetupTest, KindListCopiedOnlyTheFirstTime) {
    // The fixed list: kinds 1 and 7 (codes mod 600), then a zero kind.
    Plant32(0x022E7C5C, kModeStatePointerWord);
    Plant32(0x0205449C, 600);
    Double(HookDivS32_routine.address, &Divide);
    const u32 entries[][4] = {{0x1111, 1, 2, 601}, {0x2222, 3, 4, 7}, {0x3333, 5, 6, 1200}};
    for (u32 k = 0; k < 3; k++)
        for (u32 h = 0; h < 4; h++) SetMs16(kFixedList + 8 * k + 2 * h, entries[k][h]);
    SetMs8(kMsIdListBuilt, 0);
    Call(ModeKindListInitOnce_routine, {});
    EXPECT_EQ(Ms8(kMsIdListBuilt), 1u);
    EXPECT_EQ(Ms32(kMsIdListCount), 2u);
    for (u32 k = 0; k < 2; k++)
        for (u32 h = 0; h < 4; h++) EXPECT_EQ(Ms16(kMsIdList + 8 * k + 2 * h), entries[k][h]) << k << " " << h;
    EXPECT_EQ(Ms16(kMsIdList + 16), 0x5A5Au) << "from the list's start, up to the zero kind";

    // Taken once: a changed list is not copied again.
    SetMs16(kFixedList + 8 * 2 + 6, 9);
    Call(ModeKindListInitOnce_routine, {});
    EXPECT_EQ(Ms32(kMsIdListCount), 2u);
    EXPECT_EQ(Ms16(kMsIdList + 16), 0x5A5Au);
}

} // namespace
} // namespace floor_setup_test
