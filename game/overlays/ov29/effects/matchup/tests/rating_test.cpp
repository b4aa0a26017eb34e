// The matchup rating on the outcome fixture: conditions as the actors' trait
// bytes behind the real trait test, the real class routine over a planted
// class table (the class of a type byte is the byte mod 4, types 9 and 11
// keeping their rules), the real bypass, no-effect, existence, status-F7,
// byte and ambient tests; the factor list and the points bound behind their
// pool words.
#include <vector>

#include "game/overlays/ov29/tests/outcome_fixture.h"
#include "game/overlays/ov29/tests/own_calls.h"

namespace rating_test {
namespace {
using namespace outcome_fixture;

constexpr u32 kFactors = 0x02243600, kBound = 200;
constexpr u32 kExists = EntityExists_at_02308FBC_routine.address, kCond = EntityHasCondition_routine.address,
              kHalf30 = TargetHalfword30Test_routine.address, kTargetCond = TargetConditionCheckC_routine.address,
              kTrait55 = EntityHasTrait55_routine.address, kBypass = MatchupBypassCheck_routine.address,
              kClass = MatchupClass_routine.address, kByte5E = EntityByte5EIs_routine.address,
              kAmbient = AmbientIndexFor_routine.address;

class MatchupRatingTest : public OutcomeFixture {
protected:
    void SetUp() override {
        OutcomeFixture::SetUp();
        user = PutActor(1);
        target = PutActor(6);
        Plant32(0x0230BBA0, kFactors);
        Factors({0, 1, 2, 4});
        Plant32(0x0230BBA8, kBound);
        StatePools({0x0230BBA4, 0x0230ABEC, 0x0230AB50});
        PlantMatchupClasses([](u32 byte, u32) { return byte % 4; });
        for (auto [a, fn] : {std::pair{kExists, &EntityExists},
                             {kHalf30, &TargetHalfword30Test},
                             {kTargetCond, &TargetConditionCheckC},
                             {kTrait55, &EntityHasTrait55},
                             {kBypass, &MatchupBypassCheck},
                             {kByte5E, &EntityByte5EIs},
                             {kAmbient, &AmbientIndexFor}})
            Ov29Through(a, fn);
        TargetBytes(2, 2); // neutral: the rating starts at 3
        Points(100, 60, 60);
        // Neither ambient counter runs; the once-only flag the trait test
        // reads is clear.
        for (u32 field : {kMsEventByteCD5B, kMsEventByteCD5C, kMsByte12AFC}) SetMs8(field, 0);
    }
    void Factors(std::initializer_list<s32> v) {
        u32 i = 0;
        for (s32 x : v) Plant32(kFactors + 4 * i++, static_cast<u32>(x));
    }
    void TargetBytes(u32 a, u32 b) {
        Set(6, kDataKindBytes, a);
        Set(6, kDataKindBytes + 1, b);
    }
    void Points(s32 points, s32 bonusMax, s32 baseMax) {
        Put16(ActorData(1) + kDataPoints, static_cast<u32>(points));
        Put16(ActorData(1) + kDataBonusMax, static_cast<u32>(bonusMax));
        Put16(ActorData(1) + kDataBaseMax, static_cast<u32>(baseMax));
    }
    u32 Rate(u32 type) {
        ClearBreakdown();
        // The byte after the null mark holds its own value: the mark is a byte.
        SetMs8(kMsOutcomeBreakdown + kObNulled + 1, 0x5D);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 got = Call(MatchupRating_routine, {user, target, type}).r0;
        EXPECT_EQ(Breakdown(kObNulled + 1), 0x5Du);
        // Nothing but the breakdown's marks, which each test reads back.
        const u32 breakdown = Ms(kMsOutcomeBreakdown);
        watch.ExpectChanges(watch.AsLeftWithin({{breakdown, breakdown + kObBytes}}));
        return got;
    }
    // The routine's own calls (a callee's calls come at a lower SP).
    std::vector<fentest::Call> Own(u32 address) { return ov29own::OwnCalls({address}); }
    std::vector<u32> OwnOrder() { return ov29own::OwnCallees(); }
    // The routine's own calls, in order, each against its callee's arguments.
    void ExpectOwnCalls(const std::vector<fentest::CallRow>& rows, const char* what) {
        fentest::detail::CompareCalls(ov29own::OwnCalls(), rows, what);
    }
    // The conditions the routine itself asked about the user, in order.
    std::vector<u32> UserConditions() {
        std::vector<u32> out;
        for (const auto& c : Own(kCond)) {
            EXPECT_EQ(c.r0, user);
            out.push_back(c.r1);
        }
        return out;
    }
    u32 user = 0, target = 0;
};

TEST_F(MatchupRatingTest, TheNeutralPathAndItsCalls) {
    EXPECT_EQ(Rate(4), 3u);
    EXPECT_EQ(OwnOrder(), (std::vector<u32>{kExists, kCond, kBypass, kClass, kClass, kCond, kByte5E, kAmbient}));
    EXPECT_EQ(Own(kExists)[0].r0, target);
    EXPECT_EQ(UserConditions(), (std::vector<u32>{107, 26}));
    const auto bypass = Own(kBypass);
    EXPECT_EQ((std::vector<u32>{bypass[0].r0, bypass[0].r1, bypass[0].r2}), (std::vector<u32>{user, target, 4}));
    const auto classes = Own(kClass);
    for (u32 i = 0; i < 2; i++)
        EXPECT_EQ((std::vector<u32>{classes[i].r0, classes[i].r1, classes[i].r2, classes[i].r3}),
                  (std::vector<u32>{user, target, i, 4}))
            << i;
    EXPECT_EQ(Own(kByte5E)[0].r0, user);
    EXPECT_EQ(Own(kByte5E)[0].r1, 4u);
    EXPECT_EQ(Own(kAmbient)[0].r0, user);
    // A missing target rates 1 before anything else.
    Plant32(target + kEntKind, kKindFree);
    EXPECT_EQ(Rate(4), 1u);
    EXPECT_EQ(OwnOrder(), (std::vector<u32>{kExists}));
}

// Every type's path in the neutral setting: the no-effect tests of types 2,
// 3, 5 and 9, the classes, the condition 2 test of types 2 and 6 and the
// low-points condition of types 3, 4, 12 and 2, each call with its callee's
// arguments.
TEST_F(MatchupRatingTest, EachTypesCallsInTheNeutralSetting) {
    Ov29Through(EntityStatusF7Is1_routine.address, &EntityStatusF7Is1);
    const u32 kF7 = EntityStatusF7Is1_routine.address;
    for (u32 type : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 12u}) {
        SCOPED_TRACE(type);
        std::vector<fentest::CallRow> calls = {{kExists, {target}}, {kCond, {user, 107}}};
        if (type == 2) calls.push_back({kHalf30, {user, target}});
        if (type == 5 || type == 3) calls.push_back({kTargetCond, {user, target, type == 5 ? 35u : 36u, 1}});
        if (type == 9) calls.insert(calls.end(), {{kCond, {user, 83}}, {kTrait55, {target}}, {kF7, {target}}});
        calls.insert(
            calls.end(),
            {{kBypass, {user, target, type}}, {kClass, {user, target, 0, type}}, {kClass, {user, target, 1, type}}});
        if (type == 2 || type == 6) calls.push_back({kTargetCond, {user, target, 2, 1}});
        const u32 lowCondition = type == 3 ? 16 : type == 4 ? 26 : type == 12 ? 67 : type == 2 ? 70 : 0;
        if (lowCondition != 0) calls.push_back({kCond, {user, lowCondition}});
        calls.insert(calls.end(), {{kByte5E, {user, type}}, {kAmbient, {user}}});
        EXPECT_EQ(Rate(type), 3u);
        ExpectOwnCalls(calls, "of the rating");
    }
}

// The no-effect ratings come only from these rules; condition 107 makes
// every type 1 before them.
TEST_F(MatchupRatingTest, NoEffectRules) {
    const struct {
        const char* what;
        u32 userTraitA, userTraitB, targetTraitA, targetTraitB, f7, type, want;
    } cases[] = {
        {"type 2, the target's counter +0x30 under condition 72", 0, 0, 72, 0, 0, 2, 0},
        {"type 2 without condition 72", 0, 0, 0, 0, 0, 2, 3},
        {"type 5, the target's condition 35", 0, 0, 35, 0, 0, 5, 0},
        {"type 5, the user's condition 83 looks past it", 83, 0, 35, 0, 0, 5, 3},
        {"type 3, the target's condition 36", 0, 0, 36, 0, 0, 3, 0},
        {"type 3 and condition 35", 0, 0, 35, 0, 0, 3, 3},
        {"type 9, the target's trait 55", 0, 0, 55, 0, 0, 9, 1},
        {"type 9, trait 55 and the user's 83", 83, 0, 55, 0, 0, 9, 3},
        {"type 9, the target's +0xF7", 83, 0, 0, 0, 1, 9, 1},
        {"condition 107 turns type 5 into 1", 107, 0, 35, 0, 0, 5, 3},
        {"condition 107 and type 9", 107, 0, 55, 0, 1, 9, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Traits(1, c.userTraitA, c.userTraitB);
        Traits(6, c.targetTraitA, c.targetTraitB);
        Set(6, kDataStatusF7, c.f7);
        EXPECT_EQ(Rate(c.type), c.want);
        const u32 effective = c.userTraitA == 107 ? 1 : c.type;
        for (const auto& cl : Own(kClass)) EXPECT_EQ(cl.r3, effective) << "the type the classes see";
        for (const auto& t : Own(kTargetCond)) {
            EXPECT_EQ(t.r0, user);
            EXPECT_EQ(t.r1, target);
            EXPECT_EQ(t.r3, 1u) << "the user may look past";
        }
    }
    // Type 9's class routine gives class 0 for a target with +0xF7 when the
    // mode byte is clear, so the rule above is not the only way to rate low:
    // the rating of a product of 0 is 2, never 0 or 1.
    Traits(1, 0);
    Traits(6, 0);
    Set(6, kDataStatusF7, 0);
    TargetBytes(1, 2);
    EXPECT_EQ(Rate(4), 2u) << "factor 1: 1 x 1 / 2 = 0";
}

// Type 1 or 7 (or condition 107) against a type byte 14 without the target's
// +0xFE forces that class to 0 and notes it, unless condition 87 bypasses.
TEST_F(MatchupRatingTest, TheNullRuleOfATypeByte14) {
    const struct {
        u32 type, byte0, byte1, fe, userTrait;
        u32 want, nulled;
    } cases[] = {
        {1, 14, 3, 0, 0, 2, 1},  {7, 3, 14, 0, 0, 2, 1}, {4, 3, 14, 0, 107, 2, 1}, {1, 14, 3, 1, 0, 4, 0},
        {1, 14, 3, 0, 87, 4, 0}, {2, 14, 3, 0, 0, 4, 0}, {7, 3, 3, 0, 0, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.byte0 << " " << c.byte1 << " " << c.fe << " "
                                        << c.userTrait);
        TargetBytes(c.byte0, c.byte1);
        Set(6, kDataFlagFE, c.fe);
        Traits(1, c.userTrait);
        EXPECT_EQ(Rate(c.type), c.want);
        EXPECT_EQ(Breakdown(kObNulled), c.nulled);
        EXPECT_EQ(Own(kClass).size(), c.nulled ? (c.byte0 == 14 ? 0u : 1u) : 2u) << "no class asked for a forced 0";
    }
}

// n = n x V[class] / 2 per type byte, the division truncating toward zero;
// a product of 0 rates 2 at once, n of 3 and more rates 5.
TEST_F(MatchupRatingTest, TheClassRounds) {
    const struct {
        std::initializer_list<s32> factors;
        u32 byte0, byte1, want;
        size_t classes;
    } cases[] = {
        {{0, 1, 2, 4}, 2, 2, 3, 2},  {{0, 1, 2, 4}, 3, 2, 4, 2}, {{0, 1, 2, 4}, 3, 3, 5, 2},
        {{0, 1, 2, 4}, 0, 3, 2, 1},  {{0, 1, 2, 4}, 3, 1, 3, 2}, {{0, 1, 2, 4}, 1, 3, 2, 1},
        {{0, 1, 2, 40}, 3, 3, 5, 2}, // 20, then 400: never above 5
        {{-3, 1, 2, 4}, 0, 2, 1, 2}, // -3 / 2 = -1, not -2: 2 + (-1)
        {{-1, 1, 2, 4}, 0, 2, 2, 1}, // -1 / 2 = 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << *c.factors.begin() << " " << c.byte0 << " " << c.byte1);
        Factors(c.factors);
        TargetBytes(c.byte0, c.byte1);
        EXPECT_EQ(Rate(4), c.want);
        EXPECT_EQ(Own(kClass).size(), c.classes);
    }
}

// Low points double n for four types under their conditions: points at most
// the points bound (bonus + base maximum, at most W(0x0230BBA8)) over 4.
TEST_F(MatchupRatingTest, LowPointsDoubling) {
    const struct {
        u32 type, trait;
        s32 points, bonusMax, baseMax;
        u32 want;
    } cases[] = {
        {3, 16, 30, 60, 60, 4},   {3, 16, 31, 60, 60, 3}, {4, 26, 30, 60, 60, 4},
        {12, 67, 30, 60, 60, 4},  {2, 70, 30, 60, 60, 4}, {3, 26, 30, 60, 60, 3}, // another type's condition
        {4, 26, 50, 150, 150, 4},                         // the bound 300 lowered to 200: 50 is a quarter
        {4, 26, 51, 150, 150, 3}, {4, 26, -1, -4, -3, 4}, // -7 / 4 = -1, not -2
        {4, 26, -2, -4, -3, 4},   {4, 26, 0, -4, -3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.trait << " " << c.points << "/" << c.bonusMax << "+"
                                        << c.baseMax);
        Traits(1, c.trait);
        Points(c.points, c.bonusMax, c.baseMax);
        EXPECT_EQ(Rate(c.type), c.want);
        EXPECT_EQ(UserConditions(), (std::vector<u32>{107, c.type == 4    ? 26u
                                                           : c.type == 12 ? 67u
                                                           : c.type == 2  ? 70u
                                                                          : 16u}));
    }
    // The bound word is whole and signed: past 0xFFFF it leaves 300 alone,
    // below 0 it lowers 300 under any points.
    const struct { u32 bound, want; } bounds[] = {{0x00010000 + kBound, 4}, {0xFFFFFFF0, 3}, {kBound, 3}};
    Traits(1, 26);
    Points(51, 150, 150);
    for (const auto& b : bounds) {
        Plant32(0x0230BBA8, b.bound);
        EXPECT_EQ(Rate(4), b.want) << std::hex << b.bound;
    }
    // Points and maxima past a byte under a far bound: a quarter of 0x400.
    Plant32(0x0230BBA8, 0x7FFF0000);
    for (auto [points, want] : {std::pair{0x100, 4u}, {0x101, 3u}}) {
        Points(points, 0x200, 0x200);
        EXPECT_EQ(Rate(4), want) << points;
    }
}

// The later doublings and neutral ratings: the user's kind byte equal to the
// type, the ambient index 1 (type 2 doubles, type 3 is neutral), the mode's
// bytes +0xCD5B (type 5) and +0xCD5C (type 2), the user's +0xD2 of 11 (type 5).
TEST_F(MatchupRatingTest, LaterDoublingsAndNeutralRatings) {
    const struct {
        const char* what;
        u32 type, userByte, ambient, cd5b, cd5c, d2, want;
    } cases[] = {
        {"kind byte of the type", 4, 4, 0, 0, 0, 0, 4},    {"kind byte of another type", 4, 5, 0, 0, 0, 0, 3},
        {"ambient 1, type 2", 2, 0, 1, 0, 0, 0, 4},        {"ambient 1, type 3", 3, 3, 1, 0, 0, 0, 2},
        {"ambient 2, type 2", 2, 0, 2, 0, 0, 0, 3},        {"+0xCD5B, type 5", 5, 5, 0, 1, 0, 11, 2},
        {"+0xCD5B, type 2", 2, 0, 0, 1, 0, 0, 3},          {"+0xCD5C, type 2", 2, 2, 1, 0, 1, 0, 2},
        {"+0xCD5C, type 5", 5, 0, 0, 0, 1, 0, 3},          {"+0xD2 11, type 5", 5, 0, 0, 0, 0, 11, 4},
        {"+0xD2 11, type 4", 4, 0, 0, 0, 0, 11, 3},        {"every doubling of type 5", 5, 5, 0, 0, 0, 11, 5},
        {"every doubling of type 2", 2, 2, 1, 0, 0, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Set(1, kDataKindBytes, c.userByte);
        SetMs8(kMsEventByteCD38, c.ambient);
        SetMs8(kMsEventByteCD5B, c.cd5b);
        SetMs8(kMsEventByteCD5C, c.cd5c);
        Set(1, kDataStatusD2, c.d2);
        EXPECT_EQ(Rate(c.type), c.want);
    }
    // The target's condition 2 makes types 2 and 6 neutral after the classes.
    Set(1, kDataKindBytes, 0);
    SetMs8(kMsEventByteCD38, 0);
    SetMs8(kMsEventByteCD5B, 0);
    SetMs8(kMsEventByteCD5C, 0);
    Set(1, kDataStatusD2, 0);
    TargetBytes(3, 3);
    Traits(6, 2);
    for (u32 type : {2u, 6u}) {
        EXPECT_EQ(Rate(type), 2u) << type;
        const auto checks = Own(kTargetCond);
        ASSERT_FALSE(checks.empty());
        EXPECT_EQ(checks.back().r2, 2u);
        EXPECT_EQ(Own(kClass).size(), 2u) << "after both class rounds";
    }
    EXPECT_EQ(Rate(4), 5u) << "other types are not";
}

} // namespace
} // namespace rating_test
