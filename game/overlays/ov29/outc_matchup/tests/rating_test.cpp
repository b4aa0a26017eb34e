// The advance rating of a type number against a target: the no-effect
// ratings, the class rounds with their halving over a planted factor list,
// and the doublings that follow, with the real class routines behind it.
#include "game/overlays/ov29/tests/outc_fixture.h"

namespace outc_rating_test {
namespace {
using namespace outc_fixture;

constexpr u32 kClassTable = 0x02243000, kFactors = 0x02243400;
constexpr u32 kHalfword30 = TargetHalfword30Test_routine.address;

class OutcRatingTest : public OutcFixture {
protected:
    void SetUp() override {
        OutcFixture::SetUp();
        Plant32(0x0230AD00, kClassTable);
        Plant32(0x0230BBA0, kFactors);
        StatePools({0x0230BBA4, 0x0230ABEC});
        Plant32(0x0230BBA8, 999); // the points bound's cap
        Fill(kClassTable, 36 * 18, 0);
        for (u32 k = 0; k < 18; k++)
            for (u32 x = 0; x < 18; x++) Put16(kClassTable + 36 * k + 2 * x, 2);
        // Halving, keeping and doubling by class 1, 2 and 3.
        const u32 factors[4] = {0, 1, 2, 4};
        for (u32 c = 0; c < 4; c++) Plant32(kFactors + 4 * c, factors[c]);
        // TargetHalfword30Test: (user, target) -> 0 does not apply, 1 or 2.
        Ov29Fake(kHalfword30, [this](u32*) { return counter30; });
        user = PutActor(1);
        target = PutActor(6);
        Set(6, kDataKindBytes, 4);
        Set(6, kDataKindBytes + 1, 5);
        Put16(ActorData(1) + kDataPoints, 100);
        Put16(ActorData(1) + kDataBonusMax, 60);
        Put16(ActorData(1) + kDataBaseMax, 40);
    }
    void ClassOf(u32 type, u32 byte, u32 c) { Put16(kClassTable + 36 * type + 2 * byte, c); }
    u32 Rate(u32 type) { return Call(MatchupRating_routine, {user, target, type}).r0; }
    u32 user = 0, target = 0, counter30 = 0;
};

TEST_F(OutcRatingTest, ClassRoundsRateTwoToFive) {
    const struct {
        u32 c0, c1, want;
    } cases[] = {{2, 2, 3}, {3, 2, 4}, {2, 3, 4}, {3, 3, 5}, {1, 3, 2}, {3, 1, 3}, {0, 3, 2}, {3, 0, 2}};
    for (const auto& c : cases) {
        ClassOf(8, 4, c.c0);
        ClassOf(8, 5, c.c1);
        EXPECT_EQ(Rate(8), c.want) << c.c0 << " " << c.c1;
    }
}

TEST_F(OutcRatingTest, NoEffectRatingsComeFirst) {
    EXPECT_EQ(Rate(2), 3u);
    counter30 = 1;
    EXPECT_EQ(Rate(2), 0u);
    ASSERT_EQ(CallsTo(kHalfword30).size(), 2u);
    EXPECT_EQ(CallsTo(kHalfword30)[1].r0, user);
    EXPECT_EQ(CallsTo(kHalfword30)[1].r1, target);
    Traits(6, 35, 36);
    EXPECT_EQ(Rate(5), 0u);
    EXPECT_EQ(Rate(3), 0u);
    Traits(1, 83); // looks past the target's conditions
    EXPECT_EQ(Rate(5), 3u);
    EXPECT_EQ(Rate(3), 3u);
    Traits(1, 0);
    Plant32(target + kEntKind, kKindFree);
    EXPECT_EQ(Rate(5), 1u) << "a missing target";
}

TEST_F(OutcRatingTest, TypeNineAgainstTrait55OrStatusF7) {
    const struct {
        u32 userTrait, trait55, f7, modeByte, want;
    } cases[] = {
        {0, 1, 0, 0, 1}, {83, 1, 0, 0, 3}, {83, 1, 1, 0, 1}, {0, 0, 1, 0, 1}, {0, 1, 0, 1, 3}, {0, 0, 0, 0, 3},
    };
    for (const auto& c : cases) {
        Traits(1, c.userTrait);
        Traits(6, c.trait55 ? 55 : 0);
        Set(6, kDataStatusF7, c.f7);
        SetMs8(kMsByte12AFC, c.modeByte);
        EXPECT_EQ(Rate(9), c.want) << c.userTrait << c.trait55 << c.f7 << c.modeByte;
    }
}

TEST_F(OutcRatingTest, Condition107MakesEveryTypeOne) {
    ClassOf(1, 4, 3);
    ClassOf(1, 5, 3);
    EXPECT_EQ(Rate(8), 3u);
    Traits(1, 107);
    EXPECT_EQ(Rate(8), 5u);
}

TEST_F(OutcRatingTest, Byte14AgainstTypesOneAndSevenUnlessFE) {
    ClassOf(7, 14, 3);
    Set(6, kDataKindBytes, 14);
    EXPECT_EQ(Rate(7), 2u) << "the class forced to 0";
    EXPECT_EQ(Breakdown(kObNulled), 1u);
    ClearBreakdown();
    Set(6, kDataFlagFE, 1);
    EXPECT_EQ(Rate(7), 4u);
    EXPECT_EQ(Breakdown(kObNulled), 0u);
    // The user's bit 69 does not keep the class here.
    Set(6, kDataFlagFE, 0);
    Plant32(ActorData(1) + kDataStatsBits + 8, 1u << 5);
    EXPECT_EQ(Rate(7), 2u);
    // Condition 87 does.
    Traits(1, 87);
    EXPECT_EQ(Rate(7), 4u);
}

TEST_F(OutcRatingTest, DoublingsAfterTheClassRounds) {
    // Low points: at or below a quarter of the capped bound (60 + 40 = 100).
    Traits(1, 16);
    for (const auto& [points, want] : {std::pair{25u, 4u}, std::pair{26u, 3u}}) {
        Put16(ActorData(1) + kDataPoints, points);
        EXPECT_EQ(Rate(3), want) << points;
        EXPECT_EQ(Rate(4), 3u) << "condition 16 counts for type 3 only";
    }
    Plant32(0x0230BBA8, 80); // the cap lowers the bound: 20 is a quarter
    EXPECT_EQ(Rate(3), 3u);
    Put16(ActorData(1) + kDataPoints, 20);
    EXPECT_EQ(Rate(3), 4u);
    Traits(1, 0);
    // The user's own type byte.
    Set(1, kDataKindBytes, 8);
    EXPECT_EQ(Rate(8), 4u);
    Set(1, kDataKindBytes, 0);
    // The tile class: type 2 doubles, type 3 rates 2.
    TileClass(1);
    EXPECT_EQ(Rate(2), 4u);
    ClassOf(3, 4, 3);
    EXPECT_EQ(Rate(3), 2u);
    TileClass(0);
    EXPECT_EQ(Rate(3), 4u);
    // The mode's bytes cap types 5 and 2 at 2; status +0xD2 at 11 doubles type 5.
    ClassOf(5, 4, 3);
    SetMs8(kMsEventByteCD5B, 1);
    EXPECT_EQ(Rate(5), 2u);
    SetMs8(kMsEventByteCD5B, 0);
    Set(1, kDataStatusD2, 11);
    EXPECT_EQ(Rate(5), 5u);
    SetMs8(kMsEventByteCD5C, 1);
    EXPECT_EQ(Rate(2), 2u);
}

TEST_F(OutcRatingTest, TargetConditionTwoRatesTwoForTypesTwoAndSix) {
    ClassOf(6, 4, 3);
    EXPECT_EQ(Rate(6), 4u);
    Traits(6, 2);
    EXPECT_EQ(Rate(6), 2u);
    EXPECT_EQ(Rate(2), 2u);
}

} // namespace
} // namespace outc_rating_test
