// The handlers of ids 204 and 206: a hit that takes place is all; otherwise,
// or when the dispatcher says the hit cannot be tried, the outcome is worked
// out again without its note on the target, the user named and told, and
// half the amount (toward zero, at least 1 when the half is 0) taken from the
// user, the record carrying the half.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace half_outcome_test {
namespace {
using namespace effect_fixture;

constexpr u32 kLoss = ApplyAmountToSelf_routine.address;

class HalfOutcomeTest : public EffectFixture {
protected:
    struct Loss {
        u32 entity, amount, third, local;
        u32 stack[6];
    };
    void SetUp() override {
        EffectFixture::SetUp();
        Plant32(0x02329A94, 0x9A94);
        Plant32(0x02329A98, 0x12345678);
        Plant32(0x02329C8C, 0x9C8C);
        Plant32(0x02329C90, 0x0BADF00D);
        // ApplyAmountToSelf(entity, amount, third, fourth; stacked effect id,
        // sixth, text id, eighth, ninth, tenth).
        Ov29Fake(kLoss, [this](u32* r) {
            Loss l{r[0], r[1], r[2], r[3], {}};
            for (u32 i = 0; i < 6; i++) l.stack[i] = fen::StackArg(i);
            losses.push_back(l);
        });
        Define(204, 5, 30, 7);
        Define(206, 5, 30, 7);
        Ov29Through(FormatCreatureName_routine.address, &FormatCreatureName);
    }
    // Under a watch: both data blocks but their masks change by the tried
    // hit's marks only (the user refused on a miss, the target marked on a
    // hit; none when the hit is not tried), the loss being its double's.
    u32 Run(u32 id, u32 skip) {
        entry = Entry(id);
        losses.clear();
        Put8(u + kDataRefusedUse, 0x5A);
        Put8(u + kDataRefusedNote, 0x5C);
        Put8(t + kDataKindRequest, 0x5B);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = RunHandler(id == 204 ? EffectHandler204_routine : EffectHandler206_routine, 0x42, {skip});
        std::vector<fentest::ChangedBytes> rows;
        if (skip == 0 && hit)
            rows = {fentest::At8(u + kDataRefusedUse, 0), fentest::At8(u + kDataRefusedNote, 0),
                    fentest::At8(t + kDataKindRequest, 1)};
        else if (skip == 0)
            rows = {fentest::At8(u + kDataRefusedUse, 1)};
        watch.ExpectChangesWithin(BlocksButMasks({u, t}), rows);
        return result;
    }
    std::vector<Loss> losses;
};

TEST_F(HalfOutcomeTest, AHitIsAllElseTheUserPaysHalfTheAmount) {
    const struct {
        u32 id, power, text, constant;
    } twins[] = {{204, 0x100, 0x9A94, 0x12345678}, {206, 0x200, 0x9C8C, 0x0BADF00D}};
    for (const auto& tw : twins) {
        const std::string row = std::to_string(tw.id);
        // The hit takes place.
        hit = true;
        amount = 8;
        EXPECT_EQ(Run(tw.id, 0), 1u) << row;
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, tw.power) << row;
        EXPECT_TRUE(losses.empty()) << row;
        // It misses: worked out again quietly, and the user pays.
        for (u32 skip : {0u, 1u}) {
            hit = false;
            EXPECT_EQ(Run(tw.id, skip), 0u) << row;
            ASSERT_EQ(resolves.size(), skip ? 1u : 2u) << row << " skip " << skip;
            const Resolve& s = resolves.back();
            EXPECT_EQ(std::vector<u32>({s.user, s.target, s.type, s.strength, s.byte15, s.power, s.effectId, s.flag}),
                      (std::vector<u32>{user, target, 5, 30, 7, tw.power, tw.id, 0}))
                << row;
            EXPECT_EQ(applies.size(), skip ? 0u : 1u) << row << ": no hit tried when told";
            ASSERT_EQ(losses.size(), 1u) << row;
            const Loss& l = losses[0];
            EXPECT_EQ(l.entity, user);
            EXPECT_EQ(l.amount, tw.power == 0x100 ? 4u : 8u) << row;
            EXPECT_EQ(l.third, 0u);
            // The handler's word at +0x2C of its 0x30 bytes, under its six pushed registers.
            EXPECT_EQ(l.local, callSp - 6 * 4 - 0x30 + 0x2C) << "a local of the handler";
            EXPECT_EQ(std::vector<u32>(l.stack, l.stack + 6), (std::vector<u32>{tw.id, 0, tw.constant, 19, 1, 0}))
                << row;
            EXPECT_EQ(Peek32(s.record), l.amount) << row << ": the record carries the half";
            // The user named into text slot 0 of the message block, style 0.
            std::vector<fentest::Call> named;
            for (const fentest::Call& c : CallsTo(FormatCreatureName_routine.address))
                if (c.r2 == u) named.push_back(c);
            ASSERT_EQ(named.size(), 1u) << row;
            EXPECT_EQ((std::vector<u32>{named[0].r0, named[0].r1, named[0].r3, named[0].stack[0]}),
                      (std::vector<u32>{kSecond + ov29::kSsParams, 0, 0, 0}))
                << row;
            EXPECT_EQ(Logged(), (skip ? std::vector<u32>{tw.text} : std::vector<u32>{kMissText, tw.text}))
                << row << ": the miss's message first when the hit was tried";
            ExpectLogCalls(skip ? std::vector<u32>{tw.text} : std::vector<u32>{kMissText, tw.text});
        }
    }
}

TEST_F(HalfOutcomeTest, TheHalfGoesTowardZeroAndAZeroHalfIsOne) {
    hit = false;
    const struct {
        s32 amount, half;
    } cases[] = {{1, 1}, {3, 1}, {0, 1}, {20, 10}, {-3, -1}, {-1, 1}, {-4, -2}, {0x7FFFFFFF, 0x3FFFFFFF}};
    for (const auto& c : cases) {
        amount = c.amount;
        Run(204, 1);
        ASSERT_EQ(losses.size(), 1u);
        EXPECT_EQ(static_cast<s32>(losses[0].amount), c.half) << c.amount;
    }
}

// The entry's effect id is an unsigned halfword: both callees get it
// zero-extended, 0x8000 and up too.
TEST_F(HalfOutcomeTest, TheEffectIdGoesOnZeroExtended) {
    hit = false;
    entry = Entry(204);
    Put16(entry + kEeEffectId, 0x80CC);
    losses.clear();
    fentest::MemoryWatch watch = WatchMemory();
    RunHandler(EffectHandler204_routine, 0x42, {1});
    watch.ExpectChangesWithin(BlocksButMasks({u, t}), {}); // no hit tried
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0].effectId, 0x80CCu);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].stack[0], 0x80CCu);
}

} // namespace
} // namespace half_outcome_test
