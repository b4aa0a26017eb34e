// The grid-entity fixture for the condition tests: condition bits, traits
// and status bytes set on the actors' data blocks; the out-of-play and
// status-F7 tests run for real behind recording doubles, the kind-1 leader
// test runs for real (the condition veneer behind it over the fixture's
// conditions by entity, `held`), and so do the held-record flag test, the
// mode byte +0x12AFC, the effect-target test over a state list of one state
// (`kTargetState` in status +0xD2) and the grid-kind table call, whose ROM
// routine answers `gridKind`: all behind recorders, so that their calls show.
#pragma once

#include <set>
#include <utility>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"

namespace condition_fixture {
using namespace entity_grid_fixture;

template <class Self>
class ConditionFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kFlags62 = EntityFlags62_routine.address, kOutOfPlay = EntityHasStatus250_routine.address,
                         kF7 = EntityStatusF7Is1_routine.address, kModeByte = ModeByte12AFC_routine.address,
                         kTarget = EffectTargetCheck_routine.address,
                         kGridKind = CallWithGridKindTable_routine.address;

    // The held record that makes a non-leader pass the leader test when its
    // caller's flag is set.
    static constexpr u32 kLeaderHeldValue = 14;

    // ConditionFixture's set-up: EntityGridFixture's, then its own.
    void SetUpConditionFixture() {
        self().SetUpEntityGridFixture();
        self().UseConditionTest();
        self().Ov29Through(kFlags62, &EntityFlags62);
        // The data block's byte +0x48 of 250 or 217..227.
        self().Ov29Through(kOutOfPlay, &EntityHasStatus250);
        self().Ov29Through(kModeByte, &ModeByte12AFC);
        self().Ov29Through(kF7, &EntityStatusF7Is1);
        // EffectTargetCheck's state list: the one state that makes a target.
        self().Plant32(kTargetStatesPool, kTargetStates);
        self().PlantBytes(kTargetStates, {static_cast<u8>(kTargetState), 0});
        self().Ov29Through(kTarget, &EffectTargetCheck);
        self().Ov29Through(kGridKind, &CallWithGridKindTable);
        self().UseGridKindTableTarget([this] { return gridKind; });
    }
    static constexpr u32 kTargetStatesPool = 0x02324694, kTargetStates = 0x02241080, kTargetState = 5;
    // The actor of `slot` made an effect target: its +0xD2 the listed state.
    void EffectTarget(u32 slot) { Set(slot, kDataStatusD2, kTargetState); }

    // Effective condition bit n of an actor's data block.
    void Condition(u32 slot, u32 n, bool on = true) {
        const u32 word = self().ActorData(slot) + kDataCondEffective + 4 * (n / 32);
        const u32 bit = 1u << (n % 32);
        self().Plant32(word, on ? self().Peek32(word) | bit : self().Peek32(word) & ~bit);
    }
    void Traits(u32 slot, u32 a, u32 b = 0) {
        self().Put8(self().ActorData(slot) + kDataTraits, a);
        self().Put8(self().ActorData(slot) + kDataTraits + 1, b);
    }
    // The held record's flag test answering n for an actor.
    void HeldFlag(u32 slot, u32 n) {
        self().Put8(self().ActorData(slot) + kDataHeldItem + kGameRecFlags, 1);
        self().Put16(self().ActorData(slot) + kDataHeldItem + kGameRecId, n);
    }
    void Set(u32 slot, u32 field, u32 value) { self().Put8(self().ActorData(slot) + field, value); }
    // An actor that passes the leader test only when its caller's flag is set:
    // no leader byte, holding record 14, without condition 111.
    void LeadsByHeldRecord(u32 slot) {
        Set(slot, kDataLeader, 0);
        HeldFlag(slot, kLeaderHeldValue);
    }

    u32 gridKind = 0; // the grid kind's ROM routine's answer
};

class ConditionFixture : public ov29test::ModeStateTest,
                         public EntityFixturePart<ConditionFixture>,
                         public EntityGridFixturePart<ConditionFixture>,
                         public ov29conditions::WithConditions<ConditionFixture>,
                         public ConditionFixturePart<ConditionFixture> {
public:
    using ConditionFixturePart<ConditionFixture>::Set;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpConditionFixture();
    }
    // A fresh actor: in no status group, holding no condition, not the
    // leader, bytes +0x08 and the keep byte clear.
    u32 FreshActor(u32 slot, u32 kindId = 1) {
        const u32 e = PutActor(slot, kindId), fresh = ActorData(slot);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        Put8(fresh + kDataLeader, 0);
        Put8(fresh + kDataByte08, 0);
        Put8(fresh + kDataKeep, 0);
        return e;
    }
};

} // namespace condition_fixture
