// The type-14 bypass and null rules, the classes combined through the 4 x 4
// word table over the real MatchupClass (a planted class by type number and
// type byte), and the class routine's own rules.
#include <vector>

#include "game/overlays/ov29/tests/outcome_fixture.h"

namespace classes_test {
namespace {
using namespace outcome_fixture;

constexpr u32 kCombine = 0x02243400, kClass = MatchupClass_routine.address, kFactorBase = 0x00812064;

// The planted classes: any class 0..3 by type number and type byte.
constexpr u32 ClassOf(u32 k, u32 x) { return (k * 5 + x * 3 + 2) % 4; }

class OutcTypesTest : public OutcomeFixture {
protected:
    void SetUp() override {
        OutcomeFixture::SetUp();
        user = PutActor(1);
        target = PutActor(6);
    }
    void Types(u32 a, u32 b) {
        Set(6, kDataKindBytes, a);
        Set(6, kDataKindBytes + 1, b);
    }
    void UserBit(u32 n, bool on) {
        const u32 word = ActorData(1) + kDataStatsBits + 4 * (n / 32);
        Plant32(word, on ? Peek32(word) | 1u << (n % 32) : Peek32(word) & ~(1u << (n % 32)));
    }
    u32 user = 0, target = 0;
};

class OutcClassesTest : public OutcTypesTest {
protected:
    void SetUp() override {
        OutcTypesTest::SetUp();
        Plant32(0x0230AB54, kCombine);
        StatePools({0x0230ABEC, 0x0230AB50});
        PlantMatchupClasses([](u32 byte, u32 type) { return ClassOf(type, byte); });
        // Words past a halfword: a narrower read of the table shows.
        for (u32 m = 0; m < 16; m++) Plant32(kCombine + 4 * m, kFactorBase + m);
    }
};

TEST_F(OutcClassesTest, TypeIs1Or7) {
    for (u32 t : {0u, 1u, 2u, 6u, 7u, 8u, 0x101u})
        EXPECT_EQ(CallChanging(TypeIs1Or7_routine, {t}, {}), t == 1 || t == 7 ? 1u : 0u) << t;
}

TEST_F(OutcClassesTest, BypassNeedsCondition87AByte14AndType1Or7) {
    const struct {
        u32 trait, byte0, byte1, type, want;
        size_t asks; // the user's condition 87 asked, a round each up to the bypass
    } cases[] = {
        {87, 14, 3, 1, 1, 1}, {87, 3, 14, 7, 1, 2}, {87, 3, 4, 1, 0, 2}, {87, 14, 14, 2, 0, 2}, {0, 14, 14, 1, 0, 2},
    };
    // The condition test answers any non-zero for a held condition: the
    // bypass still answers 1.
    constexpr u32 kConditionAnswer = 0x02244000;
    Plant32(0x02301D80, kConditionAnswer);
    u32 trait = 0;
    Fake(kConditionAnswer, [&](u32* r) { return r[0] == user && r[1] == trait ? 0x5700u : 0u; });
    for (const auto& c : cases) {
        ClearBreakdown();
        trait = c.trait;
        Types(c.byte0, c.byte1);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MatchupBypassCheck_routine, {user, target, c.type}).r0, c.want)
            << c.trait << " " << c.byte0 << " " << c.byte1 << " " << c.type;
        ExpectCallsTo(EntityHasCondition_routine.address, std::vector<fentest::ArgList>(c.asks, {user, 87}));
        // The breakdown's bypass mark when it bypasses, and nothing else.
        watch.ExpectChanges(c.want ? std::vector{fentest::At8(Ms(kMsOutcomeBreakdown) + kObBypassed, 1)}
                                   : std::vector<fentest::ChangedBytes>{});
    }
}

TEST_F(OutcClassesTest, NullCheckOfAByte14) {
    const struct {
        u32 byte, fe, bit69, want;
    } cases[] = {{14, 0, 0, 1}, {14, 1, 0, 0}, {14, 0, 1, 0}, {13, 0, 0, 0}};
    for (const auto& c : cases) {
        Types(0, c.byte);
        Set(6, kDataFlagFE, c.fe);
        UserBit(69, c.bit69 != 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MatchupNullCheck_routine, {user, target, 1}).r0, c.want) << c.byte << c.fe << c.bit69;
        EXPECT_EQ(Call(MatchupNullCheck_routine, {user, target, 0}).r0, 0u) << "byte 0 is 0";
        watch.ExpectUnchanged();
    }
}

TEST_F(OutcClassesTest, FactorCombinesBothClassesWithTheNullRule) {
    static_assert(ClassOf(1, 14) != 0 && ClassOf(7, 14) != 0);
    const struct {
        u32 trait, byte0, byte1, type, fe, m0, m1, nulled;
        std::vector<u32> asked; // the bytes the class routine is asked for; a forced class asks none
    } cases[] = {
        {0, 5, 12, 3, 0, ClassOf(3, 5), ClassOf(3, 12), 0, {0, 1}},
        {0, 14, 12, 1, 0, 0, ClassOf(1, 12), 1, {1}},                  // byte 0 forced to no effect
        {0, 12, 14, 7, 0, ClassOf(7, 12), 0, 1, {0}},                  // byte 1 likewise
        {0, 14, 12, 1, 1, ClassOf(1, 14), ClassOf(1, 12), 0, {0, 1}},  // +0xFE keeps the class
        {87, 14, 14, 1, 0, ClassOf(1, 14), ClassOf(1, 14), 0, {0, 1}}, // condition 87 bypasses
        {0, 14, 14, 3, 0, ClassOf(3, 14), ClassOf(3, 14), 0, {0, 1}},  // other types keep it
    };
    for (const auto& c : cases) {
        ClearBreakdown();
        ForgetCalls();
        Traits(1, c.trait);
        Types(c.byte0, c.byte1);
        Set(6, kDataFlagFE, c.fe);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MatchupFactor_routine, {user, target, c.type}).r0, kFactorBase + 4 * c.m0 + c.m1)
            << c.trait << " " << c.byte0 << " " << c.byte1 << " " << c.type;
        // The breakdown's null and bypass marks where they apply, nothing else.
        std::vector<fentest::ChangedBytes> marks;
        if (c.nulled) marks.push_back(fentest::At8(Ms(kMsOutcomeBreakdown) + kObNulled, 1));
        if (c.trait == 87) marks.push_back(fentest::At8(Ms(kMsOutcomeBreakdown) + kObBypassed, 1));
        watch.ExpectChanges(marks);
        std::vector<fentest::ArgList> rows;
        for (u32 i : c.asked) rows.push_back({user, target, i, c.type}); // (user, target, index, type)
        ExpectCallsTo(kClass, rows);
    }
}

// The class routine itself, on the real +0xF7 test, mode byte and bit test.
// Each table entry is unique and negative, so a wrong row, column or a lost
// sign shows.
TEST_F(OutcTypesTest, ClassRulesForTypes11And9BeforeTheTable) {
    constexpr u32 kTable = 0x02243800;
    Plant32(0x0230AD00, kTable);
    auto entry = [](u32 k, u32 x) { return 0x8000 + 18 * k + x; };
    for (u32 k = 0; k < 18; k++)
        for (u32 x = 0; x < 18; x++) Put16(kTable + 36 * k + 2 * x, entry(k, x));
    const struct {
        u32 f5, bit70, mode, f7, k, x;
        int want; // -1: the table entry
    } cases[] = {
        {1, 0, 0, 0, 11, 16, 2}, {0, 1, 0, 0, 11, 16, 2}, {0, 0, 0, 0, 11, 16, -1}, {1, 1, 0, 0, 11, 15, -1},
        {1, 1, 0, 0, 3, 16, -1}, {0, 0, 1, 0, 9, 10, 2},  {0, 0, 1, 1, 9, 11, -1},  {0, 0, 0, 1, 9, 10, 0},
        {0, 0, 0, 1, 9, 16, 0},  {0, 0, 0, 0, 9, 10, -1}, {0, 0, 0, 1, 10, 10, -1}, {0, 0, 1, 1, 11, 10, -1},
    };
    for (const auto& c : cases) {
        for (u32 i : {0u, 1u}) {
            Types(i == 0 ? c.x : 17, i == 1 ? c.x : 17);
            Set(6, kDataStatusF5, c.f5);
            Set(6, kDataStatusF7, c.f7);
            UserBit(70, c.bit70 != 0);
            SetMs8(0x12AFC, c.mode);
            const u32 want = c.want < 0 ? u32(s32(s16(entry(c.k, c.x)))) : u32(c.want);
            ForgetCalls();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(MatchupClass_routine, {user, target, i, c.k}).r0, want)
                << c.f5 << c.bit70 << c.mode << c.f7 << " k " << c.k << " x " << c.x << " i " << i;
            watch.ExpectUnchanged();
            // Type 9 asks the mode byte, and only without it the target's
            // +0xF7; the routine's own calls are the outermost (the +0xF7
            // test asks the mode byte too).
            std::vector<fentest::Call> own;
            u32 sp = 0;
            for (const auto& call : fentest::callLog.calls) sp = std::max(sp, call.sp);
            for (const auto& call : fentest::callLog.calls)
                if (call.sp == sp && (call.address == ModeByte12AFC_routine.address ||
                                      call.address == EntityStatusF7Is1_routine.address))
                    own.push_back(call);
            std::vector<fentest::CallRow> rows;
            if (c.k == 9) rows.push_back({ModeByte12AFC_routine.address, {}});
            if (c.k == 9 && c.mode == 0) rows.push_back({EntityStatusF7Is1_routine.address, {target}});
            fentest::detail::CompareCalls(own, rows, "of the type 9 rule");
        }
    }
}

} // namespace
} // namespace classes_test
