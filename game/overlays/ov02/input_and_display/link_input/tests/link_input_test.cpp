// Key and touch polling into the input record, with the real touch-panel and
// divider routines over a planted sample ring (calibration off: raw = screen).
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace link_input_test {
namespace {
using namespace ov02test;

class Ov2InputPollTest : public Ov2Test {
protected:
    static constexpr u32 kBlock = 0x02100500, kRecord = 0x02100540, kKeysA = 0x02100580, kKeysB = 0x02100584,
                         kCounters = 0x02100590, kTpState = 0x021005C0;
    void SetUp() override {
        Ov2Test::SetUp();
        Plant32(0x0234EA0C, kKeysA), Plant32(0x0234EA10, kKeysB), Plant32(0x0234EA18, 0x2FFF);
        Plant32(0x0234EA14, kBlock), Plant32(0x0234EBB8, kBlock), Plant32(0x0234EA1C, kCounters);
        Fill(kBlock, 8, 0), Plant32(kBlock + 4, kRecord);
        Fill(kRecord, 64, 0), Fill(kCounters, 16, 0);
        Plant32(kKeysA, 0), Plant32(kKeysB, 0);
        Plant32(0x020811E4, kTpState);
        Fill(kTpState, 64, 0); // not calibrated: the raw values pass through
    }
    void Sample(u32 i, u32 x, u32 y, u32 touch, u32 valid) {
        Put16(kRecord + 8 * i, x), Put16(kRecord + 8 * i + 2, y);
        Put16(kRecord + 8 * i + 4, touch), Put16(kRecord + 8 * i + 6, valid);
    }
    void Newest(u32 i) { Put16(kTpState + 16, i); }
    u32 Flags() { return Peek8(kRecord + kInputTouchFlags); }
};

TEST_F(Ov2InputPollTest, KeysRepeatAtTheFirst40thAndEvery7thPoll) {
    std::vector<u32> repeats;
    for (u32 poll = 1; poll <= 56; poll++) {
        Put16(kKeysA, 0x0001);                // key 0 held throughout
        Put16(kKeysB, poll & 1 ? 0x0010 : 0); // key 4 on alternate polls
        Call(Ov2KeyInput_routine, {});
        if (Peek16(kRecord + kInputRepeat) & 1) repeats.push_back(poll);
        EXPECT_EQ(Peek16(kRecord + kInputRepeat) & 0x10, poll & 1 ? 0x10u : 0u) << "key 4 only at its presses";
        EXPECT_EQ(Peek16(kRecord + kInputPressed), (poll == 1 ? 1u : 0u) | (poll & 1 ? 0x10u : 0u));
        EXPECT_EQ(Peek16(kRecord + kInputReleased), poll & 1 || poll == 1 ? 0u : 0x10u);
    }
    EXPECT_EQ(repeats, (std::vector<u32>{1, 40, 47, 54}));
    Put16(kKeysA, 0x8000 | 0x1000), Put16(kKeysB, 0);
    Put8(kCounters + 14, 0x55), Put8(kCounters + 15, 0x55); // past the 14 counters
    Call(Ov2KeyInput_routine, {});
    EXPECT_EQ(Peek16(kRecord + kInputHeld), 0u) << "keys outside the mask do not count";
    EXPECT_EQ(Peek16(kRecord + kInputReleased), 0x0001u);
    EXPECT_EQ(Peek8(kCounters), 0u);
    EXPECT_EQ(Peek16(kCounters + 14), 0x5555u) << "keys 0 to 13 have counters, no more";
}

TEST_F(Ov2InputPollTest, TouchTakesTheNewestValidSampleLookingBack) {
    Put8(kRecord + kInputTouchFlags, 0xF0);
    Sample(2, 100, 50, 1, 1); // the newest is invalid
    Sample(1, 30, 40, 1, 0);  // the one before it in the ring is taken
    Newest(2);
    Call(Ov2TouchInput_routine, {});
    EXPECT_EQ(Peek16(kRecord + kInputTouchX), 30u);
    EXPECT_EQ(Peek16(kRecord + kInputTouchY), 40u);
    EXPECT_EQ(Flags(), 0xF0u | 1 | 2 | 4) << "touching, began, repeat; bits 4-7 kept";
    Sample(0, 5, 6, 1, 0);
    Sample(1, 0, 0, 0, 0);
    Newest(1); // looks at 1, then 0
    Call(Ov2TouchInput_routine, {});
    EXPECT_EQ(Peek16(kRecord + 44), 30u) << "the previous point";
    EXPECT_EQ(Peek16(kRecord + kInputTouchX), 5u);
    EXPECT_EQ(Flags(), 0xF0u | 1);
    // Four samples without a valid touch: not touching, the point stays.
    for (u32 i = 0; i < 5; i++) Sample(i, 9, 9, 1, 2);
    Sample(4, 77, 77, 1, 0); // the fifth, never looked at from 3
    Newest(3);
    Call(Ov2TouchInput_routine, {});
    EXPECT_EQ(Peek16(kRecord + kInputTouchX), 5u);
    EXPECT_EQ(Peek16(kRecord + 44), 5u);
    EXPECT_EQ(Flags(), 0xF0u | 8) << "ended";
    EXPECT_EQ(Peek8(kBlock + 1), 0u);
}

TEST_F(Ov2InputPollTest, TouchHeldRepeatsLikeAKey) {
    Sample(0, 1, 1, 1, 0);
    Newest(0);
    std::vector<u32> repeats;
    for (u32 poll = 1; poll <= 48; poll++) {
        Call(Ov2TouchInput_routine, {});
        if (Flags() & 4) repeats.push_back(poll);
    }
    EXPECT_EQ(repeats, (std::vector<u32>{1, 40, 47}));
    EXPECT_EQ(Peek8(kBlock + 1), 41u);
}

TEST_F(Ov2InputPollTest, PointStoreWritesTwoHalfwords) {
    const auto out = Call(Ov2PointStore_routine, {0x10123, 0x456, kRecord + 40});
    EXPECT_EQ(Peek16(kRecord + 40), 0x0123u);
    EXPECT_EQ(Peek16(kRecord + 42), 0x0456u);
    EXPECT_EQ(out.r0, 0x10123u);
}

} // namespace
} // namespace link_input_test
