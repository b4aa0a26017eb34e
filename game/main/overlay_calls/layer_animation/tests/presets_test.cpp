// Layer display presets against the tables of presets, with the display
// service's setters as recording doubles.
#include <gtest/gtest.h>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace presets_test {
namespace {

using namespace fentest;
using namespace ovcalls;

constexpr u32 kAnchor = 0x021D0000, kWork = 0x021D1000;
constexpr u32 kOrderSet = 0x020090A0, kGridSet = 0x02009454, kPairSet = 0x020094C4;

class LayerPresetsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x02063A30u, 0x02063BB4u, 0x02063DE0u}) Plant32(pool, kAnchor);
        Plant32(kAnchor, kWork);
        Fill(kWork + 0x660, 8, 0xEE);
        Spy(kOrderSet), Spy(kGridSet), Spy(kPairSet);
    }
    // (entry, value) of the calls to `address`, all with display d.
    std::vector<u32> Values(u32 address, u32 d) {
        std::vector<u32> out;
        u32 i = 0;
        for (const fentest::Call& c : CallsTo(address)) {
            EXPECT_EQ(c.r0, i++);
            EXPECT_EQ(c.r2, d);
            out.push_back(c.r1);
        }
        return out;
    }
};

TEST_F(LayerPresetsTest, DisplayOfALayer) {
    for (u32 s : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
        const u32 d = s == 0 || s == 2 ? 0 : 1;
        EXPECT_EQ(CallChanging(LayerScreenToDisplay_routine, {s}, {}), d);
        EXPECT_EQ(CallChanging(LayerScreenToDisplay_at_02064228_routine, {s}, {}), d);
        EXPECT_EQ(CallChanging(LayerScreenIsOne_routine, {s}, {}), s == 1 ? 1u : 0u);
    }
    Put8(kWork + kWorkOrderFlag, 0x5A);
    EXPECT_EQ(CallChanging(LayerAnimOrderFlagGet_routine, {}, {}), 0x5Au);
    Put8(kWork + kWorkOrderFlag, 0x80); // a byte, not sign-extended
    EXPECT_EQ(CallChanging(LayerAnimOrderFlagGet_routine, {}, {}), 0x80u);
}

TEST_F(LayerPresetsTest, LayerOrderPresets) {
    struct Case {
        u32 preset, layer, display;
        std::vector<u32> values;
    } cases[] = {
        {1, 0, 0, {2, 0, 1, 3}}, {1, 1, 1, {2, 0, 1, 3}}, {2, 0, 0, {0, 1, 2, 3}},
        {2, 1, 1, {1, 0, 2, 3}}, {0, 2, 0, {1, 0, 2, 3}}, {7, 1, 1, {1, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset * 10 + c.layer);
        callLog.calls.clear();
        Fill(kWork + 0x660, 2, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(LayerOrderPresetSet_routine, {c.preset, c.layer});
        EXPECT_EQ(Values(kOrderSet, c.display), c.values);
        watch.ExpectChanges({At8(kWork + 0x660 + c.display, c.preset)}); // the display's byte, the other left
    }
}

TEST_F(LayerPresetsTest, BlendPresets) {
    constexpr u32 kNoPair = 0xFFFF;
    struct Case {
        u32 preset, layer, display;
        std::vector<u32> values;
        u32 pairA, pairB;
    } cases[] = {
        {1, 0, 0, {1, 2, 2, 2, 2}, 0xFF, 0},    {2, 1, 1, {2, 2, 1, 2, 2}, kNoPair, 0},
        {3, 1, 1, {2, 1, 1, 2, 2}, 0xFF, 0},    {0, 2, 0, {1, 2, 2, 2, 2}, 0x40, 0x40},
        {0, 1, 1, {2, 2, 2, 2, 2}, 0x40, 0x40}, {4, 0, 0, {1, 2, 2, 2, 2}, 0x40, 0x40},
        {4, 1, 1, {2, 2, 2, 2, 2}, 0x40, 0x40}, // past the last numbered preset: the display's own row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset * 10 + c.layer);
        callLog.calls.clear();
        Fill(kWork + 0x662, 2, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(LayerBlendPresetSet_routine, {c.preset, c.layer});
        watch.ExpectChanges({At8(kWork + 0x662 + c.display, c.preset)});
        EXPECT_EQ(Values(kGridSet, c.display), c.values);
        std::vector<fentest::Call> pairs = CallsTo(kPairSet);
        if (c.pairA == kNoPair) {
            EXPECT_TRUE(pairs.empty());
        } else {
            ASSERT_EQ(pairs.size(), 1u);
            EXPECT_EQ(pairs[0].r0, c.pairA);
            EXPECT_EQ(pairs[0].r1, c.pairB);
            EXPECT_EQ(pairs[0].r2, c.display);
        }
    }
}

} // namespace
} // namespace presets_test
