// Interrupt masking for a game fixture that checks its pairing: each disable
// hands out its own state (0x80 plus the nesting depth) and each restore must
// hand back the one the innermost open disable gave, so a restore from a
// register the state was not kept in fails at the call. The real routines
// still mask and unmask underneath, with the CPU's own states; the doubles
// do not record, so the call lists the tests compare stay as they were. The
// nesting is one thread's: a fixture whose guest threads interleave their
// masked spans needs one count per thread.
#pragma once

#include <gtest/gtest.h>

#include "core/types.h"
#include "game/tests/fixture/game_test.h"

namespace ov00test {

template <class Base>
class IrqPaired : public Base {
protected:
    using u32 = Tessarin::u32;
    void SetUp() override {
        Base::SetUp();
        depth = 0;
        this->Double(SysIrqDisable_routine.address, [] {
            SysIrqDisable();
            ASSERT_LT(depth, kDepths) << "disables nested too deep";
            saved[depth] = recomp.regs[0];
            recomp.regs[0] = 0x80 + depth++;
        });
        this->Double(SysIrqRestore_routine.address, [] {
            EXPECT_EQ(recomp.regs[0], 0x80 + depth - 1) << "restores another state than its disable saved";
            if (depth > 0) recomp.regs[0] = saved[--depth];
            SysIrqRestore();
        });
    }
    static constexpr u32 kDepths = 8;
    static inline u32 depth = 0, saved[kDepths] = {};
};

} // namespace ov00test
