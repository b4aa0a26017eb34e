// The small floor set-up steps: the three records (word +8 kept), the
// floor description marks, and the kind list copied once.
#include "game/overlays/ov29/tests/mode_state_test.h"

namespace floor_setup_test {
namespace {
using namespace ov29test;

constexpr u32 kCopy = CopyFixedKindList_routine.address;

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
    Ov29Returns(kCopy, 6);
    SetMs8(kMsIdListBuilt, 0);
    Call(ModeKindListInitOnce_routine, {});
    EXPECT_EQ(Ms8(kMsIdListBuilt), 1u);
    EXPECT_EQ(Ms32(kMsIdListCount), 6u);
    const auto copy = fentest::callLog.To(kCopy);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].r0, kModeStateBlock + kMsIdList);
    EXPECT_EQ(copy[0].r1, 0u);

    Ov29Returns(kCopy, 9);
    Call(ModeKindListInitOnce_routine, {});
    EXPECT_EQ(Ms32(kMsIdListCount), 6u);
    EXPECT_EQ(fentest::callLog.Count(kCopy), 1u);
}

} // namespace
} // namespace floor_setup_test
