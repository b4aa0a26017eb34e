// The condition fixture for the outcome and effect routines: the condition
// veneer's pool word on the real trait test, so that EntityHasCondition
// answers from an actor's two trait bytes and EntityHasConditionB from its
// condition bits; the routines' ModeState pool words on the bound block; the
// breakdown record read back; and MatchupClass doubled on request. The existence copy EntityExists_at_02308FBC and
// the leader test run for real.
#pragma once

#include <functional>
#include <set>

#include "game/overlays/ov29/tests/condition_fixture.h"

namespace outcome_fixture {
using namespace condition_fixture;

class OutcomeFixture : public ConditionFixture {
protected:
    void SetUp() override {
        ConditionFixture::SetUp();
        Plant32(0x02301D80, EntityHasTrait_routine.address);
    }

    // Pool words that hold the address of the ModeState pointer word.
    void StatePools(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, kModeStatePointerWord);
    }
    // MatchupClass: (user, target, index i of 0 or 1, type number k) -> the
    // class of the target's type byte i against k, here classOf(byte, k).
    void DoubleMatchupClass(std::function<u32(u32 byte, u32 type)> classOf) {
        Ov29Fake(MatchupClass_routine.address, [this, classOf](u32* r) {
            EXPECT_LT(r[2], 2u) << "a type byte index";
            return classOf(Peek8(Peek32(r[1] + kEntData) + kDataKindBytes + (r[2] & 1)), r[3]);
        });
    }
    u32 Breakdown(u32 field) { return Ms8(kMsOutcomeBreakdown + field); }
    void ClearBreakdown() { Fill(Ms(kMsOutcomeBreakdown), kObBytes, 0); }
};

} // namespace outcome_fixture
