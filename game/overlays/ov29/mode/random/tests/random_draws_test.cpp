// The overlay's generator against a host model of the two modes, and the
// draws built on it: range, percentage and the duration draw with its
// condition adjustments (the condition tests real, the ROM's test behind
// EntityHasCondition's word answering from the test's set; the rounding
// routine the main program's own).
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "game/tests/fixture/grid_mode_state.h"

namespace random_draws_test {
namespace {
using namespace ov29test;

constexpr u32 kState = 0x02250000, kStreams = 0x02250040, kEntity = 0x02250100, kRate = 0x02250200,
              kData = 0x02250400, kConditionTest = 0x02250800;
constexpr u32 kM = 0x5D588B65, kC = 0x00269EC3;
constexpr u32 kHasConditionB = EntityHasConditionB_routine.address,
              kHasCondition = EntityHasCondition_routine.address;

// The generator as its contract describes it, written apart from the routine.
struct Model {
    u32 mode = 0, counter = 0, seed = 0, index = 0, streams[5] = {};
    u32 Next() {
        if (mode == 0) {
            counter++;
            seed = seed * kM + 1;
            return seed >> 16;
        }
        streams[index] = streams[index] * kM + kC;
        return streams[index] & 0xFFFF;
    }
};

class RandomDrawsTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        for (u32 pool : {0x022EAA88u, 0x022EAC60u, 0x022EAC74u}) Plant32(pool, kState);
        Plant32(0x022EAA8C, kM);
        Plant32(0x022EAA90, kStreams);
        Plant32(0x022EAA94, kC);
    }
    // The state the seeding leaves: main seed odd, counter 0, every stream = seed.
    void Seed(u32 s) {
        Fill(kState, 20, 0);
        PlantDistinct(kState + 1, 3, 11); // the bytes after the mode byte: its own alone
        Plant32(kState + 12, s | 1);
        for (u32 k = 0; k < 5; k++) Plant32(kStreams + 4 * k, s);
        model = {};
        model.seed = s | 1;
        for (u32& w : model.streams) w = s;
    }
    void ExpectState(const char* where) {
        EXPECT_EQ(Peek8(kState), model.mode) << where;
        EXPECT_EQ(Peek32(kState + 4), model.counter) << where;
        EXPECT_EQ(Peek32(kState + 12), model.seed) << where;
        for (u32 k = 0; k < 5; k++) EXPECT_EQ(Peek32(kStreams + 4 * k), model.streams[k]) << where << " stream " << k;
    }
    // The words one draw leaves as `m` has them: the counter and the main
    // seed, or the side stream drawn from; nothing else.
    static std::vector<fentest::ChangedBytes> Rows(const Model& m) {
        if (m.mode == 0) return {fentest::At32(kState + 4, m.counter), fentest::At32(kState + 12, m.seed)};
        return {fentest::At32(kStreams + 4 * m.index, m.streams[m.index])};
    }
    u32 Draw() {
        Model after = model;
        after.Next();
        return CallChanging(StreamRand16_routine, {}, Rows(after));
    }
    Model model;
};

TEST_F(RandomDrawsTest, MainSequenceAndSideStreams) {
    const u32 s = 0x12345678;
    Seed(s);
    EXPECT_EQ(Draw(), ((s | 1) * kM + 1) >> 16);
    model.Next();
    ExpectState("first draw");
    EXPECT_EQ(Peek32(kState + 4), 1u);

    Plant32(kState + 16, 0x5A5A5A5A); // an index stored as a whole word shows
    CallChanging(RandStateSetMode_routine, {2}, {fentest::At8(kState, 1), fentest::At32(kState + 16, 2)});
    model.mode = 1;
    model.index = 2;
    EXPECT_EQ(Peek32(kState + 16), 2u);
    EXPECT_EQ(Draw(), (s * kM + kC) & 0xFFFF) << "the low half of the side step";
    model.Next();
    ExpectState("side draw leaves the counter and the main seed");

    // Switching streams, leaving and coming back continues each stream.
    const std::pair<int, int> plan[] = {{2, 3}, {4, 2}, {-1, 4}, {2, 2}, {0, 1}, {-1, 1}};
    for (const auto& [stream, draws] : plan) {
        if (stream < 0) {
            CallChanging(RandStateClearMode_routine, {}, {fentest::At8(kState, 0)});
            model.mode = 0;
        } else {
            Call(RandStateSetMode_routine, {static_cast<u32>(stream)});
            model.mode = 1;
            model.index = static_cast<u32>(stream);
        }
        for (int i = 0; i < draws; i++) {
            const u32 got = Draw();
            EXPECT_LE(got, 0xFFFFu);
            EXPECT_EQ(got, model.Next()) << "stream " << stream << " draw " << i;
        }
    }
    ExpectState("after the plan");
    EXPECT_EQ(Peek32(kState + 16), 0u) << "clearing the mode keeps the index";
}

TEST_F(RandomDrawsTest, RangeDrawsBetweenTheSmallerAndTheLarger) {
    struct Case {
        s32 a, b;
    };
    // clang-format off
    const Case cases[] = {
        {10, 3}, {3, 10}, {-5, 5}, {0, 1}, {-100, -200},
        {static_cast<s32>(0x80000000), 0x7FFFFFFF},      // a span that fills the word
    };
    // clang-format on
    Seed(0xCAFEF00D);
    // A count that carries into its upper half during the draws.
    Plant32(kState + 4, 0xFFFE);
    model.counter = 0xFFFE;
    for (const Case& c : cases) {
        const u32 r = model.Next();
        const std::int64_t lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        const u32 want = static_cast<u32>(lo) + ((static_cast<u32>(hi - lo) * r) >> 16);
        const u32 got =
            CallChanging(StreamRandRange_routine, {static_cast<u32>(c.a), static_cast<u32>(c.b)}, Rows(model));
        EXPECT_EQ(got, want) << c.a << ", " << c.b;
        EXPECT_GE(static_cast<s32>(got), lo);
        EXPECT_LT(static_cast<s32>(got), hi);
    }
    ExpectState("one draw per range");
    EXPECT_EQ(CallChanging(StreamRandRange_routine, {7, 7}, {}), 7u);
    EXPECT_EQ(CallChanging(StreamRandRange_routine, {0xFFFFFFF0, 0xFFFFFFF0}, {}), 0xFFFFFFF0u);
    ExpectState("equal bounds draw nothing");
}

TEST_F(RandomDrawsTest, PercentRollsInBothCopies) {
    Seed(77);
    for (const fen::Routine* routine : {&StreamRandPercent_routine, &StreamRandPercentB_routine})
        for (s32 p : {100, 0, -1, 1, 50, 99, 1000, static_cast<s32>(0x80000000)}) {
            const s32 roll = static_cast<s32>((model.Next() * 100) >> 16);
            EXPECT_EQ(CallChanging(*routine, {static_cast<u32>(p)}, Rows(model)), p > roll ? 1u : 0u)
                << p << " roll " << roll;
            ExpectState("exactly one draw");
        }
}

TEST_F(RandomDrawsTest, DurationDrawWithConditionAdjustments) {
    // Condition 18 as the data block's effective bit, 20 from the ROM's test.
    std::set<u32> conditions;
    BindModeState();
    SetMs8(kMsAreaProperty012, 0);
    Fill(kData, kDataBytes, 0);
    Plant32(kEntity + kEntData, kData);
    Plant32(0x02301D80, kConditionTest);
    Fake(kConditionTest, [&](u32* r) { return r[0] == kEntity && conditions.count(r[1]) ? 1u : 0u; });
    Ov29Through(kHasConditionB, &EntityHasConditionB);
    Ov29Through(kHasCondition, &EntityHasCondition);
    struct Case {
        u32 entity, kind, adjust;
        std::set<u32> conditions;
        s32 drawn, want;
        bool asks; // the condition tests run
    };
    // clang-format off
    const Case cases[] = {
        {kEntity, 1, 1, {},         9,   9,   true},
        {kEntity, 1, 1, {18},       9,   5,   true},   // 9 / 2 rounded up
        {kEntity, 1, 1, {18},       4,   2,   true},
        {kEntity, 1, 1, {18},       1,   1,   true},
        {kEntity, 1, 1, {20},       9,   5,   true},
        {kEntity, 1, 1, {20},       4,   4,   true},
        {kEntity, 1, 1, {18, 20},   13,  5,   true},   // halved to 7, then capped
        {kEntity, 1, 1, {18, 20},   127, 127, true},   // permanent
        {kEntity, 1, 1, {18},       -6,  1,   true},   // -3, raised to 1
        {kEntity, 1, 1, {20},       -6,  1,   true},   // below the cap (signed), raised to 1
        {kEntity, 2, 1, {18, 20},   13,  13,  false},  // not a full actor
        {0,       0, 1, {18, 20},   13,  13,  false},
        {kEntity, 1, 0, {18, 20},   13,  13,  false},
        {kEntity, 1, 0x100, {18},   9,   5,   true},   // the flag and the kind word whole
        {kEntity, 0x101, 1, {18, 20}, 13, 13, false},
        {kEntity, 0x10001, 1, {18, 20}, 13, 13, false},
        {kEntity, 1, 1, {},         0,   1,   true},
        {kEntity, 2, 0, {},         -40, 1,   false},
    };
    // clang-format on
    Seed(5);
    for (const Case& c : cases) {
        ForgetCalls();
        conditions = c.conditions;
        Plant32(kData + kDataCondEffective, c.conditions.count(18) ? 1u << 18 : 0);
        Plant32(kEntity, c.kind);
        Put16(kRate, static_cast<u32>(c.drawn));
        Put16(kRate + 2, static_cast<u32>(c.drawn));
        SCOPED_TRACE(testing::Message() << c.drawn << " kind " << c.kind);
        // Nothing stored but what the condition tests keep in the actor's data.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(StreamRandChance_routine, {c.entity, kRate, c.adjust}).r0), c.want);
        watch.ExpectChanges(watch.AsLeftWithin({{kData, kData + kDataBytes}}));
        ExpectCallsTo(kHasConditionB,
                      c.asks ? std::vector<fentest::ArgList>{{kEntity, 18}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kHasCondition,
                      c.asks ? std::vector<fentest::ArgList>{{kEntity, 20}} : std::vector<fentest::ArgList>{});
    }
    ExpectState("equal rate bounds draw nothing");

    // A real range: the drawn value from [2, 6).
    conditions = {};
    Put16(kRate, 6);
    Put16(kRate + 2, 2);
    const u32 want = 2 + ((4 * model.Next()) >> 16);
    // The range draws alike for either order of its bounds: only its
    // arguments show them as (lo +0, hi +2).
    Ov29Through(StreamRandRange_routine.address, &StreamRandRange);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(StreamRandChance_routine, {kEntity, kRate, 1}).r0, want);
    watch.ExpectChanges(watch.AsLeftWithin({{kData, kData + kDataBytes}, {kState, kStreams + 20}}));
    ExpectState("one draw");
    ExpectCallsTo(StreamRandRange_routine, {{6, 2}});
}

} // namespace
} // namespace random_draws_test
