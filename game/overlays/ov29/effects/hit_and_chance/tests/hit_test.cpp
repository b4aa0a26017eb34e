// The shared hit on the effect fixture: the type, strength and byte 15 from
// the effect's definition reach the outcome resolution with the record, the
// power and the id; the outcome is applied under the id the pass-through
// value selects; the result is the amount, or 0 after a miss or an outcome
// of nothing. The default handler and its copy turn it into 1 or 0.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace hit_test {
namespace {
using namespace effect_fixture;

constexpr u32 kId = 77;

class HitTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Define(kId, 6, 40, 3);
        entry = Entry(kId);
        Put8(kEntry + kEeBonus, 5);
    }
    // The record both neighbours got, checked to lie in the routine's frame.
    void ExpectOneRecordInTheFrame(const std::string& row) {
        ASSERT_EQ(resolves.size(), 1u) << row;
        ASSERT_EQ(applies.size(), 1u) << row;
        EXPECT_EQ(resolves[0].record, applies[0].record) << row;
        EXPECT_LE(resolves[0].record + kOutcomeRecordFrameBytes, callSp) << row << ": below the caller's stack";
        EXPECT_GT(resolves[0].record, callSp - 0x100) << row;
    }
    // The outcome's marks, planted apart from what it leaves.
    void PlantMarks() {
        Put8(Data(user) + kDataRefusedUse, 0x5A);
        Put8(Data(user) + kDataRefusedNote, 0x5C);
        Put8(Data(target) + kDataKindRequest, 0x5B);
    }
    // Both data blocks but their masks change by the marks only: the user
    // refused on a miss, the target marked on a hit.
    void ExpectMarks(fentest::MemoryWatch& watch, bool landed) {
        watch.ExpectChangesWithin(BlocksButMasks({Data(user), Data(target)}),
                                  landed ? std::vector{fentest::At8(Data(user) + kDataRefusedUse, 0),
                                                       fentest::At8(Data(user) + kDataRefusedNote, 0),
                                                       fentest::At8(Data(target) + kDataKindRequest, 1)}
                                         : std::vector{fentest::At8(Data(user) + kDataRefusedUse, 1)});
    }
};

TEST_F(HitTest, TheDefinitionAndThePowerReachTheResolutionAndTheAmountComesBack) {
    const struct {
        u32 power;
        s32 amount;
        bool hit;
        u32 result;
    } cases[] = {{0x100, 10, true, 10}, {0x200, 10, true, 20}, {0x80, 10, true, 5},
                 {0x100, 10, false, 0}, {0x100, 0, true, 0},   {0x140, -8, true, static_cast<u32>(-10)}};
    for (const auto& c : cases) {
        const std::string row = std::to_string(c.power) + " " + std::to_string(c.amount) + (c.hit ? " hit" : " miss");
        hit = c.hit;
        amount = c.amount;
        Forget();
        resolves.clear();
        applies.clear();
        PlantMarks();
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = CallWith(EffectHandlerCommon_routine.address, {user, target, entry, c.power}, {0});
        ExpectMarks(watch, c.hit);
        EXPECT_EQ(out.r0, c.result) << row;
        EXPECT_EQ(Reg(3), c.power) << row << ": r3 keeps the power";
        ExpectOneRecordInTheFrame(row);
        const Resolve& s = resolves[0];
        EXPECT_EQ(s.user, user) << row;
        EXPECT_EQ(s.target, target) << row;
        EXPECT_EQ(s.type, 6u) << row << ": the definition's type byte";
        EXPECT_EQ(s.strength, 45u) << row << ": the definition's strength plus the entry's bonus";
        EXPECT_EQ(s.byte15, 3u) << row;
        EXPECT_EQ(s.power, c.power) << row;
        EXPECT_EQ(s.effectId, kId) << row;
        EXPECT_EQ(s.flag, 1u) << row;
        EXPECT_EQ(applies[0].user, user) << row;
        EXPECT_EQ(applies[0].target, target) << row;
        EXPECT_EQ(applies[0].entry, entry) << row;
        // The id asked of the entry with the pass-through word; the outcome
        // finished on the pair with the frame's record under the entry's own id.
        ExpectCallsTo(EffectOutcomeId_routine, {{entry, 0}});
        ExpectCallsTo(kApply, {{user, target, entry, resolves[0].record, kId}});
    }
}

TEST_F(HitTest, ThePassThroughValueChoosesTheReportedId) {
    const struct {
        u32 value, outcomeClass, reported;
    } cases[] = {{0, 9, kId},
                 {0x10000, 9, kId}, // only the low halfword counts
                 {3, 9, kOutcomeIdClass9},
                 {3, 4, kOutcomeIdOther},
                 {0x100, 4, kOutcomeIdOther}, // its low byte alone would be no value
                 {0xFFFF, 0, kOutcomeIdOther}};
    for (const auto& c : cases) {
        outcomeClass = c.outcomeClass;
        Forget();
        applies.clear();
        CallWith(EffectHandlerCommon_routine.address, {user, target, entry, 0x100}, {c.value});
        ASSERT_EQ(applies.size(), 1u);
        EXPECT_EQ(applies[0].outcomeId, c.reported) << std::hex << c.value << " class " << c.outcomeClass;
        ExpectCallsTo(EffectOutcomeId_routine, {{entry, c.value}}); // the pass-through word whole
    }
    // An id with its top bit set is reported sign-extended, but resolved zero-extended.
    entry = Entry(0x8005);
    applies.clear();
    resolves.clear();
    CallWith(EffectHandlerCommon_routine.address, {user, target, entry, 0x100}, {0});
    ASSERT_EQ(applies.size(), 1u);
    EXPECT_EQ(applies[0].outcomeId, 0xFFFF8005u);
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0].effectId, 0x8005u);
}

TEST_F(HitTest, TheDefaultHandlerAndItsCopyHitAtThePlainPowerAndAnswerOneOrZero) {
    outcomeClass = 9;
    for (const fen::Routine* handler : {&EffectHandlerDefault_routine, &EffectHandlerDefaultInline_routine})
        for (bool landed : {true, false})
            for (s32 dealt : {0, 7}) {
                const std::string row = Hex(handler->address) + (landed ? " hit " : " miss ") + std::to_string(dealt);
                hit = landed;
                amount = dealt;
                PlantMarks();
                fentest::MemoryWatch watch = WatchMemory();
                EXPECT_EQ(RunHandler(*handler, 2), landed && dealt != 0 ? 1u : 0u) << row;
                ExpectMarks(watch, landed);
                ExpectOneRecordInTheFrame(row);
                EXPECT_EQ(resolves[0].power, 0x100u) << row;
                EXPECT_EQ(std::make_pair(resolves[0].user, resolves[0].target), std::make_pair(user, target)) << row;
                EXPECT_EQ(std::make_pair(applies[0].user, applies[0].target), std::make_pair(user, target)) << row;
                EXPECT_EQ(applies[0].entry, entry) << row;
                EXPECT_EQ(applies[0].outcomeId, kOutcomeIdClass9) << row << ": the pass-through value reached it";
            }
}

} // namespace
} // namespace hit_test
