// The condition fixture for the outcome and effect routines: the condition
// veneer's pool word on the real trait test, so that EntityHasCondition
// answers from an actor's two trait bytes and EntityHasConditionB from its
// condition bits; the routines' ModeState pool words on the bound block; the
// breakdown record read back; and the real MatchupClass over a planted
// class table on request. The existence copy EntityExists_at_02308FBC and
// the leader test run for real.
#pragma once

#include <functional>
#include <set>

#include "game/overlays/ov29/tests/condition_fixture.h"
#include "game/overlays/ov29/tests/matchup_classes.h"

namespace outcome_fixture {
using namespace condition_fixture;

template <class Self>
class OutcomeFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // OutcomeFixture's set-up: ConditionFixture's, then its own.
    void SetUpOutcomeFixture() {
        self().SetUpConditionFixture();
        self().Plant32(0x02301D80, EntityHasTrait_routine.address);
    }

    // Pool words that hold the address of the ModeState pointer word.
    void StatePools(std::initializer_list<u32> pools) {
        for (u32 pool : pools) self().Plant32(pool, kModeStatePointerWord);
    }
    // The real MatchupClass over a planted class table that gives the class
    // classOf(byte, k) to type byte `byte` against type number k (bytes and
    // types below 18; types 9 and 11 keep their own rules), recorded.
    void PlantMatchupClasses(std::function<u32(u32 byte, u32 type)> classOf) {
        matchup_classes::PlantClassTable(self(), classOf);
        self().Ov29Through(MatchupClass_routine.address, &MatchupClass,
                           [](u32* r) { EXPECT_LT(r[2], 2u) << "a type byte index"; });
    }
    u32 Breakdown(u32 field) { return self().Ms8(kMsOutcomeBreakdown + field); }
    void ClearBreakdown() { self().Fill(self().Ms(kMsOutcomeBreakdown), kObBytes, 0); }
};

class OutcomeFixture : public ov29test::ModeStateTest,
                       public EntityFixturePart<OutcomeFixture>,
                       public EntityGridFixturePart<OutcomeFixture>,
                       public ov29conditions::WithConditions<OutcomeFixture>,
                       public ConditionFixturePart<OutcomeFixture>,
                       public OutcomeFixturePart<OutcomeFixture> {
public:
    using ConditionFixturePart<OutcomeFixture>::Set;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpOutcomeFixture();
    }
};

} // namespace outcome_fixture
