// The band effect's step over its real records (opened in the test) with the
// pool, graphics, object and overlay routines as doubles: the frame gate, the
// slide of the bands, the central sprite's scale phases, the first spawns, the
// mode-2 end, and the sprite placement routines.
#include <gtest/gtest.h>

#include <cmath>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace band_step_test {
namespace {

using namespace fentest;
using fen::s16;
using fen::u16;

constexpr u32 kAnchor = 0x021C0000, kHeap = 0x02200000, kPool = 0x021C8000, kSeed = 0x021C0100;
constexpr u32 kObjectRows = 0x021C0200, kBandRows = 0x021C0300, kContainer = 0x021C0400, kRowsBlock = 0x021C0500;
constexpr u32 kAllocTarget = 0x02380000, kFreeTarget = 0x02380100, kOverlayOpen = 0x022C2340,
              kOverlayFrame = 0x022C23EC, kOverlayItem = 0x022C2450;
constexpr u32 kPoolAlloc = 0x0201F36C, kPoolGet = 0x0201F324, kGfx = 0x0201E7D8, kActivate = 0x0201C0B0,
              kSequence = 0x0201C0E8, kSetup = 0x0201C2CC, kAttr = 0x0201D12C, kSin = 0x020018D0, kCos = 0x02001980;
constexpr u32 kSlide = 40;

s32 Sine(u32 angle) { return static_cast<s32>(std::lround(4096 * std::sin(2 * M_PI * (angle & 0xFFF) / 4096.0))); }

class BandStepTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x0206AB90u, 0x0206ABACu, 0x0206AD28u, 0x0206AD7Cu, 0x0206ADB4u, 0x0206B9BCu})
            Plant32(pool, kAnchor);
        Plant32(kAnchor + 0, 20), Plant32(kAnchor + 4, kSlide), Plant32(kAnchor + 8, 0), Plant32(kAnchor + 12, 0x30);
        Plant32(0x0206AB94, 8036);
        Plant32(0x02001184, kAllocTarget), Plant32(0x02001198, kFreeTarget);
        Plant32(0x02002270, kSeed), Put16(kSeed, 0x1234);
        Plant32(0x0206B9C0, kObjectRows), Plant32(0x0206B9C4, 0xFF), Plant32(0x0206B9C8, 0x5001);
        Plant32(0x0206B9CC, 0xF00), Plant32(0x0206B9D0, 0x555), Plant32(0x0206B9D4, 0x5002);
        Plant32(0x0206B9D8, kBandRows);
        for (u32 i = 0; i < 4; i++) Plant32(kBandRows + 4 * i, 10 + 40 * i);
        for (u32 j = 0; j < 7; j++)
            Plant32(kObjectRows + 12 * j, 0x70 + j), Plant32(kObjectRows + 12 * j + 4, j),
                Plant32(kObjectRows + 12 * j + 8, 100 + j);
        Plant32(kContainer, kRowsBlock), Plant32(kRowsBlock + 4, 5);
        next = kHeap;
        Fake(kAllocTarget, [this](u32* r) {
            const u32 at = next;
            next += (r[1] + 0xFF) & ~0xFFu;
            return at;
        });
        for (u32 a : {kFreeTarget, kOverlayOpen, kOverlayFrame, kOverlayItem, kActivate, kSequence, kSetup, kAttr})
            Spy(a);
        Fake(kPoolAlloc, [this](u32*) { return poolFull ? 0xFFFFFFFFu : nextSprite++; });
        Fake(kPoolGet, [](u32* r) { return kPool + 68 * r[0]; });
        Fake(kGfx, [this](u32* r) {
            Put16(r[0] + 26, 32);
            Put16(r[0] + 28, height);
        });
        Fake(kSin, [](u32* r) { return static_cast<u32>(Sine(r[0])); });
        Fake(kCos, [](u32* r) { return static_cast<u32>(Sine(r[0] + 1024)); });
    }
    u32 Work() { return Peek32(kAnchor + 8); }
    void Open(u32 mode) {
        Call(BandFxOpen_routine, {mode});
        Plant32(Work() + 4, kContainer); // the items' container
    }
    u32 Step() { return Call(BandFxStep_routine, {}).r0; }
    u32 List() { return Peek32(Work() + 36); }
    u32 A(u32 i) { return Peek32(List()) + 88 * i; }
    u32 B(u32 i) { return Peek32(List() + 4) + 88 * i; }
    s32 X(u32 e) { return static_cast<s32>(Peek32(e + 8)); }
    s16 SpriteX(u32 e) { return static_cast<s16>(Peek16(kPool + 68 * Peek16(e))); }
    u32 next = kHeap, nextSprite = 0, height = 40;
    bool poolFull = false;
};

TEST_F(BandStepTest, GateCountsFramesAndTheDelay) {
    EXPECT_EQ(Step(), 0u);
    Open(2);
    Call(BandFxMarkLoadPending_routine, {});
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(Peek32(Work() + 60), 0u); // graphics pending: not even counted
    Put8(Work() + 48, 0);
    Call(BandFxSetDelay_routine, {45});
    for (int i = 0; i < 45; i++) Step();
    EXPECT_EQ(Peek32(List() + 12), 0u);
    EXPECT_EQ(Peek32(Work() + 60), 45u);
    EXPECT_EQ(callLog.Count(kOverlayFrame), 46u);
    Step();
    EXPECT_EQ(Peek32(List() + 12), 1u); // the 46th step ran the set-up
    Plant32(Work() + 44, 1);            // held: frames only
    Step();
    EXPECT_EQ(Peek32(Work() + 60), 47u);
    EXPECT_EQ(X(A(0)), -0x14000);
}

TEST_F(BandStepTest, ModeOneBandsSlideAndTheCentralSpriteScales) {
    Open(1);
    Step(); // set-up
    EXPECT_EQ(X(A(0)), -0x14000);
    EXPECT_EQ(X(A(1)), 0x14000);
    EXPECT_EQ(X(B(0)), -0x4000);
    EXPECT_EQ(static_cast<s32>(Peek32(A(0) + 24)), 0x800); // 8 pixels per frame
    EXPECT_EQ(Peek32(A(4) + 12), 4u * 0x2600);             // stride (192 / 5) << 8
    Step(); // the first sliding frame: the bands from both sides one step on, none arrived
    EXPECT_EQ(X(A(0)), -0x14000 + 0x800);
    EXPECT_EQ(X(A(1)), 0x14000 - 0x800);
    EXPECT_EQ(Peek32(A(0) + 4), 0u);
    EXPECT_EQ(Peek32(A(1) + 4), 0u);
    for (int frame = 2; frame <= 40; frame++) Step();
    EXPECT_EQ(X(A(0)), 0);
    EXPECT_EQ(X(A(1)), 0);
    Step(); // the 41st sliding frame moves once more, then pins the bands
    EXPECT_EQ(X(A(0)), 0);
    EXPECT_EQ(Peek32(A(0) + 24), 0u);
    EXPECT_EQ(SpriteX(A(0)), 0);
    EXPECT_EQ(Peek32(List() + 12), 1u);
    Step(), Step(); // B[0] passes 0x11000 in the 43rd sliding frame
    EXPECT_EQ(Peek32(List() + 12), 2u);
    const u32 items = Peek32(Work() + 40), central = Peek16(items + 7044);
    EXPECT_EQ(Peek16(kPool + 68 * central + 0), 128u);
    EXPECT_EQ(Peek16(kPool + 68 * central + 2), 96u);
    EXPECT_EQ(Peek16(kPool + 68 * central + 42), 128u);
    // Scale: +102 for 40 frames, -76 for 41, then +76, +108, +140 ...
    std::vector<s32> deltas;
    u32 last = 0;
    for (int frame = 0; frame < 84; frame++) {
        Step();
        const u32 s = Peek16(kPool + 68 * central + 16);
        deltas.push_back(static_cast<s16>(s - last));
        last = s;
        EXPECT_EQ(Peek16(kPool + 68 * central + 18), s);
    }
    for (int k = 0; k < 40; k++) EXPECT_EQ(deltas[k], 102) << k;
    for (int k = 40; k < 81; k++) EXPECT_EQ(deltas[k], -76) << k;
    EXPECT_EQ(deltas[81], 76);
    EXPECT_EQ(deltas[82], 108);
    EXPECT_EQ(deltas[83], 140);
    for (int frame = 0; frame < 60; frame++) Step();
    EXPECT_EQ(Peek16(kPool + 68 * central + 16), 0x4000u);
}

TEST_F(BandStepTest, SpawnersAndObjectsStartInStateTwo) {
    Open(1);
    for (int frame = 0; frame < 44; frame++) Step();
    ASSERT_EQ(Peek32(List() + 12), 2u);
    Fill(kPool + 68 * nextSprite, 68 * (80 - nextSprite), 0xEE); // the sprites still to come
    callLog.calls.clear();
    Step(); // first state-2 frame: objects start, spawner 2 fires (counter 999)
    const u32 items = Peek32(Work() + 40);
    EXPECT_EQ(callLog.Count(kActivate), 7u);
    std::vector<fentest::Call> setups = CallsTo(kSetup);
    ASSERT_EQ(setups.size(), 7u);
    for (u32 j = 0; j < 7; j++) {
        EXPECT_EQ(setups[j].r0, items + 7160 + 124 * j);
        EXPECT_EQ(setups[j].r1, 0x70 + j);
        EXPECT_EQ(Peek16(items + 7160 + 124 * j + 30), 100 + j);
    }
    EXPECT_EQ(Peek8(items + 8032), 1u);
    std::vector<fentest::Call> spawned = CallsTo(kOverlayItem);
    ASSERT_EQ(spawned.size(), 3u);
    for (u32 k = 0; k < 3; k++) {
        const u32 e = spawned[k].r1;
        EXPECT_EQ(spawned[k].r0, 0x5002u);
        EXPECT_EQ(Peek32(e + 64), 2 * k);
        EXPECT_EQ(Peek32(e + 84), items);
        EXPECT_EQ((Peek32(e + 32) - 0x555 * k) & 0xFFFF, Peek32(spawned[0].r1 + 32));
        EXPECT_EQ(Peek32(e + 8), 0x8000u);
        EXPECT_EQ(Peek16(kPool + 68 * Peek16(e) + 16), 0u) << "spawned at scale 0";
        EXPECT_EQ(Peek16(kPool + 68 * Peek16(e) + 18), 0u);
    }
    EXPECT_EQ(Peek32(items + 7140), 0u);
    // Spawner 1 fires once its counter, started at 1, passes 16.
    for (int frame = 0; frame < 15; frame++) Step();
    EXPECT_TRUE(std::none_of(callLog.calls.begin(), callLog.calls.end(),
                             [](const fentest::Call& c) { return c.address == kOverlayItem && c.r0 == 0x5001; }));
    Step();
    std::vector<fentest::Call> orbit;
    for (const fentest::Call& c : CallsTo(kOverlayItem))
        if (c.r0 == 0x5001) orbit.push_back(c);
    ASSERT_GE(orbit.size(), 3u);
    ASSERT_LE(orbit.size(), 4u);
    for (const fentest::Call& c : orbit) {
        EXPECT_EQ(c.r2, 0x800u);
        EXPECT_EQ(Peek32(c.r1 + 48), 0x8000u);
        EXPECT_GE(Peek32(c.r1 + 56), 20u);
        EXPECT_LE(Peek32(c.r1 + 56), 35u);
        EXPECT_EQ(Peek16(kPool + 68 * Peek16(c.r1) + 16), 0x800u);
    }
}

TEST_F(BandStepTest, ModeTwoBandsStopAtZeroAndTheEffectEnds) {
    Open(2);
    Step();
    EXPECT_EQ(X(A(0)), -0x14000);
    EXPECT_EQ(X(A(1)), -0x14000 + 0x2000);
    EXPECT_EQ(X(A(2)), 0x14000);
    EXPECT_EQ(X(A(3)), 0x14000 - 0x2000);
    EXPECT_EQ(Peek32(A(1) + 12), (50u << 8) + 0x800);
    EXPECT_EQ(Peek32(B(1) + 12), (50u << 8) + 0x800 + 20 * 256);
    EXPECT_EQ(X(B(0)), -0x4000);
    // The first sliding frame: the bands from both sides on their way, none arrived.
    Step();
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(A(i) + 4), 0u) << i;
    EXPECT_GT(X(A(0)), -0x14000);
    EXPECT_LT(X(A(0)), 0);
    EXPECT_LT(X(A(2)), 0x14000);
    EXPECT_GT(X(A(2)), 0);
    int frames = 1;
    while (Call(BandFxIsRunning_routine, {}).r0 == 1 && frames < 100) Step(), frames++;
    EXPECT_EQ(frames, 43);
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(X(A(i)), 0) << i;
        EXPECT_EQ(Peek32(A(i) + 4), 1u);
    }
}

TEST_F(BandStepTest, PlacementAndSpawnSlots) {
    Open(1);
    const u32 g = Work() + 4, items = Peek32(Work() + 40);
    Plant32(g + 16, 0xC1), Plant32(g + 20, 0x8000), Plant32(g + 0, 0xC2), Plant32(g + 4, 0x9000);
    struct Case {
        const fen::Routine& routine;
        u32 colour, container, offset, kind, colourWord;
    } cases[] = {
        {BandFxEntryPlaceA_routine, 1, 0xC1, 0x8000, 0, 16},
        {BandFxEntryPlaceB_routine, 0xFFF, 0xC2, 0x9000, 1, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        callLog.calls.clear();
        const u32 e = A(0);
        Call(c.routine, {e, g, 0xFFFFFF01, 0x6080}, {0x11, 0x22, 0x33, 0x10004, c.colour});
        const u32 p = kPool + 68 * Peek16(e);
        EXPECT_EQ(static_cast<s16>(Peek16(p)), 0); // -255 / 256 rounds toward zero
        EXPECT_EQ(Peek16(p + 2), 0x60u);
        EXPECT_EQ(Peek16(p + 42), 0x33u);
        EXPECT_EQ(Peek32(e + 24), 0x11u);
        fentest::Call gfx = CallsTo(kGfx).at(0);
        EXPECT_EQ(std::vector<u32>({gfx.r1, gfx.r2, gfx.r3, gfx.stack[0], gfx.stack[1]}),
                  std::vector<u32>({c.container, 4, c.offset, c.kind, c.colourWord}));
    }
    EXPECT_EQ(Peek16(kPool + 68 * Peek16(A(0)) + 8), 16u); // PlaceB centres: half of 32
    // Spawns take the first free slot; a full pool gives 0 and leaves the slot free.
    Put16(items, 7);
    EXPECT_EQ(Call(BandFxItemSpawn_routine, {items, g, 0x8000, 0x6000}, {20, 2, 0}).r0, items + 88);
    EXPECT_EQ(Peek32(items + 88 + 84), items);
    poolFull = true;
    EXPECT_EQ(Call(BandFxItemSpawn_routine, {items, g, 0x8000, 0x6000}, {20, 2, 0}).r0, 0u);
    EXPECT_EQ(Peek16(items + 176), 0xFFFFu);
    EXPECT_EQ(Call(BandFxEntryPlaceB_routine, {A(1), g, 0, 0}, {0, 0, 0, 0, 0}).r0, 0u);
}

} // namespace
} // namespace band_step_test
