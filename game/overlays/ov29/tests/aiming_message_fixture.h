// The status-clear fixture (the real message log, name formatter and effect
// wrappers) with the mode's seeded generator, the two condition tests over a
// test's set, the real leader test, held-record test and mode byte
// +0x12AFC: for the aiming routines that name entities, log texts and roll.
#pragma once

#include <set>
#include <utility>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace aiming_message_fixture {
using namespace status_clear_fixture;
using ov29conditions::WithConditions;
using ov29generator::WithGenerator;

template <class Self>
class AimingMessageFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // AimingMessageFixture's set-up: StatusClearFixture's, then its own.
    void SetUpAimingMessageFixture() {
        self().SetUpStatusClearFixture();
        self().UseGenerator();
        self().RealConditionB(conditions);
        self().RealCondition(conditions);
        self().Ov29Through(EntityKind1LeaderTest_routine.address, &EntityKind1LeaderTest);
        self().ForgetCalls();
    }
    void Cond(u32 entity, u32 n, bool on = true) {
        if (on)
            conditions.insert({entity, n});
        else
            conditions.erase({entity, n});
    }
    // Flag-array bit n of an actor's data block.
    void FlagBit(u32 entity, u32 n, bool on = true) {
        const u32 word = self().Data(entity) + kDataStatsBits + 4 * (n / 32);
        self().Plant32(word, on ? self().Peek32(word) | 1u << (n % 32) : self().Peek32(word) & ~(1u << (n % 32)));
    }

    std::set<std::pair<u32, u32>> conditions;
};

class AimingMessageFixture : public ov29test::ModeStateTest,
                             public EntityFixturePart<AimingMessageFixture>,
                             public fentest::ClibFormat<AimingMessageFixture>,
                             public ov29services::MainServices<AimingMessageFixture>,
                             public ov29planted::WithPlantedNames<AimingMessageFixture>,
                             public StatusClearFixturePart<AimingMessageFixture>,
                             public ov29generator::WithGenerator<AimingMessageFixture>,
                             public ov29conditions::WithConditions<AimingMessageFixture>,
                             public AimingMessageFixturePart<AimingMessageFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpAimingMessageFixture();
    }
};

} // namespace aiming_message_fixture
