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
        // The byte after the touch flags (the record's last) is not the polls': a flag store too
        // wide shows there.
        Put8(kRecord + kInputTouchFlags + 1, 0x9E);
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
        SCOPED_TRACE(poll);
        Put16(kKeysA, 0x0101);                // keys 0 and 8 (in the high byte) held throughout
        Put16(kKeysB, poll & 1 ? 0x0200 : 0); // key 9 (in the high byte) on alternate polls
        MemoryWatch watch = WatchMemory();
        Call(Ov2KeyInput_routine, {});
        if (Peek16(kRecord + kInputRepeat) & 1) repeats.push_back(poll);
        // Key 0's count runs to 40 and then 40 to 46 again; key 9 repeats only at its presses.
        const u32 key9 = poll & 1 ? 0x200 : 0, pressed = (poll == 1 ? 0x101 : 0) | key9;
        const u32 count0 = poll < 40 ? poll : 40 + (poll - 40) % 7;
        // Every key's counter is stored each poll, the idle ones with 0.
        watch.ExpectChanges({ZerosAt(kCounters, 14), At16(kRecord + kInputHeld, 0x101 | key9),
                             At16(kRecord + kInputPressed, pressed),
                             At16(kRecord + kInputReleased, poll & 1 || poll == 1 ? 0 : 0x200),
                             At16(kRecord + kInputRepeat, pressed | (count0 == 40 ? 0x101 : 0)),
                             At8(kCounters, count0), At8(kCounters + 8, count0), At8(kCounters + 9, poll & 1)});
    }
    EXPECT_EQ(repeats, (std::vector<u32>{1, 40, 47, 54}));
    Put16(kKeysA, 0x8000 | 0x1000), Put16(kKeysB, 0);
    for (u32 k = 1; k < 16; k++) Put8(kCounters + k, 0x55); // 14 and 15 past the 14 counters
    MemoryWatch watch = WatchMemory();
    Call(Ov2KeyInput_routine, {});
    // Keys outside the mask do not count: keys 0 and 8 released, every counter of keys 0 to 13 cleared, no more.
    watch.ExpectChanges({At16(kRecord + kInputHeld, 0), At16(kRecord + kInputPressed, 0),
                         At16(kRecord + kInputReleased, 0x101), At16(kRecord + kInputRepeat, 0),
                         ZerosAt(kCounters, 14)});
}

TEST_F(Ov2InputPollTest, TouchTakesTheNewestValidSampleLookingBack) {
    Put8(kRecord + kInputTouchFlags, 0xF0);
    Put16(kRecord + kInputTouchX, 11), Put16(kRecord + kInputTouchY, 12);
    Sample(2, 100, 50, 1, 1); // the newest is invalid
    Sample(1, 30, 40, 1, 0);  // the one before it in the ring is taken
    Newest(2);
    MemoryWatch first = WatchMemory();
    Call(Ov2TouchInput_routine, {});
    // The last point moves back; touching, began, repeat, bits 4-7 kept; the look back 6 mod 5.
    first.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 44, 11), At16(kRecord + 46, 12),
                                                  At16(kRecord + kInputTouchX, 30), At16(kRecord + kInputTouchY, 40),
                                                  At8(kRecord + kInputTouchFlags, 0xF0 | 1 | 2 | 4),
                                                  At8(kBlock + 1, 1)} +
                        Division(6, 5));
    Sample(0, 5, 6, 1, 0);
    Sample(1, 0, 0, 0, 0);
    Newest(1); // looks at 1, then 0
    MemoryWatch second = WatchMemory();
    Call(Ov2TouchInput_routine, {});
    second.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 44, 30), At16(kRecord + 46, 40),
                                                   At16(kRecord + kInputTouchX, 5), At16(kRecord + kInputTouchY, 6),
                                                   At8(kRecord + kInputTouchFlags, 0xF0 | 1), At8(kBlock + 1, 2)} +
                         Division(5, 5));
    // Four samples without a valid touch: not touching, the point stays. Two of them are whole
    // halfwords whose low byte alone would read valid (0) and touching (1).
    for (u32 i = 0; i < 5; i++) Sample(i, 9, 9, 1, 2);
    Sample(2, 9, 9, 1, 0x200), Sample(1, 9, 9, 0x101, 0);
    Sample(4, 77, 77, 1, 0); // the fifth, never looked at from 3
    Newest(3);
    MemoryWatch third = WatchMemory();
    Call(Ov2TouchInput_routine, {});
    // Ended; the counter cleared; the fourth look's step from 0 is 4 mod 5.
    third.ExpectChanges(std::vector<ChangedBytes>{At16(kRecord + 44, 5), At16(kRecord + 46, 6),
                                                  At8(kRecord + kInputTouchFlags, 0xF0 | 8), At8(kBlock + 1, 0)} +
                        Division(4, 5));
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
    EXPECT_EQ(Peek8(kRecord + kInputTouchFlags + 1), 0x9Eu) << "the flags are a byte, at the repeats too";
}

TEST_F(Ov2InputPollTest, PointStoreWritesTwoHalfwords) {
    PlantDistinct(kRecord + 36, 12);
    MemoryWatch watch = WatchMemory();
    const auto out = Call(Ov2PointStore_routine, {0x10123, 0x456, kRecord + 40});
    watch.ExpectChanges({At16(kRecord + 40, 0x0123), At16(kRecord + 42, 0x0456)});
    EXPECT_EQ(out.r0, 0x10123u);
}

} // namespace
} // namespace link_input_test
