// The handlers that call one or two status, stage or points routines
// without the shared hit: each passes the user, the target, its constants,
// the values behind its literal-pool words and what it worked out (a count
// rolled on the target's rate, a table amount by the user's action-tile code,
// half the target's capped maximum, the definition byte and outcome id) and
// reports 1, also when the routine refuses. Translated callees run for real;
// the others are doubled by their contracts.
#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"

namespace handlers_direct_calls_test {
namespace {
using namespace direct_handler_fixture;

constexpr u32 kTileCode = AmbientIndexFor_routine.address, kStrike = PatternTileStrike_routine.address;

class DirectCallsTest : public DirectHandlerFixture {
protected:
    u32 Points() { return Peek16(d + kDataPoints); }
    // The target's points at `now` of a maximum of +0x12 `bonus` plus +0x16 `base`.
    void Points(u32 now, u32 bonus, u32 base) {
        Put16(d + kDataPoints, now);
        Put16(d + kDataBonusMax, bonus);
        Put16(d + kDataBaseMax, base);
    }
};

TEST_F(DirectCallsTest, UntranslatedRoutinesGetTheirArguments) {
    PlantVariable(0x023276E4, 1);
    PlantVariable(0x02328A70, 0);
    const struct {
        const fen::Routine& handler;
        u32 callee, r2, r3;
        bool stacked; // stacked check flag 1 and check argument 1
    } cases[] = {
        {EffectHandler83_routine, kAdjust28, 1, 3, true},  {EffectHandler86_routine, kSetC4, 0, 0x4321, false},
        {EffectHandler106_routine, kSet119, 1, 1, false},  {EffectHandler124_routine, kSetBF, 1, 0, false},
        {EffectHandler142_routine, kLower2C, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler.address);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(c.handler, 0x4321), 1u);
        ExpectBlocks(watch, {}); // the routine's work is its own
        const auto calls = CallsTo(c.callee);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, user);
        EXPECT_EQ(calls[0].r1, target);
        EXPECT_EQ(calls[0].r2, c.r2);
        EXPECT_EQ(calls[0].r3, c.r3);
        if (c.stacked) {
            EXPECT_EQ(calls[0].stack[0] & 0xFF, 1u);
            EXPECT_EQ(calls[0].stack[1] & 0xFF, 1u);
        } else {
            ExpectCallsTo(c.callee, {{user, target, c.r2, c.r3}}); // the four registers whole
        }
    }
}

TEST_F(DirectCallsTest, BothPairsLoweredAtTheSameIndexInOrder) {
    // The index is the second word of the record behind the pool word.
    // Index 0 tells the index apart from the amount, 1 from its absence.
    const u32 record = kVias + 0x400;
    Plant32(0x02327740, record);
    for (u32 index : {0u, 1u}) {
        SCOPED_TRACE(index);
        Plant32(record, 0x00005A5A); // the first word is not the index
        Plant32(record + 4, index);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler85_routine), 1u);
        std::vector<std::pair<u32, u32>> ranges = BlocksButMasks({u, d});
        ranges.push_back({record, record + 8});
        watch.ExpectChangesWithin(ranges, {}); // the doubled setters' work is their own
        EXPECT_EQ(OrderOf({kAdjust24, kAdjust28}), (std::vector<u32>{kAdjust24, kAdjust28}));
        for (u32 callee : {kAdjust24, kAdjust28}) {
            const auto calls = CallsTo(callee);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].r0, user);
            EXPECT_EQ(calls[0].r1, target);
            EXPECT_EQ(calls[0].r2, index) << "index";
            EXPECT_EQ(calls[0].r3, 1u) << "amount";
            EXPECT_EQ(calls[0].stack[0] & 0xFF, 1u);
            EXPECT_EQ(calls[0].stack[1] & 0xFF, 1u);
        }
    }
}

TEST_F(DirectCallsTest, StatusHandlersSetTheirValue) {
    const struct {
        const fen::Routine& handler;
        u32 field, value;
        bool queuesCleared; // value 2 of +0xBD drops both queued directions
    } cases[] = {
        {EffectHandler98_routine, 0xEC, 1, false},  {EffectHandler104_routine, 0xD5, 9, false},
        {EffectHandler112_routine, 0xBD, 2, true},  {EffectHandler130_routine, 0xD5, 14, false},
        {EffectHandler134_routine, 0xD5, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler.address);
        for (u32 b : {0xBDu, 0xBEu, 0xD5u, 0xD6u, 0xECu, 0xEDu}) Put8(d + b, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(c.handler), 1u);
        // The status with the count its setter rolls in the next byte, nothing
        // else but the queues value 2 of +0xBD drops.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(d + c.field, c.value), fentest::At8(d + c.field + 1, 2)};
        if (c.queuesCleared)
            for (u32 q : {kDataQueued177, kDataQueued178}) rows.push_back(fentest::At8(d + q, 0xFF));
        ExpectBlocks(watch, rows);
        EXPECT_EQ(Peek8(d + c.field), c.value);
        EXPECT_FALSE(Texts().empty());
        // Already there: only the setter's message, the handler still succeeds.
        EXPECT_EQ(Handle(c.handler), 1u);
        EXPECT_EQ(Peek8(d + c.field), c.value);
    }
}

TEST_F(DirectCallsTest, CountRolledOnTheTargetsRateEvenWhenTheStatusIsThere) {
    constexpr u32 kSetEC1 = SetStatusECTo1_routine.address;
    Ov29Through(kSetEC1, &SetStatusECTo1);
    const u32 rate = kVias + 0x800;
    Plant32(0x023279E0, rate);
    Put16(rate, 0);
    Put16(rate + 2, 20);
    PlantDraws({{20, 13}});
    EXPECT_EQ(Handle(EffectHandler98_routine), 1u);
    ExpectCallsTo(kSetEC1, {{user, target, 13}}); // the count as rolled, on the rate of the pool word
    EXPECT_EQ(Peek8(d + kDataStatusEC), 1u);
    // Already there: the draw is still made.
    Put8(d + kDataCounterED, 9);
    PlantDraws({{20, 4}});
    EXPECT_EQ(Handle(EffectHandler98_routine), 1u);
    EXPECT_EQ(DrawsTaken(), 1u) << "one draw of the rate";
    ExpectCallsTo(kSetEC1, {{user, target, 4}});
    EXPECT_EQ(Peek8(d + kDataCounterED), 9u) << "the count of the status already there stays";
}

TEST_F(DirectCallsTest, StageHandlersMoveTheIndexedStages) {
    PlantVariable(0x02327A20, 0);
    PlantVariable(0x02327A24, 1);
    PlantVariable(0x02328AFC, 0); // 148's index, apart from its amount 1
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler99_routine), 1u);
    ExpectBlocks(watch, {fentest::At16(d + 0x28, 11), fentest::At16(d + 0x2A, 11)});
    EXPECT_EQ(Peek16(d + 0x28), 11u);
    EXPECT_EQ(Peek16(d + 0x2A), 11u);
    fentest::MemoryWatch second = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler148_routine), 1u);
    ExpectBlocks(second, {fentest::At16(d + 0x24, 11)});
    // Back to neutral, reported; nothing to reset logs its own text (flag 1).
    Plant32(d + 0x3C, 0x40);
    fentest::MemoryWatch reset = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler88_routine), 1u);
    std::vector<fentest::ChangedBytes> neutral;
    for (u32 h = 0x24; h <= 0x2E; h += 2) neutral.push_back(fentest::At16(d + h, 10));
    neutral.push_back(fentest::At32(d + 0x3C, 0x100));
    ExpectBlocks(reset, neutral);
    const std::vector<u32> changed = Texts();
    fentest::MemoryWatch again = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler88_routine), 1u);
    ExpectBlocks(again, neutral);
    const std::vector<u32> unchanged = Texts();
    EXPECT_EQ(unchanged.size(), 1u) << "the flag asks for the nothing-changed text";
    EXPECT_NE(changed, unchanged);
}

TEST_F(DirectCallsTest, D2ValueElevenThenTheSecondPairRaised) {
    ov29services::texts[0x8320] = "drowsy";
    Plant32(0x02328320, 0x8320);
    PlantVariable(0x02328324, 0); // the index, apart from the amount 1
    Put8(d + kDataStatusD2, 0);
    Put16(d + 0x28, 10);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler128_routine), 1u);
    ExpectBlocks(watch, {fentest::At8(d + kDataStatusD2, 11), fentest::At8(d + kDataNoD2Clear, 1),
                         fentest::At16(d + 0x28, 11)});
    const auto lines = Drain();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "drowsy") << "the D2 text comes first";
}

TEST_F(DirectCallsTest, StackLevelForwardedWithARolledDuration) {
    // Count 0 makes the stack's setter roll a duration on its own rate: 3.
    const u32 rate = kVias + 0x800;
    Put16(rate, 3);
    Put16(rate + 2, 3);
    Plant32(0x0231492C, rate);
    Fill(d + 0x114, 5, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler95_routine), 1u);
    // The first byte of the stack holds the duration plus one; the level
    // word as the stack's setter left it (its tests see it); nothing else.
    ExpectBlocks(watch, std::vector{fentest::At8(d + 0x114, 4)} +
                            watch.AsLeftWithin({{d + kDataLevel110, d + kDataLevel110 + 4}}));
    EXPECT_FALSE(Texts().empty()) << "the message flag is 1";
}

TEST_F(DirectCallsTest, PointsFromTheTileCodeTable) {
    const u32 table = kVias + 0xC00;
    for (u32 k = 0; k < 6; k++) Put16(table + 2 * k, 0x101 + 7 * k); // past a byte
    Put16(table + 2 * 3, static_cast<u32>(-0x90));                   // a signed entry, below -0x80
    Plant32(0x02327924, table);
    constexpr u32 kAdjust = AdjustEntityPoints_routine.address;
    Ov29Through(kAdjust, &AdjustEntityPoints);
    const struct {
        u32 k, points, after;
    } cases[] = {{0, 10, 10 + 0x101}, {5, 10, 10 + 0x101 + 7 * 5}, {3, 0x200, 0x200 - 0x90}};
    for (const auto& c : cases) {
        const u32 k = c.k;
        Ov29Fake(kTileCode, [this, k](u32* r) {
            EXPECT_EQ(r[0], user) << "the user's code";
            return k;
        });
        Points(c.points, 0x100, 0x100);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler94_routine), 1u);
        ExpectBlocks(watch, {fentest::At16(d + kDataPoints, c.after)});
        EXPECT_EQ(Points(), c.after);
        // (user, target, the entry as a signed word, 0; message flag 1).
        ExpectCallsTo(kAdjust, {{user, target, c.after - c.points, 0, 1}});
        ExpectCallsTo(kTileCode, {{user}}); // AmbientIndexFor(entity), once
    }
}

TEST_F(DirectCallsTest, HalfTheCappedMaximum) {
    constexpr u32 kAdjust = AdjustEntityPoints_routine.address;
    Ov29Through(kAdjust, &AdjustEntityPoints);
    const struct {
        u32 bonus, base, cap;
        s32 gain, after;
    } cases[] = {
        {0, 9, 999, 4, 5},            // 9 / 2
        {3, 20, 999, 11, 12},         // the bonus counts
        {0, 500, 300, 150, 151},      // above the cap: half the cap
        {0, 300, 300, 150, 151},      // at the cap
        {0xFFE2, 20, 300, -5, -10},   // a maximum of -10 is below the cap (signed); the points cut to it
        {0x100, 0x20, 999, 144, 145}, // both bytes of the bonus
        {20, 0xFFF6, 999, 5, 6},      // a signed base of -10: a maximum of 10
        {300, 0xFF38, 999, 50, 51},   // a base of -200: a maximum of 100
    };
    for (const auto& c : cases) {
        Plant32(0x02328070, c.cap);
        Points(1, c.bonus, c.base);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler117_routine), 1u);
        ExpectBlocks(watch, {fentest::At16(d + kDataPoints, static_cast<u32>(c.after))});
        // (user, target, amount, 0 for the maximum; message flag byte 1).
        const auto adjust = CallsTo(kAdjust);
        ASSERT_EQ(adjust.size(), 1u);
        EXPECT_EQ(
            std::vector<u32>({adjust[0].r0, adjust[0].r1, adjust[0].r2, adjust[0].r3, adjust[0].stack[0] & 0xFF}),
            (std::vector<u32>{user, target, static_cast<u32>(c.gain), 0, 1}))
            << c.base << ": the amount";
    }
}

TEST_F(DirectCallsTest, StrikeAtTheTargetsTileWithDefinitionByteAndOutcomeId) {
    EffectId(123);
    DefByte(123, 2, 7);
    outcomeClass = 9;
    // A third-list entity with condition 21 stops the strike at its message.
    const u32 watcher = Put(6);
    Plant32(Ms(kMsThirdListPtrs), watcher);
    held[watcher] = {21};
    Plant32(0x0232074C, kModeStatePointerWord);
    Plant32(0x02320750, 0x0750);
    Ov29Through(kStrike, &PatternTileStrike);
    Put16(target + kEntTileX, 12);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler123_routine, 0x99), 1u);
    watch.ExpectStores({});
    ExpectBlocks(watch, {});
    const auto calls = CallsTo(kStrike);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, user);
    EXPECT_EQ(calls[0].r1, target);
    EXPECT_EQ(calls[0].r2, target + kEntTileX) << "the target's own tile pair";
    EXPECT_EQ(calls[0].r3, 1u);
    EXPECT_EQ(calls[0].stack[0] & 0xFF, 7u) << "definition byte +2";
    EXPECT_EQ(fen::Sext16(calls[0].stack[1]), 0x7A1u) << "the outcome id of the pass-through value";
    EXPECT_EQ(classified, std::vector<u32>{0x99});
    EXPECT_EQ(Texts(), std::vector<u32>{0x0750}) << "the strike's refusal under condition 21";
    ExpectLoggedForTarget(std::vector<u32>{0x0750});
}

} // namespace
} // namespace handlers_direct_calls_test
