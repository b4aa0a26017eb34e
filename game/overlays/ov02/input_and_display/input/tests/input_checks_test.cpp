// The six input checks over a planted input record and lock halfword.
#include <gtest/gtest.h>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace input_checks_test {
namespace {
using namespace ov02test;

class Ov2InputChecksTest : public Ov2Test {
protected:
    static constexpr u32 kLock = 0x02101000, kHolder = 0x02101010, kRecord = 0x02101100, kRect = 0x02101200;

    void SetUp() override {
        Ov2Test::SetUp();
        for (u32 pool : {0x0234EBF4u, 0x0234EC34u, 0x0234EC74u, 0x0234ECFCu, 0x0234ED84u, 0x0234EE94u})
            Plant32(pool, kLock);
        for (u32 pool : {0x0234EBF8u, 0x0234EC38u, 0x0234EC78u, 0x0234ED00u, 0x0234ED88u, 0x0234EE98u})
            Plant32(pool, kHolder);
        Plant32(kHolder + kHolderRecord, kRecord);
        PlantDistinct(kRecord, 64, 0x47); // each check reads its own field, not a neighbour
        Put16(kLock, 0x7FFF);
    }
    void Rect(u32 left, u32 top, u32 right, u32 bottom) {
        Put16(kRect, left), Put16(kRect + 2, top), Put16(kRect + 4, right), Put16(kRect + 6, bottom);
    }
};

TEST_F(Ov2InputChecksTest, KeyChecksWantEveryButtonOfTheMaskInTheirHalfword) {
    Put16(kRecord + kInputPressed, 0x0003);
    Put16(kRecord + kInputRepeat, 0x0040);
    Put16(kRecord + kInputReleased, 0x0300);
    struct Case {
        const fen::Routine* check;
        u32 mask, want;
    };
    const Case cases[] = {
        {&Ov2KeyPressed_routine, 0x0001, 1},  {&Ov2KeyPressed_routine, 0x0003, 1},
        {&Ov2KeyPressed_routine, 0x0011, 0},  {&Ov2KeyPressed_routine, 0, 1},
        {&Ov2KeyPressed_routine, 0x10001, 0}, {&Ov2KeyRepeat_routine, 0x0040, 1},
        {&Ov2KeyRepeat_routine, 0x0001, 0},   {&Ov2KeyReleased_routine, 0x0200, 1},
        {&Ov2KeyReleased_routine, 0x0301, 0}, {&Ov2KeyReleased_routine, 0x0003, 0},
    };
    for (const Case& c : cases) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.check, {c.mask}).r0, c.want) << std::hex << c.mask;
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov2InputChecksTest, TouchChecksTestTheirFlagAndTheInclusiveRectangle) {
    Put16(kRecord + kInputTouchX, 100), Put16(kRecord + kInputTouchY, 50);
    // A rectangle at 0 holding every point: a check that went on past a miss with r0 = 0 would hit.
    Put16(0, 0), Put16(2, 0), Put16(4, 0xFFFF), Put16(6, 0xFFFF);
    struct Case {
        u32 flags, left, top, right, bottom, held, began, ended;
    };
    const Case cases[] = {
        {0x1, 90, 40, 110, 60, 1, 0, 0},      {0x3, 100, 50, 100, 50, 1, 1, 0}, {0x8, 100, 40, 110, 50, 0, 0, 1},
        {0xF, 101, 40, 110, 60, 0, 0, 0},     {0xF, 90, 40, 99, 60, 0, 0, 0},   {0xF, 90, 51, 110, 60, 0, 0, 0},
        {0xF, 90, 40, 110, 49, 0, 0, 0},      {0xF, 110, 40, 90, 60, 0, 0, 0},  {0xF, 90, 60, 110, 40, 0, 0, 0},
        {0x4, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Put8(kRecord + kInputTouchFlags, c.flags);
        Rect(c.left, c.top, c.right, c.bottom);
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.left << " " << c.top);
        // Each check only reads.
        EXPECT_EQ(CallChanging(Ov2TouchHeldIn_routine, {kRect}, {}), c.held);
        EXPECT_EQ(CallChanging(Ov2TouchBeganIn_routine, {kRect}, {}), c.began);
        EXPECT_EQ(CallChanging(Ov2TouchEndedIn_routine, {kRect}, {}), c.ended);
    }
    // The point and the bounds are whole halfwords: x 0x105 lies in 0x100-0x110, not in 0x00-0x10.
    Put16(kRecord + kInputTouchX, 0x105), Put8(kRecord + kInputTouchFlags, 0xF);
    Rect(0x100, 40, 0x110, 60);
    EXPECT_EQ(CallChanging(Ov2TouchHeldIn_routine, {kRect}, {}), 1u);
    Rect(0x00, 40, 0x10, 60);
    EXPECT_EQ(CallChanging(Ov2TouchHeldIn_routine, {kRect}, {}), 0u);
}

TEST_F(Ov2InputChecksTest, InputLockSilencesEveryCheck) {
    Put16(kRecord + kInputPressed, 0xFFFF), Put16(kRecord + kInputRepeat, 0xFFFF);
    Put16(kRecord + kInputReleased, 0xFFFF);
    Put8(kRecord + kInputTouchFlags, 0xFF);
    Rect(0, 0, 0xFFFF, 0xFFFF);
    Put16(kLock, 0x8000);
    for (const fen::Routine* check : {&Ov2KeyPressed_routine, &Ov2KeyRepeat_routine, &Ov2KeyReleased_routine})
        EXPECT_EQ(Call(*check, {1}).r0, 0u);
    for (const fen::Routine* check : {&Ov2TouchHeldIn_routine, &Ov2TouchBeganIn_routine, &Ov2TouchEndedIn_routine})
        EXPECT_EQ(CallChanging(*check, {kRect}, {}), 0u);
    Put16(kLock, 0x7FFF);
    EXPECT_EQ(Call(Ov2KeyPressed_routine, {1}).r0, 1u);
    EXPECT_EQ(Call(Ov2TouchEndedIn_routine, {kRect}).r0, 1u);
}

} // namespace
} // namespace input_checks_test
