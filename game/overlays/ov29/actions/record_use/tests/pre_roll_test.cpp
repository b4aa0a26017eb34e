// The effect roll before an entity's repeated slot uses: condition 31 rolls
// first, flag bit 82 rolls only when that did not fire, each at the rate of
// the pool's global, with its effect, the entity's name and its own text.
// The condition test, the flag-array test, the percentage draw, the effect
// wrapper, the name formatter and the message log are the real ones.
#include "game/overlays/ov29/tests/aiming_message_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace pre_roll_test {
namespace {
using namespace aiming_message_fixture;

constexpr u32 kRate = 0x02260000, kEffectId = 0x302, kConditionText = 0x611, kFlagText = 0x612;
// The text pool words hold their id with a high halfword the text lookup
// leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;

class AimPreRollTest : public AimingMessageFixture {
protected:
    void SetUp() override {
        AimingMessageFixture::SetUp();
        SetMs8(kMsAreaProperty012, 0);
        Plant32(0x0231A870, kRate);
        Put16(kRate, 30);
        Put16(kRate + 2, 0x7FC5); // the next halfword, left out of a 16-bit rate
        Plant32(0x0231A874, kIdHigh | kConditionText);
        Plant32(0x0231A878, kIdHigh | kFlagText);
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        Plant32(0x022E3F1C, kEffectId);
        e = Healthy(2);
        // As the floor starts them; no run flag to pass on while the log waits.
        SetMs32(kMsHalf1D8, 0xFFFFFFFF);
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsByte78C, 0);
    }
    u32 Roll() { return Call(RollPreActionEffect_routine, {e}).r0; }
    u32 e = 0;
};

TEST_F(AimPreRollTest, ConditionThenFlagEachAtTheRate) {
    // (condition 31, flag bit 82, the draws in 0..99, result, text, draws taken)
    const struct {
        bool cond, flag;
        u32 first, second, want, text, draws;
    } cases[] = {
        {false, false, 0, 0, 0, 0, 0},
        {true, false, 29, 0, 1, kConditionText, 1},
        {true, false, 30, 0, 0, 0, 1},
        {false, true, 29, 0, 1, kFlagText, 1},
        {false, true, 30, 0, 0, 0, 1},
        {true, true, 29, 0, 1, kConditionText, 1}, // the flag does not roll after a hit
        {true, true, 30, 29, 1, kFlagText, 2},     // a miss lets the flag roll again
        {true, true, 30, 30, 0, 0, 2},
    };
    for (const auto& c : cases) {
        Forget();
        Cond(e, 31, c.cond);
        FlagBit(e, 82, c.flag);
        PlantDraws({{100, c.first}, {100, c.second}});
        const u32 bits31 = Data(e) + kDataCondEffective + 3; // condition 31: bit 7
        const u32 condition31 = (Peek8(bits31) & 0x7F) | (c.cond ? 0x80 : 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Roll(), c.want) << c.cond << c.flag << " " << c.first << " " << c.second;
        // Nothing of the mode's block or its entities changes: the roll only
        // shows and tells (condition 31 as the condition test's stand-in
        // writes it, the log's naming and wait leave their words as they were).
        watch.ExpectChangesWithin(
            {{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}},
            {fentest::At8(bits31, condition31), fentest::At32(kModeStateBlock + kMsHalf1D8, 0xFFFFFFFF),
             fentest::At8(kModeStateBlock + kMsByte78B, 0), fentest::At8(kModeStateBlock + kMsByte78C, 0)});
        EXPECT_EQ(DrawsTaken(), c.draws);
        if (c.want) {
            EXPECT_EQ(Logged(), std::vector<u32>{c.text});
            ov29log::ExpectLogCalls({kIdHigh | c.text}, e, e); // the whole pool word, about the entity
            ASSERT_EQ(effects.size(), 1u);
            EXPECT_EQ(effects[0], (std::pair<u32, u32>{e, kEffectId}));
            EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, Data(e)}})) << "the entity's name in slot 0";
        } else {
            EXPECT_TRUE(Logged().empty());
            ov29log::ExpectLogCalls({}, e, e);
            EXPECT_TRUE(effects.empty());
        }
    }
    // A negative rate never fires, even on the lowest draw; both rolls still draw.
    Forget();
    Put16(kRate, 0xFFF6);
    Cond(e, 31, true);
    FlagBit(e, 82, true);
    PlantDraws({{100, 0}, {100, 0}});
    EXPECT_EQ(Roll(), 0u);
    EXPECT_EQ(DrawsTaken(), 2u);
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(effects.empty());
    // A rate past a byte is read whole: 0x1F0 fires on the highest draw,
    // where its low byte alone would be negative.
    Forget();
    Put16(kRate, 0x01F0);
    Cond(e, 31, true);
    FlagBit(e, 82, false);
    PlantDraws({{100, 99}});
    EXPECT_EQ(Roll(), 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{kConditionText});
}

TEST_F(AimPreRollTest, FlagBitCountsOnThePartySideOnly) {
    Put8(Data(e) + kDataSide, 1);
    FlagBit(e, 82);
    PlantDraws({{100, 0}});
    EXPECT_EQ(Roll(), 0u);
    EXPECT_EQ(DrawsTaken(), 0u);
}

} // namespace
} // namespace pre_roll_test
