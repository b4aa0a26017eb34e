// The grid-entity fixture for the condition tests: condition bits, traits
// and status bytes set on the actors' data blocks; the out-of-play and
// status-F7 tests run for real behind recording doubles, the kind-1 leader
// test runs for real (the condition veneer behind it over the fixture's
// conditions by entity, `held`), and the other outside tests the condition
// routines call answer as their contracts say from guest memory or from a
// set the test fills: the held-record flag test, the mode byte +0x12AFC, the
// effect-target test and the grid-kind table call.
#pragma once

#include <set>
#include <utility>

#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/ent_grid_fixture.h"

namespace cond_fixture {
using namespace ent_grid_fixture;

class CondFixture : public ov29conditions::WithConditions<EntGridFixture> {
protected:
    static constexpr u32 kFlags62 = EntityFlags62_routine.address, kOutOfPlay = EntityHasStatus250_routine.address,
                         kF7 = EntityStatusF7Is1_routine.address, kModeByte = ModeByte12AFC_routine.address,
                         kTarget = EffectTargetCheck_routine.address,
                         kGridKind = CallWithGridKindTable_routine.address;

    // The held record that makes a non-leader pass the leader test when its
    // caller's flag is set.
    static constexpr u32 kLeaderHeldValue = 14;

    void SetUp() override {
        WithConditions::SetUp();
        UseConditionTest();
        // +0x62 bit 0 set and bit 3 clear, and +0x66 equal to n.
        Ov29Fake(kFlags62, [this](u32* r) {
            const u32 d = Peek32(r[0] + kEntData);
            const u32 flags = Peek8(d + kDataHeldFlags);
            return (flags & 1) != 0 && (flags & 8) == 0 && static_cast<u32>(S16(d + kDataHeldId)) == r[1] ? 1u : 0u;
        });
        // The data block's byte +0x48 of 250 or 217..227.
        Ov29Through(kOutOfPlay, &EntityHasStatus250);
        Ov29Fake(kModeByte, [this](u32*) { return Ms8(kMsByte12AFC); });
        Ov29Through(kF7, &EntityStatusF7Is1);
        // EffectTargetCheck(entity, flag): non-zero for the entities of `targets`.
        Ov29Fake(kTarget, [this](u32* r) {
            EXPECT_NE(r[0], 0u) << "an entity";
            EXPECT_LT(r[1], 2u) << "a flag";
            return targets.count(r[0]) ? 1u : 0u;
        });
        Ov29Returns(kGridKind, 0);
    }

    // Effective condition bit n of an actor's data block.
    void Condition(u32 slot, u32 n, bool on = true) {
        const u32 word = ActorData(slot) + kDataCondEffective + 4 * (n / 32);
        const u32 bit = 1u << (n % 32);
        Plant32(word, on ? Peek32(word) | bit : Peek32(word) & ~bit);
    }
    void Traits(u32 slot, u32 a, u32 b = 0) {
        Put8(ActorData(slot) + kDataTraits, a);
        Put8(ActorData(slot) + kDataTraits + 1, b);
    }
    // The held record's flag test answering n for an actor.
    void HeldFlag(u32 slot, u32 n) {
        Put8(ActorData(slot) + kDataHeldFlags, 1);
        Put16(ActorData(slot) + kDataHeldId, n);
    }
    void Set(u32 slot, u32 field, u32 value) { Put8(ActorData(slot) + field, value); }
    // An actor that passes the leader test only when its caller's flag is set:
    // no leader byte, holding record 14, without condition 111.
    void LeadsByHeldRecord(u32 slot) {
        Set(slot, kDataLeader, 0);
        HeldFlag(slot, kLeaderHeldValue);
    }

    std::set<u32> targets; // entities the effect-target test accepts
};

} // namespace cond_fixture
