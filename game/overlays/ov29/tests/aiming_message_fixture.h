// The status-clear fixture (the real message log, name formatter and effect
// wrappers) with the mode's seeded generator, the two condition tests over a
// test's set, the real leader test, held-record test and mode byte
// +0x12AFC: for the aiming routines that name entities, log texts and roll.
#pragma once

#include <set>
#include <utility>

#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace aiming_message_fixture {
using namespace status_clear_fixture;
using ov29conditions::WithConditions;
using ov29generator::WithGenerator;

class AimingMessageFixture : public StatusClearFixture,
                             public ov29generator::WithGenerator<AimingMessageFixture>,
                             public ov29conditions::WithConditions<AimingMessageFixture> {
public:
    void SetUp() override {
        StatusClearFixture::SetUp();
        UseGenerator();
        RealConditionB(conditions);
        RealCondition(conditions);
        Ov29Through(EntityKind1LeaderTest_routine.address, &EntityKind1LeaderTest);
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

} // namespace aiming_message_fixture
