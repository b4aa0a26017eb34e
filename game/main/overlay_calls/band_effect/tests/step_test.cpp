// The band effect's step over its real records (opened in the test) with the
// pool, graphics, object and overlay routines as doubles: the frame gate, the
// slide of the bands, the central sprite's scale phases, the first spawns, the
// mode-2 end, and the sprite placement routines.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace band_step_test {
namespace {

using namespace fentest;
using fen::s16;
using fen::u16;

constexpr u32 kAnchor = 0x021C0000, kHeap = 0x02200000, kPool = 0x021C8000 - 68 * 0x100, kSeed = 0x021C0100;
constexpr u32 kObjectRows = 0x021C0200, kBandRows = 0x021C0300, kContainer = 0x021C0400, kRowsBlock = 0x021C0500;
constexpr u32 kAllocTarget = 0x02380000, kFreeTarget = 0x02380100, kOverlayOpen = 0x022C2340,
              kOverlayFrame = 0x022C23EC, kOverlayItem = 0x022C2450;
constexpr u32 kPoolAlloc = 0x0201F36C, kPoolGet = 0x0201F324, kGfx = 0x0201E7D8, kActivate = 0x0201C0B0,
              kSequence = 0x0201C0E8, kSetup = 0x0201C2CC, kAttr = 0x0201D12C, kSin = 0x020018D0, kCos = 0x02001980;
constexpr u32 kSlide = 40;

// A 24.8 product, its magnitude truncated.
s32 Fixed8(s32 a, s32 b) {
    const fen::s64 m = (static_cast<fen::s64>(std::abs(a)) * std::abs(b)) >> 8;
    return static_cast<s32>((a < 0) != (b < 0) ? -m : m);
}
s32 Sine(u32 angle) { return static_cast<s32>(std::lround(4096 * std::sin(2 * M_PI * (angle & 0xFFF) / 4096.0))); }

class BandStepTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x0206AB90u, 0x0206ABACu, 0x0206AD28u, 0x0206AD7Cu, 0x0206ADB4u, 0x0206B9BCu})
            Plant32(pool, kAnchor);
        // The orbit items' spin and radial bases are words past a halfword.
        Plant32(kAnchor + 0, 0x00012340), Plant32(kAnchor + 4, kSlide), Plant32(kAnchor + 8, 0),
            Plant32(kAnchor + 12, 0x00023000);
        Plant32(0x0206AB94, 8036);
        Plant32(0x02001184, kAllocTarget), Plant32(0x02001198, kFreeTarget);
        Plant32(0x02002270, kSeed), Put16(kSeed, 0x1234);
        Plant32(0x0206B9C0, kObjectRows), Plant32(0x0206B9C4, 0xFF), Plant32(0x0206B9C8, 0x5001);
        Plant32(0x0206B9CC, 0xF00), Plant32(0x0206B9D0, 0x555), Plant32(0x0206B9D4, 0x5002);
        Plant32(0x0206B9D8, kBandRows);
        for (u32 i = 0; i < 4; i++) Plant32(kBandRows + 4 * i, 10 + 40 * i);
        // Whole words: the resource id past a halfword, the two halfwords' words past them.
        for (u32 j = 0; j < 7; j++)
            Plant32(kObjectRows + 12 * j, 0x00170070 + j), Plant32(kObjectRows + 12 * j + 4, 0x00051200 + j),
                Plant32(kObjectRows + 12 * j + 8, 0x00AB8064 + j);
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
            Put16(r[0] + 28, heights.empty() ? height : heights.front());
            if (!heights.empty()) heights.pop_front();
        });
        // The entries' clear runs for real: its stores are the clear's, and its calls are compared whole.
        Through(MemZero8_routine.address, &MemZero8);
        Fake(kSin, [](u32* r) { return static_cast<u32>(Sine(r[0])); });
        Fake(kCos, [](u32* r) { return static_cast<u32>(Sine(r[0] + 1024)); });
    }
    u32 Work() { return Peek32(kAnchor + 8); }
    void Open(u32 mode) {
        Call(BandFxOpen_routine, {mode});
        Plant32(Work() + 4, kContainer); // the items' container
    }
    // Every frame's stores are checked against the widths of the fields they land on; a frame the test
    // watches itself is checked where it asserts its changes.
    u32 Step() { return CallSeeingWidths(BandFxStep_routine); }
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // The width of the field that starts at `a` in the work block, the list, an entry, the item block or a
    // sprite; 0 for no field start.
    u32 FieldWidth(u32 a) {
        auto in = [a](u32 base, std::initializer_list<std::pair<u32, u32>> fields) -> u32 {
            for (auto [offset, width] : fields)
                if (a == base + offset) return width;
            return 0;
        };
        const u32 work = Work();
        if (work == 0 || work == PoisonWord(kAnchor + 8)) return 0;
        if (u32 w = in(work, {{0, 4}, {44, 4}, {48, 1}, {49, 1}, {56, 4}, {60, 4}})) return w;
        if (u32 w = in(List(), {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {724, 4}})) return w;
        const u32 items = Peek32(work + 40);
        auto entry = [&](u32 e) {
            return in(e, {{0, 2},
                          {4, 4},
                          {8, 4},
                          {12, 4},
                          {24, 4},
                          {28, 4},
                          {32, 4},
                          {36, 4},
                          {48, 4},
                          {52, 4},
                          {56, 4},
                          {60, 4},
                          {64, 4},
                          {84, 4}});
        };
        const u32 count = Peek32(List() + 724);
        for (u32 base : {Peek32(List()), Peek32(List() + 4)})
            if (a >= base && a < base + 88 * count) return entry(base + (a - base) / 88 * 88);
        if (a >= items && a < items + 80 * 88) return entry(items + (a - items) / 88 * 88);
        if (u32 w = in(items, {{7044, 2},
                               {7048, 4},
                               {7052, 4},
                               {7056, 4},
                               {7116, 2},
                               {7120, 4},
                               {7124, 4},
                               {7132, 4},
                               {7136, 4},
                               {7140, 4},
                               {7144, 4},
                               {7148, 4},
                               {7152, 4},
                               {7156, 4},
                               {8032, 1}}))
            return w;
        if (a >= items + 7160 && a < items + 7160 + 7 * 124)
            return in(items + 7160 + (a - items - 7160) / 124 * 124, {{28, 2}, {30, 2}});
        if (a >= kPool && a < kPool + 68 * 0x400)
            return in(kPool + (a - kPool) / 68 * 68,
                      {{0, 2}, {2, 2}, {8, 2}, {10, 2}, {16, 2}, {18, 2}, {26, 2}, {28, 2}, {42, 2}, {60, 1}});
        return 0;
    }
    u32 List() { return Peek32(Work() + 36); }
    u32 A(u32 i) { return Peek32(List()) + 88 * i; }
    u32 B(u32 i) { return Peek32(List() + 4) + 88 * i; }
    s32 X(u32 e) { return static_cast<s32>(Peek32(e + 8)); }
    s16 SpriteX(u32 e) { return static_cast<s16>(Peek16(kPool + 68 * Peek16(e))); }
    // A mode-1 sliding frame's whole effect, worked out from the bands before it: every band and
    // end moved by its step, their sprites placed, the timer counted down (or, once run out, the
    // bands pinned at 0 and stopped), the frame counted.
    std::vector<ChangedBytes> Slide(bool pinned) {
        std::vector<ChangedBytes> rows = {At32(Work() + 60, Peek32(Work() + 60) + 1)};
        if (!pinned) rows.push_back(At32(List() + 8, Peek32(List() + 8) - 1));
        for (u32 i = 0; i < Peek32(List() + 724); i++)
            for (u32 e : {A(i), B(i)}) {
                const bool pin = pinned && e == A(i);
                const s32 x = pin ? 0 : static_cast<s32>(Peek32(e + 8) + Peek32(e + 24));
                const s32 y = static_cast<s32>(Peek32(e + 12) + Peek32(e + 28));
                rows = rows +
                       std::vector<ChangedBytes>{At32(e + 8, static_cast<u32>(x)), At32(e + 12, static_cast<u32>(y))};
                if (pin) rows = rows + std::vector<ChangedBytes>{At32(e + 24, 0), At32(e + 28, 0)};
                if (Peek16(e) != 0xFFFF)
                    rows =
                        rows + std::vector<ChangedBytes>{At16(kPool + 68 * Peek16(e), static_cast<u32>(x / 256)),
                                                         At16(kPool + 68 * Peek16(e) + 2, static_cast<u32>(y / 256))};
            }
        return rows;
    }
    // A mode-2 sliding frame's whole effect: each band not yet arrived moves by its steps and, once its x
    // reaches 0 from its side, stops there arrived; each end moves; their sprites placed; the frame counted.
    std::vector<ChangedBytes> SlideTwo() {
        std::vector<ChangedBytes> rows = {At32(Work() + 60, Peek32(Work() + 60) + 1)};
        auto move = [&](u32 e, bool band) {
            s32 x = static_cast<s32>(Peek32(e + 8) + Peek32(e + 24));
            const s32 y = static_cast<s32>(Peek32(e + 12) + Peek32(e + 28)), dx = static_cast<s32>(Peek32(e + 24));
            if (band && ((dx > 0 && x >= 0) || (dx < 0 && x <= 0))) x = 0, rows.push_back(At32(e + 4, 1));
            rows =
                rows + std::vector<ChangedBytes>{At32(e + 8, static_cast<u32>(x)), At32(e + 12, static_cast<u32>(y)),
                                                 At16(kPool + 68 * Peek16(e), static_cast<u32>(x / 256)),
                                                 At16(kPool + 68 * Peek16(e) + 2, static_cast<u32>(y / 256))};
        };
        for (u32 i = 0; i < Peek32(List() + 724); i++) {
            if (Peek32(A(i) + 4) == 0) move(A(i), true);
            move(B(i), false);
        }
        return rows;
    }
    // Sprite indices past a byte: the entries keep them as signed halfwords.
    u32 next = kHeap, nextSprite = 0x100, height = 40;
    std::deque<u32> heights; // the heights of the next sprites placed, before `height`
    bool poolFull = false;
};

TEST_F(BandStepTest, GateCountsFramesAndTheDelay) {
    EXPECT_EQ(CallChanging(BandFxStep_routine, {}, {}), 0u);
    Open(2);
    Call(BandFxMarkLoadPending_routine, {});
    EXPECT_EQ(CallChanging(BandFxStep_routine, {}, {}), 1u); // graphics pending: not even counted
    ExpectCallsTo(kOverlayFrame, {{Work()}});
    Put8(Work() + 48, 0);
    Put8(Work() + 49, 1); // the end flag beside the pending byte is a byte of its own
    Call(BandFxSetDelay_routine, {45});
    // A delayed frame only counts the delay down and the frame up.
    EXPECT_EQ(CallChanging(BandFxStep_routine, {}, {At32(Work() + 56, 44), At32(Work() + 60, 1)}), 1u);
    for (int i = 1; i < 45; i++) Step();
    EXPECT_EQ(Peek32(List() + 12), 0u);
    EXPECT_EQ(Peek32(Work() + 60), 45u);
    EXPECT_EQ(callLog.Count(kOverlayFrame), 46u);
    Step();
    EXPECT_EQ(Peek32(List() + 12), 1u); // the 46th step ran the set-up
    Plant32(Work() + 44, 0x10000);      // held by any bit of the word: frames only
    Step();
    EXPECT_EQ(Peek32(Work() + 60), 47u);
    EXPECT_EQ(X(A(0)), -0x14000);
    // The delay is a whole signed word: past a halfword it still counts down,
    // and a negative one lets the bands move.
    Plant32(Work() + 44, 0);
    Call(BandFxSetDelay_routine, {0x10001});
    EXPECT_EQ(CallChanging(BandFxStep_routine, {}, {At32(Work() + 56, 0x10000), At32(Work() + 60, 48)}), 1u);
    EXPECT_EQ(CallChanging(BandFxStep_routine, {}, {At32(Work() + 56, 0xFFFF), At32(Work() + 60, 49)}), 1u);
    Call(BandFxSetDelay_routine, {0xFFFFFFFF});
    Step();
    EXPECT_EQ(Peek32(Work() + 56), 0xFFFFFFFFu);
    EXPECT_EQ(X(A(0)), -0x14000 + 0x800);
}

TEST_F(BandStepTest, ModeOneBandsSlideAndTheCentralSpriteScales) {
    Open(1);
    // The set-up's calls whole: each band then its end placed, the end's sprite fetched to centre it; the
    // containers and offsets words of their own.
    const u32 g = Work() + 4;
    Plant32(g + 16, 0x021C0700), Plant32(g + 20, 0x6100), Plant32(g + 4, 0x9200);
    callLog.calls.clear();
    height = 0x240; // the ends' halves past a byte: the set-up then clears the half height whole
    Step();         // set-up
    height = 40;
    {
        std::vector<CallRow> want = {{kOverlayFrame, {Work()}}};
        for (u32 i = 0; i < 5; i++) {
            const u32 a = 0x100 + 2 * i, b = a + 1;
            // (sprite, container, row, offset, upload kind, colour value)
            want.insert(want.end(), {{MemZero8_routine.address, {A(i), 88}},
                                     {kPoolAlloc, {}},
                                     {kPoolGet, {a}},
                                     {kGfx, {kPool + 68 * a, 0x021C0700, i, 0x6100, 0, 0}},
                                     {MemZero8_routine.address, {B(i), 88}},
                                     {kPoolAlloc, {}},
                                     {kPoolGet, {b}},
                                     {kGfx, {kPool + 68 * b, kContainer, 3, 0x9200, 1, 0}},
                                     {kPoolGet, {b}}});
        }
        ExpectCallList(want);
        for (u32 i = 0; i < 5; i++) {
            const u32 p = kPool + 68 * (0x101 + 2 * i);
            EXPECT_EQ(Peek16(p + 8), 16u) << i;
            EXPECT_EQ(Peek16(p + 10), 0u) << i;
            EXPECT_EQ(Peek32(p + 12), PoisonWord(p + 12)) << i;
        }
    }
    EXPECT_EQ(X(A(0)), -0x14000);
    EXPECT_EQ(X(A(1)), 0x14000);
    EXPECT_EQ(X(B(0)), -0x4000);
    EXPECT_EQ(static_cast<s32>(Peek32(A(0) + 24)), 0x800); // 8 pixels per frame
    EXPECT_EQ(Peek32(A(4) + 12), 4u * 0x2600);             // stride (192 / 5) << 8
    // The first sliding frame: the bands from both sides one step on, none arrived. Their rows and y steps
    // are whole words past a halfword (the set-up gives them 0): each moves by its own.
    for (u32 i = 0; i < Peek32(List() + 724); i++)
        for (u32 e : {A(i), B(i)}) Plant32(e + 12, 0x0001FFC0 + 0x100 * i), Plant32(e + 28, 0x00010100 + 0x40 * i);
    Plant32(List() + 8, 0x10000); // a timer past a halfword is counted down whole
    {
        const std::vector<ChangedBytes> rows = Slide(false);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
    }
    Plant32(List() + 8, 39);
    EXPECT_EQ(X(A(0)), -0x14000 + 0x800);
    EXPECT_EQ(X(A(1)), 0x14000 - 0x800);
    EXPECT_EQ(Peek32(A(0) + 4), 0u);
    EXPECT_EQ(Peek32(A(1) + 4), 0u);
    for (int frame = 2; frame <= 40; frame++) Step();
    EXPECT_EQ(X(A(0)), 0);
    EXPECT_EQ(X(A(1)), 0);
    // The 41st sliding frame moves once more, then pins the bands, their y steps stopped too.
    for (u32 i = 0; i < Peek32(List() + 724); i++)
        for (u32 e : {A(i), B(i)}) Plant32(e + 12, 0x0001FFC0 + 0x100 * i), Plant32(e + 28, 0xFFFEFF00 - 0x40 * i);
    {
        const std::vector<ChangedBytes> rows = Slide(true);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
    }
    EXPECT_EQ(X(A(0)), 0);
    EXPECT_EQ(Peek32(A(0) + 24), 0u);
    EXPECT_EQ(SpriteX(A(0)), 0);
    EXPECT_EQ(Peek32(List() + 12), 1u);
    // The central sprite's table holder and texture, neither a neighbour's value.
    constexpr u32 kCentralHolder = 0x021C0640, kCentralTexture = 0x9C3A5071;
    Plant32(Work() + 4 + 8, kCentralHolder), Plant32(Work() + 4 + 12, kCentralTexture);
    callLog.calls.clear();
    // The words the change to state 2 sets hold other values first, each byte its own: the centre, the
    // scale step (and the halfword beside it, which stays) and the phase length are stored at their widths.
    const u32 items = Peek32(Work() + 40);
    PlantDistinct(items + 7052, 8, 3), PlantDistinct(items + 7116, 4, 4), PlantDistinct(items + 7124, 4, 5);
    const u16 besideStep = Peek16(items + 7118);
    nextSprite = 0x1FF; // the central sprite's index ends in 0xFF: -1 only as a whole halfword
    Step(), Step();     // B[0] passes 0x11000 in the 43rd sliding frame
    EXPECT_EQ(Peek32(List() + 12), 2u);
    EXPECT_EQ(Peek32(items + 7052), 0x8000u);
    EXPECT_EQ(Peek32(items + 7056), 0x6000u);
    EXPECT_EQ(Peek16(items + 7116), 4096u / 40);
    EXPECT_EQ(Peek16(items + 7118), besideStep);
    EXPECT_EQ(Peek32(items + 7124), 40u);
    const u32 central = Peek16(items + 7044);
    ASSERT_EQ(central, 0x1FFu);
    EXPECT_EQ(Peek32(kPool + 68 * central + 16), 0u) << "its scale starts at 0 in both halfwords";
    std::vector<fentest::Call> centralGfx;
    for (const fentest::Call& c : CallsTo(kGfx))
        if (c.r0 == kPool + 68 * central) centralGfx.push_back(c);
    ASSERT_EQ(centralGfx.size(), 1u);
    // (block, holder, row 0, texture, bank 2, number 0)
    for (u32 i = 0; i < 6; i++)
        EXPECT_EQ(centralGfx[0].Arg(i), (ArgList{kPool + 68 * central, kCentralHolder, 0, kCentralTexture, 2, 0}[i]))
            << "argument " << i;
    EXPECT_EQ(Peek16(kPool + 68 * central + 0), 128u);
    EXPECT_EQ(Peek16(kPool + 68 * central + 2), 96u);
    EXPECT_EQ(Peek16(kPool + 68 * central + 42), 128u);
    // Scale: +102 for 40 frames, -76 for 41, then +76, +108, +140 ...
    std::vector<s32> deltas;
    u32 last = 0;
    for (int frame = 0; frame < 84; frame++) {
        // Before the change to phase 2 (its first frame is the 82nd), the spawners' base and second period
        // hold other values: the change sets them whole.
        // So do both spawners' counters (the change sets each to its period) and the phase's frame count,
        // which it clears.
        if (frame == 81) Plant32(items + 7148, 0x00010010); // spawner 1's period past a halfword
        const u32 period1 = Peek32(items + 7148);
        if (frame == 81) {
            PlantDistinct(items + 7144, 4, 6), PlantDistinct(items + 7152, 4, 7);
            Plant32(items + 7136, 0x5B5B0007), Plant32(items + 7140, 0x8A8A0005), Plant32(items + 7120, 0x00010028);
        }
        callLog.calls.clear();
        const u32 firstItem = nextSprite;
        Step();
        if (frame < 81) {
            // The central sprite fetched by its index, then each item spawned this frame twice by its own.
            std::vector<ArgList> gets = {{0x1FF}};
            for (u32 i = firstItem; i < nextSprite; i++) gets.insert(gets.end(), {{i}, {i}});
            ExpectCallsTo(kPoolGet, gets); // (index)
        }
        if (frame == 81) {
            EXPECT_EQ(Peek32(items + 7144), 8u);
            EXPECT_EQ(Peek32(items + 7152), 1u);
            EXPECT_EQ(Peek32(items + 7136), period1 + 1) << "counted on from the period, not fired";
            EXPECT_EQ(Peek32(items + 7140), 0u) << "counted past its period of 1: fired";
            EXPECT_EQ(Peek32(items + 7120), 0u);
        }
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
    EXPECT_EQ(Peek16(items + 7118), besideStep) << "every scale step stored as a halfword";
    for (int frame = 0; frame < 60; frame++) Step();
    EXPECT_EQ(Peek16(kPool + 68 * central + 16), 0x4000u);
    // The step is a signed halfword: a negative one in phase 2 shrinks the sprite, clear of the cap.
    Put16(kPool + 68 * central + 16, 0x3000), Put16(items + 7116, 0xFFF0);
    Step();
    EXPECT_EQ(Peek16(kPool + 68 * central + 16), 0x2FF0u);
    EXPECT_EQ(Peek16(kPool + 68 * central + 18), 0x2FF0u);
    EXPECT_EQ(Peek16(items + 7116), 0x10u);
    // The scale is unsigned: one past 0x7FFF grows past the cap and is held at it, not wrapped below.
    Put16(kPool + 68 * central + 16, 0xFFF0), Put16(items + 7116, 0x40);
    Step();
    EXPECT_EQ(Peek16(kPool + 68 * central + 16), 0x4000u);
    EXPECT_EQ(Peek16(kPool + 68 * central + 18), 0x4000u);
    // A phase word past a halfword is none of the phases, whatever its low half: its frames are not
    // counted, the step is kept and grows the sprite, clear of the cap.
    for (u32 phase : {0x00010001u, 0x00010002u}) {
        SCOPED_TRACE(phase);
        Plant32(items + 7048, phase), Plant32(items + 7120, 5), Put16(items + 7116, 0x40);
        Put16(kPool + 68 * central + 16, 0x1000);
        Step();
        EXPECT_EQ(Peek16(kPool + 68 * central + 16), 0x1040u);
        EXPECT_EQ(Peek16(kPool + 68 * central + 18), 0x1040u);
        EXPECT_EQ(Peek16(items + 7116), 0x40u);
        EXPECT_EQ(Peek32(items + 7120), 5u);
        EXPECT_EQ(Peek32(items + 7048), phase);
    }
}

TEST_F(BandStepTest, ARefusedCentralSpriteIsNeverFetched) {
    Open(1);
    for (int frame = 0; frame < 43; frame++) Step();
    ASSERT_EQ(Peek32(List() + 12), 1u);
    poolFull = true; // the central sprite's allocation at the change to state 2 is refused
    callLog.calls.clear();
    Step();
    ASSERT_EQ(Peek32(List() + 12), 2u);
    const u32 items = Peek32(Work() + 40);
    EXPECT_EQ(Peek16(items + 7044), 0xFFFFu);
    // The change's frame fetches the bands' sprites only; the state-2 frames none.
    for (const fentest::Call& c : CallsTo(kPoolGet)) EXPECT_LT(c.r0, nextSprite) << "no sprite for the index -1";
    callLog.calls.clear();
    for (int frame = 0; frame < 3; frame++) Step();
    EXPECT_TRUE(CallsTo(kPoolGet).empty()) << "no sprite is fetched for the index -1";
    // A pool full from the set-up on: every band and end holds -1, and no end's sprite is fetched.
    poolFull = false;
    Open(1);
    poolFull = true;
    callLog.calls.clear();
    Step();
    ASSERT_EQ(Peek32(List() + 12), 1u);
    EXPECT_EQ(Peek16(B(0)), 0xFFFFu);
    EXPECT_TRUE(CallsTo(kPoolGet).empty()) << "no sprite is fetched for the index -1";
}

TEST_F(BandStepTest, SpawnersAndObjectsStartInStateTwo) {
    Open(1);
    for (int frame = 0; frame < 44; frame++) Step();
    ASSERT_EQ(Peek32(List() + 12), 2u);
    Fill(kPool + 68 * nextSprite, 68 * (0x100 + 80 - nextSprite), 0xEE); // the sprites still to come
    callLog.calls.clear();
    Put16(Work() + 4 + 24, 0x8123); // the graphics' sequence index, a signed halfword
    Through(Fixed8Mul_routine.address, &Fixed8Mul);
    // The spawners' words and the frame count are whole words: old upper halves that the start must clear.
    for (u32 i = 0; i < 6; i++) Plant32(Peek32(Work() + 40) + 7132 + 4 * i, 0xA5A50000 + 0x1111 * i);
    Plant32(Work() + 60, 0x0001FFFF);
    Put8(Peek32(Work() + 40) + 8033, 0x5C); // the byte past the objects' flag
    Step();                                 // first state-2 frame: objects start, spawner 2 fires (counter 999)
    const u32 items = Peek32(Work() + 40);
    // (started, count 1 after its first frame, count 2 reset by its firing, base 1, period 1, period 2)
    const u32 spawnWords[] = {0, 2, 0, 16, 16, 8};
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(Peek32(items + 7132 + 4 * i), spawnWords[i]) << "spawn word " << i;
    EXPECT_EQ(Peek32(Work() + 60), 0x00020000u);
    // Each object activated, on the graphics' sequence, set up from its row (resource id, 0, base 704;
    // palette 0, no random mask, looping, target 0), its attribute bits in mode 0.
    std::vector<std::vector<u32>> activated, sequenced, setups, attrs;
    for (u32 j = 0; j < 7; j++) {
        const u32 obj = items + 7160 + 124 * j;
        activated.push_back({obj});
        sequenced.push_back({obj, 0xFFFF8123});
        setups.push_back({obj, 0x00170070 + j, 0, 704, 0, 0, 1, 0});
        attrs.push_back({obj, 0});
        EXPECT_EQ(Peek16(obj + 28), 0x1200 + j);
        EXPECT_EQ(Peek16(obj + 30), 0x8064 + j);
        EXPECT_EQ(Peek16(obj + 32), 0u) << "halfwords, the word beyond untouched";
    }
    ExpectCallsTo(kActivate, activated);
    ExpectCallsTo(kSequence, sequenced);
    ExpectCallsTo(kSetup, setups);
    ExpectCallsTo(kAttr, attrs);
    EXPECT_EQ(Peek8(items + 8032), 1u);
    EXPECT_EQ(Peek8(items + 8033), 0x5Cu) << "the flag is a byte";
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
    // Each item drifts at its speed along its own angle: dx from its cosine, dy from its sine negated.
    std::vector<std::vector<u32>> sines, products;
    const std::vector<fentest::Call> muls = CallsTo(Fixed8Mul_routine.address);
    ASSERT_EQ(muls.size(), 6u);
    for (u32 k = 0; k < 3; k++) {
        const u32 e = spawned[k].r1, angle = Peek32(e + 32), speed = muls[2 * k].r1;
        EXPECT_TRUE(speed == 768 || speed == 1024) << speed;
        sines.push_back({angle});
        products.push_back({static_cast<u32>(Sine(angle + 1024)), speed});
        products.push_back({static_cast<u32>(-Sine(angle)), speed});
        EXPECT_EQ(static_cast<s32>(Peek32(e + 24)), Fixed8(Sine(angle + 1024), static_cast<s32>(speed))) << k;
        EXPECT_EQ(static_cast<s32>(Peek32(e + 28)), Fixed8(-Sine(angle), static_cast<s32>(speed))) << k;
    }
    ExpectCallsTo(kSin, sines);
    ExpectCallsTo(kCos, sines); // (angle): the cosine of the same angle
    ExpectCallsTo(Fixed8Mul_routine.address, products);
    EXPECT_EQ(Peek32(items + 7140), 0u);
    // Each item on a cell row of the items' container: 1 up to its rows (5) less one, as seed 0x1234 draws them.
    const std::vector<fentest::Call> cells = CallsTo(kGfx);
    ASSERT_EQ(cells.size(), 3u);
    const u32 drawnRows[] = {3, 2, 1};
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ(cells[k].r1, kContainer);
        EXPECT_EQ(cells[k].r2, drawnRows[k]) << k;
    }
    // Spawner 1 fires once its counter, started at 1, passes 16. Its draws are planted from here on, one
    // queue a frame (0 once spent): the count's (3 + draw mod 2), then each item's six (an unused one, the
    // radial's, the spin's, the row's, the order's, the angle's), then the next period's (base + draw mod 8).
    Spy(Rand16Next_routine.address, fentest::Scripted({}));
    for (int frame = 0; frame < 15; frame++) Step();
    EXPECT_TRUE(std::none_of(callLog.calls.begin(), callLog.calls.end(),
                             [](const fentest::Call& c) { return c.address == kOverlayItem && c.r0 == 0x5001; }));
    // Draws with their high bits set, so each mask shows: radial AND 0xFF, spin AND 15, angle AND 0xEFF.
    const u32 radialDraws[] = {0xFF81, 0x1242, 0x80C3, 0x0704}, spinDraws[] = {0xFFF7, 0x0019, 0x8A2A, 0x123B},
              angleDraws[] = {0xFFFF, 0x0180, 0x1234, 0x0E01};
    std::vector<u32> draws = {1};
    for (u32 k = 0; k < 4; k++)
        draws.insert(draws.end(), {0x5555, radialDraws[k], spinDraws[k], 0x8006 + k, 0, angleDraws[k]});
    draws.push_back(0x800D);
    Spy(Rand16Next_routine.address, fentest::Scripted(draws));
    const size_t drawsFrom = callLog.calls.size();
    Step();
    // Every planted draw asked for and no other: the generator takes no argument.
    ExpectCallsTo(Rand16Next_routine, std::vector<ArgList>(draws.size(), ArgList{}), drawsFrom);
    // Each orbit item's cell row: 1 plus its draw (high bit set) modulo the rows (5) less one.
    std::vector<u32> orbitRows;
    for (size_t i = drawsFrom; i < callLog.calls.size(); i++)
        if (callLog.calls[i].address == kGfx) orbitRows.push_back(callLog.calls[i].r2);
    EXPECT_EQ(orbitRows, (std::vector<u32>{3, 4, 1, 2}));
    std::vector<fentest::Call> orbit;
    for (const fentest::Call& c : CallsTo(kOverlayItem))
        if (c.r0 == 0x5001) orbit.push_back(c);
    // Each base (anchor words +0 and +12) plus its own draw under its mask.
    const u32 spins[] = {0x12340 + 7, 0x12340 + 9, 0x12340 + 10, 0x12340 + 11};
    const u32 radials[] = {0x23000 + 0x81, 0x23000 + 0x42, 0x23000 + 0xC3, 0x23000 + 0x04};
    const u32 angles[] = {0xEFF, 0x080, 0x234, 0xE01}; // bit 8 is not the angle's
    ASSERT_EQ(orbit.size(), 4u);
    for (size_t k = 0; k < orbit.size(); k++) {
        SCOPED_TRACE(k);
        const fentest::Call& c = orbit[k];
        EXPECT_EQ(c.r2, 0x800u);
        EXPECT_EQ(Peek32(c.r1 + 48), 0x8000u);
        EXPECT_EQ(Peek32(c.r1 + 52), 0x6000u);
        EXPECT_EQ(Peek32(c.r1 + 36), 0u);
        EXPECT_EQ(Peek32(c.r1 + 32), angles[k]);
        EXPECT_EQ(Peek32(c.r1 + 56), spins[k]);
        EXPECT_EQ(Peek32(c.r1 + 60), radials[k]);
        EXPECT_EQ(Peek16(kPool + 68 * Peek16(c.r1) + 16), 0x800u);
    }
    EXPECT_EQ(Peek32(items + 7148), 16u + 5u); // base 16 and 0x800D mod 8
    // Both counters are whole signed words: one past a halfword carries into its upper half, fires (it is
    // past the period) and is cleared whole.
    // Spawner 1's period, past a halfword here, is drawn anew whole: its base plus a draw below 8.
    Plant32(items + 7136, 0x0001FFFF), Plant32(items + 7140, 0x00010005), Plant32(items + 7148, 0x00010010);
    draws = {0x7FFE}; // three items
    for (u32 k = 0; k < 3; k++) draws.insert(draws.end(), {0, 0, 0, 0, 0, 0});
    draws.push_back(0xC);
    Spy(Rand16Next_routine.address, fentest::Scripted(draws));
    callLog.calls.clear();
    Step();
    // Spawner 1's draws, then spawner 2's: its base and each of its three items' three.
    ExpectCallsTo(Rand16Next_routine, std::vector<ArgList>(draws.size() + 1 + 3 * 3, ArgList{}));
    EXPECT_EQ(Peek32(items + 7136), 0u);
    EXPECT_EQ(Peek32(items + 7140), 0u);
    EXPECT_EQ(Peek32(items + 7148), 16u + 4u); // base 16 and 0xC mod 8
    u32 orbits = 0, drifts = 0;
    for (const fentest::Call& c : CallsTo(kOverlayItem)) (c.r0 == 0x5001 ? orbits : drifts)++;
    EXPECT_EQ(orbits, 3u);
    EXPECT_EQ(drifts, 3u);
    // A counter below 0 (signed) is not past its period: it only counts, here into another upper half.
    Plant32(items + 7136, 0xFFFEFFFF), Plant32(items + 7140, 0x8000FFFF);
    callLog.calls.clear();
    Step();
    EXPECT_EQ(Peek32(items + 7136), 0xFFFF0000u);
    EXPECT_EQ(Peek32(items + 7140), 0x80010000u);
    EXPECT_TRUE(CallsTo(kOverlayItem).empty());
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
    EXPECT_EQ(X(B(1)), -0x4000 + 0x2000); // the ends lead on the left pair only
    EXPECT_EQ(X(B(2)), 0x14000);
    EXPECT_EQ(X(B(3)), 0x14000 - 0x2000);
    // The first sliding frame: the bands from both sides on their way, none arrived. Rows and y steps are
    // whole words past a halfword (the set-up gives them 0): each moves by its own.
    for (u32 i = 0; i < 4; i++)
        for (u32 e : {A(i), B(i)}) Plant32(e + 12, 0x0001FFC0 + 0x100 * i), Plant32(e + 28, 0xFFFEFF00 - 0x40 * i);
    {
        const std::vector<ChangedBytes> rows = SlideTwo();
        // (index): each band's sprite, then its end's, by the entry's signed halfword.
        std::vector<ArgList> gets;
        for (u32 i = 0; i < 4; i++)
            for (u32 e : {A(i), B(i)}) gets.push_back({static_cast<u32>(static_cast<fen::s16>(Peek16(e)))});
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
        ExpectCallsTo(kPoolGet, gets, from);
    }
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
    } // A slide past a halfword, in either mode: the timer takes it whole and the step is divided by it whole.
    Plant32(kAnchor + 4, 0x10028);
    for (u32 mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        Open(mode);
        Step();
        EXPECT_EQ(Peek32(List() + 8), 0x10028u);
        EXPECT_EQ(static_cast<s32>(Peek32(A(0) + 24)), 0x14000 / 0x10028);
    }
    // Arrival over a 64 KiB boundary from either side, exactly on 0 from either side, a band one step short,
    // and a band already arrived (neither moved nor placed again).
    struct Band {
        u32 x, dx;
        s32 after;
    };
    const Band cases[][3] = {
        {{0xFFFFFF00, 0x20000, 0}, {0xFFFFFF80, 0x80, 0}, {0x100, 0xFFFE0000, 0}},
        {{0xFFFFFF00, 0x80, -0x80}, {0x80, 0xFFFFFF80, 0}, {0x100, 0xFFFFFF00, 0}},
        // A still band never arrives on either side; one short of 0 from the right; the least step.
        {{0xFFFFFF00, 0, -0x100}, {0x100, 0, 0x100}, {2, 0xFFFFFFFF, 1}},
        {{0xFFFFFFFF, 1, 0}, {0x80, 0xFFFFFF80, 0}, {0x100, 0xFFFFFF00, 0}},
    };
    Plant32(kAnchor + 4, kSlide);
    for (const auto& frame : cases) {
        Open(2);
        Step();
        for (u32 i = 0; i < 3; i++) Plant32(A(i) + 8, frame[i].x), Plant32(A(i) + 24, frame[i].dx);
        Plant32(A(3) + 4, 1), Plant32(A(3) + 8, 0x12345), Plant32(A(3) + 12, 0x23456);
        const std::vector<ChangedBytes> rows = SlideTwo();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(X(A(i)), frame[i].after) << i;
            EXPECT_EQ(Peek32(A(i) + 4), frame[i].after == 0 ? 1u : 0u) << i;
        }
    }
    // The set-up frame's calls whole, each end's row and offset from its band's height (a signed halfword):
    // 40, 32, an odd one past a byte and a negative one. The containers and offsets are words of their own.
    // The mode is a whole word: 0x10001 is no mode 1, and runs the mode-2 set-up. The last band's row lies
    // above the screen, a negative word.
    Open(2);
    Plant32(Work(), 0x00010001);
    Plant32(kBandRows + 12, 0xFFFFFFFD);
    const u32 g = Work() + 4;
    Plant32(g + 16, 0x021C0700), Plant32(g + 20, 0x6100), Plant32(g + 4, 0x9200);
    const u32 bandHeights[] = {40, 32, 0x127, 0xFFE0}, rowsB[] = {3, 2, 1, 1};
    heights = {};
    for (u32 h : bandHeights) heights.push_back(h), heights.push_back(24); // band, then its end
    const u32 first = nextSprite;
    callLog.calls.clear();
    Step();
    std::vector<CallRow> want = {{kOverlayFrame, {Work()}}};
    for (u32 i = 0; i < 4; i++) {
        const u32 a = first + 2 * i, b = a + 1;
        // (sprite, container, row, offset, upload kind, colour value)
        want.insert(want.end(), {{MemZero8_routine.address, {A(i), 88}},
                                 {kPoolAlloc, {}},
                                 {kPoolGet, {a}},
                                 {kGfx, {kPool + 68 * a, 0x021C0700, i, 0x6100, 0, 16}},
                                 {kPoolGet, {a}},
                                 {MemZero8_routine.address, {B(i), 88}},
                                 {kPoolAlloc, {}},
                                 {kPoolGet, {b}},
                                 {kGfx, {kPool + 68 * b, kContainer, rowsB[i], 0x9200, 1, 0}}});
        const s32 y = static_cast<s32>(Peek32(kBandRows + 4 * i) * 256 + 0x800), h = static_cast<s16>(bandHeights[i]);
        EXPECT_EQ(static_cast<s32>(Peek32(B(i) + 12)), y + h / 2 * 256) << i;
        EXPECT_EQ(static_cast<s16>(Peek16(kPool + 68 * b + 2)), (y + h / 2 * 256) / 256) << i;
    }
    ExpectCallList(want);
    // A band the pool refused still has its height looked up, by its index -1 sign-extended.
    Open(2);
    poolFull = true;
    callLog.calls.clear();
    Step();
    ExpectCallsTo(kPoolGet, {{0xFFFFFFFFu}, {0xFFFFFFFFu}, {0xFFFFFFFFu}, {0xFFFFFFFFu}});
}

// The machine's state is a whole word: one past a halfword is no state of either mode's machine, and a frame
// in it only counts.
TEST_F(BandStepTest, AStateOutsideTheMachineOnlyCounts) {
    for (u32 mode : {1u, 2u}) {
        for (u32 state : {0x10000u, 0x10001u, 0x10002u, 3u}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " state 0x" << std::hex << state);
            Open(mode);
            Plant32(List() + 12, state);
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Step(), 1u);
            watch.ExpectChanges({At32(Work() + 60, 1)}); // the first frame after the open
            CheckStoreWidths(watch);
            ExpectCallList({{kOverlayFrame, {Work()}}});
        }
    }
}

TEST_F(BandStepTest, PlacementAndSpawnSlots) {
    Open(1);
    // A distinct entry, graphics set and pool entry: the zeroing covers the entry's 88 bytes and no more, and
    // each field comes from its own argument.
    constexpr u32 e = 0x02300000, g = 0x02300100, kIndex = 5, p = kPool + 68 * kIndex;
    constexpr u32 kX = 0xFFFFFCFF, kY = 0x6080; // -0x301 / 256 rounds toward zero: -3
    Fake(kGfx, [](u32* r) {
        fen::St16(r[0] + 26, 0x122);  // past a signed byte
        fen::St16(r[0] + 28, 0xFEFB); // an odd negative height past a byte halves toward zero
    });
    struct Case {
        const fen::Routine& routine;
        u32 colour, container, offset, kind, colourWord, result;
    } cases[] = {
        {BandFxEntryPlaceA_routine, 1, 0xC1, 0x8000, 0, 16, 0},
        {BandFxEntryPlaceB_routine, 0xFFF, 0xC2, 0x9000, 1, 0xFFFFFFF0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PlantDistinct(e, 96, 1), PlantDistinct(g, 24, 2), PlantDistinct(p, 68, 3);
        Plant32(g + 16, 0xC1), Plant32(g + 20, 0x8000), Plant32(g + 0, 0xC2), Plant32(g + 4, 0x9000);
        nextSprite = kIndex;
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {e, g, kX, kY}, {0x11, 0x22, 0x10033, 0x10004, c.colour}).r0, c.result);
        std::vector<ChangedBytes> changes = {
            At16(e, kIndex),     ZerosAt(e + 2, 6),    At32(e + 8, kX),     At32(e + 12, kY), ZerosAt(e + 16, 8),
            At32(e + 24, 0x11),  At32(e + 28, 0x22),   ZerosAt(e + 32, 56), At16(p, 0xFFFD),  At16(p + 2, 0x60),
            At16(p + 26, 0x122), At16(p + 28, 0xFEFB), At16(p + 42, 0x33),  At8(p + 60, 0)};
        if (c.kind == 1) changes.insert(changes.end(), {At16(p + 8, 0x91), At16(p + 10, 0xFF7E)});
        watch.ExpectChanges(changes);
        // (pool entry, container, cell row as s16, graphics offset, upload kind, colour value)
        ExpectCallList({{MemZero8_routine.address, {e, 88}},
                        {kPoolAlloc, {}},
                        {kPoolGet, {kIndex}},
                        {kGfx, {p, c.container, 4, c.offset, c.kind, c.colourWord}}});
    }
    // A full pool: the entry zeroed but for its -1 index, no sprite touched, 0 from either.
    poolFull = true;
    for (const fen::Routine* routine : {&BandFxEntryPlaceA_routine, &BandFxEntryPlaceB_routine}) {
        PlantDistinct(e, 96, 4);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*routine, {e, g, kX, kY}, {0x11, 0x22, 0x33, 4, 0}).r0, 0u);
        watch.ExpectChanges({At16(e, 0xFFFF), ZerosAt(e + 2, 86)});
        ExpectCallList({{MemZero8_routine.address, {e, 88}}, {kPoolAlloc, {}}});
    }
    poolFull = false;
    // Spawns take the first free slot, the last one too; the slot is told its block. The slots in use hold
    // indices past a byte, 0x1FF among them: free is -1 as a whole halfword.
    const u32 items = Peek32(Work() + 40);
    for (u32 slot : {1u, 79u}) {
        SCOPED_TRACE(slot);
        for (u32 i = 0; i < 80; i++) Put16(items + 88 * i, i < slot ? i + 0x1F8 : 0xFFFF);
        const u32 s = items + 88 * slot;
        PlantDistinct(s + 2, 86, 5), PlantDistinct(p, 68, 6);
        nextSprite = kIndex;
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(BandFxItemSpawn_routine, {items, g, kX, kY}, {0x10033, 0x10002, 0xFFF}).r0, s);
        watch.ExpectChanges({At16(s, kIndex), ZerosAt(s + 2, 6), At32(s + 8, kX), At32(s + 12, kY),
                             ZerosAt(s + 16, 68), At32(s + 84, items), At16(p, 0xFFFD), At16(p + 2, 0x60),
                             At16(p + 8, 0x91), At16(p + 10, 0xFF7E), At16(p + 26, 0x122), At16(p + 28, 0xFEFB),
                             At16(p + 42, 0x33), At8(p + 60, 0)});
        ExpectCallList({{MemZero8_routine.address, {s, 88}},
                        {kPoolAlloc, {}},
                        {kPoolGet, {kIndex}},
                        {kGfx, {p, 0xC2, 2, 0x9000, 1, 0xFFFFFFF0}}});
    }
    // Every slot in use: nothing placed; a full pool: 0 and the slot stays free.
    Put16(items + 88 * 79, 3);
    callLog.calls.clear();
    MemoryWatch full = WatchMemory();
    EXPECT_EQ(Call(BandFxItemSpawn_routine, {items, g, kX, kY}, {20, 2, 0}).r0, 0u);
    full.ExpectUnchanged();
    ExpectCallList({});
    Put16(items + 88 * 79, 0xFFFF);
    PlantDistinct(items + 88 * 79 + 2, 86, 7);
    poolFull = true;
    callLog.calls.clear();
    MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Call(BandFxItemSpawn_routine, {items, g, kX, kY}, {20, 2, 0}).r0, 0u);
    // The slot is zeroed whole and its index put back to -1.
    refused.ExpectChanges({At16(items + 88 * 79, 0xFFFF), ZerosAt(items + 88 * 79 + 2, 86)});
    ExpectCallList({{MemZero8_routine.address, {items + 88 * 79, 88}}, {kPoolAlloc, {}}});
}

} // namespace
} // namespace band_step_test
