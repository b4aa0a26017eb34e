// The two condition tests run for real over a test's (entity, condition)
// set: EntityHasConditionB reads the effective condition bit that the set
// writes into the entity's data block just before each call, and
// EntityHasCondition continues at the ROM's condition test through its pool
// word, where a double answers (entity, condition) from the same set. Both
// sit behind recorders, so that the calls still show.
#pragma once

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

template <class Base>
class WithConditions : public Base {
protected:
    using Set = std::set<std::pair<u32, u32>>;
    // The real EntityHasConditionB over `set`.
    void RealConditionB(const Set& set) {
        this->Ov29Through(EntityHasConditionB_routine.address, &EntityHasConditionB, [&set](u32* r) {
            SetConditionBit(r[0], r[1], set.count({r[0], r[1]}) != 0);
        });
    }
    // The real EntityHasCondition veneer, the ROM's test behind it answering from `set`.
    void RealCondition(const Set& set) {
        this->Plant32(kConditionTestPool, kConditionTest);
        this->Fake(kConditionTest, [&set](u32* r) { return set.count({r[0], r[1]}) ? 1u : 0u; });
        this->Ov29Through(EntityHasCondition_routine.address, &EntityHasCondition);
    }
};

} // namespace ov29conditions
