// The fixture of the action aiming routines: the planted grid with its step
// table, the mode's seeded generator, the two condition tests over a test's
// set, the definition table behind its pool words, the relation table (1
// between the two sides, 0 within a side), DirectionBetween's table, the
// per-kind weight bytes, the points cap and the candidate table's arrays
// behind the pool words of every routine that reads them. The routines of
// other subsystems that are not translated answer by their contracts.
#pragma once

#include <set>
#include <utility>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace direction_choice_fixture {
using namespace entity_grid_fixture;
using ov29conditions::WithConditions;
using ov29generator::WithGenerator;

template <class Self>
class DirectionChoiceFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kDesc = 0x02230000, kRecords = 0x02230100;
    static constexpr u32 kRelationTable = 0x02234000, kDirectionTable = 0x02234100;
    static constexpr u32 kKindRecordWord = 0x02234200, kKindRecord = 0x02234400, kKindWeights = 0x3B74;
    static constexpr u32 kTaken = 0x02238800, kDirs = 0x02238810, kWeights = 0x02238820, kTargets = 0x02238840;
    static constexpr u32 kConditionTest = 0x0223F000;
    static constexpr u32 kGridKindTarget = 0x0223F100; // the target of CallWithGridKindTable's pool word
    static constexpr u32 kPointsCap = 999;
    static constexpr u32 kFlags62 = EntityFlags62_routine.address, kScore = MatchupRating_routine.address,
                         kTargetCheck = EffectApplicableToTarget_routine.address,
                         kUseCheck = EffectApplicableToUser_routine.address;

    // DirectionChoiceFixture's set-up: EntityGridFixture's, then its own.
    void SetUpDirectionChoiceFixture() {
        self().SetUpEntityGridFixture();
        self().UseGenerator();
        for (u32 pool : {0x020139E8u, 0x02013860u, 0x02013B6Cu}) self().Plant32(pool, kDesc);
        self().Plant32(kDesc + 8, kRecords);
        self().Fill(kRecords, 26 * 400, 0);
        self().Plant32(0x02014D14, 0x7000); // DefIdIsPairA's ids, none used here
        self().Plant32(0x02302318, 0x7100); // ActionDefByte2's override id, none used here
        // Relation: index row*8 + side bit a*4 + side bit b*2 + mark; 1 across sides.
        self().Plant32(0x023018A8, kRelationTable);
        for (u32 i = 0; i < 32; i++) self().Put8(kRelationTable + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        // DirectionBetween by the signs of dy (rows) and dx (columns).
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        self().Plant32(0x022E9088, kDirectionTable);
        for (u32 i = 0; i < 9; i++) self().Plant32(kDirectionTable + 4 * i, directions[i]);
        self().Plant32(0x0231A45C, kKindRecordWord);
        self().Plant32(kKindRecordWord, kKindRecord);
        self().Fill(kKindRecord + kKindWeights, 600, 0);
        self().Plant32(0x02300814, kPointsCap);
        for (u32 pool : {0x0231987Cu, 0x02319F70u, 0x0231A094u}) self().Plant32(pool, kTaken);
        for (u32 pool : {0x02319F74u, 0x0231A098u}) self().Plant32(pool, kDirs);
        for (u32 pool : {0x02319F78u, 0x02319F84u, 0x0231A09Cu}) self().Plant32(pool, kWeights);
        for (u32 pool : {0x02319F88u, 0x0231A0A0u}) self().Plant32(pool, kTargets);
        self().Fill(kTaken, 0x60, 0);
        for (u32 pool : {0x02319F7Cu, 0x0231A690u}) self().Plant32(pool, Self::kStepTable);
        self().Plant32(0x02319F80, kModeStatePointerWord);
        self().PlantSteps(0x0231A798, 0x0231A79C);
        self().RealConditionB(conditions);
        self().RealCondition(conditions);
        // The grid kind's table test behind CallWithGridKindTable's word:
        // nonzero, so that the kind's terrain class decides.
        self().Plant32(0x02336220, kGridKindTarget);
        self().Ov29Returns(kGridKindTarget, 1);
        // MatchupRating: (user, target, flag) -> a signed score.
        self().Ov29Fake(kScore, [this](u32* r) {
            EXPECT_TRUE(IsActor(r[0]) && IsActor(r[1])) << "two grid entities";
            return score;
        });
        // EffectApplicableToTarget: (user, target, action) -> 0 refuses the target.
        self().Ov29Fake(kTargetCheck, [this](u32* r) {
            EXPECT_TRUE(IsActor(r[0]) && IsActor(r[1])) << "two grid entities";
            return refused.count(r[1]) ? 0u : 1u;
        });
        // EffectApplicableToUser: (user, action) -> 0 refuses the action.
        self().Ov29Fake(kUseCheck, [this](u32* r) {
            EXPECT_TRUE(IsActor(r[0])) << "a grid entity";
            return useRefused ? 0u : 1u;
        });
    }

    bool IsActor(u32 e) {
        return e != 0 && self().Peek32(e + kEntKind) == kKindActor && self().Peek32(e + kEntData) != 0;
    }
    // A DefInst of definition `id` at `address`.
    void Inst(u32 address, u32 id) {
        self().Fill(address, 8, 0);
        self().Put16(address + 4, id);
    }
    static constexpr u32 Def(u32 id) { return kRecords + 26 * id; }
    // Condition n of an entity, read by both condition tests.
    void Cond(u32 entity, u32 n, bool on = true) {
        if (on)
            conditions.insert({entity, n});
        else
            conditions.erase({entity, n});
    }

    std::set<std::pair<u32, u32>> conditions;
    std::set<u32> refused;
    u32 score = 0;
    bool useRefused = false;
};

class DirectionChoiceFixture : public ov29test::ModeStateTest,
                               public EntityFixturePart<DirectionChoiceFixture>,
                               public EntityGridFixturePart<DirectionChoiceFixture>,
                               public ov29generator::WithGenerator<DirectionChoiceFixture>,
                               public ov29conditions::WithConditions<DirectionChoiceFixture>,
                               public DirectionChoiceFixturePart<DirectionChoiceFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpDirectionChoiceFixture();
    }
};

} // namespace direction_choice_fixture
