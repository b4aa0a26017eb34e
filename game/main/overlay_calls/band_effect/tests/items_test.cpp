// Band effect items frame by frame against hand-worked positions: the drift
// wait, scale and late release; the orbit spiral with a host sine table as the
// ROM's stand-in, its rotation mirror and release; the object tick's gates.
#include <gtest/gtest.h>

#include <cmath>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace band_items_test {
namespace {

using namespace fentest;
using fen::s16;
using fen::u16;

constexpr u32 kPool = 0x021C4000, kItem = 0x021C0000, kRecord = 0x021C0100, kAnchor = 0x021C0200, kWork = 0x021C0300,
              kBlock = 0x021C1000;
constexpr u32 kPoolGet = 0x0201F324, kVisible = 0x0201F348, kRelease = 0x0201F2AC, kEnded = 0x022C24DC,
              kSin = 0x020018D0, kCos = 0x02001980, kTick = 0x0201CF5C, kDebug = 0x0200C1FC;

s32 Sine(u32 angle) { return static_cast<s32>(std::lround(4096 * std::sin(2 * M_PI * (angle & 0xFFF) / 4096.0))); }

class BandItemsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Sprite indices are signed halfwords: the tests' pool has 256 entries, by the low byte.
        Fake(kPoolGet, [](u32* r) { return kPool + 68 * (r[0] & 0xFF); });
        Fake(kVisible, [this](u32* r) { Put8(kPool + 68 * (r[0] & 0xFF) + 65, r[1]); });
        Fake(kSin, [](u32* r) { return static_cast<u32>(Sine(r[0])); });
        Fake(kCos, [](u32* r) { return static_cast<u32>(Sine(r[0] + 1024)); });
        Spy(kRelease), Spy(kEnded), Spy(kDebug), Spy(kTick);
        Plant32(kRecord + 4, kItem);
        Fill(kItem, 88, 0);
        Put16(kItem, 3);
        Fill(kPool + 68 * 3, 68, 0);
        Plant32(0x0206C0D4, 0xFFF);
    }
    s16 Sprite(u32 at) { return static_cast<s16>(Peek16(kPool + 68 * 3 + at)); }
};

TEST_F(BandItemsTest, DriftWaitsHiddenThenScalesAndMoves) {
    const u32 sprite = kPool + 68 * 3;
    PlantDistinct(kItem, 88, 5), PlantDistinct(sprite, 68, 6); // the fields the step leaves keep their own values
    Put16(kItem, 0x8003);
    // Words past a halfword: left of the screen and above it, drifting further up and left.
    constexpr s32 kDx = -0x1C0, kDy = -0x180;
    Plant32(kItem + 8, 0xFFFFF800), Plant32(kItem + 12, 0xFFFFF000);
    Plant32(kItem + 24, static_cast<u32>(kDx)), Plant32(kItem + 28, static_cast<u32>(kDy));
    Plant32(kItem + 64, 4);
    Put16(sprite + 0, 128), Put16(sprite + 2, 96), Put16(sprite + 16, 0);
    // Four hidden frames, then 18 shown ones: the scale grows by 0x100 up to 0x1000
    // (its 16th shown frame) and stays; the item moves one step a frame.
    s32 x = -0x800, y = -0x1000;
    u32 scale = 0;
    for (int frame = 0; frame < 22; frame++) {
        SCOPED_TRACE(frame);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(BandFxDriftStep_routine, {kRecord});
        if (frame < 4) {
            watch.ExpectChanges({At32(kItem + 64, static_cast<u32>(3 - frame)), At8(sprite + 65, 0)});
            ExpectCallList({{kPoolGet, {0xFFFF8003}}, {kVisible, {0xFFFF8003, 0}}});
            continue;
        }
        std::vector<ChangedBytes> rows;
        if (scale != 0x1000) {
            scale = scale >= 0xF00 ? 0x1000 : scale + 0x100;
            rows = {At16(sprite + 18, scale), At16(sprite + 16, scale)};
        }
        x += kDx, y += kDy;
        rows.insert(rows.end(),
                    {At8(sprite + 65, 1), At32(kItem + 8, static_cast<u32>(x)), At32(kItem + 12, static_cast<u32>(y)),
                     At16(sprite + 0, static_cast<u32>(x / 256)), At16(sprite + 2, static_cast<u32>(y / 256))});
        watch.ExpectChanges(rows);
        ExpectCallList({{kPoolGet, {0xFFFF8003}}, {kVisible, {0xFFFF8003, 1}}});
    }
    EXPECT_EQ(scale, 0x1000u);
    // A wait past a halfword is a wait all the same, counted down as a whole word.
    Plant32(kItem + 64, 0x10000);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(BandFxDriftStep_routine, {kRecord});
    watch.ExpectChanges({At32(kItem + 64, 0xFFFF), At8(sprite + 65, 0)});
    ExpectCallList({{kPoolGet, {0xFFFF8003}}, {kVisible, {0xFFFF8003, 0}}});
    // Off the 0x100 grid: just below 0xF00 it still grows by 0x100, not to full scale.
    Plant32(kItem + 64, 0);
    Put16(sprite + 16, 0xEFF);
    Call(BandFxDriftStep_routine, {kRecord});
    EXPECT_EQ(Peek16(sprite + 16), 0xFFFu);
    EXPECT_EQ(Peek16(sprite + 18), 0xFFFu);
    // Steps that carry a position into its upper halfword: each stored as a whole word.
    Plant32(kItem + 8, 0xFF80), Plant32(kItem + 12, 0xFFC0), Plant32(kItem + 24, 0x100), Plant32(kItem + 28, 0x80);
    Call(BandFxDriftStep_routine, {kRecord});
    EXPECT_EQ(Peek32(kItem + 8), 0x10080u);
    EXPECT_EQ(Peek32(kItem + 12), 0x10040u);
}

TEST_F(BandItemsTest, ItemsEndAFrameAfterCrossingTheEdge) {
    struct Case {
        bool orbit;
        s16 x, y;
        bool ends;
    } cases[] = {
        {false, 320, 256, false}, {false, 321, 0, true}, {false, 0, 257, true}, {false, -64, -64, false},
        {false, -65, 0, true},    {true, 0, 320, false}, {true, 0, 321, true},  {true, 320, -64, false},
        {true, 0, -65, true},     {true, -64, 0, false}, {true, -65, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orbit * 1000000 + c.x * 1000 + c.y);
        callLog.calls.clear();
        Put16(kItem, 0x8003); // a signed index: the release gets it sign-extended
        Fill(kItem + 4, 84, 0);
        Put16(kPool + 68 * 3 + 0, static_cast<u16>(c.x)), Put16(kPool + 68 * 3 + 2, static_cast<u16>(c.y));
        Call(c.orbit ? BandFxOrbitStep_routine : BandFxDriftStep_routine, {kRecord});
        ExpectCallsTo(kRelease, c.ends ? std::vector<ArgList>{{0xFFFF8003}} : std::vector<ArgList>{});
        ExpectCallsTo(kEnded, c.ends ? std::vector<ArgList>{{kRecord}} : std::vector<ArgList>{});
        // The whole frame: the sprite fetched, shown (a drift) or turned by its angle's cosine and sine (an
        // orbit at angle 0), then, once over the edge, freed and the record handed to the overlay.
        std::vector<CallRow> calls = {{kPoolGet, {0xFFFF8003}}};
        if (c.orbit)
            calls.insert(calls.end(), {{kCos, {0}}, {kSin, {0}}});
        else
            calls.push_back({kVisible, {0xFFFF8003, 1}});
        if (c.ends) calls.insert(calls.end(), {{kRelease, {0xFFFF8003}}, {kEnded, {kRecord}}});
        ExpectCallList(calls);
        EXPECT_EQ(Peek16(kItem), c.ends ? 0xFFFFu : 0x8003u);
    }
}

TEST_F(BandItemsTest, OrbitSpiralsOutward) {
    struct Case {
        s32 angleStep;
        u32 angle, radiusStep;
    } cases[] = {// A negative step is added whole; a still orbit at angle 700 shows the way its rotation turns, which
                 // angle 0 hides (0x10000 and 0 are one halfword).
                 {40, 0, 0x100},
                 {-40, 1000, 0xFFFFFF00},
                 // An angle word past a halfword goes whole to the sine and cosine; a radius step of -8
                 // grows to 0 (its high halfword changes).
                 {40, 0x103E8, 0xFFFFFFF8},
                 {0, 0, 0x100},
                 {0, 700, 0x100}};
    const u32 sprite = kPool + 68 * 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.angleStep << " angle " << c.angle);
        PlantDistinct(kItem + 4, 84, 7), PlantDistinct(sprite, 68, 8); // the fields the step leaves keep their own
        Put16(kItem, 0x8003);
        // A centre x past a halfword, a centre y above the screen, a negative radius.
        Plant32(kItem + 32, c.angle), Plant32(kItem + 36, 0xFFFFFC00);
        Plant32(kItem + 48, 0x10000), Plant32(kItem + 52, 0xFFFFF000);
        Plant32(kItem + 56, static_cast<u32>(c.angleStep)), Plant32(kItem + 60, c.radiusStep);
        Put16(sprite + 0, 0), Put16(sprite + 2, 0);
        Put16(sprite + 16, 0x800), Put16(sprite + 18, 0x800);
        u32 angle = c.angle, radius = 0xFFFFFC00, step = c.radiusStep;
        for (int frame = 0; frame < 3; frame++) {
            SCOPED_TRACE(frame);
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            Call(BandFxOrbitStep_routine, {kRecord});
            // Fixed-point products of a 4096-scaled sine and a 24.8 radius, rounded as the multiplier rounds.
            const s64 cx = static_cast<s64>(Sine(angle + 1024)) * static_cast<s32>(radius);
            const s64 cy = -static_cast<s64>(Sine(angle)) * static_cast<s32>(radius);
            auto round8 = [](s64 v) {
                return static_cast<s32>((v < 0 ? -1 : 1) * ((std::llabs(v) >> 8) + ((std::llabs(v) >> 7) & 1)));
            };
            const s32 x = 0x10000 + round8(cx), y = -0x1000 + round8(cy);
            ExpectCallList({{kPoolGet, {0xFFFF8003}}, {kCos, {angle}}, {kSin, {angle}}});
            angle = (angle + static_cast<u32>(c.angleStep)) & 0xFFF;
            radius += step;
            step += 8;
            // The rotation follows the new angle, mirrored for a step of 0 or more.
            const u32 rotation = c.angleStep < 0 ? angle << 4 : 0x10000 - (angle << 4);
            const u32 scale = 0x800u + 128 * static_cast<u32>(frame + 1);
            watch.ExpectChanges({At32(kItem + 8, static_cast<u32>(x)), At32(kItem + 12, static_cast<u32>(y)),
                                 At32(kItem + 32, angle), At32(kItem + 36, radius), At32(kItem + 60, step),
                                 At16(sprite + 16, scale), At16(sprite + 18, scale), At16(sprite + 40, rotation),
                                 At16(sprite + 0, static_cast<u32>(x / 256)),
                                 At16(sprite + 2, static_cast<u32>(y / 256))});
        }
    }
    // The scale stops once at 0xFFF or more.
    Put16(sprite + 16, 0xFFF), Put16(sprite + 18, 0xFFF);
    Put16(sprite + 0, 0), Put16(sprite + 2, 0);
    Call(BandFxOrbitStep_routine, {kRecord});
    EXPECT_EQ(Peek16(sprite + 16), 0xFFFu);
    EXPECT_EQ(Peek16(sprite + 18), 0xFFFu);
    // One below still grows.
    Put16(sprite + 16, 0xFFE), Put16(sprite + 18, 0xFFE);
    Put16(sprite + 0, 0), Put16(sprite + 2, 0);
    Call(BandFxOrbitStep_routine, {kRecord});
    EXPECT_EQ(Peek16(sprite + 16), 0xFFEu + 128);
    EXPECT_EQ(Peek16(sprite + 18), 0xFFEu + 128);
}

TEST_F(BandItemsTest, ObjectsTickOnlyOnceTheSpawnersRun) {
    Plant32(0x0206BA58, kAnchor);
    Plant32(kAnchor + 8, 0);
    EXPECT_EQ(CallChanging(BandFxObjectsTick_routine, {}, {}), 0u);
    Plant32(kAnchor + 8, kWork);
    Fill(kWork, 64, 0);
    Put8(kWork + 49, 0x5A), Put8(kBlock + 8033, 0x5A); // beside the two bytes: read wider, they would show
    // A block at a word whose low half is 0 is a block all the same.
    constexpr u32 kHighBlock = 0x021D0000;
    Put8(kHighBlock + 8033, 0x5A);
    struct Case {
        u32 items, active, pending, hold, ticks;
    } cases[] = {{0, 0, 0, 0, 0},      {kBlock, 0, 0, 0, 0},       {kBlock, 0x80, 0, 0, 7},
                 {kBlock, 1, 1, 0, 0}, {kBlock, 1, 0, 0x10000, 0}, {kHighBlock, 1, 0, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.items << " " << c.active << " " << c.pending << " "
                                        << c.hold);
        callLog.calls.clear();
        Plant32(kWork + 40, c.items), Put8(kWork + 48, c.pending);
        if (c.items != 0) Put8(c.items + 8032, c.active);
        Plant32(kWork + 44, c.hold);
        EXPECT_EQ(CallChanging(BandFxObjectsTick_routine, {}, {}), 1u);
        std::vector<fentest::Call> ticks = CallsTo(kTick);
        ASSERT_EQ(ticks.size(), c.ticks);
        for (u32 j = 0; j < c.ticks; j++) EXPECT_EQ(ticks[j].r0, c.items + 7160 + 124 * j);
        // Every object of the block in order, and nothing else called.
        std::vector<CallRow> calls;
        for (u32 j = 0; j < c.ticks; j++) calls.push_back({kTick, {c.items + 7160 + 124 * j}});
        ExpectCallList(calls);
    }
}

} // namespace
} // namespace band_items_test
