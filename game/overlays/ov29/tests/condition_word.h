// EntityHasCondition run for real: the veneer jumps through its literal word,
// whose target (the condition test, held in the ROM image) is a test routine
// answering from the test's conditions of each entity and checking what its
// callers pass: an entity and a condition number (below 128, the effective
// condition bits). The target is not recorded, so that call orders show the
// veneer alone.
#pragma once

#include <map>
#include <set>

#include "game/overlays/ov29/tests/mode_state_test.h"

namespace condition_word {
using fen::u32;

constexpr u32 kConditionWord = 0x02301D80, kConditionTest = 0x02001200;
constexpr u32 kHasCondition = EntityHasCondition_routine.address;

// The condition numbers the condition test answers 1 for, by entity.
inline std::map<u32, std::set<u32>> held;

template <class Base>
class WithConditionTest : public Base {
protected:
    // EntityHasCondition through its word; calls to it stay recorded.
    void UseConditionTest() {
        held.clear();
        this->Ov29Through(kHasCondition, &EntityHasCondition);
        this->Plant32(kConditionWord, kConditionTest);
        this->Double(kConditionTest, [] {
            u32* r = recomp.regs;
            EXPECT_NE(r[0], 0u) << "an entity";
            EXPECT_LT(r[1], 128u) << "a condition number";
            const auto it = held.find(r[0]);
            r[0] = it != held.end() && it->second.count(r[1]) ? 1 : 0;
            fen::ReturnToLr();
        });
    }
};

} // namespace condition_word
