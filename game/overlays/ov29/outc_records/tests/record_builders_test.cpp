// The record builders end to end up to ApplyEffectRecord, which is doubled
// by its contract (user, target, record, keep-one-point flag; award flag,
// signed action id, after-effects flag, display flag), and the count outcome
// over a MatchupMultiplier double (multiplier address, user, target, power;
// type number, record, flag g): the real record clearing, entity record,
// class routine, condition tests and fixed-point routines run.
#include <vector>

#include "game/overlays/ov29/tests/outc_fixture.h"

namespace outc_record_builders_test {
namespace {
using namespace outc_fixture;

constexpr u32 kApply = ApplyEffectRecord_routine.address, kMultiplier = MatchupMultiplier_routine.address;
constexpr u32 kClassTable = 0x02243000, kGate = 0x02243400, kFactor = 0x02243440, kOut = 0x02243450;
constexpr u32 kBoosted = 0x1F3;

// What ApplyEffectRecord saw.
struct Seen {
    u32 user, target, record, keep, award, action, after, display;
    u32 amount, kind, klass, type, category, critical, noEffect, blocked;
    u32 userKind, userX, userY;
};

class OutcRecordBuildersTest : public OutcFixture {
protected:
    void SetUp() override {
        OutcFixture::SetUp();
        Plant32(0x0230AD00, kClassTable);
        for (u32 k = 0; k < 18; k++)
            for (u32 x = 0; x < 18; x++) Put16(kClassTable + 36 * k + 2 * x, 2);
        Plant32(0x0230D39C, kGate);
        for (u32 m = 0; m < 16; m++) Plant32(kGate + 4 * m, m == 4 * 2 + 2 ? 3 : m);
        Plant32(0x0230D3A0, kBoosted);
        Plant32(0x0230D3A4, kFactor);
        Plant32(kFactor, 0x180);
        Plant32(0x0230D118, 10);
        Ov29Fake(kApply, [this](u32* r) {
            const u32 rec = r[2], sp = r[13];
            seen.push_back({r[0], r[1], rec, r[3], Peek32(sp), Peek32(sp + 4), Peek32(sp + 8), Peek32(sp + 12),
                            Peek32(rec), Peek32(rec + 4), Peek32(rec + 8), Peek8(rec + 12), Peek8(rec + 13),
                            Peek8(rec + 14), Peek8(rec + 15), Peek8(rec + 16), Peek32(r[0] + kEntKind),
                            Peek16(r[0] + kEntTileX), Peek16(r[0] + kEntTileY)});
            Put8(rec + kOrBlocked, blockedAfter);
            return applyResult;
        });
        user = PutActor(1);
        target = PutActor(6);
        Fill(kStackTop - 0x400, 0x400, 0xA5); // the frames start dirty
    }
    u32 Amount(u32 amount, u32 type, u32 action, u32 out = 0) {
        seen.clear();
        return Call(ApplyAmountOutcome_routine, {user, target, amount, 1}, {out, type, 4, action, 0x66, 7, 8}).r0;
    }
    std::vector<Seen> seen;
    u32 user = 0, target = 0, blockedAfter = 0, applyResult = 0x55;
};

TEST_F(OutcRecordBuildersTest, AmountFromNobody) {
    EXPECT_EQ(Call(BuildEffectRecord_routine, {target, 37, 5, 0x1234}).r0, 0x55u);
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    EXPECT_EQ(s.target, target);
    EXPECT_EQ((std::vector<u32>{s.keep, s.award, s.action, s.after, s.display}),
              (std::vector<u32>{0, 0, 0x1234, 0, 0}));
    EXPECT_EQ((std::vector<u32>{s.amount, s.kind, s.klass, s.type, s.category, s.critical, s.noEffect, s.blocked}),
              (std::vector<u32>{37, 5, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ((std::vector<u32>{s.userKind, s.userX, s.userY}), (std::vector<u32>{kKindScratch, 0, 0}));
    EXPECT_EQ(s.user, s.record + kOutcomeRecordFrameBytes) << "the anonymous entity follows the record";
    EXPECT_LT(s.user, kStackTop);
}

TEST_F(OutcRecordBuildersTest, AmountScaledGatedAndApplied) {
    EXPECT_EQ(Amount(5, 0, 0x10), 0x55u);
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    EXPECT_EQ((std::vector<u32>{s.user, s.target, s.keep, s.award, s.action, s.after, s.display}),
              (std::vector<u32>{user, target, 0, 1, 0x10, 7, 8}));
    EXPECT_EQ((std::vector<u32>{s.amount, s.kind, s.klass, s.type, s.category, s.critical, s.noEffect, s.blocked}),
              (std::vector<u32>{5, 0x66, 2, 0, 4, 0, 0, 0}));
    EXPECT_EQ(Amount(0, 0, 0x10), 0x55u);
    EXPECT_EQ(seen[0].blocked, 1u) << "a zero amount is blocked";
}

TEST_F(OutcRecordBuildersTest, MatchupGateUnderCondition53) {
    Set(6, kDataKindBytes, 4);
    Set(6, kDataKindBytes + 1, 5);
    const struct {
        u32 trait, class0, class1, amount, blocked;
    } cases[] = {
        {0, 0, 0, 9, 0},  // no condition 53: the classes do not matter
        {53, 2, 2, 9, 0}, // the gate's word for (2, 2) is 3
        {53, 3, 2, 0, 1},
        {53, 2, 1, 0, 1},
    };
    for (const auto& c : cases) {
        Traits(6, c.trait);
        Put16(kClassTable + 36 * 7 + 2 * 4, c.class0);
        Put16(kClassTable + 36 * 7 + 2 * 5, c.class1);
        Amount(9, 7, 0x10);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].amount, c.amount) << c.trait << " " << c.class0 << c.class1;
        EXPECT_EQ(seen[0].blocked, c.blocked);
        EXPECT_EQ(seen[0].type, 7u);
    }
    Traits(1, 83); // the user looks past the target's condition
    Amount(9, 7, 0x10);
    EXPECT_EQ(seen[0].amount, 9u);
}

TEST_F(OutcRecordBuildersTest, BoostedActionRoundsUp) {
    Condition(1, 47);
    const struct {
        u32 amount, action, factor, want;
    } cases[] = {{5, kBoosted, 0x180, 8}, {3, kBoosted, 0x180, 5}, {4, kBoosted, 0x180, 6},
                 {5, kBoosted, 0x100, 5}, {5, 0x1F4, 0x180, 5},    {1, kBoosted, 0x40, 1}};
    for (const auto& c : cases) {
        Plant32(kFactor, c.factor);
        Amount(c.amount, 0, c.action);
        EXPECT_EQ(seen.at(0).amount, c.want) << c.amount << " " << c.action << " " << c.factor;
    }
    Condition(1, 47, false);
    Plant32(kFactor, 0x180);
    Amount(5, 0, kBoosted);
    EXPECT_EQ(seen.at(0).amount, 5u) << "only under condition 47";
}

TEST_F(OutcRecordBuildersTest, OutByteTakesTheBlockedByteAsApplied) {
    Put8(kOut, 0xEE);
    blockedAfter = 1;
    EXPECT_EQ(Amount(5, 0, 0x10, kOut), 1u);
    EXPECT_EQ(Peek8(kOut), 1u);
    blockedAfter = 0;
    EXPECT_EQ(Amount(0, 0, 0x10, kOut), 0u) << "the byte as ApplyEffectRecord left it";
    EXPECT_EQ(Peek8(kOut), 0u);
}

TEST_F(OutcRecordBuildersTest, WrappersNarrowTheirArguments) {
    seen.clear();
    EXPECT_EQ(Call(ApplyAmountOutcomeCat3_routine, {user, target, 6, 1}, {0, 0x100, 0x18001, 0x66, 7, 8}).r0, 0x55u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ((std::vector<u32>{seen[0].type, seen[0].category, seen[0].action, seen[0].kind, seen[0].after,
                                seen[0].display, seen[0].amount}),
              (std::vector<u32>{0, 3, 0xFFFF8001, 0x66, 7, 8, 6}));
    seen.clear();
    EXPECT_EQ(Call(ApplyAmountOutcomeFull_routine, {user, target, 6, 0}, {0, 0x200, 0x305, 0x7FFF, 0x66, 7, 8}).r0,
              0x55u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ((std::vector<u32>{seen[0].type, seen[0].category, seen[0].action, seen[0].award}),
              (std::vector<u32>{0, 5, 0x7FFF, 0}));
}

TEST_F(OutcRecordBuildersTest, AmountToSelf) {
    Put16(ActorData(6) + kDataPoints, 20);
    const struct {
        u32 kind, points, trait, amount, want, calls;
    } cases[] = {
        {kKindActor, 20, 0, 3, 3, 1}, {kKindActor, 20, 92, 3, 4, 1},  {kKindActor, 20, 92, 5, 7, 1},
        {kKindActor, 0, 0, 3, 0, 0},  {kKindObject2, 0, 92, 3, 3, 1}, {kKindFree, 20, 0, 3, 0, 0},
    };
    for (const auto& c : cases) {
        Plant32(target + kEntKind, c.kind);
        Put16(ActorData(6) + kDataPoints, c.points);
        Traits(6, c.trait);
        seen.clear();
        const u32 result =
            Call(ApplyAmountToSelf_routine, {target, c.amount, 1, kOut}, {0xDEAD, 0x104, 0x1FFFF, 0x66, 7, 8}).r0;
        ASSERT_EQ(seen.size(), c.calls) << c.kind << " " << c.points << " " << c.trait;
        if (c.calls == 0) {
            EXPECT_EQ(result, 0u);
            continue;
        }
        const Seen& s = seen[0];
        EXPECT_EQ(result, 0u) << "the blocked byte stored through r3";
        EXPECT_EQ((std::vector<u32>{s.user, s.target, s.amount, s.award, s.action, s.type, s.category, s.kind,
                                    s.after, s.display}),
                  (std::vector<u32>{target, target, c.want, 1, 0xFFFFFFFF, 4, 3, 0x66, 7, 8}));
    }
}

TEST_F(OutcRecordBuildersTest, CountTimesTheMultiplier) {
    const u32 record = kScratch;
    Ov29Fake(kMultiplier, [this](u32* r) {
        Plant32(r[0], 0); // 1.5: high word, then low word
        Plant32(r[0] + 4, 0x18000);
        const u32 rec = Peek32(r[13] + 4);
        Plant32(rec + kOrClass, 3);
        return 1u;
    });
    const struct {
        s32 count;
        u32 used, amount;
    } cases[] = {{3, 3, 5}, {0, 1, 2}, {-4, 1, 2}, {10, 10, 15}, {11, 10, 15}, {1000, 10, 15}};
    for (const auto& c : cases) {
        ForgetCalls();
        Fill(record, kOutcomeRecordFrameBytes, 0xA5);
        EXPECT_EQ(Call(FixedCountOutcome_routine, {user, target, 6, 1}, {static_cast<u32>(c.count), record}).r0, 0u);
        ASSERT_EQ(CallsTo(kMultiplier).size(), 1u);
        const fentest::Call m = CallsTo(kMultiplier)[0];
        EXPECT_EQ((std::vector<u32>{m.r1, m.r2, m.r3, m.stack[0], m.stack[1], m.stack[2]}),
                  (std::vector<u32>{user, target, c.used, 6, record, 0}))
            << c.count;
        EXPECT_EQ(Peek32(record + kOrAmount), c.amount) << c.count;
        EXPECT_EQ(Peek32(record + kOrKind), 0u);
        EXPECT_EQ(Peek32(record + kOrClass), 3u);
        EXPECT_EQ(Peek8(record + kOrType), 6u);
        EXPECT_EQ(Peek8(record + kOrCategory), 1u);
        EXPECT_EQ(Peek8(record + kOrBlocked), 0xA5u) << "not written";
    }
}

} // namespace
} // namespace outc_record_builders_test
