// The shared entity tests: presence by the kind word, the target's condition
// unless a kind-1 user other than the target has condition 83 and the flag
// lets it count, each over every copy the game keeps, and the stat bit of
// party-side entities.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace entity_tests_test {
namespace {
using namespace effect_fixture;

class EntityTestsTest : public EffectFixture {};

TEST_F(EntityTestsTest, PresenceIsANonzeroPointerWithANonzeroKind) {
    for (const fen::Routine* routine :
         {&EntityExists_at_0232A3D8_routine, &EntityExists_at_02325620_routine, &EntityExists_at_0232800C_routine,
          &EntityExists_at_0232C500_routine, &EntityExists_at_0232E250_routine, &EntityExists_at_0232E840_routine}) {
        EXPECT_EQ(Call(*routine, {0}).r0, 0u) << "no memory read for a null pointer";
        for (u32 kind : {0u, 1u, 2u, 3u, 6u, 0x80000000u}) {
            Plant32(target + kEntKind, kind);
            fentest::MemoryWatch watch = WatchMemory();
            const auto got = Call(*routine, {target, 0x11, 0x22, 0x33});
            watch.ExpectUnchanged();
            EXPECT_EQ(got.r0, kind != 0 ? 1u : 0u) << Hex(routine->address) << " " << kind;
            EXPECT_EQ(got.r1, 0x11u) << Hex(routine->address) << ": no other register";
        }
    }
}

TEST_F(EntityTestsTest, TheTargetsConditionUnlessTheUserBypassesIt) {
    constexpr u32 kCondition = 0x31;
    const u32 other = Stand(5, 12, 10);
    Actor(5);
    const u32 kind2 = Stand(6, 13, 10);
    Actor(6);
    Plant32(kind2 + kEntKind, 2);
    const u32 high = Stand(7, 14, 10); // kind 1 in its kind word's low half only
    Actor(7);
    Plant32(high + kEntKind, 0x10000 | kKindActor);
    enum Who { kUser, kTarget, kOther, kKind2, kHigh, kNone };
    struct Case {
        const char* what;
        Who user;
        bool user83;
        u32 flag;
        Who target;
        bool targetHas;
        u32 result;
        bool asks83;
    } cases[] = {
        {"plain", kUser, false, 1, kTarget, true, 1, true},
        {"bypassed", kUser, true, 1, kTarget, true, 0, true},
        {"no flag", kUser, true, 0, kTarget, true, 1, false},
        {"user of kind 2", kKind2, true, 1, kTarget, true, 1, false},
        {"user of kind word 0x10001", kHigh, true, 1, kTarget, true, 1, false},
        {"own target", kUser, true, 1, kUser, true, 1, false},
        {"nothing held", kUser, false, 1, kTarget, false, 0, true},
        {"no user", kNone, true, 1, kTarget, true, 1, false},
        {"user without 83 on a kind-2 target without it", kOther, false, 1, kKind2, false, 0, true},
    };
    const auto entity = [&](Who w) {
        return w == kUser     ? user
               : w == kTarget ? target
               : w == kOther  ? other
               : w == kKind2  ? kind2
               : w == kHigh   ? high
                              : 0u;
    };
    for (const fen::Routine* routine :
         {&TargetConditionUnlessBypassed_at_02328634_routine, &TargetConditionUnlessBypassed_routine,
          &TargetConditionUnlessBypassedD_routine, &TargetConditionUnlessBypassedD_at_0232DE20_routine,
          &TargetConditionUnlessBypassedD_at_02332A0C_routine})
        for (const Case& c : cases) {
            const std::string row = Hex(routine->address) + " " + c.what;
            const u32 u = entity(c.user), t = entity(c.target);
            for (u32 e : {user, target, other, kind2, high}) Condition(e, 83, false), Condition(e, kCondition, false);
            if (u != 0) Condition(u, 83, c.user83);
            Condition(t, kCondition, c.targetHas);
            Forget();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*routine, {u, t, kCondition, c.flag}).r0, c.result) << row;
            watch.ExpectUnchanged();
            std::vector<std::pair<u32, u32>> want, asked;
            if (c.asks83) want.push_back({u, 83});
            if (!(c.asks83 && c.user83)) want.push_back({t, kCondition});
            for (const auto& call : CallsTo(kConditionTest)) asked.push_back({call.r0, call.r1});
            EXPECT_EQ(asked, want) << row;
        }
}

TEST_F(EntityTestsTest, TheStatBitOfAPartySideEntity) {
    // Bit 61 is the top byte of the second word; the first word holds every bit but its own 29.
    const u32 bits = Data(user) + kDataStatsBits;
    Plant32(bits, ~(1u << 29));
    Plant32(bits + 4, 1u << 29);
    const struct {
        u32 entity, bit, result;
    } cases[] = {{user, 61, 1}, {user, 60, 0}, {user, 29, 0}, {target, 61, 0}};
    Plant32(Data(target) + kDataStatsBits + 4, 1u << 29);
    // The party-side user's side byte 0 beside a set leader byte: the side is the byte alone.
    Put8(Data(user) + kDataSide, 0);
    Put8(Data(user) + kDataLeader, 0xA5);
    for (const auto& c : cases) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Side0EntityDataBit_routine, {c.entity, c.bit}).r0, c.result) << c.entity << " " << c.bit;
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace entity_tests_test
