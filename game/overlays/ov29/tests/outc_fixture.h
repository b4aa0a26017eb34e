// The condition fixture for the outcome and effect routines: the condition
// veneer's pool word on the real trait test, so that EntityHasCondition
// answers from an actor's two trait bytes and EntityHasConditionB from its
// condition bits; the routines' ModeState pool words on the bound block; the
// breakdown record read back; two tests no program links answering by their
// contracts: the existence test EntityExistsM and the tile class AmbientIndexFor.
#pragma once

#include <set>

#include "game/overlays/ov29/tests/cond_fixture.h"

namespace outc_fixture {
using namespace cond_fixture;

class OutcFixture : public CondFixture {
protected:
    static constexpr u32 kExistsM = EntityExistsM_routine.address, kTileClass = AmbientIndexFor_routine.address;

    void SetUp() override {
        CondFixture::SetUp();
        Plant32(0x02301D80, EntityHasTrait_routine.address);
        // EntityExistsM: (entity) -> 1 when non-null with a non-zero kind word.
        Ov29Fake(kExistsM, [this](u32* r) { return r[0] != 0 && Peek32(r[0] + kEntKind) != 0 ? 1u : 0u; });
        // AmbientIndexFor: (entity) -> ModeState +0xCD38 for the entities here,
        // none of which holds the record that makes it 0.
        Ov29Fake(kTileClass, [this](u32*) { return Ms8(kMsEventByteCD38); });
    }

    // Pool words that hold the address of the ModeState pointer word.
    void StatePools(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, kModeStatePointerWord);
    }
    u32 Breakdown(u32 field) { return Ms8(kMsOutcomeBreakdown + field); }
    void ClearBreakdown() { Fill(Ms(kMsOutcomeBreakdown), kObBytes, 0); }
    void TileClass(u32 value) { SetMs8(kMsEventByteCD38, value); }
};

} // namespace outc_fixture
