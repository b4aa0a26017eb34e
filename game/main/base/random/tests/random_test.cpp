// The shared 16-bit generator and its range routines against an independent
// host model, and the caller-owned 32-bit generator with a planted multiplier.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace random_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kLcgState = 0x02100010;
constexpr u32 kLcgMultiplier = 0x41C64E6D;

class RandomTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x02002238u, 0x02002248u, 0x02002270u}) Plant32(pool, kState);
        Plant32(0x020022F4, kLcgMultiplier);
        above = Peek16(kState + 2);
    }
    void Seed(u16 s) { nds->ARM9Write16(kState, s); }
    // The state is a halfword: the one above it never changes.
    u16 State() {
        EXPECT_EQ(Peek16(kState + 2), above) << "a store past the state";
        return Peek16(kState);
    }
    u32 above = 0;
};

u16 NextOf(u16 s) { return static_cast<u16>(s * 109 + 1021); }
// (draw * n) >> 16 with the 32-bit product read as signed.
s32 Scale(u32 draw, u32 n) { return static_cast<s32>(draw * n) >> 16; }

TEST_F(RandomTest, NextFollowsTheCongruenceWithFullPeriod) {
    Seed(0);
    EXPECT_EQ(CallChanging(Rand16Next_routine, {}, {At16(kState, 1021)}), 1021u);
    EXPECT_EQ(CallChanging(Rand16Next_routine, {}, {At16(kState, 46774)}), 46774u);
    EXPECT_EQ(State(), 46774u);
    // The whole cycle of the host model, checked on a stretch of the guest's.
    u32 period = 0;
    for (u16 s = 0;;) {
        s = NextOf(s);
        period++;
        if (s == 0) break;
    }
    EXPECT_EQ(period, 65536u);
    Seed(0xFFFF);
    u16 s = 0xFFFF;
    for (int i = 0; i < 200; i++) {
        s = NextOf(s);
        ASSERT_EQ(Call(Rand16Next_routine, {}).r0, s);
    }
    EXPECT_EQ(State(), s);
}

TEST_F(RandomTest, StateGetAndSetKeepSixteenBits) {
    Seed(0);
    MemoryWatch set = WatchMemory();
    EXPECT_EQ(Call(Rand16StateSet_routine, {0x1234BEEF}).r0, 0x1234BEEFu);
    set.ExpectChanges({At16(kState, 0xBEEF)});
    MemoryWatch rest = WatchMemory();
    EXPECT_EQ(Call(Rand16StateGet_routine, {}).r0, 0xBEEFu);
    Call(RandModuleInit_routine, {});
    rest.ExpectUnchanged();
    // Each routine reads its own pool word: three stand-ins of the state apart
    // (the get's with its top bit set, so the load's width and sign show).
    constexpr u32 kGet = 0x02100020, kSet = 0x02100040;
    Plant32(0x02002238, kGet), Plant32(0x02002248, kSet);
    Plant32(kGet, 0x5555A987);
    EXPECT_EQ(CallChanging(Rand16StateGet_routine, {}, {}), 0xA987u);
    EXPECT_EQ(CallChanging(Rand16StateSet_routine, {0x00018001}, {At16(kSet, 0x8001)}), 0x00018001u);
    EXPECT_EQ(CallChanging(Rand16Next_routine, {}, {At16(kState, NextOf(0xBEEF))}), NextOf(0xBEEF));
}

TEST_F(RandomTest, RangeRoutinesScaleTheNextDraw) {
    struct Case {
        u16 seed;
        u32 a, b;
    };
    const Case cases[] = {{0, 0, 0},
                          {0, 1, 0},
                          {7, 10, 0},
                          {1021, 100, 0},
                          {0x1234, 32768, 0},
                          {0x4321, 40000, 0},
                          {0x1000, 40000, 0}, // draw 54269: the product past 31 bits, shifted with its sign
                          {0x1000, 0, 40000},
                          {0xBEEF, 0xFFFFFFFF, 0},
                          {99, 5, 5},
                          {99, 3, 10},
                          {99, 10, 3},
                          {500, static_cast<u32>(-7), 4},
                          {500, 4, static_cast<u32>(-7)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " a " << static_cast<s32>(c.a) << " b "
                                        << static_cast<s32>(c.b));
        const u32 d = NextOf(c.seed);
        // Each routine's only store is the state halfword.
        Seed(c.seed);
        MemoryWatch below = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(Rand16Below_routine, {c.a}).r0), Scale(d, c.a));
        below.ExpectChanges({At16(kState, d)});
        Seed(c.seed);
        MemoryWatch alt = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(Rand16BelowAlt_routine, {c.a}).r0), Scale(d, c.a));
        alt.ExpectChanges({At16(kState, d)});
        Seed(c.seed);
        MemoryWatch range = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(Rand16Range_routine, {c.a, c.b}).r0),
                  static_cast<s32>(c.a) + Scale(d, c.b - c.a));
        range.ExpectChanges({At16(kState, d)});
        Seed(c.seed);
        const s32 a = static_cast<s32>(c.a), b = static_cast<s32>(c.b);
        const s32 lo = a < b ? a : b, hi = a < b ? b : a;
        MemoryWatch between = WatchMemory();
        const s32 value = static_cast<s32>(Call(Rand16Between_routine, {c.a, c.b}).r0);
        if (a == b) {
            EXPECT_EQ(value, a);
            between.ExpectUnchanged(); // equal bounds draw nothing
        } else {
            EXPECT_EQ(value, lo + Scale(d, static_cast<u32>(hi - lo)));
            if (static_cast<std::uint64_t>(d) * static_cast<u32>(hi - lo) < 0x80000000u) {
                EXPECT_GE(value, lo);
                EXPECT_LT(value, hi);
            }
            between.ExpectChanges({At16(kState, d)});
        }
    }
    // Worked by hand for the draw 54269 over 40000: 2170760000 as s32 is -2124207296, shifted down 16 with
    // its sign, -32413 (either bound order).
    for (auto [a, b] : {std::pair<u32, u32>{0, 40000}, {40000, 0}}) {
        Seed(0x1000);
        EXPECT_EQ(static_cast<s32>(Call(Rand16Between_routine, {a, b}).r0), -32413);
    }
    // The same draw through the others: (0 - 40000) x 54269 wraps to 2124207296, 32412 once shifted.
    struct Worked {
        u32 a, b;
        s32 below, range;
    };
    for (const Worked& w : {Worked{40000, 0, -32413, 40000 + 32412}, Worked{0, 40000, 0, -32413}}) {
        SCOPED_TRACE(w.a);
        Seed(0x1000);
        EXPECT_EQ(static_cast<s32>(Call(Rand16Below_routine, {w.a}).r0), w.below);
        Seed(0x1000);
        EXPECT_EQ(static_cast<s32>(Call(Rand16BelowAlt_routine, {w.a}).r0), w.below);
        Seed(0x1000);
        EXPECT_EQ(static_cast<s32>(Call(Rand16Range_routine, {w.a, w.b}).r0), w.range);
    }
    // The product overflows 31 bits for large n and the result turns negative.
    Seed(0);
    for (u32 i = 0; i < 65536 && NextOf(State()) != 65535; i++) Seed(NextOf(State()));
    EXPECT_LT(static_cast<s32>(Call(Rand16Below_routine, {40000}).r0), 0);
}

TEST_F(RandomTest, Next32PacksTwoDrawsFirstHigh) {
    Seed(0);
    EXPECT_EQ(CallChanging(Rand16Next32_routine, {}, {At16(kState, 46774)}), (1021u << 16) | 46774u);
    EXPECT_EQ(State(), 46774u);
}

TEST_F(RandomTest, Lcg32SeedsToOneAndScalesTheHighHalf) {
    Plant32(kLcgState, 0xFFFFFFFF);
    MemoryWatch seed = WatchMemory();
    Call(Lcg32Seed_routine, {kLcgState});
    seed.ExpectChanges({At32(kLcgState, 1)});
    u32 s = 1;
    for (u32 n : {0u, 1u, 6u, 100u, 0x10000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        s = s * kLcgMultiplier + 1;
        MemoryWatch step = WatchMemory();
        EXPECT_EQ(Call(Lcg32Below_routine, {kLcgState, n}).r0, ((s >> 16) * n) >> 16);
        step.ExpectChanges({At32(kLcgState, s)});
    }
    Call(Lcg32Seed_routine, {kLcgState});
    Call(Lcg32Below_routine, {kLcgState, 5});
    EXPECT_EQ(Peek32(kLcgState), kLcgMultiplier + 1);
}

} // namespace
} // namespace random_test
