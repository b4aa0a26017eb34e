// The two condition tests run for real over a test's (entity, condition)
// set: EntityHasConditionB reads the effective condition bit that the set
// writes into the entity's data block just before each call, and
// EntityHasCondition continues at the ROM's condition test through its pool
// word, where a test routine answers (entity, condition) from the same set
// and checks what its callers pass. The two routines sit behind recorders,
// so that the calls still show; the ROM's test is not recorded, so that call
// orders show the veneer alone.
#pragma once

#include <map>
#include <set>
#include <utility>

#include "game/overlays/ov29/tests/mode_state_test.h"

namespace ov29conditions {
using fen::u32;

// The pool word EntityHasCondition continues through, and where the test's
// double of the ROM's condition test sits.
constexpr u32 kConditionTestPool = 0x02301D80, kConditionTest = 0x0223F000;
constexpr u32 kConditionBits = 96;

// Effective condition bit `n` of `entity` (with a data block) set or cleared.
inline void SetConditionBit(u32 entity, u32 n, bool on) {
    const u32 data = RecompRead32(entity + ov29::kEntData);
    if (data == 0 || n >= kConditionBits) return;
    const u32 word = data + ov29::kDataCondEffective + 4 * (n / 32), bit = 1u << (n % 32);
    const u32 old = RecompRead32(word);
    RecompWrite32(word, on ? old | bit : old & ~bit);
}

// What the ROM's test answers from: the running test's set of (entity,
// condition), or its conditions by entity.
inline const std::set<std::pair<u32, u32>>* conditionSet = nullptr;
inline const std::map<u32, std::set<u32>>* conditionsOf = nullptr;

// The ROM's condition test (entity, condition number below 128).
inline void AnswerCondition() {
    u32* r = recomp.regs;
    EXPECT_NE(r[0], 0u) << "an entity";
    EXPECT_LT(r[1], 128u) << "a condition number";
    bool has = false;
    if (conditionSet) {
        has = conditionSet->count({r[0], r[1]}) != 0;
    } else if (conditionsOf) {
        const auto it = conditionsOf->find(r[0]);
        has = it != conditionsOf->end() && it->second.count(r[1]) != 0;
    }
    r[0] = has ? 1 : 0;
    fen::ReturnToLr();
}

template <class Self>
class WithConditions {
    Self& self() { return static_cast<Self&>(*this); }

public:
    using Set = std::set<std::pair<u32, u32>>;
    // The real EntityHasConditionB over `set`.
    void RealConditionB(const Set& set) {
        self().Ov29Through(EntityHasConditionB_routine.address, &EntityHasConditionB, [&set](u32* r) {
            SetConditionBit(r[0], r[1], set.count({r[0], r[1]}) != 0);
        });
    }
    // The real EntityHasCondition veneer, the ROM's test behind it answering from `set`.
    void RealCondition(const Set& set) {
        conditionSet = &set;
        conditionsOf = nullptr;
        UseRomTest();
    }
    // The same over the fixture's own conditions by entity, `held`.
    void UseConditionTest() {
        held.clear();
        conditionSet = nullptr;
        conditionsOf = &held;
        UseRomTest();
    }
    std::map<u32, std::set<u32>> held;

private:
    void UseRomTest() {
        self().Plant32(kConditionTestPool, kConditionTest);
        self().Double(kConditionTest, &AnswerCondition);
        self().Ov29Through(EntityHasCondition_routine.address, &EntityHasCondition);
    }
};

} // namespace ov29conditions
