// The status-clear fixture (the real message log, name formatter and effect
// wrappers) with the mode's seeded generator, the two condition tests over a
// test's set, the real leader test, and the held-record test by its
// contract: for the aiming routines that name entities, log texts and roll.
#pragma once

#include <set>
#include <utility>

#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/sclear_fixture.h"

namespace aim_message_fixture {
using namespace sclear_fixture;
using ov29conditions::WithConditions;
using ov29generator::WithGenerator;

class AimMessageFixture : public WithConditions<WithGenerator<StatusClearFixture>> {
protected:
    void SetUp() override {
        WithConditions<WithGenerator<StatusClearFixture>>::SetUp();
        UseGenerator();
        RealConditionB(conditions);
        RealCondition(conditions);
        // EntityFlags62: (entity, value) -> 1 when +0x62 has bit 0 and not bit 3 and s16 +0x66 is the value.
        Ov29Fake(EntityFlags62_routine.address, [this](u32* r) {
            const u32 d = Data(r[0]);
            const u32 flags = Peek8(d + kDataHeldFlags);
            return (flags & 1) != 0 && (flags & 8) == 0 && static_cast<u32>(S16(d + kDataHeldId)) == r[1] ? 1u : 0u;
        });
        Ov29Through(EntityKind1LeaderTest_routine.address, &EntityKind1LeaderTest);
        // ModeByte12AFC (): the mode's byte +0x12AFC, which has no translation.
        Ov29Fake(ModeByte12AFC_routine.address, [this](u32*) { return Ms8(kMsByte12AFC); });
        ForgetCalls();
    }
    void Cond(u32 entity, u32 n, bool on = true) {
        if (on)
            conditions.insert({entity, n});
        else
            conditions.erase({entity, n});
    }
    // Flag-array bit n of an actor's data block.
    void FlagBit(u32 entity, u32 n, bool on = true) {
        const u32 word = Data(entity) + kDataStatsBits + 4 * (n / 32);
        Plant32(word, on ? Peek32(word) | 1u << (n % 32) : Peek32(word) & ~(1u << (n % 32)));
    }

    std::set<std::pair<u32, u32>> conditions;
};

} // namespace aim_message_fixture
