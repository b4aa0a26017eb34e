// The shared entity tests: presence by the kind word, the target's condition
// unless a kind-1 user other than the target has condition 83 and the flag
// lets it count (both the copy through the veneer's word and the dispatcher's),
// and the stat bit of party-side entities.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace entity_tests_test {
namespace {
using namespace effect_fixture;

class EntityTestsTest : public EffectFixture {};

TEST_F(EntityTestsTest, PresenceIsANonzeroPointerWithANonzeroKind) {
    for (const fen::Routine* routine : {&EntityRecordExists_routine, &DispatchEntityPresent_routine}) {
        EXPECT_EQ(Call(*routine, {0}).r0, 0u) << "no memory read for a null pointer";
        for (u32 kind : {0u, 1u, 2u, 3u, 6u}) {
            Plant32(target + kEntKind, kind);
            EXPECT_EQ(Call(*routine, {target}).r0, kind != 0 ? 1u : 0u) << Hex(routine->address) << " " << kind;
        }
    }
}

TEST_F(EntityTestsTest, TheTargetsConditionUnlessTheUserBypassesIt) {
    const u32 other = Actor(6);
    struct Case {
        const char* what;
        u32 user, userKind;
        bool user83;
        u32 flag;
        bool targetHas;
        u32 result, asked;
    } cases[] = {
        {"plain", 0, 1, false, 1, true, 1, 2},     {"bypassed", 0, 1, true, 1, true, 0, 1},
        {"no flag", 0, 1, true, 0, true, 1, 1},    {"user of kind 2", 0, 2, true, 1, true, 1, 1},
        {"own target", 1, 1, true, 1, true, 1, 1}, {"nothing held", 0, 1, false, 1, false, 0, 2},
        {"no user", 2, 1, true, 1, true, 1, 1},
    };
    for (const fen::Routine* routine :
         {&TargetConditionUnlessBypassed_routine, &TargetConditionUnlessBypassedC_routine})
        for (const Case& c : cases) {
            const std::string row = Hex(routine->address) + " " + c.what;
            const u32 u = c.user == 0 ? user : c.user == 1 ? other : 0;
            Plant32(user + kEntKind, c.userKind);
            Condition(user, 83, c.user83);
            Condition(other, 83, c.user83);
            Condition(other, 0x31, c.targetHas);
            Forget();
            EXPECT_EQ(Call(*routine, {u, other, 0x31, c.flag}).r0, c.result) << row;
            const auto asked = CallsTo(kConditionTest);
            const bool userAsked = c.user == 0 && c.userKind == 1 && c.flag != 0;
            ASSERT_EQ(asked.size(), userAsked ? c.asked : 1u) << row;
            if (userAsked) EXPECT_EQ(asked[0].r0, user) << row;
            EXPECT_EQ(asked.back().r0, userAsked && c.asked == 1 ? user : other) << row;
            EXPECT_EQ(asked.back().r1, userAsked && c.asked == 1 ? 83u : 0x31u) << row;
        }
}

TEST_F(EntityTestsTest, TheStatBitOfAPartySideEntity) {
    const u32 bits = Data(user) + kDataStatsBits;
    Plant32(bits + 4, 1u << 1); // bit 33
    const struct { u32 entity, bit, result; } cases[] = {{user, 33, 1}, {user, 32, 0}, {user, 1, 0}, {target, 33, 0}};
    Plant32(Data(target) + kDataStatsBits + 4, 1u << 1);
    for (const auto& c : cases)
        EXPECT_EQ(Call(Side0EntityDataBit_routine, {c.entity, c.bit}).r0, c.result) << c.entity << " " << c.bit;
}

} // namespace
} // namespace entity_tests_test
