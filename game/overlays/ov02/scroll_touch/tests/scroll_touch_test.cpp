// The scroll bar's touch tests on a planted input record.
#include <gtest/gtest.h>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace scroll_touch_test {
namespace {
using namespace ov02test;

class Ov2ScrollTouchTest : public Ov2Test {
protected:
    static constexpr u32 kLock = 0x02100D00, kHolder = 0x02100D10, kRecord = 0x02100D40, kRect = 0x02100D90,
                         kOut = 0x02100DA0;
    void SetUp() override {
        Ov2Test::SetUp();
        Plant32(0x0234ED84, kLock), Plant32(0x0234ED88, kHolder), Plant32(kHolder + 4, kRecord);
        Put16(kLock, 0);
        Fill(kRecord, 64, 0);
        Put16(kRect + 0, 10), Put16(kRect + 2, 20), Put16(kRect + 4, 30), Put16(kRect + 6, 40);
    }
    void Touch(u32 x, u32 y, u32 flags) { Put16(kRecord + 40, x), Put16(kRecord + 42, y), Put8(kRecord + 56, flags); }
};

TEST_F(Ov2ScrollTouchTest, RepeatInsideTheRectangleBoundsIncluded) {
    const struct {
        u32 x, y, flags, lock, inside;
    } cases[] = {
        {10, 20, 4, 0, 1},      {30, 40, 4, 0, 1},      {9, 20, 4, 0, 0},
        {31, 30, 4, 0, 0},      {20, 41, 4, 0, 0},      {20, 30, 3, 0, 0}, // held and began, but no repeat
        {20, 30, 4, 0x8000, 0}, {20, 30, 4, 0x7FFF, 1},
    };
    for (const auto& c : cases) {
        Touch(c.x, c.y, c.flags);
        Put16(kLock, c.lock);
        EXPECT_EQ(Call(Ov2TouchRepeatInRect_routine, {kRect}).r0, c.inside) << c.x << "," << c.y;
    }
}

TEST_F(Ov2ScrollTouchTest, PointIsTheTouchWhileHeldElseTheLastOne) {
    Put16(kRecord + 44, 7), Put16(kRecord + 46, 8);
    Touch(100, 90, 1);
    EXPECT_EQ(Call(Ov2TouchPointGet_routine, {kOut}).r0, 1u);
    EXPECT_EQ(Peek16(kOut), 100u);
    EXPECT_EQ(Peek16(kOut + 2), 90u);
    Touch(100, 90, 8);
    EXPECT_EQ(Call(Ov2TouchPointGet_routine, {kOut}).r0, 0u);
    EXPECT_EQ(Peek16(kOut), 7u);
    EXPECT_EQ(Peek16(kOut + 2), 8u);
    Put16(kLock, 0x8000);
    Put16(kOut, 0xAAAA);
    EXPECT_EQ(Call(Ov2TouchPointGet_routine, {kOut}).r0, 0u);
    EXPECT_EQ(Peek16(kOut), 0xAAAAu) << "locked: nothing written";
}

} // namespace
} // namespace scroll_touch_test
